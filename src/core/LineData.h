#pragma once
// The central data of one survey line: the sounding list, the channel lists, the array
// geometry and the model arrays that the main window keeps for the model section.
// Plain data, handed by reference to whoever needs it.
#include "numerics/NumTypes.h"
#include "numerics/SurveyTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qelt
{

// One sounding. Every pair holds component 0, then component 1.
struct rxtx {
    double TxX = 0.0;
    double TxY = 0.0;
    double RxX = 0.0;
    double RxY = 0.0;
    double Position = 0.0; // along the line, m; the sort key
    double ColumnX = 0.0;
    double LoopRxX = 0.0;
    double LoopRxY = 0.0;
    double PosExtra = 0.0; // second number of the "pos" line: the station elevation
    bool BornActive = false;
    qelt::SurveyType SurveyType = qelt::SurveyType::VmdAlongLine;
    std::int32_t Column = 0;
    std::array<arofintM, 2> DataIndex;
    std::array<arofboolM, 2> Enabled;
    std::array<arofdoubleM, 2> Observed; // component 1 (phase) in radians
    std::array<arofdoubleM, 2> Calculated;
    std::array<arofdoubleM, 2> Weights;
    std::array<arofdoubleM, 2> BornData;
    std::array<std::array<double, 2>, 2> HostWeights{};
    std::array<std::int32_t, 2> HostIndex{};
};

// The line's state. Member names are the names the rest of the program uses.
struct LineState {
    std::vector<rxtx> Soundings; // ascending by Position, equal positions in file order
    arofdoubleM TimeGates;
    arofdoubleM AngularFrequencies;
    arofdoubleM ActiveChannels; // a copy of TimeGates or AngularFrequencies (RelinkActiveChannels)
    bool TimeDomain = false;
    double ArraySize = 0.0;
    double FixedLoopSideY = 0.0;
    double FixedLoopOffset = 0.0;
    double SensorHeight = 0.0;
    double PulseTime = 1.0;
    double RampTime = 0.0;
    bool BFieldData = false;
    double StationSpacing = 0.0;

    ararofdoubleM ModelValues; // [column][row]
    arofdoubleM NodesX;
    arofdoubleM NodesZ;
    arofcomplexM ReliefValues; // (x, elevation)

    std::string DataFileName;
    std::string CurrentFileName;

    // Written by the automatic mesh; the quadrature tables are read by the Born engine.
    double MeshStep = 0.0;
    arofintM ColumnQuadratureKind;
    arofdoubleM QuadNodesM7, QuadWeightsM7, QuadNodesP7, QuadWeightsP7;
    arofdoubleM QuadNodesM10, QuadWeightsM10, QuadNodesP10, QuadWeightsP10;
    arofdoubleM QuadNodesM14, QuadWeightsM14, QuadNodesP14, QuadWeightsP14;
    arofdoubleM QuadNodesM21, QuadWeightsM21, QuadNodesP21, QuadWeightsP21;

    // ActiveChannels := TimeGates in the time domain, else AngularFrequencies.
    void RelinkActiveChannels() { ActiveChannels = TimeDomain ? TimeGates : AngularFrequencies; }
    int ChannelCount() const { return static_cast<int>(ActiveChannels.size()); }
};

// Late-time apparent resistivity of a value v at time t; loopMoment is the loop area term
// the data chart passes. NoValue for v = NoValue, v = 0 or t = 0.
double LateTimeApparentResistivity(bool dBdtData, double v, double t, double loopMoment);

// The late-time apparent resistivity of a value v at gate time t under a waveform (a pulse of
// length pulse, 0 for a step-off, switched off by a linear ramp of length ramp): that of the
// half-space whose late-time response under the waveform gives v, so that a pulse's switch-on
// does not read as a more resistive ground. The ramp-off averages the step response s^-a (a =
// 5/2 for dB/dt, 3/2 for B) over [t - ramp, t]; the pulse's switch-on takes away its value at
// t + pulse - ramp. NoValue inside the ramp (t <= ramp), where no such value follows, and where
// LateTimeApparentResistivity gives none.
double WaveformApparentResistivity(bool dBdtData, double v, double t, double pulse, double ramp,
                                   double loopMoment);

// The loop moment term of time-domain apparent resistivities, from the first sounding's
// survey type (0 for an empty line or a type without a loop).
double LoopMomentTerm(const LineState &line);
// The same for a survey type, its array size and a rectangular loop's second side.
double LoopMomentTerm(SurveyType type, double arraySize, double sideY);

} // namespace qelt
