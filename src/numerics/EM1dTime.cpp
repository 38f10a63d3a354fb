// Transmitter waveforms and the frequency-to-time transform: current steps of each
// waveform, gates and gate points, the cached weight sets over the fixed frequency
// grid, and the per-frequency store of receiver fields.
#include "numerics/EM1d.h"

#include "numerics/ComplexMath.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dWavenumberWindow.h"
#include "numerics/Numerics.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace em1d
{

namespace
{

// Repairs the waveform's parameters and builds its nodes and current steps.
void buildSteps(timerecord &w)
{
    // Waveforms other than kind 2 are repaired first. A pulse length that is negative, NaN or
    // above 10000 turns the waveform into a zero-length step-off (kind 0). A negative off time
    // takes the pulse length.
    if (w.WaveformKind != 2) {
        if (!(w.PulseLength >= 0.0) || w.PulseLength > 10000.0) {
            w.PulseLength = 0.0;
            w.WaveformKind = 0;
        }
        if (w.OffTime < 0.0)
            w.OffTime = w.PulseLength;
    }
    // A step-off is one node and one unit step at time 0. It returns before the step loop, so
    // PulseCount and polarity play no part.
    if (w.WaveformKind == 0) {
        w.Nodes = {{0.0, 1.0}};
        w.Steps = {{0.0, 1.0}};
        return;
    }
    // A trapezoid with a ramp has ten nodes. They are the start at r−t with no current, the
    // switch-on reaching full current after RampOn, and then seven nodes stepping down by 1/6 each
    // over |RampOff| to zero at r. With RampOff = 6e-6 and t = 1e-3, for example, r = 6e-6 and d =
    // 1e-6, so nodes 3..9 sit at 0, 1e-6, …, 6e-6 with currents 1, 5/6, …, 0. A negative RampOff
    // gives r = 0, so the ramp ends at 0 instead.
    if (w.WaveformKind == 1) {
        const double t = w.PulseLength;
        if (w.RampOff != 0.0 || w.RampOn != 0.0) {
            const double r = std::max(w.RampOff, 0.0);
            const double d = std::fabs(w.RampOff) / 6.0;
            w.Nodes.assign(10, complex{});
            w.Nodes[0] = {r - t, 0.0};
            w.Nodes[1] = {r - t + w.RampOn / 2.0, 0.5};
            w.Nodes[2] = {r - t + w.RampOn, 1.0};
            for (int j = 3; j <= 8; ++j)
                w.Nodes[static_cast<std::size_t>(j)] = {r - (9 - j) * d, (9 - j) / 6.0};
            w.Nodes[9] = {r, 0.0};
        } else {
            // With both ramps zero, the four nodes collapse to two instants, −t (current rising 0
            // to 1) and 0 (current falling 1 to 0).
            w.Nodes = {{-t, 0.0}, {w.RampOn - t, 1.0}, {0.0, 1.0}, {w.RampOff, 0.0}};
        }
    }
    // Nodes become steps from the last node backwards. Each step sits at the midpoint of a node
    // pair, and its amplitude is the drop in current across the pair. For the four-node pulse
    // above, with t = 1e-3, this gives (0, +1), (−5e-4, 0), (−1e-3, −1), then the closing (−1e-3,
    // 0).
    w.Steps.clear();
    if (w.Nodes.empty())
        return;
    double shift = 0.0, sign = 1.0;
    const int pulses = std::max(1, w.PulseCount);
    for (int pulse = 0; pulse < pulses; ++pulse) {
        // d is unsigned, and the loop stops after d = 1 because d >= 1 fails at 0. A single node
        // gives no pair steps.
        for (std::size_t d = w.Nodes.size() - 1; d >= 1; --d)
            w.Steps.push_back({shift + (w.Nodes[d].re + w.Nodes[d - 1].re) / 2.0,
                               (w.Nodes[d - 1].im - w.Nodes[d].im) * sign});
        // This closing step has amplitude 0, so weightSetFor never designs a filter for it. It
        // still takes part in the Steps comparison that reuses weight sets.
        w.Steps.push_back({shift + w.Nodes[0].re, 0.0});
        // Each further pulse lies one period (pulse plus off time) earlier. Its sign alternates
        // unless SamePolarity is nonzero.
        shift -= w.PulseLength + w.OffTime;
        if (w.SamePolarity == 0)
            sign = -sign;
    }
}

// The data files' waveforms: a step-off, or a pulse switched on at once and switched off at once
// or by a linear ramp, once. Their weight sets come from TimeGateTerms; other waveforms go by
// their steps.
bool isDataFileWaveform(const timerecord &w)
{
    // Kind 0 always qualifies. Kind 1 qualifies only with an instant switch-on, a non-negative off
    // ramp and exactly one pulse.
    return w.WaveformKind == 0 ||
           (w.WaveformKind == 1 && w.RampOn == 0.0 && w.RampOff >= 0.0 && w.PulseCount == 1);
}

// The waveform's steps for one gate point: a trapezoid's turn-off ramp is replaced by
// a six-point quadrature over the part of the ramp that lies before the point (the waveforms
// other than the data files' trapezoid).
arofcomplexM stepsAtPoint(const timerecord &w, double t)
{
    arofcomplexM steps = w.Steps;
    // The first six steps are those buildSteps makes from the ten-node ramp, last node pair first.
    // Each is replaced by a Gauss–Legendre point. A gate point after the ramp's end r takes the
    // whole ramp at times r·(1−y) with weights v. An earlier point takes only the ramp before it,
    // at t·(1−y), with the weights scaled by |t/r|.
    if (w.WaveformKind == 1 && w.RampOff != 0.0 && steps.size() >= 6) {
        const double r = w.RampOff;
        for (int m = 0; m < 6; ++m) {
            const double y = GaussLegendreNode(6, m), v = GaussLegendreWeight(6, m);
            steps[static_cast<std::size_t>(m)] =
                t >= r ? complex{r * (1.0 - y), v} : complex{t * (1.0 - y), std::fabs(t / r) * v};
        }
    }
    return steps;
}

// Weights are later indexed by frequency column in StoreFrequencyResult. A design of another
// length, or one off the engine's TimeFrequencies by more than 1e-12 relative, would misalign
// them, so either case throws EngineError.
void checkDesign(const Engine &engine, const arofdoubleM &grid, const arofdoubleM &f, std::size_t n)
{
    if (f.size() != n || grid.size() != engine.TimeFrequencies.size())
        throw EngineError("cosine/sine filter design returned the wrong number of weights");
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (std::fabs(grid[i] - engine.TimeFrequencies[i]) > 1e-12 * engine.TimeFrequencies[i])
            throw EngineError("cosine/sine filter design uses another frequency grid");
}

// The filter is designed for time t on the fixed grid, as a sine transform when sine is set and a
// cosine transform otherwise. Factor times the filter is added into weights, whose current length
// is the weight count the design must have.
void addFilter(Engine &engine, arofdoubleM &weights, double t, bool sine, double factor)
{
    arofdoubleM grid, f;
    engine.DesignCosineSine(TimeGridCount, TimeGridCount, TimeGridFirst, TimeGridLast, t, sine, grid, f);
    checkDesign(engine, grid, f, weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i)
        weights[i] += f[i] * factor;
}

// Builds (or finds) the weight set of one present time and returns its index.
std::int32_t weightSetFor(Engine &engine, const ABCDMNOPrecords &rx, const timerecord &w, double t0,
                          double width)
{
    // A zero-width gate is one point with factor 1. A wider gate becomes five Gauss–Legendre
    // points, each node y mapped onto the gate as a + (b−a)·y, with its weight as factor.
    std::vector<double> points, factors;
    if (width == 0.0) {
        points = {t0};
        factors = {1.0};
    } else {
        const double a = t0 - width / 2.0, b = t0 + width / 2.0;
        for (int k = 0; k < 5; ++k) {
            points.push_back(a + (b - a) * GaussLegendreNode(5, k));
            factors.push_back(GaussLegendreWeight(5, k));
        }
    }

    const bool trapezoid = isDataFileWaveform(w);
    const arofcomplexM firstSteps = trapezoid ? w.Steps : stepsAtPoint(w, points[0]);
    // The search is linear, and a set is reused only on exact equality of derivative flag, gate
    // time, gate width and steps. For a waveform other than the data files' trapezoid, the steps
    // compared are those at the first gate point.
    for (std::size_t e = 0; e < engine.TimePulseList.size(); ++e) {
        const timepulserecord &set = engine.TimePulseList[e];
        if (set.TimeDerivative == rx.TimeDerivative && set.GateTime == t0 && set.GateWidth == width &&
            set.Steps == firstSteps)
            return static_cast<std::int32_t>(e);
    }

    timepulserecord set;
    set.Steps = firstSteps;
    set.TimeDerivative = rx.TimeDerivative;
    set.GateTime = t0;
    set.GateWidth = width;
    set.Weights.assign(static_cast<std::size_t>(TimeGridCount), 0.0);
    // Time-derivative receivers use sine filters, and step responses use cosine filters.
    const bool sine = rx.TimeDerivative;
    if (trapezoid) {
        // The terms before the flux factor, which StoreFrequencyResult applies.
        const double pulse = w.WaveformKind == 0 ? 0.0 : w.PulseLength;
        for (arofdoubleM &group : set.GroupWeights)
            group.assign(set.Weights.size(), 0.0);
        for (std::size_t pt = 0; pt < points.size(); ++pt) {
            const GateTerms terms = TimeGateTerms(points[pt], pulse, w.RampOff, !rx.TimeDerivative);
            for (const TransformTerm &term : terms.Terms) {
                set.EarliestTime = std::min(set.EarliestTime, term.Time);
                set.LatestTime = std::max(set.LatestTime, term.Time);
                arofdoubleM grid, f;
                engine.DesignCosineSine(TimeGridCount, TimeGridCount, TimeGridFirst, TimeGridLast, term.Time,
                                        term.Sine, grid, f);
                checkDesign(engine, grid, f, set.Weights.size());
                arofdoubleM &group = set.GroupWeights[static_cast<std::size_t>(term.Group)];
                for (std::size_t i = 0; i < f.size(); ++i)
                    group[i] +=
                        term.Factor * factors[pt] * (term.Sine ? f[i] : f[i] / engine.TimeFrequencies[i]);
            }
            // The static and floor shares are quadrature sums over the gate's points.
            // FloorFraction keeps the largest ShortestTransformTime/point among points with a
            // floor share; a point at ten times the shortest time gives 0.1.
            set.StaticFactor += terms.StaticShare * factors[pt];
            set.FloorShare += terms.FloorShare * factors[pt];
            if (terms.FloorShare != 0.0)
                set.FloorFraction = std::max(set.FloorFraction, ShortestTransformTime / points[pt]);
            // Just behind the ramp no loop's gate has a value, whatever its static field.
            set.Resolvable = set.Resolvable && terms.Resolvable &&
                             TimeGateResolvable(points[pt], pulse, w.RampOff, !rx.TimeDerivative, true);
            // This is set once any point fails TimeGateResolvable with its last argument false.
            // SetupTimeDomainReceiver then marks the gate resolved only if the receiver's static
            // field is finite.
            set.NeedsFiniteStaticField =
                set.NeedsFiniteStaticField ||
                !TimeGateResolvable(points[pt], pulse, w.RampOff, !rx.TimeDerivative, false);
        }
        // The combined weights are the sum of the two groups. StoreFrequencyResult reads this sum
        // for the response and the groups separately.
        for (std::size_t i = 0; i < set.Weights.size(); ++i)
            set.Weights[i] = set.GroupWeights[0][i] + set.GroupWeights[1][i];
        engine.TimePulseList.push_back(std::move(set));
        return static_cast<std::int32_t>(engine.TimePulseList.size() - 1);
    }
    // With no nodes, the last node time is −∞, so no point ever counts as inside the waveform.
    const double lastNodeTime = w.Nodes.empty() ? -INFINITY : w.Nodes.back().re;
    for (std::size_t pt = 0; pt < points.size(); ++pt) {
        const double t = points[pt];
        const arofcomplexM steps = pt == 0 ? firstSteps : stepsAtPoint(w, t);
        for (std::size_t m = 0; m < steps.size(); ++m) {
            // v is the time elapsed since step m. Only steps already past (v > 0) with nonzero
            // amplitude design a filter, and any v under ShortestTransformTime marks the set
            // unresolvable.
            const double v = t - steps[m].re;
            const double amp = steps[m].im;
            // Current still flowing at a point inside the waveform (step response only).
            const double flowing =
                (!rx.TimeDerivative && m == 0 && lastNodeTime > t) ? InterpolateInPairs(w.Nodes, t) : 0.0;
            if (amp != 0.0 && v > 0.0) {
                if (v < ShortestTransformTime)
                    set.Resolvable = false;
                set.EarliestTime = std::min(set.EarliestTime, v);
                set.LatestTime = std::max(set.LatestTime, v);
                addFilter(engine, set.Weights, v, sine, amp * factors[pt]);
            }
            // This still-flowing current enters as a filter at the fixed time 1e-8, which also
            // becomes the set's earliest time if smaller.
            if (flowing != 0.0) {
                addFilter(engine, set.Weights, 1e-8, sine, flowing * factors[pt]);
                set.EarliestTime = std::min(set.EarliestTime, 1e-8);
            }
        }
    }
    // Step responses divide by frequency once at the end, the same cosine-over-frequency form the
    // trapezoid branch builds term by term.
    if (!rx.TimeDerivative)
        for (std::size_t i = 0; i < set.Weights.size(); ++i)
            set.Weights[i] /= engine.TimeFrequencies[i];
    engine.TimePulseList.push_back(std::move(set));
    return static_cast<std::int32_t>(engine.TimePulseList.size() - 1);
}

// The index is bounds-checked and throws RangeError rather than indexing out of range.
ABCDMNOPrecords &receiverAt(multireceiver &setup, int receiverIndex)
{
    if (receiverIndex < 0 || static_cast<std::size_t>(receiverIndex) >= setup.Receivers.size())
        throw RangeError("time set-up: receiver index outside the receiver list");
    return setup.Receivers[static_cast<std::size_t>(receiverIndex)];
}

// The index is bounds-checked because gate indices come from stored sets. A negative one, such as
// ChannelWeightSet's −1, throws RangeError.
const timepulserecord &weightSet(const Engine &engine, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= engine.TimePulseList.size())
        throw RangeError("time transform: weight set index outside the list");
    return engine.TimePulseList[static_cast<std::size_t>(index)];
}

// The gates' weight lists of receiver rx (index r) for the time-domain store: looked up at column 0,
// where every pass over the frequencies begins, and again wherever the lists they were looked up
// in are not those of rx.
const std::vector<KernelWorkspace::GateRow> &storeGates(Engine &engine, const ABCDMNOPrecords &rx, int r,
                                                        std::size_t column)
{
    // Cached rows are kept per receiver index in the workspace, and the cache grows to hold index
    // r.
    KernelWorkspace &ws = Workspace(engine);
    const auto at = static_cast<std::size_t>(r);
    if (ws.StoreGates.size() <= at)
        ws.StoreGates.resize(at + 1);
    KernelWorkspace::GateRows &gates = ws.StoreGates[at];
    const std::size_t nch = rx.Channels.size();
    // The rows hold raw pointers into TimePulseList and into the receiver's index list. They are
    // reused only while both vectors keep the same storage. A push_back in weightSetFor that
    // reallocates TimePulseList changes its data pointer and forces a rebuild, which keeps the
    // rows from pointing at freed memory.
    if (column != 0 && gates.Rows.size() == nch && gates.Sets == engine.TimePulseList.data() &&
        gates.Index == rx.GateWeightIndex.data())
        return gates.Rows;
    // Group pointers are null for sets without group weights, which are the sets built from steps.
    gates.Rows.resize(nch);
    for (std::size_t i = 0; i < nch; ++i) {
        const timepulserecord &set = weightSet(engine, rx.GateWeightIndex[i]);
        KernelWorkspace::GateRow &row = gates.Rows[i];
        row.Weights = set.Weights.data();
        row.Size = set.Weights.size();
        const bool groups = !set.GroupWeights[0].empty();
        row.Group0 = groups ? set.GroupWeights[0].data() : nullptr;
        row.Group1 = groups ? set.GroupWeights[1].data() : nullptr;
    }
    gates.Sets = engine.TimePulseList.data();
    gates.Index = rx.GateWeightIndex.data();
    return gates.Rows;
}

} // namespace

std::int32_t ChannelWeightSet(Engine &engine, const ABCDMNOPrecords &rx, double channel,
                              const double *pulseTime)
{
    // The gate record and waveform the set-up takes for the channel (SetupTimeDomainReceiver).
    std::int32_t wf = 0;
    // With no matching gate, the first gate's width and waveform 0 are used. The first gate whose
    // time equals the channel exactly, and whose pulse time matches when one is given, wins.
    double width = rx.Gates.empty() ? 0.0 : rx.Gates[0].Width;
    for (const GateRecord &g : rx.Gates)
        if (g.Time == channel && (pulseTime == nullptr || g.GatePulseTime == *pulseTime)) {
            wf = g.Waveform;
            width = g.Width;
            break;
        }
    // An out-of-range waveform returns −1 instead of throwing, unlike SetupTimeDomainReceiver.
    if (wf < 0 || static_cast<std::size_t>(wf) >= rx.Waveforms.size())
        return -1;
    return weightSetFor(engine, rx, rx.Waveforms[static_cast<std::size_t>(wf)], channel, width);
}

bool GateSpanOfChannels(const multireceiver &setup, const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                        WindowSpan &span)
{
    // The span is reset and widened by every receiver's term times for every channel. Pulse times
    // count only when there is one per channel.
    span = {};
    for (const ABCDMNOPrecords &rx : setup.Receivers)
        for (std::size_t x = 0; x < channels.size(); ++x) {
            // The gate record and waveform the set-up would take for the channel.
            std::int32_t wf = 0;
            double width = rx.Gates.empty() ? 0.0 : rx.Gates[0].Width;
            for (const GateRecord &g : rx.Gates)
                if (g.Time == channels[x] &&
                    (pulseTimes.size() != channels.size() || g.GatePulseTime == pulseTimes[x])) {
                    wf = g.Waveform;
                    width = g.Width;
                    break;
                }
            // A bad waveform index, or a waveform that is not a data-file waveform, ends the
            // search with false. The span may by then be partly widened.
            if (wf < 0 || static_cast<std::size_t>(wf) >= rx.Waveforms.size())
                return false;
            const timerecord &w = rx.Waveforms[static_cast<std::size_t>(wf)];
            if (!isDataFileWaveform(w))
                return false;
            const double pulse = w.WaveformKind == 0 ? 0.0 : w.PulseLength;
            const double t0 = channels[x];
            // The gate points here are the same one or five points weightSetFor uses, so the span
            // covers exactly the term times its weight sets will have.
            for (int k = 0; k < (width == 0.0 ? 1 : 5); ++k) {
                const double t = width == 0.0 ? t0 : t0 - width / 2.0 + width * GaussLegendreNode(5, k);
                const GateTerms terms = TimeGateTerms(t, pulse, w.RampOff, !rx.TimeDerivative);
                for (const TransformTerm &term : terms.Terms) {
                    span.First = std::min(span.First, term.Time);
                    span.Last = std::max(span.Last, term.Time);
                }
                if (terms.FloorShare != 0.0)
                    span.FloorFraction = std::max(span.FloorFraction, ShortestTransformTime / t);
            }
        }
    return span.First <= span.Last;
}

void SetupTimeDomainReceiver(Engine &engine, multireceiver &setup, int receiverIndex)
{
    // In the frequency domain the call does nothing.
    if (!engine.Settings.DomainIsTime)
        return;
    ABCDMNOPrecords &rx = receiverAt(setup, receiverIndex);

    rx.SetupChannels = rx.Channels;
    for (timerecord &w : rx.Waveforms)
        buildSteps(w);

    // A receiver with no gates gets one gate record per channel, built from the channel's time.
    if (rx.Gates.empty())
        for (double t : rx.Channels)
            rx.Gates.push_back({t, 1.0, 0.0, 0});

    const std::size_t n = rx.Channels.size();
    rx.GateWeightIndex.assign(n, 0);
    rx.GateWaveform.assign(n, 0);
    // The channel takes the first gate with an equal time whose pulse time matches. This needs no
    // pulse times, or one at index x. Otherwise gate 0 and waveform 0 stay in place.
    for (std::size_t x = 0; x < n; ++x) {
        std::size_t gate = 0;
        for (std::size_t g = 0; g < rx.Gates.size(); ++g)
            if (rx.Gates[g].Time == rx.Channels[x] &&
                (rx.PulseTimes.empty() ||
                 (x < rx.PulseTimes.size() && rx.Gates[g].GatePulseTime == rx.PulseTimes[x]))) {
                gate = g;
                rx.GateWaveform[x] = rx.Gates[g].Waveform;
                break;
            }
        if (rx.Gates.empty())
            throw RangeError("time set-up: the receiver has no gates");
        // Unlike ChannelWeightSet, an out-of-range waveform here throws.
        const std::int32_t wf = rx.GateWaveform[x];
        if (wf < 0 || static_cast<std::size_t>(wf) >= rx.Waveforms.size())
            throw RangeError("time set-up: gate waveform " + std::to_string(wf) +
                             " outside the waveform list");
        rx.GateWeightIndex[x] = weightSetFor(engine, rx, rx.Waveforms[static_cast<std::size_t>(wf)],
                                             rx.Channels[x], rx.Gates[gate].Width);
    }
    // A gate counts as resolved only if its set is resolvable and either needs no static field or
    // the receiver's static field is finite.
    rx.GateResolved.assign(n, true);
    bool floor = false;
    for (std::size_t x = 0; x < n; ++x) {
        const timepulserecord &set = weightSet(engine, rx.GateWeightIndex[x]);
        rx.GateResolved[x] = set.Resolvable && ((set.StaticFactor == 0.0 && !set.NeedsFiniteStaticField) ||
                                                std::isfinite(rx.StaticField));
        floor = floor || set.FloorShare != 0.0;
    }
    // The floor weights are cleared for every receiver and refilled only when some gate has a
    // floor share. StoreFrequencyResult and AddTimeFloorPieces test FloorWeights[0] for emptiness
    // to decide.
    for (arofdoubleM &w : rx.FloorWeights)
        w.clear();
    if (floor) {
        // The field (cosine over omega) and its decay (sine) at the shortest time.
        for (int k = 0; k < 2; ++k) {
            // The two filters are designed once per engine and copied into each receiver that
            // needs them.
            arofdoubleM &cached = engine.FloorWeights[static_cast<std::size_t>(k)];
            if (cached.empty()) {
                arofdoubleM grid, f;
                engine.DesignCosineSine(TimeGridCount, TimeGridCount, TimeGridFirst, TimeGridLast,
                                        ShortestTransformTime, k == 1, grid, f);
                checkDesign(engine, grid, f, static_cast<std::size_t>(TimeGridCount));
                if (k == 0)
                    for (std::size_t i = 0; i < f.size(); ++i)
                        f[i] /= engine.TimeFrequencies[i];
                cached = std::move(f);
            }
            rx.FloorWeights[static_cast<std::size_t>(k)] = cached;
        }
    }
}

void StoreFrequencyResult(Engine &engine, bool withDerivatives, multireceiver &setup, int receiverIndex,
                          int column, double omega, const ararofcomplexM &kernelSums,
                          const arararofcomplexM &resistivityKernelSums,
                          const arararofcomplexM &thicknessKernelSums)
{
    ABCDMNOPrecords &rx = receiverAt(setup, receiverIndex);
    const bool time = engine.Settings.DomainIsTime;
    const std::size_t nch = rx.Channels.size();
    // In the time domain the column is a frequency of the fixed grid. In the frequency domain it
    // is the channel itself.
    if (column < 0 || (time ? static_cast<std::size_t>(column) >= engine.TimeFrequencies.size()
                            : static_cast<std::size_t>(column) >= nch))
        throw RangeError("frequency store: column " + std::to_string(column) + " outside the channel list");
    const std::size_t c = static_cast<std::size_t>(column);

    // Time-domain loop and point magnetic receivers give flux density: B = mu0*H.
    const bool flux = time && rx.Kind >= ReceiverLoop;
    // The factor is ±mu0 for loop and point magnetic receivers in the time domain, negative for
    // time derivatives. Otherwise it is 1.
    const double fieldFactor = flux ? (rx.TimeDerivative ? -mu0 : mu0) : 1.0;

    complex z = ReceiverField(engine, setup, receiverIndex, kernelSums, omega);
    // The normaliser keeps the first column's field before fieldFactor scales it.
    if (time && c == 0) {
        rx.Normaliser = z.re;
        rx.NormaliserIm = z.im;
    }
    z = RealTimesComplex(fieldFactor, z);

    if (time) {
        if (rx.Response.size() != nch)
            throw RangeError("frequency store: the response list does not match the channels");
        // The static field of a current still flowing, once per gate.
        if (c == 0)
            for (std::size_t i = 0; i < nch; ++i) {
                const double share = weightSet(engine, rx.GateWeightIndex.at(i)).StaticFactor;
                if (share != 0.0 && std::isfinite(rx.StaticField)) {
                    rx.Response[i].re += share * mu0 * rx.StaticField;
                    if (rx.ResponseGroups[0].size() == nch)
                        rx.ResponseGroups[0][i] += share * mu0 * rx.StaticField;
                }
            }
        // Sizing happens only on a length mismatch. The response and groups accumulate over all
        // columns, so they must start at zero for each pass.
        for (arofdoubleM &group : rx.ResponseGroups)
            if (group.size() != nch)
                group.assign(nch, 0.0);
        if (rx.TransformMagnitude.size() != nch)
            rx.TransformMagnitude.assign(nch, 0.0);
        if (rx.GateWeightIndex.size() < nch)
            throw RangeError("frequency store: fewer weight sets than gates");
        // Every frequency passes through here for every gate: the gates' weight lists are looked up
        // (and their indices checked) at the pass's first frequency, and read through plain pointers.
        const std::vector<KernelWorkspace::GateRow> &gates = storeGates(engine, rx, receiverIndex, c);
        complex *response = rx.Response.data();
        double *magnitude = rx.TransformMagnitude.data();
        double *group0 = rx.ResponseGroups[0].data(), *group1 = rx.ResponseGroups[1].data();
        const double zi = z.im;
        // SpectrumSlope keeps the largest |Im z|/ω over the pass.
        rx.SpectrumSlope = std::max(rx.SpectrumSlope, std::fabs(zi) / omega);
        // Only the imaginary part of the field is transformed. Magnitude sums |term| alongside the
        // signed sum.
        for (std::size_t i = 0; i < nch; ++i) {
            const KernelWorkspace::GateRow &set = gates[i];
            if (c >= set.Size)
                throw RangeError("frequency store: a weight list shorter than the frequency grid");
            const double term = zi * set.Weights[c];
            response[i].re += term;
            magnitude[i] += std::fabs(term);
            if (set.Group0) {
                group0[i] += zi * set.Group0[c];
                group1[i] += zi * set.Group1[c];
            }
        }
        // Only the last TransformTopFrequencies columns of the grid feed the top magnitudes.
        // AddTimeFloorPieces uses these as error bounds.
        if (c + TransformTopFrequencies >= engine.TimeFrequencies.size()) {
            if (rx.TransformTopMagnitude.size() != nch)
                rx.TransformTopMagnitude.assign(nch, 0.0);
            double *top = rx.TransformTopMagnitude.data();
            for (std::size_t i = 0; i < nch; ++i)
                top[i] += std::fabs(zi * gates[i].Weights[c]);
            if (!rx.FloorWeights[0].empty())
                for (std::size_t k = 0; k < 2; ++k)
                    rx.FloorTopMagnitude[k] += std::fabs(z.im * rx.FloorWeights[k].at(c));
        }
        if (!rx.FloorWeights[0].empty())
            for (std::size_t k = 0; k < 2; ++k)
                rx.FloorSums[k] += z.im * rx.FloorWeights[k].at(c);
    } else {
        // In the frequency domain each column's field is stored as is, at its channel.
        if (rx.Response.size() != nch)
            rx.Response.resize(nch);
        rx.Response[c] = z;
    }

    if (!withDerivatives)
        return;
    // Resistivity derivatives exist for every layer, and thickness derivatives for every layer but
    // the last. FieldDeriv[2] is only zeroed here.
    const std::size_t layers = resistivityKernelSums.size();
    rx.FieldDeriv[0].assign(layers, complex{});
    rx.FieldDeriv[1].assign(layers, complex{});
    rx.FieldDeriv[2].assign(layers, complex{});
    for (std::size_t l = 0; l < layers; ++l)
        rx.FieldDeriv[0][l] = RealTimesComplex(
            fieldFactor, ReceiverField(engine, setup, receiverIndex, resistivityKernelSums[l], omega));
    for (std::size_t l = 0; l + 1 < layers; ++l)
        rx.FieldDeriv[1][l] = RealTimesComplex(
            fieldFactor, ReceiverField(engine, setup, receiverIndex, thicknessKernelSums.at(l), omega));

    // Column 0 starts fresh derivative tables. q is the inverse of fieldFactor under the same
    // condition, so the normaliser's derivatives are of the unscaled field, like the normaliser.
    if (c == 0) {
        for (std::size_t k = 0; k < 2; ++k)
            rx.ResponseDeriv[k].assign(layers, arofcomplexM(nch, complex{}));
        for (arofdoubleM &nd : rx.NormaliserDeriv)
            nd.assign(layers, 0.0);
        const double q = (!time || rx.Kind < ReceiverLoop) ? 1.0 : (rx.TimeDerivative ? -InvMu0 : InvMu0);
        for (std::size_t l = 0; l < layers; ++l)
            rx.NormaliserDeriv[0][l] = rx.FieldDeriv[0][l].re * q;
        for (std::size_t l = 0; l + 1 < layers; ++l)
            rx.NormaliserDeriv[1][l] = rx.FieldDeriv[1][l].re * q;
    }
    // A pass that did not start at column 0 leaves tables of another size, and the call throws.
    if (rx.ResponseDeriv[0].size() != layers || rx.ResponseDeriv[1].size() != layers)
        throw RangeError("frequency store: derivative tables were not started at column 0");

    if (time) {
        // The gates' weights of this frequency once, interleaved with zeros as the rows' real and
        // imaginary parts are, then each derivative row in one sweep of its parts: every real part
        // takes the same terms in the same frequency order as gate by gate; the imaginary parts (not
        // read in the time domain) take f * 0.
        KernelWorkspace &ws = Workspace(engine);
        const std::vector<KernelWorkspace::GateRow> &gates =
            ws.StoreGates[static_cast<std::size_t>(receiverIndex)].Rows;
        // The weights are interleaved as [w0, 0, w1, 0, …] to match a complex row read as doubles.
        // AddScaledParts then adds Im(derivative)·w to each real part and nothing to each
        // imaginary part.
        arofdoubleM &weights = ws.GateWeights;
        weights.assign(2 * nch, 0.0);
        for (std::size_t m = 0; m < nch; ++m)
            weights[2 * m] = gates[m].Weights[c]; // c within every gate's list: checked above
        for (std::size_t g = 0; g < 2; ++g)
            for (std::size_t l = 0; l + g < layers; ++l) {
                arofcomplexM &row = rx.ResponseDeriv[g][l];
                if (row.size() < nch)
                    throw RangeError("frequency store: a derivative row shorter than the channels");
                AddScaledParts(row.data(), rx.FieldDeriv[g][l].im, weights.data(), nch);
            }
        // The floor sums' derivatives are accumulated per parameter group and per floor filter,
        // alongside the sums themselves.
        if (!rx.FloorWeights[0].empty())
            for (std::size_t g = 0; g < 2; ++g)
                for (std::size_t k = 0; k < 2; ++k) {
                    arofdoubleM &sums = rx.FloorSumDerivs[g][k];
                    if (sums.size() != layers)
                        sums.assign(layers, 0.0);
                    for (std::size_t l = 0; l + g < layers; ++l)
                        sums[l] += rx.FieldDeriv[g][l].im * rx.FloorWeights[k][c];
                }
    } else {
        // In the frequency domain each derivative is stored at its channel; the last layer has no
        // thickness entry.
        for (std::size_t l = 0; l < layers; ++l) {
            rx.ResponseDeriv[0][l].at(c) = rx.FieldDeriv[0][l];
            if (l + 1 < layers)
                rx.ResponseDeriv[1][l].at(c) = rx.FieldDeriv[1][l];
        }
    }
}

void AddTimeFloorPieces(Engine &engine, bool withDerivatives, multireceiver &setup)
{
    // This runs after all columns have been stored, since it reads the completed floor sums and
    // top magnitudes.
    if (!engine.Settings.DomainIsTime)
        return;
    for (ABCDMNOPrecords &rx : setup.Receivers) {
        rx.FloorUncertainty.clear();
        // Receivers without floor weights or with a non-finite static field get no floor piece and
        // an empty uncertainty list.
        if (rx.FloorWeights[0].empty() || !std::isfinite(rx.StaticField))
            continue;
        const FloorPiece piece = FloorIntegral(
            rx.StaticField, rx.FloorSums[0], rx.FloorSums[1], !rx.TimeDerivative,
            TransformTopError * rx.FloorTopMagnitude[0], TransformTopError * rx.FloorTopMagnitude[1]);
        // Each gate receives its floor share of the piece's value, and |share| times the piece's
        // uncertainty.
        rx.FloorUncertainty.assign(rx.Response.size(), 0.0);
        for (std::size_t i = 0; i < rx.Response.size(); ++i) {
            const double share = weightSet(engine, rx.GateWeightIndex.at(i)).FloorShare;
            if (share == 0.0)
                continue;
            rx.Response[i].re += share * piece.Value;
            rx.FloorUncertainty[i] = std::fabs(share) * piece.Uncertainty;
            if (rx.ResponseGroups[0].size() > i)
                rx.ResponseGroups[0][i] += share * piece.Value;
            if (!withDerivatives)
                continue;
            // Derivatives follow the chain rule through both floor sums. The loop stops at the
            // shortest of the lists, so a shorter table is never over-read.
            for (std::size_t g = 0; g < 2; ++g) {
                const arofdoubleM &byField = rx.FloorSumDerivs[g][0], &byDecay = rx.FloorSumDerivs[g][1];
                for (std::size_t l = 0;
                     l < byField.size() && l < byDecay.size() && l < rx.ResponseDeriv[g].size(); ++l)
                    if (rx.ResponseDeriv[g][l].size() > i)
                        rx.ResponseDeriv[g][l][i].re +=
                            share * (piece.ByFieldSum * byField[l] + piece.ByDecaySum * byDecay[l]);
            }
        }
    }
}

} // namespace em1d
