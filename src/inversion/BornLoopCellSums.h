#pragma once
// The inner sums of the fixed-loop cell sensitivities: at one plan node and depth sample, the
// loop's field from the wire points and each receiver's product with it, eight frequency slots
// of the loop tables in one vector pass (BornEngine::LoopSplineA, LoopSplineB).
#include <cstddef>
#include <cstdint>

namespace born
{

// A point of the cell sums: where its distance lies in a loop table and how the kernel there
// enters the field's x and y components.
struct LoopCellPoint {
    std::size_t offset; // of the interval's run of coefficients in the table
    double x;           // ln(distance) less the interval's knot
    double fx, fy;
};

// The calls below take one group of eight frequency slots, from slot `first` (a multiple of
// 8): a group's run of every interval of a row's tables stays in cache while the plan nodes
// of a column go by, where all slots at once would not.

// The loop's field at a plan node for each depth sample z, summed over its wire points in
// order: out[z][0..3][lane] = sum of (Re K fx, Im K fx, Re K fy, Im K fy), K the value of
// tables[z] at the point.
void LoopSourceFields(const double *const *tables, int samples, const LoopCellPoint *points, int count,
                      int slots, int first, double *out);

// The receiver's field factor at each point u and depth sample z:
// out[u][z][0..3][lane] = (Re K fx, Im K fx, Re K fy, Im K fy), K the value of tables[z] at
// the point. It depends on a receiver and a plan node only through their offset, so receivers
// at the same offset from nodes of different columns share one.
void LoopReceiverFields(const double *const *tables, int samples, const LoopCellPoint *points, int count,
                        int slots, int first, double *out);

// For each receiver s and then each depth sample z in order:
// acc[s][lane] += Re(E_r . E_s) V[z], with E_r the field factor fields[receiverOf[s]][z] of
// LoopReceiverFields and E_s the loop's field sources[z] of LoopSourceFields. The operations
// per lane are those of the scalar complex products, rounded one by one (no fused
// multiply-adds), so every vector width gives the same bits.
void LoopReceiverSums(const double *fields, const std::int32_t *receiverOf, const double *sources,
                      const double *V, int samples, int count, double *acc);

// The circle's sums. Its field and every receiver's field factor point across their
// distances, so E_r . E_s = K_r K_s (d_r . d_s), with d_r and d_s the unit vectors of the two
// directions: the kernels are summed without their directions, and each sounding's sum of a
// plan node is scaled once by the directions' product. That halves the products and the loads
// of LoopReceiverSums.

// The loop's kernel at a plan node times its volume weights, for each depth sample z:
// out[z][0..1][lane] = V[z] (Re K, Im K), K the value of tables[z] at the point.
void CircleSourceKernels(const double *const *tables, int samples, const LoopCellPoint &point, int slots,
                         int first, const double *V, double *out);

// The receiver's kernel at each point u and depth sample z: out[u][z][0..1][lane] = (Re K, Im K).
void CircleReceiverKernels(const double *const *tables, int samples, const LoopCellPoint *points, int count,
                           int slots, int first, double *out);

// For each receiver s: acc[s][lane] += directions[s] sum over z in order of Re(K_u[z] W[z]),
// with u = receiverOf[s], K_u the kernels of CircleReceiverKernels, W the weighted kernels of
// CircleSourceKernels and directions[s] = d_u . d_n = fx_u fx_n + fy_u fy_n, the product of the
// receiver's and the loop's directions at the node (it depends on neither row nor slot, so the
// caller forms it once). Rounded one by one, as LoopReceiverSums.
void CircleReceiverSums(const double *kernels, const std::int32_t *receiverOf, const double *directions,
                        const double *sources, int samples, int count, double *acc);

} // namespace born
