// qelt-synth: argument checks, file layout by survey type, values and noise.
#include "SynthTool.h"
#include "common/LoopReference.h"
#include "common/LoopTable.h"

#include "linefiles/DataFile.h"
#include "linefiles/ProjectFile.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace
{

struct SynthRun {
    int status;
    std::string out, err;
};

SynthRun run(const std::string &line)
{
    std::istringstream words(line);
    std::vector<std::string> args;
    for (std::string w; words >> w;)
        args.push_back(w);
    std::ostringstream out, err;
    const int status = RunSynth(args, out, err);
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

} // namespace

TEST(SynthTool, RefusesBadArgumentsWithOneLine)
{
    const std::string ok = " --channels 1e-3 --model 100 --positions 0:10:20";
    const char *cases[] = {
        "--type 5 --size 100 --channels 1e-3 --model 100",       // no positions
        "--type 8 --size 100",                                   // unknown type
        "--type 5 --size -1",                                    // size
        "--type 6 --size 100 --offset 0",                        // side-y missing
        "--type 7 --size 100 --side-y 100",                      // side-y refused for 7
        "--type 4 --size 100 --height 2",                        // height refused
        "--type 6 --size 100 --side-y 50 --offset 0 --height 1", // height refused
        "--type 5 --size 100 --ramp 1e-5",                       // ramp without pulse
        "--type 0 --size 10 --pulse 1e-3",                       // pulse in frequency domain
        "--type 5 --size 100 --noise 0.01",                      // noise without seed
        "--type 5 --size 100 --bogus 1",                         // unknown option
        "--type 5 --size 100 --type 5",                          // twice
        "--type 5 --size 100 --threads 0",                       // threads
        "--type 5 --size 100 --threads 2.5",
        "--type 7 --size 100 --offset 0 --positions 0:1:0 --channels 1e-3 --model 1:2", // last layer
                                                                                        // thickness
    };
    for (const char *c : cases) {
        const bool full = std::string(c).find("--channels") != std::string::npos;
        const SynthRun r = run(std::string(c) + (full ? "" : ok));
        EXPECT_EQ(r.status, 2) << c;
        EXPECT_EQ(lines(r.err).size(), 1u) << c;
        EXPECT_EQ(r.err.rfind("qelt-synth: ", 0), 0u) << c;
        EXPECT_TRUE(r.out.empty()) << c;
    }
    // A receiver on the wire of the fixed loop: type 6 loop spans -50..50 along the line.
    EXPECT_EQ(
        run("--type 6 --size 100 --side-y 60 --offset 10 --channels 1e-3 --model 100 --positions 50:1:50")
            .status,
        2);
    EXPECT_EQ(run("--type 6 --size 100 --side-y 60 --offset 30 --channels 1e-3 --model 100 --positions 0:1:0")
                  .status,
              2);
}

TEST(SynthTool, HeaderLinesFollowTheSurveyType)
{
    struct Case {
        const char *args;
        std::vector<std::size_t> numbersPerHeaderLine; // lines before the first "pos"
        bool bfield;
    };
    const Case cases[] = {
        {"--type 0 --size 10 --channels 100,1000", {1, 1, 1, 2}, false},
        {"--type 3 --size 10 --height 1.5 --channels 100", {1, 1, 1, 1}, false},
        {"--type 4 --size 100 --channels 1e-4,1e-3", {1, 1, 2, 2}, false},
        {"--type 5 --size 100 --height 2 --channels 1e-4 --pulse 1e-2 --ramp 1e-5 --bfield",
         {1, 1, 1, 1, 2},
         true},
        {"--type 6 --size 100 --side-y 80 --offset 0 --channels 1e-4", {1, 3, 1, 2}, false},
        {"--type 7 --size 100 --channels 1e-4", {1, 2, 1, 2}, false}, // offset 0 still written
    };
    for (const Case &c : cases) {
        const SynthRun r = run(std::string(c.args) + " --model 100:20,10 --positions -10:5:10");
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        const auto ls = lines(r.out);
        std::size_t first = 0;
        while (first < ls.size() && ls[first].find("pos") == std::string::npos)
            ++first;
        ASSERT_EQ(first, c.numbersPerHeaderLine.size()) << c.args;
        for (std::size_t i = 0; i < first; ++i)
            EXPECT_EQ(TextToFloatArray(ls[i], 0).size(), c.numbersPerHeaderLine[i])
                << c.args << " line " << i;
        EXPECT_EQ(ls.back().find("bfield") != std::string::npos || r.out.find("bfield") != std::string::npos,
                  c.bfield);
        // Five soundings (X1 included), each "pos" then one or two data lines.
        const bool time = std::string(c.args).find("--type 0") == std::string::npos &&
                          std::string(c.args).find("--type 3") == std::string::npos;
        EXPECT_EQ(ls.size(), first + 5 * (time ? 2 : 3)) << c.args;
        // Nothing else carries a label that the reader would match.
        for (std::size_t i = first; i < ls.size(); ++i) {
            const std::string label = ls[i].substr(0, ls[i].find(' '));
            EXPECT_TRUE(label == "pos" || label == (time ? "dbdt" : "mod") || (!time && label == "pha"))
                << ls[i];
        }
    }
}

TEST(SynthTool, ValuesAreTheEngineDataAndNoiseIsSeeded)
{
    // Coplanar dipoles, 100 ohm-m, 1000 Hz, 10 m: amplitude 1.846e-3 and phase 86.13 degrees.
    const SynthRun fd = run("--type 0 --size 10 --channels 1000 --model 100 --positions 0:1:0");
    ASSERT_EQ(fd.status, 0);
    const auto l = lines(fd.out);
    EXPECT_NEAR(TextToFloatArray(l[l.size() - 2], 1).at(0), 1.846e-3, 2e-6);
    EXPECT_NEAR(TextToFloatArray(l.back(), 1).at(0), 86.13, 0.01);

    // Central loop over 100 ohm-m at 1 ms: the engine value times 1e6.
    const SynthRun td = run("--type 5 --size 100 --channels 1e-3 --model 100 --positions 0:1:0");
    ASSERT_EQ(td.status, 0);
    EXPECT_NEAR(TextToFloatArray(lines(td.out).back(), 1).at(0), 3.92576e-3, 4e-6);

    const std::string noisy =
        "--type 5 --size 100 --channels 1e-4,1e-3 --model 100 --positions 0:10:30 --noise 0.05";
    const SynthRun a = run(noisy + " --seed 7"), b = run(noisy + " --seed 7"), c = run(noisy + " --seed 8");
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out, c.out);
    EXPECT_NE(a.out, run("--type 5 --size 100 --channels 1e-4,1e-3 --model 100 --positions 0:10:30").out);
}

// One range for the ramp in qelt-synth and both readers: 0, or from 1e-300 s up to the pulse
// length (the ramp is the end of the pulse; a step, pulse 0, has none). qelt-synth writes exactly
// the ramps the data reader takes; the ramps it refuses, the data reader refuses in the same file
// naming its line; a project holds the usable ones as they are and opens with no ramp in place of
// the others, which earlier versions wrote, with a note.
TEST(SynthTool, TheRampHasOneRangeForQeltSynthAndBothReaders)
{
    const std::string survey = "--type 5 --size 100 --channels 1e-4,1e-3 --model 100 --positions 0:20:20";
    qelt::ProjectData project;
    std::string why;
    ASSERT_TRUE(qelt::ReadDataText(run(survey + " --pulse 0.01").out, project.Line, &why)) << why;
    const struct {
        const char *pulse, *ramp;
        bool usable;
    } cases[] = {
        {"0.01", "0", true}, // as the bundled example
        {"0", "0", true},
        {"0.01", "1e-300", true},
        {"0.01", "1e-5", true},
        {"0.01", "0.01", true}, // the whole pulse
        {"0.01", "0.5", false}, // longer than the pulse
        {"0.01", "0.0100001", false},
        {"0.01", "1e-310", false}, // too short for the Born time transform's arithmetic
        {"0.01", "4.9e-324", false},
        {"0", "1e-6", false}, // a step has no ramp
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("pulse ") + c.pulse + ", ramp " + c.ramp);
        const double pulse = TextToFloatArray(c.pulse, 0).at(0), ramp = TextToFloatArray(c.ramp, 0).at(0);
        const SynthRun synth = run(survey + " --pulse " + c.pulse + " --ramp " + c.ramp);
        EXPECT_EQ(synth.status, c.usable ? 0 : 2) << synth.err;
        if (!c.usable) {
            EXPECT_EQ(synth.err.rfind("qelt-synth: --ramp must be 0", 0), 0u) << synth.err;
        }
        const std::string text = c.usable ? synth.out
                                          : std::string("5\n100\n0\n1e-4 1e-3\n") + c.pulse + " " + c.ramp +
                                                "\npos 0\ndbdt 1 2\npos 20\ndbdt 1 2\n";
        qelt::LineState line;
        EXPECT_EQ(qelt::ReadDataText(text, line, &why), c.usable) << why;
        if (c.usable) {
            EXPECT_EQ(line.RampTime, ramp);
        } else {
            EXPECT_EQ(why.rfind("Line 5: the ramp ", 0), 0u) << why;
        }

        qelt::ProjectData p = project, read;
        p.Line.PulseTime = pulse;
        p.Line.RampTime = ramp;
        std::vector<std::string> notes;
        ASSERT_TRUE(qelt::ReadProjectBytes(qelt::WriteProjectBytes(p), read, &why, &notes)) << why;
        EXPECT_EQ(read.Line.PulseTime, pulse);
        EXPECT_EQ(read.Line.RampTime, c.usable ? ramp : 0.0);
        EXPECT_EQ(notes.size(), c.usable ? 0u : 1u);
        if (!c.usable && !notes.empty()) {
            EXPECT_EQ(notes[0].rfind("The ramp ", 0), 0u) << notes[0];
        }
    }
}

TEST(SynthTool, AGateWithoutAValueIsWrittenMissingAndTold)
{
    // Gates no model gives (a coincident loop inside its ramp), gates this model's value leaves
    // beyond what the engine gives to 1 % (a small loop's B at the end of its ramp over a resistive
    // ground), and a line without either.
    const struct {
        const char *survey;
        const char *values; // the data line's words after "dbdt": "*" or "v" for a number
        const char *told;   // what standard error begins with ("" for nothing)
    } cases[] = {
        {"--type 4 --size 3 --channels 1e-6,3e-3 --pulse 0.02 --ramp 1e-3 --model 3000", "* v",
         "qelt-synth: the gate at  1.00000000000000E-0006 s has no value (written as *): the engine cannot "
         "compute it"},
        {"--type 5 --size 20 --channels 1e-6,1e-5,1e-4 --pulse 0.02 --ramp 1e-5 --bfield --model 3000",
         "v * v",
         "qelt-synth: 1 value of this model written as * (the first at position  0.00000000000000E+0000 m, "
         "gate  "
         "1.00000000000000E-0005 s): the engine cannot give them to 1 %"},
        {"--type 5 --size 100 --channels 1e-5,1e-4 --pulse 0.01 --ramp 1e-4 --model 100", "v v", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.survey);
        const SynthRun synth = run(std::string(c.survey) + " --positions 0:1:0");
        ASSERT_EQ(synth.status, 0) << synth.err;
        const std::vector<std::string> text = lines(synth.out);
        ASSERT_FALSE(text.empty());
        std::istringstream data(text.back());
        std::string label, word;
        data >> label;
        EXPECT_EQ(label, "dbdt");
        std::string kinds;
        while (data >> word)
            kinds += std::string(kinds.empty() ? "" : " ") + (word == "*" ? "*" : "v");
        EXPECT_EQ(kinds, c.values);
        EXPECT_EQ(synth.err.rfind(c.told, 0), 0u) << synth.err;
        if (!*c.told) {
            EXPECT_EQ(synth.err, "");
        }
        // The file reads; a gate missing at its one sounding is left out.
        qelt::LineState line;
        std::string why;
        ASSERT_TRUE(qelt::ReadDataText(synth.out, line, &why)) << why;
        EXPECT_EQ(line.TimeGates.size(),
                  static_cast<std::size_t>(std::count(kinds.begin(), kinds.end(), 'v')));
    }
}

TEST(SynthTool, CentralLoopLinesBehindALongPulseHaveEveryGateWrittenWithinOnePercentOfTheClosedForm)
{
    // Behind a 20 ms pulse the switch-on cancels much of the switch-off: to 22 % of their sizes at
    // 0.1 s for a 100 m loop over 100 ohm-m, to 9 % from 0.1 ms to 1 ms for a 1000 m loop over
    // 1 ohm-m, whose B cancels to 11-24 % at every gate. qelt-synth wrote the first line's 0.1 s and
    // 11 of the second's 16 dB/dt gates (all 16 of its B) as "*"; the engine gives every one of them.
    namespace lr = qelt::test::loopref;
    std::vector<double> decade;
    for (int k = 0; k <= 15; ++k)
        decade.push_back(1e-6 * std::pow(1e5, k / 15.0));
    const struct {
        double size, rho;
        std::vector<double> gates;
    } lines_[] = {{100, 100, {1e-3, 1e-2, 4.64159e-2, 1e-1}}, {1000, 1, decade}};
    for (const auto &l : lines_)
        for (bool b : {false, true}) {
            std::string channels;
            for (double t : l.gates) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%.12g", t);
                channels += (channels.empty() ? "" : ",") + std::string(buf);
            }
            const std::string args = "--type 5 --size " + std::to_string(l.size) + " --channels " + channels +
                                     " --model " + std::to_string(l.rho) + " --pulse 0.02 --ramp 1e-4" +
                                     (b ? " --bfield" : "") + " --positions 0:1:0";
            SCOPED_TRACE(args);
            const SynthRun synth = run(args);
            ASSERT_EQ(synth.status, 0) << synth.err;
            EXPECT_EQ(synth.err, "");
            std::istringstream data(lines(synth.out).back());
            std::string label;
            data >> label;
            ASSERT_EQ(label, "dbdt");
            const lr::HalfspaceLoop ref(l.rho, lr::Loop::Circle(l.size / 2), lr::Receiver::At(0, 0));
            for (double t : l.gates) {
                std::string word;
                ASSERT_TRUE(data >> word);
                ASSERT_NE(word, "*") << "gate " << t;
                const lr::Value want = lr::GateValue(ref, {0.02, 1e-4}, b ? lr::Data::B : lr::Data::DBdt, t);
                ASSERT_TRUE(want.Within(1e-6));
                EXPECT_NEAR(std::stod(word) / 1e6 / want.V, 1.0, 0.01) << "gate " << t;
            }
        }
}

TEST(SynthTool, ADipoleDatumBelowTheEnginesFloorIsWrittenMissingAndTold)
{
    // Coaxial dipoles 1 m apart over 1e4 ohm-m: 1 - H/Hp is 1.5e-15 at 1 Hz and 4.7e-14 at 10 Hz
    // (x^3 / 15), below what double precision resolves to 1 %; 1.5e-9 at 10 kHz is written.
    const SynthRun synth = run("--type 3 --size 1 --channels 1,10,10000 --model 10000 --positions 0:1:0");
    ASSERT_EQ(synth.status, 0) << synth.err;
    const std::vector<std::string> text = lines(synth.out);
    ASSERT_GE(text.size(), 2u);
    for (std::size_t i : {text.size() - 2, text.size() - 1}) {
        std::istringstream data(text[i]);
        std::string label, word, kinds;
        data >> label;
        while (data >> word)
            kinds += std::string(kinds.empty() ? "" : " ") + (word == "*" ? "*" : "v");
        EXPECT_EQ(kinds, "* * v") << text[i];
    }
    EXPECT_EQ(synth.err.rfind("qelt-synth: 2 values of this model written as * (the first at position  "
                              "0.00000000000000E+0000 m,  1.00000000000000E+0000 Hz): 1 - H/Hp below 1e-13",
                              0),
              0u)
        << synth.err;
    qelt::LineState line;
    std::string why;
    ASSERT_TRUE(qelt::ReadDataText(synth.out, line, &why)) << why;
}

TEST(SynthTool, WritesTheFileWhole)
{
    const auto path = std::filesystem::temp_directory_path() / "qelt-synth-test.t2d";
    std::filesystem::remove(path);
    const SynthRun r =
        run("--type 4 --size 50 --channels 1e-4 --model 30 --positions 0:1:2 --out " + path.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(lines(text.str()).size(), 4u + 3 * 2);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    std::filesystem::remove(path);
    EXPECT_EQ(
        run("--type 4 --size 50 --channels 1e-4 --model 30 --positions 0:1:2 --out /nonexistent-dir/x.t2d")
            .status,
        1);
}

TEST(SynthTool, TheEndOfTheOutputIsReportedOnceItIsComplete)
{
    // qelt-synth ends the process where RunSynth reports the output complete: by then the whole
    // text must be in out (or the whole file on disk), and a failure must not be reported so.
    auto words = [](const std::string &line) {
        std::istringstream in(line);
        std::vector<std::string> args;
        for (std::string w; in >> w;)
            args.push_back(w);
        return args;
    };
    const std::string line = "--type 5 --size 100 --channels 1e-5,1e-4,1e-3 --pulse 0.01 --model 100:40,300 "
                             "--positions 0:10:200 --threads 4";
    const SynthRun whole = run(line);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const auto path = std::filesystem::temp_directory_path() / "qelt-synth-done-test.t2d";
    std::filesystem::remove(path);
    for (const std::string &out : {std::string(), " --out " + path.string()}) {
        std::ostringstream o, e;
        std::vector<int> reported;
        std::string seen;
        const int status = RunSynth(words(line + out), o, e, [&](int s) {
            reported.push_back(s);
            if (out.empty()) {
                seen = o.str();
            } else {
                std::ifstream in(path);
                std::stringstream text;
                text << in.rdbuf();
                seen = text.str();
            }
        });
        EXPECT_EQ(status, 0) << e.str();
        EXPECT_EQ(reported, std::vector<int>{0}) << out;
        EXPECT_TRUE(seen == whole.out) << out;
    }
    std::filesystem::remove(path);
    for (const std::string &failing : {line + " --out /nonexistent-dir/x.t2d",
                                       std::string("--type 5 --size 100"), std::string("--help")}) {
        std::ostringstream o, e;
        bool reported = false;
        RunSynth(words(failing), o, e, [&](int) { reported = true; });
        EXPECT_FALSE(reported) << failing;
    }
}

// --out never replaces what is not a regular file: a link keeps pointing at the file it names, a
// device stays a device, and a pipe nobody reads is refused with a reason.
TEST(SynthTool, OutKeepsLinksDevicesAndPipes)
{
    const auto dir =
        std::filesystem::temp_directory_path() / ("qelt-synth-out-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string args = "--type 4 --size 50 --channels 1e-4 --model 30 --positions 0:1:2 --out ";
    std::filesystem::create_symlink("data.t2d", dir / "link.t2d");
    ASSERT_EQ(run(args + (dir / "link.t2d").string()).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.t2d"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "data.t2d"));

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const SynthRun unread = run(args + (dir / "pipe").string());
    EXPECT_EQ(unread.status, 1);
    EXPECT_NE(unread.err.find("pipe"), std::string::npos) << unread.err;
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe"));

    if (::mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const int fd = ::open((dir / "null").c_str(), O_WRONLY);
        if (fd >= 0) {
            ::close(fd);
            EXPECT_EQ(run(args + (dir / "null").string()).status, 0);
            EXPECT_TRUE(std::filesystem::is_character_file(dir / "null"));
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(SynthTool, EveryThreadCountWritesTheSameBytes)
{
    // Hundreds of positions, with noise: values and noise order stay put.
    for (const char *line :
         {"--type 5 --size 100 --channels 1e-5,1e-4,1e-3 --pulse 0.01 --ramp 1e-5 "
          "--model 100:40,10:40,300 --positions 0:2:700 --noise 0.02 --seed 3",
          "--type 0 --size 40 --height 1 --channels 500,4000,32000 "
          "--model 100:15,10 --positions 0:20:400",
          // The fixed loop: stations share distances to the loop.
          "--type 6 --size 40 --side-y 30 --offset 60 --channels 1e-5,1e-4,1e-3 --pulse 0.01 "
          "--bfield --model 100:30,10:40,300 --positions 0:25:600"}) {
        const SynthRun one = run(std::string(line) + " --threads 1");
        ASSERT_EQ(one.status, 0) << one.err;
        for (const char *threads : {" --threads 3", " --threads 8", ""}) {
            const SynthRun r = run(std::string(line) + threads);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == one.out) << line << threads;
        }
    }
}

// A gate's value is its own: written the same, or "*" alike, whatever other gates are asked, and
// within 1 % of the reference. The frequencies a sounding computes follow its gates, and a late
// gate of a small loop over resistive ground is 1e-13 of its terms or less: a 1 m central loop
// over 1e5 ohm-m was written 3.79 times the closed form at 1 s when asked alone and with the wrong
// sign beside 0.2154 and 0.4642 s; a 3 m coincident loop over a 5 ohm-m layer at 0.831, 0.989 or
// 1.218 of the reference, by the list; a 0.554 m central loop's B at 0.2847 s moved by 1.1e-5 to
// 1.6e-5 with the latest gate asked beside it (the wavenumber window's low end followed it).
TEST(SynthTool, AGateIsWrittenTheSameWhateverOtherGatesAreAsked)
{
    namespace lr = qelt::test::loopref;
    auto text = [](double t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.12g", t);
        return std::string(buf);
    };
    auto listOf = [&](const std::vector<double> &gates) {
        std::string s;
        for (double t : gates)
            s += (s.empty() ? "" : ",") + text(t);
        return s;
    };
    struct Case {
        int type;
        double size;
        std::vector<double> rho, h;
        std::vector<std::vector<double>> lists; // the first holds every gate of the others
        bool bField = false;
    };
    const std::vector<double> from10ns = lr::LogSpaced(1e-8, 1, 24);
    const std::vector<Case> cases = {
        {5, 1, {1e5}, {}, {from10ns, {1}, {from10ns[22], from10ns[23], 1}}},
        {5, 10, {1e4}, {}, {{1e-4, 1e-3, 0.01, 0.1, 1}, {0.01, 0.1, 1}, {1}}},
        {4, 2, {3e4}, {}, {{1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.2, 0.5}, {0.2, 0.5}}},
        {4, 3, {1e4, 5, 1e4}, {200, 2}, {{1e-5, 1e-3, 0.1, 0.3, 1}, {1}, {0.3, 1}, {0.1, 1}}},
        {5,
         0.5,
         {100, 1e5},
         {10},
         [&] {
             const std::vector<double> g = lr::LogSpaced(1e-4, 1, 12);
             return std::vector<std::vector<double>>{g, {g[9], g[10], g[12]}};
         }()},
        {5,
         0.554,
         {6021, 5.268e4},
         {21.5},
         {{0.2847, 0.6242, 1.368, 3}, {0.2847}, {0.2847, 0.6242}, {0.2847, 1.368}, {0.2847, 3}},
         true},
    };
    for (const Case &c : cases) {
        std::string model;
        for (std::size_t i = 0; i < c.rho.size(); ++i) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%s%g%s", i ? "," : "", c.rho[i],
                          i < c.h.size() ? (":" + std::to_string(c.h[i])).c_str() : "");
            model += buf;
        }
        const std::unique_ptr<lr::StepOff> ref = qelt::test::looptable::TableReference(
            c.type == 4 ? qelt::test::looptable::TableCoincident : qelt::test::looptable::TableCentral, c.size,
            c.rho, c.h, c.lists[0], {0, 0});
        std::map<std::string, std::string> whole;
        for (std::size_t l = 0; l < c.lists.size(); ++l) {
            const std::string args = "--type " + std::to_string(c.type) + " --size " +
                                     std::to_string(c.size) + " --channels " + listOf(c.lists[l]) +
                                     " --model " + model + " --positions 0:1:0" +
                                     (c.bField ? " --bfield" : "");
            SCOPED_TRACE(args);
            const SynthRun synth = run(args);
            ASSERT_EQ(synth.status, 0) << synth.err;
            std::istringstream data(lines(synth.out).back());
            std::string label;
            data >> label;
            ASSERT_EQ(label, "dbdt");
            for (double t : c.lists[l]) {
                std::string word;
                ASSERT_TRUE(data >> word);
                if (l == 0) {
                    whole[text(t)] = word;
                    if (word == "*")
                        continue;
                    const lr::Value want =
                        lr::GateValue(*ref, {0, 0}, c.bField ? lr::Data::B : lr::Data::DBdt, t);
                    ASSERT_TRUE(want.Within(2e-3)) << "gate " << t;
                    EXPECT_NEAR(std::stod(word) / 1e6 / want.V, 1.0, 0.01) << "gate " << t;
                    continue;
                }
                ASSERT_EQ(whole.count(text(t)), 1u) << "gate " << t;
                const std::string &all = whole[text(t)];
                if (word == "*" || all == "*")
                    EXPECT_EQ(word, all) << "gate " << t;
                else
                    EXPECT_NEAR(std::stod(word) / std::stod(all), 1.0, 1e-6) << "gate " << t;
            }
        }
    }
}
