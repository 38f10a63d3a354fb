// The weights a Born run gives the gates where the engines' error bound, on the layered ground of
// the section as the run finds it, exceeds 1 % of the observed value (em1d::TimeGateErrorBound, by
// the layered-earth engine that qelt-synth and the pseudo-2D engine compute with): their errors
// widen by it. And a coincident line's gates in its transform's floor, which that engine gives
// from the loop's disc.
#include "core/FiniteData.h"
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

// The mesh column that holds x (the left one on a node; the nearest end outside the mesh).
int columnAt(const arofdoubleM &nodes, double x)
{
    const int columns = static_cast<int>(nodes.size()) - 1;
    for (int c = 0; c < columns; ++c)
        if (x <= nodes[c + 1])
            return c;
    return columns - 1;
}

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
    const int columns = e.ColumnCount(), rows = e.RowCount();
    e.GateWeightFactors.assign(line.Soundings.size(), {});
    if (!line.TimeDomain || columns == 0 || rows == 0 || static_cast<int>(line.ModelValues.size()) < columns)
        return;
    const std::size_t gates = line.TimeGates.size();
    em1d::Engine engine;
    PrepareLayeredEngine(engine, line);
    const em1d::SurveyWaveform wave = WaveformOf(line);
    arofdoubleM thicknesses(static_cast<std::size_t>(rows - 1));
    for (int k = 0; k + 1 < rows; ++k)
        thicknesses[static_cast<std::size_t>(k)] = std::fabs(line.NodesZ[k + 1] - line.NodesZ[k]);
    for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
        const qelt::rxtx &s = line.Soundings[i];
        const arofdoubleM &column =
            line.ModelValues[static_cast<std::size_t>(columnAt(line.NodesX, s.Position))];
        if (static_cast<int>(column.size()) < rows)
            continue;
        const arofdoubleM rho(column.begin(), column.begin() + rows);
        const em1d::StationGeometry g =
            em1d::SurveyStationGeometry(e.SurveyType(), line.ArraySize, line.FixedLoopSideY,
                                        line.FixedLoopOffset, s.Position, line.SensorHeight);
        em1d::StationData st = em1d::MakeSurveyStation(g, true, gates, rho, thicknesses, wave, s.Position);
        em1d::ForwardStation(engine, st);
        if (st.BoundShares.empty())
            continue;
        const arofdoubleM &shares = st.BoundShares[0];
        const arofdoubleM &values = st.Computed[1][0];
        arofdoubleM &factors = e.GateWeightFactors[i];
        factors.assign(gates, 1.0);
        for (std::size_t k = 0; k < gates && k < shares.size() && k < values.size(); ++k) {
            // Gates no model gives take no part (ObservedTakingPart).
            if (values[k] == NoValue)
                continue;
            const double w = k < s.Weights[0].size() && s.Weights[0][k] != NoValue ? s.Weights[0][k] : 1.0;
            // Against the observed value (in the engine's units), which no model changes.
            const double observed = k < s.Observed[0].size() ? s.Observed[0][k] : NoValue;
            if (observed == NoValue)
                continue;
            factors[k] = qelt::EngineErrorWeightFactor(
                w, qelt::ObservedBoundShare(shares[k], values[k],
                                            observed * 1e6 * engine.Settings.TimeDataFactor));
        }
    }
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
