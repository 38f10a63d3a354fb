// The weights a Born run gives its gates for the engine's error bound, decided from the file
// (qelt::WeighValuesByTheirFile, as the pseudo-2D engine decides them), and a coincident line's
// gates in its transform's floor, which the layered-earth engine gives from the loop's disc.
#include "core/FiniteData.h"
#include "core/GateBounds.h"
#include "inversion/BornEngine.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace born
{

namespace
{

// A layered-earth engine set up as qelt-synth computes (with each gate's error bound) for the
// line's gates, and the line's waveform.
template <class Line> void PrepareLayeredEngine(em1d::Engine &engine, const Line &line)
{
    engine.Settings.DomainIsTime = true;
    engine.Settings.GateBoundShares = true;
    em1d::ComputeValuesAsQeltSynth(em1d::Workspace(engine));
    engine.ActiveProfile.Channels = line.TimeGates;
    engine.ActiveProfile.PulseTimes.assign(line.TimeGates.size(), line.PulseTime);
}
template <class Line> em1d::SurveyWaveform WaveformOf(const Line &line)
{
    em1d::SurveyWaveform wave;
    wave.PulseTime = line.PulseTime;
    wave.RampTime = line.RampTime;
    wave.BField = line.BFieldData;
    return wave;
}

} // namespace

void WeighGatesByEngineBound(BornEngine &e)
{
    auto &line = e.Line;
    e.GateWeightFactors.clear();
    e.GateWeightCauses.clear();
    if (!line.TimeDomain)
        return;
    // The values the run fits, with their weights (a weight the file does not give is 1).
    const auto &shown = e.ChannelCurveShown;
    qelt::BoundLine bounds = qelt::BoundLineOf(line, line.TimeGates);
    for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
        const qelt::rxtx &s = line.Soundings[i];
        for (std::size_t k = 0; k < line.TimeGates.size(); ++k) {
            const double v = e.ObservedTakingPart(s, 0, static_cast<int>(k));
            if (v == NoValue ||
                (e.Settings.InvertVisible && !shown.empty() && !(k < shown.size() && shown[k])))
                continue;
            const double w =
                k < s.Weights[0].size() && s.Weights[0][k] != NoValue ? std::fabs(s.Weights[0][k]) : 1.0;
            bounds.Soundings[i].Values[k] = v;
            bounds.Soundings[i].Weights[k] = w;
        }
    }
    qelt::BoundWeights weights = qelt::WeighValuesByTheirFile(bounds);
    e.GateWeightFactors = std::move(weights.Factors);
    e.GateWeightCauses = std::move(weights.Causes);
}

// The layered-earth engines of a coincident line's disc values: the first serves the calling
// thread, and a pool job gives each of its workers one of its own. An engine's values do not
// depend on what it computed before, so every engine gives the same.
struct DiscEngineSet {
    std::vector<std::unique_ptr<em1d::Engine>> Engines;
};

namespace
{

bool hasDiscValues(const BornEngine &e)
{
    return e.Line.TimeDomain && e.SurveyType() == SurveyType::CoincidentLoops && e.RowCount() > 0 &&
           !e.Line.Soundings.empty();
}

// The engine's first count disc engines, made and prepared for the line where missing.
DiscEngineSet &discEngines(BornEngine &e, int count)
{
    if (!e.DiscEngines.Ptr)
        e.DiscEngines.Ptr = std::make_shared<DiscEngineSet>();
    auto &engines = e.DiscEngines.Ptr->Engines;
    while (static_cast<int>(engines.size()) < count) {
        engines.push_back(std::make_unique<em1d::Engine>());
        PrepareLayeredEngine(*engines.back(), e.Line);
    }
    return *e.DiscEngines.Ptr;
}

// CoincidentDiscValues on the layered-earth engine given; reads nothing else that changes.
void discValuesOn(const BornEngine &e, em1d::Engine &engine, const arofdoubleM &rows, arofdoubleM &values)
{
    const auto &line = e.Line;
    const int n = e.RowCount();
    if (static_cast<int>(rows.size()) < n)
        return;
    const std::size_t gates = line.TimeGates.size();
    engine.ActiveProfile.Channels = line.TimeGates;
    engine.ActiveProfile.PulseTimes.assign(gates, line.PulseTime);
    const em1d::SurveyWaveform wave = WaveformOf(line);
    arofdoubleM thicknesses(static_cast<std::size_t>(n - 1));
    for (int k = 0; k + 1 < n; ++k)
        thicknesses[static_cast<std::size_t>(k)] = std::fabs(line.NodesZ[k + 1] - line.NodesZ[k]);
    const arofdoubleM rho(rows.begin(), rows.begin() + n);
    // A coincident loop's response does not depend on where it lies over layers.
    const em1d::StationGeometry g = em1d::SurveyStationGeometry(
        e.SurveyType(), line.ArraySize, line.FixedLoopSideY, line.FixedLoopOffset, 0.0, line.SensorHeight);
    em1d::StationData st = em1d::MakeSurveyStation(g, true, gates, rho, thicknesses, wave, 0.0);
    em1d::ForwardStation(engine, st);
    const em1d::ABCDMNOPrecords &rx = st.Setup.Receivers.at(0);
    const arofdoubleM &computed = st.Computed[1][0];
    for (std::size_t k = 0; k < gates && k < values.size() && k < rx.DiscGates.size() && k < computed.size();
         ++k)
        if (rx.DiscGates[k] && computed[k] != NoValue)
            values[k] = computed[k] / 1e6;
}

} // namespace

void CoincidentDiscValues(BornEngine &e, const arofdoubleM &rows, arofdoubleM &values)
{
    if (hasDiscValues(e))
        discValuesOn(e, *discEngines(e, 1).Engines[0], rows, values);
}

void CoincidentDiscValuesOfMany(BornEngine &e, const std::vector<const arofdoubleM *> &rows,
                                const std::vector<arofdoubleM *> &values)
{
    const int count = static_cast<int>(std::min(rows.size(), values.size()));
    if (!hasDiscValues(e) || count == 0)
        return;
    const int workers = e.Pool && !BornWorkerPool::OnWorker() ? e.Pool->BornThreadCount() : 1;
    if (workers < 2 || count < 2) {
        em1d::Engine &engine = *discEngines(e, 1).Engines[0];
        for (int i = 0; i < count; ++i)
            discValuesOn(e, engine, *rows[i], *values[i]);
        return;
    }
    const int slots = std::min(count, workers);
    // Each slot is one item of the pool job, run by one worker: its engine is that worker's alone.
    struct Runner : BornJobRunner {
        const BornEngine &engine;
        DiscEngineSet &set;
        const std::vector<const arofdoubleM *> &rows;
        const std::vector<arofdoubleM *> &values;
        int count;
        std::atomic<int> next{0};
        Runner(const BornEngine &e, DiscEngineSet &s, const std::vector<const arofdoubleM *> &r,
               const std::vector<arofdoubleM *> &v, int n)
            : engine(e), set(s), rows(r), values(v), count(n)
        {
        }
        void RunJob(int, int slot) override
        {
            em1d::Engine &disc = *set.Engines[static_cast<std::size_t>(slot)];
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                discValuesOn(engine, disc, *rows[i], *values[i]);
        }
    } runner(e, discEngines(e, slots), rows, values, count);
    e.Pool->RunBornJobs(JobKernelSample, slots, runner, e.JobProgress);
}

} // namespace born
