#pragma once
// Physical ranges of what a data or project file may put into the line. Values beyond them
// are refused when a file is read: they would otherwise break the mesh, the pictures or the
// engines (a position of 1e30 m gives a mesh step below the spacing of doubles).
#include "numerics/NumTypes.h"

#include <cmath>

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
// Observed values and weights: a data file's number beyond this is no datum (read as missing).
inline constexpr double MaxDatum = 1e30;

// |v| <= limit and v is a number.
inline bool WithinMagnitude(double v, double limit)
{
    return std::isfinite(v) && std::fabs(v) <= limit;
}

// A model cell that the section can show and the engines can take: finite and positive.
inline bool UsableCellValue(double v)
{
    return std::isfinite(v) && v > 0.0 && v <= MaxCellValue;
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
