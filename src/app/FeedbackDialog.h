#pragma once
// "Send message ": the user's name, company, e-mail and message for the feedback channel.
#include <QDialog>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qelt
{

class FeedbackDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit FeedbackDialog(QWidget *parent = nullptr);
    QLineEdit *NameEdit, *CompanyEdit, *EmailEdit;
    QPlainTextEdit *MessageEdit;
    QPushButton *SendButton;
};

// The texts sent one by one: the program's name; name, company and e-mail when not empty; each
// non-empty line of the message. Empty when the e-mail lacks "@" or ".".
QStringList FeedbackMessages(const QString &program, const QString &name, const QString &company,
                             const QString &email, const QString &message);

} // namespace qelt
