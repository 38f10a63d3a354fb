#pragma once
// The frequency cuts of a sounding's kernels: above each frequency's skin depth the quasi-static form
// of r_TE and below it r_TE's series in the wavenumber, each summed over the window's wavenumbers once
// per sounding and read at every frequency's cut, in place of the kernels there.
#include "numerics/EM1d.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace em1d
{

struct KernelWorkspace;

// What both cuts of a sounding's frequencies (QuasiStaticTails above each frequency's skin depth,
// LowEndTails below it) take from the sounding: the window's wavenumbers and the layers. False where
// no frequency is cut: the cut turned off, or a model without positive finite resistivities.
class FrequencyCut
{
  protected:
    bool Start(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho, const arofdoubleM &h,
               int begin, int end, double factor);

    // The first index of the wavenumber grid whose wavenumber is not below x (the grid's size where
    // there is none), as std::lower_bound finds it: walked to from the last answer, as a sounding's
    // frequencies come in order and move their cuts by a wavenumber or two.
    int firstNotBelow(double x) const;

    double factor_ = 0.0;
    const double *rho_ = nullptr, *lambda_ = nullptr;
    mutable int hint_ = 0;
    int nk_ = 0, begin_ = 0, end_ = 0;
    std::size_t n_ = 0, receivers_ = 0;
};

// Above a wavenumber lambda large against every layer's |k_j| (k_j^2 = i kappa_j, kappa_j = omega mu0 /
// rho_j), d = Y0 - lambda solves d' = 2 lambda d + d^2 - i kappa(z) to first order in kappa / lambda^2 as
// d = i int kappa(s) e^(-2 lambda s) ds = i omega mu0 g(lambda) / (2 lambda), g = sum_i D_i e^(-2 lambda z_i)
// over the surface (z_0 = 0, D_0 = 1 / rho_0) and the interfaces (D_i = 1 / rho_i - 1 / rho_(i-1)). So
// r_TE = -d / (2 lambda + d) = -i omega mu0 g / (4 lambda^2), and row 6's term f S lambda (S = r_TE / 2 x
// the height factor) is -i omega mu0 / 8 x f hfac g / lambda. r_TE is a series in i omega with real
// coefficients (the recursion is real in u^2 = lambda^2 + i omega mu0 / rho), so its next term is real
// (omega^2, which the time transform does not read) and the one after imaginary, omega^3 a3(lambda):
// (kappa / lambda^2)^2 of the first. Left out, that term's sum above a cut that moves with omega in
// steps of the grid is a ripple over the frequencies that the transforms' cancellation (their terms
// reach 1e8 times a gate's value) makes 1e-2 of a gate at a cut of 8 |k| and 3e-5 at 300 |k|; so
// a3 is taken too, from the recursion at one frequency per wavenumber, and the remainder is of the
// order (kappa / lambda^2)^4. Both terms' sums over the wavenumbers above a frequency's cut do not
// depend on omega: they are formed once per sounding, cumulative from the window's end, and read at
// each frequency's cut, so that the part taken in closed form keeps its exact dependence on omega
// (the omega term's transform vanishes at every gate; dropping it instead would leave a step at
// each frequency's cut). The derivatives of the omega term follow from g: dg/drho_j = -(e_j -
// e_(j+1)) / rho_j^2 and dg/dh_j = -2 lambda sum_(i>j) D_i e_i; those of a3 from the recursion's.
class QuasiStaticTails : FrequencyCut
{
  public:
    // False where no frequency is cut: the cut turned off, or a model without positive resistivities.
    // slot: the workspace's table of that index (KernelWorkspace::QuasiStatic).
    bool Prepare(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                 const arofdoubleM &h, int begin, int end, bool withDerivatives, KernelWorkspace &ws,
                 int slot = 0);

    // The first wavenumber index of the quasi-static part at omega of the wavenumbers [lo, hi): hi
    // where there is none, or where hi lies beyond the sounding's window.
    int Cut(double omega, int lo, int hi) const;

    // Adds the quasi-static part of the wavenumbers [cut, hi) to row 6's sums (and their derivatives
    // by every layer's resistivity and thickness).
    void Add(double omega, int cut, int hi, bool withDerivatives, const KernelWorkspace &ws,
             ararofcomplexM &sums, arararofcomplexM &resistivitySums, arararofcomplexM &thicknessSums) const;

  private:
    // e^(-2 lambda z_i) at the top of every layer i, per wavenumber of the window ([k - begin] rows of
    // n): formed again only where the thicknesses or the window's wavenumbers differ from the last.
    const double *depthFactors(const arofdoubleM &lambda, const arofdoubleM &h, KernelWorkspace &ws) const;

    static constexpr double ReferenceRatio = 1e-3;
    double rhoMin_ = 0.0;
    int table_ = 0;
};

// Far below every layer's |k_j| (k_j^2 = i omega mu0 / rho_j), the recursion's Y0 depends on lambda only
// through u_j^2 = lambda^2 + k_j^2: Y0 = Y + Y1 lambda^2 + Y2 lambda^4 + O(lambda^6), Y its value at
// lambda = 0 (the surface impedance is i omega mu0 / Y). With p = Y1 / Y, q = Y2 / Y, x = lambda / Y0 =
// a lambda + b lambda^3 + d lambda^5 + O(lambda^7), a = 1 / Y, b = -p a, d = (p^2 - q) a, and
// r_TE = (lambda - Y0) / (lambda + Y0) = -(1 - x) / (1 + x) = -1 + 2x - 2x^2 + ... - 2x^6 + O(x^7)
// = -1 + sum_n c_n lambda^n (n = 1..6), to O((lambda / |k|_min)^7). Y comes from the recursion at
// lambda = 0, Y1 and Y2 from it at ReferenceRatio |k|_min and twice that (Y1 to ReferenceRatio^4 of
// itself, Y2 to ReferenceRatio^2; the rounding of Y0 costs Y2 1e-16 / ReferenceRatio^4 of itself), and
// the derivatives by each layer's resistivity and thickness the same way from the recursion's dY0 / dp.
// Row 6's terms 0.5 f hfac lambda r_TE below a frequency's cut are then -0.5 M1 + 0.5 sum_n c_n M_(n+1),
// M_n the sums of f hfac lambda^n, which do not depend on omega: formed once per sounding, cumulative
// from the window's begin, and read at each frequency's cut. The cut moves with omega in steps of the
// grid, so what the series leaves out is a ripple over the frequencies that the transforms amplify:
// with c1 and c2 alone, a cut at |k|_min / 1000 still moved gates by 1e-4, with the terms to lambda^4
// one at |k|_min / 100 by 4.6e-6; hence the terms to lambda^6.
class LowEndTails : FrequencyCut
{
  public:
    // False where no frequency is cut: the cut turned off, or a model without positive resistivities.
    // The recursions that Add takes at a frequency (lambda = 0, ref and 2 ref) are formed here for
    // every frequency of the list whose cut lies above the window's begin (and that keep, when given,
    // keeps), in one block with a frequency per wavenumber; Add forms any other where it needs it.
    bool Prepare(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                 const arofdoubleM &h, int begin, int end, bool withDerivatives, KernelWorkspace &ws,
                 const arofdoubleM &frequencies, const std::vector<char> *keep);

    // The first wavenumber index of [lo, hi) that is evaluated at omega: lo where nothing lies below
    // the cut, or where lo lies outside the sounding's window.
    int Cut(double omega, int lo, int hi) const;

    // Adds the series' part of the wavenumbers [lo, cut) to row 6's sums (and their derivatives by
    // every layer's resistivity and thickness).
    void Add(std::size_t frequency, double omega, int lo, int cut, bool withDerivatives, KernelWorkspace &ws,
             ararofcomplexM &sums, arararofcomplexM &resistivitySums, arararofcomplexM &thicknessSums) const;

  private:
    // sum_n c_n part[n] (part[n] the moment of lambda^(n+1)).
    static complex weigh(const complex *c, const double *part);

    // The c_n (c_1 .. c_6) from Y0 at lambda = 0, ref and 2 ref, with the intermediate values that
    // their derivatives by a parameter take (slopes below), which depend on the frequency alone.
    struct Series {
        complex c[6];
        complex y1, y2, a, p, q, pq, b, d, a2, a3, a4;
        double sa, sb;
    };
    static Series series(complex y, complex ya, complex yb, double ref);

    // The derivatives of the c_n by one parameter, from dY0 by it at lambda = 0, ref and 2 ref: the
    // product rule through series' steps, on its values.
    static void slopes(const Series &s, complex dy, complex dya, complex dyb, complex *out);

    static constexpr std::size_t Moments = 7; // M1 .. M7
    static constexpr double ReferenceRatio = 1e-2;
    double rhoMax_ = 0.0;
    const double *h_ = nullptr;
};

// The cuts are asked twice per frequency of every sounding: inline, so that each stays a few
// comparisons.
inline int FrequencyCut::firstNotBelow(double x) const
{
    int k = std::min(hint_, nk_);
    while (k > 0 && !(lambda_[k - 1] < x))
        --k;
    while (k < nk_ && lambda_[k] < x)
        ++k;
    hint_ = k;
    return k;
}

inline int QuasiStaticTails::Cut(double omega, int lo, int hi) const
{
    if (hi > end_)
        return hi;
    const double from = factor_ * std::sqrt(omega * mu0 / rhoMin_);
    const int first = std::max(lo, begin_);
    if (first >= hi)
        return hi;
    return std::clamp(firstNotBelow(from), first, hi);
}

inline int LowEndTails::Cut(double omega, int lo, int hi) const
{
    if (lo < begin_ || lo >= end_)
        return lo;
    const double below = std::sqrt(omega * mu0 / rhoMax_) / factor_;
    const int last = std::min(hi, end_);
    if (lo >= last)
        return lo;
    return std::clamp(firstNotBelow(below), lo, last);
}

} // namespace em1d
