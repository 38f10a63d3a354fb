// Plain 1D responses of the Born engine: one sounding's data from the model column under it,
// and the transformed data vector of one layered model for the 1D start inversion.
#include "inversion/BornEngine.h"
#include "numerics/ComplexMath.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace born
{

void BuildLocalLayers(BornEngine &e, const arofdoubleM &model)
{
    BuildColumnLayers(e, model);
}

namespace
{

// The model column under the sounding (its column weighted twice against its neighbours); false
// for a mesh without columns.
bool soundingColumn(const BornEngine &e, int sounding, arofdoubleM &m)
{
    auto &line = e.Line;
    const qelt::rxtx &s = line.Soundings.at(sounding);
    const int columns = e.ColumnCount(), rows = e.RowCount();
    if (columns == 0)
        return false;
    const int c = std::clamp(s.Column, 0, columns - 1);
    const int cl = std::max(c - 1, 0), cr = std::min(c + 1, columns - 1);
    const auto &rho = line.ModelValues;
    m.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i)
        m[i] = 1.0 / ((1.0 / rho.at(cl).at(i) + 2.0 / rho.at(c).at(i) + 1.0 / rho.at(cr).at(i)) / 4.0);
    return true;
}

// The engine's layer stack := the sounding's column; false for a mesh without columns.
bool buildSoundingLayers(BornEngine &e, int sounding)
{
    arofdoubleM m;
    if (!soundingColumn(e, sounding, m))
        return false;
    BuildColumnLayers(e, m);
    return true;
}

// A coincident sounding's gates in its transform's floor from its column's disc.
void soundingDiscValues(BornEngine &e, int sounding)
{
    if (e.SurveyType() != SurveyType::CoincidentLoops)
        return;
    arofdoubleM m;
    if (soundingColumn(e, sounding, m))
        CoincidentDiscValues(e, m, e.Line.Soundings.at(sounding).Calculated[0]);
}

// The sounding's calculated data from its host responses H(f), in frequency order.
template <typename HostAt> void assembleSoundingResponse(BornEngine &e, int sounding, HostAt hostAt)
{
    auto &line = e.Line;
    qelt::rxtx &s = line.Soundings.at(sounding);
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    if (line.TimeDomain) {
        s.Calculated[0].assign(line.TimeGates.size(), 0.0);
    } else {
        s.Calculated[0].assign(nf, 0.0);
        s.Calculated[1].assign(nf, 0.0);
    }
    thread_local BornGateSums<double> gates;
    if (line.TimeDomain)
        gates.Start(e, sounding);
    for (int f = 0; f < nf; ++f) {
        const complex H = hostAt(f);
        if (line.TimeDomain) {
            gates.Add(e, f, H.im);
            continue;
        }
        const complex q = RealMinusComplex(1.0, ComplexDiv(H, e.FreeSpaceResponses.at(f)));
        double a, b;
        if (e.Settings.ReImMode == qelt::ReImMode::RealImaginary) {
            a = q.re, b = q.im;
            if (e.Settings.AbsPhase)
                a = std::fabs(a), b = std::fabs(b);
        } else {
            a = ComplexAbs(q), b = PortableAtan(q.im / q.re);
            if (e.Settings.AbsPhase)
                b = std::fabs(b);
        }
        s.Calculated[0][f] = a;
        s.Calculated[1][f] = b;
    }
    if (line.TimeDomain) {
        gates.Finish(e);
        s.Calculated[0] = gates.Values();
    }
}

// Host responses of layer stacks at every frequency, [stack][frequency]: a stack equal to an
// earlier one (a homogeneous start model gives every sounding the same) takes that one's
// values instead of its own pass. The stacks x frequencies run on the pool, each item
// claimed by whichever worker is free and writing only its own slot, or in order without one.
} // namespace

// Everything HostResponseOfLayers reads besides the stack and the frequency, and the stacks and
// frequencies of a stackResponses pass.
struct StackResponseMemo {
    std::vector<arofdoubleM> Rho, H;
    arofdoubleM Omega, FilterAbscissas, HostAbscissas;
    ararofdoubleM ArrayFilter;
    std::vector<char> Counted;
    int FilterLength = 0;
    double ArraySize = 0.0;
    bool TimeDomain = false;
    SurveyType Type = SurveyType::VmdAlongLine;
    em1d::WindowSpan Span;
    arofcomplexM Hosts;

    void Take(const BornEngine &e)
    {
        Omega = e.Line.AngularFrequencies;
        FilterAbscissas = e.FilterAbscissas;
        HostAbscissas = e.HostAbscissas;
        ArrayFilter = e.ArrayFilter;
        Counted = e.FrequencyCounted;
        FilterLength = e.Settings.BornFilterLength;
        ArraySize = e.Line.ArraySize;
        TimeDomain = e.Line.TimeDomain;
        Type = e.SurveyType();
        Span = e.HostWindowSpan;
    }
    bool Holds(const BornEngine &e, const std::vector<arofdoubleM> &rho,
               const std::vector<arofdoubleM> &h) const
    {
        return Rho == rho && H == h && Omega == e.Line.AngularFrequencies &&
               FilterAbscissas == e.FilterAbscissas && HostAbscissas == e.HostAbscissas &&
               ArrayFilter == e.ArrayFilter && Counted == e.FrequencyCounted &&
               FilterLength == e.Settings.BornFilterLength && ArraySize == e.Line.ArraySize &&
               TimeDomain == e.Line.TimeDomain && Type == e.SurveyType() &&
               Span.First == e.HostWindowSpan.First && Span.Last == e.HostWindowSpan.Last &&
               Span.FloorFraction == e.HostWindowSpan.FloorFraction;
    }
};

namespace
{

void stackResponses(BornEngine &e, const std::vector<arofdoubleM> &rho, const std::vector<arofdoubleM> &h,
                    arofcomplexM &hosts)
{
    StackResponseMemo *memo = e.StackResponses.Ptr.get();
    if (memo && memo->Holds(e, rho, h)) {
        hosts = memo->Hosts;
        return;
    }
    const int stacks = static_cast<int>(rho.size());
    const int nf = static_cast<int>(e.Line.AngularFrequencies.size());
    std::vector<int> source(stacks), distinct;
    for (int s = 0; s < stacks; ++s) {
        source[s] = s;
        for (int t : distinct)
            if (rho[t] == rho[s] && h[t] == h[s]) {
                source[s] = t;
                break;
            }
        if (source[s] == s)
            distinct.push_back(s);
    }
    // The frequencies a time-domain run leaves out (their weights are 0) stay 0.
    const std::vector<int> counted = e.CountedFrequencies();
    const int nc = static_cast<int>(counted.size());
    hosts.assign(static_cast<std::size_t>(stacks) * nf, complex{});
    const int count = static_cast<int>(distinct.size()) * nc;
    auto item = [&](int i) {
        const int s = distinct[i / nc], f = counted[i % nc];
        HostResponseOfLayers(e, rho[s], h[s], e.Line.AngularFrequencies[f],
                             hosts[static_cast<std::size_t>(s) * nf + f]);
    };
    RunClaimed(e.Pool, count, item, nullptr);
    for (int s = 0; s < stacks; ++s)
        if (source[s] != s)
            std::copy_n(hosts.begin() + static_cast<std::ptrdiff_t>(source[s]) * nf, nf,
                        hosts.begin() + static_cast<std::ptrdiff_t>(s) * nf);
    if (!memo)
        memo = (e.StackResponses.Ptr = std::make_shared<StackResponseMemo>()).get();
    memo->Rho = rho;
    memo->H = h;
    memo->Take(e);
    memo->Hosts = hosts;
}

} // namespace

void RecomputeSoundingResponse(BornEngine &e, int sounding)
{
    if (!buildSoundingLayers(e, sounding))
        return;
    const auto &line = e.Line;
    const bool loop = IsFixedLoop(line.Soundings.at(sounding).SurveyType);
    assembleSoundingResponse(e, sounding, [&](int f) {
        complex H;
        if (loop)
            LoopHostResponse(e, f, sounding, H);
        else
            HostResponse(e, H, line.AngularFrequencies[f]);
        return H;
    });
    soundingDiscValues(e, sounding);
}

void RecomputeSoundingResponses(BornEngine &e)
{
    auto &line = e.Line;
    const int ns = static_cast<int>(line.Soundings.size());
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    int loopCount = 0;
    for (int s = 0; s < ns; ++s)
        loopCount += IsFixedLoop(line.Soundings[s].SurveyType) ? 1 : 0;
    if ((loopCount > 0 && loopCount < ns) || e.ColumnCount() == 0) {
        for (int s = 0; s < ns; ++s)
            RecomputeSoundingResponse(e, s);
        return;
    }
    // The layer stacks one by one (cheap; the engine's stack ends at the last sounding's), then
    // their responses: fixed loops through the loop's own kernels, every stack x frequency on
    // the pool.
    std::vector<arofdoubleM> rho(ns), h(ns);
    for (int s = 0; s < ns; ++s) {
        buildSoundingLayers(e, s);
        rho[s] = e.LayerResistivities;
        h[s] = e.LayerThicknesses;
    }
    arofcomplexM hosts;
    if (loopCount > 0)
        LoopHostResponsesOfLayers(e, rho, h, hosts);
    else
        stackResponses(e, rho, h, hosts);
    for (int s = 0; s < ns; ++s)
        assembleSoundingResponse(e, s, [&](int f) { return hosts[static_cast<std::size_t>(s) * nf + f]; });
    // A coincident line's gates in the transform's floor from each sounding's column, on the pool.
    if (e.SurveyType() != SurveyType::CoincidentLoops)
        return;
    std::vector<arofdoubleM> columns(ns);
    std::vector<const arofdoubleM *> rows;
    std::vector<arofdoubleM *> values;
    for (int s = 0; s < ns; ++s)
        if (soundingColumn(e, s, columns[s])) {
            rows.push_back(&columns[s]);
            values.push_back(&line.Soundings[s].Calculated[0]);
        }
    CoincidentDiscValuesOfMany(e, rows, values);
}

void HostGateValues(BornEngine &e, const arofdoubleM &rows, arofdoubleM &out)
{
    const auto &line = e.Line;
    BornGateSums<double> sums;
    sums.Start(e, 0);
    for (int f = 0; f < static_cast<int>(line.AngularFrequencies.size()); ++f) {
        if (!e.FrequencyCounts(f))
            continue;
        complex H;
        HostResponse(e, H, line.AngularFrequencies[f]);
        sums.Add(e, f, H.im);
    }
    sums.Finish(e);
    out.assign(sums.Values().begin(), sums.Values().end());
    CoincidentDiscValues(e, rows, out);
}

void Local1DForward(BornEngine &e, const arofdoubleM &model, arofdoubleM &out)
{
    const auto &line = e.Line;
    const auto &settings = e.Settings;
    BuildLocalLayers(e, model);
    const int nf = static_cast<int>(line.AngularFrequencies.size());
    const int gates = static_cast<int>(line.TimeGates.size());
    if (IsFixedLoop(e.SurveyType())) {
        const int ns = static_cast<int>(line.Soundings.size());
        out.assign(static_cast<size_t>(gates) * ns, 0.0);
        arofcomplexM responses;
        std::vector<BornGateSums<double>> sums(static_cast<std::size_t>(ns));
        for (int s = 0; s < ns; ++s)
            sums[s].Start(e, s);
        for (int f = 0; f < nf; ++f) {
            if (!e.FrequencyCounts(f))
                continue; // weight 0 at every gate
            LoopHostResponses(e, f, responses);
            for (int s = 0; s < ns; ++s)
                sums[s].Add(e, f, responses[s].im);
        }
        for (int s = 0; s < ns; ++s) {
            sums[s].Finish(e);
            std::copy(sums[s].Values().begin(), sums[s].Values().end(),
                      out.begin() + std::ptrdiff_t(s) * gates);
        }
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k] = ScaleDatum(settings, out[k], e.TimeLinLogConstant(k % std::size_t(gates)));
        return;
    }
    if (line.TimeDomain) {
        HostGateValues(e, model, out);
        for (std::size_t g = 0; g < out.size(); ++g)
            out[g] = ScaleDatum(settings, out[g], e.TimeLinLogConstant(g));
        return;
    }
    out.assign(2 * static_cast<size_t>(nf), 0.0);
    for (int f = 0; f < nf; ++f) {
        complex H;
        HostResponse(e, H, line.AngularFrequencies[f]);
        const complex q = RealMinusComplex(1.0, ComplexDiv(H, e.FreeSpaceResponses.at(f)));
        out[f] = PortableLog(ComplexAbs(q));
        const double phase = PortableAtan(q.im / q.re);
        out[f + nf] = settings.AbsPhase ? std::fabs(phase) : phase;
    }
}

} // namespace born
