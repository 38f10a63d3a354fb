/*
 * Exercises the pieces of a Born inversion iteration on a small fixed problem: smoothing links,
 * data and parameter slopes, wrapped residuals, cell scales, robust data and model weights, the
 * solve of the regularised normal equations, the smoothing schedule with bounded models, and the
 * step-length search. The fixture fills the engine in a fixed order: first the data vector, which
 * sets DataCount, then the parameter count and cleared sensitivities, then the Jacobian columns
 * and the calculated data. Tests call ComputeBornSlopes, ComputeColumnEnergies,
 * ComputeBornResiduals and BuildBornSmoothing before solving, because the solver reads what those
 * calls leave in the engine. Settings are changed between calls, and the engine's next call
 * reflects the change.
 */
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

using namespace born;

namespace
{

constexpr double Pi = 3.14159265358979323846;

// A mesh of 4 columns x 3 rows and a frequency-domain line of two soundings with 3 channels,
// amplitudes and phases all taking part; the Jacobian is a fixed smooth pattern.
struct SolverFixture : ::testing::Test {
    // Declared before e so both exist when the engine is built from them; tests change them
    // afterwards and later engine calls reflect the change.
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    void SetUp() override
    {
        // Five x-nodes and four z-nodes bound 4 columns by 3 rows, so ModelValues holds 4 columns
        // of 3 cells and parameter p is column p / 3, row p % 3.
        line.NodesX = {0, 10, 20, 30, 40};
        line.NodesZ = {0, 5, 12, 20};
        // The value depends only on the third argument, so channel 1 observes 0.6 in both
        // components; the residual checks rely on that 0.6.
        qelt::test::SyntheticLine{.Channels = {10, 100, 1000},
                                  .Positions = {15, 25},
                                  .Values =
                                      [](int, int, int k) {
                                          const double v[] = {0.5, 0.6, 0.7};
                                          return v[k];
                                      }}
            .FillInto(line);
        // Every cell starts at 50, which gives the parameter slope of -1/50 checked below.
        line.ModelValues.assign(4, arofdoubleM(3, 50.0));
        for (auto &s : line.Soundings) {
            s.BornActive = true;
            // The Born targets start equal to the observations, so residuals compare the
            // calculated vector with the observed data.
            s.BornData = s.Observed;
        }
        // Must come first: it sets DataCount, which the Jacobian and calculated-data loops below
        // use; each sounding indexes two components by three channels.
        BuildBornDataVector(e);
        e.ParameterCount = 12;
        // Called after ParameterCount is set and before any column is written.
        ClearSensitivities(e);
        for (int p = 0; p < 12; ++p)
            for (int k = 0; k < e.DataCount; ++k)
                e.JacobianColumns[p].Set(
                    k, static_cast<float>(std::sin(0.7 * p + 1.3 * k) + 0.3 * std::cos(0.2 * p * k)));
        // Calculated values 0.4, 0.45, ... stay positive, so their logarithms exist, and differ
        // from the observations, so residuals are non-zero.
        for (int k = 0; k < e.DataCount; ++k)
            e.CalcDataVector.Set(k, 0.4f + 0.05f * k);
    }
};

} // namespace

TEST_F(SolverFixture, SmoothingLinksByRatioAndNorm)
{
    settings.SmoothnessNorm = 1; // L2
    settings.SmoothingRatio = 0.25;
    BuildBornSmoothing(e);
    // A copy, because the next BuildBornSmoothing replaces the links.
    const auto quarter = e.BornSmoothingLinks;
    // Ratio 4 is the reciprocal of 0.25; the loop below expects identical weights, so a ratio and
    // its reciprocal build the same operator.
    settings.SmoothingRatio = 4;
    BuildBornSmoothing(e);
    ASSERT_EQ(quarter.size(), e.BornSmoothingLinks.size());
    for (size_t p = 0; p < quarter.size(); ++p) {
        ASSERT_EQ(quarter[p].size(), e.BornSmoothingLinks[p].size());
        for (size_t l = 0; l < quarter[p].size(); ++l)
            EXPECT_DOUBLE_EQ(quarter[p][l].Weight, e.BornSmoothingLinks[p][l].Weight);
    }
    // Interior cell (column 1, row 1) = 4: four links; lateral 1.6, vertical 0.4.
    const auto &links = e.BornSmoothingLinks[4];
    ASSERT_EQ(links.size(), 4u);
    int kinds[5] = {};
    for (const auto &l : links) {
        ++kinds[l.Kind];
        // Kind 1 is lateral and kind 2 vertical; with ratio 0.25 the lateral weight is 2 / 1.25 =
        // 1.6 and the vertical 0.4, summing to 2.
        EXPECT_DOUBLE_EQ(l.Weight, l.Kind == 1 ? 1.6 : 0.4);
        // Every link of a cell carries that cell's own index.
        EXPECT_EQ(l.Cell, 4);
    }
    EXPECT_EQ(kinds[1], 2);
    EXPECT_EQ(kinds[2], 2);
    settings.SmoothnessNorm = 2; // L0: the mirrored links have their own kinds
    BuildBornSmoothing(e);
    int kinds0[5] = {};
    for (const auto &l : e.BornSmoothingLinks[4])
        ++kinds0[l.Kind];
    // Under norm 2 each direction has its own kind, so cell 4 gets one link of each kind 1 to 4
    // instead of two each of kinds 1 and 2.
    EXPECT_EQ(kinds0[1] + kinds0[2] + kinds0[3] + kinds0[4], 4);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(kinds0[k], 1) << k;
}

TEST_F(SolverFixture, SlopesResidualsAndCellScales)
{
    ComputeBornSlopes(e);
    // Channel 1 of the first sounding in component 0 (amplitude, log-scaled) and component 1
    // (phase, linear).
    const int k0 = line.Soundings[0].DataIndex[0][1], k1 = line.Soundings[0].DataIndex[1][1];
    // A logarithmic datum has slope 1 / value; a phase datum has slope 1.
    EXPECT_FLOAT_EQ(e.DataSlopeVector.Get(k0), 1.0f / e.CalcDataVector.Get(k0));
    EXPECT_FLOAT_EQ(e.DataSlopeVector.Get(k1), 1.0f);
    // Parameter 5 is column 1, row 2; the logarithmic map gives slope -1 / resistivity, here
    // -1/50.
    EXPECT_FLOAT_EQ(e.ParameterSlopeVector.Get(5), -1.0f / 50);

    // Phases are known modulo pi: residuals are wrapped into (-pi/2, pi/2].
    const double deg = Pi / 180;
    // Each raw residual with its wrapped value, which differs by a multiple of pi: 119.8 degrees
    // less 180 gives -60.2.
    const struct {
        double residual, wrapped;
    } phases[] = {{119.8 * deg, -60.2 * deg}, {2.0, 2.0 - Pi}, {4.0, 4.0 - Pi},
                  {-2.0, Pi - 2.0},           {0.3, 0.3},      {-1.2, -1.2}};
    for (const auto &c : phases) {
        // Observed channel 1 is 0.6, so calculated minus observed equals the listed residual.
        e.CalcDataVector.Set(k1, static_cast<float>(0.6 + c.residual));
        ComputeBornResiduals(e);
        EXPECT_NEAR(e.ResidualVector.Get(k1), c.wrapped, 1e-6) << c.residual;
        EXPECT_NEAR(WrapPhase(c.residual), c.wrapped, 1e-12) << c.residual;
    }
    // -pi/2 lies outside the half-open interval and maps to pi/2.
    EXPECT_DOUBLE_EQ(WrapPhase(-Pi / 2), Pi / 2);
    EXPECT_DOUBLE_EQ(WrapPhase(Pi / 2), Pi / 2);
    // Amplitude residuals are differences of natural logarithms, calculated minus observed.
    EXPECT_NEAR(e.ResidualVector.Get(k0), std::log(e.CalcDataVector.Get(k0)) - std::log(0.6), 1e-6);

    // ResolutionIndex 0 gives fixed scales: 0.2 on side columns 0 and 3 and bottom row 2, 1
    // elsewhere.
    settings.ResolutionIndex = 0;
    ComputeColumnEnergies(e);
    for (int p = 0; p < 12; ++p) {
        const int i = p / 3, j = p % 3;
        EXPECT_EQ(e.CellScales[p], (i == 0 || i == 3 || j == 2) ? 0.2 : 1.0) << p;
        // Every Jacobian column of the fixture is non-zero, so every energy is positive.
        EXPECT_GT(e.ColumnEnergies[p], 0.0);
    }
    // ResolutionIndex 4 derives the scale from the energy: 1 / sqrt(energy).
    settings.ResolutionIndex = 4;
    ComputeColumnEnergies(e);
    EXPECT_NEAR(e.CellScales[4], 1.0 / std::sqrt(e.ColumnEnergies[4]), 1e-12);
}

TEST_F(SolverFixture, RobustWeightsDownWeightLargeResiduals)
{
    // Six residuals, one far larger (2.0) and one exactly zero.
    FloatVector g(6);
    const float res[] = {0.1f, -0.1f, 0.12f, 2.0f, 0.0f, 0.09f};
    for (int i = 0; i < 6; ++i)
        g.Set(i, res[i]);
    const arofdoubleM w0(6, 1.0);
    arofdoubleM W(6, 0.0);
    // With RobustWeighting off and the last argument false, W equals the file weights w0.
    RobustWeights(e, g, w0, 0, 5, 0.001, W, false);
    EXPECT_EQ(W, w0) << "first iteration without robust weighting: the file weights";
    // A true last argument applies robust weighting even with the setting off; residuals of
    // typical size keep weight 1.
    RobustWeights(e, g, w0, 0, 5, 0.001, W, true);
    EXPECT_LT(W[3], 1.0) << "the large residual";
    EXPECT_EQ(W[0], 1.0);
    EXPECT_EQ(W[4], 1.0) << "a zero residual keeps its weight";

    settings.RobustWeighting = true;
    // With the setting on, a zero residual gets weight 0, the other five average 1 and the large
    // one falls below the rest.
    RobustWeights(e, g, w0, 0, 5, 0.001, W, false);
    EXPECT_EQ(W[4], 0.0);
    double sum = 0;
    for (int i : {0, 1, 2, 3, 5})
        sum += W[i];
    EXPECT_NEAR(sum / 5, 1.0, 1e-12) << "the weights average 1 over the non-zero residuals";
    EXPECT_LT(W[3], W[0]);
}

TEST_F(SolverFixture, StepSolvesTheRegularisedNormalEquations)
{
    settings.SmoothnessNorm = 1;
    settings.SmoothingValue = 0.05;
    e.PlainSmoothingPass = true;
    ComputeBornSlopes(e);
    // Unit parameter slopes replace the computed ones before energies and residuals are derived.
    e.ParameterSlopeVector = FloatVector(12);
    for (int p = 0; p < 12; ++p)
        e.ParameterSlopeVector.Set(p, 1.0f);
    ComputeColumnEnergies(e);
    ComputeBornResiduals(e);
    BuildBornSmoothing(e);

    // With unit cell scales the operator is symmetric (the scales act on the smoothing only).
    const arofdoubleM scales = e.CellScales;
    e.CellScales.assign(12, 1.0);
    FloatVector a(12), b(12), Ma, Mb;
    for (int p = 0; p < 12; ++p) {
        a.Set(p, static_cast<float>(std::cos(p)));
        b.Set(p, static_cast<float>(std::sin(2.0 * p)));
    }
    ApplyNormalOperator(e, a, Ma);
    ApplyNormalOperator(e, b, Mb);
    // Symmetry: b·(M a) must equal a·(M b) to a relative 1e-4, allowing for float rounding.
    EXPECT_NEAR(b.Dot(Ma), a.Dot(Mb), 1e-4 * std::fabs(b.Dot(Ma)));
    e.CellScales = scales;

    // The step must satisfy M x = J' r with the real cell scales, J' r being the adjoint applied
    // to the residuals; a relative error below 1e-3 passes.
    arofdoubleM step;
    SolveBornStep(e, step, 40);
    FloatVector x(12), Mx, rhs;
    for (int p = 0; p < 12; ++p)
        x.Set(p, static_cast<float>(step[p]));
    ApplyNormalOperator(e, x, Mx);
    ApplyAdjointOperator(e, e.ResidualVector, rhs);
    double err = 0, norm = 0;
    for (int p = 0; p < 12; ++p) {
        err += std::pow(Mx.Get(p) - rhs.Get(p), 2);
        norm += std::pow(rhs.Get(p), 2);
    }
    EXPECT_LT(std::sqrt(err / norm), 1e-3);

    // A zero right-hand side gives a zero step without iterating.
    e.ResidualVector.Zero();
    SolveBornStep(e, step, 40);
    for (double v : step)
        EXPECT_EQ(v, 0.0);
}

TEST_F(SolverFixture, DampingTrialSolvesTheObjectiveOfItsOwnSmoothing)
{
    // A damping trial at smoothing 0.5 while the schedule stands at 0.02, with a model that
    // differs from the run's reference: the step must solve (J'J + 0.5 R) x = J'r - 0.5 R (m0 - m),
    // the normal equations of the trial's own objective, with both smoothing terms at 0.5.
    settings.SmoothnessNorm = 1;
    settings.SmoothingValue = 0.02;
    // The solver's smoothing starts equal to the schedule value.
    e.SolverSmoothing = 0.02;
    e.PlainSmoothingPass = true;
    ComputeBornSlopes(e);
    ComputeColumnEnergies(e);
    ComputeBornResiduals(e);
    BuildBornSmoothing(e);
    // Start parameters come from the model; the reference is shifted by 0.3 cos(1.7 p) so that m0
    // - m is non-zero.
    ModelToParameterVector(e, line.ModelValues, e.StartParameters);
    e.ReferenceParameters = e.StartParameters;
    for (int p = 0; p < 12; ++p)
        e.ReferenceParameters[p] += 0.3 * std::cos(1.7 * p);
    // ReferenceTerm holds R (m0 - m) without the smoothing factor; each trial multiplies it by its
    // own value.
    ComputeReferenceTerm(e);

    // One trial above the schedule value 0.02 and one below it.
    for (double trial : {0.5, 0.004}) {
        // Starts from the engine's own state and overrides only the smoothing.
        BornStepState st = EngineStepState(e);
        st.Smoothing = trial;
        arofdoubleM step;
        SolveBornStep(e, st, step, 60);
        FloatVector x(12), Mx, rhs;
        for (int p = 0; p < 12; ++p)
            x.Set(p, static_cast<float>(step[p]));
        ApplyNormalOperator(e, st, x, Mx);
        ApplyAdjointOperator(e, st, e.ResidualVector, rhs);
        double err = 0, norm = 0, reference = 0;
        for (int p = 0; p < 12; ++p) {
            const double want = rhs.Get(p) - trial * e.ReferenceTerm[p];
            err += std::pow(Mx.Get(p) - want, 2);
            norm += want * want;
            reference += std::pow(trial * e.ReferenceTerm[p], 2);
        }
        ASSERT_GT(reference, 1e-4 * norm) << "the reference term must matter to the test";
        EXPECT_LT(std::sqrt(err / norm), 2e-3) << "trial smoothing " << trial;

        // The same step as the engine's own solve when the schedule stands at the trial's value.
        settings.SmoothingValue = e.SolverSmoothing = trial;
        arofdoubleM own;
        SolveBornStep(e, EngineStepState(e), own, 60);
        for (int p = 0; p < 12; ++p)
            EXPECT_DOUBLE_EQ(own[p], step[p]) << p;
        // Restores the schedule before the next trial.
        settings.SmoothingValue = e.SolverSmoothing = 0.02;
    }
}

TEST_F(SolverFixture, RobustModelWeightsAverageOne)
{
    // Norm 0 fills only RoughnessWeights[0]; arrays 1 to 4 stay at 1.
    settings.SmoothnessNorm = 0;
    BuildBornSmoothing(e);
    arofdoubleM v(12);
    for (int p = 0; p < 12; ++p)
        v[p] = std::log(10.0 + p * p);
    ComputeRobustModelWeights(e, v);
    double sum = 0;
    for (double w : e.RoughnessWeights[0])
        sum += w;
    // The weights average 1 over the 12 cells.
    EXPECT_NEAR(sum / 12, 1.0, 1e-9);
    for (int k = 1; k <= 4; ++k)
        for (double w : e.RoughnessWeights[k])
            EXPECT_EQ(w, 1.0) << "arrays the norm does not use";
}

TEST(BornFloatVector, AlignedPaddedAndChecked)
{
    // Five entries; the storage is padded to 8 floats and aligned to FloatVector::Alignment.
    FloatVector a(5), b(5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.Data()) % FloatVector::Alignment, 0u);
    for (int i = 0; i < 5; ++i) {
        a.Set(i, static_cast<float>(i + 1));
        b.Set(i, 2.0f);
    }
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(a.Data()[i], 0.0f) << "padding stays zero";
    // 2 (1 + 2 + 3 + 4 + 5) = 30.
    EXPECT_FLOAT_EQ(a.Dot(b), 30.0f);
    a.AddScaled(0.5f, b); // 2, 3, 4, 5, 6
    a.Multiply(b);        // 4, 6, 8, 10, 12
    a.Scale(0.5f);
    a.Add(b); // 4, 5, 6, 7, 8
    EXPECT_FLOAT_EQ(a.Get(4), 8.0f);
    FloatVector c = a;
    c.Zero();
    EXPECT_FLOAT_EQ(a.Get(0), 4.0f) << "copies are independent";
    // Bounds follow the logical size 5, not the padded length; adding a vector of another size
    // throws too.
    EXPECT_THROW(a.Get(5), RangeError);
    EXPECT_THROW(a.Add(FloatVector(6)), RangeError);
}

TEST_F(SolverFixture, ModelUpdateSchedulesSmoothingAndKeepsTheLimits)
{
    // Decay 2 halves the smoothing at each update: 0.05 gives 0.025, 0.0125, 0.00625.
    settings.SmoothingValue = 0.05;
    settings.SmoothingDecay = 2;
    settings.SmoothingRatio = 0.3;
    settings.IterationsNumber = 5;
    settings.InversionParamMin = 20;
    settings.InversionParamMax = 80;
    settings.LimBasedInversion = true;
    // Bounded map on logarithmic values with the same limits, 20 and 80, as the settings.
    SetupBoundedTransform(e.BornTransform, true, 20, 80);
    const double expected[] = {0.025, 0.0125, 0.00625};
    for (int k = 0; k < 3; ++k) {
        // Each update must succeed, move SolverSmoothing with the schedule and keep every cell
        // within 20 to 80.
        ASSERT_TRUE(BornModelUpdate(e, k));
        EXPECT_DOUBLE_EQ(settings.SmoothingValue, expected[k]);
        EXPECT_DOUBLE_EQ(e.SolverSmoothing, expected[k]);
        EXPECT_DOUBLE_EQ(settings.SmoothingRatio, 0.3) << "the ramp leaves the setting alone";
        for (const auto &col : line.ModelValues)
            for (double v : col) {
                EXPECT_GE(v, 20.0);
                EXPECT_LE(v, 80.0);
            }
    }
    // The first iteration's operator used half the ratio: lateral weight 2/(1 + 0.15).
    settings.SmoothingRatio = 0.15;
    BuildBornSmoothing(e);
    EXPECT_DOUBLE_EQ(e.BornSmoothingLinks[4][0].Weight, 2 / 1.15);
}

TEST_F(SolverFixture, StepLengthSearchPicksTheBestLinearisedFactor)
{
    ComputeBornSlopes(e);
    ComputeColumnEnergies(e);
    e.IterationStartModel = line.ModelValues;
    arofdoubleM F(12, 0.0);
    settings.LengthStep = false;
    // With the search off, the full step factor 1 is returned.
    EXPECT_EQ(LengthStepSearch(e, F), 1.0) << "unticked: the full step";
    settings.LengthStep = true;
    // The change of the linearised data for the step f F (log-resistivity step F times the cell
    // scale), and the data predicted exactly by the step of the given factor.
    auto change = [&](double f) {
        FloatVector P(e.DataCount);
        for (int p = 0; p < 12; ++p) {
            const double m0 = line.ModelValues[p / 3][p % 3];
            // Each cell's 1/rho changes from 1/m0 to 1/(m0 exp(-f F scale)), weighted by its
            // Jacobian column.
            P.AddScaled(static_cast<float>(1 / (m0 * std::exp(-f * F[p] * e.CellScales[p])) - 1 / m0),
                        e.JacobianColumns[p]);
        }
        return P;
    };
    struct Case {
        double size, exact;
        bool usualFactorsFail; // every factor from 0.2 to 1.2 drives an amplitude below zero
    } const cases[] = {
        {0.1, 0.7, false},
        // Shorter than the usual factors: the search goes on halving below 0.2.
        {0.1, 0.05, false},
        // A step so long that every usual trial leaves the logarithm's domain: the full step was
        // taken, and the iteration judged at an infinite misfit.
        {30, 0.2 / 16, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exact);
        for (int p = 0; p < 12; ++p)
            F[p] = c.size * std::sin(p + 1.0) / e.CellScales[p];
        // Targets are the calculated data plus the exact change, so the linearised misfit vanishes
        // at factor exact.
        const FloatVector P = change(c.exact);
        for (auto &s : line.Soundings)
            for (int comp = 0; comp < 2; ++comp)
                for (int k = 0; k < 3; ++k) {
                    const int d = s.DataIndex[comp][k];
                    s.BornData[comp][k] = e.CalcDataVector.Get(d) + P.Get(d);
                    if (comp == 0) {
                        // Amplitudes are log-scaled, so the target must stay positive.
                        ASSERT_GT(s.BornData[comp][k], 0.0);
                    }
                }
        // Factors 0.2 to 1.2 in steps of 0.1; the case's flag states whether any drives an
        // amplitude to zero or below.
        for (int i = 0; i <= 10; ++i) {
            const FloatVector trial = change(0.2 + i / 10.0);
            bool belowZero = false;
            for (const auto &s : line.Soundings)
                for (int k = 0; k < 3; ++k) {
                    const int d = s.DataIndex[0][k];
                    belowZero = belowZero || e.CalcDataVector.Get(d) + trial.Get(d) <= 0.0f;
                }
            ASSERT_EQ(belowZero, c.usualFactorsFail) << "factor " << 0.2 + i / 10.0;
        }
        const arofdoubleM before = F;
        // The search returns the factor and scales F by it in place: case two halves 0.2 twice to
        // 0.05, case three four times to 0.0125.
        EXPECT_NEAR(LengthStepSearch(e, F), c.exact, 1e-9);
        EXPECT_NEAR(F[3], c.exact * before[3], 1e-12 * std::fabs(before[3]));
    }
}
