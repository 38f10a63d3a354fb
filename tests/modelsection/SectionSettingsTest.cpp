// Defaults of a new section and its settings line.
#include "modelsection/SectionRenderer.h"
#include "numerics/Numerics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace qelt;
using ::testing::ElementsAre;

namespace
{

const std::string DefaultLine = "-999  6 5249280 16733989 47360 65535 4737279 16711935 0 20 40 60 80 100 "
                                "35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 1 0 16 0";

} // namespace

TEST(SectionSettings, DefaultsAfterConstruction)
{
    SectionRenderer r;
    EXPECT_EQ(r.SettingsToText(), DefaultLine);
    EXPECT_EQ(r.Palette.ColorTable.size(), 1024u);
    EXPECT_EQ(r.ScaleMode, 1);
    EXPECT_EQ(r.HalfSpace, 1.0);
    EXPECT_EQ(r.LastColumn, -1);
    EXPECT_EQ(r.HoverColumn, -1);
    EXPECT_EQ(r.XMax, 10.0);
    EXPECT_EQ(r.WandLevel, -1.0);
}

TEST(SectionSettings, TextToSettingsToTextIsTheIdentity)
{
    const std::string lines[] = {
        DefaultLine,
        "-999  3 255 65535 16711680 0 12.5 100 10 60 3 25 255 16711680 65280 8421504 15 20 5 0 1 0 0 2 10 7 "
        "1",
        "-999  2 0 16777215 0 100 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 0 0.001 16 0",
        "-999  0 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 1 0.5 16 0",
    };
    for (const auto &line : lines) {
        SectionRenderer r;
        ASSERT_TRUE(r.TextToSettings(line)) << line;
        EXPECT_EQ(r.SettingsToText(), line);
        EXPECT_FALSE(r.HistogramColors);
    }
}

TEST(SectionSettings, ReadsEveryField)
{
    SectionRenderer r;
    r.HistogramColors = true;
    ASSERT_TRUE(r.TextToSettings(
        "-999  3 255 65535 16711680 0 12.5 100 10 60 3 25 255 16711680 65280 8421504 15 20 5 0 1 0 0 "
        "2 10 7 1"));
    EXPECT_THAT(r.Palette.Colors, ElementsAre(255, 65535, 16711680));
    EXPECT_THAT(r.Palette.Positions, ElementsAre(0, 12.5, 100));
    EXPECT_EQ(r.MarginLeft, 10);
    EXPECT_EQ(r.MarginRight, 60);
    EXPECT_EQ(r.MarginTop, 3);
    EXPECT_EQ(r.MarginBottom, 25);
    EXPECT_EQ(r.MeshColor, 255);
    EXPECT_EQ(r.BorderColor, 16711680);
    EXPECT_EQ(r.SelectionColor, 65280);
    EXPECT_EQ(r.FixedColor, 8421504);
    EXPECT_EQ(r.BorderContrast, 15);
    EXPECT_EQ(r.WandTolerance, 20);
    EXPECT_EQ(r.Alteration, 5);
    EXPECT_FALSE(r.SelectionInverted);
    EXPECT_TRUE(r.BordersVisible);
    EXPECT_FALSE(r.MeshVisible);
    EXPECT_FALSE(r.ColorBarVisible);
    EXPECT_EQ(r.ScaleMode, 2);
    EXPECT_EQ(r.LinLogConstant, 10);
    EXPECT_EQ(r.Palette.Steps, 7);
    EXPECT_TRUE(r.Palette.Stepped);
    EXPECT_FALSE(r.HistogramColors);
    // The colour table follows the stepped palette: 7 bands, the last one the last tick.
    ASSERT_EQ(r.Palette.ColorTable.size(), 1024u);
    int bands = 1;
    for (std::size_t i = 1; i < r.Palette.ColorTable.size(); ++i)
        bands += r.Palette.ColorTable[i] != r.Palette.ColorTable[i - 1];
    EXPECT_EQ(bands, 7);
    EXPECT_EQ(r.Palette.ColorTable.back(), 16711680);
}

TEST(SectionSettings, OlderLayoutAndOptionalTail)
{
    SectionRenderer r;
    r.Palette.Steps = 9;
    r.Palette.Stepped = true;
    // Without the tag: four colours stored as ticks 1, 4, 2, 3; no steps at the end.
    ASSERT_TRUE(
        r.TextToSettings("255 16711680 65535 32768 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 0 0"));
    EXPECT_THAT(r.Palette.Colors, ElementsAre(255, 65535, 32768, 16711680));
    EXPECT_EQ(r.Palette.Steps, 9);
    EXPECT_TRUE(r.Palette.Stepped);
    EXPECT_EQ(r.ScaleMode, 0);

    // LinLog without its constant takes it from the colour range.
    r.ColorMin = 0.5;
    r.ColorMax = 2000;
    ASSERT_TRUE(
        r.TextToSettings("-999  2 255 16711680 0 100 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 2 0"));
    EXPECT_EQ(r.ScaleMode, 2);
    EXPECT_DOUBLE_EQ(r.LinLogConstant, 10);
}

TEST(SectionSettings, LinesTooShortForTheirLayoutChangeNothing)
{
    const char *bad[] = {
        "-999  2 1 2 0 100 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 1", // ends before the constant
        "-999  9 1 2 3 4 0 10 20 30 35 70 1 20 8421504 0 16777215 0 10 10 10",  // count promises more
        "-999  1 255 50 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 1 0",  // one tick
        "1 2 3 4 5 6 7 8 9 10",                                                 // fewer than 21 tokens
    };
    for (const char *line : bad) {
        SectionRenderer r;
        r.MeshColor = 77;
        const std::string before = r.SettingsToText();
        const arofintM table = r.Palette.ColorTable;
        EXPECT_FALSE(r.TextToSettings(line)) << line;
        EXPECT_EQ(r.SettingsToText(), before) << line;
        EXPECT_EQ(r.Palette.ColorTable, table);
    }
}

// A value the setup dialog cannot make is a field that does not read: it keeps the section's
// value, and the fields after it keep their places.
TEST(SectionSettings, FieldOutsideItsRangeKeepsItsValue)
{
    const std::string good = "-999  2 1 2 0 100 35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 2 3 16 0";
    const struct {
        std::size_t field;
        const char *value;
    } cases[] = {
        {4, "120"},      // position beyond 100
        {5, "-5"},       // position below 0
        {1, "-2"},       // negative count: the count that fills the line
        {6, "-6777215"}, // negative margin
        {9, "101"},      // margin beyond 100
        {21, "3"},       // scale mode 3
        {22, "-1"},      // negative constant
        {23, "1e12"},    // steps beyond 32 bits
        {23, "51"},      // steps beyond the editor's
        {23, "1"},       // one step, too few for a stepped palette
        {23, "-99999"},  // steps far below
        {0, "-99999"},   // a damaged mark on a line longer than the older layout
        {2, "1e10"},     // colour beyond 32 bits
    };
    const auto read = [](const std::string &text) {
        SectionRenderer r;
        r.TextToSettings("-999  2 7 8 0 50 40 60 2 30 77 1 5 6 11 12 13 0 1 0 0 1 0.5 9 1");
        EXPECT_TRUE(r.TextToSettings(text)) << text;
        return r.SettingsToText();
    };
    const std::vector<std::string> own =
        TextToStrArray("-999 2 7 8 0 50 40 60 2 30 77 1 5 6 11 12 13 0 1 0 0 1 0.5 9 1", 0);
    for (const auto &c : cases) {
        std::vector<std::string> bad = TextToStrArray(good, 0), expected = bad;
        bad[c.field] = c.value;
        expected[c.field] = own[c.field];
        const auto join = [](const std::vector<std::string> &f) {
            std::string s;
            for (const std::string &x : f)
                s += (s.empty() ? "" : " ") + x;
            return s;
        };
        EXPECT_EQ(read(join(bad)), read(join(expected))) << "field " << c.field << " = " << c.value;
    }
}

TEST(SectionSettings, TextsWithTooFewNumbersAreRefused)
{
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        // 21 words but a single number: the older layout needs four colours.
        {"words, not numbers", "7 a b c d e f g h i j k l m n o p q r s t u"},
        {"three numbers", "1 2 3 a b c d e f g h i j k l m n o p q r s t"},
    };
    for (const auto &c : cases) {
        SectionRenderer r;
        EXPECT_FALSE(r.TextToSettings(c.text)) << c.what;
        EXPECT_EQ(r.SettingsToText(), DefaultLine) << c.what << ": nothing changes";
    }
    SectionRenderer r;
    ASSERT_TRUE(r.TextToSettings(DefaultLine.substr(0, DefaultLine.size() - 4) + "50 1"));
    EXPECT_EQ(r.Palette.Steps, MaxPaletteSteps);
}
