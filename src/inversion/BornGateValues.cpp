// The gates a Born run leaves out because the layered ground it starts from gives them no value
// the engines stand behind: the one rule of every tool (em1d::TimeGateHasValue), by the
// layered-earth engine that qelt-synth and the pseudo-2D engine compute with.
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

} // namespace

bool MarkGatesWithoutValue(BornEngine &e)
{
    auto &line = e.Line;
    const int columns = e.ColumnCount(), rows = e.RowCount();
    e.GatesWithoutValue.resize(line.Soundings.size());
    if (!line.TimeDomain || columns == 0 || rows == 0 || static_cast<int>(line.ModelValues.size()) < columns)
        return false;
    const std::size_t gates = line.TimeGates.size();
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.Settings.MarkUnresolvedGates = true;
    // Born's own coincident transform has the floor that the disc's value stands in for: such a
    // gate has no value for it.
    engine.Settings.CoincidentDiscBelowFloor = false;
    em1d::ComputeValuesAsQeltSynth(em1d::Workspace(engine));
    engine.ActiveProfile.Channels = line.TimeGates;
    engine.ActiveProfile.PulseTimes.assign(gates, line.PulseTime);
    em1d::SurveyWaveform wave;
    wave.PulseTime = line.PulseTime;
    wave.RampTime = line.RampTime;
    wave.BField = line.BFieldData;
    arofdoubleM thicknesses(static_cast<std::size_t>(rows - 1));
    for (int k = 0; k + 1 < rows; ++k)
        thicknesses[static_cast<std::size_t>(k)] = std::fabs(line.NodesZ[k + 1] - line.NodesZ[k]);
    bool newlyLeftOut = false;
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
        const arofdoubleM &v = st.Computed[1][0];
        std::vector<char> &marks = e.GatesWithoutValue[i];
        marks.resize(gates, 0);
        for (std::size_t k = 0; k < gates && k < v.size(); ++k)
            if (v[k] == NoValue && !marks[k]) {
                newlyLeftOut = newlyLeftOut || e.ObservedTakingPart(s, 0, static_cast<int>(k)) != NoValue;
                marks[k] = 1;
            }
    }
    return newlyLeftOut;
}

int CountGatesWithoutValue(const BornEngine &e)
{
    int count = 0;
    for (std::size_t i = 0; i < e.Line.Soundings.size() && i < e.GatesWithoutValue.size(); ++i) {
        const qelt::rxtx &s = e.Line.Soundings[i];
        const std::vector<char> &marks = e.GatesWithoutValue[i];
        for (std::size_t k = 0; k < marks.size() && k < s.Observed[0].size(); ++k) {
            // Gates no model gives are told apart (qelt::UncomputedGateValues).
            if (!marks[k] ||
                !em1d::TimeGateResolvable(e.Line.TimeGates[k], e.Line.PulseTime, e.Line.RampTime,
                                          e.Line.BFieldData, e.SurveyType() != SurveyType::CoincidentLoops))
                continue;
            const double v = s.Observed[0][k];
            const double w = k < s.Weights[0].size() ? s.Weights[0][k] : NoValue;
            const bool enabled = k >= s.Enabled[0].size() || s.Enabled[0][k];
            count += v != NoValue && enabled && (w == NoValue || w > 0.0) ? 1 : 0;
        }
    }
    return count;
}

} // namespace born
