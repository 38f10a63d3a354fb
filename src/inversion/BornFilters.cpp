// Filter tables of the Born engine: the tabulation distances of the kernels, the Hankel
// filter rows of the dipole and moving-loop set-ups and the frequency-to-time weights.
#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"
#include "numerics/BornKernelFilters.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dKernels.h"
#include "numerics/LayeredEarthFilters.h"
#include "numerics/LoopWeights.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;
constexpr long double LowestWavenumber = 1e-12L;
constexpr long double HighestWavenumber = 5e3L;
// A frequency whose time-transform term in a gate stays below this share of the gate's largest is
// left out of that gate (em1d::MarkCarriedFrequencies).
constexpr double FrequencyTrim = em1d::CarriedFrequencyShare;

void designRows(BornEngine &e, int type, const arofdoubleM &args, ararofdoubleM &rows, double factor = 1.0)
{
    const int n = e.Settings.BornFilterLength;
    constexpr int Chunk = 16;
    const int count = static_cast<int>(args.size());
    const int chunks = (count + Chunk - 1) / Chunk;
    if (chunks < 2 || !e.Pool || e.Pool->BornThreadCount() < 2 || BornWorkerPool::OnWorker()) {
        LogGridTransformFilter(type, n, n, LowestWavenumber, HighestWavenumber, args, e.FilterAbscissas,
                               rows);
    } else {
        // Every row is designed on its own (the pseudo-inverse applied to its argument's
        // transform), so the distances may be designed in chunks side by side.
        rows.assign(count, arofdoubleM());
        std::vector<arofdoubleM> grids(chunks);
        RunClaimed(e.Pool, chunks, [&](int c) {
            const int first = c * Chunk, end = std::min(count, first + Chunk);
            const arofdoubleM part(args.begin() + first, args.begin() + end);
            ararofdoubleM partRows;
            LogGridTransformFilter(type, n, n, LowestWavenumber, HighestWavenumber, part, grids[c], partRows);
            for (int i = first; i < end; ++i)
                rows[i] = std::move(partRows[i - first]);
        });
        e.FilterAbscissas = std::move(grids[0]);
    }
    if (factor != 1.0)
        for (auto &row : rows)
            for (double &w : row)
                w *= factor;
}

// Weights w with sum w[f] F(w_f) ~ (2/pi) int_0^inf F(w) cos(wt) dw (cosine) or sin(wt) dw
// (sine): the causal transform from the imaginary part of a response to its time response
// (f(t) = (2/pi) int Im F(w) sin(wt) dw for the impulse response of a causal f). The designer's
// weights carry -(2/pi) for the cosine and +(2/pi) for the sine.
void timeRow(BornEngine &e, double t, bool sine, arofdoubleM &w)
{
    // The layered-earth engine's design on its grid, so that both engines transform alike.
    const int n = e.Settings.TimeTransformSamples;
    CosineSineFilterOnLogGrid(n, n, em1d::TimeGridFirst, em1d::TimeGridLast, t, sine,
                              e.Line.AngularFrequencies, w);
    if (!sine)
        for (double &v : w)
            v = -v;
}

} // namespace

void BuildMovingLoopHostRow(BornEngine &e)
{
    // The layered-earth engine's own loop weights on its time-domain grid, in the host kernel's
    // terms: the central loop's kernel l (1 + r_TE) / 2 times S/2, the coincident loop's r_TE / 2
    // times 2 pi a^2 (hostResponseFromKernels), against the weights' r_TE l / 2.
    const double a = e.Line.ArraySize / 2;
    const bool coincident = e.SurveyType() == SurveyType::CoincidentLoops;
    const int n = em1d::EngineSettings{}.TimeDomainAbscissaCount;
    em1d::LoopOutline circle;
    circle.Radius = a;
    arofdoubleM w;
    double staticField = 0.0;
    em1d::DesignLoopWeights(n, em1d::WavenumberFirst, em1d::TimeDomainWavenumberLast, circle, {}, coincident,
                            w, staticField);
    e.HostAbscissas = filterdesign::LogGrid(n, em1d::WavenumberFirst, em1d::TimeDomainWavenumberLast);
    arofdoubleM row(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        row[k] = coincident ? w[k] * e.HostAbscissas[k] / (2.0 * Pi * a * a) : w[k] / a;
    e.ArrayFilter.assign(1, std::move(row));
    e.ReceiverStaticField.assign(e.Line.Soundings.size(), Mu0 * staticField);
}

void BuildKernelDistances(BornEngine &e)
{
    const auto &x = e.Line.NodesX;
    const auto &y = e.StrikeNodes;
    const double dx = x.empty() ? 0.0 : x.back() - x.front();
    const double dy = y.empty() ? 0.0 : y.back() - y.front();
    const double rmax = 1.1 * std::sqrt(dx * dx + dy * dy);
    const int n = 300;
    e.KernelDistances.resize(n);
    const double l0 = PortableLog(0.01), l1 = PortableLog(rmax);
    for (int i = 0; i < n; ++i)
        e.KernelDistances[i] = BornExp(l0 + (l1 - l0) * i / (n - 1));
    e.KernelDistances[n - 1] *= 3.0;
    e.KernelLogDistances.resize(n);
    for (int i = 0; i < n; ++i)
        e.KernelLogDistances[i] = PortableLog(e.KernelDistances[i]);
    e.KernelDistanceCount = n;
    e.KernelLogStepInverse = 1.0 / std::fabs(e.KernelLogDistances[0] - e.KernelLogDistances[1]);
    BuildBornFilters(e);
}

void BuildBornFilters(BornEngine &e)
{
    const double S = e.Line.ArraySize;
    const SurveyType type = e.SurveyType();
    e.DistanceFilter2.clear();
    e.HostAbscissas.clear();
    switch (type) {
    case SurveyType::VmdAlongLine:
    case SurveyType::VmdAcrossLine:
        designRows(e, 0, {S}, e.ArrayFilter);
        designRows(e, 1, e.KernelDistances, e.DistanceFilter);
        break;
    case SurveyType::HmdAlongLine:
    case SurveyType::HmdAcrossLine: {
        designRows(e, 1, {S}, e.ArrayFilter);
        if (type == SurveyType::HmdAcrossLine) { // coaxial dipoles also need the J0 row at the spacing
            ararofdoubleM j0;
            designRows(e, 0, {S}, j0);
            e.ArrayFilter.push_back(j0[0]);
        }
        designRows(e, 1, e.KernelDistances, e.DistanceFilter);
        designRows(e, 0, e.KernelDistances, e.DistanceFilter2);
        break;
    }
    case SurveyType::CoincidentLoops:
        FilterKernelRadius = S / 2;
        designRows(e, 2, e.KernelDistances, e.DistanceFilter, Pi * S);
        BuildMovingLoopHostRow(e);
        break;
    case SurveyType::CentralLoop:
        FilterKernelRadius = S / 2;
        designRows(e, 1, e.KernelDistances, e.DistanceFilter);
        designRows(e, 2, e.KernelDistances, e.DistanceFilter2, Pi * S);
        BuildMovingLoopHostRow(e);
        break;
    default:
        break; // the fixed loops build their own rows
    }
    BuildTimeTransformWeights(e);
}

double BornEngine::GateStaticTerm(int gate, int sounding) const
{
    if (gate < 0 || gate >= static_cast<int>(TimeStaticShare.size()) || ReceiverStaticField.empty())
        return 0.0;
    const double share = TimeStaticShare[gate];
    const double field =
        ReceiverStaticField[std::clamp(sounding, 0, static_cast<int>(ReceiverStaticField.size()) - 1)];
    // A gate whose static field is infinite (the coincident loop inside its ramp) takes no part.
    return share != 0.0 && std::isfinite(field) ? share * field : 0.0;
}

double BornEngine::GateFloorTerm(int gate, int sounding, const std::array<double, 2> &sums) const
{
    if (!HasTimeFloor() || gate < 0 || gate >= static_cast<int>(TimeFloorShare.size()) ||
        ReceiverStaticField.empty() || TimeFloorShare[gate] == 0.0)
        return 0.0;
    const double field =
        ReceiverStaticField[std::clamp(sounding, 0, static_cast<int>(ReceiverStaticField.size()) - 1)] / Mu0;
    return std::isfinite(field)
               ? TimeFloorShare[gate] * em1d::FloorIntegral(field, sums[0], sums[1], Line.BFieldData).Value
               : 0.0;
}

std::array<double, 2> BornEngine::GateFloorSlopes(int gate, int sounding,
                                                  const std::array<double, 2> &sums) const
{
    if (!HasTimeFloor() || gate < 0 || gate >= static_cast<int>(TimeFloorShare.size()) ||
        ReceiverStaticField.empty() || TimeFloorShare[gate] == 0.0)
        return {0.0, 0.0};
    const double field =
        ReceiverStaticField[std::clamp(sounding, 0, static_cast<int>(ReceiverStaticField.size()) - 1)] / Mu0;
    if (!std::isfinite(field))
        return {0.0, 0.0};
    const em1d::FloorPiece piece = em1d::FloorIntegral(field, sums[0], sums[1], Line.BFieldData);
    return {TimeFloorShare[gate] * piece.ByFieldSum, TimeFloorShare[gate] * piece.ByDecaySum};
}

void BuildTimeTransformWeights(BornEngine &e)
{
    const auto &line = e.Line;
    e.FrequencyCounted.clear();
    e.HostWindowSpan = {};
    e.TimeStaticShare.clear();
    e.TimeFloorShare.clear();
    for (arofdoubleM &row : e.TimeFloorRows)
        row.clear();
    if (!line.TimeDomain)
        return;
    const int nf = e.Settings.TimeTransformSamples;
    const int gates = static_cast<int>(line.TimeGates.size());
    e.TimeTransformWeights.assign(gates, arofdoubleM(nf, 0.0));
    e.TimeStaticShare.assign(gates, 0.0);
    e.TimeFloorShare.assign(gates, 0.0);
    arofdoubleM w;
    const double ramp = line.RampTime;
    // The waveform's terms as the layered-earth engine forms them (em1d::TimeGateTerms): h(s) from
    // the cosine design over omega, dh/dt(s) from the sine design; the flux factor below.
    for (int g = 0; g < gates; ++g) {
        arofdoubleM &row = e.TimeTransformWeights[g];
        const em1d::GateTerms terms =
            em1d::TimeGateTerms(line.TimeGates[g], line.PulseTime, ramp, line.BFieldData);
        if (terms.FloorShare != 0.0)
            e.HostWindowSpan.FloorFraction =
                std::max(e.HostWindowSpan.FloorFraction, em1d::ShortestTransformTime / line.TimeGates[g]);
        for (const em1d::TransformTerm &term : terms.Terms) {
            if (!(term.Time > 0.0))
                continue;
            e.HostWindowSpan.First = std::min(e.HostWindowSpan.First, term.Time);
            e.HostWindowSpan.Last = std::max(e.HostWindowSpan.Last, term.Time);
            timeRow(e, term.Time, term.Sine, w);
            for (int f = 0; f < nf; ++f)
                row[f] += term.Factor * (term.Sine ? w[f] : -w[f] / e.Line.AngularFrequencies[f]);
        }
        e.TimeStaticShare[g] = terms.StaticShare;
        e.TimeFloorShare[g] = terms.FloorShare;
    }
    if (std::any_of(e.TimeFloorShare.begin(), e.TimeFloorShare.end(), [](double v) { return v != 0.0; }))
        for (int k = 0; k < 2; ++k) {
            // The field and its decay at the shortest time, as the gates' terms are formed.
            const bool sine = k == 1;
            timeRow(e, em1d::ShortestTransformTime, sine, w);
            arofdoubleM &row = e.TimeFloorRows[static_cast<std::size_t>(k)];
            row.assign(nf, 0.0);
            for (int f = 0; f < nf; ++f)
                row[f] = sine ? w[f] : -w[f] / e.Line.AngularFrequencies[f];
        }
    const auto &omega = e.Line.AngularFrequencies;
    for (auto &row : e.TimeTransformWeights)
        for (int f = 0; f < nf; ++f)
            row[f] *= line.BFieldData ? Mu0 : -Mu0;
    for (auto &row : e.TimeFloorRows)
        for (double &v : row)
            v *= line.BFieldData ? Mu0 : -Mu0;

    // Each gate keeps the frequencies its own weights carry, by the layered-earth engine's rule
    // (em1d::MarkCarriedFrequencies), and so do the floor rows: a gate's value is then its own,
    // whatever other gates the line has. A frequency no row keeps is not computed.
    e.FrequencyCounted.assign(nf, gates > 0 ? 0 : 1);
    std::vector<char> keep(static_cast<std::size_t>(nf));
    auto trimRow = [&](arofdoubleM &row) {
        std::fill(keep.begin(), keep.end(), 0);
        em1d::MarkCarriedFrequencies(row.data(), omega.data(), static_cast<std::size_t>(nf), FrequencyTrim,
                                     keep.data());
        for (int f = 0; f < nf; ++f) {
            if (keep[static_cast<std::size_t>(f)])
                e.FrequencyCounted[f] = 1;
            else
                row[f] = 0.0;
        }
    };
    for (auto &row : e.TimeTransformWeights)
        trimRow(row);
    for (auto &row : e.TimeFloorRows)
        if (!row.empty())
            trimRow(row);
}

} // namespace born
