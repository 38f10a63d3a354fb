/*
 * Tests the Born sensitivity stage of the inversion engine against half-space responses computed
 * through the same engine calls. The fixture builds a synthetic line, its mesh, strike nodes,
 * kernel distances, quadrature orders and free-space responses in that order, then counts one
 * parameter per mesh cell. Tests then fill observed data from a half-space, set one host model and
 * compare start values, Jacobian columns, recomputed responses and time kernels with values
 * derived by hand from the same host responses.
 */
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "numerics/ComplexMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace born;
using cd = std::complex<double>;

namespace
{

// Turns the channel frequencies in hertz into the angular frequencies the engine takes.
constexpr double Pi = 3.14159265358979323846;

// line and settings are declared before e, so C++ builds them before the engine is constructed
// from them; keep this order.
struct SensFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    // A frequency-domain dipole line (type 0) or a time-domain loop line over columns of 20 m.
    void makeLine(int type, int soundings, double x0,
                  arofdoubleM nodesZ = {0, 8, 18, 30, 45, 65, 90, 120, 160})
    {
        // The 1 kHz and 8 kHz dipole channels and three gate times for the loop line.
        const arofdoubleM frequencies = {2 * Pi * 1000, 2 * Pi * 8000}, gates = {3e-5, 1e-4, 4e-4};
        // Each sounding holds the value 0.5 on every channel; the stations start at x0 and stand
        // 20 m apart, so x0 = 10 puts the first one in column 0 and the next in column 1.
        qelt::test::SyntheticLine{.Type = type,
                                  .ArraySize = 40,
                                  .Channels = qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type)) ? gates : frequencies,
                                  .Positions = qelt::test::StationRow(x0, 20.0, soundings),
                                  .Value = 0.5}
            .FillInto(line);
        // Both channel lists are set, whichever the domain.
        line.AngularFrequencies = frequencies;
        line.TimeGates = gates;
        // 41 nodes from 0 to 800 m give the 40 columns of 20 m that the tests index.
        line.NodesX.clear();
        for (int i = 0; i <= 40; ++i)
            line.NodesX.push_back(20.0 * i);
        // The default depth nodes give 8 rows; the tests size their models and expected outputs on
        // this.
        line.NodesZ = nodesZ;
        // The 20 m passed here matches the node spacing along the line.
        PrepareBornSoundings(e, 20);
        // Strike nodes are laid out from a quarter of the array size, 10 m for the 40 m array.
        BuildStrikeNodes(e, line.ArraySize / 4);
        BuildKernelDistances(e);
        SetCellQuadratureOrders(e);
        ComputeFreeSpaceResponses(e);
        // Column count times row count, 40 x 8 = 320 for the default mesh.
        e.ParameterCount = e.ColumnCount() * e.RowCount();
    }

    // Observed data of a half-space of rho for every sounding (frequency domain: |q| and phase).
    void halfspaceData(double rho)
    {
        // For each frequency: q = 1 - H / free space, stored as |q| and atan(im / re), so the
        // phase lies in (-pi/2, pi/2).
        for (size_t f = 0; f < line.AngularFrequencies.size(); ++f) {
            BuildHalfspaceLayers(e, 0.0, rho);
            complex H;
            HostResponse(e, H, line.AngularFrequencies[f]);
            if (line.TimeDomain)
                continue;
            const complex q = RealMinusComplex(1.0, ComplexDiv(H, e.FreeSpaceResponses[f]));
            // A half-space is the same under every sounding, so all soundings get the same data.
            for (auto &s : line.Soundings) {
                s.Observed[0][f] = ComplexAbs(q);
                s.Observed[1][f] = std::atan(q.im / q.re);
            }
        }
        // A gate's value is the sum over frequencies of Im H times that gate's transform weight
        // for the frequency.
        if (line.TimeDomain)
            for (auto &s : line.Soundings)
                for (size_t g = 0; g < line.TimeGates.size(); ++g) {
                    double v = 0;
                    for (size_t f = 0; f < line.AngularFrequencies.size(); ++f) {
                        BuildHalfspaceLayers(e, 0.0, rho);
                        complex H;
                        HostResponse(e, H, line.AngularFrequencies[f]);
                        v += H.im * e.TimeTransformWeights[g][f];
                    }
                    s.Observed[0][g] = v;
                }
    }

    // One host model of rho in every row, placed for a single host, with its layers built for the
    // whole line.
    void oneHost(double rho)
    {
        e.HostModels.assign(1, arofdoubleM(e.RowCount(), rho));
        SetHostPositions(e, 1);
        BuildAllHostLayers(e, 0.0);
    }
};

} // namespace

TEST_F(SensFixture, HalfspaceStartValueRecoversTheHalfspace)
{
    makeLine(0, 3, 300);
    halfspaceData(37.0);
    // The recovered half-space must lie within 2 % of 37 ohm-m.
    EXPECT_NEAR(HalfspaceStartValue(e, 0.0), 37.0, 0.02 * 37);
    for (auto &s : line.Soundings)
        s.Observed[0].assign(2, 5.0); // no half-space gives |q| = 5
    // With amplitudes that no half-space can produce, the exact value 10.0 is expected.
    EXPECT_EQ(HalfspaceStartValue(e, 0.0), 10.0);

    // A time-domain loop line of two soundings over 120 ohm-m.
    makeLine(5, 2, 300);
    halfspaceData(120.0);
    const double serial = HalfspaceStartValue(e, 0.0);
    EXPECT_NEAR(serial, 120.0, 0.02 * 120);
    // The half-space x frequency responses on a pool give the same value to the last bit.
    BornWorkerPool pool;
    // EXPECT_EQ below demands the pooled result match the serial one bit for bit, so the parallel
    // summation must not change the order of additions.
    pool.StartBornWorkers(3);
    e.Pool = &pool;
    EXPECT_EQ(HalfspaceStartValue(e, 0.0), serial);
    // The pool is local to this test while the fixture's engine outlives it, so the pointer is
    // cleared before the pool is destroyed.
    e.Pool = nullptr;
}

TEST_F(SensFixture, DipoleJacobianSumsToTheHalfspaceDerivative)
{
    // The sounding sits at a column centre (as the mesh builder places it) on a deep mesh.
    settings.ReImMode = qelt::ReImMode::RealImaginary;
    // Position 410 lies midway between the nodes at 400 and 420, the centre of column 20; the 13
    // depth nodes give 12 rows.
    makeLine(0, 1, 410, {0, 8, 18, 30, 45, 65, 90, 120, 160, 220, 300, 400, 550});
    for (auto &s : line.Soundings)
        s.Observed[1].assign(2, 0.2);
    BuildBornDataVector(e);
    ASSERT_EQ(e.DataCount, 4);
    oneHost(50.0);
    ClearSensitivities(e);
    // Sensitivities accumulate over both frequencies after one clear.
    for (int f = 0; f < 2; ++f)
        DipoleSensitivitiesAtFrequency(e, f);
    const auto &s = line.Soundings[0];
    for (int f = 0; f < 2; ++f) {
        const double omega = line.AngularFrequencies[f];
        auto q = [&](double rho) {
            BuildHalfspaceLayers(e, 0.0, rho);
            complex H;
            HostResponse(e, H, omega);
            const complex v = RealMinusComplex(1.0, ComplexDiv(H, e.FreeSpaceResponses[f]));
            return cd(v.re, v.im);
        };
        const cd q0 = q(50.0);
        EXPECT_NEAR(e.CalcDataVector.Get(s.DataIndex[0][f]), q0.real(), 1e-6 * std::abs(q0));
        EXPECT_NEAR(e.CalcDataVector.Get(s.DataIndex[1][f]), q0.imag(), 1e-6 * std::abs(q0));
        const double eps = 1e-3;
        // rho = 50 / (1 +- eps) is sigma = 0.02 +- 2e-5, so the central difference divides by 2
        // eps / 50 = 4e-5 and gives dq / d sigma.
        const cd dq = (q(50.0 / (1 + eps)) - q(50.0 / (1 - eps))) / (2 * eps / 50.0);
        double re = 0, im = 0;
        // Raising every cell's conductivity together is raising the half-space's, so the sum over
        // all cell columns must equal dq / d sigma, here within 3 %.
        for (const FloatVector &J : e.JacobianColumns) {
            re += J.Get(s.DataIndex[0][f]);
            im += J.Get(s.DataIndex[1][f]);
        }
        EXPECT_NEAR(re, dq.real(), 0.03 * std::abs(dq)) << f;
        EXPECT_NEAR(im, dq.imag(), 0.03 * std::abs(dq)) << f;
    }
}

TEST_F(SensFixture, EdgeColumnsSumTheFarKernelsAndAmplitudePhaseSlopes)
{
    makeLine(0, 2, 10); // the first sounding in column 0
    BuildBornDataVector(e);
    oneHost(50.0);
    ClearSensitivities(e);
    DipoleSensitivitiesAtFrequency(e, 0);
    const int rows = e.RowCount(), columns = e.ColumnCount();
    const auto &s0 = line.Soundings[0];
    ASSERT_EQ(s0.Column, 0);
    // Each row of the last column is exactly zero for the first sounding's amplitude.
    for (int r = 0; r < rows; ++r)
        EXPECT_EQ(e.JacobianColumns[(columns - 1) * rows + r].Get(s0.DataIndex[0][0]), 0.0f) << "empty sum";
    // Amplitude and phase slopes from sigma = -K / free space and q.
    const complex free = e.FreeSpaceResponses[0];
    const complex H = e.HostResponses[0];
    const complex q = RealMinusComplex(1.0, ComplexDiv(H, free));
    // Parameters run column by column: column 5, row 2 is 5 * rows + 2, and from a sounding in
    // column 0 that cell's kernel is at distance 5.
    const int j = 5, r = 2, p = j * rows + r;
    const complex K = e.HostKernels[0][j][r];
    // sigma = dq for the cell; by the chain rule d|q| = (sigma.re q.re + sigma.im q.im) / |q| and
    // d phase = (sigma.im q.re - sigma.re q.im) / |q|^2.
    const complex sigma = ComplexNeg(ComplexDiv(K, free));
    const double a = ComplexAbs(q);
    EXPECT_NEAR(e.JacobianColumns[p].Get(s0.DataIndex[0][0]), (sigma.re * q.re + sigma.im * q.im) / a,
                1e-6 * ComplexAbs(sigma));
    EXPECT_NEAR(e.JacobianColumns[p].Get(s0.DataIndex[1][0]), (sigma.im * q.re - sigma.re * q.im) / (a * a),
                1e-6 * ComplexAbs(sigma) / a);
    // The first column of the second sounding (column 1, distance 1) sums distances 1..columns-2.
    const auto &s1 = line.Soundings[1];
    // For the sounding in column 1, column 0 stands for all the ground on that side, so its kernel
    // is the sum over distances 1 to columns - 2 (1 to 38 here).
    complex sum{};
    for (int d = 1; d <= columns - 2; ++d)
        sum = ComplexAdd(sum, e.HostKernels[0][d][r]);
    const complex sig1 = ComplexNeg(ComplexDiv(sum, free));
    EXPECT_NEAR(e.JacobianColumns[r].Get(s1.DataIndex[0][0]), (sig1.re * q.re + sig1.im * q.im) / a,
                1e-5 * ComplexAbs(sig1));
}

TEST_F(SensFixture, RecomputedResponseOfAColumnAndItsNeighbours)
{
    makeLine(0, 2, 10);
    // 40 columns of 8 rows at 50 ohm-m, a half-space on the mesh.
    line.ModelValues.assign(40, arofdoubleM(8, 50.0));
    // Sounding 1's recomputed amplitude and phase at 8 kHz must match the half-space q within
    // 1e-9.
    RecomputeSoundingResponse(e, 1);
    BuildHalfspaceLayers(e, 0.0, 50.0);
    complex H;
    HostResponse(e, H, line.AngularFrequencies[1]);
    const complex q = RealMinusComplex(1.0, ComplexDiv(H, e.FreeSpaceResponses[1]));
    EXPECT_NEAR(line.Soundings[1].Calculated[0][1], ComplexAbs(q), 1e-9);
    EXPECT_NEAR(line.Soundings[1].Calculated[1][1], std::atan(q.im / q.re), 1e-9);
    // In the first column the column weighs itself 3 to 1 against its right neighbour.
    for (auto &v : line.ModelValues[0])
        v = 10.0;
    // Column 0 now at 10 ohm-m: the first ground layer is (3 / 10 + 1 / 50) / 4 = 0.08 S/m, that
    // is 12.5 ohm-m.
    RecomputeSoundingResponse(e, 0);
    EXPECT_DOUBLE_EQ(e.LayerResistivities[1], 1.0 / ((3.0 / 10 + 1.0 / 50) / 4));
    // Layer tops are one air layer plus the 8 mesh rows.
    EXPECT_EQ(e.LayerTops.size(), 1u + 8u) << "sensor height 0: one air layer";
}

TEST_F(SensFixture, OneDStartModelMovesTowardsTheData)
{
    makeLine(0, 3, 300);
    halfspaceData(37.0);
    settings.InvertPhases = true;
    arofdoubleM out;
    // The start models have one value per mesh row.
    ASSERT_TRUE(Born1DStartModels(e, out, 10.0));
    ASSERT_EQ(out.size(), 8u);
    // The shallow layers, which the data resolve, come close to the half-space.
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR(std::log(out[j]), std::log(37.0), 0.2) << j;

    struct Stopper : qelt::Progress {
        void SetGauge(int) override {}
        void SetStatusText(const std::string &) override {}
        void Breathe() override {}
        // A progress that always asks to stop makes the start model search return false and leave
        // its output empty.
        bool StopRequested() const override { return true; }
    } stop;
    e.JobProgress = &stop;
    arofdoubleM none;
    EXPECT_FALSE(Born1DStartModels(e, none, 10.0));
    EXPECT_TRUE(none.empty());
}

TEST_F(SensFixture, TimeDomainAssemblyByColumnDistance)
{
    // Central loop, one host: a sounding in column 0 takes the last column's kernel at distance
    // NX - 1 alone; the first column of a sounding in column c sums T(c) .. T(c + min(NX-1-c, NX/4)).
    makeLine(5, 2, 10, {0, 10, 30});
    // Moved to column 20 and prepared again so its column is assigned anew.
    line.Soundings[1].Position = 410; // column 20
    PrepareBornSoundings(e, 20);
    BuildBornDataVector(e);
    oneHost(40.0);
    // The whole sensitivity phase runs here, filling TimeKernels and the Jacobian columns.
    ASSERT_TRUE(BornSensitivityPhase(e));
    const int NX = e.ColumnCount(), NZ = e.RowCount(), cap = NX / 4;
    const auto &T = e.TimeKernels[0];
    for (int g = 0; g < 3; ++g)
        for (int r = 0; r < NZ; ++r) {
            const auto &s0 = line.Soundings[0];
            ASSERT_EQ(s0.Column, 0);
            EXPECT_FLOAT_EQ(e.JacobianColumns[(NX - 1) * NZ + r].Get(s0.DataIndex[0][g]),
                            float(T[g][NX - 1][r]));
            // An inner column away from the edges takes only its own kernel at its distance, 5
            // here.
            EXPECT_FLOAT_EQ(e.JacobianColumns[5 * NZ + r].Get(s0.DataIndex[0][g]), float(T[g][5][r]));
            const auto &s1 = line.Soundings[1];
            const int c = s1.Column;
            double sum = 0;
            // For c = 20: min(40 - 1 - 20, 10) = 10, so T(20) .. T(30) are summed.
            for (int t = c; t <= c + std::min(NX - 1 - c, cap); ++t)
                sum += T[g][t][r];
            EXPECT_FLOAT_EQ(e.JacobianColumns[r].Get(s1.DataIndex[0][g]), float(sum));
        }
}

// A moving loop's cell kernels leave out the frequencies whose host terms add up to less than
// KernelFrequencyTrim of every gate's transform. Over coincident and central loops of 5 to 500 m,
// grounds of 1 to 1e4 ohm-m and a layered one, gates from 1 us to 10 ms behind a step and inside
// and behind a ramp: the gates are those of every frequency to the bit, and every gate's kernels
// are within 1e-6 of its largest kernel of every frequency.
TEST(BornTimeKernels, TheTrimmedFrequenciesAgreeWithAllOfThem)
{
    struct Ground {
        const char *name;
        arofdoubleM rho; // per row of the mesh below
    };
    const arofdoubleM nodesZ = {0, 5, 12, 25, 45, 75, 120, 200, 350};
    const Ground grounds[] = {{"1", arofdoubleM(8, 1.0)},
                              {"100", arofdoubleM(8, 100.0)},
                              {"1e4", arofdoubleM(8, 1e4)},
                              {"100 over 10 over 300", {100, 100, 100, 10, 10, 300, 300, 300}}};
    const arofdoubleM gates = {1e-6, 4.64e-6, 2.15e-5, 1e-4, 4.64e-4, 2.15e-3, 1e-2};
    double worstAll = 0;
    int compared = 0;
    std::size_t kept = 0, counted = 0;
    qelt::LineState noLine;
    qelt::InversionSettings defaults;
    // The trim is read from a default engine so the test follows whatever share the engine uses.
    const double trim = BornEngine{noLine, defaults}.KernelFrequencyTrim; // the engine's own share
    // 2 loop types x 3 sizes x 2 ramps x 4 grounds make 48 lines of 7 gates each.
    for (int type : {4, 5})
        for (double size : {5.0, 40.0, 500.0})
            for (double ramp : {0.0, 1e-4})
                for (const Ground &g : grounds) {
                    qelt::LineState line;
                    qelt::InversionSettings settings;
                    BornEngine e{line, settings};
                    qelt::test::SyntheticLine{.Type = type,
                                              .ArraySize = size,
                                              .Channels = gates,
                                              .Positions = qelt::test::StationRow(10, 20.0, 3),
                                              .Value = 0.5}
                        .FillInto(line);
                    line.PulseTime = 0.01;
                    line.RampTime = ramp;
                    line.NodesX.clear();
                    for (int i = 0; i <= 20; ++i)
                        line.NodesX.push_back(20.0 * i);
                    line.NodesZ = nodesZ;
                    PrepareBornSoundings(e, 20);
                    // Strike nodes from a quarter of the loop size, as in the fixture.
                    BuildStrikeNodes(e, size / 4);
                    BuildKernelDistances(e);
                    SetCellQuadratureOrders(e);
                    e.ParameterCount = e.ColumnCount() * e.RowCount();
                    BuildBornDataVector(e);
                    e.HostModels.assign(1, g.rho);
                    SetHostPositions(e, 1);
                    BuildAllHostLayers(e, 0.0);
                    SCOPED_TRACE(std::string(type == 4 ? "coincident" : "central") + ", A " + std::to_string(size) +
                                 " m over " + g.name + ", ramp " + std::to_string(ramp));
                    // A trim of 0 keeps every frequency: this pass is the reference.
                    e.KernelFrequencyTrim = 0;
                    ASSERT_TRUE(BornSensitivityPhase(e));
                    const auto whole = e.TimeKernels;
                    const FloatVector wholeData = e.CalcDataVector;
                    e.KernelFrequencyTrim = trim;
                    ASSERT_TRUE(BornSensitivityPhase(e));
                    // Kept and counted frequencies are only tallied for the printed share.
                    for (const auto &keep : e.KernelFrequencyCounted)
                        for (char k : keep)
                            kept += k != 0;
                    counted += e.CountedFrequencies().size();
                    for (int k = 0; k < e.DataCount; ++k)
                        EXPECT_EQ(e.CalcDataVector.Get(k), wholeData.Get(k));
                    for (std::size_t gate = 0; gate < gates.size(); ++gate) {
                        const ararofdoubleM &a = e.TimeKernels.at(0).at(gate), &b = whole.at(0).at(gate);
                        double largest = 0, apart = 0;
                        for (std::size_t d = 0; d < b.size(); ++d)
                            for (std::size_t r = 0; r < b[d].size(); ++r) {
                                largest = std::max(largest, std::fabs(b[d][r]));
                                apart = std::max(apart, std::fabs(a[d][r] - b[d][r]));
                            }
                        // A gate whose reference kernels are all zero must stay all zero and is
                        // left out of the count.
                        if (largest == 0) {
                            EXPECT_EQ(apart, 0.0) << "t " << gates[gate];
                            continue;
                        }
                        // The difference is measured against the gate's largest reference kernel.
                        EXPECT_LE(apart / largest, 1e-6) << "t " << gates[gate];
                        worstAll = std::max(worstAll, apart / largest);
                        ++compared;
                    }
                }
    std::printf("%d gates' kernels within %.2e of every frequency's, from %zu of %zu frequencies\n", compared,
                worstAll, kept, counted);
    // At least 150 of the 336 gates must hold kernels that are not all zero.
    EXPECT_GE(compared, 150);
}
