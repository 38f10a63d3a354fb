/*
 * Builds the "Send message " form and turns what the user typed into the list of texts to send.
 * The dialog only collects input. The caller reads the public fields after it is accepted and
 * passes them to FeedbackMessages, which has no link to the dialog itself.
 */
#include "app/FeedbackDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelt
{

FeedbackDialog::FeedbackDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Send message "));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    NameEdit = new QLineEdit;
    CompanyEdit = new QLineEdit;
    EmailEdit = new QLineEdit;
    form->addRow(QStringLiteral("NAME"), NameEdit);
    form->addRow(QStringLiteral("COMAPNY"), CompanyEdit);
    form->addRow(QStringLiteral("EMAIL"), EmailEdit);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Messages not in English will be ignored")));
    MessageEdit = new QPlainTextEdit;
    // The stretch factor of 1 gives any extra height to the message box, not to the form or the
    // button.
    layout->addWidget(MessageEdit, 1);
    SendButton = new QPushButton(QStringLiteral("Send"));
    layout->addWidget(SendButton);
    // Send only closes the dialog as accepted; nothing is sent from here.
    connect(SendButton, &QPushButton::clicked, this, &QDialog::accept);
    resize(420, 360);
}

QStringList FeedbackMessages(const QString &program, const QString &name, const QString &company,
                             const QString &email, const QString &message)
{
    if (!email.contains(QLatin1Char('@')) || !email.contains(QLatin1Char('.')))
        return {};
    QStringList out{program};
    for (const QString &s : {name, company, email})
        if (!s.isEmpty())
            out << s;
    // Blank or whitespace-only lines are dropped and the others are kept untrimmed; "hi\n  \nbye"
    // yields "hi" and "bye".
    for (const QString &line : message.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

} // namespace qelt
