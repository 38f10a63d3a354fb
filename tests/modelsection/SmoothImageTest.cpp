// The smooth image: node values and the scene without OpenGL, then the off-screen rendering
// itself (needs an OpenGL context: Xvfb with the xcb platform).
#include "modelsection/SmoothImage.h"
#include "ModelFixture.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <cmath>
#include <cstdlib>
#include <set>

using namespace qelt;
using namespace qelt::test;

namespace
{

// Picture transforms of 10 pixels per model unit, so scene coordinates are easy to read.
struct Section : SectionRenderer {
    double XValueToColumn(double x) const override { return x * 10; }
    double YValueToRow(double z) const override { return z * 10; }
};

} // namespace

TEST(SmoothGeometry, NodeValuesAverageTheCellsAround)
{
    Section s;
    MakeModel(s, 2, 2, 1.0); // cells 10 x 5
    s.Values[0] = {{1, 100}, {1, 100}};
    s.SetColorRange(1, 0.5, 200, 0);
    struct Case {
        int scale;
        int i, j;
        double expected;
    } cases[] = {
        {1, 1, 1, 10},                    // 1, 1, 100, 100: geometric mean
        {0, 1, 1, 50.5},                  // arithmetic mean
        {1, 0, 0, 1},                     // corner: its single cell
        {1, 2, 2, 100},  {0, 0, 1, 50.5}, // edge: its two cells, each twice
        {0, 1, 0, 1},
    };
    for (const Case &c : cases) {
        s.ScaleMode = std::uint8_t(c.scale);
        const ararofdoubleM n = SmoothNodeValues(s);
        EXPECT_NEAR(n[size_t(c.i)][size_t(c.j)], c.expected, 1e-9) << c.scale << " " << c.i << c.j;
    }
    // Only layer 0 counts.
    s.AddValueLayer();
    s.Values[1][0][0] = 5;
    EXPECT_NEAR(SmoothNodeValues(s)[0][0], 1, 1e-12);
}

TEST(SmoothGeometry, OneFanPerCellWithItsCentreTheMeanOfItsCorners)
{
    Section s;
    MakeModel(s, 3, 2, 1.0);
    s.Values[0][2][1] = 1000;
    s.SetColorRange(1, 1, 100, 0);
    s.ScaleMode = 1;
    const SmoothScene scene = BuildSmoothScene(s, 10);
    ASSERT_EQ(scene.fans.size(), 6u);
    const SmoothFan &f = scene.fans[1]; // column 0, row 1
    EXPECT_EQ(f.corners[0].column, 0);
    EXPECT_EQ(f.corners[0].row, 50);
    EXPECT_EQ(f.corners[2].column, 100);
    EXPECT_EQ(f.corners[2].row, 100);
    EXPECT_DOUBLE_EQ(f.centre.column, 50);
    EXPECT_DOUBLE_EQ(f.centre.row, 75);
    for (const SmoothFan &fan : scene.fans)
        for (const SmoothVertex &v : fan.corners) {
            EXPECT_GE(v.tex, 0.01);
            EXPECT_LE(v.tex, 0.99);
        }
    EXPECT_DOUBLE_EQ(scene.fans[5].corners[2].tex, 0.99); // beyond the range
    EXPECT_DOUBLE_EQ(scene.fans[0].corners[0].tex, 0.01);
}

TEST(SmoothGeometry, LayeredModelStripsAndLabels)
{
    Section s;
    MakeModel(s, 4, 4, 10.0); // x 0..40, depth 0..20
    s.LayeredMode = true;
    s.ScaleMode = 1;
    s.SetColorRange(1, 1, 1000, 0);
    s.Layers.resize(3);
    s.Layers[0].Values[0] = {10, 100};
    s.Layers[0].ValueFlags[0] = {false, true};
    s.Layers[1].Values[0] = {50};
    s.Layers[1].Boundary = {{0, 5}, {25, 6}, {40, 7}};
    s.Layers[2].Values[0] = {200, 300, 400};
    s.Layers[2].Boundary = {{0, 12}, {40, 12}};
    const SmoothScene scene = BuildSmoothScene(s, 20);
    // Positions: the five X nodes and x = 25 from layer 1's boundary: 5 quads per layer.
    ASSERT_EQ(scene.quads.size(), 15u);
    ASSERT_EQ(scene.lines.size(), 15u);
    // Layer 1 (one value) is one colour along its length; its top follows its boundary.
    const SmoothQuad &q = scene.quads[5 + 3]; // x 25..30
    EXPECT_EQ(q.v[0].column, 250);
    EXPECT_NEAR(q.v[0].row, 60, 1e-9);
    EXPECT_EQ(q.v[0].tex, scene.quads[5].v[0].tex);
    EXPECT_EQ(q.v[3].row, 120); // bottom: layer 2's boundary
    EXPECT_EQ(q.v[0].tex, q.v[3].tex);
    // The last layer reaches 100 below its boundary (beyond ZMax = 20).
    EXPECT_EQ(scene.quads[10].v[3].row, 1120);
    // Layer 0 from the surface; its two values spread over the mesh in log space.
    EXPECT_EQ(scene.quads[0].v[0].row, 0);
    EXPECT_NEAR(scene.quads[0].v[0].tex, s.ScaleFraction(10), 1e-12);
    EXPECT_NEAR(scene.quads[4].v[1].tex, s.ScaleFraction(100), 1e-12);

    ASSERT_EQ(scene.labels.size(), 6u);
    EXPECT_EQ(scene.labels[0].align, 0);
    EXPECT_EQ(scene.labels[1].align, 2);
    EXPECT_TRUE(scene.labels[1].flagged);
    EXPECT_EQ(scene.labels[1].text, "100");
    // A single value: left-aligned in the middle of the model.
    EXPECT_EQ(scene.labels[2].align, 0);
    EXPECT_EQ(scene.labels[2].column, 200);
    EXPECT_NEAR(scene.labels[2].row, (s.YValueToRow(InterpolateInPairs(s.Layers[1].Boundary, 20)) + 120) / 2,
                1e-9);
    EXPECT_EQ(scene.labels[4].align, 1);
    // The last layer's labels sit between its boundary and the axis maximum.
    EXPECT_EQ(scene.labels[5].row, (120 + 200) / 2);
}

TEST(SmoothGeometry, LastLayerReachesTheMeshBottom)
{
    Section s;
    MakeModel(s, 2, 2, 10.0);
    s.ZMax = 200;
    s.LayeredMode = true;
    s.SetColorRange(1, 1, 1000, 0);
    s.Layers.resize(2);
    s.Layers[0].Values[0] = {10};
    s.Layers[1].Values[0] = {20};
    s.Layers[1].Boundary = {{0, 50}, {20, 170}};
    const SmoothScene scene = BuildSmoothScene(s, 200);
    // 150 above ZMax: down to ZMax; 30 above: 100 below the boundary.
    ASSERT_EQ(scene.quads.size(), 4u);
    EXPECT_EQ(scene.quads[2].v[3].row, 2000);
    EXPECT_EQ(scene.quads[3].v[2].row, 2700);
}

TEST(SmoothGeometry, DistinctSortedValues)
{
    arofdoubleM list = {3, 1};
    AddDistinctValue(list, 2, 0.00001);
    AddDistinctValue(list, 1.000001, 0.00001);
    AddDistinctValue(list, NoValue, 0.00001);
    SortValues(list);
    EXPECT_EQ(list, (arofdoubleM{1, 2, 3}));
}

namespace
{

// Whether a test without an OpenGL context may pass as skipped.
bool glRequired()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

} // namespace

TEST(SmoothImageGL, EveryPixelShowsAnExactPaletteColour)
{
    SmoothImageGL gl;
    if (!gl.CreateGLContext(200, 100)) {
        if (glRequired())
            FAIL() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
        GTEST_SKIP() << "no OpenGL context here (run under Xvfb with QT_QPA_PLATFORM=xcb)";
    }
    arofintM table(1024);
    for (int i = 0; i < 1024; ++i)
        table[size_t(i)] = (i % 256) | ((i / 4) << 8) | (255 << 16);
    // Two flat cells at the ends of the scale, one shaded cell, and a clear quarter.
    const auto fan = [](double x0, double x1, double t0, double t1) {
        SmoothFan f;
        f.corners = {SmoothVertex{x0, 0, t0}, SmoothVertex{x1, 0, t1}, SmoothVertex{x1, 100, t1},
                     SmoothVertex{x0, 100, t0}};
        f.centre = {(x0 + x1) / 2, 50, (t0 + t1) / 2};
        return f;
    };
    SmoothScene scene;
    scene.fans = {fan(0, 50, 0.01, 0.01), fan(50, 100, 0.99, 0.99), fan(100, 150, 0.01, 0.99)};
    const QImage img = gl.Render(scene, table);
    ASSERT_EQ(img.size(), QSize(200, 100));
    EXPECT_EQ(gl.PaletteTexels().size(), 4096u);
    const auto color = [](std::int32_t c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    std::set<QRgb> palette;
    for (std::int32_t c : table)
        palette.insert(color(c));
    std::set<QRgb> shades;
    for (int x = 100; x < 150; ++x)
        for (int y = 0; y < 100; y += 7) {
            EXPECT_TRUE(palette.count(img.pixel(x, y))) << x << "," << y;
            shades.insert(img.pixel(x, y));
        }
    EXPECT_GT(shades.size(), 20u);
    EXPECT_EQ(img.pixel(175, 50), qRgb(255, 255, 254));
    // The ends of the scale show entries 10 and 1013, never the table's first or last.
    EXPECT_EQ(img.pixel(25, 50), color(table[10]));
    EXPECT_EQ(img.pixel(75, 50), color(table[1013]));
    EXPECT_THROW(gl.UploadPaletteTexture(arofintM(1026)), std::out_of_range);
}

TEST(SmoothImageGL, SectionRendersSmoothly)
{
    ModelSectionView v;
    arofdoubleM z = {0};
    double t = 4;
    for (int k = 0; k < 16; ++k, t *= 1.15)
        z.push_back(z.back() + t);
    v.CreateModel(Spaced(31, 20.0), z, 200.0, {{0, 100}, {200, 130}, {450, 110}, {600, 95}});
    for (int c = 0; c <= v.LastColumn; ++c)
        for (int r = 0; r <= v.LastRow; ++r) {
            const double xm = (v.XNodes[size_t(c)] + v.XNodes[size_t(c) + 1]) / 2;
            const double zm = (v.ZNodes[size_t(r)] + v.ZNodes[size_t(r) + 1]) / 2;
            double value = 200;
            if (std::pow((xm - 300) / 120, 2) + std::pow((zm - 60) / 30, 2) <= 1)
                value = 5;
            if (xm < 150 && zm > 40)
                value = 3000;
            v.Values[0][size_t(c)][size_t(r)] = value;
        }
    v.ScaleMode = 1;
    v.SetColorRange(1, 2, 5000, 0);
    v.chart().title.text = "Smooth image";
    v.ResizeImage();
    v.ColorBarMenuClick(11);
    ASSERT_TRUE(v.SmoothImage);
    if (!v.SmoothGL() || !v.SmoothGL()->HasContext()) {
        if (glRequired())
            FAIL() << "no OpenGL context";
        GTEST_SKIP() << "no OpenGL context here";
    }
    const QImage &picture = v.CellImageTool->image();
    // Above the topography the picture stays transparent; inside it shows palette colours.
    const int column = v.XToPixel(590);
    EXPECT_EQ(picture.pixel(column, 1), qRgb(255, 255, 254));
    EXPECT_NE(picture.pixel(column, picture.height() - 2), qRgb(255, 255, 254));
    const QImage shot = v.RenderToImage();
    EXPECT_TRUE(SaveTestFigure(shot, QStringLiteral("modelsection-smooth.png")));
    // A resize renders again at the new size.
    v.resize(600, 300);
    v.ResizeImage();
    EXPECT_EQ(v.CellImageTool->image().width(), std::abs(v.CellImageTool->PictureRect.width()));
    v.ColorBarMenuClick(11);
    EXPECT_FALSE(v.SmoothImage);
}

TEST(SmoothImageGL, LayeredModelWithLabels)
{
    ModelSectionView v;
    v.CreateModel(Spaced(21, 20.0), Spaced(11, 10.0), 100.0, {});
    v.ScaleMode = 1;
    v.SetColorRange(1, 1, 1000, 0);
    v.LayeredMode = true;
    v.Layers.resize(3);
    v.Layers[0].Values[0] = {30, 300};
    v.Layers[0].ValueFlags[0] = {false, true};
    v.Layers[1].Values[0] = {5};
    v.Layers[1].ValueFlags[0] = {false};
    v.Layers[1].Boundary = {{0, 20}, {150, 35}, {400, 25}};
    v.Layers[2].Values[0] = {800, 200, 50};
    v.Layers[2].ValueFlags[0] = {false, false, false};
    v.Layers[2].Boundary = {{0, 60}, {400, 70}};
    v.chart().title.text = "Layered model";
    v.ResizeImage();
    if (!v.BuildSmoothImage()) {
        if (glRequired())
            FAIL() << "no OpenGL context";
        GTEST_SKIP() << "no OpenGL context here";
    }
    v.SmoothImage = true;
    const QImage &picture = v.CellImageTool->image();
    int red = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = picture.width() - 40; x < picture.width(); ++x)
            red += picture.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 20); // the flagged value of the first layer, right-aligned at the end
    EXPECT_TRUE(SaveTestFigure(v.RenderToImage(), QStringLiteral("modelsection-layers.png")));
}
