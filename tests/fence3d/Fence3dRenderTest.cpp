// The 3D chart under a real OpenGL context (Xvfb): a fence rendered into the framebuffer
// object, its pixel colour against the palette and the light, the transparent and slice paths.
#include "fence3d/Chart3d.h"
#include "fence3d/FenceDrawing.h"
#include "fence3d/FenceSlice.h"
#include "fence3d/Sect3dWindow.h"
#include "geology/Boreholes.h"

#include <QDir>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

bool glRequired()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

QString figureDir()
{
    const QByteArray env = qgetenv("QELT_FIGURE_DIR");
    return env.isEmpty() ? QDir::tempPath() : QString::fromLocal8Bit(env);
}

FenceLine uniformLine(const arofcomplexM &plan, double value, int columns = 4)
{
    FenceModelKeys k;
    k.Names = {"rho"};
    for (int i = 0; i <= columns; ++i)
        k.XGrid.push_back(1000.0 * i / columns);
    k.ZGrid = {0, 100, 250, 500};
    k.TopoGrid.assign(k.XGrid.size(), 0.0);
    k.Values.assign(1, ararofdoubleM(std::size_t(columns), arofdoubleM(3, value)));
    k.GeoCoord = plan;
    FenceLine l;
    EXPECT_TRUE(LineFromModelKeys(k, "/m.mod2d", false, l));
    return l;
}

struct Fixture {
    FenceScene scene;
    FenceDrawState draw;
    Chart3dRenderer chart;
    Chart3dOffscreen gl;

    Fixture()
    {
        scene.Lines.resize(1);
        scene.Lines[0].Visible = false;
        draw.Scene = &scene;
        chart.SceneDrawHook = [this](const Chart3dFrame &f) { Draw3DScene(draw, f); };
    }
    void add(FenceLine l)
    {
        scene.Lines.push_back(std::move(l));
        const int i = int(scene.Lines.size()) - 1;
        PrepareLineData(scene, i);
        BuildLineGeometry(scene, i);
    }
    // One straight 1 km line of 30 ohm-m on a linear 0-100 colour scale, no axes, unzoomed.
    void oneUniformLineWithoutAxes()
    {
        add(uniformLine({{0, 500}, {1000, 500}}, 30));
        layout();
        draw.Colours.ParamLogScale[0] = false;
        draw.Colours.ColorLimits[0] = {0, 100};
        chart.AxesVisible = false;
        chart.Camera.Zoom = 0;
    }
    void layout()
    {
        ComputeExtents(scene);
        chart.Axes.SetRanges(scene.MinX, scene.MaxX, scene.MinY, scene.MaxY, scene.MinZ, scene.MaxZ);
    }
};

#define REQUIRE_GL(fixture)                                                                                  \
    do {                                                                                                     \
        QString why;                                                                                         \
        if (!(fixture).gl.Create(&why)) {                                                                    \
            if (glRequired())                                                                                \
                FAIL() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString()  \
                       << ": " << why.toStdString();                                                         \
            GTEST_SKIP() << "no OpenGL context here (run under Xvfb with QT_QPA_PLATFORM=xcb)";              \
        }                                                                                                    \
    } while (0)

} // namespace

TEST(Fence3dRender, CellPixelIsThePaletteColourUnderTheLight)
{
    Fixture f;
    REQUIRE_GL(f);
    f.oneUniformLineWithoutAxes();
    const std::int32_t c = f.draw.Colours.ValueToColor(30);
    for (double turn : {0.0, 30.0, 60.0}) {
        f.chart.Camera.Rotation = 360 - turn;
        const QImage frame = f.gl.Render(f.chart, 400, 300);
        ASSERT_FALSE(frame.isNull());
        EXPECT_EQ(f.draw.LastPolygons, 12);
        EXPECT_FALSE(f.draw.LastTransparent);
        // The fence stands in the plane through the box centre, so the centre pixel shows a cell.
        // Its normal turns by `turn` away from the light that shines along the view direction.
        const double lit = std::min(1.0, LightAmbient + LightDiffuse * std::cos(turn * M_PI / 180));
        const QRgb px = frame.pixel(200, 150);
        EXPECT_NEAR(qRed(px), (c & 0xFF) * lit, 4) << turn;
        EXPECT_NEAR(qGreen(px), ((c >> 8) & 0xFF) * lit, 4) << turn;
        EXPECT_NEAR(qBlue(px), ((c >> 16) & 0xFF) * lit, 4) << turn;
    }
}

TEST(Fence3dRender, TransparentSlicedFenceOfTwoCrossingLines)
{
    Fixture f;
    REQUIRE_GL(f);
    f.add(uniformLine({{0, 500}, {1000, 500}}, 20, 8));
    f.add(uniformLine({{500, 0}, {500, 1000}}, 80, 8));
    f.layout();
    f.draw.Colours.ParamLogScale[0] = false;
    f.draw.Colours.ColorLimits[0] = {0, 100};
    f.chart.Camera.Rotation = 330;
    f.chart.Camera.Elevation = 340;
    SlicePlane plane;
    plane.Value = 200;
    ASSERT_TRUE(BuildXYSlice(f.scene, plane, 0));
    const int triangles = int(f.scene.Lines[0].Cells.size());
    QImage frame = f.gl.Render(f.chart, 480, 360);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(f.draw.LastTriangles, triangles);
    EXPECT_EQ(f.draw.LastPolygons, triangles + 2 * 24);
    EXPECT_FALSE(f.draw.LastTransparent);
    // Turning the view across the north line shows that line from its other side.
    const int back = f.draw.LastBackFacing;
    f.chart.Camera.Rotation = 30;
    f.gl.Render(f.chart, 480, 360);
    EXPECT_NE(f.draw.LastBackFacing, back);
    f.chart.Camera.Rotation = 330;
    frame.save(figureDir() + QStringLiteral("/fence-opaque.png"));

    f.draw.OpacityCurve[0] = {0, 89};
    const QImage blended = f.gl.Render(f.chart, 480, 360);
    EXPECT_TRUE(f.draw.LastTransparent);
    EXPECT_EQ(f.draw.Lists.DrawOrder.size(), f.draw.Lists.ScenePolygons.size());
    // The draw order runs from near to far by the centroids' window depth.
    for (std::size_t i = 1; i < f.draw.Lists.DrawOrder.size(); ++i)
        EXPECT_LE(f.draw.Lists.PolygonCentroids[std::size_t(f.draw.Lists.DrawOrder[i - 1])].W,
                  f.draw.Lists.PolygonCentroids[std::size_t(f.draw.Lists.DrawOrder[i])].W);
    for (complex &o : f.draw.OpacityCurve)
        o.im = 40;
    const QImage faint = f.gl.Render(f.chart, 480, 360);
    // Blending lets the white background through: the picture grows lighter overall.
    auto brightness = [](const QImage &im) {
        double sum = 0;
        for (int y = 0; y < im.height(); y += 4)
            for (int x = 0; x < im.width(); x += 4)
                sum += qGray(im.pixel(x, y));
        return sum;
    };
    EXPECT_GT(brightness(faint), brightness(frame));
    (void)blended;
}

TEST(Fence3dRender, ViewerWindowDrawsItsLegendOnceAndAxesFromTheFirstFrame)
{
    Fixture probe;
    REQUIRE_GL(probe);
    Tsect3dfrm w;
    w.Scene.Lines.push_back(uniformLine({{0, 500}, {1000, 500}}, 30));
    PrepareLineData(w.Scene, 1);
    BuildLineGeometry(w.Scene, 1);
    w.LinesChanged();
    EXPECT_TRUE(w.Chart3->Renderer.AxesBehind);
    int legends = 0;
    auto hook = w.Chart3->Renderer.AfterPaintHook;
    w.Chart3->Renderer.AfterPaintHook = [&](QPainter &p, const QSize &s) {
        ++legends;
        hook(p, s);
    };
    w.Chart3->Renderer.Camera.Rotation = 330;
    w.Chart3->Renderer.Camera.Elevation = 340;
    const QImage frame = w.RenderFrame(500, 400);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(legends, 1);
    // The back wall's colour is on the first frame.
    bool wall = false;
    for (int y = 0; y < frame.height() && !wall; y += 3)
        for (int x = 0; x < frame.width() && !wall; x += 3)
            wall = frame.pixel(x, y) == qRgb(218, 190, 182);
    EXPECT_TRUE(wall);
    frame.save(figureDir() + QStringLiteral("/fence-window-frame.png"));

    // The legend says what its colours are: "ρ, Ω·m" under the bar, below its lowest label;
    // a quantity without a unit here (chargeability) leaves that place to the picture.
    w.Draw.Colours.ActiveParameter = 1;
    const QImage untitled = w.RenderFrame(500, 400);
    int changed = 0, dark = 0;
    for (int y = w.Draw.LegendBottom + 22; y < w.Draw.LegendBottom + 40; ++y)
        for (int x = w.Draw.LegendLeft; x < w.Draw.LegendLeft + 60; ++x) {
            changed += frame.pixel(x, y) != untitled.pixel(x, y);
            dark += qGray(frame.pixel(x, y)) < 100;
        }
    EXPECT_GT(changed, 10);
    EXPECT_GT(dark, 10);
}

TEST(Fence3dRender, BoreholeColumnStandsFromTheGroundDown)
{
    Fixture f;
    REQUIRE_GL(f);
    f.oneUniformLineWithoutAxes();
    geology::arcar holes(1);
    geology::carotagedata &h = holes[0];
    h.Kind = 2;
    h.Position = 250;
    h.WidthPercent = 5;
    h.Points = {{0, 1}, {250, 1}};
    h.WorkPoints = h.Points;
    h.LayerColors = {0x0000FF, 0x0000FF}; // red
    h.LayerPatterns = {0, 0};
    f.draw.Boreholes = &holes;
    const QImage frame = f.gl.Render(f.chart, 400, 300);
    ASSERT_FALSE(frame.isNull());
    // The column's front at half its length, and below its bottom the fence again.
    const QMatrix4x4 mvp = f.chart.Mvp(400, 300);
    const Axes3d &a = f.chart.Axes;
    const double r = double(a.BottomLength() + a.DepthLength()) * 5 / 100 / 2;
    const QVector3D front = ProjectToWindow(mvp, a.ToGL(250, 500, 125) + QVector3D(0, 0, float(r)), 400, 300);
    const QRgb px = frame.pixel(int(front.x()), int(front.y()));

    EXPECT_GT(qRed(px), 100);
    EXPECT_LT(qGreen(px), 60);
    const QVector3D below = ProjectToWindow(mvp, a.ToGL(250, 500, 400) + QVector3D(0, 0, float(r)), 400, 300);
    EXPECT_NE(frame.pixel(int(below.x()), int(below.y())), px);
    frame.save(figureDir() + QStringLiteral("/fence-borehole.png"));
}
