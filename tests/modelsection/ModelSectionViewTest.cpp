// The section view on the chart: construction, notices turned into axes and pictures, a
// rendered section with a draped mesh and a LinLog colour bar, the chart's gestures beside the
// section's own mouse, and the section on a print page.
#include "modelsection/ModelSectionView.h"
#include "ModelFixture.h"
#include "chart/PreviewForm.h"
#include "common/FakePrompts.h"
#include "common/TestFigures.h"
#include "platform/ColorInt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPicture>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace
{

// A resistive cover, a conductive lens and a resistive block in a 200 ohm-m host, hung under
// a hill.
void BuildSection(ModelSectionView &v)
{
    arofdoubleM z = {0};
    double t = 4;
    for (int k = 0; k < 20; ++k, t *= 1.12)
        z.push_back(z.back() + t);
    v.CreateModel(Spaced(41, 20.0), z, 200.0,
                  {{0, 120}, {150, 135}, {300, 160}, {420, 150}, {520, 128}, {650, 118}, {800, 125}});
    for (int c = 0; c <= v.LastColumn; ++c)
        for (int r = 0; r <= v.LastRow; ++r) {
            const double xm = (v.XNodes[std::size_t(c)] + v.XNodes[std::size_t(c) + 1]) / 2;
            const double zm = (v.ZNodes[std::size_t(r)] + v.ZNodes[std::size_t(r) + 1]) / 2;
            double value = 200;
            if (r <= 2)
                value = 800;
            if (std::pow((xm - 470) / 130, 2) + std::pow((zm - 60) / 28, 2) <= 1)
                value = 8;
            if (xm > 100 && xm < 220 && zm > 90 && zm < 150)
                value = 3000;
            v.Values[0][std::size_t(c)][std::size_t(r)] = value;
        }
    v.ScaleMode = 2;
    v.SetColorRange(1, 1, 5000, 0);
    v.UpdateLinLogConstant();
    // What the main window adds: a title (which also makes room for the bar's title) and stations.
    v.chart().title.text = "Model section";
    for (double x = 50; x < 800; x += 100)
        v.StationSeries->addXY(x, v.DepthAt(x, 0), {}, 255);
    v.Redraw();
}

} // namespace

TEST(ModelSectionView, ConstructionDefaults)
{
    ModelSectionView v;
    EXPECT_EQ(v.width(), 783);
    EXPECT_EQ(v.height(), 324);
    EXPECT_EQ(v.chart().leftAxis().scale.DisplayScale, -1);
    EXPECT_TRUE(v.chart().leftAxis().scale.Inverted);
    EXPECT_EQ(v.chart().marginRight, 70);
    EXPECT_FALSE(v.chart().legend.visible);
    EXPECT_EQ(v.ExtentSeries->count(), 2);
    EXPECT_EQ(v.CellImageTool->series, v.ExtentSeries);
    EXPECT_FALSE(v.BackgroundTool->active);
    EXPECT_EQ(v.StationSeries->pointer.VertSize, 3);
    EXPECT_EQ(v.LinLogConstant, 0.0);
    EXPECT_EQ(v.SettingsToText(), "-999  6 5249280 16733989 47360 65535 4737279 16711935 0 20 40 60 80 100 "
                                  "35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 1 0 16 0");
}

TEST(ModelSectionView, EditCursorFollowsTheMode)
{
    ModelSectionView v;
    MakeModel(v, 3, 3);
    v.Region = 1;
    v.EditMode = 6;
    v.UpdateEditCursor();
    EXPECT_EQ(v.cursor().shape(), Qt::SizeAllCursor);
    v.EditMode = 1;
    v.UpdateEditCursor();
    EXPECT_EQ(v.cursor().shape(), Qt::CrossCursor);
    v.ViewOnly = true; // a locked view keeps its cursor
    v.Region = 0;
    v.UpdateEditCursor();
    EXPECT_EQ(v.cursor().shape(), Qt::CrossCursor);
}

TEST(ModelSectionView, NoticesSetExtentAxisOffsetAndPicture)
{
    ModelSectionView v;
    v.resize(700, 360);
    v.CreateModel(Spaced(11, 10.0), Spaced(6, 4.0), 50.0, {{0, 80}, {100, 60}});
    EXPECT_EQ(v.ExtentSeries->xValue(1), 100.0);
    EXPECT_DOUBLE_EQ(v.ExtentSeries->yValue(1), 20 + 20); // ZMax = last Z node + deepest surface
    EXPECT_DOUBLE_EQ(v.chart().leftAxis().scale.DisplayOffset, -80);
    // The cell picture covers the tool's rectangle and holds the cells.
    const PixelRect &r = v.CellImageTool->PictureRect;
    EXPECT_EQ(v.CellImageTool->image().width(), std::abs(r.right - r.left));
    EXPECT_EQ(v.CellImageTool->image().height(), std::abs(r.bottom - r.top));
    EXPECT_GT(v.CellImageTool->image().width(), 100);
    const QColor half = colorFromInt(v.ValueToColor(50));
    EXPECT_EQ(v.CellImageTool->image().pixelColor(v.XToPixel(15), v.ZToPixel(v.DepthAt(15, 6))), half);
    // Without topography the offset returns to 0.
    v.SetTopography({});
    EXPECT_EQ(v.chart().leftAxis().scale.DisplayOffset, 0.0);
}

TEST(ModelSectionView, RenderedSectionWithLinLogColorBar)
{
    ModelSectionView v;
    v.resize(900, 420);
    BuildSection(v);
    const QImage img = v.RenderToImage();
    const QRect plot = v.chart().chartRect();
    // A cell of the conductive lens shows the colour of 8 ohm-m at its screen position.
    const double x = 470, depth = v.DepthAt(470, 60);
    const auto &tool = *v.CellImageTool;
    const int sx = std::min(tool.PictureRect.left, tool.PictureRect.right) + v.XToPixel(x);
    const int sy = std::min(tool.PictureRect.top, tool.PictureRect.bottom) + v.ZToPixel(depth);
    EXPECT_EQ(img.pixelColor(sx, sy), colorFromInt(v.ValueToColor(8)));
    // The colour bar stands 10 pixels right of the plot, its lowest row the table's first colour.
    const int x0 = plot.right() + v.ColorBarGap;
    const int H = plot.bottom() - plot.top();
    EXPECT_EQ(img.pixelColor(x0 + 5, plot.bottom() - 2),
              colorFromInt(v.Palette.ColorTable[std::size_t(RoundToInt(1023.0 / H))]));
    EXPECT_EQ(img.pixelColor(x0 + v.ColorBarWidth, plot.top() + 50), QColor(Qt::black));

    ASSERT_TRUE(SaveTestFigure(img, QStringLiteral("modelsection-section.png")));
}

TEST(ModelSectionView, EmptyColourRangeStopsDrawingWithoutLeavingThePaint)
{
    ModelSectionView v;
    MakeModel(v, 4, 3, 100.0);
    v.ColorMin = v.ColorMax = 100; // written in place, bypassing the range setter
    v.resize(640, 300);            // the picture size changes at the next paint
    QImage img;
    EXPECT_NO_THROW(img = v.RenderToImage());
    EXPECT_EQ(img.width(), 640);
    // The renderer is usable again once the range is.
    v.SetColorRange(1, 10, 1000, 0);
    v.ColorMin = 10;
    EXPECT_NO_THROW(v.Redraw());
    EXPECT_NO_THROW(v.RedrawCell(1, 1));
}

namespace
{

// The first and last row of column x whose pixel passes the test (-1, -1 when none does).
template <class Test> std::pair<int, int> RowsWhere(const QImage &img, int x, Test test)
{
    std::pair<int, int> rows{-1, -1};
    for (int y = 0; y < img.height(); ++y)
        if (test(img.pixelColor(x, y))) {
            if (rows.first < 0)
                rows.first = y;
            rows.second = y;
        }
    return rows;
}

void SendMouse(QWidget &w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held,
               Qt::KeyboardModifiers mods = {})
{
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, held, mods);
    QApplication::sendEvent(&w, &e);
}

} // namespace

// With "Zoom&Scroll" off the section still hands Shift + right clicks on its axes and title to
// the chart's gestures; a plain right click there opens the section's own menu.
TEST(ModelSectionView, ShiftRightClickOnAxisAndTitleWithZoomOff)
{
    FakePrompts prompts;
    ModelSectionView v;
    v.SetPrompts(prompts);
    v.resize(900, 420);
    BuildSection(v);
    v.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&v));
    ASSERT_FALSE(v.chart().allowZoom);
    v.RenderToImage();
    const QRect plot = v.chart().chartRect();
    const QPoint onAxis(plot.left() - 2, plot.center().y());
    ClickedPart hit = v.interaction().PartAtPointEx(onAxis, true);
    ASSERT_EQ(hit.part, ChartPart::Axis);
    ASSERT_EQ(hit.axis, &v.chart().leftAxis());

    QStringList shown;
    QTimer::singleShot(0, &v, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *a : menu->actions())
            shown << a->text();
        menu->setActiveAction(menu->actions().at(2)); // "Fix range"
        QTest::keyClick(menu, Qt::Key_Return);
    });
    v.chart().leftAxis().scale.Automatic = true;
    QTest::mouseClick(&v, Qt::RightButton, Qt::ShiftModifier, onAxis);
    EXPECT_EQ(shown, ChartInteraction::axisPopupItems());
    EXPECT_FALSE(v.chart().leftAxis().scale.Automatic);
    EXPECT_EQ(v.LastPopup, nullptr) << "the section's menu opened as well";

    // The title editor, asked through the view's prompts.
    prompts.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    QTest::mouseClick(&v, Qt::RightButton, Qt::ShiftModifier, v.chart().title.rect.center());
    ASSERT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 1);
    EXPECT_EQ(prompts.asked.back().caption, QStringLiteral("Title"));

    // A plain right click beside the depth axis: the section's depth-mesh menu.
    QTest::mouseClick(&v, Qt::RightButton, {}, onAxis);
    EXPECT_EQ(v.LastPopup, v.ZMeshPopup);
    v.ZMeshPopup->close();
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 1);
}

// With "Zoom&Scroll" on, the zoom guard refuses a rectangle narrower than 5 % of the unzoomed
// range, and no gesture of the chart changes a cell in "Edit mode": neither the press that starts
// a zoom rectangle, nor the one of an undo drag, nor a pan with Shift + right.
TEST(ModelSectionView, ZoomGuardAndNoPaintingWhileZooming)
{
    ModelSectionView v;
    v.resize(900, 420);
    MakeModel(v, 40, 10, 100.0); // 0..400 m along, 0..50 m deep
    v.DisplayMenuClick(4);       // "Zoom&Scroll"
    ASSERT_TRUE(v.chart().allowZoom);
    v.RenderToImage();
    const AxisScale &x = v.chart().bottomAxis().scale;
    const AxisScale &z = v.chart().leftAxis().scale;
    const auto gesture = [&](double x0, double z0, double x1, double z1,
                             Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        const QPoint from(x.valueToPixel(x0), z.valueToPixel(z0));
        const QPoint to(x.valueToPixel(x1), z.valueToPixel(z1));
        SendMouse(v, QEvent::MouseButtonPress, from, button, button, mods);
        for (int k = 1; k <= 4; ++k)
            SendMouse(v, QEvent::MouseMove, from + (to - from) * k / 4, Qt::NoButton, button, mods);
        SendMouse(v, QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods);
        v.RenderToImage();
        return x.cmax() - x.cmin();
    };
    const auto drag = [&](double x0, double x1) { return gesture(x0, 10, x1, 40); };
    const auto changedCells = [&] {
        int changed = 0;
        for (const arofdoubleM &column : v.Values[0])
            for (double value : column)
                changed += value != 100.0;
        return changed;
    };
    ASSERT_EQ(v.EditMode, 1);
    v.CursorValue = 7;
    EXPECT_NEAR(drag(100, 300), 200, 3);
    ASSERT_TRUE(v.chart().zoomed());
    EXPECT_EQ(changedCells(), 0) << "the press that starts the zoom rectangle";
    v.EditMode = 0;
    const double span = x.cmax() - x.cmin();
    EXPECT_DOUBLE_EQ(drag(150, 165), span) << "15 m of the unzoomed 400 m: refused";
    EXPECT_NEAR(drag(150, 190), 40, 2) << "40 m: 10 % of the unzoomed range";
    v.EditMode = 1;
    // A drag towards the upper left undoes the zoom.
    EXPECT_NEAR(gesture(180, 35, 160, 20), 400, 3);
    EXPECT_FALSE(v.chart().zoomed());
    EXPECT_EQ(changedCells(), 0) << "the press of the undo drag";
    // Shift + right lowers a cell by the alteration percent while zooming is off; here it pans.
    const double left = x.cmin();
    gesture(200, 20, 150, 25, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_GT(x.cmin(), left + 20) << "the drag panned the section";
    EXPECT_EQ(changedCells(), 0) << "the pan with Shift + right";
    // Shift + left raises a cell by the alteration percent while zooming is off; here it is an
    // undo drag.
    EXPECT_NEAR(gesture(200, 25, 150, 20, Qt::LeftButton, Qt::ShiftModifier), 400, 3);
    EXPECT_EQ(changedCells(), 0) << "an undo drag with Shift + left";

    // With zooming off the same press paints the cell under it.
    v.DisplayMenuClick(4);
    ASSERT_FALSE(v.chart().allowZoom);
    gesture(200, 20, 200, 20);
    EXPECT_EQ(changedCells(), 1);
    EXPECT_EQ(v.CursorValue, 7);
}

// The colour-bar menu's "Print preview": on the page the cells fill the depth axis and the
// colour bar the plot's height, and the view draws at its own size again afterwards.
TEST(ModelSectionView, PrintPageLaysOutCellsAndColourBarAtPageSize)
{
    ModelSectionView v; // 783 x 324 on the screen
    MakeModel(v, 20, 10, 100.0);
    v.Redraw();
    const QImage screen = v.RenderToImage();
    const QColor cells = colorFromInt(v.ValueToColor(100));

    QImage page;
    QRect plot;
    int zTop = 0, zBottom = 0, column = 0;
    PreviewFormRunner = [&](PreviewForm &f) {
        ASSERT_EQ(f.page.panels.size(), 1u);
        page = QImage(1400, 990, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        f.page.paper = page.rect();
        f.page.draw(p);
        plot = v.chart().chartRect();
        zTop = v.chart().leftAxis().scale.valueToPixel(v.ZMin);
        zBottom = v.chart().leftAxis().scale.valueToPixel(v.ZMax);
        column = v.chart().bottomAxis().scale.valueToPixel(105);
    };
    v.printPreview();
    PreviewFormRunner = nullptr;
    ASSERT_FALSE(page.isNull());
    ASSERT_GT(plot.height(), 2 * screen.height()) << "the page is no larger than the screen";
    SaveTestFigure(page, QStringLiteral("modelsection-print-page.png"));

    const auto cellRows = RowsWhere(page, column, [&](const QColor &c) { return c == cells; });
    EXPECT_LE(std::abs(cellRows.first - zTop), 2) << cellRows.first << " " << zTop;
    EXPECT_LE(std::abs(cellRows.second - zBottom), 2) << cellRows.second << " " << zBottom;
    const int bar = plot.right() + v.ColorBarGap + v.ColorBarWidth / 2;
    // The bar's colours, not its frame or the labels beside and below it (black or grey).
    const auto barRows = RowsWhere(page, bar, [](const QColor &c) { return c.hsvSaturation() > 60; });
    EXPECT_LE(std::abs(barRows.first - plot.top()), 2) << barRows.first << " " << plot.top();
    EXPECT_LE(std::abs(barRows.second - plot.bottom()), 2) << barRows.second << " " << plot.bottom();

    // Back on the screen: the same picture as before the page.
    EXPECT_EQ(v.RenderToImage(), screen);
}

namespace
{

// Pictures in a PDF: each is an image object of its own.
int PdfImageObjects(const QByteArray &pdf)
{
    return int(pdf.count("/Subtype /Image"));
}

} // namespace

// On a page the cells are polygons that look as the screen's cell picture does (mesh, contrast
// borders, a cell without value, the surface under topography, hatches of selected and fixed
// cells); cells blended over a background keep their picture.
TEST(ModelSectionView, PageGetsTheCellsAsPolygonsDrawnAsOnTheScreen)
{
    struct Case {
        const char *name;
        std::function<void(ModelSectionView &)> setUp;
        bool vectorsOnly; // no image in the PDF
    };
    const std::vector<Case> cases = {
        {"default display", [](ModelSectionView &) {}, true},
        {"borders, no mesh, a cell without value",
         [](ModelSectionView &v) {
             v.MeshVisible = false;
             v.BordersVisible = true;
             v.Values[0][30][10] = std::nan("");
         },
         true},
        // The hatch is a tile pattern, which a PDF holds as a small image.
        {"selected and fixed cells",
         [](ModelSectionView &v) {
             v.SelectedCells[5][3] = v.SelectedCells[6][3] = true;
             v.FixedCells[6][3] = v.FixedCells[20][8] = true;
         },
         false},
        {"cells blended over a background",
         [](ModelSectionView &v) {
             QImage background(64, 32, QImage::Format_RGB32);
             background.fill(Qt::darkCyan);
             v.BackgroundSeries->addXY(v.XMin, v.ZMin);
             v.BackgroundSeries->addXY(v.XMax, v.ZMax);
             v.BackgroundTool->setImage(background);
             v.BackgroundTool->active = true;
             v.Transparency = 40;
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ModelSectionView v;
        v.resize(900, 420);
        BuildSection(v);
        c.setUp(v);
        v.Redraw();
        const QImage screen = v.RenderToImage();
        // The page records the chart as a picture at its screen size and plays it back on paper.
        QPicture recorded;
        {
            QPainter p(&recorded);
            v.RenderTo(p, screen.rect());
        }
        QImage page(screen.size(), QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            recorded.play(&p);
        }
        int differ = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                differ += page.pixel(x, y) != screen.pixel(x, y);
        EXPECT_LT(differ, 50) << "pixels differ"; // fewer than one edge of the picture

        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&pdf);
            QPainter p(&writer);
            recorded.play(&p);
        }
        if (c.vectorsOnly)
            EXPECT_EQ(PdfImageObjects(pdf.data()), 0);
        else
            EXPECT_GT(PdfImageObjects(pdf.data()), 0);
    }
}
