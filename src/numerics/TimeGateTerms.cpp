#include "numerics/TimeGateTerms.h"

#include "numerics/EM1d.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace em1d
{

namespace
{

// Four-point Gauss-Legendre on [-1, 1].
constexpr double Nodes[4] = {-0.861136311594052575, -0.339981043584856265, 0.339981043584856265,
                             0.861136311594052575};
constexpr double Weights[4] = {0.347854845137453857, 0.652145154862546143, 0.652145154862546143,
                               0.347854845137453857};
// The widest panel in ln s: an eighth of a decade. Inside a ramp a small loop's gate is nearly its
// static field, and what the ground changes in it is a part in 1e4 to 1e8 of the decay's integral,
// whose share from s0 up cancels the floor piece's (FloorIntegral): panels of half a decade left a
// quadrature error of some 4e-5 of that integral, which gave the gates' derivatives by the ground
// the wrong sign. An eighth agrees with a sixteenth to 1e-5 of those derivatives.
constexpr double PanelWidth = 0.28782313662425574;

// Terms whose sum is factor * int_a^b f(s) ds for the transform f (sine or not), group 0: the part
// below ShortestTransformTime as f there, the rest by panels in ln s.
void addIntegral(GateTerms &g, double a, double b, bool sine, double factor)
{
    const double floor = ShortestTransformTime;
    if (a < floor) {
        g.Terms.push_back({floor, sine, factor * (std::min(b, floor) - a), 0});
        a = floor;
    }
    if (!(b > a))
        return;
    const double la = PortableLog(a), lb = PortableLog(b);
    const int panels = std::max(1, static_cast<int>(std::ceil((lb - la) / PanelWidth)));
    const double width = (lb - la) / panels;
    for (int p = 0; p < panels; ++p)
        for (int k = 0; k < 4; ++k) {
            const double x = la + width * (p + 0.5 + 0.5 * Nodes[k]);
            const double s = PortableExp(x);
            g.Terms.push_back({s, sine, factor * 0.5 * width * Weights[k] * s, 0});
        }
}

} // namespace

GateTerms TimeGateTerms(double t, double pulse, double ramp, bool bField)
{
    GateTerms g;
    if (!(t >= ShortestTransformTime)) {
        g.Resolvable = false;
        return g;
    }
    const bool ramped = pulse > 0.0 && ramp > 0.0;
    if (!ramped) {
        g.Terms.push_back({t, !bField, 1.0, 0});
        if (pulse > 0.0)
            g.Terms.push_back({t + pulse, !bField, -1.0, 1});
        return g;
    }
    const double r = ramp, m = std::min(t, r);
    // -dB/dt: (1/r) int d = -(1/r) int dh/ds, before the flux factor -mu0: + (1/r) int dh/ds.
    // Inside the ramp the part below s0 goes by FloorShare: the decay's whole integral there, and
    // what B's integrand exceeds h(s0) by.
    const bool inside = t <= r;
    if (inside)
        g.FloorShare = 1.0 / r;
    if (inside && !bField)
        addIntegral(g, ShortestTransformTime, t, true, 1.0 / r);
    else
        addIntegral(g, t - m, t, !bField, 1.0 / r);
    if (bField)
        g.StaticShare = 1.0 - m / r;
    g.Terms.push_back({t + pulse - r, !bField, -1.0, 1});
    return g;
}

FloorPiece FloorIntegral(double staticField, double fieldSum, double decaySum, bool bField, double fieldError,
                         double decayError)
{
    const double s0 = ShortestTransformTime;
    // To the signs of -dB/dt's sums: F = -mu0 h(s0), D = mu0 d(s0); the derivatives by F and D,
    // and so by the receiver's own sums, times sign.
    const double sign = bField ? -1.0 : 1.0;
    const double F = sign * fieldSum, D = sign * decaySum, H = mu0 * staticField;
    // mu0 int_0^s0 d = H - h(s0).
    const double below = H + F;
    if (!bField)
        return {below, sign, 0.0, fieldError};
    // B: mu0 int_0^s0 (h(s) - h(s0)) ds = mu0 int_0^s0 s d(s) ds, which lies between s0 (s0 d(s0)) / 2
    // and s0 (int_0^s0 d) / 2 for a decay that falls or rises throughout: their mean, give or take
    // half their difference (nothing for a constant decay).
    const double byDecay = s0 * D;
    const double value = s0 * (below + byDecay) / 4;
    const double spread = s0 * (std::fabs(below - byDecay) + fieldError + s0 * decayError) / 4;
    return {value, sign * s0 / 4, sign * s0 * s0 / 4, spread};
}

GateBound TimeGateBound(double switchOff, double switchOn, double floorUncertainty, bool outsideLoop,
                        double transformFloor, double slowRelaxation, double topMagnitude, double magnitude)
{
    const double value = switchOff + switchOn;
    const double error = outsideLoop ? TimeGateGroupErrorOutside : TimeGateGroupError;
    const double groups = error * (std::fabs(switchOff) + std::fabs(switchOn));
    const double top = TransformTopError * topMagnitude, rounding = TransformRoundingError * magnitude;
    // The floor is what a value may be off by, however far above it the value lies: a coincident
    // loop's value at 1.2 times its floor was 8385 times the true one.
    const double bound = groups + floorUncertainty + slowRelaxation + top + rounding + transformFloor;
    if (std::isnan(value))
        return {value, GateBoundCause::Cancelling};
    if (std::isnan(transformFloor))
        return {transformFloor, GateBoundCause::TransformFloor};
    GateBound b{bound, GateBoundCause::Cancelling};
    double largest = groups;
    for (const auto &[part, why] : {std::pair{floorUncertainty, GateBoundCause::EarlyField},
                                    std::pair{slowRelaxation, GateBoundCause::SlowRelaxation},
                                    std::pair{top, GateBoundCause::TransformTop},
                                    std::pair{rounding, GateBoundCause::TransformRounding},
                                    std::pair{transformFloor, GateBoundCause::TransformFloor}})
        if (part > largest) {
            largest = part;
            b.Cause = why;
        }
    return b;
}

double TimeGateErrorBound(double switchOff, double switchOn, double floorUncertainty, bool outsideLoop,
                          double transformFloor, double slowRelaxation, double topMagnitude, double magnitude)
{
    return TimeGateBound(switchOff, switchOn, floorUncertainty, outsideLoop, transformFloor, slowRelaxation,
                         topMagnitude, magnitude)
        .Value;
}

bool TimeGateHasValue(double switchOff, double switchOn, double floorUncertainty, bool outsideLoop,
                      double transformFloor, double slowRelaxation, double topMagnitude, double magnitude)
{
    // A value within a hundred times its transform's floor is not known to 1 %. NaN anywhere has no
    // value either.
    return TimeGateErrorBound(switchOff, switchOn, floorUncertainty, outsideLoop, transformFloor,
                              slowRelaxation, topMagnitude,
                              magnitude) <= TimeGateTolerance * std::fabs(switchOff + switchOn);
}

double CancellingGroupsSlack(double switchOff, double switchOn, bool outsideLoop)
{
    // error (sizes - 2 m) > tolerance (|value| + 2 m) for every move m of each group below the slack.
    const double error = outsideLoop ? TimeGateGroupErrorOutside : TimeGateGroupError;
    const double sizes = std::fabs(switchOff) + std::fabs(switchOn);
    const double slack = (error * sizes - TimeGateTolerance * std::fabs(switchOff + switchOn)) /
                         (2.0 * (error + TimeGateTolerance));
    return slack > 0.0 ? slack : 0.0;
}

double SlowRelaxationBound(double staticFlux, double meanTime, double gateTime, double switchOnTime)
{
    if (!(meanTime > 0.0) || !(gateTime > 0.0))
        return 0.0;
    double times = PortablePow(1e-6 / gateTime, 0.9);
    if (switchOnTime > 0.0)
        times += PortablePow(1e-6 / switchOnTime, 0.9);
    return SlowRelaxationError * std::fabs(staticFlux) * meanTime * std::sqrt(meanTime) * times;
}

bool TimeGateResolvable(double t, double pulse, double ramp, bool bField, bool finiteStaticField)
{
    const GateTerms g = TimeGateTerms(t, pulse, ramp, bField);
    // Inside the ramp the coincident loop's own field has no finite value: B holds its static
    // flux, and the decay of its flux diverges as the step-offs near the gate.
    // Just behind the ramp the decay's integral would start below what the transforms resolve.
    const bool ramped = pulse > 0.0 && ramp > 0.0;
    const bool insideRamp = ramped && t <= ramp;
    const bool justBehind = ramped && t > ramp && t - ramp < ShortestTransformTime;
    return g.Resolvable && !justBehind && (finiteStaticField || !insideRamp);
}

} // namespace em1d
