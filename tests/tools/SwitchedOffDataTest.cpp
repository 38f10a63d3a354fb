// A datum switched off on the data chart is skipped by both engines: a corrupted phase, switched
// off, leaves each run exactly as the same line with that phase missing.
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace qelt;

namespace
{

// Horizontal coplanar loops 50 m apart over 100 ohm-m on 10 ohm-m at 20 m: five soundings.
struct FrequencyLine {
    LineState line;
    InversionSettings settings;
    MeshConstructorSettings mesh;
    ModelSection section;

    FrequencyLine()
    {
        std::ostringstream text;
        WriteSynthData(ParseSynthArguments(SynthWords("--type 0 --size 50 --channels 1000,4000,16000,64000 "
                                                      "--model 100:20,10 --positions 0:25:100")),
                       text);
        std::string why;
        DataReadEffects effects;
        EXPECT_TRUE(ReadDataText(text.str(), line, &why, &effects)) << why;
        settings.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        settings.IterationsNumber = 3;
        SetMeshDefaultsFromStations(line, mesh);
        EXPECT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    }
};

struct Outcome {
    InversionRunResult result;
    ararofdoubleM section;
};

Outcome run(FrequencyLine &f, bool pseudo2D)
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

} // namespace

TEST(SwitchedOffData, ACorruptedPhaseSwitchedOffIsFittedAsIfMissing)
{
    constexpr std::size_t Sounding = 2, Channel = 1;
    const struct Case {
        const char *what;
        bool pseudo2D;
        int switchedOff;       // the component switched off
        bool amplitudeMissing; // the line it must match misses the amplitude too
    } cases[] = {
        {"pseudo-2D, phase", true, 1, false},
        {"Born, phase", false, 1, false},
        // As before: pseudo-2D leaves out a channel whose amplitude is switched off.
        {"pseudo-2D, amplitude", true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FrequencyLine off, missing;
        // The datum switched off is corrupted (the phase a whole radian off, the amplitude ten
        // times too large); the other line misses it instead.
        double &value = off.line.Soundings[Sounding].Observed[c.switchedOff][Channel];
        value = c.switchedOff == 1 ? value + (value > 0 ? -1.0 : 1.0) : 10 * value;
        off.line.Soundings[Sounding].Enabled[c.switchedOff][Channel] = false;
        missing.line.Soundings[Sounding].Observed[1][Channel] = NoValue;
        if (c.amplitudeMissing)
            missing.line.Soundings[Sounding].Observed[0][Channel] = NoValue;
        const Outcome a = run(off, c.pseudo2D), b = run(missing, c.pseudo2D);
        EXPECT_GT(a.result.KeptIteration, 0);
        EXPECT_EQ(a.result.KeptIteration, b.result.KeptIteration);
        EXPECT_EQ(a.result.Misfit, b.result.Misfit);
        EXPECT_TRUE(a.section == b.section);
    }
}
