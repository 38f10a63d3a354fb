// Layer recursion: closed forms, an independent reference and finite differences.
#include "numerics/EM1dKernels.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>

using namespace em1d;

namespace
{

using cd = std::complex<double>;

// Turns the engine's complex (re, im) into std::complex so it can be compared with the reference.
cd toStd(complex z)
{
    return {z.re, z.im};
}

// Straightforward recursion with std::complex: the reference for the optimised one.
void reference(const std::vector<double> &rho, const std::vector<double> &h, double omega, double lambda,
               cd &y0, cd &z0)
{
    // rho holds n layers with the last one unbounded below; h holds the n - 1 thicknesses above
    // it.
    const int n = static_cast<int>(rho.size());
    // Vertical wavenumber u_j = sqrt(lambda^2 + i omega mu0 / rho_j); the principal root keeps Re
    // u >= 0.
    auto u = [&](int j) { return std::sqrt(cd(lambda * lambda, omega * mu0 / rho[j])); };
    // Starts at the bottom layer, whose admittance is u and whose impedance is rho u, and carries
    // both up to the surface.
    cd y = u(n - 1), z = u(n - 1) * rho[n - 1];
    for (int j = n - 2; j >= 0; --j) {
        const cd uj = u(j);
        const cd t = std::tanh(uj * h[j]);
        // Transmission-line step: with t = tanh(u_j h_j), Y_j = (Y + u_j t) / (1 + Y t / u_j); a
        // zero thickness gives t = 0 and leaves Y unchanged.
        y = (y + uj * t) / (1.0 + y * t / uj);
        // Same step for the impedance, with rho_j u_j in place of u_j.
        z = (z + rho[j] * uj * t) / (1.0 + z * t / (rho[j] * uj));
    }
    y0 = y;
    z0 = z;
}

double relErr(cd a, cd b)
{
    // The 1e-300 floor keeps the division finite when b is exactly zero.
    return std::abs(a - b) / std::max(std::abs(b), 1e-300);
}

struct Model {
    std::vector<double> rho, h;
};

// Resistivities are log-uniform between 1 and 1000 ohm-m and thicknesses uniform between 1 and 40
// m; the fixed seed makes each model repeat run to run.
Model randomModel(int layers, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> logRho(0.0, 3.0), thick(1.0, 40.0);
    Model m;
    for (int i = 0; i < layers; ++i)
        m.rho.push_back(std::pow(10.0, logRho(gen)));
    for (int i = 0; i + 1 < layers; ++i)
        m.h.push_back(thick(gen));
    return m;
}

} // namespace

TEST(EM1dRecursion, HalfSpaceIsTheVerticalWavenumber)
{
    for (double lambda : {1e-12, 1e-4, 0.01, 1.0, 5000.0})
        for (double omega : {1e-9, 1.0, 1e4, 1e9}) {
            // One layer: Y0 must be u itself and Z0 must be 100 u, to near machine precision, from
            // tiny to huge lambda and omega.
            const auto r = LayerRecursion(true, {100.0}, {}, true, omega, lambda);
            const cd u = std::sqrt(cd(lambda * lambda, omega * mu0 / 100.0));
            EXPECT_LT(relErr(toStd(r.Y0), u), 1e-14);
            EXPECT_LT(relErr(toStd(r.Z0), u * 100.0), 1e-14);
            // dY/drho = du/drho = -i omega mu0 / (2 rho^2 u); with rho = 100 the denominator is
            // 1e4 u.
            const cd du = cd(0, -omega * mu0 / 2) / (100.0 * 100.0 * u);
            EXPECT_LT(relErr(toStd(r.TEByResistivity[0]), du), 1e-13);
            // A half-space has no thickness, so its thickness slot must be exactly zero.
            EXPECT_EQ(r.TEByThickness[0].re, 0.0);
            EXPECT_EQ(r.TEByThickness[0].im, 0.0);
        }
}

TEST(EM1dRecursion, AgreesWithStraightforwardRecursion)
{
    for (int layers : {2, 3, 20}) {
        const Model m = randomModel(layers, 7u + layers);
        for (double lambda : {1e-8, 1e-3, 0.05, 1.0, 30.0, 5000.0})
            for (double omega : {1e-9, 10.0, 1e5, 1e9}) {
                cd y, z;
                reference(m.rho, m.h, omega, lambda, y, z);
                for (bool deriv : {false, true}) {
                    // Both settings must give the same Y0 and Z0, so turning derivatives on must
                    // not change the forward values beyond 1e-12.
                    const auto r = LayerRecursion(deriv, m.rho, m.h, true, omega, lambda);
                    EXPECT_LT(relErr(toStd(r.Y0), y), 1e-12) << layers << " " << lambda << " " << omega;
                    EXPECT_LT(relErr(toStd(r.Z0), z), 1e-12) << layers << " " << lambda << " " << omega;
                }
            }
    }
}

TEST(EM1dRecursion, DerivativesMatchCentralDifferences)
{
    int checked = 0;
    for (int layers : {3, 20}) {
        const Model m = randomModel(layers, 99u + layers);
        for (double lambda : {1e-3, 0.02, 0.3})
            for (double omega : {1e2, 1e4, 1e6}) {
                const auto r = LayerRecursion(true, m.rho, m.h, true, omega, lambda);
                for (int j = 0; j < layers; ++j) {
                    for (int kind = 0; kind < 2; ++kind) {
                        // The bottom layer has no thickness to vary, so only its resistivity is
                        // checked.
                        if (kind == 1 && j == layers - 1)
                            continue;
                        Model p = m, q = m;
                        double &vp = kind == 0 ? p.rho[j] : p.h[j];
                        double &vq = kind == 0 ? q.rho[j] : q.h[j];
                        // A relative step of 1e-5 keeps the central difference's O(step^2) error
                        // well under the 1e-5 tolerance.
                        const double step = 1e-5 * vp;
                        vp += step;
                        vq -= step;
                        cd yp, zp, yq, zq;
                        reference(p.rho, p.h, omega, lambda, yp, zp);
                        reference(q.rho, q.h, omega, lambda, yq, zq);
                        const cd fdY = (yp - yq) / (2 * step), fdZ = (zp - zq) / (2 * step);
                        const cd anY = toStd(kind == 0 ? r.TEByResistivity[j] : r.TEByThickness[j]);
                        const cd anZ = toStd(kind == 0 ? r.TMByResistivity[j] : r.TMByThickness[j]);
                        // Relative to the scale of the function's sensitivity, where it is not near zero.
                        const double scaleY = std::abs(r.Y0.re) / (kind == 0 ? m.rho[j] : m.h[j]);
                        const double scaleZ = std::abs(r.Z0.re) / (kind == 0 ? m.rho[j] : m.h[j]);
                        // Sensitivities far below 1e-6 of |Re Y0| per unit parameter are skipped,
                        // since their finite differences are mostly rounding noise.
                        if (std::abs(fdY) > 1e-6 * scaleY) {
                            ++checked;
                            EXPECT_LT(relErr(anY, fdY), 1e-5)
                                << "TE layer " << j << " kind " << kind << " λ " << lambda << " ω " << omega;
                        }
                        if (std::abs(fdZ) > 1e-6 * scaleZ) {
                            ++checked;
                            EXPECT_LT(relErr(anZ, fdZ), 1e-5)
                                << "TM layer " << j << " kind " << kind << " λ " << lambda << " ω " << omega;
                        }
                    }
                }
            }
    }
    // At most 792 checks are possible (3 layers: 5 parameters x 2 kernels x 9 cases = 90; 20
    // layers: 39 x 2 x 9 = 702); more than 200 shows the skip rule did not empty the test.
    EXPECT_GT(checked, 200);
}

TEST(EM1dRecursion, ZeroThicknessLayerChangesNothing)
{
    // The 5 ohm-m layer of zero thickness sits between the same two layers as the two-layer model.
    const std::vector<double> rho3 = {50.0, 5.0, 300.0}, h3 = {20.0, 0.0};
    const std::vector<double> rho2 = {50.0, 300.0}, h2 = {20.0};
    for (double lambda : {1e-3, 0.1, 10.0}) {
        const auto a = LayerRecursion(true, rho3, h3, true, 1e4, lambda);
        const auto b = LayerRecursion(true, rho2, h2, true, 1e4, lambda);
        // Exact equality: tanh(0) = 0 must pass the values through bit for bit.
        EXPECT_EQ(a.Y0.re, b.Y0.re);
        EXPECT_EQ(a.Y0.im, b.Y0.im);
        EXPECT_EQ(a.Z0.re, b.Z0.re);
        // Its resistivity cannot matter at zero thickness, but growing it would, so only the
        // thickness derivative is nonzero.
        EXPECT_EQ(a.TEByResistivity[1].re, 0.0);
        EXPECT_EQ(a.TEByResistivity[1].im, 0.0);
        EXPECT_EQ(a.TMByResistivity[1].re, 0.0);
        EXPECT_NE(a.TEByThickness[1].re, 0.0);
    }
}

TEST(EM1dRecursion, BlocksGiveTheBitsOfSingleWavenumbers)
{
    const Model m = randomModel(12, 5u);
    std::vector<double> lambda(100);
    for (int k = 0; k < 100; ++k)
        lambda[k] = 1e-12 * std::pow(5000.0 / 1e-12, k / 99.0);
    RecursionInput in;
    in.LayerCount = 12;
    in.Resistivity = m.rho.data();
    in.Thickness = m.h.data();
    in.Omega = 3e3;
    in.NeedsTM = true;
    in.WithDerivatives = true;
    RecursionBuffers whole, blocks;
    // Buffers are sized for 12 layers and 100 wavenumbers before any block call writes into them.
    whole.Resize(12, 100);
    blocks.Resize(12, 100);
    LayerRecursionBlock(in, lambda.data(), 0, 100, whole);
    // Eight blocks of 13, the last one [91, 100) only 9 wide, so block edges fall mid-array.
    for (int b = 0; b < 100; b += 13)
        LayerRecursionBlock(in, lambda.data(), b, std::min(b + 13, 100), blocks);
    // Vector equality compares every element exactly.
    EXPECT_EQ(whole.yRe, blocks.yRe);
    EXPECT_EQ(whole.yIm, blocks.yIm);
    EXPECT_EQ(whole.zIm, blocks.zIm);
    EXPECT_EQ(whole.teRhoRe, blocks.teRhoRe);
    EXPECT_EQ(whole.tmHIm, blocks.tmHIm);
    for (int k = 0; k < 100; k += 7) {
        const auto one = LayerRecursion(true, m.rho, m.h, true, 3e3, lambda[k]);
        EXPECT_EQ(one.Y0.re, whole.yRe[k]);
        EXPECT_EQ(one.TEByThickness[3].im, whole.TEByThickness(3, k).im);
    }
}

// The block recursion works in chunks of wavenumbers: across chunk boundaries, from any first
// wavenumber, with a zero-thickness layer and TM on, every output keeps the bits of the
// one-wavenumber recursion; blocks give the bits of the whole, a depth cut zeroes exactly the
// derivatives below it, and a one-chunk forward pass under the cut keeps the bits of a longer one.
TEST(EM1dRecursion, ChunksGiveTheBitsOfSingleWavenumbers)
{
    Model m = randomModel(12, 11u);
    m.h[4] = 0.0;
    // Starting at wavenumber 5 checks that a block need not begin at index 0.
    const int n = 12, nk = 300, first = 5;
    std::vector<double> lambda(nk);
    for (int k = 0; k < nk; ++k)
        lambda[k] = 1e-9 * std::pow(1e4 / 1e-9, k / (nk - 1.0));
    RecursionInput in;
    in.LayerCount = n;
    in.Resistivity = m.rho.data();
    in.Thickness = m.h.data();
    in.Omega = 3e3;
    in.NeedsTM = true;
    RecursionBuffers forward, withDerivatives, pieces;
    for (RecursionBuffers *b : {&forward, &withDerivatives, &pieces})
        b->Resize(n, nk);
    LayerRecursionBlock(in, lambda.data(), 0, nk, forward);
    in.WithDerivatives = true;
    // Only [first, nk) is computed with derivatives; the forward buffer covers all 300.
    LayerRecursionBlock(in, lambda.data(), first, nk, withDerivatives);
    // Pieces of 37 starting at 5: eight blocks, the last [264, 300) 36 wide.
    for (int b = first; b < nk; b += 37)
        LayerRecursionBlock(in, lambda.data(), b, std::min(b + 37, nk), pieces);
    auto same = [](complex a, complex b) { return a.re == b.re && a.im == b.im; };
    int differ = 0;
    for (int k = first; k < nk; ++k) {
        const auto f = LayerRecursion(false, m.rho, m.h, true, 3e3, lambda[k]);
        const auto d = LayerRecursion(true, m.rho, m.h, true, 3e3, lambda[k]);
        // Each mismatch adds 1, so differ counts every output whose bits differ.
        differ += !same(forward.TopAdmittance(k), f.Y0) + !same(forward.TopImpedance(k), f.Z0);
        for (const RecursionBuffers *b : {&withDerivatives, &pieces}) {
            differ += !same(b->TopAdmittance(k), d.Y0) + !same(b->TopImpedance(k), d.Z0);
            for (int j = 0; j < n; ++j) {
                differ += !same(b->TEByResistivity(j, k), d.TEByResistivity[j]) +
                          !same(b->TMByResistivity(j, k), d.TMByResistivity[j]);
                // Only n - 1 layers have a thickness, so the bottom layer has no thickness
                // derivative.
                if (j < n - 1)
                    differ += !same(b->TEByThickness(j, k), d.TEByThickness[j]) +
                              !same(b->TMByThickness(j, k), d.TMByThickness[j]);
            }
        }
    }
    EXPECT_EQ(differ, 0);

    // A depth cut: from cut[j] on, layer j and everything below it are left out.
    std::vector<int> cut(n);
    for (int j = 0; j < n; ++j)
        cut[j] = std::max(first, nk - 23 * j);
    in.CutIndex = cut.data();
    RecursionBuffers whole, blocks;
    whole.Resize(n, nk);
    blocks.Resize(n, nk);
    LayerRecursionBlock(in, lambda.data(), first, nk, whole);
    for (int b = first; b < nk; b += 37)
        LayerRecursionBlock(in, lambda.data(), b, std::min(b + 37, nk), blocks);
    EXPECT_EQ(whole.yRe, blocks.yRe);
    EXPECT_EQ(whole.zIm, blocks.zIm);
    EXPECT_EQ(whole.teRhoIm, blocks.teRhoIm);
    EXPECT_EQ(whole.tmHRe, blocks.tmHRe);
    // Below a layer's cut its derivatives are zero; above every cut nothing is left out.
    int nonZeroBelowCut = 0, changedAboveCuts = 0;
    // Layer 0's cut equals nk, so it has nothing below its cut and is skipped.
    for (int j = 1; j < n; ++j)
        for (int k = cut[j]; k < nk; ++k)
            nonZeroBelowCut += !same(whole.TEByResistivity(j, k), {}) || !same(whole.TMByThickness(j, k), {});
    // Below cut[n - 1] = 47 no layer is cut, so these results must match the uncut pieces bit for
    // bit.
    for (int k = first; k < cut[n - 1]; ++k)
        for (int j = 0; j < n; ++j)
            changedAboveCuts += !same(whole.TEByThickness(j, k), pieces.TEByThickness(j, k)) ||
                                !same(whole.TMByResistivity(j, k), pieces.TMByResistivity(j, k));
    EXPECT_EQ(nonZeroBelowCut, 0);
    EXPECT_EQ(changedAboveCuts, 0);
    // 47 > 35, so the uncut range checked above holds more than 30 wavenumbers.
    EXPECT_GT(cut[n - 1], first + 30);

    // A forward pass over a block of one chunk forms each layer's u during the step below it; the
    // same wavenumbers within a longer block (several chunks) give the same bits.
    in.WithDerivatives = false;
    RecursionBuffers oneChunk, manyChunks;
    oneChunk.Resize(n, nk);
    manyChunks.Resize(n, nk);
    // The CutIndex set above still applies to both forward passes.
    LayerRecursionBlock(in, lambda.data(), first, first + 100, oneChunk);
    LayerRecursionBlock(in, lambda.data(), first, nk, manyChunks);
    int forwardDiffer = 0;
    for (int k = first; k < first + 100; ++k)
        forwardDiffer += !same(oneChunk.TopAdmittance(k), manyChunks.TopAdmittance(k)) +
                         !same(oneChunk.TopImpedance(k), manyChunks.TopImpedance(k));
    EXPECT_EQ(forwardDiffer, 0);
}

// A frequency per wavenumber (the quasi-static tails' reference recursions): each wavenumber keeps
// the bits of the one-wavenumber recursion at its own frequency, with and without derivatives, in a
// block longer than a chunk and in one shorter (whose steps share the next layer's roots), across a
// zero-thickness layer. TM kernels are refused.
TEST(EM1dRecursion, AFrequencyPerWavenumberGivesTheBitsOfEachFrequency)
{
    Model m = randomModel(6, 23u);
    m.h[2] = 0.0;
    const int n = 6, nk = 300;
    std::vector<double> lambda(nk), omega(nk);
    for (int k = 0; k < nk; ++k) {
        lambda[k] = 1e-9 * std::pow(1e4 / 1e-9, k / (nk - 1.0));
        // omega_k mu0 / rho = 0.03 lambda_k^2 / rho, at most 0.03 lambda^2 for rho >= 1, so every
        // wavenumber stays in the quasi-static range.
        omega[k] = 1e-3 * lambda[k] * lambda[k] * 30.0 / mu0;
    }
    RecursionInput in;
    in.LayerCount = n;
    in.Resistivity = m.rho.data();
    in.Thickness = m.h.data();
    // A frequency array is given here in place of the single Omega.
    in.OmegaPerWavenumber = omega.data();
    auto same = [](complex a, complex b) { return a.re == b.re && a.im == b.im; };
    for (const bool deriv : {false, true}) {
        in.WithDerivatives = deriv;
        // [3, 300) spans several chunks; [140, 200) is only 60 wide.
        for (const auto &[lo, hi] : {std::pair{3, nk}, std::pair{140, 200}}) {
            RecursionBuffers out;
            // The third argument sizes derivative storage only when derivatives are asked for.
            out.Resize(n, nk, deriv);
            LayerRecursionBlock(in, lambda.data(), lo, hi, out);
            int differ = 0;
            for (int k = lo; k < hi; ++k) {
                // Each wavenumber's reference uses its own omega[k] and leaves TM off, as the
                // block must.
                const auto one = LayerRecursion(deriv, m.rho, m.h, false, omega[k], lambda[k]);
                differ += !same(out.TopAdmittance(k), one.Y0);
                for (int j = 0; deriv && j < n; ++j)
                    differ += !same(out.TEByResistivity(j, k), one.TEByResistivity[j]) +
                              (j < n - 1 && !same(out.TEByThickness(j, k), one.TEByThickness[j]));
            }
            EXPECT_EQ(differ, 0) << "derivatives " << deriv << ", wavenumbers " << lo << ".." << hi;
        }
    }
    RecursionBuffers out;
    out.Resize(n, nk);
    in.NeedsTM = true;
    // TM with a frequency per wavenumber must throw RangeError rather than compute.
    EXPECT_THROW(LayerRecursionBlock(in, lambda.data(), 0, nk, out), RangeError);
}
