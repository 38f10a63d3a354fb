/*
 * A settings dialog for a log column. The constructor builds the form. Load fills the controls
 * from a carotagedata record, and Store writes them back to one. DepthFactor turns the chosen
 * depth unit into a factor to metres. Units are neither loaded nor stored, so each new dialog
 * starts at "m".
 */
#include "geology/LogColumnSettingsDialog.h"

#include "platform/ColorButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

namespace geology
{

LogColumnSettingsDialog::LogColumnSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Settings"));
    auto *form = new QFormLayout(this);
    LogBox = new QCheckBox(this);
    LogBox->setToolTip(QStringLiteral("Convert values to logarithm"));
    NormingBox = new QComboBox(this);
    NormingBox->addItems(
        {QStringLiteral("common limits"), QStringLiteral("common limits/med"), QStringLiteral("med")});
    DataIndexBox = new QSpinBox(this);
    // QSpinBox keeps values in 0..5, so Load clamps a larger DataIndex and Store then writes the
    // clamped value back.
    DataIndexBox->setRange(0, 5);
    DataIndexBox->setToolTip(
        QStringLiteral("If several types of logging data plots in project select one  for proper scaling."));
    ColorBox = new qelt::ColorButton(this);
    ColorBox->setToolTip(QStringLiteral("Graphic color"));
    UnitsBox = new QComboBox(this);
    // DepthFactor compares these exact texts; renaming an item would make it fall back to a factor
    // of 1.
    UnitsBox->addItems({QStringLiteral("m"), QStringLiteral("km"), QStringLiteral("ft")});
    TitleEdit = new QLineEdit(this);
    TitleEdit->setToolTip(QStringLiteral("Graphic caption"));
    form->addRow(QStringLiteral("To logarithm"), LogBox);
    form->addRow(QStringLiteral("Type of norming"), NormingBox);
    form->addRow(QStringLiteral("Data index"), DataIndexBox);
    form->addRow(QStringLiteral("Color"), ColorBox);
    form->addRow(QStringLiteral("Depth units"), UnitsBox);
    form->addRow(QStringLiteral("Title"), TitleEdit);
    // The only button accepts, so closing by it always gives QDialog::Accepted.
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    form->addRow(close);
}

void LogColumnSettingsDialog::Load(const carotagedata &b)
{
    LogBox->setChecked(b.LogValues);
    // Norming is clamped to the three items: a stored 7 shows "med", and Store then writes 2.
    NormingBox->setCurrentIndex(std::clamp(int(b.Norming), 0, 2));
    DataIndexBox->setValue(b.DataIndex);
    ColorBox->SetColor(b.CurveColor);
    TitleEdit->setText(QString::fromStdString(b.Title));
}

void LogColumnSettingsDialog::Store(carotagedata &b) const
{
    b.LogValues = LogBox->isChecked();
    b.Norming = NormingBox->currentIndex();
    b.DataIndex = DataIndexBox->value();
    b.CurveColor = ColorBox->Color();
    b.Title = TitleEdit->text().toStdString();
}

// Metres per unit: km gives 1000, ft gives 0.3048 (250 ft is 76.2 m), and any other text gives 1.
double LogColumnSettingsDialog::DepthFactor() const
{
    const QString u = UnitsBox->currentText();
    return u == QStringLiteral("km") ? 1000.0 : u == QStringLiteral("ft") ? 0.3048 : 1.0;
}

} // namespace geology
