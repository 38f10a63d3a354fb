#pragma once
// Real to pixel or colour index without failure: the value is clamped first, so that a value
// beyond the drawing (a huge or missing elevation, a NaN) lies at its edge and a paint goes on.
#include <cmath>
#include <cstdint>

// Rounds to the nearest integer (halves to even) after clamping to [lo, hi]; NaN gives lo.
inline std::int32_t RoundToIntClamped(double x, std::int32_t lo, std::int32_t hi)
{
    if (std::isnan(x) || x <= double(lo))
        return lo;
    if (x >= double(hi))
        return hi;
    return static_cast<std::int32_t>(std::nearbyint(x));
}

// Pixel offsets are held within this many pixels of the drawing: far enough that nothing shown
// changes, near enough that the painter's fixed-point coordinates cannot overflow.
inline constexpr std::int32_t PixelLimit = 10000000;
