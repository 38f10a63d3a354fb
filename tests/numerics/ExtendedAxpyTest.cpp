// AddScaledSplitRow against the plain extended-precision sum, bit for bit: crafted terms where two
// roundings (to 64 bits, then to 53) differ from one, cancellation, zeros of either sign,
// subnormals, overflow, infinities and NaN, and a sweep of random magnitudes; rows of every
// length around the vector width and the block size.
#include "numerics/ExtendedAxpy.h"
#include "numerics/FilterDesignCore.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using filterdesign::AddScaledSplitRow;

namespace
{

struct Term {
    double w;
    long double v; // must split into a double pair
};

double plainSum(double w, long double c, double hi, double lo)
{
    return static_cast<double>(w + c * (static_cast<long double>(hi) + lo));
}

std::uint64_t bitsOf(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// Runs one row of terms and compares every result's bits with the plain sum's.
void expectPlainBits(const std::vector<Term> &terms, long double c, const char *what)
{
    const std::size_t n = terms.size();
    std::vector<double> w(n), hi(n), lo(n), expected(n);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_TRUE(filterdesign::SplitExtended(terms[i].v, hi[i], lo[i])) << what << " term " << i;
        w[i] = terms[i].w;
        expected[i] = plainSum(w[i], c, hi[i], lo[i]);
    }
    AddScaledSplitRow(w.data(), hi.data(), lo.data(), n, c);
    int wrong = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (bitsOf(w[i]) != bitsOf(expected[i]) && ++wrong <= 5)
            ADD_FAILURE() << what << " term " << i << ": " << w[i] << " instead of " << expected[i]
                          << " (w " << terms[i].w << ", v " << static_cast<double>(terms[i].v) << ", c "
                          << static_cast<double>(c) << ")";
    EXPECT_EQ(wrong, 0) << what;
}

} // namespace

TEST(ExtendedAxpy, CraftedTermsKeepTheBitsOfTheTwoRoundings)
{
    const long double third = 1.0L / 3.0L; // a factor with all 64 bits
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const struct {
        const char *what;
        long double c;
        std::vector<Term> terms;
    } cases[] = {
        // 1 + 2^-53 + 2^-80 rounds to 1 + 2^-53 in 64 bits, a tie that goes to 1; once rounded it is
        // 1 + 2^-52. Likewise just below the tie, exactly at it, and around other binades.
        {"double rounding",
         1.0L,
         {{1.0, 0x1p-53L + 0x1p-80L},
          {1.0, 0x1p-53L - 0x1p-80L},
          {1.0, 0x1p-53L},
          {1.0 + 0x1p-52, 0x1p-53L},
          {-1.0, -(0x1p-53L + 0x1p-80L)},
          {0x1p600, 0x1p547L + 0x1p520L},
          {1.5, 0x1p-53L + 0x1p-75L},
          {1.0, -0x1p-54L - 0x1p-81L},
          {1.0, -0x1p-54L}}},
        // The product itself rounded to 64 bits decides the tie.
        {"product at the 64th bit",
         third,
         {{1.0, 3.0L * (0x1p-53L + 0x1p-80L)},
          {1.0, 3.0L * 0x1p-53L + 0x1p-120L},
          {2.0, 0x1.8p-52L},
          {1.0, 0x1.0000000000000002p-52L * 3}}},
        // Sums much smaller than their terms.
        {"cancellation",
         third,
         {{-1.0, 3.0L},
          {-1.0, 3.0L + 0x1p-60L},
          {1.0, -3.0L - 0x1p-50L},
          {0x1p-30, -3.0L * 0x1p-30L},
          {0.1, -0.3L},
          {-0.1, 0.3L + 0x1p-62L}}},
        {"zeros",
         third,
         {{0.0, 0.0L}, {-0.0, 0.0L}, {-0.0, -0.0L}, {0.0, -0.0L}, {0.0, 3.0L}, {-0.0, -3.0L}, {1.0, 0.0L}}},
        {"subnormal",
         third,
         {{tiny, 0x1p-1022L},
          {0x1p-1060, 0x1p-1022L},
          {std::numeric_limits<double>::min(), -0x1p-1022L * 3},
          {1.0, 0x1p-1000L},
          {0x1p-1020, 0x1p-1022L},
          {0.0, 0x1p-1022L}}},
        {"overflow",
         1.0L,
         {{big, 0x1p970L},
          {big, 0x1p969L},
          {big, 0x1.fffffffffffffp970L},
          {-big, -0x1p971L},
          {big, -0x1p970L},
          {0x1p1023, 0x1p1023L}}},
        {"infinities and NaN",
         third,
         {{inf, 1.0L}, {-inf, 1.0L}, {nan, 1.0L}, {inf, big}, {1.0, static_cast<long double>(big)}}},
        // Factors outside the vector path's range, and one near its edge.
        {"tiny factor", 0x1p-950L, {{0x1p-950, 1.0L}, {0.0, 1.0L}, {1.0, 3.0L}}},
        {"huge factor", 0x1p950L, {{0x1p950, 1.0L}, {1.0, 3.0L}, {big, 0x1p74L}}},
        {"factor at the edge", 0x1p-900L * third, {{0x1p-900, 3.0L}, {1.0, 3.0L}}},
        {"zero factor", 0.0L, {{1.0, 3.0L}, {-0.0, 3.0L}, {0.0, -3.0L}}},
        {"negative factor", -third, {{1.0, 3.0L * (0x1p-53L + 0x1p-80L)}, {-1.0, -3.0L}}},
    };
    // Values near the bottom of the double range, whose low parts are subnormal, with a large factor
    // that makes those low parts count.
    std::vector<Term> subnormalLowParts;
    std::mt19937_64 random(5);
    for (int j = 0; j < 64; ++j) {
        const long double v = std::ldexp(1.0L + static_cast<long double>(random()) * 0x1p-64L, -1000);
        subnormalLowParts.push_back({j % 2 ? 0.0 : 0x1p-101, v});
    }

    // The engines run with flush-to-zero set; a caller may also have denormals read as zero.
    const unsigned control = _mm_getcsr();
    for (const unsigned mode : {0u, 0x8000u, 0x8040u}) {
        _mm_setcsr((control & ~0x8040u) | mode);
        for (const auto &c : cases)
            expectPlainBits(c.terms, c.c, c.what);
        expectPlainBits(subnormalLowParts, 3.0L * 0x1p897L / 7.0L, "subnormal low parts");
    }
    _mm_setcsr(control);

    // Sums at the edge of overflow whose rounded product reaches the tie above the largest double
    // while the exact one stays below it, and the other way round.
    std::vector<Term> edge;
    for (int j = -64; j <= 64; ++j)
        edge.push_back({big, 3.0L * 0x1p970L + j * 0x1p909L});
    expectPlainBits(edge, third, "edge of overflow");
}

TEST(ExtendedAxpy, RandomTermsOfEveryScaleKeepTheirBits)
{
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::uniform_int_distribution<int> exponent(-70, 70), sign(0, 1);
    auto value = [&](int e) {
        // A 64-bit mantissa, so that the pair's low part is used.
        long double m = unit(random);
        m += static_cast<long double>(unit(random) - 1.0) * 0x1p-52L;
        return (sign(random) ? -1.0L : 1.0L) * std::ldexp(m, e);
    };
    // Lengths around the vector width and the block of 512 terms.
    for (std::size_t n : {1u, 7u, 8u, 9u, 100u, 511u, 512u, 513u, 1100u}) {
        for (int round = 0; round < 40; ++round) {
            const long double c = value(exponent(random));
            std::vector<Term> terms(n);
            for (Term &t : terms) {
                t.v = value(exponent(random) / 4);
                const long double product = c * t.v;
                // The weight from far below the term to far above it; a quarter of them nearly cancel it.
                if (round % 4 == 0)
                    t.w = -static_cast<double>(product * (1.0L + std::ldexp(1.0L, -exponent(random) / 2 - 20)));
                else
                    t.w = static_cast<double>(value(exponent(random)) * product);
            }
            expectPlainBits(terms, c, "random");
            if (HasFailure())
                return;
        }
    }
}

// Terms placed at the ties of the two roundings on purpose: w + c v is a double's midpoint plus or
// minus a little, at every distance from 2^-1 down to 2^-30 units in the 64-bit place.
TEST(ExtendedAxpy, TermsAroundEveryTieKeepTheirBits)
{
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(1.0, 2.0);
    std::vector<Term> terms;
    for (int k = 1; k <= 30; ++k)
        for (int s : {-1, 1})
            for (int j = 0; j < 20; ++j) {
                const double w = unit(random);
                const long double half = 0x1p-53L; // half the spacing of doubles in [1, 2)
                terms.push_back({w, half + s * std::ldexp(1.0L, -63 - k)});
                terms.push_back({w, -half + s * std::ldexp(1.0L, -63 - k)});
            }
    expectPlainBits(terms, 1.0L, "ties, factor 1");
    for (Term &t : terms)
        t.v *= 3;
    expectPlainBits(terms, 1.0L / 3.0L, "ties, factor 1/3");
}
