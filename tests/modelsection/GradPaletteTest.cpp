// The colour palette: colour tables, the palette text and the palette files.
#include "modelsection/GradPalette.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace qelt;
using ::testing::ElementsAre;

namespace
{

GradPalette Palette(arofintM colors, arofdoubleM positions, int steps = 16, bool stepped = false)
{
    GradPalette p;
    p.Colors = std::move(colors);
    p.Positions = std::move(positions);
    p.Steps = steps;
    p.Stepped = stepped;
    return p;
}

constexpr std::int32_t Rgb(int r, int g, int b)
{
    return r | (g << 8) | (b << 16);
}

void ExpectSame(const GradPalette &a, const GradPalette &b)
{
    EXPECT_EQ(a.Colors, b.Colors);
    EXPECT_EQ(a.Positions, b.Positions);
    EXPECT_EQ(a.Steps, b.Steps);
    EXPECT_EQ(a.Stepped, b.Stepped);
}

} // namespace

TEST(GradPalette, PredefinedPalettesAndDefault)
{
    GradPalette p;
    EXPECT_TRUE(p.Colors.empty());
    EXPECT_EQ(p.Steps, 16);
    EXPECT_FALSE(p.Stepped);
    EXPECT_TRUE(p.SteppedAllowed);
    p.SetDefaultPalette();
    EXPECT_EQ(p.PaletteToText(),
              "999 16 0 6 5249280 16733989 47360 65535 4737279 16711935 0 20 40 60 80 100");
    p.SetPredefinedPalette(6);
    EXPECT_EQ(p.Colors.size(), 8u);
    EXPECT_EQ(p.Colors.back(), Rgb(128, 0, 128));
    // An unknown index keeps the colours and spreads the positions evenly.
    p.Positions = {0, 1, 2, 3, 4, 5, 6, 100};
    p.SetPredefinedPalette(8);
    EXPECT_EQ(p.Colors.size(), 8u);
    EXPECT_DOUBLE_EQ(p.Positions[7], 100);
    EXPECT_NEAR(p.Positions[1], 100.0 / 7, 1e-12);
    EXPECT_STREQ(PredefinedPaletteNames[7], "WinGlink");
}

TEST(GradPalette, CopyToCopiesStepsOnlyBetweenLikePalettes)
{
    GradPalette src = Palette({1, 2}, {0, 100}, 7, true);
    GradPalette like, contour;
    contour.SteppedAllowed = false;
    src.CopyTo(like);
    src.CopyTo(contour);
    ExpectSame(like, src);
    EXPECT_EQ(contour.Colors, src.Colors);
    EXPECT_EQ(contour.Steps, 16);
    EXPECT_FALSE(contour.Stepped);
}

TEST(GradPalette, NormalizePositions)
{
    struct Case {
        arofdoubleM in, out;
    } cases[] = {
        {{0, 60, 40, 100}, {0, 100.0 / 3, 200.0 / 3, 100}}, // a decrease: spread evenly
        {{0, 50, 50, 100}, {0, 50, 50, 100}},               // equal neighbours stay
        {{10, 20, 30, 90}, {10, 20, 30, 90}},               // ends need not be 0 and 100
        {{0, 100}, {0, 100.0 / 3, 200.0 / 3, 100}},         // too few positions
    };
    for (const auto &c : cases) {
        GradPalette p = Palette({1, 2, 3, 4}, c.in);
        p.NormalizePositions();
        ASSERT_EQ(p.Positions.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(p.Positions[i], c.out[i]);
    }
    GradPalette one = Palette({5}, {});
    one.NormalizePositions();
    EXPECT_THAT(one.Positions, ElementsAre(0.0));
}

TEST(GradPalette, ContinuousRamp)
{
    // Six even ticks over 1024 entries: ticks at floor(1023 * position / 100).
    GradPalette p;
    p.SetDefaultPalette();
    const arofintM t = p.BuildColorTable(1023);
    ASSERT_EQ(t.size(), 1024u);
    const int at[] = {0, 204, 409, 613, 818, 1023};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(t[std::size_t(at[k])], p.Colors[std::size_t(k)]) << k;

    // Channels round halves to even: 127.5 -> 128, 63.5 -> 64, 190.5 -> 190.
    EXPECT_THAT(GradPalette::BuildColorRamp(2, {0, Rgb(255, 255, 255)}, {0, 100}),
                ElementsAre(0, Rgb(128, 128, 128), Rgb(255, 255, 255)));
    EXPECT_THAT(GradPalette::BuildColorRamp(4, {0, Rgb(254, 0, 0)}, {0, 100}),
                ElementsAre(0, Rgb(64, 0, 0), Rgb(127, 0, 0), Rgb(190, 0, 0), Rgb(254, 0, 0)));
    // Black outside the ticks; equal positions give a sharp edge.
    EXPECT_THAT(
        GradPalette::BuildColorRamp(10, {Rgb(200, 0, 0), Rgb(0, 0, 200)}, {50, 80}),
        ElementsAre(0, 0, 0, 0, 0, Rgb(200, 0, 0), Rgb(133, 0, 67), Rgb(67, 0, 133), Rgb(0, 0, 200), 0, 0));
    EXPECT_THAT(GradPalette::BuildColorRamp(4, {0, 10, 200, 210}, {0, 50, 50, 100}),
                ElementsAre(0, 5, 200, 205, 210));
    // With at least count + 1 ticks the table is the first ticks, whatever the positions.
    EXPECT_THAT(GradPalette::BuildColorRamp(2, {7, 8, 9, 10}, {90, 91, 92, 93}), ElementsAre(7, 8, 9));
    // System colours resolve to RGB: the window colour is white.
    EXPECT_THAT(GradPalette::BuildColorRamp(2, {std::int32_t(0xFF000005), 0}, {0, 100}),
                ElementsAre(Rgb(255, 255, 255), Rgb(128, 128, 128), 0));
}

TEST(GradPalette, SteppedTable)
{
    // Four bands take ramp entries 0, 1, 3 and 4.
    GradPalette p = Palette({0, Rgb(0, 0, 200)}, {0, 100}, 4, true);
    const arofintM ramp = GradPalette::BuildColorRamp(4, p.Colors, p.Positions);
    const arofintM t = p.BuildColorTable(1023);
    ASSERT_EQ(t.size(), 1024u);
    EXPECT_EQ(t[0], ramp[0]);
    EXPECT_EQ(t[255], ramp[0]);
    EXPECT_EQ(t[256], ramp[1]);
    EXPECT_EQ(t[600], ramp[3]);
    EXPECT_EQ(t[1023], ramp[4]);

    p.SteppedAllowed = false; // treated as continuous
    EXPECT_EQ(p.BuildColorTable(4), ramp);

    p.SteppedAllowed = true;
    p.Steps = 1;
    EXPECT_THROW(p.BuildColorTable(1023), RangeError);
}

TEST(GradPalette, TextRoundTrips)
{
    const GradPalette cases[] = {
        Palette({1, 2, 3, 4}, {0, 100.0 / 3, 200.0 / 3, 100}),
        Palette({255, 16777215, 0}, {0.5, 12.25, 99.75}, 7, true),
        Palette({5249280, 16733989}, {0, 100}, 3, false),
        Palette({}, {}),
    };
    for (const auto &src : cases) {
        const std::string text = src.PaletteToText();
        GradPalette back;
        back.SetDefaultPalette();
        ASSERT_TRUE(back.TextToPalette(text)) << text;
        EXPECT_EQ(back.Colors, src.Colors) << text;
        EXPECT_EQ(back.Steps, src.Steps) << text;
        EXPECT_EQ(back.Stepped, src.Stepped) << text;
        ASSERT_EQ(back.Positions.size(), src.Positions.size());
        for (std::size_t i = 0; i < src.Positions.size(); ++i)
            EXPECT_NEAR(back.Positions[i], src.Positions[i], 0.005) << text;
    }
    EXPECT_EQ(cases[0].PaletteToText(), "999 16 0 4 1 2 3 4 0 33.33 66.67 100");
    EXPECT_EQ(cases[1].PaletteToText(), "999 7 1 3 255 16777215 0 0.50 12.25 99.75");
    EXPECT_EQ(cases[3].PaletteToText(), "999 16 0 0  ");
}

TEST(GradPalette, OlderTextLayouts)
{
    GradPalette p;
    p.SetDefaultPalette();
    p.Steps = 9;
    p.Stepped = true;
    ASSERT_TRUE(p.TextToPalette("255 65535 32768 16711680"));
    EXPECT_THAT(p.Colors, ElementsAre(255, 65535, 32768, 16711680));
    EXPECT_DOUBLE_EQ(p.Positions[1], 100.0 / 3);
    EXPECT_DOUBLE_EQ(p.Positions[3], 100);
    EXPECT_EQ(p.Steps, 16);
    EXPECT_FALSE(p.Stepped);

    // Four usable old positions stay.
    p.Positions = {0, 10, 20, 100};
    ASSERT_TRUE(p.TextToPalette("1 2 3 4"));
    EXPECT_THAT(p.Positions, ElementsAre(0, 10, 20, 100));

    ASSERT_TRUE(p.TextToPalette("3 255 65535 32768 0 50 100"));
    EXPECT_THAT(p.Colors, ElementsAre(255, 65535, 32768));
    EXPECT_THAT(p.Positions, ElementsAre(0, 50, 100));
    // A number left over at the end is ignored, in every layout.
    ASSERT_TRUE(p.TextToPalette("3 1,4 2 0 100 77"));
    EXPECT_THAT(p.Colors, ElementsAre(1, 2));
    EXPECT_THAT(p.Positions, ElementsAre(0, 100));
    ASSERT_TRUE(p.TextToPalette("999 16 0 2 7 8 0 100 5 5 5"));
    EXPECT_THAT(p.Colors, ElementsAre(7, 8));

    // A palette that may not be stepped reads the steps but stays continuous.
    GradPalette contour;
    contour.SteppedAllowed = false;
    ASSERT_TRUE(contour.TextToPalette("999 12 1 2 7 8 0 100"));
    EXPECT_EQ(contour.Steps, 12);
    EXPECT_FALSE(contour.Stepped);
    ASSERT_TRUE(contour.TextToPalette("999 1 1 2 7 8 0 100")); // one step is fine when never stepped
}

TEST(GradPalette, BadTextsAreRefusedWhole)
{
    const char *bad[] = {
        "999 16 0 1 255 50",     // one tick
        "999 16 0 3 1 2 3 0 50", // fewer numbers than the count promises
        "999 16",                // no count
        "5 255 50",              // old layout with one tick
        "4 1 2 3 0 50 170",      // old layout, position beyond 100
    };
    for (const char *text : bad) {
        GradPalette p = Palette({1, 2, 3}, {0, 40, 100}, 8, true);
        const GradPalette before = p;
        EXPECT_FALSE(p.TextToPalette(text)) << text;
        ExpectSame(p, before);
    }
    // An empty text, or one without numbers, changes nothing.
    GradPalette p = Palette({1, 2}, {0, 100});
    EXPECT_TRUE(p.TextToPalette(""));
    EXPECT_TRUE(p.TextToPalette("  abc "));
    EXPECT_THAT(p.Colors, ElementsAre(1, 2));
}

TEST(GradPalette, CsfFiles)
{
    GradPalette src = Palette({255, 16777215, 8388736}, {0, 100.0 / 3, 100}, 5, true);
    const std::string text = src.CsfText();
    EXPECT_EQ(text, "3\r\n255  0.00000000000000E+0000\r\n16777215  3.33333333333333E+0001\r\n"
                    "8388736  1.00000000000000E+0002\r\n");

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("scale.csf");
    ASSERT_TRUE(src.SaveToCsf(path));
    GradPalette back = Palette({1, 2}, {0, 100}, 11, false);
    ASSERT_TRUE(back.LoadFromCsf(path));
    EXPECT_EQ(back.Colors, src.Colors);
    ASSERT_EQ(back.Positions.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(back.Positions[i], src.Positions[i], std::fabs(src.Positions[i]) * 1e-14);
    EXPECT_EQ(back.Steps, 11); // steps are not stored in the file
    EXPECT_FALSE(back.Stepped);

    // The reader takes tabs, commas and extra numbers.
    ASSERT_TRUE(back.ReadCsfText("2 x\n7\t0,5 9 9\n8 99.5\n"));
    EXPECT_THAT(back.Colors, ElementsAre(7, 8));
    EXPECT_THAT(back.Positions, ElementsAre(0.5, 99.5));
    ASSERT_TRUE(back.ReadCsfText("\xEF\xBB\xBF"
                                 "2\r\n3 0\r\n4 100\r\n")); // UTF-8 with a byte-order mark
    EXPECT_THAT(back.Colors, ElementsAre(3, 4));

    const char *bad[] = {
        "1\n255 50\n",        // one tick
        "3\n1 0\n2 50\n",     // fewer lines than ticks
        "2\n1 0\n2\n",        // a line with one number
        "2\n1 0\n2 101\n",    // position beyond 100
        "-2\n1 0\n2 100\n",   // negative count
        "2.5\n1 0\n2 100\n",  // count not whole
        "\n",                 // no count
        "2\n1 0\n1e11 100\n", // colour beyond 32 bits
    };
    for (const char *content : bad) {
        GradPalette p = Palette({1, 2, 3}, {0, 40, 100});
        EXPECT_FALSE(p.ReadCsfText(content)) << content;
        EXPECT_THAT(p.Colors, ElementsAre(1, 2, 3));
        EXPECT_THAT(p.Positions, ElementsAre(0, 40, 100));
    }
    EXPECT_FALSE(back.LoadFromCsf(dir.filePath("missing.csf")));
    EXPECT_FALSE(src.SaveToCsf(dir.filePath("no/such/folder/x.csf")));
}

TEST(GradPalette, ClrFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("list.clr");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("colour list\n0 255 0 0\n1 0 128 0 99\n# short 1 2\n2 0 0 255\n");
    f.close();
    GradPalette p = Palette({1}, {0}, 6, true);
    ASSERT_TRUE(p.LoadFromClr(path));
    EXPECT_THAT(p.Colors, ElementsAre(Rgb(255, 0, 0), Rgb(0, 128, 0), Rgb(0, 0, 255)));
    EXPECT_THAT(p.Positions, ElementsAre(0, 50, 100));
    EXPECT_EQ(p.Steps, 6);
    EXPECT_TRUE(p.Stepped);

    GradPalette q = Palette({1, 2}, {0, 100});
    EXPECT_FALSE(q.ReadClrText("0 255 0 0\n1 0 256 0\n")); // channel out of range
    EXPECT_FALSE(q.ReadClrText("0 255 0 0\n"));            // one tick
    EXPECT_FALSE(q.ReadClrText("0 -1 0 0\n1 0 0 0\n"));
    EXPECT_THAT(q.Colors, ElementsAre(1, 2));
    EXPECT_FALSE(q.LoadFromClr(dir.filePath("missing.clr")));
}

// A value the palette editor cannot make is a field that does not read: it keeps the palette's
// value, and the fields after it keep their places. A step count a stepped palette cannot use
// (one, far below) keeps the palette's count; a negative tick count or a damaged mark is the
// count that fills the text.
TEST(GradPalette, FieldsOutsideTheirRangeKeepTheirValue)
{
    const struct {
        const char *text;
        arofintM colors;
        arofdoubleM positions;
        std::int32_t steps;
    } cases[] = {
        {"999 2000000000 1 2 255 65280 0 100", {255, 65280}, {0, 100}, 8},
        {"999 51 0 2 255 65280 0 100", {255, 65280}, {0, 100}, 8},
        {"999 1e12 0 2 1 2 0 100", {1, 2}, {0, 100}, 8},
        {"999 16 0 2 255 0 0 120", {255, 0}, {0, 70}, 16},
        {"999 16 0 2 255 0 -5 100", {255, 0}, {30, 100}, 16},
        {"999 16 0 2 1e10 0 0 100", {7, 0}, {0, 100}, 16},
        {"999 1 1 2 255 0 0 100", {255, 0}, {0, 100}, 8},
        {"999 -99999 1 2 255 0 0 100", {255, 0}, {0, 100}, 8},
        {"999 16 0 -99999 255 0 0 100", {255, 0}, {0, 100}, 16},
        {"-99999 16 0 2 255 0 0 100", {255, 0}, {0, 100}, 16},
    };
    for (const auto &c : cases) {
        GradPalette p = Palette({7, 8}, {30, 70}, 8, true);
        ASSERT_TRUE(p.TextToPalette(c.text)) << c.text;
        EXPECT_EQ(p.Colors, c.colors) << c.text;
        EXPECT_EQ(p.Positions, c.positions) << c.text;
        EXPECT_EQ(p.Steps, c.steps) << c.text;
    }
    GradPalette p;
    p.SteppedAllowed = true;
    ASSERT_TRUE(p.TextToPalette("999 50 1 2 255 65280 0 100"));
    EXPECT_EQ(p.Steps, 50);
    EXPECT_EQ(p.BuildColorTable(255).size(), 256u);
}
