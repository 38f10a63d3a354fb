/*
 * Tests the array and display helpers of the numerics library: deep copies and fills of nested
 * arrays, insertion and deletion at an index, element-wise logarithms and exponentials, packing
 * doubles into complex pairs, relative comparison, extremes under three value-sign modes, label
 * spacing, colour table interpolation and font encoding. Most tests run tables of cases through
 * one routine. Out-of-range indexes, empty inputs where an element is needed and unknown modes are
 * expected to raise RangeError.
 */
#include "numerics/Numerics.h"
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(ArrayRoutines, CopiesAreIndependentAndFillsReachEveryElement)
{
    // The copy is deep: changing b leaves a's inner array untouched.
    ararofdoubleM a{{1, 2}, {3}};
    ararofdoubleM b = CopyDoubleArray2D(a);
    b[1][0] = 9;
    EXPECT_EQ(a[1][0], 3);
    arararofdoubleM t{{{1, 2}, {3}}, {{4}}};
    FillDoubleArray3D(t, 0.5);
    EXPECT_EQ(t, (arararofdoubleM{{{0.5, 0.5}, {0.5}}, {{0.5}}}));
    arofcomplexM z(2);
    FillComplexArray(z, {1, -1});
    EXPECT_EQ(z[1].im, -1);
    arofboolM m(3, false);
    FillBoolArray(m, true);
    EXPECT_EQ(m, arofboolM(3, true));
}

TEST(ArrayRoutines, InsertAndDelete)
{
    // An index past the end appends and a negative index inserts at the front. NoValue repeats the
    // element at the index (index 1 gives 1, 2, 2, 3), or 0 when the index is the end.
    struct Case {
        arofdoubleM values;
        int index;
        double value;
        arofdoubleM want;
    } cases[] = {
        {{1, 2, 3}, 1, NoValue, {1, 2, 2, 3}}, {{1, 2, 3}, 7, 9, {1, 2, 3, 9}},
        {{1, 2, 3}, -2, 9, {9, 1, 2, 3}},      {{1, 2, 3}, 3, NoValue, {1, 2, 3, 0}},
        {{1, 2, 3}, 2, 5, {1, 2, 5, 3}},       {{}, 0, 4, {4}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InsertDoubleAt(c.values, c.index, c.value), c.want) << c.index << " " << c.value;

    // 123456 makes InsertIntAt repeat the element at the index. Unlike InsertDoubleAt, a negative
    // index throws.
    EXPECT_EQ(InsertIntAt({1, 2, 3}, 1, 123456), (arofintM{1, 2, 2, 3}));
    EXPECT_EQ(InsertIntAt({1, 2}, 5, 7), (arofintM{1, 2, 7}));
    EXPECT_EQ(InsertIntAt({1, 2}, 0, 7), (arofintM{7, 1, 2}));
    EXPECT_THROW(InsertIntAt({1, 2}, -1, 7), RangeError);

    // An index past the end deletes the last element. An empty array or a negative index throws.
    EXPECT_EQ(DeleteDoubleAt({1, 2, 3}, 1), (arofdoubleM{1, 3}));
    EXPECT_EQ(DeleteDoubleAt({1, 2, 3}, 9), (arofdoubleM{1, 2}));
    EXPECT_EQ(DeleteBoolAt({true, false, true}, 0), (arofboolM{false, true}));
    EXPECT_THROW(DeleteDoubleAt({}, 0), RangeError);
    EXPECT_THROW(DeleteBoolAt({true}, -1), RangeError);
}

TEST(ArrayRoutines, ElementwiseAndConversions)
{
    // ln 0 gives minus infinity and ln -1 gives NaN, without an error.
    const arofdoubleM ln = LnArray({1, std::exp(1.0), 0, -1});
    EXPECT_EQ(ln[0], 0);
    EXPECT_DOUBLE_EQ(ln[1], 1);
    EXPECT_EQ(ln[2], -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(ln[3]));
    const arofdoubleM v{-2, 0.5, 3};
    const arofdoubleM back = LnArray2D({ExpArray(v)})[0];
    for (std::size_t i = 0; i < v.size(); i++)
        EXPECT_DOUBLE_EQ(back[i], v[i]);

    // Doubles are paired as (re, im); the odd trailing 5 is dropped, so flattening back gives four
    // values.
    const arofcomplexM z = DoublesToComplexArray({1, 2, 3, 4, 5});
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(ComplexToDoubles(z), (arofdoubleM{1, 2, 3, 4}));
    double a = 1, b = 2;
    SwapDoubles(a, b);
    EXPECT_EQ(a, 2);
}

TEST(ArrayRoutines, ArraysNearlyEqual)
{
    EXPECT_TRUE(ArraysNearlyEqual({}, {}, 0));
    EXPECT_FALSE(ArraysNearlyEqual({1}, {1, 2}, 1));
    // The difference is relative: 0.5 against 100 is about 0.005, inside 0.01, while 2 against 100
    // is 0.02, outside. Arrays of different lengths never match.
    EXPECT_TRUE(ArraysNearlyEqual({100, -5}, {100.5, -5}, 0.01));
    EXPECT_FALSE(ArraysNearlyEqual({100, -5}, {102, -5}, 0.01));
    // Near zero the 1e-9 in the divisor keeps tiny differences from counting as large.
    EXPECT_TRUE(ArraysNearlyEqual({0}, {1e-12}, 1e-2));
    EXPECT_FALSE(ArraysNearlyEqual({0}, {1e-6}, 1e-2));
}

TEST(ArrayRoutines, Extremes)
{
    const double N = NoValue;
    // Mode 0 takes every value except NoValue. Mode 1 takes only positive values. Mode 2 takes
    // only negative ones and picks by magnitude, so the max of 3, -7, -9, 1 is -9 and the min of
    // -3, -1, 2 is -1. With nothing to take, the result is the sentinel ±1e20 listed for each
    // mode.
    struct Case {
        bool max;
        int mode;
        arofdoubleM values;
        double want;
    } cases[] = {
        {true, 0, {}, -1e20},
        {true, 1, {}, -1e20},
        {true, 2, {}, 1e20},
        {false, 0, {}, 1e20},
        {false, 1, {}, -1e20},
        {false, 2, {}, 1e20},
        {true, 0, {N, 5, -2}, 5},
        {true, 1, {-5, -2}, -1e20},
        {true, 1, {-5, 3, 7, N}, 7},
        {true, 2, {3, -7, -9, 1}, -9},
        {false, 0, {3, N, -2}, -2},
        {false, 1, {-5, 3, 1}, 1},
        {false, 1, {4, N, 2}, 2},
        {false, 2, {-3, -1, 2}, -1},
        {false, 2, {2, -3, -1}, -1},
        {false, 2, {1, 2}, 1e20},
        {true, 0, {N, N}, -1e20},
        // The first element is taken as it stands, even beyond the sentinel.
        {true, 0, {-1e30, -2e30}, -1e30},
        {true, 0, {N, -1e30}, -1e20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.max ? MaxOfArray(c.values, c.mode) : MinOfArray(c.values, c.mode), c.want)
            << (c.max ? "max" : "min") << " mode " << c.mode;

    // The 2D forms apply the same modes across ragged rows; empty rows are skipped.
    EXPECT_EQ(MinOfArray2D({{-1, -2}, {4, 3}}, 1), 3);
    EXPECT_EQ(MaxOfArray2D({{}, {N}, {2, 9}, {4}}, 0), 9);
    EXPECT_EQ(MinOfArray2D({{-5}, {3}, {-1}}, 2), -1);
    EXPECT_EQ(MaxOfArray2D({{1}, {-4, -8}, {2}}, 2), -8);
    EXPECT_EQ(MaxOfArray2D({}, 0), -1e20);
    EXPECT_EQ(MinOfArray2D({{}}, 2), 1e20);
    EXPECT_THROW(MaxOfArray({1}, 3), RangeError);
}

TEST(DisplayRoutines, MakeSpacedValues)
{
    struct Case {
        int axis, count, label;
        double first, last;
        bool log;
        arofdoubleM want;
    } cases[] = {
        {100, 2, 15, 0, 10, false, {5}},  // one value halfway
        {100, 1, 15, 0, 10, false, {10}}, // the single value at t = 1
        {100, 0, 15, 0, 10, false, {}},
        {0, 5, 15, 0, 10, false, {}},              // no axis: no labels
        {100, 10, 15, 0, 10, false, {3, 6, 9}},    // step 3, centred
        {1000, 5, 10, 0, 10, false, {2, 4, 6, 8}}, // step 1
        {1000, 5, 10, 1, 1e5, true, {10, 100, 1000, 10000}},
    };
    for (const auto &c : cases) {
        const arofdoubleM got = MakeSpacedValues(c.axis, c.count, c.label, c.first, c.last, c.log);
        ASSERT_EQ(got.size(), c.want.size()) << c.axis << " " << c.count;
        for (std::size_t i = 0; i < got.size(); i++)
            EXPECT_NEAR(got[i], c.want[i], 1e-12 * std::fabs(c.want[i])) << c.count << " " << i;
    }
    // A label step beyond the integer range is a range error, not a wrapped number.
    EXPECT_THROW(MakeSpacedValues(1, 1 << 30, 1000, 0, 1, false), RangeError);
}

TEST(DisplayRoutines, InterpolateColorTable)
{
    // Colours are packed with red in the low byte. With only one step and three colours the result
    // stops at green.
    const std::int32_t red = 0x0000FF, green = 0x00FF00, blue = 0xFF0000;
    EXPECT_EQ(InterpolateColorTable(1, {red, green, blue}), (arofintM{red, green}));
    EXPECT_EQ(InterpolateColorTable(0, {green}), (arofintM{green}));
    // Channels separately, rounded half to even (127.5 -> 128, 63.75 -> 64).
    EXPECT_EQ(InterpolateColorTable(4, {red, blue}),
              (arofintM{0x0000FF, 0x4000BF, 0x800080, 0xBF0040, 0xFF0000}));
    EXPECT_EQ(InterpolateColorTable(4, {red, green, blue}),
              (arofintM{0x0000FF, 0x008080, 0x00FF00, 0x808000, 0xFF0000}));
    // A single colour is repeated for all n + 1 entries, and an empty list throws.
    EXPECT_EQ(InterpolateColorTable(3, {green}), arofintM(4, green));
    EXPECT_THROW(InterpolateColorTable(2, {}), RangeError);
}

TEST(DisplayRoutines, EncodeFontText)
{
    // Fields are joined by '#': charset, colour, height, size, pixels per inch, 0, pitch, then
    // bold, italic, underline and strike-out as four digits, and the name with spaces turned into
    // '*'. A default FontDesc encodes charset 1 and 96 pixels per inch.
    FontDesc f;
    f.charset = 1;
    f.color = 255;
    f.height = -13;
    f.size = 10;
    f.pixelsPerInch = 96;
    f.pitch = 2;
    f.bold = true;
    f.underline = true;
    f.name = "DejaVu Sans Mono";
    EXPECT_EQ(EncodeFontText(f), "1#255#-13#10#96#0#2#1010#DejaVu*Sans*Mono");
    f = FontDesc{};
    f.color = -16777201;
    f.italic = f.strikeOut = true;
    f.name = "Serif";
    EXPECT_EQ(EncodeFontText(f), "1#-16777201#0#0#96#0#0#0101#Serif");
}
