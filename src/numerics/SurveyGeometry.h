#pragma once
// Station geometry of the survey types: which source and receiver the engine
// models for a sounding, in the sounding's local frame (x along the line, y
// across it, metres).
//
//   VMD pairs                vertical magnetic dipoles, receiver at (A, 0)
//   HMD along the line       horizontal magnetic dipoles with axes (0, 1) (broadside), receiver at (A, 0)
//   HMD across the line      horizontal magnetic dipoles with axes (1, 0) (coaxial), receiver at (A, 0)
//   coincident loops         the circle of diameter A, receiving its own flux
//   central loop             the circle of diameter A, receiver at its centre
//   fixed rectangular loop   A x sideY centred at the origin, receiver at
//                            (position, loopOffset)
//   fixed circular loop      the circle of diameter A centred at the origin, receiver at
//                            (position, loopOffset)
// The loops are outlines (multireceiver::SourceOutline): the engine folds each loop and its
// receiver exactly (LoopWeights.h), as the Born engine does; a circle's SourceVertices are the
// regular 64-gon of equal area, for the users of a polygon.
// Source and receiver are at the sensor height for the types whose data file
// gives one (the dipole pairs and the central loop); the coincident and the fixed
// loops lie on the ground.
#include "numerics/EM1d.h"
#include "numerics/SurveyTypes.h"

namespace em1d
{

struct StationGeometry {
    std::int32_t SourceType = SourceLoop;
    arofcomplexM SourceVertices;
    std::int32_t ReceiverKind = ReceiverHz;
    arofcomplexM ReceiverVertices;
    double SourceHeight = 0.0;
    double ReceiverHeight = 0.0;
    bool SourceOutline = false;      // a survey loop: see multireceiver::SourceOutline
    double SourceCircleRadius = 0.0; // > 0: the loop is this circle about the origin
};

// The geometry of one station. Throws EngineError for a non-positive array size
// (and, for a type with a side Y, a non-positive side Y).
StationGeometry SurveyStationGeometry(qelt::SurveyType surveyType, double arraySize, double sideY,
                                      double loopOffset, double position, double sensorHeight);

// Sides of the polygon that stands for the central and the fixed circular loop. In free space its
// static field in the loop's plane is the circle's to 0.15 % wherever a receiver is 5 % of the
// radius or more from the wire (1.5 % at 2 %); the square of equal area misses by 80 % at 0.8 of
// the radius, and at the centre over 200 ohm-m by 1 % at 1e-5 s.
inline constexpr int CircularLoopSides = 64;

// True when the receiver point lies on the source loop's wire (within 1e-9 of the loop
// size), where the field of a loop wire is not defined.
bool ReceiverOnLoopWire(const StationGeometry &geometry);

// Writes the geometry into a set-up with exactly one receiver (created when
// missing); marks the set-up for a new geometric preparation.
void ApplyStationGeometry(multireceiver &setup, const StationGeometry &geometry);

// Transmitter waveform of a time-domain survey: pulse length (0 = step-off),
// turn-off ramp, and whether the data are the field B instead of dB/dt.
struct SurveyWaveform {
    double PulseTime = 0.0;
    double RampTime = 0.0;
    bool BField = false;
};

// A station with this geometry and layered model, one receiver, and every one of
// channelCount channels present (observed 1.0, weight 1), ready for
// ForwardStation: data mode 0 in the time domain, 7 in the frequency domain.
StationData MakeSurveyStation(const StationGeometry &geometry, bool timeDomain, std::size_t channelCount,
                              const arofdoubleM &resistivities, const arofdoubleM &thicknesses,
                              const SurveyWaveform &waveform, double position);

} // namespace em1d
