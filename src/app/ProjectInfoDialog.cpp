#include "app/ProjectInfoDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qelt
{

bool ProjectFieldCell(int field, int &column, int &row)
{
    // Company, client, territory and project title down the first column; project dates beside
    // the title; instruments and operators at the top of the second.
    static const int cells[10][2] = {{0, 0},   {0, 1}, {0, 2}, {0, 3},   {1, 3},
                                     {-1, -1}, {1, 0}, {1, 1}, {-1, -1}, {-1, -1}};
    if (field < 1 || field > 10 || cells[field - 1][0] < 0)
        return false;
    column = cells[field - 1][0];
    row = cells[field - 1][1];
    return true;
}

QString ProjectFieldCellText(int field, const QString &value)
{
    // A value on a printed page says what it is.
    static const char *const captions[10] = {
        "Company",   "Client", "Territory", "Project title", "Project dates", "Coordinates", "Instruments",
        "Operators", "",       ""};
    if (value.trimmed().isEmpty() || field < 1 || field > 10 || !*captions[field - 1])
        return value;
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(captions[field - 1]), value);
}

ProjectInfoDialog::ProjectInfoDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Project information"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    static const char *const labels[10] = {
        "   Company",    "   Client",     "  Territory", "  Project title", "  Project dates",
        "  Coordinates", "  Instruments", "  Operators", "  Note 1",        "  Note 2"};
    for (int i = 0; i < 10; ++i) {
        auto *e = new QLineEdit;
        e->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        e->setMinimumWidth(320);
        Edits[std::size_t(i)] = e;
        form->addRow(QString::fromLatin1(labels[i]), e);
        // textEdited comes only from the user's typing, never from the program filling a field.
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString &text) {
            if (OnFieldEdited)
                OnFieldEdited(i + 1, text);
        });
    }
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace qelt
