// Born sensitivities: host responses and cell kernels per frequency, the calculated data of the
// hosts, the Jacobian of the dipole and moving-loop set-ups by column distance and of the fixed
// loops cell by cell, and the half-space and 1D start models.
#include "inversion/BornEngine.h"
#include "inversion/BornLoopCellSums.h"
#include "inversion/BornQuadrature.h"
#include "numerics/ComplexMath.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"
#include "numerics/Svd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;

int hostCount(const BornEngine &e)
{
    return std::max<int>(1, static_cast<int>(e.HostLayerResistivities.size()));
}

complex blend(const qelt::rxtx &s, const arofcomplexM &perHost)
{
    if (perHost.size() <= 1)
        return perHost.at(0);
    const auto &w = s.HostWeights[1];
    const complex l = perHost.at(s.HostIndex[0]), r = perHost.at(s.HostIndex[1]);
    return {w[0] * l.re + w[1] * r.re, w[0] * l.im + w[1] * r.im};
}

double sign(double v)
{
    return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
}

void addAt(FloatVector &v, int k, double x)
{
    v.Set(k, static_cast<float>(v.Get(k) + x));
}

int dataIndex(const qelt::rxtx &s, int component, int c)
{
    const arofintM &idx = s.DataIndex[component];
    return c >= 0 && c < static_cast<int>(idx.size()) ? idx[c] : -1;
}

// Normalised datum q = 1 - H / free space.
complex normalised(const BornEngine &e, complex H, int f)
{
    return RealMinusComplex(1.0, ComplexDiv(H, e.FreeSpaceResponses.at(f)));
}

// The resistivity ladder of the half-space start value.
double ladder(int k)
{
    return 1e7 / PortablePow(1.5, k + 1);
}

constexpr double FlatBracket = 1e-3;

// ln rho where the ladder's value meets v inside interval k of R: in ln |v| where the values keep
// one sign, since a half-space's value follows a power of rho (rho^-3/2 late, rho early) only far
// from the bend between the two, and a straight line in v misplaces rho by up to 3 % over one step
// of the ladder. A cubic through the interval's neighbours follows the bend where ln |R| is
// monotone over them.
double interpolateBracket(const arofdoubleM &R, int found, double v)
{
    const double a = R[found], b = R[found + 1];
    const double lnA = PortableLog(ladder(found)), lnB = PortableLog(ladder(found + 1));
    const double sign = v > 0.0 ? 1.0 : -1.0;
    auto logOf = [&](int k) { return PortableLog(sign * R[k]); };
    if (!(sign * a > 0.0 && sign * b > 0.0) || v == 0.0 || a == b)
        return InterpolateLinear(v, a, b, lnA, lnB);
    const double x = PortableLog(sign * v);
    double lnRho = InterpolateLinear(x, logOf(found), logOf(found + 1), lnA, lnB);
    const int first = found - 1, last = found + 2;
    if (first < 0 || last >= static_cast<int>(R.size()))
        return lnRho;
    double lnR[4], lnP[4];
    for (int j = 0; j < 4; ++j) {
        if (!(sign * R[first + j] > 0.0))
            return lnRho;
        lnR[j] = logOf(first + j);
        lnP[j] = PortableLog(ladder(first + j));
    }
    const bool rising = lnR[1] < lnR[2];
    for (int j = 0; j < 3; ++j)
        if ((lnR[j] < lnR[j + 1]) != rising || lnR[j] == lnR[j + 1])
            return lnRho;
    // Lagrange's cubic of ln rho in ln |R|.
    double cubic = 0.0;
    for (int j = 0; j < 4; ++j) {
        double term = lnP[j];
        for (int m = 0; m < 4; ++m)
            if (m != j)
                term *= (x - lnR[m]) / (lnR[j] - lnR[m]);
        cubic += term;
    }
    if (std::isfinite(cubic) && cubic <= std::max(lnA, lnB) && cubic >= std::min(lnA, lnB))
        lnRho = cubic;
    return lnRho;
}

// ln rho of every interval of the ladder's values R that brackets v (a time-domain gate: its value
// first rises with rho and then falls, so an early gate of a large loop can meet v on both sides of
// the bend), or of the one whose mean phase is nearest the datum's (frequency domain, P given).
void bracketCandidates(const arofdoubleM &R, const arofdoubleM *P, double v, double phase, arofdoubleM &lnRho)
{
    lnRho.clear();
    int found = -1;
    double bestMismatch = 0.0;
    for (int k = 0; k + 1 < static_cast<int>(R.size()); ++k) {
        if (!(std::min(R[k], R[k + 1]) <= v && v <= std::max(R[k], R[k + 1])))
            continue;
        // A value that changes by less than FlatBracket over a step of the ladder does not tell the
        // resistivity (a central loop's gates inside a ramp, which its field has left).
        if (std::fabs(R[k] - R[k + 1]) < FlatBracket * std::fabs(v))
            continue;
        if (!P) {
            lnRho.push_back(interpolateBracket(R, k, v));
            continue;
        }
        const double m =
            phase == NoValue
                ? 1.0
                : std::fabs(std::fabs(PortableTan(phase)) - std::fabs(((*P)[k] + (*P)[k + 1]) / 2));
        if (found < 0 || m < bestMismatch) {
            found = k;
            bestMismatch = m;
        }
    }
    if (found >= 0)
        lnRho.push_back(interpolateBracket(R, found, v));
}

// The bracketing intervals of one sounding's data: per datum its weight and its candidates.
struct SoundingBrackets {
    arofdoubleM Weights;
    std::vector<arofdoubleM> Candidates;
    void Clear()
    {
        Weights.clear();
        Candidates.clear();
    }
};

// Adds the sounding's data to the weighted sums of ln rho. A datum with more than one bracket takes
// the one its sounding's other data agree with: the least weighted distance to the nearest bracket
// of each other datum. (The resistive end's first bracket put an early gate of a 1000 m loop over
// 1 ohm-m on the late side of the bend, at thousands of ohm-m.)
void addAgreeingBrackets(const SoundingBrackets &b, double &sw, double &swl)
{
    const std::size_t n = b.Candidates.size();
    for (std::size_t i = 0; i < n; ++i) {
        const arofdoubleM &mine = b.Candidates[i];
        double chosen = mine.front();
        if (mine.size() > 1) {
            double best = 0.0;
            for (std::size_t c = 0; c < mine.size(); ++c) {
                double score = 0.0;
                for (std::size_t j = 0; j < n; ++j) {
                    if (j == i)
                        continue;
                    double nearest = std::fabs(mine[c] - b.Candidates[j].front());
                    for (double other : b.Candidates[j])
                        nearest = std::min(nearest, std::fabs(mine[c] - other));
                    score += b.Weights[j] * nearest;
                }
                if (c == 0 || score < best) {
                    best = score;
                    chosen = mine[c];
                }
            }
        }
        sw += b.Weights[i];
        swl += b.Weights[i] * chosen;
    }
}

} // namespace

void ClearSensitivities(BornEngine &e)
{
    e.JacobianColumns.resize(std::max(e.ParameterCount, 0));
    for (FloatVector &v : e.JacobianColumns)
        v.Resize(e.DataCount);
    e.CalcDataVector.Resize(e.DataCount);
    e.HostResponsesByFrequency.clear();
    e.KernelFrequencyCounted.clear();
    // A time-domain sounding's gates are summed over the frequencies and go into the data
    // vector once the phase has them all (FinishHostGates).
    e.SoundingGates.resize(e.Line.TimeDomain ? e.Line.Soundings.size() : 0);
    for (std::size_t s = 0; s < e.SoundingGates.size(); ++s)
        e.SoundingGates[s].Start(e, static_cast<int>(s));
}

void FinishHostGates(BornEngine &e)
{
    e.SoundingFloorSlopes.assign(e.HasTimeFloor() ? e.SoundingGates.size() : 0, {});
    // A coincident line's gates in its transform's floor: each host's value from its disc.
    std::vector<arofdoubleM> disc;
    if (e.SurveyType() == SurveyType::CoincidentLoops && !e.SoundingGates.empty()) {
        disc.assign(e.HostModels.size(), arofdoubleM(e.Line.TimeGates.size(), NoValue));
        for (std::size_t h = 0; h < e.HostModels.size(); ++h)
            CoincidentDiscValues(e, e.HostModels[h], disc[h]);
    }
    for (std::size_t s = 0; s < e.SoundingGates.size(); ++s) {
        BornGateSums<double> &gates = e.SoundingGates[s];
        gates.Finish(e);
        const qelt::rxtx &snd = e.Line.Soundings[s];
        for (int g = 0; g < static_cast<int>(gates.Values().size()); ++g) {
            const int k = dataIndex(snd, 0, g);
            double value = gates.Values()[g];
            if (disc.size() == 1) {
                value = disc[0][g] != NoValue ? disc[0][g] : value;
            } else if (disc.size() > 1) {
                const double l = disc.at(snd.HostIndex[0])[g], r = disc.at(snd.HostIndex[1])[g];
                if (l != NoValue && r != NoValue)
                    value = snd.HostWeights[1][0] * l + snd.HostWeights[1][1] * r;
            }
            if (k >= 0)
                e.CalcDataVector.Set(k, static_cast<float>(value));
            if (!e.SoundingFloorSlopes.empty())
                e.SoundingFloorSlopes[s].push_back(gates.FloorSlopes(e, g));
        }
    }
}

void ComputeFreeSpaceResponses(BornEngine &e)
{
    e.FreeSpaceResponses.clear();
    if (e.Line.TimeDomain)
        return;
    const auto &omega = e.Line.AngularFrequencies;
    e.FreeSpaceResponses.resize(omega.size());
    for (size_t f = 0; f < omega.size(); ++f) {
        BuildHalfspaceLayers(e, 0.0, 1e12);
        HostResponse(e, e.FreeSpaceResponses[f], omega[f]);
    }
}

void SelectKernelFrequencies(BornEngine &e)
{
    e.HostResponsesByFrequency.clear();
    e.KernelFrequencyCounted.clear();
    const auto &line = e.Line;
    if (!line.TimeDomain || IsFixedLoop(e.SurveyType()) || e.HostAbscissas.empty())
        return;
    const int hosts = hostCount(e);
    const std::vector<int> counted = e.CountedFrequencies();
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    e.HostResponsesByFrequency.assign(static_cast<std::size_t>(nf), arofcomplexM(hosts, complex{}));
    e.KernelFrequencyCounted.assign(hosts, std::vector<char>(static_cast<std::size_t>(nf), 0));
    // The host rows on their own grid are what BuildKernelTables forms beside the kernels: the
    // responses, and so the gates, are the same with or without the kernels.
    for (int h = 0; h < hosts; ++h) {
        if (!e.HostLayerResistivities.empty())
            e.LayerResistivities = e.HostLayerResistivities[h];
        for (int f : counted)
            HostResponse(e, e.HostResponsesByFrequency[f][h], line.AngularFrequencies[f]);
    }
    // The rows a frequency's host term enters: every gate's transform, and the floor rows.
    std::vector<const arofdoubleM *> rows;
    for (const arofdoubleM &row : e.TimeTransformWeights)
        rows.push_back(&row);
    for (const arofdoubleM &row : e.TimeFloorRows)
        if (!row.empty())
            rows.push_back(&row);
    const double trim = e.KernelFrequencyTrim;
    arofdoubleM scale(rows.size()), dropped(rows.size());
    std::vector<std::pair<double, int>> order;
    for (int h = 0; h < hosts; ++h) {
        std::vector<char> &keep = e.KernelFrequencyCounted[h];
        for (int f : counted)
            keep[f] = 1;
        if (!(trim > 0.0))
            continue;
        auto term = [&](std::size_t g, int f) {
            return (*rows[g])[static_cast<std::size_t>(f)] * e.HostResponsesByFrequency[f][h].im;
        };
        bool usable = true;
        for (std::size_t g = 0; g < rows.size(); ++g) {
            double sum = 0.0;
            for (int f : counted)
                sum += term(g, f);
            scale[g] = std::fabs(sum);
            usable = usable && scale[g] > 0.0 && std::isfinite(scale[g]);
        }
        if (!usable)
            continue; // a row without a value of its own: every frequency stays
        // Frequencies by their largest share of a row, smallest first (ties by frequency), left out
        // while every row's left-out terms stay within the trim of its value.
        order.clear();
        for (int f : counted) {
            double largest = 0.0;
            for (std::size_t g = 0; g < rows.size(); ++g)
                largest = std::max(largest, std::fabs(term(g, f)) / scale[g]);
            if (!std::isfinite(largest))
                largest = std::numeric_limits<double>::infinity();
            order.emplace_back(largest, f);
        }
        std::sort(order.begin(), order.end());
        std::fill(dropped.begin(), dropped.end(), 0.0);
        for (const auto &[largest, f] : order) {
            if (!(largest < trim))
                break;
            bool fits = true;
            for (std::size_t g = 0; g < rows.size() && fits; ++g)
                fits = dropped[g] + std::fabs(term(g, f)) <= trim * scale[g];
            if (!fits)
                break;
            for (std::size_t g = 0; g < rows.size(); ++g)
                dropped[g] += std::fabs(term(g, f));
            keep[f] = 0;
        }
    }
}

void HostKernelsAtFrequency(BornEngine &e, int f)
{
    const double omega = e.Line.AngularFrequencies.at(f);
    const int hosts = hostCount(e);
    e.HostResponses.assign(hosts, complex{});
    e.HostKernels.resize(hosts);
    const bool selected = !e.KernelFrequencyCounted.empty();
    auto kernelsAt = [&](int h) { return !selected || e.KernelFrequencyCounted.at(h).at(f) != 0; };
    for (int h = 0; h < hosts; ++h) {
        if (selected)
            e.HostResponses[h] = e.HostResponsesByFrequency.at(f).at(h);
        if (!kernelsAt(h))
            continue;
        if (!e.HostLayerResistivities.empty())
            e.LayerResistivities = e.HostLayerResistivities[h];
        BuildKernelTables(e, omega, !selected, CellPlanIntervals(e));
        if (!selected)
            HostResponseOfKernelTables(e, e.HostResponses[h]);
        ComputeCellKernels(e, e.HostKernels[h], omega);
    }
    if (e.Line.TimeDomain && !IsFixedLoop(e.SurveyType())) {
        if (static_cast<int>(e.TimeKernels.size()) < hosts)
            throw RangeError("host kernels: time kernels not sized for the hosts");
        for (int h = 0; h < hosts; ++h) {
            if (!kernelsAt(h))
                continue;
            auto &tk = e.TimeKernels[h];
            for (size_t g = 0; g < tk.size(); ++g) {
                const double w = e.TimeTransformWeights.at(g).at(f);
                for (size_t d = 0; d < tk[g].size(); ++d)
                    for (size_t r = 0; r < tk[g][d].size(); ++r)
                        tk[g][d][r] += e.HostKernels[h].at(d).at(r).im * w;
            }
            if (e.HasTimeFloor())
                for (std::size_t k = 0; k < 2; ++k) {
                    ararofdoubleM &fk = e.TimeFloorKernels.at(h)[k];
                    const double w = e.TimeFloorRows[k][static_cast<std::size_t>(f)];
                    for (size_t d = 0; d < fk.size(); ++d)
                        for (size_t r = 0; r < fk[d].size(); ++r)
                            fk[d][r] += e.HostKernels[h].at(d).at(r).im * w;
                }
        }
    }
}

void DipoleSensitivitiesAtFrequency(BornEngine &e, int f)
{
    HostKernelsAtFrequency(e, f);
    const auto &line = e.Line;
    const int columns = e.ColumnCount(), rows = e.RowCount();
    const bool reIm = e.Settings.ReImMode == qelt::ReImMode::RealImaginary;
    const bool absPhase = e.Settings.AbsPhase;
    arofcomplexM kernelsAtD(e.HostKernels.size());
    for (std::size_t si = 0; si < line.Soundings.size(); ++si) {
        const qelt::rxtx &s = line.Soundings[si];
        const complex H = blend(s, e.HostResponses);
        if (line.TimeDomain) {
            e.SoundingGates.at(si).Add(e, f, H.im);
            continue;
        }
        const complex q = normalised(e, H, f);
        const int k0 = dataIndex(s, 0, f), k1 = dataIndex(s, 1, f);
        const double absQ = ComplexAbs(q);
        if (k0 >= 0)
            e.CalcDataVector.Set(k0, static_cast<float>(reIm ? q.re : absQ));
        if (k1 >= 0)
            e.CalcDataVector.Set(k1, static_cast<float>(reIm ? q.im : PortableAtan(q.im / q.re)));
        if (k0 < 0 && k1 < 0)
            continue;
        const complex free = e.FreeSpaceResponses.at(f);
        for (int j = 0; j < columns; ++j) {
            const int d = std::abs(s.Column - j);
            const bool edge = j == 0 || j == columns - 1;
            for (int r = 0; r < rows; ++r) {
                // Kernel of the cell, blended over the hosts; the edge columns stand for
                // everything beyond the mesh on their side.
                for (size_t h = 0; h < e.HostKernels.size(); ++h) {
                    complex K{};
                    const int last = edge ? columns - 2 : d;
                    for (int dd = d; dd <= last; ++dd) {
                        const complex v = e.HostKernels[h].at(dd).at(r);
                        K.re += v.re;
                        K.im += v.im;
                    }
                    kernelsAtD[h] = K;
                }
                const complex K = blend(s, kernelsAtD);
                const complex sigma = ComplexNeg(ComplexDiv(K, free));
                const int p = j * rows + r;
                FloatVector &J = e.JacobianColumns.at(p);
                if (reIm) {
                    if (k0 >= 0)
                        J.Set(k0, static_cast<float>(sigma.re *
                                                     (absPhase ? sign(e.CalcDataVector.Get(k0)) : 1.0)));
                    if (k1 >= 0)
                        J.Set(k1, static_cast<float>(sigma.im *
                                                     (absPhase ? sign(e.CalcDataVector.Get(k1)) : 1.0)));
                } else if (absQ > 0.0) { // q = 0 has no amplitude or phase slope
                    if (k0 >= 0)
                        J.Set(k0, static_cast<float>((sigma.re * q.re + sigma.im * q.im) / absQ));
                    if (k1 >= 0)
                        J.Set(k1, static_cast<float>((sigma.im * q.re - sigma.re * q.im) / (absQ * absQ) *
                                                     (absPhase ? sign(e.CalcDataVector.Get(k1)) : 1.0)));
                } else {
                    if (k0 >= 0)
                        J.Set(k0, 0.0f);
                    if (k1 >= 0)
                        J.Set(k1, 0.0f);
                }
            }
        }
    }
}

int CellSensitivityColumns(BornEngine &e, int first, int end)
{
    const auto &line = e.Line;
    const int rows = e.RowCount();
    const int ns = static_cast<int>(line.Soundings.size());
    const auto &X = e.LoopNodesX;
    const auto &Y = e.StrikeNodes;
    if (first < 0 || first >= end || end >= static_cast<int>(X.size()) ||
        end > static_cast<int>(e.CellGaussOrders.size()))
        throw RangeError("cell sensitivity: column outside the loop mesh");
    const int firstRow = std::max(e.LoopTableFirstRow, 0), endRow = std::min(e.LoopTableEndRow, rows);
    if (firstRow >= endRow)
        return 0;
    const int d0 = LoopFirstSampleOfRow(e, firstRow);
    const int slots = e.LoopFrequencySlots;
    const std::size_t run = 8 * static_cast<std::size_t>(slots);
    const std::size_t tableSize = run * std::max(e.KernelDistanceCount - 1, 0);
    if (static_cast<int>(e.LoopSplineB.size()) <= d0 || e.LoopSplineB[d0].size() != tableSize || slots <= 0)
        throw RangeError("cell sensitivity: no kernel tables for the rows");
    const int intervals = Y.size() > 1 ? static_cast<int>(Y.size()) - 1 : 0;
    const double a = line.ArraySize, b = line.FixedLoopSideY;
    const bool circle = e.SurveyType() == SurveyType::FixedCircularLoop;
    const double lnMin = e.KernelLogDistances.at(0);
    const int band = end - first;

    // The plan nodes of each column of the band in mesh order, with the table positions of
    // their wire points (source side), found once for all rows and frequencies.
    struct Node {
        std::uint64_t place; // interval, Gauss orders and node of the pair of rules
        int column;          // in the band
        double x, y;
        double gxy, dy; // Gauss weight product and interval width
        int wire, wireCount;
    };
    thread_local std::vector<LoopCellPoint> wires, receivers;
    thread_local std::vector<Node> nodes;
    thread_local std::vector<int> nodeBegin, receiverBegin, runBegin, byPlace;
    // The nodes of the band by their place in a cell (byPlace: runs of one place, runBegin) and
    // the receiver points of each run: the distinct offsets (ddx, ddy) from its nodes to the
    // receivers (columns of equal width meet the same offsets again), each node's receivers as
    // indices into them, [node][sounding], and a hash of the offsets.
    thread_local std::vector<std::int32_t> receiverOf, hashed, kernelOf;
    thread_local std::vector<LoopCellPoint> kernelPoints;
    thread_local std::vector<int> kernelBegin, order;
    thread_local std::vector<std::uint64_t> keys;
    // The real part of the cell sums of one row, [column][slot group][sounding][slot of the
    // group]; the field of the loop at a plan node, [sample][x re, x im, y re, y im][slot of the
    // group] (the circle's: its weighted kernels at each node of a run, [node][sample][re, im][slot
    // of the group]); the receivers' field factors of a run, [receiver point][sample][the same]; the
    // volume weights of the row's plan nodes and samples, [node][sample]; the row's tables.
    thread_local em1d::AlignedDoubles S, source, fields;
    thread_local arofdoubleM V, directions;
    thread_local std::vector<const double *> tablesA, tablesB;
    wires.clear();
    receivers.clear();
    nodes.clear();
    nodeBegin.clear();
    receiverBegin.clear();
    runBegin.clear();
    byPlace.clear();
    keys.clear();
    kernelPoints.clear();
    kernelBegin.clear();
    auto locateAt = [&](double rho, double fx, double fy) {
        const LoopTablePoint p = LocateLoopTable(e, std::max(PortableLog(rho), lnMin));
        return LoopCellPoint{run * p.interval, p.x, fx, fy};
    };
    // A loop and receivers symmetric about the line (y = 0), on strike intervals and plan rules
    // mirrored about it: the nodes at y and -y give the same sums (the fields of the loop and of
    // the receiver mirror alike, so their product does not change), so a mirrored column sums
    // the nodes of y > 0 twice over.
    bool symmetric =
        intervals % 2 == 0 && intervals > 0 && Y[intervals / 2] == 0.0 && line.FixedLoopOffset == 0.0;
    for (int i = 0; symmetric && i <= intervals; ++i)
        symmetric = Y[i] == -Y[intervals - i];
    for (int s = 0; symmetric && s < ns; ++s)
        symmetric = line.Soundings[s].LoopRxY == 0.0;
    for (int c = first; c < end; ++c) {
        nodeBegin.push_back(static_cast<int>(nodes.size()));
        const double dx = X[c + 1] - X[c];
        bool mirrored = symmetric;
        for (int i = 0; mirrored && i < intervals / 2; ++i) {
            const GaussOrderPair o = e.CellGaussOrders[c][i], m = e.CellGaussOrders[c][intervals - 1 - i];
            // Only the Gauss-Legendre rules are symmetric on their interval.
            mirrored = o.X == m.X && o.Y == m.Y && ((o.Y >= 3 && o.Y <= 8) || o.Y == 16 || o.Y == 17);
        }
        for (int i = mirrored ? intervals / 2 : 0; i < intervals; ++i) {
            const GaussOrderPair orders = e.CellGaussOrders[c][i];
            const int nx = std::abs(orders.X), ny = std::abs(orders.Y);
            const double dy = Y[i + 1] - Y[i];
            for (int px = 0; px < nx; ++px) {
                const double gx = BornGaussWeight(px, orders.X, &line);
                const double x = X[c] + BornGaussNode(px, orders.X, &line) * dx;
                for (int py = 0; py < ny; ++py) {
                    const double gy = (mirrored ? 2.0 : 1.0) * BornGaussWeight(py, orders.Y, &line);
                    const double y = Y[i] + BornGaussNode(py, orders.Y, &line) * dy;
                    const std::uint64_t place = static_cast<std::uint64_t>(i) << 48 |
                                                static_cast<std::uint64_t>(orders.X & 0xffff) << 32 |
                                                static_cast<std::uint64_t>(orders.Y & 0xffff) << 16 |
                                                static_cast<std::uint64_t>(px) << 8 |
                                                static_cast<std::uint64_t>(py);
                    Node node{place, c - first, x, y, gx * gy, dy, static_cast<int>(wires.size()), 0};
                    if (circle) {
                        const double rho = std::hypot(x, y);
                        wires.push_back(locateAt(rho, -y / rho, x / rho));
                    } else {
                        for (int k = 0; k < 5; ++k) {
                            const double u = BornGaussNode(k, 5), w = BornGaussWeight(k, 5);
                            const double xk = a * u - a / 2, yk = b * u - b / 2;
                            wires.push_back(locateAt(std::hypot(x - xk, y + b / 2), w * a, 0));
                            wires.push_back(locateAt(std::hypot(x - xk, y - b / 2), -w * a, 0));
                            wires.push_back(locateAt(std::hypot(x + a / 2, y - yk), 0, -w * b));
                            wires.push_back(locateAt(std::hypot(x - a / 2, y - yk), 0, w * b));
                        }
                    }
                    node.wireCount = static_cast<int>(wires.size()) - node.wire;
                    nodes.push_back(node);
                }
            }
        }
    }
    nodeBegin.push_back(static_cast<int>(nodes.size()));
    // Runs of the nodes at one place, column by column: each column's nodes come in its own
    // order (interval, then node of the interval's rules), so its sums keep their order.
    for (int n = 0; n < static_cast<int>(nodes.size()); ++n)
        byPlace.push_back(n);
    std::sort(byPlace.begin(), byPlace.end(), [&](int l, int r) {
        return nodes[l].place != nodes[r].place ? nodes[l].place < nodes[r].place : l < r;
    });
    for (int j = 0; j < static_cast<int>(byPlace.size()); ++j)
        if (j == 0 || nodes[byPlace[j]].place != nodes[byPlace[j - 1]].place)
            runBegin.push_back(j);
    runBegin.push_back(static_cast<int>(byPlace.size()));
    const int runs = static_cast<int>(runBegin.size()) - 1;
    // The receiver points of each run by exact offset: equal offsets give equal distances,
    // directions and table positions, so sharing them changes no bit.
    receiverOf.resize(static_cast<std::size_t>(nodes.size()) * ns);
    std::size_t capacity = 16;
    while (capacity < 2 * static_cast<std::size_t>(band) * ns)
        capacity *= 2;
    hashed.resize(capacity);
    for (int q = 0; q < runs; ++q) {
        receiverBegin.push_back(static_cast<int>(receivers.size()));
        std::fill(hashed.begin(), hashed.end(), -1);
        keys.clear();
        for (int j = runBegin[q]; j < runBegin[q + 1]; ++j) {
            const Node &node = nodes[byPlace[j]];
            std::int32_t *of = receiverOf.data() + static_cast<std::size_t>(byPlace[j]) * ns;
            for (int s = 0; s < ns; ++s) {
                const double ddx = node.x - line.Soundings[s].LoopRxX,
                             ddy = node.y - line.Soundings[s].LoopRxY;
                const std::uint64_t kx = std::bit_cast<std::uint64_t>(ddx),
                                    ky = std::bit_cast<std::uint64_t>(ddy);
                std::uint64_t h = kx ^ std::rotl(ky * 0x9E3779B97F4A7C15ull, 31);
                h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
                h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ull;
                for (h = (h ^ (h >> 33)) & (capacity - 1);; h = (h + 1) & (capacity - 1)) {
                    const std::int32_t u = hashed[h]; // among the run's points
                    if (u < 0) {
                        const double R = std::hypot(ddx, ddy);
                        hashed[h] = of[s] =
                            static_cast<std::int32_t>(receivers.size()) - receiverBegin.back();
                        receivers.push_back(locateAt(R, -ddy / R, ddx / R));
                        keys.push_back(kx);
                        keys.push_back(ky);
                        break;
                    }
                    if (keys[2 * static_cast<std::size_t>(u)] == kx &&
                        keys[2 * static_cast<std::size_t>(u) + 1] == ky) {
                        of[s] = u;
                        break;
                    }
                }
            }
        }
    }
    receiverBegin.push_back(static_cast<int>(receivers.size()));
    int pointsMost = 0, runMost = 0;
    for (int q = 0; q < runs; ++q) {
        pointsMost = std::max(pointsMost, receiverBegin[q + 1] - receiverBegin[q]);
        runMost = std::max(runMost, runBegin[q + 1] - runBegin[q]);
    }
    // The circle's sums take the soundings in blocks, each block through every node of a run:
    // neighbouring nodes meet the same receiver kernels at neighbouring soundings, so a block's
    // kernels are read from the nearest cache by all of them. Each column's sums keep their order.
    constexpr int soundingBlock = 16;
    // The circle's products of directions d_u . d_n, [node][sounding]: the same for every row
    // and slot group, so formed once. Its kernels depend on a receiver point's distance only:
    // the points of a run at one table position (offsets of opposite ddx, of equal distance)
    // share one kernel, and receiverOf then gives each node and sounding its kernel.
    if (circle) {
        directions.resize(receiverOf.size());
        kernelOf.resize(pointsMost);
        for (int q = 0; q < runs; ++q) {
            const LoopCellPoint *points = receivers.data() + receiverBegin[q];
            const int count = receiverBegin[q + 1] - receiverBegin[q];
            kernelBegin.push_back(static_cast<int>(kernelPoints.size()));
            order.resize(count);
            for (int u = 0; u < count; ++u)
                order[u] = u;
            std::sort(order.begin(), order.end(), [&](int l, int r) {
                return points[l].offset != points[r].offset ? points[l].offset < points[r].offset
                                                            : std::bit_cast<std::uint64_t>(points[l].x) <
                                                                  std::bit_cast<std::uint64_t>(points[r].x);
            });
            for (int i = 0; i < count; ++i) {
                const LoopCellPoint &p = points[order[i]];
                if (i == 0 || p.offset != points[order[i - 1]].offset ||
                    std::bit_cast<std::uint64_t>(p.x) != std::bit_cast<std::uint64_t>(points[order[i - 1]].x))
                    kernelPoints.push_back(p);
                kernelOf[order[i]] = static_cast<std::int32_t>(kernelPoints.size()) - 1 - kernelBegin.back();
            }
            for (int j = runBegin[q]; j < runBegin[q + 1]; ++j) {
                const int n = byPlace[j];
                const LoopCellPoint &wire = wires[nodes[n].wire];
                const std::size_t at = static_cast<std::size_t>(n) * ns;
                for (int s = 0; s < ns; ++s) {
                    const std::int32_t u = receiverOf[at + s];
                    directions[at + s] = points[u].fx * wire.fx + points[u].fy * wire.fy;
                    receiverOf[at + s] = kernelOf[u];
                }
            }
        }
        kernelBegin.push_back(static_cast<int>(kernelPoints.size()));
    }

    const bool oneHost = e.HostModels.size() <= 1;
    const int counted = static_cast<int>(e.LoopFrequencies.size());
    const std::size_t perColumn = static_cast<std::size_t>(ns) * slots;
    thread_local arofdoubleM minusOmegaMu0, imaginary;
    minusOmegaMu0.resize(counted);
    imaginary.resize(counted);
    for (int j = 0; j < counted; ++j)
        minusOmegaMu0[j] = -line.AngularFrequencies[e.LoopFrequencies[j]] * Mu0;
    // The gates' transform weights of the counted slots, [slot][gate].
    const int gates = static_cast<int>(line.TimeGates.size());
    thread_local arofdoubleM gateWeights, gateSums;
    gateWeights.resize(static_cast<std::size_t>(counted) * gates);
    gateSums.resize(gates);
    for (int j = 0; j < counted; ++j)
        for (int g = 0; g < gates; ++g)
            gateWeights[static_cast<std::size_t>(j) * gates + g] =
                e.TimeTransformWeights[g][e.LoopFrequencies[j]];
    for (int r = firstRow, d1 = d0; r < endRow; ++r) {
        const int m = e.RowSampleCounts.at(r);
        const int dr = d1; // the row's first depth sample
        d1 += m;
        const bool bottom = r == rows - 1;
        const double dz = bottom ? e.KernelBottomDepth - line.NodesZ[r] : line.NodesZ[r + 1] - line.NodesZ[r];
        S.assign(perColumn * band, 0.0);
        // Each sum runs over its column's nodes and samples in mesh order. The data are
        // time-domain gates, which read only the imaginary part of -i omega mu0 S, so only the
        // real part of S is summed. Group by group of slots, so that the group's share of the
        // row's tables is read from cache by every node of the band; the nodes of a run take
        // the receivers' field factors evaluated once for the run. The circle's fields all point
        // across their distances, so its sums take the kernels and one product of directions a
        // node and sounding (CircleReceiverSums).
        source.resize((circle ? 16 * static_cast<std::size_t>(runMost) : 32) * m);
        fields.resize(32 * static_cast<std::size_t>(m) * pointsMost);
        V.resize(nodes.size() * m);
        tablesA.resize(m);
        tablesB.resize(m);
        for (int z = 0; z < m; ++z) {
            tablesA[z] = e.LoopSplineA[dr + z].data();
            tablesB[z] = e.LoopSplineB[dr + z].data();
        }
        for (int k = 0; k < band; ++k) {
            const double dx = X[first + k + 1] - X[first + k];
            for (int q = nodeBegin[k]; q < nodeBegin[k + 1]; ++q)
                for (int z = 0; z < m; ++z) {
                    const double gz = bottom ? e.BottomRowWeights.at(z) : BornGaussWeight(z, m);
                    V[static_cast<std::size_t>(q) * m + z] =
                        nodes[q].gxy * gz * dx * nodes[q].dy * dz / (16.0 * Pi * Pi);
                }
        }
        for (int group = 0; group < slots && circle; group += 8) {
            for (int q = 0; q < runs; ++q) {
                CircleReceiverKernels(tablesA.data(), m, kernelPoints.data() + kernelBegin[q],
                                      kernelBegin[q + 1] - kernelBegin[q], slots, group, fields.data());
                for (int j = runBegin[q]; j < runBegin[q + 1]; ++j) {
                    const int n = byPlace[j];
                    CircleSourceKernels(tablesB.data(), m, wires[nodes[n].wire], slots, group,
                                        V.data() + static_cast<std::size_t>(n) * m,
                                        source.data() + 16 * static_cast<std::size_t>(m) * (j - runBegin[q]));
                }
                for (int s0 = 0; s0 < ns; s0 += soundingBlock) {
                    const int count = std::min(soundingBlock, ns - s0);
                    for (int j = runBegin[q]; j < runBegin[q + 1]; ++j) {
                        const int n = byPlace[j];
                        const std::size_t at = static_cast<std::size_t>(n) * ns + s0;
                        CircleReceiverSums(
                            fields.data(), receiverOf.data() + at, directions.data() + at,
                            source.data() + 16 * static_cast<std::size_t>(m) * (j - runBegin[q]), m, count,
                            S.data() + perColumn * nodes[n].column + static_cast<std::size_t>(ns) * group +
                                8 * s0);
                    }
                }
            }
        }
        for (int group = 0; group < slots && !circle; group += 8) {
            for (int q = 0; q < runs; ++q) {
                LoopReceiverFields(tablesA.data(), m, receivers.data() + receiverBegin[q],
                                   receiverBegin[q + 1] - receiverBegin[q], slots, group, fields.data());
                for (int j = runBegin[q]; j < runBegin[q + 1]; ++j) {
                    const int n = byPlace[j];
                    const Node &node = nodes[n];
                    LoopSourceFields(tablesB.data(), m, wires.data() + node.wire, node.wireCount, slots,
                                     group, source.data());
                    LoopReceiverSums(fields.data(), receiverOf.data() + static_cast<std::size_t>(n) * ns,
                                     source.data(), V.data() + static_cast<std::size_t>(n) * m, m, ns,
                                     S.data() + perColumn * node.column +
                                         static_cast<std::size_t>(ns) * group);
                }
            }
        }
        for (int k = 0; k < band; ++k) {
            FloatVector &J = e.JacobianColumns.at(static_cast<size_t>(first + k) * rows + r);
            for (int s = 0; s < ns; ++s) {
                const qelt::rxtx &snd = line.Soundings[s];
                double factor = 1.0;
                if (!oneHost) {
                    factor = 0.0;
                    if (snd.HostIndex[0] == e.CurrentHost)
                        factor += snd.HostWeights[1][0];
                    if (snd.HostIndex[1] == e.CurrentHost)
                        factor += snd.HostWeights[1][1];
                    if (factor == 0.0)
                        continue;
                }
                // Slot j of sounding s: group j & ~7, lane j & 7. Im(-i omega mu0 S) of each slot,
                // the same factor of every gate's sum.
                const double *Ss = S.data() + perColumn * k + 8 * static_cast<std::size_t>(s);
                for (int j = 0; j < counted; ++j)
                    imaginary[j] = minusOmegaMu0[j] * Ss[static_cast<std::size_t>(ns) * (j & ~7) + (j & 7)];
                // The floor rows' sums, which the gates with a floor piece weigh by its slopes.
                std::array<double, 2> floorSums{};
                if (!e.SoundingFloorSlopes.empty())
                    for (int j = 0; j < counted; ++j) {
                        const int f = e.LoopFrequencies[j];
                        for (std::size_t q = 0; q < 2; ++q)
                            floorSums[q] += imaginary[j] * e.TimeFloorRows[q][static_cast<std::size_t>(f)];
                    }
                // Every gate's sum over the slots in order, the gates side by side. The
                // frequencies left out of the tables have weight 0 at every gate.
                // Four gates at a time in registers.
                int g0 = 0;
                for (; g0 + 4 <= gates; g0 += 4) {
                    double sum0 = 0.0, sum1 = 0.0, sum2 = 0.0, sum3 = 0.0;
                    const double *w = gateWeights.data() + g0;
                    for (int j = 0; j < counted; ++j, w += gates) {
                        const double im = imaginary[j];
                        sum0 += im * w[0];
                        sum1 += im * w[1];
                        sum2 += im * w[2];
                        sum3 += im * w[3];
                    }
                    gateSums[g0] = sum0;
                    gateSums[g0 + 1] = sum1;
                    gateSums[g0 + 2] = sum2;
                    gateSums[g0 + 3] = sum3;
                }
                for (; g0 < gates; ++g0) {
                    double sum = 0.0;
                    const double *w = gateWeights.data() + g0;
                    for (int j = 0; j < counted; ++j, w += gates)
                        sum += imaginary[j] * w[0];
                    gateSums[g0] = sum;
                }
                for (int g = 0; g < gates; ++g) {
                    const int kd = dataIndex(snd, 0, g);
                    if (kd < 0)
                        continue;
                    double sum = gateSums[g];
                    if (!e.SoundingFloorSlopes.empty()) {
                        const std::array<double, 2> &slopes = e.SoundingFloorSlopes[s][g];
                        if (slopes[0] != 0.0 || slopes[1] != 0.0)
                            sum += slopes[0] * floorSums[0] + slopes[1] * floorSums[1];
                    }
                    addAt(J, kd, sum * factor);
                }
            }
        }
    }
    return static_cast<int>(circle ? kernelPoints.size() : receivers.size());
}

void CellSensitivityColumn(BornEngine &e, int c)
{
    CellSensitivityColumns(e, c, c + 1);
}

double HalfspaceStartValue(BornEngine &e, double height)
{
    const auto &line = e.Line;
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    const int channels = line.TimeDomain ? static_cast<int>(line.TimeGates.size()) : nf;
    ararofdoubleM R(channels, arofdoubleM(50, 0.0)), P(channels, arofdoubleM(50, 0.0));
    std::vector<BornGateSums<double>> gateSums(line.TimeDomain ? 50 : 0);
    for (BornGateSums<double> &sums : gateSums)
        sums.Start(e, 0);
    // The 50 half-spaces' layer stacks, then every half-space x frequency response as one job
    // (each item touches only its own slot), summed below in the order of the serial loops.
    std::vector<arofdoubleM> rho(50), h(50);
    for (int k = 0; k < 50; ++k) {
        BuildHalfspaceLayers(e, height, ladder(k));
        rho[k] = e.LayerResistivities;
        h[k] = e.LayerThicknesses;
    }
    arofcomplexM responses(50 * static_cast<size_t>(nf));
    struct Runner : BornJobRunner {
        std::function<void(int)> fn;
        void RunJob(int, int item) override { fn(item); }
    } runner;
    runner.fn = [&](int item) {
        const int f = item / 50, k = item % 50;
        HostResponseOfLayers(e, rho[k], h[k], line.AngularFrequencies[f], responses[item]);
    };
    if (e.Pool && e.Pool->BornThreadCount() >= 2)
        e.Pool->RunBornJobs(JobHostResponse, 50 * nf, runner, nullptr);
    else
        for (int item = 0; item < 50 * nf; ++item)
            runner.fn(item);
    for (int f = 0; f < nf; ++f)
        for (int k = 0; k < 50; ++k) {
            const complex H = responses[static_cast<size_t>(f) * 50 + k];
            if (line.TimeDomain) {
                gateSums[k].Add(e, f, H.im);
            } else {
                const complex q = normalised(e, H, f);
                R[f][k] = ComplexAbs(q);
                P[f][k] = q.im / q.re;
            }
        }
    // A coincident line's gates in its transform's floor: each half-space's disc, on the pool.
    const int halfspaces = static_cast<int>(gateSums.size());
    std::vector<arofdoubleM> values(halfspaces), grounds(halfspaces);
    std::vector<const arofdoubleM *> groundOf(halfspaces);
    std::vector<arofdoubleM *> valuesOf(halfspaces);
    for (int k = 0; k < halfspaces; ++k) {
        gateSums[k].Finish(e);
        values[k] = gateSums[k].Values();
        grounds[k].assign(static_cast<std::size_t>(e.RowCount()), ladder(k));
        groundOf[k] = &grounds[k];
        valuesOf[k] = &values[k];
    }
    CoincidentDiscValuesOfMany(e, groundOf, valuesOf);
    for (int k = 0; k < halfspaces; ++k)
        for (int g = 0; g < channels; ++g)
            R[g][k] = values[k][g];
    double sw = 0.0, swl = 0.0;
    SoundingBrackets brackets;
    arofdoubleM lnRho;
    for (const qelt::rxtx &s : line.Soundings) {
        brackets.Clear();
        for (int c = 0; c < channels && c < static_cast<int>(s.Observed[0].size()); ++c) {
            const double v = e.ObservedTakingPart(s, 0, c);
            if (v == NoValue)
                continue;
            const double phase = e.ObservedTakingPart(s, 1, c);
            bracketCandidates(R[c], line.TimeDomain ? nullptr : &P[c], v, phase, lnRho);
            if (lnRho.empty())
                continue;
            brackets.Weights.push_back(line.TimeDomain ? std::sqrt(line.TimeGates[c])
                                                       : std::sqrt(2 * Pi / line.AngularFrequencies[c]));
            brackets.Candidates.push_back(lnRho);
        }
        addAgreeingBrackets(brackets, sw, swl);
    }
    return sw > 0.0 ? BornExp(swl / sw) : 10.0;
}

double LoopHalfspaceStartValue(BornEngine &e, double height)
{
    const auto &line = e.Line;
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    const int gates = static_cast<int>(line.TimeGates.size());
    const int ns = static_cast<int>(line.Soundings.size());
    std::vector<ararofdoubleM> R(ns, ararofdoubleM(gates, arofdoubleM(50, 0.0)));
    std::vector<arofcomplexM> perFrequency;
    std::vector<BornGateSums<double>> gateSums(static_cast<std::size_t>(ns));
    for (int k = 0; k < 50; ++k) {
        BuildHalfspaceLayers(e, height, ladder(k));
        LoopHostResponsesAtAllFrequencies(e, perFrequency);
        for (int s = 0; s < ns; ++s)
            gateSums[s].Start(e, s);
        for (int f = 0; f < nf; ++f) {
            const arofcomplexM &responses = perFrequency[f];
            for (int s = 0; s < ns; ++s)
                gateSums[s].Add(e, f, responses[s].im);
        }
        for (int s = 0; s < ns; ++s) {
            gateSums[s].Finish(e);
            for (int g = 0; g < gates; ++g)
                R[s][g][k] = gateSums[s].Values()[g];
        }
    }
    double sw = 0.0, swl = 0.0;
    SoundingBrackets brackets;
    arofdoubleM lnRho;
    for (int s = 0; s < ns; ++s) {
        brackets.Clear();
        for (int g = 0; g < gates && g < static_cast<int>(line.Soundings[s].Observed[0].size()); ++g) {
            const double v = e.ObservedTakingPart(line.Soundings[s], 0, g);
            if (v == NoValue)
                continue;
            bracketCandidates(R[s][g], nullptr, v, NoValue, lnRho);
            if (lnRho.empty())
                continue;
            brackets.Weights.push_back(std::sqrt(line.TimeGates[g]));
            brackets.Candidates.push_back(lnRho);
        }
        addAgreeingBrackets(brackets, sw, swl);
    }
    return sw > 0.0 ? BornExp(swl / sw) : 10.0;
}

bool Born1DStartModels(BornEngine &e, arofdoubleM &out, double startValue)
{
    const auto &line = e.Line;
    const auto &settings = e.Settings;
    const SurveyType type = e.SurveyType();
    arofdoubleM d, g;
    auto visible = [&](int c) {
        return !settings.InvertVisible || e.ChannelCurveShown.empty() ||
               (c < static_cast<int>(e.ChannelCurveShown.size()) && e.ChannelCurveShown[c]);
    };
    // A value the run cannot fit (qelt::FittableValue) is missing here too.
    auto observed = [&](const qelt::rxtx &s, int c) {
        const double v = e.ObservedTakingPart(s, 0, c);
        return v != NoValue && qelt::FittableValue(v, e.ObservedScale(0, c)) ? v : NoValue;
    };
    if (IsFixedLoop(type)) {
        for (const qelt::rxtx &s : line.Soundings)
            for (int c = 0; c < static_cast<int>(line.TimeGates.size()); ++c) {
                const double v = observed(s, c);
                d.push_back(v == NoValue ? 0.0
                                         : ScaleDatum(settings, v, e.TimeLinLogConstant(std::size_t(c))));
                g.push_back(v == NoValue ? 0.0 : 1.0);
            }
    } else {
        const int channels = line.ChannelCount();
        for (int c = 0; c < channels; ++c) {
            arofdoubleM values;
            for (const qelt::rxtx &s : line.Soundings) {
                const double v = observed(s, c);
                if (v == NoValue || !visible(c))
                    continue;
                values.push_back(line.TimeDomain
                                     ? ScaleDatum(settings, v, e.TimeLinLogConstant(std::size_t(c)))
                                     : PortableLog(v));
            }
            const double m = values.empty() ? NoValue : MedianOfArray(values);
            d.push_back(m);
            g.push_back(m == NoValue ? 0.0 : 1.0);
        }
        if (!line.TimeDomain) {
            const bool phases = settings.InvertPhases || settings.ReImMode == qelt::ReImMode::RealImaginary;
            for (int c = 0; c < channels; ++c) {
                arofdoubleM values;
                for (const qelt::rxtx &s : line.Soundings) {
                    const double v = e.ObservedTakingPart(s, 1, c);
                    if (v != NoValue)
                        values.push_back(settings.AbsPhase ? std::fabs(v) : v);
                }
                const double m = values.empty() ? NoValue : MedianOfArray(values);
                d.push_back(m);
                g.push_back(m == NoValue || !phases ? 0.0 : 1.0);
            }
        }
    }
    const int layers = e.RowCount();
    arofdoubleM model(layers, startValue);
    const int N = std::max(5, settings.IterationsNumber);
    qelt::Progress *progress = e.JobProgress;
    if (progress)
        progress->SetStatusText("1D inversion 0% complete");
    const int nd = static_cast<int>(d.size());
    const int phaseStart = line.TimeDomain || IsFixedLoop(type) ? nd : nd / 2;
    double lambda = 0.0;
    arofdoubleM f0, f1;
    for (int it = 0; it < N; ++it) {
        Local1DForward(e, model, f0);
        ararofdoubleM J(layers, arofdoubleM(nd, 0.0));
        for (int j = 0; j < layers; ++j) {
            const double mj = model[j];
            model[j] = 1.05 * mj;
            Local1DForward(e, model, f1);
            for (int k = 0; k < nd; ++k)
                J[j][k] = mj * (f1[k] - f0[k]) / (model[j] - mj) * g[k];
            model[j] = mj;
        }
        arofdoubleM r(nd, 0.0);
        for (int k = 0; k < nd; ++k)
            r[k] = g[k] == 0.0 ? NoValue : d[k] - f0[k];
        // Phases are known modulo pi: one curve along the channels (inversion/PhaseResiduals.h).
        qelt::SoundingPhaseResiduals(r.data() + phaseStart, std::size_t(nd - phaseStart), Pi);
        for (int k = 0; k < nd; ++k)
            r[k] = g[k] == 0.0 ? 0.0 : r[k] * g[k];
        ararofdoubleM A(layers, arofdoubleM(layers, 0.0));
        arofdoubleM b(layers, 0.0);
        for (int i = 0; i < layers; ++i) {
            for (int j = 0; j < layers; ++j) {
                long double s = 0.0L;
                for (int k = 0; k < nd; ++k)
                    s += static_cast<long double>(J[i][k]) * J[j][k];
                A[i][j] = static_cast<double>(s);
            }
            b[i] = DotProduct(J[i], r, nd);
        }
        if (it == 0) {
            double mx = -10.0;
            for (int j = 0; j < layers; ++j)
                mx = std::max(mx, A[j][j]);
            lambda = mx / 2;
        }
        for (int j = 0; j < layers; ++j) {
            int neighbours = 0;
            if (j > 0)
                A[j][j - 1] -= lambda, ++neighbours;
            if (j < layers - 1)
                A[j][j + 1] -= lambda, ++neighbours;
            A[j][j] += lambda * neighbours;
        }
        const arofdoubleM delta = SvdSolve(A, b, 1e-5);
        for (int j = 0; j < layers; ++j)
            model[j] =
                std::min(std::max(PortableExp(PortableLog(model[j]) + delta[j]), settings.InversionParamMin),
                         settings.InversionParamMax);
        if (progress) {
            progress->SetStatusText("1D inversion " + FloatToTextAuto(0, 1, (it + 1) * 100.0 / N) +
                                    "% complete");
            if (progress->StopRequested())
                return false;
            progress->Breathe();
        }
        lambda /= 2;
    }
    out = model;
    return true;
}

} // namespace born
