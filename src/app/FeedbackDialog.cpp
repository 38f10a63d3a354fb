#include "app/FeedbackDialog.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelt
{

Tmsjfrm::Tmsjfrm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Send message "));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    Edit1 = new QLineEdit;
    Edit2 = new QLineEdit;
    Edit3 = new QLineEdit;
    form->addRow(QStringLiteral("NAME"), Edit1);
    form->addRow(QStringLiteral("COMAPNY"), Edit2);
    form->addRow(QStringLiteral("EMAIL"), Edit3);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Messages not in English will be ignored")));
    Memo1 = new QPlainTextEdit;
    layout->addWidget(Memo1, 1);
    SendButton = new QPushButton(QStringLiteral("Send"));
    layout->addWidget(SendButton);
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
    for (const QString &line : message.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line;
    return out;
}

} // namespace qelt
