/*
 * Turns the soundings of a line into what the data chart draws and handles the mouse on those
 * curves. PlottedValue is the one source of plotted numbers: FillCurves calls it channel by
 * channel and FillSectionVertices sounding by sounding. Each curve point carries its sounding and
 * channel as extra value lists, which PointIndex reads back for DatumEnabled, DatumWeighted and
 * the right click in CurveMouse::Click. CurveMouse works on the observed and calculated sets
 * together: a left Click stores each curve's visibility in SavedActive and Release puts it back,
 * so Release relies on a Click before it.
 */
#include "app/DataChart.h"

#include "chart/Chart.h"
#include "contour/PseudoSectionModel.h"
#include "linefiles/DataFile.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// Used to turn phases from radians into degrees and angular frequencies into hertz.
constexpr double Pi = 3.14159265358979323846;

// A FONT tag changes only what it names: the one after the subscript gives its size back.
const QString RhoA =
    QStringLiteral("<font name=symbol>r<font name=arial size=-2>a<font name=arial size=+2>, \u03a9\u00b7m");
// The frequency-domain value is the low-induction-number formula, which reads far above the true
// resistivity once the skin depth nears the spacing: the caption says which value it is.
const QString RhoALowInduction = QStringLiteral(
    "<font name=symbol>r<font name=arial size=-2>a<font name=arial size=+2> (low induction number), \u03a9\u00b7m");
// Time-domain data are normalised by the transmitter current and the receiver area: dB/dt in
// V/(A·m²) (B in T/A), plotted ×10⁶. The coincident loop's values are its own voltage per ampere,
// not divided by its area: dΦ/dt in V/A (the flux Φ through the loop in Wb/A).
const QString Voltage = QStringLiteral("<font name=arial>dB/dt, \u00b5V/(A\u00b7m\u00b2)");
const QString BField = QStringLiteral("<font name=arial>B, \u00b5T/A");
const QString LoopVoltage = QStringLiteral("<font name=arial>d\u03a6/dt, \u00b5V/A");
const QString LoopFlux = QStringLiteral("<font name=arial>\u03a6, \u00b5Wb/A");
const QString Phase = QStringLiteral("<font name=symbol>f<font name=arial>, \u00b0");

// The title of the time-domain values of the line.
QString TimeDomainValues(const LineState &line)
{
    // The first sounding decides for the whole line; an empty line gets the per-area captions.
    const bool loop =
        !line.Soundings.empty() && line.Soundings.front().SurveyType == SurveyType::CoincidentLoops;
    if (line.BFieldData)
        return loop ? LoopFlux : BField;
    return loop ? LoopVoltage : Voltage;
}

// Guards every index into a data array: negative or past the end is out.
bool InRange(const arofdoubleM &a, int i)
{
    return i >= 0 && i < int(a.size());
}

// A point's index list entry, or -1 when it is missing or unusable.
int PointIndex(const Series &curve, const QString &list, int index)
{
    const ValueList *l = curve.valueList(list);
    if (!l || index < 0 || index >= int(l->values.size()))
        return -1;
    const double v = l->values[std::size_t(index)];
    // The index is stored as a double, so NaN, negatives and values above the largest int are
    // refused before it is rounded.
    if (!std::isfinite(v) || v < 0 || v > 2147483647.0)
        return -1;
    return RoundToInt(v);
}

} // namespace

int PlotComponent(const LineState &line, int quantity)
{
    // Both time-domain quantities, the voltage and the apparent resistivity, are derived from
    // component 0.
    if (line.TimeDomain)
        return 0;
    return quantity == 1 ? 1 : 0;
}

// The gate is built in log10 space for amplitudes and voltages and linearly for phases. Example,
// time domain with d = 2e-6 and w = 0.5: v = 2, width = 1.5 decades, lo = 2·10^-0.75 ≈ 0.356 and
// hi = 2·10^0.75 ≈ 11.2. Weight 1 gives width 0 in the time domain and 0.001 in the frequency
// domain.
void ErrorGateLimits(bool timeDomain, int quantity, double d, double w, double &lo, double &hi)
{
    if (quantity == 0) {
        double v = timeDomain ? d * 1e6 : d;
        const double width = timeDomain ? 3.0 * (1.0 - w) : 0.001 + 2.999 * (1.0 - w);
        // log10 of zero has no value, so a zero datum gets a gate of zero width.
        if (v == 0) {
            lo = hi = 0;
            return;
        }
        // The sign is kept aside so that a negative datum gets its gate on the negative side.
        const double sign = v < 0 ? -1.0 : 1.0;
        v = std::fabs(v);
        lo = sign * std::pow(10.0, std::log10(v) - width / 2);
        hi = sign * std::pow(10.0, std::log10(v) + width / 2);
    } else if (quantity == 1) {
        // The phase gate is at most 90 degrees wide, at weight 0. For example, w = 0.8 gives width
        // 18, so the gate is ±9 degrees.
        const double v = d * 180.0 / Pi;
        const double width = 90.0 * (1.0 - w);
        lo = v - width / 2;
        hi = v + width / 2;
    }
}

bool PlottedValue(const LineState &line, int quantity, int s, int channel, PlottedPoint &out, bool calculated)
{
    if (s < 0 || s >= int(line.Soundings.size()))
        return false;
    const rxtx &r = line.Soundings[std::size_t(s)];
    const int c = PlotComponent(line, quantity);
    const arofdoubleM &obs = (calculated ? r.Calculated : r.Observed)[std::size_t(c)];
    if (!InRange(obs, channel))
        return false;
    const double d = obs[std::size_t(channel)];
    if (d == NoValue || !std::isfinite(d))
        return false;
    const arofdoubleM &wts = r.Weights[std::size_t(c)];
    // Calculated data carry no error gate (a full weight gives the narrowest one).
    const double w = calculated ? 1.0 : InRange(wts, channel) ? wts[std::size_t(channel)] : 1.0;

    if (line.TimeDomain) {
        if (quantity == 1) {
            if (!InRange(line.TimeGates, channel))
                return false;
            // The late-time formula is given whether the values are a time derivative rather than
            // B. A failed result drops the point, and a resistivity has no gate.
            out.y = LateTimeApparentResistivity(!line.BFieldData, d, line.TimeGates[std::size_t(channel)],
                                                LoopMomentTerm(line));
            if (out.y == NoValue || !std::isfinite(out.y))
                return false;
            out.lower = out.upper = out.y;
        } else {
            // Scaled to micro-units to match the captions; ErrorGateLimits applies the same 1e6
            // itself, so the gate matches.
            out.y = d * 1e6;
            ErrorGateLimits(true, 0, d, w, out.lower, out.upper);
        }
        return true;
    }
    if (quantity == 1) {
        out.y = d * 180.0 / Pi;
        ErrorGateLimits(false, 1, d, w, out.lower, out.upper);
        return true;
    }
    // Amplitudes show as apparent resistivities; the gate around the amplitude is carried over
    // to the same width around the resistivity.
    if (d == 0 || !InRange(line.AngularFrequencies, channel))
        return false;
    // The apparent resistivity is k / amplitude with k = ω·µ0·a²/4. Example: ω = 2π·1000 and a =
    // 10 give k ≈ 0.1974, so d = 0.001 plots as about 197.4 Ω·m. A larger amplitude gives a
    // smaller resistivity, so the gate's ends trade places.
    const double k =
        line.AngularFrequencies[std::size_t(channel)] * Mu0 * line.ArraySize * line.ArraySize / 4.0;
    out.y = k / d;
    double lo = d, hi = d;
    ErrorGateLimits(false, 0, d, w, lo, hi);
    out.lower = k / hi;
    out.upper = k / lo;
    if (out.lower > out.upper)
        std::swap(out.lower, out.upper);
    // out is already filled here, but an infinite or NaN quotient still drops the point.
    return std::isfinite(out.y);
}

bool DatumEnabled(const LineState &line, int quantity, const Series &curve, int index)
{
    // These are the sounding and channel indices that FillCurves attached to each point.
    const int s = PointIndex(curve, CurveListSounding, index);
    const int i = PointIndex(curve, CurveListChannel, index);
    // When the indices do not fit the line, the answer is true, so the point keeps its own
    // pointer.
    if (s < 0 || i < 0 || s >= int(line.Soundings.size()))
        return true;
    const arofboolM &mask =
        line.Soundings[std::size_t(s)].Enabled[std::size_t(PlotComponent(line, quantity))];
    if (i >= int(mask.size()))
        return true;
    return mask[std::size_t(i)];
}

bool DatumWeighted(const LineState &line, int quantity, const Series &curve, int index)
{
    const int s = PointIndex(curve, CurveListSounding, index);
    const int i = PointIndex(curve, CurveListChannel, index);
    if (s < 0 || i < 0 || s >= int(line.Soundings.size()))
        return true;
    const arofdoubleM &weights =
        line.Soundings[std::size_t(s)].Weights[std::size_t(PlotComponent(line, quantity))];
    // A channel with no weight entry counts as weighted.
    return i >= int(weights.size()) || weights[std::size_t(i)] > 0.0;
}

PointerShape DataPointStyle(const LineState &line, int quantity, const LineSeries &curve, int index)
{
    // A datum of weight 0 is left out of both runs as one switched off by hand is, and looks alike.
    return DatumEnabled(line, quantity, curve, index) && DatumWeighted(line, quantity, curve, index)
               ? curve.pointer.style
               : PointerShape::DiagCross;
}

QString ChannelCaption(const LineState &line, int channel)
{
    const arofdoubleM &channels = line.TimeDomain ? line.TimeGates : line.AngularFrequencies;
    if (channel < 0 || std::size_t(channel) >= channels.size())
        return {};
    return QString::fromStdString(ChannelValueText(line.TimeDomain, channels[std::size_t(channel)]));
}

QString FitTitle(const QString &observedTitle)
{
    // Only titles that start with "Observed " change, for example "Observed phase" becomes
    // "Observed (points) and calculated (dashed) phase".
    const QString observed = QStringLiteral("Observed ");
    if (!observedTitle.startsWith(observed))
        return observedTitle;
    return QStringLiteral("Observed (points) and calculated (dashed) ") + observedTitle.mid(observed.size());
}

DataChartTexts CurveTexts(const LineState &line, int quantity)
{
    const bool timeDomain = line.TimeDomain;
    DataChartTexts t;
    if (timeDomain && quantity == 1) {
        t.axisTitle = RhoA;
        t.chartTitle = QStringLiteral("Observed apparent resistivity");
    } else if (timeDomain) {
        t.axisTitle = TimeDomainValues(line);
        t.chartTitle = QStringLiteral("Observed time domain voltage decay");
    } else if (quantity == 1) {
        // Phase is the only curve quantity on a linear axis; the others keep the default
        // logarithmic one.
        t.logarithmic = false;
        t.axisTitle = Phase;
        t.chartTitle = QStringLiteral("Observed phase of frequency domain data");
    } else {
        t.axisTitle = RhoALowInduction;
        t.chartTitle = QStringLiteral("Observed apparent resistivity");
    }
    return t;
}

DataChartTexts SectionTexts(const LineState &line, int quantity)
{
    const bool timeDomain = line.TimeDomain;
    DataChartTexts t;
    t.logarithmic = true;
    // Only the time axis is drawn upside down; the frequency axis is not.
    t.inverted = timeDomain;
    t.axisTitle =
        timeDomain ? QStringLiteral("<font name=arial>t, s") : QStringLiteral("<font name=arial>f, Hz");
    if (timeDomain && quantity == 1) {
        t.chartTitle = QStringLiteral("Observed apparent resistivity");
        t.colorBarTitle = RhoA;
    } else if (timeDomain) {
        t.chartTitle = QStringLiteral("Observed time domain voltage decay");
        t.colorBarTitle = TimeDomainValues(line);
    } else if (quantity == 1) {
        t.chartTitle = QStringLiteral("Observed phase");
        t.colorBarTitle = Phase;
        t.logScale = false;
    } else {
        t.chartTitle = QStringLiteral("Observed apparent resistivity");
        t.colorBarTitle = RhoALowInduction;
    }
    return t;
}

std::pair<QString, QString> QuantityCaptions(const LineState &line)
{
    // The pair is ordered as quantity 0, then quantity 1, matching the menu items.
    if (!line.TimeDomain)
        return {QStringLiteral("Apparent resistivity"), QStringLiteral("Phase")};
    return {line.BFieldData ? QStringLiteral("Magnetic field B(t)") : QStringLiteral("Voltage dB/dt"),
            QStringLiteral("Apparent resistivity")};
}

void FillCurves(const LineState &line, int quantity, multigraph &curves, bool calculated)
{
    // Cleared first, so that a datum skipped now does not keep its point from the last fill.
    curves.ClearAll();
    // Curves beyond the line's channels stay empty; a set with too few curves leaves the extra
    // channels undrawn.
    const int channels = std::min(line.ChannelCount(), int(curves.Series.size()));
    for (int i = 0; i < channels; ++i) {
        LineSeries *curve = curves.Series[std::size_t(i)];
        for (int s = 0; s < int(line.Soundings.size()); ++s) {
            PlottedPoint p;
            if (!PlottedValue(line, quantity, s, i, p, calculated))
                continue;
            // Extra lists in creation order: lower gate, upper gate, sounding, channel.
            curve->addXY(line.Soundings[std::size_t(s)].Position, p.y, QString(), ColorDefault,
                         {p.lower, p.upper, double(s), double(i)});
        }
    }
    // This also covers curves that stayed empty, for example calculated curves of channels with no
    // result.
    for (LineSeries *curve : curves.Series)
        curve->showInLegend = curve->count() > 0;
}

int FillSectionVertices(const LineState &line, int quantity, PseudoSectionModel &section)
{
    section.VertexCount = 1;
    int added = 0;
    for (int s = 0; s < int(line.Soundings.size()); ++s) {
        // first marks the first datum that is actually plotted in the sounding, not channel 0.
        bool first = true;
        for (int i = 0; i < line.ChannelCount(); ++i) {
            PlottedPoint p;
            if (!PlottedValue(line, quantity, s, i, p))
                continue;
            const double channel = line.ActiveChannels[std::size_t(i)];
            // The vertical coordinate is the gate time, or the frequency in Hz; for example, ω =
            // 6283.2 gives 1000.
            const double z = line.TimeDomain ? channel : channel / (2 * Pi);
            section.AddVertex(first, line.Soundings[std::size_t(s)].Position, z, p.y);
            ++added;
            // The last vertex of the sounding before closes that sounding's column.
            if (first && section.VertexCount > 3)
                section.Vertices[std::size_t(section.VertexCount - 2)].Border = true;
            first = false;
        }
    }
    return added;
}

void CurveMouse::Save(int k, bool show)
{
    // The old visibility is stored before it is overwritten, so that Release can restore it.
    LineSeries *o = observed_.Series[std::size_t(k)];
    observed_.SavedActive[std::size_t(k)] = o->active;
    o->active = show;
    if (twins()) {
        LineSeries *c = calculated_.Series[std::size_t(k)];
        calculated_.SavedActive[std::size_t(k)] = c->active;
        c->active = show;
    }
}

bool CurveMouse::Click(const Series *clicked, int index, Qt::MouseButton button)
{
    // Reset on every click; only a left click that hits a curve sets it again.
    SingleCurveHeld = false;
    const bool pair = twins();
    const int n = int(observed_.Series.size());
    for (int k = 0; k < n; ++k) {
        // A click on a calculated curve counts as a click on channel k.
        const bool hit = observed_.Series[std::size_t(k)] == clicked ||
                         (pair && calculated_.Series[std::size_t(k)] == clicked);
        if (hit) {
            if (button == Qt::LeftButton) {
                SingleCurveHeld = true;
                if (observed_.chart)
                    observed_.chart->leftAxis().scale.FreezeLimits = true;
                Save(k, true);
                // The legend is scrolled so the held channel comes first; the pane copies this
                // value into the legend.
                LegendPosition = k;
            } else if (button == Qt::RightButton) {
                // The datum behind the point, read from the observed curve (the calculated twin
                // has the same points when it has any).
                const int s = PointIndex(*observed_.Series[std::size_t(k)], CurveListSounding, index);
                if (s < 0 || s >= int(line_.Soundings.size()))
                    return false;
                arofboolM &mask =
                    line_.Soundings[std::size_t(s)].Enabled[std::size_t(PlotComponent(line_, quantity_))];
                if (k >= int(mask.size()))
                    return false;
                mask[std::size_t(k)] = !mask[std::size_t(k)];
                if (observed_.chart)
                    observed_.chart->invalidate();
                return true;
            }
        } else if (button == Qt::LeftButton) {
            Save(k, false);
        }
    }
    if (observed_.chart)
        observed_.chart->invalidate();
    return false;
}

void CurveMouse::Release(Qt::MouseButton button)
{
    // The frozen axis is freed on any button, but visibility comes back only on the left button,
    // the one that hid the curves.
    if (SingleCurveHeld) {
        if (observed_.chart)
            observed_.chart->leftAxis().scale.FreezeLimits = false;
        if (button == Qt::LeftButton) {
            const bool pair = twins();
            for (std::size_t k = 0; k < observed_.Series.size(); ++k) {
                observed_.Series[k]->active = observed_.SavedActive[k];
                if (pair)
                    calculated_.Series[k]->active = calculated_.SavedActive[k];
            }
        }
        if (observed_.chart)
            observed_.chart->invalidate();
    }
    SingleCurveHeld = false;
}

// The window stops at either end. For example, {on, on, off} slid down becomes {off, on, on},
// while sliding up leaves it as it is because v[0] is shown.
std::vector<bool> SlideVisibility(std::vector<bool> v, bool down)
{
    const int n = int(v.size());
    if (n == 0)
        return v;
    if (down && !v[std::size_t(n - 1)]) {
        for (int k = n - 1; k >= 1; --k)
            v[std::size_t(k)] = v[std::size_t(k - 1)];
        v[0] = false;
    } else if (!down && !v[0]) {
        for (int k = 0; k < n - 1; ++k)
            v[std::size_t(k)] = v[std::size_t(k + 1)];
        v[std::size_t(n - 1)] = false;
    }
    return v;
}

void CurveMouse::Wheel(bool down, int legendItems)
{
    std::vector<bool> v;
    for (LineSeries *s : observed_.Series)
        v.push_back(s->active);
    v = SlideVisibility(std::move(v), down);
    for (std::size_t k = 0; k < observed_.Series.size(); ++k) {
        observed_.Series[k]->active = v[k];
        // A linked series follows its curve; the calculated set is not walked here.
        if (Series *linked = observed_.Series[k]->LinkedSeries)
            linked->active = v[k];
    }
    if (down) {
        // The position advances only when there are at least two items and stops at the last one;
        // going up it stops at 0.
        if (legendItems >= 2)
            LegendPosition = std::min(LegendPosition + 1, legendItems - 1);
    } else {
        LegendPosition = std::max(0, LegendPosition - 1);
    }
    if (observed_.chart)
        observed_.chart->invalidate();
}

} // namespace qelt
