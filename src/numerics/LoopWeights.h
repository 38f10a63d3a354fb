#pragma once
// The weights that fold a survey loop and its receiver into one weight per wavenumber: with the
// row kernel a(l) = r_TE(l) l / 2 (times the height factor) at the grid's wavenumbers l_s,
// sum_s W[s] a(l_s) is a point receiver's secondary H_z per ampere, or the secondary flux through
// a coincident loop per ampere divided by mu0.
//
// A point receiver sees a loop as a uniform sheet of vertical dipoles over the loop's area. In
// polar coordinates about the receiver the sheet's field is
//     (1/2 pi) int dphi sum_j +-C(R_j(phi)),    C(R) = R int a(l) J1(l R) dl,
// C(R) the field at the centre of a circle of radius R, and R_j the distances at which the ray
// from the receiver in direction phi leaves (+) or enters (-) the loop. Each C(R) is R times a row
// of J1 Hankel weights at distance R, so the receiver's weights are an integral over phi of such
// rows, taken here by adaptive Gauss-Kronrod quadrature between the directions where the
// integrand bends (the loop's vertices, the nearest points of its sides, the tangents of a
// circle). That is exact for every convex loop and every receiver off its wire, close to the wire
// as well as far from it, where a quadrature along the wire needs ever more points. The loop's
// static field (C(R) = 1/(2R)) comes from the same quadrature.
//
// The coincident circle of radius a has the flux pi a^2 int r_TE J1(l a)^2 dl: its weights are
// 2 pi a^2 / l_s times a row of the product transform int f J1(l a) J1(l a) dl.
#include "numerics/NumTypes.h"

#include <functional>

namespace em1d
{

// A closed convex loop in the ground's plane: a circle when Radius > 0, else the polygon of
// Vertices (closed: the last vertex repeats the first).
struct LoopOutline {
    double Radius = 0.0;
    complex Centre{};
    arofcomplexM Vertices;
};

// One row of J1 Hankel weights over the grid for each distance (the engine's design).
using HankelRowsFn = std::function<ararofdoubleM(const arofdoubleM &radii)>;

struct PointReceiverWeights {
    arofdoubleM Weights;
    double StaticField = 0.0; // the loop's free-space H_z per ampere at the receiver (its plane)
};

// The weights of a receiver point in the loop's plane, off its wire, for a grid of n wavenumbers.
// Throws EngineError for a loop that is not convex or closed, or a point on its wire.
PointReceiverWeights LoopPointWeights(const LoopOutline &loop, complex point, std::size_t n,
                                      const HankelRowsFn &rows);

// The coincident circle's weights from its product row (int f J1(l a)^2 dl over the grid).
arofdoubleM CoincidentCircleWeights(const arofdoubleM &grid, const arofdoubleM &productRow, double radius);

// Far below a loop's inverse size the kernel that its weights stand for is a power of the
// wavenumber: a point inside the loop sees l A / (2 pi), A the loop's area (J1(x) = x / 2 less
// x^3 / 16). There a Hankel design's weights are its rounding, some 1e-15 whatever the kernel
// asks, and a small loop's late gates read them: a 0.1 m central loop's B over 1e4 ohm-m was 7 %
// off at 10 s and 16 times off at 100 s over 1e5 ohm-m. So the weights at l reach <= LowFormFrom
// (reach the farthest the point's distances to the wire go) are the trapezoid rule's in log l for
// that form, form l^2 dln (dln the grid's step in log l), blended into the design's own up to
// LowFormTo by a cos^2 in log l; the terms the form leaves out are at most 2e-7 of the part it
// covers there. (A blend over one decade left its ends' share of the design's alternation, 1e-6 of
// a 45 m loop's late B.) Returns the count of wavenumbers below LowFormTo. (The coincident circle's product
// row is left as designed: its weights alternate about the form by factors of 1e2 to 1e6 over decades, and
// only their whole sum stands for the kernel; its late gates take the field over its disc.)
inline constexpr double LowFormFrom = 1e-4;
inline constexpr double LowFormTo = 1e-2;
std::size_t TakeLowWavenumberForm(const arofdoubleM &grid, double form, double reach, arofdoubleM &weights);
// The low-wavenumber form of the loop's weights at a point (0 outside the loop, whose kernel starts
// at l^3, and for the coincident circle) and the farthest the point's distances to the wire go.
struct LowWavenumberForm {
    double Form = 0.0, Reach = 0.0;
};
LowWavenumberForm LoopLowWavenumberForm(const LoopOutline &loop, complex point, bool coincident);

// True when the point lies on the loop's wire, within 1e-9 of the loop's size.
bool PointOnLoopWire(const LoopOutline &loop, complex point);

} // namespace em1d
