#include "numerics/Numerics.h"
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

TEST(Statistics, SortAndMedian)
{
    arofdoubleM v{3, 1, 2, 1, -5};
    BubbleSortDoubles(v);
    EXPECT_EQ(v, (arofdoubleM{-5, 1, 1, 2, 3}));
    struct Case {
        arofdoubleM values;
        double want;
    } cases[] = {
        {{3, 1, 2}, 2}, {{4, 1, 3, 2}, 2.5}, {{NoValue, 5}, 5},    {{NoValue}, NoValue},
        {{}, 0},        {{7, 1}, 4},         {{5, 1, 4, 2, 3}, 3}, {{9, NoValue, -1, 4, NoValue}, 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MedianOfArray(c.values), c.want);
    // NaN (the logarithm of a log value that is not positive) counts as missing.
    EXPECT_EQ(MedianOfArray({std::nan(""), 5, 1}), 3);
    EXPECT_EQ(MedianOfArray({std::nan(""), std::nan("")}), NoValue);
    // A long falling log (the order a pairwise sort takes longest over) is one sort.
    arofdoubleM log(100001);
    for (std::size_t i = 0; i < log.size(); ++i)
        log[i] = 1e5 - double(i);
    EXPECT_EQ(MedianOfArray(log), 5e4);
}

TEST(Interpolation, LinearAndTables)
{
    EXPECT_EQ(InterpolateLinear(5, 0, 1, 7, 7), 7);
    EXPECT_EQ(InterpolateLinear(0.25, 0, 1, 0, 8), 2);
    EXPECT_EQ(InterpolateLinear(1, 0, 1, 0.1, 0.7), 0.7); // the end point exactly
    EXPECT_EQ(InterpolateLinear(3, 0, 1, 0, 1), 3);       // extrapolates
    // No line when x0 = x1: the value of the side x lies on.
    EXPECT_EQ(InterpolateLinear(-1, 2, 2, 10, 20), 10);
    EXPECT_EQ(InterpolateLinear(3, 2, 2, 10, 20), 20);

    const arofdoubleM xs{1, 2}, ys{10, 20};
    struct Case {
        double x, want;
    } cases[] = {{0, 10}, {1, 10}, {1.5, 15}, {2, 20}, {3, 20}};
    for (const auto &c : cases)
        EXPECT_EQ(InterpolateInTable(xs, ys, c.x), c.want) << c.x;
    EXPECT_EQ(InterpolateInTable({}, {}, 3), 0);
    EXPECT_EQ(InterpolateInTable({4}, {8}, 3), 8);
    EXPECT_THROW(InterpolateInTable({1, 2}, {1}, 1.5), RangeError);

    EXPECT_EQ(InterpolateInPairs({}, 1), 0);
    EXPECT_EQ(InterpolateInPairs({{1, 10}, {2, 20}, {4, 0}}, 3), 10);
}

TEST(Interpolation, ResampleCarriesItsSearchIndex)
{
    const arofdoubleM xs{0, 1, 2, 3}, ys{0, 10, 20, 40};
    const arofdoubleM up{-1, 0, 0.5, 2, 2.5, 9};
    const arofdoubleM got = ResampleTable(up, xs, ys);
    for (std::size_t k = 0; k < up.size(); k++)
        EXPECT_EQ(got[k], InterpolateInTable(xs, ys, up[k])) << up[k];
    // Going back: the straight line of the interval reached so far.
    EXPECT_EQ(ResampleTable({2.5, 0.5}, xs, ys), (arofdoubleM{30, -10}));
    EXPECT_THROW(ResampleTable({1}, {}, {}), RangeError);
}

namespace
{

arofdoubleM knots(const arofdoubleM &xs, double (*f)(double))
{
    arofdoubleM ys;
    for (double x : xs)
        ys.push_back(f(x));
    return ys;
}

} // namespace

TEST(Akima, RefusesFewerThanFivePoints)
{
    try {
        BuildAkimaSpline({1, 2, 3, 4}, {1, 2, 3, 4}, 4);
        FAIL() << "four points were accepted";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "BuildAkimaSpline: N<5!");
    }
    EXPECT_THROW(BuildAkimaSpline({1, 2, 3, 4, 5}, {1, 2, 3, 4}, 5), RangeError);
}

TEST(Akima, TableLayoutAndInputOrder)
{
    const arofdoubleM xs{0, 1, 2.5, 3, 4.5, 6}, ys{1, 3, 2, 5, 4, 4.5};
    const arofdoubleM table = BuildAkimaSpline(xs, ys, 6);
    ASSERT_EQ(table.size(), 29u);
    EXPECT_EQ(table[0], 29);
    EXPECT_EQ(table[1], 3);
    EXPECT_EQ(table[2], 6);
    EXPECT_EQ(arofdoubleM(table.begin() + 3, table.begin() + 9), xs);
    for (std::size_t k = 0; k < xs.size(); k++)
        EXPECT_NEAR(EvaluateAkimaSpline(table, xs[k]), ys[k], 1e-14) << k;
    // Decreasing input gives the same table as the reversed points; shuffled input as sorted.
    const arofdoubleM rx(xs.rbegin(), xs.rend()), ry(ys.rbegin(), ys.rend());
    EXPECT_EQ(BuildAkimaSpline(rx, ry, 6), table);
    EXPECT_EQ(BuildAkimaSpline({3, 0, 6, 1, 4.5, 2.5}, {5, 1, 4.5, 3, 4, 2}, 6), table);
    // Only the first N points are used.
    EXPECT_EQ(BuildAkimaSpline({0, 1, 2.5, 3, 4.5, 6, -7}, {1, 3, 2, 5, 4, 4.5, 0}, 6), table);
}

TEST(Akima, ReproducesLinesAndUniformQuadratics)
{
    // A line on uneven spacing, evaluated inside and beyond both ends.
    const arofdoubleM xs{-2, -1.5, 0, 0.2, 3, 7};
    const auto line = [](double x) { return 2.5 - 0.75 * x; };
    const arofdoubleM lt = BuildAkimaSpline(xs, knots(xs, line), 6);
    for (double x = -4; x <= 9; x += 0.37)
        EXPECT_NEAR(EvaluateAkimaSpline(lt, x), line(x), 1e-13) << x;
    // A parabola on even spacing.
    const arofdoubleM us{-3, -2, -1, 0, 1, 2, 3, 4};
    const auto parabola = [](double x) { return 0.5 * x * x - x + 2; };
    const arofdoubleM qt = BuildAkimaSpline(us, knots(us, parabola), 8);
    for (double x = -3; x <= 4; x += 0.13)
        EXPECT_NEAR(EvaluateAkimaSpline(qt, x), parabola(x), 1e-13) << x;
}

TEST(Akima, StepDataDoesNotOvershoot)
{
    const arofdoubleM xs{0, 1, 2, 3, 4, 5}, ys{0, 0, 0, 1, 1, 1};
    const arofdoubleM t = BuildAkimaSpline(xs, ys, 6);
    EXPECT_EQ(EvaluateAkimaSpline(t, 1.5), 0);
    EXPECT_EQ(EvaluateAkimaSpline(t, 4.5), 1);
    double previous = 0;
    for (double x = 2; x <= 3; x += 0.05) {
        const double y = EvaluateAkimaSpline(t, x);
        EXPECT_GE(y, previous - 1e-15);
        EXPECT_LE(y, 1 + 1e-15);
        previous = y;
    }
}

TEST(FormatAgainstNeighbours, DecimalsFromTheGap)
{
    struct Case {
        int index;
        arofdoubleM values;
        double scale;
        const char *want;
    } cases[] = {
        {1, {0.001, 0.002, 0.003}, 1, "0.002"},
        {0, {0, 1}, 1, "0"},
        {1, {1, 1.5, 2}, 1, "1.5"},
        {1, {0, 0.25, 0.5}, 2, "0.5"},
        {0, {1, 2, 3}, 1, "1"},
        {0, {-0.5, 0, 0.5}, 1, "-0.5"},
        {0, {1.0, 1.01}, 1, "1."},   // 1.00 loses two zeros
        {0, {0.5, 0.501}, 1, "0.5"}, // 0.500 too
        {0, {0.5}, 1, "0.5"},        // one value: decimals from its own size
        {0, {123.456}, 1, "123"},
        {0, {12345678, 22345678}, 1, "12345678"},                           // "1^7" would be shorter
        {0, {9.5367431640625e-07, 1.9073486328125e-06}, 1, "9.5367432^-7"}, // longer: it replaces
        {0, {0.00012, 0.00022}, 1, "0.0001"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormatAgainstNeighbours(c.index, c.values, c.scale), c.want) << c.values[c.index];
    EXPECT_THROW(FormatAgainstNeighbours(2, {1, 2}, 1), RangeError);
}
