#pragma once
// An independent reference for the frequency-domain magnetic dipole pairs over a layered ground,
// for judging the engine. It uses the C++ standard library only: nothing of the program (no
// filters, no elementary functions of its own, no engine code).
//
// Conventions: quasi-static, non-magnetic ground, e^{i w t}; transmitter and receiver both h
// above the ground, r apart. The datum is q = 1 - H/H_p of the receiver's component (H_p its
// free-space field), the data files' amplitude |q| and phase arg q.
//
// In the air the field is the gradient of a scalar potential; the ground reflects the part of
// horizontal wavenumber l by R(l) = (u - l) / (u + l) (= -r_TE), u = sqrt(l^2 + k^2), k^2 =
// i w mu0 / rho, through the layers by the surface admittance. With
//   I0 = int R e^{-2 l h} l^2 J0(l r) dl,   I1 = int R e^{-2 l h} l J1(l r) dl,
// and F(r) = int R e^{-2 l h} J0(l r) dl (so F' = -I1, F'' = -I0 + I1 / r):
//   coplanar vertical dipoles (vertical field)          q = r^3 (F'' + F'/r) = -r^3 I0
//   horizontal dipoles side by side (broadside)         q = r^2 F'           = -r^2 I1
//   coaxial horizontal dipoles                           q = -r^3 F'' / 2     = r^3 (I0 - I1/r) / 2
// On a half-space at h = 0, F = 1/r + 2((1 + x) e^{-x} - 1) / (k^2 r^3), x = k r (Re x > 0), so
//   coplanar  q = 1 + 2 (x + 4) e^{-x} + 18 g / x^2,   broadside q = -1 - 2 e^{-x} - 6 g / x^2,
//   coaxial   q = -[1 + (x + 5) e^{-x} + 12 g / x^2],  g = (1 + x) e^{-x} - 1.
// At h = 0 a layered ground is its top layer's half-space in closed form plus the integrals of
// R - R_top, which vanish at l = 0 and fall off as e^{-2 l d_1}: the oscillatory integrals of a
// kernel that does not decay (R l^2 tends to k^2 / 4) are never formed. Above the ground the
// integrals run over [0, 25/h] (e^{-50} is left out). They go panel by panel, each at most
// 1/20 of a decade and pi/r wide, by 12-point Gauss-Legendre; the sum is formed in long double.
// Accuracy measured (DipoleReference tests): the closed forms against Wait's coplanar one to 1e-12,
// the integrals against the closed forms (a layered ground whose layers are all alike, raised by
// a millimetre) to 1e-6.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace qelt::test::dipoleref
{

using cd = std::complex<double>;
inline constexpr double Pi = 3.14159265358979323846;
inline constexpr double Mu0 = 4e-7 * Pi;

enum class Pair { Coplanar, Broadside, Coaxial };

struct Ground {
    std::vector<double> rho;   // ohm-m, top first; the last a half-space
    std::vector<double> thick; // m, one per layer above the half-space
};

// The data mode's q on a half-space, sensors on the ground.
inline cd HalfspaceDatum(Pair pair, double rho, double freq, double r)
{
    const cd x = r * std::sqrt(cd(0.0, 2.0 * Pi * freq * Mu0 / rho));
    const cd x2 = x * x;
    if (std::abs(x) < 0.05) { // the closed forms cancel to 1e-16 / |x|^3: their series to x^8
        auto poly = [&](std::initializer_list<double> c) {
            cd sum = 0.0;
            for (auto it = std::rbegin(c); it != std::rend(c); ++it)
                sum = sum * x + *it;
            return sum * x2;
        };
        switch (pair) {
        case Pair::Coplanar:
            return poly({-1.0 / 4, 4.0 / 15, -1.0 / 8, 4.0 / 105, -5.0 / 576, 1.0 / 630, -7.0 / 28800});
        case Pair::Broadside:
            return poly({-1.0 / 4, 2.0 / 15, -1.0 / 24, 1.0 / 105, -1.0 / 576, 1.0 / 3780, -1.0 / 28800});
        case Pair::Coaxial:
            break;
        }
        return poly({0.0, -1.0 / 15, 1.0 / 24, -1.0 / 70, 1.0 / 288, -1.0 / 1512, 1.0 / 9600});
    }
    const cd e = std::exp(-x);
    const cd g = (1.0 + x) * e - 1.0;
    switch (pair) {
    case Pair::Coplanar:
        return 1.0 + 2.0 * (x + 4.0) * e + 18.0 * g / x2;
    case Pair::Broadside:
        return -1.0 - 2.0 * e - 6.0 * g / x2;
    case Pair::Coaxial:
        break;
    }
    return -(1.0 + (x + 5.0) * e + 12.0 * g / x2);
}

// Wait's closed form of the coplanar pair on a half-space (vertical dipoles on the ground),
// q = 1 - Hz/Hz0 with Hz/Hz0 = 2 / (g r)^2 [9 - (9 + 9 g r + 4 (g r)^2 + (g r)^3) e^{-g r}],
// g^2 = i w mu0 / rho: written apart from HalfspaceDatum, which it checks.
inline cd WaitCoplanar(double rho, double freq, double r)
{
    const cd gr = r * std::sqrt(cd(0.0, 2.0 * Pi * freq * Mu0 / rho));
    const cd ratio =
        2.0 / (gr * gr) * (9.0 - (9.0 + 9.0 * gr + 4.0 * gr * gr + gr * gr * gr) * std::exp(-gr));
    return 1.0 - ratio;
}

// R(l) = D / (2 l + D), D = Y - l, Y the surface admittance: D follows the layers up from the
// half-space's k^2 / (u + l), never as the difference of two nearly equal numbers.
inline cd Reflection(const Ground &g, double l, double omega)
{
    std::size_t j = g.rho.size() - 1;
    cd k2(0.0, omega * Mu0 / g.rho[j]);
    cd u = std::sqrt(l * l + k2);
    cd D = k2 / (u + l);
    while (j-- > 0) {
        k2 = cd(0.0, omega * Mu0 / g.rho[j]);
        u = std::sqrt(l * l + k2);
        const cd t = std::tanh(u * g.thick[j]);
        D = (u * D + t * (k2 - l * D)) / (u + (l + D) * t);
    }
    return D / (2.0 * l + D);
}

// The q of every pair at one spacing, height and frequency: the pairs share the two wavenumber
// integrals, which cost most, so a caller that wants several pairs integrates once.
using PairData = std::array<cd, 3>; // by Pair

inline PairData Data(const Ground &ground, double freq, double r, double h)
{
    if (ground.rho.empty() || ground.thick.size() + 1 != ground.rho.size())
        throw std::invalid_argument("dipole reference: a ground needs one thickness per upper layer");
    const double omega = 2.0 * Pi * freq;
    const bool surface = h == 0.0;
    Ground top;
    top.rho = {ground.rho[0]};
    PairData base = {0.0, 0.0, 0.0};
    if (surface) {
        for (Pair pair : {Pair::Coplanar, Pair::Broadside, Pair::Coaxial})
            base[std::size_t(pair)] = HalfspaceDatum(pair, ground.rho[0], freq, r);
        if (ground.rho.size() == 1)
            return base;
    }
    // The kernel: R e^{-2 l h}, less the top layer's half-space on the ground.
    auto kernel = [&](double l) {
        if (surface)
            return Reflection(ground, l, omega) - Reflection(top, l, omega);
        return Reflection(ground, l, omega) * std::exp(-2.0 * l * h);
    };
    const double last = surface ? 25.0 / ground.thick[0] : 25.0 / h;
    static const std::array<double, 6> xg = {0.1252334085114689, 0.3678314989981802, 0.5873179542866175,
                                             0.7699026741943047, 0.9041172563704749, 0.9815606342467192};
    static const std::array<double, 6> wg = {0.2491470458134028, 0.2334925365383548, 0.2031674267230659,
                                             0.1600783285433462, 0.1069393259953184, 0.0471753363865118};
    std::complex<long double> i0 = 0.0L, i1 = 0.0L;
    auto panel = [&](double a, double b) {
        const double m = 0.5 * (a + b), w = 0.5 * (b - a);
        for (std::size_t i = 0; i < xg.size(); ++i)
            for (double s : {-1.0, 1.0}) {
                const double l = m + s * w * xg[i];
                const cd kv = kernel(l) * (w * wg[i]);
                const double j0 = std::cyl_bessel_j(0.0, l * r), j1 = std::cyl_bessel_j(1.0, l * r);
                i0 += std::complex<long double>(kv * (l * l * j0));
                i1 += std::complex<long double>(kv * (l * j1));
            }
    };
    // From 0 to a wavenumber far below both 1/r and the ground's, then panel by panel.
    double kmin = 1.0 / r;
    for (double rho : ground.rho)
        kmin = std::min(kmin, std::sqrt(omega * Mu0 / rho));
    double a = 1e-4 * kmin;
    panel(0.0, a);
    const double logStep = std::pow(10.0, 1.0 / 20), linStep = Pi / r;
    while (a < last) {
        const double b = std::min({a * logStep, a + linStep, last});
        panel(a, b);
        a = b;
    }
    const cd I0(static_cast<double>(i0.real()), static_cast<double>(i0.imag()));
    const cd I1(static_cast<double>(i1.real()), static_cast<double>(i1.imag()));
    return {base[std::size_t(Pair::Coplanar)] - r * r * r * I0,
            base[std::size_t(Pair::Broadside)] - r * r * I1,
            base[std::size_t(Pair::Coaxial)] + 0.5 * r * r * r * (I0 - I1 / r)};
}

inline cd Datum(Pair pair, const Ground &ground, double freq, double r, double h)
{
    return Data(ground, freq, r, h)[std::size_t(pair)];
}

} // namespace qelt::test::dipoleref
