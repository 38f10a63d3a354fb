#pragma once
// The layer recursion shared by the Born kernels: vertical wavenumbers and the values R_j of
// the current layer stack at one wavenumber, into per-thread scratch reused between calls.
#include "inversion/BornEngine.h"
#include "numerics/ComplexMath.h"
#include "numerics/PortableMath.h"

#include <cmath>

namespace born
{

// e^z in double precision, the real part clamped to +-200 as ComplexExp does. The extended
// precision of ComplexExp changes no Born result beyond 1e-12 relative and costs a fifth of
// an iteration.
inline complex HostExp(complex z)
{
    const double a = std::fabs(z.re);
    const double clamped = a < 200.0 ? a : 200.0;
    const double m = PortableExp(z.re >= 0.0 ? clamped : -clamped);
    double sine, cosine;
    PortableSinCos(z.im, sine, cosine);
    return {m * cosine, m * sine};
}

// Principal square root without cancellation, in double precision (as ComplexSqrtStable).
inline complex HostSqrt(complex z)
{
    if (z.re == 0.0 && z.im == 0.0)
        return z;
    const double a = std::fabs(z.re), b = std::fabs(z.im);
    double w;
    if (a >= b) {
        const double r = b / a;
        w = std::sqrt(a) * std::sqrt((1.0 + std::sqrt(1.0 + r * r)) / 2.0);
    } else {
        const double r = a / b;
        w = std::sqrt(b) * std::sqrt((r + std::sqrt(1.0 + r * r)) / 2.0);
    }
    if (z.re >= 0.0)
        return {w, z.im / (2.0 * w)};
    const double im = z.im >= 0.0 ? w : -w;
    return {z.im / (2.0 * im), im};
}

// Per-thread scratch of the layer recursion, grown once and reused. Q and E hold, for each layer
// j >= 2, the quotient u_(j-1) / u_j and the factor e^(-2 h_(j-1) u_(j-1)) of the step that forms
// R_(j-1) (layerRecursionKept).
struct RecursionScratch {
    arofcomplexM u, R, T, Q, E;
    static RecursionScratch &local()
    {
        thread_local RecursionScratch s;
        return s;
    }
};

// The vertical wavenumber of a layer of resistivity rho.
inline complex layerWavenumber(double l2, double wm, double rho)
{
    return HostSqrt(MakeComplex(l2, wm / rho));
}

// R_(j-1) from the quotient u_(j-1) / u_j, R_j and e^(-2 h_(j-1) u_(j-1)).
inline complex recursionStep(complex quotient, complex Rj, complex ex)
{
    const complex a = ComplexMul(quotient, Rj);
    const complex am1e = ComplexMul(ComplexMinusReal(a, 1.0), ex);
    const complex onea = RealPlusComplex(1.0, a);
    return ComplexDiv(ComplexAdd(onea, am1e), ComplexSub(onea, am1e));
}

// Vertical wavenumbers u_j and the recursion values R_1..R_(L-1) of the stack rho, h at
// wavenumber lambda and angular frequency omega; returns L. keep also fills s.Q and s.E.
template <bool keep>
inline int layerRecursionOf(const arofdoubleM &rho, const arofdoubleM &h, double lambda, double omega,
                            RecursionScratch &s)
{
    const int L = static_cast<int>(rho.size());
    if (static_cast<int>(s.u.size()) < L) {
        s.u.resize(L);
        s.R.resize(L);
        s.T.resize(L);
    }
    if (keep && static_cast<int>(s.Q.size()) < L) {
        s.Q.resize(L);
        s.E.resize(L);
    }
    if (static_cast<int>(h.size()) < L - 1)
        throw RangeError("layer recursion: fewer thicknesses than layers");
    const double l2 = lambda * lambda;
    const double wm = omega * Mu0;
    // A layer of its upper neighbour's resistivity (the sub-layers of one host layer) has its u.
    for (int j = 0; j < L; ++j)
        s.u[j] = j > 0 && rho[j] == rho[j - 1] ? s.u[j - 1] : layerWavenumber(l2, wm, rho[j]);
    s.R[L - 1] = MakeComplex(1.0, 0.0);
    for (int j = L - 1; j >= 2; --j) {
        const complex q = ComplexDiv(s.u[j - 1], s.u[j]);
        const complex ex = HostExp(RealTimesComplex(-2.0 * h[j - 1], s.u[j - 1]));
        if constexpr (keep) {
            s.Q[j] = q;
            s.E[j] = ex;
        }
        s.R[j - 1] = recursionStep(q, s.R[j], ex);
    }
    return L;
}

inline int layerRecursion(const arofdoubleM &rho, const arofdoubleM &h, double lambda, double omega,
                          RecursionScratch &s)
{
    return layerRecursionOf<false>(rho, h, lambda, omega, s);
}

// The same, keeping each step's quotient and factor for changedLayerTop.
inline int layerRecursionKept(const arofdoubleM &rho, const arofdoubleM &h, double lambda, double omega,
                              RecursionScratch &s)
{
    return layerRecursionOf<true>(rho, h, lambda, omega, s);
}

// u_1 and R_1 of the stack of the last layerRecursionKept (L layers, thicknesses h, at l2 =
// lambda^2 and wm = omega mu0) with layer p (1 <= p < L) of resistivity rho instead: the values
// below p are the stack's, so only the steps from p up are taken again, each as
// layerRecursion takes it (the same bits as a layerRecursion of the changed stack).
inline void changedLayerTop(const RecursionScratch &s, int L, const arofdoubleM &h, double l2, double wm,
                            int p, double rho, complex &u1, complex &R1)
{
    const complex up = layerWavenumber(l2, wm, rho);
    complex R = p == L - 1 ? MakeComplex(1.0, 0.0)
                           : recursionStep(ComplexDiv(up, s.u[p + 1]), s.R[p + 1],
                                           HostExp(RealTimesComplex(-2.0 * h[p], up)));
    if (p >= 2)
        R = recursionStep(ComplexDiv(s.u[p - 1], up), R, s.E[p]);
    for (int j = p - 1; j >= 2; --j)
        R = recursionStep(s.Q[j], R, s.E[j]);
    u1 = p == 1 ? up : s.u[1];
    R1 = R;
}

// The same for the engine's current layer stack.
inline int layerRecursion(const BornEngine &e, double lambda, double omega, RecursionScratch &s)
{
    return layerRecursion(e.LayerResistivities, e.LayerThicknesses, lambda, omega, s);
}

} // namespace born
