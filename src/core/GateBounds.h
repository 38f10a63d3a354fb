#pragma once
// The layered-earth engine's error bound on a line's time-domain values, one rule for both
// inversions: the factor each fitted value's weight takes for it, decided before a run from what
// the file holds (its values, geometry, waveform and gates), and after a run the fitted values the
// engine cannot give to 1 % on the section found.
#include "core/FiniteData.h"
#include "numerics/NumTypes.h"
#include "numerics/SurveyTypes.h"
#include "numerics/TimeGateTerms.h"

#include <cstddef>
#include <vector>

namespace em1d
{
struct StationData;
}

namespace qelt
{

// A time-domain line as the bound reads it: geometry, waveform and gates, and per sounding the
// observed values a run fits (NoValue where it fits none) with their weights.
struct BoundLine {
    SurveyType Type = SurveyType::CentralLoop;
    double ArraySize = 0.0;
    double FixedLoopSideY = 0.0;
    double FixedLoopOffset = 0.0;
    double SensorHeight = 0.0;
    double PulseTime = 0.0;
    double RampTime = 0.0;
    bool BFieldData = false;
    arofdoubleM Gates; // s
    struct Sounding {
        double Position = 0.0;
        arofdoubleM Values;  // per gate, as the data file holds them; NoValue where none is fitted
        arofdoubleM Weights; // per gate, the file's
    };
    std::vector<Sounding> Soundings;
};

// A line's geometry, waveform and gates with a sounding per sounding of the line at its position
// and no value yet. Line: anything with the LineState's names for these, and Soundings with
// Position and SurveyType.
template <class Line> BoundLine BoundLineOf(const Line &line, const arofdoubleM &gates)
{
    BoundLine b;
    if (!line.Soundings.empty())
        b.Type = line.Soundings.front().SurveyType;
    b.ArraySize = line.ArraySize;
    b.FixedLoopSideY = line.FixedLoopSideY;
    b.FixedLoopOffset = line.FixedLoopOffset;
    b.SensorHeight = line.SensorHeight;
    b.PulseTime = line.PulseTime;
    b.RampTime = line.RampTime;
    b.BFieldData = line.BFieldData;
    b.Gates = gates;
    b.Soundings.resize(line.Soundings.size());
    for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
        b.Soundings[i].Position = line.Soundings[i].Position;
        b.Soundings[i].Values.assign(gates.size(), NoValue);
        b.Soundings[i].Weights.assign(gates.size(), 0.0);
    }
    return b;
}

// The half-space each gate of a sounding is weighed on, from the file alone: that of the late-time
// apparent resistivity of the gate's own value under the waveform (WaveformApparentResistivity: the
// data chart's late-time apparent resistivity with the pulse and its ramp taken into account, as
// the mesh note reads it). Each gate its own: a value early on a small loop over a resistive layer
// on a conductor reads that layer's resistivity, where the sounding's latest gate reads the
// conductor's (on the 5 m loop over 1e4 ohm-m, 20 m, on 10 ohm-m the gate at 1e-7 s reads 1.65e4
// ohm-m and the engine's bound there is 8.7 % of its value, as 13.6 % under the true ground; the
// latest gate's 38 ohm-m gives 7.6e-5). A gate whose value gives none (not above 0, or inside the
// ramp) takes that of the nearest gate in time of the same sounding that gives one, the later of
// two as near; a sounding none of whose values is above 0 reads its values' magnitudes alike. Held
// to GroundResistivityMin..GroundResistivityMax (a value far below or above any ground's reads no
// plausible ground; the engine's bound stays finite there). NoValue at every gate of a sounding
// without a fitted value.
arofdoubleM GateGroundResistivities(const BoundLine &line, std::size_t sounding);
inline constexpr double GroundResistivityMin = 1e-2, GroundResistivityMax = 1e7;

// The bound on a gate's half-space is read off a ladder of half-spaces, GroundLadderPerDecade a
// decade (1.33 times apart), each computed once for the whole line (once per sounding for a fixed
// loop, whose receiver moves), the logarithms of the bound and of the value interpolated linearly
// in log resistivity between the two rungs about the gate's resistivity (a forward per gate and
// sounding would take the bundled example 560, where its ladder takes 8). Against the bound on the
// gate's own half-space: within 0.3 % on a 100 m central loop's line behind a 10 ms pulse, a 5 m
// loop over layered ground and a 2 m loop over 3e4 ohm-m (0.8 % at four a decade); held out, a
// 100 m loop over 100 ohm-m behind a 1 ms pulse. Test:
// GateBounds.TheLadderGivesEachValueTheBoundOnItsGatesOwnHalfSpace.
inline constexpr int GroundLadderPerDecade = 8;

// Per sounding and gate: the factor a fitted value's weight takes for the engine's error bound
// (EngineErrorWeightFactor, 1 where no value is fitted) and the largest part of that bound.
struct BoundWeights {
    std::vector<arofdoubleM> Factors;
    std::vector<std::vector<em1d::GateBoundCause>> Causes;
    double Factor(std::size_t sounding, std::size_t gate) const
    {
        return sounding < Factors.size() && gate < Factors[sounding].size() ? Factors[sounding][gate] : 1.0;
    }
    em1d::GateBoundCause Cause(std::size_t sounding, std::size_t gate) const
    {
        return sounding < Causes.size() && gate < Causes[sounding].size() ? Causes[sounding][gate]
                                                                          : em1d::GateBoundCause::Cancelling;
    }
};

// The weights of a run, decided from the file before it starts: each fitted value's bound is the
// layered-earth engine's (computing as qelt-synth does, em1d::TimeGateErrorBound) on its gate's
// half-space (GateGroundResistivities), taken against the larger of that half-space's value and
// the observed value (ObservedBoundShare): neither the section a run starts from nor the model
// it fits moves it, so every start fits the same data with the same errors.
BoundWeights WeighValuesByTheirFile(const BoundLine &line);

// A layered ground: resistivities from the top down and the thicknesses of all but the last. Where
// a run already holds the layered-earth engine's forward of it for the line's gates, with the
// bound shares (em1d::EngineSettings::GateBoundShares), Computed points to that station.
struct LayeredGround {
    arofdoubleM Resistivities;
    arofdoubleM Thicknesses;
    const em1d::StationData *Computed = nullptr;
};

// The fitted values that the layered-earth engine cannot give to 1 % under each sounding's ground
// (its bound over the value above em1d::TimeGateTolerance: the values qelt-synth writes as "*"
// there), by gate with the largest part of the bound. The engine computes as qelt-synth does, but
// where a ground holds its forward already (the pseudo-2D run's last pass on its kept model): one
// forward pass more would cost a pseudo-2D iteration a quarter of its time. grounds: one per
// sounding of line (an empty one is not looked at).
WidenedGateList ValuesBeyondTheEngine(const BoundLine &line, const std::vector<LayeredGround> &grounds);

} // namespace qelt
