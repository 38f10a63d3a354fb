// Drawing boreholes: limits, curves, column pictures, the layer hint and the input checks.
#include "geology/BoreholeDrawing.h"

#include "platform/ColorInt.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <cmath>

using namespace geology;

namespace
{
// Builds a kind-0 log curve at a chart position, with its data index, norming mode and value
// limits.
carotagedata logAt(double position, int dataIndex, int norming, double lo, double hi)
{
    carotagedata b;
    b.Kind = 0;
    b.Position = position;
    b.DataIndex = dataIndex;
    b.Norming = norming;
    b.ValueMin = lo;
    b.ValueMax = hi;
    return b;
}
// A lithology column in the point form: bottoms 10, 20, 30 with the given patterns.
carotagedata column(std::array<int, 3> patterns)
{
    carotagedata b;
    b.Kind = 2;
    // Points come in top and bottom pairs for each layer (0 to 10, 10 to 20, 20 to 30), so
    // colours, patterns and texts are also stored twice per layer.
    b.Points = {{0, 0}, {10, 0}, {10, 0}, {20, 0}, {20, 0}, {30, 0}};
    b.LayerBottoms = {10, 20, 30};
    const std::int32_t colours[3] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (int k = 0; k < 3; ++k) {
        b.LayerColors.insert(b.LayerColors.end(), 2, colours[k]);
        b.LayerPatterns.insert(b.LayerPatterns.end(), 2, patterns[k]);
    }
    b.LayerTexts = {"soil", "soil", "sand", "sand", "clay", "clay"};
    return b;
}
// A boundary line is found by checking that every pixel of the row is black, leaving out the first
// and last columns.
bool rowIsBlack(const QImage &img, int row)
{
    for (int x = 1; x + 1 < img.width(); ++x)
        if (img.pixelColor(x, row) != Qt::black)
            return false;
    return true;
}
} // namespace

TEST(BoreholeDrawing, CommonAndOwnLimits)
{
    const arcar list = {logAt(100, 1, 0, 1, 5), logAt(200, 1, 0, -2, 3), logAt(300, 1, 2, 10, 20)};
    double lo, hi;
    // In the view 0 to 250, the norming-0 logs at 100 and 200 share limits: the lowest minimum is
    // -2 and the highest maximum is 5; the log at 300 lies outside the view.
    BoreholeLimits(list, 0, 0, 250, lo, hi);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 5);
    BoreholeLimits(list, 0, 0, 150, lo, hi); // the other one left the view
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
    // Norming 2 gives the log at 300 its own limits of 10 to 20.
    BoreholeLimits(list, 2, 0, 400, lo, hi); // norming 2: own limits
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 20);
}

TEST(BoreholeDrawing, CurvesVerticalAndTurned)
{
    carotagedata b = logAt(100, 0, 0, 0, 10);
    b.ColumnLeft = 90;
    b.ColumnRight = 110;
    b.WorkPoints = {{0, 0}, {10, 5}, {20, 10}};
    // With limits 0 to 10 on the column from 90 to 110, value 5 maps to 100, the middle; depth 20
    // plus the offset 3 gives 23.
    arofcomplexM pts = BoreholeCurvePoints(b, 0, 10, 3);
    ASSERT_EQ(pts.size(), 3u);
    EXPECT_DOUBLE_EQ(pts[1].re, 100);
    EXPECT_DOUBLE_EQ(pts[2].im, 23);
    // A missing angle is drawn like a vertical hole: three points and no outline.
    b.Angle = NoValue;
    EXPECT_EQ(BoreholeCurvePoints(b, 0, 10, 3).size(), 3u);
    // A turned hole adds axis points to close the outline: the three curve points, the axis at the
    // last and first depths, then the start again.
    b.Angle = 30;
    pts = BoreholeCurvePoints(b, 0, 10, 3);
    ASSERT_EQ(pts.size(), 6u);
    // The middle point lies on the axis, turned by 30 degrees about the head.
    EXPECT_NEAR(pts[1].re, 100 - 10 * std::sin(M_PI / 6), 1e-9);
    // Since sin 30° is 0.5, the point at depth 10 lands 5 left of 100 and 8.66 below the head
    // depth 3.
    EXPECT_NEAR(pts[1].im, 3 + 10 * std::cos(M_PI / 6), 1e-9);
    EXPECT_NEAR(pts[3].re, 100 - 20 * std::sin(M_PI / 6), 1e-9); // axis at the last depth
    EXPECT_NEAR(pts[4].im, 3, 1e-9);                             // axis at the first depth
    EXPECT_EQ(pts[5].re, pts[0].re);
}

TEST(BoreholeDrawing, LithologyRowsPatternsAndBoundaries)
{
    QImage img(20, 30, QImage::Format_RGB32);
    img.fill(Qt::white);
    const carotagedata b = column({3, 3, 5});
    // Each image row r stands for depth r + 0.5, so rows 0–9, 10–19 and 20–29 fall in the three
    // layers.
    PaintColumnRows(img, b, 0, 1, {}, [](int r) { return r + 0.5; });
    SaveTestFigure(img.scaled(80, 120), QStringLiteral("lithology-column.png"));
    EXPECT_FALSE(rowIsBlack(img, 10)); // same pattern: no boundary between layers 1 and 2
    EXPECT_TRUE(rowIsBlack(img, 20));  // pattern changes at the top of the third layer
    EXPECT_FALSE(rowIsBlack(img, 25));
    // Vertical hatch in the layer colour with white between.
    bool coloured = false, white = false;
    for (int x = 1; x < 19; ++x) {
        coloured |= img.pixelColor(x, 5) == qelt::colorFromInt(0x0000FF);
        white |= img.pixelColor(x, 5) == Qt::white;
    }
    EXPECT_TRUE(coloured && white);
    // Pattern 1 ("none") fills solid; pattern 8 is the first pattern picture.
    QImage solid(20, 30, QImage::Format_RGB32);
    solid.fill(Qt::white);
    PaintColumnRows(solid, column({1, 8, 1}), 0, 1, {}, [](int r) { return r + 0.5; });
    EXPECT_EQ(solid.pixelColor(10, 5), qelt::colorFromInt(0x0000FF));
    // Pattern 8 is an 8 by 8 picture, while pattern 4 uses Qt's built-in forward-diagonal hatch.
    EXPECT_EQ(PatternBrush(8, 0).texture().toImage().size(), QSize(8, 8));
    EXPECT_EQ(PatternBrush(4, 0).style(), Qt::FDiagPattern);
}

TEST(BoreholeDrawing, ValueColumnsColourByValue)
{
    carotagedata b;
    b.Kind = 3;
    b.LogValues = true;
    // The value is 100 from 0 to 10 and 1000 from 10 to 20; the log flag is set.
    b.Points = {{0, 100}, {10, 100}, {10, 1000}, {20, 1000}};
    arcar one{b};
    // PrepareLogCurves fills in the ValueMin and ValueMax used below.
    PrepareLogCurves(one);
    std::vector<double> seen;
    SectionColors colours;
    colours.valueToColor = [&](double v) {
        seen.push_back(v);
        return std::int32_t(0x00FF00);
    };
    QImage img(10, 20, QImage::Format_RGB32);
    PaintColumnRows(img, one[0], one[0].ValueMin, one[0].ValueMax, colours, [](int r) { return r + 0.5; });
    // The 20 rows give one colour call each, and the raw values 100 and 1000 are passed rather
    // than their logarithms.
    ASSERT_EQ(seen.size(), 20u);
    EXPECT_NEAR(seen[0], 100, 1e-9);
    EXPECT_NEAR(seen[19], 1000, 1e-9);
    // Kind 1: the section palette's table, high values at index 0.
    one[0].Kind = 1;
    colours.colorTable = {0x0000FF, 0x00FF00, 0xFF0000};
    colours.colorCount = 2;
    PaintColumnRows(img, one[0], one[0].ValueMin, one[0].ValueMax, colours, [](int r) { return r + 0.5; });
    // Row 3 holds the low value 100 and takes table index 2, which equals colorCount; row 15 holds
    // 1000 and takes index 0.
    EXPECT_EQ(img.pixelColor(5, 3), qelt::colorFromInt(0xFF0000));
    EXPECT_EQ(img.pixelColor(5, 15), qelt::colorFromInt(0x0000FF));
}

TEST(BoreholeDrawing, LayerHintAndInputs)
{
    carotagedata b = column({0, 0, 0});
    b.Points[3].re = b.Points[4].re = 12.5; // sand from 10 to 12.5
    // Depth 11 lies in sand, whose thickness is 12.5 - 10 = 2.5.
    const auto hint = LayerHintText(b, 11);
    ASSERT_TRUE(hint.has_value());
    EXPECT_EQ(*hint, "sand H = 2.5");
    EXPECT_FALSE(LayerHintText(b, 12).has_value()); // same layer again
    // The layer at depth 20 is a different one from the last hint, so a hint appears again.
    EXPECT_TRUE(LayerHintText(b, 20).has_value());

    // Widths 5 and 0.05 are accepted, and a comma works as the decimal mark; 10, 0.04 and text are
    // refused.
    EXPECT_EQ(ParseColumnWidth("5"), 5.0);
    EXPECT_EQ(ParseColumnWidth("0,05"), 0.05);
    EXPECT_FALSE(ParseColumnWidth("10").has_value());
    EXPECT_FALSE(ParseColumnWidth("0.04").has_value());
    EXPECT_FALSE(ParseColumnWidth("wide").has_value());
    // An unreadable shift gives 0 rather than no value.
    EXPECT_EQ(ParseBoreholeShift("x"), 0.0);
    EXPECT_EQ(ParseBoreholeShift("-12.5"), -12.5);
}

TEST(BoreholeDrawing, DrawsListOnAChart)
{
    qelt::Chart chart;
    chart.bottomAxis().SetRange(0, 1000);
    chart.leftAxis().scale.Inverted = true;
    chart.leftAxis().SetRange(0, 100);
    QImage img(600, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        chart.render(p, img.rect());
    }
    carotagedata log = logAt(300, 0, 0, 0, 0);
    log.Title = "BH1";
    log.Points = {{0, 10}, {20, 30}, {40, 20}, {60, 50}};
    log.WidthPercent = 2;
    carotagedata lith = column({0, 4, 6});
    lith.Position = 600;
    lith.Title = "BH2";
    lith.WidthPercent = 3;
    carotagedata far = column({0, 0, 0});
    far.Position = 2000; // out of view: untouched
    // A marker value shows whether the out-of-view column is left alone.
    far.ColumnLeft = -7;
    arcar list{log, lith, far};
    PrepareLogCurves(list);
    BoreholeDrawer drawer(chart);
    SectionColors colours;
    // The surface lies at depth x/100, so the log at 300 hangs from 3 and the column at 600 hangs
    // from 6.
    colours.surfaceDepth = [](double x) { return x / 100; };
    drawer.DrawBoreholeColumns(list, 0, 1000, colours);
    EXPECT_DOUBLE_EQ(list[0].ColumnRight - list[0].ColumnLeft, 40);
    EXPECT_DOUBLE_EQ(list[1].ColumnRight - list[1].ColumnLeft, 60);
    EXPECT_EQ(list[2].ColumnLeft, -7);
    ASSERT_EQ(drawer.objects[0].series->count(), 4);
    EXPECT_EQ(drawer.objects[0].series->pointLabel(0), "BH1");
    EXPECT_DOUBLE_EQ(drawer.objects[0].series->yValue(0), 3); // hangs from the surface
    // The column is 40 wide around 300, so its first point sits at 280.
    EXPECT_DOUBLE_EQ(drawer.objects[0].series->xValue(0), 280);
    ASSERT_NE(drawer.objects[1].tool, nullptr);
    EXPECT_TRUE(drawer.objects[1].tool->hasPicture());
    // The lithology column's bottom at 30, below the surface at 6, lands at 36.
    EXPECT_EQ(drawer.objects[1].series->yValue(1), 36);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        chart.render(p, img.rect());
    }
    SaveTestFigure(img, QStringLiteral("borehole-drawing.png"));
    // The column's first layer (solid blue) shows on the chart.
    const QPoint inside(int(std::lround(chart.bottomAxis().scale.ValueToPos(600))),
                        int(std::lround(chart.leftAxis().scale.ValueToPos(11))));
    EXPECT_EQ(img.pixelColor(inside), qelt::colorFromInt(0x0000FF));

    // The hint of the column under the mouse.
    QString shown;
    // The hint is looked up in this list, so it must be set before the mouse move.
    drawer.hintList = &list;
    drawer.OnLayerHint = [&](const QString &t, QPoint) { shown = t; };
    drawer.objects[1].tool->OnPictureMove(*drawer.objects[1].tool, Qt::NoButton, {}, inside.x(),
                                          int(std::lround(chart.leftAxis().scale.ValueToPos(22))));
    // Depth 22 minus the surface at 6 is 16, inside sand from 10 to 20, so the thickness shown is
    // 10.
    EXPECT_EQ(shown, "sand H = 10");
}
