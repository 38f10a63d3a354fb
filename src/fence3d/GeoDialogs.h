#pragma once
// The "UTM zone" dialog and the "Data projection" dialog.
#include "core/Utm.h"
#include "fence3d/AerialMap.h"
#include "fence3d/Projection.h"
#include "platform/Prompts.h"

#include <QDialog>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QToolButton;

namespace qelt
{

class Chart;
class ChartView;
class LineSeries;
class PictureTool;
class PointSeries;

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

    QSpinBox *SpinEdit1;
    QComboBox *ComboBox1;
    UtmZoneMap *Chart1;
    QCheckBox *CheckBox1;
};

// Shows the zone dialog on owner starting from zone and stores its zone there however it was
// closed. kilometreUnits (optional) gets the "km/m units" box.
void AskUtmZone(Prompts &ask, QWidget *owner, bool kilometreProgram, int &zone,
                bool *kilometreUnits = nullptr);

// The aerial picture behind a plan chart: a picture tool anchored by a two-point series at the
// plot's corners, both made at the first request.
struct ChartAerialMap {
    PictureTool *Tool = nullptr;
    PointSeries *Anchor = nullptr;
    double XLeft = 0, XRight = 0, YTop = 0, YBottom = 0; // the plot's corners at the last request
};

// The map button's tooltip: what it does, or that no service key is set.
QString AerialMapButtonHint(const AerialMapSettings &settings);

// Tells the user (under the owner's title) that no key is set and returns false (then nothing
// is requested).
bool AerialMapKeyIsSet(Prompts &ask, QWidget *owner, const AerialMapSettings &settings);

// Fetches the picture of the chart's plot rectangle (axis values times factor are UTM metres
// of zone) and shows it behind the series. The tool is left as it was when there is no picture.
AerialMapResult ShowAerialMapOnChart(ChartView *view, ChartAerialMap &map, int zone, double factor,
                                     const AerialMapSettings &settings);

class ProjectionDialog : public QDialog
{
    Q_OBJECT
  public:
    // Asks through ask (its own dialogs when none).
    explicit ProjectionDialog(Prompts *ask = nullptr, QWidget *owner = nullptr);
    ~ProjectionDialog() override;

    arofcomplexM Trace;
    ar3a Points;
    // The zone of the plan coordinates; the aerial map's zone question starts from it and
    // stores the answer here.
    int Zone = DefaultUtmZone;

    // The trace, the original points (black) and the projected ones (red).
    void PlotProjection();

    ChartView *Chart1;
    LineSeries *Series1;
    PointSeries *Series2;
    PointSeries *Series3;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton7; // aerial map behind the chart
    ChartAerialMap Map;
    QString MapStatus; // the place of the last picture or why there is none

    // Asks the zone and puts the aerial picture behind the chart.
    void LoadAerialMap();
    void ShowAerialMap(const AerialMapSettings &settings, double factor = 1.0);

  private:
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts &ask_;
};

// The projection of stations as the readers use it: when the points can be projected they are,
// the dialog shows them, and only its Apply button makes this return true (field 5 of each
// point is then the new profile position).
bool ProjectPointsWithDialog(Prompts &ask, QWidget *owner, const arofcomplexM &trace, ar3a &points,
                             int &zone);

} // namespace qelt
