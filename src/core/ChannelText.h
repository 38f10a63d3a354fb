#pragma once
// A channel as the data chart's legend names it: one wording for every place that names a gate
// or a frequency (the legend, the notes on a data file, a run's outcome, the mesh's depth note).
#include <string>

namespace qelt
{

// A gate time (s) in s, ms or µs with three significant digits: "2 s", "4 ms", "0.178 µs".
std::string GateTimeText(double seconds);
// A frequency (Hz) in Hz or kHz with three significant digits: "10 Hz", "1.5 kHz".
std::string FrequencyText(double hertz);
// A line's channel, a gate time (s) or an angular frequency (rad/s): "30 µs", "1 kHz".
std::string ChannelValueText(bool timeDomain, double channel);

} // namespace qelt
