// The note on a mesh that ends above what a time-domain line's latest gates see. The depth it
// names is judged by the layered-earth engine (where the latest gate draws half its sensitivity),
// and the note is given where it is due (the mesh constructor's proposal for a small loop with
// late gates) and nowhere else: in the run's outcome of both engines and in qelt-invert's notes.
#include "InvertTool.h"
#include "LayeredEarthMisfit.h"
#include "SynthTool.h"
#include "common/LoopReference.h"
#include "core/Progress.h"
#include "inversion/BornWorkerPool.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace qelt;

namespace
{

std::string synthText(const std::string &arguments)
{
    std::ostringstream text;
    WriteSynthData(ParseSynthArguments(SynthWords(arguments)), text);
    return text.str();
}

LineState readLine(const std::string &text)
{
    LineState line;
    std::string why;
    EXPECT_TRUE(ReadDataText(text, line, &why)) << why;
    return line;
}

// The last gate's value of the first sounding.
double lastGateValue(const std::string &arguments)
{
    const LineState line = readLine(synthText(arguments));
    return line.Soundings.front().Observed[0].back();
}

class LastStatus final : public Progress
{
  public:
    std::string Text;
    void SetGauge(int) override {}
    void SetStatusText(const std::string &text) override { Text = text; }
    void Breathe() override {}
    bool StopRequested() const override { return false; }
};

// The small loop's line: an 8 m coincident loop with gates to 4 ms over a 10 ohm-m conductor from
// 20 to 50 m in 100 ohm-m; and a line whose proposed mesh reaches what its gates see: a 100 m
// central loop with gates to 4 ms over 100 ohm-m on 10 ohm-m at 40-80 m, on 300 ohm-m.
const std::string SmallLoopSurvey = "--type 4 --size 8 --channels 1e-5,3e-5,1e-4,3e-4,1e-3,2e-3,4e-3";
const std::string SmallLoopLine = SmallLoopSurvey + " --model 100:20,10:30,100 --positions 0:8:40";
const std::string LargeLoopLine = "--type 5 --size 100 --channels 1e-5,3e-5,1e-4,3e-4,1e-3,2e-3,4e-3 "
                                  "--pulse 0.01 --model 100:40,10:40,300 --positions 0:20:100";

// The frequency-domain line of a false layer: coaxial dipoles 50 m apart, 1 m high, 10 Hz-10 kHz
// over 50 ohm-m to 80 m on 3000 ohm-m; and one whose proposed mesh reaches what its lowest
// frequency sees: coplanar dipoles 50 m apart at 1-10 kHz over 100 ohm-m (low induction numbers,
// where they see about their spacing deep).
const std::string CoaxialLine =
    "--type 3 --size 50 --height 1 --channels 10,31.6228,100,316.228,1000,3162.28,10000 "
    "--model 50:80,3000 --positions 0:10:100";
const std::string CoplanarLine = "--type 0 --size 50 --height 1 --channels 1000,3162.28,10000 "
                                 "--model 100:30,30 --positions 0:10:100";

// The first sounding's datum q at the lowest channel (channel 0 in these lines), as amplitude
// and phase.
std::complex<double> firstDatum(const std::string &arguments)
{
    const LineState line = readLine(synthText(arguments));
    const rxtx &s = line.Soundings.front();
    return std::polar(s.Observed[0][0], s.Observed[1][0]);
}

// The note where it is due and nowhere else: in both engines' run outcomes (the status text ends
// with it) and in qelt-invert's notes, which builds the proposed mesh for a data file.
// A run of either engine over the data text's proposed mesh and its start model, as the window
// runs it after the mesh constructor's "Apply"; its status text in status.
void runOnProposedMesh(const std::string &text, bool pseudo2D, int iterations, LastStatus &status,
                       InversionRunResult &r)
{
    LineState l = readLine(text);
    MeshConstructorSettings mesh;
    SetMeshDefaultsFromStations(l, mesh);
    ModelSection section;
    std::string why;
    ASSERT_TRUE(ApplyAutomaticMesh(l, mesh, section, &why)) << why;
    InversionSettings settings;
    settings.IterationsNumber = iterations;
    InversionRunHooks hooks;
    hooks.Report = &status;
    hooks.ExtraCells = mesh.ExtraCells;
    born::BornWorkerPool pool;
    if (pseudo2D) {
        Pseudo2DInversion engine;
        r = RunPseudo2DOnSection(l, section, settings, engine, hooks);
    } else {
        pool.StartBornWorkers(2);
        hooks.Pool = &pool;
        r = RunBornOnSection(l, section, settings, hooks);
    }
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
}

void expectNoteInOutcomes(const std::string &text, const std::string &note, bool due, const std::string &file)
{
    for (bool pseudo2D : {true, false}) {
        SCOPED_TRACE(pseudo2D ? "pseudo-2D" : "Born");
        LastStatus status;
        InversionRunResult r;
        runOnProposedMesh(text, pseudo2D, 2, status, r);
        if (::testing::Test::HasFatalFailure())
            return;
        EXPECT_EQ(r.MeshNote, note);
        const bool ends = !note.empty() && status.Text.size() > note.size() &&
                          status.Text.compare(status.Text.size() - note.size(), note.size(), note) == 0;
        EXPECT_EQ(ends, due) << status.Text;
    }
    std::ofstream(file) << text;
    std::ostringstream out, err;
    ASSERT_EQ(RunInvert({file, "--engine", "pseudo2d", "--iterations", "1"}, out, err), 0) << err.str();
    if (due)
        EXPECT_NE(err.str().find(": note: " + note + "\n"), std::string::npos) << err.str();
    else
        EXPECT_EQ(err.str().find("The mesh ends at"), std::string::npos) << err.str();
}

} // namespace

TEST(MeshDepthNote, TheDepthNamedIsWhereTheLowestFrequencyDrawsHalfItsSensitivity)
{
    // Over a half-space, making the ground below the depth 2 % more resistive changes the lowest
    // frequency's datum about half as much as making the whole ground so (the real part of the
    // ratio of the changes): the coaxial pair at low and high induction numbers, the coplanar and
    // broadside pairs at low ones (their spacing's depth) and at a spacing of 3 skin depths.
    const struct Case {
        const char *survey;
        double rho;
    } cases[] = {
        {"--type 3 --size 50 --height 1 --channels 10,100", 50},
        {"--type 3 --size 100 --channels 30000,100000", 3},
        {"--type 0 --size 50 --height 1 --channels 10,100", 50},
        {"--type 2 --size 50 --channels 100,1000", 50},
        {"--type 0 --size 100 --height 10 --channels 1000,4000", 10},
        {"--type 2 --size 100 --height 10 --channels 1000,4000", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.survey);
        char model[32];
        std::snprintf(model, sizeof model, " --model %g", c.rho);
        const std::string survey = std::string(c.survey) + " --positions 0:10:40";
        const GatesReach r = LowestFrequencyReach(readLine(synthText(survey + model)));
        ASSERT_NE(r.Depth, NoValue);
        EXPECT_NEAR(r.ApparentResistivity, c.rho, 0.02 * c.rho);
        char below[96], all[48];
        std::snprintf(below, sizeof below, " --model %.17g:%.17g,%.17g", c.rho, r.Depth, 1.02 * c.rho);
        std::snprintf(all, sizeof all, " --model %.17g", 1.02 * c.rho);
        const std::complex<double> q = firstDatum(survey + model);
        const double share = ((firstDatum(survey + below) - q) / (firstDatum(survey + all) - q)).real();
        std::printf("%s: %.4g m at %.4g ohm-m, share %.3f\n", c.survey, r.Depth, r.ApparentResistivity,
                    share);
        EXPECT_NEAR(share, 0.5, 0.1);
    }
    // Time-domain lines have no frequencies.
    EXPECT_EQ(LowestFrequencyReach(readLine(synthText(SmallLoopLine))).Depth, NoValue);
}

TEST(MeshDepthNote, FrequencyDomainLinesAreNotedWhereTheirLowestFrequencySeesBelowTheMesh)
{
    QTemporaryDir dir;
    const struct Case {
        const char *what;
        std::string survey;
        bool due;
    } cases[] = {{"coaxial pair from 10 Hz", CoaxialLine, true},
                 {"coplanar pair from 1 kHz", CoplanarLine, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = synthText(c.survey);
        LineState line = readLine(text);
        MeshConstructorSettings mesh;
        SetMeshDefaultsFromStations(line, mesh);
        const double bottom = MaximalDepth(mesh.FirstThickness, mesh.IncrementalFactor, mesh.LayerCount);
        const GatesReach reach = LowestFrequencyReach(line);
        std::printf("%s: proposed mesh %.4g m, the lowest frequency (%g Hz) at %.3g ohm-m reaches %.4g m\n",
                    c.what, bottom, reach.Time, reach.ApparentResistivity, reach.Depth);
        const std::string note = ShallowMeshNote(line, bottom);
        EXPECT_EQ(note.empty(), !c.due) << note;
        if (c.due) {
            EXPECT_NE(note.find("ends at " + std::to_string(static_cast<int>(bottom))), std::string::npos)
                << note;
            EXPECT_NE(note.find("datum at 10 Hz"), std::string::npos) << note;
            EXPECT_EQ(ShallowMeshNote(line, reach.Depth), "");
        }
        expectNoteInOutcomes(text, note, c.due,
                             dir.filePath(c.due ? "coaxial.t2d" : "coplanar.t2d").toStdString());
    }
}

TEST(MeshDepthNote, TheDepthNamedIsWhereTheLatestGateDrawsHalfItsSensitivity)
{
    // Over a half-space, making the ground below the depth 2 % more resistive changes the latest
    // gate's value half as much as making the whole ground so.
    const struct Case {
        const char *survey;
        double rho;
    } cases[] = {
        {"--type 4 --size 8 --channels 1e-4,1e-3,4e-3", 100},
        {"--type 5 --size 50 --channels 1e-5,1e-4,1e-3", 30},
        {"--type 5 --size 100 --channels 1e-5,1e-4,1e-2 --pulse 0.2", 3},
        {"--type 7 --size 200 --offset 0 --channels 1e-4,1e-3,3e-3 --pulse 0.01", 300},
        {"--type 5 --size 50 --channels 1e-4,1e-3 --bfield", 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.survey);
        char model[32];
        std::snprintf(model, sizeof model, " --model %g", c.rho);
        const std::string survey = std::string(c.survey) + " --positions 0:10:40";
        const GatesReach r = LatestGatesReach(readLine(synthText(survey + model)));
        ASSERT_NE(r.Depth, NoValue);
        EXPECT_NEAR(r.ApparentResistivity, c.rho, 0.02 * c.rho);
        char below[96], all[48];
        std::snprintf(below, sizeof below, " --model %.17g:%.17g,%.17g", c.rho, r.Depth, 1.02 * c.rho);
        std::snprintf(all, sizeof all, " --model %.17g", 1.02 * c.rho);
        const double v = lastGateValue(survey + model);
        const double share = (lastGateValue(survey + below) - v) / (lastGateValue(survey + all) - v);
        EXPECT_NEAR(share, 0.5, 0.03);
    }
    // Frequency-domain lines have no gates.
    EXPECT_EQ(LatestGatesReach(readLine(synthText("--type 0 --size 50 --channels 1000,4000 --model 100 "
                                                  "--positions 0:10:40")))
                  .Depth,
              NoValue);
}

TEST(MeshDepthNote, ShownWhereTheProposedMeshEndsAboveWhatTheGatesSee)
{
    QTemporaryDir dir;
    const struct Case {
        const char *what;
        std::string survey;
        bool due;
    } cases[] = {{"8 m loop, gates to 4 ms", SmallLoopLine, true},
                 {"100 m loop, gates to 4 ms", LargeLoopLine, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = synthText(c.survey);
        LineState line = readLine(text);
        MeshConstructorSettings mesh;
        SetMeshDefaultsFromStations(line, mesh);
        const double bottom = MaximalDepth(mesh.FirstThickness, mesh.IncrementalFactor, mesh.LayerCount);
        const GatesReach reach = LatestGatesReach(line);
        std::printf("%s: proposed mesh %.4g m, the latest gate (%g s) at %.3g ohm-m reaches %.4g m\n", c.what,
                    bottom, reach.Time, reach.ApparentResistivity, reach.Depth);
        const std::string note = ShallowMeshNote(line, bottom);
        EXPECT_EQ(note.empty(), !c.due) << note;
        if (c.due) {
            EXPECT_NEAR(bottom, 23.8, 0.05); // 1.75 times the loop, from 15 layers of at least 0.5 m
            EXPECT_NE(note.find("ends at 23.8 m"), std::string::npos) << note;
            EXPECT_NE(note.find("gate at 4 ms"), std::string::npos) << note;
            // A mesh that reaches the depth gets no note.
            EXPECT_EQ(ShallowMeshNote(line, reach.Depth), "");
        }

        // Both engines' outcome ends with the note, and qelt-invert, which builds the proposed
        // mesh for a data file, notes it.
        expectNoteInOutcomes(text, note, c.due, dir.filePath(c.due ? "small.t2d" : "large.t2d").toStdString());
    }
}

// The outcome joins its notes as sentences: the depth note ends in a full stop, and the note on
// values left out inside a turn-off ramp follows it after a blank ("before trusting it.. 6
// observed values" before).
TEST(MeshDepthNote, TheOutcomeJoinsItsNotesAsSentences)
{
    // The 8 m loop's line with a 20 us ramp: its values at 10 us lie inside it.
    std::string text = synthText(SmallLoopLine);
    std::size_t line4 = 0;
    for (int k = 1; k < 4; ++k)
        line4 = text.find('\n', line4) + 1;
    text.replace(line4, text.find('\n', line4) - line4, "0.01 2e-5");
    LineState line = readLine(text);
    MeshConstructorSettings mesh;
    SetMeshDefaultsFromStations(line, mesh);
    ModelSection section;
    std::string why;
    ASSERT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
    InversionSettings settings;
    settings.IterationsNumber = 1;
    LastStatus status;
    InversionRunHooks hooks;
    hooks.Report = &status;
    hooks.ExtraCells = mesh.ExtraCells;
    Pseudo2DInversion engine;
    const InversionRunResult r = RunPseudo2DOnSection(line, section, settings, engine, hooks);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    ASSERT_EQ(r.MeshNote.back(), '.') << r.MeshNote;
    ASSERT_EQ(r.UncomputedNote.rfind("6 observed values left out", 0), 0u) << r.UncomputedNote;
    EXPECT_NE(status.Text.find(r.MeshNote + " " + r.UncomputedNote), std::string::npos) << status.Text;
    EXPECT_EQ(status.Text.find(".."), std::string::npos) << status.Text;
    EXPECT_NE(status.Text.find(". " + r.MeshNote), std::string::npos) << status.Text;
}

TEST(MeshDepthNote, TheNotedLineFitsOnceItsMeshReachesTheDepthNamed)
{
    // The 8 m loop's line on the proposed mesh (23.8 m) and on one whose factor takes its 15
    // layers to 164 m, past the 137 m the note names: pseudo-2D's fit, judged by the layered-earth
    // engine on the kept section's columns.
    const std::string text = synthText(SmallLoopLine);
    double misfits[2];
    for (int deep = 0; deep < 2; ++deep) {
        LineState line = readLine(text);
        MeshConstructorSettings mesh;
        SetMeshDefaultsFromStations(line, mesh);
        if (deep)
            mesh.IncrementalFactor = 1.38;
        ModelSection section;
        std::string why;
        ASSERT_TRUE(ApplyAutomaticMesh(line, mesh, section, &why)) << why;
        EXPECT_EQ(ShallowMeshNote(line, section.ZNodes.back()).empty(), deep == 1);
        InversionSettings settings;
        settings.IterationsNumber = 10;
        NoProgress progress;
        InversionRunHooks hooks;
        hooks.Report = &progress;
        hooks.ExtraCells = mesh.ExtraCells;
        Pseudo2DInversion engine;
        const InversionRunResult r = RunPseudo2DOnSection(line, section, settings, engine, hooks);
        ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
        misfits[deep] = LayeredEarthMisfit(line, section, SmallLoopSurvey);
        std::printf("mesh to %.1f m: layered-earth misfit %.3f, conductor's top under 16 m at %.1f m\n",
                    section.ZNodes.back(), misfits[deep], ConductorTopUnder(section, 16));
    }
    EXPECT_GT(misfits[0], 0.2);
    EXPECT_LT(misfits[1], 0.05);
}

// Every kind of note ends the outcome with a full stop, in the window (the run's status text) and
// in qelt-invert (each note line): the mesh's and the values left out inside a turn-off ramp (the
// 8 m loop with a 20 us ramp), values fitted with a widened error (a 100 m loop's late gates
// behind a 1 ms pulse, where the switch-off and switch-on cancel), and a zero on the log scale.
TEST(MeshDepthNote, EveryNoteEndsTheOutcomeWithAFullStop)
{
    QTemporaryDir dir;
    std::string ramped = synthText(SmallLoopLine);
    std::size_t line4 = 0;
    for (int k = 1; k < 4; ++k)
        line4 = ramped.find('\n', line4) + 1;
    ramped.replace(line4, ramped.find('\n', line4) - line4, "0.01 2e-5");
    // The late gates qelt-synth writes as "*" (1 and 2 s) take the closed form's values here.
    std::string cancelling = synthText("--type 5 --size 100 --channels 1e-4,1e-3,1e-2,0.1,1,2 --pulse 1e-3 "
                                       "--ramp 1e-5 --model 100 --positions 0:50:200");
    namespace lr = qelt::test::loopref;
    const lr::HalfspaceLoop ref(100, lr::Loop::Circle(50), lr::Receiver::At(0, 0));
    for (std::size_t at, k = 0; (at = cancelling.find('*')) != std::string::npos; ++k) {
        char value[32];
        std::snprintf(value, sizeof value, "%.12g",
                      lr::GateValue(ref, {1e-3, 1e-5}, lr::Data::DBdt, k % 2 ? 2.0 : 1.0).V * 1e6);
        cancelling.replace(at, 1, value);
    }
    std::string zero = synthText(LargeLoopLine);
    const std::size_t dbdt = zero.find("dbdt ") + 5;
    zero.replace(dbdt, zero.find(' ', dbdt) - dbdt, "0");
    const struct Case {
        const char *what;
        std::string text;
        const char *note; // a note the case must give
    } cases[] = {{"ramped small loop", ramped, "inside a coincident loop's turn-off ramp"},
                 {"cancelling late gates", cancelling, "fitted with a widened error"},
                 {"a zero", zero, "a zero on a logarithmic data scale"}};
    for (const Case &c : cases)
        for (bool pseudo2D : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (pseudo2D ? ", pseudo-2D" : ", Born"));
            LastStatus status;
            InversionRunResult r;
            runOnProposedMesh(c.text, pseudo2D, 1, status, r);
            if (::testing::Test::HasFatalFailure())
                return;
            const bool noted = !r.MeshNote.empty() || !r.UncomputedNote.empty() || !r.WidenedNote.empty() ||
                               !r.EngineLeftOutNote.empty();
            if (noted) {
                ASSERT_FALSE(status.Text.empty());
                EXPECT_EQ(status.Text.back(), '.') << status.Text;
                EXPECT_EQ(status.Text.find(".."), std::string::npos) << status.Text;
            }

            const std::string file = dir.filePath("line.t2d").toStdString();
            std::ofstream(file) << c.text;
            std::ostringstream out, err;
            ASSERT_EQ(
                RunInvert({file, "--engine", pseudo2D ? "pseudo2d" : "born", "--iterations", "1"}, out, err),
                0)
                << err.str();
            EXPECT_NE(err.str().find(c.note), std::string::npos) << err.str();
            std::istringstream lines(err.str());
            int notes = 0;
            for (std::string n; std::getline(lines, n);)
                if (n.find(": note: ") != std::string::npos) {
                    ++notes;
                    EXPECT_EQ(n.back(), '.') << n;
                }
            EXPECT_GT(notes, 0);
        }
}
