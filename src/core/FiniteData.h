#pragma once
// The check that keeps values which are not numbers out of an inversion.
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

} // namespace qelt
