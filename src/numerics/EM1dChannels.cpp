/*
 * Builds a station's presence mask, then uses each receiver's row of it to pack full-length
 * channel lists into the receiver's own short lists and to unpack computed values back to full
 * length. PresenceMask must run first, and MaskRow maps any receiver index onto a row of that
 * mask. Packing and unpacking with the same row are inverses at the kept positions.
 * FindPeriodIndex matches a period to a channel by relative difference rather than exact equality.
 */
#include "numerics/EM1dChannels.h"

#include <algorithm>
#include <cmath>

namespace em1d
{

void PresenceMask(const Engine &engine, const ararofdoubleM &observed1, const ararofdoubleM &observed0,
                  ararofdoubleM &mask)
{
    // In the time domain the data's own NoValue entries already mark the channels to skip.
    if (engine.Settings.DomainIsTime) {
        mask = observed1;
        return;
    }
    mask.resize(observed1.size());
    for (std::size_t r = 0; r < observed1.size(); ++r) {
        mask[r].resize(observed1[r].size());
        for (std::size_t k = 0; k < observed1[r].size(); ++k) {
            const bool missing1 = observed1[r][k] == NoValue;
            // at() throws std::out_of_range when observed0 has fewer rows, or a shorter row, than
            // observed1.
            const bool missing0 = observed0.at(r).at(k) == NoValue;
            // A channel is kept when either component is present: observed1 NoValue with observed0
            // 3.2 gives 1.0.
            mask[r][k] = missing1 && missing0 ? NoValue : 1.0;
        }
    }
}

const arofdoubleM &MaskRow(const ararofdoubleM &mask, std::size_t r)
{
    if (mask.empty())
        throw RangeError("forward: the presence mask has no rows");
    // A mask of 2 rows serves receiver 5 with row min(1, 5) = 1.
    return mask[std::min(mask.size() - 1, r)];
}

void PackByMask(const arofdoubleM &maskRow, const arofdoubleM &values, arofdoubleM &packed)
{
    // Longer values are allowed; entries past the mask row's length are ignored.
    if (values.size() < maskRow.size())
        throw RangeError("pack: fewer values than mask entries");
    packed.clear();
    for (std::size_t k = 0; k < maskRow.size(); ++k)
        if (maskRow[k] != NoValue)
            packed.push_back(values[k]);
}

void UnpackByMask(const arofdoubleM &maskRow, const arofdoubleM &packed, arofdoubleM &full)
{
    full.assign(maskRow.size(), NoValue);
    std::size_t next = 0;
    for (std::size_t k = 0; k < maskRow.size(); ++k)
        if (maskRow[k] != NoValue)
            full[k] = packed.at(next++);
}

void UnpackComplexByMask(const arofdoubleM &maskRow, const arofcomplexM &packed, arofcomplexM &full)
{
    full.assign(maskRow.size(), complex{NoValue, NoValue});
    std::size_t next = 0;
    for (std::size_t k = 0; k < maskRow.size(); ++k)
        if (maskRow[k] != NoValue)
            full[k] = packed.at(next++);
}

int FindPeriodIndex(const arofdoubleM &values, double x, int own)
{
    // Relative, as periods span 1e-9 s to hours: an absolute 1e-8 s took 10 and 10.000001 Hz,
    // 10 and 10.0005 kHz or every pair above 100 MHz for one channel, which then held the
    // second's field while the other kept none.
    auto holds = [x](double v) {
        // Two zero periods count as the same channel, since 0 <= 0.
        return std::fabs(v - x) <= SamePeriodTolerance * std::max(std::fabs(v), std::fabs(x));
    };
    // The caller's own index wins over an earlier duplicate.
    if (own >= 0 && static_cast<std::size_t>(own) < values.size() && holds(values[std::size_t(own)]))
        return own;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (holds(values[i]))
            return static_cast<int>(i);
    return -1;
}


void PackReceiverChannels(multireceiver &setup, const ararofdoubleM &mask, const arofdoubleM &channels,
                          const arofdoubleM &pulseTimes)
{
    for (std::size_t r = 0; r < setup.Receivers.size(); ++r) {
        ABCDMNOPrecords &rx = setup.Receivers[r];
        const arofdoubleM &m = MaskRow(mask, r);
        PackByMask(m, channels, rx.Channels);
        // Otherwise rx.PulseTimes is left as it was.
        if (pulseTimes.size() == channels.size())
            PackByMask(m, pulseTimes, rx.PulseTimes);
    }
}

} // namespace em1d
