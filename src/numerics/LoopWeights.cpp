/*
 * Computes a point receiver's weights for a circular or convex polygonal transmitter loop by
 * integrating over the directions of rays cast from the point. Each ray's crossings with the wire
 * add their signed distance times the caller's Hankel row at that distance, and their signed 0.5/r
 * to the static field. LoopPointWeights checks the outline, rejects points on the wire and runs
 * Quadrature. Quadrature splits the directions into ranges where the integrand is smooth and
 * bisects them under a 7-15 Gauss-Kronrod rule until every weight and the static field meet their
 * tolerances. All rows of one round are asked for in a single HankelRowsFn call, and the remaining
 * functions scale a coincident circle's product row or blend in a low-wavenumber form built from
 * the enclosed area.
 */
#include "numerics/LoopWeights.h"

#include "numerics/EM1d.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace em1d
{

namespace
{

// Gauss-Kronrod 7-15 on [-1, 1]: the Kronrod nodes (the Gauss nodes are the odd ones), their
// weights, and the Gauss weights of the odd nodes.
constexpr double KronrodNodes[15] = {
    -0.991455371120812639206854697526329, -0.949107912342758524526189684047851,
    -0.864864423359769072789712788640926, -0.741531185599394439863864773280788,
    -0.586087235467691130294144845693013, -0.405845151377397166906606412076961,
    -0.207784955007898467600689403773245, 0.0,
    0.207784955007898467600689403773245,  0.405845151377397166906606412076961,
    0.586087235467691130294144845693013,  0.741531185599394439863864773280788,
    0.864864423359769072789712788640926,  0.949107912342758524526189684047851,
    0.991455371120812639206854697526329};
constexpr double KronrodWeights[15] = {
    0.022935322010529224963732008058970, 0.063092092629978553290700663189204,
    0.104790010322250183839876322541518, 0.140653259715525918745189590510238,
    0.169004726639267902826583426598550, 0.190350578064785409913256402421014,
    0.204432940075298892414161999234649, 0.209482141084727828012999174891714,
    0.204432940075298892414161999234649, 0.190350578064785409913256402421014,
    0.169004726639267902826583426598550, 0.140653259715525918745189590510238,
    0.104790010322250183839876322541518, 0.063092092629978553290700663189204,
    0.022935322010529224963732008058970};
// Gauss weight i belongs to Kronrod node 2i + 1, so evaluate takes GaussWeights[k / 2] at odd k
// and gives the Gauss rule nothing at even k.
constexpr double GaussWeights[7] = {0.129484966168869693270611432679082, 0.279705391489276667901467771423780,
                                    0.381830050505118944950369775488975, 0.417959183673469387755102040816327,
                                    0.381830050505118944950369775488975, 0.279705391489276667901467771423780,
                                    0.129484966168869693270611432679082};

// The tolerance of the quadrature's error estimate (|Kronrod - Gauss|, which overstates the
// Kronrod sum's own error by orders of magnitude), per weight and for the static field.
constexpr double WeightTolerance = 1e-8;
constexpr double StaticTolerance = 1e-10;
// Weights below this share of the largest are not chased further (wavenumbers the loop cannot
// reach).
constexpr double NegligibleShare = 1e-14;
// run throws once more than this many intervals are still short of tolerance; a bisection round
// can nearly double the count before this check is reached.
constexpr int MaxIntervals = 4096;

// The z-component of the 2-D cross product: positive when b lies counter-clockwise of a, zero when
// the two are parallel.
double cross(complex a, complex b)
{
    return a.re * b.im - a.im * b.re;
}
complex minus(complex a, complex b)
{
    return {a.re - b.re, a.im - b.im};
}
double norm(complex a)
{
    return std::sqrt(a.re * a.re + a.im * a.im);
}
double angleOf(complex a)
{
    return PortableAtan2(a.im, a.re);
}

// The direction phi of the ray: phi = Base + Sign * g(u) for the interval variable u, with
// g(u) = u, or Span * sin(pi/2 * u / Span) where the integrand has a square-root end at Span
// (the tangent of a circle seen from outside). Factor weighs the half-range of a symmetric
// integrand (2) or the whole (1).
struct Map {
    // The direction the interval variable is measured from: towards the nearest wire inside a
    // circle, towards the centre outside it, the base direction of polygonRanges for a polygon.
    double Base = 0.0;
    double Span = 0.0; // > 0: the square-root substitution over [0, Span]
    // 2 lets each direction also stand for its mirror image about Base, so only the half-range is
    // integrated.
    double Factor = 1.0;
};

// One piece of a range with its sums, filled by evaluate; M points into Quadrature::maps_, so
// maps_ must not grow once intervals exist.
struct Interval {
    double A, B; // in the interval variable
    const Map *M;
    arofdoubleM Sum; // Kronrod estimate of the weights
    double Static = 0.0;
    arofdoubleM Err; // |Kronrod - Gauss| per weight
    double StaticErr = 0.0;
};

class Quadrature
{
  public:
    // Keeps references to loop and rows, so both must outlive the object; LoopPointWeights builds
    // and runs it within one expression.
    Quadrature(const LoopOutline &loop, complex point, std::size_t n, const HankelRowsFn &rows)
        : loop_(loop), p_(point), n_(n), rows_(rows)
    {
    }

    PointReceiverWeights run()
    {
        std::vector<Map> &maps = maps_;
        std::vector<std::pair<double, double>> ranges; // per map: the variable's range
        const bool circle = loop_.Radius > 0.0;
        if (circle) {
            const complex d = minus(p_, loop_.Centre);
            const double rho = norm(d), a = loop_.Radius;
            // Every ray meets the wire once at distance a with sign +1, so averaging a times the
            // row over all directions gives a times the row at a, and 0.5/a the static field.
            if (rho == 0.0) {
                // The centre: every direction meets the wire at the radius.
                PointReceiverWeights w;
                const ararofdoubleM r = rows_({a});
                w.Weights = r.at(0);
                for (double &v : w.Weights)
                    v *= a;
                w.StaticField = 0.5 / a;
                return w;
            }
            if (rho < a) {
                // Symmetric about the direction of the nearest wire, which bends the integrand most.
                maps.push_back({angleOf(d), 0.0, 2.0});
                ranges.push_back({0.0, Pi});
            } else {
                // s = a/rho; beta = asin(s) is the half-angle between the tangents. For rho = 2a,
                // s = 0.5 and beta = atan2(0.5, 0.866) = pi/6; (1 - s)(1 + s) keeps 1 - s^2
                // accurate as s nears 1.
                const double s = a / rho;
                const double beta = PortableAtan2(s, std::sqrt((1.0 - s) * (1.0 + s)));
                // Base points from the receiver to the centre; u in [0, 1] maps to phi = beta
                // sin(pi u / 2), whose Jacobian vanishes at the tangent and cancels the
                // square-root end there.
                maps.push_back({angleOf({-d.re, -d.im}), beta, 2.0});
                ranges.push_back({0.0, 1.0});
            }
        } else {
            polygonRanges(ranges);
        }
        // Two intervals per range to start.
        std::vector<Interval> parts;
        // maps and ranges are indexed alike, so range m takes the map &maps[m]; maps is complete
        // here and keeps these pointers valid.
        for (std::size_t m = 0; m < ranges.size(); ++m) {
            const double a = ranges[m].first, b = ranges[m].second, c = 0.5 * (a + b);
            parts.push_back({a, c, &maps[m], {}, 0.0, {}, 0.0});
            parts.push_back({c, b, &maps[m], {}, 0.0, {}, 0.0});
        }
        // All intervals are new, so every one is evaluated; later rounds evaluate only the halves.
        evaluate(parts, 0);
        for (;;) {
            arofdoubleM total(n_, 0.0), err(n_, 0.0);
            double stat = 0.0, statErr = 0.0;
            for (const Interval &iv : parts) {
                for (std::size_t s = 0; s < n_; ++s) {
                    total[s] += iv.Sum[s];
                    err[s] += iv.Err[s];
                }
                stat += iv.Static;
                statErr += iv.StaticErr;
            }
            for (double v : total)
                if (!std::isfinite(v))
                    throw EngineError("loop weights: the quadrature gave a value that is not a number");
            const arofdoubleM scale = scales(total);
            // Keeps the ratios below finite when the static sum is zero.
            const double staticScale = std::max(std::fabs(stat), 1e-300);
            auto share = [&](const Interval &iv) {
                double worst = iv.StaticErr / (StaticTolerance * staticScale);
                for (std::size_t s = 0; s < n_; ++s)
                    worst = std::max(worst, iv.Err[s] / (WeightTolerance * scale[s]));
                return worst;
            };
            // The stop test uses the errors summed over all intervals per weight; share uses one
            // interval's, to rank them for bisection.
            double worstTotal = statErr / (StaticTolerance * staticScale);
            for (std::size_t s = 0; s < n_; ++s)
                worstTotal = std::max(worstTotal, err[s] / (WeightTolerance * scale[s]));
            // Written as !(worstTotal > 1.0) so a NaN ratio also enters here and raises an error
            // instead of bisecting without end.
            if (!(worstTotal > 1.0)) {
                if (std::isnan(worstTotal))
                    throw EngineError("loop weights: the quadrature gave a value that is not a number");
                PointReceiverWeights w;
                w.Weights = std::move(total);
                w.StaticField = stat;
                return w;
            }
            if (parts.size() > MaxIntervals)
                throw EngineError("loop weights: the receiver is too close to the loop's wire to compute");
            // Bisect the intervals that carry the most of the error, until those left carry a
            // quarter of the tolerance.
            std::vector<std::pair<double, std::size_t>> order;
            for (std::size_t i = 0; i < parts.size(); ++i)
                order.push_back({share(parts[i]), i});
            std::sort(order.begin(), order.end(),
                      [](const auto &x, const auto &y) { return x.first > y.first; });
            // Shares are split largest first until the rest sum to at most 0.25: shares 3, 0.5,
            // 0.2, 0.1 sum to 3.8 and leave 0.8, 0.3, 0.1, so the first three are split.
            double left = 0.0;
            for (const auto &o : order)
                left += o.first;
            std::vector<Interval> next;
            std::vector<char> split(parts.size(), 0);
            for (const auto &o : order) {
                if (left <= 0.25)
                    break;
                split[o.second] = 1;
                left -= o.first;
            }
            // Unsplit intervals go first and keep their sums; the halves follow from index kept,
            // so evaluate runs only on them.
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (!split[i])
                    next.push_back(std::move(parts[i]));
            const std::size_t kept = next.size();
            for (std::size_t i = 0; i < parts.size(); ++i)
                if (split[i]) {
                    const double c = 0.5 * (parts[i].A + parts[i].B);
                    next.push_back({parts[i].A, c, parts[i].M, {}, 0.0, {}, 0.0});
                    next.push_back({c, parts[i].B, parts[i].M, {}, 0.0, {}, 0.0});
                }
            parts = std::move(next);
            evaluate(parts, kept);
        }
    }

  private:
    // Per weight, the size its error is measured against: the largest of its neighbours (the
    // weights of large wavenumbers pass through zero), but not below a share of the largest.
    arofdoubleM scales(const arofdoubleM &total) const
    {
        double largest = 0.0;
        for (double v : total)
            largest = std::max(largest, std::fabs(v));
        arofdoubleM scale(n_);
        for (std::size_t s = 0; s < n_; ++s) {
            double m = 0.0;
            // A window of up to seven weights, s - 3 to s + 3, clipped at both ends of the row.
            for (std::size_t k = s >= 3 ? s - 3 : 0; k < std::min(n_, s + 4); ++k)
                m = std::max(m, std::fabs(total[k]));
            scale[s] = std::max(m, NegligibleShare * largest);
            // All weights zero leaves no largest to share; 1e-300 keeps the ratios finite.
            if (!(scale[s] > 0.0))
                scale[s] = 1e-300;
        }
        return scale;
    }

    // The ranges of the polygon's directions, split where the integrand bends: at the directions
    // of the vertices and of the feet of the perpendiculars on the sides.
    void polygonRanges(std::vector<std::pair<double, double>> &ranges)
    {
        const arofcomplexM &v = loop_.Vertices;
        // The last vertex repeats the first (checkOutline requires it), so there are size - 1
        // sides.
        const std::size_t m = v.size() - 1;
        // Twice the signed area: positive for counter-clockwise vertices, which sets orientation_.
        double area = 0.0;
        for (std::size_t i = 0; i < m; ++i)
            area += cross(v[i], v[i + 1]);
        orientation_ = area > 0.0 ? 1.0 : -1.0;
        inside_ = true;
        // Inside only when strictly on the interior side of every edge; a point on an edge's line
        // counts as outside.
        for (std::size_t i = 0; i < m; ++i)
            if (orientation_ * cross(minus(v[i + 1], v[i]), minus(p_, v[i])) <= 0.0)
                inside_ = false;
        // Directions relative to a base: the first vertex inside, the centroid's direction outside.
        complex centroid{};
        for (std::size_t i = 0; i < m; ++i) {
            // The vertices' mean lies inside a convex polygon, so from outside its direction lies
            // within the angle the polygon fills.
            centroid.re += v[i].re / m;
            centroid.im += v[i].im / m;
        }
        const double base = inside_ ? 0.0 : angleOf(minus(centroid, p_));
        // Inside, angles run over [0, 2 pi) from 0; outside, over [-pi, pi] about the centroid's
        // direction, which keeps the polygon's directions from wrapping.
        auto relative = [&](complex q) {
            double a = angleOf(minus(q, p_)) - base;
            if (inside_) {
                if (a < 0.0)
                    a += 2.0 * Pi;
            } else {
                if (a > Pi)
                    a -= 2.0 * Pi;
                if (a < -Pi)
                    a += 2.0 * Pi;
            }
            return a;
        };
        arofdoubleM cuts;
        for (std::size_t i = 0; i < m; ++i) {
            cuts.push_back(relative(v[i]));
            const complex e = minus(v[i + 1], v[i]);
            const double len2 = e.re * e.re + e.im * e.im;
            // t is the projection of the point onto the edge in units of its length; only feet
            // strictly within the edge add a cut.
            const double t = ((p_.re - v[i].re) * e.re + (p_.im - v[i].im) * e.im) / len2;
            if (t > 0.0 && t < 1.0)
                cuts.push_back(relative({v[i].re + t * e.re, v[i].im + t * e.im}));
        }
        std::sort(cuts.begin(), cuts.end());
        maps_.push_back({base, 0.0, 1.0});
        if (inside_) {
            // Inside, the ranges wrap round: the first cut plus 2 pi closes the full turn.
            cuts.push_back(cuts.front() + 2.0 * Pi);
        } else {
            // Seen from outside the polygon fills the range between its extreme vertex directions.
            double lo = 1e300, hi = -1e300;
            for (std::size_t i = 0; i < m; ++i) {
                lo = std::min(lo, relative(v[i]));
                hi = std::max(hi, relative(v[i]));
            }
            arofdoubleM inner;
            for (double c : cuts)
                if (c >= lo && c <= hi)
                    inner.push_back(c);
            cuts = inner;
        }
        // Cuts closer than 1e-14, as when a foot meets a vertex direction, give no range.
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i)
            if (cuts[i + 1] - cuts[i] > 1e-14)
                ranges.push_back({cuts[i], cuts[i + 1]});
        // All ranges share the one map.
        while (maps_.size() < ranges.size())
            maps_.push_back(maps_.front());
    }

    // The distances along the ray from the point, with their signs, where it crosses the wire.
    int crossings(double phi, double (&r)[4], double (&sign)[4]) const
    {
        double c, s;
        PortableSinCos(phi, s, c);
        if (loop_.Radius > 0.0) {
            const complex d = minus(p_, loop_.Centre);
            // On the ray p + t e, |d + t e|^2 = a^2 gives t^2 + 2bt + q = 0, with roots -b plus or
            // minus the square root of b^2 - q.
            const double b = c * d.re + s * d.im;
            const double q = d.re * d.re + d.im * d.im - loop_.Radius * loop_.Radius; // product of the roots
            const double disc = b * b - q;
            if (!(disc > 0.0))
                return 0;
            const double root = std::sqrt(disc);
            if (q < 0.0) { // inside: one root ahead
                // For b > 0, root - b would cancel; -q / (b + root) is the same root, from the
                // product of the roots being q.
                r[0] = b > 0.0 ? -q / (b + root) : root - b;
                sign[0] = 1.0;
                return 1;
            }
            // Outside, b >= 0 points away from the circle and both roots lie behind the point.
            if (b >= 0.0)
                return 0;
            const double far = root - b;
            // The near root from the product q over the far one, again without cancellation; the
            // ray enters there (sign -1) and leaves at far (sign +1).
            r[0] = q / far;
            sign[0] = -1.0;
            r[1] = far;
            sign[1] = 1.0;
            return 2;
        }
        const arofcomplexM &v = loop_.Vertices;
        const complex e{c, s};
        int k = 0;
        double t[4];
        for (std::size_t i = 0; i + 1 < v.size() && k < 4; ++i) {
            const complex w = minus(v[i + 1], v[i]);
            const double den = cross(e, w);
            if (den == 0.0)
                continue;
            const complex q = minus(v[i], p_);
            // Solves p + tt e = v[i] + u w: tt is the distance along the ray, u the position along
            // the edge.
            const double tt = cross(q, w) / den;
            const double u = cross(q, e) / den;
            // A ray through a vertex meets both its edges with equal tt; taking only the first and
            // last of the sorted distances makes such doubles harmless.
            if (tt > 0.0 && u >= 0.0 && u <= 1.0)
                t[k++] = tt;
        }
        std::sort(t, t + k);
        // From inside a convex polygon the ray leaves once, at its farthest crossing; from outside
        // it enters at the nearest and leaves at the farthest.
        if (inside_) {
            if (k < 1)
                return 0;
            r[0] = t[k - 1];
            sign[0] = 1.0;
            return 1;
        }
        if (k < 2)
            return 0;
        r[0] = t[0];
        sign[0] = -1.0;
        r[1] = t[k - 1];
        sign[1] = 1.0;
        return 2;
    }

    // The Kronrod and Gauss sums of the intervals from first on, all their rows in one design.
    void evaluate(std::vector<Interval> &parts, std::size_t first)
    {
        struct Node {
            std::size_t part;
            int k;
            // Dividing by 2 pi makes each range's sum an average over directions.
            double weight; // Kronrod weight times the interval's Jacobian
            double gauss;  // the same for the Gauss rule (0 at Kronrod-only nodes)
            int count;
            double r[4], sign[4];
        };
        std::vector<Node> nodes;
        arofdoubleM radii;
        for (std::size_t i = first; i < parts.size(); ++i) {
            const Interval &iv = parts[i];
            const Map &m = *iv.M;
            const double half = 0.5 * (iv.B - iv.A), mid = 0.5 * (iv.A + iv.B);
            for (int k = 0; k < 15; ++k) {
                const double u = mid + half * KronrodNodes[k];
                // half maps the Kronrod nodes' [-1, 1] onto [A, B]; the sine map multiplies in its
                // own derivative.
                double phi, jac = half;
                if (m.Span > 0.0) {
                    double sn, cs;
                    PortableSinCos(0.5 * Pi * u, sn, cs);
                    phi = m.Span * sn;
                    jac *= m.Span * 0.5 * Pi * cs;
                } else {
                    phi = u;
                }
                Node nd{i,
                        k,
                        KronrodWeights[k] * jac * m.Factor / (2.0 * Pi),
                        (k % 2 == 1) ? GaussWeights[k / 2] * jac * m.Factor / (2.0 * Pi) : 0.0,
                        0,
                        {},
                        {}};
                nd.count = crossings(m.Base + phi, nd.r, nd.sign);
                for (int j = 0; j < nd.count; ++j)
                    radii.push_back(nd.r[j]);
                nodes.push_back(nd);
            }
        }
        // One batch for the whole round; rows come back in the order radii were pushed, and the
        // loop below walks the nodes in that same order with the counter row.
        const ararofdoubleM rows = radii.empty() ? ararofdoubleM{} : rows_(radii);
        if (rows.size() != radii.size())
            throw EngineError("loop weights: the Hankel design returned the wrong number of rows");
        for (std::size_t i = first; i < parts.size(); ++i) {
            parts[i].Sum.assign(n_, 0.0);
            parts[i].Err.assign(n_, 0.0);
            parts[i].Static = 0.0;
            parts[i].StaticErr = 0.0;
        }
        // Gauss sums are kept only for the evaluated intervals, indexed from first.
        std::vector<arofdoubleM> gauss(parts.size() - first, arofdoubleM(n_, 0.0));
        std::vector<double> gaussStatic(parts.size() - first, 0.0);
        std::size_t row = 0;
        for (const Node &nd : nodes) {
            Interval &iv = parts[nd.part];
            arofdoubleM &g = gauss[nd.part - first];
            for (int j = 0; j < nd.count; ++j, ++row) {
                const arofdoubleM &w = rows[row];
                if (w.size() != n_)
                    throw EngineError("loop weights: a Hankel row of the wrong length");
                // The crossing's signed distance weighs its row: the far crossing adds, the near
                // one subtracts.
                const double c = nd.sign[j] * nd.r[j];
                for (std::size_t s = 0; s < n_; ++s) {
                    iv.Sum[s] += nd.weight * c * w[s];
                    g[s] += nd.gauss * c * w[s];
                }
                // The static field's integrand, signed 0.5/r per crossing.
                const double st = nd.sign[j] * 0.5 / nd.r[j];
                iv.Static += nd.weight * st;
                gaussStatic[nd.part - first] += nd.gauss * st;
            }
        }
        for (std::size_t i = first; i < parts.size(); ++i) {
            for (std::size_t s = 0; s < n_; ++s)
                parts[i].Err[s] = std::fabs(parts[i].Sum[s] - gauss[i - first][s]);
            parts[i].StaticErr = std::fabs(parts[i].Static - gaussStatic[i - first]);
        }
    }

    const LoopOutline &loop_;
    complex p_;
    std::size_t n_;
    const HankelRowsFn &rows_;
    std::vector<Map> maps_;
    double orientation_ = 1.0;
    bool inside_ = true;
};

void checkOutline(const LoopOutline &loop)
{
    if (loop.Radius > 0.0) {
        if (!std::isfinite(loop.Radius))
            throw EngineError("loop weights: the loop's radius is not a number");
        return;
    }
    const arofcomplexM &v = loop.Vertices;
    if (v.size() < 4 || v.front().re != v.back().re || v.front().im != v.back().im)
        throw EngineError("loop weights: the loop is not a closed polygon of three or more sides");
    // The sign of the first nonzero turn; every later nonzero turn must match it.
    double sign = 0.0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        // At the closing vertex the next one wraps to index 1, since the last entry repeats index
        // 0; collinear vertices give turn 0 and are skipped.
        const complex a = v[i], b = v[i + 1], c = v[i + 2 < v.size() ? i + 2 : 1];
        const double turn = cross(minus(b, a), minus(c, b));
        if (turn == 0.0)
            continue;
        if (sign == 0.0)
            sign = turn;
        else if ((turn > 0.0) != (sign > 0.0))
            throw EngineError("loop weights: the loop is not convex");
    }
    if (sign == 0.0)
        throw EngineError("loop weights: the loop has no area");
}

} // namespace

bool PointOnLoopWire(const LoopOutline &loop, complex point)
{
    if (loop.Radius > 0.0) {
        const double rho = norm(minus(point, loop.Centre));
        return std::fabs(rho - loop.Radius) <= 1e-9 * loop.Radius;
    }
    double size = 0.0;
    for (const complex &v : loop.Vertices)
        size = std::max({size, std::fabs(v.re), std::fabs(v.im)});
    // Absolute tolerance scaled by the largest coordinate, at least 1e-9 in the coordinates'
    // units.
    const double tol = 1e-9 * std::max(size, 1.0);
    for (std::size_t i = 0; i + 1 < loop.Vertices.size(); ++i) {
        const complex a = loop.Vertices[i], b = loop.Vertices[i + 1];
        const double dx = b.re - a.re, dy = b.im - a.im;
        const double len2 = dx * dx + dy * dy;
        // A zero-length edge measures to its first vertex.
        double t = len2 > 0 ? ((point.re - a.re) * dx + (point.im - a.im) * dy) / len2 : 0.0;
        // Clamping to [0, 1] measures to the nearest point of the segment, not of its line.
        t = std::clamp(t, 0.0, 1.0);
        const double ex = a.re + t * dx - point.re, ey = a.im + t * dy - point.im;
        if (std::sqrt(ex * ex + ey * ey) <= tol)
            return true;
    }
    return false;
}

PointReceiverWeights LoopPointWeights(const LoopOutline &loop, complex point, std::size_t n,
                                      const HankelRowsFn &rows)
{
    checkOutline(loop);
    // A point on the wire would put a crossing at distance zero, where 0.5/r and the rows cannot
    // be formed.
    if (PointOnLoopWire(loop, point))
        throw EngineError("loop weights: the receiver lies on the loop's wire");
    return Quadrature(loop, point, n, rows).run();
}

arofdoubleM CoincidentCircleWeights(const arofdoubleM &grid, const arofdoubleM &productRow, double radius)
{
    if (productRow.size() != grid.size())
        throw EngineError("loop weights: the product row does not match the grid");
    arofdoubleM w(grid.size());
    // Each weight is 2 pi a^2 times the product row over its wavenumber.
    for (std::size_t s = 0; s < grid.size(); ++s)
        w[s] = 2.0 * Pi * radius * radius * productRow[s] / grid[s];
    return w;
}

std::size_t TakeLowWavenumberForm(const arofdoubleM &grid, double form, double reach, arofdoubleM &weights)
{
    // Returns 0 and leaves weights untouched for fewer than two points or a form or reach that is
    // not positive and finite.
    const std::size_t n = std::min(grid.size(), weights.size());
    if (n < 2 || !(form > 0.0) || !(reach > 0.0) || !std::isfinite(form) || !std::isfinite(reach))
        return 0;
    // The log spacing taken from the first two points stands for the whole grid.
    const double dln = PortableLog(grid[1] / grid[0]);
    const double span = PortableLog(LowFormTo / LowFormFrom);
    std::size_t s = 0;
    // Stops at the first wavenumber with l times reach at least LowFormTo; the returned count is
    // the number of leading weights changed.
    for (; s < n && grid[s] * reach < LowFormTo; ++s) {
        const double x = grid[s] * reach;
        // form l^2 times the log step: a quadrature weight in ln l for form times l^2.
        const double own = form * grid[s] * grid[s] * dln;
        if (x <= LowFormFrom) {
            weights[s] = own;
            continue;
        }
        // A cos^2 taper in log l: c = 1 at LowFormFrom (own form only) and 0 at LowFormTo (the
        // weight as given); at their geometric mean c^2 = 0.5, an even blend.
        const double c = PortableCos(0.5 * Pi * PortableLog(x / LowFormFrom) / span);
        weights[s] = c * c * own + (1.0 - c * c) * weights[s];
    }
    return s;
}

LowWavenumberForm LoopLowWavenumberForm(const LoopOutline &loop, complex point, bool coincident)
{
    LowWavenumberForm f;
    if (loop.Radius > 0.0) {
        const double a = loop.Radius;
        if (coincident)
            return f;
        const double d = norm(minus(point, loop.Centre));
        // The farthest point of the wire is d + a away; a^2 / 2 is the circle's area over 2 pi.
        f.Reach = d + a;
        f.Form = d < a ? 0.5 * a * a : 0.0;
        return f;
    }
    const arofcomplexM &v = loop.Vertices;
    if (coincident || v.size() < 4)
        return f;
    double area = 0.0;
    bool inside = true;
    double turn = 0.0;
    for (std::size_t i = 0; i + 1 < v.size(); ++i) {
        area += cross(v[i], v[i + 1]);
        // The farthest vertex bounds the distance to the wire, as d + a does for the circle.
        f.Reach = std::max(f.Reach, norm(minus(v[i], point)));
        // Inside a convex polygon the point lies on one side of every edge.
        const double side = cross(minus(v[i + 1], v[i]), minus(point, v[i]));
        // Points on an edge's line (side 0) neither decide nor flip the test.
        if (side != 0.0 && turn != 0.0 && (side > 0.0) != (turn > 0.0))
            inside = false;
        if (side != 0.0)
            turn = side;
    }
    // area is twice the signed area, so this is the area over 2 pi, matching the circle's a^2 / 2.
    f.Form = inside ? std::fabs(area) / (4.0 * Pi) : 0.0;
    return f;
}

} // namespace em1d
