/*
 * Lays out the Automatic dialog in a form: edits for the minimal and maximal value, a Logarithmic
 * check box, and an Apply button that accepts the dialog. The widgets are public members, for the
 * caller to fill and read.
 */
#include "contour/AutomaticLevelsDialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace qelt
{

AutomaticLevelsDialog::AutomaticLevelsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Automatic"));
    resize(258, 254);
    auto *form = new QFormLayout(this);
    MinimumEdit = new QLineEdit;
    MaximumEdit = new QLineEdit;
    LogarithmicCheck = new QCheckBox(QStringLiteral("  Logarithmic"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"));
    form->addRow(QStringLiteral("  Minimal value"), MinimumEdit);
    form->addRow(QStringLiteral("  Maximal value"), MaximumEdit);
    form->addRow(LogarithmicCheck);
    form->addRow(ApplyButton);
    connect(ApplyButton, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace qelt
