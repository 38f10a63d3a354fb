#pragma once
// Forward response of a station: the responses of every receiver over the profile's channels, and
// the data modes that turn responses into data (time-domain values, frequency-domain amplitude and
// phase, the free-space normalisation of data mode 7). The parts it is made of have headers of their
// own, included here for the station's callers: its channels, the sounding's pass over its
// frequencies, its wavenumber window and the bound above its own top, and the gates' value rule.
#include "numerics/EM1d.h"
#include "numerics/EM1dChannels.h"
#include "numerics/EM1dGateRule.h"
#include "numerics/EM1dRelaxationBound.h"
#include "numerics/EM1dSounding.h"
#include "numerics/EM1dWavenumberWindow.h"

namespace em1d
{

// The free-space field of receiver 0 over channels for data mode 7 (engine.PrimaryField),
// computed unless the engine holds it for the same channels, geometry and layering. A station
// may be computed by any engine of a line, so both its forward and its sensitivity ask for it.
void EnsurePrimaryField(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                        const arofdoubleM &channels, const arofdoubleM &pulseTimes, std::size_t layerCount,
                        const arofdoubleM &thicknesses);

// Complex responses of every receiver over channels, one row per receiver,
// (NoValue, NoValue) at masked channels. Time-domain values carry the receiver's
// Scale. Sets PresentChannelIndex from the mask.
void ComputeResponse(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                     const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                     ararofcomplexM &responses);

// Computes a station's data in place (Computed, RawComputed, HasComputed) from
// its layers, over the engine's active profile channels. A station without
// layer values is left unchanged. Frequency-domain data modes 5 and 9 cannot be
// computed and are refused with an EngineError.
void ForwardStation(Engine &engine, StationData &station);

// Degrees of arctan(im/re), between -90 and 90.
double PhaseDegrees(complex z);

// Removes jumps of 180 degrees from a phase list, from its end: each entry more
// than 140 degrees above (below) its already corrected successor moves down (up)
// by 180. The last entry never moves.
void UnwrapPhases(arofdoubleM &phases);

} // namespace em1d
