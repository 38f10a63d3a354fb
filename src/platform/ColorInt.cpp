/*
 * Converts between QColor and colour integers; ColorNone and an invalid QColor map to each other,
 * and the top byte is ignored.
 */
#include "platform/ColorInt.h"

namespace qelt {

QColor colorFromInt(std::int32_t c)
{
    if (c == ColorNone)
        return QColor(); // invalid: draw nothing
    const auto u = static_cast<std::uint32_t>(c);
    return QColor(int(u & 0xFF), int((u >> 8) & 0xFF), int((u >> 16) & 0xFF));
}

std::int32_t colorToInt(const QColor &c)
{
    if (!c.isValid())
        return ColorNone;
    // Alpha is dropped.
    return std::int32_t(c.red()) | (std::int32_t(c.green()) << 8) | (std::int32_t(c.blue()) << 16);
}

} // namespace qelt
