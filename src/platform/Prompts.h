#pragma once
// Questions to the user behind one interface: file names, numbers, texts, a choice among items,
// colours, fonts, messages with buttons, modal dialogs and documents handed to the desktop. The
// program asks
// through QtPrompts; tests answer from a script.
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

class QDialog;
class QUrl;
class QWidget;

namespace qelt
{

enum class MessageKind { Information, Warning, Question };

class Prompts
{
  public:
    virtual ~Prompts() = default;

    // The open dialog starting at a folder or file; filters as "Name (*.a *.b);;Other (*.c)".
    // Empty when cancelled.
    virtual QString OpenFileName(const QString &caption, const QString &start, const QString &filters) = 0;
    // The save dialog; filterIndex (from 1), when given, selects the filter shown first and
    // returns the one chosen. Empty when cancelled.
    virtual QString SaveFileName(const QString &caption, const QString &proposed, const QString &filters,
                                 int *filterIndex = nullptr) = 0;
    // One line of text starting from value; nothing when cancelled.
    virtual std::optional<QString> Text(const QString &caption, const QString &label,
                                        const QString &value) = 0;
    // A decimal number within minimum..maximum (no bounds when both are 0); true when value was
    // changed.
    virtual bool Number(const QString &caption, const QString &label, const QString &prompt, int decimals,
                        double &value, double minimum, double maximum) = 0;
    // One of the items; its index, or -1 when cancelled.
    virtual int Choice(const QString &caption, const QString &label, const QStringList &items,
                       int current) = 0;
    // A colour starting from initial (an empty caption is the platform's); nothing when cancelled.
    virtual std::optional<QColor> Color(const QString &caption, const QColor &initial) = 0;
    // A font starting from initial (an empty caption is the platform's); nothing when cancelled.
    virtual std::optional<QFont> Font(const QString &caption, const QFont &initial) = 0;
    // A message in plain text with buttons named by their captions ("OK", "Yes", "No", "Save", "Discard",
    // "Cancel" are the platform's own); the index of the button pressed, escapeButton when the
    // box was closed otherwise. defaultButton -1 leaves the default to the platform.
    virtual int Message(MessageKind kind, const QString &caption, const QString &text,
                        const QStringList &buttons, int defaultButton, int escapeButton) = 0;
    // Runs a dialog modally; its result code.
    virtual int RunDialog(QDialog &dialog) = 0;
    // Opens a document or an address with the desktop's program for it; false when none did.
    virtual bool OpenUrl(const QUrl &url) = 0;

    // A notice with an "OK" button under the program's name.
    void Tell(const QString &text);
    // A notice under a caption of its own.
    void Tell(MessageKind kind, const QString &caption, const QString &text);
    // A Yes/No question; true for Yes.
    bool YesNo(const QString &caption, const QString &text);
};

// "The file ... could not be used: <reason>." in one line.
void ReportFileFailure(Prompts &ask, const QString &fileName, const std::string &why);
// One line for a file that was not written: its path and the system's reason.
void ReportSaveFailure(Prompts &ask, const QString &fileName, const std::string &why);
void ReportSaveFailure(Prompts &ask, const QString &fileName, const QString &why);
// The text of that line, for windows that show their notices elsewhere.
QString SaveFailureText(const QString &fileName, const QString &why);

// The program's dialogs on a parent window.
class QtPrompts final : public Prompts
{
  public:
    explicit QtPrompts(QWidget *parent) : parent_(parent) {}

    QString OpenFileName(const QString &caption, const QString &start, const QString &filters) override;
    QString SaveFileName(const QString &caption, const QString &proposed, const QString &filters,
                         int *filterIndex = nullptr) override;
    std::optional<QString> Text(const QString &caption, const QString &label, const QString &value) override;
    bool Number(const QString &caption, const QString &label, const QString &prompt, int decimals,
                double &value, double minimum, double maximum) override;
    int Choice(const QString &caption, const QString &label, const QStringList &items, int current) override;
    std::optional<QColor> Color(const QString &caption, const QColor &initial) override;
    std::optional<QFont> Font(const QString &caption, const QFont &initial) override;
    int Message(MessageKind kind, const QString &caption, const QString &text, const QStringList &buttons,
                int defaultButton, int escapeButton) override;
    int RunDialog(QDialog &dialog) override;
    bool OpenUrl(const QUrl &url) override;

  private:
    QWidget *parent_;
};

} // namespace qelt
