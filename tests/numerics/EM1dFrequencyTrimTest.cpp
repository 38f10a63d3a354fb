// The time-domain frequency trim: values within far less than 1e-5 relative of the whole grid's,
// over survey types, waveforms, gate ranges and grounds from a good conductor to a resistor.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

using namespace em1d;

namespace
{

struct TrimCase {
    const char *name;
    int type;
    double size, sideY, offset;
    SurveyWaveform waveform;
    double firstGate, lastGate;
    arofdoubleM rho, h;
};

arofdoubleM computedValues(const TrimCase &c, bool trim)
{
    Engine engine;
    engine.Settings.DomainIsTime = true;
    Workspace(engine).TrimFrequencies = trim;
    constexpr int Gates = 25;
    for (int i = 0; i < Gates; ++i)
        engine.ActiveProfile.Channels.push_back(c.firstGate *
                                                std::pow(c.lastGate / c.firstGate, i / (Gates - 1.0)));
    engine.ActiveProfile.PulseTimes.assign(Gates, c.waveform.PulseTime);
    const StationGeometry g =
        SurveyStationGeometry(*qelt::SurveyTypeFromNumber(c.type), c.size, c.sideY, c.offset, 0.0, 0.0);
    StationData st = MakeSurveyStation(g, true, Gates, c.rho, c.h, c.waveform, 0.0);
    ForwardStation(engine, st);
    return st.Computed[1][0];
}

} // namespace

TEST(EM1dFrequencyTrim, ValuesStayWithinATenMillionthOfTheWholeGrid)
{
    const arofdoubleM twenty = [] {
        arofdoubleM r;
        for (int k = 0; k < 20; ++k)
            r.push_back(50.0 * std::pow(10.0, 0.8 * std::sin(0.5 * k)));
        return r;
    }();
    const arofdoubleM twentyH = [] {
        arofdoubleM h;
        double t = 4.0;
        for (int k = 0; k < 19; ++k, t *= 1.12)
            h.push_back(t);
        return h;
    }();
    const TrimCase cases[] = {
        {"central loop, dB/dt, 20 layers", 5, 100.0, 0, 0, {0.02, 1e-5, false}, 1e-5, 1e-2, twenty, twentyH},
        {"central loop, B, ramp", 5, 100.0, 0, 0, {0.02, 1e-5, true}, 1e-5, 1e-2, twenty, twentyH},
        {"coincident loop, step, good conductor",
         4,
         50.0,
         0,
         0,
         {0.0, 0.0, false},
         1e-6,
         1e-1,
         {0.5, 2.0},
         {30.0}},
        {"coincident loop, resistor",
         4,
         200.0,
         0,
         0,
         {0.01, 0.0, false},
         1e-6,
         1e-2,
         {5000.0, 20000.0},
         {100.0}},
        {"conductive overburden",
         5,
         50.0,
         0,
         0,
         {0.01, 2e-5, false},
         1e-6,
         3e-2,
         {2.0, 300.0, 30.0},
         {10.0, 150.0}},
        {"fixed loop, offset receiver, B",
         6,
         200.0,
         150.0,
         120.0,
         {0.02, 5e-5, true},
         1e-5,
         1e-1,
         {100.0, 10.0, 300.0},
         {40.0, 40.0}},
        {"separated loops",
         7,
         40.0,
         0,
         100.0,
         {0.005, 1e-5, false},
         2e-6,
         1e-2,
         {30.0, 3.0, 1000.0},
         {5.0, 60.0}},
    };
    for (const TrimCase &c : cases) {
        const arofdoubleM full = computedValues(c, false);
        const arofdoubleM trimmed = computedValues(c, true);
        ASSERT_EQ(full.size(), trimmed.size()) << c.name;
        double largest = 0.0, worst = 0.0;
        for (double v : full)
            largest = std::max(largest, std::fabs(v));
        for (std::size_t i = 0; i < full.size(); ++i) {
            // Relative to the gate, or to a millionth of the largest gate where the response
            // changes sign (an offset receiver) and the gate's own value means little.
            const double scale = std::max(std::fabs(full[i]), 1e-6 * largest);
            worst = std::max(worst, std::fabs(trimmed[i] - full[i]) / scale);
        }
        EXPECT_LT(worst, 1e-7) << c.name;
        std::cout << c.name << ": largest relative change " << worst << "\n";
    }
}

// Where the frequencies the trim leaves out may move a gate by more than 1e-7 of its value, the
// sounding adds what that gate needs, not the rest of the grid: a 20 m coincident loop over
// 300:10,1e4 at qelt-synth's share, 21 gates from 1e-6 to 1e-2 s, failed the bound at its late
// gates (the field's |Im|/omega at the grid's lowest frequency is 60 times its level across the
// gates' frequencies) and computed every frequency on every sounding. Its values stay within 1e-7
// of the whole grid's, on fewer kernels.
TEST(EM1dFrequencyTrim, AGateThatNeedsLeftOutFrequenciesTakesThoseNotTheWholeGrid)
{
    auto values = [](bool trim, std::uint64_t &kernels) {
        Engine engine;
        engine.Settings.DomainIsTime = true;
        if (trim)
            ComputeValuesAsQeltSynth(Workspace(engine));
        constexpr int Gates = 21;
        for (int i = 0; i < Gates; ++i)
            engine.ActiveProfile.Channels.push_back(1e-6 * std::pow(10.0, i / 5.0));
        engine.ActiveProfile.PulseTimes.assign(Gates, 0.0);
        const StationGeometry g =
            SurveyStationGeometry(*qelt::SurveyTypeFromNumber(4), 20.0, 0.0, 0.0, 0.0, 0.0);
        StationData st = MakeSurveyStation(g, true, Gates, {300.0, 1e4}, {10.0}, {0.0, 0.0, false}, 0.0);
        const std::uint64_t before = Workspace(engine).KernelEvaluations;
        ForwardStation(engine, st);
        kernels = Workspace(engine).KernelEvaluations - before;
        return st.Computed[1][0];
    };
    std::uint64_t wholeKernels = 0, trimmedKernels = 0;
    const arofdoubleM whole = values(false, wholeKernels);
    const arofdoubleM trimmed = values(true, trimmedKernels);
    ASSERT_EQ(whole.size(), trimmed.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        EXPECT_NEAR(trimmed[i] / whole[i], 1.0, 1e-7) << "gate " << i;
    EXPECT_LT(trimmedKernels, wholeKernels * 95 / 100);
    std::cout << "kernels " << trimmedKernels << " of the whole grid's " << wholeKernels << "\n";
}
