#pragma once
// Closed forms of the static field of a loop carrying a unit current, over mu0: Biot-Savart for a
// polygon's straight sides and the elliptic integrals of a circle, at a point of the loop's plane
// or at a height above it; and Maxwell's mutual inductance of two coaxial circles.
#include <cmath>
#include <vector>

#include "numerics/NumTypes.h"

namespace loopfields
{

inline constexpr double Pi = 3.14159265358979323846;

// B_z / mu0 at (px, py, height) of the closed polygon v (counter-clockwise: positive inside).
inline double polygonBz(const arofcomplexM &v, double px, double py, double height = 0.0)
{
    double b = 0.0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        const double dx = v[i + 1].re - v[i].re, dy = v[i + 1].im - v[i].im;
        const double L = std::hypot(dx, dy), ux = dx / L, uy = dy / L;
        const double ax = px - v[i].re, ay = py - v[i].im;
        const double d = ux * ay - uy * ax; // distance in the plane, positive on the left
        const double D2 = d * d + height * height;
        const double s1 = -(ux * ax + uy * ay), s2 = L + s1;
        b += d * (s2 / std::sqrt(s2 * s2 + D2) - s1 / std::sqrt(s1 * s1 + D2)) / (4 * Pi * D2);
    }
    return b;
}

// The same for the circle of radius a at distance rho from its axis.
inline double circleBz(double a, double rho, double height = 0.0)
{
    const double z2 = height * height;
    const double q = (a + rho) * (a + rho) + z2;
    const double k = std::sqrt(4 * a * rho / q);
    return (std::comp_ellint_1(k) +
            (a * a - rho * rho - z2) / ((a - rho) * (a - rho) + z2) * std::comp_ellint_2(k)) /
           (2 * Pi * std::sqrt(q));
}

// Mutual inductance over mu0 of two coaxial circles of radius a, b apart.
inline double coaxialCirclesInductance(double a, double b)
{
    const double k = std::sqrt(4 * a * a / (4 * a * a + b * b));
    return a * ((2 / k - k) * std::comp_ellint_1(k) - 2 / k * std::comp_ellint_2(k));
}

} // namespace loopfields
