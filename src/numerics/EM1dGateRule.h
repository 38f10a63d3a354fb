#pragma once
// The value rule of a time-domain sounding's gates: each gate's bound, no value where the engine
// cannot stand behind one, and a coincident loop's late gates from the field over its disc.
#include "numerics/EM1d.h"

namespace em1d
{

// After a time-domain ForwardSounding over mask and channels: the gates' value rule (each
// receiver's BoundShare with GateBoundShares; without derivatives, NoValue where a gate has none),
// and a coincident loop's gates in its transform's floor take the field over its disc where that
// can be given (EngineSettings::CoincidentDiscBelowFloor), with their derivatives when asked. The
// forward and the sensitivities take the same values by it.
void GateValueRule(Engine &engine, multireceiver &setup, const ararofdoubleM &mask, const arofdoubleM &channels,
                   const arofdoubleM &pulseTimes, const arofdoubleM &layerValues,
                   const arofdoubleM &thicknesses, bool withDerivatives);

} // namespace em1d
