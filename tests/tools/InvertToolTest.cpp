// qelt-invert: argument and input errors, both engines on small synthetic lines, the output
// lines, and the files it writes (the layered columns recomputed by qelt-synth).
#include "InvertTool.h"
#include "SynthTool.h"
#include "common/LoopReference.h"
#include "common/RunOutcome.h"
#include "core/Progress.h"
#include "inversion/Pseudo2DInversion.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"
#include "linefiles/ProjectFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <tuple>

namespace
{

struct ToolRun {
    int status;
    std::string out, err;
};

std::vector<std::string> words(const std::string &line)
{
    std::istringstream in(line);
    std::vector<std::string> v;
    for (std::string w; in >> w;)
        v.push_back(w);
    return v;
}

ToolRun invert(const std::string &line)
{
    std::ostringstream out, err;
    const int status = RunInvert(words(line), out, err);
    return {status, out.str(), err.str()};
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}

std::string readAll(const std::string &file)
{
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The misfits of a qelt-invert log's iteration lines, in order, and its last line.
struct InvertLog {
    std::vector<double> misfits;
    std::string last;
};

InvertLog readLog(const std::string &out)
{
    static const std::regex iter(R"(iter (\d+) misfit ([0-9.eE+-]+) seconds .*)");
    InvertLog log;
    for (const std::string &l : lines(out)) {
        std::smatch m;
        if (std::regex_match(l, m, iter))
            log.misfits.push_back(std::stod(m[2]));
        else
            log.last = l;
    }
    return log;
}

struct InvertToolTest : ::testing::Test {
    QTemporaryDir dir;
    std::string path(const char *name) const { return dir.filePath(name).toStdString(); }

    // A short central-loop line of 6 soundings over 100 ohm-m on 10 ohm-m at 40 m.
    std::string makeLine()
    {
        const std::string file = path("line.t2d");
        std::ostringstream out, err;
        const int status = RunSynth(words("--type 5 --size 100 --channels 2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3 "
                                          "--pulse 0.01 --model 100:40,10 --positions 0:40:200 --out " +
                                          file),
                                    out, err);
        EXPECT_EQ(status, 0) << err.str();
        return file;
    }

    // A qelt-synth line (its arguments) as a project named name: the automatic mesh and its
    // start model, the program's settings, and then edit.
    std::string projectOf(const std::string &survey, const char *name,
                          const std::function<void(qelt::ProjectData &)> &edit)
    {
        const std::string data = path("data.t2d");
        std::ostringstream so, se;
        EXPECT_EQ(RunSynth(words(survey + " --out " + data), so, se), 0) << se.str();
        return projectFromData(data, name, edit);
    }

    // A data file as a project named name, made as projectOf makes it.
    std::string projectFromData(const std::string &data, const char *name,
                                const std::function<void(qelt::ProjectData &)> &edit)
    {
        using namespace qelt;
        const std::string project = path(name);
        ProjectData p;
        std::string why;
        EXPECT_TRUE(ReadDataFile(data, p.Line, &why)) << why;
        SetMeshDefaultsFromStations(p.Line, p.Mesh);
        ModelSection section;
        EXPECT_TRUE(ApplyAutomaticMesh(p.Line, p.Mesh, section, &why)) << why;
        p.Line.ModelValues = section.Values[0];
        edit(p);
        EXPECT_TRUE(SaveProjectFile(QString::fromStdString(project), p, &why)) << why;
        return project;
    }
};

} // namespace

TEST_F(InvertToolTest, BadArgumentsAndUnreadableInputExitWithTwo)
{
    const std::string data = makeLine();
    const std::string cases[] = {
        "",                                              // nothing
        data,                                            // no engine
        data + " --engine simplex",                      // unknown engine
        data + " --engine born --iterations 0",          // iterations
        data + " --engine born --iterations x",          // iterations
        data + " --engine born --start middle",          // start model
        data + " --engine born --threads 0",             // threads
        data + " --engine born --engine pseudo2d",       // twice
        data + " --engine born --out",                   // missing value
        data + " --engine born --colour red",            // unknown
        data + " " + data + " --engine born",            // two inputs
        path("missing.t2d") + " --engine born",          // unreadable
        dir.path().toStdString() + " --engine pseudo2d", // a folder
    };
    for (const std::string &c : cases) {
        const ToolRun r = invert(c);
        EXPECT_EQ(r.status, 2) << c;
        EXPECT_TRUE(r.out.empty()) << c;
        EXPECT_EQ(lines(r.err).size(), 1u) << c << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qelt-invert: ", 0), 0u) << r.err;
    }
    // A file that is neither a project nor a data file.
    std::ofstream(path("junk.t2d")) << "this is not a data file\n";
    const ToolRun junk = invert(path("junk.t2d") + " --engine born");
    EXPECT_EQ(junk.status, 2);
    EXPECT_EQ(lines(junk.err).size(), 1u);
    // A damaged number in a header line was skipped and the next took its place (every gate one
    // further, the pulse the ramp's value): the file is refused naming the line and the token.
    const std::string text = readAll(data);
    for (const auto &[from, to, says] :
         {std::tuple{"\n 1.00000000000000E-0002 ", "\nNaN ", "Line 5: \"NaN\""},
          {"\n 2.00000000000000E-0005 ", "\n 2e-5s ", "Line 4: \"2e-5s\""}}) {
        std::string damaged = text;
        ASSERT_NE(damaged.find(from), std::string::npos) << from;
        damaged.replace(damaged.find(from), std::strlen(from), to);
        std::ofstream(path("damaged.t2d")) << damaged;
        const ToolRun r = invert(path("damaged.t2d") + " --engine born");
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(std::string(says) + " is no finite number"), std::string::npos) << r.err;
    }
    // A project with an infinite datum is refused with the project reader's reason.
    const ToolRun inf = invert(QELT_SOURCE_DIR "/fuzz/corpus/project/refused-observed-inf --engine born");
    EXPECT_EQ(inf.status, 2);
    EXPECT_EQ(lines(inf.err).size(), 1u);
    EXPECT_NE(inf.err.find("the observed value Inf of channel 3 is not a usable number"), std::string::npos)
        << inf.err;
}

TEST_F(InvertToolTest, ARefusedRunExitsWithOne)
{
    // One sounding: nothing for the pseudo-2D links to tie.
    std::ostringstream out, err;
    ASSERT_EQ(
        RunSynth(words("--type 5 --size 100 --channels 1e-4,1e-3 --model 100 --positions 0:10:0 --out " +
                       path("one.t2d")),
                 out, err),
        0);
    const ToolRun r = invert(path("one.t2d") + " --engine pseudo2d");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
}

TEST_F(InvertToolTest, ALineWithNothingToFitIsRefusedBeforeAnyIteration)
{
    // Pseudo-2D took the start half-space for a perfect fit of a line of zeros ("misfit 0", exit
    // 0); Born ran 18 s to cells at the resistivity limits. So did a line whose only value other
    // than zero has weight 0 or is switched off (Born 9 s to misfit 12.1), and a line whose
    // amplitudes are all below 0. Either engine refuses such a line and says why, on a
    // time-domain line (a fixed loop) and a frequency-domain one.
    using namespace qelt;
    const std::string surveys[] = {
        "--type 7 --size 200 --offset 0 --channels 1e-5,1e-4,1e-3 --model 100:30,300 --positions -50:80:510",
        "--type 3 --size 20 --channels 1000,8000,64000 --model 200:15,20 --positions 0:20:200"};
    // Every value zero but sounding 3's second one of the first component, then its case.
    auto zerosBut = [](ProjectData &p, const std::function<void(rxtx &)> &keep) {
        rxtx &s = p.Line.Soundings.at(2);
        const double kept = s.Observed[0][1];
        for (rxtx &t : p.Line.Soundings)
            for (arofdoubleM &values : t.Observed)
                std::fill(values.begin(), values.end(), 0.0);
        s.Observed[0][1] = kept;
        keep(s);
    };
    const struct {
        const char *what;
        std::function<void(ProjectData &)> edit;
        bool frequencyOnly;
    } cases[] = {
        {"all zero", [&](ProjectData &p) { zerosBut(p, [](rxtx &s) { s.Observed[0][1] = 0.0; }); }, false},
        {"the one other value of weight 0",
         [&](ProjectData &p) { zerosBut(p, [](rxtx &s) { s.Weights[0][1] = 0.0; }); }, false},
        {"the one other value switched off",
         [&](ProjectData &p) { zerosBut(p, [](rxtx &s) { s.Enabled[0][1] = false; }); }, false},
        {"amplitudes below 0",
         [](ProjectData &p) {
             for (rxtx &s : p.Line.Soundings)
                 for (double &v : s.Observed[0])
                     v = -v;
         },
         true},
    };
    for (const std::string &survey : surveys)
        for (const auto &c : cases) {
            if (c.frequencyOnly && survey.find("--type 7") != std::string::npos)
                continue; // time-domain values of either sign are data
            const std::string project = projectOf(survey, "nothing.t2d", c.edit);
            for (const char *engine : {"pseudo2d", "born"}) {
                SCOPED_TRACE(survey + " --engine " + engine + ": " + c.what);
                const ToolRun r = invert(project + " --engine " + engine);
                EXPECT_EQ(r.status, 1) << r.out;
                EXPECT_TRUE(r.out.empty()) << "no iteration is run:\n" << r.out;
                EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
                EXPECT_NE(r.err.find("no observed value other than zero"), std::string::npos) << r.err;
                EXPECT_NE(r.err.find("nothing to invert"), std::string::npos) << r.err;
            }
        }
}

TEST_F(InvertToolTest, AValueTheEnginesCannotFitIsLeftOutAsAMissingOneAndCounted)
{
    // An amplitude below 0 (qelt-synth --noise 0.5 writes such) stopped Born at its start model
    // (log of a negative number: misfit 0.259 where the line reaches 0.05), while pseudo-2D fitted
    // its magnitude. A zero under the logarithm of time-domain data, pseudo-2D left out without a
    // word while Born scored it as ln|calculated| (misfit 9.2, start model kept). Both engines now
    // leave such a value out, as a missing one: the run is the run of the line without it, and a
    // note says how many values it left out.
    const struct {
        const char *survey;
        const char *label;                       // of the data lines to change
        std::vector<std::pair<int, int>> values; // (data line from 1, value from 1)
        const char *change;
        int leftOut;
    } cases[] = {
        {"--type 0 --size 50 --height 1 --channels 10,30,100,300,1000,3000,10000 --model 100:30,10:40,300 "
         "--positions 0:20:300",
         "mod",
         {{6, 3}},
         "negate",
         1},
        {"--type 5 --size 100 --channels 2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3 --pulse 0.01 --model 100:40,10 "
         "--positions 0:40:240",
         "dbdt",
         {{2, 7}, {4, 7}, {5, 6}},
         "zero",
         3},
    };
    for (const auto &c : cases) {
        const std::string clean = path("clean.t2d");
        std::ostringstream so, se;
        ASSERT_EQ(RunSynth(words(std::string(c.survey) + " --out " + clean), so, se), 0) << se.str();
        // The line with the values changed, and with them missing (a word that is no number).
        std::string changed, missing;
        int dataLine = 0;
        for (const std::string &l : lines(readAll(clean))) {
            std::vector<std::string> w = words(l), gone = w;
            if (!w.empty() && w[0] == c.label) {
                ++dataLine;
                for (const auto &[at, value] : c.values)
                    if (at == dataLine) {
                        std::string &v = w.at(std::size_t(value));
                        v = std::string(c.change) == "zero" ? "0" : "-" + v;
                        gone.at(std::size_t(value)) = "x";
                    }
            }
            for (const auto &[out, ws] : {std::pair{&changed, &w}, std::pair{&missing, &gone}}) {
                for (std::size_t k = 0; k < ws->size(); ++k)
                    *out += (k ? " " : "") + (*ws)[k];
                *out += "\n";
            }
        }
        const std::string bad = path("bad.t2d"), without = path("without.t2d");
        std::ofstream(bad) << changed;
        std::ofstream(without) << missing;
        for (const char *engine : {"pseudo2d", "born"}) {
            SCOPED_TRACE(std::string(c.survey) + " --engine " + engine);
            const ToolRun r = invert(bad + " --engine " + engine + " --threads 2");
            const ToolRun m = invert(without + " --engine " + engine + " --threads 2");
            ASSERT_EQ(r.status, 0) << r.err;
            ASSERT_EQ(m.status, 0) << m.err;
            // A note on standard error, naming the file; the line without them gets none.
            const std::string note =
                "qelt-invert: " + bad + ": note: " + std::to_string(c.leftOut) +
                (c.leftOut == 1 ? " observed value left out: " : " observed values left out: ");
            const std::vector<std::string> said = lines(r.err);
            EXPECT_EQ(std::count_if(said.begin(), said.end(),
                                    [&](const std::string &l) { return l.rfind(note, 0) == 0; }),
                      1)
                << r.err;
            EXPECT_EQ(m.err.find(" left out: "), std::string::npos) << m.err;
            const InvertLog got = readLog(r.out), want = readLog(m.out);
            EXPECT_EQ(got.misfits, want.misfits) << r.out << "against\n" << m.out;
            EXPECT_EQ(got.last, want.last);
            EXPECT_LT(*std::min_element(got.misfits.begin(), got.misfits.end()), 0.1) << r.out;
        }
    }
}

TEST_F(InvertToolTest, BothEnginesReportEveryIterationAndWriteTheirFiles)
{
    const std::string data = makeLine();
    const std::regex iter(R"(iter (\d+) misfit ([0-9.eE+-]+) seconds ([0-9.]+))");
    const std::regex last(R"(((done|stopped) misfit [0-9.eE+-]+(: .+)?(; layered columns [0-9.eE+-]+)?))");
    for (const char *engine : {"pseudo2d", "born"}) {
        SCOPED_TRACE(engine);
        const std::string cols = path("cols.txt"), model = path("model.mod2d"), project = path("out.t2d");
        const std::string n = std::string(engine) == "born" ? "1" : "2";
        const ToolRun r =
            invert(data + " --engine " + engine + " --iterations " + n + " --threads 2 --columns " + cols +
                   " --out " + model + " --project " + project);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_GE(out.size(), 2u) << r.out;
        for (std::size_t k = 0; k + 1 < out.size(); ++k) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(out[k], m, iter)) << out[k];
            EXPECT_EQ(std::stoi(m[1]), int(k) + 1);
            EXPECT_GT(std::stod(m[2]), 0.0);
        }
        EXPECT_TRUE(std::regex_match(out.back(), last)) << out.back();

        // One column per sounding that qelt-synth takes as its model.
        const std::vector<std::string> columns = lines(readAll(cols));
        ASSERT_EQ(columns.size(), 6u);
        for (const std::string &c : columns) {
            const std::vector<std::string> w = words(c);
            ASSERT_EQ(w.size(), 2u) << c;
            std::ostringstream so, se;
            EXPECT_EQ(RunSynth(words("--type 5 --size 100 --channels 1e-4 --model " + w[1] + " --positions " +
                                     w[0] + ":1:" + w[0]),
                               so, se),
                      0)
                << c << ": " << se.str();
        }
        EXPECT_NE(readAll(model).find("paramnumb"), std::string::npos);
        // The saved project inverts again with its own mesh and the result as the start model.
        const ToolRun again = invert(project + " --engine pseudo2d --iterations 1 --start current");
        EXPECT_EQ(again.status, 0) << again.err;
    }
}

namespace
{

// Soundings of a qelt-synth text by position: amplitudes, then phases in degrees, or the
// time-domain values.
std::map<double, std::vector<double>> synthSoundings(const std::string &text)
{
    std::map<double, std::vector<double>> s;
    std::vector<double> *current = nullptr;
    for (const std::string &line : lines(text)) {
        const std::vector<std::string> w = words(line);
        if (w.size() == 2 && w[0] == "pos")
            current = &s[std::stod(w[1])];
        else if (current && !w.empty() && (w[0] == "mod" || w[0] == "pha" || w[0] == "dbdt"))
            for (std::size_t k = 1; k < w.size(); ++k)
                current->push_back(std::stod(w[k]));
    }
    return s;
}

// The layered columns a run wrote (--columns: "position model" lines) recomputed by qelt-synth
// with the line's arguments but --model and --positions (common), against the observed values:
// the RMS of the log amplitude ratios and, where phases follow the amplitudes (frequency-domain
// lines), of the phase differences in radians modulo pi. count: the values compared.
double ColumnsMisfit(const std::string &columnsText, const std::map<double, std::vector<double>> &observed,
                     const std::string &common, bool phases, int *count = nullptr)
{
    double sum = 0;
    int n = 0;
    for (const std::string &line : lines(columnsText)) {
        const std::vector<std::string> w = words(line);
        if (w.size() != 2) {
            ADD_FAILURE() << "not a column: " << line;
            return NAN;
        }
        std::ostringstream out, err;
        if (RunSynth(words(common + " --model " + w[1] + " --positions " + w[0] + ":1:" + w[0]), out, err) !=
            0) {
            ADD_FAILURE() << err.str();
            return NAN;
        }
        const std::vector<double> calc = synthSoundings(out.str()).begin()->second;
        const std::vector<double> &obs = observed.at(std::stod(w[0]));
        if (calc.size() != obs.size()) {
            ADD_FAILURE() << "recomputed " << calc.size() << " values where the line has " << obs.size();
            return NAN;
        }
        const std::size_t amplitudes = phases ? obs.size() / 2 : obs.size();
        for (std::size_t k = 0; k < obs.size(); ++k) {
            const double d = k < amplitudes ? std::log(calc[k] / obs[k])
                                            : std::remainder((calc[k] - obs[k]) * M_PI / 180, M_PI);
            sum += d * d;
            ++n;
        }
    }
    if (count)
        *count = n;
    return n > 0 ? std::sqrt(sum / n) : NAN;
}

} // namespace

TEST_F(InvertToolTest, CoaxialTwoLayerLinesFitWithBothEngines)
{
    // Resistive over conductive ground. Over a half-space the coaxial response has no term linear
    // in frequency, so its low-frequency phase is what says whether the conductor lies below or
    // above: wrapped channel by channel, the phase residuals from a half-space start led both
    // engines to the model upside down (true misfits 0.71 to 0.76 on these lines).
    const char *channels = " --channels 1000,2000,4000,8000,16000,32000,64000";
    // At 1 m the pseudo-2D run's second full step from its 100 ohm-m start overshoots (misfit
    // 0.48 to 0.71); the step control shortens it (EveryRunGoesOnWhileItImprovesAndEndsOnItsBest).
    const struct Line {
        std::string common, model;
    } cases[] = {
        {std::string("--type 3 --size 20 --height 0") + channels, "200:15,20"},
        {std::string("--type 3 --size 30 --height 0.5") + channels, "300:20,30"},
        {std::string("--type 3 --size 20 --height 1") + channels, "200:15,20"},
    };
    for (const Line &c : cases) {
        const std::string data = path("coaxial.t2d");
        std::ostringstream so, se;
        ASSERT_EQ(
            RunSynth(words(c.common + " --model " + c.model + " --positions 0:20:200 --out " + data), so, se),
            0)
            << se.str();
        const auto observed = synthSoundings(readAll(data));
        for (const char *engine : {"pseudo2d", "born"}) {
            SCOPED_TRACE(c.common + " --model " + c.model + " --engine " + engine);
            const std::string cols = path("coaxial.cols");
            const ToolRun r =
                invert(data + " --engine " + engine + " --iterations 12 --threads 2 --columns " + cols);
            ASSERT_EQ(r.status, 0) << r.err;
            // Every layered column recomputed by qelt-synth against the data: RMS of the log
            // amplitude ratios and of the phase differences (radians, modulo pi).
            int n = 0;
            const double misfit = ColumnsMisfit(readAll(cols), observed, c.common, true, &n);
            ASSERT_EQ(n, 11 * 14);
            std::printf("coaxial %s, %s: layered-earth misfit %.4f; %s", c.model.c_str(), engine, misfit,
                        lines(r.out).back().c_str());
            std::printf("\n");
            EXPECT_LT(misfit, 0.05);
        }
    }
}

TEST_F(InvertToolTest, ACentralLoopLineHighAboveTheGroundFitsWithBothEngines)
{
    // The loop 100 m up. qelt-synth wrote the same data for every height and pseudo-2D fitted
    // them on the ground, while Born put the loop at its height and kept its start model
    // (misfit 2.6). Now every engine computes the loop where it is: the runs are judged by the
    // layered columns they end with, recomputed by qelt-synth at 100 m. Born from the half-space
    // start fits its own forward as closely but drifts from the layered earth (its columns fit to
    // about 0.3, see docs/manual.md), so that run is judged by its forward alone.
    auto arguments = [](const char *height) {
        return std::string("--type 5 --size 100 --height ") + height +
               " --channels 1e-5,2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3,4e-3 --pulse 0.01";
    };
    const std::string common = arguments("100"), data = path("raised.t2d"), ground = path("ground.t2d");
    for (const auto &[file, height] : {std::pair{data, "100"}, std::pair{ground, "0"}}) {
        std::ostringstream so, se;
        ASSERT_EQ(RunSynth(words(arguments(height) + " --model 100:30,10:40,300 --positions 0:20:300 --out " +
                                 file),
                           so, se),
                  0)
            << se.str();
    }
    const auto observed = synthSoundings(readAll(data));
    EXPECT_GT(synthSoundings(readAll(ground)).at(0).at(0), 10 * observed.at(0).at(0))
        << "the first gate on the ground is far above the raised loop's";

    const std::regex last(R"((done|stopped) misfit ([0-9.eE+-]+).*)");
    const struct Run {
        const char *engine, *start;
        double misfit, layered; // bounds (no layered bound: NaN)
    } runs[] = {
        {"pseudo2d", "app", 0.05, 0.05},
        {"born", "1d", 0.05, 0.05},
        {"born", "app", 0.1, NAN},
    };
    for (const Run &run : runs) {
        SCOPED_TRACE(std::string(run.engine) + " --start " + run.start);
        const std::string cols = path("raised.cols");
        const ToolRun r = invert(data + " --engine " + run.engine + " --start " + run.start +
                                 " --threads 2 --columns " + cols);
        ASSERT_EQ(r.status, 0) << r.err;
        std::smatch m;
        const std::string end = lines(r.out).back();
        ASSERT_TRUE(std::regex_match(end, m, last)) << r.out;
        EXPECT_LT(std::stod(m[2]), run.misfit) << r.out;
        EXPECT_EQ(end.find("start model"), std::string::npos) << r.out;

        int n = 0;
        const double layered = ColumnsMisfit(readAll(cols), observed, common, false, &n);
        ASSERT_EQ(n, 16 * 9);
        std::printf("loop 100 m up, %s from %s: layered-earth misfit %.4f; %s\n", run.engine, run.start,
                    layered, end.c_str());
        if (!std::isnan(run.layered)) {
            EXPECT_LT(layered, run.layered);
        }
    }
}

TEST_F(InvertToolTest, EveryRunGoesOnWhileItImprovesAndEndsOnItsBest)
{
    // Asked for 12 iterations, a run stops early only once an iteration gains less than 1 % on
    // the one before, and it ends within 1 % of its best iteration. A pseudo-2D step that fits
    // worse than the model it starts from is shortened before it counts: on the coaxial line at
    // 1 m the second full step overshot (misfit +49 %) and the run ended on that.
    std::ostringstream so, se;
    const std::string coaxial = path("coaxial-1m.t2d"), loop = path("central-loop.t2d");
    ASSERT_EQ(RunSynth(words("--type 3 --size 20 --height 1 --channels 1000,2000,4000,8000,16000,32000,64000 "
                             "--model 200:15,20 --positions 0:20:200 --out " +
                             coaxial),
                       so, se),
              0)
        << se.str();
    ASSERT_EQ(RunSynth(words("--type 5 --size 100 --channels 2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3 --pulse 0.01 "
                             "--model 100:40,10 --positions 0:40:240 --out " +
                             loop),
                       so, se),
              0)
        << se.str();
    const std::string lines_[] = {QELT_SOURCE_DIR "/examples/central-loop-line.t2d", coaxial, loop};
    const std::regex iter(R"(iter (\d+) misfit ([0-9.eE+-]+) seconds .*)");
    const std::regex last(R"((done|stopped) misfit ([0-9.eE+-]+).*)");
    constexpr int asked = 12;
    for (const std::string &data : lines_)
        for (const char *engine : {"pseudo2d", "born"}) {
            SCOPED_TRACE(data + " --engine " + engine);
            const ToolRun r = invert(data + " --engine " + engine + " --iterations 12 --threads 2");
            ASSERT_EQ(r.status, 0) << r.err;
            std::vector<double> misfits;
            double final = 0;
            for (const std::string &l : lines(r.out)) {
                std::smatch m;
                if (std::regex_match(l, m, iter))
                    misfits.push_back(std::stod(m[2]));
                else if (std::regex_match(l, m, last))
                    final = std::stod(m[2]);
            }
            ASSERT_FALSE(misfits.empty()) << r.out;
            const double best = *std::min_element(misfits.begin(), misfits.end());
            EXPECT_LE(final, 1.01 * best) << r.out;
            const std::size_t n = misfits.size();
            if (n < std::size_t(asked)) {
                ASSERT_GE(n, 2u) << r.out;
                EXPECT_GE(misfits[n - 1], 0.99 * misfits[n - 2]) << "stopped while still improving\n"
                                                                 << r.out;
            }
            if (std::string(engine) == "pseudo2d") {
                for (std::size_t k = 1; k < n; ++k)
                    EXPECT_LE(misfits[k], 1.01 * misfits[k - 1]) << "iteration " << k + 1 << "\n" << r.out;
            }
            std::printf("%s, %s: %zu of %d iterations, best %.4f, ends %.4f\n",
                        data.substr(data.find_last_of('/') + 1).c_str(), engine, n, asked, best, final);
        }
}

TEST_F(InvertToolTest, AProjectWithADatumThatIsNoNumberIsRefusedWithItsReason)
{
    // One infinite observed value hung a Born run (still running after 900 s); a NaN weight
    // changed its result. Such a project is refused, with the reader's reason, by either engine.
    using namespace qelt;
    struct Case {
        int kind; // 0 observed value, 1 weight
        double value;
        const char *engine;
    } const cases[] = {
        {0, INFINITY, "born"}, {0, INFINITY, "pseudo2d"}, {1, NAN, "born"}, {0, -INFINITY, "born"}};
    for (const Case &c : cases) {
        const std::string project = projectFromData(makeLine(), "bad.t2d", [&](ProjectData &p) {
            (c.kind == 0 ? p.Line.Soundings[2].Observed[0] : p.Line.Soundings[2].Weights[0])[1] = c.value;
        });
        // A run that never ends fails here rather than at the suite's timeout.
        auto done = std::async(std::launch::async, [&] { return invert(project + " --engine " + c.engine); });
        if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            std::fprintf(stderr, "qelt-invert did not end on %g (%s)\n", c.value, c.engine);
            std::_Exit(1);
        }
        const ToolRun r = done.get();
        const std::string what = c.kind == 0 ? "the observed value " : "the weight ";
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(
            r.err.rfind("qelt-invert: the project " + project + " cannot be used: Sounding 3: " + what, 0),
            0u)
            << r.err;
        EXPECT_NE(r.err.find(" of channel 2 "), std::string::npos) << r.err;
    }
}

TEST_F(InvertToolTest, ARunThatEndsAtItsLimitWhileItsFitIsStillFallingSaysSo)
{
    // A fixed-loop line (circle 200 m, stations from inside the loop to four radii beyond it)
    // inverted with pseudo-2D at the default number of iterations read "done" while its misfit
    // was still falling, and the section held a conductor where the ground is 300 ohm-m; more
    // iterations fit it and the conductor goes. The last line says that the run stopped at its
    // iteration limit while the misfit was still falling, when and only when the iteration lines
    // show it; the default number of iterations stays as it is.
    const std::string loop = path("fixed-loop.t2d"), central = makeLine();
    std::ostringstream so, se;
    ASSERT_EQ(
        RunSynth(words("--type 7 --size 200 --offset 0 --channels 1e-5,2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3,"
                       "5e-3 --model 100:30,10:40,300 --positions -50:80:510 --out " +
                       loop),
                 so, se),
        0)
        << se.str();
    ASSERT_EQ(qelt::InversionSettings().IterationsNumber, 5);
    struct Case {
        std::string line;
        const char *arguments;
        bool stillFalling; // what the run must show, so that the case tests what it names
    } const cases[] = {
        {loop, "--engine pseudo2d", true},                  // the default number of iterations
        {loop, "--engine pseudo2d --iterations 20", false}, // to the end of its improvement
        {central, "--engine born --iterations 2", true},
        {central, "--engine born --iterations 12", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line + " " + c.arguments);
        const ToolRun r = invert(c.line + " " + c.arguments + " --threads 2");
        ASSERT_EQ(r.status, 0) << r.err;
        const InvertLog log = readLog(r.out);
        std::printf("%s: %zu iterations, last line: %s\n", c.arguments, log.misfits.size(), log.last.c_str());
        ASSERT_EQ(qelt::test::EndsStillFalling(log.misfits), c.stillFalling) << r.out;
        EXPECT_EQ(qelt::test::SaysStoppedAtItsLimitStillFalling(log.last), c.stillFalling) << r.out;
        // A run that went all the way still reads "done", with its misfit first, as scripts read it.
        if (c.stillFalling) {
            EXPECT_EQ(log.last.rfind("done misfit ", 0), 0u) << log.last;
        }
    }
}

TEST_F(InvertToolTest, EveryFailureMessageNamesItsInputFile)
{
    // Under GNU parallel or a job array the messages of many runs meet on one terminal or in one
    // folder of logs: a message that does not name its line cannot be tied to it (the all-zero
    // refusal and the files not written named none).
    using namespace qelt;
    std::ostringstream so, se;
    const std::string good = makeLine(), missing = path("absent-line.t2d"), folder = path("folder.t2d");
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::ofstream(path("junk-line.t2d")) << "this is not a data file\n";
    ASSERT_EQ(
        RunSynth(words("--type 5 --size 100 --channels 1e-4,1e-3 --model 100 --positions 0:10:0 --out " +
                       path("one-sounding.t2d")),
                 so, se),
        0);
    // The stations need more columns than the mesh may have at the step proposed.
    ASSERT_EQ(
        RunSynth(words("--type 0 --size 50 --channels 10,100,1000 --model 100:30,300 --positions 0:10:9990 "
                       "--out " +
                       path("long-line.t2d")),
                 so, se),
        0);
    // A project whose observed values are all zero.
    projectFromData(good, "zero-line.t2d", [](ProjectData &p) {
        for (rxtx &s : p.Line.Soundings)
            std::fill(s.Observed[0].begin(), s.Observed[0].end(), 0.0);
    });
    const std::string nowhere = path("no-such-folder") + "/out";
    const struct Case {
        std::string input, arguments;
        int status;
    } cases[] = {
        {good, good + " --engine simplex", 2},
        {good, "--engine simplex " + good, 2}, // the input after the refused option
        {good, good, 2},                       // no engine
        {good, good + " --engine born --iterations 0", 2},
        {good, good + " --colour red --engine born", 2},
        {good, good + " --engine born --engine pseudo2d", 2},
        {good, good + " " + missing + " --engine born", 2},
        {good, good + " --engine born --out", 2},
        {missing, missing + " --engine born", 2},
        {folder, folder + " --engine pseudo2d", 2},
        {path("junk-line.t2d"), path("junk-line.t2d") + " --engine born", 2},
        {QELT_SOURCE_DIR "/fuzz/corpus/project/refused-observed-inf",
         QELT_SOURCE_DIR "/fuzz/corpus/project/refused-observed-inf --engine pseudo2d", 2},
        {path("long-line.t2d"), path("long-line.t2d") + " --engine pseudo2d", 1},
        {path("one-sounding.t2d"), path("one-sounding.t2d") + " --engine pseudo2d", 1},
        {path("zero-line.t2d"), path("zero-line.t2d") + " --engine born", 1},
        {path("zero-line.t2d"), path("zero-line.t2d") + " --engine pseudo2d", 1},
        {good, good + " --engine pseudo2d --iterations 1 --out " + nowhere + ".mod2d", 1},
        {good, good + " --engine pseudo2d --iterations 1 --columns " + nowhere + ".txt", 1},
        {good, good + " --engine pseudo2d --iterations 1 --project " + nowhere + ".t2d", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun r = invert(c.arguments);
        EXPECT_EQ(r.status, c.status) << r.err;
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("qelt-invert: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.input), std::string::npos) << r.err;
    }
}

TEST_F(InvertToolTest, ALineTheMeshCannotCoverIsRefusedWithItsStepColumnsAndWhatToDo)
{
    // 1000 stations 10 m apart: the proposed step is half the spacing, 5 m, and the mesh would
    // have 1999 columns from -2.5 m to 9992.5 m and 3 more at each end. The refusal said only that
    // the step was too small.
    const std::string data = path("long.t2d");
    const auto synthesise = [&](const std::string &positions) {
        std::ostringstream so, se;
        EXPECT_EQ(RunSynth(words("--type 0 --size 50 --height 1 --channels 10,100,1000 "
                                 "--model 100:30,300 --positions " +
                                 positions + " --out " + data),
                           so, se),
                  0)
            << se.str();
    };
    synthesise("0:10:9990");
    const ToolRun r = invert(data + " --engine pseudo2d");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty()) << r.out;
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    for (const char *part :
         {"step of 5 m", "2005 columns", "limit of 2000", "coarser step in the mesh constructor",
          "invert a project made with a coarser one"})
        EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
    // Three stations fewer, 1999 columns, fit.
    synthesise("0:10:9960");
    const ToolRun fits = invert(data + " --engine pseudo2d --iterations 1");
    EXPECT_EQ(fits.status, 0) << fits.err;
}

namespace
{

// The text up to (not including) the k-th value of its last data line, counting from 0.
std::string CutBeforeValue(const std::string &text, int k)
{
    const std::size_t line = text.rfind("\ndbdt") + 1;
    std::size_t at = line + 4;
    for (int n = 0; n <= k; ++n)
        at = text.find_first_not_of(' ', text.find(' ', at));
    return text.substr(0, at);
}

} // namespace

TEST_F(InvertToolTest, ADataFileCutOrShortIsNotedOnStandardErrorAndStillInverted)
{
    // A copy cut on its way was inverted without a word: cut inside a data line, the values after
    // the cut are missing (as the format reads a short line), cut inside a number, the number is
    // read as another. The reading stays; the run notes how many values were missing and that
    // the last line has no line end, naming the file. A complete file gets no note.
    std::ostringstream so, se;
    const std::string full = path("full.t2d");
    ASSERT_EQ(
        RunSynth(words("--type 5 --size 100 --channels 1e-5,1.6e-5,2.5e-5,4e-5,6.3e-5,1e-4,1.6e-4,2.5e-4,"
                       "4e-4,6.3e-4,1e-3,1.6e-3,2.5e-3,4e-3 --pulse 0.01 --model 100:40,10 "
                       "--positions 0:40:200 --out " +
                       full),
                 so, se),
        0)
        << se.str();
    const std::string text = readAll(full);
    ASSERT_EQ(text.back(), '\n');
    const std::string tenOfFourteen = CutBeforeValue(text, 10);
    const std::string lastValue = CutBeforeValue(text, 13);
    // The last number, " 2.8891...E-0005", cut to " 2.889".
    const std::string insideANumber = lastValue + text.substr(lastValue.size(), 5);
    ASSERT_NE(insideANumber.back(), ' ');
    // A short line and a "*" inside a file that ends as it should.
    std::string shortAndStar = text;
    const std::size_t second = shortAndStar.find("\ndbdt", shortAndStar.find("\ndbdt") + 1) + 1;
    const std::size_t secondEnd = shortAndStar.find('\n', second);
    shortAndStar.replace(second, secondEnd - second,
                         CutBeforeValue(shortAndStar.substr(0, secondEnd), 12).substr(second));
    const std::size_t first = CutBeforeValue(shortAndStar, 0).size();
    shortAndStar.replace(first, shortAndStar.find(' ', first) - first, "*");
    // A data line with a value past the last gate: the value is not read, and the line is named.
    std::string longLine = text;
    longLine.insert(longLine.find('\n', longLine.find("\ndbdt") + 1), " 1.00000000000000E-0005");
    const std::string missing = "observed values are missing";
    const std::string unended = "The last line has no line end";
    const struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> notes; // what the notes must say, in order
    } cases[] = {
        {"complete.t2d", text, {}},
        {"cut-in-a-line.t2d", tenOfFourteen, {"4 of 84 " + missing, unended}},
        {"cut-in-a-number.t2d", insideANumber, {unended}},
        {"short-and-star.t2d", shortAndStar, {"3 of 84 " + missing}},
        {"long-line.t2d",
         longLine,
         {"Line 7 holds more values than the file lists channels: the values past the last channel were not "
          "read."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(c.name);
        std::ofstream(file, std::ios::binary) << c.text;
        const ToolRun r = invert(file + " --engine pseudo2d --iterations 1");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)(done|stopped) misfit "))) << r.out;
        const std::vector<std::string> said = lines(r.err);
        EXPECT_EQ(said.size(), c.notes.size()) << r.err;
        for (std::size_t k = 0; k < std::min(said.size(), c.notes.size()); ++k) {
            EXPECT_EQ(said[k].rfind("qelt-invert: " + file + ": note: ", 0), 0u) << said[k];
            EXPECT_NE(said[k].find(c.notes[k]), std::string::npos) << said[k];
        }
    }
}

TEST_F(InvertToolTest, ASettingTheProjectReaderReplacesIsNotedWithTheFileName)
{
    // The project reader replaces a setting outside its range by the default and says so; the
    // window shows that, and qelt-invert passed nothing on.
    using namespace qelt;
    const std::string project =
        projectFromData(makeLine(), "project.t2d", [](ProjectData &p) { p.Inversion.IterationsNumber = 99; });
    const ToolRun r = invert(project + " --engine pseudo2d");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("qelt-invert: " + project + ": note: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("iterations number 99"), std::string::npos) << r.err;
    // The default it names is what the run did.
    EXPECT_LE(readLog(r.out).misfits.size(), std::size_t(InversionSettings().IterationsNumber)) << r.out;
}

TEST_F(InvertToolTest, AHeightOrRampAnEarlierVersionSavedRunsAsItsReplacementWithANote)
{
    // Earlier versions saved a sensor height below the ground and any ramp up to 100 s. Born ran a
    // project with a 0.5 s ramp on its 0.01 s pulse to a misfit of 4.22 (0.498 without), and this
    // version refused such projects as a whole. They open with the array on the ground and no
    // ramp, noted with the file's name, and run as the project with those values does.
    using namespace qelt;
    const std::string data = makeLine();
    const std::string plain = projectFromData(data, "plain.t2d", [](ProjectData &) {});
    const InvertLog reference = readLog(invert(plain + " --engine born --iterations 1").out);
    ASSERT_EQ(reference.misfits.size(), 1u);
    const struct {
        const char *name;
        double height, ramp;
        const char *says;
    } cases[] = {
        {"below.t2d", -0.5, 0.0, "The sensor height -0.5 m is below the ground"},
        {"short-ramp.t2d", 0.0, 1e-310, "The ramp 1e-310 s is out of range"},
        {"long-ramp.t2d", 0.0, 0.5, "The ramp 0.5 s is out of range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string project = projectFromData(data, c.name, [&c](ProjectData &p) {
            p.Line.SensorHeight = c.height;
            p.Line.RampTime = c.ramp;
        });
        const ToolRun r = invert(project + " --engine born --iterations 1");
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind("qelt-invert: " + project + ": note: " + c.says, 0), 0u) << r.err;
        const InvertLog log = readLog(r.out);
        EXPECT_EQ(log.misfits, reference.misfits);
        EXPECT_EQ(log.last, reference.last);
    }
}

TEST_F(InvertToolTest, BornScoresEveryIterationWhereALongStepDrivesAnAmplitudeBelowZero)
{
    // A coaxial line from 1 Hz to 1 MHz in half decades, resistive over a conductor: from its
    // half-space start Born's second step drove linearised amplitudes through zero. The run printed
    // "iter 2 misfit inf", stopped on "failed to fit" and kept its first iteration. A step whose
    // data cannot be scored is shortened: every iteration has a misfit, the run goes on.
    // A coaxial line of 50 m dipoles 1 m up over 100 ohm-m to 30 m, 10 ohm-m to 70 m, 300 ohm-m.
    const auto coaxial = [&](const char *name, const std::string &channels, const std::string &positions) {
        const std::string file = path(name);
        std::ostringstream so, se;
        EXPECT_EQ(RunSynth(words("--type 3 --size 50 --height 1 --channels " + channels +
                                 " --model 100:30,10:40,300 --positions " + positions + " --out " + file),
                           so, se),
                  0)
            << se.str();
        return file;
    };
    const std::string data =
        coaxial("coaxial-wide.t2d",
                "1,3.16227766,10,31.6227766,100,316.227766,1000,3162.27766,10000,31622.7766,100000,"
                "316227.766,1000000",
                "0:20:300");
    const ToolRun r = invert(data + " --engine born --iterations 3 --threads 2");
    ASSERT_EQ(r.status, 0) << r.err;
    const InvertLog log = readLog(r.out);
    ASSERT_EQ(log.misfits.size(), 3u) << r.out;
    for (double m : log.misfits)
        EXPECT_TRUE(std::isfinite(m)) << r.out;
    EXPECT_EQ(log.last.find("failed to fit"), std::string::npos) << log.last;

    // The same over 10 Hz to 10 kHz, 10 m apart: every trial of the first step drove some
    // amplitude through zero, the search then took the whole step, and iteration 1 fitted worse
    // than the start model (1.62 against 1.5). A search that shortens the step finds one that
    // fits better in every iteration.
    const std::string plain = coaxial("coaxial.t2d", "10,30,100,300,1000,3000,10000", "0:10:300");
    // The start model's Born-forward misfit, as a one-iteration run names it.
    const ToolRun one = invert(plain + " --engine born --iterations 1 --threads 2");
    ASSERT_EQ(one.status, 0) << one.err;
    const std::size_t named = one.out.find(" for the start model");
    ASSERT_NE(named, std::string::npos) << one.out;
    const double start = std::stod(one.out.substr(one.out.rfind('(', named) + 1));
    const ToolRun three = invert(plain + " --engine born --iterations 3 --threads 2");
    ASSERT_EQ(three.status, 0) << three.err;
    const InvertLog plainLog = readLog(three.out);
    ASSERT_EQ(plainLog.misfits.size(), 3u) << three.out;
    for (double m : plainLog.misfits)
        EXPECT_LT(m, start) << three.out;
}

TEST_F(InvertToolTest, ABornRunKeepsTheMeasuredStationsInItsProjectAndColumns)
{
    // Dipole lines measured off the grid the engine snaps them to: the project and the columns
    // a Born run wrote listed the snapped stations (17 m as 18, 41 as 40.5) and the snapped array
    // ends, and every later run, chart and export used them.
    using namespace qelt;
    const std::vector<double> measured = {0, 17, 41, 58, 83, 99, 124, 140, 163, 181, 204, 222};
    for (const char *type : {"0", "3"}) {
        SCOPED_TRACE(std::string("--type ") + type);
        std::ostringstream text, se;
        // One layered model: every station has the same data, wherever it stands.
        ASSERT_EQ(RunSynth(words(std::string("--type ") + type +
                                 " --size 25 --height 1 --channels 1000,4000,16000 --model 100:20,20 "
                                 "--positions 0:10:110"),
                           text, se),
                  0)
            << se.str();
        std::string data;
        std::size_t k = 0;
        for (const std::string &l : lines(text.str())) {
            if (l.rfind("pos ", 0) == 0) {
                char pos[64];
                std::snprintf(pos, sizeof pos, "pos  %.14E", measured.at(k++));
                data += std::string(pos) + "\n";
            } else {
                data += l + "\n";
            }
        }
        ASSERT_EQ(k, measured.size());
        const std::string file = path("irregular.t2d"), project = path("inverted.t2d"),
                          cols = path("cols.txt");
        std::ofstream(file) << data;
        const ToolRun r = invert(file + " --engine born --iterations 2 --threads 2 --project " + project +
                                 " --columns " + cols);
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<double> columns;
        for (const std::string &l : lines(readAll(cols)))
            columns.push_back(std::stod(words(l).at(0)));
        EXPECT_EQ(columns, measured);
        ProjectData p;
        std::string why;
        ASSERT_EQ(LoadProjectFile(QString::fromStdString(project), p, &why), 0) << why;
        std::vector<double> saved;
        for (const rxtx &s : p.Line.Soundings)
            saved.push_back(s.Position);
        EXPECT_EQ(saved, measured);
        // The array's ends as measured too: the 25 m pair around its station, along the line for
        // type 0 and across it for type 3 (station 17 was saved at 6.5 .. 31.5, midpoint 19).
        const bool across = std::string(type) == "3";
        for (const rxtx &s : p.Line.Soundings) {
            SCOPED_TRACE(s.Position);
            EXPECT_EQ(s.TxX, across ? s.Position : s.Position - 12.5);
            EXPECT_EQ(s.RxX, across ? s.Position : s.Position + 12.5);
            EXPECT_EQ(s.TxY, across ? -12.5 : 0.0);
            EXPECT_EQ(s.RxY, across ? 12.5 : 0.0);
        }
    }
}

TEST_F(InvertToolTest, ABornRunPrintsTheFitOfItsLayeredColumnsAfterItsBornForwardMisfit)
{
    // The window's status bar gives a Born run's Born-forward misfit and the fit of the kept
    // section by its layered columns; qelt-invert gave the first alone. Its last line still starts
    // "done misfit M" (or "stopped misfit M"), and ends with the layered columns' fit, which
    // qelt-synth's recompute of every column under its sounding confirms. A pseudo-2D run's
    // misfit is the layered one already.
    const std::string common = "--type 0 --size 25 --height 1 --channels 1000,4000,16000";
    const std::string data = path("dipoles.t2d"), cols = path("cols.txt");
    std::ostringstream so, se;
    ASSERT_EQ(RunSynth(words(common + " --model 100:20,20 --positions 0:10:110 --out " + data), so, se), 0)
        << se.str();
    const auto observed = synthSoundings(readAll(data));
    const std::regex born(R"((done|stopped) misfit ([0-9.eE+-]+)(: .+)?; layered columns ([0-9.eE+-]+))");
    for (const char *iterations : {"1", "3"}) {
        SCOPED_TRACE(iterations);
        const ToolRun r =
            invert(data + " --engine born --iterations " + iterations + " --threads 2 --columns " + cols);
        ASSERT_EQ(r.status, 0) << r.err;
        const InvertLog log = readLog(r.out);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(log.last, m, born)) << log.last;
        const double bornForward = std::stod(m[2]), layered = std::stod(m[4]);
        EXPECT_EQ(bornForward, *std::min_element(log.misfits.begin(), log.misfits.end())) << r.out;
        const double recomputed = ColumnsMisfit(readAll(cols), observed, common, true);
        std::printf("Born, %s iterations: Born-forward misfit %g, layered columns %g, recomputed %g\n",
                    iterations, bornForward, layered, recomputed);
        EXPECT_NE(layered, bornForward);
        EXPECT_NEAR(layered, recomputed, 0.05 * recomputed);
    }
    const ToolRun pseudo = invert(data + " --engine pseudo2d --iterations 2 --threads 2");
    ASSERT_EQ(pseudo.status, 0) << pseudo.err;
    EXPECT_EQ(readLog(pseudo.out).last.find("layered columns"), std::string::npos) << pseudo.out;
}

TEST_F(InvertToolTest, FrequenciesCloseTogetherAreTwoChannelsAndOneListedTwiceIsRefused)
{
    // The layered-earth engine matched a frequency to its channel by its period within 1e-8 s: of
    // 10 and 10.000000001 Hz, or 10000 and 10000.001 Hz, the first channel took the second's field
    // and the second kept none. qelt-synth wrote an amplitude of 0 there, and Born stalled at its
    // start model (0.2588, where pseudo-2D reached 0.0307); on field data pseudo-2D computed 0
    // there (misfit NaN). Every frequency now has its own channel, and one listed twice is refused
    // by the data reader and the project reader, naming it.
    const std::string common = "--type 0 --size 50 --height 1 --model 100:30,10:40,300 --positions 0:20:300";
    const std::string data = path("close.t2d");
    std::ostringstream so, se;
    ASSERT_EQ(
        RunSynth(
            words(common + " --channels 10,10.000000001,30,100,300,1000,3000,10000,10000.001 --out " + data),
            so, se),
        0)
        << se.str();
    // The field changes little over so little frequency: the two channels of a pair agree.
    for (const auto &[position, values] : synthSoundings(readAll(data))) {
        ASSERT_EQ(values.size(), 18u);
        for (const auto &[a, b] : {std::pair{0, 1}, std::pair{7, 8}}) {
            EXPECT_GT(values[a], 0.0) << position;
            EXPECT_NEAR(values[b] / values[a], 1.0, 1e-6)
                << position << ": channels " << a + 1 << ", " << b + 1;
        }
    }
    for (const char *engine : {"pseudo2d", "born"}) {
        SCOPED_TRACE(engine);
        const ToolRun r = invert(data + " --engine " + engine + " --threads 2");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find(" left out: "), std::string::npos) << r.err;
        const InvertLog log = readLog(r.out);
        ASSERT_FALSE(log.misfits.empty()) << r.out;
        EXPECT_LT(*std::min_element(log.misfits.begin(), log.misfits.end()), 0.1) << r.out;
    }

    // 600 Hz twice, as a coaxial line had it: refused by either reader, naming the frequency.
    const std::string twice = path("twice.t2d");
    ASSERT_EQ(RunSynth(words(common + " --channels 600,600,3750 --out " + twice), so, se), 0) << se.str();
    const std::string project =
        projectOf(common + " --channels 600,601,3750", "twice-project.t2d", [](qelt::ProjectData &p) {
            p.Line.AngularFrequencies[1] = p.Line.AngularFrequencies[0];
            p.Line.RelinkActiveChannels();
        });
    for (const std::string &input : {twice, project})
        for (const char *engine : {"pseudo2d", "born"}) {
            SCOPED_TRACE(input + " --engine " + engine);
            const ToolRun r = invert(input + " --engine " + engine);
            EXPECT_EQ(r.status, 2) << r.out;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
            EXPECT_NE(r.err.find("frequency 600 Hz is listed twice"), std::string::npos) << r.err;
        }
}

TEST_F(InvertToolTest, ARunWhoseMisfitIsNotANumberFails)
{
    // A run that fitted nothing has no misfit: it ended "stopped misfit inf: iteration 1 failed to
    // fit" or "done misfit nan" with exit status 0. Born in Re/im mode on amplitudes without
    // phases (nothing to make real and imaginary parts of) is such a run: it fails, says why, and
    // exits with status 1.
    const std::string project =
        projectOf("--type 3 --size 20 --channels 1000,8000,64000 --model 200:15,20 --positions 0:20:200",
                  "amplitudes.t2d", [](qelt::ProjectData &p) {
                      p.Inversion.ReImMode = qelt::ReImMode::RealImaginary;
                      for (qelt::rxtx &s : p.Line.Soundings)
                          std::fill(s.Observed[1].begin(), s.Observed[1].end(), NoValue);
                  });
    const ToolRun r = invert(project + " --engine born --iterations 1");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.out.find("done"), std::string::npos) << r.out;
    EXPECT_EQ(lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("misfit is not a number"), std::string::npos) << r.err;
}

TEST_F(InvertToolTest, BornFitsALineWhoseNeighbouringGatesNeverBothHoldAValue)
{
    // With the LinLog barrier automatic (below 0), Born measures how the data vary from gate to
    // gate on a sounding to choose its LinLog constant. Where no two neighbouring gates both hold
    // a value (every other value missing, or one gate) the measure was 0 / 0 and the constant
    // doubled past every datum: the data were fitted as almost 0, and the run said "done misfit
    // 0.0997" with a section whose layered columns, recomputed by qelt-synth, fit the data only
    // to 0.86. It now keeps its start, a fifth of the least value (0.16, as the automatic constant
    // gives on the line with every value).
    const std::string common = "--type 5 --size 100 --channels 2e-5,5e-5,1e-4,2e-4,5e-4,1e-3 --pulse 0.01";
    qelt::LineState line;
    const std::string project = projectOf(common + " --model 100:40,10 --positions 0:40:240", "sparse.t2d",
                                          [&](qelt::ProjectData &p) {
                                              p.Inversion.LinLogBarrier = -1;
                                              int k = 0;
                                              for (qelt::rxtx &s : p.Line.Soundings) {
                                                  for (std::size_t g = 0; g < s.Observed[0].size(); ++g)
                                                      if ((g + k) % 2)
                                                          s.Observed[0][g] = NoValue;
                                                  ++k;
                                              }
                                              line = p.Line;
                                          });
    const std::string cols = path("sparse.cols");
    const ToolRun r = invert(project + " --engine born --iterations 5 --threads 2 --columns " + cols);
    ASSERT_EQ(r.status, 0) << r.err;
    // Every sounding recomputed from its layered column: RMS of ln(recomputed / observed).
    double sum = 0;
    int n = 0;
    for (const std::string &column : lines(readAll(cols))) {
        const std::vector<std::string> w = words(column);
        ASSERT_EQ(w.size(), 2u) << column;
        std::ostringstream out, err;
        ASSERT_EQ(
            RunSynth(words(common + " --model " + w[1] + " --positions " + w[0] + ":1:" + w[0]), out, err), 0)
            << err.str();
        qelt::LineState one;
        std::string why;
        ASSERT_TRUE(qelt::ReadDataText(out.str(), one, &why)) << why;
        for (const qelt::rxtx &s : line.Soundings)
            if (std::fabs(s.Position - std::stod(w[0])) < 1e-6)
                for (std::size_t g = 0; g < s.Observed[0].size(); ++g)
                    if (s.Observed[0][g] != NoValue) {
                        const double d = std::log(one.Soundings.at(0).Observed[0].at(g) / s.Observed[0][g]);
                        sum += d * d;
                        ++n;
                    }
    }
    ASSERT_EQ(n, 21);
    const double layered = std::sqrt(sum / n);
    std::printf("every other value missing, Born: %s; layered columns %.4f\n", lines(r.out).back().c_str(),
                layered);
    EXPECT_LT(layered, 0.3);
}

TEST_F(InvertToolTest, ALinLogBarrierIsNamedAndTheFitOfLogDataGivenBeside)
{
    // Under a LinLog barrier the runs fit lin-log data, linear below the barrier where the late
    // gates lie: their misfit is no misfit of log data, and a small one is no close fit. Every
    // line names the scale and gives the fit of log data beside it; the kept section's agrees
    // with its layered columns recomputed by qelt-synth. Born's automatic barrier (below 0) too.
    const std::string common =
        "--type 5 --size 100 --channels 2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3 --pulse 0.01";
    const std::string data = path("barrier.t2d");
    std::ostringstream so, se;
    ASSERT_EQ(RunSynth(words(common + " --model 100:40,10 --positions 0:40:200 --out " + data), so, se), 0)
        << se.str();
    const auto observed = synthSoundings(readAll(data));
    const struct Case {
        const char *engine;
        double barrier;
        const char *named; // the barrier as the lines name it (a regex)
    } cases[] = {
        // The largest value is 40.6: the barrier lies above the last four gates.
        {"pseudo2d", 4, "4"},
        {"born", 4, "4"},
        {"born", -1, "[0-9.eE+-]+"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.engine) + ", barrier " + std::to_string(c.barrier));
        const bool born = std::string(c.engine) == "born";
        const std::string project = projectFromData(data, "barrier-project.t2d", [&](qelt::ProjectData &p) {
            p.Inversion.LinLogBarrier = c.barrier;
        });
        const std::string scale =
            std::string("; misfits of lin-log data \\(barrier ") + c.named + "\\); of log data ([0-9.eE+-]+)";
        const std::regex iter("iter \\d+ misfit [0-9.eE+-]+ seconds [0-9.]+" + scale);
        const std::regex last("(done|stopped) misfit [0-9.eE+-]+(: .+)?(; layered columns [0-9.eE+-]+)?" +
                              scale + "(; layered columns of log data ([0-9.eE+-]+))?");
        const std::string cols = path("barrier.cols");
        const ToolRun r =
            invert(project + " --engine " + c.engine + " --iterations 2 --threads 2 --columns " + cols);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> out = lines(r.out);
        ASSERT_GE(out.size(), 2u) << r.out;
        for (std::size_t k = 0; k + 1 < out.size(); ++k)
            EXPECT_TRUE(std::regex_match(out[k], iter)) << out[k];
        std::smatch m;
        ASSERT_TRUE(std::regex_match(out.back(), m, last)) << out.back();
        ASSERT_EQ(m[5].matched, born) << out.back();
        // Pseudo-2D's figure is its kept stations' fit; the section's columns between them are
        // interpolated, so the recomputed fit agrees to a few per cent. Born's layered columns
        // are the columns themselves: to the two layered-earth forwards' agreement.
        const double reported = std::stod(born ? m[6].str() : m[4].str());
        const double recomputed = ColumnsMisfit(readAll(cols), observed, common, false);
        std::printf("%s, barrier %g: %s; layered columns recomputed, log data %.4f\n", c.engine, c.barrier,
                    out.back().c_str(), recomputed);
        EXPECT_NEAR(reported, recomputed, (born ? 0.01 : 0.05) * recomputed);
    }
}

namespace
{

// The gates of a qelt-synth line: which it writes as "*" at each sounding, and the file that holds
// a reference's values there (reference(position, gate), from outside the engine).
struct StarredLine {
    std::vector<std::vector<bool>> starred; // per sounding, per gate
    int stars = 0;
    std::string held;
};

std::string gateNumber(double x)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.12g", x);
    return buf;
}

// The gates as qelt-synth's --channels takes them.
std::string gateList(const std::vector<double> &gates)
{
    std::string list;
    for (double t : gates)
        list += (list.empty() ? "" : ",") + gateNumber(t);
    return list;
}

// A qelt-synth line of central loops of size A over a half-space of rho at positions (X0:STEP:X1),
// every value replaced by the half-space's closed form, from outside the engine: the file. written:
// qelt-synth must give every gate a value.
std::string closedFormCentralLine(const InvertToolTest &t, double A, double rho, const std::vector<double> &gates,
                                  const std::string &positions, bool written)
{
    namespace lr = qelt::test::loopref;
    const std::string synthetic = t.path("small.t2d");
    std::ostringstream so, se;
    EXPECT_EQ(RunSynth(words("--type 5 --size " + gateNumber(A) + " --channels " + gateList(gates) + " --model " +
                             gateNumber(rho) + " --positions " + positions + " --out " + synthetic),
                       so, se),
              0)
        << se.str();
    if (written) {
        EXPECT_EQ(se.str(), ""); // every gate has a value
    }
    const lr::HalfspaceLoop ref(rho, lr::Loop::Circle(A / 2), lr::Receiver::At(0, 0));
    std::string held;
    for (const std::string &l : lines(readAll(synthetic))) {
        std::vector<std::string> w = words(l);
        if (!w.empty() && w[0] == "dbdt") {
            EXPECT_EQ(w.size(), gates.size() + 1) << l;
            for (std::size_t k = 0; k + 1 < w.size() && k < gates.size(); ++k) {
                const lr::Value v = ref.Decay(gates[k]);
                EXPECT_TRUE(v.Within(1e-6));
                w[k + 1] = gateNumber(v.V * 1e6);
            }
        }
        for (std::size_t k = 0; k < w.size(); ++k)
            held += (k ? " " : "") + w[k];
        held += "\n";
    }
    const std::string file = t.path("closed-form.t2d");
    std::ofstream(file) << held;
    return file;
}

StarredLine starredLine(const std::string &file, std::size_t gates,
                        const std::function<double(double, std::size_t)> &reference)
{
    StarredLine s;
    double position = 0;
    for (const std::string &l : lines(readAll(file))) {
        std::vector<std::string> w = words(l);
        if (w.size() == 2 && w[0] == "pos")
            position = std::stod(w[1]);
        if (!w.empty() && w[0] == "dbdt") {
            EXPECT_EQ(w.size(), gates + 1) << l;
            s.starred.emplace_back(gates, false);
            for (std::size_t k = 0; k + 1 < w.size(); ++k)
                if (w[k + 1] == "*") {
                    s.starred.back()[k] = true;
                    ++s.stars;
                    w[k + 1] = gateNumber(reference(position, k) * 1e6);
                }
        }
        for (std::size_t k = 0; k < w.size(); ++k)
            s.held += (k ? " " : "") + w[k];
        s.held += "\n";
    }
    return s;
}

} // namespace

// Both engines on the file with the reference's values at the gates qelt-synth wrote as "*" (held):
// neither leaves them out; each fits every value, those the engine gives only beyond 1 % on the
// ground the file's values give with a widened error, and says how many it widened. widened:
// whether that ground leaves some value beyond 1 %.
void expectFittedAndTold(InvertToolTest &t, const StarredLine &line, bool widened)
{
    const std::string withValues = t.path("held.t2d");
    std::ofstream(withValues) << line.held;
    for (const char *engine : {"pseudo2d", "born"}) {
        SCOPED_TRACE(engine);
        const ToolRun r = invert(withValues + " --engine " + engine + " --threads 2");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("left out"), std::string::npos) << r.err;
        const std::regex told("note: (\\d+) observed values? fitted with a widened error");
        std::smatch m;
        const bool said = std::regex_search(r.err, m, told);
        if (widened) {
            ASSERT_TRUE(said) << r.err;
            EXPECT_GE(std::stoi(m[1]), 1);
            EXPECT_LE(std::stoi(m[1]), line.stars + static_cast<int>(line.starred.size())) << r.err;
        }
        const InvertLog got = readLog(r.out);
        ASSERT_FALSE(got.misfits.empty()) << r.out;
        for (double misfit : got.misfits)
            EXPECT_TRUE(std::isfinite(misfit)) << r.out;
    }
}

TEST_F(InvertToolTest, TheGatesQeltSynthWritesWithoutAValueBothEnginesFitWithAWidenedErrorAndTell)
{
    // Behind a 1 ms pulse the late gates' switch-off and switch-on cancel: at 1 and 2 s to 0.13 and
    // 0.06 % of their sizes, beyond what the engines give to 1 %; at 0.1 s to 1.3 %, which they give.
    // qelt-synth writes the first as "*". A file that holds the closed form's values there (from a
    // reference of its own, not the engine) has them fitted by both engines, with an error widened
    // by the engine's bound where their model gives them no value to 1 %, and told.
    namespace lr = qelt::test::loopref;
    const std::vector<double> gates = {1e-4, 1e-3, 1e-2, 0.1, 1.0, 2.0};
    const double pulse = 1e-3, ramp = 1e-5, rho = 100, size = 100;
    const std::string channels = gateList(gates);
    const std::string missing = path("missing.t2d");
    std::ostringstream so, se;
    ASSERT_EQ(RunSynth(words("--type 5 --size 100 --channels " + channels +
                             " --pulse 1e-3 --ramp 1e-5 --model 100 --positions 0:20:200 --out " + missing),
                       so, se),
              0)
        << se.str();
    const lr::HalfspaceLoop ref(rho, lr::Loop::Circle(size / 2), lr::Receiver::At(0, 0));
    const StarredLine line = starredLine(missing, gates.size(), [&](double, std::size_t k) {
        const lr::Value v = lr::GateValue(ref, {pulse, ramp}, lr::Data::DBdt, gates[k]);
        EXPECT_TRUE(v.Within(1e-3)) << v.Err / v.V; // the reference's own parts cancel there too
        return v.V;
    });
    // The same gates at every sounding.
    ASSERT_EQ(line.starred.size(), 11u);
    for (const std::vector<bool> &s : line.starred)
        EXPECT_EQ(s, (std::vector<bool>{false, false, false, false, true, true}));
    expectFittedAndTold(*this, line, true);
    // The chart draws the section's response at every value the run fitted, a widened one too.
    using namespace qelt;
    LineState data;
    std::string why;
    ASSERT_TRUE(ReadDataText(line.held, data, &why)) << why;
    MeshConstructorSettings mesh;
    SetMeshDefaultsFromStations(data, mesh);
    ModelSection section;
    ASSERT_TRUE(ApplyAutomaticMesh(data, mesh, section, &why)) << why;
    InversionSettings settings;
    settings.IterationsNumber = 1;
    NoProgress progress;
    InversionRunHooks hooks;
    hooks.Report = &progress;
    hooks.Threads = 2;
    Pseudo2DInversion engine;
    const InversionRunResult r = RunPseudo2DOnSection(data, section, settings, engine, hooks);
    ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
    EXPECT_GT(r.WidenedValues, 0);
    for (const rxtx &s : data.Soundings)
        for (std::size_t k = 0; k < gates.size(); ++k)
            EXPECT_NE(s.Calculated[0].at(k), NoValue) << "at " << s.Position << " m, gate " << gates[k];
}

TEST_F(InvertToolTest, TheGatesQeltSynthWritesWithoutAValueFarOutsideALargeLoopBothEnginesFit)
{
    // Far outside a 1000 m circle over 1 ohm-m the step response relaxes over seconds, too slowly
    // for the time transform: qelt-synth writes "*" where the engine cannot give the value to 1 %,
    // at the early gates of the receivers 2.5 km out and more, and every gate 10 km out.
    namespace lr = qelt::test::loopref;
    const std::vector<double> gates = {1e-5, 1e-4, 1e-3, 1e-2, 0.1};
    const double rho = 1, size = 1000;
    const std::string channels = gateList(gates);
    const std::string missing = path("missing.t2d");
    std::ostringstream so, se;
    ASSERT_EQ(RunSynth(words("--type 7 --size 1000 --offset 0 --channels " + channels +
                             " --model 1 --positions 0:2500:10000 --out " + missing),
                       so, se),
              0)
        << se.str();
    EXPECT_NE(se.str().find("relaxes too slowly"), std::string::npos) << se.str();
    const StarredLine line = starredLine(missing, gates.size(), [&](double x, std::size_t k) {
        const lr::HalfspaceLoop ref(rho, lr::Loop::Circle(size / 2), lr::Receiver::At(x, 0));
        const lr::Value v = lr::GateValue(ref, {0, 0}, lr::Data::DBdt, gates[k]);
        EXPECT_TRUE(v.Within(1e-6));
        return v.V;
    });
    ASSERT_EQ(line.starred.size(), 5u);
    EXPECT_EQ(line.starred[0], std::vector<bool>(gates.size(), false)); // the centre
    EXPECT_EQ(line.starred[4], std::vector<bool>(gates.size(), true));  // 10 km out
    std::printf("%d of %zu gates written as *\n", line.stars, 5 * gates.size());
    // Which of these gates have a value to 1 % moves with the model's resistivity (the
    // relaxation's time goes as 1/rho); both engines fit them all.
    expectFittedAndTold(*this, line, false);
}

// Late gates of 1 m central loops over 1e5 ohm-m, 1e-13 of their terms or less, every value the
// closed form's: pseudo-2D draws the true ground, and its forward of it fits the data. Its forward
// once took the frequencies that some gate of the line needed, the earlier gates' high ones not
// among them here: it ended with 1e5 ohm-m in every cell and printed 0.0699.
TEST_F(InvertToolTest, PseudoTwoDFitsLateGatesOfSmallLoopsWithTheTrueGroundsOwnResponse)
{
    const std::vector<double> gates = {0.0215443469, 0.0464158883, 0.1, 0.215443469, 0.464158883, 1.0};
    const std::string file = closedFormCentralLine(*this, 1, 1e5, gates, "0:2:20", true);
    const ToolRun r =
        invert(file + " --engine pseudo2d --iterations 10 --threads 2 --columns " + path("columns.txt"));
    ASSERT_EQ(r.status, 0) << r.err;
    const InvertLog got = readLog(r.out);
    ASSERT_FALSE(got.misfits.empty()) << r.out;
    const double best = *std::min_element(got.misfits.begin(), got.misfits.end());
    EXPECT_LT(best, 0.005) << r.out;
    std::printf("pseudo-2D on the closed form's line: %s\n", got.last.c_str());
}

// Born's forward of the true section is the file's at every gate of a small loop, to 1 s. 21 central
// loops of 1 m over 2e4 ohm-m, 31 gates from 1 us to 1 s, every value the closed form's, inverted
// from the true section. The sensitivity phase summed Born's host data in floats, whose rounding
// is percents of a gate that is 1e-7 to 1e-8 of its terms (5 % at 6.3 ms, 35 % at 0.4 s): the run scored
// its true section 0.093 while its layered columns fitted to 8.9e-5, and its first step from it
// 0.20.
TEST_F(InvertToolTest, BornFitsLateGatesOfSmallLoopsFromTheTrueSectionWithItsOwnForward)
{
    std::vector<double> gates;
    for (int k = 0; k <= 30; ++k)
        gates.push_back(std::pow(10.0, -6 + k / 5.0));
    const std::string file = closedFormCentralLine(*this, 1, 2e4, gates, "0:1:20", false);
    const std::string project = projectFromData(file, "true.t2d", [](qelt::ProjectData &p) {
        for (auto &column : p.Line.ModelValues)
            std::fill(column.begin(), column.end(), 2e4);
    });
    const ToolRun r = invert(project + " --engine born --start current --iterations 5 --threads 2");
    ASSERT_EQ(r.status, 0) << r.err;
    const InvertLog got = readLog(r.out);
    ASSERT_FALSE(got.misfits.empty()) << r.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(got.last, m, std::regex(R"((done|stopped) misfit ([0-9.eE+-]+).*)")))
        << r.out;
    EXPECT_LT(std::stod(m[2]), 0.005) << r.out;     // the best section's, the true one's at most
    EXPECT_LT(got.misfits.front(), 0.005) << r.out; // a step from the truth stays there
    std::printf("Born from the true section of the closed form's line: %s\n", got.last.c_str());
}

// The values a run fits are those of the file, whatever its model of the moment gives. 15 central
// loops of 1000 m over 3 ohm-m, 100 m thick, on 300 ohm-m, 16 gates from 1 us to 0.1 s behind a
// 20 ms pulse with a 0.1 ms ramp, every value from the layered reference (not the engine). The
// true model gives every gate a value; wrong models on the way give none to 1 % at the gate near
// the sign change inside the ramp and at 0.1 s. A run that left those out at its model of the
// moment settled on a conductive base (0.12-0.5 ohm-m below 150 m, misfit 0.6): pseudo-2D from
// its default start must fit within 0.05 and draw the resistive base at 400 m, and neither engine
// may leave a value out. Its weights hold for the whole run, so the wrong models on the way do
// not discount those gates: it takes some 30 iterations (to 0.015), within its limit of 40.
TEST_F(InvertToolTest, ARunFitsEveryValueOfItsFileWhateverItsModelOfTheMomentGives)
{
    namespace lr = qelt::test::loopref;
    std::vector<double> gates;
    for (int k = 0; k < 16; ++k)
        gates.push_back(1e-6 * std::pow(10.0, k / 3.0));
    const lr::Waveform wave{0.02, 1e-4};
    const lr::Ground ground{{3, 300}, {100}};
    const auto [lo, hi] = lr::TimesAsked(gates, wave);
    const lr::LayeredLoop ref = lr::LayeredLoop::Circle(ground, 500, 0, lo, hi);
    std::vector<double> values;
    for (double t : gates) {
        const lr::Value v = lr::GateValue(ref, wave, lr::Data::DBdt, t);
        EXPECT_TRUE(v.Within(1e-4)) << t << ": " << v.V << " +- " << v.Err;
        values.push_back(v.V * 1e6);
    }
    // qelt-synth's file for the layout, every value then the reference's.
    const std::string synth = path("synth.t2d"), file = path("line.t2d");
    std::ostringstream so, se;
    ASSERT_EQ(RunSynth(words("--type 5 --size 1000 --channels " + gateList(gates) +
                             " --pulse 0.02 --ramp 1e-4 --model 3:100,300 --positions 0:100:1400 --out " + synth),
                       so, se),
              0)
        << se.str();
    std::string text;
    int soundings = 0;
    for (const std::string &l : lines(readAll(synth))) {
        const std::vector<std::string> w = words(l);
        if (w.empty() || w[0] != "dbdt") {
            text += l + "\n";
            continue;
        }
        ASSERT_EQ(w.size(), gates.size() + 1) << l;
        ++soundings;
        text += "dbdt";
        for (double v : values)
            text += " " + gateNumber(v);
        text += "\n";
    }
    ASSERT_EQ(soundings, 15);
    std::ofstream(file) << text;

    const std::string cols = path("line.cols");
    const ToolRun p = invert(file + " --engine pseudo2d --iterations 40 --threads 2 --columns " + cols);
    ASSERT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(p.err.find("left out"), std::string::npos) << p.err;
    const InvertLog log = readLog(p.out);
    ASSERT_FALSE(log.misfits.empty()) << p.out;
    const double kept = *std::min_element(log.misfits.begin(), log.misfits.end());
    std::printf("pseudo-2D: %s\n", log.last.c_str());
    EXPECT_LT(kept, 0.05) << p.out;
    // The column under the middle of the line (700 m): "RHO1:THICK1,...,RHON".
    double at400 = 0;
    for (const std::string &l : lines(readAll(cols))) {
        std::istringstream in(l);
        double position = 0;
        std::string column;
        in >> position >> column;
        if (position != 700)
            continue;
        double top = 0;
        std::istringstream layers(column);
        for (std::string layer; std::getline(layers, layer, ',');) {
            const std::size_t colon = layer.find(':');
            at400 = std::stod(layer.substr(0, colon));
            if (colon == std::string::npos || (top += std::stod(layer.substr(colon + 1))) > 400)
                break;
        }
    }
    std::printf("pseudo-2D: %.4g ohm-m at 400 m under 700 m\n", at400);
    EXPECT_GE(at400, 100);

    const ToolRun b = invert(file + " --engine born --iterations 4 --threads 2");
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(b.err.find("left out"), std::string::npos) << b.err;
    std::printf("Born: %s\n", readLog(b.out).last.c_str());
}

namespace
{

// A line in qelt-synth's layout whose every value comes from the outside reference (not the
// engine): coincident (type 4) or central (type 5) circles of a size (diameter) at positions over a
// ground, gates after a step-off. Over a half-space the central loop's values are the closed form,
// else the layered reference's. common: the qelt-synth arguments but --model and --positions;
// observed: the values by position.
struct ReferenceLine {
    const char *name = "";
    int type = 4;
    double size = 0;
    std::vector<double> rho, h;
    std::vector<double> gates;
    std::string positions = "0:5:70";
    std::string common, file;
    std::map<double, std::vector<double>> observed;
};

// count gates from first, five a decade.
std::vector<double> gatesFrom(double first, int count)
{
    std::vector<double> gates;
    for (int k = 0; k < count; ++k)
        gates.push_back(first * std::pow(10.0, k / 5.0));
    return gates;
}

// 15 coincident loops at 0:5:70 over a resistive layer on a more resistive base, 21 gates from 1 us
// to 10 ms: a 5 m loop over 100 ohm-m, 2 m thick, and a 20 m loop over 300 ohm-m, 10 m thick, on
// 1e4 ohm-m. Their late gates lie below the loop's transform floor, where qelt-synth integrates
// the field over the loop's disc.
std::vector<ReferenceLine> CoincidentLines()
{
    std::vector<ReferenceLine> v(2);
    v[0].name = "5 m over 100 ohm-m, 2 m, on 1e4";
    v[0].size = 5;
    v[0].rho = {100, 1e4};
    v[0].h = {2};
    v[1].name = "20 m over 300 ohm-m, 10 m, on 1e4";
    v[1].size = 20;
    v[1].rho = {300, 1e4};
    v[1].h = {10};
    for (ReferenceLine &l : v)
        l.gates = gatesFrom(1e-6, 21);
    return v;
}

// Two central-loop lines whose early gates the engine cannot give to 1 %: 15 loops of 5 m at 0:5:70
// over 1e4 ohm-m, 20 m, on 10 ohm-m, 30 m, on 1e4 ohm-m, 21 gates from 1e-7 to 1e-3 s (qelt-synth
// writes the true ground's 1e-7 s as "*"), and 11 loops of 2 m at 0:2:20 over 3e4 ohm-m, 16 gates
// from 2e-8 to 2e-5 s.
std::vector<ReferenceLine> EarlyGateLines()
{
    std::vector<ReferenceLine> v(2);
    v[0].name = "5 m over 1e4 ohm-m, 20 m, on 10 ohm-m, 30 m, on 1e4";
    v[0].size = 5;
    v[0].rho = {1e4, 10, 1e4};
    v[0].h = {20, 30};
    v[0].gates = gatesFrom(1e-7, 21);
    v[1].name = "2 m over 3e4 ohm-m";
    v[1].size = 2;
    v[1].rho = {3e4};
    v[1].gates = gatesFrom(2e-8, 16);
    v[1].positions = "0:2:20";
    for (ReferenceLine &l : v)
        l.type = 5;
    return v;
}

// The ground as qelt-synth's --model takes it.
std::string modelOf(const ReferenceLine &line)
{
    std::string model;
    for (std::size_t j = 0; j < line.rho.size(); ++j)
        model +=
            (j ? "," : "") + gateNumber(line.rho[j]) + (j < line.h.size() ? ":" + gateNumber(line.h[j]) : "");
    return model;
}

void makeReferenceLine(InvertToolTest &t, ReferenceLine &line)
{
    namespace lr = qelt::test::loopref;
    const std::vector<double> &gates = line.gates;
    std::unique_ptr<lr::StepOff> ref;
    if (line.type == 5 && line.h.empty())
        ref = std::make_unique<lr::HalfspaceLoop>(line.rho[0], lr::Loop::Circle(line.size / 2),
                                                  lr::Receiver::At(0, 0));
    else
        ref = std::make_unique<lr::LayeredLoop>(lr::LayeredLoop::Circle(
            {line.rho, line.h}, line.size / 2, line.type == 4 ? -1 : 0, gates.front(), gates.back()));
    std::vector<double> values;
    for (double x : gates) {
        const lr::Value v = lr::GateValue(*ref, {0, 0}, lr::Data::DBdt, x);
        EXPECT_TRUE(v.Within(1e-4)) << x << ": " << v.V << " +- " << v.Err;
        values.push_back(v.V * 1e6);
    }
    line.common = "--type " + std::to_string(line.type) + " --size " + gateNumber(line.size) +
                  " --channels " + gateList(gates);
    // qelt-synth's file for the layout, every value then the reference's.
    const std::string synth = t.path("synth.t2d");
    line.file = t.path("line.t2d");
    std::ostringstream so, se;
    ASSERT_EQ(RunSynth(words(line.common + " --model " + modelOf(line) + " --positions " + line.positions +
                             " --out " + synth),
                       so, se),
              0)
        << se.str();
    std::string text, valueText = "dbdt";
    for (double v : values)
        valueText += " " + gateNumber(v);
    int soundings = 0;
    for (const std::string &l : lines(readAll(synth))) {
        const std::vector<std::string> w = words(l);
        const bool data = !w.empty() && w[0] == "dbdt";
        ASSERT_TRUE(!data || w.size() == gates.size() + 1) << l;
        soundings += data ? 1 : 0;
        text += (data ? valueText : l) + "\n";
    }
    ASSERT_GT(soundings, 1);
    std::ofstream(line.file) << text;
    line.observed = synthSoundings(text);
}

} // namespace

// Below the coincident transform's floor qelt-synth gives the field over the loop's disc; the
// inversions fit that value at its file's weight, with its own sensitivity. A run that fitted the
// transform's value there with a widened error printed a misfit of 0.01-0.02 while its section's
// own response lay 30 % below the late gates (0.29 over the 5 m line).
TEST_F(InvertToolTest, CoincidentLinesFitWhatQeltSynthComputesBelowTheTransformFloor)
{
    for (ReferenceLine &line : CoincidentLines()) {
        SCOPED_TRACE(line.name);
        makeReferenceLine(*this, line);
        if (HasFatalFailure())
            return;
        const std::string cols = path("line.cols");
        const ToolRun p = invert(line.file + " --engine pseudo2d --threads 2 --columns " + cols);
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(p.err.find("widened"), std::string::npos) << p.err;
        EXPECT_EQ(p.err.find("left out"), std::string::npos) << p.err;
        const InvertLog log = readLog(p.out);
        ASSERT_FALSE(log.misfits.empty()) << p.out;
        const double printed = *std::min_element(log.misfits.begin(), log.misfits.end());
        int count = 0;
        const double own = ColumnsMisfit(readAll(cols), line.observed, line.common, false, &count);
        std::printf("pseudo-2D, %s: printed %.4g, the section's own response %.4g over %d values\n", line.name,
                    printed, own, count);
        EXPECT_EQ(count, 15 * 21);
        EXPECT_LT(own, 0.05);
        EXPECT_LT(printed, 1.5 * own);
        EXPECT_GT(printed, own / 1.5);
    }
}

namespace
{

// A Born run of 10 iterations on the 20 m coincident line with the extra arguments: the layered
// columns' misfit it prints, the one qelt-synth recomputes from its columns, and its notes.
struct BornLineRun {
    double printed = 0, own = 0;
    std::string last, err;
};
void runBornOnTheTwentyMetreLine(InvertToolTest &t, const std::string &args, BornLineRun &run)
{
    ReferenceLine line = CoincidentLines()[1];
    makeReferenceLine(t, line);
    if (::testing::Test::HasFatalFailure())
        return;
    const std::string cols = t.path("line.cols");
    const ToolRun b = invert(line.file + " --engine born " + args + " --iterations 10 --threads 2 --columns " + cols);
    ASSERT_EQ(b.status, 0) << b.err;
    const std::regex layered(R"(; layered columns ([0-9.eE+-]+))");
    std::smatch m;
    run.last = readLog(b.out).last;
    ASSERT_TRUE(std::regex_search(run.last, m, layered)) << b.out;
    run.printed = std::stod(m[1]);
    run.own = ColumnsMisfit(readAll(cols), line.observed, line.common, false);
    run.err = b.err;
}

} // namespace

// Born on the 20 m line from its 1D start: its host data, layered responses and 1D start take the
// disc's value where its own coincident transform has its floor, so no value is widened and the
// layered columns it prints are those qelt-synth recomputes. It widened 165 values and printed
// 0.019 for columns whose own response lay further off.
TEST_F(InvertToolTest, BornFitsACoincidentLineBelowTheTransformFloorAtItsFilesWeight)
{
    BornLineRun run;
    runBornOnTheTwentyMetreLine(*this, "--start 1d", run);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(run.err.find("widened"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
    std::printf("Born, 20 m, 1D start: %s; recomputed %.4g\n", run.last.c_str(), run.own);
    EXPECT_LE(run.own, 0.05);
    EXPECT_NEAR(run.printed, run.own, 0.05 * run.own);
}

// Born from its default (half-space) start on the 20 m line, its data from the reference. Over
// the 7934 ohm-m start the late gates' kernels, cut off by the mesh, held a few per cent of
// their sensitivity: the run put the conductor under the resistor and ended at 0.58.
TEST_F(InvertToolTest, BornFromItsDefaultStartFitsTheCoincidentLine)
{
    BornLineRun run;
    runBornOnTheTwentyMetreLine(*this, "", run);
    if (HasFatalFailure())
        return;
    std::printf("Born, 20 m, default start: %s; recomputed %.4g\n", run.last.c_str(), run.own);
    EXPECT_LE(run.printed, 0.1);
    EXPECT_LE(run.own, 0.1);
}

// "The result is the same for every T": on the 20 m coincident line, whose Born iteration takes
// each row's derivatives over the layered hosts and the disc's values of the late gates on the
// pool (for its step and again for the section it ends on), each engine prints the same lines
// (but the seconds) and writes the same model, byte for byte, at one thread and at several.
TEST_F(InvertToolTest, EveryThreadCountPrintsAndWritesTheSameOnACoincidentLine)
{
    ReferenceLine line = CoincidentLines()[1];
    makeReferenceLine(*this, line);
    if (HasFatalFailure())
        return;
    const std::regex seconds(R"( seconds [0-9.eE+-]+)");
    for (const char *engine : {"born", "pseudo2d"}) {
        SCOPED_TRACE(engine);
        std::string firstOut, firstModel;
        for (const char *threads : {"1", "3", "8"}) {
            const std::string model = path("threads.mod2d");
            const ToolRun r = invert(line.file + " --engine " + engine + " --iterations 1 --threads " +
                                     threads + " --out " + model);
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string out = std::regex_replace(r.out, seconds, "");
            const std::string written = readAll(model);
            ASSERT_FALSE(written.empty());
            if (firstOut.empty()) {
                firstOut = out;
                firstModel = written;
                continue;
            }
            EXPECT_EQ(out, firstOut) << threads << " threads";
            EXPECT_TRUE(written == firstModel) << threads << " threads";
        }
    }
}

namespace
{

// The notes of a qelt-invert run ("note: ..." on standard error).
std::vector<std::string> notesOf(const std::string &err)
{
    std::vector<std::string> notes;
    for (const std::string &l : lines(err))
        if (const std::size_t at = l.find(": note: "); at != std::string::npos)
            notes.push_back(l.substr(at + 8));
    return notes;
}

// Per gate of each sounding of a qelt-synth text: whether it is written as "*".
std::vector<std::vector<bool>> starsOf(const std::string &text)
{
    std::vector<std::vector<bool>> stars;
    for (const std::string &l : lines(text)) {
        const std::vector<std::string> w = words(l);
        if (w.empty() || w[0] != "dbdt")
            continue;
        stars.emplace_back();
        for (std::size_t k = 1; k < w.size(); ++k)
            stars.back().push_back(w[k] == "*");
    }
    return stars;
}

// Values by gate time: how many soundings each gate counts.
std::map<double, int> byGate(const qelt::WidenedGateList &gates)
{
    std::map<double, int> count;
    for (const qelt::WidenedGate &g : gates)
        count[g.Time] += g.Soundings;
    return count;
}

} // namespace

// Which values a run widens, and by how much, the file decides: on the two lines whose early gates
// the engine cannot give to 1 % (EarlyGateLines, every value from the outside reference), every
// start of either engine fits the same values with the same errors: pseudo-2D from sections of 1,
// 100 and 1e4 ohm-m, Born from the apparent resistivity over one of them, from 1D inversions over
// another and from the third itself. Those once widened 22, 44 or 55 values of the 2 m line by
// their start, and fitted the 5 m line's values at 1e-7 s at full weight from 100 ohm-m. Every
// value the engine cannot give to 1 % on the true ground (qelt-synth's "*" there, or more than 1 %
// off the reference) is widened, for its reason. After each run the outcome names the fitted values
// the engine cannot give to 1 % on the section found: those qelt-synth writes as "*" over its
// layered columns. And every note of a run ends with a full stop.
TEST_F(InvertToolTest, EveryStartOfEitherEngineWidensTheSameValuesWithTheSameErrors)
{
    using namespace qelt;
    using Start = StartModelSource;
    struct Run {
        const char *name;
        bool born;
        double section; // ohm-m, the input's model
        Start start = Start::CurrentModel;
    } runs[] = {{"pseudo-2D from 100 ohm-m", false, 100},
                {"pseudo-2D from 1 ohm-m", false, 1},
                {"pseudo-2D from 1e4 ohm-m", false, 1e4},
                {"Born, apparent resistivity, over 100 ohm-m", true, 100, Start::ApparentResistivity},
                {"Born, 1D inversions, over 1 ohm-m", true, 1, Start::Inversion1D},
                {"Born from 1e4 ohm-m", true, 1e4, Start::CurrentModel}};
    born::BornWorkerPool pool;
    pool.StartBornWorkers(2);
    for (ReferenceLine &line : EarlyGateLines()) {
        SCOPED_TRACE(line.name);
        makeReferenceLine(*this, line);
        if (HasFatalFailure())
            return;
        const std::size_t gates = line.gates.size();
        // The values the engine cannot give to 1 % on the true ground.
        std::ostringstream truth, se;
        ASSERT_EQ(
            RunSynth(words(line.common + " --model " + modelOf(line) + " --positions 0:1:0"), truth, se), 0);
        const std::vector<bool> star = starsOf(truth.str()).at(0);
        const std::vector<double> &observed = line.observed.begin()->second;
        std::vector<double> engine;
        for (const std::string &l : lines(truth.str()))
            if (const std::vector<std::string> w = words(l); !w.empty() && w[0] == "dbdt")
                for (std::size_t k = 1; k < w.size(); ++k)
                    engine.push_back(w[k] == "*" ? NAN : std::stod(w[k]));
        ASSERT_EQ(star.size(), gates);
        std::vector<bool> beyond(gates);
        for (std::size_t k = 0; k < gates; ++k)
            beyond[k] = star[k] || !(std::fabs(engine[k] / observed[k] - 1) <= 0.01);
        std::printf("%s: %d of %zu gates beyond the engine on the true ground\n", line.name,
                    static_cast<int>(std::count(beyond.begin(), beyond.end(), true)), gates);

        LineState data;
        std::string why;
        ASSERT_TRUE(ReadDataFile(line.file, data, &why)) << why;
        MeshConstructorSettings mesh;
        SetMeshDefaultsFromStations(data, mesh);
        // A small mesh: the weights do not depend on it.
        mesh.LayerCount = 8;
        mesh.ExtraCells = 1;
        ModelSection found;
        ASSERT_TRUE(ApplyAutomaticMesh(data, mesh, found, &why)) << why;
        std::vector<arofdoubleM> factors;
        std::string widenedNote;
        for (const Run &run : runs) {
            SCOPED_TRACE(run.name);
            LineState l = data;
            ModelSection section = found;
            for (arofdoubleM &column : section.Values[0])
                column.assign(column.size(), run.section);
            InversionSettings settings;
            settings.IterationsNumber = 1;
            settings.StartModelSource = run.start;
            NoProgress progress;
            InversionRunHooks hooks;
            hooks.Report = &progress;
            hooks.Threads = 2;
            hooks.Pool = &pool;
            Pseudo2DInversion pseudo2d;
            const InversionRunResult r = run.born
                                             ? RunBornOnSection(l, section, settings, hooks)
                                             : RunPseudo2DOnSection(l, section, settings, pseudo2d, hooks);
            ASSERT_FALSE(r.Refused || r.Failed) << r.Message;
            EXPECT_TRUE(r.EngineLeftOutNote.empty()) << r.EngineLeftOutNote;
            ASSERT_EQ(r.WeightFactors.size(), l.Soundings.size());
            // The same values with the same errors, bit for bit, and the same words.
            if (factors.empty()) {
                factors = r.WeightFactors;
                widenedNote = r.WidenedNote;
            }
            EXPECT_EQ(r.WeightFactors, factors);
            EXPECT_EQ(r.WidenedNote, widenedNote);
            int widened = 0;
            for (std::size_t i = 0; i < r.WeightFactors.size(); ++i)
                for (std::size_t k = 0; k < gates; ++k) {
                    const double f = r.WeightFactors[i].at(k);
                    EXPECT_NE(f, NoValue) << "every value is fitted";
                    widened += f < 1.0 ? 1 : 0;
                    if (beyond[k]) {
                        EXPECT_LT(f, 1.0) << "sounding " << i << ", gate " << line.gates[k];
                    }
                }
            EXPECT_EQ(widened, r.WidenedValues);
            // The values the section found cannot give: qelt-synth's "*" over its columns.
            WidenedGateList starred;
            for (const rxtx &s : l.Soundings) {
                std::ostringstream out, err;
                ASSERT_EQ(
                    RunSynth(words(line.common + " --model " + LayeredColumnText(section, s.Position) +
                                   " --positions " + gateNumber(s.Position) + ":1:" + gateNumber(s.Position)),
                             out, err),
                    0)
                    << err.str();
                const std::vector<bool> stars = starsOf(out.str()).at(0);
                for (std::size_t k = 0; k < gates; ++k)
                    if (stars.at(k))
                        AddWidenedGate(starred, l.TimeGates.at(k), em1d::GateBoundCause::Cancelling);
            }
            EXPECT_EQ(byGate(r.BeyondTheSection), byGate(starred));
            EXPECT_EQ(r.SectionNote, BeyondTheSectionText(r.BeyondTheSection));
            std::printf("%s, %s: %d values widened; misfit %.4g%s; %d the section found cannot give\n",
                        line.name, run.name, widened, r.Misfit,
                        r.LayeredMisfit == NoValue
                            ? ""
                            : (", layered columns " + std::to_string(r.LayeredMisfit)).c_str(),
                        WidenedValueCount(r.BeyondTheSection));
        }
        // What qelt-invert prints: the same notes, each a sentence.
        const ToolRun p = invert(line.file + " --engine pseudo2d --iterations 1 --threads 2");
        ASSERT_EQ(p.status, 0) << p.err;
        const std::vector<std::string> notes = notesOf(p.err);
        EXPECT_NE(std::find(notes.begin(), notes.end(), NoteSentence(widenedNote)), notes.end()) << p.err;
        for (const std::string &n : notes)
            EXPECT_EQ(n.back(), '.') << n;
    }
}
