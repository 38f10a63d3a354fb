#include "numerics/EM1dGateRule.h"

#include "numerics/EM1dChannels.h"
#include "numerics/EM1dSounding.h"
#include "numerics/EM1dWavenumberWindow.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace em1d
{

namespace
{

// A coincident circle's late gates over resistive ground lie in its transform's floor
// (CoincidentTransformFloor), where the flux it sums is far below the loop's own induction. The
// loop is then small against the diffusion length, and its flux is the integral of the field over
// its disc, pi a^2 int_0^1 Bz(a sqrt(v)) dv in the share v of the squared radius; the field there
// is smooth, a series in v whose terms shrink as (a / L)^2. Gauss-Legendre rules in v of two and
// three points, at point receivers inside the loop whose transforms have no such floor, are exact
// to degrees 3 and 5 of that series; the three-point rule's error is smaller than the two-point
// rule's by about (a / L)^4, so below their difference. A gate takes the three-point value where
// every point has a value of one sign and the rules agree within CoincidentDiskAgreement.
constexpr double CoincidentDiskAgreement = 1e-3;
// The disc stands in wherever the loop's radius is below this share of the diffusion length
// sqrt(2 t rho / mu0) in the model's most resistive layer: over half-spaces the transform's late
// errors begin far below it (a radius of 6e-5 to 4e-4 of that length over 1 to 1e5 ohm-m). A
// resistive ground's length, not its most conductive layer's: a thin conductor deep under a small
// loop is not what the loop sees early (a 3 m loop's B over 1e5 ohm-m with 1 ohm-m, 1 m thick, at
// 300 m was 2.3 % off at 10 ms, where 1 ohm-m gave the disc only from 14 ms). Where the field is
// not yet smooth over the disc (a conductive layer near the loop) the two rules disagree and the
// transform's value stands.
constexpr double CoincidentDiscReach = 1e-2;
// The shares v of the nodes (two points, then three) and the rules' weights.
constexpr double DiskNodes[5] = {0.21132486540518711775, 0.78867513459481288225, 0.11270166537925831148, 0.5,
                                 0.88729833462074168852};
constexpr double DiskWeights[5] = {0.5, 0.5, 5.0 / 18.0, 8.0 / 18.0, 5.0 / 18.0};
// Why a coincident gate asks its disc (applyGateRule).
constexpr char FloorGate = 1, LateGate = 2;

// A time-domain gate's parts as the value rule takes them: its switch-off and switch-on (the whole
// value and none where the gate has no groups) and its floor piece's uncertainty.
struct GateParts {
    double Off = 0.0, On = 0.0, Floor = 0.0;
};
GateParts gateParts(const ABCDMNOPrecords &rx, std::size_t k)
{
    const bool groups = rx.ResponseGroups[0].size() > k && rx.ResponseGroups[1].size() > k;
    return {groups ? rx.ResponseGroups[0][k] : rx.Response[k].re, groups ? rx.ResponseGroups[1][k] : 0.0,
            rx.FloorUncertainty.size() > k ? rx.FloorUncertainty[k] : 0.0};
}

// The sum of the magnitudes of gate k's terms (TransformRoundingError).
double termMagnitude(const ABCDMNOPrecords &rx, std::size_t k)
{
    return rx.TransformMagnitude.size() > k ? rx.TransformMagnitude[k] : 0.0;
}

// The gates' value rule after a time-domain ForwardSounding: each receiver's BoundShare (with
// GateBoundShares), NoValue where the engine does not stand behind a value (mark), and per
// receiver the coincident gates the disc may give (an empty row where there is none): FloorGate
// where the loop's own value lies in its transform's floor, LateGate where it has a value by its
// own bound but the loop is small against the diffusion length.
void applyGateRule(Engine &engine, multireceiver &setup, bool mark, const arofdoubleM &layerValues,
                   std::vector<std::vector<char>> &floored)
{
    floored.clear();
    const bool bounds = engine.Settings.MarkUnresolvedGates || engine.Settings.GateBoundShares;
    const double discRadius = setup.SourceCircleRadius;
    const double rhoMax =
        layerValues.empty() ? 0.0 : *std::max_element(layerValues.begin(), layerValues.end());
    auto diffusionLength = [rhoMax](double t) { return std::sqrt(2.0 * t * rhoMax / mu0); };
    for (ABCDMNOPrecords &rx : setup.Receivers) {
        if (engine.Settings.GateBoundShares) {
            rx.BoundShare.assign(rx.Response.size(), 0.0);
            rx.BoundCause.assign(rx.Response.size(), GateBoundCause::Cancelling);
        }
        rx.DiscGates.assign(rx.Response.size(), false);
        std::vector<char> *flooredRow = nullptr;
        const double meanTime = rx.Normaliser != 0.0 && !engine.TimeFrequencies.empty()
                                    ? std::fabs(rx.NormaliserIm / (engine.TimeFrequencies[0] * rx.Normaliser))
                                    : 0.0;
        for (std::size_t k = 0; k < rx.Response.size() && k < rx.GateResolved.size(); ++k) {
            const GateParts p = gateParts(rx, k);
            // Outside the loop its static field is reversed; the coincident loop's is infinite.
            const bool outside = rx.StaticField < 0.0;
            const bool coincident = rx.Kind == ReceiverLoop && !std::isfinite(rx.StaticField);
            // The loop small against the diffusion length in the most resistive layer: there the
            // transform's late error is no small share of its terms over layered ground, nor for B,
            // and the disc stands in.
            const bool late = coincident && rx.Channels.size() > k &&
                              discRadius < CoincidentDiscReach * diffusionLength(rx.Channels[k]);
            // dB/dt's error bound, its floor where the gate is late (CoincidentTransformFloor): B's
            // transform is off by factors long before any share of its terms (a 1 m loop over
            // 1e5 ohm-m at 1e5 of them), and its late gates take the disc's value.
            const double transformFloor =
                coincident && rx.TimeDerivative && rx.TransformMagnitude.size() > k
                    ? (late ? CoincidentTransformFloor : CoincidentTransformEarlyError) * rx.TransformMagnitude[k]
                    : 0.0;
            double slow = 0.0;
            if (outside && rx.TimeDerivative && bounds && k < rx.GateWeightIndex.size()) {
                const timepulserecord &set =
                    engine.TimePulseList.at(static_cast<std::size_t>(rx.GateWeightIndex[k]));
                // The switch-on's terms lie latest (a gate without a pulse has none).
                const bool groups = rx.ResponseGroups[1].size() > k;
                const double switchOn = groups && rx.ResponseGroups[1][k] != 0.0 ? set.LatestTime : 0.0;
                slow = SlowRelaxationBound(mu0 * rx.StaticField, meanTime, set.GateTime, switchOn);
            }
            // The grid's top reaches only the early gates (TransformTopReach).
            const double top = rx.TransformTopMagnitude.size() > k && rx.Channels.size() > k &&
                                       rx.Channels[k] <= TransformTopReach
                                   ? rx.TransformTopMagnitude[k]
                                   : 0.0;
            const double magnitude = termMagnitude(rx, k);
            const bool hasValue = !bounds || TimeGateHasValue(p.Off, p.On, p.Floor, outside, transformFloor,
                                                              slow, top, magnitude);
            if (engine.Settings.GateBoundShares) {
                const GateBound bound =
                    TimeGateBound(p.Off, p.On, p.Floor, outside, transformFloor, slow, top, magnitude);
                rx.BoundShare[k] = bound.Value / std::fabs(rx.Response[k].re);
                rx.BoundCause[k] = bound.Cause;
            }
            // The disc stands in where the loop's own value is not known to 1 % by its floor, and
            // at every late gate.
            if (bounds && coincident && rx.GateResolved[k] && engine.Settings.CoincidentDiscBelowFloor &&
                ((!hasValue && transformFloor > 0.0) || late) &&
                TimeGateHasValue(p.Off, p.On, p.Floor, outside, 0.0, 0.0, top, magnitude)) {
                if (!flooredRow) {
                    floored.resize(setup.Receivers.size());
                    flooredRow = &floored[static_cast<std::size_t>(&rx - setup.Receivers.data())];
                    flooredRow->assign(rx.Response.size(), 0);
                }
                (*flooredRow)[k] = hasValue ? LateGate : FloorGate;
            }
            if (mark && (!rx.GateResolved[k] || (engine.Settings.MarkUnresolvedGates && !hasValue)))
                rx.Response[k] = {NoValue, 0.0};
        }
    }
}

// The disc's value (and with derivatives its derivatives) at receiver r's floored gates, where the
// rules give one; with GateBoundShares its bound: the three points' bounds and the rules'
// difference, over the value. Where the disc cannot be given, a late gate's own B stands only if
// the disc's points, values of one sign on which the two rules agree, put the flux within
// TimeGateTolerance of it, though the points' own bounds refuse them: the loop's B has no floor
// that bounds it (a small loop's B over a conductive cover on a resistive basement lies on a level
// of some 3.4e-20 Wb/A per metre of its diameter, whatever the ground and the gate, 1e2 to 1e7
// times the flux, where the points agree with the layered reference to 0.05 %), while its dB/dt
// has its floor (TimeGateBound) and stands where the points give no such estimate. Elsewhere the
// gate has no value (NoValue with mark); without mark
// it takes the points' value with their bound where they give one (the inversions fit that, not
// the loop's own), else the loop's own with an infinite bound.
void coincidentDiskValues(Engine &engine, multireceiver &setup, std::size_t r, const arofdoubleM &maskRow,
                          const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                          const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                          const std::vector<char> &floored, bool withDerivatives)
{
    // qelt-synth's pass (no derivatives, gates marked) writes a refused gate as NoValue.
    const bool mark = !withDerivatives && engine.Settings.MarkUnresolvedGates;
    ABCDMNOPrecords &rx = setup.Receivers[r];
    const double a = setup.SourceCircleRadius;
    if (!(a > 0.0))
        return;
    multireceiver disk;
    disk.DataMode = setup.DataMode;
    disk.SourceType = setup.SourceType;
    disk.SourceVertices = setup.SourceVertices;
    disk.SourceOutline = setup.SourceOutline;
    disk.SourceCircleRadius = a;
    disk.SourceCircleCentre = setup.SourceCircleCentre;
    disk.SourceHeight = setup.SourceHeight;
    disk.ReceiverHeight = setup.ReceiverHeight;
    disk.Receivers.resize(5);
    for (std::size_t i = 0; i < 5; ++i) {
        ABCDMNOPrecords &p = disk.Receivers[i];
        p.Kind = ReceiverHz;
        p.Vertices = {{setup.SourceCircleCentre.re + a * std::sqrt(DiskNodes[i]), setup.SourceCircleCentre.im}};
        p.Waveforms = rx.Waveforms;
        p.TimeDerivative = rx.TimeDerivative;
    }
    const ararofdoubleM mask{maskRow};
    PackReceiverChannels(disk, mask, channels, pulseTimes);
    WindowSpan span;
    const bool spanned = GateSpanOfChannels(disk, channels, pulseTimes, span);
    ForwardSounding(engine, disk, withDerivatives, layerValues, thicknesses, spanned ? &span : nullptr, &channels,
                    &pulseTimes);
    const double area = Pi * a * a;
    const std::size_t layers = layerValues.size();
    for (std::size_t k = 0; k < floored.size() && k < rx.Response.size(); ++k) {
        if (!floored[k])
            continue;
        double two = 0.0, three = 0.0, bound = 0.0, largest = -1.0;
        GateBoundCause cause = GateBoundCause::Cancelling;
        bool positive = true, negative = true;
        for (std::size_t i = 0; i < 5; ++i) {
            const ABCDMNOPrecords &p = disk.Receivers[i];
            const GateParts g = gateParts(p, k);
            const double magnitude = termMagnitude(p, k);
            const bool has = k < p.GateResolved.size() && p.GateResolved[k] &&
                             TimeGateHasValue(g.Off, g.On, g.Floor, false, 0.0, 0.0, 0.0, magnitude);
            const double v = p.Response[k].re;
            positive = positive && has && v > 0.0;
            negative = negative && has && v < 0.0;
            (i < 2 ? two : three) += DiskWeights[i] * v;
            if (i >= 2) {
                const GateBound part = TimeGateBound(g.Off, g.On, g.Floor, false, 0.0, 0.0, 0.0, magnitude);
                bound += DiskWeights[i] * part.Value;
                if (DiskWeights[i] * part.Value > largest) {
                    largest = DiskWeights[i] * part.Value;
                    cause = part.Cause;
                }
            }
        }
        const bool rulesAgree = std::fabs(three - two) <= CoincidentDiskAgreement * std::fabs(three);
        if (!(positive || negative) || !rulesAgree) {
            if (floored[k] != LateGate)
                continue;
            // The disc's points as an estimate, whatever their own bounds say: of one sign, with the
            // two rules agreeing.
            int above = 0, below = 0;
            for (const ABCDMNOPrecords &p : disk.Receivers)
                if (k < p.GateResolved.size() && p.GateResolved[k]) {
                    above += p.Response[k].re > 0.0;
                    below += p.Response[k].re < 0.0;
                }
            const bool estimate = rulesAgree && (above == 5 || below == 5);
            const double own = rx.Response[k].re;
            if (estimate && std::fabs(own - area * three) <= TimeGateTolerance * std::fabs(own))
                continue;
            // dB/dt has its floor, which bounds it where the points give no estimate; where they give
            // one that it misses, its own transform is off (the product row's weights far below the
            // loop's inverse size are the design's rounding: a 0.1 m loop's own decay over 1e5 ohm-m
            // at 10 s was 1.6e8 times the flux's, of the other sign) and it has no value.
            if (rx.TimeDerivative && !estimate)
                continue;
            if (mark) {
                rx.Response[k] = {NoValue, 0.0};
                continue;
            }
            if (!estimate) {
                if (engine.Settings.GateBoundShares && k < rx.BoundShare.size()) {
                    rx.BoundShare[k] = std::numeric_limits<double>::infinity();
                    rx.BoundCause[k] = GateBoundCause::TransformFloor;
                }
                continue;
            }
            // The inversions fit the points' estimate, with their bound, not the loop's own
            // value, which is off by factors there.
        }
        rx.Response[k] = {area * three, 0.0};
        rx.DiscGates[k] = true;
        if (engine.Settings.GateBoundShares && k < rx.BoundShare.size()) {
            rx.BoundShare[k] = (bound + std::fabs(three - two)) / std::fabs(three);
            rx.BoundCause[k] = cause;
        }
        if (withDerivatives)
            for (int g = 0; g < 2; ++g)
                for (std::size_t l = 0; l + static_cast<std::size_t>(g) < layers; ++l) {
                    double d = 0.0;
                    for (std::size_t i = 2; i < 5; ++i)
                        d += DiskWeights[i] * disk.Receivers[i].ResponseDeriv[g][l][k].re;
                    rx.ResponseDeriv[g][l][k] = {area * d, 0.0};
                }
    }
}

} // namespace

void GateValueRule(Engine &engine, multireceiver &setup, const ararofdoubleM &mask, const arofdoubleM &channels,
                   const arofdoubleM &pulseTimes, const arofdoubleM &layerValues,
                   const arofdoubleM &thicknesses, bool withDerivatives)
{
    if (!engine.Settings.DomainIsTime)
        return;
    std::vector<std::vector<char>> floored;
    applyGateRule(engine, setup, !withDerivatives, layerValues, floored);
    for (std::size_t r = 0; r < floored.size(); ++r)
        if (!floored[r].empty())
            coincidentDiskValues(engine, setup, r, MaskRow(mask, r), channels, pulseTimes, layerValues,
                                 thicknesses, floored[r], withDerivatives);
}

} // namespace em1d
