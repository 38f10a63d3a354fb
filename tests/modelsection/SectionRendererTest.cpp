// Value-to-colour mapping and the cell picture, drawn headless into QImages.
#include "modelsection/SectionRenderer.h"
#include "ModelFixture.h"
#include "platform/ColorInt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;
using namespace qelt::test;

namespace
{

// One picture pixel per metre across and two per metre down, so corners are exact.
class GridRenderer : public SectionRenderer
{
  public:
    double XValueToColumn(double x) const override { return x; }
    double YValueToRow(double z) const override { return 2 * z; }
};

QColor Px(const QImage &img, int x, int y)
{
    return img.pixelColor(x, y);
}

QColor C(std::int32_t c)
{
    return colorFromInt(c);
}

// 3 x 2 cells of 10 x 10 pixels in a 32 x 22 picture; range 1..1000, logarithmic.
void Build(GridRenderer &r)
{
    r.CreateModel(Spaced(4, 10.0), Spaced(3, 5.0), 10.0, {});
    r.SetColorRange(1, 1, 1000, 0);
    r.ResizeImage(32, 22);
}

} // namespace

TEST(SectionRenderer, ValueToColorInEveryScale)
{
    SectionRenderer r;
    r.Palette.ColorTable.resize(11);
    for (int i = 0; i <= 10; ++i)
        r.Palette.ColorTable[std::size_t(i)] = i; // the entry's colour is its index
    struct Case {
        int scale;
        double lo, hi, v;
        int index;
    } cases[] = {
        {0, 0, 100, 50, 5},
        {0, 0, 100, 55, 6},
        {0, 0, 100, 45, 4}, // halves to even
        {0, 0, 100, -3, 0},
        {0, 0, 100, 1e9, 10},
        {1, 1, 1000, 10, 3},
        {1, 1, 1000, 1000, 10},
        {1, 1, 1000, 0.5, 0},
        {1, 1, 1000, NoValue, 10},      // a missing value takes the top colour
        {1, 1, 1000, std::nan(""), 10}, // and so does an undefined one
        {2, 0, 1000, 9, 3},
        {2, 0, 1000, 0, 0},
        {2, 0, 1000, 1000, 10},
    };
    for (const auto &c : cases) {
        r.ScaleMode = std::uint8_t(c.scale);
        r.ColorMin = c.lo;
        r.ColorMax = c.hi;
        r.UpdateLinLogConstant();
        EXPECT_EQ(r.ValueToColor(c.v), c.index) << c.scale << " " << c.v;
    }
    r.Palette.ColorTable.clear();
    EXPECT_EQ(r.ValueToColor(5), 16777215);
}

// A colour range that is no interval (NaN ends, reversed, zero, negative or denormal ends in the
// logarithmic scale) maps every value into the table: a paint never throws.
TEST(SectionRenderer, DegenerateColourRangesStayInTheTable)
{
    SectionRenderer r;
    r.Palette.ColorTable.resize(11);
    for (int i = 0; i <= 10; ++i)
        r.Palette.ColorTable[std::size_t(i)] = i;
    const double nan = std::nan(""), denormal = 4.9e-324;
    const struct {
        int scale;
        double lo, hi;
    } ranges[] = {{0, nan, nan},        {0, 0, nan}, {0, 5, 5},     {0, 100, 1},
                  {1, nan, 100},        {1, 0, 100}, {1, -5, 100},  {1, denormal, 100},
                  {1, denormal, 1e300}, {1, 100, 1}, {2, nan, nan}, {2, 1000, 0}};
    for (const auto &c : ranges)
        for (double v : {-1.0, 0.0, denormal, 1.0, 50.0, 1e300, nan}) {
            r.ScaleMode = std::uint8_t(c.scale);
            r.ColorMin = c.lo;
            r.ColorMax = c.hi;
            int colour = -1;
            EXPECT_NO_THROW(colour = r.ValueToColor(v)) << c.scale << " " << c.lo << " " << c.hi << " " << v;
            EXPECT_TRUE(colour >= 0 && colour <= 10) << c.scale << " " << c.lo << " " << c.hi << " " << v;
        }
}

TEST(SectionRenderer, ScaleFractionAndColorDistance)
{
    SectionRenderer r;
    for (int scale : {0, 1, 2}) {
        r.ScaleMode = std::uint8_t(scale);
        r.ColorMin = 2;
        r.ColorMax = 2000;
        r.UpdateLinLogConstant();
        EXPECT_DOUBLE_EQ(r.ScaleFraction(2), 0.01);
        EXPECT_DOUBLE_EQ(r.ScaleFraction(2000), 0.99);
        EXPECT_DOUBLE_EQ(r.ScaleFraction(1e6), 0.99);
        EXPECT_DOUBLE_EQ(r.ColorDistance(2, 2000), 100);
        EXPECT_DOUBLE_EQ(r.ColorDistance(3000, 1e5), 0);
        EXPECT_DOUBLE_EQ(r.ColorDistance(20, 200), r.ColorDistance(200, 20));
    }
    r.ScaleMode = 1;
    EXPECT_NEAR(r.ColorDistance(20, 200), 100.0 / 3, 1e-12);
}

TEST(SectionRenderer, CellsMeshLinesAndMissingValues)
{
    GridRenderer r;
    Build(r);
    r.Values[0][0][0] = 1;       // bottom colour
    r.Values[0][1][0] = NoValue; // top colour
    r.Values[0][2][1] = 0.01;    // below the range: bottom colour
    r.Redraw();
    const QImage &img = r.CellImage;
    const QColor bottom = C(r.Palette.ColorTable.front()), top = C(r.Palette.ColorTable.back());
    EXPECT_EQ(Px(img, 5, 5), bottom);
    EXPECT_EQ(Px(img, 15, 5), top);
    EXPECT_EQ(Px(img, 25, 15), bottom);
    // Mesh lines on every node, grey.
    for (QPoint pt :
         {QPoint(10, 5), QPoint(0, 3), QPoint(30, 15), QPoint(5, 10), QPoint(25, 0), QPoint(25, 20)})
        EXPECT_EQ(Px(img, pt.x(), pt.y()), QColor(128, 128, 128)) << pt.x() << "," << pt.y();
    // Beyond the model the picture stays transparent.
    EXPECT_EQ(Px(img, 31, 21).rgb(), SectionTransparentRgb);
    EXPECT_EQ(r.HoverColumn, 0);
    EXPECT_EQ(r.HoverRow, 0);
}

TEST(SectionRenderer, WithoutMeshCellsStopOnePixelShort)
{
    GridRenderer r;
    Build(r);
    r.MeshVisible = false;
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 2; ++row)
            r.Values[0][std::size_t(c)][std::size_t(row)] = std::pow(10.0, c) * (row + 1);
    r.Redraw();
    const QImage &img = r.CellImage;
    const auto colorOf = [&](int c, int row) { return C(r.ValueToColor(r.GetCellValue(c, row))); };
    EXPECT_EQ(Px(img, 9, 9), colorOf(0, 0));
    EXPECT_EQ(Px(img, 10, 9), colorOf(1, 0));
    EXPECT_EQ(Px(img, 9, 10), colorOf(0, 1));
    // The last column and the last row reach their right and bottom pixel rows.
    EXPECT_EQ(Px(img, 30, 5), colorOf(2, 0));
    EXPECT_EQ(Px(img, 15, 20), colorOf(1, 1));
    EXPECT_EQ(Px(img, 31, 5).rgb(), SectionTransparentRgb);
    EXPECT_EQ(Px(img, 15, 21).rgb(), SectionTransparentRgb);
}

TEST(SectionRenderer, HatchesOfSelectedAndFixedCells)
{
    struct Case {
        bool selected, fixed;
        QColor hatch;
    } cases[] = {{true, false, Qt::white}, {false, true, Qt::black}, {true, true, QColor(128, 128, 128)}};
    for (const auto &c : cases) {
        GridRenderer r;
        Build(r);
        r.SelectedCells[1][1] = c.selected;
        r.FixedCells[1][1] = c.fixed;
        r.Values[0][1][1] = 100;
        r.Redraw();
        const QColor cell = C(r.ValueToColor(100));
        // Tile aligned to the picture: hatch where x % 4 == 0 and y % 4 == 1.
        EXPECT_EQ(Px(r.CellImage, 12, 13), c.hatch);
        EXPECT_EQ(Px(r.CellImage, 16, 17), c.hatch);
        EXPECT_EQ(Px(r.CellImage, 13, 13), cell);
        EXPECT_EQ(Px(r.CellImage, 12, 14), cell);
        // Other cells are plain.
        EXPECT_EQ(Px(r.CellImage, 4, 5), C(r.ValueToColor(10)));
    }
}

TEST(SectionRenderer, ContrastBordersFullAndPartial)
{
    GridRenderer r;
    Build(r);
    r.MeshVisible = false;
    r.BordersVisible = true;
    r.BorderColor = colorToInt(QColor(0, 0, 255));
    const QColor border(0, 0, 255);
    // Column 1 differs strongly from its neighbours; column 2 row 0 is close to column 1.
    for (int row = 0; row < 2; ++row) {
        r.Values[0][0][std::size_t(row)] = 10;
        r.Values[0][1][std::size_t(row)] = 500;
        r.Values[0][2][std::size_t(row)] = row == 0 ? 510 : 10;
    }
    r.Redraw();
    const QImage &img = r.CellImage;
    EXPECT_EQ(Px(img, 0, 5), border);   // left edge of the first column
    EXPECT_EQ(Px(img, 5, 0), border);   // top edge of the first row
    EXPECT_EQ(Px(img, 30, 5), border);  // right edge of the last column
    EXPECT_EQ(Px(img, 10, 5), border);  // far left neighbour, drawn by the cell on the right
    EXPECT_NE(Px(img, 20, 5), border);  // near neighbours: no border
    EXPECT_EQ(Px(img, 20, 15), border); // row 1: far
    EXPECT_NE(Px(img, 25, 20), border); // the bottom of the last row never gets one

    // A partial repaint draws all four sides against far neighbours.
    r.Values[0][1][0] = 10;
    r.Values[0][1][1] = 10;
    r.Values[0][0][1] = 500;
    r.RedrawCell(0, 0);
    EXPECT_EQ(Px(img, 5, 10), border); // bottom edge against the far cell below
}

TEST(SectionRenderer, RedrawAndPartialRepaints)
{
    GridRenderer r;
    r.CreateModel({0, 10}, Spaced(3, 5.0), 10.0, {}); // a single column
    r.ResizeImage(32, 22);
    EXPECT_EQ(Px(r.CellImage, 5, 5).rgb(), SectionTransparentRgb);

    Build(r);
    const QImage before = r.CellImage;
    for (auto &col : r.Values[0])
        for (double &v : col)
            v = 900;
    r.RepaintAroundXNode(0);
    r.RepaintAroundXNode(r.LastColumn + 1);
    r.RepaintAroundXNode(INT32_MIN);
    r.RepaintAroundZNode(0);
    r.RepaintAroundZNode(r.LastRow + 1);
    EXPECT_EQ(r.CellImage, before);
    r.RepaintAroundXNode(2); // columns 1 and 2 only
    const QColor fresh = C(r.ValueToColor(900));
    EXPECT_EQ(Px(r.CellImage, 5, 5), Px(before, 5, 5));
    EXPECT_EQ(Px(r.CellImage, 15, 5), fresh);
    EXPECT_EQ(Px(r.CellImage, 25, 15), fresh);
    r.RepaintAroundZNode(1);
    EXPECT_EQ(Px(r.CellImage, 5, 15), fresh);
    r.RedrawCell(3, 0); // outside: nothing
    r.RedrawCell(-1, 0);
}

TEST(SectionRenderer, NoticesDriveRendering)
{
    GridRenderer r;
    Build(r);
    EventLog log;
    log.attach(r);
    for (auto &col : r.Values[0])
        std::fill(col.begin(), col.end(), 1000.0);
    r.ThickXMesh(); // 3 columns -> 2, rendered once
    EXPECT_EQ(log.count("render"), 1);
    EXPECT_EQ(Px(r.CellImage, 5, 5), C(r.Palette.ColorTable.back()));
}

TEST(SectionRenderer, HistogramColorsIgnoreValuesOutsideTheRange)
{
    SectionRenderer r;
    r.ScaleMode = 0;
    r.ColorMin = 0;
    r.ColorMax = 100;
    ararofdoubleM values = {{10, 10, 10}, {10, 60, 90}};
    const arofintM table = r.ColorsAsHistogram(values, 25, 0, 100);
    const arofdoubleM positions = r.Palette.Positions;
    ASSERT_EQ(positions.size(), 6u);
    EXPECT_EQ(positions.front(), 0);
    EXPECT_EQ(positions.back(), 100);
    for (std::size_t m = 1; m < 6; ++m)
        EXPECT_GT(positions[m], positions[m - 1]);
    EXPECT_LT(positions[2], 20); // most cells sit at 10
    EXPECT_EQ(table.size(), 1024u);

    // Values beyond the range and undefined values do not count.
    r.Palette.Positions.clear();
    values.push_back({-5, 500, std::nan(""), NoValue});
    r.ColorsAsHistogram(values, 25, 0, 100);
    EXPECT_EQ(r.Palette.Positions, positions);

    // An empty range leaves the positions alone.
    r.Palette.Positions = {0, 20, 40, 60, 80, 100};
    r.ColorsAsHistogram(values, 25, 50, 50);
    EXPECT_THAT(r.Palette.Positions, ::testing::ElementsAre(0, 20, 40, 60, 80, 100));
}

TEST(SectionRenderer, HoverOutlineInvertsAndReportsTheCell)
{
    GridRenderer r;
    Build(r);
    r.CreateModel(Spaced(4, 10.0), Spaced(3, 5.0), 10.0, {{0, 50}, {15, 48}, {30, 50}});
    r.ResizeImage(32, 30);
    std::vector<double> corners;
    r.HoverFrameHandler = [&](double x1, double x2, double a, double b, double c, double d) {
        corners = {x1, x2, a, b, c, d};
    };
    const QImage before = r.CellImage;
    r.HighlightHoveredCell(1, 0);
    EXPECT_THAT(corners, ::testing::ElementsAre(10, 20, r.NodeDepth(1, 0), r.NodeDepth(2, 0),
                                                r.NodeDepth(1, 1), r.NodeDepth(2, 1)));
    EXPECT_DOUBLE_EQ(r.HoverValue, 10);
    // The inset outline is inverted, each pixel once; the interior is untouched.
    const int x1 = 11, zTL = r.ZToPixel(r.NodeDepth(1, 0)) + 1;
    const QRgb was = before.pixel(x1, zTL + 2);
    EXPECT_EQ(r.CellImage.pixel(x1, zTL + 2) & 0xFFFFFF, ~was & 0xFFFFFF);
    EXPECT_EQ(r.CellImage.pixel(x1, zTL) & 0xFFFFFF, ~before.pixel(x1, zTL) & 0xFFFFFF);
    EXPECT_EQ(r.CellImage.pixel(15, zTL + 3), before.pixel(15, zTL + 3));
    r.RedrawCell(1, 0);
    EXPECT_EQ(r.CellImage, before);

    r.ViewOnly = true;
    corners.clear();
    r.HighlightHoveredCell(1, 0);
    EXPECT_TRUE(corners.empty());
    EXPECT_EQ(r.CellImage, before);
}

TEST(SectionRenderer, OverlayFrameFollowsOnViewOnlySections)
{
    GridRenderer r;
    Build(r);
    const QImage clean = r.CellImage;
    r.DrawOverlayFrame(10, 20, 0, 0, 5, 5);
    EXPECT_EQ(r.CellImage, clean); // not a view-only section
    r.ViewOnly = true;
    r.DrawOverlayFrame(10, 20, 0, 0, 5, 5);
    EXPECT_TRUE(r.OverlayShown);
    EXPECT_EQ(Px(r.CellImage, 15, 10), QColor(Qt::black));
    r.DrawOverlayFrame(0, 10, 5, 5, 10, 10);
    // Only the second frame is left: the first one's area is restored.
    EXPECT_EQ(Px(r.CellImage, 15, 0), Px(clean, 15, 0));
    EXPECT_EQ(Px(r.CellImage, 20, 5), Px(clean, 20, 5));
    EXPECT_EQ(Px(r.CellImage, 5, 20), QColor(Qt::black));
    r.RenderModel();
    EXPECT_FALSE(r.OverlayShown);
}

TEST(SectionRenderer, MeshLineUnderTheMouse)
{
    GridRenderer r;
    Build(r);
    r.HoverColumn = 1;
    r.CursorX = 15;
    r.EditMode = 9;
    struct Case {
        double x, z;
        int kind, index;
        SectionCursor cursor;
    } cases[] = {
        {21, 2.5, 0, 2, SectionCursor::SplitHorizontal}, // 1 px from X node 2
        {15, 4.5, 1, 1, SectionCursor::SplitVertical},   // 1 px from Z node 1
        {23, 2.5, -1, -1, SectionCursor::Default},       // 3 px away: no hit
        {12, 4, -1, -1, SectionCursor::Default},         // 2 px from both: no line
    };
    for (const auto &c : cases) {
        int kind = 5;
        EXPECT_EQ(r.MeshLineAt(c.x, c.z, kind), c.index) << c.x << "," << c.z;
        EXPECT_EQ(kind, c.kind) << c.x << "," << c.z;
        EXPECT_EQ(r.Cursor, c.cursor);
    }
    r.Region = 1;
    r.EditMode = 4;
    r.UpdateEditCursor();
    EXPECT_EQ(r.Cursor, SectionCursor::Hand);
    r.Region = 0;
    r.UpdateEditCursor();
    EXPECT_EQ(r.Cursor, SectionCursor::Default);
}
