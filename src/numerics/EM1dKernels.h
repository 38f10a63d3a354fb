#pragma once
// Layer recursion and wavenumber sums of the layered-earth engine. For each horizontal wavenumber
// the transverse-electric surface admittance Y0 and the transverse-magnetic
// surface impedance Z0 of a stack of layers over a half-space, with their
// analytic derivatives by every layer's resistivity and thickness.
//
// Work is laid out wavenumber-innermost (structure of arrays), so the loops over
// a block of wavenumbers vectorise and one block or many give identical bits.
#include "numerics/NumTypes.h"

#include <vector>

inline constexpr double Mu0 = 4.0 * 3.14159265358979323846 * 1e-7;
inline constexpr double Eps0 = 1e-9 / (36.0 * 3.14159265358979323846);

// Inputs of one frequency: N resistivities (top layer first, the last the
// half-space) and N - 1 thicknesses, all in SI units.
struct RecursionInput {
    int LayerCount = 0;
    const double* Resistivity = nullptr;
    const double* Thickness = nullptr;
    double Omega = 0.0;
    bool NeedsTM = false;
    bool WithDerivatives = false;
};

// Per-wavenumber outputs. Per-layer lists are [layer * Stride + k], layer 0 the
// top layer; re and im parts are kept in separate arrays.
class RecursionBuffers {
public:
    // Sizes the buffers for layerCount layers and stride wavenumbers; only grows.
    void Resize(int layerCount, int stride);
    int Stride() const { return stride_; }
    int Layers() const { return layers_; }

    complex TopAdmittance(int k) const { return {yRe[k], yIm[k]}; }
    complex TopImpedance(int k) const { return {zRe[k], zIm[k]}; }
    complex TEByResistivity(int layer, int k) const { return at(teRhoRe, teRhoIm, layer, k); }
    complex TEByThickness(int layer, int k) const { return at(teHRe, teHIm, layer, k); }
    complex TMByResistivity(int layer, int k) const { return at(tmRhoRe, tmRhoIm, layer, k); }
    complex TMByThickness(int layer, int k) const { return at(tmHRe, tmHIm, layer, k); }

    std::vector<double> yRe, yIm, zRe, zIm;
    std::vector<double> teRhoRe, teRhoIm, teHRe, teHIm;
    std::vector<double> tmRhoRe, tmRhoIm, tmHRe, tmHIm;
    std::vector<double> chainYRe, chainYIm, chainZRe, chainZIm;

private:
    complex at(const std::vector<double>& re, const std::vector<double>& im, int layer, int k) const
    {
        const std::size_t i = static_cast<std::size_t>(layer) * stride_ + k;
        return {re[i], im[i]};
    }
    int stride_ = 0;
    int layers_ = 0;
};

// Runs the recursion for wavenumbers lambda[k], k in [begin, end), writing slot k
// of every output. Buffers must be sized for in.LayerCount layers and a stride > k.
// The thickness lists of the half-space stay zero. With NeedsTM false the
// impedance outputs are not written.
void LayerRecursionBlock(const RecursionInput& in, const double* lambda, int begin, int end, RecursionBuffers& out);

// The principal root u = sqrt(lambda^2 + i*omega*mu0/rho) of one layer.
complex VerticalWavenumber(double lambda, double omega, double resistivity);

// One-wavenumber form with the outputs as complex lists indexed from the top
// layer (index 0) to the half-space (index N - 1).
struct LayerRecursionResult {
    complex Y0, Z0;
    arofcomplexM TEByResistivity, TEByThickness, TMByResistivity, TMByThickness;
};
LayerRecursionResult LayerRecursion(bool withDerivatives, const arofdoubleM& resistivities, const arofdoubleM& thicknesses,
                                    bool needsTM, double omega, double lambda);
