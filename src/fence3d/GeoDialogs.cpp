/*
 * Builds the geographic dialogs of the fence viewer: a drawn world map of UTM zone columns inside
 * a zone dialog, the data projection dialog, and free functions around them. AskUtmZone runs the
 * zone dialog and reads its spin box back; a right click on the map and the country combo both
 * feed that spin box. ShowAerialMapOnChart fetches a picture for the chart's current axis ranges
 * and pins it to the plot through a hidden two-point series, keeping both in a ChartAerialMap
 * across calls. ProjectPointsWithDialog projects copies of the points, shows them, and hands them
 * back only on Apply.
 */
#include "fence3d/GeoDialogs.h"

#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "core/Utm.h"
#include "platform/ColorInt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{
// The map's axes: x in zone units, so zone z is the column from z - 0.5 to z + 0.5, and y in
// degrees of latitude, with 90 at the top.
constexpr double MapLeft = 0.5, MapRight = 60.5, MapTop = 90.0, MapBottom = -90.0;
}

UtmZoneMap::UtmZoneMap(QWidget *parent) : QWidget(parent)
{
    setToolTip(QStringLiteral("Use right click on picture to select zone."));
    setMinimumSize(360, 200);
}

QSize UtmZoneMap::sizeHint() const
{
    return {620, 340};
}

QRect UtmZoneMap::PlotRect() const
{
    // The margins leave 30 pixels on the left for the latitude labels and 36 at the bottom for the
    // zone numbers and the "zone" title.
    return rect().adjusted(30, 10, -10, -36);
}

QPointF UtmZoneMap::AxisValues(QPoint pixel) const
{
    const QRect r = PlotRect();
    // A linear map from pixels to axis values, with the divisors held at 1 or more so a collapsed
    // widget cannot divide by zero. With a plot 600 wide and 180 high, a pixel 295 right of the
    // left edge gives x = 0.5 + 295 * 60 / 600 = 30.0 (the middle of zone 30), and 90 below the
    // top gives y = 90 - 90 * 180 / 180 = 0, the equator.
    const double x = MapLeft + (pixel.x() - r.left()) * (MapRight - MapLeft) / std::max(1, r.width());
    const double y = MapTop - (pixel.y() - r.top()) * (MapTop - MapBottom) / std::max(1, r.height());
    return {x, y};
}

void UtmZoneMap::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QRect r = PlotRect();
    p.fillRect(r, QColor(200, 225, 245));
    // The inverses of AxisValues, so painted columns and clicked positions agree.
    auto px = [&](double zoneX) { return r.left() + (zoneX - MapLeft) * r.width() / (MapRight - MapLeft); };
    auto py = [&](double lat) { return r.top() + (MapTop - lat) * r.height() / (MapTop - MapBottom); };
    // Zone columns, alternately shaded, with their numbers every fifth zone.
    QFont f = font();
    f.setPointSize(7);
    p.setFont(f);
    for (int z = 1; z <= 60; ++z) {
        // Each column runs half a zone either side of its number, matching the x range of MapLeft
        // .. MapRight.
        const QRectF col(QPointF(px(z - 0.5), r.top()), QPointF(px(z + 0.5), r.bottom()));
        if (z % 2 == 0)
            p.fillRect(col, QColor(185, 212, 236));
        p.setPen(QColor(120, 150, 180));
        p.drawLine(col.topLeft(), col.bottomLeft());
        // Zone 1 is labelled as well, so the left end has a number.
        if (z % 5 == 0 || z == 1) {
            p.setPen(Qt::black);
            p.drawText(QRectF(col.left() - 10, r.bottom() + 2, col.width() + 20, 12), Qt::AlignCenter,
                       QString::number(z));
        }
    }
    // Latitude lines every 30 degrees; the equator stronger.
    for (int lat = -60; lat <= 60; lat += 30) {
        // The equator is drawn solid, dark red and 2 wide; the other latitudes are dashed.
        p.setPen(lat == 0 ? QPen(Qt::darkRed, 2) : QPen(QColor(120, 150, 180), 1, Qt::DashLine));
        p.drawLine(QPointF(r.left(), py(lat)), QPointF(r.right(), py(lat)));
        p.setPen(Qt::black);
        // Latitude labels are right-aligned in the left margin, ending 3 pixels short of the plot.
        p.drawText(QRectF(0, py(lat) - 6, r.left() - 3, 12), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(lat));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    QFont t = font();
    t.setPointSize(9);
    p.setFont(t);
    p.drawText(QRectF(r.left(), r.bottom() + 16, r.width(), 18), Qt::AlignCenter, QStringLiteral("zone"));
}

void UtmZoneMap::mousePressEvent(QMouseEvent *e)
{
    // Only the right button picks a zone; other presses go to QWidget's own handling.
    if (e->button() != Qt::RightButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // The clicked axis values go through ZoneFromMapPoint, and the dialog connects the signal to
    // its spin box.
    const QPointF v = AxisValues(e->position().toPoint());
    emit ZonePicked(ZoneFromMapPoint(v.x(), v.y()));
    e->accept();
}

UtmZoneDialog::UtmZoneDialog(bool kilometreProgram, QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("UTM zone"));
    SpinEdit1 = new QSpinBox(this);
    // The spin box starts at 30; AskUtmZone then sets the caller's zone.
    SpinEdit1->setRange(UtmZoneMin, UtmZoneMax);
    SpinEdit1->setValue(30);
    SpinEdit1->setToolTip(
        QStringLiteral("positive for northern semisphere\r\nnegative for southern semisphere"));
    ComboBox1 = new QComboBox(this);
    for (const std::string &name : UtmCountryNames())
        ComboBox1->addItem(QString::fromStdString(name));
    // Done before the combo is connected below, so filling and selecting the list cannot overwrite
    // the spin box.
    ComboBox1->setCurrentIndex(0);
    ComboBox1->setToolTip(QStringLiteral("Find UTM zone by country"));
    CheckBox1 = new QCheckBox(QStringLiteral("km/m units"), this);
    CheckBox1->setChecked(kilometreProgram);
    // Hidden, so the user cannot change it, and AskUtmZone reports the kilometreProgram value
    // back.
    CheckBox1->hide();
    Chart1 = new UtmZoneMap(this);

    auto *top = new QHBoxLayout;
    top->addWidget(SpinEdit1);
    top->addWidget(ComboBox1, 1);
    top->addWidget(CheckBox1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Chart1, 1);

    // Picking a country sets the spin box to what ZoneForCountry gives for that index, with the
    // current zone passed in.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this,
            [this](int index) { SpinEdit1->setValue(ZoneForCountry(index, SpinEdit1->value())); });
    // QSpinBox::setValue clamps to UtmZoneMin .. UtmZoneMax, so a picked zone outside that range
    // lands on its nearer end.
    connect(Chart1, &UtmZoneMap::ZonePicked, SpinEdit1, &QSpinBox::setValue);
}

void AskUtmZone(Prompts &ask, QWidget *owner, bool kilometreProgram, int &zone, bool *kilometreUnits)
{
    UtmZoneDialog dialog(kilometreProgram, owner);
    dialog.SpinEdit1->setValue(zone);
    // The dialog's result is not checked, so the zone is read back whether the dialog was accepted
    // or closed.
    ask.RunDialog(dialog);
    zone = dialog.SpinEdit1->value();
    if (kilometreUnits)
        *kilometreUnits = dialog.CheckBox1->isChecked();
}

QString AerialMapButtonHint(const AerialMapSettings &settings)
{
    return settings.Key.isEmpty()
               ? QStringLiteral("Aerial map: no map service key is set (setting MapService/Key).")
               : QStringLiteral("Load bing map from internet. Software should be allowed to get data from "
                                "internet.\r\nCheck your firewall settings in case of problems.");
}

bool AerialMapKeyIsSet(Prompts &ask, QWidget *owner, const AerialMapSettings &settings)
{
    // With a key set nothing is shown; otherwise the message uses the owner's title, or an empty
    // title when there is no owner.
    if (!settings.Key.isEmpty())
        return true;
    ask.Tell(MessageKind::Information, owner ? owner->windowTitle() : QString(),
             QStringLiteral("No map service key is set. Put the key under MapService/Key "
                            "(and the service address under MapService/BaseAddress) in the "
                            "settings file."));
    return false;
}

AerialMapResult ShowAerialMapOnChart(ChartView *view, ChartAerialMap &map, int zone, double factor,
                                     const AerialMapSettings &settings)
{
    Chart &c = view->chart();
    const AxisScale &bx = c.bottomAxis().scale, &ly = c.leftAxis().scale;
    // The corners are the axes' current ranges, so the picture covers what the chart shows now,
    // zoomed or not.
    map.XLeft = bx.cmin();
    map.XRight = bx.cmax();
    map.YBottom = ly.cmin();
    map.YTop = ly.cmax();
    // The picture size in pixels is each axis's pixel length, taken as an absolute value so it
    // stays positive whichever end of an axis has the larger pixel position.
    const int w = std::abs(bx.endPos() - bx.startPos()), h = std::abs(ly.endPos() - ly.startPos());
    // A wait cursor is shown while the fetch runs and is restored before any return.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Corners are scaled to metres of the zone: with kilometre axes and factor 1000, a left value
    // of 512.3 is sent as 512300. They are sent in the order left, top, right, bottom.
    AerialMapResult r = FetchAerialMap(w, h, zone, factor * map.XLeft, factor * map.YTop, factor * map.XRight,
                                       factor * map.YBottom, settings);
    QApplication::restoreOverrideCursor();
    // Without a picture the function returns before touching the tool, so an earlier picture stays
    // on the chart.
    if (r.Picture.isNull())
        return r;
    // The anchor series and the picture tool are made only once per ChartAerialMap; the anchor
    // draws no points and keeps its points in the order they were added.
    if (!map.Tool) {
        map.Anchor = c.addSeries(std::make_unique<PointSeries>());
        map.Anchor->pointer.visible = false;
        map.Anchor->order = ValueOrder::None;
        map.Tool = c.addTool(std::make_unique<PictureTool>(c));
        map.Tool->series = map.Anchor;
    }
    // The anchor is moved to the new corners on each call, top-left first and then bottom-right,
    // so the picture spans the plot.
    map.Anchor->clear();
    map.Anchor->addXY(map.XLeft, map.YTop);
    map.Anchor->addXY(map.XRight, map.YBottom);
    map.Tool->setImage(r.Picture);
    map.Tool->active = true;
    view->update();
    return r;
}

ProjectionDialog::ProjectionDialog(Prompts *ask, QWidget *owner)
    : QDialog(owner), ownPrompts_(ask ? nullptr : std::make_unique<QtPrompts>(this)),
      ask_(ask ? *ask : *ownPrompts_)
{
    setWindowTitle(QStringLiteral("Data projection"));
    resize(640, 480);
    Chart1 = new ChartView(this);
    Chart &c = Chart1->chart();
    Chart1->setToolTip(QStringLiteral(
        "Black points - original\r\nRed points - projected to profile line\r\nBlack line - profile line"));
    c.MeasuringEnabled = true;
    c.leftAxis().title = QStringLiteral("<font name=arial>Y");
    c.leftAxis().HtmlTitle = true;
    c.leftAxis().TitlePlacement = 1;
    c.bottomAxis().title = QStringLiteral("<font name=arial>X");
    c.bottomAxis().HtmlTitle = true;
    c.bottomAxis().TitlePlacement = 3;
    c.legend.visible = false;

    // Series1 draws the profile trace as a black line with no point markers.
    Series1 = c.addSeries(std::make_unique<LineSeries>());
    Series1->order = ValueOrder::None;
    Series1->SeriesColor = ColorBlack;
    Series1->LinePen = PenStyle{ColorBlack, 1};
    Series1->pointer.visible = false;
    // Makes a point series of small solid circles in one colour, unordered so points stay in the
    // order they were added.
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
    Series2 = points(ColorBlack);
    Series3 = points(0x0000FF); // red

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setText(QStringLiteral("Apply"));
    SpeedButton1->setToolTip(
        QStringLiteral("Apply projections and recalculate line's distances.\r\nIf you just close "
                       "the window new positions does not\r\napply."));
    // Only Apply accepts; closing the window any other way rejects, and ProjectPointsWithDialog
    // then keeps the caller's points.
    connect(SpeedButton1, &QToolButton::clicked, this, &QDialog::accept);
    SpeedButton7 = new QToolButton(this);
    SpeedButton7->setText(QStringLiteral("Map"));
    // The tooltip reflects the settings as they are when the dialog is built.
    SpeedButton7->setToolTip(AerialMapButtonHint(LoadAerialMapSettings()) +
                             QStringLiteral("\r\nCoordinates should be in UTM."));
    connect(SpeedButton7, &QToolButton::clicked, this, &ProjectionDialog::LoadAerialMap);
    auto *bar = new QHBoxLayout;
    bar->addWidget(SpeedButton1);
    bar->addWidget(SpeedButton7);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(Chart1, 1);
}

ProjectionDialog::~ProjectionDialog() = default;

void ProjectionDialog::PlotProjection()
{
    Series1->clear();
    Series2->clear();
    Series3->clear();
    // The trace's complex values are plan points, with the real part as x and the imaginary part
    // as y.
    for (const complex &t : Trace)
        Series1->addXY(t.re, t.im);
    for (const ProjectionPoint &p : Points) {
        Series2->addXY(p[0], p[1]);
        // Fields 0 and 1 are the original position and fields 3 and 4 the projected one; a point
        // whose field 3 is NoValue gets no red mark.
        if (p[3] != NoValue)
            Series3->addXY(p[3], p[4]);
    }
    Chart1->update();
}

void ProjectionDialog::LoadAerialMap()
{
    const AerialMapSettings settings = LoadAerialMapSettings();
    // The key is checked first, so without a key no zone is asked and nothing is fetched.
    if (!AerialMapKeyIsSet(ask_, this, settings))
        return;
    bool km = false;
    // kilometreProgram is false and the units box is hidden, so km stays false here and the factor
    // is 1.0.
    AskUtmZone(ask_, this, false, Zone, &km);
    ShowAerialMap(settings, km ? 1000.0 : 1.0);
}

void ProjectionDialog::ShowAerialMap(const AerialMapSettings &settings, double factor)
{
    const AerialMapResult r = ShowAerialMapOnChart(Chart1, Map, Zone, factor, settings);
    // The status reads "No aerial map: " with the problem, or the centre, or the place name
    // followed by the centre in brackets.
    MapStatus = r.Picture.isNull()      ? QStringLiteral("No aerial map: ") + r.Problem
                : r.PlaceName.isEmpty() ? r.Centre
                                        : r.PlaceName + QStringLiteral(" (") + r.Centre + QLatin1Char(')');
    SpeedButton7->setToolTip(MapStatus);
}

bool ProjectPointsWithDialog(Prompts &ask, QWidget *owner, const arofcomplexM &trace, ar3a &points, int &zone)
{
    // Returns false without showing anything when the points cannot be projected.
    if (!CanProjectPoints(trace, points))
        return false;
    ProjectionDialog dialog(&ask, owner);
    dialog.Trace = trace;
    dialog.Points = points;
    dialog.Zone = zone;
    // The projection works on the dialog's copies, so the caller's points change only through the
    // assignment after Apply.
    ProjectOntoProfile(dialog.Trace, dialog.Points);
    dialog.PlotProjection();
    const int result = ask.RunDialog(dialog);
    // A zone picked for the aerial map stays the line's zone, whether or not the points are kept.
    zone = dialog.Zone;
    if (result != QDialog::Accepted)
        return false;
    points = dialog.Points;
    return true;
}

} // namespace qelt
