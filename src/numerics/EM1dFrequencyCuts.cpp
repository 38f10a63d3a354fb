/*
 * Builds wavenumber tail corrections for the frequency-domain Hankel sums at index 6.
 * FrequencyCut::Start checks the layering and clamps a window [begin, end) of the engine's
 * wavenumbers that both tails share. QuasiStaticTails::Prepare stores, per receiver, suffix sums
 * over the window of filter-weighted kernel terms in omega and omega^3, and its Add scales them by
 * one frequency's omega to add the part of the window from a cut up to hi. LowEndTails::Prepare
 * stores prefix sums of wavenumber moments and batches the recursions at three small wavenumbers
 * per frequency. Its Add fits a series in lambda to the kernel to add the part from lo up to a
 * cut. Prepare has to run before Add on the same workspace, and derivatives by each layer's
 * resistivity and thickness follow the same paths.
 */
#include "numerics/EM1dFrequencyCuts.h"

#include "numerics/ComplexMath.h"
#include "numerics/EM1dKernels.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace em1d
{

// Returns false for a factor that is not positive (NaN included), no layers, fewer than n-1
// thicknesses, an empty window, or any resistivity that is not positive and finite. begin = -3 and
// end = 500 over 200 wavenumbers clamp to [0, 200).
bool FrequencyCut::Start(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                         const arofdoubleM &h, int begin, int end, double factor)
{
    factor_ = factor;
    const arofdoubleM &lambda = engine.Wavenumbers;
    nk_ = static_cast<int>(lambda.size());
    begin_ = std::clamp(begin, 0, nk_);
    end_ = std::clamp(end, begin_, nk_);
    n_ = rho.size();
    receivers_ = setup.Receivers.size();
    if (!(factor_ > 0.0) || n_ == 0 || h.size() + 1 < n_ || begin_ >= end_)
        return false;
    for (double r : rho)
        if (!(r > 0.0 && r < std::numeric_limits<double>::infinity()))
            return false;
    // rho_ and lambda_ point into the caller's vectors, which have to stay alive and unresized
    // until Add has run.
    rho_ = rho.data();
    lambda_ = lambda.data();
    return true;
}

bool QuasiStaticTails::Prepare(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                               const arofdoubleM &h, int begin, int end, bool withDerivatives,
                               KernelWorkspace &ws, int slot)
{
    // The slot selects the workspace table that this object's Add and depthFactors read later.
    table_ = slot;
    if (!Start(engine, setup, rho, h, begin, end, ws.QuasiStaticCut))
        return false;
    // A layer without thickness changes nothing: it takes no part in the least resistivity.
    rhoMin_ = std::numeric_limits<double>::infinity();
    // Only layers with a nonzero thickness, plus the basement, take part in rhoMin_.
    for (std::size_t j = 0; j < n_; ++j)
        if (j + 1 == n_ || h[j] != 0.0)
            rhoMin_ = std::min(rhoMin_, rho[j]);
    const arofdoubleM &lambda = engine.Wavenumbers;
    const std::size_t width = static_cast<std::size_t>(nk_ + 1);
    // Per receiver, for the terms in omega and in omega^3: the value's sums, then each layer's
    // resistivity and thickness sums; then the scratch of one wavenumber (e_i, D_i, and the
    // omega^3 coefficients of the value and its derivatives).
    KernelWorkspace::QuasiStaticTable &own = ws.QuasiStatic[table_];
    // Each receiver gets 4n rows of width nk+1: 2n rows for the omega terms (value, n
    // resistivities, n-1 thicknesses, with one row unused), then the same 2n rows for omega^3.
    // After them come 4n scratch doubles for e, d and a3. With n = 3, two receivers and nk = 100,
    // that is 2·12·101 + 12 = 2436.
    own.Sums.assign(receivers_ * 4 * n_ * width + 4 * n_, 0.0);
    double *table = own.Sums.data();
    double *e = table + receivers_ * 4 * n_ * width;
    double *d = e + n_;
    double *a3 = d + n_; // [0] the value's, [1 + j] by rho_j, [1 + n + j] by h_j
    RecursionInput in;
    in.LayerCount = static_cast<int>(n_);
    in.Resistivity = rho.data();
    in.Thickness = h.data();
    in.WithDerivatives = withDerivatives;
    RecursionBuffers &rec = ws.Recursion;
    rec.Resize(static_cast<int>(n_), nk_, withDerivatives);
    const auto stride = static_cast<std::size_t>(rec.Stride());
    for (std::size_t i = 0; i < n_; ++i)
        d[i] = i == 0 ? 1.0 / rho[0] : 1.0 / rho[i] - 1.0 / rho[i - 1];
    const double hs = setup.SourceHeight, hr = setup.ReceiverHeight;
    const bool raised = hs > 0.0 || hr > 0.0;
    // The recursion of every wavenumber of the window at its own reference frequency (below), in
    // one block.
    own.Omega.resize(static_cast<std::size_t>(nk_));
    for (int k = begin_; k < end_; ++k) {
        const double l = lambda[static_cast<std::size_t>(k)];
        own.Omega[static_cast<std::size_t>(k)] = ReferenceRatio * l * l * rhoMin_ / mu0;
    }
    in.OmegaPerWavenumber = own.Omega.data();
    LayerRecursionBlock(in, lambda.data(), begin_, end_, rec);
    // Factors exp(-2 lambda z_i) for each window wavenumber and layer top, reused while the
    // thicknesses and wavenumbers match.
    const double *depthFactors = this->depthFactors(lambda, h, ws);
    // The loop descends so that each suffix sum reads entry kk+1, already finished. At end_-1 that
    // entry is the zero left by assign, so entry k holds the sum over [k, end_).
    for (int k = end_ - 1; k >= begin_; --k) {
        const auto kk = static_cast<std::size_t>(k);
        const double l = lambda[kk];
        std::copy_n(depthFactors + static_cast<std::size_t>(k - begin_) * n_, n_, e);
        // g layer by layer, so that a layer without thickness adds an exact zero.
        double g = 0.0;
        for (std::size_t j = 0; j < n_; ++j)
            g += (e[j] - (j + 1 < n_ ? e[j + 1] : 0.0)) / rho[j];
        double hfac = 1.0; // as SumKernels forms it
        if (raised) {
            const double a = -l * (hs + hr);
            // A raised source or receiver weighs each wavenumber by exp(-lambda(hs + hr)).
            hfac = PortableExp(a < 0.0 ? -std::min(-a, 5000.0) : std::min(a, 5000.0));
        }
        // The omega^3 terms of Im r_TE and of its derivatives, from the recursion at the frequency
        // where kappa_max / lambda^2 = ReferenceRatio, less the omega terms known in closed form:
        // what is left is the omega^3 coefficient to within ReferenceRatio^2, and the recursion's
        // rounding (1e-16 of lambda in Y0) costs it about 1e-16 / ReferenceRatio^3 of itself.
        const double omega = ReferenceRatio * l * l * rhoMin_ / mu0;
        const double wmu = omega * mu0, cube = omega * omega * omega;
        const double yr = rec.yRe[kk], yi = rec.yIm[kk];
        const double vr = l + yr, vi = yi, v2 = vr * vr + vi * vi; // lambda + Y0
        const double rIm = ((-yi) * vr - (l - yr) * vi) / v2;      // Im (lambda - Y0) / (lambda + Y0)
        const double first = wmu / (4.0 * l * l);                  // Im r_TE's omega term is -first g
        a3[0] = (rIm + first * g) / cube;
        if (withDerivatives) {
            // dr/dp = -2 lambda / (lambda + Y0)^2 dY0/dp.
            const double qr = -2.0 * l * (vr * vr - vi * vi) / (v2 * v2);
            const double qi = -2.0 * l * (-2.0 * vr * vi) / (v2 * v2);
            double below = 0.0;
            // j descends so that below already holds the interfaces under layer j when its
            // thickness slope is formed.
            for (std::size_t j = n_; j-- > 0;) {
                const std::size_t at = j * stride + kk;
                const double dIm = qr * rec.teRhoIm[at] + qi * rec.teRhoRe[at];
                const double next = j + 1 < n_ ? e[j + 1] : 0.0;
                // The omega term -first·g depends on rho_j through (e_j - e_{j+1})/rho_j, whose
                // slope is subtracted here.
                a3[1 + j] = (dIm - first * (e[j] - next) / (rho[j] * rho[j])) / cube;
                if (j + 1 < n_) {
                    below += d[j + 1] * e[j + 1];
                    const double hIm = qr * rec.teHIm[at] + qi * rec.teHRe[at];
                    a3[1 + n_ + j] = (hIm - first * 2.0 * l * below) / cube;
                }
            }
        }
        for (std::size_t r = 0; r < receivers_; ++r) {
            const arofdoubleM &f =
                engine.LoopFilters.at(static_cast<std::size_t>(setup.Receivers[r].LoopFilterIndex)).Weights;
            // at() throws if a receiver's LoopFilterIndex names no loop filter.
            const double w = f.at(kk) * hfac;
            double *row = table + r * 4 * n_ * width;
            double *row3 = row + 2 * n_ * width;
            // Each stored term is 0.5·w·lambda·(kernel coefficient): g/l carries the omega term
            // with -first folded into Add's c, and a3 the omega^3 term.
            row[kk] = row[kk + 1] + w * g / l;
            row3[kk] = row3[kk + 1] + 0.5 * w * l * a3[0];
            if (!withDerivatives)
                continue;
            // Resistivity sums of layer j (rows 1..n), thickness sums of layer j (rows n+1..2n-1).
            double below = 0.0; // sum over the interfaces below layer j of D_i e_i
            for (std::size_t j = n_; j-- > 0;) {
                double *rr = row + (1 + j) * width;
                double *rr3 = row3 + (1 + j) * width;
                const double next = j + 1 < n_ ? e[j + 1] : 0.0;
                rr[kk] = rr[kk + 1] + w * (e[j] - next) / l;
                rr3[kk] = rr3[kk + 1] + 0.5 * w * l * a3[1 + j];
                if (j + 1 < n_) {
                    below += d[j + 1] * e[j + 1];
                    double *hh = row + (1 + n_ + j) * width;
                    double *hh3 = row3 + (1 + n_ + j) * width;
                    hh[kk] = hh[kk + 1] + w * below;
                    hh3[kk] = hh3[kk + 1] + 0.5 * w * l * a3[1 + n_ + j];
                }
            }
        }
    }
    return true;
}

void QuasiStaticTails::Add(double omega, int cut, int hi, bool withDerivatives, const KernelWorkspace &ws,
                           ararofcomplexM &sums, arararofcomplexM &resistivitySums,
                           arararofcomplexM &thicknessSums) const
{
    // An empty range [cut, hi) adds nothing.
    if (cut >= hi)
        return;
    const std::size_t width = static_cast<std::size_t>(nk_ + 1), kc = static_cast<std::size_t>(cut);
    const auto kh = static_cast<std::size_t>(hi);
    auto part = [&](const double *table, std::size_t row) {
        // Difference of suffix sums, that is the sum over [cut, hi).
        return table[row * width + kc] - table[row * width + kh];
    };
    // c = omega·mu0/8 rebuilds the omega term: 0.5·w·l·(-omega·mu0·g/(4l²)) = -c·w·g/l.
    const double c = omega * mu0 / 8.0, cube = omega * omega * omega;
    for (std::size_t r = 0; r < receivers_; ++r) {
        const double *row = ws.QuasiStatic[table_].Sums.data() + r * 4 * n_ * width;
        const double *row3 = row + 2 * n_ * width;
        // Only the imaginary part of sums[6] gets this tail.
        sums[6][r].im += cube * part(row3, 0) - c * part(row, 0);
        if (!withDerivatives)
            continue;
        for (std::size_t j = 0; j < n_; ++j) {
            resistivitySums[j][6][r].im +=
                cube * part(row3, 1 + j) + c / (rho_[j] * rho_[j]) * part(row, 1 + j);
            if (j + 1 < n_)
                thicknessSums[j][6][r].im += cube * part(row3, 1 + n_ + j) + 2.0 * c * part(row, 1 + n_ + j);
        }
    }
}

const double *QuasiStaticTails::depthFactors(const arofdoubleM &lambda, const arofdoubleM &h,
                                             KernelWorkspace &ws) const
{
    // Only the first n-1 thicknesses enter the depths and the cache key.
    const auto first = lambda.begin() + begin_, last = lambda.begin() + end_;
    const auto layers = h.begin() + static_cast<std::ptrdiff_t>(n_ - 1);
    KernelWorkspace::QuasiStaticTable &own = ws.QuasiStatic[table_];
    arofdoubleM &table = own.DepthFactors;
    // Reuses the table when its size, the thicknesses and the window wavenumbers all match the
    // previous call.
    if (table.size() == static_cast<std::size_t>(end_ - begin_) * n_ &&
        std::equal(h.begin(), layers, own.DepthThicknesses.begin(), own.DepthThicknesses.end()) &&
        std::equal(first, last, own.DepthWavenumbers.begin(), own.DepthWavenumbers.end()))
        return table.data();
    table.resize(static_cast<std::size_t>(end_ - begin_) * n_);
    for (int k = begin_; k < end_; ++k) {
        const double l = lambda[static_cast<std::size_t>(k)];
        double *e = table.data() + static_cast<std::size_t>(k - begin_) * n_;
        double z = 0.0;
        // z is the depth of layer i's top, so l = 0.01 and z = 10 give e = exp(-0.2), about 0.819.
        for (std::size_t i = 0; i < n_; ++i) {
            if (i > 0)
                z += h[i - 1];
            const double a = -2.0 * l * z;
            // Exponents below -745 underflow in double precision, so the factor is set to exactly
            // zero.
            e[i] = a < -745.0 ? 0.0 : PortableExp(a);
        }
    }
    own.DepthThicknesses.assign(h.begin(), layers);
    own.DepthWavenumbers.assign(first, last);
    return table.data();
}

bool LowEndTails::Prepare(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                          const arofdoubleM &h, int begin, int end, bool withDerivatives, KernelWorkspace &ws,
                          const arofdoubleM &frequencies, const std::vector<char> *keep)
{
    if (!Start(engine, setup, rho, h, begin, end, ws.LowEndCut))
        return false;
    // rhoMax_ sets the scale of the three sample wavenumbers through ref.
    rhoMax_ = *std::max_element(rho.begin(), rho.end());
    h_ = h.data();
    ws.LowEndSlot.assign(frequencies.size(), -1);
    ws.LowEndAt.clear();
    ws.LowEndOmega.clear();
    // Entry 0 is skipped. A frequency gets a slot only if it is kept and its Cut lies above
    // begin_, and each slot takes three consecutive wavenumbers 0, ref and 2·ref. Frequency
    // entries are used directly as omega.
    for (std::size_t i = 1; i < frequencies.size(); ++i) {
        const double omega = frequencies[i];
        if ((keep && !(*keep)[i]) || Cut(omega, begin_, end_) <= begin_)
            continue;
        ws.LowEndSlot[i] = static_cast<int>(ws.LowEndAt.size() / 3);
        const double ref = ReferenceRatio * std::sqrt(omega * mu0 / rhoMax_);
        for (const double at : {0.0, ref, 2.0 * ref}) {
            ws.LowEndAt.push_back(at);
            ws.LowEndOmega.push_back(omega);
        }
    }
    // One block recursion covers every slotted frequency, each sample with its own omega.
    if (!ws.LowEndAt.empty()) {
        RecursionInput in;
        in.LayerCount = static_cast<int>(n_);
        in.Resistivity = rho_;
        in.Thickness = h_;
        in.WithDerivatives = withDerivatives;
        in.OmegaPerWavenumber = ws.LowEndOmega.data();
        const int count = static_cast<int>(ws.LowEndAt.size());
        ws.LowEndBlock.Resize(static_cast<int>(n_), count, withDerivatives);
        LayerRecursionBlock(in, ws.LowEndAt.data(), 0, count, ws.LowEndBlock);
    }
    const arofdoubleM &lambda = engine.Wavenumbers;
    const std::size_t width = static_cast<std::size_t>(nk_ + 1);
    // Moment n at index k+1 is the prefix sum of w·lambda^(n+1) over [begin_, k], so entry begin_
    // stays zero.
    ws.LowEndSums.assign(receivers_ * Moments * width, 0.0);
    // Holds the fallback recursion that Add forms when a frequency has no slot.
    ws.LowEndRecursion.Resize(static_cast<int>(n_), 3, withDerivatives);
    const double hs = setup.SourceHeight, hr = setup.ReceiverHeight;
    const bool raised = hs > 0.0 || hr > 0.0;
    for (std::size_t r = 0; r < receivers_; ++r) {
        const arofdoubleM &f =
            engine.LoopFilters.at(static_cast<std::size_t>(setup.Receivers[r].LoopFilterIndex)).Weights;
        double *m = ws.LowEndSums.data() + r * Moments * width;
        for (int k = begin_; k < end_; ++k) {
            const auto kk = static_cast<std::size_t>(k);
            const double l = lambda[kk];
            double hfac = 1.0; // as SumKernels forms it
            if (raised) {
                const double a = -l * (hs + hr);
                hfac = PortableExp(a < 0.0 ? -std::min(-a, 5000.0) : std::min(a, 5000.0));
            }
            double w = f.at(kk) * hfac;
            for (std::size_t n = 0; n < Moments; ++n) {
                w *= l;
                m[n * width + kk + 1] = m[n * width + kk] + w;
            }
        }
    }
    return true;
}

void LowEndTails::Add(std::size_t frequency, double omega, int lo, int cut, bool withDerivatives,
                      KernelWorkspace &ws, ararofcomplexM &sums, arararofcomplexM &resistivitySums,
                      arararofcomplexM &thicknessSums) const
{
    // An empty range [lo, cut) adds nothing.
    if (cut <= lo)
        return;
    RecursionInput in;
    in.LayerCount = static_cast<int>(n_);
    in.Resistivity = rho_;
    in.Thickness = h_;
    in.Omega = omega;
    in.WithDerivatives = withDerivatives;
    const double ref = ReferenceRatio * std::sqrt(omega * mu0 / rhoMax_);
    // The three recursions from Prepare's block, or formed here.
    const int slot = frequency < ws.LowEndSlot.size() ? ws.LowEndSlot[frequency] : -1;
    // The batched recursion is used only if Prepare gave this frequency a slot with the same
    // omega; otherwise the three samples are computed here.
    const bool formed = slot >= 0 && ws.LowEndOmega[3 * static_cast<std::size_t>(slot)] == omega;
    const RecursionBuffers &rec = formed ? ws.LowEndBlock : ws.LowEndRecursion;
    const int k0 = formed ? 3 * slot : 0;
    if (!formed) {
        const double at[3] = {0.0, ref, 2.0 * ref};
        LayerRecursionBlock(in, at, 0, 3, ws.LowEndRecursion);
    }
    const Series value =
        series(rec.TopAdmittance(k0), rec.TopAdmittance(k0 + 1), rec.TopAdmittance(k0 + 2), ref);
    const std::size_t width = static_cast<std::size_t>(nk_ + 1), kl = static_cast<std::size_t>(lo);
    const auto kc = static_cast<std::size_t>(cut);
    // 0.5 M_n over [lo, cut) of receiver r.
    auto moments = [&](std::size_t r, double *part) {
        const double *m = ws.LowEndSums.data() + r * Moments * width;
        for (std::size_t n = 0; n < Moments; ++n)
            part[n] = 0.5 * (m[n * width + kc] - m[n * width + kl]);
    };
    double part[Moments];
    for (std::size_t r = 0; r < receivers_; ++r) {
        moments(r, part);
        complex &s = sums[6][r];
        // The tail kernel is taken as -1 + sum of c[n]·lambda^(n+1): part[0] carries the -1, and
        // weigh adds the series.
        s.re -= part[0];
        const complex v = weigh(value.c, part);
        s.re += v.re;
        s.im += v.im;
    }
    if (!withDerivatives)
        return;
    // The series' slope by one parameter, from Y0's derivative at the three wavenumbers: the
    // same for every receiver, each of which weighs it by its own moments.
    complex slope[6];
    auto add = [&](arofcomplexM &to) {
        for (std::size_t r = 0; r < receivers_; ++r) {
            moments(r, part);
            const complex d = weigh(slope, part);
            to[r].re += d.re;
            to[r].im += d.im;
        }
    };
    for (std::size_t j = 0; j < n_; ++j) {
        const auto layer = static_cast<int>(j);
        slopes(value, rec.TEByResistivity(layer, k0), rec.TEByResistivity(layer, k0 + 1),
               rec.TEByResistivity(layer, k0 + 2), slope);
        add(resistivitySums[j][6]);
        if (j + 1 < n_) {
            slopes(value, rec.TEByThickness(layer, k0), rec.TEByThickness(layer, k0 + 1),
                   rec.TEByThickness(layer, k0 + 2), slope);
            add(thicknessSums[j][6]);
        }
    }
}

// Pairs c[n] with part[n+1], the moment of lambda^(n+2), which is the series term
// c[n]·lambda^(n+1) weighted by 0.5·w·lambda.
complex LowEndTails::weigh(const complex *c, const double *part)
{
    complex out{0.0, 0.0};
    for (std::size_t n = 0; n < 6; ++n) {
        out.re += c[n].re * part[n + 1];
        out.im += c[n].im * part[n + 1];
    }
    return out;
}

// Fits Y0 ≈ y + y1·s + y2·s² in s = lambda² from the samples at s = 0, ref² and 4·ref². If Y0 = y
// + 3s exactly, then da = db = 3, which gives y2 = 0 and y1 = 3. The coefficients c[0..5] are
// those of lambda^1..lambda^6 in 2·lambda/(lambda + Y0), from expanding a/(1 + a·lambda +
// p·lambda² + q·lambda⁴) with a = 1/y.
LowEndTails::Series LowEndTails::series(complex y, complex ya, complex yb, double ref)
{
    Series s;
    s.sa = ref * ref;
    s.sb = 4.0 * ref * ref;
    const complex da = RealTimesComplex(1.0 / s.sa, ComplexSub(ya, y));
    const complex db = RealTimesComplex(1.0 / s.sb, ComplexSub(yb, y));
    s.y2 = RealTimesComplex(1.0 / (s.sb - s.sa), ComplexSub(db, da));
    s.y1 = ComplexSub(da, RealTimesComplex(s.sa, s.y2));
    s.a = RealDivComplex(1.0, y);
    s.p = ComplexMul(s.y1, s.a);
    s.q = ComplexMul(s.y2, s.a);
    s.b = RealTimesComplex(-1.0, ComplexMul(s.p, s.a));
    s.pq = ComplexSub(ComplexMul(s.p, s.p), s.q);
    s.d = ComplexMul(s.pq, s.a);
    s.a2 = ComplexMul(s.a, s.a);
    s.a3 = ComplexMul(s.a2, s.a);
    s.a4 = ComplexMul(s.a3, s.a);
    s.c[0] = RealTimesComplex(2.0, s.a);
    s.c[1] = RealTimesComplex(-2.0, s.a2);
    s.c[2] = RealTimesComplex(2.0, ComplexAdd(s.b, s.a3));
    s.c[3] = RealTimesComplex(-2.0, ComplexAdd(RealTimesComplex(2.0, ComplexMul(s.a, s.b)), s.a4));
    s.c[4] = RealTimesComplex(2.0, ComplexAdd(ComplexAdd(s.d, RealTimesComplex(3.0, ComplexMul(s.a2, s.b))),
                                              ComplexMul(s.a4, s.a)));
    s.c[5] = RealTimesComplex(
        -2.0,
        ComplexAdd(ComplexAdd(ComplexAdd(ComplexMul(s.b, s.b), RealTimesComplex(2.0, ComplexMul(s.a, s.d))),
                              RealTimesComplex(4.0, ComplexMul(s.a3, s.b))),
                   ComplexMul(s.a3, s.a3)));
    return s;
}

// Differentiates each quantity of series by one parameter with the product rule, starting from a'
// = -a²·dy, so out[n] is the slope of c[n].
void LowEndTails::slopes(const Series &s, complex dy, complex dya, complex dyb, complex *out)
{
    // d(u v) from the values and derivatives of u and v.
    auto product = [](complex u, complex du, complex v, complex dv) {
        return ComplexAdd(ComplexMul(du, v), ComplexMul(u, dv));
    };
    const complex da = RealTimesComplex(1.0 / s.sa, ComplexSub(dya, dy));
    const complex db = RealTimesComplex(1.0 / s.sb, ComplexSub(dyb, dy));
    const complex y2 = RealTimesComplex(1.0 / (s.sb - s.sa), ComplexSub(db, da));
    const complex y1 = ComplexSub(da, RealTimesComplex(s.sa, y2));
    const complex a = ComplexNeg(ComplexMul(s.a2, dy));
    const complex p = product(s.y1, y1, s.a, a);
    const complex q = product(s.y2, y2, s.a, a);
    const complex b = RealTimesComplex(-1.0, product(s.p, p, s.a, a));
    const complex pq = ComplexSub(product(s.p, p, s.p, p), q);
    const complex d = product(s.pq, pq, s.a, a);
    const complex a2 = product(s.a, a, s.a, a);
    const complex a3 = product(s.a2, a2, s.a, a);
    const complex a4 = product(s.a3, a3, s.a, a);
    out[0] = RealTimesComplex(2.0, a);
    out[1] = RealTimesComplex(-2.0, a2);
    out[2] = RealTimesComplex(2.0, ComplexAdd(b, a3));
    out[3] = RealTimesComplex(-2.0, ComplexAdd(RealTimesComplex(2.0, product(s.a, a, s.b, b)), a4));
    out[4] = RealTimesComplex(2.0, ComplexAdd(ComplexAdd(d, RealTimesComplex(3.0, product(s.a2, a2, s.b, b))),
                                              product(s.a4, a4, s.a, a)));
    out[5] = RealTimesComplex(
        -2.0, ComplexAdd(ComplexAdd(ComplexAdd(product(s.b, b, s.b, b),
                                               RealTimesComplex(2.0, product(s.a, a, s.d, d))),
                                    RealTimesComplex(4.0, product(s.a3, a3, s.b, b))),
                         product(s.a3, a3, s.a3, a3)));
}

} // namespace em1d
