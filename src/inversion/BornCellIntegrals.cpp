// Cell integrals of the Born kernels for the dipole and moving-loop set-ups: the plan orders
// of every (column, strike interval) cell, the reference sounding in column 0, and the
// integration of one mesh column over its plan cells and depth samples.
#include "inversion/BornEngine.h"
#include "inversion/BornPlanRules.h"
#include "inversion/BornQuadrature.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;

void placeReference(BornEngine &e)
{
    const auto &x = e.Line.NodesX;
    if (e.Line.Soundings.empty() || x.empty())
        return;
    const qelt::rxtx &s0 = e.Line.Soundings.front();
    int a = 0;
    for (int k = static_cast<int>(x.size()) - 1; k >= 0; --k)
        if (x[k] < s0.ColumnX) {
            a = k;
            break;
        }
    KernelGeometryRecord &g = e.KernelGeometry;
    if (IsMovingLoop(e.SurveyType())) {
        g.SourceX = g.ReceiverX = x[0] + s0.ColumnX - x[a];
        g.SourceY = g.ReceiverY = 0.0;
    } else {
        g.SourceX = x[0] + s0.TxX - x[a];
        g.ReceiverX = x[0] + s0.RxX - x[a];
        g.SourceY = s0.TxY;
        g.ReceiverY = s0.RxY;
    }
}

// Tries the orders (7,7), (7,8), (8,7), (8,8) on one plan cell; a pair whose score (the
// smallest of score(x, y) over its tensor nodes) beats the best so far is kept.
template <class Score> void searchOrders(BornEngine &e, int c, int k, Score score)
{
    const auto &X = e.Line.NodesX;
    const auto &Y = e.StrikeNodes;
    const GaussOrderPair pairs[] = {{7, 7}, {7, 8}, {8, 7}, {8, 8}};
    double best = 0.0;
    for (const GaussOrderPair &p : pairs) {
        double s = 1e30;
        for (int i = 0; i < p.X; ++i) {
            const double x = X[c] + BornGaussNode(i, p.X) * (X[c + 1] - X[c]);
            for (int j = 0; j < p.Y; ++j) {
                const double y = Y[k] + BornGaussNode(j, p.Y) * (Y[k + 1] - Y[k]);
                s = std::min(s, score(x, y));
            }
        }
        if (s > best) {
            best = s;
            e.CellGaussOrders[c][k] = p;
        }
    }
}

// The first plan cell whose closed ranges contain (px, py); false when none does.
bool cellContaining(const BornEngine &e, double px, double py, int &c, int &k)
{
    const auto &X = e.Line.NodesX;
    const auto &Y = e.StrikeNodes;
    for (c = 0; c + 1 < static_cast<int>(X.size()); ++c)
        if (std::min(X[c], X[c + 1]) <= px && px <= std::max(X[c], X[c + 1]))
            for (k = 0; k + 1 < static_cast<int>(Y.size()); ++k)
                if (Y[k] <= py && py <= Y[k + 1])
                    return true;
    return false;
}

struct Cx {
    double re, im;
};
inline Cx mul(Cx a, Cx b)
{
    return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
inline Cx scale(double f, Cx a)
{
    return {f * a.re, f * a.im};
}
inline Cx add(Cx a, Cx b)
{
    return {a.re + b.re, a.im + b.im};
}

} // namespace

// One spline interval located for a distance: the coefficient offset and the offset from the
// interval's knot, shared by every table of the run.
struct CellTablePoint {
    std::int32_t position;
    double x;
};

struct CellPlanNode {
    CellTablePoint ps, pr;
    double wxy, cosSR, axs, bxs, ays, bys, axr, bxr, ayr, byr;
};

// The moments M_s = sum of wxy x^s of the nodes in one spline interval.
struct CellPlanMoments {
    std::size_t interval;
    double m[7];
};

struct CellPlanSet {
    // What the plans hang on.
    arofdoubleM X, Y, Knots;
    double StepInverse = 0.0;
    KernelGeometryRecord Geometry;
    std::vector<std::vector<GaussOrderPair>> Orders;
    std::vector<BornEngine::GradedPlanCell> Graded;
    bool HalfStrike = false;
    SurveyType Type = SurveyType::CentralLoop;
    // [column] the nodes in the order the sums take them, and for the kernels of one point their
    // moments per interval in the order of first appearance.
    std::vector<std::vector<CellPlanNode>> Nodes;
    std::vector<std::vector<CellPlanMoments>> Moments;
    std::vector<char> Reached; // [interval]
};

namespace
{

#if defined(__GNUC__) && defined(__x86_64__)
#define QELT_BORN_AVX512_MOMENTS 1
using MomentOct = double __attribute__((vector_size(64)));

// A product held apart from the sum it enters: AVX-512 brings fused multiply-add, and the sums
// must round as the pairs' do.
__attribute__((target("avx512f"))) inline MomentOct keepProduct(MomentOct p)
{
    asm("" : "+v"(p));
    return p;
}
__attribute__((target("avx512f"))) inline double keepProduct(double p)
{
    asm("" : "+x"(p));
    return p;
}

// The pair c[0], c[1] in all four pairs of lanes.
__attribute__((target("avx512f"))) inline MomentOct fourPairs(const double *c)
{
    return MomentOct{c[0], c[1], c[0], c[1], c[0], c[1], c[0], c[1]};
}

// One row of the cell sums of a one-point kernel (IntegrateCellKernels' moment rows) with the
// four T_p of a sample in one register (T_p in lanes 2p, 2p + 1) and the four a_p T_p formed side
// by side: every lane takes the products and sums of the pairs in their order, and the sums
// over p, the samples and the groups run as there.
template <int L, int B>
__attribute__((target("avx512f"))) void
momentRowOcts(const double *rowTable, std::size_t stride, int rowSamples,
              const std::vector<CellPlanMoments> &groups, const double *depthWeight, double dz, double &sumRe,
              double &sumIm)
{
    double re_ = sumRe, im_ = sumIm;
    for (const CellPlanMoments &g : groups) {
        const double *block = rowTable + g.interval * stride;
        const double *M = g.m;
        MomentOct Mq[4];
        for (int q = 0; q < 4; ++q)
            Mq[q] = MomentOct{M[q], M[q], M[q + 1], M[q + 1], M[q + 2], M[q + 2], M[q + 3], M[q + 3]};
        for (int z = 0; z < rowSamples; ++z, block += 4 * L) {
            const MomentOct t =
                ((keepProduct(fourPairs(block + B) * Mq[0]) + keepProduct(fourPairs(block + L + B) * Mq[1])) +
                 keepProduct(fourPairs(block + 2 * L + B) * Mq[2])) +
                keepProduct(fourPairs(block + 3 * L + B) * Mq[3]);
            const MomentOct ar = {block[0],     block[0],     block[L],     block[L],
                                  block[2 * L], block[2 * L], block[3 * L], block[3 * L]};
            const MomentOct ai = {block[1],         block[1],         block[L + 1],     block[L + 1],
                                  block[2 * L + 1], block[2 * L + 1], block[3 * L + 1], block[3 * L + 1]};
            const MomentOct swapped = __builtin_shufflevector(t, t, 1, 0, 3, 2, 5, 4, 7, 6);
            const MomentOct p1 = keepProduct(ar * t), p2 = keepProduct(ai * swapped);
            const MomentOct difference = p1 - p2, sum = p1 + p2;
            double x[8], y[8];
            __builtin_memcpy(x, &difference, sizeof x);
            __builtin_memcpy(y, &sum, sizeof y);
            double re = 0.0, im = 0.0;
            for (int p = 0; p < 4; ++p) {
                re += x[2 * p];
                im += y[2 * p + 1];
            }
            const double w = depthWeight[z] * dz;
            re_ += keepProduct(re * w);
            im_ += keepProduct(im * w);
        }
    }
    sumRe = re_;
    sumIm = im_;
}
#endif

// The set-ups whose cells IntegrateCellKernels integrates (the fixed loops have their own).
bool hasCellKernels(SurveyType type)
{
    return IsDipolePair(type) || type == SurveyType::CoincidentLoops || type == SurveyType::CentralLoop;
}

// The kernel tables' knots as their splines hold them (ascending).
arofdoubleM tableKnots(const BornEngine &e)
{
    arofdoubleM knots(
        e.KernelLogDistances.begin(),
        e.KernelLogDistances.begin() +
            std::min<std::size_t>(e.KernelLogDistances.size(), std::max(e.KernelDistanceCount, 0)));
    if (!std::is_sorted(knots.begin(), knots.end()))
        std::sort(knots.begin(), knots.end());
    return knots;
}

// As EvaluateKernelTable locates a distance in a table of the knots.
CellTablePoint locate(const BornEngine &e, const arofdoubleM &knots, double logDistance)
{
    const int n = e.KernelDistanceCount;
    const double t = (logDistance - knots[0]) * e.KernelLogStepInverse;
    int k = std::isfinite(t) ? static_cast<int>(std::clamp(t, 0.0, double(n - 2))) : 0;
    k = std::clamp(k, 0, n - 2);
    return CellTablePoint{n + 3 + 4 * k, logDistance - knots[k]};
}

bool sameGeometry(const KernelGeometryRecord &a, const KernelGeometryRecord &b)
{
    return a.SourceX == b.SourceX && a.SourceY == b.SourceY && a.ReceiverX == b.ReceiverX &&
           a.ReceiverY == b.ReceiverY;
}

bool sameOrders(const std::vector<std::vector<GaussOrderPair>> &a,
                const std::vector<std::vector<GaussOrderPair>> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return false;
        for (std::size_t k = 0; k < a[c].size(); ++k)
            if (a[c][k].X != b[c][k].X || a[c][k].Y != b[c][k].Y)
                return false;
    }
    return true;
}

bool sameGraded(const std::vector<BornEngine::GradedPlanCell> &a,
                const std::vector<BornEngine::GradedPlanCell> &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Column != b[i].Column || a[i].Interval != b[i].Interval || a[i].X != b[i].X ||
            a[i].Y != b[i].Y || a[i].Inner != b[i].Inner)
            return false;
    return true;
}

std::size_t intervalOf(const BornEngine &e, const CellTablePoint &p)
{
    return static_cast<std::size_t>((p.position - e.KernelDistanceCount - 3) / 4);
}

// The plan nodes of column c located in the tables, and their moments where the kernel is one
// point's.
void buildColumnPlan(const BornEngine &e, CellPlanSet &plans, int c)
{
    const auto &X = e.Line.NodesX;
    const auto &Y = e.StrikeNodes;
    const int intervals = Y.size() > 1 ? static_cast<int>(Y.size()) - 1 : 0;
    const bool twoEnds = IsDipolePair(plans.Type);
    const KernelGeometryRecord g = e.KernelGeometry;
    const arofdoubleM &knots = plans.Knots;
    const double dx = X[c + 1] - X[c];
    std::vector<CellPlanNode> &nodes = plans.Nodes[c];
    nodes.clear();
    auto addNode = [&](double x, double y, double wxy) {
        const double dxs = x - g.SourceX, dys = y - g.SourceY;
        const double rs = std::sqrt(dxs * dxs + dys * dys);
        const double dxr = x - g.ReceiverX, dyr = y - g.ReceiverY;
        const double rr = std::sqrt(dxr * dxr + dyr * dyr);
        CellPlanNode n;
        // The tables start at KernelDistances[0]; the few graded nodes nearer a dipole read its
        // first value.
        n.ps = locate(e, knots, std::max(PortableLog(rs), e.KernelLogDistances[0]));
        n.pr = twoEnds ? locate(e, knots, std::max(PortableLog(rr), e.KernelLogDistances[0])) : n.ps;
        n.wxy = wxy;
        // Geometry factors of the two ends.
        n.cosSR = (dxs * dxr + dys * dyr) / (rs * rr);
        n.axs = -(1.0 / rs - 2.0 * dys * dys / (rs * rs * rs)), n.bxs = -(dys / rs) * (dys / rs);
        n.ays = -(2.0 * dxs * dys / (rs * rs * rs)), n.bys = dxs * dys / (rs * rs);
        n.axr = -(1.0 / rr - 2.0 * dyr * dyr / (rr * rr * rr)), n.bxr = -(dyr / rr) * (dyr / rr);
        n.ayr = -(2.0 * dxr * dyr / (rr * rr * rr)), n.byr = dxr * dyr / (rr * rr);
        nodes.push_back(n);
    };
    std::vector<PlanNodeXY> graded;
    for (int k = 0; k < intervals; ++k) {
        double points[2][2];
        double inner = 1e300;
        int held = 0;
        for (const BornEngine::GradedPlanCell &cell : e.GradedPlanCells)
            if (cell.Column == c && cell.Interval == k && held < 2) {
                points[held][0] = cell.X;
                points[held][1] = cell.Y;
                inner = std::min(inner, cell.Inner);
                ++held;
            }
        if (held > 0) {
            graded.clear();
            AppendGradedPlanRule(X[c], X[c + 1], Y[k], Y[k + 1], points, held, inner, graded);
            for (const PlanNodeXY &p : graded)
                addNode(p.X, p.Y, p.Weight);
            continue;
        }
        const GaussOrderPair orders = e.CellGaussOrders[c][k];
        for (int p = 0; p < orders.X; ++p) {
            const double wx = BornGaussWeight(p, orders.X);
            const double x = X[c] + BornGaussNode(p, orders.X) * dx;
            for (int q = 0; q < orders.Y; ++q) {
                const double t = BornGaussNode(q, orders.Y);
                double wy = BornGaussWeight(q, orders.Y), y, dy;
                if (k == 0 && !e.HalfStrikeIntegration) { // from minus infinity
                    y = Y[1] - (1.0 - t) / t;
                    wy /= t * t;
                    dy = 1.0;
                } else if (k == intervals - 1) { // to plus infinity
                    y = Y[k] + t / (1.0 - t);
                    wy /= (1.0 - t) * (1.0 - t);
                    dy = 1.0;
                } else {
                    y = Y[k] + t * (Y[k + 1] - Y[k]);
                    dy = Y[k + 1] - Y[k];
                }
                addNode(x, y, wx * wy * dx * dy);
            }
        }
    }
    std::vector<CellPlanMoments> &groups = plans.Moments[c];
    groups.clear();
    if (twoEnds)
        return;
    std::vector<int> groupOf(static_cast<std::size_t>(std::max(e.KernelDistanceCount - 1, 0)), -1);
    for (const CellPlanNode &n : nodes) {
        const std::size_t k = intervalOf(e, n.ps);
        if (groupOf[k] < 0) {
            groupOf[k] = static_cast<int>(groups.size());
            groups.push_back(CellPlanMoments{k, {}});
        }
        double *m = groups[groupOf[k]].m;
        double p = n.wxy;
        for (int q = 0; q < 7; ++q, p *= n.ps.x)
            m[q] += p;
    }
}

// The plans of the engine's present geometry: those held when nothing they hang on has
// changed, else made afresh (the columns side by side).
const CellPlanSet &cellPlansOf(BornEngine &e)
{
    placeReference(e);
    const SurveyType type = e.SurveyType();
    if (!hasCellKernels(type))
        throw RangeError("cell integrals: no cell kernels of a fixed loop");
    const int columns = e.ColumnCount();
    if (e.KernelDistanceCount < 2 || static_cast<int>(e.KernelLogDistances.size()) < e.KernelDistanceCount)
        throw RangeError("cell integrals: no kernel distances");
    if (static_cast<int>(e.CellGaussOrders.size()) < columns)
        throw RangeError("cell integrals: column outside the mesh or the order table");
    const std::shared_ptr<CellPlanSet> &held = e.CellPlans.Ptr;
    const arofdoubleM knots = tableKnots(e);
    if (held && held->X == e.Line.NodesX && held->Y == e.StrikeNodes && held->Knots == knots &&
        held->StepInverse == e.KernelLogStepInverse && sameGeometry(held->Geometry, e.KernelGeometry) &&
        sameOrders(held->Orders, e.CellGaussOrders) && sameGraded(held->Graded, e.GradedPlanCells) &&
        held->HalfStrike == e.HalfStrikeIntegration && held->Type == type &&
        static_cast<int>(held->Nodes.size()) == columns)
        return *held;
    auto plans = std::make_shared<CellPlanSet>();
    plans->X = e.Line.NodesX;
    plans->Y = e.StrikeNodes;
    plans->Knots = knots;
    plans->StepInverse = e.KernelLogStepInverse;
    plans->Geometry = e.KernelGeometry;
    plans->Orders = e.CellGaussOrders;
    plans->Graded = e.GradedPlanCells;
    plans->HalfStrike = e.HalfStrikeIntegration;
    plans->Type = type;
    plans->Nodes.resize(columns);
    plans->Moments.resize(columns);
    RunClaimed(e.Pool, columns, [&](int c) { buildColumnPlan(e, *plans, c); });
    plans->Reached.assign(static_cast<std::size_t>(e.KernelDistanceCount - 1), 0);
    for (const auto &column : plans->Nodes)
        for (const CellPlanNode &n : column) {
            plans->Reached[intervalOf(e, n.ps)] = 1;
            plans->Reached[intervalOf(e, n.pr)] = 1;
        }
    e.CellPlans.Ptr = std::move(plans);
    return *e.CellPlans.Ptr;
}

} // namespace

const std::vector<char> *CellPlanIntervals(BornEngine &e)
{
    return hasCellKernels(e.SurveyType()) ? &cellPlansOf(e).Reached : nullptr;
}

void SetCellQuadratureOrders(BornEngine &e)
{
    const int columns = e.ColumnCount();
    const int intervals = e.StrikeNodes.size() > 1 ? static_cast<int>(e.StrikeNodes.size()) - 1 : 0;
    e.CellGaussOrders.assign(columns, std::vector<GaussOrderPair>(intervals, GaussOrderPair{5, 7}));
    if (columns > 0 && intervals > 0)
        e.CellGaussOrders[0][0].X = 7;
    if (columns > 1 && intervals > 0)
        e.CellGaussOrders[1][0].X = 7;
    if (columns > 0 && intervals > 1)
        e.CellGaussOrders[0][1].X = 7;
    placeReference(e);
    const KernelGeometryRecord g = e.KernelGeometry;
    const SurveyType type = e.SurveyType();
    const auto &X = e.Line.NodesX;
    const auto &Y = e.StrikeNodes;

    if (IsMovingLoop(type)) { // cells crossed by the loop wire
        const double R = e.Line.ArraySize / 2.0;
        for (int c = 0; c < columns; ++c)
            for (int k = 0; k < intervals; ++k) {
                double lo = 1e300, hi = -1e300;
                for (double cx : {X[c], X[c + 1]})
                    for (double cy : {Y[k], Y[k + 1]}) {
                        const double d = std::hypot(cx - g.SourceX, cy - g.SourceY);
                        lo = std::min(lo, d);
                        hi = std::max(hi, d);
                    }
                if (lo <= R && R <= hi)
                    searchOrders(e, c, k, [&](double x, double y) {
                        return std::fabs(std::hypot(x - g.SourceX, y - g.SourceY) - R);
                    });
            }
    }
    int c, k;
    if (IsDipolePair(type) || type == SurveyType::CentralLoop) // the cell that holds the source point
        if (cellContaining(e, g.SourceX, g.SourceY, c, k))
            searchOrders(e, c, k,
                         [&](double x, double y) { return std::hypot(x - g.SourceX, y - g.SourceY); });
    if (IsDipolePair(type)) // and the receiver point
        if (cellContaining(e, g.ReceiverX, g.ReceiverY, c, k))
            searchOrders(e, c, k,
                         [&](double x, double y) { return std::hypot(x - g.ReceiverX, y - g.ReceiverY); });

    // Every finite cell nearer a dipole than its own size is graded towards its point nearest
    // the dipole, down to that distance plus the depth of the shallowest samples below the
    // sensor (the width of the field's peak there); farther cells see a field that changes on
    // scales larger than themselves.
    e.GradedPlanCells.clear();
    if (!IsDipolePair(type))
        return;
    const auto &Z = e.Line.NodesZ;
    const double depth = e.ArrayHeight() + 0.02 * (Z.size() > 1 ? Z[1] - Z[0] : 0.0);
    for (const auto &[px, py] : {std::pair{g.SourceX, g.SourceY}, std::pair{g.ReceiverX, g.ReceiverY}})
        for (int cc = 0; cc < columns; ++cc)
            for (int kk = 0; kk < intervals; ++kk) {
                if ((kk == 0 && !e.HalfStrikeIntegration) || kk == intervals - 1)
                    continue; // the infinite intervals
                const double x0 = std::min(X[cc], X[cc + 1]), x1 = std::max(X[cc], X[cc + 1]);
                const double nx = std::clamp(px, x0, x1), ny = std::clamp(py, Y[kk], Y[kk + 1]);
                const double distance = std::hypot(px - nx, py - ny);
                if (distance < std::max(x1 - x0, Y[kk + 1] - Y[kk]))
                    e.GradedPlanCells.push_back({cc, kk, nx, ny, std::max(0.05, distance + depth)});
            }
}

void ComputeCellKernels(BornEngine &e, ararofcomplexM &output, double omega)
{
    const int columns = e.ColumnCount(), rows = e.RowCount();
    output.assign(columns, arofcomplexM(rows, complex{}));
    if (hasCellKernels(e.SurveyType()))
        cellPlansOf(e);
    else
        placeReference(e);
    e.CellKernels = &output;
    try {
        e.RunJobsBalanced(JobCellIntegrals, columns);
    } catch (...) {
        e.CellKernels = nullptr;
        throw;
    }
    e.CellKernels = nullptr;
    double f = -omega * Mu0 / (4.0 * Pi * Pi);
    if (e.HalfStrikeIntegration)
        f *= 2.0;
    for (auto &col : output)
        for (complex &v : col)
            v = complex{-v.im * f, v.re * f};
}

void IntegrateCellKernels(BornEngine &e, int c)
{
    if (!e.CellKernels)
        return;
    const auto &Z = e.Line.NodesZ;
    const int rows = e.RowCount();
    if (c < 0 || c >= e.ColumnCount() || c >= static_cast<int>(e.CellGaussOrders.size()))
        throw RangeError("cell integrals: column outside the mesh or the order table");
    if (static_cast<int>(e.RowSampleCounts.size()) < rows)
        throw RangeError("cell integrals: depth samples do not match the mesh rows");
    const SurveyType type = e.SurveyType();
    const SurveySource source = Describe(type).Source;
    const bool second = source == SurveySource::HorizontalDipole || type == SurveyType::CentralLoop;
    if (!hasCellKernels(type))
        throw RangeError("cell integrals: no cell kernels of a fixed loop");
    const CellPlanSet *plans = e.CellPlans.Ptr.get();
    if (!plans || c >= static_cast<int>(plans->Nodes.size()))
        throw RangeError("cell integrals: no plans of the mesh");
    int totalSamples = 0;
    for (int j = 0; j < rows; ++j)
        totalSamples += e.RowSampleCounts[j];
    if (totalSamples == 0)
        return;
    arofcomplexM &out = (*e.CellKernels)[c];
    // Depth weights and row heights of every depth sample, looked up once per column.
    thread_local arofdoubleM depthWeight, rowHeight;
    depthWeight.resize(static_cast<std::size_t>(totalSamples));
    rowHeight.resize(static_cast<std::size_t>(rows));
    for (int j = 0, d = 0; j < rows; ++j) {
        const int m = e.RowSampleCounts[j];
        const bool bottom = j == rows - 1;
        rowHeight[j] = bottom ? e.KernelBottomDepth - Z[j] : Z[j + 1] - Z[j];
        for (int s = 0; s < m; ++s, ++d)
            depthWeight[d] = bottom ? e.BottomRowWeights[s] : BornGaussWeight(s, m);
    }

    // The column's plan nodes with their table points and geometry factors (made once per
    // geometry); row by row, so that a row's tables stay in cache while every node reads them.
    // Each row's sum still runs over the nodes and the row's samples in mesh order.
    const std::vector<CellPlanNode> &nodes = plans->Nodes[c];

    // The survey type chosen once per column, not per node and sample. For the kernels of two
    // points (the dipole pairs) each node reads, per row, the blocks of its spline intervals in
    // the cell table: the row's samples one after another, every coefficient with its lanes side
    // by side, evaluated lane-parallel (each lane the same operations as a scalar cubic).
    const int lanes = e.CellTableLanes;
    const std::size_t intervalCount = static_cast<std::size_t>(e.KernelDistanceCount - 1);
    if (lanes != (second ? 4 : 2) ||
        e.CellTable.size() < static_cast<std::size_t>(totalSamples) * intervalCount * 4 * lanes)
        throw RangeError("cell integrals: the cell table does not match the kernel tables");
    auto interval = [&](const CellTablePoint &p) { return intervalOf(e, p); };
    auto rows_ = [&]<SurveyType Type>() {
        // Lanes in pairs: a pair is what the target's vector registers hold without -march.
        using Pair = double __attribute__((vector_size(16)));
        constexpr int L = Type == SurveyType::VmdAlongLine ? 2 : 4;
        struct Value {
            Pair a, b; // lanes 0-1 and 2-3
        };
        auto pairAt = [](const double *c) {
            Pair v;
            std::memcpy(&v, c, sizeof v);
            return v;
        };
        auto eval = [&](const double *c, Pair x, Value &v) {
            v.a = ((pairAt(c + 3 * L) * x + pairAt(c + 2 * L)) * x + pairAt(c + L)) * x + pairAt(c);
            if constexpr (L == 4)
                v.b = ((pairAt(c + 3 * L + 2) * x + pairAt(c + 2 * L + 2)) * x + pairAt(c + L + 2)) * x +
                      pairAt(c + 2);
        };
        for (int j = 0, first = 0; j < rows; ++j) {
            const int m = e.RowSampleCounts[j];
            const double dz = rowHeight[j];
            const double *rowTable =
                e.CellTable.data() + static_cast<std::size_t>(first) * intervalCount * 4 * L;
            const std::size_t stride = static_cast<std::size_t>(m) * 4 * L;
            Cx sum{out[j].re, out[j].im};
            for (const CellPlanNode &n : nodes) {
                const double *bs = rowTable + interval(n.ps) * stride;
                const double *br = rowTable + interval(n.pr) * stride;
                const Pair xs = {n.ps.x, n.ps.x}, xr = {n.pr.x, n.pr.x};
                for (int z = 0; z < m; ++z, bs += 4 * L, br += 4 * L) {
                    const double w = n.wxy * depthWeight[first + z] * dz;
                    Value s;
                    eval(bs, xs, s);
                    const Cx As{s.a[0], s.a[1]};
                    Cx v;
                    if constexpr (Type == SurveyType::VmdAlongLine) {
                        Value r;
                        eval(br, xr, r);
                        const Cx Ar{r.a[0], r.a[1]};
                        v = scale(w * n.cosSR, mul(As, Ar));
                    } else if constexpr (Type == SurveyType::HmdAlongLine) {
                        Value r;
                        eval(br, xr, r);
                        const Cx Ar{r.a[0], r.a[1]};
                        const Cx Bs{s.b[0], s.b[1]};
                        const Cx Br{r.b[0], r.b[1]};
                        const Cx exs = add(scale(n.axs, As), scale(n.bxs, Bs));
                        const Cx eys = add(scale(n.ays, As), scale(n.bys, Bs));
                        const Cx exr = add(scale(n.axr, Ar), scale(n.bxr, Br));
                        const Cx eyr = add(scale(n.ayr, Ar), scale(n.byr, Br));
                        v = scale(-w, add(mul(exs, exr), mul(eys, eyr)));
                    }
                    sum.re += v.re;
                    sum.im += v.im;
                }
            }
            out[j] = complex{sum.re, sum.im};
            first += m;
        }
    };
    // The kernels of one point (the central loop's A B, the coincident loops' A A): within one
    // spline interval both factors are cubics in the same offset x, so the sum over the
    // interval's nodes of wxy A(x) B(x) is sum over p, q of a_p b_q M_(p+q) with the moments
    // M_s = sum of wxy x^s. The moments are taken once per column; each row then costs one
    // evaluation per interval and sample instead of one per node and sample (a column's 350
    // nodes fall in 8 to 90 intervals).
    auto momentRows_ = [&]<bool SameKernel>() {
        constexpr int L = SameKernel ? 2 : 4;
        const std::vector<CellPlanMoments> &groups = plans->Moments[c];
        for (int j = 0, first = 0; j < rows; ++j) {
            const int rowSamples = e.RowSampleCounts[j];
            const double dz = rowHeight[j];
            const double *rowTable =
                e.CellTable.data() + static_cast<std::size_t>(first) * intervalCount * 4 * L;
            const std::size_t stride = static_cast<std::size_t>(rowSamples) * 4 * L;
            double sumRe = out[j].re, sumIm = out[j].im;
#ifdef QELT_BORN_AVX512_MOMENTS
            static const bool octs = __builtin_cpu_supports("avx512f");
            if (octs) {
                momentRowOcts<L, SameKernel ? 0 : 2>(rowTable, stride, rowSamples, groups,
                                                     depthWeight.data() + first, dz, sumRe, sumIm);
                out[j] = complex{sumRe, sumIm};
                first += rowSamples;
                continue;
            }
#endif
            for (const CellPlanMoments &g : groups) {
                const double *block = rowTable + g.interval * stride;
                const double *M = g.m;
                for (int z = 0; z < rowSamples; ++z, block += 4 * L) {
                    // T_p = sum over q of b_q M_(p+q), then sum over p of a_p T_p.
                    const int b = SameKernel ? 0 : 2;
                    double re = 0.0, im = 0.0;
                    for (int p = 0; p < 4; ++p) {
                        const DotPair t = LoadDotPair(block + b) * M[p] +
                                          LoadDotPair(block + L + b) * M[p + 1] +
                                          LoadDotPair(block + 2 * L + b) * M[p + 2] +
                                          LoadDotPair(block + 3 * L + b) * M[p + 3];
                        const double ar = block[p * L], ai = block[p * L + 1];
                        re += ar * t[0] - ai * t[1];
                        im += ar * t[1] + ai * t[0];
                    }
                    const double w = depthWeight[first + z] * dz;
                    sumRe += re * w;
                    sumIm += im * w;
                }
            }
            out[j] = complex{sumRe, sumIm};
            first += rowSamples;
        }
    };
    // One instance per kernel: vertical dipoles, horizontal dipoles, coincident loops and the
    // central loop. The fixed loops integrate their cells in CellSensitivityColumn.
    switch (type) {
    case SurveyType::VmdAlongLine:
    case SurveyType::VmdAcrossLine:
        rows_.template operator()<SurveyType::VmdAlongLine>();
        break;
    case SurveyType::HmdAlongLine:
    case SurveyType::HmdAcrossLine:
        rows_.template operator()<SurveyType::HmdAlongLine>();
        break;
    case SurveyType::CoincidentLoops:
        momentRows_.template operator()<true>();
        break;
    case SurveyType::CentralLoop:
        momentRows_.template operator()<false>();
        break;
    default:
        throw RangeError("cell integrals: no cell kernels of a fixed loop");
    }
}

} // namespace born
