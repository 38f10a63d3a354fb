#pragma once
// Plan quadrature of the mesh cells that hold a dipole. Under a dipole at the surface the field
// at depth z peaks within about z of the dipole, so a fixed tensor Gauss rule over a cell many
// metres wide misses the top row's share by per cents. The graded rule splits the cell at the
// dipole into rectangles with the dipole at a corner, maps each half of them onto a square whose
// one side collapses onto the dipole (the area element then cancels a 1/r singularity) and
// grades the radial direction geometrically down to the width of the peak.
#include <vector>

namespace born
{

struct PlanNodeXY {
    double X, Y, Weight; // a node of a rule and its area weight
};

// Appends a rule for the rectangle [x0, x1] x [y0, y1] to nodes. points (count of them) are the
// dipoles in or on the rectangle; inner is the width of the narrowest peak to resolve (m). No
// point: an 8 x 8 Gauss rule. Two or more: the rectangle is split between the first two and
// each part graded towards its own.
void AppendGradedPlanRule(double x0, double x1, double y0, double y1, const double (*points)[2], int count,
                          double inner, std::vector<PlanNodeXY> &nodes);

} // namespace born
