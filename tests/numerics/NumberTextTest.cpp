/*
 * Tests the number-text routines against tables of exact expectations, and the round trips between
 * them. TextToFloatChecked parses with optional bounds, FloatToTextAuto, FloatToTextExact and
 * RealToText23 format, and the array tokenizers and writers split and join space-separated values.
 * Readers and writers are chained, as in FloatToTextExact into TextToFloatChecked or
 * FloatArrayToText into TextToFloatArray, so each must read what the other writes. The last test
 * switches the process to a comma-decimal locale and repeats the conversions to show that the
 * results do not follow the C library's locale.
 */
#include "numerics/Numerics.h"
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <locale>

namespace
{
const double inf = std::numeric_limits<double>::infinity();
const double qnan = std::numeric_limits<double>::quiet_NaN();
} // namespace

// The table shows the accepted syntax. Leading spaces pass but a tab or a trailing space does not.
// A comma is a decimal point. A bare point, signed or not, reads as 0. Hex, inf, nan, overflow and
// the missing-value marker itself are refused, while underflow gives 0.
TEST(TextToFloatChecked, Syntax)
{
    struct Case {
        const char *text;
        double want;
    } cases[] = {
        {"2,5", 2.5},
        {" 7", 7},
        {"7 ", NoValue},
        {"", NoValue},
        {".", 0},
        {"-.", 0},
        {"+.", 0},
        {"+3", 3},
        {"-4.25", -4.25},
        {"1.", 1},
        {".5", 0.5},
        {"1e3", 1000},
        {"1E-2", 0.01},
        {"1.5e+2", 150},
        {"  -2.5E1", -25},
        {"1e", NoValue},
        {"e5", NoValue},
        {"1e+", NoValue},
        {"0x10", NoValue},
        {"inf", NoValue},
        {"nan", NoValue},
        {"\t7", NoValue},
        {"1,5,3", NoValue},
        {"1..2", NoValue},
        {"--1", NoValue},
        {"+-1", NoValue},
        {"12abc", NoValue},
        {"1 2", NoValue},
        {" ", NoValue},
        {"-", NoValue},
        {"1e400", NoValue},
        {"-1e400", NoValue},
        {"1e-400", 0},
        {"0e99999", 0},
        {"1.2.", NoValue},
        {"0.1", 0.1},
        {"123456789", NoValue /* the missing value itself */},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
    };
    // EXPECT_EQ compares doubles exactly, so each want must be the double nearest the text, and
    // each refusal must return NoValue itself.
    for (const auto &c : cases)
        EXPECT_EQ(TextToFloatChecked(c.text, false, 0, 0), c.want) << '"' << c.text << '"';
    // Fraction digits beyond double precision are rounded, not cut.
    EXPECT_EQ(TextToFloatChecked("0.30000000000000000000001", false, 0, 0), 0.3);
}

TEST(TextToFloatChecked, Bounds)
{
    struct Case {
        const char *text;
        bool inclusive;
        // The cases show the rules. When min equals max no bound applies. When max is below min
        // only the lower bound applies, so "1e6" passes with min 2. With inclusive false the ends
        // are refused ("10" in [0, 10]), and with true they pass. A min of 0 still lets -3
        // through.
        double min, max, want;
    } cases[] = {
        {"17", false, 5, 5, 17},       {"-1e9", false, 0, 0, -1e9},
        {"-3", false, 0, 10, -3},      {"12", false, 0, 10, NoValue},
        {"10", false, 0, 10, NoValue}, {"10", true, 0, 10, 10},
        {"2", false, 2, 0, NoValue},   {"2", true, 2, 0, 2},
        {"1e6", true, 2, 0, 1e6},      {"1,5", false, 1, 2, 1.5},
        {"0.5", true, 1, 2, NoValue},  {"x", false, 0, 0, NoValue},
        {"-5", false, -10, -1, -5},    {"-0.5", false, -10, -1, NoValue},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TextToFloatChecked(c.text, c.inclusive, c.min, c.max), c.want)
            << c.text << " [" << c.min << ", " << c.max << "] " << c.inclusive;
}

// The cases fix these rules. Mode 0 prints whole numbers like 3.0 without decimals and rounds ties
// to even (0.125 gives "0.12", 2.5 gives "2"). Mode 1 gives one decimal more, or enough to reach
// the first significant digit (0.0123 gives "0.0123"). Negative zero prints "0", but -0.001 keeps
// its sign as "-0.00".
TEST(FloatToTextAuto, Modes)
{
    struct Case {
        // Negative decimals act as 0: {-3, 0, 1.25} gives "1".
        int decimals, mode;
        double x;
        const char *want;
    } cases[] = {
        {2, 0, 3.0, "3"},
        {2, 0, 3.14159, "3.14"},
        {2, 1, 3.14159, "3.142"},
        {2, 1, 0.0123, "0.0123"},
        {2, 0, NoValue, "*"},
        {2, 1, NoValue, "*"},
        {1, 1, 0.5, "0.50"},
        {0, 1, 0.05, "0.05"},
        {0, 1, 0.001, "0.001"},
        {0, 1, 1e-7, "0.0000001"},
        {3, 0, -2.5, "-2.500"},
        {0, 0, 2.5, "2"},
        {0, 0, 3.5, "4"},
        {2, 0, 0.125, "0.12"},
        {2, 0, 0.375, "0.38"},
        {5, 0, -0.0, "0"},
        {2, 0, -7.0, "-7"},
        {2, 2, 3.14159, "3.14"},
        {2, 0, -9.2e18, "-9200000000000000000"},
        {2, 0, 4e15 + 0.5, "4000000000000000.50"},
        {2, 0, 1e20, "100000000000000000000.00"},
        {2, 1, 1e20, "100000000000000000000.000"},
        {1, 0, 9223372036854775808.0, "9223372036854775808.0"},
        {2, 0, qnan, "NaN"},
        {2, 1, inf, "Inf"},
        {2, 0, -inf, "-Inf"},
        {-3, 0, 1.25, "1"},
        {2, 0, -0.001, "-0.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatToTextAuto(c.decimals, c.mode, c.x), c.want)
            << c.decimals << " " << c.mode << " " << c.x;
    // Tiny numbers in mode 1 get all the decimals that reach their first digit, uncapped.
    const std::string tiny = FloatToTextAuto(2, 1, 1e-300);
    // The first digit of 1e-300 sits at decimal 300, and two more follow ("100"), so there are 302
    // decimals plus "0.".
    EXPECT_EQ(tiny.size(), 2u + 302u);
    EXPECT_EQ(tiny.substr(0, 4), "0.00");
    EXPECT_EQ(tiny.substr(tiny.size() - 3), "100");
    // The long text must read back as exactly the same double.
    EXPECT_EQ(TextToFloatChecked(tiny, false, 0, 0), 1e-300);
}

// A field the user may read back shows the value it holds: the rounded text where it reads back
// as the value, otherwise the fewest digits that do.
TEST(FloatToTextExact, RoundedWhereThatReadsBackOtherwiseEveryDigitNeeded)
{
    // Example: 1.15 with one decimal rounds to "1.1" or "1.2", and neither reads back as 1.15, so
    // the shortest exact form "1.15" is written. 250 with none reads back as is.
    struct Case {
        int decimals;
        double x;
        const char *want;
    } cases[] = {
        {0, 0.5, "0.5"},       {0, 4.3, "4.3"},        {1, 1.15, "1.15"},
        {0, 250, "250"},       {0, 0.86, "0.86"},      {0, 0.149, "0.149"},
        {0, 0.15, "0.15"},     {1, 1.125, "1.125"},    {0, 4.299816959999999, "4.299816959999999"},
        {0, 1e-6, "0.000001"}, {0, 1.5e-7, "1.5e-07"}, {0, NoValue, "*"},
        {0, inf, "Inf"},
    };
    for (const auto &c : cases) {
        const std::string text = FloatToTextExact(c.decimals, 1, c.x);
        EXPECT_EQ(text, c.want) << c.x;
        if (std::isfinite(c.x) && c.x != NoValue) {
            // The round trip is checked only where a number was written, because "*" and "Inf" are
            // not meant to parse.
            EXPECT_EQ(TextToFloatChecked(text, false, 0, 0), c.x) << text;
        }
    }
}

// The layout is 23 characters: a sign or space, one digit, a point, 14 digits, "E", an exponent
// sign and four exponent digits (1+1+1+14+1+1+4). Negative zero loses its sign, and non-finite
// values are right-aligned.
TEST(RealToText23, Layout)
{
    struct Case {
        double x;
        const char *want;
    } cases[] = {
        {1000, " 1.00000000000000E+0003"},    {-1.5e-7, "-1.50000000000000E-0007"},
        {0.0, " 0.00000000000000E+0000"},     {-0.0, " 0.00000000000000E+0000"},
        {1e300, " 1.00000000000000E+0300"},   {-4.94065645841247e-324, "-4.94065645841247E-0324"},
        {1.0 / 3, " 3.33333333333333E-0001"}, {0.999999999999999999, " 1.00000000000000E+0000"},
        {qnan, "                    NaN"},    {inf, "                    Inf"},
        {-inf, "                   -Inf"},
    };
    for (const auto &c : cases) {
        const std::string s = RealToText23(c.x);
        EXPECT_EQ(s, c.want) << c.x;
        EXPECT_EQ(s.size(), 23u);
    }
    // It reads back to 15 significant digits.
    for (double x : {123.456789012345, -9.87654321e-200, 6.02214076e23}) {
        // 15 significant digits leave a relative error below 1e-14, hence the tolerance.
        const double back = TextToFloatChecked(RealToText23(x), false, 0, 0);
        EXPECT_NEAR(back, x, 1e-14 * std::fabs(x));
    }
}

TEST(Tokenizers, ScanAndSkip)
{
    // Two trailing spaces yield one empty final token, one trailing space yields none, and empty
    // text yields no tokens at all.
    EXPECT_EQ(TextToStrArray("1 2  ", 0), (arofstrM{"1", "2", ""}));
    EXPECT_EQ(TextToStrArray("1 2 ", 0), (arofstrM{"1", "2"}));
    EXPECT_EQ(TextToStrArray("   ", 0), (arofstrM{""}));
    EXPECT_EQ(TextToStrArray("", 0), (arofstrM{}));
    EXPECT_EQ(TextToStrArray(" \ta\t\tb c", 0), (arofstrM{"a", "b", "c"}));
    // The second argument is the index of the first token kept. One past the end gives an empty
    // result, and a negative index acts as 0.
    EXPECT_EQ(TextToStrArray("a b c d", 2), (arofstrM{"c", "d"}));
    EXPECT_EQ(TextToStrArray("a b c d", 9), (arofstrM{}));
    EXPECT_EQ(TextToStrArray("a b", -1), (arofstrM{"a", "b"}));
    EXPECT_EQ(TextToStrArray("x y  ", 2), (arofstrM{""})); // the empty last token has a number

    // Tokens that do not parse ("a") are dropped, but the start index still counts them.
    EXPECT_EQ(TextToFloatArray("a 1 . 2,5", 0), (arofdoubleM{1, 2.5}));
    EXPECT_EQ(TextToFloatArray("a 1 . 2,5", 3), (arofdoubleM{2.5}));
    EXPECT_EQ(TextToFloatArray("a 1 . 2,5", 2), (arofdoubleM{2.5})); // "." is counted, not kept
    // A lone "," and the overflowing "1e400" are dropped, while "-." reads as 0.
    EXPECT_EQ(TextToFloatArray("1 , -. 1e400 3", 0), (arofdoubleM{1, 0, 3}));
    EXPECT_EQ(TextToFloatArray("1  ", 0), (arofdoubleM{1}));
    EXPECT_EQ(TextToFloatArray("\t", 0), (arofdoubleM{}));

    // Ties round to even, as in RoundToInt: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(TextToIntArray("2.5 3.5 .", 0), (arofintM{2, 4, 0}));
    // One huge token no longer stops the read: it is dropped like a word.
    EXPECT_EQ(TextToIntArray("1e10 7 x -2147483648 2147483647 2147483648", 0),
              (arofintM{7, -2147483648, 2147483647}));
    EXPECT_EQ(TextToIntArray("1,6 9", 1), (arofintM{9}));

    // Consecutive numbers pair as real and imaginary parts. The unpaired fifth number is left out.
    const arofcomplexM z = TextToComplexArray("1 2 3 4 5", 0);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[1].re, 3);
    EXPECT_EQ(z[1].im, 4);
}

TEST(ArrayToText, JoinsWithPrefix)
{
    // The prefix is joined without a separator and the values with single spaces. An empty array
    // gives the prefix alone.
    EXPECT_EQ(IntArrayToText({1, -2, 3}, "n="), "n=1 -2 3");
    EXPECT_EQ(IntArrayToText({}, "n="), "n=");
    EXPECT_EQ(FloatArrayToText({1, 2.345, NoValue}, "", 1, 0), "1 2.3 *");
    // The trailing arguments are decimals and mode as in FloatToTextAuto: mode 1 with one decimal
    // writes 0.05 as "0.050".
    EXPECT_EQ(FloatArrayToText({0.05}, "v ", 1, 1), "v 0.050");
    EXPECT_EQ(ComplexArrayToText({{1, 0.5}, {-2, 3}}, "c:", 2, 0), "c:1 0.50 -2 3");
    // What the writers write, the tokenizers read back.
    const arofdoubleM values{0.125, -3, 1e-5, 42};
    // Six decimals hold each of these values exactly enough to parse back to the same double.
    EXPECT_EQ(TextToFloatArray(FloatArrayToText(values, "", 6, 0), 0), values);
}

TEST(NumberText, IndependentOfACommaLocale)
{
    // A German desktop: the C library would read "1.5" as 1 and write "3,14".
    const std::string savedC = std::setlocale(LC_ALL, nullptr);
    const char *set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // An ASSERT failure here returns before anything else changes, so no restore is needed on that
    // path.
    ASSERT_NE(set, nullptr) << "the comma locale de_DE.UTF-8 is not installed (scripts/setup makes it)";
    const std::locale savedCpp = std::locale::global(std::locale("de_DE.UTF-8"));
    // strtod stopping at the point proves that the C library now uses the comma.
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0) << "the comma locale is not in force";

    EXPECT_EQ(TextToFloatChecked("1.5", false, 0, 0), 1.5);
    EXPECT_EQ(TextToFloatChecked("1,5", false, 0, 0), 1.5);
    EXPECT_EQ(TextToFloatChecked("-2.5e-3", true, -1, 1), -2.5e-3);
    EXPECT_EQ(FloatToTextAuto(2, 0, 3.14159), "3.14");
    EXPECT_EQ(FloatToTextAuto(2, 1, 0.0123), "0.0123");
    EXPECT_EQ(FloatToTextAuto(0, 0, 1234567.0), "1234567");
    EXPECT_EQ(RealToText23(-1234.5), "-1.23450000000000E+0003");
    EXPECT_EQ(TextToFloatArray("1.5 2,5 3", 0), (arofdoubleM{1.5, 2.5, 3}));
    EXPECT_EQ(FloatArrayToText({1.5, 1234.25}, "", 2, 0), "1.50 1234.25");
    EXPECT_EQ(IntArrayToText({1234567}, ""), "1234567");

    // Both the C++ global locale and the C locale are restored, in reverse order of setting, so
    // later tests run unchanged.
    std::locale::global(savedCpp);
    std::setlocale(LC_ALL, savedC.c_str());
}
