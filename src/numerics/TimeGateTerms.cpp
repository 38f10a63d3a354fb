#include "numerics/TimeGateTerms.h"

#include "numerics/EM1d.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace em1d
{

namespace
{

// Four-point Gauss-Legendre on [-1, 1].
constexpr double Nodes[4] = {-0.861136311594052575, -0.339981043584856265, 0.339981043584856265,
                             0.861136311594052575};
constexpr double Weights[4] = {0.347854845137453857, 0.652145154862546143, 0.652145154862546143,
                               0.347854845137453857};
// The widest panel in ln s: half a decade.
constexpr double PanelWidth = 1.1512925464970229;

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
    addIntegral(g, t - m, t, !bField, 1.0 / r);
    if (bField)
        g.StaticShare = 1.0 - m / r;
    g.Terms.push_back({t + pulse - r, !bField, -1.0, 1});
    return g;
}

bool TimeGateResolvable(double t, double pulse, double ramp, bool bField, bool finiteStaticField)
{
    const GateTerms g = TimeGateTerms(t, pulse, ramp, bField);
    // Inside the ramp the coincident loop's own field has no finite value: B holds its static
    // flux, and the decay of its flux diverges as the step-offs near the gate.
    // Just behind the ramp, where the transforms cannot resolve the decay, the coincident loop's
    // (which diverges as the time goes to 0) is not taken as constant.
    const bool ramped = pulse > 0.0 && ramp > 0.0;
    const bool insideRamp = ramped && t < ramp;
    const bool justBehind = ramped && t >= ramp && t - ramp < ShortestTransformTime;
    return g.Resolvable && (finiteStaticField || !(insideRamp || justBehind));
}

} // namespace em1d
