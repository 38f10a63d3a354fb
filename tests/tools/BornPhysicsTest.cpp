// The Born engine judged by what it did not produce: its layered responses of the true model
// against qelt-synth data (the layered-earth engine) for every survey type, and the central-loop
// half-space against its closed form.
#include "BornTestLines.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace qelt;

namespace
{

constexpr double Pi = 3.14159265358979323846;

// dBz/dt at the centre of a loop of radius a on a half-space after a unit step-off (T/s):
// -(rho / (mu0 a^3)) mu0 [3 erf(u) - (2/sqrt(pi)) u (3 + 2u^2) e^(-u^2)], u = a sqrt(mu0 / (4 rho t)).
double centralLoopHalfspace(double rho, double a, double t)
{
    const double mu0 = 4e-7 * Pi;
    const double u = a * std::sqrt(mu0 / (4 * rho * t));
    return -rho / (a * a * a) *
           (3 * std::erf(u) - 2 / std::sqrt(Pi) * u * (3 + 2 * u * u) * std::exp(-u * u));
}

} // namespace

TEST(BornPhysics, LayeredResponsesOfTheTrueModelMatchTheLayeredEarthEngine)
{
    // The circular fixed loop (type 7, radius 250 m) with receivers from its centre to 25 m from
    // its wire, inside and outside.
    struct Case {
        const char *synth;
        bool time;
        const char *positions = "0:50:200";
        double tolerance = 0.02;
    } cases[] = {
        {"--type 0 --size 40 --height 1 --channels 500,2000,8000,32000,64000", false},
        {"--type 1 --size 40 --height 1 --channels 500,2000,8000,32000,64000", false},
        {"--type 2 --size 40 --height 1 --channels 500,2000,8000,32000,64000", false},
        {"--type 3 --size 40 --height 1 --channels 500,2000,8000,32000,64000", false},
        // Coaxial dipoles on the ground, where a half-space has no response linear in frequency.
        {"--type 3 --size 20 --height 0 --channels 1000,4000,16000,64000", false, "0:20:200"},
        {"--type 4 --size 100 --channels 1e-4,3e-4,1e-3,3e-3 --pulse 0.01", true},
        {"--type 5 --size 100 --channels 1e-4,3e-4,1e-3,3e-3 --pulse 0.01", true},
        {"--type 5 --size 100 --height 30 --channels 1e-5,1e-4,3e-4,1e-3,3e-3 --pulse 0.01", true},
        {"--type 5 --size 100 --height 100 --channels 1e-5,1e-4,3e-4,1e-3,3e-3 --pulse 0.01", true},
        {"--type 6 --size 500 --side-y 400 --offset 0 --channels 1e-4,3e-4,1e-3,3e-3 --pulse 0.01", true},
        {"--type 7 --size 500 --offset 0 --channels 1e-4,3e-4,1e-3,3e-3 --pulse 0.01", true, "-325:50:325"},
    };
    for (const Case &c : cases)
        for (const char *model : {"100", "200:60,20"}) {
            SCOPED_TRACE(std::string(c.synth) + " --model " + model);
            BornTestLine t(std::string(c.synth) + " --model " + model + " --positions " + c.positions);
            t.SetTrueModel(model);
            t.PrepareEngine();
            double worst = 0, worstPhase = 0;
            for (int s = 0; s < int(t.line.Soundings.size()); ++s) {
                born::RecomputeSoundingResponse(*t.engine, s);
                const rxtx &r = t.line.Soundings[std::size_t(s)];
                for (std::size_t j = 0; j < r.Observed[0].size(); ++j) {
                    const double o = r.Observed[0][j], b = r.Calculated[0][j];
                    if (std::getenv("QELT_TEST_VERBOSE"))
                        std::printf("  sounding %d channel %zu: %g %g\n", s, j, o, b);
                    worst = std::max(worst, std::fabs(b / o - 1));
                    if (!c.time)
                        worstPhase = std::max(worstPhase, std::fabs(r.Calculated[1][j] - r.Observed[1][j]));
                }
            }
            std::printf("%s --model %s: worst ratio error %.5f, phase %.5f deg\n", c.synth, model, worst,
                        worstPhase * 180 / Pi);
            if (c.time) {
                EXPECT_LT(worst, c.tolerance);
            } else {
                EXPECT_LT(worst, 0.005);
                EXPECT_LT(worstPhase, 0.5 * Pi / 180);
            }
        }
}

TEST(BornPhysics, CentralLoopHalfspaceMatchesTheClosedForm)
{
    BornTestLine t("--type 5 --size 100 --channels 1e-4,3e-4,1e-3,3e-3 --model 100 --positions 0:50:100");
    t.SetTrueModel("100");
    t.PrepareEngine();
    born::RecomputeSoundingResponse(*t.engine, 1);
    const rxtx &r = t.line.Soundings[1];
    for (std::size_t j = 0; j < t.line.TimeGates.size(); ++j) {
        const double exact = centralLoopHalfspace(100, 50, t.line.TimeGates[j]);
        // The data hold -dBz/dt (positive decays).
        EXPECT_NEAR(r.Calculated[0][j] / -exact, 1.0, 0.02) << t.line.TimeGates[j];
    }
}

TEST(BornPhysics, CoincidentLoopAtLateTimesIsTheLoopAreaTimesTheCentralField)
{
    // Once the currents have spread far beyond the loop, the field is uniform over it: the
    // coincident loop's voltage tends to pi a^2 times the central-loop dBz/dt.
    BornTestLine t("--type 4 --size 100 --channels 3e-3,6e-3,1.2e-2 --model 100 --positions 0:50:100");
    t.SetTrueModel("100");
    t.PrepareEngine();
    born::RecomputeSoundingResponse(*t.engine, 1);
    const rxtx &r = t.line.Soundings[1];
    for (std::size_t j = 0; j < t.line.TimeGates.size(); ++j) {
        const double exact = Pi * 50 * 50 * centralLoopHalfspace(100, 50, t.line.TimeGates[j]);
        std::printf("coincident loop at %g s: %.5f of the late-time limit\n", t.line.TimeGates[j],
                    r.Calculated[0][j] / -exact);
        EXPECT_NEAR(r.Calculated[0][j] / -exact, 1.0, 0.01) << t.line.TimeGates[j];
    }
}

TEST(BornPhysics, RowJacobianMatchesCentralDifferencesOfTheLocalForward)
{
    // A layered host (the truth itself): the sum of the cell sensitivities over a row is the
    // derivative of the data with respect to that layer's conductivity, which central
    // differences of the engine's own layered forward give independently, and (amplitudes and
    // phases) central differences of qelt-synth's data, the layered-earth engine's. Within 0.5 %
    // of the datum's largest row derivative for every type: the top row, whose field peaks
    // within centimetres to a metre of the dipoles, missed by 1.5 to 4.5 % with a plain plan rule.
    struct Case {
        const char *synth;
        bool time;
        int reIm = 0;
        double tolerance = 0.005;
    } cases[] = {
        // A coincident loop over a resistive half-space: the late gates' footprint reaches far
        // beyond the mesh and its bottom row, and the latest gates are in the transform's floor
        // (its kernels held 1 to 50 % of the derivative from 10 us on).
        {"--type 4 --size 20 --channels 1e-6,1e-5,1e-4,1e-3,1e-2 --model 7934:10,7934 --positions 0:5:70", true},
        {"--type 5 --size 100 --channels 2e-5,1e-4,5e-4,2e-3 --pulse 0.01 --model 200:60,20 --positions "
         "0:50:200",
         true},
        // The loop 100 m up: the latest gate's deep rows, under a wider footprint, come to 0.55 %.
        {"--type 5 --size 100 --height 100 --channels 2e-5,1e-4,5e-4,2e-3 --pulse 0.01 --model 200:60,20 "
         "--positions 0:50:200",
         true, 0, 0.01},
        {"--type 0 --size 40 --height 1 --channels 1000,8000,64000 --model 100:15,10 --positions 0:40:160",
         false},
        {"--type 1 --size 40 --height 1 --channels 1000,8000,64000 --model 100:15,10 --positions 0:40:160",
         false},
        {"--type 2 --size 20 --height 0 --channels 1000,8000,64000 --model 200:15,20 --positions 0:20:160",
         false},
        // Coaxial dipoles, whose row sensitivities change sign with depth.
        {"--type 3 --size 20 --height 0 --channels 1000,8000,64000 --model 200:15,20 --positions 0:20:160",
         false},
        {"--type 3 --size 40 --height 1 --channels 1000,8000,64000 --model 100:15,10 --positions 0:40:160",
         false},
        // Re/im mode: the rows are the real and imaginary parts of the normalised field.
        {"--type 0 --size 40 --height 1 --channels 1000,8000,64000 --model 100:15,10 --positions 0:40:160",
         false, 1},
        {"--type 0 --size 50 --height 1 --channels 1000,8000,64000 --model 300:15,20:25,1000 --positions "
         "0:50:200",
         false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.synth);
        BornTestLine t(c.synth, 20); // wide enough for the latest gate's footprint
        const std::string model = std::string(c.synth).substr(std::string(c.synth).find("--model ") + 8);
        t.SetTrueModel(model.substr(0, model.find(' ')));
        t.settings.StartModelSource = qelt::StartModelSource::CurrentModel;
        t.settings.IterationsNumber = 1;
        t.settings.ReImMode = *qelt::ReImModeFromNumber(c.reIm);
        t.PrepareEngine();
        born::BornEngine &e = *t.engine;
        auto &line = t.line;
        born::SetupBoundedTransform(e.BornTransform, true, t.settings.InversionParamMin,
                                    t.settings.InversionParamMax);
        e.ParameterCount = e.ColumnCount() * e.RowCount();
        born::AutoBornLinLogConstant(e);
        born::SetHostPositions(e, 1);
        const ararofdoubleM truth = line.ModelValues;
        e.HostModels.assign(1, truth[0]);
        born::ComputeHostWeights(e);
        born::CopyHostWeights(e);
        born::ModelFromHostModels(e);
        ASSERT_EQ(line.ModelValues, truth) << "a layered model is its own host";
        born::ModelToParameterVector(e, line.ModelValues, e.StartParameters);
        born::BuildBornDataVector(e);
        born::ClearSensitivities(e);
        ASSERT_TRUE(born::BornSensitivityPhase(e));

        const int rows = e.RowCount(), columns = e.ColumnCount();
        const int s = int(line.Soundings.size()) / 2; // the middle sounding
        // One sounding of qelt-synth over the mesh rows as layers (the bottom row the half-space).
        const std::string synthCommon =
            std::string(c.synth).substr(0, std::string(c.synth).find(" --model "));
        auto layeredData = [&](const arofdoubleM &column) {
            std::string model;
            for (int q = 0; q < rows; ++q) {
                char layer[64];
                std::snprintf(layer, sizeof layer, q + 1 < rows ? "%.17g:%.17g," : "%.17g",
                              column[std::size_t(q)],
                              line.NodesZ[std::size_t(q) + 1] - line.NodesZ[std::size_t(q)]);
                model += layer;
            }
            BornTestLine one(synthCommon + " --model " + model + " --positions 0:1:0");
            return one.line.Soundings.at(0).Observed;
        };
        const bool layeredReference = c.reIm == 0;
        double worst = 0, worstLayered = 0;
        for (int r = 0; r + 1 < rows; ++r) {
            const double sigma = 1.0 / truth[0][std::size_t(r)], h = 0.01 * sigma;
            std::array<std::array<arofdoubleM, 2>, 2> side, layered;
            for (int k = 0; k < 2; ++k) {
                line.ModelValues = truth;
                for (auto &col : line.ModelValues)
                    col[std::size_t(r)] = 1.0 / (sigma + (k == 0 ? h : -h));
                born::RecomputeSoundingResponse(e, s);
                side[std::size_t(k)] = line.Soundings[std::size_t(s)].Calculated;
                if (layeredReference)
                    layered[std::size_t(k)] = layeredData(line.ModelValues[0]);
            }
            const rxtx &snd = line.Soundings[std::size_t(s)];
            for (int comp = 0; comp < (c.time ? 1 : 2); ++comp)
                for (std::size_t ch = 0; ch < snd.DataIndex[comp].size(); ++ch) {
                    const int k = snd.DataIndex[comp][ch];
                    if (k < 0)
                        continue;
                    double J = 0;
                    for (int col = 0; col < columns; ++col)
                        J += e.JacobianColumns[std::size_t(col * rows + r)].Get(k);
                    const double fd = (side[0][comp][ch] - side[1][comp][ch]) / (2 * h);
                    // Relative to the largest derivative of the datum over the rows, so that a
                    // row the datum hardly sees does not count for more than it weighs.
                    double scale = 0;
                    for (int q = 0; q + 1 < rows; ++q) {
                        double Jq = 0;
                        for (int col = 0; col < columns; ++col)
                            Jq += e.JacobianColumns[std::size_t(col * rows + q)].Get(k);
                        scale = std::max(scale, std::fabs(Jq));
                    }
                    const double err = std::fabs(J - fd) / scale;
                    worst = std::max(worst, err);
                    double fdLayered = 0;
                    if (layeredReference) {
                        fdLayered = (layered[0][comp][ch] - layered[1][comp][ch]) / (2 * h);
                        worstLayered = std::max(worstLayered, std::fabs(J - fdLayered) / scale);
                    }
                    if (std::getenv("QELT_TEST_VERBOSE"))
                        std::printf("  row %d comp %d ch %zu: J %g fd %g layered %g\n", r, comp, ch, J, fd,
                                    fdLayered);
                }
        }
        std::printf("%s%s: worst row Jacobian error %.4f, against the layered-earth engine %.4f\n", c.synth,
                    c.reIm ? " (Re/im)" : "", worst, worstLayered);
        EXPECT_LT(worst, c.tolerance);
        EXPECT_LT(worstLayered, c.tolerance);
    }
}

TEST(BornPhysics, RealAndImaginaryDataTakeTheSignOfTheField)
{
    // qelt-synth writes amplitudes and arctangent phases, which leave the sign of the field open.
    // Converted to real and imaginary parts, the data must be the field the layered earth gives
    // (here Born's layered forward of the true model, within 0.1 % of qelt-synth's). Taking the
    // part with the negative real part, as before, turned every coaxial datum whose real part
    // is positive into its negative. The sign is taken from the model a run starts from: the
    // truth, or a 100 ohm-m half-space.
    const char *lines[] = {
        "--type 0 --size 40 --height 1 --channels 500,2000,8000,32000,64000 --model 200:60,20",
        "--type 3 --size 20 --height 0 --channels 1000,4000,16000,64000 --model 200:15,20",
        "--type 3 --size 20 --height 1 --channels 1000,4000,16000,64000 --model 200:15,20",
        "--type 3 --size 20 --height 0 --channels 1000,4000,16000,64000 --model 20:15,200",
    };
    for (const char *synth : lines)
        for (const bool truthAsStart : {true, false}) {
            SCOPED_TRACE(std::string(synth) + (truthAsStart ? ", the truth" : ", a half-space"));
            BornTestLine t(std::string(synth) + " --positions 0:20:200");
            const std::string model = std::string(synth).substr(std::string(synth).find("--model ") + 8);
            t.SetTrueModel(truthAsStart ? model : "100");
            t.settings.ReImMode = qelt::ReImMode::RealImaginary;
            t.PrepareEngine();
            born::BuildBornDataVector(*t.engine);
            t.SetTrueModel(model);
            int positive = 0;
            for (int s = 0; s < int(t.line.Soundings.size()); ++s) {
                born::RecomputeSoundingResponse(*t.engine, s);
                const rxtx &r = t.line.Soundings[std::size_t(s)];
                for (std::size_t j = 0; j < r.Observed[0].size(); ++j) {
                    const double size = r.Observed[0][j];
                    positive += r.Calculated[0][j] > 0;
                    EXPECT_NEAR(r.BornData[0][j], r.Calculated[0][j], 0.002 * size) << s << " " << j;
                    EXPECT_NEAR(r.BornData[1][j], r.Calculated[1][j], 0.002 * size) << s << " " << j;
                }
            }
            // The coaxial lines hold data of both signs of the real part.
            if (std::string(synth).find("--type 3") != std::string::npos) {
                EXPECT_GT(positive, 0);
            }
        }
}

TEST(BornPhysics, ReImStepDescendsItsScaledBornForward)
{
    // The first iteration of a run from the half-space start on coaxial (30 m) and vertical
    // (50 m) dipole lines of 13 stations. In Re/im mode the step solves for the real and
    // imaginary parts of the Born forward (the host's field plus the sensitivities times the
    // change of conductivity) on the run's lin-log scale:
    // 1. the solver's Jacobian (data slope x sensitivity x parameter slope, with the step's data
    //    weights and cell scales) is the derivative of that scaled forward in the engine's own
    //    parameter: central differences of the forward, cell by cell;
    // 2. the model step lowers the linearised misfit, a thousandth of the way along it and whole.
    // Printed beside them, for both modes: the size of the Jacobian on the fitted scale (the
    // automatic smoothing grows with it, the data term with its square) and how well the true
    // model's Born forward about the half-space fits, scored as the run scores its iterations.
    const char *lines[] = {
        "--type 3 --size 30 --height 1 --channels 1000,2000,4000,8000,16000,32000,64000 --model 30:20,300",
        "--type 3 --size 30 --height 1 --channels 1000,2000,4000,8000,16000,32000,64000 --model "
        "300:15,20:25,1000",
        "--type 0 --size 50 --height 1 --channels 1000,2000,4000,8000,16000,32000,64000 --model 30:20,300",
        "--type 0 --size 50 --height 1 --channels 1000,2000,4000,8000,16000,32000,64000 --model "
        "300:15,20:25,1000",
    };
    for (const char *synth : lines) {
        SCOPED_TRACE(synth);
        const std::string model = std::string(synth).substr(std::string(synth).find("--model ") + 8);
        double jacobianSize[2] = {0, 0}, truthMisfit[2] = {0, 0};
        for (const auto mode : {qelt::ReImMode::AmplitudePhase, qelt::ReImMode::RealImaginary}) {
            const bool reIm = mode == qelt::ReImMode::RealImaginary;
            BornTestLine t(std::string(synth) + " --positions 0:25:300");
            t.settings.ReImMode = mode;
            t.PrepareEngine();
            born::BornEngine &e = *t.engine;
            auto &line = t.line;
            auto &s = t.settings;
            ASSERT_TRUE(LineariseAboutTheHalfspaceStart(e));
            const ararofdoubleM start = line.ModelValues;
            t.SetTrueModel(model);
            const ararofdoubleM truth = line.ModelValues;
            line.ModelValues = start;
            truthMisfit[reIm] = born::BornForwardMisfit(e, truth, start);
            born::ComputeBornSlopes(e);
            born::ComputeColumnEnergies(e);
            for (double energy : e.ColumnEnergies)
                jacobianSize[reIm] += energy;
            jacobianSize[reIm] = std::sqrt(jacobianSize[reIm]);
            if (!reIm)
                continue;
            ASSERT_TRUE(born::BornModelUpdate(e, 0));
            const ararofdoubleM stepped = line.ModelValues;

            const int rows = e.RowCount(), n = e.ParameterCount;
            auto cell = [rows](const ararofdoubleM &m, int p) {
                return m[std::size_t(p / rows)][std::size_t(p % rows)];
            };
            auto parameter = [&](const ararofdoubleM &m, int p) {
                return born::ResistivityToParameter(s, e.BornTransform, cell(m, p));
            };
            // The change of conductivity of cell p at parameter value v.
            auto conductivityChange = [&](int p, double v) {
                return 1 / born::ParameterToResistivity(s, e.BornTransform, v) - 1 / cell(start, p);
            };
            // The weighted, scaled Born forward of datum k with the conductivity changes dsigma.
            auto forward = [&](const arofdoubleM &dsigma, int k) {
                double y = e.CalcDataVector.Get(k);
                for (int p = 0; p < n; ++p)
                    if (dsigma[std::size_t(p)] != 0.0)
                        y += dsigma[std::size_t(p)] * double(e.JacobianColumns[std::size_t(p)].Get(k));
                return e.MisfitDataWeights[std::size_t(k)] * born::ScaleDatum(s, y, s.ReImLinLogConstant);
            };
            // 1. Every cell of a sample of some 40 spread over the mesh, relative to the size of
            // its column over the data.
            double worst = 0;
            for (int p = 0; p < n; p += std::max(1, n / 40)) {
                const double p0 = parameter(start, p), scale = e.CellScales[std::size_t(p)], h = 1e-3;
                arofdoubleM up(std::size_t(n), 0.0), down(std::size_t(n), 0.0);
                up[std::size_t(p)] = conductivityChange(p, p0 + h * scale);
                down[std::size_t(p)] = conductivityChange(p, p0 - h * scale);
                double num = 0, den = 0;
                for (int k = 0; k < e.DataCount; ++k) {
                    const double fd = (forward(up, k) - forward(down, k)) / (2 * h);
                    const double J = double(e.DataSlopeVector.Get(k)) *
                                     double(e.JacobianColumns[std::size_t(p)].Get(k)) *
                                     double(e.ParameterSlopeVector.Get(p));
                    num += (fd - J) * (fd - J);
                    den += fd * fd;
                }
                ASSERT_GT(den, 0.0) << "cell " << p;
                worst = std::max(worst, std::sqrt(num / den));
            }
            // 2. The linearised misfit a fraction f of the way along the step.
            arofdoubleM observed(std::size_t(e.DataCount), 0.0);
            for (const rxtx &snd : line.Soundings)
                for (int comp = 0; comp < 2; ++comp)
                    for (std::size_t ch = 0; ch < snd.DataIndex[comp].size(); ++ch)
                        if (const int k = snd.DataIndex[comp][ch]; k >= 0)
                            observed[std::size_t(k)] =
                                e.MisfitDataWeights[std::size_t(k)] *
                                born::ScaleDatum(s, snd.BornData[comp][ch], s.ReImLinLogConstant);
            auto along = [&](double f) {
                arofdoubleM dsigma(std::size_t(n), 0.0);
                for (int p = 0; p < n; ++p)
                    dsigma[std::size_t(p)] = conductivityChange(
                        p, parameter(start, p) + f * (parameter(stepped, p) - parameter(start, p)));
                double sum = 0;
                for (int k = 0; k < e.DataCount; ++k) {
                    const double r = forward(dsigma, k) - observed[std::size_t(k)];
                    sum += r * r;
                }
                return std::sqrt(sum / e.DataCount);
            };
            const double before = along(0), small = along(1e-3), after = along(1);
            std::printf("%s (Re/im): Jacobian against differences of the Born forward, worst %.1e; "
                        "linearised misfit %.4g, %.4g a thousandth along the step, %.4g after it\n",
                        synth, worst, before, small, after);
            EXPECT_LT(worst, 1e-4);
            EXPECT_LT(small, before);
            EXPECT_LT(after, before);
        }
        std::printf("%s: Jacobian size on the fitted scale %.3g (amplitude and phase), %.3g (Re/im); the "
                    "true model's Born forward about the half-space fits to %.3f and %.3f\n",
                    synth, jacobianSize[0], jacobianSize[1], truthMisfit[0], truthMisfit[1]);
    }
}
