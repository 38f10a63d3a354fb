/*
 * Tests the picture tool, which draws an image into the rectangle between the two points of a
 * bound series, by rendering a real chart into an image and sampling pixels. The fixture fixes
 * both axes at 0..10 and gives the tool a picture whose upper half is red and lower half blue, so
 * a sampled colour shows how the picture was oriented. PictureRect and the conversion methods only
 * hold real values after render() has laid the chart out. The tests also cover fallback to the
 * whole axis range, rotation, fixed extents, events, mouse hits, cached recordings and
 * transparency.
 */
#include "chart/PictureTool.h"
#include "chart/Chart.h"

#include <QImage>
#include <QPicture>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// A chart 0..10 by 0..10 with a picture tool bound to a two-point series.
struct PictureFixture {
    Chart chart;
    PointSeries *extent;
    PictureTool *tool;
    QImage img{400, 300, QImage::Format_RGB32};

    // The default points (0, 0) and (10, 5) span x 0..10 and y 0..5.
    explicit PictureFixture(std::vector<std::pair<double, double>> pts = {{0, 0}, {10, 5}})
    {
        chart.legend.visible = false;
        for (AxisKind k : {AxisKind::Left, AxisKind::Bottom}) {
            AxisScale &s = chart.axis(k).scale;
            // With all automatic scaling off, the axes stay at 0..10 whatever the data, so x() and
            // y() give the same pixels after every render.
            s.Automatic = s.AutomaticMinimum = s.AutomaticMaximum = false;
            s.Minimum = 0;
            s.Maximum = 10;
        }
        extent = chart.addSeries(std::make_unique<PointSeries>());
        // With no ordering, the points stay in the order they were added, and the swapped case
        // depends on the first point staying first.
        extent->order = ValueOrder::None;
        // The pointer is hidden so that series marks do not cover the sampled pixels.
        extent->pointer.visible = false;
        for (auto [x, y] : pts)
            extent->addXY(x, y);
        tool = chart.addTool(std::make_unique<PictureTool>(chart));
        tool->series = extent;
        // The picture is 20 by 10 pixels: rows 0 to 4 red, rows 5 to 9 blue.
        QImage pic(20, 10, QImage::Format_RGB32);
        pic.fill(Qt::blue);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 20; ++x)
                pic.setPixelColor(x, y, Qt::red); // upper half red
        tool->setImage(pic);
    }
    void render()
    {
        // The painter is ended when render returns, so the image can be read afterwards.
        QPainter p(&img);
        chart.render(p, img.rect());
    }
    // These read the axis scales as the last render left them, so they are only meaningful after
    // render().
    int x(double v) const { return chart.bottomAxis().scale.valueToPixel(v); }
    int y(double v) const { return chart.leftAxis().scale.valueToPixel(v); }
};

} // namespace

TEST(PictureTool, BoundRectangleMirroringAndFallback)
{
    PictureFixture f;
    f.render();
    // The screen y grows downward, so the top edge comes from the value 5 and the bottom edge from
    // 0.
    EXPECT_EQ(f.tool->PictureRect, (PixelRect{f.x(0), f.y(5), f.x(10), f.y(0)}));
    // The picture's upper half is red, its lower half blue.
    EXPECT_EQ(f.img.pixelColor(f.x(5), f.y(4)), QColor(Qt::red));
    EXPECT_EQ(f.img.pixelColor(f.x(5), f.y(1)), QColor(Qt::blue));

    PictureFixture swapped({{10, 5}, {0, 0}});
    swapped.render();
    // The rectangle follows the point order: its left comes from the first point's x of 10, so
    // left and right swap, and top and bottom swap too.
    EXPECT_EQ(swapped.tool->PictureRect,
              (PixelRect{swapped.x(10), swapped.y(0), swapped.x(0), swapped.y(5)}));
    // With the corners swapped, the picture is mirrored, and blue shows where red was.
    EXPECT_EQ(swapped.img.pixelColor(swapped.x(5), swapped.y(4)), QColor(Qt::blue));

    PictureFixture flipped;
    flipped.tool->flipVertical = true;
    flipped.render();
    EXPECT_EQ(flipped.img.pixelColor(flipped.x(5), flipped.y(4)), QColor(Qt::blue));

    // Three points or none do not mark a rectangle, so the tool falls back to the whole 0..10 by
    // 0..10 plot.
    for (auto pts : {std::vector<std::pair<double, double>>{{0, 0}, {1, 1}, {2, 2}},
                     std::vector<std::pair<double, double>>{}}) {
        PictureFixture whole(pts);
        whole.render();
        EXPECT_EQ(whole.tool->PictureRect, (PixelRect{whole.x(0), whole.y(10), whole.x(10), whole.y(0)}));
    }
}

TEST(PictureTool, FixedExtentsAndResizeEvents)
{
    PictureFixture f;
    int rectChanged = 0, resized = 0, afterResized = 0, drawn = 0;
    f.tool->OnPictureRectChanged = [&](PictureTool &) { ++rectChanged; };
    f.tool->OnPictureResized = [&](PictureTool &) { ++resized; };
    f.tool->OnAfterDrawResized = [&](PictureTool &) { ++afterResized; };
    f.tool->OnPictureDrawn = [&](PictureTool &) { ++drawn; };
    // The first render fires the rectangle, resize and after-draw-resize events once each.
    f.render();
    EXPECT_EQ(rectChanged, 1);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(afterResized, 1);
    // A pan moves the rectangle without changing its size.
    f.chart.pan({7, 5});
    f.render();
    EXPECT_EQ(rectChanged, 1);
    EXPECT_EQ(afterResized, 1);
    EXPECT_EQ(drawn, 2);

    f.tool->FixedVertical = true;
    f.tool->FixedTop = 10;
    f.tool->FixedBottom = 40;
    // Two zooms of different sizes must both leave the fixed top at 10 and the fixed bottom at 40
    // pixels.
    for (QRect zoom : {QRect(60, 40, 200, 150), QRect(80, 60, 50, 50)}) {
        f.chart.zoomRect(zoom);
        f.render();
        EXPECT_EQ(f.tool->PictureRect.top, 10);
        EXPECT_EQ(f.tool->PictureRect.bottom, 40);
    }
}

TEST(PictureTool, MouseInsideOnly)
{
    PictureFixture f;
    f.render();
    std::vector<std::string> calls;
    f.tool->OnPicturePress = [&](PictureTool &, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        calls.push_back("press");
    };
    f.tool->OnPictureMove = [&](PictureTool &, Qt::MouseButton, Qt::KeyboardModifiers, int, int) {
        calls.push_back("move");
    };
    f.tool->OnPictureRelease = [&](PictureTool &) { calls.push_back("release"); };
    const PixelRect r = f.tool->PictureRect;
    const QPoint inside((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    f.chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, inside);
    f.chart.mouseEvent(MouseKind::Move, Qt::NoButton, {}, inside);
    f.chart.mouseEvent(MouseKind::Up, Qt::LeftButton, {}, inside);
    // A press, move and release at the centre reach the three callbacks in that order.
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "move", "release"}));
    calls.clear();
    // The left edge, the top edge and the bottom-right corner count as outside, so none of these
    // presses calls back.
    for (QPoint edge : {QPoint(r.left, inside.y()), QPoint(inside.x(), r.top), QPoint(r.right, r.bottom)})
        f.chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, edge);
    EXPECT_TRUE(calls.empty());
}

TEST(PictureTool, ValueColumnRowConversions)
{
    PictureFixture f;
    f.render();
    const PixelRect r = f.tool->PictureRect;
    EXPECT_DOUBLE_EQ(f.tool->XValueToColumn(0), 0);
    EXPECT_DOUBLE_EQ(f.tool->YValueToRow(0), 0);
    // Rows count up from the value-0 edge, so the value 5 is the full height of the rectangle in
    // pixels.
    EXPECT_DOUBLE_EQ(f.tool->YValueToRow(5), r.bottom - r.top);
    const AxisScale &bs = f.chart.bottomAxis().scale;
    // The tool's value for a pixel matches the axis scale's own conversion. The 0.02 tolerance
    // against the exact value allows for whole-pixel rounding.
    EXPECT_NEAR(f.tool->PixelToXValue(f.x(7)), bs.PosToValue(f.x(7)), 1e-12);
    EXPECT_NEAR(f.tool->PixelToXValue(f.x(7)), 7, 0.02);
    EXPECT_NEAR(f.tool->PixelToYValue(f.y(3)), 3, 0.02);

    // Inverting both axes moves the rectangle's corners, so width and height are compared as
    // absolute values.
    f.chart.bottomAxis().scale.Inverted = true;
    f.chart.leftAxis().scale.Inverted = true;
    f.render();
    const PixelRect ri = f.tool->PictureRect;
    // The picture is mirrored with the axis, so columns still count from the minimum's edge.
    EXPECT_DOUBLE_EQ(f.tool->XValueToColumn(0), 0);
    EXPECT_DOUBLE_EQ(f.tool->XValueToColumn(10), std::abs(ri.right - ri.left));
    EXPECT_DOUBLE_EQ(f.tool->YValueToRow(0), 0);
    EXPECT_DOUBLE_EQ(f.tool->YValueToRow(5), std::abs(ri.bottom - ri.top));

    // A tool with no series that was never rendered returns 0 from its conversions.
    PictureTool unbound(f.chart);
    EXPECT_EQ(unbound.XValueToColumn(3), 0);
    EXPECT_EQ(unbound.PixelToYValue(100), 0);
}

// 90 degrees: the picture's upward side follows the screen direction of A->C (to the right).
TEST(PictureTool, RotationTurnsThePicture)
{
    // The points (5, 0) and (6, 5) make a narrow, tall rectangle whose direction from A to C
    // points up the screen before the turn.
    PictureFixture f({{5, 0}, {6, 5}});
    f.tool->RotationAngle = 90;
    f.render();
    const PixelRect r = f.tool->PictureRect;
    // The scan row is chosen to cross the turned picture.
    const int row = r.top - std::abs(r.left - r.right) / 2 + 10; // the middle of the picture's width
    // -1 and 100000 mean the colour was not found; the two asserts make sure both colours were
    // seen before their order is compared.
    int maxBlue = -1, minRed = 100000;
    for (int x = 0; x < f.img.width(); ++x) {
        const QColor c = f.img.pixelColor(x, row);
        if (c == QColor(Qt::blue))
            maxBlue = std::max(maxBlue, x);
        if (c == QColor(Qt::red))
            minRed = std::min(minRed, x);
    }
    ASSERT_GE(maxBlue, 0);
    ASSERT_LT(minRed, 100000);
    // Every blue pixel lies left of every red one, so the red top of the picture now faces right.
    EXPECT_LT(maxBlue, minRed);

    // Without a bound series of two points the picture is drawn unrotated.
    PictureFixture loose({{0, 0}, {1, 1}, {2, 2}});
    loose.tool->RotationAngle = 90;
    loose.render();
    // Unrotated over the whole plot, the value 9 is in the picture's upper, red part.
    EXPECT_EQ(loose.img.pixelColor(loose.x(5), loose.y(9)), QColor(Qt::red));
}

TEST(PictureTool, CachedRecordingKeepsTransparentColourAndBlending)
{
    PictureFixture f;
    QPicture rec;
    {
        QPainter p(&rec);
        // The whole recording is filled with the transparent colour first, then its left half is
        // painted green.
        p.fillRect(QRect(0, 0, 100, 100), QColor::fromRgb(PictureTransparentColor));
        p.fillRect(QRect(0, 0, 50, 100), Qt::green);
    }
    f.tool->setRecording(rec);
    f.tool->CacheMetafile = true;
    f.chart.backWallColor = 0x808080;
    f.render();
    // With caching on, the recording is drawn into WorkBitmap at the rectangle's absolute pixel
    // size.
    EXPECT_EQ(f.tool->WorkBitmap.size(),
              QSize(std::abs(f.tool->PictureRect.width()), std::abs(f.tool->PictureRect.height())));
    EXPECT_EQ(f.img.pixelColor(f.x(2), f.y(2)), QColor(Qt::green));
    EXPECT_EQ(f.img.pixelColor(f.x(8), f.y(2)), colorFromInt(0x808080)); // transparent part shows the wall

    f.tool->PictureTransparency = 50;
    f.render();
    const QColor blended = f.img.pixelColor(f.x(2), f.y(2));
    // At 50 percent the green mixes evenly with the 0x808080 wall: red (0 + 128) / 2 = 64, green
    // (255 + 128) / 2 = 191.
    EXPECT_NEAR(blended.red(), 64, 3); // half of the grey wall
    EXPECT_NEAR(blended.green(), 191, 3);
}

// Section pictures mark their empty parts with RGB (255, 255, 254): the chart shows through.
TEST(PictureTool, BitmapTransparentColourShowsTheChart)
{
    PictureFixture f;
    // The image is edited in place through this reference, and pictureChanged() is called
    // afterwards so the tool takes up the edit.
    QImage &pic = f.tool->imageRef();
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 10; x < pic.width(); ++x)
            pic.setPixel(x, y, PictureTransparentColor);
    f.tool->pictureChanged();
    f.chart.backWallColor = 0x808080;
    f.render();
    // Columns 0 to 9 stay drawn, so the left side shows the red upper half, while the transparent
    // right side shows the wall.
    EXPECT_EQ(f.img.pixelColor(f.x(2), f.y(4)), QColor(Qt::red));
    EXPECT_EQ(f.img.pixelColor(f.x(8), f.y(4)), colorFromInt(0x808080));
}

// A picture made at the rectangle's own size is drawn pixel for pixel: no column or row is
// doubled by the stretch (the right and bottom edges of the rectangle are exclusive).
TEST(PictureTool, PictureOfTheRectangleSizeMapsPixelForPixel)
{
    PictureFixture f;
    f.render(); // lays out the rectangle
    const PixelRect r = f.tool->PictureRect;
    const int w = std::abs(r.right - r.left), h = std::abs(r.bottom - r.top);
    // Each pixel's colour depends on whether x + y is even. A doubled column or row would flip
    // that pattern from there on and show up as mismatches.
    QImage stripes(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            stripes.setPixelColor(x, y, ((x + y) % 2) ? Qt::black : Qt::green);
    f.tool->setImage(stripes);
    f.img.fill(Qt::white);
    f.render();
    const int left = std::min(r.left, r.right), top = std::min(r.top, r.bottom);
    int mismatches = 0;
    // The outermost row and column on each side are left out of the comparison.
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            mismatches += f.img.pixelColor(left + x, top + y) != stripes.pixelColor(x, y);
    EXPECT_EQ(mismatches, 0);
}
