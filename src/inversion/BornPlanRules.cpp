#include "inversion/BornPlanRules.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;

// Gauss-Legendre rule of N points on [0, 1] to full precision (Newton on the Legendre roots).
template <int N> struct GaussRule {
    std::array<double, N> node{}, weight{};
    GaussRule()
    {
        for (int i = 0; i < N; ++i) {
            double x = PortableCos(Pi * (i + 0.75) / (N + 0.5)), dp = 1.0;
            for (int round = 0; round < 100; ++round) {
                double p0 = 1.0, p1 = x;
                for (int k = 2; k <= N; ++k) {
                    const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
                    p0 = p1;
                    p1 = p2;
                }
                dp = N * (x * p1 - p0) / (x * x - 1.0);
                const double step = p1 / dp;
                x -= step;
                if (std::fabs(step) < 1e-16)
                    break;
            }
            node[N - 1 - i] = (1.0 + x) / 2.0;
            weight[N - 1 - i] = 1.0 / ((1.0 - x * x) * dp * dp);
        }
    }
};

constexpr int RadialOrder = 5, AngularOrder = 6, PlainOrder = 8;

template <int N> const GaussRule<N> &rule()
{
    static const GaussRule<N> r;
    return r;
}

// The geometric grading of the radial direction: each level a fifth of the one above.
constexpr double Grading = 0.2;

// The rectangle from the point (px, py) to the corner (px + a, py + b), a and b signed and
// non-zero: two triangles with their apex at the point, x = a u, y = b u v and x = a u v,
// y = b u (area element |a b| u), u graded towards the apex.
void gradedCorner(double px, double py, double a, double b, double inner, std::vector<PlanNodeXY> &nodes)
{
    const auto &radial = rule<RadialOrder>();
    const auto &angular = rule<AngularOrder>();
    const double size = std::max(std::fabs(a), std::fabs(b));
    int levels = 0;
    for (double top = 1.0; top * size > inner && levels < 30; top *= Grading)
        ++levels;
    const double area = std::fabs(a * b);
    for (int level = 0; level <= levels; ++level) {
        const double hi = PortablePow(Grading, level), lo = level == levels ? 0.0 : hi * Grading;
        for (int i = 0; i < RadialOrder; ++i) {
            const double u = lo + radial.node[i] * (hi - lo);
            const double wu = radial.weight[i] * (hi - lo) * u * area;
            for (int j = 0; j < AngularOrder; ++j) {
                const double v = angular.node[j], w = wu * angular.weight[j];
                nodes.push_back({px + a * u, py + b * u * v, w});
                nodes.push_back({px + a * u * v, py + b * u, w});
            }
        }
    }
}

} // namespace

void AppendGradedPlanRule(double x0, double x1, double y0, double y1, const double (*points)[2], int count,
                          double inner, std::vector<PlanNodeXY> &nodes)
{
    const double dx = x1 - x0, dy = y1 - y0;
    if (count <= 0) {
        const auto &g = rule<PlainOrder>();
        for (int i = 0; i < PlainOrder; ++i)
            for (int j = 0; j < PlainOrder; ++j)
                nodes.push_back(
                    {x0 + g.node[i] * dx, y0 + g.node[j] * dy, g.weight[i] * g.weight[j] * dx * dy});
        return;
    }
    if (count >= 2 &&
        std::max(std::fabs(points[0][0] - points[1][0]), std::fabs(points[0][1] - points[1][1])) < inner)
        count = 1; // one grading serves both
    if (count >= 2) {
        // Split halfway between the first two points, across the direction they differ most in.
        const double *p = points[0], *q = points[1];
        const bool alongX = std::fabs(p[0] - q[0]) >= std::fabs(p[1] - q[1]);
        const double cut = alongX ? (p[0] + q[0]) / 2 : (p[1] + q[1]) / 2;
        double lowPart[8][2], highPart[8][2];
        int nl = 0, nh = 0;
        for (int k = 0; k < count && k < 8; ++k) {
            const bool low = (alongX ? points[k][0] : points[k][1]) < cut;
            double *into = low ? lowPart[nl++] : highPart[nh++];
            into[0] = points[k][0];
            into[1] = points[k][1];
        }
        if (alongX) {
            AppendGradedPlanRule(x0, cut, y0, y1, lowPart, nl, inner, nodes);
            AppendGradedPlanRule(cut, x1, y0, y1, highPart, nh, inner, nodes);
        } else {
            AppendGradedPlanRule(x0, x1, y0, cut, lowPart, nl, inner, nodes);
            AppendGradedPlanRule(x0, x1, cut, y1, highPart, nh, inner, nodes);
        }
        return;
    }
    // A point closer to an edge than a fraction of the peak's width is graded from the edge:
    // the rule stays exact for the cell, and no sliver of a rectangle is made.
    const double snap = inner / 4;
    double px = std::clamp(points[0][0], x0, x1), py = std::clamp(points[0][1], y0, y1);
    if (px - x0 < snap)
        px = x0;
    else if (x1 - px < snap)
        px = x1;
    if (py - y0 < snap)
        py = y0;
    else if (y1 - py < snap)
        py = y1;
    for (const double a : {x0 - px, x1 - px})
        for (const double b : {y0 - py, y1 - py})
            if (a != 0.0 && b != 0.0)
                gradedCorner(px, py, a, b, inner, nodes);
}

} // namespace born
