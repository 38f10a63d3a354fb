// qelt-synth's values, computed in this process by the tool's own code, against figures stored
// from an earlier build, to the bit: lines that take the layered engine's decisions the bundled
// example never reaches (a coincident loop's disc, a sounding's own window top and the bound on
// what lies above it, receivers outside a fixed loop, the frequency domain's datum floor). The
// CTest entries stored_results_* run them on an emulated processor and under the nudged C
// library's functions (StoredResultsTest.cpp), where a decision taken the other way moves a
// figure. Each case checks that its line takes the decision it stands for, so that a change of
// the engine that leaves it elsewhere fails here rather than leaving the figures guarding nothing.
// Every line is small: under qemu-x86_64 the whole entry runs emulated.
#include "SynthTool.h"
#include "common/StoredFigures.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dKernels.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

using namespace em1d;

namespace
{

const std::string SynthFiguresFile = QELT_SOURCE_DIR "/tests/app/data/qelt-synth-results.txt";

// What a qelt-synth run wrote, and how its engine took it.
struct SynthLine {
    // By station, the values written (frequency domain: the amplitudes, then the phases), NoValue
    // for "*".
    std::vector<std::vector<double>> Values;
    // The engine's counts over the line (KernelWorkspace): windows ended at their own top, those
    // extended above it, gates whose bound on the part above was formed.
    std::uint64_t OwnTop = 0, AboveOwnTop = 0, BoundedAbove = 0;
    // By station, its receiver's gates that took the coincident disc's value, and its static field
    // (negative outside a loop).
    std::vector<std::vector<bool>> DiscGates;
    std::vector<double> StaticField;

    std::vector<double> All() const
    {
        std::vector<double> v;
        for (const std::vector<double> &s : Values)
            v.insert(v.end(), s.begin(), s.end());
        return v;
    }
};

// Runs qelt-synth's computation on `arguments` (on one thread, so that the engine's counts are the
// whole line's), and checks that the text it wrote holds the values taken from its stations.
SynthLine runSynth(const std::string &arguments)
{
    std::istringstream words(arguments + " --threads 1");
    std::vector<std::string> args;
    for (std::string w; words >> w;)
        args.push_back(w);
    const SynthOptions options = ParseSynthArguments(args);
    const bool time = qelt::Describe(options.Type).TimeDomain;
    SynthLine line;
    line.Values.resize(options.Positions.size());
    line.DiscGates.resize(options.Positions.size());
    line.StaticField.resize(options.Positions.size());
    std::ostringstream out;
    WriteSynthData(options, out, {}, [&](Engine &engine, std::size_t s, const StationData &st) {
        const KernelWorkspace &w = Workspace(engine);
        line.OwnTop = w.OwnTopSoundings;
        line.AboveOwnTop = w.AboveOwnTopSoundings;
        line.BoundedAbove = w.AboveTopBoundedGates;
        line.Values[s] = st.Computed[1][0];
        if (!time)
            line.Values[s].insert(line.Values[s].begin(), st.Computed[0][0].begin(), st.Computed[0][0].end());
        const ABCDMNOPrecords &rx = st.Setup.Receivers.at(0);
        line.DiscGates[s].assign(rx.DiscGates.begin(), rx.DiscGates.end());
        line.StaticField[s] = rx.StaticField;
    });

    // The file's values, in order, against the stations' (its numbers' text, or "*").
    std::vector<std::string> written, want;
    std::istringstream in(out.str());
    for (std::string l; std::getline(in, l);) {
        std::istringstream row(l);
        std::string tag;
        row >> tag;
        if (tag == "dbdt" || tag == "mod" || tag == "pha")
            for (std::string v; row >> v;)
                written.push_back(v);
    }
    for (double v : line.All()) {
        const std::string text = v == NoValue ? "*" : RealToText23(v);
        want.push_back(text.substr(text.find_first_not_of(' ')));
    }
    EXPECT_EQ(written, want) << out.str();
    return line;
}

// A 3 m coincident loop's B under a 3 m, 5 ohm-m cover on 1000 ohm-m: from 1e-4 s the loop is
// small against the diffusion length in the basement, and its gates take the field over its disc
// (the gate value rule's disc, coincidentDiskValues), not the loop's own transform, whose B has no
// floor that bounds it there; its gates at 2 and 5 us keep the loop's own value.
TEST(StoredResultsOfQeltSynth, ASmallCoincidentLoopsLateBUnderAConductiveCoverTakesItsDisc)
{
    const SynthLine line = runSynth("--type 4 --size 3 --bfield --channels 2e-6,5e-6,1e-4,1e-3,3e-3 "
                                    "--model 5:3,1000 --positions 0:1:0");
    EXPECT_EQ(line.DiscGates.at(0), (std::vector<bool>{false, false, true, true, true}));
    for (double v : line.Values.at(0))
        EXPECT_NE(v, NoValue);
    stored_figures::Compare(SynthFiguresFile, "coincident-disc", line.All(), 0.0);
}

// A 160.7 m central loop's B behind a 5.5 ms pulse (no ramp), gates from 1 us to 32 ms: its first
// gate lets the sounding end its wavenumber window at its own top, and its latest gate lies so far
// below its transform's terms that the part above that top is bounded for it; the bound holds, so
// the sounding keeps its own top (ForwardSounding's own top and AboveTopTolerance).
TEST(StoredResultsOfQeltSynth, ALateGateSoundingKeepsItsOwnTopAndBoundsAGate)
{
    const SynthLine line = runSynth(
        "--type 5 --size 160.7 --bfield --pulse 0.005492 --channels 1.006e-6,1.005e-4,3.173e-3,3.171e-2 "
        "--model 2.789:6.723,455.3 --positions 0:1:0");
    EXPECT_EQ(line.OwnTop, 1u);
    EXPECT_EQ(line.AboveOwnTop, 0u);
    EXPECT_GE(line.BoundedAbove, 1u);
    for (double v : line.Values.at(0))
        EXPECT_NE(v, NoValue);
    stored_figures::Compare(SynthFiguresFile, "own-top-bounded", line.All(), 0.0);
}

// A 100 m x 60 m fixed loop, receivers on a line 10 m off its centre at 0 (inside) and 150, 300,
// 450 m (outside), dB/dt behind a ramped pulse: outside, the loop weights are those of a point
// beyond the wire, and the gate rule takes the outside group error and the slow relaxation's bound
// (applyGateRule's outside branch). The engine's static field there is reversed, as is the
// early field the receivers outside see.
TEST(StoredResultsOfQeltSynth, AFixedLoopsReceiversOutsideIt)
{
    const SynthLine line = runSynth("--type 6 --size 100 --side-y 60 --offset 10 --pulse 0.01 --ramp 1e-5 "
                                    "--channels 3e-5,3e-4,3e-3,3e-2 --model 30:40,300 --positions 0:150:450");
    ASSERT_EQ(line.Values.size(), 4u);
    for (std::size_t s = 0; s < line.Values.size(); ++s) {
        SCOPED_TRACE("station " + std::to_string(s));
        const bool outside = s > 0;
        EXPECT_EQ(line.StaticField[s] < 0, outside);
        EXPECT_EQ(line.Values[s].front() < 0, outside);
        for (double v : line.Values[s])
            EXPECT_NE(v, NoValue);
    }
    stored_figures::Compare(SynthFiguresFile, "fixed-loop-outside", line.All(), 0.0);
}

// A coaxial pair 10 m apart, 1 m up, over 1000 ohm-m, 20 m, on 10 ohm-m, from 1e-8 Hz to 100 kHz:
// 1 - H/Hp falls as the frequency at low induction numbers, and at 1e-8 Hz lies below the smallest
// datum the engine stands behind, where the datum has no value (DipoleDatumFloor); from 1e-6 Hz up
// every datum has its amplitude and phase.
TEST(StoredResultsOfQeltSynth, AFrequencyDomainLineWithADatumBelowTheFloor)
{
    const std::vector<double> frequencies = {1e-8, 1e-6, 1e-5, 1e-2, 1e2, 1e4, 1e5};
    const SynthLine line =
        runSynth("--type 3 --size 10 --height 1 --channels 1e-8,1e-6,1e-5,1e-2,1e2,1e4,1e5 "
                 "--model 1000:20,10 --positions 0:10:10");
    const std::size_t n = frequencies.size();
    for (const std::vector<double> &v : line.Values) {
        ASSERT_EQ(v.size(), 2 * n);
        EXPECT_EQ(v[0], NoValue);
        EXPECT_EQ(v[n], NoValue);
        for (std::size_t k = 1; k < n; ++k) {
            EXPECT_NE(v[k], NoValue) << frequencies[k];
            EXPECT_NE(v[n + k], NoValue) << frequencies[k];
        }
        // The amplitude as the frequency from 1e-6 to 1e-5 Hz; taken down to 1e-8 Hz, below the floor.
        EXPECT_NEAR(v[2] / v[1], 10.0, 0.01);
        EXPECT_GT(v[1], DipoleDatumFloor);
        EXPECT_LT(v[1] * frequencies[0] / frequencies[1], DipoleDatumFloor);
    }
    stored_figures::Compare(SynthFiguresFile, "frequency-domain", line.All(), 0.0);
}

} // namespace
