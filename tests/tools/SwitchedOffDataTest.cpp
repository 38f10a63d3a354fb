// A datum switched off, on the data chart or by a weight of 0 in the data file, is skipped by
// both engines: a corrupted value, switched off, leaves each run exactly as the same line with
// that value missing (the same kept iteration, misfit and section).
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <tuple>

using namespace qelt;

namespace
{

// Over 100 ohm-m on 10 ohm-m at 20 m, five soundings each: horizontal coplanar loops 50 m
// apart, central loops of 50 m, and receivers inside a fixed circular loop of 200 m.
const char *const FrequencySurvey =
    "--type 0 --size 50 --channels 1000,4000,16000,64000 --positions 0:25:100";
const char *const TimeSurvey =
    "--type 5 --size 50 --channels 1e-5,3e-5,1e-4,3e-4,1e-3,3e-3 --positions 0:25:100";
const char *const FixedLoopSurvey =
    "--type 7 --size 200 --offset 0 --channels 1e-4,3e-4,1e-3,3e-3 --pulse 0.01 --positions -50:25:50";
const char *const Ground = " --model 100:20,10";

std::string synthText(const char *survey)
{
    std::ostringstream text;
    WriteSynthData(ParseSynthArguments(SynthWords(std::string(survey) + Ground)), text);
    return text.str();
}

// text with one value of a sounding's data line (label "mod", "pha" or "dbdt") corrupted, and a
// weight line (label + "_w") that weighs it 0 and every other channel 1.
std::string withZeroWeight(const std::string &text, std::size_t sounding, std::size_t channel,
                           const std::string &label, double (*corrupt)(double))
{
    std::istringstream in(text);
    std::ostringstream out;
    int block = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        block += word == "pos";
        if (block != int(sounding) || word != label) {
            out << line << '\n';
            continue;
        }
        std::string weights = label + "_w";
        out << label;
        double v;
        for (std::size_t c = 0; words >> v; ++c) {
            char number[32];
            std::snprintf(number, sizeof number, " %.15g", c == channel ? corrupt(v) : v);
            out << number;
            weights += c == channel ? " 0" : " 1";
        }
        out << '\n' << weights << '\n';
    }
    return out.str();
}

struct TestLine {
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;

    explicit TestLine(const std::string &text)
    {
        std::string why;
        DataReadEffects effects;
        EXPECT_TRUE(ReadDataText(text, line, &why, &effects)) << why;
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        if (effects.FixedLoop)
            settings.StartModelSource = StartModelSource::Inversion1D;
        settings.IterationsNumber = 3;
        SetMeshDefaultsFromStations(line, mesh);
        EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    }
};

struct Outcome {
    InversionRunResult result;
    ararofdoubleM section;
};

Outcome run(TestLine &f, bool pseudo2D)
{
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.ExtraCells = f.mesh.ExtraCells;
    Outcome o;
    if (pseudo2D) {
        Pseudo2DInversion engine;
        o.result = RunPseudo2DOnSection(f.line, f.section, f.settings, engine, hooks);
    } else {
        born::BornWorkerPool pool;
        pool.StartBornWorkers(2);
        hooks.Pool = &pool;
        o.result = RunBornOnSection(f.line, f.section, f.settings, hooks);
    }
    EXPECT_FALSE(o.result.Refused || o.result.Failed) << o.result.Message;
    o.section = f.section.Values[0];
    return o;
}

// A phase a whole radian (in degrees) off, an amplitude or a time-domain value ten times too large.
double phaseOff(double degrees)
{
    return degrees > 0 ? degrees - 57.3 : degrees + 57.3;
}
double tenTimes(double v)
{
    return 10 * v;
}

} // namespace

TEST(SwitchedOffData, ACorruptedValueSwitchedOffIsFittedAsIfMissing)
{
    constexpr std::size_t Sounding = 2, Channel = 1;
    enum How { OnTheChart, WeightZeroInTheFile };
    const struct Case {
        const char *what;
        bool pseudo2D;
        const char *survey;
        How how;
        int component;     // the component switched off
        bool wholeChannel; // the line it must match misses the channel's amplitude and phase
    } cases[] = {
        {"pseudo-2D, phase, chart", true, FrequencySurvey, OnTheChart, 1, false},
        {"Born, phase, chart", false, FrequencySurvey, OnTheChart, 1, false},
        // As before: pseudo-2D leaves out a channel whose amplitude is switched off on the chart.
        {"pseudo-2D, amplitude, chart", true, FrequencySurvey, OnTheChart, 0, true},
        {"pseudo-2D, phase, file", true, FrequencySurvey, WeightZeroInTheFile, 1, false},
        {"Born, phase, file", false, FrequencySurvey, WeightZeroInTheFile, 1, false},
        {"pseudo-2D, amplitude, file", true, FrequencySurvey, WeightZeroInTheFile, 0, false},
        {"Born, amplitude, file", false, FrequencySurvey, WeightZeroInTheFile, 0, false},
        {"pseudo-2D, time domain, chart", true, TimeSurvey, OnTheChart, 0, false},
        {"Born, time domain, chart", false, TimeSurvey, OnTheChart, 0, false},
        {"pseudo-2D, time domain, file", true, TimeSurvey, WeightZeroInTheFile, 0, false},
        {"Born, time domain, file", false, TimeSurvey, WeightZeroInTheFile, 0, false},
        {"pseudo-2D, fixed loop, file", true, FixedLoopSurvey, WeightZeroInTheFile, 0, false},
        {"Born, fixed loop, file", false, FixedLoopSurvey, WeightZeroInTheFile, 0, false},
    };
    // The run of the line with the value missing depends on the survey, the engine and what is
    // missing, not on how the value was switched off: cases that differ only there compare with
    // one run of it, made once.
    std::map<std::tuple<const char *, bool, int, bool>, Outcome> missingRuns;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = synthText(c.survey);
        const bool timeDomain = c.survey != FrequencySurvey;
        auto corrupt = c.component == 1 ? phaseOff : tenTimes;
        std::string offText = text;
        if (c.how == WeightZeroInTheFile)
            offText = withZeroWeight(text, Sounding, Channel,
                                     timeDomain         ? "dbdt"
                                     : c.component == 1 ? "pha"
                                                        : "mod",
                                     corrupt);
        TestLine off(offText), missing(text);
        ASSERT_FALSE(HasFatalFailure());
        rxtx &o = off.line.Soundings[Sounding];
        if (c.how == OnTheChart) {
            // The phase in radians here.
            double &value = o.Observed[c.component][Channel];
            value = c.component == 1 ? value + (value > 0 ? -1.0 : 1.0) : corrupt(value);
            o.Enabled[c.component][Channel] = false;
        } else {
            // The file's value is corrupted and weighs 0.
            ASSERT_EQ(o.Weights[c.component][Channel], 0.0);
            ASSERT_NE(o.Observed[c.component][Channel],
                      missing.line.Soundings[Sounding].Observed[c.component][Channel]);
        }
        missing.line.Soundings[Sounding].Observed[c.component][Channel] = NoValue;
        if (c.wholeChannel)
            missing.line.Soundings[Sounding].Observed[1 - c.component][Channel] = NoValue;
        const Outcome a = run(off, c.pseudo2D);
        const auto key = std::make_tuple(c.survey, c.pseudo2D, c.component, c.wholeChannel);
        auto known = missingRuns.find(key);
        if (known == missingRuns.end())
            known = missingRuns.emplace(key, run(missing, c.pseudo2D)).first;
        const Outcome &b = known->second;
        EXPECT_GT(a.result.KeptIteration, 0);
        EXPECT_EQ(a.result.KeptIteration, b.result.KeptIteration);
        EXPECT_EQ(a.result.Misfit, b.result.Misfit);
        EXPECT_EQ(a.result.LeftOut, b.result.LeftOut);
        EXPECT_TRUE(a.section == b.section);
    }
}
