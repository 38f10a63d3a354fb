#pragma once
// The inner sums of the fixed-loop cell sensitivities: at one plan node and depth sample, the
// loop's field from the wire points and each receiver's product with it, every frequency of the
// loop tables in one pass over their slots (BornEngine::LoopSplineA, LoopSplineB).
#include <cstddef>

namespace born
{

// A point of the cell sums: where its distance lies in a loop table and how the kernel there
// enters the field's x and y components.
struct LoopCellPoint {
    std::size_t offset; // of the interval's run of coefficients in the table
    double x;           // ln(distance) less the interval's knot
    double fx, fy;
};

// The loop's field at a plan node, summed over its wire points in order:
// out[0..3][slot] = sum of (Re K fx, Im K fx, Re K fy, Im K fy), K the table's value.
void LoopSourceField(const double *table, const LoopCellPoint *points, int count, int slots, double *out);

// For each receiver point s and then each depth sample z in order:
// acc[s][slot] += Re(E_r . E_s) V[z], with E_r = K (fx, fy), K the value of tables[z] at the
// point, and E_s the field of LoopSourceField in sources[z] (4 slots runs per sample). The
// operations per slot are those of the scalar complex products, rounded one by one (no fused
// multiply-adds), so every vector width gives the same bits.
void LoopReceiverSums(const double *const *tables, const double *sources, const double *V, int samples,
                      const LoopCellPoint *points, int count, int slots, double *acc);

} // namespace born
