#pragma once
// Colours in files and settings lines are Windows-style colour integers:
// red in the low byte, green in the second, blue in the third.
#include <QColor>
#include <cstdint>

namespace qelt {

// The "no colour" value used in style texts and settings lines.
inline constexpr std::int32_t ColorNone = 536870911;

QColor colorFromInt(std::int32_t c);
std::int32_t colorToInt(const QColor &c);

} // namespace qelt
