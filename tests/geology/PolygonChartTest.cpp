// The polygon chart: box, shapes, labels, node dots, air mask and the undo ring.
#include "geology/PolygonChart.h"

#include "platform/ColorInt.h"

#include "common/TestFigures.h"
#include <QFile>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace geology;

namespace
{
// Renders the whole chart into a white 600 by 300 image by default, so tests can read back the
// colour drawn at any pixel.
QImage draw(PolygonChart &c, QSize size = {600, 300})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    c.render(p, img.rect());
    return img;
}
// Maps a model point to a pixel through each axis scale's ValueToPos, x along the bottom axis and
// z along the left one, rounding to the nearest integer.
QPoint pixelOf(PolygonChart &c, double x, double z)
{
    return {int(std::lround(c.chart().bottomAxis().scale.ValueToPos(x))),
            int(std::lround(c.chart().leftAxis().scale.ValueToPos(z)))};
}
} // namespace

TEST(PolygonChart, NewChartAndBox)
{
    PolygonChart c;
    EXPECT_EQ(c.chart().title.text, "Cross-section");
    EXPECT_TRUE(c.chart().leftAxis().scale.Inverted);
    EXPECT_EQ(c.chart().bottomAxis().scale.Maximum, 1000);
    EXPECT_EQ(c.chart().leftAxis().scale.Maximum, 100);
    EXPECT_FALSE(c.ModelReady);
    draw(c); // nothing to dot before a model exists

    // The empty relief and false select a flat top; the four numbers are left 0, right 100, top 5
    // and bottom 50, as the later checks of Left, Right and Top confirm.
    c.InitModelBox({}, false, 0, 100, 5, 50);
    EXPECT_TRUE(c.ModelReady);
    // Without relief the air mask runs along z = 0, whatever the top.
    ASSERT_EQ(c.airMask->count(), 2);
    EXPECT_EQ(c.airMask->yValue(0), 0);
    EXPECT_EQ(c.airMask->xValue(1), 100);
    ASSERT_TRUE(AddPolygon({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, c.model.Polygons, c.model.Nodes));
    // A left edge beyond a free node is not taken, but right and bottom are; the top stays.
    EXPECT_TRUE(c.SetBox(true, 30, 120, 0, 60));
    EXPECT_EQ(c.model.Left, 0);
    EXPECT_EQ(c.model.Right, 120);
    EXPECT_EQ(c.model.Bottom, 60);
    EXPECT_EQ(c.model.Top, 5);
    EXPECT_EQ(c.model.Nodes[2].x, 120);          // right-bottom corner follows the box
    // A right edge of 35 would cut the square's nodes at x = 40, so without force Right keeps 120.
    EXPECT_FALSE(c.SetBox(false, 0, 35, 5, 60)); // refused without force
    EXPECT_EQ(c.model.Right, 120);
}

TEST(PolygonChart, ShapesLabelsColoursAndDots)
{
    PolygonChart c;
    // The same 600 by 300 size that draw uses by default.
    c.Resize({600, 300});
    // Relief elevations 10, 12 and 4 become top depths 2, 0 and 8, so the highest point, x = 50,
    // sits at depth 0.
    c.InitModelBox({{0, 10}, {50, 12}, {100, 4}}, true, 0, 100, 0, 50);
    ASSERT_TRUE(AddPolygon({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, c.model.Polygons, c.model.Nodes));
    ASSERT_TRUE(AddPolygon({{60, 20}, {80, 20}, {80, 40}, {60, 40}}, c.model.Polygons, c.model.Nodes));
    // Polygon 0 takes no shape; with aaa[8] set to 2 the first square's label is its aaa[12]
    // value, while the second square's label is its aaa[7] text.
    c.model.Polygons[1][0].aaa[8] = std::int32_t(2);
    c.model.Polygons[1][0].aaa[12] = 250.0;
    c.model.Polygons[2][0].aaa[7] = std::string("clay");
    // RebuildShapes calls this for each polygon and writes ColorResult into that polygon's aaa[4];
    // only the first square exceeds 200, so the second keeps its default fill.
    c.OnColorByProps = [](PolygonChart &ch) {
        if (std::get<double>(ch.ColorProps[12]) > 200)
            ch.ColorResult = 0x00FFFF; // yellow
    };
    c.RebuildShapes();
    ASSERT_EQ(c.Shapes->shapes.size(), 2u);
    EXPECT_EQ(c.Shapes->shapes[0].label, "250");
    EXPECT_EQ(c.Shapes->shapes[1].label, "clay");
    EXPECT_EQ(std::get<std::int32_t>(c.model.Polygons[1][0].aaa[4]), 0x00FFFF);
    // Polygon 2, part 0, is drawn by shape 1 because polygon 0 has no shape.
    EXPECT_EQ(c.ShapeOfPart(2, 0), 1);
    // The air mask follows the relief from right to left.
    ASSERT_EQ(c.airMask->count(), 3);
    EXPECT_EQ(c.airMask->xValue(0), 100);
    EXPECT_EQ(c.airMask->xValue(2), 0);
    c.UseLabelModes = false;
    c.RebuildShapes();
    EXPECT_EQ(c.Shapes->shapes[0].label, " ");

    // (60, 20) is the second square's top-left corner, so its dot should take FixedNodeColor.
    for (PolyNode &n : c.model.Nodes)
        if (n.x == 60 && n.z == 20)
            n.Fixed = true;
    const QImage img = draw(c);
    SaveTestFigure(img, QStringLiteral("polygon-chart.png"));
    EXPECT_EQ(img.pixelColor(pixelOf(c, 30, 30)), qelt::colorFromInt(0x00FFFF));
    EXPECT_EQ(img.pixelColor(pixelOf(c, 70, 25)), qelt::colorFromInt(0xC0C0C1));
    EXPECT_EQ(img.pixelColor(pixelOf(c, 20, 40)), qelt::colorFromInt(c.NodeColor));
    EXPECT_EQ(img.pixelColor(pixelOf(c, 60, 20)), qelt::colorFromInt(c.FixedNodeColor));
    EXPECT_EQ(img.pixelColor(pixelOf(c, 50, 0)), qelt::colorFromInt(c.FrameNodeColor)); // relief node
    EXPECT_NE(img.pixelColor(pixelOf(c, 0, 50)), qelt::colorFromInt(c.FrameNodeColor)); // corners: no dot

    // The shape indices are rewritten to their new places: shape 1 moves to the front, becoming 0,
    // and the two polygons swap shapes.
    arofintM front{1};
    c.MoveShapesToFront(front);
    EXPECT_EQ(front[0], 0);
    EXPECT_EQ(c.ShapeOfPart(2, 0), 0);
    EXPECT_EQ(c.ShapeOfPart(1, 0), 1);
}

TEST(PolygonChart, UndoRing)
{
    PolygonChart c;
    // Counting from this state, the loop adds 24 more, filling all 25 slots.
    c.InitModelBox({}, false, 0, 100, 0, 50); // first state
    for (int k = 1; k < 25; ++k) {
        c.model.Left = -k;
        c.PushUndo();
    }
    EXPECT_EQ(c.undoSlotCount(), 25);
    c.model.Left = -25;
    c.PushUndo(); // the 26th overwrites the oldest
    EXPECT_EQ(c.undoSlotCount(), 25);
    // Stamps count pushes from 0, so the 26th push carries stamp 25 and lands in slot 0.
    EXPECT_EQ(c.undoStamps()[0], 25);
    ASSERT_TRUE(c.Undo());
    EXPECT_EQ(c.model.Left, -24);
    ASSERT_TRUE(c.Undo());
    EXPECT_EQ(c.model.Left, -23);
    ASSERT_TRUE(c.Redo());
    EXPECT_EQ(c.model.Left, -24);
    // A push after an undo drops the undone state; that slot is reused first.
    c.model.Left = -99;
    c.PushUndo();
    EXPECT_FALSE(c.Redo());
    std::vector<int> stamps = c.undoStamps();
    // Stamp 25 appears only once, so the dropped state is not kept beside the new one.
    EXPECT_EQ(std::count(stamps.begin(), stamps.end(), 25), 1);
    ASSERT_TRUE(c.Undo());
    EXPECT_EQ(c.model.Left, -24);

    // A backup restores a refused edit.
    c.SaveBackup();
    const auto before = c.model.Nodes.size();
    AddPolygon({{10, 10}, {20, 10}, {20, 20}}, c.model.Polygons, c.model.Nodes);
    c.RestoreBackup();
    EXPECT_EQ(c.model.Nodes.size(), before);
}

TEST(PolygonChart, PolylinesKeepTheirSeriesThroughFiles)
{
    PolygonChart c;
    c.InitModelBox({}, false, 0, 100, 0, 50);
    line l;
    l.points = {{10, 10}, {90, 45}};
    l.name = "fault";
    c.model.Lines.push_back(l);
    c.RebuildLineSeries();
    ASSERT_NE(c.model.Lines[0].series, nullptr);
    static_cast<qelt::LineSeries *>(c.model.Lines[0].series)->LinePen.width = 3;
    // A relative path, so the file goes to the working directory and is removed at the end.
    const QString name = QStringLiteral("chart-lines.plg");
    ASSERT_TRUE(c.SavePolyModel(name, 0));
    PolygonChart r;
    r.InitModelBox({}, false, 0, 100, 0, 50);
    ASSERT_TRUE(r.LoadPolyModel(name));
    ASSERT_EQ(r.model.Lines.size(), 1u);
    ASSERT_NE(r.model.Lines[0].series, nullptr);
    EXPECT_EQ(static_cast<qelt::LineSeries *>(r.model.Lines[0].series)->LinePen.width, 3);
    // After a load the ring holds only one state.
    EXPECT_EQ(r.undoSlotCount(), 1);
    QFile::remove(name);
}
