#pragma once
// A sounding's pass over its frequencies: the kernels of each frequency on the sounding's window,
// with the frequency trim, the cuts of each frequency's kernels and, where a gate needs it, the part
// above the window's own top.
#include "numerics/EM1d.h"
#include "numerics/EM1dWavenumberWindow.h"

namespace em1d
{

// The frequency loop of one station: prepares the station, then runs the kernel
// for every frequency (time domain: the fixed transform grid; frequency domain:
// FrequencyList) and stores each receiver's result.
// gates, channels and pulseTimes: every channel the sounding has, present or not (its span, and
// the channels with their pulse-time keys), so that a missing datum moves neither the window nor
// the trimmed frequencies; null: the gates the receivers compute.
void ForwardSounding(Engine &engine, multireceiver &setup, bool withDerivatives,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                     const WindowSpan *gates = nullptr, const arofdoubleM *channels = nullptr,
                     const arofdoubleM *pulseTimes = nullptr);

} // namespace em1d
