/*
 * Builds the "Cell setup" dialog and moves its fields to and from a model section view through
 * LoadCellSetup and ApplyCellSetup. Each of the four parameters has an apply check box beside its
 * control, and the Fixed box enables or disables the two bound edits. Section, Column and Row must
 * be set before LoadFromSection or ApplyToSection; with no section both do nothing. Accepting
 * applies the fields to the section before the dialog closes.
 */
#include "modelsection/CellSetupDialog.h"

#include "modelsection/ModelSectionView.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelt
{

CellSetupDialog::CellSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Cell setup"));
    auto *outer = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Selected cell parameters"));
    auto *grid = new QGridLayout(group);
    // Lays out one parameter row: apply box in grid column 0, label in 1, control in 2; box is
    // taken by reference so the member pointer itself is filled.
    const auto row = [&](int r, QCheckBox *&box, const QString &label, QWidget *control) {
        box = new QCheckBox;
        box->setToolTip(QStringLiteral("Apply to the selected cells"));
        grid->addWidget(box, r, 0);
        grid->addWidget(new QLabel(label), r, 1);
        grid->addWidget(control, r, 2);
    };
    ValueEdit = new QLineEdit;
    FixedBox = new QCheckBox;
    MinEdit = new QLineEdit;
    MaxEdit = new QLineEdit;
    row(0, ApplyValue, QStringLiteral(" Value"), ValueEdit);
    row(1, ApplyFixed, QStringLiteral(" Fixed"), FixedBox);
    row(2, ApplyMin, QStringLiteral(" Min value"), MinEdit);
    row(3, ApplyMax, QStringLiteral(" Max value"), MaxEdit);
    connect(FixedBox, &QCheckBox::toggled, this, [this] { updateBoundEdits(); });
    outer->addWidget(group);
    auto *buttons = new QDialogButtonBox;
    ApplyButton = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        ApplyToSection();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void CellSetupDialog::updateBoundEdits()
{
    // The bounds are editable only while the cell is fixed.
    MinEdit->setEnabled(FixedBox->isChecked());
    MaxEdit->setEnabled(FixedBox->isChecked());
}

void CellSetupDialog::LoadFromSection()
{
    if (!Section)
        return;
    const CellSetupFields f = LoadCellSetup(*Section, Column, Row);
    ValueEdit->setText(QString::fromStdString(f.value));
    MinEdit->setText(QString::fromStdString(f.minimum));
    MaxEdit->setText(QString::fromStdString(f.maximum));
    FixedBox->setChecked(f.fixed);
    // All four apply boxes are checked and enabled together from the single boxesEnabled flag that
    // LoadCellSetup returns.
    for (QCheckBox *b : {ApplyValue, ApplyFixed, ApplyMin, ApplyMax}) {
        b->setChecked(f.boxesEnabled);
        b->setEnabled(f.boxesEnabled);
    }
    // Called directly because setChecked emits toggled only when the state changes, so an
    // unchanged Fixed box would leave the edits as they were.
    updateBoundEdits();
}

CellSetupFields CellSetupDialog::Fields() const
{
    CellSetupFields f;
    f.value = ValueEdit->text().toStdString();
    f.minimum = MinEdit->text().toStdString();
    f.maximum = MaxEdit->text().toStdString();
    f.fixed = FixedBox->isChecked();
    // boxesEnabled is read back from ApplyValue alone, which works because LoadFromSection sets
    // all four boxes alike.
    f.boxesEnabled = ApplyValue->isEnabled();
    f.applyValue = ApplyValue->isChecked();
    f.applyFixed = ApplyFixed->isChecked();
    f.applyMinimum = ApplyMin->isChecked();
    f.applyMaximum = ApplyMax->isChecked();
    return f;
}

void CellSetupDialog::ApplyToSection()
{
    if (Section)
        ApplyCellSetup(*Section, Column, Row, Fields());
}

} // namespace qelt
