// The print preview's questions, answered from a script: the picture and PDF names, "Cannot
// write", the user logo and its size question, the page setup and print dialogs.
#include "chart/Chart.h"
#include "chart/PreviewForm.h"
#include "common/FakePrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QByteArray readAll(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fixture with a preview form whose prompts all go to `ask`, a picture panel reached through
// `slot`, and a chart panel; every file written lands in the temporary folder.
struct PreviewAsks : ::testing::Test {
    QTemporaryDir dir;
    FakePrompts ask;
    Chart chart;
    // `form` is declared after `ask`, so `ask` already exists when its address is handed to the
    // form.
    PreviewForm form{&ask};
    PreviewPanel *slot = nullptr;

    void SetUp() override
    {
        auto picture = std::make_unique<PreviewPanel>();
        picture->PanelKind = PanelPicture;
        picture->ShowsPicture = true;
        picture->marginRight = 60;
        picture->marginBottom = 50;
        // `addPanel` takes ownership and returns the stored panel, so `slot` points at the panel
        // the page now holds.
        slot = &form.page.addPanel(std::move(picture));
        auto panel = std::make_unique<PreviewPanel>();
        panel->chart = &chart;
        panel->marginLeft = 60;
        form.page.addPanel(std::move(panel));
        // A fixed view size before the grab gives the same panel rectangles on every run.
        form.view->resize(620, 440);
        form.view->grab(); // draws, so the panels know their rectangles
    }
    // Full name of a file inside the temporary folder.
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(PreviewAsks, PageSavedUnderTheNameAndFilterAsked)
{
    struct Case {
        int filter;
        const char *written;
        QByteArray magic;
    };
    // Each case picks a filter and expects its extension in place of ".dat", with the file checked
    // by its first bytes: "BM" for a bitmap, "\x89PNG" for PNG.
    for (const Case &c : {Case{1, "page.bmp", "BM"}, Case{2, "page.png", "\x89PNG"}}) {
        // Scripted answers for the next file prompt: the name, then the filter index.
        ask.files = {path("page.dat")};
        ask.filters = {c.filter};
        form.saveClicked();
        EXPECT_TRUE(readAll(path(c.written)).startsWith(c.magic)) << c.written;
    }
    // Filter 1 is the bitmap entry and 2 the PNG entry, in the order the prompt offers them.
    EXPECT_EQ(ask.asked.back().items,
              (QStringList{QStringLiteral("Bitmap files (*.bmp)"), QStringLiteral("PNG files (*.png)")}));
    // A name with no extension is written with ".pdf" added.
    ask.files = {path("page")};
    form.pdfClicked();
    EXPECT_EQ(ask.asked.back().items, QStringList{QStringLiteral("PDF files (*.pdf)")});
    EXPECT_TRUE(readAll(path("page.pdf")).startsWith("%PDF"));
    // `said` collects the messages shown; both saves succeeded, so none yet.
    EXPECT_TRUE(ask.said.empty());

    // Into a folder that does not exist: the file and the reason under the preview's title, for
    // both.
    const QString none = path("none/page.png");
    // One answer for each prompt, both naming a file inside a folder that is not there.
    ask.files = {none, none};
    ask.filters = {2};
    form.saveClicked();
    form.pdfClicked();
    ASSERT_EQ(ask.said.size(), 2u);
    const QString reason = QStringLiteral(" was not saved: no such file or directory.");
    EXPECT_EQ(ask.said[0], "The file " + QDir::toNativeSeparators(none) + reason);
    // The PDF prompt adds ".pdf" before writing, so its message names the longer file.
    EXPECT_EQ(ask.said[1], "The file " + QDir::toNativeSeparators(none + ".pdf") + reason);
    EXPECT_EQ(ask.asked.back().caption, QStringLiteral("Qelt Print Preview"));

    // Cancelled: nothing written, nothing said.
    form.saveClicked();
    form.pdfClicked();
    EXPECT_EQ(ask.said.size(), 2u);
}

TEST_F(PreviewAsks, UserLogoKeepsItsSizeOnlyWhenAnsweredYes)
{
    // A 50 by 40 logo, so the size check below shows the bitmap came from this file.
    QImage logo(50, 40, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(path("logo.png")));
    // "Yes" keeps real dimensions, so PictureStretch is false; "No" sets it true.
    for (const char *answer : {"Yes", "No"}) {
        ask.files = {path("logo.png")};
        ask.buttons = {QString::fromLatin1(answer)};
        form.pictureChosen(0);
        EXPECT_EQ(ask.Questions().back(), QStringLiteral("Would you like to keep real image dimensions?"));
        EXPECT_EQ(ask.asked.back().items, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_EQ(slot->PictureStretch, answer[0] == 'N') << answer;
        EXPECT_EQ(slot->PictureBitmap.size(), QSize(50, 40));
    }
    EXPECT_EQ(ask.asked[0].items, QStringList{QStringLiteral("Pictures (*.bmp *.png)")});

    // Cancelled, or not a picture: no question, the slot keeps its picture.
    previewState().PreviewPictureKind = -1;
    // The two calls below may add only their two file prompts and no question.
    const std::size_t asked = ask.asked.size();
    // No scripted file name is left, so this file prompt is cancelled.
    form.pictureChosen(0);
    QFile text(path("logo.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    ask.files = {path("logo.txt")};
    form.pictureChosen(0);
    EXPECT_EQ(ask.asked.size(), asked + 2);
    // Only the two questions asked in the loop.
    EXPECT_EQ(ask.Count(FakePrompts::Kind::Question), 2);
    EXPECT_EQ(previewState().PreviewPictureKind, -1);
    EXPECT_EQ(slot->PictureBitmap.size(), QSize(50, 40));
}

TEST_F(PreviewAsks, SetupAndPrintApplyOnlyWhenAccepted)
{
    ASSERT_TRUE(form.RBLandscape->isChecked());
    // Rejected first, so the orientation must stay landscape; Accepted then turns the printer
    // portrait and the radio buttons follow it.
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        ask.onDialog = [result](QDialog &d) {
            auto *setup = qobject_cast<QPageSetupDialog *>(&d);
            EXPECT_NE(setup, nullptr);
            if (setup && result == QDialog::Accepted)
                setup->printer()->setPageOrientation(QPageLayout::Portrait);
            return result;
        };
        form.setupClicked();
        EXPECT_EQ(form.RBPortrait->isChecked(), result == QDialog::Accepted);
    }
    // Portrait paper is taller than it is wide.
    EXPECT_GT(form.view->paperSize.height(), form.view->paperSize.width());

    const QString printed = path("printed.pdf");
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        // Both runs point the output at the same PDF file, so the file's existence shows whether
        // printing ran: absent after the rejected run, present after the accepted one.
        ask.onDialog = [result, printed](QDialog &d) {
            auto *print = qobject_cast<QPrintDialog *>(&d);
            EXPECT_NE(print, nullptr);
            if (print) {
                print->printer()->setOutputFormat(QPrinter::PdfFormat);
                print->printer()->setOutputFileName(printed);
            }
            return result;
        };
        form.printClicked();
        EXPECT_EQ(QFileInfo::exists(printed), result == QDialog::Accepted);
    }
    EXPECT_TRUE(readAll(printed).startsWith("%PDF"));
}

// ShowChartPreview runs the form through the given prompts; the hook sees one panel for the single
// chart and rejects it.
TEST(PreviewRun, ChartPreviewShownThroughTheGivenPrompts)
{
    FakePrompts ask;
    ask.onDialog = [](QDialog &d) {
        auto &form = dynamic_cast<PreviewForm &>(d);
        EXPECT_EQ(form.page.panels.size(), 1u);
        return int(QDialog::Rejected);
    };
    Chart chart;
    ShowChartPreview(nullptr, chart, &ask);
    // The dialog itself is the only prompt recorded.
    ASSERT_EQ(ask.asked.size(), 1u);
    EXPECT_EQ(ask.asked[0].kind, FakePrompts::Kind::Dialog);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Qelt Print Preview"));
}
