/*
 * Builds the projection dialog: a plan chart showing the trace as a black line and the original
 * and projected stations as point series, an Apply button that accepts the dialog, and a Map
 * button that puts an aerial picture behind the chart. ProjectPointsWithDialog screens the points,
 * projects a copy held by the dialog, and shows it. The projected points are written back only
 * when the dialog is accepted, while the zone is always written back.
 */
#include "fence3d/ProjectionDialog.h"

#include "chart/ChartView.h"
#include "chart/Series.h"
#include "fence3d/UtmZoneDialog.h"
#include "platform/ColorInt.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelt
{

// ownPrompts_ is declared before ask_, so it already exists when ask_ is bound to it in the case
// where no prompts object is passed in.
ProjectionDialog::ProjectionDialog(Prompts *ask, QWidget *owner)
    : QDialog(owner), ownPrompts_(ask ? nullptr : std::make_unique<QtPrompts>(this)),
      ask_(ask ? *ask : *ownPrompts_)
{
    setWindowTitle(QStringLiteral("Data projection"));
    resize(640, 480);
    // PlanChart is parented to the dialog, so Qt deletes it along with the dialog.
    PlanChart = new ChartView(this);
    Chart &c = PlanChart->chart();
    PlanChart->setToolTip(QStringLiteral(
        "Black points - original\r\nRed points - projected to profile line\r\nBlack line - profile line"));
    c.MeasuringEnabled = true;
    c.leftAxis().title = QStringLiteral("<font name=arial>Y");
    c.leftAxis().HtmlTitle = true;
    c.leftAxis().TitlePlacement = 1;
    c.bottomAxis().title = QStringLiteral("<font name=arial>X");
    c.bottomAxis().HtmlTitle = true;
    c.bottomAxis().TitlePlacement = 3;
    c.legend.visible = false;

    TraceSeries = c.addSeries(std::make_unique<LineSeries>());
    TraceSeries->order = ValueOrder::None;
    TraceSeries->SeriesColor = ColorBlack;
    TraceSeries->LinePen = PenStyle{ColorBlack, 1};
    TraceSeries->pointer.visible = false;
    // Each point series uses one colour for pen and brush and draws a small solid circle.
    auto points = [&](std::int32_t colour) {
        PointSeries *s = c.addSeries(std::make_unique<PointSeries>());
        s->order = ValueOrder::None;
        s->SeriesColor = colour;
        s->pointer.style = PointerShape::Circle;
        s->pointer.HorizSize = 2;
        s->pointer.VertSize = 2;
        s->pointer.brush = BrushStyle{colour, BrushFill::Solid};
        s->pointer.pen = PenStyle{colour, 1};
        return s;
    };
    OriginalSeries = points(ColorBlack);
    ProjectedSeries = points(0x0000FF); // red

    ApplyButton = new QToolButton(this);
    ApplyButton->setText(QStringLiteral("Apply"));
    ApplyButton->setToolTip(
        QStringLiteral("Apply projections and recalculate line's distances.\r\nIf you just close "
                       "the window new positions does not\r\napply."));
    // Apply only accepts the dialog. Closing the window rejects it, and the caller's points are
    // then kept.
    connect(ApplyButton, &QToolButton::clicked, this, &QDialog::accept);
    MapButton = new QToolButton(this);
    MapButton->setText(QStringLiteral("Map"));
    // The first tooltip comes from the aerial map settings; ShowAerialMap later replaces it with
    // the map status.
    MapButton->setToolTip(AerialMapButtonHint(LoadAerialMapSettings()) +
                          QStringLiteral("\r\nCoordinates should be in UTM."));
    connect(MapButton, &QToolButton::clicked, this, &ProjectionDialog::LoadAerialMap);
    auto *bar = new QHBoxLayout;
    bar->addWidget(ApplyButton);
    bar->addWidget(MapButton);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(PlanChart, 1);
}

ProjectionDialog::~ProjectionDialog() = default;

void ProjectionDialog::PlotProjection()
{
    // All three series are cleared first, so calling this again redraws the chart instead of
    // appending to it.
    TraceSeries->clear();
    OriginalSeries->clear();
    ProjectedSeries->clear();
    for (const complex &t : Trace)
        TraceSeries->addXY(t.re, t.im);
    for (const ProjectionPoint &p : Points) {
        OriginalSeries->addXY(p[0], p[1]);
        // A point without a projection (field 3 is NoValue) is shown only among the originals.
        if (p[3] != NoValue)
            ProjectedSeries->addXY(p[3], p[4]);
    }
    PlanChart->update();
}

void ProjectionDialog::LoadAerialMap()
{
    const AerialMapSettings settings = LoadAerialMapSettings();
    // Nothing is shown unless AerialMapKeyIsSet returns true.
    if (!AerialMapKeyIsSet(ask_, this, settings))
        return;
    bool km = false;
    // AskUtmZone updates Zone in place and reports whether the coordinates are in kilometres. A
    // factor of 1000 is passed for kilometre coordinates, and 1 otherwise.
    AskUtmZone(ask_, this, false, Zone, &km);
    ShowAerialMap(settings, km ? 1000.0 : 1.0);
}

void ProjectionDialog::ShowAerialMap(const AerialMapSettings &settings, double factor)
{
    const AerialMapResult r = ShowAerialMapOnChart(PlanChart, Map, Zone, factor, settings);
    // The status is the problem when there is no picture. Otherwise it is the centre, or the place
    // name followed by the centre in parentheses.
    MapStatus = r.Picture.isNull()      ? QStringLiteral("No aerial map: ") + r.Problem
                : r.PlaceName.isEmpty() ? r.Centre
                                        : r.PlaceName + QStringLiteral(" (") + r.Centre + QLatin1Char(')');
    MapButton->setToolTip(MapStatus);
}

bool ProjectPointsWithDialog(Prompts &ask, QWidget *owner, const arofcomplexM &trace, ar3a &points, int &zone)
{
    // Points that cannot be projected return false without showing the dialog and leave points and
    // zone untouched.
    if (!CanProjectPoints(trace, points))
        return false;
    ProjectionDialog dialog(&ask, owner);
    dialog.Trace = trace;
    dialog.Points = points;
    dialog.Zone = zone;
    // Only the dialog's copy is projected, so the caller's points stay as they were until the
    // dialog is accepted.
    ProjectOntoProfile(dialog.Trace, dialog.Points);
    dialog.PlotProjection();
    const int result = ask.RunDialog(dialog);
    // A zone picked for the aerial map stays the line's zone, whether or not the points are kept.
    zone = dialog.Zone;
    if (result != QDialog::Accepted)
        return false;
    // Acceptance replaces every point with the projected copy; field 5 then holds the new
    // position.
    points = dialog.Points;
    return true;
}

} // namespace qelt
