/*
 * Turns a line's soundings into a plan sketch of transmitters and receivers plus three labelled
 * fields. The dialog then shows these in read-only controls and two chart series. BuildSurveyPlot
 * only computes a SurveyPlotContent from the line and changes nothing. PlotSurvey clears both
 * series and refills them from that content, so it may be called again for each new line. Each
 * point carries a drawn flag: an undrawn point gets no colour, which breaks the line there. This
 * lets single points and separate loops share one series.
 */
#include "app/SurveyPlot.h"

#include "chart/ChartView.h"
#include "chart/Series.h"
#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

// x is sampled at the middles of n equal steps across the diameter. With n = 2 and r = 1, the
// upper half gets x = -0.5 and 0.5 and the lower half 0.5 and -0.5, for 7 points in all.
void CirclePolygon(int n, double cx, double cy, arofcomplexM &list, double r)
{
    const std::size_t start = list.size();
    list.push_back({-r, 0});
    for (int k = 0; k < n; ++k) {
        const double x = r * ((k + 0.5) / n * 2) - r;
        // Clamps a negative radicand to zero before the square root.
        list.push_back({x, std::sqrt(std::max(0.0, r * r - x * x))});
    }
    list.push_back({r, 0});
    for (int k = 0; k < n; ++k) {
        const double x = r - r * ((k + 0.5) / n * 2);
        list.push_back({x, -std::sqrt(std::max(0.0, r * r - x * x))});
    }
    list.push_back(list[start]);
    // Only the points appended by this call are shifted; entries already in the list keep their
    // place.
    for (std::size_t i = start; i < list.size(); ++i)
        list[i] = {list[i].re + cx, list[i].im + cy};
}

namespace
{

// Two coloured copies give the pointer a piece of its own, and the undrawn third copy breaks the
// line to the next item.
void addPoint(std::vector<SurveyPlotPoint> &s, double x, double y)
{
    s.push_back({x, y, true});
    s.push_back({x, y, true});
    s.push_back({x, y, false});
}

// 20 steps give 43 circle points; the first point is repeated once drawn, to close the ring, and
// once undrawn, to end the piece.
void addCircle(std::vector<SurveyPlotPoint> &s, double cx, double cy, double r)
{
    arofcomplexM c;
    CirclePolygon(20, cx, cy, c, r);
    for (const complex &p : c)
        s.push_back({p.re, p.im, true});
    s.push_back({c.front().re, c.front().im, true});
    s.push_back({c.front().re, c.front().im, false});
}

QString text(double v, int decimals)
{
    return QString::fromStdString(FloatToTextAuto(decimals, 1, v));
}

} // namespace

SurveyPlotContent BuildSurveyPlot(const LineState &line)
{
    SurveyPlotContent c;
    // Without soundings, Type stays empty and every label stays empty, so PlotSurvey hides all
    // three fields.
    if (line.Soundings.empty())
        return c;
    // The whole line is drawn as the first sounding's type.
    const SurveyType t = line.Soundings.front().SurveyType;
    const SurveyTypeRow &row = Describe(t);
    c.Type = t;
    const double A = line.ArraySize;
    // The fields: the array's size, its height or the loop's second side, the pulse.
    if (IsDipolePair(t))
        c.Labels[0] = QStringLiteral("Spacing, m");
    else if (row.SideY)
        c.Labels[0] = QStringLiteral("Side X, m");
    else if (IsFixedLoop(t))
        c.Labels[0] = QStringLiteral("Diameter , m");
    else
        c.Labels[0] = QStringLiteral("Eff.diameter, m");
    c.Values[0] = text(A, 1);
    // The second field shows either the loop's second side or the sensor height, never both; with
    // neither it stays hidden.
    if (row.SideY) {
        c.Labels[1] = QStringLiteral("Side Y, m");
        c.Values[1] = text(line.FixedLoopSideY, 1);
    } else if (row.SensorHeight) {
        c.Labels[1] = QStringLiteral("Height, m");
        c.Values[1] = text(line.SensorHeight, 1);
    }
    if (row.TimeDomain) {
        c.Labels[2] = QStringLiteral("Pulse time, s");
        c.Values[2] = text(line.PulseTime, 2);
    }
    // Point receivers get pointers; so do dipole transmitters.
    c.TxPointers = IsDipolePair(t);
    // Every type except coincident loops gets receiver pointers.
    c.RxPointers = t != SurveyType::CoincidentLoops;

    switch (t) {
    case SurveyType::VmdAlongLine:
    case SurveyType::VmdAcrossLine:
    case SurveyType::HmdAlongLine:
    case SurveyType::HmdAcrossLine:
        // Along the line, a sounding at 100 with A = 20 puts its transmitter at (90, 0) and its
        // receiver at (110, 0). Across the line, both sit at x = 100, with y = -10 and y = 10.
        for (const rxtx &s : line.Soundings)
            if (!row.AcrossLine) {
                addPoint(c.Tx, s.Position - A / 2, 0);
                addPoint(c.Rx, s.Position + A / 2, 0);
            } else {
                addPoint(c.Tx, s.Position, -A / 2);
                addPoint(c.Rx, s.Position, A / 2);
            }
        break;
    case SurveyType::CoincidentLoops:
        for (const rxtx &s : line.Soundings) {
            addCircle(c.Tx, s.Position, 0, A / 2);
            addCircle(c.Rx, s.Position, 0, A / 2);
        }
        break;
    case SurveyType::CentralLoop:
        for (const rxtx &s : line.Soundings) {
            addCircle(c.Tx, s.Position, 0, A / 2);
            addPoint(c.Rx, s.Position, 0);
        }
        break;
    // The fixed loop is drawn once, centred on the origin, and closed by repeating its first
    // corner.
    case SurveyType::FixedRectangularLoop: {
        const double W = A, H = line.FixedLoopSideY;
        for (const complex &p : {complex{-W / 2, -H / 2}, complex{W / 2, -H / 2}, complex{W / 2, H / 2},
                                 complex{-W / 2, H / 2}, complex{-W / 2, -H / 2}})
            c.Tx.push_back({p.re, p.im, true});
        for (const rxtx &s : line.Soundings)
            addPoint(c.Rx, s.Position, line.FixedLoopOffset);
        break;
    }
    // A type not listed in this switch adds no points.
    case SurveyType::FixedCircularLoop:
        addCircle(c.Tx, 0, 0, A / 2);
        for (const rxtx &s : line.Soundings)
            addPoint(c.Rx, s.Position, line.FixedLoopOffset);
        break;
    }
    return c;
}

// Every control is read-only or disabled, so the dialog only displays what PlotSurvey sets.
SurveyPlot::SurveyPlot(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Survey "));
    resize(760, 480);
    auto *layout = new QHBoxLayout(this);
    auto *left = new QFormLayout;
    // The first field has an empty tooltip.
    const char *hints[3] = {"", "Elevation of array above survey(from surface)",
                            "Length of pulse (in seconds)"};
    for (int i = 0; i < 3; ++i) {
        Labels[std::size_t(i)] = new QLabel(this);
        Edits[std::size_t(i)] = new QLineEdit(this);
        Edits[std::size_t(i)]->setReadOnly(true);
        Edits[std::size_t(i)]->setToolTip(QString::fromLatin1(hints[i]));
        left->addRow(Labels[std::size_t(i)], Edits[std::size_t(i)]);
    }
    SurveyTypeCombo = new QComboBox(this);
    SurveyTypeCombo->setToolTip(QStringLiteral("Array type"));
    for (const SurveyTypeRow &row : SurveyTypes)
        SurveyTypeCombo->addItem(QString::fromLatin1(row.Name));
    SurveyTypeCombo->setEnabled(false);
    left->addRow(QStringLiteral("Survey"), SurveyTypeCombo);
    layout->addLayout(left);
    PlotView = new ChartView(this);
    Chart &c = PlotView->chart();
    c.legend.visible = false;
    c.bottomAxis().title = QStringLiteral("x, m");
    c.leftAxis().title = QStringLiteral("y,m");
    c.bottomAxis().EqualScaleMode = 1;
    c.leftAxis().EqualScaleMode = 1;
    // Unsorted order keeps the points in the order they were added, and per-point colour lets
    // ColorNone break the line.
    auto series = [&](std::int32_t colour, int width, int size) {
        auto *s = c.addSeries(std::make_unique<LineSeries>());
        s->order = ValueOrder::None;
        s->ColorEachPoint = true;
        s->SeriesColor = colour;
        s->LinePen = PenStyle{colour, width};
        s->pointer.style = PointerShape::Rectangle;
        s->pointer.HorizSize = s->pointer.VertSize = size;
        s->pointer.pen = PenStyle{colour, 1};
        s->pointer.brush = BrushStyle{colour, BrushFill::Clear};
        return s;
    };
    // The transmitter series draws its line twice as wide as the receiver series, with larger
    // pointers.
    TransmitterSeries = series(0x0000FF, 2, 2);
    ReceiverSeries = series(0xFF0000, 1, 1);
    layout->addWidget(PlotView, 1);
}

void SurveyPlot::PlotSurvey(const LineState &line)
{
    const SurveyPlotContent c = BuildSurveyPlot(line);
    // Clearing first keeps repeated calls from piling up points.
    TransmitterSeries->clear();
    ReceiverSeries->clear();
    if (c.Type)
        SurveyTypeCombo->setCurrentIndex(SurveyTypeNumber(*c.Type));
    for (int i = 0; i < 3; ++i) {
        const bool shown = !c.Labels[std::size_t(i)].isEmpty();
        Labels[std::size_t(i)]->setVisible(shown);
        Edits[std::size_t(i)]->setVisible(shown);
        Labels[std::size_t(i)]->setText(c.Labels[std::size_t(i)]);
        Edits[std::size_t(i)]->setText(c.Values[std::size_t(i)]);
    }
    TransmitterSeries->pointer.visible = c.TxPointers;
    ReceiverSeries->pointer.visible = c.RxPointers;
    for (const SurveyPlotPoint &p : c.Tx)
        TransmitterSeries->addXY(p.x, p.y, {}, p.drawn ? TransmitterSeries->SeriesColor : ColorNone);
    for (const SurveyPlotPoint &p : c.Rx)
        ReceiverSeries->addXY(p.x, p.y, {}, p.drawn ? ReceiverSeries->SeriesColor : ColorNone);
    PlotView->update();
}

} // namespace qelt
