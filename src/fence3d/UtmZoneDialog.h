#pragma once
// The "UTM zone" dialog with its world map of the zones.
#include "platform/Prompts.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace qelt
{

// The world map of the zone dialog: the 60 zone columns from -90 to 90 degrees latitude. A right
// click picks the zone under the mouse (negative below the equator).
class UtmZoneMap : public QWidget
{
    Q_OBJECT
  public:
    explicit UtmZoneMap(QWidget *parent = nullptr);
    // Axis values at a widget position: x in zones (0.5 .. 60.5), y in degrees of latitude.
    QPointF AxisValues(QPoint pixel) const;
    QRect PlotRect() const;
    QSize sizeHint() const override;

  signals:
    void ZonePicked(int zone);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
};

class UtmZoneDialog : public QDialog
{
    Q_OBJECT
  public:
    // kilometreProgram ticks the hidden "km/m units" box.
    UtmZoneDialog(bool kilometreProgram, QWidget *owner = nullptr);

    QSpinBox *ZoneSpin;
    QComboBox *CountryCombo;
    UtmZoneMap *ZoneMap;
    QCheckBox *KilometreCheck;
};

// Shows the zone dialog on owner starting from zone and stores its zone there however it was
// closed. kilometreUnits (optional) gets the "km/m units" box.
void AskUtmZone(Prompts &ask, QWidget *owner, bool kilometreProgram, int &zone,
                bool *kilometreUnits = nullptr);

} // namespace qelt
