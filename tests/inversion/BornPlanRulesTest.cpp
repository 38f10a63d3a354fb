// The graded plan rule against the closed form of a peaked field: z / (r^2 + z^2)^(3/2) over a
// rectangle is the solid angle it subtends from height z, a peak of width z about the point.
#include "inversion/BornPlanRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace born;

namespace
{

// Integral of z / (x^2 + y^2 + z^2)^(3/2) over [0, a] x [0, b] (signed a, b).
double cornerSolidAngle(double a, double b, double z)
{
    return std::atan(a * b / (z * std::sqrt(a * a + b * b + z * z)));
}

double rectangleSolidAngle(double x0, double x1, double y0, double y1, double px, double py, double z)
{
    return cornerSolidAngle(x1 - px, y1 - py, z) - cornerSolidAngle(x0 - px, y1 - py, z) -
           cornerSolidAngle(x1 - px, y0 - py, z) + cornerSolidAngle(x0 - px, y0 - py, z);
}

} // namespace

TEST(GradedPlanRule, ResolvesPeaksNarrowerThanTheCellWhereverTheDipoleLies)
{
    // The cell [-5, 5] x [5, 11.5]; peaks at heights from 5 cm to 2 m; dipoles inside, on an edge
    // and at a corner, just inside an edge, outside (a neighbouring cell grades towards its nearest
    // point, down to the distance), and two in one cell.
    const double x0 = -5, x1 = 5, y0 = 5, y1 = 11.5;
    struct Case {
        const char *what;
        std::vector<std::array<double, 2>> dipoles;
    } cases[] = {
        {"inside", {{{0.0, 10.0}}}},      {"on an edge", {{{0.0, 5.0}}}},
        {"at a corner", {{{5.0, 11.5}}}}, {"just inside an edge", {{{4.99, 8.0}}}},
        {"outside", {{{0.0, 4.0}}}},      {"two", {{{-3.0, 6.0}}, {{3.0, 10.0}}}},
    };
    for (const Case &c : cases)
        for (const double z : {0.05, 0.3, 2.0}) {
            SCOPED_TRACE(std::string(c.what) + ", z " + std::to_string(z));
            double points[2][2];
            double inner = 1e300, exact = 0;
            int n = 0;
            for (const auto &d : c.dipoles) {
                const double nx = std::clamp(d[0], x0, x1), ny = std::clamp(d[1], y0, y1);
                points[n][0] = nx;
                points[n][1] = ny;
                ++n;
                inner = std::min(inner, std::hypot(d[0] - nx, d[1] - ny) + z);
                exact += rectangleSolidAngle(x0, x1, y0, y1, d[0], d[1], z);
            }
            std::vector<PlanNodeXY> nodes, plain;
            AppendGradedPlanRule(x0, x1, y0, y1, points, n, inner, nodes);
            AppendGradedPlanRule(x0, x1, y0, y1, points, 0, inner, plain);
            auto integral = [&](const std::vector<PlanNodeXY> &rule) {
                double s = 0;
                for (const PlanNodeXY &p : rule)
                    for (const auto &d : c.dipoles) {
                        const double r2 = (p.X - d[0]) * (p.X - d[0]) + (p.Y - d[1]) * (p.Y - d[1]);
                        s += p.Weight * z / std::pow(r2 + z * z, 1.5);
                    }
                return s;
            };
            EXPECT_NEAR(integral(nodes) / exact, 1.0, 2e-4);
            // The area comes out exactly, and a plain rule is what misses under a shallow peak.
            double area = 0;
            for (const PlanNodeXY &p : nodes)
                area += p.Weight;
            EXPECT_NEAR(area, (x1 - x0) * (y1 - y0), 1e-12 * (x1 - x0) * (y1 - y0));
            if (z == 0.05 && c.dipoles.size() == 1 && std::string(c.what) != "outside") {
                EXPECT_GT(std::fabs(integral(plain) / exact - 1), 0.02);
            }
            EXPECT_LE(nodes.size(), 1000 * c.dipoles.size());
        }
}
