#pragma once
// Forward response of a station: the frequency loop over the kernel, the
// responses of every receiver over the profile's channels, and the data modes
// that turn responses into data (time-domain values, frequency-domain amplitude
// and phase, the free-space normalisation of data mode 7).
#include "numerics/EM1d.h"
#include "numerics/EM1dChannels.h"
#include "numerics/EM1dRelaxationBound.h"
#include "numerics/EM1dSounding.h"
#include "numerics/EM1dWavenumberWindow.h"

#include <limits>
#include <vector>

namespace em1d
{

// The free-space field of receiver 0 over channels for data mode 7 (engine.PrimaryField),
// computed unless the engine holds it for the same channels, geometry and layering. A station
// may be computed by any engine of a line, so both its forward and its sensitivity ask for it.
void EnsurePrimaryField(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                        const arofdoubleM &channels, const arofdoubleM &pulseTimes, std::size_t layerCount,
                        const arofdoubleM &thicknesses);

// After a time-domain ForwardSounding over mask and channels: the gates' value rule (each
// receiver's BoundShare with GateBoundShares; without derivatives, NoValue where a gate has none),
// and a coincident loop's gates in its transform's floor take the field over its disc where that
// can be given (EngineSettings::CoincidentDiscBelowFloor), with their derivatives when asked. The
// forward and the sensitivities take the same values by it.
void GateValueRule(Engine &engine, multireceiver &setup, const ararofdoubleM &mask, const arofdoubleM &channels,
                   const arofdoubleM &pulseTimes, const arofdoubleM &layerValues,
                   const arofdoubleM &thicknesses, bool withDerivatives);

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
