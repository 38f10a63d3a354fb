/*
 * Sign tests used by the contour code: orient2d tells on which side of a line a point lies,
 * incircle whether a point lies inside a triangle's circumcircle. Each first evaluates the
 * determinant in plain doubles and returns its sign when the value is larger than a bound on its
 * rounding error; otherwise it recomputes the same determinant exactly with expansions. The
 * expansion helpers form exact differences of coordinates, multiply and add them without rounding,
 * and read the sign from the largest component.
 */
#include "contour/Predicates.h"

#include <cmath>
#include <limits>
#include <vector>

// Expansions are sums of non-overlapping doubles in increasing magnitude; their sign is
// the sign of the last (largest) component. The arithmetic is exact unless it overflows.
namespace qelt::contour
{
namespace
{

using Expansion = std::vector<double>;

constexpr double Eps = std::numeric_limits<double>::epsilon() / 2; // 2^-53

// x is the rounded sum and y the exact rounding error, so x + y equals a + b exactly; example a =
// 1, b = 2^-60 gives x = 1, y = 2^-60.
inline void twoSum(double a, double b, double &x, double &y)
{
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

// The fused multiply-add computes a * b - x with a single rounding, so y is the exact error of the
// product and x + y equals a * b.
inline void twoProduct(double a, double b, double &x, double &y)
{
    x = a * b;
    y = std::fma(a, b, -x);
}

// The difference of two coordinates as at most two components, smaller first; equal inputs give an
// empty expansion, which reads as sign 0.
Expansion fromDiff(double a, double b)
{
    double x, y;
    twoSum(a, -b, x, y);
    Expansion e;
    if (y != 0.0)
        e.push_back(y);
    if (x != 0.0)
        e.push_back(x);
    return e;
}

// e + b, zero components removed.
Expansion grow(const Expansion &e, double b)
{
    Expansion h;
    h.reserve(e.size() + 1);
    double q = b;
    for (double ei : e) {
        double x, y;
        twoSum(q, ei, x, y);
        if (y != 0.0)
            h.push_back(y);
        q = x;
    }
    // If everything cancels, a single 0 is kept so the result is never empty; a zero top is
    // otherwise dropped to keep components non-zero.
    if (q != 0.0 || h.empty())
        h.push_back(q);
    return h;
}

Expansion sum(const Expansion &e, const Expansion &f)
{
    Expansion h = e;
    for (double fi : f)
        h = grow(h, fi);
    return h;
}

// Multiplies each component and carries the running high part q upward, so the result stays
// ordered by magnitude; an empty input or b = 0 gives an empty expansion.
Expansion scale(const Expansion &e, double b)
{
    Expansion h;
    if (e.empty() || b == 0.0)
        return h;
    h.reserve(2 * e.size());
    double q, t;
    twoProduct(e[0], b, q, t);
    if (t != 0.0)
        h.push_back(t);
    for (std::size_t i = 1; i < e.size(); ++i) {
        double p1, p0;
        twoProduct(e[i], b, p1, p0);
        double s, r;
        twoSum(q, p0, s, r);
        if (r != 0.0)
            h.push_back(r);
        double x, y;
        twoSum(p1, s, x, y); // |p1| >= |s| up to rounding: use the safe form
        if (y != 0.0)
            h.push_back(y);
        q = x;
    }
    if (q != 0.0)
        h.push_back(q);
    return h;
}

// Each component of f scales all of e and the partial products are summed exactly; the length
// grows with both inputs.
Expansion product(const Expansion &e, const Expansion &f)
{
    Expansion h;
    for (double fi : f)
        h = sum(h, scale(e, fi));
    return h;
}

Expansion negate(Expansion e)
{
    for (double &v : e)
        v = -v;
    return e;
}

// Zero components are skipped from the top down, so an expansion of all zeros, or an empty one,
// has sign 0.
int signOf(const Expansion &e)
{
    for (auto it = e.rbegin(); it != e.rend(); ++it)
        if (*it != 0.0)
            return *it > 0.0 ? 1 : -1;
    return 0;
}

// The same determinant as orient2d's filter, (ax - cx)(by - cy) - (ay - cy)(bx - cx), with every
// step exact.
int orientExact(double ax, double ay, double bx, double by, double cx, double cy)
{
    const Expansion acx = fromDiff(ax, cx), bcx = fromDiff(bx, cx);
    const Expansion acy = fromDiff(ay, cy), bcy = fromDiff(by, cy);
    return signOf(sum(product(acx, bcy), negate(product(acy, bcx))));
}

// Each point is moved so d is the origin; the lifted term of a point is its squared distance to d,
// and the sign is that of the 3 by 3 determinant of the three moved points and their lifts.
int incircleExact(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const Expansion adx = fromDiff(ax, dx), ady = fromDiff(ay, dy);
    const Expansion bdx = fromDiff(bx, dx), bdy = fromDiff(by, dy);
    const Expansion cdx = fromDiff(cx, dx), cdy = fromDiff(cy, dy);
    const Expansion alift = sum(product(adx, adx), product(ady, ady));
    const Expansion blift = sum(product(bdx, bdx), product(bdy, bdy));
    const Expansion clift = sum(product(cdx, cdx), product(cdy, cdy));
    const Expansion bc = sum(product(bdx, cdy), negate(product(cdx, bdy)));
    const Expansion ca = sum(product(cdx, ady), negate(product(adx, cdy)));
    const Expansion ab = sum(product(adx, bdy), negate(product(bdx, ady)));
    return signOf(sum(sum(product(alift, bc), product(blift, ca)), product(clift, ab)));
}

} // namespace

int orient2d(double ax, double ay, double bx, double by, double cx, double cy)
{
    const double detleft = (ax - cx) * (by - cy);
    const double detright = (ay - cy) * (bx - cx);
    const double det = detleft - detright;
    // A bound on the rounding error of det built from the magnitudes of its two products; a det
    // farther from zero than this has a certain sign.
    const double errbound = (3.0 + 16.0 * Eps) * Eps * (std::fabs(detleft) + std::fabs(detright));
    if (det > errbound)
        return 1;
    if (-det > errbound)
        return -1;
    // Both products exactly zero means the points are collinear in exact terms too, so the exact
    // step is skipped.
    if (detleft == 0.0 && detright == 0.0)
        return 0;
    return orientExact(ax, ay, bx, by, cx, cy);
}

int incircle(double ax, double ay, double bx, double by, double cx, double cy, double dx, double dy)
{
    const double adx = ax - dx, bdx = bx - dx, cdx = cx - dx;
    const double ady = ay - dy, bdy = by - dy, cdy = cy - dy;
    const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
    const double alift = adx * adx + ady * ady;
    const double cdxady = cdx * ady, adxcdy = adx * cdy;
    const double blift = bdx * bdx + bdy * bdy;
    const double adxbdy = adx * bdy, bdxady = bdx * ady;
    const double clift = cdx * cdx + cdy * cdy;
    const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
    const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                             (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                             (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
    const double errbound = (10.0 + 96.0 * Eps) * Eps * permanent;
    // An overflowed or NaN determinant or bound cannot be trusted, so the filter is skipped and
    // the exact step decides.
    if (std::isfinite(det) && std::isfinite(permanent)) {
        if (det > errbound)
            return 1;
        if (-det > errbound)
            return -1;
    }
    return incircleExact(ax, ay, bx, by, cx, cy, dx, dy);
}

} // namespace qelt::contour
