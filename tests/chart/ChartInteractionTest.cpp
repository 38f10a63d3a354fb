/*
 * Tests ChartInteraction, which turns mouse presses, moves and releases on a chart into hit tests,
 * tool and event callbacks, zooming, measuring, legend toggles and popup menu actions. A FakeUi
 * takes the place of the user interface: it records menus, editor requests, hints, messages and
 * clipboard text, and answers every popup with a preset choice. Each Fixture renders the chart
 * into an offscreen image, which lays out axes, title, legend and points before any gesture, and
 * tests lay out again after changing the chart. Gestures are sent as mouseDown, optional mouseMove
 * and mouseUp, and several checks read state between those calls.
 */
#include "chart/ChartInteraction.h"
#include "chart/StyleText.h"

#include "common/TestFigures.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace qelt;

namespace
{

// Records what the gestures ask of the user interface; popups choose `choice`.
struct FakeUi : ChartUi {
    // Index returned by every popup; -1 until a test sets one.
    int choice = -1;
    QStringList lastMenu;
    int menus = 0, axisEdits = 0, titleEdits = 0, hintsShown = 0;
    std::vector<Series *> seriesEdits;
    QString saveName;
    // Starts with a non-empty text so a test can tell whether setClipboardText ran at all, even
    // with an empty copy.
    QString clipboard = QStringLiteral("untouched");
    QString hint;

    int popupMenu(const QStringList &items, QPoint) override
    {
        ++menus;
        lastMenu = items;
        return choice;
    }
    void editAxis(Chart &, Axis &) override { ++axisEdits; }
    void editSingleSeries(Series &s) override { seriesEdits.push_back(&s); }
    void editTitle(Chart &, ChartTitle &) override { ++titleEdits; }
    QString saveFileName(const QString &) override { return saveName; }
    void setClipboardText(const QString &t) override { clipboard = t; }
    QStringList messages;
    void showMessage(const QString &m) override { messages << m; }
    // An empty text clears the hint without being counted, so hintsShown counts only hints that
    // had text.
    void showHint(const QString &t, QPoint) override
    {
        hint = t;
        if (!t.isEmpty())
            ++hintsShown;
    }
};

constexpr auto Shift = Qt::ShiftModifier;
constexpr auto Ctrl = Qt::ControlModifier;

// A laid-out chart with one point series, driven through the interaction layer.
struct Fixture {
    Chart chart;
    FakeUi ui;
    // Members are built in declaration order, so chart and ui exist before in is built from them.
    ChartInteraction in{chart, ui};
    PointSeries *series;

    Fixture()
    {
        chart.title.text = QStringLiteral("Title");
        series = chart.addSeries(std::make_unique<PointSeries>());
        series->title = QStringLiteral("curve");
        // Eleven points from (0,0) to (1000,100), so the axes span 0..1000 and 0..100 once laid
        // out.
        for (int i = 0; i <= 10; ++i)
            series->addXY(i * 100.0, i * 10.0);
        layout();
    }
    void layout()
    {
        // Rendering into a 500x400 image is what gives every part its position; nothing is shown
        // on screen.
        QImage img(500, 400, QImage::Format_RGB32);
        QPainter p(&img);
        chart.render(p, img.rect());
    }
    QPoint pointAt(int i) const { return series->pointPos(chart, i).toPoint(); }
    // Two pixels left of the left axis line, at the vertical middle of the plot, a spot the hit
    // test counts as the axis.
    QPoint onLeftAxis() const { return {chart.leftAxis().position() - 2, chart.chartRect().center().y()}; }
    // A click presses and releases at one point with no move between; a drag sends a single move
    // to its end point.
    void click(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p)
    {
        in.mouseDown(b, m, p);
        in.mouseUp(b, m, p);
    }
    void drag(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint from, QPoint to)
    {
        in.mouseDown(b, m, from);
        in.mouseMove(b, m, to);
        in.mouseUp(b, m, to);
    }
};

} // namespace

TEST(ChartInteractionHit, PartsAndSeriesFilters)
{
    Fixture f;
    const QPoint pt = f.pointAt(5);
    // Nobody listens to the series: a mouse test passes over it to the plot area.
    EXPECT_EQ(f.in.PartAtPointEx(pt, true).part, ChartPart::ChartRect);
    // With false the series is found whether anyone listens or not, along with the index of the
    // hit point.
    ClickedPart hit = f.in.PartAtPointEx(pt, false);
    EXPECT_EQ(hit.part, ChartPart::Series);
    EXPECT_EQ(hit.valueIndex, 5);
    // Even an empty OnClickSeries handler counts as a listener for the mouse test.
    f.chart.OnClickSeries = [](Chart &, Series &, int, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {};
    EXPECT_EQ(f.in.PartAtPointEx(pt, true).part, ChartPart::Series);
    f.series->IgnoreMouse = true;
    EXPECT_EQ(f.in.PartAtPointEx(pt, false).part, ChartPart::ChartRect);
    f.series->IgnoreMouse = false;

    EXPECT_EQ(f.in.PartAtPointEx(f.onLeftAxis(), true).part, ChartPart::Axis);
    EXPECT_EQ(f.in.PartAtPointEx(f.onLeftAxis(), true).axis, &f.chart.leftAxis());
    EXPECT_EQ(f.in.PartAtPointEx(f.chart.title.rect.center(), true).part, ChartPart::Title);
    // A spot 10 pixels in and 6 down from the legend's top left falls on the first item.
    const ClickedPart legend = f.in.PartAtPointEx(f.chart.legend.rect().topLeft() + QPoint(10, 6), true);
    EXPECT_EQ(legend.part, ChartPart::Legend);
    EXPECT_EQ(legend.valueIndex, 0);

    // Element-tool mode: inside the polygon of a closed element, away from its points.
    auto *poly = f.chart.addSeries(std::make_unique<LineSeries>());
    poly->order = ValueOrder::None;
    for (auto [x, y] : {std::pair{100.0, 10.0}, {900.0, 10.0}, {900.0, 90.0}, {100.0, 90.0}})
        poly->addXY(x, y);
    poly->HitAsPolygon = true;
    f.layout();
    // The midpoint of opposite corners 0 and 2 lies inside the rectangle and away from each
    // corner.
    const QPoint inside = QPointF((poly->pointPos(f.chart, 0) + poly->pointPos(f.chart, 2)) / 2).toPoint();
    EXPECT_NE(f.in.PartAtPointEx(inside, false).series, poly);
    f.chart.ElementToolMode = 1;
    hit = f.in.PartAtPointEx(inside, false);
    EXPECT_EQ(hit.series, poly);
    // The hit is on the polygon's area rather than on a point, so the index is -999.
    EXPECT_EQ(hit.valueIndex, -999);
}

TEST(ChartInteractionMouse, CancelFlagOrder)
{
    Fixture f;
    // Each call counts and then sets the chart's cancelMouse to this tool's cancel field.
    struct Tool : ChartTool {
        int calls = 0;
        bool cancel = false;
        void mouse(Chart &c, MouseKind, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) override
        {
            ++calls;
            c.cancelMouse = cancel;
        }
    };
    auto *tool = f.chart.addTool(std::make_unique<Tool>());
    int background = 0;
    f.chart.OnClickBackground = [&](Chart &c, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        ++background;
        c.cancelMouse = false;
    };
    const QPoint mid = f.chart.chartRect().center() + QPoint(7, 3);

    // The chart's own mouse-down handler that keeps the flag handles the press before the tools.
    f.chart.OnMouseDown = [](Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {};
    f.in.mouseDown(Qt::LeftButton, {}, mid);
    // An OnMouseDown that leaves cancelMouse alone counts as handling the press: the tool is never
    // called and no drag starts.
    EXPECT_EQ(tool->calls, 0);
    EXPECT_EQ(f.in.drag(), ChartInteraction::Drag::None);
    f.in.mouseUp(Qt::LeftButton, {}, mid);
    // From here on OnMouseDown clears the flag, so presses go on to the tools.
    f.chart.OnMouseDown = [](Chart &c, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        c.cancelMouse = false;
    };

    // A cancelling tool stops the part's actions.
    tool->cancel = true;
    f.in.mouseDown(Qt::LeftButton, {}, mid);
    EXPECT_EQ(background, 0);
    EXPECT_EQ(f.in.drag(), ChartInteraction::Drag::None);
    tool->cancel = false;
    f.in.mouseUp(Qt::LeftButton, {}, mid);

    // Unhandled: the background event runs, then the zoom starts; the flag ends cleared.
    f.in.mouseDown(Qt::LeftButton, {}, mid);
    EXPECT_EQ(background, 1);
    EXPECT_EQ(f.in.drag(), ChartInteraction::Drag::Zoom);
    EXPECT_FALSE(f.chart.cancelMouse);
    f.in.mouseUp(Qt::LeftButton, {}, mid);

    // A series' own handler that handles the click: no zoom. OnSeriesClickEx replaces the
    // platform's series event and gets -999 on the marks.
    int ownCalls = 0, exIndex = 0, platformCalls = 0;
    // The series' own handler takes the click, so no zoom starts.
    f.series->onClick = [&](Series &, int, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { ++ownCalls; };
    f.in.mouseDown(Qt::LeftButton, {}, f.pointAt(3));
    EXPECT_EQ(ownCalls, 1);
    EXPECT_EQ(f.in.drag(), ChartInteraction::Drag::None);
    f.in.mouseUp(Qt::LeftButton, {}, f.pointAt(3));
    f.series->onClick = nullptr;
    f.chart.OnClickSeries = [&](Chart &, Series &, int, Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        ++platformCalls;
    };
    f.chart.OnSeriesClickEx = [&](Chart &, Series &, int i, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                  int) { exIndex = i; };
    f.click(Qt::LeftButton, {}, f.pointAt(4));
    EXPECT_EQ(exIndex, 4);
    EXPECT_EQ(platformCalls, 0);
    f.series->Marks.Visible = true;
    f.series->Marks.Style = MarksStyleKind::Value;
    f.layout();
    // Raising the click by the mark arrow length plus 6 pixels lands on the mark above point 4,
    // which reports index -999.
    f.click(Qt::LeftButton, {}, f.pointAt(4) - QPoint(0, f.series->Marks.ArrowLength + 6));
    EXPECT_EQ(exIndex, -999);
}

TEST(ChartInteractionPopups, AxisFixRangeAndDefault)
{
    Fixture f;
    Axis *changed = nullptr;
    f.chart.OnAxisStyleChanged = [&](Axis &a) { changed = &a; };
    f.ui.choice = 2; // "Fix range"
    f.click(Qt::RightButton, Shift, f.onLeftAxis());
    // Shift+right on the axis sets ShiftRightClick and PopupAxis, passes the axis to
    // OnAxisStyleChanged and starts no drag.
    EXPECT_TRUE(f.chart.ShiftRightClick);
    EXPECT_EQ(f.ui.lastMenu, ChartInteraction::axisPopupItems());
    EXPECT_EQ(f.chart.PopupAxis, &f.chart.leftAxis());
    EXPECT_EQ(changed, &f.chart.leftAxis());
    EXPECT_EQ(f.in.drag(), ChartInteraction::Drag::None);
    const double top = f.chart.leftAxis().scale.cmax();
    // A point at y 5000 would widen an automatic range, but Fix range turned Automatic off, so the
    // top stays.
    f.series->addXY(1100, 5000); // the range no longer follows the data
    f.layout();
    EXPECT_FALSE(f.chart.leftAxis().scale.Automatic);
    EXPECT_DOUBLE_EQ(f.chart.leftAxis().scale.cmax(), top);

    // "Default" puts the snapshot back; "Options" opens the editor.
    SaveDefaultStyle(f.chart.leftAxis());
    f.chart.leftAxis().scale.Inverted = true;
    f.chart.leftAxis().OtherSide = true;
    f.ui.choice = 1;
    f.click(Qt::RightButton, Shift, f.onLeftAxis());
    EXPECT_FALSE(f.chart.leftAxis().scale.Inverted);
    EXPECT_FALSE(f.chart.leftAxis().OtherSide); // restore mode applies the orientation fields
    f.ui.choice = 0;
    f.click(Qt::RightButton, Shift, f.onLeftAxis());
    EXPECT_EQ(f.ui.axisEdits, 1);

    // Ctrl or Alt with Shift+right is no popup gesture; Shift+right on the title edits it.
    const int menus = f.ui.menus;
    f.click(Qt::RightButton, Shift | Ctrl, f.onLeftAxis());
    EXPECT_EQ(f.ui.menus, menus);
    f.click(Qt::RightButton, Shift, f.chart.title.rect.center());
    EXPECT_EQ(f.ui.titleEdits, 1);
}

TEST(ChartInteractionPopups, SeriesSaveClipboardAndRefusals)
{
    Fixture f;
    QTemporaryDir dir;
    // The saved and copied values are display values: rows come out with (0.5, -3) first, shown as
    // -0.5 and -3 + 1 = -2, then (1000, 2) as -1000 and 3.
    f.chart.bottomAxis().scale.DisplayScale = -1;
    f.chart.leftAxis().scale.DisplayOffset = 1;
    f.series->clear();
    f.series->addXY(1000, 2);
    f.series->addXY(0.5, -3);
    f.layout();
    Series *styled = nullptr;
    f.chart.OnSeriesStyleChanged = [&](Series &s) { styled = &s; };

    f.ui.choice = 2; // "Save"
    // The chosen name ends in .dat, but the file is written with a .txt ending instead.
    f.ui.saveName = dir.filePath(QStringLiteral("points.dat"));
    f.click(Qt::RightButton, Shift, f.pointAt(0));
    EXPECT_EQ(f.ui.lastMenu, ChartInteraction::seriesPopupItems());
    EXPECT_EQ(styled, f.series);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("points.dat"))));
    QFile file(dir.filePath(QStringLiteral("points.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each value has 15 significant digits and a four-digit exponent, positive values carry a
    // space where the minus would be, columns are tab-separated and lines end in CRLF.
    EXPECT_EQ(file.readAll(), QByteArray("X\tY\r\n"
                                         "-5.00000000000000E-0001\t-2.00000000000000E+0000\r\n"
                                         "-1.00000000000000E+0003\t 3.00000000000000E+0000\r\n"));

    f.ui.choice = 3; // "to clipboard"
    f.click(Qt::RightButton, Shift, f.pointAt(0));
    // The clipboard uses the shortest form of the same display values.
    EXPECT_EQ(f.ui.clipboard, QStringLiteral("-0.5\t-2\r\n-1000\t3\r\n"));

    // A cancelled dialog writes nothing but the event still runs.
    styled = nullptr;
    f.ui.choice = 2;
    f.ui.saveName.clear();
    f.click(Qt::RightButton, Shift, f.pointAt(0));
    EXPECT_EQ(styled, f.series);

    // No popup with NoStylePopup or while suppressed.
    const int menus = f.ui.menus;
    f.series->NoStylePopup = true;
    f.click(Qt::RightButton, Shift, f.pointAt(0));
    f.series->NoStylePopup = false;
    f.chart.SuppressSeriesPopup = true;
    f.click(Qt::RightButton, Shift, f.pointAt(0));
    f.chart.SuppressSeriesPopup = false;
    EXPECT_EQ(f.ui.menus, menus);

    // A series of a curve group goes to OnSeriesOptions, which keeps the flag until mouse-up.
    int group = 0;
    Series *options = nullptr;
    f.series->OwnerGroup = &group;
    f.chart.OnSeriesOptions = [&](Series &s) { options = &s; };
    f.in.mouseDown(Qt::RightButton, Shift, f.pointAt(1));
    EXPECT_EQ(options, f.series);
    // cancelMouse stays set from the press until mouseUp clears it.
    EXPECT_TRUE(f.chart.cancelMouse);
    EXPECT_EQ(f.ui.menus, menus);
    f.in.mouseUp(Qt::RightButton, Shift, f.pointAt(1));
    EXPECT_FALSE(f.chart.cancelMouse);
}

TEST(ChartInteractionPopups, EmptySeriesAndFileEnding)
{
    // An empty series copies to an empty string and saves as the header line alone.
    EXPECT_EQ(CopySeriesToClipboard({}, {}), QString());
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("empty.txt"));
    ASSERT_TRUE(SaveSeriesText(name, {}, {}));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("X\tY\r\n"));
    // Only the suffix of the file name is replaced, not dots in folder names, and .txt is added
    // when there is none; for c.tar.gz only .gz is replaced.
    EXPECT_EQ(WithTxtEnding(QStringLiteral("/a.b/c.dat")), QStringLiteral("/a.b/c.txt"));
    EXPECT_EQ(WithTxtEnding(QStringLiteral("/a.b/c")), QStringLiteral("/a.b/c.txt"));
    EXPECT_EQ(WithTxtEnding(QStringLiteral("c.tar.gz")), QStringLiteral("c.tar.txt"));
}

TEST(ChartInteractionMeasuring, DistanceShowsWhileHeld)
{
    Fixture f;
    // One axis unit per pixel, so the pixels below are exact axis values.
    const QRect plot = f.chart.chartRect();
    f.chart.bottomAxis().scale.Automatic = false;
    f.chart.bottomAxis().scale.AutomaticMinimum = f.chart.bottomAxis().scale.AutomaticMaximum = false;
    f.chart.bottomAxis().scale.Minimum = 0;
    f.chart.bottomAxis().scale.Maximum = plot.right() - plot.left();
    f.chart.leftAxis().scale.Automatic = false;
    f.chart.leftAxis().scale.AutomaticMinimum = f.chart.leftAxis().scale.AutomaticMaximum = false;
    f.chart.leftAxis().scale.Minimum = 0;
    f.chart.leftAxis().scale.Maximum = plot.bottom() - plot.top();
    f.layout();
    ASSERT_EQ(f.chart.chartRect(), plot);
    f.chart.MeasuringEnabled = true;
    // Ten pixels in from the bottom left corner of the plot.
    const QPoint origin(plot.left() + 10, plot.bottom() - 10);

    // Ctrl+left with MeasuringEnabled starts measuring: a line series is added to the end of the
    // chart's list, kept out of the legend, ignoring the mouse and drawn with a Not pen.
    f.in.mouseDown(Qt::LeftButton, Ctrl, origin);
    LineSeries *line = f.chart.MeasuringLine;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(f.chart.MeasuringStartX, origin.x());
    EXPECT_EQ(f.chart.series().back().get(), line);
    EXPECT_FALSE(line->showInLegend);
    EXPECT_TRUE(line->IgnoreMouse);
    EXPECT_EQ(line->LinePen.mode, PenMode::Not);
    // Only the last move counts: the line is rebuilt with two points, start and end, and its label
    // is the distance sqrt(3^2 + 4^2) = 5.
    f.in.mouseMove(Qt::LeftButton, Ctrl, origin + QPoint(30, -40));
    f.in.mouseMove(Qt::LeftButton, Ctrl, origin + QPoint(3, -4));
    ASSERT_EQ(line->count(), 2);
    EXPECT_DOUBLE_EQ(line->xValue(1) - line->xValue(0), 3);
    EXPECT_EQ(line->pointLabel(1), QStringLiteral("5"));
    EXPECT_EQ(line->markText(1), QStringLiteral("5"));
    EXPECT_TRUE(line->markText(0).isEmpty());
    // Releasing empties the line, resets MeasuringStartX to -1 and leaves the chart unzoomed.
    f.in.mouseUp(Qt::LeftButton, Ctrl, origin + QPoint(3, -4));
    EXPECT_EQ(line->count(), 0);
    EXPECT_EQ(f.chart.MeasuringStartX, -1);
    EXPECT_FALSE(f.chart.zoomed());

    // A second drag reuses the line, moved to the end of the list; the distance has 4 digits.
    f.chart.addSeries(std::make_unique<LineSeries>());
    f.in.mouseDown(Qt::LeftButton, Ctrl, origin);
    EXPECT_EQ(f.chart.MeasuringLine, line);
    EXPECT_EQ(f.chart.series().back().get(), line);
    f.in.mouseMove(Qt::LeftButton, Ctrl, origin + QPoint(100, -100));
    // sqrt(100^2 + 100^2) is about 141.42, shown with four significant digits as 141.4.
    EXPECT_EQ(line->pointLabel(1), QStringLiteral("141.4"));
    f.in.mouseUp(Qt::LeftButton, Ctrl, origin);
}

TEST(ChartInteractionZoom, GuardRefusesDeepAndWideZooms)
{
    Fixture f; // bottom 0..1000, left 0..100
    f.chart.ZoomGuard = true;
    const QRect plot = f.chart.chartRect();
    const AxisScale &b = f.chart.bottomAxis().scale;
    // The first zoom: no saved scales yet, so no guard.
    f.drag(Qt::LeftButton, {}, plot.topLeft(), plot.bottomRight());
    ASSERT_TRUE(f.chart.zoomed());
    f.layout();
    // Drags across the full plot height from x = 100 to 100 + units in axis values, lays out, and
    // returns the new bottom span.
    const auto zoomTo = [&](double units) {
        const int x0 = b.valueToPixel(100);
        const int x1 = b.valueToPixel(100 + units);
        f.drag(Qt::LeftButton, {}, {x0, plot.top()}, {x1, plot.bottom()});
        f.layout();
        return b.cmax() - b.cmin();
    };
    const double before = b.cmax() - b.cmin();
    EXPECT_DOUBLE_EQ(zoomTo(40), before); // 40 / 1000 < 0.05: refused
    EXPECT_NEAR(zoomTo(60), 60, 5);       // accepted (to the pixel)

    // A second fixture whose data reach x = 6000; after a first full zoom, dragging from the top
    // left to the plot centre, about half the span, is refused too and the span stays.
    Fixture wide;
    wide.chart.ZoomGuard = true;
    wide.series->addXY(6000, 50);
    wide.layout();
    const QRect wp = wide.chart.chartRect();
    wide.drag(Qt::LeftButton, {}, wp.topLeft(), wp.bottomRight());
    wide.layout();
    const double span = wide.chart.bottomAxis().scale.cmax() - wide.chart.bottomAxis().scale.cmin();
    wide.drag(Qt::LeftButton, {}, wp.topLeft(), wp.center());
    wide.layout();
    EXPECT_DOUBLE_EQ(wide.chart.bottomAxis().scale.cmax() - wide.chart.bottomAxis().scale.cmin(), span);
}

TEST(ChartInteractionHint, TenTimesAndNeverOffAxes)
{
    Fixture f;
    const QPoint off = f.chart.chartRect().center();
    for (int i = 0; i < 12; ++i) {
        f.in.mouseMove(Qt::NoButton, {}, f.onLeftAxis());
        // A move within the axis is no new entry, so each pass counts at most once.
        f.in.mouseMove(Qt::NoButton, {}, f.onLeftAxis() + QPoint(0, 5)); // still on it: not counted
        EXPECT_EQ(f.chart.MouseOverAxis, true);
        f.in.mouseMove(Qt::NoButton, {}, off);
        EXPECT_TRUE(f.chart.hint.isEmpty());
    }
    // Twelve entries onto the axis give ten hints; AxisHintCount stops at 10.
    EXPECT_EQ(f.ui.hintsShown, 10);
    EXPECT_EQ(f.chart.AxisHintCount, 10);
}

TEST(ChartInteractionLegend, CheckBoxesRadioAndGestures)
{
    Fixture f;
    // The fixture's series is removed so the legend lists only the three added below.
    f.chart.removeSeries(f.series);
    std::vector<PointSeries *> s, linked;
    for (int i = 0; i < 3; ++i) {
        s.push_back(f.chart.addSeries(std::make_unique<PointSeries>()));
        s.back()->title = QStringLiteral("c%1").arg(i);
        s.back()->addXY(i, i);
        linked.push_back(f.chart.addSeries(std::make_unique<PointSeries>()));
        // Each listed series gets an unlisted linked partner whose active state follows it.
        linked.back()->showInLegend = false;
        s.back()->LinkedSeries = linked.back();
    }
    f.chart.legend.CheckBoxes = true;
    f.chart.legend.checkStyle = Legend::CheckStyle::Radio;
    f.layout();
    // Scans the legend from the top until itemAtPoint reports item i, then steps 2 pixels further
    // into that row; a null point means the item was not found.
    const auto item = [&](int i) {
        const QRect r = f.chart.legend.rect();
        for (int y = r.top(); y < r.bottom(); ++y)
            if (f.chart.legend.itemAtPoint({r.left() + 10, y}) == i)
                return QPoint(r.left() + 10, y + 2);
        return QPoint();
    };
    // Radio style: clicking item 2 leaves only series 2 and its partner active.
    f.click(Qt::LeftButton, {}, item(2));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s[i]->active, i == 2);
        EXPECT_EQ(linked[i]->active, i == 2);
    }
    EXPECT_FALSE(f.chart.legend.ToggleItem(f.chart, -1));

    // Check style: Shift+left toggles every listed series, then the clicked one back.
    f.chart.legend.checkStyle = Legend::CheckStyle::Check;
    int activeChanges = 0;
    f.chart.OnActiveChange = [&](Chart &, Series &) { ++activeChanges; };
    f.layout();
    // Before the click only series 2 is active; toggling every series turns 0 and 1 on and 2 off,
    // then the clicked 0 goes back off, leaving 1. OnActiveChange runs once for the whole gesture.
    f.click(Qt::LeftButton, Shift, item(0));
    EXPECT_FALSE(s[0]->active);
    EXPECT_TRUE(s[1]->active);
    EXPECT_FALSE(s[2]->active);
    EXPECT_TRUE(linked[1]->active);
    EXPECT_EQ(activeChanges, 1);

    // Right on an item opens the series editor, unless the series refuses popups.
    f.click(Qt::RightButton, {}, item(1));
    ASSERT_EQ(f.ui.seriesEdits.size(), 1u);
    EXPECT_EQ(f.ui.seriesEdits[0], s[1]);
    s[1]->NoStylePopup = true;
    f.click(Qt::RightButton, {}, item(1));
    EXPECT_EQ(f.ui.seriesEdits.size(), 1u);
}

TEST(ChartInteractionLegend, HtmlItemTextsSwitchTheLegend)
{
    Fixture f;
    EXPECT_FALSE(f.chart.legend.usesHtml(f.chart));
    f.series->title = QStringLiteral("<B>rho</B>");
    EXPECT_TRUE(f.chart.legend.usesHtml(f.chart));
    QImage img(500, 400, QImage::Format_RGB32);
    QPainter p(&img);
    f.chart.render(p, img.rect()); // drawn by the HTML renderer: no tags measured as text
    // Measured as plain text, the tags would widen the legend past this bound.
    EXPECT_LT(f.chart.legend.rect().width(), 80);
}

TEST(ChartInteractionFigure, MeasuringLineMarksAndLegendChecks)
{
    Fixture f;
    f.series->title = QStringLiteral("<B>first</B><SUB>a</SUB> curve");
    auto *other = f.chart.addSeries(std::make_unique<LineSeries>());
    other->title = QStringLiteral("second");
    other->SeriesColor = 0x008000;
    for (int i = 0; i <= 10; ++i)
        other->addXY(i * 100.0, 100 - i * 8.0, i % 5 == 0 ? QStringLiteral("p%1").arg(i) : QString());
    other->Marks.Visible = true;
    f.chart.legend.CheckBoxes = true;
    other->active = true;
    f.chart.MeasuringEnabled = true;
    f.layout();
    const QPoint a = f.chart.chartRect().topLeft() + QPoint(60, 200), b = a + QPoint(150, -120);
    f.in.mouseDown(Qt::LeftButton, Ctrl, a);
    f.in.mouseMove(Qt::LeftButton, Ctrl, b);
    QImage img(500, 400, QImage::Format_RGB32);
    {
        QPainter p(&img);
        f.chart.render(p, img.rect());
    }
    f.in.mouseUp(Qt::LeftButton, Ctrl, b);
    // The inverted line shows dark pixels along the measured segment.
    const QPoint mid = (a + b) / 2;
    // The image is drawn while the button is still held, before mouseUp empties the line, so the
    // segment's midpoint must show the dark line.
    EXPECT_LT(qGray(img.pixel(mid)), 128);
    ASSERT_TRUE(SaveTestFigure(img, QStringLiteral("chart-interaction.png")));
}

TEST(ChartInteractionPopups, DefaultPutsBackTheStyleFirstDrawnAndFailedSavesSaySo)
{
    // The fixture drew the chart once: that look is the default, without any explicit snapshot.
    Fixture f;
    // Text of the series style as first drawn, to compare after Default.
    const QString seriesBefore = SeriesToText(f.series);
    f.chart.leftAxis().scale.Inverted = true;
    f.chart.leftAxis().OtherSide = true;
    f.ui.choice = 1; // "Default"
    f.click(Qt::RightButton, Shift, f.onLeftAxis());
    EXPECT_FALSE(f.chart.leftAxis().scale.Inverted);
    EXPECT_FALSE(f.chart.leftAxis().OtherSide);

    f.series->SeriesColor = 0x123456;
    f.series->Pen.width = 7;
    f.ui.choice = 1;
    f.click(Qt::RightButton, Shift, f.pointAt(2));
    EXPECT_EQ(SeriesToText(f.series), seriesBefore);

    // "Save" into a folder that does not exist.
    QTemporaryDir dir;
    f.ui.choice = 2;
    f.ui.saveName = dir.filePath(QStringLiteral("missing/points.txt"));
    f.click(Qt::RightButton, Shift, f.pointAt(2));
    ASSERT_EQ(f.ui.messages.size(), 1);
    EXPECT_TRUE(f.ui.messages[0].startsWith(QStringLiteral("The file points.txt was not saved: ")))
        << f.ui.messages[0].toStdString();
    // The message names the file and carries the system text for a missing path, compared without
    // case.
    EXPECT_TRUE(f.ui.messages[0].contains(QString::fromLocal8Bit(std::strerror(ENOENT)), Qt::CaseInsensitive))
        << f.ui.messages[0].toStdString();
}
