// The 3D fence picture without GL: texture coordinates, colours, depth order, facing, legend,
// colour limits, axis-scale controls, opacity spreading and the outline clip of a section.
#include "fence3d/FenceScene3d.h"
#include "fence3d/FenceGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace qelt;

namespace
{

ColourScale3d scale(double lo, double hi, bool logScale)
{
    ColourScale3d s;
    s.ColorLimits[0] = {lo, hi};
    s.ParamLogScale[0] = logScale;
    return s;
}

} // namespace

TEST(FenceColourScale, TextureCoordinatesAndColours)
{
    const struct {
        double lo, hi;
        bool log;
        double v, tex;
    } cases[] = {
        {0, 100, false, 0, 0.01},   // at the minimum
        {0, 100, false, 100, 0.99}, // at the maximum
        {0, 100, false, 150, 0.99}, // above
        {0, 100, false, -5, 0.01},  // below
        {0, 100, false, 50, 0.5},   //
        {1, 100, true, 10, 0.5},    // log 1..100
        {1, 100, true, 1, 0.01},    //
        {50, 50, false, 50, 0.01},  // equal limits: no NaN
        {50, 50, true, 50, 0.01},   //
        {-1, 100, true, 10, 0.01},  // non-positive limit on a log scale
        {1, 100, true, -3, 0.01},   // non-positive value on a log scale
        {0, 100, false, std::nan(""), 0.01},
    };
    for (const auto &c : cases) {
        const ColourScale3d s = scale(c.lo, c.hi, c.log);
        const double t = s.ValueToTexCoord(c.v);
        EXPECT_TRUE(std::isfinite(t));
        EXPECT_NEAR(t, c.tex, 1e-12) << c.lo << " " << c.hi << " " << c.log << " " << c.v;
    }
    const ColourScale3d s = scale(0, 100, false);
    ASSERT_EQ(s.ColorTable.size(), 512u);
    EXPECT_EQ(s.ValueToColor(100), s.ColorTable[511]);
    EXPECT_EQ(s.ValueToColor(-1), s.ColorTable[0]);
    EXPECT_EQ(s.ValueToColor(50), s.ColorTable[256]); // round(255.5) goes to the even 256
    ColourScale3d t = scale(0, 100, false);
    const QImage texture = t.BuildPaletteTexture();
    ASSERT_EQ(texture.size(), QSize(512, 1));
    for (int i : {0, 100, 511}) {
        const std::int32_t c = t.ColorTable[std::size_t(i)];
        EXPECT_EQ(texture.pixel(i, 0), qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
}

TEST(FenceColourScale, EqualAutomaticLimitsWidenByMagnitude)
{
    auto limitsOf = [](double value, bool logScale) {
        FenceLineList lines(2);
        lines[1].Points.assign(4, Point3d{0, 0, 0, 0, 0, value});
        ColourScale3d s;
        s.ParamLogScale[0] = logScale;
        UpdateColorScaleLimits(s, lines, true);
        return s.ColorLimits[0];
    };
    const struct {
        double v;
        bool log;
        double lo, hi;
    } cases[] = {{50, true, 25, 100}, {50, false, 25, 75}, {0, false, -1, 1}, {-50, false, -75, -25}};
    for (const auto &c : cases) {
        const complex l = limitsOf(c.v, c.log);
        EXPECT_DOUBLE_EQ(l.re, c.lo) << c.v;
        EXPECT_DOUBLE_EQ(l.im, c.hi) << c.v;
        EXPECT_LT(l.re, l.im);
    }
    // Typed limits stay unless never computed; the slice (entry 0) does not count.
    FenceLineList lines(2);
    lines[0].Points.assign(1, Point3d{0, 0, 0, 0, 0, 1e6});
    lines[1].Points = {Point3d{0, 0, 0, 0, 0, 10}, Point3d{0, 0, 0, 0, 0, 20}};
    ColourScale3d s;
    UpdateColorScaleLimits(s, lines, false); // never computed: recomputed
    EXPECT_DOUBLE_EQ(s.ColorLimits[0].re, 10);
    EXPECT_DOUBLE_EQ(s.ColorLimits[0].im, 20);
    s.ColorLimits[0] = {3, 4};
    UpdateColorScaleLimits(s, lines, false);
    EXPECT_DOUBLE_EQ(s.ColorLimits[0].re, 3);
}

TEST(FenceDepthOrder, StableAscendingByKey)
{
    // 101 equal keys: list order, so drawing from the end shows the list reversed.
    aroffloat3dM equal(101);
    const arofintM order = SortByDepthKey(equal);
    for (int i = 0; i < 101; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
    // Both sorts against a stable sort on random keys with many ties.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 50, 100, 101, 1000, 4097}) {
        aroffloat3dM keys(static_cast<std::size_t>(n));
        for (float3d &k : keys)
            k.W = double(rng() % 37);
        arofintM expected(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            expected[std::size_t(i)] = i;
        std::stable_sort(expected.begin(), expected.end(),
                         [&](int a, int b) { return keys[std::size_t(a)].W < keys[std::size_t(b)].W; });
        EXPECT_EQ(SortByDepthKey(keys), expected) << n;
        if (n <= 1000) {
            EXPECT_EQ(BubbleSortByDepthKey(keys), expected) << n;
        }
    }
}

TEST(FenceDepthOrder, OpacityThresholdSwitchesToSortedDrawing)
{
    arofcomplexM curve = DefaultOpacityCurve();
    EXPECT_FALSE(IsTransparentMode(curve));
    for (complex &c : curve)
        c.im = 90;
    EXPECT_FALSE(IsTransparentMode(curve));
    curve[7].im = 89;
    EXPECT_TRUE(IsTransparentMode(curve));
}

TEST(FencePolygons, NormalsFacingAndLists)
{
    // A square facing +z; its normal and a collinear polygon's fallback.
    const float3d a{0, 0, 0, 0}, b{0, 1, 0, 0}, c{1, 0, 0, 0};
    const auto n = PolygonNormal(a, b, c);
    EXPECT_NEAR(n[2], 1.0, 1e-12);
    const auto d = PolygonNormal(a, a, c);
    EXPECT_TRUE(std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2]));
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0, 1e-12);
    // Window points (y downward): clockwise on screen is front facing, the mirror is not.
    EXPECT_TRUE(IsFrontFacing({0, 0, 0, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}));
    EXPECT_FALSE(IsFrontFacing({0, 0, 0, 0}, {1, 0, 0, 0}, {0, -1, 0, 0}));

    // Lists: a hidden line and hidden cells are absent; the slice's triangles have no cell test.
    FenceLineList lines(3);
    lines[0].Visible = true;
    lines[0].HighParameter = 1;
    lines[0].Corners.assign(4, Point3d{});
    lines[0].Points.assign(5, Point3d{});
    lines[0].Cells = {{1, 2, 3}, {2, 3, 4}};
    lines[0].CellVisible = {false, false};
    for (int i : {1, 2}) {
        FenceLine &l = lines[std::size_t(i)];
        l.Visible = i == 1;
        l.HighParameter = 0;
        l.Corners.assign(4, Point3d{});
        l.Points = {Point3d{0, 0, 0, 0, 0, 1}, Point3d{1, 0, 0, 0, 0, 1}, Point3d{1, 0, 1, 0, 0, 1},
                    Point3d{0, 0, 1, 0, 0, 1}, Point3d{0.5, 0, 1.5, 0, 0, 1}};
        l.Cells = {{0, 1, 2, 3}, {3, 2, 1, 0, 4}};
        l.CellVisible = {true, false};
    }
    Axes3d axes;
    axes.SetRanges(0, 1, 0, 1, 0, 2);
    SceneLists out;
    BuildPolygonLists(lines, 0, axes, out);
    ASSERT_EQ(out.ScenePolygons.size(), 3u); // two slice triangles, one visible cell of line 1
    EXPECT_EQ(out.ScenePolygons[0].Indices.size(), 3u);
    EXPECT_EQ(out.ScenePolygons[2].Indices, (arofintM{5, 6, 7, 8})); // offset by the slice's 5 points
    EXPECT_EQ(out.SceneVertices.size(), 10u);
    // GL coordinates: (bottom pos, -left pos, -depth pos).
    const QVector3D g = axes.ToGL(1, 0, 1);
    EXPECT_FLOAT_EQ(out.SceneVertices[7].X, g.x());
    EXPECT_FLOAT_EQ(out.SceneVertices[7].Y, g.y());
    EXPECT_LT(out.SceneVertices[7].Y, out.SceneVertices[5].Y); // deeper is lower
}

TEST(FenceLegend, TicksAndRounding)
{
    EXPECT_EQ(LegendTickValues(191, 13, 1, 100, false, false, 16).size(), 7u);
    EXPECT_EQ(LegendTickValues(20, 13, 1, 100, false, false, 16).size(), 2u);
    EXPECT_EQ(LegendTickValues(2000, 13, 1, 100, false, false, 16).size(), 15u);
    const arofdoubleM log = LegendTickValues(191, 13, 1, 100, true, false, 16);
    EXPECT_NEAR(log[3], 10.0, 1e-9); // 7 ticks: the middle one is the decade
    EXPECT_NEAR(LegendFraction(10, 1, 100, true), 0.5, 1e-12);
    EXPECT_EQ(LegendFraction(5, 5, 5, false), 0.0); // Bottom = Top range: no NaN
    EXPECT_EQ(LegendFraction(5, 0, 100, true), 0.0);

    const struct {
        arofdoubleM in, out;
        bool log;
    } cases[] = {
        {{0, 16.6667, 33.3333, 50}, {0, 17, 33, 50}, false},
        {{-10.0001, 0.00013, 10.0002}, {-10, 0, 10}, false},
        {{1, 2.15443, 4.64159, 10}, {1, 2.2, 4.6, 10}, true},
        {{7}, {7}, false},
    };
    for (const auto &c : cases) {
        arofdoubleM v = c.in;
        RoundLegendValues(v, 0.05, c.log);
        ASSERT_EQ(v.size(), c.out.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-9) << i;
    }
}

TEST(FenceControls, ScalesOpacityAndHistograms)
{
    EXPECT_NEAR(ScaleSliderFactor(0), 0.1, 1e-12);
    EXPECT_NEAR(ScaleSliderFactor(50), 1, 1e-12);
    EXPECT_NEAR(ScaleSliderFactor(100), 10, 1e-12);
    double x = 1, y = 1, z = 1;
    ASSERT_TRUE(ParseScaleText("2:0:5", x, y, z));
    EXPECT_EQ(x, 2);
    EXPECT_EQ(y, 0.01);
    EXPECT_EQ(z, 5);
    ASSERT_TRUE(ParseScaleText("3", x, y, z));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 0.01);
    EXPECT_FALSE(ParseScaleText("abc", x, y, z));

    arofcomplexM curve = DefaultOpacityCurve();
    SpreadOpacity(curve, 12, -5, true);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(curve[std::size_t(i)].im, i >= 12 ? 0 : 100) << i;
    curve = DefaultOpacityCurve();
    SpreadOpacity(curve, 9, 40, true);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(curve[std::size_t(i)].im, i <= 9 ? 40 : 100) << i;
    SpreadOpacity(curve, -1, 0, true); // no point: nothing
    EXPECT_EQ(curve[0].im, 40);

    const arofdoubleM pos = OpacityPositions(1, 100, true);
    EXPECT_NEAR(pos.front(), 1, 1e-12);
    EXPECT_NEAR(pos.back(), 100, 1e-9);
    FenceLineList lines(2);
    lines[1].HighParameter = 1;
    lines[1].Corners.assign(4, Point3d{});
    lines[1].Points = {Point3d{0, 0, 0, 0, 0, 1}, Point3d{0, 0, 0, 0, 0, 100}, Point3d{0, 0, 0, 0, 0, 10}};
    const arofintM h = OpacityHistogram(lines, 0, 1, 100, true);
    EXPECT_EQ(h[0], 1);
    EXPECT_EQ(h[19], 1);
    EXPECT_EQ(h[10], 1); // 0.5 * 19 = 9.5 rounds to the even 10
    const arofintM p = PaletteHistogram(lines, 1, 100, true);
    EXPECT_EQ(p[0] + p[25] + p[49], 3);
    EXPECT_EQ(PaletteHistogram(lines, 5, 5, false), arofintM(50, 0)); // equal limits: empty
}

TEST(FenceBoreholes, ColumnPictureAndRanges)
{
    ColourScale3d s = scale(0, 100, false);
    geology::carotagedata b;
    b.Kind = 1;
    b.Points = {{0, 100}, {10, 100}, {10, 50}, {20, 50}, {20, 0}, {30, 0}};
    b.WorkPoints = b.Points;
    const QImage pic = BoreholeColumnPicture(b, 30, 0, 100, s);
    auto rgb = [](std::int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    EXPECT_EQ(pic.pixel(5, 5), rgb(s.ColorTable[0]));
    EXPECT_EQ(pic.pixel(5, 15), rgb(s.ColorTable[125]));
    EXPECT_EQ(pic.pixel(5, 25), rgb(s.ColorTable[250]));
    // Equal first and last depths, and an empty value range: no NaN anywhere.
    EXPECT_EQ(BoreholeDepthFraction(5, 3, 3), 0.0);
    geology::carotagedata flat = b;
    flat.Points = {{3, 1}, {3, 2}};
    const QImage none = BoreholeColumnPicture(flat, 8, 5, 5, s);
    EXPECT_EQ(none.pixel(0, 0), qRgb(255, 255, 255));
    geology::arcar list(2, b);
    list[0].ValueMin = 0, list[0].ValueMax = 10;
    list[1].ValueMin = -5, list[1].ValueMax = 5;
    const complex r = BoreholeValueRange(list, 0);
    EXPECT_EQ(r.re, -5);
    EXPECT_EQ(r.im, 10);
}

namespace
{

using Poly = std::vector<complex>;

double area(const Poly &p)
{
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const complex &u = p[i], &v = p[(i + 1) % p.size()];
        a += u.re * v.im - v.re * u.im;
    }
    return std::abs(a) / 2;
}

// Sutherland-Hodgman against a convex, counter-clockwise clip polygon.
Poly clip(Poly subject, const Poly &window)
{
    for (std::size_t e = 0; e < window.size() && !subject.empty(); ++e) {
        const complex a = window[e], b = window[(e + 1) % window.size()];
        auto inside = [&](const complex &p) {
            return (b.re - a.re) * (p.im - a.im) - (b.im - a.im) * (p.re - a.re) >= 0;
        };
        auto cross = [&](const complex &p, const complex &q) {
            const double d1 = (b.re - a.re) * (p.im - a.im) - (b.im - a.im) * (p.re - a.re);
            const double d2 = (b.re - a.re) * (q.im - a.im) - (b.im - a.im) * (q.re - a.re);
            const double t = d1 / (d1 - d2);
            return complex{p.re + t * (q.re - p.re), p.im + t * (q.im - p.im)};
        };
        Poly out;
        for (std::size_t i = 0; i < subject.size(); ++i) {
            const complex p = subject[i], q = subject[(i + 1) % subject.size()];
            if (inside(q)) {
                if (!inside(p))
                    out.push_back(cross(p, q));
                out.push_back(q);
            } else if (inside(p))
                out.push_back(cross(p, q));
        }
        subject = out;
    }
    return subject;
}

} // namespace

TEST(FenceClip, CellAreasMatchAnIndependentClip)
{
    // Flat ground, a line along x on y = 0, a convex cut polygon (x, elevation).
    FenceModelKeys k;
    k.Names = {"rho"};
    k.XGrid = {0, 50, 100, 150, 200, 250, 300};
    k.ZGrid = {0, 10, 25, 45, 70, 100};
    k.TopoGrid.assign(7, 0.0);
    k.Values = {ararofdoubleM(6, arofdoubleM(5, 100.0))};
    k.GeoCoord = {{0, 0}, {300, 0}};
    const Poly cut = {{20, 5}, {280, 5}, {230, -80}, {120, -95}, {40, -60}}; // clockwise in (x, elevation)
    k.Cutting = cut;
    FenceScene s;
    s.Lines.resize(1);
    s.Lines.emplace_back();
    ASSERT_TRUE(LineFromModelKeys(k, "/a.mod2d", false, s.Lines[1]));
    PrepareLineData(s, 1);
    BuildLineGeometry(s, 1);
    const FenceLine &line = s.Lines[1];
    ASSERT_EQ(line.Cells.size(), 30u);
    // The window in (x, depth): depth = -elevation, counter-clockwise there.
    Poly window;
    for (const complex &c : cut)
        window.push_back({c.re, -c.im});
    if (area(window) > 0) {
        double a2 = 0;
        for (std::size_t i = 0; i < window.size(); ++i)
            a2 += window[i].re * window[(i + 1) % window.size()].im -
                  window[(i + 1) % window.size()].re * window[i].im;
        if (a2 < 0)
            std::reverse(window.begin(), window.end());
    }
    double total = 0, expectedTotal = 0;
    for (std::size_t c = 0; c < 30; ++c) {
        const std::size_t col = c / 5, row = c % 5;
        const Poly rect = {{k.XGrid[col], k.ZGrid[row]},
                           {k.XGrid[col + 1], k.ZGrid[row]},
                           {k.XGrid[col + 1], k.ZGrid[row + 1]},
                           {k.XGrid[col], k.ZGrid[row + 1]}};
        const double expected = area(clip(rect, window));
        double got = 0;
        if (line.CellVisible[c]) {
            Poly p;
            for (std::int32_t i : line.Cells[c])
                p.push_back({line.Points[std::size_t(i)].X, line.Points[std::size_t(i)].Z});
            got = area(p);
        }
        EXPECT_NEAR(got, expected, 1e-4 * area(rect)) << "cell " << c;
        total += got;
        expectedTotal += expected;
    }
    EXPECT_NEAR(total, expectedTotal, 1e-4 * expectedTotal);
    EXPECT_GT(expectedTotal, 0);
}

TEST(FenceGeometryRebuild, AFailedRebuildLeavesTheLineEmptyAndSaysWhy)
{
    FenceModelKeys k;
    k.Names = {"rho"};
    k.XGrid = {0, 100, 200};
    k.ZGrid = {0, 10, 20};
    k.TopoGrid = {0, 0, 0};
    k.Values = {ararofdoubleM(2, arofdoubleM(2, 10.0))};
    FenceScene s;
    s.Lines.resize(1);
    s.Lines.emplace_back();
    ASSERT_TRUE(LineFromModelKeys(k, "/a.mod2d", false, s.Lines[1]));
    PrepareLineData(s, 1);
    BuildLineGeometry(s, 1);
    ASSERT_FALSE(s.Lines[1].Points.empty());
    EXPECT_TRUE(s.Lines[1].Problem.empty());
    s.Lines[1].PlanLine.clear();
    BuildLineGeometry(s, 1);
    EXPECT_TRUE(s.Lines[1].Points.empty());
    EXPECT_TRUE(s.Lines[1].Corners.empty());
    EXPECT_TRUE(s.Lines[1].Cells.empty());
    EXPECT_FALSE(s.Lines[1].Problem.empty());
}

// Of the two walls across the depth axis the back wall is the one beyond the box: the camera
// and the box lie on one side of its plane at every azimuth and elevation, with and without
// perspective, so the wall drawn behind the fence never stands in front of it.
TEST(FenceCamera, BackWallIsOnTheFarSideOfTheBoxFromTheCamera)
{
    const float depth = 1000;
    const QVector3D centre(500, -300, -depth / 2);
    const float radius = QVector3D(1000, 600, depth).length() / 2;
    for (int perspective : {0, 50, 100})
        for (double elevation : {270.0, 300.0, 340.0, 360.0})
            for (int azimuth = 0; azimuth < 360; azimuth += 5) {
                Camera3d c;
                c.Perspective = perspective;
                c.Rotation = azimuth;
                c.Elevation = elevation;
                const QVector3D eye = c.ModelView(centre, radius).inverted().map(QVector3D(0, 0, 0));
                const float wall = BackWallDepth(c, centre, radius, depth);
                ASSERT_TRUE(wall == 0 || wall == -depth);
                EXPECT_GE((eye.z() - wall) * (centre.z() - wall), 0)
                    << "azimuth " << azimuth << " elevation " << elevation << " perspective " << perspective;
            }
}

// A 20 x 10 text leaving a 100 x 100 outline (given with a point inside it too): it moves until
// its nearest side clears the outline's side it crosses, and stays where it is when it is clear.
TEST(FenceCamera, TextLeavesTheOutlineAlongItsDirection)
{
    const std::vector<QPointF> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {40, 60}};
    const double s = std::sqrt(0.5);
    const struct {
        QPointF from, d;
        double distance;
    } cases[] = {
        {{50, 50}, {1, 0}, 60},     // out through the right side: 100 + 10 - 50
        {{50, 50}, {0, -1}, 55},    // up through the top: 50 + 5
        {{100, 30}, {1, 0}, 10},    // from the outline's edge: half its width
        {{50, 50}, {s, s}, 55 / s}, // down and right: clear of the bottom first
        {{150, 50}, {1, 0}, 0},     // already clear, moving away
        {{50, 120}, {1, 0}, 0},     // passing by below
        {{-50, 50}, {1, 0}, 160},   // across the whole outline
    };
    for (const auto &c : cases)
        EXPECT_NEAR(OutlineClearance(square, c.from, c.d, QSizeF(20, 10)), c.distance, 1e-9)
            << c.from.x() << ", " << c.from.y() << " along " << c.d.x() << ", " << c.d.y();
}
