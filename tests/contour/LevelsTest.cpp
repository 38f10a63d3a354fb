/*
 * Checks how PseudoSectionModel spreads contour levels between the range ends, rounds them,
 * formats and thins their labels, nudges vertex values that sit on a level, keeps a fixed level
 * table, and moves isoline colours off band colours. Most cases build a small grid section first,
 * then set LevelCount, LogScale and the range by hand, call UpdateLevels, and compare Levels with
 * the colour and flag tables sized from the count.
 */
#include "contour/PseudoSectionModel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// A small built section (a 4 x 4 grid) whose range the cases then set by hand.
PseudoSectionModel builtSection()
{
    PseudoSectionModel m;
    m.GridX = {0, 1, 2, 3};
    m.GridZ = {0, 1, 2, 3};
    // Four columns with the same values 0.5..3.5; the values only need to yield triangles, since
    // each case overwrites RangeMin and RangeMax afterwards.
    m.GridValues.assign(4, arofdoubleM{0.5, 1.5, 2.5, 3.5});
    m.GridMode = true;
    m.BuildSection(true);
    return m;
}

// Compares level by level with a relative tolerance of 1e-12, floored at an absolute 1e-12 below
// magnitude 1, so rounded levels such as 0.06 or 250 must match almost exactly.
void expectLevels(const arofdoubleM &got, const arofdoubleM &want, const char *name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12 * std::max(1.0, std::fabs(want[i]))) << name << " level " << i;
}

} // namespace

TEST(Levels, PlacedBetweenTheRangeEndsAndRounded)
{
    struct Case {
        const char *name;
        int n;
        double lo, hi;
        bool log;
        arofdoubleM want;
    };
    // Linear levels split the range into n + 1 equal steps, so 0..160 with 15 levels steps by 10.
    // Log levels do the same on the logarithm: 1..1000 with 4 levels gives 3.98, 15.8, 63.1 and
    // 251 before rounding. Equal ends are widened first: 4..4 becomes 2..8, so three levels step
    // by 1.5 to give 3.5, 5 and 6.5.
    const Case cases[] = {
        {"linear 0..160",
         15,
         0,
         160,
         false,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}},
        {"log 1..1000", 4, 1, 1000, true, {4, 16, 60, 250}},
        {"linear -3..7 keeps an exact zero", 9, -3, 7, false, {-2, -1, 0, 1, 2, 3, 4, 5, 6}},
        {"both ends 0: levels from 0 to 1", 3, 0, 0, false, {0.25, 0.5, 0.75}},
        {"constant 4 doubles and halves", 3, 4, 4, false, {3.5, 5, 6.5}},
        {"constant -4 stays ordered", 3, -4, -4, false, {-6.5, -5, -3.5}},
    };
    for (const Case &c : cases) {
        PseudoSectionModel m = builtSection();
        m.LevelCount = c.n;
        m.LogScale = c.log;
        m.RangeMin = c.lo;
        m.RangeMax = c.hi;
        m.UpdateLevels();
        expectLevels(m.Levels, c.want, c.name);
        // There is one band colour more than there are levels and one line colour per level, and
        // every level is flagged after the count is applied.
        EXPECT_EQ(m.BandColors.size(), std::size_t(c.n) + 1);
        EXPECT_EQ(m.LineColors.size(), std::size_t(c.n));
        EXPECT_EQ(m.LevelFlags, arofboolM(std::size_t(c.n), true));
    }
    // With LevelCount left as built and both ends 0, the range becomes 0..1 and the first level
    // lands at 0.0625 before rounding.
    PseudoSectionModel m = builtSection();
    m.RangeMin = m.RangeMax = 0;
    m.UpdateLevels();
    EXPECT_DOUBLE_EQ(m.Levels[0], 0.06) << "0.0625 rounds to 0.06";
}

TEST(Levels, RoundingTable)
{
    struct Case {
        arofdoubleM in;
        bool log;
        arofdoubleM want;
    };
    const Case cases[] = {
        {{0.1234, 0.2468, 0.3702}, false, {0.12, 0.25, 0.37}},
        {{12.5, 15.37, 18.2}, false, {12.5, 15.4, 18.2}},
        {{3.981071705534972, 15.848931924611133, 63.09573444801933, 251.18864315095797},
         true,
         {4, 16, 60, 250}},
        {{-0.5, 0.013, 0.5}, false, {-0.5, 0, 0.5}}, // snapped to zero between signs
        {{7.0}, false, {7.0}},                       // a single level is left alone
    };
    for (const Case &c : cases) {
        arofdoubleM v = c.in;
        // RoundContourLevels works in place. The cases show that the digits kept follow the
        // spacing: steps near 0.12 keep two decimals and steps near 2.9 keep one. A level between
        // a negative and a positive neighbour becomes 0.
        PseudoSectionModel::RoundContourLevels(v, c.log);
        expectLevels(v, c.want, "rounding");
    }
}

TEST(Levels, LabelTexts)
{
    struct Case {
        double v;
        const char *text;
    };
    const Case cases[] = {{0, "0"},
                          {1000, "1000"},
                          {123456.7, "1.2^5"},
                          {0.00012345, "1.2^-4"},
                          {50, "50"},
                          {2.5, "2.5"},
                          {0.05, "0.05"},
                          {-250, "-250"},
                          {1234567, "1.2^6"},
                          {-0.00012345, "-0.00012345"}};
    // Plain numbers are kept up to 1000 and for small values such as 0.05. A two-digit mantissa
    // with a caret exponent is used for 123456.7 and 0.00012345, while the negative tiny value
    // stays plain.
    for (const Case &c : cases)
        EXPECT_EQ(PseudoSectionModel::FormatLevelLabel(c.v), QString::fromUtf8(c.text)) << c.v;
}

TEST(Levels, LabelledLevelsThinOutBeyondTen)
{
    struct Case {
        int flagged;
        std::vector<int> want;
    };
    const Case cases[] = {{0, {}},
                          {5, {0, 1, 2, 3, 4}},
                          {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                          {11, {0, 2, 4, 6, 8, 10}},
                          {30, {0, 4, 8, 12, 16, 20, 24, 28}}};
    for (const Case &c : cases) {
        PseudoSectionModel m;
        // Two unflagged levels always follow the flagged ones, so only LevelFlags decides which
        // levels get labels. Level i has value 10(i + 1) and line colour i, so both Color and Text
        // can be checked against the index.
        const int n = std::max(c.flagged, 1) + 2;
        for (int i = 0; i < n; ++i) {
            m.Levels.push_back(10.0 * (i + 1));
            m.LevelFlags.push_back(i < c.flagged);
            m.LineColors.push_back(i);
        }
        std::vector<int> got;
        for (const LevelLabel &l : m.LevelLabelTexts()) {
            got.push_back(l.Level);
            EXPECT_EQ(l.Color, l.Level);
            EXPECT_EQ(l.Text, QString::number(10 * (l.Level + 1)));
        }
        // Up to ten flagged levels are all labelled; with 11 every second one is kept and with 30
        // every fourth, always starting from the first.
        EXPECT_EQ(got, c.want) << c.flagged;
    }
}

TEST(Levels, VerticesOnALevelAreNudgedAwayFromIt)
{
    PseudoSectionModel m;
    // Vertices are numbered from 1, so the seven values land at indices 1..7 and the value 10 sits
    // at index 6.
    m.VertexCount = 1;
    const double values[] = {0, 20, 40, 80, 160, 10, 30 + 5e-11};
    int i = 0;
    for (double v : values) {
        ++i;
        m.AddVertex(false, i, (i % 3) * 7.0, v);
    }
    m.BuildSection(true);
    m.UseUserRange = true;
    m.UserMin = 0;
    m.UserMax = 160;
    // The second build keeps the triangles and applies the user range 0..160, whose levels start
    // at 10 as in the linear 0..160 case.
    m.BuildSection(false);
    m.UpdateLevels();
    ASSERT_EQ(m.Levels[0], 10.0);
    // Index 6 lies exactly on level 10 and is raised by an absolute 1e-4. Index 7 lies 5e-11 above
    // level 30 and is instead scaled by 1 + 1e-5.
    EXPECT_DOUBLE_EQ(m.Vertices[6].Value, 10.0 + 1e-4 + 1e-20);
    EXPECT_DOUBLE_EQ(m.Vertices[7].Value, (30 + 5e-11) * (1 + 1e-5));
    EXPECT_DOUBLE_EQ(m.ContourValue(6), m.Vertices[6].Value);
    EXPECT_EQ(m.Vertices[1].Value, 0.0) << "0 is no level";
}

TEST(Levels, FixedLevelsKeepTheirValuesAndAreSortedWithTheirColours)
{
    PseudoSectionModel m = builtSection();
    m.LevelCount = 3;
    m.Levels = {3.0, 1.0, 2.0};
    m.LevelFlags = {true, false, true};
    m.LineColors = {30, 10, 20};
    m.BandColors = {300, 100, 200, 999};
    m.LevelsFixed = true;
    m.UseUserRange = true;
    m.UpdateLevels();
    // With LevelsFixed and a user range, UpdateLevels only sorts the given values. Each level's
    // line colour, flag and band colour move with it, and the last band colour 999 stays at the
    // end.
    EXPECT_EQ(m.Levels, (arofdoubleM{1, 2, 3}));
    EXPECT_EQ(m.LineColors, (arofintM{10, 20, 30}));
    EXPECT_EQ(m.BandColors, (arofintM{100, 200, 300, 999}));
    EXPECT_EQ(m.LevelFlags, (arofboolM{false, true, true}));
    // A changed level count drops the fixed table.
    m.LevelCount = 4;
    m.UpdateLevels();
    EXPECT_FALSE(m.LevelsFixed);
    EXPECT_EQ(m.Levels.size(), 4u);
}

TEST(Levels, IsolineColoursMoveOffBandColours)
{
    PseudoSectionModel m;
    m.Levels = {1, 2, 3};
    m.LevelFlags = {true, true, true};
    m.BandColors = {0x000080, 0x101010, 0x202020, 0x303030};
    m.LineColors = {0x101010, 0x101010, 0xFFFFFF};
    // Each line colour that equals a band colour is moved by one step on every channel,
    // brightening first.
    m.IsolineColors();
    EXPECT_EQ(m.LineColors[0], 0x111111) << "one step brighter than the band colour";
    EXPECT_EQ(m.LineColors[1], 0x0F0F0F) << "the earlier line took the brighter one; darker is as near";
    EXPECT_EQ(m.LineColors[2], 0xFFFFFF) << "white only clashes while brightening";
}
