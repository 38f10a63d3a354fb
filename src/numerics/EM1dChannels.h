#pragma once
// A station's channels: the presence mask of its data, the packing of channels and values by it, and
// the channel of a frequency's period.
#include "numerics/EM1d.h"

#include <cstddef>

namespace em1d
{

// Presence mask of a station's data: a table shaped like observed1 whose NoValue
// entries flag channels that are not computed. Time domain: observed1 itself;
// frequency domain: NoValue where both components are NoValue, 1.0 elsewhere.
void PresenceMask(const Engine &engine, const ararofdoubleM &observed1, const ararofdoubleM &observed0,
                  ararofdoubleM &mask);
// The mask's row of receiver r: its last row for receivers beyond its rows. Throws on a mask without
// rows.
const arofdoubleM &MaskRow(const ararofdoubleM &mask, std::size_t r);

// The entries of values where maskRow is not NoValue, in order.
void PackByMask(const arofdoubleM &maskRow, const arofdoubleM &values, arofdoubleM &packed);
// Gives every receiver of setup the channels (and pulse times, when there is one per channel) that
// its mask row keeps; receivers beyond the mask's rows take its last row. Throws on a mask without rows.
void PackReceiverChannels(multireceiver &setup, const ararofdoubleM &mask, const arofdoubleM &channels,
                          const arofdoubleM &pulseTimes);
// As long as maskRow: NoValue everywhere, the present positions taking packed in order.
void UnpackByMask(const arofdoubleM &maskRow, const arofdoubleM &packed, arofdoubleM &full);
// The same for complex values, (NoValue, NoValue) as placeholder.
void UnpackComplexByMask(const arofdoubleM &maskRow, const arofcomplexM &packed, arofcomplexM &full);
// Two periods are the same channel when they differ by at most this fraction of the larger: the
// period 2 pi / omega of a channel's own frequency comes back within a few units of the last place.
inline constexpr double SamePeriodTolerance = 1e-12;
// The channel of period x among values: entry own when it holds x (receiver 0's channels are the
// frequency list in order, so frequency i is its channel i even where a period is listed twice),
// else the first entry that holds it; -1 when none does.
int FindPeriodIndex(const arofdoubleM &values, double x, int own = -1);

} // namespace em1d
