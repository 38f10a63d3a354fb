#include "numerics/Numerics.h"
#include <gtest/gtest.h>
#include <limits>

namespace
{

void expectComplex(complex got, double re, double im, double tol = 0.0)
{
    if (tol == 0.0) {
        EXPECT_EQ(got.re, re);
        EXPECT_EQ(got.im, im);
    } else {
        EXPECT_NEAR(got.re, re, tol);
        EXPECT_NEAR(got.im, im, tol);
    }
}

const double pi = 3.14159265358979323846;

} // namespace

TEST(ComplexMath, BasicOperations)
{
    const complex a{3, -2}, b{-1.5, 4};
    expectComplex(ComplexAdd(a, b), 1.5, 2);
    expectComplex(ComplexSub(a, b), 4.5, -6);
    expectComplex(ComplexMul(a, b), 3.5, 15);
    expectComplex(ComplexNeg(a), -3, 2);
    expectComplex(RealMinusComplex(1, a), -2, 2);
    expectComplex(ComplexMinusReal(a, 1), 2, -2);
    expectComplex(RealPlusComplex(1, a), 4, -2);
    expectComplex(ComplexTimesReal(a, 2), 6, -4);
    EXPECT_EQ(ComplexAbs({3, 4}), 5.0);
    // No overflow for large parts: the sum of squares is formed in extended range.
    EXPECT_DOUBLE_EQ(ComplexAbs({3e200, 4e200}), 5e200);
    // (a*b)/b gives a back.
    const complex q = ComplexDiv(ComplexMul(a, b), b);
    expectComplex(q, 3, -2, 1e-15);
    expectComplex(RealDivComplex(2, {0, 1}), 0, -2);
    expectComplex(ComplexSquare({2, 2}), 0, 8);
    expectComplex(ComplexSquare({1, 2}), -3, 4);
}

TEST(ComplexMath, DivisionSpecialCases)
{
    expectComplex(ComplexDiv({0, 0}, {0, 0}), 1, 0);
    expectComplex(ComplexDiv({2, 0}, {1, 0}), 2, 0);
    expectComplex(ComplexDiv({7.25, -1}, {7.25, -1}), 1, 0);
    // A non-zero value over zero follows IEEE (0 * infinity): no trap, a non-finite result.
    const complex bad = ComplexDiv({1, 0}, {0, 0});
    EXPECT_FALSE(std::isfinite(bad.re));
}

TEST(ComplexMath, ExpClampsAndLogOfRealsHasZeroAngle)
{
    expectComplex(ComplexExp({1000, 0}), std::exp(200.0), 0);
    expectComplex(ComplexExp({-1000, 0}), std::exp(-200.0), 0);
    expectComplex(ComplexExp({0, pi / 2}), 0, 1, 1e-16);
    const complex l = ComplexLog({-1, 0});
    expectComplex(l, 0, 0);
    expectComplex(ComplexLog({0, -2}), std::log(2.0), -pi / 2, 1e-15);
    // Exp undoes Log away from the real axis.
    const complex z{-0.3, 1.7};
    expectComplex(ComplexExp(ComplexLog(z)), z.re, z.im, 1e-15);
}

TEST(ComplexMath, ArgRange)
{
    EXPECT_EQ(ComplexArg({0, 0}), NoValue);
    EXPECT_DOUBLE_EQ(ComplexArg({-1, 0}), pi);
    EXPECT_DOUBLE_EQ(ComplexArg({-1, -0.0}), pi); // the range is (-pi, pi]
    EXPECT_EQ(ComplexArg({2, 0}), 0.0);
    EXPECT_DOUBLE_EQ(ComplexArg({0, -1}), -pi / 2);
    EXPECT_DOUBLE_EQ(ComplexArg({-1, -1}), -3 * pi / 4);
}

TEST(ComplexMath, TanhAndCoth)
{
    expectComplex(ComplexCoth({150, 3}), 1, 0);
    expectComplex(ComplexCoth({-150, 3}), -1, 0);
    // tanh(x) for a real x, and coth = 1/tanh inside the clamp.
    expectComplex(ComplexTanh({0.5, 0}), std::tanh(0.5), 0, 1e-15);
    expectComplex(ComplexCoth({0.5, 0}), 1 / std::tanh(0.5), 0, 1e-14);
    // tanh(i y) = i tan(y)
    expectComplex(ComplexTanh({0, 0.4}), 0, std::tan(0.4), 1e-15);
}

TEST(ComplexMath, SquareRoots)
{
    const double tol = 4e-16;
    expectComplex(ComplexSqrt({-4, 0}), 2, 0, tol);
    expectComplex(ComplexSqrtStable({-4, 0}), 0, 2);
    expectComplex(ComplexSqrt({0, 0}), 0, 0);
    expectComplex(ComplexSqrtStable({0, 0}), 0, 0);
    expectComplex(ComplexSqrtStable({4, 0}), 2, 0);
    // Both give the principal root off the real axis; the stable one squares back accurately.
    struct Case {
        complex z;
    } cases[] = {{{3, 4}}, {{-3, 4}}, {{-3, -4}}, {{1e-20, 1}}, {{-1e10, 1e-6}}, {{0, -2}}};
    for (const auto &c : cases) {
        const complex s = ComplexSqrtStable(c.z);
        EXPECT_GE(s.re, 0.0);
        const complex back = ComplexMul(s, s);
        const double mag = ComplexAbs(c.z);
        EXPECT_NEAR(back.re, c.z.re, 1e-15 * mag) << c.z.re << " " << c.z.im;
        EXPECT_NEAR(back.im, c.z.im, 1e-15 * mag) << c.z.re << " " << c.z.im;
        const complex t = ComplexSqrt(c.z);
        EXPECT_NEAR(t.re, s.re, 1e-14 * std::sqrt(mag));
        EXPECT_NEAR(t.im, s.im, 1e-14 * std::sqrt(mag));
    }
    // The cancellation-free form keeps the tiny part that re + |z| style formulas lose.
    const complex s = ComplexSqrtStable({-1e10, 1e-6});
    EXPECT_NEAR(s.re, 5e-12, 1e-26);
}

TEST(ComplexMath, PowerAndZeroArrays)
{
    expectComplex(ComplexPower({0, 0}, {2, 0}), 0, 0);
    expectComplex(ComplexPower({2, 0}, {3, 0}), 8, 0, 1e-14);
    expectComplex(ComplexRoot({3, 0}, {27, 0}), 3, 0, 1e-15);
    arofcomplexM a{{1, 2}, {3, 4}};
    ZeroComplexArray(a);
    expectComplex(a[1], 0, 0);
    ararofcomplexM t{{{1, 1}}, {{2, 2}, {3, 3}}};
    ZeroComplexArray2D(t);
    expectComplex(t[1][1], 0, 0);
    EXPECT_EQ(t[1].size(), 2u);
}
