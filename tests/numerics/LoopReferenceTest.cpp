// The loop reference of common/LoopReference.h, judged by what it did not produce: its closed
// forms against 113-bit evaluations and their limits, its polar decomposition against Biot-Savart,
// its two methods against each other, and its waveform formulas against a brute superposition of
// step-offs.
#include "common/LoopReference.h"

#include <gtest/gtest.h>
#include <quadmath.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

namespace lr = qelt::test::loopref;
using lr::Data;
using lr::Ground;
using lr::HalfspaceLoop;
using lr::LayeredLoop;
using lr::Loop;
using lr::Receiver;
using lr::Value;
using lr::Waveform;

// The brackets in 113-bit arithmetic from their closed forms, where the cancellation for small x
// costs at most 15 of 34 digits down to x = 1e-3.
const __float128 SqrtPiQ = sqrtq(acosq(-1));
double DecayBracketQ(double xd)
{
    const __float128 x = xd;
    return double(3 * erfq(x) - 2 / SqrtPiQ * x * (3 + 2 * x * x) * expq(-x * x));
}
double FieldBracketQ(double xd)
{
    const __float128 x = xd;
    return double(3 / (SqrtPiQ * x) * expq(-x * x) + (1 - __float128(1.5) / (x * x)) * erfq(x));
}

// The static field of a polygon at a point in its plane by Biot-Savart, side by side: a side from
// A to B of length L contributes mu0 / (4 pi d) ((L - s) / |B - P| + s / |A - P|), d the signed
// distance of P to the side's line (positive to its left), s the projection of P - A on it.
double BiotSavart(const Loop &loop, lr::Point p)
{
    double sum = 0;
    const auto &v = loop.Vertices;
    for (std::size_t i = 0; i < v.size(); ++i) {
        const lr::Point a = v[i], b = v[(i + 1) % v.size()];
        const double L = std::hypot(b.X - a.X, b.Y - a.Y), ex = (b.X - a.X) / L, ey = (b.Y - a.Y) / L;
        const double d = ex * (p.Y - a.Y) - ey * (p.X - a.X), s = (p.X - a.X) * ex + (p.Y - a.Y) * ey;
        sum += lr::Mu0 / (4 * lr::Pi * d) *
               ((L - s) / std::hypot(b.X - p.X, b.Y - p.Y) + s / std::hypot(a.X - p.X, a.Y - p.Y));
    }
    return sum;
}

// |a - b| within both estimates, and a known to rel.
void ExpectAgree(Value a, Value b, double rel, const std::string &what)
{
    EXPECT_LE(std::fabs(a.V - b.V), a.Err + b.Err) << what << ": " << a.V << " against " << b.V;
    EXPECT_TRUE(a.Within(rel)) << what << ": " << a.V << " +- " << a.Err;
}

struct GroundCase {
    const char *name;
    Ground ground;
};

} // namespace

TEST(LoopReferenceHalfspace, BracketsMatchHighPrecisionClosedFormsAndTheirIntegrals)
{
    namespace hs = lr::halfspace;
    // Both sides of the switch from the series to the closed forms at x = 2, deep in the series
    // and far out.
    for (double x : {1e-3, 0.05, 0.3, 1.0, 1.7, 1.999, 2.001, 2.5, 4.0, 7.0, 30.0}) {
        SCOPED_TRACE("x = " + std::to_string(x));
        const double g = DecayBracketQ(x), G = FieldBracketQ(x);
        EXPECT_NEAR(hs::DecayBracket(x) / g, 1.0, 1e-13);
        EXPECT_NEAR(hs::FieldBracket(x) / G, 1.0, 1e-13);
        EXPECT_NEAR(hs::LostBracket(x) / double(1 - __float128(FieldBracketQ(x))), 1.0, 1e-13);
        // The integrals of G: H = int_0^x G, Q = int_0^x G/y, int_0^x Q = int_0^x (x - y) G/y,
        // L = int_x^inf G/y^3 (G = 1 - 3/(2y^2) past y = 40, to exp(-1600)).
        auto Gq = [](double y) { return FieldBracketQ(y); };
        const double H = lr::Integrate(Gq, 0, x, 1e-14).V;
        const double Q = lr::Integrate([&](double y) { return Gq(y) / y; }, 0, x, 1e-14).V;
        const double QI = lr::Integrate([&](double y) { return (x - y) * Gq(y) / y; }, 0, x, 1e-14).V;
        const double far = std::max(40.0, x), farTail = 1 / (2 * far * far) - 3 / (8 * far * far * far * far);
        const double L =
            lr::Integrate([&](double y) { return Gq(y) / (y * y * y); }, x, far, 1e-14).V + farTail;
        EXPECT_NEAR(hs::FieldBracketIntegral(x) / H, 1.0, 1e-12);
        EXPECT_NEAR(hs::FieldOverX(x) / Q, 1.0, 1e-12);
        EXPECT_NEAR(hs::FieldOverXIntegral(x) / QI, 1.0, 1e-12);
        EXPECT_NEAR(hs::FieldTimeBracket(x) / L, 1.0, 1e-12);
    }
}

TEST(LoopReferenceHalfspace, CentralLoopTendsToItsEarlyAndLateLimits)
{
    namespace hs = lr::halfspace;
    // The figure for a 500 m loop over 30 ohm-m at early gates, and the circle's 0.380 and 0.441
    // uV/(A m^2) at 1e-3 s for loops of 500 and 1000 m (figures computed outside the project).
    EXPECT_NEAR(hs::CentralDecay(250, 1 / 30.0, 1e-7) * 1e6, 5.76, 0.005);
    EXPECT_NEAR(hs::CentralDecay(250, 1 / 30.0, 1e-3) * 1e6, 0.380, 0.0005);
    EXPECT_NEAR(hs::CentralDecay(500, 1 / 30.0, 1e-3) * 1e6, 0.441, 0.0005);
    for (double rho : {3.0, 300.0, 3000.0})
        for (double a : {2.5, 250.0}) {
            SCOPED_TRACE("rho " + std::to_string(rho) + ", a " + std::to_string(a));
            const double sigma = 1 / rho, mu = lr::Mu0;
            // The time at which x = theta a takes a value.
            auto at = [&](double x) { return mu * sigma * a * a / (4 * x * x); };
            // Early: 3 rho / a^3, and the field still the static mu0 / (2a) (x = 1e4: to 2e-8).
            EXPECT_NEAR(hs::CentralDecay(a, sigma, at(30)) / (3 * rho / (a * a * a)), 1.0, 1e-13);
            EXPECT_NEAR(hs::CentralField(a, sigma, at(1e4)) / (mu / (2 * a)), 1.0, 2e-8);
            // Late: mu0^(5/2) sigma^(3/2) a^2 / (20 sqrt(pi) t^(5/2)) for the decay, two thirds of
            // that times t for the field (to O(x^2)).
            const double t = at(1e-3);
            const double late = std::pow(mu, 2.5) * std::pow(sigma, 1.5) * a * a /
                                (20 * std::sqrt(lr::Pi) * std::pow(t, 2.5));
            EXPECT_NEAR(hs::CentralDecay(a, sigma, t) / late, 1.0, 1e-5);
            EXPECT_NEAR(hs::CentralField(a, sigma, t) / (late * t * 2 / 3), 1.0, 1e-5);
            // What is lost from the field and its integral over time stay consistent with it.
            EXPECT_NEAR(hs::CentralLost(a, sigma, t) + hs::CentralField(a, sigma, t), mu / (2 * a),
                        1e-15 * mu / a);
            const double t1 = at(3), t2 = at(2);
            const double integral =
                lr::Integrate([&](double s) { return hs::CentralField(a, sigma, s); }, t1, t2, 1e-13).V;
            EXPECT_NEAR((hs::CentralIntegral(a, sigma, t2) - hs::CentralIntegral(a, sigma, t1)) / integral,
                        1.0, 1e-11);
        }
}

TEST(LoopReferencePolar, StaticFieldIsBiotSavartsInsideOutsideAndNearTheWire)
{
    // The polar decomposition with C(R) = mu0 / (2R), the static field at a circle's centre.
    auto statics = [](double R) { return lr::halfspace::CentralStatic(R); };
    const Loop rect = Loop::Rectangle(100, 40, {10, -5});
    const Loop hexagon = Loop::RegularPolygon(6, 2000);
    struct Case {
        const Loop *loop;
        lr::Point p;
    };
    const Case cases[] = {{&rect, {10, -5}},         {&rect, {40, 10}},     {&rect, {59.999, -5}},
                          {&rect, {60.001, -5}},     {&rect, {80, 30}},     {&rect, {10, -100}},
                          {&rect, {-40 - 1e-6, 14}}, {&hexagon, {0, 0}},    {&hexagon, {20, 5}},
                          {&hexagon, {40, 40}},      {&hexagon, {-100, 3}}, {&hexagon, {27.74, 0}}};
    for (const Case &c : cases)
        EXPECT_NEAR(lr::PolarIntegral(*c.loop, c.p, statics).V / BiotSavart(*c.loop, c.p), 1.0, 1e-12)
            << c.p.X << ", " << c.p.Y;
    // A circle: its centre exactly, elsewhere the elliptic integrals' closed form (both lose a
    // few digits near the wire).
    const Loop circle = Loop::Circle(50);
    EXPECT_NEAR(lr::PolarIntegral(circle, {0, 0}, statics).V / (lr::Mu0 / 100), 1.0, 1e-14);
    for (double rho : {5.0, 30.0, 49.99, 50.01, 70.0, 500.0}) {
        const Value v = lr::PolarIntegral(circle, {0.6 * rho, -0.8 * rho}, statics);
        EXPECT_NEAR(v.V / LayeredLoop::CircleStatic(50, rho), 1.0, 1e-11) << rho;
    }
    // On the wire there is no finite value.
    EXPECT_TRUE(std::isnan(lr::PolarIntegral(rect, {60, 0}, statics).V));
    EXPECT_TRUE(std::isnan(lr::PolarIntegral(circle, {0, 50}, statics).V));
}

TEST(LoopReferenceMethods, LaplaceInversionMatchesTheClosedFormsOnHalfspaces)
{
    // Circles of 5 to 1000 m over 3 to 3000 ohm-m, at the centre, inside, outside and the loop
    // itself, from 1e-6 to 1e-2 s: the decay and the field after a step-off, and the field's
    // integral over time.
    const std::vector<double> gates = {1e-6, 4.6e-6, 2.15e-5, 1e-4, 4.6e-4, 2.15e-3, 1e-2};
    for (double rho : {3.0, 30.0, 300.0, 3000.0})
        for (double a : {2.5, 25.0, 250.0, 500.0})
            for (double at : {0.0, 0.6, 1.5, -1.0}) {
                const std::string where = at < 0 ? "itself" : "at " + std::to_string(at) + " a";
                SCOPED_TRACE("rho " + std::to_string(rho) + ", a " + std::to_string(a) + ", " + where);
                const Ground g{{rho}, {}};
                const LayeredLoop laplace =
                    LayeredLoop::Circle(g, a, at * a, gates.front() / 2, gates.back());
                const HalfspaceLoop closed(rho, Loop::Circle(a),
                                           at < 0 ? Receiver::CoincidentLoop() : Receiver::At(0, at * a));
                if (at >= 0) {
                    EXPECT_NEAR(laplace.Static() / closed.Static(), 1.0, 1e-12);
                }
                for (double t : gates) {
                    const std::string when = " at " + std::to_string(t);
                    ExpectAgree(laplace.Decay(t), closed.Decay(t), 1e-4, "decay" + when);
                    ExpectAgree(laplace.Field(t), closed.Field(t), 1e-4, "field" + when);
                    if (at >= 0)
                        ExpectAgree(laplace.Integral(t / 2, t), closed.Integral(t / 2, t), 1e-4,
                                    "integral" + when);
                }
                if (at >= 0)
                    ExpectAgree(laplace.Integral(0, gates[3]), closed.Integral(0, gates[3]), 0.05,
                                "integral from 0");
            }
}

TEST(LoopReferenceMethods, CoincidentFluxAgreesThreeWaysAndTendsToItsLateLimit)
{
    // A circle: the chord formula against the area integral of the point field.
    const double a = 50, rho = 30;
    const HalfspaceLoop itself(rho, Loop::Circle(a), Receiver::CoincidentLoop());
    for (double t : {1e-5, 1e-3}) {
        auto ring = [&](double r) {
            return 2 * lr::Pi * r * HalfspaceLoop(rho, Loop::Circle(a), Receiver::At(r, 0), 1e-10).Decay(t).V;
        };
        const Value area = lr::Integrate(ring, 0, a, 1e-9);
        EXPECT_NEAR(itself.Decay(t).V / area.V, 1.0, 1e-8) << t;
    }
    EXPECT_TRUE(std::isinf(itself.Static()));
    // A square: the chord formula against the Laplace domain's spectrum of the square.
    for (double side : {5.0, 60.0}) {
        const LayeredLoop laplace = LayeredLoop::SquareItself(Ground{{300}, {}}, side, 1e-5, 1e-2);
        const HalfspaceLoop closed(300, Loop::Rectangle(side, side), Receiver::CoincidentLoop());
        for (double t : {1e-5, 1e-4, 1e-3, 1e-2}) {
            ExpectAgree(laplace.Decay(t), closed.Decay(t), 1e-4, "square decay at " + std::to_string(t));
            ExpectAgree(laplace.Field(t), closed.Field(t), 1e-4, "square field at " + std::to_string(t));
        }
    }
    // Late, every point of a dipole sheet sees the same field, mu0^(5/2) sigma^(3/2) A /
    // (20 pi^(3/2) t^(5/2)) for area A, so the flux's decay tends to that times A.
    const double sigma = 1.0 / 3000, t = 1e-2;
    const double perArea2 =
        std::pow(lr::Mu0, 2.5) * std::pow(sigma, 1.5) / (20 * std::pow(lr::Pi, 1.5) * std::pow(t, 2.5));
    for (const Loop &loop : {Loop::Circle(2.5), Loop::Rectangle(4, 4), Loop::Rectangle(6, 2)}) {
        const double A = loop.Area();
        EXPECT_NEAR(HalfspaceLoop(3000, loop, Receiver::CoincidentLoop()).Decay(t).V / (perArea2 * A * A),
                    1.0, 1e-5);
    }
}

TEST(LoopReferenceLayered, ReflectionMatchesThePlainRecursionAndEqualLayersAHalfspace)
{
    // The recursion carried as departures from u_j against the plain tanh recursion, which loses
    // digits as l^2 / |s mu0 sigma| grows.
    const std::vector<double> sigma = {1 / 100.0, 1 / 10.0, 1 / 1000.0, 1 / 3.0};
    const std::vector<double> h = {20, 50, 7};
    auto plain = [&](double l, lr::Complex s) {
        auto u = [&](double sg) { return std::sqrt(l * l + s * lr::Mu0 * sg); };
        lr::Complex Y = u(sigma.back());
        for (int j = int(h.size()) - 1; j >= 0; --j) {
            const lr::Complex uj = u(sigma[std::size_t(j)]), th = std::tanh(uj * h[std::size_t(j)]);
            Y = uj * (Y + uj * th) / (uj + Y * th);
        }
        return (l - Y) / (l + Y);
    };
    for (double l : {1e-4, 3e-3, 0.05, 0.4})
        for (lr::Complex s :
             {lr::Complex(1e2, 0), lr::Complex(-3e3, 4e4), lr::Complex(5e5, -2e5), lr::Complex(-1e6, 1e5)}) {
            const lr::Complex want = plain(l, s), got = lr::laplace::Reflection(sigma, h, l, s);
            const double lost = l * l / (std::abs(s) * lr::Mu0 * sigma.front());
            EXPECT_LT(std::abs(got - want), 1e-14 * (1 + lost) * std::abs(want)) << l << " " << s;
        }
    // A stack of equal layers is the half-space.
    const LayeredLoop stack = LayeredLoop::Circle(Ground{{30, 30, 30}, {7, 13}}, 50, 0, 1e-6, 1e-2);
    for (double t : {1e-6, 1e-5, 1e-4, 1e-3, 1e-2})
        EXPECT_NEAR(stack.Decay(t).V / lr::halfspace::CentralDecay(50, 1 / 30.0, t), 1.0, 1e-6) << t;
    // A top layer far thicker than the early gates' diffusion depth is the half-space of its own.
    const LayeredLoop thick = LayeredLoop::Circle(Ground{{100, 1}, {400}}, 25, 0, 1e-6, 1e-5);
    for (double t : {1e-6, 3e-6, 1e-5})
        EXPECT_NEAR(thick.Decay(t).V / lr::halfspace::CentralDecay(25, 1 / 100.0, t), 1.0, 1e-6) << t;
}

TEST(LoopReferenceLayered, ARowOfTheTableHoldsWithFinerWavenumbers)
{
    // Loops of 5 and 1000 m over a layered ground, at the centre, outside and the loop itself:
    // finer panels and a farther cut-off move no value by more than its estimate.
    const std::vector<double> gates = {1e-6,   2.15e-6, 4.6e-6, 1e-5,    2.15e-5,
                                       4.6e-5, 1e-4,    4.6e-4, 2.15e-3, 1e-2};
    const Ground g{{100, 10, 1000}, {20, 50}};
    lr::LayeredOptions fine;
    fine.PanelWidth = 0.5;
    fine.LFactor = 12;
    for (double a : {2.5, 500.0})
        for (double at : {0.0, 2.0, -1.0}) {
            SCOPED_TRACE("a " + std::to_string(a) +
                         (at < 0 ? ", itself" : ", at " + std::to_string(at) + " a"));
            const auto start = std::chrono::steady_clock::now();
            const LayeredLoop ref = LayeredLoop::Circle(g, a, at * a, gates.front(), gates.back());
            std::vector<Value> decay, field;
            for (double t : gates) {
                decay.push_back(ref.Decay(t));
                field.push_back(ref.Field(t));
            }
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            std::printf("layered reference, a = %g m, %s: 10 gates in %.0f ms\n", a,
                        at < 0    ? "the loop itself"
                        : at == 0 ? "centre"
                                  : "outside",
                        ms);
            const LayeredLoop finer = LayeredLoop::Circle(g, a, at * a, gates.front(), gates.back(), fine);
            for (std::size_t k = 0; k < gates.size(); ++k) {
                const std::string when = " at " + std::to_string(gates[k]);
                ExpectAgree(decay[k], finer.Decay(gates[k]), 1e-4, "decay" + when);
                ExpectAgree(field[k], finer.Field(gates[k]), 1e-4, "field" + when);
            }
        }
}

TEST(LoopReferenceWaveforms, GateValuesMatchABruteSuperpositionOfStepOffs)
{
    // B(t) = (1/r) int_0^r h~(t - tau) dtau - h~(t - t_on), h~(u) = H_p for u <= 0, summed by brute
    // force, and -dB/dt = (1/r) int_0^min(t,r) -h'(t - tau) dtau + h'(t - t_on) likewise; gates
    // inside and after ramps from 1e-6 s to the pulse, with and without a pulse.
    const lr::GaussLegendre rule(20);
    struct Case {
        Receiver rx;
        double ramp, pulse;
    };
    const Case cases[] = {{Receiver::At(0, 0), 1e-6, 0},        {Receiver::At(0, 0), 1e-3, 4e-3},
                          {Receiver::At(0, 0), 4e-3, 4e-3},     {Receiver::At(30, 40), 1e-5, 4e-3},
                          {Receiver::At(100, 0), 1e-3, 0},      {Receiver::CoincidentLoop(), 1e-5, 4e-3},
                          {Receiver::CoincidentLoop(), 1e-3, 0}};
    for (const Case &c : cases) {
        const HalfspaceLoop m(30, Loop::Rectangle(80, 60), c.rx);
        const Waveform w{c.pulse, c.ramp};
        const double r = c.ramp, ton = r - c.pulse;
        auto h = [&](double u) { return u <= 0 ? m.Static() : m.Field(u).V; };
        auto d = [&](double u) { return u <= 0 ? 0.0 : m.Decay(u).V; };
        for (double t : {2e-7, 7e-7, 3e-4, 1.4e-3, 2.5e-3, 9e-3}) {
            // The coincident loop's emf is singular at the ramp's end: gates after it only.
            if (c.rx.Coincident && t < 1.2 * r)
                continue;
            SCOPED_TRACE("ramp " + std::to_string(r) + ", pulse " + std::to_string(c.pulse) + ", t " +
                         std::to_string(t));
            // Over u = t - tau from t - min(t, r) to t, in panels that halve towards u = 0, where
            // the response changes over decades of u.
            const double m0 = std::min(t, r), lo = t - m0;
            double b = r > m0 ? (r - m0) / r * m.Static() : 0.0, e = 0;
            std::vector<double> edges{t};
            while (edges.back() - lo > 1e-12 * t)
                edges.push_back(lo + (edges.back() - lo) / 2);
            edges.push_back(lo);
            for (std::size_t p = 0; p + 1 < edges.size(); ++p) {
                b += rule.Integrate(h, edges[p + 1], edges[p]) / r;
                e += rule.Integrate(d, edges[p + 1], edges[p]) / r;
            }
            if (c.pulse > 0) {
                b -= h(t - ton);
                e -= d(t - ton);
            }
            const Value dbdt = lr::GateValue(m, w, Data::DBdt, t), field = lr::GateValue(m, w, Data::B, t);
            EXPECT_NEAR(dbdt.V / e, 1.0, 1e-9);
            EXPECT_NEAR(field.V / b, 1.0, 1e-9);
        }
    }
    // Without a ramp the gate is the step-off's own value, less that of the switch-on.
    const HalfspaceLoop m(30, Loop::Circle(40), Receiver::At(0, 0));
    EXPECT_EQ(lr::GateValue(m, {0, 0}, Data::DBdt, 1e-4).V, m.Decay(1e-4).V);
    EXPECT_EQ(lr::GateValue(m, {1e-2, 0}, Data::B, 1e-4).V, m.Field(1e-4).V - m.Field(1e-4 + 1e-2).V);
}

TEST(LoopReferenceWaveforms, WhatHasNoValueIsNaNAndWhatIsMalformedIsRefused)
{
    const HalfspaceLoop itself(30, Loop::Circle(40), Receiver::CoincidentLoop());
    const Waveform ramped{1e-2, 1e-3};
    // Inside the ramp the coincident loop's own static flux enters: infinite for a thin wire.
    EXPECT_TRUE(std::isnan(lr::GateValue(itself, ramped, Data::DBdt, 5e-4).V));
    EXPECT_TRUE(std::isnan(lr::GateValue(itself, ramped, Data::B, 5e-4).V));
    EXPECT_TRUE(std::isfinite(lr::GateValue(itself, ramped, Data::DBdt, 2e-3).V));
    // A receiver on the wire.
    EXPECT_TRUE(std::isnan(HalfspaceLoop(30, Loop::Rectangle(10, 10), Receiver::At(5, 1)).Decay(1e-4).V));
    EXPECT_THROW(lr::GateValue(itself, {1e-4, 1e-3}, Data::DBdt, 2e-3), std::invalid_argument);
    EXPECT_THROW(lr::GateValue(itself, ramped, Data::DBdt, 0), std::invalid_argument);
    EXPECT_THROW(lr::GateValue(itself, {0, -1e-3}, Data::DBdt, 1e-3), std::invalid_argument);
    EXPECT_THROW(Loop::Polygon({{0, 0}, {10, 0}, {1, 1}, {0, 10}}), std::invalid_argument);
    EXPECT_THROW(Loop::Polygon({{0, 0}, {10, 0}}), std::invalid_argument);
    EXPECT_THROW(LayeredLoop::Circle(Ground{{10, 100}, {}}, 10, 0, 1e-5, 1e-3), std::invalid_argument);
    EXPECT_THROW(LayeredLoop::Circle(Ground{{10}, {}}, 10, 0, 0, 1e-3), std::invalid_argument);
    // A clockwise polygon is the same loop.
    const Loop cw = Loop::Polygon({{0, 0}, {0, 10}, {20, 10}, {20, 0}});
    EXPECT_NEAR(HalfspaceLoop(30, cw, Receiver::At(5, 5)).Static(),
                BiotSavart(Loop::Rectangle(20, 10, {10, 5}), {5, 5}), 1e-18);
}
