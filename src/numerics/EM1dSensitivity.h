#pragma once
// Analytic sensitivities of a station's data by its layer resistivities and
// thicknesses: the kernel's derivative sums carried through the receiver field
// and the time transform, then the chain rule of the station's data mode.
#include "numerics/EM1d.h"

namespace em1d
{

// sensitivities[0]: N rows (by resistivity), sensitivities[1]: N - 1 rows (by
// thickness). Time domain: n columns per mask row (n = channels), column r*n + k
// the derivative of datum [r][k], without the 1e6 factor of the computed data.
// Frequency domain: 2n columns per mask row, amplitudes first, then phases in
// degrees. Masked channels hold NoValue; rows beyond the data mode's output rows
// stay 0. Data mode 7 needs the free-space field of a previous ForwardStation;
// modes 5 and 9 of the frequency domain are refused with an EngineError.
void ComputeSensitivity(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                        const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                        const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                        arararofdoubleM &sensitivities);

} // namespace em1d
