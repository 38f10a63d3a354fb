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
#include <cmath>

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

void CoincidentDiscValues(BornEngine &e, const arofdoubleM &rows, arofdoubleM &values)
{
    auto &line = e.Line;
    const int n = e.RowCount();
    if (!line.TimeDomain || e.SurveyType() != SurveyType::CoincidentLoops || n == 0 ||
        static_cast<int>(rows.size()) < n || line.Soundings.empty())
        return;
    const std::size_t gates = line.TimeGates.size();
    if (!e.DiscEngine.Ptr) {
        e.DiscEngine.Ptr = std::make_shared<em1d::Engine>();
        PrepareLayeredEngine(*e.DiscEngine.Ptr, line);
    }
    em1d::Engine &engine = *e.DiscEngine.Ptr;
    engine.ActiveProfile.Channels = line.TimeGates;
    engine.ActiveProfile.PulseTimes.assign(gates, line.PulseTime);
    const em1d::SurveyWaveform wave = WaveformOf(line);
    arofdoubleM thicknesses(static_cast<std::size_t>(n - 1));
    for (int k = 0; k + 1 < n; ++k)
        thicknesses[static_cast<std::size_t>(k)] = std::fabs(line.NodesZ[k + 1] - line.NodesZ[k]);
    const arofdoubleM rho(rows.begin(), rows.begin() + n);
    // A coincident loop's response does not depend on where it lies over layers.
    const em1d::StationGeometry g = em1d::SurveyStationGeometry(e.SurveyType(), line.ArraySize, line.FixedLoopSideY,
                                                                line.FixedLoopOffset, 0.0, line.SensorHeight);
    em1d::StationData st = em1d::MakeSurveyStation(g, true, gates, rho, thicknesses, wave, 0.0);
    em1d::ForwardStation(engine, st);
    const em1d::ABCDMNOPrecords &rx = st.Setup.Receivers.at(0);
    const arofdoubleM &computed = st.Computed[1][0];
    for (std::size_t k = 0; k < gates && k < values.size() && k < rx.DiscGates.size() && k < computed.size(); ++k)
        if (rx.DiscGates[k] && computed[k] != NoValue)
            values[k] = computed[k] / 1e6;
}

} // namespace born
