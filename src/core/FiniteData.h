#pragma once
// The checks that keep values which are not numbers, and lines without a value to fit, out of an
// inversion.
#include "core/LineData.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace qelt
{

// Why a sounding's data cannot be inverted: the first observed value or weight that is not a
// finite number (NoValue marks a missing value and passes), named by the sounding's number
// (from 1) and the channel's (from 1); empty when there is none. Such a value runs through
// every sum of either engine and leaves NaN or infinity in the fit.
std::string NonFiniteDataReason(std::size_t sounding, const std::array<arofdoubleM, 2> &observed,
                                const std::array<arofdoubleM, 2> &weights);
// The same over every sounding of a line.
std::string NonFiniteDataReason(const std::vector<rxtx> &soundings);

// Why a line holds nothing to invert: none of its observed values (amplitudes, or time-domain
// values) is other than zero, missing values aside; empty when one is. Zeros give a run nothing
// to fit: pseudo-2D took its start model for a perfect fit, Born drove the cells to the
// resistivity limits. Sounding: anything with Observed as rxtx has it.
template <class Sounding> std::string NothingToInvertReason(const std::vector<Sounding> &soundings)
{
    for (const Sounding &s : soundings)
        for (double v : s.Observed[0])
            if (v != 0.0 && v != NoValue)
                return {};
    return "The line holds no observed value other than zero: there is nothing to invert";
}

} // namespace qelt
