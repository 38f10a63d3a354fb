/*
 * Projects plan points at right angles onto a polyline trace, and maps profile positions back to
 * plan points. CanProjectPoints screens the input, then ProjectOntoProfile runs projectOne on each
 * point. projectOne walks the segments with the first one stretched backward and the last one
 * stretched forward by Extension, keeps the nearest foot, and falls back to the nearest vertex
 * when no foot lands on a segment. ProfilePositionToMap and TraceOverMesh both treat a position
 * along the trace as proportional to plan length; TraceOverMesh rewrites a trace so that its ends
 * sit at the mesh's first and last positions.
 */
#include "fence3d/Projection.h"

#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

bool CanProjectPoints(const arofcomplexM &trace, const ar3a &points)
{
    // An empty point list is rejected here, before the mean further down would divide by zero.
    if (trace.size() < 2 || points.empty())
        return false;
    for (const auto &p : points)
        if (p[0] == NoValue || p[1] == NoValue)
            return false;
    // Coincident points are fine on a known trace (one borehole, or two at one head); only a
    // trace without length, as one drawn through coincident stations, has no direction to project on.
    double total = 0.0;
    for (std::size_t k = 1; k < trace.size(); ++k)
        total += ComplexAbs(ComplexSub(trace[k], trace[k - 1]));
    if (!(total > 0.0))
        return false;
    // The spread test measures against the straight chord from the first vertex to the last, not
    // against the polyline's length. Example: a trace from (0,0) to (100,0) has length 100 and
    // middle (50,0), so points that average 1200 away fail because 10 * 100 = 1000 < 1200.
    const complex a = trace.front(), b = trace.back();
    const complex c{(a.re + b.re) / 2.0, (a.im + b.im) / 2.0};
    const double length = ComplexAbs(ComplexSub(b, a));
    double mean = 0.0;
    for (const auto &p : points)
        mean += ComplexAbs(ComplexSub(complex{p[0], p[1]}, c));
    mean /= double(points.size());
    return 10.0 * length >= mean;
}

namespace
{

// A distance in plan units added to the end segments, so that points beyond the trace's ends still
// find a foot on a segment.
constexpr double Extension = 100000.0;

complex moved(complex from, complex dir, double distance)
{
    return {from.re + dir.re * distance, from.im + dir.im * distance};
}

// The distance in field 7 starts at 1e100. A segment whose foot falls outside it still records the
// 1e99 sentinel, because 1e99 is smaller than 1e100. A value above 1e98 at the end therefore means
// no foot was inside any segment, and the vertex search below takes over.
void projectOne(const arofcomplexM &trace, ProjectionPoint &pt)
{
    const complex p{pt[0], pt[1]};
    pt[3] = NoValue;
    pt[5] = 0.0;
    pt[7] = 1e100;
    // s sums the real, unextended lengths of the segments before j, so positions count from the
    // first vertex.
    double s = 0.0;
    const std::size_t segments = trace.size() - 1;
    for (std::size_t j = 0; j < segments; ++j) {
        const complex a0 = trace[j], b0 = trace[j + 1];
        const double len = ComplexAbs(ComplexSub(b0, a0));
        complex a = a0, b = b0;
        // A zero-length segment is not extended and has ab2 == 0, so it never yields a foot and
        // adds nothing to s.
        if (len > 0.0) {
            const complex dir{(b0.re - a0.re) / len, (b0.im - a0.im) / len};
            // With one segment, both of its ends are extended. With more segments, only the start
            // of the first and the end of the last are extended.
            if (j == 0) {
                a = moved(a0, dir, -Extension);
                if (segments == 1)
                    b = moved(b0, dir, Extension);
            }
            if (j == segments - 1)
                b = moved(b0, dir, Extension);
        }
        const complex ab = ComplexSub(b, a);
        const double ab2 = ab.re * ab.re + ab.im * ab.im;
        double distance = 1e99;
        complex f = a;
        if (ab2 > 0.0) {
            // t is the foot's parameter along a..b. The inside test checks the foot against the
            // segment's bounding box with a 1e-7 tolerance, not against 0 <= t <= 1.
            const double t = ((p.re - a.re) * ab.re + (p.im - a.im) * ab.im) / ab2;
            f = {a.re + t * ab.re, a.im + t * ab.im};
            constexpr double tol = 1e-7;
            const bool inside = f.re >= std::min(a.re, b.re) - tol && f.re <= std::max(a.re, b.re) + tol &&
                                f.im >= std::min(a.im, b.im) - tol && f.im <= std::max(a.im, b.im) + tol;
            if (inside)
                distance = std::fabs((p.re - a.re) * ab.im - (p.im - a.im) * ab.re) / std::sqrt(ab2);
        }
        // On the backward extension of the first segment the position counts negative.
        double sign = 1.0;
        // The sign turns negative when the foot lies strictly between the extended start a and the
        // real start a0 on every coordinate where they differ. Example: on trace (0,0)-(10,0), the
        // point (-3,5) has its foot at (-3,0), so field 5 becomes 0 - 3 = -3.
        if (j == 0) {
            bool between = false, differs = false;
            bool all = true;
            if (a.re != a0.re) {
                differs = true;
                all = all && f.re > std::min(a.re, a0.re) && f.re < std::max(a.re, a0.re);
            }
            if (a.im != a0.im) {
                differs = true;
                all = all && f.im > std::min(a.im, a0.im) && f.im < std::max(a.im, a0.im);
            }
            between = differs && all;
            if (between)
                sign = -1.0;
        }
        // The strict < keeps the earlier segment on a tie, for example for a point equally far
        // from two segments that meet at a corner.
        if (distance < pt[7]) {
            pt[7] = distance;
            pt[3] = f.re;
            pt[4] = std::fabs(f.im) < 0.01 ? 0.0 : f.im;
            // The position is measured from the segment's real start a0, not from the extended
            // start a.
            pt[5] = s + sign * ComplexAbs(ComplexSub(f, a0));
        }
        s += len;
    }
    // In the fallback, the position is the trace length up to the nearest vertex; ties go to the
    // earlier vertex.
    if (pt[7] > 1e98) {
        s = 0.0;
        for (std::size_t k = 0; k < trace.size(); ++k) {
            if (k > 0)
                s += ComplexAbs(ComplexSub(trace[k], trace[k - 1]));
            const double d = ComplexAbs(ComplexSub(p, trace[k]));
            if (d < pt[7]) {
                pt[7] = d;
                pt[3] = trace[k].re;
                pt[4] = trace[k].im;
                pt[5] = s;
            }
        }
    }
    // Positions within 1e-5 of zero are stored as exactly 0, so a station at the start reads 0.
    if (std::fabs(pt[5]) < 1e-5)
        pt[5] = 0.0;
}

} // namespace

void ProjectOntoProfile(const arofcomplexM &trace, ar3a &points)
{
    // With fewer than two trace points, every field of every point stays as it was.
    if (trace.size() < 2)
        return;
    for (auto &pt : points)
        projectOne(trace, pt);
}

complex ProfilePositionToMap(const arofcomplexM &trace, double x0, double xn, double p)
{
    if (trace.size() < 2)
        return {NoValue, NoValue};
    // f is the fraction of the x0..xn span. Example: trace (0,0)-(30,0)-(30,40) has total length
    // 70. With x0=0, xn=70 and p=50, f=0.714. The first segment ends at 0.4286 < f, the second
    // ends at 1 >= f, and interpolating on it gives (30,20).
    const double f = (p - x0) / (xn - x0);
    double total = 0.0;
    for (std::size_t j = 0; j + 1 < trace.size(); ++j)
        total += ComplexAbs(ComplexSub(trace[j + 1], trace[j]));
    double start = 0.0;
    const std::size_t last = trace.size() - 2;
    for (std::size_t j = 0; j <= last; ++j) {
        const double end = start + ComplexAbs(ComplexSub(trace[j + 1], trace[j])) / total;
        // The 1e-7 tolerance absorbs rounding, so f == 1 lands on the last segment. j == last
        // forces the last segment for f > 1, and an f below 0 stops on the first segment.
        if (end + 1e-7 >= f || j == last) {
            return {InterpolateLinear(f, start, end, trace[j].re, trace[j + 1].re),
                    InterpolateLinear(f, start, end, trace[j].im, trace[j + 1].im)};
        }
        start = end;
    }
    return {NoValue, NoValue};
}

arofcomplexM TraceOverMesh(const arofcomplexM &trace, double first, double last, double x0, double xn)
{
    // Consecutive duplicate vertices are dropped, so no segment has zero length; the at lambda
    // divides by segment length.
    arofcomplexM pts;
    for (const complex &v : trace)
        if (pts.empty() || v.re != pts.back().re || v.im != pts.back().im)
            pts.push_back(v);
    double total = 0.0;
    for (std::size_t j = 1; j < pts.size(); ++j)
        total += ComplexAbs(ComplexSub(pts[j], pts[j - 1]));
    // The input comes back unchanged when fewer than two distinct points remain, when the length
    // is zero or not finite, or when either range is empty or reversed.
    if (pts.size() < 2 || !(total > 0.0) || !std::isfinite(total) || !(last > first) || !(xn > x0))
        return trace;
    // Plan length per unit of profile position, from the stations at the two ends.
    const double k = total / (last - first);
    // The plan point at length s along the trace; beyond either end along the end segment.
    const auto at = [&pts](double s) {
        double start = 0.0;
        for (std::size_t j = 0;; ++j) {
            const double len = ComplexAbs(ComplexSub(pts[j + 1], pts[j]));
            if (s <= start + len || j + 2 == pts.size()) {
                const double t = (s - start) / len;
                return complex{pts[j].re + t * (pts[j + 1].re - pts[j].re),
                               pts[j].im + t * (pts[j + 1].im - pts[j].im)};
            }
            start += len;
        }
    };
    // Example: total 200 with first=10 and last=110 gives k=2. Then x0=0 gives s0=-20, a point 20
    // units before the first vertex, and xn=120 gives s1=220, 20 units past the last vertex.
    const double s0 = (x0 - first) * k, s1 = (xn - first) * k;
    arofcomplexM out{at(s0)};
    double s = 0.0;
    for (std::size_t j = 0; j < pts.size(); ++j) {
        if (j > 0)
            s += ComplexAbs(ComplexSub(pts[j], pts[j - 1]));
        // Only vertices strictly inside s0..s1 are kept; the points at s0 and s1 replace the
        // vertices outside the mesh span.
        if (s > s0 && s < s1)
            out.push_back(pts[j]);
    }
    out.push_back(at(s1));
    return out;
}

} // namespace qelt
