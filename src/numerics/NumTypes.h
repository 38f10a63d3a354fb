#pragma once
// Basic numeric types shared by the whole program: dynamic arrays, the complex
// record, the missing-value convention and the checked real-to-integer helper.
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

static_assert(sizeof(long double) >= 10, "extended precision must be the x87 80-bit type");

// Two doubles: re, im. Also used for 2D points (x, z) and waveform nodes (time, current).
struct complex {
    double re = 0.0;
    double im = 0.0;
    // Exact comparison of both parts (so arrays of points compare element by element).
    bool operator==(const complex &) const = default;
};

using arofdoubleM = std::vector<double>;
using ararofdoubleM = std::vector<arofdoubleM>;
using arararofdoubleM = std::vector<ararofdoubleM>;
using arofintM = std::vector<std::int32_t>;
using ararofintM = std::vector<arofintM>;
using arofboolM = std::vector<bool>;
using ararofboolM = std::vector<arofboolM>;
using arofstrM = std::vector<std::string>;
using aroffloatM = std::vector<long double>;
using araroffloatM = std::vector<aroffloatM>;
using arofcomplexM = std::vector<complex>;
using ararofcomplexM = std::vector<arofcomplexM>;
using arararofcomplexM = std::vector<ararofcomplexM>;

// A missing datum, an empty cell, an automatic setting or unusable input text.
inline constexpr double NoValue = 123456789.0;
// A property that is not set, or a chart point pinned beyond the near edge.
inline constexpr double NoValueNeg = -123456789.0;

// "Stops with a range error": an array index, count or integer conversion out of range.
class RangeError : public std::out_of_range {
public:
    using std::out_of_range::out_of_range;
};

// Rounds to the nearest integer, halves to even. Refuses NaN, infinities and results
// outside the 32-bit range with a RangeError.
inline std::int32_t RoundToInt(double x)
{
    if (!std::isfinite(x))
        throw RangeError("real to integer: not a finite number");
    const double r = std::nearbyint(x);
    if (r < -2147483648.0 || r > 2147483647.0)
        throw RangeError("real to integer: outside the 32-bit range");
    return static_cast<std::int32_t>(r);
}
