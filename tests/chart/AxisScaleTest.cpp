/*
 * Exercises AxisScale on its own: limits taken from a data extent, rounding, the LinLog mode of
 * logarithmic axes whose range reaches zero or below, label and minor tick values and the
 * value-to-pixel mapping, plus the number formatting in formatFloat and readNumberTolerant. The
 * order of calls used throughout is to set the mode fields, call AdjustAxisLimits with a callback
 * that answers the data minimum or maximum, then call setSpan with the pixel ends before asking
 * for labels or positions. Several tests feed NaN, infinite and extreme limits and require only
 * bounded results that do not throw.
 */
#include "chart/AxisScale.h"
#include "chart/FormatFloat.h"
#include "numerics/NumTypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qelt;

namespace
{

// The callback returns lo when asked for the minimum (true) and hi otherwise; the second argument
// false is the unzoomed case, while the MinDecade test passes true for a zoomed axis.
AxisScale logAxis(double lo, double hi, bool rounded = true, int decades = 3)
{
    AxisScale s;
    s.Logarithmic = true;
    s.RoundedLimits = rounded;
    s.DecadesToZero = decades;
    s.AdjustAxisLimits([&](bool wantMin) { return wantMin ? lo : hi; }, false);
    return s;
}

} // namespace

// The axis cases: limits from data, rounding, the constant C and the label values.
TEST(AxisScale, LinLogLimitsConstantAndLabels)
{
    // cmin and cmax are the expected limits, C the LinLog constant, labels the expected label
    // values in order.
    struct Case {
        double lo, hi;
        bool rounded;
        int decades;
        bool linLog;
        double cmin, cmax, C;
        std::vector<double> labels;
    };
    // In the first two rows only the decade count differs: three decades give C = 10/9 and a label
    // every decade, one decade gives C = 1000/9 and labels only at -1000, 0, 1000 and 10000. A
    // zero extent stays 0..0 with C = 1 and a single label, and the positive extent 3..700 is a
    // plain logarithmic axis rounded out to 1..1000.
    const std::vector<Case> cases = {
        {-500, 2000, true, 3, true, -1000, 10000, 10.0 / 9, {-1000, -100, -10, 0, 10, 100, 1000, 10000}},
        {-500, 2000, true, 1, true, -1000, 10000, 1000.0 / 9, {-1000, 0, 1000, 10000}},
        {-2000, -3, false, 3, true, -2000, -3, 1e-5 / 9, {-1000, -100, -10}},
        {0, 0, true, 3, true, 0, 0, 1, {0}},
        {3, 700, true, 3, false, 1, 1000, 1, {1, 10, 100, 1000}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " decades " << c.decades);
        AxisScale s = logAxis(c.lo, c.hi, c.rounded, c.decades);
        s.setSpan(0, 400);
        EXPECT_EQ(s.LinLogActive, c.linLog);
        EXPECT_DOUBLE_EQ(s.cmin(), c.cmin);
        EXPECT_DOUBLE_EQ(s.cmax(), c.cmax);
        // Limits taken from data are written back into Minimum and Maximum, so both pairs must
        // agree.
        EXPECT_DOUBLE_EQ(s.Minimum, c.cmin);
        EXPECT_DOUBLE_EQ(s.Maximum, c.cmax);
        // C is checked with a relative tolerance because values such as 10/9 and 1e-5/9 have no
        // exact binary form.
        EXPECT_NEAR(s.LinLogConstant, c.C, c.C * 1e-12);
        const std::vector<double> got = s.labelValues(s.calcIncrement(10));
        ASSERT_EQ(got.size(), c.labels.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.labels[i], std::fabs(c.labels[i]) * 1e-12);
    }
}

TEST(AxisScale, MinDecadeFromLimitsAndFreeze)
{
    AxisScale s;
    s.Logarithmic = true;
    s.UseMinDecade = true;
    s.MinDecade = 0;
    s.AdjustAxisLimits([](bool wantMin) { return wantMin ? -50.0 : 50.0; }, false);
    // With UseMinDecade on and MinDecade 0, the extent -50..50 sets MinDecade to 0.5 and C to 1/9.
    EXPECT_DOUBLE_EQ(s.MinDecade, 0.5);
    EXPECT_DOUBLE_EQ(s.LinLogConstant, 1.0 / 9);

    // Frozen limits ignore a far-away extent: limits and C stay.
    s.FreezeLimits = true;
    s.AdjustAxisLimits([](bool wantMin) { return wantMin ? -1e6 : 1e8; }, false);
    EXPECT_DOUBLE_EQ(s.Minimum, -50);
    EXPECT_DOUBLE_EQ(s.Maximum, 50);
    EXPECT_DOUBLE_EQ(s.LinLogConstant, 1.0 / 9);

    // Zoomed: the limits stand, no LinLog switching and no new C.
    s.FreezeLimits = false;
    s.Minimum = 2;
    s.Maximum = 30;
    // The callback's 1.0 is not used: the manual limits 2..30 stay.
    s.AdjustAxisLimits([](bool) { return 1.0; }, true);
    EXPECT_TRUE(s.LinLogActive);
    EXPECT_DOUBLE_EQ(s.cmin(), 2);
    EXPECT_DOUBLE_EQ(s.LinLogConstant, 1.0 / 9);
}

TEST(AxisScale, LinearRoundingToleratesNearIntegers)
{
    struct Case {
        double lo, hi, cmin, cmax;
    };
    // Rounding to an increment of 5 moves 2.3 down to 0 and 17 up to 20, but values within about
    // 1e-10 of a multiple, 4.9999999999 and 15.0000000001, snap to 5 and 15 instead of widening to
    // 0 and 20.
    for (const Case &c : {Case{2.3, 17, 0, 20}, Case{4.9999999999, 15.0000000001, 5, 15}}) {
        AxisScale s;
        s.Increment = 5;
        s.RoundedLimits = true;
        s.AdjustAxisLimits([&](bool wantMin) { return wantMin ? c.lo : c.hi; }, false);
        EXPECT_DOUBLE_EQ(s.cmin(), c.cmin);
        EXPECT_DOUBLE_EQ(s.cmax(), c.cmax);
    }
}

// A logarithmic base <= 1 is kept as set, but the scale rounds with base 10.
TEST(AxisScale, BaseAtMostOneRoundsWithTen)
{
    for (double b : {-2.0, 0.0, 0.5, 1.0}) {
        SCOPED_TRACE(b);
        AxisScale s;
        s.Logarithmic = true;
        s.LogarithmicBase = b;
        s.RoundedLimits = true;
        s.AdjustAxisLimits([](bool wantMin) { return wantMin ? 3.0 : 700.0; }, false);
        // For each base the stored value is untouched, while 3..700 still rounds to 1..1000 and
        // gives four labels, 1, 10, 100 and 1000.
        EXPECT_DOUBLE_EQ(s.LogarithmicBase, b);
        EXPECT_DOUBLE_EQ(s.cmin(), 1);
        EXPECT_DOUBLE_EQ(s.cmax(), 1000);
        s.setSpan(0, 300);
        EXPECT_EQ(s.labelValues(s.calcIncrement(10)).size(), 4u);
    }
    // Equal limits on a plain logarithmic axis widen by one base step each way.
    AxisScale s;
    s.Logarithmic = true;
    s.LogarithmicBase = 2;
    s.RoundedLimits = true;
    // The single value 8 with base 2 widens to 8 / 2 = 4 and 8 * 2 = 16.
    s.AdjustAxisLimits([](bool) { return 8.0; }, false);
    EXPECT_DOUBLE_EQ(s.cmin(), 4);
    EXPECT_DOUBLE_EQ(s.cmax(), 16);
}

TEST(AxisScale, NiceValues)
{
    const double C = 1.0 / 9;
    struct Case {
        double v, step, want;
    };
    // With C = 1/9, step 1 moves -10, -1, 0 and 1 up to -1, 0, 1 and 10, step -1 moves down the
    // same ladder, and step 0 rounds 0.5 to 1 and 0.2 to 0.
    for (const Case &c : {Case{-10, 1, -1}, Case{-1, 1, 0}, Case{0, 1, 1}, Case{1, 1, 10}, Case{0.5, 0, 1},
                          Case{0.2, 0, 0}, Case{10, -1, 1}, Case{1, -1, 0}, Case{0, -1, -1}}) {
        SCOPED_TRACE(testing::Message() << c.v << " step " << c.step);
        EXPECT_NEAR(LinLogNiceValue(c.v, c.step, C), c.want, 1e-12);
    }
}

// Value -> pixel -> value on every mode, plain and inverted, both orientations.
TEST(AxisScale, RoundTrips)
{
    struct Mode {
        bool log;
        double lo, hi;
        std::vector<double> values;
    };
    // Only the third mode has a logarithmic range that reaches zero or below, so only it should
    // report isLinLog.
    const std::vector<Mode> modes = {
        {false, -3, 7, {-3, -1.25, 0, 2.5, 7}},
        {true, 1, 1000, {1, 2, 50, 999, 1000}},
        {true, -1000, 10000, {-1000, -3, -0.01, 0, 0.5, 42, 10000}},
    };
    for (const Mode &m : modes)
        for (bool horizontal : {true, false})
            for (bool inverted : {false, true}) {
                SCOPED_TRACE(testing::Message() << "log " << m.log << " lo " << m.lo << " horizontal "
                                                << horizontal << " inverted " << inverted);
                AxisScale s;
                s.Logarithmic = m.log;
                s.horizontal = horizontal;
                s.Inverted = inverted;
                // Linear -3..7 is left unrounded, so its limits are exactly the data ends.
                s.RoundedLimits = m.log;
                s.AdjustAxisLimits([&](bool wantMin) { return wantMin ? m.lo : m.hi; }, false);
                s.setSpan(20, 520);
                EXPECT_EQ(s.isLinLog(), m.lo <= 0 && m.log);
                for (double v : m.values) {
                    const double p = s.ValueToPos(v);
                    // The round trip must match to 1e-9 relative, or 1e-9 absolute for values
                    // below 1 in size.
                    EXPECT_NEAR(s.PosToValue(p), v, 1e-9 * std::max(1.0, std::fabs(v)));
                    // valueToPixel must land within half a pixel of ValueToPos, the distance that
                    // rounding to a whole pixel allows.
                    EXPECT_LE(std::fabs(s.valueToPixel(v) - p), 0.5);
                }
                // The low limit sits at the start of a plain horizontal axis and at the end of a
                // plain vertical one; inversion swaps that. The ends map back exactly.
                const bool lowAtStart = horizontal != inverted;
                EXPECT_EQ(s.valueToPixel(s.cmin()), lowAtStart ? 20 : 520);
                EXPECT_EQ(s.PosToValue(20), lowAtStart ? s.cmin() : s.cmax());
                EXPECT_EQ(s.PosToValue(520), lowAtStart ? s.cmax() : s.cmin());
            }
}

TEST(AxisScale, DisplayScaleNegatesLinearLabels)
{
    AxisScale s;
    s.Automatic = s.AutomaticMinimum = s.AutomaticMaximum = false;
    s.Minimum = 0;
    s.Maximum = 300;
    s.DisplayScale = -1;
    // Every automatic flag is off, so the set limits 0..300 are kept and an empty callback is
    // enough.
    s.AdjustAxisLimits({}, false);
    s.setSpan(0, 300);
    // labelValues returns axis values, not display values: 0 to 300 in steps of 50, seven labels,
    // none negated.
    const std::vector<double> v = s.labelValues(50);
    ASSERT_EQ(v.size(), 7u);
    for (std::size_t i = 0; i < v.size(); ++i)
        EXPECT_DOUBLE_EQ(v[i], 50.0 * i);
}

// Bad limits end the label loop instead of hanging or throwing.
TEST(AxisScale, LabelLoopGuards)
{
    AxisScale s;
    s.Logarithmic = true;
    s.LinLogActive = true;
    // One scale is reused for each bad maximum, NaN, infinity and 1e301, with minimum -5 on an
    // active LinLog axis; with increment 1 no label may come out.
    for (double hi : {std::nan(""), double(INFINITY), 1e301}) {
        s.Automatic = false;
        s.AutomaticMinimum = s.AutomaticMaximum = false;
        s.Minimum = -5;
        s.Maximum = hi;
        s.AdjustAxisLimits({}, false);
        s.setSpan(0, 100);
        EXPECT_NO_THROW(s.labelValues(s.calcIncrement(5)));
        EXPECT_TRUE(s.labelValues(1).empty());
    }
    // A constant so large that every decade collapses to zero: the loop stops at once.
    s.setLimits(-10, 10);
    s.LinLogConstant = 1e300;
    // C is set directly and recompute applies it without new limits from data.
    s.recompute();
    EXPECT_LE(s.labelValues(1).size(), 1u);
}

TEST(AxisScale, LogMinorTicksEightPerDecade)
{
    // 3..700 rounds to 1..1000, three decades; eight minor ticks per decade, 2 to 9 times each
    // power, make 24 ticks from 2 to 900.
    AxisScale s = logAxis(3, 700);
    const auto labels = s.labelValues(1);
    const auto minor = s.minorTicks(labels, 3);
    EXPECT_EQ(minor.size(), 24u);
    EXPECT_DOUBLE_EQ(minor.front(), 2);
    EXPECT_DOUBLE_EQ(minor.back(), 900);
}

TEST(FormatFloat, Patterns)
{
    struct Case {
        const char *format;
        double v;
        const char *want;
    };
    // In a pattern, # is an optional digit, 0 a forced digit, a comma groups thousands and quoted
    // text is literal, so 0"0"e-0 turns 1000 into 1, a literal 0 and e3; the exponent shows a
    // minus only when negative. -0.0001 rounds to 0 without a sign, and an empty pattern switches
    // to E notation for 1e20, 1.5e-7 and 1e-5 but not for 0.0001.
    const Case cases[] = {
        {"##0.###", 1234.56789, "1234.568"},
        {"##0.###", 0.5, "0.5"},
        {"##0.###", -0.0001, "0"},
        {"##0.###", 12, "12"},
        {"#,##0.###", 1234567, "1,234,567"},
        {"0\"0\"e-0", 1000, "10e3"},
        {"0\"0\"e-0", 0.01, "10e-2"},
        {"0\"0\"e-0", -100, "-10e2"},
        {"0\"0\"e-0", 0, "00e0"},
        {"", 0.1, "0.1"},
        {"", 1e20, "1E20"},
        {"", 1.5e-7, "1.5E-7"},
        {"", 123456.789, "123456.789"},
        {"", 1e-5, "1E-5"},
        {"", 0.0001, "0.0001"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatFloat(QString::fromUtf8(c.format), c.v), QString::fromUtf8(c.want))
            << c.format << " " << c.v;
    // v starts at -1 so each accepted read must overwrite it; a leading space and a decimal comma
    // are allowed, while trailing text and empty input are refused.
    double v = -1;
    EXPECT_TRUE(readNumberTolerant(" 00e0", v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(readNumberTolerant("2,5", v));
    EXPECT_EQ(v, 2.5);
    EXPECT_FALSE(readNumberTolerant("10x", v));
    EXPECT_FALSE(readNumberTolerant("", v));
}

// Any pair of limits, finite or not, gives bounded labels and ticks without throwing.
TEST(AxisScale, ArbitraryLimitsStayBounded)
{
    // Twelve values give 144 ordered pairs, tested on a linear and on a logarithmic scale, 288
    // scales in all.
    const double values[] = {-1e308, -1e300, -7,    -1e-300,  0,         1e-300,
                             3,      1e300,  1e308, INFINITY, -INFINITY, NAN};
    for (bool log : {false, true})
        for (double lo : values)
            for (double hi : values) {
                AxisScale s;
                s.Logarithmic = log;
                s.RoundedLimits = true;
                s.Increment = 0;
                EXPECT_NO_THROW(s.AdjustAxisLimits([&](bool wantMin) { return wantMin ? lo : hi; }, false));
                s.setSpan(0, 500);
                std::vector<double> labels;
                EXPECT_NO_THROW(labels = s.labelValues(s.calcIncrement(20)));
                EXPECT_LE(labels.size(), 2000u);
                // The tick bound allows up to nine minor ticks for each of at most 2000 labels.
                EXPECT_LE(s.minorTicks(labels, 4).size(), 2000u * 9);
                EXPECT_NO_THROW(s.ValueToPos(1.0));
                EXPECT_NO_THROW(s.PosToValue(250.0));
            }
}
