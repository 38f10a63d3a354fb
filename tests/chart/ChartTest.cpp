/*
 * Exercises the chart core through its public calls: error gate geometry, auto extents,
 * logarithmic and LinLog axes, label text and title placement, the ruler, mouse cancelling, zoom
 * and pan in ChartView, point storage, pointer shapes, the legend, extreme data and equal scales.
 * RecordingCanvas keeps every string passed to textOut while still drawing it, renderChart paints
 * a chart into a fresh image, and SimpleChart builds one line series with the legend hidden.
 * Layout-dependent values such as chartRect, labelValues and valueToPixel are read only after
 * render, layout or a grab of the view.
 */
#include "chart/Chart.h"
#include "chart/ChartView.h"
#include "common/TextBoxes.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// Records plain text output of the chart instead of drawing it.
class RecordingCanvas : public ChartCanvas
{
  public:
    RecordingCanvas(QPainter &p, QRect r) : ChartCanvas(p, r) {}
    struct Piece {
        int x, y;
        QString text;
    };
    std::vector<Piece> pieces;
    // Forwards to the base after recording, so the chart is still drawn.
    void textOut(int x, int y, const QString &text) override
    {
        pieces.push_back({x, y, text});
        ChartCanvas::textOut(x, y, text);
    }
    // Compares whole strings, so has("0") does not match a piece reading "00" or "100".
    bool has(const QString &t) const
    {
        return std::any_of(pieces.begin(), pieces.end(), [&](const Piece &p) { return p.text == t; });
    }
};

QImage renderChart(Chart &chart, QSize size = {400, 300})
{
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    chart.render(p, img.rect());
    return img;
}

// A chart with one line series on the left and bottom axes.
struct SimpleChart {
    Chart chart;
    LineSeries *line;
    explicit SimpleChart(std::vector<std::pair<double, double>> pts = {{0, 0}, {10, 5}, {20, 2}})
    {
        line = chart.addSeries(std::make_unique<LineSeries>());
        for (auto [x, y] : pts)
            line->addXY(x, y);
        // Tests that need the legend set it visible again.
        chart.legend.visible = false;
    }
};

} // namespace

TEST(ErrorGates, ThreeSegmentsOnlyWhereBothListsDiffer)
{
    SimpleChart f({{1, 5}, {2, 6}, {3, 7}});
    LineSeries &s = *f.line;
    s.ErrorGates = true;
    // Rendering first lays out the scales that calcXPos and valueToPixel use.
    renderChart(f.chart);
    // Without lists, and with only the lower list, no gate is drawn.
    EXPECT_TRUE(s.errorGateLines(f.chart, 0).empty());
    s.ErrorValues = s.addValueList(QStringLiteral("StdError"));
    // The list was added after the points, so its values are replaced whole, one per point.
    s.ErrorValues->values = {4, 6, 6};
    EXPECT_TRUE(s.errorGateLines(f.chart, 0).empty());
    s.ErrorValuesUpper = s.addValueList(QStringLiteral("StdError"));
    s.ErrorValuesUpper->values = {6, 6, 8};

    const AxisScale &vs = f.chart.leftAxis().scale;
    const auto g = s.errorGateLines(f.chart, 0);
    // The bar runs from the lower to the upper value, then a cap at each end spans one pixel
    // either side of the point.
    ASSERT_EQ(g.size(), 3u);
    const int x = int(std::lround(s.calcXPos(f.chart, 0)));
    const int lo = vs.valueToPixel(4), hi = vs.valueToPixel(6);
    EXPECT_EQ(g[0], QLine(x, lo, x, hi));
    EXPECT_EQ(g[1], QLine(x - 1, lo, x + 1, lo));
    EXPECT_EQ(g[2], QLine(x - 1, hi, x + 1, hi));
    EXPECT_TRUE(s.errorGateLines(f.chart, 1).empty()); // equal values
    EXPECT_EQ(s.errorGateLines(f.chart, 2).size(), 3u);
    s.ErrorGates = false;
    // With ErrorGates off no lines come back, although both lists still differ at this point.
    EXPECT_TRUE(s.errorGateLines(f.chart, 2).empty());
    EXPECT_DOUBLE_EQ(s.ErrorValuesUpper->values[2], 8); // switching off keeps the values
}

TEST(ErrorGates, DrawnInThePointerPenOnALinLogAxis)
{
    Chart chart;
    chart.legend.visible = false;
    auto *s = chart.addSeries(std::make_unique<PointSeries>());
    // The pointer is hidden, so any green found must come from the gates, drawn in the pointer pen
    // colour.
    s->pointer.visible = false;
    s->pointer.pen.color = 0x00C000;
    s->ErrorGates = true;
    s->ErrorValues = s->addValueList(QStringLiteral("StdError"));
    s->ErrorValuesUpper = s->addValueList(QStringLiteral("StdError"));
    // Point 0 has a gate wholly below zero, point 1 one of zero length, and point 2 one that
    // crosses zero.
    s->addXY(1, -100, {}, ColorDefault, {-80, -10});
    s->addXY(2, 0, {}, ColorDefault, {0, 0});
    s->addXY(3, 100, {}, ColorDefault, {-5, 60});
    chart.leftAxis().setLogarithmic(true);
    AxisScale &bs = chart.bottomAxis().scale;
    // All three automatic flags are cleared so the fixed range 0 to 4 holds and the points at x 1,
    // 2 and 3 lie inside the plot.
    bs.Automatic = bs.AutomaticMinimum = bs.AutomaticMaximum = false;
    bs.Minimum = 0;
    bs.Maximum = 4;
    const QImage img = renderChart(chart);
    ASSERT_TRUE(chart.leftAxis().scale.isLinLog());
    const QColor green = colorFromInt(0x00C000);
    for (int i : {0, 2}) {
        const auto g = s->errorGateLines(chart, i);
        ASSERT_EQ(g.size(), 3u);
        // Samples the middle of the bar and the outer ends of both caps.
        EXPECT_EQ(img.pixelColor(g[0].x1(), (g[0].y1() + g[0].y2()) / 2), green);
        EXPECT_EQ(img.pixelColor(g[1].x1(), g[1].y1()), green);
        EXPECT_EQ(img.pixelColor(g[2].x2(), g[2].y2()), green);
    }
    const int x1 = int(std::lround(s->calcXPos(chart, 1))), y1 = int(std::lround(s->calcYPos(chart, 1)));
    // Point 1 has equal lower and upper values, so none of the seven pixels around it may be
    // green.
    for (int dy = -3; dy <= 3; ++dy)
        EXPECT_NE(img.pixelColor(x1, y1 + dy), green);
}

TEST(ChartExtents, ExcludedSeriesAndEmptyAxes)
{
    SimpleChart f({{0, 1}, {10, 3}});
    // This series spans -100..200 in x and -50..50 in y, well outside the line's 0..10 and 1..3.
    auto *outline = f.chart.addSeries(std::make_unique<PointSeries>());
    outline->addXY(-100, 50);
    outline->addXY(200, -50);
    outline->ExcludeFromAutoX = true;
    const Axis &bottom = f.chart.bottomAxis();
    const Axis &left = f.chart.leftAxis();
    // ExcludeFromAutoX keeps it out of both bottom extents, but its y of -50 still sets the left
    // minimum until ExcludeFromAutoY is set.
    EXPECT_EQ(f.chart.SeriesExtentForAxis(bottom, true, true), 0);
    EXPECT_EQ(f.chart.SeriesExtentForAxis(bottom, false, true), 10);
    EXPECT_EQ(f.chart.SeriesExtentForAxis(left, true, false), -50);
    outline->ExcludeFromAutoY = true;
    EXPECT_EQ(f.chart.SeriesExtentForAxis(left, true, false), 1);
    // The right axis carries no series, and its extent comes out as 0.
    EXPECT_EQ(f.chart.SeriesExtentForAxis(f.chart.rightAxis(), true, false), 0);
    renderChart(f.chart);
    // After rendering the automatic bottom range equals the extents 0 and 10.
    EXPECT_EQ(bottom.scale.cmin(), 0);
    EXPECT_EQ(bottom.scale.cmax(), 10);
}

TEST(AxisLogarithmic, SetterNotifiesAndRefusesDateTime)
{
    SimpleChart f({{1, -500}, {2, 2000}});
    Axis &left = f.chart.leftAxis();
    int calls = 0;
    // Counts calls to show that only a real change of the log flag notifies.
    left.OnScaleChanged = [&](Axis &) { ++calls; };
    left.FixedLogFormat = true;
    left.scale.RoundedLimits = true;
    left.setLogarithmic(true);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(left.scale.LinLogActive);
    // Data from -500 to 2000 on a log axis turns LinLog on, and RoundedLimits takes the minimum
    // out to -1000.
    EXPECT_DOUBLE_EQ(left.scale.cmin(), -1000);
    // FixedLogFormat makes setLogarithmic replace the label format.
    EXPECT_EQ(left.AxisValuesFormat, QStringLiteral("##0.###"));
    left.setLogarithmic(true);
    EXPECT_EQ(calls, 1);

    Axis &bottom = f.chart.bottomAxis();
    bottom.dateTime = true;
    // A DateTime axis throws AxisError with this exact message and stays linear.
    try {
        bottom.setLogarithmic(true);
        FAIL() << "no error";
    } catch (const AxisError &e) {
        EXPECT_STREQ(e.what(), "DateTime Axis cannot be Logarithmic");
    }
    EXPECT_FALSE(bottom.logarithmic());
}

TEST(AxisLabels, LinLogZeroRuleRaisedExponentsAndDisplayScale)
{
    SimpleChart f({{0, -500}, {10, 2000}});
    Axis &left = f.chart.leftAxis();
    left.scale.RoundedLimits = true;
    left.setLogarithmic(true);
    QImage img(500, 400, QImage::Format_RGB32);
    QPainter p(&img);
    RecordingCanvas canvas(p, img.rect());
    f.chart.render(canvas);
    // labelText gives the raw formatted text; only the drawn pieces show the zero label reduced to
    // a single 0.
    EXPECT_EQ(left.labelText(0), QStringLiteral("00e0"));
    EXPECT_TRUE(canvas.has(QStringLiteral("0")));
    EXPECT_FALSE(canvas.has(QStringLiteral("00")));
    EXPECT_TRUE(canvas.has(QStringLiteral("-10"))); // -1000 as -10 with a raised 3
    EXPECT_TRUE(canvas.has(QStringLiteral("3")));
    EXPECT_FALSE(canvas.has(QStringLiteral("10e3")));

    Axis &bottom = f.chart.bottomAxis();
    // DisplayScale and DisplayOffset change only the shown text: with scale -1, 50 is shown as
    // -50.
    bottom.scale.DisplayScale = -1;
    EXPECT_EQ(bottom.labelText(50), QStringLiteral("-50"));
    bottom.scale.DisplayScale = 2;
    bottom.scale.DisplayOffset = 1;
    // The offset is added before scaling: (4 + 1) * 2 = 10, where 4 * 2 + 1 would give 9.
    EXPECT_EQ(bottom.labelText(4), QStringLiteral("10"));
}

// An HTML title at the bottom-right corner keeps the last bottom label away.
TEST(AxisLabels, HtmlTitleCornerThinsBottomLabels)
{
    // Placement 3 drops the last label 100, placement 4 drops the first label 0, and placement 0
    // keeps both.
    for (int placement : {0, 3, 4}) {
        SCOPED_TRACE(placement);
        SimpleChart f({{0, 5}, {100, 6}});
        Axis &bottom = f.chart.bottomAxis();
        bottom.title = QStringLiteral("x, m");
        bottom.HtmlTitle = true;
        bottom.TitlePlacement = placement;
        QImage img(400, 300, QImage::Format_RGB32);
        QPainter p(&img);
        RecordingCanvas canvas(p, img.rect());
        f.chart.render(canvas);
        EXPECT_EQ(canvas.has(QStringLiteral("100")), placement != 3);
        EXPECT_EQ(canvas.has(QStringLiteral("0")), placement != 4);
    }
}

TEST(AxisTitles, CornerPlacementAndMirroring)
{
    SimpleChart f;
    Axis &left = f.chart.leftAxis();
    Axis &bottom = f.chart.bottomAxis();
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter p(&img);
    ChartCanvas canvas(p, img.rect());
    // layout is called without render, enough to set chartRect and the label positions that
    // htmlTitlePosition uses.
    f.chart.layout(canvas, img.rect());
    const QRect plot = f.chart.chartRect();
    const QSize t(30, 12);
    left.TitlePlacement = 1;
    // Placement 1 puts the title 30 pixels left of the labels and 24 above the plot, each clamped
    // to at least 1.
    EXPECT_EQ(left.htmlTitlePosition(canvas, t),
              QPoint(std::max(1, left.labelsPosition() - 30), std::max(1, plot.top() - 24)));
    left.TitlePlacement = 3;
    // Placement 3 puts it 4 pixels right of the plot with x clamped to 401 - 30 = 371, so a plot
    // ending at 380 gives 371; y is the bottom labels' position.
    EXPECT_EQ(left.htmlTitlePosition(canvas, t),
              QPoint(std::min(int(std::nearbyint(plot.right() + 4.0)), 401 - 30), bottom.labelsPosition()));
    // On the other side the bottom axis' 4 becomes 1, and 1 moves to 2 when the left axis has it.
    bottom.OtherSide = true;
    bottom.TitlePlacement = 4;
    left.TitlePlacement = 0;
    // Layout runs again because OtherSide moves the bottom axis.
    f.chart.layout(canvas, img.rect());
    const QPoint at1 = bottom.htmlTitlePosition(canvas, t);
    EXPECT_LE(at1.x(), f.chart.chartRect().left());
    left.TitlePlacement = 1;
    const QPoint at2 = bottom.htmlTitlePosition(canvas, t);
    EXPECT_GT(at2.x(), f.chart.chartRect().right() - 30);
}

// An axis title stays inside the chart and clear of every label: on equal scales, whose widening
// brings wider labels after the room was measured (a flat line, y 0..0, is shown as -400..400),
// and as an HTML title in the top-left corner of a chart without a top margin.
TEST(AxisTitles, InsideTheChartAndClearOfTheLabels)
{
    const struct {
        const char *what;
        bool equalScale, html;
        std::vector<std::pair<double, double>> points;
    } cases[] = {
        {"equal scale, flat line", true, false, {{0, 0}, {800, 0}}},
        {"HTML title over the top-left corner", false, true, {{0, 0}, {800, -200}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SimpleChart f(c.points);
        Axis &left = f.chart.leftAxis();
        left.title = c.html ? QStringLiteral("Elevation, m") : QStringLiteral("Y, m");
        left.HtmlTitle = c.html;
        // marginTop 1 leaves almost no room above the plot for the corner title in the HTML case.
        left.TitlePlacement = c.html ? 1 : 0;
        left.EqualScaleMode = f.chart.bottomAxis().EqualScaleMode = c.equalScale ? 1 : 0;
        f.chart.marginTop = 1;
        QImage img(500, 400, QImage::Format_RGB32);
        QPainter p(&img);
        TextBoxCanvas canvas(p, img.rect());
        f.chart.render(canvas);
        // titleProblem returns an empty string when the title fits; comparing as std::string
        // prints any problem text on failure.
        EXPECT_EQ(canvas.titleProblem(left.title, img.rect()).toStdString(), "");
    }
}

TEST(AxisRuler, AlternatesBlackAndWhite)
{
    SimpleChart f({{5, 0}, {100, 1}});
    Axis &bottom = f.chart.bottomAxis();
    bottom.DrawRuler = true;
    bottom.grid = false;
    const QImage img = renderChart(f.chart);
    const auto &labels = bottom.labelValues();
    ASSERT_GE(labels.size(), 3u);
    // Samples the ruler row at the axis position, midway between label pixels.
    const int y = bottom.position();
    const int a = bottom.scale.valueToPixel(labels[0]), b = bottom.scale.valueToPixel(labels[1]),
              c = bottom.scale.valueToPixel(labels[2]);
    // The stretch from the axis start to the first label is black, the next white, the next black
    // again.
    EXPECT_EQ(img.pixelColor((bottom.scale.startPos() + a) / 2, y), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor((a + b) / 2, y), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor((b + c) / 2, y), QColor(Qt::black));
}

TEST(ChartMouse, CancelFlagStopsBroadcastAndZoom)
{
    struct Tool : ChartTool {
        bool cancel = false;
        int calls = 0;
        void mouse(Chart &c, MouseKind, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) override
        {
            ++calls;
            if (cancel)
                c.cancelMouse = true;
        }
    };
    ChartView view;
    view.resize(400, 300);
    Chart &chart = view.chart();
    auto *s = chart.addSeries(std::make_unique<LineSeries>());
    s->addXY(0, 0);
    s->addXY(100, 50);
    auto *first = chart.addTool(std::make_unique<Tool>());
    auto *second = chart.addTool(std::make_unique<Tool>());
    first->cancel = true;
    // The cancelled event still reports handled, and the second tool never sees it.
    EXPECT_TRUE(chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, {5, 5}));
    EXPECT_EQ(second->calls, 0);
    // Cleared so only the OnMouseDown handler decides the flag below.
    first->cancel = false;

    // A handler that leaves the flag set has handled the click; one that clears it has not.
    bool handled = true;
    chart.OnMouseDown = [&](Chart &c, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        c.cancelMouse = handled;
    };
    EXPECT_TRUE(chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, {5, 5}));
    handled = false;
    EXPECT_FALSE(chart.mouseEvent(MouseKind::Down, Qt::LeftButton, {}, {5, 5}));

    // grab paints the widget, which runs layout so chartRect is valid.
    view.grab(); // lays out
    const QRect plot = chart.chartRect();
    handled = true;
    // A real drag with the handler claiming every press: the press counts as handled, so no zoom
    // follows.
    QTest::mousePress(&view, Qt::LeftButton, {}, plot.topLeft() + QPoint(20, 20));
    QTest::mouseMove(&view, plot.center());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, plot.center());
    EXPECT_FALSE(chart.zoomed());
}

TEST(ChartViewZoom, RectangleUndoAndLinLogPanning)
{
    ChartView view;
    view.resize(500, 400);
    Chart &chart = view.chart();
    chart.legend.visible = false;
    auto *s = chart.addSeries(std::make_unique<LineSeries>());
    s->addXY(0, -500);
    s->addXY(100, 2000);
    chart.leftAxis().scale.RoundedLimits = true;
    chart.leftAxis().setLogarithmic(true);
    view.grab();
    const QRect plot = chart.chartRect();
    AxisScale &ls = chart.leftAxis().scale;
    AxisScale &bs = chart.bottomAxis().scale;
    const QPoint a = plot.topLeft() + QPoint(50, 40), b = plot.center();
    // The values under the drag's corners, taken before the drag, must become the new limits
    // exactly.
    const double wantLeft = bs.PosToValue(a.x()), wantRight = bs.PosToValue(b.x());
    const double wantTop = ls.PosToValue(a.y()), wantBottom = ls.PosToValue(b.y());

    QTest::mousePress(&view, Qt::LeftButton, {}, a);
    QTest::mouseMove(&view, b);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, b);
    ASSERT_TRUE(chart.zoomed());
    view.grab();
    EXPECT_NEAR(bs.cmin(), wantLeft, 1e-9);
    EXPECT_NEAR(bs.cmax(), wantRight, 1e-9);
    // Relative tolerances, at least 1 near zero, since LinLog values span orders of magnitude.
    EXPECT_NEAR(ls.cmax(), wantTop, 1e-9 * std::fabs(wantTop));
    EXPECT_NEAR(ls.cmin(), wantBottom, 1e-9 * std::max(1.0, std::fabs(wantBottom)));
    EXPECT_TRUE(ls.isLinLog()); // zoomed: LinLog state and C stay

    // Panning keeps the value under the mouse under it, on the LinLog axis too.
    const QPoint from = chart.chartRect().center();
    const double under = ls.PosToValue(from.y());
    // After panning 25 pixels down, the value that was under the centre must sit 25 pixels lower.
    chart.pan({0, 25});
    view.grab();
    EXPECT_NEAR(ls.PosToValue(from.y() + 25), under, 1e-6 * std::max(1.0, std::fabs(under)));

    // A drag towards the upper left undoes the zoom.
    QTest::mousePress(&view, Qt::LeftButton, {}, b);
    QTest::mouseMove(&view, a);
    QTest::mouseRelease(&view, Qt::LeftButton, {}, a);
    EXPECT_FALSE(chart.zoomed());
    view.grab();
    // The automatic limits return: -500..2000 rounded on the LinLog axis to -1000..10000, and the
    // bottom starts at 0 again.
    EXPECT_DOUBLE_EQ(ls.cmin(), -1000);
    EXPECT_DOUBLE_EQ(ls.cmax(), 10000);
    EXPECT_DOUBLE_EQ(bs.cmin(), 0);
}

TEST(Series, AscendingOrderKeepsExtraListsAndColoursAligned)
{
    LineSeries s;
    // This list exists before the points, so each addXY fills it from its extra values.
    ValueList *lo = s.addValueList(QStringLiteral("StdError"));
    s.addXY(3, 30, QStringLiteral("c"), 0x00FF00, {29});
    // Points arrive out of x order; the default ascending order sorts them and moves labels,
    // colours and list values along.
    s.addXY(1, 10, QStringLiteral("a"), ColorDefault, {9});
    s.addXY(2, 20, QStringLiteral("b"), ColorDefault, {19});
    ValueList *hi = s.addValueList(QStringLiteral("StdError")); // a later list starts at 0 for every point
    ASSERT_EQ(s.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.xValue(i), i + 1);
        EXPECT_EQ(s.yValue(i), 10 * (i + 1));
        EXPECT_EQ(lo->values[std::size_t(i)], 10 * (i + 1) - 1);
        EXPECT_EQ(hi->values[std::size_t(i)], 0);
    }
    EXPECT_EQ(s.pointLabel(2), QStringLiteral("c"));
    // The point added first with its own colour ends at index 2; a ColorDefault point reports the
    // series colour.
    EXPECT_EQ(s.pointColor(2), 0x00FF00);
    EXPECT_EQ(s.pointColor(0), s.SeriesColor);
    // Deleting a point removes its entry from every value list, keeping them as long as the
    // series.
    s.deletePoint(0);
    EXPECT_EQ(lo->values, (std::vector<double>{19, 29}));
    EXPECT_EQ(hi->values.size(), 2u);

    LineSeries unsorted;
    // With ValueOrder::None points keep the order they were added in.
    unsorted.order = ValueOrder::None;
    unsorted.addXY(3, 0);
    unsorted.addXY(1, 0);
    EXPECT_EQ(unsorted.xValue(0), 3);
}

TEST(Series, EveryPointerShapeDraws)
{
    const PointerShape shapes[] = {
        PointerShape::Rectangle,    PointerShape::Circle,       PointerShape::Triangle,
        PointerShape::DownTriangle, PointerShape::Cross,        PointerShape::DiagCross,
        PointerShape::Star,         PointerShape::Diamond,      PointerShape::SmallDot,
        PointerShape::Nothing,      PointerShape::LeftTriangle, PointerShape::RightTriangle};
    for (PointerShape shape : shapes) {
        QImage img(20, 20, QImage::Format_RGB32);
        // The image starts white so any other pixel counts as drawn by the pointer.
        img.fill(Qt::white);
        {
            QPainter p(&img);
            PointerStyle ptr;
            ptr.style = shape;
            ptr.pen.color = 0xFF0000;
            ptr.draw(p, 10, 10, 0xFF0000);
        }
        int n = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                n += img.pixelColor(x, y) != QColor(Qt::white);
        // Nothing must leave the image untouched; every other shape must paint at least one pixel.
        if (shape == PointerShape::Nothing)
            EXPECT_EQ(n, 0);
        else
            EXPECT_GT(n, 0) << int(shape);
    }
}

TEST(Legend, ListsSeriesAndFindsItems)
{
    SimpleChart f;
    f.chart.legend.visible = true;
    f.line->title = QStringLiteral("first");
    auto *hidden = f.chart.addSeries(std::make_unique<LineSeries>());
    hidden->title = QStringLiteral("hidden");
    hidden->showInLegend = false;
    auto *inactive = f.chart.addSeries(std::make_unique<LineSeries>());
    inactive->title = QStringLiteral("off");
    inactive->active = false;
    // Of three series, the one with showInLegend off is left out, and the inactive one counts
    // until activeSeriesOnly is set.
    EXPECT_EQ(f.chart.legend.items(f.chart).size(), 2u);
    f.chart.legend.activeSeriesOnly = true;
    ASSERT_EQ(f.chart.legend.items(f.chart).size(), 1u);
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter p(&img);
    RecordingCanvas canvas(p, img.rect());
    f.chart.render(canvas);
    EXPECT_TRUE(canvas.has(QStringLiteral("first")));
    EXPECT_FALSE(canvas.has(QStringLiteral("off")));
    const QRect r = f.chart.legend.rect();
    EXPECT_GT(r.left(), f.chart.chartRect().right());
    // A point just inside the legend's top-left hits item 0; one beyond its bottom-right gives -1.
    EXPECT_EQ(f.chart.legend.itemAtPoint(r.topLeft() + QPoint(5, 6)), 0);
    EXPECT_EQ(f.chart.legend.itemAtPoint(r.bottomRight() + QPoint(5, 5)), -1);
}

// A legend kept in a fixed right margin (the data chart lines up with the section below it)
// stays inside the chart where the margin is narrower than the legend, and in the margin
// where it fits.
TEST(Legend, InAFixedMarginStaysInsideTheChart)
{
    for (const int margin : {20, 200}) {
        SimpleChart f;
        f.chart.legend.visible = true;
        // With the margin in pixels, 20 is narrower than the legend and 200 wide enough, testing
        // both placements.
        f.chart.legend.resizeChart = false;
        f.chart.marginUnits = MarginUnits::Pixels;
        f.chart.marginRight = margin;
        f.line->title = QStringLiteral("Calculated curves");
        QImage img(400, 300, QImage::Format_RGB32);
        QPainter p(&img);
        RecordingCanvas canvas(p, img.rect());
        f.chart.render(canvas);
        const QRect r = f.chart.legend.rect();
        ASSERT_FALSE(r.isEmpty());
        EXPECT_LE(r.right(), img.rect().right()) << margin;
        if (margin == 200)
            EXPECT_EQ(r.left(), f.chart.chartRect().right() + 6);
        else
            EXPECT_LT(r.left(), f.chart.chartRect().right());
    }
}

// Extreme data neither throws nor hangs while painting, on any scale.
TEST(ChartRenderLimits, ExtremeDataPaints)
{
    // Covers a range that overflows a double, tiny magnitudes far apart, NaN and infinity, and two
    // identical points with no range at all.
    const std::vector<std::vector<std::pair<double, double>>> sets = {
        {{0, 1e308}, {1, -1e308}},
        {{-1e300, 1e-300}, {1e300, 2e-300}},
        {{0, NAN}, {1, 1}, {2, INFINITY}},
        {{5, 5}, {5, 5}},
    };
    for (const auto &pts : sets)
        for (bool log : {false, true}) {
            SimpleChart f(pts);
            f.line->pointer.visible = true;
            f.chart.leftAxis().setLogarithmic(log);
            f.chart.bottomAxis().setLogarithmic(log);
            // A hang would stop the test rather than fail it; only throwing is checked directly.
            EXPECT_NO_THROW(renderChart(f.chart));
        }
}

TEST(ChartEqualScale, SameUnitsPerPixelAndIncrement)
{
    // Value range divided by pixel length, which equal scales make the same on both axes.
    const auto unitsPerPixel = [](const Axis &a) {
        return (a.scale.cmax() - a.scale.cmin()) / std::abs(a.scale.endPos() - a.scale.startPos());
    };
    for (int mode : {0, 1}) { // mode 1: left and bottom; mode 0 here: left only
        Chart chart;
        auto *s = chart.addSeries(std::make_unique<LineSeries>());
        s->addXY(0, 0);
        s->addXY(100, 10);
        chart.leftAxis().EqualScaleMode = 1;
        chart.bottomAxis().EqualScaleMode = mode;
        renderChart(chart, {500, 400});
        const Axis &b = chart.bottomAxis(), &l = chart.leftAxis();
        // For example, a bottom axis of 100 units over 400 pixels gives 0.25 per pixel, so a left
        // axis 300 pixels long must show 75 units instead of 10.
        EXPECT_NEAR(unitsPerPixel(l), unitsPerPixel(b), 1e-12) << mode;
        EXPECT_DOUBLE_EQ(b.scale.cmax(), 100) << "the bottom axis has more units per pixel and stays";
        EXPECT_DOUBLE_EQ(l.scale.Maximum, 10) << "the properties are not touched";
        // Mode 1 widens the left range about its centre, 5; with only the left axis in equal mode
        // it widens upward and keeps its minimum 0.
        if (mode == 1) {
            EXPECT_DOUBLE_EQ(l.increment(), b.increment());
            EXPECT_NEAR((l.scale.cmin() + l.scale.cmax()) / 2, 5, 1e-9); // widened about its centre
        } else {
            EXPECT_DOUBLE_EQ(l.scale.cmin(), 0);
        }
    }
}

TEST(ChartEqualScale, SetRangeSwapsWidensAndFixes)
{
    Chart chart;
    Axis &a = chart.bottomAxis();
    // Reversed bounds are swapped, and fixing the range clears all three automatic flags.
    a.SetRange(5, 2);
    EXPECT_DOUBLE_EQ(a.scale.Minimum, 2);
    EXPECT_DOUBLE_EQ(a.scale.Maximum, 5);
    EXPECT_FALSE(a.scale.Automatic || a.scale.AutomaticMinimum || a.scale.AutomaticMaximum);
    // Equal bounds are widened into a non-empty range.
    a.SetRange(3, 3);
    EXPECT_GT(a.scale.Maximum, a.scale.Minimum);
}
