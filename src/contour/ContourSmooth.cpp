// The smooth image's scene: every visible triangle with a palette coordinate at each corner.
#include "contour/ContourSmooth.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

// On a log scale the fraction is log(value/min)/log(max/min), so 10 in the range 1..100 gives 0.5.
// On a linear scale it is (value-min)/(max-min). The clamp keeps the result off the palette's two
// end entries.
double ScaleFraction(double value, double rangeMin, double rangeMax, bool logScale)
{
    double f;
    if (logScale) {
        // A value without a logarithm takes the lowest colour.
        f = value > 0.0 && rangeMin > 0.0 ? std::log(value / rangeMin) / std::log(rangeMax / rangeMin) : 0.0;
    } else {
        f = (value - rangeMin) / (rangeMax - rangeMin);
    }
    // A range of zero width with the value equal to it gives 0/0. That NaN becomes 0 and then
    // clamps to 0.01. A nonzero value over a zero width gives infinity, which clamps to an end
    // instead.
    if (std::isnan(f))
        f = 0.0;
    return std::clamp(f, 0.01, 0.99);
}

SmoothScene ContourSmoothScene(const PseudoSectionModel &m, const std::function<double(double)> &column,
                               const std::function<double(double)> &row)
{
    SmoothScene scene;
    // Triangles are indexed from 1, so slot 0 is skipped. The count is capped at the vector's last
    // index.
    const int count = std::min<int>(m.TriangleCount, int(m.Triangles.size()) - 1);
    scene.triangles.reserve(std::size_t(std::max(count, 0)));
    for (int t = 1; t <= count; ++t) {
        const ContourTriangle &tri = m.Triangles[std::size_t(t)];
        if (tri.Hidden)
            continue;
        std::array<SmoothVertex, 3> corners;
        for (int k = 0; k < 3; ++k) {
            const int v = tri.Vertex[k];
            const dVertex3d &p = m.Vertices[std::size_t(v)];
            corners[std::size_t(k)] = {column(p.DataX), row(p.DataZ),
                                       ScaleFraction(m.ContourValue(v), m.RangeMin, m.RangeMax, m.LogScale)};
        }
        scene.triangles.push_back(corners);
    }
    return scene;
}

} // namespace qelt
