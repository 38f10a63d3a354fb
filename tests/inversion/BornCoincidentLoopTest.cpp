// The coincident loop's layered response, from the early gates of a small loop to the late ones
// of a large loop, judged against the independent loop reference (common/LoopReference.h: the
// loop's flux per ampere as an integral over wavenumber of the area's spectrum times the TE
// reflection coefficient, in the Laplace domain, brought to time by a Talbot inversion). Both
// engines take the loop as the circle of diameter A.
#include "common/LoopReference.h"
#include "common/SyntheticLine.h"
#include "inversion/BornEngine.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace born;

namespace
{

constexpr double Pulse = 0.01;

// A layered ground: resistivities from the top down and the thicknesses of all but the last.
struct Ground {
    const char *name;
    std::vector<double> rho, h;
};

namespace lr = qelt::test::loopref;

// The reference's ground and the coincident loop's gates: the step-off at t less that at t + the
// pulse length.
lr::Ground ReferenceGround(const Ground &g)
{
    return {g.rho, g.h};
}
double GateOf(const lr::LayeredLoop &ref, double t)
{
    return lr::GateValue(ref, {Pulse, 0}, lr::Data::DBdt, t).V;
}

const std::vector<double> Gates = {1e-5,   1.6e-5, 2.5e-5, 4e-5, 6.3e-5, 1e-4,   1.6e-4,
                                   2.5e-4, 4e-4,   6.3e-4, 1e-3, 1.6e-3, 2.5e-3, 4e-3};

// The layered-earth engine's coincident loop of size A over the ground, per ampere.
std::vector<double> layeredEarthValues(double A, const Ground &g)
{
    em1d::Engine engine;
    engine.Settings.DomainIsTime = true;
    engine.ActiveProfile.Channels = Gates;
    engine.ActiveProfile.PulseTimes.assign(Gates.size(), Pulse);
    em1d::SurveyWaveform wave;
    wave.PulseTime = Pulse;
    const em1d::StationGeometry geometry =
        em1d::SurveyStationGeometry(qelt::SurveyType::CoincidentLoops, A, 0, 0, 0, 0);
    em1d::StationData st = em1d::MakeSurveyStation(geometry, true, Gates.size(), g.rho, g.h, wave, 0);
    em1d::ForwardStation(engine, st);
    // Computed as a data file holds them: x 1e6.
    std::vector<double> v = st.Computed[1][0];
    for (double &x : v)
        x /= 1e6;
    return v;
}

struct CoincidentLoopFixture : ::testing::Test {
    qelt::LineState line;
    qelt::InversionSettings settings;
    BornEngine e{line, settings};

    // A line of one coincident loop of size A with the gates above, its filters built.
    void makeLine(double A, const std::vector<double> &observed = {})
    {
        qelt::test::SyntheticLine{
            .Type = 4,
            .ArraySize = A,
            .Channels = Gates,
            .Positions = {0},
            .Components = 1,
            .Values = [&](int, int, int k) { return observed.empty() ? 1.0 : observed[std::size_t(k)]; }}
            .FillInto(line);
        line.PulseTime = Pulse;
        line.NodesX = {-20, 0, 20};
        line.NodesZ = {0, 10, 20, 30, 60, 100};
        e.StrikeNodes = {0, 25, 50};
        BuildKernelDistances(e);
    }

    // Born's host data of a layer stack (air first) at every gate, by the local forward's
    // host response.
    std::vector<double> hostValues(const arofdoubleM &rho, const arofdoubleM &h)
    {
        std::vector<double> v(Gates.size(), 0.0);
        for (std::size_t f = 0; f < line.AngularFrequencies.size(); ++f) {
            complex H;
            HostResponseOfLayers(e, rho, h, line.AngularFrequencies[f], H);
            for (std::size_t g = 0; g < Gates.size(); ++g)
                v[g] += H.im * e.TimeTransformWeights[g][f];
        }
        return v;
    }
};

} // namespace

TEST_F(CoincidentLoopFixture, LayeredResponsesMatchTheReferenceForEachLoopShape)
{
    // Loops of 5 m to 100 m over a half-space and over a conductive basement, from 10 us: the
    // early gates of a small loop see wavenumbers far beyond 1 / loop size.
    const Ground grounds[] = {{"300", {300}, {}}, {"100:30,10", {100, 10}, {30}}};
    for (const Ground &g : grounds)
        for (double A : {5.0, 20.0, 100.0}) {
            SCOPED_TRACE("A = " + std::to_string(A) + " over " + g.name);
            const lr::LayeredLoop circleRef =
                lr::LayeredLoop::Circle(ReferenceGround(g), A / 2, -1, Gates.front(), Gates.back() + Pulse);
            makeLine(A);
            arofdoubleM rho{AirResistivity}, h{1e30};
            rho.insert(rho.end(), g.rho.begin(), g.rho.end());
            h.insert(h.end(), g.h.begin(), g.h.end());
            const std::vector<double> born = hostValues(rho, h);
            const std::vector<double> layered = layeredEarthValues(A, g);
            // The iteration's host data come from the kernel tables' pass: the same values.
            BuildHostLayers(e, {g.rho.front(), g.rho.front(), g.rho.front(), g.rho.back(), g.rho.back()},
                            0.0);
            std::vector<double> tables(Gates.size(), 0.0);
            for (std::size_t f = 0; f < line.AngularFrequencies.size(); ++f) {
                if (!e.FrequencyCounts(int(f)))
                    continue;
                BuildKernelTables(e, line.AngularFrequencies[f]);
                complex H;
                HostResponseOfKernelTables(e, H);
                for (std::size_t k = 0; k < Gates.size(); ++k)
                    tables[k] += H.im * e.TimeTransformWeights[k][f];
            }
            for (std::size_t k = 0; k < Gates.size(); ++k) {
                const double t = Gates[k];
                const double c = GateOf(circleRef, t);
                if (std::getenv("QELT_TEST_VERBOSE"))
                    std::printf("A %g %s t %g: circle %.6g born %.6f layered %.6f\n", A, g.name, t, c,
                                born[k] / c, layered[k] / c);
                EXPECT_NEAR(born[k] / c, 1.0, 0.005) << t;
                EXPECT_NEAR(tables[k] / born[k], 1.0, 1e-9) << t;
                EXPECT_NEAR(layered[k] / c, 1.0, 0.005) << t;
            }
        }
}

TEST_F(CoincidentLoopFixture, HalfspaceStartValueOfASmallLoopFindsTheHalfspace)
{
    // A 5 m loop on 300 ohm-m, the data of the layered-earth engine.
    const Ground g{"300", {300}, {}};
    makeLine(5, layeredEarthValues(5, g));
    const double start = HalfspaceStartValue(e, 0.0);
    std::printf("half-space start of a 5 m loop on 300 ohm-m: %.1f ohm-m\n", start);
    EXPECT_NEAR(start / 300, 1.0, 0.05);
}

// A layered host with one layer changed at a time (the row derivatives of a coincident line): each
// change's response is that of the changed stack's own recursion, bit for bit, whether the change
// is small (the derivatives' 1 % of conductivity) or moves the stack's wavenumber window, at the
// top layer, in the half-space and in a run of sub-layers of one resistivity.
TEST_F(CoincidentLoopFixture, ChangedLayerResponsesAreThoseOfEachChangedStack)
{
    makeLine(20);
    const arofdoubleM rho{AirResistivity, 300, 300, 30, 5000, 5000, 1e4}, h{1e30, 4, 6, 10, 15, 25};
    arofintM layers;
    arofdoubleM values;
    for (int p = 1; p < static_cast<int>(rho.size()); ++p)
        for (double factor : {1 / 1.01, 1.01, 1e-2, 30.0}) {
            layers.push_back(p);
            values.push_back(rho[std::size_t(p)] * factor);
        }
    arofcomplexM changed(layers.size());
    int counted = 0;
    for (std::size_t f = 0; f < line.AngularFrequencies.size(); f += 7) {
        if (!e.FrequencyCounts(int(f)))
            continue;
        ++counted;
        const double omega = line.AngularFrequencies[f];
        ChangedLayerResponses(e, rho, h, omega, layers, values, changed.data());
        for (std::size_t c = 0; c < layers.size(); ++c) {
            arofdoubleM own = rho;
            own[std::size_t(layers[c])] = values[c];
            complex H;
            HostResponseOfLayers(e, own, h, omega, H);
            EXPECT_EQ(changed[c].re, H.re) << "layer " << layers[c] << " to " << values[c] << " at " << omega;
            EXPECT_EQ(changed[c].im, H.im) << "layer " << layers[c] << " to " << values[c] << " at " << omega;
        }
    }
    EXPECT_GT(counted, 10);
    EXPECT_THROW(ChangedLayerResponses(e, rho, h, 1.0, {0}, {100.0}, changed.data()), RangeError);
}
