/*
 * Implements the Prompts helpers on top of the virtual Message, and QtPrompts with Qt's standard
 * dialogs parented on one window. Tell and YesNo build button lists and read back the pressed
 * index. The failure reporters turn a reason into the tail of one sentence through asClause.
 * Message maps known captions to standard buttons and returns an index into the list it was given.
 * On Unix desktops other than macOS, local files are opened through xdg-open so its exit code can
 * be reported.
 */
#include "platform/Prompts.h"
#include "platform/DesktopOpener.h"
#include "platform/ValueDialogs.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace qelt
{

void Prompts::Tell(const QString &text)
{
    Tell(MessageKind::Warning, QStringLiteral("QeltTEM2D"), text);
}

void Prompts::Tell(MessageKind kind, const QString &caption, const QString &text)
{
    Message(kind, caption, text, {QStringLiteral("OK")}, 0, 0);
}

bool Prompts::YesNo(const QString &caption, const QString &text)
{
    // Default -1 leaves the choice to the platform; escape index 1 makes a box closed otherwise
    // count as No.
    return Message(MessageKind::Question, caption, text, {QStringLiteral("Yes"), QStringLiteral("No")}, -1,
                   1) == 0;
}

namespace
{
// A reason as the end of one sentence.
QString asClause(const QString &why)
{
    QString reason = why.simplified();
    // Trailing dots go because the caller's sentence ends with its own.
    while (reason.endsWith(QLatin1Char('.')))
        reason.chop(1);
    // A capitalised first word (not an abbreviation, not a reader's "Line n:") goes lower case
    // inside the sentence.
    if (reason.size() > 1 && reason[0].isUpper() && reason[1].isLower() &&
        !reason.startsWith(QLatin1String("Line ")))
        reason[0] = reason[0].toLower();
    return reason;
}
} // namespace

void ReportFileFailure(Prompts &ask, const QString &fileName, const std::string &why)
{
    ask.Tell(QStringLiteral("The file %1 could not be used: %2.")
                 .arg(QDir::toNativeSeparators(fileName), asClause(QString::fromStdString(why))));
}

QString SaveFailureText(const QString &fileName, const QString &why)
{
    return QStringLiteral("The file %1 was not saved: %2.")
        .arg(QDir::toNativeSeparators(fileName), asClause(why));
}

void ReportSaveFailure(Prompts &ask, const QString &fileName, const QString &why)
{
    ask.Tell(SaveFailureText(fileName, why));
}

void ReportSaveFailure(Prompts &ask, const QString &fileName, const std::string &why)
{
    ReportSaveFailure(ask, fileName, QString::fromStdString(why));
}

QString QtPrompts::OpenFileName(const QString &caption, const QString &start, const QString &filters)
{
    return QFileDialog::getOpenFileName(parent_, caption, start, filters);
}

QString QtPrompts::SaveFileName(const QString &caption, const QString &proposed, const QString &filters,
                                int *filterIndex)
{
    const QStringList list = filters.split(QStringLiteral(";;"));
    // filterIndex counts from 1, and values below 1 pick the first filter; list.value gives an
    // empty string past the end. Example: 2 with "A (*.a);;B (*.b)" preselects "B (*.b)".
    QString chosen = list.value(filterIndex ? std::max(*filterIndex, 1) - 1 : 0);
    const QString name = QFileDialog::getSaveFileName(parent_, caption, proposed, filters, &chosen);
    if (filterIndex)
        *filterIndex = int(std::max<qsizetype>(0, list.indexOf(chosen))) + 1;
    return name;
}

std::optional<QString> QtPrompts::Text(const QString &caption, const QString &label, const QString &value)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(parent_, caption, label, QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return answer;
}

bool QtPrompts::Number(const QString &caption, const QString &label, const QString &prompt, int decimals,
                       double &value, double minimum, double maximum)
{
    return InputValueDialog(*this, caption, label, prompt, InputKind::Decimal, decimals, &value, minimum,
                            maximum);
}

int QtPrompts::Choice(const QString &caption, const QString &label, const QStringList &items, int current)
{
    bool ok = false;
    const QString item = QInputDialog::getItem(parent_, caption, label, items, current, false, &ok);
    // indexOf finds the first equal text, so among duplicate items the earlier index is always
    // reported.
    return ok ? int(items.indexOf(item)) : -1;
}

std::optional<QColor> QtPrompts::Color(const QString &caption, const QColor &initial)
{
    const QColor chosen = QColorDialog::getColor(initial, parent_, caption);
    // The colour dialog reports a cancel with an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<QFont> QtPrompts::Font(const QString &caption, const QFont &initial)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent_, caption);
    if (!ok)
        return std::nullopt;
    return chosen;
}

namespace
{

QMessageBox::StandardButton StandardButtonNamed(const QString &caption)
{
    static const std::pair<const char *, QMessageBox::StandardButton> known[] = {
        {"OK", QMessageBox::Ok},     {"Yes", QMessageBox::Yes},         {"No", QMessageBox::No},
        {"Save", QMessageBox::Save}, {"Discard", QMessageBox::Discard}, {"Cancel", QMessageBox::Cancel}};
    for (const auto &[name, button] : known)
        if (caption == QLatin1String(name))
            return button;
    return QMessageBox::NoButton;
}

QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Question:
        break;
    }
    return QMessageBox::Question;
}

} // namespace

int QtPrompts::Message(MessageKind kind, const QString &caption, const QString &text,
                       const QStringList &buttons, int defaultButton, int escapeButton)
{
    // Starts with no buttons; they are added one by one so their order matches the buttons list.
    QMessageBox box(IconOf(kind), caption, text, QMessageBox::NoButton, parent_);
    // Texts may carry file names and downloaded words: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    std::vector<QAbstractButton *> made;
    for (const QString &b : buttons) {
        // Known captions become standard buttons with the platform's text and role; any other
        // caption becomes an accept-role button with that text.
        const QMessageBox::StandardButton standard = StandardButtonNamed(b);
        made.push_back(standard != QMessageBox::NoButton ? box.addButton(standard)
                                                         : box.addButton(b, QMessageBox::AcceptRole));
    }
    if (defaultButton >= 0 && defaultButton < int(made.size()))
        box.setDefaultButton(qobject_cast<QPushButton *>(made[size_t(defaultButton)]));
    if (escapeButton >= 0 && escapeButton < int(made.size()))
        box.setEscapeButton(made[size_t(escapeButton)]);
    box.exec();
    const auto at = std::find(made.begin(), made.end(), box.clickedButton());
    // When the clicked button is none of those made, the result is escapeButton, even if that
    // index is -1 or out of range.
    return at == made.end() ? escapeButton : int(at - made.begin());
}

int QtPrompts::RunDialog(QDialog &dialog)
{
    return dialog.exec();
}

bool OpenLocalFileWithDesktop(const QString &file, int waitMs)
{
    // Without xdg-open, the desktop services decide the result.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    // On the heap because the process may outlive this call when the opener keeps running.
    auto *process = new QProcess;
    process->setProgram(opener);
    process->setArguments({file});
    // The opener's output is discarded, so it cannot fill pipes that nobody reads.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    if (process->waitForFinished(waitMs)) {
        // Only a normal exit with code 0 counts as success.
        const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        delete process;
        return ok;
    }
    // Still running with its viewer: it is left to end on its own.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return true;
}

bool QtPrompts::OpenUrl(const QUrl &url)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The desktop services start the opener detached and never hear that it failed.
    if (url.isLocalFile())
        return OpenLocalFileWithDesktop(url.toLocalFile());
#endif
    return QDesktopServices::openUrl(url);
}

} // namespace qelt
