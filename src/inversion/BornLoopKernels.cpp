// Kernels of the fixed-loop set-ups (rectangular and circular transmitter loops centred at the
// origin of the mesh frame): receiver filters, host responses at the receivers, kernel tables
// over distance for every frequency, and the plan orders of the loop case.
#include "inversion/BornEngine.h"
#include "inversion/BornLayerRecursion.h"
#include "inversion/BornQuadrature.h"
#include "numerics/BornKernelFilters.h"
#include "numerics/EM1d.h"
#include "numerics/LoopWeights.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;
// Bounds of the wavenumber range that LogGridTransformFilter designs over in designLoopRows. They
// are passed as long double.
constexpr long double LowestWavenumber = 1e-16L;
constexpr long double HighestWavenumber = 5e3L;

// Designs one filter row per entry of args over a grid of BornFilterLength wavenumbers and writes
// the grid into `grid`. A factor other than 1 scales every weight afterwards; the default of 1
// leaves the weights untouched.
void designLoopRows(BornEngine &e, int type, const arofdoubleM &args, arofdoubleM &grid, ararofdoubleM &rows,
                    double factor = 1.0)
{
    const int n = e.Settings.BornFilterLength;
    LogGridTransformFilter(type, n, n, LowestWavenumber, HighestWavenumber, args, grid, rows);
    if (factor != 1.0)
        for (auto &row : rows)
            for (double &w : row)
                w *= factor;
}

// Runs items 0..N-1 of a local computation on the engine's pool (or serially).
template <class F> void runItems(BornEngine &e, int N, F &&fn)
{
    // Adapts the lambda to the BornJobRunner interface. The job index is ignored and only the item
    // is forwarded. It holds a reference to fn, which outlives the run because the run completes
    // within this call.
    struct Runner : BornJobRunner {
        F &f;
        explicit Runner(F &fn) : f(fn) {}
        void RunJob(int, int item) override { f(item); }
    } runner(fn);
    // The pool is used only with two or more threads; otherwise items run serially in order
    // 0..N-1. Items must not depend on one another, since the pool's order is not fixed.
    if (e.Pool && e.Pool->BornThreadCount() >= 2)
        e.Pool->RunBornJobs(JobKernelSample, N, runner, e.JobProgress);
    else
        for (int i = 0; i < N; ++i)
            fn(i);
}

// Imaginary part of the receiver kernel 2 lambda^2 R1 / (u1 + u0 R1) of the layer stack rho, h
// at every receiver wavenumber.
void receiverKernel(const BornEngine &e, const arofdoubleM &rho, const arofdoubleM &h, double omega,
                    arofdoubleM &imK)
{
    // For each receiver abscissa l, layerRecursion fills the scratch's reflection terms R and
    // vertical wavenumbers u, and the kernel is formed from R[1], u[0] and u[1]. The scratch is
    // overwritten on every abscissa.
    const int n = static_cast<int>(e.LoopFilterAbscissas.size());
    imK.assign(n, 0.0);
    RecursionScratch &s = RecursionScratch::local();
    for (int k = 0; k < n; ++k) {
        const double l = e.LoopFilterAbscissas.at(k);
        layerRecursion(rho, h, l, omega, s);
        const complex K =
            ComplexDiv(RealTimesComplex(2.0 * l * l, s.R[1]), ComplexAdd(s.u[1], ComplexMul(s.u[0], s.R[1])));
        imK[k] = K.im;
    }
}

// Overload for the engine's own layer model, used by the single-model host responses below.
void receiverKernel(const BornEngine &e, double omega, arofdoubleM &imK)
{
    receiverKernel(e, e.LayerResistivities, e.LayerThicknesses, omega, imK);
}

} // namespace

// Each receiver's filter is designed at its receiver position against one loop outline and scaled
// by 2 pi. Its static field is scaled by Mu0. A sounding's item writes only its own entries.
void BuildLoopReceiverFilters(BornEngine &e)
{
    // Every receiver's filter is the layered-earth engine's loop weights on its time-domain grid
    // (LoopWeights.h), for the kernel 2 l^2 R1 / (u1 + u0 R1) = l (1 + r_TE) taken over 4 pi:
    // 2 pi times the weights of r_TE l / 2. So both engines fold one loop with its receivers.
    const auto &line = e.Line;
    const int n = em1d::EngineSettings{}.TimeDomainAbscissaCount;
    e.LoopFilterAbscissas = filterdesign::LogGrid(n, em1d::WavenumberFirst, em1d::TimeDomainWavenumberLast);
    const int soundings = static_cast<int>(line.Soundings.size());
    // Both vectors are sized before the parallel run, so the items only write into entries that
    // already exist and never reallocate.
    e.LoopReceiverFilters.assign(soundings, arofdoubleM(n, 0.0));
    e.ReceiverStaticField.assign(soundings, 0.0);
    const double X = line.ArraySize, Y = line.FixedLoopSideY;
    em1d::LoopOutline loop;
    if (e.SurveyType() == SurveyType::FixedCircularLoop)
        loop.Radius = X / 2;
    else
        loop.Vertices = {
            {-X / 2, -Y / 2}, {X / 2, -Y / 2}, {X / 2, Y / 2}, {-X / 2, Y / 2}, {-X / 2, -Y / 2}};
    RunClaimed(e.Pool, soundings, [&](int s) {
        arofdoubleM w;
        double staticField = 0.0;
        em1d::DesignLoopWeights(n, em1d::WavenumberFirst, em1d::TimeDomainWavenumberLast, loop,
                                {line.Soundings[s].LoopRxX, line.Soundings[s].LoopRxY}, false, w,
                                staticField);
        arofdoubleM &out = e.LoopReceiverFilters[s];
        for (int k = 0; k < n; ++k)
            out[k] = 2.0 * Pi * w[k];
        e.ReceiverStaticField[s] = Mu0 * staticField;
    });
}

// Builds 500 log-spaced kernel distances from 0.05 to rmax. rmax is the larger of three times the
// node span's diagonal and 1.2 times the diagonal of the larger of loop and span. For example,
// ArraySize 100, side 100, dx 400 and dy 0 give d = 1200 and 1.2 * sqrt(400^2 + 100^2) = 494.8, so
// rmax = 1200.
void BuildLoopKernelDistances(BornEngine &e)
{
    const auto &x = e.Line.NodesX;
    const auto &y = e.StrikeNodes;
    // The span is taken from the first and last nodes only. An empty node list gives 0.
    const double dx = x.empty() ? 0.0 : std::fabs(x.front() - x.back());
    const double dy = y.empty() ? 0.0 : std::fabs(y.front() - y.back());
    const double d = 3.0 * std::sqrt(dx * dx + dy * dy);
    const double lx = std::max(e.Line.ArraySize, dx), ly = std::max(e.Line.FixedLoopSideY, dy);
    const double rmax = std::max(d, 1.2 * std::sqrt(lx * lx + ly * ly));
    const int n = 500;
    e.KernelDistances.resize(n);
    e.KernelLogDistances.resize(n);
    const double l0 = PortableLog(0.05), l1 = PortableLog(rmax);
    for (int i = 0; i < n; ++i) {
        // Point i = 0 gives 0.05 and i = n - 1 gives rmax, both up to rounding of the exp of a
        // log.
        e.KernelDistances[i] = PortableExp(l0 + (l1 - l0) * i / (n - 1));
        // The knots are the logs of the stored distances, not the grid values themselves, so a
        // knot matches its distance exactly as stored.
        e.KernelLogDistances[i] = PortableLog(e.KernelDistances[i]);
    }
    e.KernelDistanceCount = n;
    // The inverse step comes from the first two knots only. LocateLoopTable relies on this step
    // holding across the whole table.
    e.KernelLogStepInverse = 1.0 / std::fabs(e.KernelLogDistances[0] - e.KernelLogDistances[1]);
    if (e.SurveyType() == SurveyType::FixedCircularLoop) {
        FilterKernelRadius = e.Line.ArraySize / 2;
        // For the circle the array rows use design type 2, scaled by pi * ArraySize, the
        // circumference of a circle of diameter ArraySize. The rectangle uses type 0 unscaled.
        designLoopRows(e, 2, e.KernelDistances, e.FilterAbscissas, e.ArrayFilter, Pi * e.Line.ArraySize);
    } else {
        designLoopRows(e, 0, e.KernelDistances, e.FilterAbscissas, e.ArrayFilter);
    }
    // Every designLoopRows call rewrites FilterAbscissas with a grid of the same length and
    // bounds. The distance rows use type 1 in both survey types.
    designLoopRows(e, 1, e.KernelDistances, e.FilterAbscissas, e.DistanceFilter);
    BuildTimeTransformWeights(e);
}

void SetLoopQuadratureOrders(BornEngine &e)
{
    const auto &line = e.Line;
    const double S = line.ArraySize, Y = line.FixedLoopSideY;
    const int columns = e.ColumnCount();
    const int intervals = e.StrikeNodes.size() > 1 ? static_cast<int>(e.StrikeNodes.size()) - 1 : 0;
    e.LoopNodesX = line.NodesX;
    if (columns < 1)
        return;
    // The code indexes NodesX up to columns, so it expects columns + 1 nodes.
    const int last = columns;
    const double dX = std::fabs(line.NodesX[0] - line.NodesX[last]);
    // The outer nodes move out by the larger of half the span and twice the array size. With S =
    // 100 and nodes from -500 to 500, widen = 500 and LoopNodesX[0] = min(-50, NodesX[1]) - 500.
    const double widen = std::max(dX / 2, 2 * S);
    e.LoopNodesX[0] = std::min(-S / 2, line.NodesX[std::min(1, last)]) - widen;
    e.LoopNodesX[last] = std::max(S / 2, line.NodesX[std::max(last - 1, 0)]) + widen;
    // Every cell starts at orders {5, 7}. The two edge columns then take 16 points along x, since
    // they are widened.
    e.CellGaussOrders.assign(columns, std::vector<GaussOrderPair>(intervals, GaussOrderPair{5, 7}));
    for (int k = 0; k < intervals; ++k) {
        e.CellGaussOrders[0][k].X = 16;
        e.CellGaussOrders[columns - 1][k].X = 16;
    }
    e.KernelGeometry.SourceX = 0;
    e.KernelGeometry.SourceY = 0;
    const auto &X = e.LoopNodesX;
    const auto &Yn = e.StrikeNodes;

    // Tries four order pairs. For each pair it finds the nearest Gauss node to the feature given
    // by `measure`, then keeps the pair whose nearest node lies farthest away. Ties keep the
    // earlier pair. A pair whose nearest distance is 0 never replaces the current order.
    auto search = [&](int c, int k, int z, auto measure) {
        const GaussOrderPair pairs[] = {{z, 7}, {z, 8}, {z + 1, 7}, {z + 1, 8}};
        double best = 0.0;
        for (const GaussOrderPair &p : pairs) {
            double s = 1e30;
            for (int i = 0; i < p.X; ++i) {
                const double x = X[c] + BornGaussNode(i, p.X) * (X[c + 1] - X[c]);
                for (int j = 0; j < p.Y; ++j)
                    s = std::min(s, measure(x, Yn[k] + BornGaussNode(j, p.Y) * (Yn[k + 1] - Yn[k])));
            }
            if (s > best) {
                best = s;
                e.CellGaussOrders[c][k] = p;
            }
        }
    };
    // Interval test that accepts its two ends in either order.
    auto inRange = [](double v, double a, double b) { return std::min(a, b) <= v && v <= std::max(a, b); };

    for (int c = 0; c < columns; ++c) {
        // Edge columns search among 16 or 17 points along x, the other columns among 7 or 8.
        const int z = (c == 0 || c == columns - 1) ? 16 : 7;
        for (int k = 0; k < intervals; ++k) {
            const double x0 = X[c], x1 = X[c + 1], y0 = Yn[k], y1 = Yn[k + 1];
            if (e.SurveyType() == SurveyType::FixedCircularLoop) {
                // The circle of radius S/2 is taken to cross the cell when S/2 lies between the
                // smallest and largest distance of the cell's four corners from the origin.
                double lo = 1e300, hi = -1e300;
                for (double cx : {x0, x1})
                    for (double cy : {y0, y1}) {
                        lo = std::min(lo, std::hypot(cx, cy));
                        hi = std::max(hi, std::hypot(cx, cy));
                    }
                if (lo <= S / 2 && S / 2 <= hi)
                    search(c, k, z, [&](double x, double y) { return std::fabs(std::hypot(x, y) - S / 2); });
            } else {
                // A side x = +-S/2 counts when it falls in the cell's x range and a cell edge y
                // lies within the loop's y extent. sideY applies the same test with x and y
                // swapped.
                const bool sideX = (inRange(-S / 2, x0, x1) || inRange(S / 2, x0, x1)) &&
                                   (inRange(y0, -Y / 2, Y / 2) || inRange(y1, -Y / 2, Y / 2));
                const bool sideY = (inRange(-Y / 2, y0, y1) || inRange(Y / 2, y0, y1)) &&
                                   (inRange(x0, -S / 2, S / 2) || inRange(x1, -S / 2, S / 2));
                if (sideX || sideY)
                    search(c, k, z, [&](double x, double y) {
                        return std::min(std::min(std::fabs(x + S / 2), std::fabs(x - S / 2)),
                                        std::min(std::fabs(y + Y / 2), std::fabs(y - Y / 2)));
                    });
            }
        }
    }
    // Interior cells that contain a receiver are searched again with base order 7, and this
    // replaces any order chosen for the wire. KernelGeometry's receiver is rewritten for each
    // sounding, so after the loop it holds the last one's.
    for (const auto &s : line.Soundings) {
        e.KernelGeometry.ReceiverX = s.LoopRxX;
        e.KernelGeometry.ReceiverY = s.LoopRxY;
        for (int c = 1; c < columns - 1; ++c)
            for (int k = 0; k < intervals; ++k)
                if (inRange(s.LoopRxX, X[c], X[c + 1]) && inRange(s.LoopRxY, Yn[k], Yn[k + 1]))
                    search(c, k, 7,
                           [&](double x, double y) { return std::hypot(x - s.LoopRxX, y - s.LoopRxY); });
    }
}

void BuildLoopAmplitudes(BornEngine &e)
{
    const int n = e.Settings.BornFilterLength;
    const int nf = static_cast<int>(e.Line.AngularFrequencies.size());
    const int samples = static_cast<int>(e.DepthSampleLayers.size());
    if (static_cast<int>(e.DistanceFilter.size()) < e.KernelDistanceCount ||
        static_cast<int>(e.ArrayFilter.size()) < e.KernelDistanceCount)
        throw RangeError("loop kernel tables: fewer filter rows than distances");
    // The tables hold the frequencies a gate weighs: the others have weight 0 in every datum.
    e.LoopFrequencies = e.CountedFrequencies();
    // The slot count is rounded up to a multiple of 8, so 13 counted frequencies give 16 slots,
    // and none give 0.
    e.LoopFrequencySlots = (static_cast<int>(e.LoopFrequencies.size()) + 7) / 8 * 8;
    // Amplitudes S of every depth sample: [sample][frequency][wavenumber], real and imaginary
    // (zero at the frequencies left out).
    e.LoopAmplitudeRe.assign(samples, ararofdoubleM(nf, arofdoubleM(n)));
    // Copies the zero-filled shape, so the imaginary table matches the real one entry for entry.
    e.LoopAmplitudeIm = e.LoopAmplitudeRe;
    runItems(e, static_cast<int>(e.LoopFrequencies.size()), [&](int item) {
        const int f = e.LoopFrequencies[item];
        const double omega = e.Line.AngularFrequencies[f];
        RecursionScratch &s = RecursionScratch::local();
        for (int k = 0; k < n; ++k) {
            const double l = e.FilterAbscissas[k];
            const int L = layerRecursion(e, l, omega, s);
            // Downward transfer starts at layer 1 with T[1] = -2l / (u1 + u0 R1). Each deeper T[j]
            // goes through layer j - 1 using its thickness, its reflection term and the ratio
            // u[j-1] / u[j].
            s.T[1] = ComplexDiv(MakeComplex(-2.0 * l, 0.0), ComplexAdd(s.u[1], ComplexMul(s.u[0], s.R[1])));
            for (int j = 2; j < L; ++j) {
                const complex z = RealTimesComplex(e.LayerThicknesses[j - 1], s.u[j - 1]);
                s.T[j] = ComplexMul(ComplexMul(s.T[j - 1], LayerTransfer(z, s.R[j - 1])),
                                    ComplexDiv(s.u[j - 1], s.u[j]));
            }
            for (int d = 0; d < samples; ++d) {
                const int layer = e.DepthSampleLayers[d];
                // A depth sample must lie in a layer from 1 to L - 1, the layers that have a T
                // here.
                if (layer < 1 || layer >= L)
                    throw RangeError("loop kernel tables: depth sample outside the layer stack");
                // Amplitude S = -T R at the sample's layer, stored only at counted frequencies.
                // Uncounted ones keep the zeros from assign.
                const complex S = ComplexNeg(ComplexMul(s.T[layer], s.R[layer]));
                e.LoopAmplitudeRe[d][f][k] = S.re;
                e.LoopAmplitudeIm[d][f][k] = S.im;
            }
        }
    });
    // Spline tables are emptied and the held row block set to [0, 0), so BuildLoopSplines must run
    // before any table is evaluated.
    for (auto *t : {&e.LoopSplineA, &e.LoopSplineB})
        t->assign(samples, em1d::UnsetAlignedDoubles());
    e.LoopTableFirstRow = e.LoopTableEndRow = 0;
}

// Sums the sample counts of rows before `row`, clamped at the end of the list. RowSampleCounts {2,
// 3, 1} with row 2 gives 5.
int LoopFirstSampleOfRow(const BornEngine &e, int row)
{
    int d = 0;
    for (int r = 0; r < row && r < static_cast<int>(e.RowSampleCounts.size()); ++r)
        d += e.RowSampleCounts[r];
    return d;
}

int LoopTableBlockEnd(const BornEngine &e, int firstRow)
{
    const int rows = static_cast<int>(e.RowSampleCounts.size());
    const double slots = static_cast<double>(e.LoopFrequencySlots);
    // Two tables of 8 (N - 1) doubles per depth sample and frequency slot.
    const double perSample = slots * 2.0 * 8.0 * (e.KernelDistanceCount - 1) * sizeof(double);
    int end = firstRow, samples = 0;
    // Rows are added while the block fits LoopTableBudget. The first row is always taken even if
    // it alone exceeds the budget, so end > firstRow whenever firstRow < rows.
    while (end < rows &&
           (end == firstRow || (samples + e.RowSampleCounts[end]) * perSample <= LoopTableBudget))
        samples += e.RowSampleCounts[end++];
    return end;
}

// Builds the A and B spline tables only for the depth samples of rows [firstRow, endRow). Buffers
// of other samples are emptied and reused for this block.
void BuildLoopSplines(BornEngine &e, int firstRow, int endRow)
{
    const int n = e.Settings.BornFilterLength;
    const int samples = static_cast<int>(e.DepthSampleLayers.size());
    const int distances = e.KernelDistanceCount;
    const int slots = e.LoopFrequencySlots;
    const int counted = static_cast<int>(e.LoopFrequencies.size());
    if (static_cast<int>(e.LoopAmplitudeRe.size()) != samples)
        throw RangeError("loop kernel tables: no amplitudes for the depth samples");
    for (int i = 0; i < distances; ++i)
        if (static_cast<int>(e.DistanceFilter[i].size()) < n || static_cast<int>(e.ArrayFilter[i].size()) < n)
            throw RangeError("loop kernel tables: a filter row shorter than the filter length");
    const int d0 = LoopFirstSampleOfRow(e, firstRow), d1 = LoopFirstSampleOfRow(e, endRow);
    // Size is 8 coefficient rows times the slot count for each of distances - 1 intervals. With
    // 500 distances and 16 slots that is 63,872 doubles.
    const std::size_t size = 8 * static_cast<std::size_t>(slots) * std::max(distances - 1, 0);
    // Only the block's tables are held: the others give their memory to the block's (every
    // table has the same size, and the items below write every entry).
    std::vector<em1d::UnsetAlignedDoubles> spare;
    for (auto *t : {&e.LoopSplineA, &e.LoopSplineB}) {
        t->resize(samples);
        for (int d = 0; d < samples; ++d)
            if ((d < d0 || d >= d1) && !(*t)[d].empty()) {
                spare.emplace_back();
                spare.back().swap((*t)[d]);
            }
    }
    // A block sample with a wrong-sized table takes a spare buffer if any remains and is then
    // resized. A table that already has the right size is kept as it is.
    for (auto *t : {&e.LoopSplineA, &e.LoopSplineB})
        for (int d = d0; d < d1; ++d)
            if ((*t)[d].size() != size) {
                if (!spare.empty()) {
                    (*t)[d].swap(spare.back());
                    spare.pop_back();
                }
                (*t)[d].resize(size);
            }
    // Frees the buffers no block sample needed.
    spare.clear();
    // One item per depth sample and group of eight slots: an item writes whole cache lines of
    // its sample's tables, which no other item touches.
    const int groups = slots / 8;
    runItems(e, (d1 - d0) * groups, [&](int item) {
        // Items map to sample-major order. With two groups, item 5 gives sample d0 + 2 and slots 8
        // to 15.
        const int d = d0 + item / groups, firstSlot = 8 * (item % groups);
        // Scratch is reused across items on the same thread and resized at the start of each item.
        thread_local arofdoubleM lRe, lIm, aRe, aIm, bRe, bIm, splineRe, splineIm;
        lRe.resize(n), lIm.resize(n);
        aRe.resize(distances), aIm.resize(distances), bRe.resize(distances), bIm.resize(distances);
        for (int slot = firstSlot; slot < firstSlot + 8; ++slot) {
            // Slots past the counted frequencies are zero in all eight coefficient rows of every
            // interval, so the vector sums add nothing for them.
            if (slot >= counted) {
                // The slots beyond the frequencies hold zeros.
                for (auto *t : {&e.LoopSplineA[d], &e.LoopSplineB[d]})
                    for (int k = 0; k < distances - 1; ++k)
                        for (int c = 0; c < 8; ++c)
                            (*t)[(8 * static_cast<std::size_t>(k) + c) * slots + slot] = 0.0;
                continue;
            }
            const int f = e.LoopFrequencies[slot];
            const arofdoubleM &sRe = e.LoopAmplitudeRe[d][f], &sIm = e.LoopAmplitudeIm[d][f];
            if (static_cast<int>(sRe.size()) < n || static_cast<int>(sIm.size()) < n)
                throw RangeError("loop kernel tables: fewer amplitudes than the filter length");
            for (int k = 0; k < n; ++k) {
                // The distance filter takes the amplitudes weighted by wavenumber l; the array
                // filter below takes them unweighted.
                lRe[k] = e.FilterAbscissas[k] * sRe[k];
                lIm[k] = e.FilterAbscissas[k] * sIm[k];
            }
            // Dots each distance's filter row with the n amplitudes, giving the complex value of
            // the transform at every kernel distance.
            DotProductRows(lRe.data(), lIm.data(), e.DistanceFilter.data(), distances, n, aRe.data(),
                           aIm.data());
            DotProductRows(sRe.data(), sIm.data(), e.ArrayFilter.data(), distances, n, bRe.data(),
                           bIm.data());
            // The spline coefficients of the real and imaginary parts into the slot's lanes.
            auto pack = [&](const arofdoubleM &re, const arofdoubleM &im, em1d::UnsetAlignedDoubles &out) {
                BuildAkimaSplineInto(e.KernelLogDistances, re, distances, splineRe);
                BuildAkimaSplineInto(e.KernelLogDistances, im, distances, splineIm);
                for (int k = 0; k < distances - 1; ++k) {
                    // Interval k of this slot starts at 8 * slots * k + slot. Row 2c takes the
                    // real coefficient c and row 2c + 1 the imaginary one, and the evaluators read
                    // c = 0 as the term without x.
                    double *run = out.data() + 8 * static_cast<std::size_t>(slots) * k + slot;
                    for (int c = 0; c < 4; ++c) {
                        // This reads the spline output's four coefficients of interval k at index
                        // distances + 3 + 4k onward.
                        run[2 * c * slots] = splineRe[distances + 3 + 4 * k + c];
                        run[(2 * c + 1) * slots] = splineIm[distances + 3 + 4 * k + c];
                    }
                }
            };
            pack(aRe, aIm, e.LoopSplineA[d]);
            pack(bRe, bIm, e.LoopSplineB[d]);
        }
    });
    // Records the block of rows whose samples now have tables.
    e.LoopTableFirstRow = firstRow;
    e.LoopTableEndRow = endRow;
}

LoopTablePoint LocateLoopTable(const BornEngine &e, double x)
{
    // As EvaluateKernelTable locates a distance in a spline of the kernel distances.
    const int n = e.KernelDistanceCount;
    const auto &knots = e.KernelLogDistances;
    const double t = (x - knots[0]) * e.KernelLogStepInverse;
    // Clamping before the cast keeps a very large t from overflowing the conversion to int.
    int k = std::isfinite(t) ? static_cast<int>(std::clamp(t, 0.0, double(n - 2))) : 0;
    k = std::clamp(k, 0, n - 2);
    return LoopTablePoint{k, x - knots[k]};
}

complex EvaluateLoopTable(const BornEngine &e, const em1d::UnsetAlignedDoubles &table, int slot,
                          const LoopTablePoint &p)
{
    const std::size_t slots = static_cast<std::size_t>(e.LoopFrequencySlots);
    // Rejects a slot outside the slot count, or an interval whose eight coefficient rows would run
    // past the table's end.
    if (slot < 0 || static_cast<std::size_t>(slot) >= slots || (8 * p.interval + 8) * slots > table.size())
        throw RangeError("loop kernel table: point or slot outside the table");
    const double *c = table.data() + 8 * slots * p.interval + slot;
    const double re = ((c[6 * slots] * p.x + c[4 * slots]) * p.x + c[2 * slots]) * p.x + c[0];
    const double im = ((c[7 * slots] * p.x + c[5 * slots]) * p.x + c[3 * slots]) * p.x + c[slots];
    return complex{re, im};
}

// Builds every row in one block, without LoopTableBudget.
void BuildLoopKernelTables(BornEngine &e)
{
    BuildLoopAmplitudes(e);
    BuildLoopSplines(e, 0, e.RowCount());
}

// Only the imaginary part is set; the real part stays zero. The division by 4 pi matches the
// kernel taken over 4 pi in BuildLoopReceiverFilters.
void LoopHostResponses(BornEngine &e, int f, arofcomplexM &results)
{
    const int n = static_cast<int>(e.LoopFilterAbscissas.size());
    arofdoubleM imK;
    receiverKernel(e, e.Line.AngularFrequencies.at(f), imK);
    const int soundings = static_cast<int>(e.LoopReceiverFilters.size());
    results.assign(soundings, complex{});
    for (int s = 0; s < soundings; ++s)
        results[s].im = DotProduct(imK, e.LoopReceiverFilters[s], n) / (4.0 * Pi);
}

// Frequencies that are not counted get zero responses without any kernel work. Each counted
// frequency runs as one item that writes only its own results[f], which resize created beforehand.
void LoopHostResponsesAtAllFrequencies(BornEngine &e, std::vector<arofcomplexM> &results)
{
    const int nf = static_cast<int>(e.Line.AngularFrequencies.size());
    results.resize(nf);
    std::vector<int> counted;
    for (int f = 0; f < nf; ++f)
        if (e.FrequencyCounts(f))
            counted.push_back(f);
        else
            results[f].assign(e.LoopReceiverFilters.size(), complex{});
    runItems(e, static_cast<int>(counted.size()),
             [&](int i) { LoopHostResponses(e, counted[i], results[counted[i]]); });
}

// Soundings with exactly equal rho and h vectors share one receiver kernel per counted frequency.
// With stacks 0 and 2 equal, first = {0, 1} and sharing = {{0, 2}, {1}}. Results go to hosts[s *
// nf + f], and uncounted frequencies stay zero.
void LoopHostResponsesOfLayers(BornEngine &e, const std::vector<arofdoubleM> &rho,
                               const std::vector<arofdoubleM> &h, arofcomplexM &hosts)
{
    const int n = static_cast<int>(e.LoopFilterAbscissas.size());
    const int stacks = static_cast<int>(rho.size());
    const int nf = static_cast<int>(e.Line.AngularFrequencies.size());
    if (static_cast<int>(e.LoopReceiverFilters.size()) < stacks || static_cast<int>(h.size()) < stacks)
        throw RangeError("loop host responses: more layer stacks than receivers");
    // The soundings of each distinct stack; one receiver kernel serves them all.
    std::vector<std::vector<int>> sharing;
    std::vector<int> first;
    for (int s = 0; s < stacks; ++s) {
        std::size_t t = 0;
        while (t < first.size() && !(rho[first[t]] == rho[s] && h[first[t]] == h[s]))
            ++t;
        if (t == first.size()) {
            first.push_back(s);
            sharing.emplace_back();
        }
        sharing[t].push_back(s);
    }
    const std::vector<int> counted = e.CountedFrequencies();
    const int nc = static_cast<int>(counted.size());
    hosts.assign(static_cast<std::size_t>(stacks) * nf, complex{});
    RunClaimed(e.Pool, static_cast<int>(first.size()) * nc, [&](int item) {
        // An item is one distinct stack and one counted frequency, in stack-major order.
        const int t = item / nc, f = counted[item % nc];
        thread_local arofdoubleM imK;
        receiverKernel(e, rho[first[t]], h[first[t]], e.Line.AngularFrequencies[f], imK);
        for (int s : sharing[t])
            hosts[static_cast<std::size_t>(s) * nf + f].im =
                DotProduct(imK, e.LoopReceiverFilters[s], n) / (4.0 * Pi);
    });
}

// The receiver kernel is computed before the sounding index is checked, so an invalid sounding
// still pays for the kernel before the RangeError.
void LoopHostResponse(BornEngine &e, int f, int sounding, complex &result)
{
    const int n = static_cast<int>(e.LoopFilterAbscissas.size());
    arofdoubleM imK;
    receiverKernel(e, e.Line.AngularFrequencies.at(f), imK);
    if (sounding < 0 || sounding >= static_cast<int>(e.LoopReceiverFilters.size()))
        throw RangeError("loop host response: sounding without a receiver filter");
    result = complex{0.0, DotProduct(imK, e.LoopReceiverFilters[sounding], n) / (4.0 * Pi)};
}

} // namespace born
