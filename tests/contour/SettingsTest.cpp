/*
 * Tests the settings line of a pseudo-section model and its XYZ export. Each section comes from
 * builtSection, a 4 by 4 grid built with its levels computed. Tests write a line with
 * SettingsToText and read it into a second model with TextToSettings. They then compare the fields
 * and the level table, or check that a bad line is refused and the model left unchanged. A fuzz
 * test feeds cut and mixed lines and needs only no exception and a level count kept within its
 * bounds.
 */
#include "contour/PseudoSectionModel.h"
#include "numerics/Numerics.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <random>

using namespace qelt;

namespace
{

// A 4 by 4 grid in grid mode with values 1 to 7, built and given levels before return, so a line
// read into it has a real data range to recompute levels from; levels sets LevelCount only.
PseudoSectionModel builtSection(int levels = 5)
{
    PseudoSectionModel m;
    m.LevelCount = levels;
    m.GridX = {0, 10, 20, 30};
    m.GridZ = {1, 2, 4, 8};
    m.GridValues = {{1, 2, 3, 4}, {2, 3, 4, 5}, {3, 4, 5, 6}, {4, 5, 6, 7}};
    m.GridMode = true;
    m.BuildSection(true);
    m.UpdateLevels();
    return m;
}

// Everything a settings line carries, for comparing two sections.
void expectSameSettings(const PseudoSectionModel &a, const PseudoSectionModel &b)
{
    EXPECT_EQ(a.BandPalette.Colors, b.BandPalette.Colors);
    EXPECT_EQ(a.BandPalette.Positions, b.BandPalette.Positions);
    EXPECT_EQ(a.LinePalette.Colors, b.LinePalette.Colors);
    EXPECT_EQ(a.LinePalette.Positions, b.LinePalette.Positions);
    EXPECT_EQ(a.LevelCount, b.LevelCount);
    EXPECT_EQ(a.MarginLeft, b.MarginLeft);
    EXPECT_EQ(a.MarginRight, b.MarginRight);
    EXPECT_EQ(a.MarginTop, b.MarginTop);
    EXPECT_EQ(a.MarginBottom, b.MarginBottom);
    EXPECT_EQ(a.UseUserRange, b.UseUserRange);
    EXPECT_EQ(a.IsolinesVisible, b.IsolinesVisible);
    EXPECT_EQ(a.LogScale, b.LogScale);
    EXPECT_EQ(a.ColorBarVisible, b.ColorBarVisible);
    EXPECT_EQ(a.GridPointsVisible, b.GridPointsVisible);
    EXPECT_EQ(a.UserMax, b.UserMax);
    EXPECT_EQ(a.UserMin, b.UserMin);
    EXPECT_EQ(a.LabelsVisible, b.LabelsVisible);
    EXPECT_EQ(a.LevelsFixed, b.LevelsFixed);
    EXPECT_EQ(a.SmoothMode, b.SmoothMode);
}

} // namespace

TEST(SettingsLine, RoundTripWithAFixedLevelTable)
{
    PseudoSectionModel a = builtSection();
    a.BandPalette.Colors = {255, 65280, 16711680};
    a.BandPalette.Positions = {0, 30, 100};
    a.MarginLeft = 40;
    a.IsolinesVisible = false;
    a.LabelsVisible = true;
    a.GridPointsVisible = false;
    a.SmoothMode = true;
    a.UseUserRange = true;
    a.UserMin = 1.5;
    a.UserMax = 6.25;
    a.Levels = {1.5, 2.75, 3.125, 4, 5.5};
    a.LevelFlags = {true, false, true, true, false};
    a.LineColors = {1, 2, 3, 4, 5};
    a.BandColors = {10, 20, 30, 40, 50, 60};
    a.LevelsFixed = true;
    const std::string line = a.SettingsToText();
    // The expected prefix pins the token order: the leading -999, the band palette as its count,
    // colours and positions (3, then the three colours, then 0 30 100), the line palette in the
    // same form, then the level count 5 and the margins starting with 40.
    EXPECT_EQ(line.rfind("-999  3 255 65280 16711680 0 30 100 2 16711680 255 0 100 5 40 70 1 20 1 0 0 1 0 "
                         "6.250000 1.500000 1 1 1 1.500000 1 1 10 ",
                         0),
              0u)
        << line;

    PseudoSectionModel b = builtSection();
    ASSERT_TRUE(b.TextToSettings(line));
    expectSameSettings(a, b);
    EXPECT_EQ(b.Levels, a.Levels);
    EXPECT_EQ(b.LevelFlags, a.LevelFlags);
    EXPECT_EQ(b.LineColors, a.LineColors);
    EXPECT_EQ(b.BandColors, a.BandColors);
    // Writing the read model again must give the same line, so a second round trip changes
    // nothing.
    EXPECT_EQ(b.SettingsToText(), line);

    // Without LevelsFixed the levels are computed again from the range.
    a.LevelsFixed = false;
    PseudoSectionModel c = builtSection();
    // The same line with the fixed flag cleared: the stored table is ignored, levels are computed
    // from the range again and every level flag is reset to true.
    ASSERT_TRUE(c.TextToSettings(a.SettingsToText()));
    EXPECT_FALSE(c.LevelsFixed);
    EXPECT_NE(c.Levels, a.Levels);
    EXPECT_EQ(c.LevelFlags, arofboolM(5, true));
}

TEST(SettingsLine, NeverBuiltSectionLineLinesUp)
{
    PseudoSectionModel fresh; // automatic range: UserMin and UserMax are NoValue, written "*"
    fresh.LabelsVisible = true;
    fresh.SmoothMode = true;
    const std::string line = fresh.SettingsToText();
    // A never-built model writes its unset user limits as "*", followed by the labels, fixed and
    // smooth flags 1 0 1; the test only checks that these tokens line up.
    EXPECT_NE(line.find(" * * 1 0 1"), std::string::npos) << line;
    PseudoSectionModel b = builtSection();
    ASSERT_TRUE(b.TextToSettings(line));
    EXPECT_EQ(b.UserMax, NoValue);
    EXPECT_EQ(b.UserMin, NoValue);
    EXPECT_TRUE(b.LabelsVisible);
    EXPECT_FALSE(b.LevelsFixed);
    // 15 comes from the fresh model's line and replaces the 5 the reader was built with.
    EXPECT_EQ(b.LevelCount, 15);
}

TEST(SettingsLine, OlderLayoutSetsSixTickColours)
{
    PseudoSectionModel b = builtSection();
    const arofdoubleM bandPositions = b.BandPalette.Positions;
    // band 0, band 3, line 0, line 1, band 1, band 2; then count, margins, flags, data points,
    // user max and min, labels, fixed, smooth.
    ASSERT_TRUE(b.TextToSettings("11 14 21 24 12 13 7 30 60 2 15 1 1 0 1 0 100 2 0 0 0"));
    EXPECT_EQ(b.BandPalette.Colors, (arofintM{11, 12, 13, 14}));
    EXPECT_EQ(b.LinePalette.Colors, (arofintM{21, 24}));
    EXPECT_EQ(b.BandPalette.Positions, bandPositions);
    EXPECT_EQ(b.LevelCount, 7);
    EXPECT_EQ(b.MarginLeft, 30);
    EXPECT_EQ(b.MarginBottom, 15);
    EXPECT_TRUE(b.UseUserRange);
    EXPECT_FALSE(b.LogScale);
    EXPECT_FALSE(b.GridPointsVisible);
    EXPECT_EQ(b.UserMax, 100);
    EXPECT_EQ(b.UserMin, 2);
    EXPECT_EQ(b.Levels.size(), 7u);
}

TEST(SettingsLine, LineWrittenAfterTheLevelCountChanged)
{
    PseudoSectionModel a = builtSection(5);
    a.LevelsFixed = true;
    a.LevelCount = 3; // changed, levels not rebuilt yet: the line holds six groups
    const std::string line = a.SettingsToText();
    // The reader takes the new count 3 but not the five-level table, so it computes 3 levels and 4
    // band colours, one band more than levels.
    PseudoSectionModel b = builtSection(5);
    ASSERT_TRUE(b.TextToSettings(line));
    EXPECT_EQ(b.LevelCount, 3);
    EXPECT_FALSE(b.LevelsFixed) << "a table of another count is not applied";
    EXPECT_EQ(b.Levels.size(), 3u);
    EXPECT_EQ(b.BandColors.size(), 4u);

    a.LevelCount = 9; // more levels than groups: the table is incomplete
    PseudoSectionModel c = builtSection(5);
    c.SmoothMode = true;
    ASSERT_TRUE(c.TextToSettings(a.SettingsToText()));
    EXPECT_EQ(c.LevelCount, 9);
    EXPECT_FALSE(c.LevelsFixed);
    EXPECT_TRUE(c.SmoothMode) << "an incomplete table leaves the smooth flag alone";
    EXPECT_EQ(c.Levels.size(), 9u);

    // An oversized count is clamped to MaxLevelCount instead of being refused.
    a.LevelCount = 5000;
    PseudoSectionModel d = builtSection(5);
    ASSERT_TRUE(d.TextToSettings(a.SettingsToText()));
    EXPECT_EQ(d.LevelCount, MaxLevelCount);
}

TEST(SettingsLine, MalformedLinesChangeNothing)
{
    // Each malformed line must return false and leave the model exactly as it was: the written
    // line and the levels are compared with the reference, so reading must not apply any part of a
    // bad line.
    const PseudoSectionModel reference = builtSection();
    const std::string good = PseudoSectionModel(reference).SettingsToText();
    const std::string lines[] = {
        "",
        "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17",                      // 17 tokens
        "-999  900 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",   // band tick count overruns
        "-999  2 1 2 0 100 40 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", // line tick count overruns
        "-999  2 1 2 0 100 2 3 4 0 100 15 25 70 1 20 1 1",                // ends before the data-points flag
        "-999  -2 1 2 0 100 2 3 4 0 100 15 25 70 1 20 1 1 0 1 0 1 2 3",
        "a b c d e f g h i j k l m n o p q r s t",
    };
    for (const std::string &line : lines) {
        PseudoSectionModel m(reference);
        EXPECT_FALSE(m.TextToSettings(line)) << line;
        EXPECT_EQ(m.SettingsToText(), good) << line;
        EXPECT_EQ(m.Levels, reference.Levels);
    }
}

// In the linear case the header holds only X Y Z with two spaces before Z and rows end in CR LF.
// The inverted left axis turns y = 10 into -10.
TEST(XyzExport, HeaderDepthSignAndLogarithms)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PseudoSectionModel m;
    m.VertexCount = 1;
    m.AddVertex(false, 100, 10, 125);
    m.AddVertex(false, 200, 20, -4);
    m.AddVertex(false, 300, 30, 0.5);
    AxisDisplay bottom, left;
    left.Inverted = true;
    const QString linear = dir.filePath("lin.dat");
    ASSERT_TRUE(m.SaveXYZ(linear, bottom, left));
    QFile f(linear);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = f.readAll().split('\n');
    ASSERT_GE(rows.size(), 4);
    EXPECT_EQ(rows[0], "X Y  Z\r");
    EXPECT_EQ(rows[1], " 1.00000000000000E+0002 -1.00000000000000E+0001  1.25000000000000E+0002\r");

    // With the log scale a fourth LOG10(Z) column appears. Bottom scale 0.001 turns x = 200 into
    // 0.2, and with offset 1 and scale magnitude 2 on the inverted axis y = 20 is expected as -42.
    m.LogScale = true;
    left.DisplayScale = -2.0; // the magnitude counts
    left.DisplayOffset = 1.0;
    bottom.DisplayScale = 0.001;
    const QString logged = dir.filePath("log.dat");
    ASSERT_TRUE(m.SaveXYZ(logged, bottom, left));
    QFile g(logged);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    const QList<QByteArray> lrows = g.readAll().split('\n');
    EXPECT_EQ(lrows[0], "X Y Z LOG10(Z)\r");
    EXPECT_EQ(lrows[2], " 2.00000000000000E-0001 -4.20000000000000E+0001 -4.00000000000000E+0000 " +
                            QByteArray::fromStdString(RealToText23(NoValue)) + "\r")
        << "no logarithm of a negative value";
    EXPECT_TRUE(lrows[3].endsWith(QByteArray::fromStdString(RealToText23(std::log10(0.5))) + "\r"));

    // A path into a folder that does not exist makes SaveXYZ return false.
    EXPECT_FALSE(m.SaveXYZ(dir.filePath("missing/folder/x.dat"), bottom, left));
}

TEST(SettingsLine, ArbitraryLinesNeverThrow)
{
    // Lines cut from real ones and filled with odd tokens: read or refused, never a crash.
    const PseudoSectionModel reference = builtSection();
    const std::string good = PseudoSectionModel(reference).SettingsToText();
    const arofstrM goodTokens = TextToStrArray(good, 0);
    const char *odd[] = {"*", "-999", "1e300",      "-1e300", "nan", "x",
                         "0", "-1",   "2147483648", "3.5",    ",",   "."};
    // A fixed seed keeps the 2000 lines the same on every run.
    std::mt19937 rng(17);
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        // Lines hold up to nine tokens more than the good line. Each position keeps the good token
        // with chance 3 in 4, else takes one of the odd tokens.
        const std::size_t count = rng() % (goodTokens.size() + 10);
        for (std::size_t i = 0; i < count; ++i) {
            const bool keep = i < goodTokens.size() && rng() % 4 != 0;
            line += (keep ? goodTokens[i] : std::string(odd[rng() % std::size(odd)])) + " ";
        }
        PseudoSectionModel m(reference);
        EXPECT_NO_THROW(m.TextToSettings(line)) << line;
        // Whatever is read, the level count must stay between 0 and MaxLevelCount, so later level
        // arrays are never sized from a wild number.
        EXPECT_LE(m.LevelCount, MaxLevelCount);
        EXPECT_GE(m.LevelCount, 0);
    }
}
