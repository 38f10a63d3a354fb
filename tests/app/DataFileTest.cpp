// Reading the text data file: fixture files for what a good file gives, and a table of
// malformed texts that must be refused without touching the open line.
#include "linefiles/DataFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>
#include <numbers>

using namespace qelt;

namespace
{

std::string Fixture(const char *name)
{
    return std::string(QELT_TEST_DATA_DIR) + "/" + name;
}

LineState Read(const char *name, DataReadEffects *effects = nullptr)
{
    LineState line;
    std::string why;
    EXPECT_TRUE(ReadDataFile(Fixture(name), line, &why, effects)) << name << ": " << why;
    return line;
}

arofdoubleM Positions(const LineState &line)
{
    arofdoubleM p;
    for (const rxtx &s : line.Soundings)
        p.push_back(s.Position);
    return p;
}

constexpr double NV = NoValue;

} // namespace

TEST(DataFile, TimeDomainCentralLoop)
{
    const LineState line = Read("td_central.t2d");
    EXPECT_TRUE(line.TimeDomain);
    EXPECT_EQ(line.ArraySize, 100.0);
    EXPECT_EQ(line.SensorHeight, 2.5);
    EXPECT_EQ(line.PulseTime, 0.001);
    EXPECT_EQ(line.RampTime, 0.0) << "a pulse line with one number";
    EXPECT_TRUE(line.BFieldData) << "the word bfield in any case";

    // Gate 2e-4 has a value in no sounding ("*" there, nothing elsewhere): removed.
    EXPECT_EQ(line.TimeGates, (arofdoubleM{1e-5, 2e-5, 5e-5, 1e-4}));
    EXPECT_EQ(line.ActiveChannels, line.TimeGates);

    // Right-to-left and duplicate positions come out ascending, duplicates in file order.
    EXPECT_EQ(Positions(line), (arofdoubleM{0, 10, 30, 30}));
    EXPECT_EQ(line.Soundings[2].PosExtra, 12.0);
    EXPECT_EQ(line.Soundings[3].PosExtra, 13.0);

    const rxtx &first30 = line.Soundings[2];
    // Values × 1e-6; "*" stays missing.
    ASSERT_EQ(first30.Observed[0].size(), 4u);
    EXPECT_DOUBLE_EQ(first30.Observed[0][0], 0.0025);
    EXPECT_DOUBLE_EQ(first30.Observed[0][1], 0.001);
    EXPECT_EQ(first30.Observed[0][2], NV);
    EXPECT_DOUBLE_EQ(first30.Observed[0][3], 40e-6);
    // "_w" fills weights (absolute values), not data.
    EXPECT_EQ(first30.Weights[0], (arofdoubleM{0.1, 0.2, 0.3, 0.4}));
    EXPECT_EQ(first30.Weights[1], (arofdoubleM{1, 1, 1, 1}));

    // Too few values: the rest stay missing.
    const rxtx &at0 = line.Soundings[0];
    EXPECT_DOUBLE_EQ(at0.Observed[0][0], 0.004);
    EXPECT_EQ(at0.Observed[0][1], NV);
    EXPECT_EQ(at0.Observed[0][3], NV);

    for (const rxtx &s : line.Soundings) {
        EXPECT_EQ(s.SurveyType, qelt::SurveyType::CentralLoop);
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(s.Observed[c].size(), 4u);
            EXPECT_EQ(s.Weights[c].size(), 4u);
            EXPECT_EQ(s.Enabled[c], arofboolM(4, true));
        }
    }
}

TEST(DataFile, FrequencyDomainUnitsAndChannels)
{
    DataReadEffects effects;
    const LineState line = Read("fd_vmd.t2d", &effects);
    EXPECT_FALSE(line.TimeDomain);
    EXPECT_EQ(line.SensorHeight, 1.5) << "comma as decimal separator";
    EXPECT_FALSE(effects.FixedLoop);
    EXPECT_TRUE(effects.AutoInitialSmoothing);

    // 100000 Hz has neither amplitude nor phase: removed. 10000 Hz has only a phase: kept.
    const double w = 2 * std::numbers::pi;
    ASSERT_EQ(line.AngularFrequencies.size(), 3u);
    EXPECT_DOUBLE_EQ(line.AngularFrequencies[0], 100 * w);
    EXPECT_DOUBLE_EQ(line.AngularFrequencies[2], 10000 * w);
    EXPECT_EQ(line.ActiveChannels, line.AngularFrequencies);

    const rxtx &s0 = line.Soundings[0];
    EXPECT_EQ(s0.Observed[0], (arofdoubleM{1.5, 2.5, NV})) << "amplitudes are not scaled";
    EXPECT_DOUBLE_EQ(s0.Observed[1][0], std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(s0.Observed[1][1], std::numbers::pi / 2);
    EXPECT_DOUBLE_EQ(s0.Observed[1][2], std::numbers::pi / 6);
    const rxtx &s1 = line.Soundings[1];
    EXPECT_EQ(s1.Observed[0], (arofdoubleM{1.4, 2.4, NV}));
    EXPECT_EQ(s1.Observed[1], (arofdoubleM{NV, NV, NV}));
    EXPECT_EQ(s1.Weights[1], (arofdoubleM{2, 2, 2})) << "upper-case PHA_w fills phase weights";
}

TEST(DataFile, FixedLoopHeaders)
{
    DataReadEffects effects;
    const LineState rect = Read("fixed_rect.t2d", &effects);
    EXPECT_TRUE(effects.FixedLoop);
    EXPECT_EQ(rect.ArraySize, 200.0);
    EXPECT_EQ(rect.FixedLoopSideY, 100.0);
    EXPECT_EQ(rect.FixedLoopOffset, -30.0);
    EXPECT_EQ(rect.SensorHeight, 0.0) << "no sensor-height line for type 6";
    EXPECT_EQ(rect.TimeGates, (arofdoubleM{1e-4, 1e-3}));
    EXPECT_EQ(rect.PulseTime, 0.002);
    EXPECT_EQ(rect.RampTime, 0.0001);
    EXPECT_FALSE(rect.BFieldData);
    EXPECT_EQ(rect.Soundings[1].PosExtra, 0.0) << "a pos line with one number";

    const LineState circle = Read("fixed_circle.t2d");
    EXPECT_EQ(circle.ArraySize, 50.0);
    EXPECT_EQ(circle.FixedLoopSideY, 50.0);
    EXPECT_EQ(circle.FixedLoopOffset, 50.0) << "the only number of line 2 is also the offset";

    LineState withOffset;
    ASSERT_TRUE(ReadDataText("7\n50 10\n1e-4\n0.002\npos 0\ndbdt 1\n", withOffset));
    EXPECT_EQ(withOffset.FixedLoopOffset, 10.0);
}

// A number beyond any datum, like one that is no number, is a missing datum: a project saved from
// the line must open again, and its reader refuses such values.
TEST(DataFile, NumbersBeyondAnyDatumAreMissing)
{
    LineState line;
    ASSERT_TRUE(ReadDataText("0\n40\n1\n100 1000 10000\npos 0\nmod 1e308 2 inf\nmod_w 1e31 nan 1\n"
                             "pha 1e300 45 -1e40\npos 50\nmod 1 2 3\n",
                             line));
    EXPECT_EQ(line.Soundings[0].Observed[0], (arofdoubleM{NV, 2, NV}));
    EXPECT_EQ(line.Soundings[0].Observed[1][0], NV);
    EXPECT_EQ(line.Soundings[0].Observed[1][2], NV);
    EXPECT_EQ(line.Soundings[0].Weights[0][0], NV);
}

TEST(DataFile, BlocksWithoutDataAreDropped)
{
    const LineState line = Read("empty_blocks.t2d");
    EXPECT_EQ(Positions(line), (arofdoubleM{10}));
}

// Three copies of one file joined, with CR line ends: the headers of the later copies are
// passed over, each position holds three soundings. What was read and passed over is told, values
// past the channel list among it (naming the first line that holds them); a file with repeated
// positions alone, or nothing passed over, says nothing.
TEST(DataFile, WhatWasPassedOverIsTold)
{
    const std::string one = "5\r100\r0\r1e-5 1e-4\r0.01\rpos 0\rdbdt 10 1\rpos 20\rdbdt 9 2\r";
    LineState line;
    DataReadEffects effects;
    std::string why;
    ASSERT_TRUE(ReadDataText(one + one + one, line, &why, &effects)) << why;
    EXPECT_EQ(Positions(line), (arofdoubleM{0, 0, 0, 20, 20, 20}));
    EXPECT_EQ(effects.SkippedLines, 10u);
    EXPECT_EQ(
        DataReadNotice(line, effects),
        "It holds 6 soundings at 2 positions (up to 3 at one position), with 2 channels. 10 lines that are "
        "neither a \"pos\" line nor a data line were skipped.");

    effects = {};
    line = Read("empty_blocks.t2d", &effects);
    EXPECT_EQ(
        DataReadNotice(line, effects),
        "It holds 1 sounding at 1 position, with 2 channels. 2 \"pos\" blocks without data were dropped.");

    effects = {};
    line = Read("td_central.t2d", &effects);
    EXPECT_EQ(Positions(line), (arofdoubleM{0, 10, 30, 30}));
    EXPECT_EQ(DataReadNotice(line, effects), "");

    // Data lines with a value past the last channel: the value is not read, and the lines are
    // counted. Trailing blanks are no value.
    effects = {};
    ASSERT_TRUE(ReadDataText("4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt 1 2  \npos 20\ndbdt 3 4 5\ndbdt_w 1 1 1\n",
                             line, &why, &effects))
        << why;
    EXPECT_EQ(line.Soundings[1].Observed[0], (arofdoubleM{3e-6, 4e-6}));
    EXPECT_EQ(effects.LongDataLines, 2u);
    EXPECT_EQ(
        DataReadNotice(line, effects),
        "It holds 2 soundings at 2 positions, with 2 channels. 2 data lines (the first line 8) hold more "
        "values than the file lists channels: the values past the last channel were not read.");
    // One such line is named.
    effects = {};
    ASSERT_TRUE(ReadDataText("4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt 1 2\npos 20\ndbdt 3 4\ndbdt_w 1 1 1\n",
                             line, &why, &effects))
        << why;
    EXPECT_EQ(DataReadNotice(line, effects),
              "It holds 2 soundings at 2 positions, with 2 channels. Line 9 holds more values than the file "
              "lists channels: the values past the last channel were not read.");
    effects = {};
    ASSERT_TRUE(
        ReadDataText("4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt 1 2  \npos 20\ndbdt 3 4\n", line, &why, &effects))
        << why;
    EXPECT_EQ(DataReadNotice(line, effects), "");
}

// A file beyond the size bound is refused before it is read (a sparse file: nothing to read
// but zeros), with its reason.
TEST(DataFile, FileBeyondTheSizeBoundIsRefused)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("huge.t2d"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("5\n100\n0\n1e-5\n0.01\npos 0\ndbdt 1\npos 20\ndbdt 2\n");
    ASSERT_TRUE(f.resize(MaxDataFileBytes + 1));
    f.close();
    LineState line = Read("td_central.t2d");
    std::string why;
    EXPECT_FALSE(ReadDataFile(f.fileName().toStdString(), line, &why));
    EXPECT_EQ(why, "The file is larger than 256 MB.");
    EXPECT_EQ(Positions(line), (arofdoubleM{0, 10, 30, 30}));
}

TEST(DataFile, Latin1TextIsRead)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("latin1.t2d").toStdString();
    std::ofstream(path, std::ios::binary) << "5\n40\n0\n1e-4\n0.002\nStation \xE9t\xE9\npos 3\ndbdt 7\n";
    LineState line;
    std::string why;
    ASSERT_TRUE(ReadDataFile(path, line, &why)) << why;
    EXPECT_EQ(Positions(line), (arofdoubleM{3}));
}

namespace
{

struct RefusedCase {
    const char *name;
    const char *text;
};

const RefusedCase RefusedCases[] = {
    {"empty file", ""},
    {"no survey type", "\n40\n0\n1e-4\n0.002\npos 0\ndbdt 1\n"},
    {"survey type 8", "8\n40\n1e-4\n0.002\npos 0\ndbdt 1\n"},
    {"survey type -1", "-1\n40\n0\n1e-4\npos 0\nmod 1\n"},
    {"array size 0", "5\n0\n0\n1e-4\n0.002\npos 0\ndbdt 1\n"},
    {"negative array size", "4\n-40\n1e-4\n0.002\npos 0\ndbdt 1\n"},
    {"rectangular loop without offset", "6\n200 100\n1e-4\n0.002\npos 0\ndbdt 1\n"},
    {"no sensor height", "5\n40\n\n1e-4\n0.002\npos 0\ndbdt 1\n"},
    {"no channels", "4\n40\n\n0.002\npos 0\ndbdt 1\n"},
    {"no pulse line", "4\n40\n1e-4\n"},
    {"no pos block", "4\n40\n1e-4\n0.002\ndbdt 1\n"},
    {"pos blocks without data", "4\n40\n1e-4\n0.002\npos 0\npos 10\n"},
    {"pos without a position", "4\n40\n1e-4\n0.002\npos\ndbdt 1\n"},
    {"every value missing", "4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt * *\npos 5\ndbdt x\n"},
    {"infinite array size", "4\n1e999\n1e-4\n0.002\npos 0\ndbdt 1\n"},
};

} // namespace

TEST(DataFile, MalformedFilesLeaveTheOpenLineAsItWas)
{
    LineState line = Read("td_central.t2d");
    line.DataFileName = "td_central.t2d";
    line.NodesX = {0, 1, 2};
    const LineState before = line;
    for (const RefusedCase &c : RefusedCases) {
        std::string why;
        DataReadEffects effects;
        effects.AutoInitialSmoothing = false;
        EXPECT_FALSE(ReadDataText(c.text, line, &why, &effects)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name << ": a refusal says why";
        EXPECT_FALSE(effects.AutoInitialSmoothing) << c.name << ": no side effects";
        EXPECT_EQ(Positions(line), Positions(before)) << c.name;
        EXPECT_EQ(line.Soundings[2].Observed[0], before.Soundings[2].Observed[0]) << c.name;
        EXPECT_EQ(line.TimeGates, before.TimeGates) << c.name;
        EXPECT_EQ(line.ActiveChannels, before.ActiveChannels) << c.name;
        EXPECT_EQ(line.ArraySize, before.ArraySize) << c.name;
        EXPECT_EQ(line.SensorHeight, before.SensorHeight) << c.name;
        EXPECT_EQ(line.BFieldData, before.BFieldData) << c.name;
        EXPECT_EQ(line.TimeDomain, before.TimeDomain) << c.name;
        EXPECT_EQ(line.NodesX, before.NodesX) << c.name;
        EXPECT_EQ(line.DataFileName, before.DataFileName) << c.name;
    }

    std::string why;
    EXPECT_FALSE(ReadDataFile(Fixture("no_such_file.t2d"), line, &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(Positions(line), Positions(before));
}

TEST(DataFile, ASuccessfulReadKeepsTheModelArrays)
{
    // The reader replaces the line's data; the model arrays are the model's business.
    LineState line;
    line.NodesX = {0, 5};
    line.ModelValues = {{100}};
    ASSERT_TRUE(ReadDataFile(Fixture("fd_vmd.t2d"), line));
    EXPECT_EQ(line.NodesX, (arofdoubleM{0, 5}));
    EXPECT_EQ(line.ModelValues.size(), 1u);
}

// Values no survey can hold, and files that leave nothing to fit, are refused with a message
// that names the line and the value.
TEST(DataFile, PhysicallyImpossibleValuesAreRefusedNamingTheLine)
{
    const struct {
        const char *name;
        const char *text;
        const char *says;
    } cases[] = {
        {"huge position", "5\n40\n0\n1e-4\n0.002\npos 0\ndbdt 1\npos 1e30\ndbdt 2\n",
         "Line 8: the position 1"},
        {"huge elevation", "5\n40\n0\n1e-4\n0.002\npos 0 3e9\ndbdt 1\npos 10\ndbdt 2\n",
         "Line 6: the elevation"},
        {"huge loop", "5\n1e12\n0\n1e-4\n0.002\npos 0\ndbdt 1\n", "Line 2: the size"},
        {"loop of 1e-20 m", "5\n1e-20\n0\n1e-4\n0.002\npos 1000\ndbdt 1\n",
         "Line 2: the array size 0.00000000000000000001 m is below 0.01 m"},
        {"huge fixed-loop offset", "6\n200 100 1e20\n1e-4\n0.002\npos 0\ndbdt 1\n", "Line 2"},
        {"huge sensor height", "5\n40\n1e9\n1e-4\n0.002\npos 0\ndbdt 1\n", "Line 3: the sensor height"},
        {"zero gate", "5\n40\n0\n0 1e-4\n0.002\npos 0\ndbdt 1 2\n", "Line 4: the gate time 0"},
        {"negative gate", "4\n40\n-1e-4 1e-3\n0.002\npos 0\ndbdt 1 2\n", "Line 3: the gate time -"},
        {"gates not increasing", "4\n40\n1e-3 1e-4\n0.002\npos 0\ndbdt 1 2\n", "gates must increase"},
        {"zero frequency", "0\n10\n0\n0 100\npos 0\nmod 1 2\n", "Line 4: the frequency 0"},
        {"negative frequency", "1\n10\n0\n-100\npos 0\nmod 1\n", "Line 4: the frequency -"},
        {"frequency listed twice", "3\n20\n1\n600 600 3750\npos 0\nmod 1 2 3\n",
         "Line 4: the frequency 600 Hz is listed twice"},
        {"frequency listed twice out of order", "0\n20\n1\n3750 600 1e4 600.0\npos 0\nmod 1 2 3 4\n",
         "Line 4: the frequency 600 Hz is listed twice"},
        {"negative pulse", "4\n40\n1e-4\n-0.002\npos 0\ndbdt 1\n", "Line 4: the pulse length -"},
        {"all weights 0",
         "4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt 1 2\ndbdt_w 0 0\npos 10\ndbdt 1 2\ndbdt_w 0 0\n", "weight"},
        {"all at one position", "4\n40\n1e-4\n0.002\npos 5\ndbdt 1\npos 5\ndbdt 2\npos 5\ndbdt 3\n",
         "position 5"},
    };
    for (const auto &c : cases) {
        LineState line;
        std::string why;
        EXPECT_FALSE(ReadDataText(c.text, line, &why)) << c.name;
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
        EXPECT_TRUE(line.Soundings.empty()) << c.name;
    }
    // Weights of 0 on some data only, one sounding alone, and frequencies in any order and as
    // close as the file can write them, are fine.
    LineState line;
    std::string why;
    EXPECT_TRUE(ReadDataText("4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt 1 2\ndbdt_w 0 1\n", line, &why)) << why;
    EXPECT_TRUE(ReadDataText("3\n20\n1\n3750 600 10 10.000000001\npos 0\nmod 1 2 3 4\n", line, &why)) << why;
    EXPECT_EQ(line.AngularFrequencies.size(), 4u);
}

// A header number written so that it does not read (a lone sign, point or comma, a doubled sign,
// a minus of another script, "NaN", "*", a number beyond any double, a damaged number such as
// "1.5.3" or "1e+", an exponent without its mantissa such as "e5", a number with a unit glued on
// such as "10Hz") was skipped as words are, and the next number took its place: every gate moved
// by one, the pulse took the ramp's value, a fixed loop's offset its size, or the ramp silently
// became 0. Each such file is refused naming the line, the token and the field whose place it
// stands in, in every header field and in the "pos" line of every survey type; the same file with
// a good number in the token's place reads.
TEST(DataFile, ABrokenHeaderNumberIsRefusedNamingItsLineTokenAndField)
{
    // "@" marks the token's place.
    const struct {
        const char *name;
        std::string text;
        const char *good; // a number that reads in the token's place
        int line;
        const char *field;
    } places[] = {
        {"first gate", "5\n100\n0\n@ 1.6e-5 2.5e-5\n0.01 1e-6\npos 0\ndbdt 30 20 10\npos 20\ndbdt 31 21 11\n",
         "1e-5", 4, "time gates"},
        {"last gate", "5\n100\n0\n1e-5 1.6e-5 @\n0.01 1e-6\npos 0\ndbdt 30 20 10\npos 20\ndbdt 31 21 11\n",
         "2.5e-5", 4, "time gates"},
        {"10 Hz", "2\n10\n0\n@ 100 1000\npos 0\nmod 1 2 3\npha 10 20 30\npos 20\nmod 1 2 3\npha 10 20 30\n",
         "10", 4, "frequencies"},
        {"pulse", "5\n100\n0\n1e-5 2e-5\n@ 1e-6\npos 0\ndbdt 30 20\npos 20\ndbdt 31 21\n", "0.01", 5,
         "pulse length"},
        {"ramp", "5\n100\n0\n1e-5 2e-5\n0.01 @\npos 0\ndbdt 30 20\npos 20\ndbdt 31 21\n", "1e-6", 5, "ramp"},
        {"circle's offset", "7\n200 @\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n", "50", 2,
         "line offset"},
        {"rectangle's side Y", "6\n200 @ -30\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n",
         "100", 2, "side Y"},
        {"loop size", "4\n@\n1e-4\n0.002\npos 0\ndbdt 1\npos 10\ndbdt 2\n", "40", 2, "array size"},
        {"sensor height", "5\n100\n@\n1e-5 2e-5\n0.01\npos 0\ndbdt 30 20\npos 20\ndbdt 31 21\n", "2", 3,
         "sensor height"},
        {"survey type", "@ 5\n100\n0\n1e-5 2e-5\n0.01\npos 0\ndbdt 30 20\npos 20\ndbdt 31 21\n", "5", 1,
         "survey type"},
        {"position", "5\n100\n0\n1e-5 2e-5\n0.01\npos 0\ndbdt 30 20\npos @ 3\ndbdt 31 21\n", "40", 8,
         "position"},
        {"elevation", "5\n100\n0\n1e-5 2e-5\n0.01\npos 0\ndbdt 30 20\npos 40 @\ndbdt 31 21\n", "3", 8,
         "elevation"},
        {"circle's size", "7\n@ 50\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n", "200", 2,
         "array size"},
        {"rectangle's side X", "6\n@ 100 -30\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n",
         "200", 2, "array size"},
        {"rectangle's offset", "6\n200 100 @\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n",
         "-30", 2, "line offset"},
        // The "pos" line of the other survey types.
        {"type 0 position", "0\n40\n1\n100 1000\npos 0\nmod 1 2\npha 10 20\npos @ 3\nmod 1 2\npha 10 20\n",
         "50", 8, "position"},
        {"type 1 position", "1\n40\n0\n100 1000\npos 0\nmod 1 2\npha 10 20\npos @ 3\nmod 1 2\npha 10 20\n",
         "50", 8, "position"},
        {"type 2 elevation", "2\n10\n0\n100 1000\npos 0\nmod 1 2\npha 10 20\npos 50 @\nmod 1 2\npha 10 20\n",
         "3", 8, "elevation"},
        {"type 3 position", "3\n10\n2\n100 1000\npos 0\nmod 1 2\npha 10 20\npos @\nmod 1 2\npha 10 20\n",
         "50", 8, "position"},
        {"type 4 position", "4\n40\n1e-4 1e-3\n0.002\npos 0\ndbdt 1 2\npos @ 3\ndbdt 1 2\n", "50", 7,
         "position"},
        {"type 6 position", "6\n200 100 -30\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos @ 3\ndbdt 11 21\n",
         "50", 7, "position"},
        {"type 7 elevation", "7\n200 50\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20 @\ndbdt 11 21\n", "3",
         7, "elevation"},
    };
    const char *const tokens[] = {".", "+", "-", ",", "--3", "+-3",
                                  "\xE2\x88\x92"
                                  "5",
                                  "\xE2\x80\x93"
                                  "5",
                                  "-.-", "-.", "+.", ".e5", "-,", "NaN", "Inf", "-inf", "Infinity", "*",
                                  "1e999", "-1e999",
                                  // A damaged number, or a number with a unit glued on.
                                  "1.5.3", "1e", "1e+", "0x10", "10Hz", "1e-5s",
                                  // An exponent without its mantissa.
                                  "e5", "E5", "e-5", "E+3", "e"};
    for (const auto &p : places) {
        const std::size_t at = p.text.find('@');
        std::string good = p.text;
        good.replace(at, 1, p.good);
        LineState line;
        std::string why;
        EXPECT_TRUE(ReadDataText(good, line, &why)) << p.name << ": " << why;
        for (const char *token : tokens) {
            SCOPED_TRACE(std::string(p.name) + ", " + token);
            std::string broken = p.text;
            broken.replace(at, 1, token);
            line = {};
            EXPECT_FALSE(ReadDataText(broken, line, &why));
            EXPECT_EQ(why, "Line " + std::to_string(p.line) + ": \"" + token +
                               "\" is no finite number; the " + p.field + " cannot be read.");
            EXPECT_TRUE(line.Soundings.empty());
        }
    }
}

namespace
{

// The text with its line k (from 1) replaced.
std::string WithLine(const std::string &text, int k, const std::string &replacement)
{
    std::size_t begin = 0;
    for (int i = 1; i < k; ++i)
        begin = text.find('\n', begin) + 1;
    return text.substr(0, begin) + replacement + text.substr(text.find('\n', begin));
}

void ExpectSameLine(const LineState &a, const LineState &b)
{
    EXPECT_EQ(a.ArraySize, b.ArraySize);
    EXPECT_EQ(a.FixedLoopSideY, b.FixedLoopSideY);
    EXPECT_EQ(a.FixedLoopOffset, b.FixedLoopOffset);
    EXPECT_EQ(a.SensorHeight, b.SensorHeight);
    EXPECT_EQ(a.ActiveChannels, b.ActiveChannels);
    EXPECT_EQ(a.PulseTime, b.PulseTime);
    EXPECT_EQ(a.RampTime, b.RampTime);
    EXPECT_EQ(a.BFieldData, b.BFieldData);
    EXPECT_EQ(Positions(a), Positions(b));
    ASSERT_EQ(a.Soundings.size(), b.Soundings.size());
    for (std::size_t k = 0; k < b.Soundings.size(); ++k) {
        EXPECT_EQ(a.Soundings[k].PosExtra, b.Soundings[k].PosExtra);
        EXPECT_EQ(a.Soundings[k].Observed, b.Soundings[k].Observed);
    }
}

} // namespace

// A data value is read by the header's rule: a token that stands for a number and is not one (a
// point alone, with a sign or an exponent, a comma in its place, a sign alone, an exponent without
// its mantissa or digits, NaN) is missing, counted and noted as "*" is, in every survey type's
// amplitude and phase lines, and the values after it stay in their channels. Numbers written with
// a point or comma at either end, or an exponent, read as their value.
TEST(DataFile, ADamagedDataValueIsMissingAndCountedInItsOwnChannel)
{
    // "@" marks the value's place; the channel keeps a value in the second sounding.
    const struct {
        const char *name;
        const char *text;
    } places[] = {
        {"type 0 mod",
         "0\n40\n1\n100 1000 10000\npos 0\nmod 1 @ 3\npha 10 20 30\npos 50\nmod 4 5 6\npha 40 50 60\n"},
        {"type 0 pha",
         "0\n40\n1\n100 1000 10000\npos 0\nmod 1 2 3\npha 10 @ 30\npos 50\nmod 4 5 6\npha 40 50 60\n"},
        {"type 1",
         "1\n40\n0\n100 1000 10000\npos 0\nmod 1 @ 3\npha 10 20 30\npos 50\nmod 4 5 6\npha 40 50 60\n"},
        {"type 2",
         "2\n10\n0\n100 1000 10000\npos 0\nmod @ 2 3\npha 10 20 30\npos 50\nmod 4 5 6\npha 40 50 60\n"},
        {"type 3 pha",
         "3\n10\n2\n100 1000 10000\npos 0\nmod 1 2 3\npha 10 20 @\npos 50\nmod 4 5 6\npha 40 50 60\n"},
        {"type 4", "4\n40\n1e-5 1e-4 1e-3\n0.002\npos 0\ndbdt 100 @ 3\npos 50\ndbdt 400 50 6\n"},
        {"type 5", "5\n100\n0\n1e-5 1e-4 1e-3\n0.002 1e-6\npos 0\ndbdt 100 @ 3\npos 50\ndbdt 400 50 6\n"},
        {"type 5 bfield",
         "5\n100\n0\n1e-5 1e-4 1e-3\n0.002 0 bfield\npos 0\ndbdt @ 20 3\npos 50\ndbdt 400 50 6\n"},
        {"type 6",
         "6\n200 100 -30\n1e-5 1e-4 1e-3\n0.002 1e-4\npos 0\ndbdt 100 20 @\npos 50\ndbdt 400 50 6\n"},
        {"type 7", "7\n50 10\n1e-5 1e-4 1e-3\n0.002\npos 0\ndbdt 100 @ 3\npos 50\ndbdt 400 50 6\n"},
    };
    const char *const damaged[] = {".", ",",  "+.",  ".e5", "-.",  "-,",  "+",
                                   "-", "e5", "1e+", "1e",  "NaN", "--3", "1.5.3"};
    const struct {
        const char *token, *plain;
    } good[] = {{"1.", "1"},       {".5", "0.5"},  {"-0.5", "-0.5"},
                {"1e5", "100000"}, {"1,5", "1.5"}, {",5", "0.5"}};
    const auto read = [](const std::string &text, DataReadEffects &effects) {
        LineState line;
        std::string why;
        EXPECT_TRUE(ReadDataText(text, line, &why, &effects)) << why;
        return line;
    };
    const auto with = [](const char *text, const char *token) {
        std::string t = text;
        t.replace(t.find('@'), 1, token);
        return t;
    };
    for (const auto &p : places) {
        SCOPED_TRACE(p.name);
        DataReadEffects starEffects;
        const LineState star = read(with(p.text, "*"), starEffects);
        EXPECT_EQ(starEffects.MissingValues, 1u);
        EXPECT_EQ(star.ActiveChannels.size(), 3u);
        for (const char *token : damaged) {
            SCOPED_TRACE(token);
            DataReadEffects effects;
            const LineState line = read(with(p.text, token), effects);
            ExpectSameLine(line, star);
            EXPECT_EQ(effects.Values, starEffects.Values);
            EXPECT_EQ(effects.MissingValues, 1u);
            EXPECT_EQ(MissingValueNotes(line, effects), MissingValueNotes(star, starEffects));
        }
        for (const auto &g : good) {
            SCOPED_TRACE(g.token);
            DataReadEffects effects, plainEffects;
            const LineState line = read(with(p.text, g.token), effects);
            ExpectSameLine(line, read(with(p.text, g.plain), plainEffects));
            EXPECT_EQ(effects.MissingValues, 0u);
        }
    }
}

// The format skips words in a number line: a header with words before, between or after its
// numbers reads as the same header without them.
TEST(DataFile, WordsAroundHeaderNumbersAreSkippedAsBefore)
{
    const struct {
        const char *worded;
        const char *plain;
    } cases[] = {
        {"Survey 2 coaxial\nSpacing 10 m\nHeight 0,5 m\nFrequencies 10 100 1000 Hz\n"
         "pos 0 m elevation 3\nmod 1 2 3\npha 10 20 30\nstation pos 20\nmod 1 2 3\npha 10 20 30\n",
         "2\n10\n0.5\n10 100 1000\npos 0 3\nmod 1 2 3\npha 10 20 30\npos 20\nmod 1 2 3\npha 10 20 30\n"},
        {"type 5 central loop\n100 m\n2.5 m\ngates 1e-5 2e-5 s\npulse 0.01 ramp 1e-6 s\npos 0\ndbdt 30 20\n"
         "pos 20\ndbdt 31 21\n",
         "5\n100\n2.5\n1e-5 2e-5\n0.01 1e-6\npos 0\ndbdt 30 20\npos 20\ndbdt 31 21\n"},
        {"7 fixed loop\nloop 200 m offset 50 m\n1e-4 1e-3 s\n0.002 s bfield\npos 0\ndbdt 10 20\npos 20\n"
         "dbdt 11 21\n",
         "7\n200 50\n1e-4 1e-3\n0.002 bfield\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.worded);
        LineState worded, plain;
        std::string why;
        ASSERT_TRUE(ReadDataText(c.worded, worded, &why)) << why;
        ASSERT_TRUE(ReadDataText(c.plain, plain, &why)) << why;
        ExpectSameLine(worded, plain);
    }
}

// A word that begins with a digit ("2D", "3B", a date, a comment after the numbers) is skipped as
// other words are where skipping it moves no number into another field's place: the line reads as
// it does without the word, and so does a broken number after the last field a line takes by
// place. Where a number would move (on the channel line, before the last field a line takes by
// place, on a fixed loop's line 2) or a field the line must give would be missing, the file is
// refused naming the line, the word and the field that cannot be read. In the place of a field a
// line may leave out, a date is skipped, but a number with a letter glued on ("2D", "3m") is
// refused as a number written wrongly.
TEST(DataFile, WordsThatBeginWithADigitAreRefusedOnlyWhereANumberWouldMove)
{
    const std::string central =
        "5\n100\n2.5\n1e-5 2e-5\n0.01 1e-6\npos 0 3\ndbdt 30 20\npos 20\ndbdt 31 21\n";
    const std::string circle = "7\n200 50\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n";
    const std::string rectangle = "6\n200 100 -30\n1e-4 1e-3\n0.002\npos 0\ndbdt 10 20\npos 20\ndbdt 11 21\n";
    const struct {
        const std::string &text;
        int line;
        const char *worded;
        const char *plain;
    } reads[] = {
        {central, 1, "5 TEM 2D line", "5"},
        {central, 1, "survey 5 3B", "5"},
        {central, 1, "5 measured 2024-05-01", "5"},
        {central, 1, "5 -- 2D survey", "5"},
        {central, 2, "100 m loop, 2D survey", "100"},
        {central, 3, "2.5 m 3B", "2.5"},
        {central, 4, "gates 1e-5 2e-5 s", "1e-5 2e-5"},
        {central, 5, "0.01 1e-6 # 2024-05-01", "0.01 1e-6"},
        {central, 5, "0.01 # 2024-05-01", "0.01"},
        {central, 6, "pos 0 3 # 2D", "pos 0 3"},
        {central, 6, "pos 0 # 2024-05-01", "pos 0"},
        {central, 6, "pos 0 3 station 2B -", "pos 0 3"},
        {rectangle, 2, "200 100 -30 m, 2024-05-01", "200 100 -30"},
    };
    for (const auto &c : reads) {
        SCOPED_TRACE(c.worded);
        LineState worded, plain;
        std::string why;
        const bool read = ReadDataText(WithLine(c.text, c.line, c.worded), worded, &why);
        EXPECT_TRUE(read) << why;
        ASSERT_TRUE(ReadDataText(WithLine(c.text, c.line, c.plain), plain, &why)) << why;
        if (read)
            ExpectSameLine(worded, plain);
    }

    const struct {
        const std::string &text;
        int line;
        const char *worded;
        const char *token;
        const char *field;
    } refused[] = {
        {central, 1, "survey 3B", "3B", "survey type"},
        {central, 1, "2024-05-01 5", "2024-05-01", "survey type"},
        {central, 2, "2D 100", "2D", "array size"},
        {central, 3, "3B 2.5", "3B", "sensor height"},
        {central, 4, "1e-5 2D 2e-5", "2D", "time gates"},
        {central, 4, "1e-5 2e-5 2024-05-01", "2024-05-01", "time gates"},
        {central, 5, "2D 0.01 1e-6", "2D", "pulse length"},
        {central, 5, "0.01 3B 1e-6", "3B", "ramp"},
        {central, 5, "2024-05-01", "2024-05-01", "pulse length"},
        {central, 6, "pos 2D 0 3", "2D", "position"},
        {central, 6, "pos 0 3B 3", "3B", "elevation"},
        {central, 6, "pos 2024-05-01", "2024-05-01", "position"},
        {central, 5, "0.01 2D", "2D", "ramp"},
        {central, 6, "pos 0 3m", "3m", "elevation"},
        {circle, 2, "200 50 2024-05-01", "2024-05-01", "line offset"},
        {circle, 2, "200 2D 50", "2D", "line offset"},
        {circle, 2, "200m 50", "200m", "array size"},
        {rectangle, 2, "200 2D 100 -30", "2D", "side Y"},
        {rectangle, 2, "200 100 -30m", "-30m", "line offset"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.worded);
        LineState line;
        std::string why;
        EXPECT_FALSE(ReadDataText(WithLine(c.text, c.line, c.worded), line, &why));
        EXPECT_EQ(why, "Line " + std::to_string(c.line) + ": \"" + c.token + "\" is no finite number; the " +
                           c.field + " cannot be read.");
        EXPECT_TRUE(line.Soundings.empty());
    }
}
