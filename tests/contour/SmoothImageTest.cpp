// The contour smooth image: palette coordinates and the triangle scene without OpenGL, then
// the off-screen rendering (needs an OpenGL context: Xvfb with the xcb platform).
#include "contour/ContourSmooth.h"
#include "contour/PseudoSection2d.h"
#include "platform/ColorInt.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <cmath>
#include <cstdlib>
#include <set>

using namespace qelt;

namespace
{

bool glRequired()
{
    const char *ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

// An L-shaped section: values rise from left (1) to right (100); the lower right is empty,
// so the trimming hides the triangles the hull spans across it.
void feed(PseudoSection2d &s, bool logScale)
{
    PseudoSectionModel &m = s.model();
    m.VertexCount = 1;
    m.TrimMode = 0;
    m.LogScale = logScale;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j) {
            if (i > 10 && j > 8)
                continue;
            m.AddVertex(false, 10.0 * i, 10.0 * j, std::pow(10.0, 2.0 * i / 20.0));
        }
    s.BuildSection(true);
    s.UpdateLevels();
    s.UpdatePicture();
}

QImage renderChart(PseudoSection2d &s)
{
    QImage img(s.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    s.chart().render(p, s.rect());
    return img;
}

} // namespace

TEST(ContourSmooth, ScaleFractionClampsAndFollowsTheScale)
{
    struct Case {
        double value, lo, hi;
        bool log;
        double f;
    } cases[] = {
        {5, 0, 10, false, 0.5},   {-3, 0, 10, false, 0.01}, {0, 0, 10, false, 0.01},
        {10, 0, 10, false, 0.99}, {50, 0, 10, false, 0.99}, {10, 1, 100, true, 0.5},
        {0, 1, 100, true, 0.01},  {-5, 1, 100, true, 0.01}, {1000, 1, 100, true, 0.99},
        {5, 5, 5, false, 0.01}, // an empty range gives no NaN
    };
    for (const Case &c : cases)
        EXPECT_NEAR(ScaleFraction(c.value, c.lo, c.hi, c.log), c.f, 1e-12) << c.value;
}

TEST(ContourSmooth, SceneHoldsTheVisibleTrianglesOnly)
{
    PseudoSection2d s;
    s.resize(500, 400);
    renderChart(s);
    feed(s, false);
    const PseudoSectionModel &m = s.model();
    int visible = 0, hidden = 0;
    for (int t = 1; t <= m.TriangleCount; ++t)
        (m.Triangles[std::size_t(t)].Hidden ? hidden : visible)++;
    ASSERT_GT(hidden, 0);
    const SmoothScene scene = ContourSmoothScene(
        m, [](double x) { return x; }, [](double z) { return 2 * z; });
    ASSERT_EQ(int(scene.triangles.size()), visible);
    for (const auto &t : scene.triangles)
        for (const SmoothVertex &v : t) {
            EXPECT_GE(v.tex, 0.01);
            EXPECT_LE(v.tex, 0.99);
            EXPECT_FALSE(v.column > 100 && v.row > 2 * 80) << "a corner in the empty quarter";
        }
}

TEST(ContourSmooth, RendersShadingUnderTheIsolinesAndFollowsResizes)
{
    PseudoSection2d s;
    s.resize(640, 420);
    s.GridPointSeries->active = false;
    s.ColorBarTitle = QStringLiteral("<font name=arial>Ohm.m");
    renderChart(s);
    feed(s, true);
    renderChart(s);
    s.PopupMenuClick(1);
    if (!s.HasGLContext()) {
        EXPECT_FALSE(s.model().SmoothMode); // without OpenGL the section stays in bands
        if (glRequired())
            FAIL() << "no OpenGL context on platform " << QGuiApplication::platformName().toStdString();
        GTEST_SKIP() << "no OpenGL context here (run under Xvfb with QT_QPA_PLATFORM=xcb)";
    }
    ASSERT_TRUE(s.model().SmoothMode);
    const PixelRect &r = s.ImageTool->PictureRect;
    const QImage &b = s.SmoothBitmap;
    ASSERT_EQ(b.width(), std::abs(r.right - r.left));
    ASSERT_EQ(b.height(), std::abs(r.bottom - r.top));
    const arofintM &table = s.model().BandPalette.ColorTable;
    ASSERT_EQ(table.size(), 1024u);

    // Values at and beyond the range ends sample the palette at 1 % and 99 %.
    const auto index = [&](int x, int y) {
        const std::int32_t c = colorToInt(b.pixelColor(x, y));
        const auto it = std::find(table.begin(), table.end(), c);
        return it == table.end() ? -1 : int(it - table.begin());
    };
    EXPECT_NEAR(index(0, b.height() / 2), 0.01 * 1024, 2.5);
    EXPECT_NEAR(index(b.width() - 1, b.height() / 5), 0.99 * 1024,
                2.5); // neighbouring table entries may share a colour
    // The empty quarter (hidden triangles) keeps the transparent colour.
    EXPECT_EQ(b.pixelColor(int(0.9 * b.width()), int(0.9 * b.height())), QColor(255, 255, 254));
    // Along a row, colours change smoothly: many distinct colours, not 16 bands.
    std::set<std::int32_t> distinct;
    for (int x = 0; x < b.width(); ++x)
        distinct.insert(colorToInt(b.pixelColor(x, b.height() / 4)));
    EXPECT_GT(distinct.size(), 60u);

    QImage chart = renderChart(s);
    SaveTestFigure(chart, QStringLiteral("contour-smooth.png"));

    // A resize renders at the new size instead of stretching.
    const int oldWidth = b.width();
    s.resize(900, 600);
    chart = renderChart(s);
    EXPECT_EQ(s.SmoothBitmap.width(),
              std::abs(s.ImageTool->PictureRect.right - s.ImageTool->PictureRect.left));
    EXPECT_GT(s.SmoothBitmap.width(), oldWidth + 100);

    // Switching off keeps the context and shows the bands again.
    s.PopupMenuClick(1);
    EXPECT_FALSE(s.model().SmoothMode);
    EXPECT_TRUE(s.HasGLContext());
    EXPECT_TRUE(s.ImageTool->isRecording());
}

TEST(ContourSmooth, SmoothModeFromASettingsLine)
{
    PseudoSection2d a, b;
    for (PseudoSection2d *s : {&a, &b}) {
        s->resize(500, 400);
        renderChart(*s);
        feed(*s, false);
    }
    a.model().SmoothMode = true;
    ASSERT_TRUE(b.TextToSettings(a.SettingsToText()));
    ASSERT_TRUE(b.model().SmoothMode);
    b.UpdatePicture();
    if (b.HasGLContext()) {
        EXPECT_TRUE(b.model().SmoothMode);
        EXPECT_FALSE(b.ImageTool->isRecording());
        EXPECT_FALSE(b.SmoothBitmap.isNull());
    } else {
        // No OpenGL here: the section is drawn in bands rather than left without them.
        EXPECT_FALSE(b.model().SmoothMode);
        EXPECT_TRUE(b.ImageTool->isRecording());
        const QImage img = renderChart(b);
        const std::int32_t lowest = b.model().BandColors.front();
        int hits = 0;
        for (int y = 0; y < img.height(); y += 4)
            for (int x = 0; x < img.width(); x += 4)
                hits += colorToInt(img.pixelColor(x, y)) == lowest ? 1 : 0;
        EXPECT_GT(hits, 20);
    }
}
