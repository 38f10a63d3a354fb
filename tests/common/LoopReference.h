#pragma once
// An independent reference for the transient response of a loop transmitter lying on the ground,
// per ampere, for judging the engines. It uses the C++ standard library only: nothing of the
// program (no filters, no elementary functions of its own, no engine code).
//
// Conventions: quasi-static, non-magnetic ground, loops and receivers at z = 0, SI units.
//   h(t)       the field after a unit step-off at time 0 (t > 0): B_z in T/A at a point, the
//              flux through the loop in Wb/A for the coincident loop; h(0+) = H_p, the static
//              field of the loop (infinite for the coincident loop: a wire of no thickness).
//   Decay      -dh/dt, the emf convention (positive for a decaying field): V/(A m^2) at a point,
//              the loop's own emf per ampere (V/A) for the coincident loop.
//   Lost       H_p - h(t), the part of the static field gone by t (no finite value for the
//              coincident loop: NaN).
//   Integral   the integral of h over a span of time (from 0 if need be).
// The gate values of a waveform (a pulse switched on at t_on = ramp - pulse, a linear ramp-off
// from 0 to the ramp, gates measured from 0) follow from these in closed form (GateValue).
//
// Two methods:
//  1. HalfspaceLoop: any convex polygon or circle on a half-space. A loop is a uniform sheet of
//     vertical dipoles over its area, so in polar coordinates about a receiver p the field is
//     (1/2pi) int dphi sum_j +-C(R_j(phi)), C(R) the response at the centre of a circle of radius R
//     (Ward and Hohmann's closed forms), R_j the distances at which the ray from p crosses the wire
//     (+ where it leaves the loop, - where it enters). The coincident loop's flux integrates that
//     over the area: along each chord of length l the receiver's exit distance runs from 0 to l,
//     so the flux is (1/pi) int_0^pi dphi int dy F(l(phi, y)), F(l) = int_0^l C(R) dR; l is
//     linear in y between the vertices' projections, so the y-integral is exact through int F.
//     Closed forms with series where they cancel; adaptive Gauss-Kronrod over the angle.
//  2. LayeredLoop: circles (a receiver at any distance from the centre, or the loop itself) and
//     squares (the loop itself) on a layered ground: the secondary field in the Laplace domain,
//     S(s) = int W(l) r_TE(l, s) dl, brought to time by a fixed Talbot inversion; the value with
//     20 nodes, its error estimated from 16 nodes and the sum's rounding.
//
// Accuracy measured (LoopReferenceTest): method 1's closed forms to 1e-13 of 113-bit ones, its
// static fields to 1e-12 of Biot-Savart down to 1e-8 of the loop's size from the wire; the two
// methods agree on half-spaces (circles of 5 to 1000 m over 3 to 3000 ohm-m, receivers at the
// centre, inside, outside and the loop itself, 1e-6 to 1e-2 s) to 3e-9 for the decay and 1e-10 for
// the field after a step-off, 3e-7 at worst (the earliest gates of the largest loops over 3 ohm-m),
// and the estimate each value carries bounded the difference in every case. The integral of h
// between two times agrees to 1e-8; from 0, to 1e-5, and its estimate is pessimistic.
// Where it has no answer: the coincident loop inside a ramp (NaN), a receiver on the wire (NaN),
// LayeredLoop below the earliest time it was built for (an infinite error estimate), a polygon
// other than a square on a layered ground (not provided), and concave polygons (refused).
// Cost: one circle over a layered ground, ten gates from 1e-6 s, 0.05 s for a 5 m loop and 0.1 to
// 0.3 s for a 1000 m loop on one core; the square's spectrum costs more (0.8 s for 886 m).
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qelt::test::loopref
{

inline constexpr double Pi = 3.141592653589793238462643383279502884;
inline constexpr double SqrtPi = 1.772453850905516027298167483341145183;
inline constexpr double Mu0 = 4e-7 * Pi;
inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double Inf = std::numeric_limits<double>::infinity();

// A value with an estimate of its absolute error. NaN where the quantity has no finite value.
struct Value {
    double V = NaN;
    double Err = NaN;

    // Known to a relative accuracy rel or better.
    bool Within(double rel) const
    {
        return std::isfinite(V) && std::isfinite(Err) && Err <= rel * std::fabs(V);
    }
};

inline Value operator+(Value a, Value b)
{
    return {a.V + b.V, a.Err + b.Err};
}
inline Value operator-(Value a, Value b)
{
    return {a.V - b.V, a.Err + b.Err};
}
inline Value operator*(double k, Value a)
{
    return {k * a.V, std::fabs(k) * a.Err};
}

// ---------------------------------------------------------------------------------------------
// Quadrature

// Gauss-Legendre nodes and weights on [0, 1] (Newton on the Legendre polynomial).
struct GaussLegendre {
    std::vector<double> X, W;
    explicit GaussLegendre(int n)
    {
        for (int i = 0; i < n; ++i) {
            double z = std::cos(Pi * (i + 0.75) / (n + 0.5)), dp = 1;
            for (int it = 0; it < 100; ++it) {
                double p0 = 1, p1 = z;
                for (int k = 2; k <= n; ++k) {
                    const double p2 = ((2 * k - 1) * z * p1 - (k - 1) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = n * (z * p1 - p0) / (z * z - 1);
                const double dz = p1 / dp;
                z -= dz;
                if (std::fabs(dz) < 1e-16)
                    break;
            }
            X.push_back((1 - z) / 2);
            W.push_back(1 / ((1 - z * z) * dp * dp));
        }
    }
    template <class F> double Integrate(F f, double a, double b) const
    {
        double sum = 0;
        for (std::size_t i = 0; i < X.size(); ++i)
            sum += W[i] * f(a + (b - a) * X[i]);
        return sum * (b - a);
    }
};

namespace detail
{

// One 15-point Gauss-Kronrod panel: the integral and QUADPACK's error estimate.
template <class F> std::pair<double, double> KronrodPanel(F &f, double a, double b)
{
    static constexpr std::array<double, 8> xk = {
        0.991455371120812639206854697526329, 0.949107912342758524526189684047851,
        0.864864423359769072789712788640926, 0.741531185599394439863864773280788,
        0.586087235467691130294144845693013, 0.405845151377397166906606412076961,
        0.207784955007898467600689403773245, 0.000000000000000000000000000000000};
    static constexpr std::array<double, 8> wk = {
        0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
        0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
        0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
        0.204432940075298892414161999234649, 0.209482141084727828012999174891714};
    static constexpr std::array<double, 4> wg = {
        0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
        0.381830050505118944950369775488975, 0.417959183673469387755102040816327};
    const double c = (a + b) / 2, h = (b - a) / 2;
    const double fc = f(c);
    double k = fc * wk[7], g = fc * wg[3], abs = std::fabs(k);
    std::array<double, 7> f1{}, f2{};
    for (int j = 0; j < 7; ++j) {
        f1[std::size_t(j)] = f(c - h * xk[std::size_t(j)]);
        f2[std::size_t(j)] = f(c + h * xk[std::size_t(j)]);
        const double s = f1[std::size_t(j)] + f2[std::size_t(j)];
        k += wk[std::size_t(j)] * s;
        abs += wk[std::size_t(j)] * (std::fabs(f1[std::size_t(j)]) + std::fabs(f2[std::size_t(j)]));
        if (j % 2 == 1)
            g += wg[std::size_t(j / 2)] * s;
    }
    const double mean = k / 2;
    double asc = wk[7] * std::fabs(fc - mean);
    for (int j = 0; j < 7; ++j)
        asc += wk[std::size_t(j)] *
               (std::fabs(f1[std::size_t(j)] - mean) + std::fabs(f2[std::size_t(j)] - mean));
    double err = std::fabs((k - g) * h);
    asc *= std::fabs(h);
    if (asc != 0 && err != 0)
        err = asc * std::min(1.0, std::pow(200 * err / asc, 1.5));
    const double floor = 50 * std::numeric_limits<double>::epsilon() * abs * std::fabs(h);
    return {k * h, std::max(err, floor)};
}

} // namespace detail

// Adaptive Gauss-Kronrod: bisects the panel of largest error until the total error is below
// max(relTol |I|, absTol) or maxPanels panels are in use. Returns the integral and its error.
template <class F>
Value Integrate(F f, double a, double b, double relTol = 1e-12, double absTol = 0, int maxPanels = 400)
{
    struct Panel {
        double a, b, v, e;
    };
    std::vector<Panel> panels;
    auto [v0, e0] = detail::KronrodPanel(f, a, b);
    panels.push_back({a, b, v0, e0});
    double v = v0, e = e0;
    while (e > std::max(relTol * std::fabs(v), absTol) && int(panels.size()) < maxPanels) {
        const auto worst = std::max_element(panels.begin(), panels.end(),
                                            [](const Panel &x, const Panel &y) { return x.e < y.e; });
        const Panel p = *worst;
        const double m = (p.a + p.b) / 2;
        auto [v1, e1] = detail::KronrodPanel(f, p.a, m);
        auto [v2, e2] = detail::KronrodPanel(f, m, p.b);
        *worst = {p.a, m, v1, e1};
        panels.push_back({m, p.b, v2, e2});
        v = 0;
        e = 0;
        for (const Panel &q : panels) {
            v += q.v;
            e += q.e;
        }
    }
    return {v, e};
}

// ---------------------------------------------------------------------------------------------
// The central loop on a half-space (Ward and Hohmann): with theta = sqrt(mu0 sigma / (4 t)) and
// x = theta a,
//   -dBz/dt = (1 / (sigma a^3)) g(x),  g(x) = 3 erf(x) - (2/sqrt(pi)) x (3 + 2x^2) exp(-x^2),
//   Bz      = (mu0 / (2a)) G(x),       G(x) = (3/(sqrt(pi) x)) exp(-x^2) + (1 - 3/(2x^2)) erf(x).
// Early (x large): g -> 3, so -dBz/dt -> 3 rho / a^3; G -> 1, Bz -> mu0 / (2a), the static field.
// Late (x small): g ~ (8/(5 sqrt(pi))) x^5, so -dBz/dt -> mu0^(5/2) sigma^(3/2) a^2 /
// (20 pi^(3/2) t^(5/2)). Both cancel for small x: power series below x = 2, with
//   g = (2/sqrt(pi)) sum_{n>=2} (-1)^n 4n(n-1) x^(2n+1) / (n! (2n+1)),
//   G = (2/sqrt(pi)) sum_{k>=1} a_k x^(2k+1),  a_k = (-1)^(k+1) 4k / (k! (2k+1)(2k+3)),
// and the integrals of G the coincident loop and the ramps need, from the same a_k:
//   H(x) = int_0^x G            = x erf x + exp(-x^2)/sqrt(pi) + (3/2) erf(x)/x - 4/sqrt(pi),
//   Q(x) = int_0^x G(y)/y dy    = E(x) - (3/(2 sqrt(pi))) exp(-x^2)/x - (3/2) erf x + (3/4) erf(x)/x^2,
//          E(x) = int_0^x erf(y)/y dy (-> ln x + ln 2 + gamma/2),
//   int_0^x Q = x Q(x) - H(x),
//   L(x) = int_x^inf G(y)/y^3 dy = erfc(x)/2 + erf(x)/(2x^2) - (3/8) erf(x)/x^4
//          - exp(-x^2)/(2 sqrt(pi) x) + (3/(4 sqrt(pi))) exp(-x^2)/x^3,  L(0) = 1/2.
namespace halfspace
{

inline constexpr double SeriesBelow = 2.0;

// sum_k a_k x^(2k + p) / d(k), k >= 1, until the terms no longer matter.
template <class D> double SeriesA(double x, int p, D d)
{
    const double x2 = x * x;
    double term = std::pow(x, 2 + p), fact = 1, sum = 0;
    for (int k = 1; k < 120; ++k) {
        fact *= k;
        const double t = ((k % 2) ? 1.0 : -1.0) * 4.0 * k / (fact * (2 * k + 1) * (2 * k + 3)) * term / d(k);
        sum += t;
        if (std::fabs(t) < 1e-18 * std::fabs(sum))
            break;
        term *= x2;
    }
    return 2 / SqrtPi * sum;
}

// g(x) of the decay.
inline double DecayBracket(double x)
{
    if (x >= SeriesBelow)
        return 3 * std::erf(x) - 2 / SqrtPi * x * (3 + 2 * x * x) * std::exp(-x * x);
    const double x2 = x * x;
    double term = x2 * x2 * x, fact = 1, sum = 0;
    for (int n = 2; n < 120; ++n) {
        fact *= n;
        const double t = ((n % 2) ? -1.0 : 1.0) * 4.0 * n * (n - 1) / (fact * (2 * n + 1)) * term;
        sum += t;
        if (std::fabs(t) < 1e-18 * std::fabs(sum))
            break;
        term *= x2;
    }
    return 2 / SqrtPi * sum;
}

// G(x) of the field.
inline double FieldBracket(double x)
{
    if (x >= SeriesBelow)
        return 3 / (SqrtPi * x) * std::exp(-x * x) + (1 - 1.5 / (x * x)) * std::erf(x);
    return SeriesA(x, 1, [](int) { return 1.0; });
}

// 1 - G(x), without cancellation for large x.
inline double LostBracket(double x)
{
    if (x >= SeriesBelow)
        return 1.5 / (x * x) + std::erfc(x) * (1 - 1.5 / (x * x)) - 3 / SqrtPi * std::exp(-x * x) / x;
    return 1 - FieldBracket(x);
}

// H(x) = int_0^x G.
inline double FieldBracketIntegral(double x)
{
    if (x >= SeriesBelow)
        return x * std::erf(x) + std::exp(-x * x) / SqrtPi + 1.5 * std::erf(x) / x - 4 / SqrtPi;
    return SeriesA(x, 2, [](int k) { return 2.0 * k + 2; });
}

// int_0^x erf(y)/y dy.
inline double ErfOverX(double x)
{
    if (x <= 4) {
        const double x2 = x * x;
        double term = x, fact = 1, sum = 0;
        for (int n = 0; n < 200; ++n) {
            if (n > 0)
                fact *= n;
            const double t = ((n % 2) ? -1.0 : 1.0) * term / (fact * (2 * n + 1) * (2 * n + 1));
            sum += t;
            if (std::fabs(t) < 1e-18 * std::fabs(sum))
                break;
            term *= x2;
        }
        return 2 / SqrtPi * sum;
    }
    // ln x + ln 2 + gamma/2 - int_x^inf erfc(y)/y dy (the tail is below 1e-9 here).
    static const GaussLegendre rule(16);
    const double tail = rule.Integrate([](double y) { return std::erfc(y) / y; }, x, x + 5);
    return std::log(x) + 0.981755013010711896 - tail;
}

// Q(x) = int_0^x G(y)/y dy.
inline double FieldOverX(double x)
{
    if (x >= SeriesBelow)
        return ErfOverX(x) - 1.5 / SqrtPi * std::exp(-x * x) / x - 1.5 * std::erf(x) +
               0.75 * std::erf(x) / (x * x);
    return SeriesA(x, 1, [](int k) { return 2.0 * k + 1; });
}

// x Q(x) - H(x) = int_0^x Q.
inline double FieldOverXIntegral(double x)
{
    if (x >= SeriesBelow)
        return x * FieldOverX(x) - FieldBracketIntegral(x);
    return SeriesA(x, 2, [](int k) { return (2.0 * k + 1) * (2 * k + 2); });
}

// L(x) = int_x^inf G(y)/y^3 dy.
inline double FieldTimeBracket(double x)
{
    if (x >= SeriesBelow) {
        const double e = std::exp(-x * x), x2 = x * x;
        return std::erfc(x) / 2 + std::erf(x) / (2 * x2) - 0.375 * std::erf(x) / (x2 * x2) -
               e / (2 * SqrtPi * x) + 0.75 / SqrtPi * e / (x2 * x);
    }
    return 0.5 - SeriesA(x, -1, [](int k) { return 2.0 * k - 1; });
}

// The responses at the centre of a circle of radius R on a half-space of conductivity sigma, at
// time t after a unit step-off.
inline double Theta(double sigma, double t)
{
    return std::sqrt(Mu0 * sigma / (4 * t));
}
inline double CentralDecay(double R, double sigma, double t)
{
    return DecayBracket(Theta(sigma, t) * R) / (sigma * R * R * R);
}
inline double CentralField(double R, double sigma, double t)
{
    return Mu0 / (2 * R) * FieldBracket(Theta(sigma, t) * R);
}
inline double CentralLost(double R, double sigma, double t)
{
    return Mu0 / (2 * R) * LostBracket(Theta(sigma, t) * R);
}
// int_0^t h: with x = theta(s) R, ds = -mu0 sigma R^2 / (2 x^3) dx.
inline double CentralIntegral(double R, double sigma, double t)
{
    return Mu0 * Mu0 * sigma * R / 4 * FieldTimeBracket(Theta(sigma, t) * R);
}
// The static field at the centre.
inline double CentralStatic(double R)
{
    return Mu0 / (2 * R);
}

// Chord functions of the coincident loop: F(l) = int_0^l C(R) dR and its integral over l.
//   decay: F = (theta^2/sigma) G(theta l), int F = (theta/sigma) H(theta l);
//   field: F = (mu0/2) Q(theta l),         int F = (mu0/(2 theta)) (x Q - H)(theta l).
inline double ChordDecay(double l, double sigma, double t)
{
    const double th = Theta(sigma, t);
    return th * th / sigma * FieldBracket(th * l);
}
inline double ChordDecayIntegral(double l, double sigma, double t)
{
    const double th = Theta(sigma, t);
    return th / sigma * FieldBracketIntegral(th * l);
}
inline double ChordField(double l, double sigma, double t)
{
    return Mu0 / 2 * FieldOverX(Theta(sigma, t) * l);
}
inline double ChordFieldIntegral(double l, double sigma, double t)
{
    const double th = Theta(sigma, t);
    return Mu0 / (2 * th) * FieldOverXIntegral(th * l);
}

} // namespace halfspace

// ---------------------------------------------------------------------------------------------
// Loops and receivers

struct Point {
    double X = 0, Y = 0;
};

// A loop on the ground: a convex polygon (vertices counter-clockwise) or a circle.
struct Loop {
    std::vector<Point> Vertices; // empty for a circle
    Point Centre{};              // of a circle
    double Radius = 0;           // of a circle

    bool IsCircle() const { return Vertices.empty(); }

    static Loop Circle(double radius, Point centre = {})
    {
        if (!(radius > 0))
            throw std::invalid_argument("a circle needs a positive radius");
        Loop l;
        l.Radius = radius;
        l.Centre = centre;
        return l;
    }
    // A convex polygon; clockwise vertices are reversed.
    static Loop Polygon(std::vector<Point> v)
    {
        if (v.size() < 3)
            throw std::invalid_argument("a polygon needs three vertices");
        double area2 = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const Point a = v[i], b = v[(i + 1) % v.size()];
            area2 += a.X * b.Y - b.X * a.Y;
        }
        if (area2 < 0)
            std::reverse(v.begin(), v.end());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const Point a = v[i], b = v[(i + 1) % v.size()], c = v[(i + 2) % v.size()];
            if ((b.X - a.X) * (c.Y - b.Y) - (b.Y - a.Y) * (c.X - b.X) <= 0)
                throw std::invalid_argument("the polygon is not strictly convex");
        }
        Loop l;
        l.Vertices = std::move(v);
        return l;
    }
    // sx along x, sy along y, centred on centre.
    static Loop Rectangle(double sx, double sy, Point centre = {})
    {
        const double x = sx / 2, y = sy / 2, cx = centre.X, cy = centre.Y;
        return Polygon({{cx - x, cy - y}, {cx + x, cy - y}, {cx + x, cy + y}, {cx - x, cy + y}});
    }
    // The regular n-gon of the given area centred on centre, a vertex on the +x axis.
    static Loop RegularPolygon(int n, double area, Point centre = {})
    {
        const double step = 2 * Pi / n;
        const double r = std::sqrt(2 * area / (n * std::sin(step)));
        std::vector<Point> v;
        for (int i = 0; i < n; ++i)
            v.push_back({centre.X + r * std::cos(i * step), centre.Y + r * std::sin(i * step)});
        return Polygon(std::move(v));
    }

    double Area() const
    {
        if (IsCircle())
            return Pi * Radius * Radius;
        double a2 = 0;
        for (std::size_t i = 0; i < Vertices.size(); ++i) {
            const Point a = Vertices[i], b = Vertices[(i + 1) % Vertices.size()];
            a2 += a.X * b.Y - b.X * a.Y;
        }
        return a2 / 2;
    }
    // The largest distance across the loop.
    double Span() const
    {
        if (IsCircle())
            return 2 * Radius;
        double d = 0;
        for (const Point &a : Vertices)
            for (const Point &b : Vertices)
                d = std::max(d, std::hypot(a.X - b.X, a.Y - b.Y));
        return d;
    }
    // Distance from p to the wire.
    double DistanceToWire(Point p) const
    {
        if (IsCircle())
            return std::fabs(std::hypot(p.X - Centre.X, p.Y - Centre.Y) - Radius);
        double d = Inf;
        for (std::size_t i = 0; i < Vertices.size(); ++i) {
            const Point a = Vertices[i], b = Vertices[(i + 1) % Vertices.size()];
            const double dx = b.X - a.X, dy = b.Y - a.Y;
            const double u =
                std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
            d = std::min(d, std::hypot(a.X + u * dx - p.X, a.Y + u * dy - p.Y));
        }
        return d;
    }
};

// The receiver: a point on the ground, or the loop itself (coincident).
struct Receiver {
    bool Coincident = false;
    Point Where{};

    static Receiver CoincidentLoop() { return {true, {}}; }
    static Receiver At(double x, double y) { return {false, {x, y}}; }
};

// (1/2pi) int_0^2pi dphi sum_j +-C(R_j(phi)) at p, the field of a uniform sheet of vertical
// dipoles over the loop, C the response at the centre of a circle of radius R. The angle is split
// at the directions of the vertices (of the tangents for a circle), within which the crossed
// sides do not change. NaN on the wire.
template <class C> Value PolarIntegral(const Loop &loop, Point p, C c, double relTol = 1e-12)
{
    if (loop.DistanceToWire(p) <= 1e-12 * loop.Span())
        return {NaN, NaN};
    if (loop.IsCircle()) {
        const double a = loop.Radius, rho = std::hypot(p.X - loop.Centre.X, p.Y - loop.Centre.Y);
        if (rho < a) {
            // One crossing at R(psi) = rho cos psi + sqrt(a^2 - rho^2 sin^2 psi), psi from the
            // direction towards the centre; symmetric about psi = 0.
            auto f = [&](double psi) {
                const double s = rho * std::sin(psi);
                return c(rho * std::cos(psi) + std::sqrt(a * a - s * s));
            };
            return (1 / Pi) * Integrate(f, 0, Pi, relTol);
        }
        // Rays towards the centre within the tangents cross twice, at rho cos psi -+ a cos beta
        // with rho sin psi = a sin beta: smooth in beta up to the tangents.
        auto f = [&](double beta) {
            const double k = a / rho, sb = std::sin(beta), cb = std::cos(beta);
            const double cpsi = std::sqrt(1 - k * k * sb * sb);
            const double dpsi = k * cb / cpsi;
            return (c(rho * cpsi + a * cb) - c(rho * cpsi - a * cb)) * dpsi;
        };
        return (1 / Pi) * Integrate(f, 0, Pi / 2, relTol);
    }
    const std::vector<Point> &v = loop.Vertices;
    const std::size_t n = v.size();
    std::vector<double> cuts;
    for (const Point &q : v)
        cuts.push_back(std::atan2(q.Y - p.Y, q.X - p.X));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(cuts.front() + 2 * Pi);
    Value sum{0, 0};
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const double lo = cuts[k], hi = cuts[k + 1];
        if (hi - lo < 1e-15)
            continue;
        // The sides the ray crosses in this sector: outward normal and its distance from p.
        struct Side {
            double nx, ny, d, sign;
        };
        std::vector<Side> sides;
        const double mid = (lo + hi) / 2, ux = std::cos(mid), uy = std::sin(mid);
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = v[i], b = v[(i + 1) % n];
            const double ex = b.X - a.X, ey = b.Y - a.Y, len = std::hypot(ex, ey);
            const double nx = ey / len, ny = -ex / len;
            const double d = nx * (a.X - p.X) + ny * (a.Y - p.Y), un = nx * ux + ny * uy;
            if (un == 0 || d / un <= 0)
                continue;
            const double R = d / un;
            const double along = ((p.X + R * ux - a.X) * ex + (p.Y + R * uy - a.Y) * ey) / (len * len);
            if (along > 0 && along < 1)
                sides.push_back({nx, ny, d, un > 0 ? 1.0 : -1.0});
        }
        if (sides.empty())
            continue;
        auto f = [&](double phi) {
            const double cx = std::cos(phi), cy = std::sin(phi);
            double s = 0;
            for (const Side &q : sides)
                s += q.sign * c(q.d / (q.nx * cx + q.ny * cy));
            return s;
        };
        sum = sum + Integrate(f, lo, hi, relTol);
    }
    return (1 / (2 * Pi)) * sum;
}

// (1/pi) int_0^pi dphi int dy F(l(phi, y)), l the chord of the loop along phi at offset y: the
// coincident loop's flux from a central response C with F(l) = int_0^l C. AF(l) = int_0^l F.
template <class F, class AF>
Value ChordIntegral(const Loop &loop, F chord, AF chordIntegral, double relTol = 1e-12)
{
    if (loop.IsCircle()) {
        // l = 2 sqrt(a^2 - y^2), y = a sin beta; the same for every direction.
        const double a = loop.Radius;
        return 2 * a *
               Integrate([&](double b) { return chord(2 * a * std::cos(b)) * std::cos(b); }, 0, Pi / 2,
                         relTol);
    }
    const std::vector<Point> &v = loop.Vertices;
    const std::size_t n = v.size();
    // Directions where two vertices project on one offset: the pieces change there.
    std::vector<double> cuts{0, Pi};
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j) {
            double a = std::atan2(v[j].Y - v[i].Y, v[j].X - v[i].X);
            a = std::fmod(a + 2 * Pi, Pi);
            cuts.push_back(a);
        }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end(), [](double x, double y) { return y - x < 1e-13; }),
               cuts.end());
    auto across = [&](double phi) {
        const double ux = std::cos(phi), uy = std::sin(phi), nx = -uy, ny = ux;
        std::vector<double> ys;
        for (const Point &q : v)
            ys.push_back(nx * q.X + ny * q.Y);
        std::sort(ys.begin(), ys.end());
        // Chord length at offset y: the span along u of the sides' crossings.
        auto length = [&](double y) {
            double lo = Inf, hi = -Inf;
            for (std::size_t i = 0; i < n; ++i) {
                const Point a = v[i], b = v[(i + 1) % n];
                const double ya = nx * a.X + ny * a.Y, yb = nx * b.X + ny * b.Y;
                if ((ya - y) * (yb - y) > 0 || ya == yb)
                    continue;
                const double w = (y - ya) / (yb - ya);
                const double s = ux * (a.X + w * (b.X - a.X)) + uy * (a.Y + w * (b.Y - a.Y));
                lo = std::min(lo, s);
                hi = std::max(hi, s);
            }
            return hi > lo ? hi - lo : 0.0;
        };
        double sum = 0;
        for (std::size_t k = 0; k + 1 < ys.size(); ++k) {
            const double ya = ys[k], yb = ys[k + 1], dy = yb - ya;
            if (dy <= 1e-14 * (std::fabs(ya) + std::fabs(yb)))
                continue;
            // l is linear on the piece: from its values at a third and two thirds.
            const double l1 = length(ya + dy / 3), l2 = length(ya + 2 * dy / 3);
            const double la = std::max(0.0, 2 * l1 - l2), lb = std::max(0.0, 2 * l2 - l1);
            if (std::fabs(lb - la) > 1e-6 * std::max(la, lb))
                sum += dy * (chordIntegral(lb) - chordIntegral(la)) / (lb - la);
            else
                sum += dy * chord((la + lb) / 2);
        }
        return sum;
    };
    Value sum{0, 0};
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k)
        if (cuts[k + 1] - cuts[k] > 1e-14)
            sum = sum + Integrate(across, cuts[k], cuts[k + 1], relTol);
    return (1 / Pi) * sum;
}

// ---------------------------------------------------------------------------------------------
// Step-off responses

// The responses of one loop and receiver after a unit step-off of a current on since -inf.
class StepOff
{
  public:
    virtual ~StepOff() = default;
    // H_p: the static field at the receiver (+inf for the coincident loop).
    virtual double Static() const = 0;
    // h(t), t > 0.
    virtual Value Field(double t) const = 0;
    // -dh/dt at t > 0.
    virtual Value Decay(double t) const = 0;
    // H_p - h(t); NaN for the coincident loop.
    virtual Value Lost(double t) const = 0;
    // int_t1^t2 h, 0 <= t1 <= t2.
    virtual Value Integral(double t1, double t2) const = 0;
};

// Method 1: any convex polygon or circle on a half-space; a receiver anywhere on the ground off
// the wire, or the loop itself.
class HalfspaceLoop : public StepOff
{
  public:
    HalfspaceLoop(double resistivity, Loop loop, Receiver receiver, double relTol = 1e-12)
        : sigma_(1 / resistivity), loop_(std::move(loop)), rx_(receiver), tol_(relTol)
    {
        if (!(resistivity > 0))
            throw std::invalid_argument("the resistivity must be positive");
        static_ = rx_.Coincident
                      ? Inf
                      : PolarIntegral(
                            loop_, rx_.Where, [](double R) { return halfspace::CentralStatic(R); }, tol_)
                            .V;
    }

    double Static() const override { return static_; }

    Value Field(double t) const override
    {
        const double s = sigma_;
        if (rx_.Coincident)
            return ChordIntegral(
                loop_, [&](double l) { return halfspace::ChordField(l, s, t); },
                [&](double l) { return halfspace::ChordFieldIntegral(l, s, t); }, tol_);
        return PolarIntegral(
            loop_, rx_.Where, [&](double R) { return halfspace::CentralField(R, s, t); }, tol_);
    }
    Value Decay(double t) const override
    {
        const double s = sigma_;
        if (rx_.Coincident)
            return ChordIntegral(
                loop_, [&](double l) { return halfspace::ChordDecay(l, s, t); },
                [&](double l) { return halfspace::ChordDecayIntegral(l, s, t); }, tol_);
        return PolarIntegral(
            loop_, rx_.Where, [&](double R) { return halfspace::CentralDecay(R, s, t); }, tol_);
    }
    Value Lost(double t) const override
    {
        if (rx_.Coincident)
            return {NaN, NaN};
        const double s = sigma_;
        return PolarIntegral(
            loop_, rx_.Where, [&](double R) { return halfspace::CentralLost(R, s, t); }, tol_);
    }
    Value Integral(double t1, double t2) const override
    {
        if (rx_.Coincident) {
            // The flux grows like log(1/s) towards s = 0: from 0, integrate in v, s = t2 exp(-v).
            Value sum{0, 0};
            if (t1 > 0)
                return Integrate([&](double s) { return Field(s).V; }, t1, t2, 1e-11);
            auto f = [&](double v) {
                const double s = t2 * std::exp(-v);
                return Field(s).V * s;
            };
            for (double v = 0; v < 48; v += 4)
                sum = sum + Integrate(f, v, v + 4, 1e-11, 1e-13 * std::fabs(sum.V));
            return sum;
        }
        const double s = sigma_;
        return PolarIntegral(
            loop_, rx_.Where,
            [&](double R) {
                return halfspace::CentralIntegral(R, s, t2) -
                       (t1 > 0 ? halfspace::CentralIntegral(R, s, t1) : 0.0);
            },
            tol_);
    }

  private:
    double sigma_;
    Loop loop_;
    Receiver rx_;
    double tol_;
    double static_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Method 2: the Laplace domain and a Talbot inversion.

// A layered ground: resistivities from the top down and the thicknesses of all but the last.
struct Ground {
    std::vector<double> Resistivities;
    std::vector<double> Thicknesses;
};

using Complex = std::complex<double>;

namespace laplace
{

inline Complex Div(Complex a, Complex b)
{
    const double d = b.real() * b.real() + b.imag() * b.imag();
    return {(a.real() * b.real() + a.imag() * b.imag()) / d, (a.imag() * b.real() - a.real() * b.imag()) / d};
}
// Principal square root, Re >= 0.
inline Complex Sqrt(Complex z)
{
    const double m = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    if (z.real() >= 0) {
        const double a = std::sqrt((m + z.real()) / 2);
        return {a, a > 0 ? z.imag() / (2 * a) : 0.0};
    }
    const double b = std::copysign(std::sqrt((m - z.real()) / 2), z.imag());
    return {z.imag() / (2 * b), b};
}

// The TE reflection coefficient r = (l - Y1) / (l + Y1) of the ground at wavenumber l and Laplace
// variable s, Y1 the surface admittance of the tanh recursion from the bottom up, u_j = sqrt(l^2 +
// s mu0 / rho_j). Each Y_j is carried as its departure from u_j, so that no difference of nearly
// equal numbers is formed where l is large:
//   Y_j - u_j = u_j (Y_{j+1} - u_j) 2e / ((1 + e)(u_j + Y_{j+1} tanh)),  e = exp(-2 u_j h_j),
//   Y_{j+1} - u_j = (Y_{j+1} - u_{j+1}) + s mu0 (sigma_{j+1} - sigma_j) / (u_j + u_{j+1}),
//   l - Y1 = -s mu0 sigma_1 / (l + u_1) - (Y1 - u1).
inline Complex Reflection(const std::vector<double> &sigma, const std::vector<double> &h, double l, Complex s)
{
    const std::size_t n = sigma.size();
    const Complex k = s * Mu0;
    Complex u = Sqrt(l * l + k * sigma[n - 1]);
    Complex dY = 0; // Y_j - u_j
    for (std::size_t j = n - 1; j-- > 0;) {
        const Complex uj = Sqrt(l * l + k * sigma[j]);
        const Complex D = dY + Div(k * (sigma[j + 1] - sigma[j]), uj + u); // Y_{j+1} - u_j
        const Complex Y = uj + D;
        const Complex e = std::exp(-2.0 * uj * h[j]);
        const Complex th = Div(1.0 - e, 1.0 + e);
        dY = Div(uj * D * 2.0 * e, (1.0 + e) * (uj + Y * th));
        u = uj;
    }
    return Div(-Div(k * sigma[0], l + u) - dY, l + u + dY);
}

// One fixed-Talbot contour with M nodes at time t: the nodes s_k and the weights such that
// f(t) ~ Re sum_k Weight_k F(s_k).
struct Talbot {
    std::vector<Complex> S, Weight;
    Talbot(int M, double t)
    {
        const double r = 2.0 * M / (5.0 * t);
        S.push_back(r);
        Weight.push_back(0.5 * r / M * std::exp(r * t));
        for (int k = 1; k < M; ++k) {
            const double th = k * Pi / M, cot = 1 / std::tan(th);
            const Complex s = r * th * Complex(cot, 1);
            const double sigma = th + (th * cot - 1) * cot;
            S.push_back(s);
            Weight.push_back(r / M * std::exp(t * s) * Complex(1, sigma));
        }
    }
    // The inverse and the sum of its terms' magnitudes (its rounding error's scale).
    template <class F> std::pair<double, double> Invert(F f) const
    {
        double sum = 0, abs = 0;
        for (std::size_t k = 0; k < S.size(); ++k) {
            const double term = (Weight[k] * f(k)).real();
            sum += term;
            abs += std::fabs(term);
        }
        return {sum, abs};
    }
};

} // namespace laplace

// The spectrum W(l) of some loops and receivers (per ampere, with mu0): the secondary field in the
// Laplace domain is int W(l) r_TE(l, s) dl.
namespace spectrum
{
// Receiver at distance rho from the centre of a circle of radius a.
inline std::function<double(double)> CircleAt(double a, double rho)
{
    return [a, rho](double l) {
        return Mu0 * a / 2 * l * std::cyl_bessel_j(1.0, l * a) *
               (rho == 0 ? 1.0 : std::cyl_bessel_j(0.0, l * rho));
    };
}
// The flux through a circle of radius a from itself: mu0 pi a^2 J1(l a)^2.
inline std::function<double(double)> CircleItself(double a)
{
    return [a](double l) {
        const double j = std::cyl_bessel_j(1.0, l * a);
        return Mu0 * Pi * a * a * j * j;
    };
}
// The flux through a square of side b from itself: mu0 l^2 / (4 pi) times the mean over the
// directions of k of |F(k)|^2, F the square's Fourier transform, b^2 sinc(kx b/2) sinc(ky b/2).
inline std::function<double(double)> SquareItself(double b)
{
    // |F|^2 is the same at phi and pi/2 - phi: the mean over [0, pi/4].
    return [b](double l) {
        static const GaussLegendre rule(8);
        const int panels = 4 + int(l * b / 8);
        auto sinc = [](double x) { return x == 0 ? 1.0 : std::sin(x) / x; };
        double mean = 0;
        for (int p = 0; p < panels; ++p)
            for (std::size_t i = 0; i < rule.X.size(); ++i) {
                const double phi = (p + rule.X[i]) * (Pi / 4) / panels;
                const double f = b * b * sinc(l * b * std::cos(phi) / 2) * sinc(l * b * std::sin(phi) / 2);
                mean += f * f * rule.W[i] / panels;
            }
        return Mu0 * l * l / (4 * Pi) * mean;
    };
}
} // namespace spectrum

// Method 2 for one loop and receiver on a layered ground, from its spectrum W. The wavenumber
// integral uses 8-point Gauss-Legendre panels, geometric from far below the smallest wavenumber
// that matters up to panels of width PanelWidth / length (length the largest distance of the
// loop and receiver; 2 / length is a third of the Bessel functions' period, where the rule is
// exact to rounding and finer panels change nothing), no wider than 1 / (2 h) for the thinnest
// layer h, and stops at
// L(t) = LFactor sqrt(mu0 sigma_max / t): wavenumbers beyond decay in time as
// exp(-l^2 t / (mu0 sigma_max)), below exp(-LFactor^2).
//
// With S(s) the secondary field's spectrum (S(0) = 0, S(inf) = -H_p), a current switched on at 0
// gives (H_p + S(s)) / s, so after a step-off the field is h = -L^-1[S / s], its decay
// -dh/dt = L^-1[S] for t > 0 (S(inf) inverts to a delta at 0, which the Talbot sum leaves as an
// error of order 1e-12 H_p / t, counted in the rounding), and int_0^t h = -L^-1[S / s^2].
struct LayeredOptions {
    double PanelWidth = 2; // the widest panel times the largest length
    double LFactor = 10;
    int Nodes = 20;      // Talbot nodes of the value
    int Check = 16;      // Talbot nodes of the error estimate
    double Reach = 2000; // the integral of h: the last wavenumber times the largest length
};

class LayeredLoop : public StepOff
{
  public:
    using Options = LayeredOptions;

    // W the spectrum, length the largest distance of the loop and receiver, staticField H_p
    // (+inf for the coincident loop), [tMin, tMax] the times at which it will be asked.
    LayeredLoop(Ground ground, std::function<double(double)> W, double length, double staticField,
                double tMin, double tMax, Options options)
        : staticField_(staticField), opt_(options), W_(std::move(W)), length_(length)
    {
        const std::vector<double> &rho = ground.Resistivities;
        if (rho.empty() || ground.Thicknesses.size() + 1 != rho.size())
            throw std::invalid_argument("a layered ground needs one thickness per layer above the last");
        if (!(tMin > 0) || !(tMax >= tMin))
            throw std::invalid_argument("the times must be positive");
        for (double r : rho)
            sigma_.push_back(1 / r);
        h_ = ground.Thicknesses;
        sigmaMax_ = *std::max_element(sigma_.begin(), sigma_.end());
        const double sigmaMin = *std::min_element(sigma_.begin(), sigma_.end());
        width_ = opt_.PanelWidth / length;
        double depth = 0;
        for (double th : h_) {
            width_ = std::min(width_, 1 / (2 * th));
            depth += th;
        }
        // Far below every scale: the latest diffusion, the loop's size and the layers' depth.
        const double x =
            1e-2 * std::min({std::sqrt(Mu0 * sigmaMin / tMax), 1 / length, depth > 0 ? 1 / depth : Inf});
        AddPanels(0, x);
        AddPanels(x, LCut(tMin));
    }

    // Circles: a receiver at distance rho from the centre, or the loop itself (rho < 0).
    static LayeredLoop Circle(const Ground &g, double radius, double rho, double tMin, double tMax,
                              Options options = {})
    {
        if (rho < 0)
            return {g, spectrum::CircleItself(radius), radius, Inf, tMin, tMax, options};
        return {g,      spectrum::CircleAt(radius, rho), radius + rho, CircleStatic(radius, rho), tMin, tMax,
                options};
    }
    static LayeredLoop SquareItself(const Ground &g, double side, double tMin, double tMax,
                                    Options options = {})
    {
        return {g, spectrum::SquareItself(side), side, Inf, tMin, tMax, options};
    }

    // The static field of a circle of radius a at distance rho from its centre in its plane:
    // (mu0 / 2pi) (K(k) / (a + rho) + E(k) / (a - rho)), k = 2 sqrt(a rho) / (a + rho).
    static double CircleStatic(double a, double rho)
    {
        if (rho == 0)
            return Mu0 / (2 * a);
        const double k = 2 * std::sqrt(a * rho) / (a + rho);
        return Mu0 / (2 * Pi) * (std::comp_ellint_1(k) / (a + rho) + std::comp_ellint_2(k) / (a - rho));
    }

    double Static() const override { return staticField_; }
    Value Field(double t) const override { return At(t).field; }
    Value Decay(double t) const override { return At(t).decay; }
    Value Lost(double t) const override
    {
        if (!std::isfinite(staticField_))
            return {NaN, NaN};
        const Value f = At(t).field;
        return {staticField_ - f.V, f.Err};
    }
    Value Integral(double t1, double t2) const override
    {
        const Value b = IntegralAt(t2);
        if (t1 <= 0)
            return {b.V, b.Err + tailErr_};
        const Value a = IntegralAt(t1);
        return {b.V - a.V, b.Err + a.Err};
    }

    std::size_t NodeCount() const { return l_.size(); }

  private:
    struct Result {
        Value field, decay, integral;
    };
    struct Sums {
        Value field, decay, integral; // the error: the rounding of the Talbot sum
    };

    double LCut(double t) const { return opt_.LFactor * std::sqrt(Mu0 * sigmaMax_ / t); }

    // 8-point Gauss-Legendre panels from lo to past hi, each at most 1.3 times the previous edge and
    // no wider than the widest panel.
    void AddPanels(double lo, double hi) const
    {
        static const GaussLegendre rule(8);
        double x = lo;
        while (x < hi) {
            const double next = x == 0 ? hi : std::min(x * 1.3, x + width_);
            for (std::size_t i = 0; i < rule.X.size(); ++i) {
                const double li = x + (next - x) * rule.X[i];
                l_.push_back(li);
                w_.push_back(W_(li) * (next - x) * rule.W[i]);
            }
            x = next;
        }
        lastEdge_ = std::max(lastEdge_, x);
    }

    // The integral of h to t: the Talbot part over the wavenumbers up to L(t), and the rest. For t
    // beyond the time scale of a wavenumber l, exp(-l^2 t / (mu0 sigma)) << 1, its share of
    // int_0^t h is no longer changing: it is its dr/ds at s = 0 (from a symmetric difference at
    // small real s). That converges only like W / l^2 (dr/ds -> -mu0 sigma / (4 l^2)), so on first
    // use the wavenumbers are carried on to Reach / length; what lies past the last is a constant,
    // which cancels from the integral between two times.
    Value IntegralAt(double t) const
    {
        if (!extended_) {
            AddPanels(lastEdge_, std::max(lastEdge_, opt_.Reach / length_));
            dr_.resize(l_.size());
            double lastHalf = 0;
            for (std::size_t i = 0; i < l_.size(); ++i) {
                // r is odd in s to first order: no cancellation, and the difference's error is of
                // order e^2 (mu0 sigma / l^2)^2 = 1e-12.
                const double e = 1e-6 * l_[i] * l_[i] / (Mu0 * sigmaMax_);
                const Complex up = laplace::Reflection(sigma_, h_, l_[i], e);
                const Complex down = laplace::Reflection(sigma_, h_, l_[i], -e);
                dr_[i] = w_[i] * (up - down).real() / (2 * e);
                if (l_[i] > lastEdge_ / 2)
                    lastHalf += dr_[i];
            }
            // What lies past the last wavenumber is taken as no more than twice what the last half
            // of the range gave: three times over for W / l^2 ~ l^-3 (the loop itself), about as
            // much for an oscillating W.
            tailErr_ = 2 * std::fabs(lastHalf);
            extended_ = true;
        }
        Value v = At(t).integral;
        const std::size_t n = std::size_t(std::upper_bound(l_.begin(), l_.end(), LCut(t)) - l_.begin());
        double abs = 0;
        for (std::size_t i = n; i < l_.size(); ++i) {
            v.V -= dr_[i];
            abs += std::fabs(dr_[i]);
        }
        v.Err += 1e-12 * abs;
        return v;
    }

    Sums Invert(int M, double t, std::size_t n) const
    {
        const laplace::Talbot tb(M, t);
        std::vector<Complex> S(tb.S.size(), 0.0);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t k = 0; k < S.size(); ++k)
                S[k] += w_[i] * laplace::Reflection(sigma_, h_, l_[i], tb.S[k]);
        constexpr double round = 1e-13;
        const auto d = tb.Invert([&](std::size_t k) { return S[k]; });
        const auto f = tb.Invert([&](std::size_t k) { return laplace::Div(S[k], tb.S[k]); });
        const auto i = tb.Invert([&](std::size_t k) { return laplace::Div(S[k], tb.S[k] * tb.S[k]); });
        return {{-f.first, round * f.second}, {d.first, round * d.second}, {-i.first, round * i.second}};
    }

    const Result &At(double t) const
    {
        auto it = cache_.find(t);
        if (it != cache_.end())
            return it->second;
        if (!(t > 0))
            throw std::invalid_argument("a step-off response needs a positive time");
        const double L = LCut(t);
        const std::size_t n = std::size_t(std::upper_bound(l_.begin(), l_.end(), L) - l_.begin());
        const Sums a = Invert(opt_.Nodes, t, n);
        const Sums b = Invert(opt_.Check, t, n);
        // Below the earliest time asked the wavenumbers stop short of L(t): not accurate.
        const double cut = lastEdge_ < L ? Inf : 0.0;
        Result r;
        auto value = [&](Value x, Value y) { return Value{x.V, std::fabs(x.V - y.V) + x.Err + cut}; };
        r.field = value(a.field, b.field);
        r.decay = value(a.decay, b.decay);
        r.integral = value(a.integral, b.integral);
        return cache_.emplace(t, r).first->second;
    }

    double staticField_;
    Options opt_;
    std::function<double(double)> W_;
    double length_;
    std::vector<double> sigma_, h_;
    double sigmaMax_ = 0;
    double width_ = 0;
    mutable std::vector<double> l_, w_; // nodes and weights (W times the rule's weight)
    mutable double lastEdge_ = 0;
    mutable bool extended_ = false;
    mutable double tailErr_ = 0;
    mutable std::vector<double> dr_; // each node's share of int_0^inf h, w dr/ds(s = 0)
    mutable std::map<double, Result> cache_;
};

// ---------------------------------------------------------------------------------------------
// Waveforms and gate values

// Current 1 switched on at t_on = Ramp - Pulse (Pulse = 0: on since -inf), constant until 0,
// then a linear ramp-off from 0 to Ramp (Ramp = 0: a step-off at 0).
struct Waveform {
    double Pulse = 0;
    double Ramp = 0;
};

enum class Data { DBdt, B };

// steps + 1 times from first to last, evenly spaced in log time (gate lists for the tests).
inline std::vector<double> LogSpaced(double first, double last, int steps)
{
    std::vector<double> t;
    for (int i = 0; i <= steps; ++i)
        t.push_back(first * std::pow(last / first, static_cast<double>(i) / steps));
    return t;
}

// The times at which GateValue asks a step-off response for these gates: for LayeredLoop's range.
inline std::pair<double, double> TimesAsked(const std::vector<double> &gates, const Waveform &w)
{
    double lo = Inf, hi = 0;
    for (double t : gates) {
        lo = std::min(lo, t);
        hi = std::max(hi, t);
        if (w.Ramp > 0 && t > w.Ramp)
            lo = std::min(lo, t - w.Ramp);
        if (w.Pulse > 0)
            hi = std::max(hi, t + w.Pulse - w.Ramp);
    }
    return {lo, hi};
}

// The gate value at time t (from the start of the ramp) of the waveform. NaN where it has no
// finite value: inside the ramp for the coincident loop, whose static flux is infinite.
//
// The ramp is a continuum of step-offs of size dtau / r over [0, r], and the pulse's switch-on at
// t_on a step-off of size -1 there (the current was 0 before). A step-off at tau contributes h(t -
// tau) for t > tau and its static H_p while t <= tau, so
//   B(t) = (1/r) int_0^r h~(t - tau) dtau - h(t - t_on),   h~(u) = h(u) for u > 0, H_p for u <= 0,
//        = H_p (1 - m/r) + (1/r) int_{t-m}^t h(s) ds - h(t - t_on),   m = min(t, r);
// and, h being continuous at 0 (h(0+) = H_p for a loop on the ground),
//   -dB/dt = (H_p - h(t)) / r                 for t < r,
//          = (h(t - r) - h(t)) / r            for t >= r,
//   less -dh/dt(t - t_on) for the switch-on; r = 0 gives h(t) and -dh/dt(t). Behind a short ramp
// (t - r >= 2 r) both take the mean over [t - r, t] of h, or of -dh/dt, directly: the difference
// of two fields r apart cancels to some r / t of them and carries their errors t / r times over
// (a 1.6 m coincident loop's dB/dt at 3 s behind a 2.8 us ramp had an error estimate 77 times
// itself so; the decay's mean, 5e-4 of it).
inline Value GateValue(const StepOff &m, const Waveform &w, Data data, double t)
{
    const double r = w.Ramp, P = w.Pulse;
    if (!(t > 0) || r < 0 || P < 0 || (P > 0 && P < r))
        throw std::invalid_argument("a gate after 0 and a pulse no shorter than its ramp");
    // The mean of a step-off response over [t - r, t], smooth on the scale t - r.
    auto rampMean = [&](Value (StepOff::*response)(double) const) {
        static const GaussLegendre rule(8);
        Value mean{0, 0};
        for (std::size_t i = 0; i < rule.X.size(); ++i)
            mean = mean + rule.W[i] * (m.*response)(t - r + r * rule.X[i]);
        return mean;
    };
    const bool shortRamp = r > 0 && 2 * r <= t - r;
    Value v;
    if (data == Data::DBdt) {
        if (r == 0)
            v = m.Decay(t);
        else if (t <= r)
            v = (1 / r) * m.Lost(t);
        else if (shortRamp)
            v = rampMean(&StepOff::Decay);
        else
            v = (1 / r) * (m.Field(t - r) - m.Field(t));
        if (P > 0)
            v = v - m.Decay(t + P - r);
        return v;
    }
    if (r == 0)
        v = m.Field(t);
    else if (t < r)
        v = std::isfinite(m.Static()) ? Value{m.Static() * (1 - t / r), 0} + (1 / r) * m.Integral(0, t)
                                      : Value{};
    else if (shortRamp)
        v = rampMean(&StepOff::Field);
    else
        v = (1 / r) * m.Integral(t - r, t);
    if (P > 0)
        v = v - m.Field(t + P - r);
    return v;
}

} // namespace qelt::test::loopref
