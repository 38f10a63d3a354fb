#pragma once
// Physical ranges of what a data or project file may put into the line. Values beyond them
// are refused when a file is read: they would otherwise break the mesh, the pictures or the
// engines (a position of 1e30 m gives a mesh step below the spacing of doubles).
#include "numerics/NumTypes.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <charconv>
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

// A ramp a run can use: none, or MinRampTime up to the pulse length (and MaxTime). The ramp is
// the end of the pulse: the layered-earth engine switches a pulse on at ramp - pulse, so a longer
// ramp would switch it on after it began to fall, and a step (pulse 0) has no ramp, which Born
// would still average over.
inline bool UsableRampTime(double ramp, double pulse)
{
    return ramp == 0.0 || (ramp >= MinRampTime && ramp <= pulse && ramp <= MaxTime);
}

// A time as a reason gives it: six figures, with an exponent when tiny or huge ("4.94066e-324").
inline std::string TimeText(double t)
{
    if (!std::isfinite(t))
        return std::isnan(t) ? "NaN" : t > 0 ? "Inf" : "-Inf";
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, t, std::chars_format::general, 6).ptr);
}

// The ramp's range for the given pulse length, as the readers and qelt-synth give it.
inline std::string RampRangeText(double pulse)
{
    if (!(pulse >= MinRampTime))
        return "0 (a pulse of " + TimeText(pulse) + " s has no ramp)";
    return "0 or from " + TimeText(MinRampTime) + " s to the pulse length " +
           TimeText(std::min(pulse, MaxTime)) + " s";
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
    const auto power = [](double v) { return "1e" + std::to_string(std::lround(PortableLog10(v))); };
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
