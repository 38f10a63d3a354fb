/*
 * Tests singular value decomposition in double (SvdDecomposeDouble) and long double
 * (SvdDecompose). Both overwrite the matrix with U and fill w and V. They also test the solvers
 * SvdSolve and SvdBackSubstitute. Hilbert and seeded random matrices feed checkFactors, which
 * rebuilds U diag(w) V^T in long double and measures how far U^T U and V^T V are from the
 * identity. Further cases cover zero and rank-deficient matrices, single columns and matrices of
 * the wrong shape. Singular values come back unsorted, so tests sort them before comparing with
 * the reference list.
 */
#include "numerics/Numerics.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

namespace
{

// Entry (i, j) is 1/(i+j+1), so h[0][0] = 1 and h[1][2] = 1/4. Each entry is formed in T, so the
// long double matrix is rounded once in that precision.
template <typename T> std::vector<std::vector<T>> hilbert(int n)
{
    std::vector<std::vector<T>> h(n, std::vector<T>(n));
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++)
            h[i][j] = T(1) / T(i + j + 1);
    return h;
}

// A fixed seed makes each matrix repeatable. The values are drawn as doubles and then converted to
// T.
template <typename T> std::vector<std::vector<T>> randomMatrix(int m, int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<std::vector<T>> a(m, std::vector<T>(n));
    for (auto &row : a)
        for (auto &x : row)
            x = T(dist(gen));
    return a;
}

// Largest deviation of U diag(w) V^T from A, and of U^T U and V^T V from the identity.
template <typename T>
void checkFactors(const std::vector<std::vector<T>> &a, const std::vector<std::vector<T>> &u,
                  const std::vector<T> &w, const std::vector<std::vector<T>> &v, long double tol,
                  bool orthonormalU = true)
{
    // m comes from A's rows and n from w, so U must have m rows and V n rows.
    const std::size_t m = a.size(), n = w.size();
    ASSERT_EQ(u.size(), m);
    ASSERT_EQ(v.size(), n);
    long double worst = 0, worstU = 0, worstV = 0;
    for (std::size_t i = 0; i < m; i++)
        for (std::size_t j = 0; j < n; j++) {
            long double s = 0;
            for (std::size_t k = 0; k < n; k++)
                s += (long double)u[i][k] * w[k] * v[j][k];
            worst = std::max(worst, std::fabs(s - a[i][j]));
        }
    for (std::size_t i = 0; i < n; i++)
        for (std::size_t j = 0; j < n; j++) {
            long double su = 0, sv = 0;
            for (std::size_t k = 0; k < m; k++)
                su += (long double)u[k][i] * u[k][j];
            for (std::size_t k = 0; k < n; k++)
                sv += (long double)v[k][i] * v[k][j];
            const long double id = i == j ? 1 : 0;
            worstU = std::max(worstU, std::fabs(su - id));
            worstV = std::max(worstV, std::fabs(sv - id));
        }
    EXPECT_LT(worst, tol);
    // U's orthogonality is skipped when zero singular values leave zero columns in U.
    if (orthonormalU) {
        EXPECT_LT(worstU, tol);
    }
    EXPECT_LT(worstV, tol);
}

// The five singular values of the 5 x 5 Hilbert matrix, largest first.
const double hilbert5[] = {1.567050691098231, 0.2085342186110133, 1.140749162341981e-2, 3.058980401511597e-4,
                           3.287928772171863e-6};

} // namespace

TEST(Svd, Hilbert5SingularValuesAndFactorsDouble)
{
    auto a = hilbert<double>(5);
    const auto orig = a;
    arofdoubleM w;
    ararofdoubleM v;
    // The matrix is overwritten in place with U, so `orig` keeps A for the check; `a` is passed to
    // checkFactors as the left factor.
    SvdDecomposeDouble(a, w, v);
    checkFactors(orig, a, w, v, 1e-14L);
    auto sorted = w;
    // Reverse iterators sort w descending to match the reference order, since the routine keeps w
    // in column order.
    std::sort(sorted.rbegin(), sorted.rend());
    for (int i = 0; i < 5; i++)
        EXPECT_NEAR(sorted[i], hilbert5[i], 1e-14 * hilbert5[0]) << i;
}

TEST(Svd, Hilbert5SingularValuesAndFactorsExtended)
{
    auto a = hilbert<long double>(5);
    const auto orig = a;
    aroffloatM w;
    araroffloatM v;
    SvdDecompose(a, w, v);
    checkFactors(orig, a, w, v, 1e-17L);
    auto sorted = w;
    std::sort(sorted.rbegin(), sorted.rend());
    for (int i = 0; i < 5; i++) {
        // Non-negativity is checked on the unsorted w, as returned.
        EXPECT_GE(w[i], 0.0L);
        EXPECT_NEAR(double(sorted[i]), hilbert5[i], 1e-15 * hilbert5[0]) << i;
    }
}

TEST(Svd, ExtendedResolvesIllConditionedHilbert)
{
    // Condition number about 1.6e13: in double precision the smallest value would carry an
    // error near 1e-16, a thousandth of itself. What remains here comes from rounding the
    // matrix entries to extended precision.
    auto a = hilbert<long double>(10);
    const auto orig = a;
    aroffloatM w;
    araroffloatM v;
    SvdDecompose(a, w, v);
    checkFactors(orig, a, w, v, 1e-17L);
    const long double smallest = *std::min_element(w.begin(), w.end());
    // The absolute tolerance of 1e-19 is about 1e-6 of the smallest value.
    EXPECT_NEAR(double(smallest), 1.0931538193796658e-13, 1e-19);
}

TEST(Svd, DiagonalMatrixKeepsColumnOrder)
{
    // A 4 x 3 matrix with an extra zero row. The -5 must come back as w[1] = 5, with its sign
    // moved into U or V, which is why the factors are compared in absolute value.
    ararofdoubleM a{{3, 0, 0}, {0, -5, 0}, {0, 0, 1}, {0, 0, 0}};
    const auto orig = a;
    arofdoubleM w;
    ararofdoubleM v;
    SvdDecomposeDouble(a, w, v);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_DOUBLE_EQ(w[0], 3);
    EXPECT_DOUBLE_EQ(w[1], 5);
    EXPECT_DOUBLE_EQ(w[2], 1);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            EXPECT_NEAR(std::fabs(v[i][j]), i == j ? 1.0 : 0.0, 1e-15);
            EXPECT_NEAR(std::fabs(a[i][j]), i == j ? 1.0 : 0.0, 1e-15);
        }
    checkFactors(orig, a, w, v, 1e-15L);
}

TEST(Svd, TallAndWideMatrices)
{
    // Tall random matrices, and one wider than a fixed 101-element superdiagonal would hold.
    for (auto [m, n] : {std::pair{7, 4}, std::pair{30, 30}, std::pair{150, 120}}) {
        auto a = randomMatrix<double>(m, n, unsigned(m * 1000 + n));
        const auto orig = a;
        arofdoubleM w;
        ararofdoubleM v;
        SvdDecomposeDouble(a, w, v);
        checkFactors(orig, a, w, v, 1e-12L);
        for (double x : w)
            EXPECT_GE(x, 0.0);
    }
    auto b = randomMatrix<long double>(40, 25, 7);
    const auto orig = b;
    aroffloatM w;
    araroffloatM v;
    SvdDecompose(b, w, v);
    checkFactors(orig, b, w, v, 1e-16L);
}

TEST(Svd, RankDeficientAndZeroMatricesStillFactor)
{
    // Zero diagonal elements during the reduction take the cancellation path. U's columns for
    // zero singular values are zero, so only the product and V are checked.
    const ararofdoubleM cases[] = {
        {{1, 2, 0}, {1, 2, 0}, {0, 0, 3}},
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {{0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}},
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}},
    };
    for (const auto &orig : cases) {
        auto a = orig;
        arofdoubleM w;
        ararofdoubleM v;
        SvdDecomposeDouble(a, w, v);
        checkFactors(orig, a, w, v, 1e-14L, false);
        // The same case in long double, row by row.
        araroffloatM b(orig.size());
        for (std::size_t i = 0; i < orig.size(); i++)
            b[i].assign(orig[i].begin(), orig[i].end());
        const auto origf = b;
        aroffloatM wf;
        araroffloatM vf;
        SvdDecompose(b, wf, vf);
        checkFactors(origf, b, wf, vf, 1e-17L, false);
        for (std::size_t j = 0; j < w.size(); j++) {
            EXPECT_GE(w[j], 0.0);
            EXPECT_GE(wf[j], 0.0L);
        }
    }
}

TEST(Svd, OneColumnExtendedKeepsReductionSign)
{
    // No QR sweep for a single column: the value keeps its sign and U w V^T still gives A.
    araroffloatM a{{3}, {4}};
    aroffloatM w;
    araroffloatM v;
    SvdDecompose(a, w, v);
    ASSERT_EQ(w.size(), 1u);
    // With no sweep the single value may be -5. U's column is then (3, 4)/5 up to sign, and the
    // product still gives (3, 4).
    EXPECT_NEAR(double(std::fabs(w[0])), 5.0, 1e-18);
    EXPECT_NEAR(double(a[0][0] * w[0] * v[0][0]), 3.0, 1e-18);
    EXPECT_NEAR(double(a[1][0] * w[0] * v[0][0]), 4.0, 1e-18);
}

TEST(Svd, RefusesMoreColumnsThanRows)
{
    ararofdoubleM a{{1, 2, 3}, {4, 5, 6}};
    arofdoubleM w;
    ararofdoubleM v;
    EXPECT_THROW(SvdDecomposeDouble(a, w, v), RangeError);
    // Rows of unequal length also raise RangeError.
    araroffloatM b{{1, 2}, {3}};
    aroffloatM wf;
    araroffloatM vf;
    EXPECT_THROW(SvdDecompose(b, wf, vf), RangeError);
}

TEST(SvdSolve, RegularSystemIsExactAndMatrixUntouched)
{
    // 2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3 has the unique solution (2, 3, -1).
    const ararofdoubleM a{{2, 1, -1}, {-3, -1, 2}, {-2, 1, 2}};
    const auto copy = a;
    const arofdoubleM x = SvdSolve(a, {8, -11, -3}, 1e-5);
    ASSERT_EQ(x.size(), 3u);
    EXPECT_NEAR(x[0], 2, 1e-13);
    EXPECT_NEAR(x[1], 3, 1e-13);
    EXPECT_NEAR(x[2], -1, 1e-13);
    // Unlike SvdDecompose, SvdSolve leaves its matrix unchanged.
    EXPECT_EQ(a, copy);
}

TEST(SvdSolve, RankDeficientGivesMinimumNorm)
{
    // Two equal rows: x1 + 2 x2 is fixed, the minimum-norm choice is along (1, 2).
    const ararofdoubleM a{{1, 2, 0}, {1, 2, 0}, {0, 0, 3}};
    struct Case {
        arofdoubleM b;
    } cases[] = {{{5, 5, 6}}, {{4, 6, 6}}}; // consistent; least squares
    for (const auto &c : cases) {
        const arofdoubleM x = SvdSolve(a, c.b, 1e-5);
        EXPECT_NEAR(x[0], 1, 1e-14);
        EXPECT_NEAR(x[1], 2, 1e-14);
        EXPECT_NEAR(x[2], 2, 1e-14);
    }
    // A rank-2 product of random factors: the solution satisfies the normal equations and
    // lies in the row space (orthogonal to the null space of the right factor).
    const auto left = randomMatrix<double>(5, 2, 11), right = randomMatrix<double>(2, 5, 12);
    // The product of a 5 x 2 and a 2 x 5 factor has rank at most 2.
    ararofdoubleM p(5, arofdoubleM(5, 0.0));
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            p[i][j] = left[i][0] * right[0][j] + left[i][1] * right[1][j];
    const arofdoubleM b{1, -2, 0.5, 3, 1};
    const arofdoubleM x = SvdSolve(p, b, 1e-5);
    arofdoubleM res(5, 0.0);
    for (int i = 0; i < 5; i++) {
        // The residual P x - b, whose product with P^T must vanish at a least-squares solution.
        res[i] = -b[i];
        for (int j = 0; j < 5; j++)
            res[i] += p[i][j] * x[j];
    }
    for (int j = 0; j < 5; j++) {
        double normal = 0;
        for (int i = 0; i < 5; i++)
            normal += p[i][j] * res[i];
        EXPECT_NEAR(normal, 0, 1e-12);
    }
    // Row space of p = span of the rows of right: x minus its projection there vanishes.
    double g[2][2] = {}, rhs[2] = {};
    for (int k = 0; k < 5; k++)
        for (int r = 0; r < 2; r++) {
            rhs[r] += right[r][k] * x[k];
            for (int s = 0; s < 2; s++)
                g[r][s] += right[r][k] * right[s][k];
        }
    const double det = g[0][0] * g[1][1] - g[0][1] * g[1][0];
    const double c0 = (rhs[0] * g[1][1] - rhs[1] * g[0][1]) / det;
    const double c1 = (g[0][0] * rhs[1] - g[1][0] * rhs[0]) / det;
    for (int k = 0; k < 5; k++)
        EXPECT_NEAR(x[k], c0 * right[0][k] + c1 * right[1][k], 1e-12);
}

TEST(SvdBackSubstitute, ZeroSingularValueContributesNothing)
{
    const ararofdoubleM u{{1, 0}, {0, 1}};
    const ararofdoubleM v{{1, 0}, {0, 1}};
    // With identity U and V, each x_j is the fourth argument's entry over w_j. That gives 4 / 2 =
    // 2, while the zero singular value drops the 1e300 entry instead of dividing by zero.
    const arofdoubleM x = SvdBackSubstitute(u, {2, 0}, v, {4, 1e300});
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0], 2);
    EXPECT_EQ(x[1], 0);
}
