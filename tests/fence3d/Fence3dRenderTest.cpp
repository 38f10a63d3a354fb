// The 3D chart under a real OpenGL context (Xvfb): a fence rendered into the framebuffer
// object, its pixel colour against the palette and the light, the transparent and slice paths.
#include "common/TestFigures.h"
#include "fence3d/FenceDrawing.h"
#include "fence3d/FenceSlice.h"
#include "fence3d/Plot3d.h"
#include "fence3d/FenceViewer.h"
#include "linefiles/Boreholes.h"

#include <QDir>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPolygonF>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qelt;

namespace
{

bool glRequired()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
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

// The viewer showing one uniform line of 30 ohm-m across the middle of its plan.
void ShowOneLine(FenceViewer &w)
{
    w.Scene.Lines.push_back(uniformLine({{0, 500}, {1000, 500}}, 30));
    PrepareLineData(w.Scene, 1);
    BuildLineGeometry(w.Scene, 1);
    w.LinesChanged();
}

struct Fixture {
    FenceScene scene;
    FenceDrawState draw;
    Plot3dRenderer chart;
    Plot3dOffscreen gl;

    Fixture()
    {
        scene.Lines.resize(1);
        scene.Lines[0].Visible = false;
        draw.Scene = &scene;
        chart.SceneDrawHook = [this](const Plot3dFrame &f) { Draw3DScene(draw, f); };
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
    SaveTestFigure(frame, QStringLiteral("fence-opaque.png"));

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
    FenceViewer w;
    ShowOneLine(w);
    EXPECT_TRUE(w.FenceView->Renderer.AxesBehind);
    int legends = 0;
    auto hook = w.FenceView->Renderer.AfterPaintHook;
    w.FenceView->Renderer.AfterPaintHook = [&](QPainter &p, const QSize &s) {
        ++legends;
        hook(p, s);
    };
    w.FenceView->Renderer.Camera.Rotation = 330;
    w.FenceView->Renderer.Camera.Elevation = 340;
    const QImage frame = w.RenderFrame(500, 400);
    ASSERT_FALSE(frame.isNull());
    EXPECT_EQ(legends, 1);
    // The back wall's colour is on the first frame.
    bool wall = false;
    for (int y = 0; y < frame.height() && !wall; y += 3)
        for (int x = 0; x < frame.width() && !wall; x += 3)
            wall = frame.pixel(x, y) == qRgb(218, 190, 182);
    EXPECT_TRUE(wall);
    SaveTestFigure(frame, QStringLiteral("fence-window-frame.png"));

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
    SaveTestFigure(frame, QStringLiteral("fence-borehole.png"));
}

// The viewer opens on an oblique view from above: the line (along x) and the direction across
// it (z) both have a length on the screen, and the ground (y = 0) lies above the bottom. Drags
// in any direction keep the box upright: the world's up never points down the screen.
TEST(Fence3dView, FirstViewIsObliqueAndDragsKeepTheBoxUpright)
{
    FenceViewer w;
    ShowOneLine(w);
    Plot3dRenderer &r = w.FenceView->Renderer;
    const float B = float(r.Axes.BottomLength()), H = float(r.Axes.LeftLength()),
                D = float(r.Axes.DepthLength());
    ASSERT_GT(B, 0);
    ASSERT_GT(H, 0);
    ASSERT_GT(D, 0);
    const auto onScreen = [&](const QVector3D &p) { return ProjectToWindow(r.Mvp(500, 400), p, 500, 400); };
    const QVector3D corner(0, 0, 0);
    const float along = (onScreen({B, 0, 0}) - onScreen(corner)).toVector2D().length();
    const float across = (onScreen({0, 0, -D}) - onScreen(corner)).toVector2D().length();
    EXPECT_GT(across, 0.25f * along) << "the first view looks along the lines' planes";
    EXPECT_GT(along, 0.25f * across);
    // From above: the ground's far edge shows above its near edge, and the ground above the bottom.
    EXPECT_LT(onScreen({B / 2, 0, -D}).y(), onScreen({B / 2, 0, 0}).y());
    EXPECT_LT(onScreen({B / 2, 0, -D / 2}).y(), onScreen({B / 2, -H, -D / 2}).y());

    const auto upright = [&] {
        const QMatrix4x4 view = r.Camera.ModelView(r.BoxCentre(), r.BoxRadius());
        return view.mapVector({0, 1, 0}).y() >= -1e-4f;
    };
    const auto mouse = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(w.FenceView->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w.FenceView, &e);
    };
    // Drags down, up, and round in circles, each in small steps as a hand makes them.
    const QPoint start(200, 200);
    for (const QPoint step : {QPoint(0, 10), QPoint(0, -10), QPoint(7, 7), QPoint(-5, -9)}) {
        mouse(QEvent::MouseButtonPress, start);
        QPoint at = start;
        for (int k = 0; k < 60; ++k) {
            at += step;
            mouse(QEvent::MouseMove, at);
            ASSERT_TRUE(upright()) << "elevation " << r.Camera.Elevation;
            EXPECT_GE(r.Camera.Elevation, 270.0);
            EXPECT_LE(r.Camera.Elevation, 360.0);
        }
        mouse(QEvent::MouseButtonRelease, at);
    }
}

// The first view shows the whole box: its corners and tick ends, and every label and title,
// lie inside the drawing area at the viewer's own size and at other sizes and proportions, and
// no title sits on a label. Turning the box, as the rotation and the video do, keeps it so, and
// a printed picture's larger frame places the box where its overlay expects it.
TEST(Fence3dView, FirstViewShowsTheWholeBoxWithItsLabelsAndTitles)
{
    FenceViewer w;
    w.Scene.Lines.push_back(uniformLine({{-35, 0}, {815, 0}}, 100));
    PrepareLineData(w.Scene, 1);
    BuildLineGeometry(w.Scene, 1);
    w.LinesChanged();
    w.Pages->setCurrentWidget(w.FenceView);
    w.show();
    QCoreApplication::processEvents();
    const QSize own = w.FenceView->size();
    ASSERT_GT(own.width(), 600);
    ASSERT_GT(own.height(), 400);
    Plot3dRenderer &r = w.FenceView->Renderer;
    const float B = float(r.Axes.BottomLength()), H = float(r.Axes.LeftLength()),
                D = float(r.Axes.DepthLength()), t = 0.02f * std::max(B, D);
    const std::vector<QVector3D> outline = {
        {0, 0, 0},  {B, 0, 0},  {B, 0, -D},  {0, 0, -D}, {0, -H, 0},     {B, -H, 0},
        {B, -H, -D}, {0, -H, -D}, {B, -H, t}, {B + t, -H, -D}, {-t, 0, 0}, {-t, -H, 0}};
    for (const QSize size : {own, QSize(500, 400), QSize(400, 700), QSize(1400, 420), QSize(320, 240)})
        for (double rotation : {Camera3d::StartRotation, 0.0, 45.0, 150.0, 240.0}) {
            r.Camera.Rotation = rotation;
            const int W = size.width(), Hp = size.height();
            const QRectF area(0, 0, W, Hp);
            const auto where = [&] { return QStringLiteral("%1x%2 at %3").arg(W).arg(Hp).arg(rotation).toStdString(); };
            const QMatrix4x4 mvp = r.Mvp(W, Hp);
            for (const QVector3D &p : outline) {
                const QPointF q = ProjectToWindow(mvp, p, W, Hp).toPointF();
                EXPECT_TRUE(area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(q)) << where() << ": corner " << q.x() << ", " << q.y();
            }
            // A printed picture draws its frame k times larger with k times larger labels, and lays
            // the labels out on the frame 1/k of its size: both place the box alike.
            const QMatrix4x4 large = r.Mvp(3 * W, 3 * Hp, 3.0);
            for (const QVector3D &p : outline) {
                const QPointF q = ProjectToWindow(mvp, p, W, Hp).toPointF();
                const QPointF l = ProjectToWindow(large, p, 3 * W, 3 * Hp).toPointF() / 3;
                EXPECT_NEAR(l.x(), q.x(), 0.05) << where();
                EXPECT_NEAR(l.y(), q.y(), 0.05) << where();
            }
            const std::vector<Plot3dText> texts = r.OverlayTexts(W, Hp);
            ASSERT_EQ(std::count_if(texts.begin(), texts.end(), [](const Plot3dText &x) { return x.Title; }), 3);
            for (const Plot3dText &a : texts) {
                EXPECT_TRUE(area.contains(a.Rect)) << where() << ": " << a.Text.toStdString();
                if (!a.Title)
                    continue;
                for (const Plot3dText &b : texts)
                    EXPECT_TRUE(&a == &b || !a.Rect.intersects(b.Rect))
                        << where() << ": " << a.Text.toStdString() << " on " << b.Text.toStdString();
            }
        }
}

TEST(Fence3dView, ElevationsOutsideTheUprightRangeAreBroughtIntoIt)
{
    const struct {
        double in, out;
    } cases[] = {{340, 340}, {360, 360}, {0, 360},   {5, 360},    {-20, 340}, {700, 340},
                 {270, 270}, {200, 270}, {100, 360}, {-100, 270}, {720, 360}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Camera3d::UprightElevation(c.in), c.out) << c.in;
    EXPECT_DOUBLE_EQ(Camera3d::UprightElevation(std::nan("")), Camera3d::StartElevation);
}

// A line at the far end of the depth axis lies in the back wall's plane: the section is drawn
// over the wall in one piece, never speckled with the wall's colour where the two depths tie.
TEST(Fence3dRender, LineInTheBackWallsPlaneShowsNoWallThroughIt)
{
    Fixture f;
    REQUIRE_GL(f);
    f.oneUniformLineWithoutAxes();
    f.chart.AxesVisible = true;
    // The depth axis ends at the line's plan y = 500 on the back wall's side: the line stands on
    // the wall.
    const float back = -float(f.chart.Axes.DepthLength());
    f.chart.Axes.SetRanges(f.scene.MinX, f.scene.MaxX, 500 - 1000, 500, f.scene.MinZ, f.scene.MaxZ);
    if (std::abs(f.chart.Axes.ToGL(0, 500, 0).z() - back) > 0.01f)
        f.chart.Axes.SetRanges(f.scene.MinX, f.scene.MaxX, 500, 500 + 1000, f.scene.MinZ, f.scene.MaxZ);
    ASSERT_NEAR(f.chart.Axes.ToGL(0, 500, 0).z(), back, 0.01f);
    const QRgb wall = f.chart.BackWall.rgb();
    for (const auto &[rotation, elevation] : {std::pair{330.0, 340.0}, {15.0, 300.0}, {345.0, 355.0}}) {
        f.chart.Camera.Rotation = rotation;
        f.chart.Camera.Elevation = elevation;
        const QImage frame = f.gl.Render(f.chart, 400, 300);
        ASSERT_FALSE(frame.isNull());
        const QMatrix4x4 mvp = f.chart.Mvp(400, 300);
        const auto corner = [&](double x, double z) {
            return ProjectToWindow(mvp, f.chart.Axes.ToGL(x, 500, z), 400, 300).toPointF();
        };
        QPolygonF section({corner(0, 0), corner(1000, 0), corner(1000, 500), corner(0, 500)});
        // The inside of the section, a tenth in from its edges.
        const QPointF centre = (section[0] + section[1] + section[2] + section[3]) / 4;
        for (QPointF &p : section)
            p = centre + 0.9 * (p - centre);
        int inside = 0, wallPixels = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x) {
                if (!section.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill))
                    continue;
                ++inside;
                const QRgb px = frame.pixel(x, y);
                wallPixels += std::abs(qRed(px) - qRed(wall)) < 12 &&
                              std::abs(qGreen(px) - qGreen(wall)) < 12 &&
                              std::abs(qBlue(px) - qBlue(wall)) < 12;
            }
        EXPECT_GT(inside, 1000) << rotation;
        EXPECT_EQ(wallPixels, 0) << rotation << " of " << inside;
    }
}

// Nothing of the box covers the fence, however it is turned: the back wall stands beyond the box
// from the camera, and the axes' lines, ticks, labels and titles keep to the edges of its outline,
// so the fence's inside shows neither the wall's colour nor the axes' grey and black. The frames
// checked are the viewer's rendered frames, which the video records.
TEST(Fence3dRender, NothingOfTheBoxCoversTheFenceAtAnyRotation)
{
    Fixture probe;
    REQUIRE_GL(probe);
    FenceViewer w;
    ShowOneLine(w);
    Plot3dRenderer &r = w.FenceView->Renderer;
    const QRgb wall = r.BackWall.rgb();
    for (double elevation : {340.0, 300.0})
        for (double rotation : {0.0, 30.0, 150.0, 180.0, 210.0, 240.0, 330.0}) {
            r.Camera.Rotation = rotation;
            r.Camera.Elevation = elevation;
            const QImage frame = w.RenderFrame(500, 400);
            ASSERT_FALSE(frame.isNull());
            const QMatrix4x4 mvp = r.Mvp(500, 400);
            const auto at = [&](double x, double z) {
                return ProjectToWindow(mvp, r.Axes.ToGL(x, 500, z), 500, 400).toPointF();
            };
            int wallPixels = 0;
            for (double x = 100; x <= 900; x += 200)
                for (double z = 50; z <= 450; z += 100) {
                    const QRgb px = frame.pixel(at(x, z).toPoint());
                    wallPixels += std::abs(qRed(px) - qRed(wall)) < 12 && std::abs(qGreen(px) - qGreen(wall)) < 12 &&
                                  std::abs(qBlue(px) - qBlue(wall)) < 12;
                }
            EXPECT_EQ(wallPixels, 0) << "rotation " << rotation << " elevation " << elevation;
            // The section's inside, a tenth in from its edges: its colour is no grey (the palette's
            // colour under a white light keeps its hue).
            QPolygonF section({at(0, 0), at(1000, 0), at(1000, 500), at(0, 500)});
            const QPointF centre = (section[0] + section[1] + section[2] + section[3]) / 4;
            for (QPointF &p : section)
                p = centre + 0.9 * (p - centre);
            int inside = 0, axisPixels = 0;
            for (int y = 0; y < frame.height(); ++y)
                for (int x = 0; x < frame.width(); ++x)
                    if (section.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                        ++inside;
                        const QRgb px = frame.pixel(x, y);
                        const int hi = std::max({qRed(px), qGreen(px), qBlue(px)});
                        axisPixels += hi - std::min({qRed(px), qGreen(px), qBlue(px)}) < 16 && hi < 170;
                    }
            EXPECT_GT(inside, 400) << "rotation " << rotation << " elevation " << elevation;
            EXPECT_EQ(axisPixels, 0) << "rotation " << rotation << " elevation " << elevation << " of "
                                     << inside;
            if (rotation == 240 && elevation == 340)
                SaveTestFigure(frame, QStringLiteral("fence-turned-240.png"));
        }
}

// However the box is turned, its axes keep to the edges of its outline facing the viewer: no
// tick label or title lies on the floor or on the fence standing in the box (two crossing
// lines through its middle, so one is seen face on while the other axis is seen end on), and
// all stay in the drawing area. Frames for the video and for print lay their overlay out here.
TEST(Fence3dView, LabelsAndTitlesStayOffTheFloorAndFenceAtEveryTurn)
{
    FenceViewer w;
    w.Scene.Lines.push_back(uniformLine({{0, 500}, {1000, 500}}, 30));
    w.Scene.Lines.push_back(uniformLine({{500, 0}, {500, 1000}}, 80));
    for (int i : {1, 2}) {
        PrepareLineData(w.Scene, i);
        BuildLineGeometry(w.Scene, i);
    }
    w.LinesChanged();
    Plot3dRenderer &r = w.FenceView->Renderer;
    const float B = float(r.Axes.BottomLength()), H = float(r.Axes.LeftLength()),
                D = float(r.Axes.DepthLength());
    for (const QSize size : {QSize(700, 500), QSize(420, 640)})
        for (double elevation : {360.0, 340.0, 310.0, 285.0})
            for (int rotation = 0; rotation < 360; rotation += 5) {
                r.Camera.Rotation = rotation;
                r.Camera.Elevation = elevation;
                const int W = size.width(), Hp = size.height();
                const QMatrix4x4 mvp = r.Mvp(W, Hp);
                const auto gl = [&](float x, float y, float z) {
                    return ProjectToWindow(mvp, {x, y, z}, W, Hp).toPointF();
                };
                const auto plan = [&](double x, double y, double z) {
                    return ProjectToWindow(mvp, r.Axes.ToGL(x, y, z), W, Hp).toPointF();
                };
                const std::pair<const char *, QPolygonF> pictured[] = {
                    {"floor", QPolygonF({gl(0, -H, 0), gl(B, -H, 0), gl(B, -H, -D), gl(0, -H, -D)})},
                    {"east-west line", QPolygonF({plan(0, 500, 0), plan(1000, 500, 0), plan(1000, 500, 500),
                                                  plan(0, 500, 500)})},
                    {"north-south line", QPolygonF({plan(500, 0, 0), plan(500, 1000, 0), plan(500, 1000, 500),
                                                    plan(500, 0, 500)})}};
                for (const Plot3dText &t : r.OverlayTexts(W, Hp)) {
                    const auto where = [&] {
                        return QStringLiteral("%1x%2 rotation %3 elevation %4: %5")
                            .arg(W)
                            .arg(Hp)
                            .arg(rotation)
                            .arg(elevation)
                            .arg(t.Text)
                            .toStdString();
                    };
                    EXPECT_TRUE(QRectF(0, 0, W, Hp).contains(t.Rect)) << where();
                    for (const auto &[name, outline] : pictured)
                        EXPECT_FALSE(outline.intersects(QPolygonF(t.Rect))) << where() << " on the " << name;
                }
            }
}
