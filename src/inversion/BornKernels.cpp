// Layered-earth responses of the Born host stack: the host response at the receiver and the
// field amplitudes at every depth sample, transformed to horizontal distance and tabulated as
// splines of ln(distance).
#include "inversion/BornEngine.h"
#include "inversion/BornLayerRecursion.h"
#include "inversion/BornQuadrature.h"
#include "numerics/ComplexMath.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;
// The largest stack the host routines accept; each throws RangeError above it.
constexpr int MaxHostLayers = 1001;

// BuildAkimaSplineInto's coefficients on ascending knots for some of the intervals only: the
// same 80-bit arithmetic, with what hangs on the knots alone taken once, and only the slopes,
// derivatives and values that those intervals' coefficients read.
class KnotSpline
{
  public:
    // Works back from the intervals asked for: interval k needs values and derivatives at knots k
    // and k + 1, an inner derivative needs the slopes and slope changes around it, and each of
    // those needs its values, so Build computes only the flagged entries.
    KnotSpline(const arofdoubleM &knots, int N, const std::vector<char> &intervals) : N_(N), x_(knots)
    {
        // Interval widths with their squares and cubes in long double, taken once per knot set so
        // that each Build only divides.
        h_.assign(N - 1, 0.0L), hh_.assign(N - 1, 0.0L), hhh_.assign(N - 1, 0.0L), span_.assign(N, 0.0L);
        for (int k = 0; k < N - 1; k++) {
            const long double h = (long double)x_[k + 1] - x_[k];
            h_[k] = h;
            hh_[k] = h * h;
            hhh_[k] = h * h * h;
        }
        // The width across two intervals, the denominator of an inner derivative when both Akima
        // weights vanish.
        for (int k = 1; k < N - 1; k++)
            span_[k] = (long double)x_[k + 1] - x_[k - 1];
        std::vector<char> point(N, 0), slope(N, 0), change(N, 0), derivative(N, 0);
        for (int k = 0; k < N - 1; k++)
            if (intervals[k]) {
                intervals_.push_back(k);
                point[k] = point[k + 1] = derivative[k] = derivative[k + 1] = 1;
            }
        for (int j = 0; j < N; j++) {
            if (!derivative[j])
                continue;
            // The first two and last two derivatives come from AkimaEndSlope over the three end
            // knots, so they need those three values and no slopes.
            if (j < 2)
                point[0] = point[1] = point[2] = 1;
            else if (j > N - 3)
                point[N - 3] = point[N - 2] = point[N - 1] = 1;
            else
                slope[j - 1] = slope[j] = change[j - 1] = change[j + 1] = 1;
        }
        // A slope change at j is |s[j] - s[j-1]|, so it flags both slopes.
        for (int j = 1; j < N - 1; j++)
            if (change[j])
                slope[j] = slope[j - 1] = 1;
        // A slope s[j] reads y[j] and y[j+1].
        for (int j = 0; j < N - 1; j++)
            if (slope[j])
                point[j] = point[j + 1] = 1;
        for (int j = 0; j < N; j++) {
            if (point[j])
                points_.push_back(j);
            if (slope[j])
                slopes_.push_back(j);
            if (change[j])
                changes_.push_back(j);
            if (derivative[j])
                derivatives_.push_back(j);
        }
    }
    // The values a table reads: y[k] for k in Points().
    const std::vector<int> &Points() const { return points_; }
    const std::vector<int> &Intervals() const { return intervals_; }
    // The coefficients c0..c3 of each of the intervals at c[4 k..4 k + 3] from the values at the
    // points (y has N entries; the others are not read).
    void Build(const double *y, double *c) const
    {
        // Scratch per thread, so workers may call Build on one spline at once; entries outside the
        // lists keep old values and are never read.
        thread_local std::vector<long double> s, w, d;
        s.resize(N_), w.resize(N_), d.resize(N_);
        const arofdoubleM &x = x_;
        for (int k : slopes_)
            s[k] = ((long double)y[k + 1] - y[k]) / h_[k];
        for (int k : changes_)
            w[k] = std::fabs(s[k] - s[k - 1]);
        // Inner derivatives are Akima's weighted mean. Example: s[k-1] = 1, s[k] = 3, w[k-1] = 0,
        // w[k+1] = 2 give d = (2·1 + 0·3)/2 = 1. When both weights are 0 the mean is weighted by
        // the interval widths instead.
        for (int k : derivatives_) {
            if (k < 2)
                d[k] = AkimaEndSlope(x[0], y[0], x[1], y[1], x[2], y[2], x[k]);
            else if (k > N_ - 3)
                d[k] = AkimaEndSlope(x[N_ - 3], y[N_ - 3], x[N_ - 2], y[N_ - 2], x[N_ - 1], y[N_ - 1], x[k]);
            else if (std::fabs(w[k - 1]) + std::fabs(w[k + 1]) != 0.0L)
                d[k] = (w[k + 1] * s[k - 1] + w[k - 1] * s[k]) / (w[k + 1] + w[k - 1]);
            else
                d[k] = (h_[k] * s[k - 1] + h_[k - 1] * s[k]) / span_[k];
        }
        // A cubic in the offset from knot k: c0 and c1 match the value and derivative at k, and
        // c2, c3 make it reach y[k+1] with derivative d[k+1] at offset h.
        for (int k : intervals_) {
            const long double h = h_[k];
            const long double dy = (long double)y[k + 1] - y[k];
            double *ck = c + 4 * k;
            ck[0] = y[k];
            ck[1] = double(d[k]);
            ck[2] = double((3 * dy - 2 * d[k] * h - d[k + 1] * h) / hh_[k]);
            ck[3] = double((-2 * dy + d[k] * h + d[k + 1] * h) / hhh_[k]);
        }
    }

  private:
    int N_;
    arofdoubleM x_;
    std::vector<long double> h_, hh_, hhh_, span_;
    // Ascending index lists from the constructor: the entries Build computes and the intervals it
    // writes.
    std::vector<int> points_, slopes_, changes_, derivatives_, intervals_;
};

} // namespace

// With z a layer's thickness times u and R its reflection value, the result is (1 - R)/2 e^z + (1
// + R)/2 e^-z, which is 1 at z = 0; KernelSample chains it layer by layer to carry an amplitude
// down.
complex LayerTransfer(complex z, complex R)
{
    const complex ep = HostExp(z);
    const complex em = HostExp(ComplexNeg(z));
    const complex a = RealTimesComplex(0.5, RealMinusComplex(1.0, R));
    const complex b = RealTimesComplex(0.5, RealPlusComplex(1.0, R));
    return ComplexAdd(ComplexMul(a, ep), ComplexMul(b, em));
}

namespace
{

// The host kernel of the survey type at wavenumber lambda from the top layer's values.
complex hostKernel(SurveyType type, double lambda, complex u1, complex R1)
{
    // With r = (lambda R1 - u1)/(lambda R1 + u1), the fractions below rewrite as lambda² r/2 for
    // vertical dipoles, lambda (1 - r)/2 for horizontal dipoles, r/2 for coincident loops and
    // lambda (1 + r)/2 for the rest.
    const complex lR1 = RealTimesComplex(lambda, R1);
    complex K;
    switch (type) {
    case SurveyType::VmdAlongLine:
    case SurveyType::VmdAcrossLine:
        K = RealTimesComplex(lambda * lambda / 2.0, ComplexDiv(ComplexSub(lR1, u1), ComplexAdd(lR1, u1)));
        break;
    case SurveyType::HmdAlongLine:
    case SurveyType::HmdAcrossLine:
        K = ComplexDiv(RealTimesComplex(lambda, u1), ComplexAdd(u1, lR1));
        break;
    case SurveyType::CoincidentLoops:
        K = ComplexDiv(lR1, ComplexAdd(u1, lR1));
        // lambda R1/(u1 + lambda R1) minus 1/2 equals r/2.
        K.re -= 0.5;
        break;
    default:
        K = ComplexDiv(RealTimesComplex(lambda * lambda, R1), ComplexAdd(u1, lR1));
        break;
    }
    return K;
}

void hostResponseFromKernels(const BornEngine &e, const double *kernelRe, const double *kernelIm,
                             complex &result);

// A moving loop's host kernel outside the window of its time-domain line, where r_TE is taken as
// -1 below and 0 above (real values, which no gate sees): the central loop's l (1 + r_TE) / 2, the
// coincident loop's r_TE / 2.
complex hostKernelOutside(SurveyType type, double lambda, bool below)
{
    // These are the kernels at r = -1 below the window and r = 0 above it: -1/2 and 0 for
    // coincident loops, 0 and lambda/2 otherwise.
    if (type == SurveyType::CoincidentLoops)
        return {below ? -0.5 : 0.0, 0.0};
    return {below ? 0.0 : 0.5 * lambda, 0.0};
}

// [begin, end) of the host grid that a moving loop's time-domain line needs for the layers rho (the
// layered-earth engine's rule, over the ground's layers); the whole grid for other lines.
void hostWindow(const BornEngine &e, const arofdoubleM &rho, int n, int &begin, int &end)
{
    // The whole grid unless the line is in the time domain and has its own host grid.
    begin = 0;
    end = n;
    if (e.HostAbscissas.empty() || !e.Line.TimeDomain)
        return;
    double rhoMin = std::numeric_limits<double>::infinity(), rhoMax = 0.0;
    for (double r : rho) {
        // Air layers take no part in the window.
        if (r >= AirResistivity)
            continue;
        // A ground resistivity that is zero, negative or NaN keeps the whole grid.
        if (!(r > 0.0))
            return;
        rhoMin = std::min(rhoMin, r);
        rhoMax = std::max(rhoMax, r);
    }
    const double a = e.Line.ArraySize / 2;
    int b = 0, z = n;
    // The window is used only when WavenumberWindowOf reports one, and it is clamped to the grid's
    // length.
    if (em1d::WavenumberWindowOf(e.HostAbscissas, e.HostWindowSpan, rhoMin, rhoMax, a, a,
                                 e.SurveyType() == SurveyType::CoincidentLoops, b, z)) {
        begin = std::min(b, n);
        end = std::min(z, n);
    }
}

} // namespace

// One JobHostResponse item: it writes only slot k, so items run side by side; the window must be
// set before the job starts, as HostResponse and BuildKernelTables do.
void HostResponseSample(BornEngine &e, int k)
{
    if (static_cast<int>(e.LayerResistivities.size()) > MaxHostLayers)
        throw RangeError("host response: more than 1001 layers");
    const double lambda = e.HostFilterAbscissas()[k];
    if (k < e.HostWindowBegin || k >= e.HostWindowEnd) {
        const complex K = hostKernelOutside(e.SurveyType(), lambda, k < e.HostWindowBegin);
        e.HostKernelRe[k] = K.re;
        e.HostKernelIm[k] = K.im;
        return;
    }
    RecursionScratch &s = RecursionScratch::local();
    // The recursion over the engine's current stack at KernelOmega; the kernel reads only its
    // layer-1 values.
    layerRecursion(e, lambda, e.KernelOmega, s);
    const complex K = hostKernel(e.SurveyType(), lambda, s.u[1], s.R[1]);
    e.HostKernelRe[k] = K.re;
    e.HostKernelIm[k] = K.im;
}

// KernelOmega and the window are set before RunJobs because every item reads them; the kernels are
// summed only after all items end.
void HostResponse(BornEngine &e, complex &result, double omega)
{
    const int n = e.HostFilterLength();
    e.HostKernelRe.assign(n, 0.0);
    e.HostKernelIm.assign(n, 0.0);
    e.KernelOmega = omega;
    hostWindow(e, e.LayerResistivities, n, e.HostWindowBegin, e.HostWindowEnd);
    e.RunJobs(JobHostResponse, n);
    hostResponseFromKernels(e, e.HostKernelRe.data(), e.HostKernelIm.data(), result);
}

// Uses host kernels already filled, by KernelSample when the host shares the kernel grid or by
// BuildKernelTables with host rows, so no recursion runs; kernel buffers shorter than the host
// length throw.
void HostResponseOfKernelTables(BornEngine &e, complex &result)
{
    if (static_cast<int>(e.LayerResistivities.size()) > MaxHostLayers)
        throw RangeError("host response: more than 1001 layers");
    const int n = e.HostFilterLength();
    if (static_cast<int>(e.HostKernelRe.size()) < n || static_cast<int>(e.HostKernelIm.size()) < n)
        throw RangeError("host response: no host kernels of the kernel tables");
    hostResponseFromKernels(e, e.HostKernelRe.data(), e.HostKernelIm.data(), result);
}

// HostResponse for a stack given by resistivities and thicknesses, writing nothing to the engine:
// its kernels go to buffers per thread, so threads may call it at once.
void HostResponseOfLayers(const BornEngine &e, const arofdoubleM &rho, const arofdoubleM &h, double omega,
                          complex &result)
{
    if (static_cast<int>(rho.size()) > MaxHostLayers)
        throw RangeError("host response: more than 1001 layers");
    const int n = e.HostFilterLength();
    const arofdoubleM &abscissas = e.HostFilterAbscissas();
    if (static_cast<int>(abscissas.size()) < n)
        throw RangeError("host response: fewer filter abscissas than the filter length");
    thread_local arofdoubleM kernelRe, kernelIm;
    kernelRe.assign(n, 0.0);
    kernelIm.assign(n, 0.0);
    RecursionScratch &s = RecursionScratch::local();
    const SurveyType type = e.SurveyType();
    int begin = 0, end = n;
    hostWindow(e, rho, n, begin, end);
    for (int k = 0; k < n; ++k) {
        const double lambda = abscissas[k];
        if (k < begin || k >= end) {
            const complex K = hostKernelOutside(type, lambda, k < begin);
            kernelRe[k] = K.re;
            kernelIm[k] = K.im;
            continue;
        }
        layerRecursion(rho, h, lambda, omega, s);
        const complex K = hostKernel(type, lambda, s.u[1], s.R[1]);
        kernelRe[k] = K.re;
        kernelIm[k] = K.im;
    }
    hostResponseFromKernels(e, kernelRe.data(), kernelIm.data(), result);
}

// Responses of stacks that each differ from rho in one layer (result c has layers[c] set to
// values[c]): per wavenumber one kept recursion of rho lets changedLayerTop redo the top for each
// change, instead of a full recursion per change.
void ChangedLayerResponses(const BornEngine &e, const arofdoubleM &rho, const arofdoubleM &h, double omega,
                           const arofintM &layers, const arofdoubleM &values, complex *results)
{
    const int L = static_cast<int>(rho.size());
    if (L > MaxHostLayers)
        throw RangeError("host response: more than 1001 layers");
    const int n = e.HostFilterLength();
    const arofdoubleM &abscissas = e.HostFilterAbscissas();
    if (static_cast<int>(abscissas.size()) < n)
        throw RangeError("host response: fewer filter abscissas than the filter length");
    const int changes = static_cast<int>(layers.size());
    if (static_cast<int>(values.size()) < changes)
        throw RangeError("changed layers: fewer values than layers");
    thread_local arofdoubleM kernelRe, kernelIm, changed;
    thread_local arofintM begins, ends;
    kernelRe.assign(static_cast<std::size_t>(changes) * n, 0.0);
    kernelIm.assign(static_cast<std::size_t>(changes) * n, 0.0);
    begins.resize(changes);
    ends.resize(changes);
    // Each changed stack's window, and the wavenumbers where any of them needs the recursion.
    changed.assign(rho.begin(), rho.end());
    int first = n, last = 0;
    for (int c = 0; c < changes; ++c) {
        const int p = layers[c];
        // Layer 0, the air on top, and indices past the stack throw.
        if (p < 1 || p >= L)
            throw RangeError("changed layers: a layer outside the stack's ground");
        changed[p] = values[c];
        int begin = 0, end = n;
        hostWindow(e, changed, n, begin, end);
        changed[p] = rho[p];
        begins[c] = begin;
        ends[c] = end;
        first = std::min(first, begin);
        last = std::max(last, end);
    }
    RecursionScratch &s = RecursionScratch::local();
    const SurveyType type = e.SurveyType();
    const double wm = omega * Mu0;
    for (int k = 0; k < n; ++k) {
        const double lambda = abscissas[k];
        // The recursion runs only where some change's window needs it; outside every window all
        // changes take constants and s is not read.
        if (k >= first && k < last)
            layerRecursionKept(rho, h, lambda, omega, s);
        for (int c = 0; c < changes; ++c) {
            complex K;
            if (k < begins[c] || k >= ends[c]) {
                K = hostKernelOutside(type, lambda, k < begins[c]);
            } else {
                complex u1, R1;
                changedLayerTop(s, L, h, lambda * lambda, wm, layers[c], values[c], u1, R1);
                K = hostKernel(type, lambda, u1, R1);
            }
            // Kernels stored change by change, n per change.
            kernelRe[static_cast<std::size_t>(c) * n + k] = K.re;
            kernelIm[static_cast<std::size_t>(c) * n + k] = K.im;
        }
    }
    for (int c = 0; c < changes; ++c)
        hostResponseFromKernels(e, kernelRe.data() + static_cast<std::size_t>(c) * n,
                                kernelIm.data() + static_cast<std::size_t>(c) * n, results[c]);
}

namespace
{

// Sums the kernels with the first array filter row, then applies each set-up's terms and its
// scale.
void hostResponseFromKernels(const BornEngine &e, const double *kernelRe, const double *kernelIm,
                             complex &result)
{
    const int n = e.HostFilterLength();
    if (e.ArrayFilter.empty())
        throw RangeError("host response: no array filter");
    const arofdoubleM &W = e.ArrayFilter[0];
    if (static_cast<int>(W.size()) < n)
        throw RangeError("DotProduct: length beyond the arrays");
    const double S = e.Line.ArraySize;
    const SurveyType type = e.SurveyType();
    const SurveySource source = Describe(type).Source;
    if (source == SurveySource::VerticalDipole) {
        result.re = DotProduct(kernelRe, W.data(), n) - 0.5 / (S * S * S);
        result.im = DotProduct(kernelIm, W.data(), n);
    } else {
        // Loops and horizontal dipoles of a time-domain line keep no real part.
        result.re = e.Line.TimeDomain ? 0.0 : DotProduct(kernelRe, W.data(), n);
        result.im = DotProduct(kernelIm, W.data(), n);
    }
    if (source == SurveySource::HorizontalDipole)
        result = RealTimesComplex(1.0 / S, result);
    if (type == SurveyType::HmdAcrossLine) {
        // Dipoles along y separated along y are coaxial: the field has the J0 term of lambda K
        // beside the J1 term of the broadside pair. The free-space part lambda/2 of K is taken
        // analytically (int lambda^2/2 J0(lambda S) = -1/(2 S^3)); the rest decays.
        if (e.ArrayFilter.size() < 2)
            throw RangeError("host response: no J0 row for coaxial dipoles");
        const arofdoubleM &W0 = e.ArrayFilter[1];
        long double re = -0.5L / (static_cast<long double>(S) * S * S), im = 0.0L;
        for (int k = 0; k < n; ++k) {
            const double l = e.FilterAbscissas[k];
            const long double w = static_cast<long double>(W0[k]) * l;
            re += w * (kernelRe[k] - l / 2.0);
            im += w * kernelIm[k];
        }
        // The coaxial response is the J0 sum less the broadside J1 result formed above.
        result = complex{double(re) - result.re, double(im) - result.im};
    }
    // Example with S = 40: 2 pi · 400, about 2513, for coincident loops and 20 for the other
    // loops.
    double f;
    if (IsDipolePair(type))
        f = 1.0 / (2.0 * Pi);
    else if (type == SurveyType::CoincidentLoops)
        f = 2.0 * Pi * (S / 2) * (S / 2);
    else
        f = S / 2;
    result = RealTimesComplex(f, result);
}

} // namespace

// One wavenumber of the kernel grid: the recursion, the amplitude carried down to every layer, and
// f T R written at each depth sample.
void KernelSample(BornEngine &e, int k)
{
    RecursionScratch &s = RecursionScratch::local();
    const double lambda = e.FilterAbscissas[k];
    const int L = layerRecursion(e, lambda, e.KernelOmega, s);
    const auto &h = e.LayerThicknesses;
    const complex u1 = s.u[1];
    // q = lambda R1/u1 gives r = (q - 1)/(q + 1), the same r as hostKernel's, and T1 = (r - 1)
    // lambda/u1.
    const complex q = ComplexDiv(RealTimesComplex(lambda, s.R[1]), u1);
    const complex r = ComplexDiv(ComplexMinusReal(q, 1.0), ComplexPlusReal(q, 1.0));
    s.T[1] = ComplexMul(ComplexMinusReal(r, 1.0), RealDivComplex(lambda, u1));
    // Each layer's amplitude is the one above times its transfer over the layer above's thickness,
    // times the ratio of their u.
    for (int j = 2; j < L; ++j) {
        const complex z = RealTimesComplex(h[j - 1], s.u[j - 1]);
        s.T[j] =
            ComplexMul(ComplexMul(s.T[j - 1], LayerTransfer(z, s.R[j - 1])), ComplexDiv(s.u[j - 1], s.u[j]));
    }
    const SurveyType type = e.SurveyType();
    // The host kernel of the same recursion, for HostResponseOfKernelTables (where the host row
    // shares the grid; BuildKernelTables samples a grid of its own apart).
    if (e.HostAbscissas.empty() && k < static_cast<int>(e.HostKernelRe.size())) {
        const complex K = hostKernel(type, lambda, s.u[1], s.R[1]);
        e.HostKernelRe[k] = K.re;
        e.HostKernelIm[k] = K.im;
    }
    // f is -1/2 for horizontal dipoles and coincident loops, -lambda/2 for the rest.
    const double f =
        (Describe(type).Source == SurveySource::HorizontalDipole || type == SurveyType::CoincidentLoops)
            ? -0.5
            : -lambda / 2.0;
    const auto &layers = e.DepthSampleLayers;
    for (size_t d = 0; d < layers.size(); ++d) {
        const int l = layers[d];
        if (l < 1 || l >= L)
            throw RangeError("kernel sample: depth sample outside the layer stack");
        const complex S = RealTimesComplex(f, ComplexMul(s.T[l], s.R[l]));
        // Writes element k of every sample's row, which is why BuildKernelTables hands out
        // wavenumbers in blocks.
        e.LayerAmplitudeRe[d][k] = S.re;
        e.LayerAmplitudeIm[d][k] = S.im;
    }
}

// In order: the kernels at every wavenumber, optionally the host rows on their own grid, then per
// depth sample the amplitudes transformed to the tabulation distances, splined over ln(distance)
// and copied into CellTable; a usable reached limits the last stage to its flagged intervals.
void BuildKernelTables(BornEngine &e, double omega, bool withHostRows, const std::vector<char> *reached)
{
    const int n = e.Settings.BornFilterLength;
    const int samples = static_cast<int>(e.DepthSampleLayers.size());
    const int distances = e.KernelDistanceCount;
    // Set before the jobs, which read it.
    e.KernelOmega = omega;
    e.LayerAmplitudeRe.resize(samples);
    e.LayerAmplitudeIm.resize(samples);
    for (int d = 0; d < samples; ++d) {
        e.LayerAmplitudeRe[d].assign(n, 0.0);
        e.LayerAmplitudeIm[d].assign(n, 0.0);
    }
    // Sized before the sample jobs, since KernelSample writes them when the host shares its grid.
    e.HostKernelRe.assign(e.HostFilterLength(), 0.0);
    e.HostKernelIm.assign(e.HostFilterLength(), 0.0);
    // Blocks of eight wavenumbers per item: a wavenumber writes one element of every depth
    // sample's row, and workers on neighbouring wavenumbers would share those cache lines.
    constexpr int Block = 8;
    RunClaimed(
        e.Pool, (n + Block - 1) / Block,
        [&](int b) {
            for (int k = b * Block; k < std::min(n, (b + 1) * Block); ++k)
                KernelSample(e, k);
        },
        e.JobProgress);
    if (withHostRows && !e.HostAbscissas.empty()) {
        const int hn = e.HostFilterLength();
        // The window is set before the host items read it.
        hostWindow(e, e.LayerResistivities, hn, e.HostWindowBegin, e.HostWindowEnd);
        RunClaimed(
            e.Pool, (hn + Block - 1) / Block,
            [&](int b) {
                for (int k = b * Block; k < std::min(hn, (b + 1) * Block); ++k)
                    HostResponseSample(e, k);
            },
            e.JobProgress);
    }

    // Where each depth sample's coefficients go in the cell table: the start of its block and
    // the step from one interval to the next (the row's samples times one sample's block).
    const SurveyType type = e.SurveyType();
    const bool second =
        Describe(type).Source == SurveySource::HorizontalDipole || type == SurveyType::CentralLoop;
    // Doubles per coefficient: re and im of one transform, or of two.
    const int lanes = second ? 4 : 2;
    std::vector<std::size_t> cellBase, cellStride;
    const std::size_t intervals = distances > 1 ? static_cast<std::size_t>(distances - 1) : 0;
    // For a row of m samples starting at sample index first, interval k of sample z, coefficient c
    // and lane l lie at ((first·intervals + k·m + z)·4 + c)·lanes + l, so a row's samples at one
    // interval sit side by side. Example: lanes 2, 299 intervals, 7 samples in row 0: sample 3
    // starts at 24, its next interval 56 on, and row 1 at 16744.
    for (std::size_t j = 0, first = 0; j < e.RowSampleCounts.size(); ++j) {
        const std::size_t m = static_cast<std::size_t>(e.RowSampleCounts[j]);
        // Samples past DepthSampleLayers' count get no slot.
        for (std::size_t z = 0; z < m && cellBase.size() < static_cast<std::size_t>(samples); ++z) {
            cellBase.push_back((first * intervals + z) * 4 * lanes);
            cellStride.push_back(m * 4 * lanes);
        }
        first += m;
    }
    e.CellTableLanes = lanes;
    e.CellTable.resize(cellBase.size() * intervals * 4 * lanes);
    // Only the intervals the cell integrals read, where they are given: the transforms at the
    // distances whose values those intervals' splines take, the coefficients of those intervals.
    bool some = reached && reached->size() == intervals && distances >= 5 &&
                static_cast<int>(e.KernelLogDistances.size()) >= distances;
    // The partial path needs at least five strictly ascending knots and one flag per interval.
    for (int k = 1; some && k < distances; ++k)
        some = e.KernelLogDistances[k] > e.KernelLogDistances[k - 1];
    std::optional<KnotSpline> spline;
    std::vector<const double *> someRows, someRows2;
    if (some) {
        spline.emplace(e.KernelLogDistances, distances, *reached);
        // Only the filter rows at the spline's points are applied, one per value the flagged
        // intervals read.
        for (int k : spline->Points()) {
            someRows.push_back(e.DistanceFilter.at(k).data());
            if (second)
                someRows2.push_back(e.DistanceFilter2.at(k).data());
        }
    }
    // The same for the given intervals only, into the cell table alone.
    auto transformSome = [&](int d, const std::vector<const double *> &rows, int lane) {
        // A sample without a cell slot is skipped, since the partial path writes nowhere else.
        if (static_cast<std::size_t>(d) >= cellBase.size())
            return;
        if (static_cast<int>(e.LayerAmplitudeRe[d].size()) < n ||
            static_cast<int>(e.LayerAmplitudeIm[d].size()) < n)
            throw RangeError("kernel tables: fewer amplitudes than the filter length");
        thread_local arofdoubleM valueRe, valueIm, re, im, coefRe, coefIm;
        const std::vector<int> &points = spline->Points();
        const int m = static_cast<int>(points.size());
        valueRe.resize(m), valueIm.resize(m), re.resize(distances), im.resize(distances);
        coefRe.resize(4 * intervals), coefIm.resize(4 * intervals);
        DotProductRows(e.LayerAmplitudeRe[d].data(), e.LayerAmplitudeIm[d].data(), rows.data(), m, n,
                       valueRe.data(), valueIm.data());
        // Values scattered to their knots; the other entries keep old values, which Build never
        // reads.
        for (int i = 0; i < m; ++i) {
            re[points[i]] = valueRe[i];
            im[points[i]] = valueIm[i];
        }
        spline->Build(re.data(), coefRe.data());
        spline->Build(im.data(), coefIm.data());
        double *base = e.CellTable.data() + cellBase[d] + lane;
        for (int k : spline->Intervals()) {
            double *block = base + static_cast<std::size_t>(k) * cellStride[d];
            for (int c = 0; c < 4; ++c) {
                block[c * lanes] = coefRe[4 * k + c];
                block[c * lanes + 1] = coefIm[4 * k + c];
            }
        }
    };

    // One depth sample's transform by one filter, its splines and its lanes of the cell table.
    auto transform = [&](int d, const ararofdoubleM &filter, ararofdoubleM &re, ararofdoubleM &im,
                         ararofdoubleM &splineRe, ararofdoubleM &splineIm, int lane) {
        // The full path keeps the transform at every distance and both whole splines in the
        // engine's tables besides the cell table.
        re[d].resize(distances);
        im[d].resize(distances);
        if (static_cast<int>(e.LayerAmplitudeRe[d].size()) < n ||
            static_cast<int>(e.LayerAmplitudeIm[d].size()) < n)
            throw RangeError("kernel tables: fewer amplitudes than the filter length");
        DotProductRows(e.LayerAmplitudeRe[d].data(), e.LayerAmplitudeIm[d].data(), filter.data(), distances,
                       n, re[d].data(), im[d].data());
        BuildAkimaSplineInto(e.KernelLogDistances, re[d], distances, splineRe[d]);
        BuildAkimaSplineInto(e.KernelLogDistances, im[d], distances, splineIm[d]);
        if (static_cast<std::size_t>(d) >= cellBase.size())
            return;
        double *block = e.CellTable.data() + cellBase[d] + lane;
        for (std::size_t k = 0; k < intervals; ++k, block += cellStride[d]) {
            // The spline arrays hold knot k at 3 + k and interval k's coefficients from distances
            // + 3 + 4k, the layout EvaluateKernelTable reads.
            const double *cr = splineRe[d].data() + distances + 3 + 4 * k;
            const double *ci = splineIm[d].data() + distances + 3 + 4 * k;
            for (int c = 0; c < 4; ++c) {
                block[c * lanes] = cr[c];
                block[c * lanes + 1] = ci[c];
            }
        }
    };
    // Rows are checked before any job, so no worker throws on a short row.
    for (const ararofdoubleM *filter : {&e.DistanceFilter, second ? &e.DistanceFilter2 : nullptr}) {
        if (!filter)
            continue;
        if (static_cast<int>(filter->size()) < distances)
            throw RangeError("kernel tables: fewer filter rows than distances");
        for (int i = 0; i < distances; ++i)
            if (static_cast<int>((*filter)[i].size()) < n)
                throw RangeError("kernel tables: a filter row shorter than the filter length");
    }
    // On the partial path all eight full tables are emptied; otherwise the first four are sized
    // per sample and the second four only when a second transform exists, else left as they were.
    for (auto *t : {&e.KernelTransformRe, &e.KernelTransformIm, &e.KernelSplineRe, &e.KernelSplineIm,
                    &e.KernelTransform2Re, &e.KernelTransform2Im, &e.KernelSpline2Re, &e.KernelSpline2Im})
        if (some)
            t->clear();
        else if (t == &e.KernelTransformRe || t == &e.KernelTransformIm || t == &e.KernelSplineRe ||
                 t == &e.KernelSplineIm || second)
            t->resize(samples);
    // One depth sample per item, both transforms (the second of the amplitudes times lambda,
    // or divided by it for the central loop): an item touches nothing but its sample's slots.
    auto sample = [&](int d) {
        if (some)
            transformSome(d, someRows, 0);
        else
            transform(d, e.DistanceFilter, e.KernelTransformRe, e.KernelTransformIm, e.KernelSplineRe,
                      e.KernelSplineIm, 0);
        if (!second)
            return;
        // The amplitudes are scaled in place after the first transform has read them, so this
        // order matters, and they stay scaled after the call.
        for (int k = 0; k < n; ++k) {
            const double f =
                type == SurveyType::CentralLoop ? 1.0 / e.FilterAbscissas[k] : e.FilterAbscissas[k];
            e.LayerAmplitudeRe[d][k] *= f;
            e.LayerAmplitudeIm[d][k] *= f;
        }
        if (some)
            transformSome(d, someRows2, 2);
        else
            transform(d, e.DistanceFilter2, e.KernelTransform2Re, e.KernelTransform2Im, e.KernelSpline2Re,
                      e.KernelSpline2Im, 2);
    };
    // Samples claimed one at a time by whichever worker is free.
    RunClaimed(e.Pool, samples, sample, e.JobProgress);
}

// Position -1 asks for the interval; on return x holds the offset from that interval's knot and
// position its coefficients' index, so tables on the same knots can be read at the same point with
// both reused. Example: first knot -4.6, KernelLogStepInverse 50, x = -4.5 give t = 5, interval 5,
// position n + 23. Finite points past either end use the end interval's cubic; a non-finite t
// takes interval 0.
double EvaluateKernelTable(const BornEngine &e, const arofdoubleM &table, double &x, std::int32_t &position)
{
    const int n = e.KernelDistanceCount;
    if (position == -1) {
        const double t = (x - table[3]) * e.KernelLogStepInverse;
        int k = std::isfinite(t) ? static_cast<int>(std::clamp(t, 0.0, double(n - 2))) : 0;
        k = std::clamp(k, 0, n - 2);
        x -= table[3 + k];
        position = n + 3 + 4 * k;
    }
    const double *c = table.data() + position;
    // Horner's rule for c0 + c1 x + c2 x² + c3 x³.
    return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

} // namespace born
