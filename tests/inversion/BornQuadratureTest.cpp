#include "inversion/BornQuadrature.h"

#include "core/LineData.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace born;

TEST(BornGaussRule, StoredValuesAndWeightSums)
{
    EXPECT_EQ(BornGaussNode(0, 3), 0.1127017);
    EXPECT_EQ(BornGaussWeight(1, 3), 0.4444444);
    EXPECT_DOUBLE_EQ(BornGaussWeight(0, 17), 0.02414830287 / 2);
    const struct {
        int n;
        double tol;
    } rules[] = {{3, 4e-7}, {4, 4e-7}, {5, 4e-7}, {6, 4e-7}, {7, 4e-7}, {8, 4e-9}, {16, 1e-9}, {17, 1e-9}};
    for (const auto &r : rules) {
        double sum = 0;
        for (int i = 0; i < r.n; ++i) {
            sum += BornGaussWeight(i, r.n);
            if (i > 0) {
                EXPECT_LT(BornGaussNode(i - 1, r.n), BornGaussNode(i, r.n));
            }
        }
        EXPECT_NEAR(sum, 1.0, r.tol) << r.n;
    }
}

// An n-point rule integrates polynomials of degree 2n - 1 exactly (to the stored digits) and
// is symmetric about 1/2.
TEST(BornGaussRule, ExactForPolynomialsOfDegreeTwoNMinusOne)
{
    const struct {
        int n;
        double tol;
    } rules[] = {{3, 5e-7}, {4, 5e-7}, {5, 5e-7}, {6, 5e-7}, {7, 5e-7}, {8, 1e-8}, {16, 5e-9}, {17, 5e-9}};
    for (const auto &r : rules) {
        for (int p = 0; p <= 2 * r.n - 1; ++p) {
            double s = 0;
            for (int i = 0; i < r.n; ++i)
                s += BornGaussWeight(i, r.n) * std::pow(BornGaussNode(i, r.n), p);
            EXPECT_NEAR(s, 1.0 / (p + 1), r.tol) << "n " << r.n << " degree " << p;
        }
        for (int i = 0; i < r.n; ++i)
            EXPECT_NEAR(BornGaussNode(i, r.n) + BornGaussNode(r.n - 1 - i, r.n), 1.0, 1e-9);
    }
}

TEST(BornGaussRule, SpecialListsOtherOrdersAndRangeErrors)
{
    qelt::LineState line;
    line.QuadNodesM10 = {-3.0, -1.0};
    line.QuadWeightsM10 = {0.5, 1.5};
    line.QuadNodesP21 = {7.0};
    line.QuadWeightsP21 = {2.0};
    EXPECT_EQ(BornGaussNode(1, -10, &line), -1.0);
    EXPECT_EQ(BornGaussWeight(0, -10, &line), 0.5);
    EXPECT_EQ(BornGaussNode(0, 21, &line), 7.0);
    EXPECT_THROW(BornGaussNode(2, -10, &line), RangeError);
    EXPECT_THROW(BornGaussNode(0, 14, &line), RangeError) << "a list the mesh builder has not filled";
    EXPECT_THROW(BornGaussWeight(0, 12, &line), RangeError);
    EXPECT_THROW(BornGaussNode(0, 10), RangeError) << "no line state";
    EXPECT_THROW(BornGaussNode(3, 3), RangeError);
    EXPECT_THROW(BornGaussWeight(-1, 5), RangeError);
    for (int n : {0, 1, 2, 9, 11, 15, 18, -3})
        EXPECT_EQ(BornGaussNode(0, n, &line), 0.0) << n;
}

TEST(BornHelpers, FindOrAppendValue)
{
    arofdoubleM list;
    EXPECT_EQ(FindOrAppendValue(list, 5.0, 0.001), 0);
    EXPECT_EQ(FindOrAppendValue(list, -5.0, 0.001), 1) << "the negative never matches";
    EXPECT_EQ(FindOrAppendValue(list, 0.0, 0.001), 2);
    EXPECT_EQ(FindOrAppendValue(list, 0.0, 0.001), 2) << "zero matches zero";
    EXPECT_EQ(FindOrAppendValue(list, 5.004, 0.001), 0);
    EXPECT_EQ(FindOrAppendValue(list, 5.02, 0.001), 3);
    EXPECT_EQ(list.size(), 4u);
    // The scan runs from the end: of two matching entries the later one is found.
    arofdoubleM twice{1.0, 1.0005};
    EXPECT_EQ(FindOrAppendValue(twice, 1.0002, 0.001), 1);
}

TEST(BornHelpers, SortAndDotProduct)
{
    arofdoubleM v{3, -1, 2, -1, 0};
    SortAscending(v);
    EXPECT_EQ(v, (arofdoubleM{-1, -1, 0, 2, 3}));
    arofdoubleM a{2.5}, b{-4};
    EXPECT_EQ(DotProduct(a, b, 1), -10.0);
    // A filter-like sum of terms of both signs (length 180, as the Born filters): the double
    // lanes agree with an extended-precision sum to 1e-14 of the summed magnitudes.
    arofdoubleM w(180), f(180);
    long double reference = 0, magnitude = 0;
    for (int k = 0; k < 180; ++k) {
        w[k] = std::cos(0.9 * k) * std::exp(-0.05 * (k - 90) * (k - 90) / 9.0) * (1.0 + 0.01 * k);
        f[k] = std::exp(-1e-3 * k) * (1.0 + 0.3 * std::sin(0.7 * k));
        reference += static_cast<long double>(w[k]) * f[k];
        magnitude += std::fabs(static_cast<long double>(w[k]) * f[k]);
    }
    EXPECT_NEAR(DotProduct(w, f, 180), static_cast<double>(reference),
                1e-14 * static_cast<double>(magnitude));
    EXPECT_THROW(DotProduct(w, f, 181), RangeError);
}

// The transforms' row products (wider registers where the processor has them, two rows at a
// time) give DotProduct's sums bit for bit: its lanes, its tail and its order of additions,
// for lengths with and without a tail and an odd number of rows.
TEST(BornHelpers, RowProductsAreTheDotProducts)
{
    for (int n : {180, 183, 7, 8}) {
        arofdoubleM re(n), im(n);
        ararofdoubleM rows(5, arofdoubleM(n));
        for (int k = 0; k < n; ++k) {
            re[k] = std::sin(1.3 * k + 0.2) * std::exp(0.05 * k);
            im[k] = std::cos(0.7 * k) / (1.0 + k);
            for (int i = 0; i < 5; ++i)
                rows[i][k] = std::cos(0.9 * k * (i + 1)) * std::exp(-0.01 * (k - 60) * (k - 60) / (i + 1.0));
        }
        double outRe[5], outIm[5];
        DotProductRows(re.data(), im.data(), rows.data(), 5, n, outRe, outIm);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(outRe[i], DotProduct(re, rows[i], n)) << n << " " << i;
            EXPECT_EQ(outIm[i], DotProduct(im, rows[i], n)) << n << " " << i;
        }
    }
}
