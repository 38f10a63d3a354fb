/*
 * Computes singular value decompositions of matrices stored as vectors of rows, and solves square
 * systems with them. One template, decompose, does the work for both storage types: Householder
 * reflections reduce A to bidiagonal form, the stored reflections are accumulated into V and then
 * into U over A, and shifted QR sweeps of Givens rotations diagonalise the bidiagonal form.
 * SvdDecompose and SvdDecomposeDouble differ only in storage type, sweep limit and which hypot the
 * rotations use. SvdSolve copies the square part of A, decomposes it, zeroes small singular values
 * and hands the factors to SvdBackSubstitute.
 */
#include "numerics/Svd.h"
#include <algorithm>
#include <cmath>

namespace
{

using L = long double;

// Returns |a| with the sign of b, where a zero b counts as positive: sign(3, 0) is 3 and sign(3,
// -2) is -3.
inline L sign(L a, L b)
{
    return b >= 0.0L ? std::fabs(a) : -std::fabs(a);
}

// sqrt(f^2 + g^2) without overflow or destructive underflow.
inline L protectedHypot(L f, L g)
{
    // Factoring out the larger magnitude keeps the square from overflowing: for f = 3e4000 and g =
    // 4e4000, b is larger and the result is 4e4000 * sqrt(1 + 0.75^2) = 5e4000. Two zeros return 0
    // rather than dividing 0 by 0.
    const L a = std::fabs(f), b = std::fabs(g);
    if (a >= b)
        return a == 0.0L ? 0.0L : a * std::sqrt(1.0L + (b / a) * (b / a));
    return b * std::sqrt(1.0L + (a / b) * (a / b));
}

// Squares its arguments directly; the QR chase always uses it for one of its two rotations, and
// every rotation uses it when protectRotations is false.
inline L directHypot(L f, L g)
{
    return std::sqrt(f * f + g * g);
}

// T is the storage type. Every local is formed in extended precision and rounded to T when
// stored (r), so the double variant keeps double values between operations.
template <typename T>
void decompose(std::vector<std::vector<T>> &a, std::vector<T> &w, std::vector<std::vector<T>> &v,
               int maxSweeps, bool protectRotations)
{
    // Rounds an extended value through T and back; with T = long double it changes nothing.
    const auto r = [](L x) -> L { return L(T(x)); };
    const int m = int(a.size());
    const int n = m > 0 ? int(a[0].size()) : 0;
    // An empty matrix gives n = 0 and returns an empty w and v before any work.
    if (n > m)
        throw RangeError("singular value decomposition: fewer rows than columns");
    for (const auto &row : a)
        if (int(row.size()) != n)
            throw RangeError("singular value decomposition: rows of unequal length");
    w.assign(n, T(0));
    v.assign(n, std::vector<T>(n, T(0)));
    if (n == 0)
        return;
    // The superdiagonal, sized from the matrix.
    std::vector<T> rv1(n, T(0));
    const auto rotationLength = [&](L f, L g) {
        return protectRotations ? protectedHypot(f, g) : directHypot(f, g);
    };

    // l and g carry over between the loops: the V accumulation starts with l = n from the last
    // Householder step and uses g as the current row's superdiagonal.
    L g = 0, scale = 0, anorm = 0, s = 0, f = 0, h = 0, c = 0, x = 0, y = 0, z = 0;
    int l = 0;
    // Householder reduction to bidiagonal form.
    for (int i = 0; i < n; i++) {
        // rv1[i] takes the superdiagonal produced by row i - 1's reflection; for i = 0 scale and g
        // are still zero, so rv1[0] is 0.
        l = i + 1;
        rv1[i] = T(scale * g);
        g = s = scale = 0;
        if (i < m) {
            // The column is scaled by the sum of its magnitudes before squaring so that s cannot
            // overflow; an all-zero column leaves scale 0, skips the reflection and puts 0 into
            // w[i].
            for (int k = i; k < m; k++)
                scale = r(scale + std::fabs(L(a[k][i])));
            if (scale != 0) {
                for (int k = i; k < m; k++) {
                    a[k][i] = T(a[k][i] / scale);
                    s = r(s + L(a[k][i]) * a[k][i]);
                }
                f = a[i][i];
                // g takes the sign opposite to f so that f - g adds magnitudes instead of
                // cancelling: f = 3, s = 25 gives g = -5, h = -40 and a new a[i][i] of 8.
                g = r(-sign(std::sqrt(s), f));
                h = r(f * g - s);
                a[i][i] = T(f - g);
                for (int j = l; j < n; j++) {
                    s = 0;
                    for (int k = i; k < m; k++)
                        s = r(s + L(a[k][i]) * a[k][j]);
                    f = r(s / h);
                    for (int k = i; k < m; k++)
                        a[k][j] = T(a[k][j] + f * a[k][i]);
                }
                // Undoing the scale leaves the reflection vector in column i, where the U
                // accumulation reads it.
                for (int k = i; k < m; k++)
                    a[k][i] = T(a[k][i] * scale);
            }
        }
        w[i] = T(scale * g);
        g = s = scale = 0;
        // The row reflection works right of the superdiagonal and is skipped for the last row,
        // which has nothing there.
        if (i < m && i != n - 1) {
            for (int k = l; k < n; k++)
                scale = r(scale + std::fabs(L(a[i][k])));
            if (scale != 0) {
                for (int k = l; k < n; k++) {
                    a[i][k] = T(a[i][k] / scale);
                    s = r(s + L(a[i][k]) * a[i][k]);
                }
                f = a[i][l];
                g = r(-sign(std::sqrt(s), f));
                h = r(f * g - s);
                a[i][l] = T(f - g);
                for (int k = l; k < n; k++)
                    rv1[k] = T(a[i][k] / h);
                for (int j = l; j < m; j++) {
                    s = 0;
                    for (int k = l; k < n; k++)
                        s = r(s + L(a[j][k]) * a[i][k]);
                    for (int k = l; k < n; k++)
                        a[j][k] = T(a[j][k] + s * rv1[k]);
                }
                for (int k = l; k < n; k++)
                    a[i][k] = T(a[i][k] * scale);
            }
        }
        // anorm bounds the largest row sum of the bidiagonal form and fixes what negligible treats
        // as zero.
        anorm = std::max(anorm, r(std::fabs(L(w[i])) + std::fabs(L(rv1[i]))));
    }
    // Accumulation of the right-hand transformations.
    for (int i = n - 1; i >= 0; i--) {
        // V is built from the last reflection back, each one applied to the identity block already
        // built for later columns; g != 0 means row i had a row reflection.
        if (i < n - 1) {
            if (g != 0) {
                for (int j = l; j < n; j++)
                    v[j][i] = T(r(L(a[i][j]) / a[i][l]) / g); // two divisions against underflow
                for (int j = l; j < n; j++) {
                    s = 0;
                    for (int k = l; k < n; k++)
                        s = r(s + L(a[i][k]) * v[k][j]);
                    for (int k = l; k < n; k++)
                        v[k][j] = T(v[k][j] + s * v[k][i]);
                }
            }
            for (int j = l; j < n; j++)
                v[i][j] = v[j][i] = T(0);
        }
        v[i][i] = T(1);
        g = rv1[i];
        l = i;
    }
    // Accumulation of the left-hand transformations.
    for (int i = std::min(m, n) - 1; i >= 0; i--) {
        l = i + 1;
        g = w[i];
        for (int j = l; j < n; j++)
            a[i][j] = T(0);
        if (g != 0) {
            g = r(1.0L / g);
            for (int j = l; j < n; j++) {
                s = 0;
                for (int k = l; k < m; k++)
                    s = r(s + L(a[k][i]) * a[k][j]);
                f = r(r(s / a[i][i]) * g);
                for (int k = i; k < m; k++)
                    a[k][j] = T(a[k][j] + f * a[k][i]);
            }
            for (int j = i; j < m; j++)
                a[j][i] = T(a[j][i] * g);
        } else {
            for (int j = i; j < m; j++)
                a[j][i] = T(0);
        }
        // Adding 1 on the diagonal turns the reflection vector into column i of U.
        a[i][i] = T(a[i][i] + 1.0L);
    }
    // Diagonalisation of the bidiagonal form. An element counts as zero when adding it to
    // the norm bound leaves the bound unchanged in extended arithmetic.
    const auto negligible = [&](L e) { return std::fabs(e) + anorm == anorm; };
    for (int k = n - 1; k >= 0; k--) {
        for (int sweep = 1; sweep <= maxSweeps; sweep++) {
            bool cancel = true;
            int nm = 0;
            // Stops at the first l whose superdiagonal is negligible (the block splits there) or
            // whose left diagonal w[l-1] is; rv1[0] always counts as negligible, so w[-1] is never
            // read.
            for (l = k; l >= 0; l--) { // test for splitting; rv1[0] is always zero
                nm = l - 1;
                if (negligible(rv1[l])) {
                    cancel = false;
                    break;
                }
                if (negligible(w[nm]))
                    break;
            }
            // A negligible w[l-1] lets rotations of U's columns nm and i chase rv1[l] down to row
            // k until it vanishes.
            if (cancel) { // cancellation of rv1[l] when l > 0
                c = 0;
                s = 1;
                for (int i = l; i <= k; i++) {
                    f = r(s * rv1[i]);
                    rv1[i] = T(c * rv1[i]);
                    if (negligible(f))
                        break;
                    g = w[i];
                    h = r(rotationLength(f, g));
                    w[i] = T(h);
                    h = r(1.0L / h);
                    c = r(g * h);
                    s = r(-f * h);
                    for (int j = 0; j < m; j++) {
                        y = a[j][nm];
                        z = a[j][i];
                        a[j][nm] = T(y * c + z * s);
                        a[j][i] = T(z * c - y * s);
                    }
                }
            }
            z = w[k];
            // Flipping column k of V together with w[k] keeps A = U diag(w) V^T.
            if (l == k) { // converged: make the singular value non-negative
                if (z < 0) {
                    w[k] = T(-z);
                    for (int j = 0; j < n; j++)
                        v[j][k] = -v[j][k];
                }
                break;
            }
            // Shift from the bottom 2 x 2 minor.
            x = w[l];
            nm = k - 1;
            y = w[nm];
            g = rv1[nm];
            h = rv1[k];
            f = r(((y - z) * (y + z) + (g - h) * (g + h)) / (2.0L * h * y));
            g = r(rotationLength(f, 1.0L));
            f = r(((x - z) * (x + z) + h * (r(y / (f + sign(g, f))) - h)) / x);
            // Next QR transformation.
            c = s = 1;
            // Each step applies one rotation to V's columns and one to U's, moving the bulge from
            // row l down to k.
            for (int j = l; j <= nm; j++) {
                const int i = j + 1;
                g = rv1[i];
                y = w[i];
                h = r(s * g);
                g = r(c * g);
                z = r(rotationLength(f, h));
                rv1[j] = T(z);
                c = r(f / z);
                s = r(h / z);
                f = r(x * c + g * s);
                g = r(g * c - x * s);
                h = r(y * s);
                y = r(y * c);
                for (int jj = 0; jj < n; jj++) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = T(x * c + z * s);
                    v[jj][i] = T(z * c - x * s);
                }
                z = r(directHypot(f, h));
                w[j] = T(z);
                // A zero z leaves c and s as the right-hand rotation set them.
                if (z != 0) { // the rotation is arbitrary when z = 0
                    z = r(1.0L / z);
                    c = r(f * z);
                    s = r(h * z);
                }
                f = r(c * g + s * y);
                x = r(c * y - s * g);
                for (int jj = 0; jj < m; jj++) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = T(y * c + z * s);
                    a[jj][i] = T(z * c - y * s);
                }
            }
            // The chase leaves a new bottom pair, rv1[k] and w[k]; sweeps repeat until rv1[k] is
            // negligible or the sweep limit is reached.
            rv1[l] = T(0);
            rv1[k] = T(f);
            w[k] = T(x);
        }
        // After the last permitted sweep the value is accepted as it stands.
    }
}

} // namespace

void SvdDecompose(araroffloatM &a, aroffloatM &w, araroffloatM &v)
{
    // A 4-column matrix allows 3 sweeps per singular value; an empty matrix gives -1, which
    // decompose never reaches.
    const int n = a.empty() ? 0 : int(a[0].size());
    decompose<long double>(a, w, v, n - 1, true);
}

void SvdDecomposeDouble(ararofdoubleM &a, arofdoubleM &w, ararofdoubleM &v)
{
    decompose<double>(a, w, v, 130, false);
}

arofdoubleM SvdBackSubstitute(const ararofdoubleM &u, const arofdoubleM &w, const ararofdoubleM &v,
                              const arofdoubleM &b)
{
    const std::size_t m = u.size(), n = w.size();
    // x = V (U^T b / w): the first loop forms U^T b divided by each nonzero w_j, and the second
    // multiplies by V.
    if (b.size() < m || v.size() < n)
        throw RangeError("back substitution: vector or matrix too short");
    arofdoubleM t(n, 0.0), x(n, 0.0);
    for (std::size_t j = 0; j < n; j++) {
        if (w[j] == 0.0)
            continue;
        double s = 0.0;
        for (std::size_t i = 0; i < m; i++)
            s = double(s + (long double)u[i].at(j) * b[i]);
        t[j] = double(s / (long double)w[j]);
    }
    for (std::size_t j = 0; j < n; j++) {
        double s = 0.0;
        for (std::size_t k = 0; k < n; k++)
            s = double(s + (long double)v[j].at(k) * t[k]);
        x[j] = s;
    }
    return x;
}

// Only the first n entries of each of the n rows are used, and extra columns are ignored. With
// ratio 1e-12 and a largest value of 5, every w below 5e-12 is zeroed and its direction
// contributes nothing to x.
arofdoubleM SvdSolve(const ararofdoubleM &a, const arofdoubleM &b, double ratio)
{
    const std::size_t n = a.size();
    ararofdoubleM u(n);
    for (std::size_t i = 0; i < n; i++) {
        if (a[i].size() < n)
            throw RangeError("SvdSolve: the matrix is not square");
        u[i].assign(a[i].begin(), a[i].begin() + n);
    }
    arofdoubleM w;
    ararofdoubleM v;
    SvdDecomposeDouble(u, w, v);
    double wmax = 0.0;
    for (double wj : w)
        wmax = std::max(wmax, wj);
    const double threshold = ratio * wmax;
    for (double &wj : w)
        if (wj < threshold)
            wj = 0.0;
    return SvdBackSubstitute(u, w, v, b);
}
