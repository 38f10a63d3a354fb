#pragma once
// The "Data projection" dialog: stations projected onto the profile line, shown on a plan chart
// with an optional aerial picture behind it.
#include "core/Utm.h"
#include "fence3d/ChartAerialMap.h"
#include "fence3d/Projection.h"
#include "platform/Prompts.h"

#include <QDialog>

#include <memory>

class QToolButton;

namespace qelt
{

class ChartView;
class LineSeries;
class PointSeries;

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

    ChartView *PlanChart;
    LineSeries *TraceSeries;
    PointSeries *OriginalSeries;
    PointSeries *ProjectedSeries;
    QToolButton *ApplyButton;
    QToolButton *MapButton; // aerial map behind the chart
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
