#pragma once
// The log settings dialog "Settings" of the borehole editor: how one log curve is scaled,
// coloured and titled, and the depth units of imported logs.
#include "linefiles/Boreholes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLineEdit;

namespace qelt
{
class ColorButton;
}

namespace geology
{

class LogColumnSettingsDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit LogColumnSettingsDialog(QWidget *parent = nullptr);
    QCheckBox *LogBox;
    QComboBox *NormingBox;
    QSpinBox *DataIndexBox;
    qelt::ColorButton *ColorBox;
    QComboBox *UnitsBox;
    QLineEdit *TitleEdit;
    void Load(const carotagedata &b);
    void Store(carotagedata &b) const;
    // 1 ("m"), 1000 ("km") or 0.3048 ("ft").
    double DepthFactor() const;
};

} // namespace geology
