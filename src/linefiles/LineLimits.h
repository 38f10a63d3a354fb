#pragma once
// Physical ranges of what a data or project file may put into the line. Values beyond them
// are refused when a file is read: they would otherwise break the mesh, the pictures or the
// engines (a position of 1e30 m gives a mesh step below the spacing of doubles).
#include "numerics/NumTypes.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qelt
{

inline constexpr double MaxLinePosition = 1e7; // m, positions and mesh nodes along the line
inline constexpr double MaxElevation = 1e5;    // m, relief, station elevations, sensor height
inline constexpr double MaxArraySize = 1e5;    // m, loop sizes, dipole spacing, fixed-loop offset
inline constexpr double MinArraySize = 0.01;   // m, the smallest loop size or dipole spacing
inline constexpr double MaxDepth = 1e6;        // m, mesh depths
inline constexpr double MaxTime = 100.0;       // s, gate times, pulse and ramp
inline constexpr double MaxFrequencyHz = 1e9;  // Hz
inline constexpr double MaxCellValue = 1e15;   // model cells (resistivities, Ohm m)
// The smallest model cell: the section's logarithmic colour scale has no range below it (a
// denormal cell of 4.9e-324 spans hundreds of decades).
inline constexpr double MinCellValue = 1.0 / MaxCellValue;
// Observed values and weights: a data file's number beyond this is no datum (read as missing).
inline constexpr double MaxDatum = 1e30;
// The shortest ramp other than 0: the Born time transform weighs its six ramp samples by
// ramp * w / ramp, which loses its figures once ramp * w leaves the normal doubles (below about
// 2.6e-307; a ramp of 4.9e-324 left Born fitting a line 16 times worse than 0 or 1e-300 do).
inline constexpr double MinRampTime = 1e-300; // s

// |v| <= limit and v is a number.
inline bool WithinMagnitude(double v, double limit)
{
    return std::isfinite(v) && std::fabs(v) <= limit;
}

// The sensor height: the array on or above the ground (both engines take the ground as where the
// model begins; Born kept its start model on a line at -5 m).
inline bool UsableSensorHeight(double h)
{
    return h >= 0.0 && h <= MaxElevation;
}

// A ramp the engines can take: none, or MinRampTime .. MaxTime.
inline bool UsableRampTime(double r)
{
    return r == 0.0 || (r >= MinRampTime && r <= MaxTime);
}

// A frequency a line lists twice (angular frequencies, as the line holds them); 0 when each is
// listed once. Such a line is refused, as gates that do not increase are: the second is no
// measurement of its own.
inline double RepeatedFrequency(arofdoubleM angular)
{
    std::sort(angular.begin(), angular.end());
    const auto at = std::adjacent_find(angular.begin(), angular.end());
    return at == angular.end() ? 0.0 : *at;
}

// A model cell that the section can show and the engines can take: within MinCellValue ..
// MaxCellValue (no NaN, zero or negative value).
inline bool UsableCellValue(double v)
{
    return v >= MinCellValue && v <= MaxCellValue;
}

// The cells' range as a reason gives it: "1e-15 to 1e15".
inline std::string CellRangeText()
{
    const auto power = [](double v) { return "1e" + std::to_string(std::lround(std::log10(v))); };
    return power(MinCellValue) + " to " + power(MaxCellValue);
}

inline bool UsableCells(const ararofdoubleM &cells)
{
    for (const arofdoubleM &column : cells)
        for (double v : column)
            if (!UsableCellValue(v))
                return false;
    return true;
}

} // namespace qelt
