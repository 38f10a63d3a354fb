// The program's own prompts: which button of a message was pressed, a closed box, and the
// text, choice, colour and font dialogs' answers and cancels.
#include "platform/Prompts.h"
#include "platform/DesktopOpener.h"

#include <QApplication>
#include <QColorDialog>
#include <QFile>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace
{

// Acts on the next modal window once it is shown.
void OnModal(std::function<void(QWidget &)> act)
{
    // A zero-delay single-shot timer runs only once an event loop turns, which happens inside the
    // modal dialog's own loop. So act sees the dialog that the prompt call after OnModal opens.
    // OnModal must be called before that prompt call, and each call acts on one dialog only.
    QTimer::singleShot(0, [act] {
        QWidget *w = QApplication::activeModalWidget();
        // A fatal assertion here returns only from this lambda, not from the test.
        ASSERT_NE(w, nullptr);
        act(*w);
    });
}

QPushButton *ButtonNamed(QWidget &box, const QString &text)
{
    // Button texts may carry an ampersand marking a shortcut key, so it is removed before
    // comparing. The first match is returned, and nullptr means no button has that text.
    for (QPushButton *b : box.findChildren<QPushButton *>())
        if (b->text().remove(QLatin1Char('&')) == text)
            return b;
    return nullptr;
}

} // namespace

TEST(QtPrompts, MessageGivesTheIndexOfThePressedButton)
{
    QWidget parent;
    QtPrompts prompts(&parent);
    const QStringList buttons = {QStringLiteral("To buffer"), QStringLiteral("From buffer"),
                                 QStringLiteral("Cancel")};
    struct Case {
        const char *press; // nullptr: the box is closed with Escape
        int expected;
    };
    // Presses come in an order that differs from the button order. Escape gives 2, the same index
    // Cancel has, which is also the last argument passed to Message.
    for (const Case c : {Case{"From buffer", 1}, Case{"To buffer", 0}, Case{"Cancel", 2}, Case{nullptr, 2}}) {
        SCOPED_TRACE(c.press ? c.press : "Escape");
        OnModal([c](QWidget &box) {
            ASSERT_NE(qobject_cast<QMessageBox *>(&box), nullptr);
            if (!c.press) {
                QTest::keyClick(&box, Qt::Key_Escape);
                return;
            }
            QPushButton *b = ButtonNamed(box, QString::fromLatin1(c.press));
            ASSERT_NE(b, nullptr);
            b->click();
        });
        EXPECT_EQ(prompts.Message(MessageKind::Question, QString(), QStringLiteral("Working with buffer"),
                                  buttons, -1, 2),
                  c.expected);
    }
    // Yes and No are the platform's own buttons.
    OnModal([](QWidget &box) { static_cast<QMessageBox &>(box).button(QMessageBox::Yes)->click(); });
    // The Yes button is looked up by its standard role, not by its text, so the lookup works
    // whatever label the platform gives it.
    EXPECT_TRUE(prompts.YesNo(QString(), QStringLiteral("Replace?")));
    // Escape on the yes/no box counts as No.
    OnModal([](QWidget &box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_FALSE(prompts.YesNo(QString(), QStringLiteral("Replace?")));
}

// A text that looks like markup (a file name, downloaded news) is shown as written.
TEST(QtPrompts, MessageShowsItsTextAsWritten)
{
    QWidget parent;
    QtPrompts prompts(&parent);
    QString shown;
    OnModal([&shown](QWidget &box) {
        // The label is found by the object name of QMessageBox's text label. If it shows rich
        // text, "(markup)" is recorded instead, so the comparison below fails.
        auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        shown = label->textFormat() == Qt::PlainText ? label->text() : QStringLiteral("(markup)");
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    // The text holds tags and an ampersand, and it must come back character for character.
    prompts.Tell(QStringLiteral("<b>Hello</b> & <i>world</i>"));
    EXPECT_EQ(shown, QStringLiteral("<b>Hello</b> & <i>world</i>"));
}

TEST(QtPrompts, TextAndChoiceAnswerOrCancel)
{
    QWidget parent;
    QtPrompts prompts(&parent);
    // The initial "Model 1" is replaced before accepting, so the answer is what the dialog held
    // when accepted.
    OnModal([](QWidget &w) {
        auto &d = static_cast<QInputDialog &>(w);
        d.setTextValue(QStringLiteral("kept"));
        d.accept();
    });
    EXPECT_EQ(prompts.Text(QString(), QString(), QStringLiteral("Model 1")), QStringLiteral("kept"));
    // Rejecting gives an empty optional, not an empty string.
    OnModal([](QWidget &w) { static_cast<QDialog &>(w).reject(); });
    EXPECT_FALSE(prompts.Text(QString(), QString(), QStringLiteral("Model 1")).has_value());

    const QStringList items = {QStringLiteral("rho"), QStringLiteral("eta"), QStringLiteral("tau")};
    // Choice maps the selected text back to its position in items: "tau" is index 2, and rejecting
    // gives -1.
    OnModal([](QWidget &w) {
        auto &d = static_cast<QInputDialog &>(w);
        d.setTextValue(QStringLiteral("tau"));
        d.accept();
    });
    EXPECT_EQ(prompts.Choice(QStringLiteral("Parameters"), QString(), items, 0), 2);
    OnModal([](QWidget &w) { static_cast<QDialog &>(w).reject(); });
    EXPECT_EQ(prompts.Choice(QStringLiteral("Parameters"), QString(), items, 0), -1);
}

TEST(QtPrompts, ColorAndFontStartFromTheInitialAndAnswerOrCancel)
{
    QWidget parent;
    QtPrompts prompts(&parent);
    QColor started;
    OnModal([&](QWidget &w) {
        // dynamic_cast on a reference throws std::bad_cast if the modal window is some other kind
        // of dialog.
        auto &d = dynamic_cast<QColorDialog &>(w);
        // The current colour is read before it is changed, to show that the dialog opened on the
        // initial colour passed to Color.
        started = d.currentColor();
        d.setCurrentColor(QColor(10, 20, 30));
        d.accept();
    });
    EXPECT_EQ(prompts.Color(QString(), QColor(200, 0, 0)), QColor(10, 20, 30));
    EXPECT_EQ(started, QColor(200, 0, 0));
    OnModal([](QWidget &w) { static_cast<QDialog &>(w).reject(); });
    // Cancelling the colour dialog gives an empty optional, whatever the initial colour.
    EXPECT_FALSE(prompts.Color(QString(), Qt::red).has_value());

    const QFont initial(QStringLiteral("DejaVu Sans"), 9);
    QString startedFamily;
    OnModal([&](QWidget &w) {
        auto &d = dynamic_cast<QFontDialog &>(w);
        // The family the dialog starts with is compared with the initial font. The point size is
        // changed to 14 and must come back in the answer.
        startedFamily = d.currentFont().family();
        QFont f = d.currentFont();
        f.setPointSize(14);
        d.setCurrentFont(f);
        d.accept();
    });
    const std::optional<QFont> font = prompts.Font(QStringLiteral("Label font"), initial);
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(font->pointSize(), 14);
    EXPECT_EQ(startedFamily, initial.family());
    OnModal([](QWidget &w) { static_cast<QDialog &>(w).reject(); });
    EXPECT_FALSE(prompts.Font(QString(), initial).has_value());
}

// The desktop's opener is asked for its verdict: an opener that exits 3 (no program for PDF
// files) is a failure, one that succeeds or stays with its viewer is not.
TEST(DesktopOpener, ExitStatusOfTheOpenerDecides)
{
    // The temporary folder holds a script named xdg-open and the PDF path. Putting the folder
    // first in PATH means an opener looked up through PATH finds this script.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    const QString oldPath = qEnvironmentVariable("PATH");
    qputenv("PATH", (bin.path() + QLatin1Char(':') + oldPath).toLocal8Bit());
    // Rewrites the script for each case, with owner execute permission so it can run. The PDF is
    // never created, so only the script's exit status decides.
    const auto writeOpener = [&](const QByteArray &body) {
        QFile f(opener);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const QString pdf = bin.filePath(QStringLiteral("manual.pdf"));
    struct Case {
        QByteArray body;
        bool opened;
    };
    // The sleep case outlasts the 500 given as the wait. An opener still running by then counts as
    // opened, like one that stays with its viewer.
    for (const Case &c : {Case{"exit 3", false}, Case{"exit 0", true}, Case{"sleep 2; exit 0", true},
                          Case{"exit 4", false}}) {
        writeOpener(c.body);
        EXPECT_EQ(OpenLocalFileWithDesktop(pdf, 500), c.opened) << c.body.toStdString();
        QtPrompts prompts(nullptr);
        // OpenUrl must also report the failure of an opener that exits 3. It is only checked in
        // that case.
        if (c.body == "exit 3") {
            EXPECT_FALSE(prompts.OpenUrl(QUrl::fromLocalFile(pdf)));
        }
    }
    // PATH is set back so that later tests find the real opener again.
    qputenv("PATH", oldPath.toLocal8Bit());
}
