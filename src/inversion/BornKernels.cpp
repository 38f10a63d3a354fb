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

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;
constexpr int MaxHostLayers = 1001;

} // namespace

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
    if (type == SurveyType::CoincidentLoops)
        return {below ? -0.5 : 0.0, 0.0};
    return {below ? 0.0 : 0.5 * lambda, 0.0};
}

// [begin, end) of the host grid that a moving loop's time-domain line needs for the layers rho (the
// layered-earth engine's rule, over the ground's layers); the whole grid for other lines.
void hostWindow(const BornEngine &e, const arofdoubleM &rho, int n, int &begin, int &end)
{
    begin = 0;
    end = n;
    if (e.HostAbscissas.empty() || !e.Line.TimeDomain)
        return;
    double rhoMin = std::numeric_limits<double>::infinity(), rhoMax = 0.0;
    for (double r : rho) {
        if (r >= AirResistivity)
            continue;
        if (!(r > 0.0))
            return;
        rhoMin = std::min(rhoMin, r);
        rhoMax = std::max(rhoMax, r);
    }
    const double a = e.Line.ArraySize / 2;
    int b = 0, z = n;
    if (em1d::WavenumberWindowOf(e.HostAbscissas, e.HostWindowSpan, rhoMin, rhoMax, a, a,
                                 e.SurveyType() == SurveyType::CoincidentLoops, b, z)) {
        begin = std::min(b, n);
        end = std::min(z, n);
    }
}

} // namespace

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
    layerRecursion(e, lambda, e.KernelOmega, s);
    const complex K = hostKernel(e.SurveyType(), lambda, s.u[1], s.R[1]);
    e.HostKernelRe[k] = K.re;
    e.HostKernelIm[k] = K.im;
}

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

void HostResponseOfKernelTables(BornEngine &e, complex &result)
{
    if (static_cast<int>(e.LayerResistivities.size()) > MaxHostLayers)
        throw RangeError("host response: more than 1001 layers");
    const int n = e.HostFilterLength();
    if (static_cast<int>(e.HostKernelRe.size()) < n || static_cast<int>(e.HostKernelIm.size()) < n)
        throw RangeError("host response: no host kernels of the kernel tables");
    hostResponseFromKernels(e, e.HostKernelRe.data(), e.HostKernelIm.data(), result);
}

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

namespace
{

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
        result = complex{double(re) - result.re, double(im) - result.im};
    }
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

void KernelSample(BornEngine &e, int k)
{
    RecursionScratch &s = RecursionScratch::local();
    const double lambda = e.FilterAbscissas[k];
    const int L = layerRecursion(e, lambda, e.KernelOmega, s);
    const auto &h = e.LayerThicknesses;
    const complex u1 = s.u[1];
    const complex q = ComplexDiv(RealTimesComplex(lambda, s.R[1]), u1);
    const complex r = ComplexDiv(ComplexMinusReal(q, 1.0), ComplexPlusReal(q, 1.0));
    s.T[1] = ComplexMul(ComplexMinusReal(r, 1.0), RealDivComplex(lambda, u1));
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
        e.LayerAmplitudeRe[d][k] = S.re;
        e.LayerAmplitudeIm[d][k] = S.im;
    }
}

void BuildKernelTables(BornEngine &e, double omega, bool withHostRows, const std::vector<char> *)
{
    const int n = e.Settings.BornFilterLength;
    const int samples = static_cast<int>(e.DepthSampleLayers.size());
    const int distances = e.KernelDistanceCount;
    e.KernelOmega = omega;
    e.LayerAmplitudeRe.resize(samples);
    e.LayerAmplitudeIm.resize(samples);
    for (int d = 0; d < samples; ++d) {
        e.LayerAmplitudeRe[d].assign(n, 0.0);
        e.LayerAmplitudeIm[d].assign(n, 0.0);
    }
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
    const int lanes = second ? 4 : 2;
    std::vector<std::size_t> cellBase, cellStride;
    const std::size_t intervals = distances > 1 ? static_cast<std::size_t>(distances - 1) : 0;
    for (std::size_t j = 0, first = 0; j < e.RowSampleCounts.size(); ++j) {
        const std::size_t m = static_cast<std::size_t>(e.RowSampleCounts[j]);
        for (std::size_t z = 0; z < m && cellBase.size() < static_cast<std::size_t>(samples); ++z) {
            cellBase.push_back((first * intervals + z) * 4 * lanes);
            cellStride.push_back(m * 4 * lanes);
        }
        first += m;
    }
    e.CellTableLanes = lanes;
    e.CellTable.resize(cellBase.size() * intervals * 4 * lanes);

    // One depth sample's transform by one filter, its splines and its lanes of the cell table.
    auto transform = [&](int d, const ararofdoubleM &filter, ararofdoubleM &re, ararofdoubleM &im,
                         ararofdoubleM &splineRe, ararofdoubleM &splineIm, int lane) {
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
            const double *cr = splineRe[d].data() + distances + 3 + 4 * k;
            const double *ci = splineIm[d].data() + distances + 3 + 4 * k;
            for (int c = 0; c < 4; ++c) {
                block[c * lanes] = cr[c];
                block[c * lanes + 1] = ci[c];
            }
        }
    };
    for (const ararofdoubleM *filter : {&e.DistanceFilter, second ? &e.DistanceFilter2 : nullptr}) {
        if (!filter)
            continue;
        if (static_cast<int>(filter->size()) < distances)
            throw RangeError("kernel tables: fewer filter rows than distances");
        for (int i = 0; i < distances; ++i)
            if (static_cast<int>((*filter)[i].size()) < n)
                throw RangeError("kernel tables: a filter row shorter than the filter length");
    }
    for (auto *t : {&e.KernelTransformRe, &e.KernelTransformIm, &e.KernelSplineRe, &e.KernelSplineIm})
        t->resize(samples);
    if (second)
        for (auto *t : {&e.KernelTransform2Re, &e.KernelTransform2Im, &e.KernelSpline2Re, &e.KernelSpline2Im})
            t->resize(samples);
    // One depth sample per item, both transforms (the second of the amplitudes times lambda,
    // or divided by it for the central loop): an item touches nothing but its sample's slots.
    auto sample = [&](int d) {
        transform(d, e.DistanceFilter, e.KernelTransformRe, e.KernelTransformIm, e.KernelSplineRe,
                  e.KernelSplineIm, 0);
        if (!second)
            return;
        for (int k = 0; k < n; ++k) {
            const double f =
                type == SurveyType::CentralLoop ? 1.0 / e.FilterAbscissas[k] : e.FilterAbscissas[k];
            e.LayerAmplitudeRe[d][k] *= f;
            e.LayerAmplitudeIm[d][k] *= f;
        }
        transform(d, e.DistanceFilter2, e.KernelTransform2Re, e.KernelTransform2Im, e.KernelSpline2Re,
                  e.KernelSpline2Im, 2);
    };
    // Samples claimed one at a time by whichever worker is free.
    RunClaimed(e.Pool, samples, sample, e.JobProgress);
}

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
    return ((c[3] * x + c[2]) * x + c[1]) * x + c[0];
}

} // namespace born
