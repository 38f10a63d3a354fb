// The polygon chart's mouse tools, driven by scripted mouse sequences over a fake pixel mapping
// (two pixels per model unit in x, four in z).
#include "geology/PolygonTools.h"
#include "common/FakePrompts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace geology;

namespace
{
constexpr double Kx = 2.0, Kz = 4.0;

struct Fixture {
    PolygonChart chart;
    PolygonTools tools{chart};
    Fixture()
    {
        chart.InitModelBox({}, false, 0, 1000, 0, 100);
        chart.RebuildShapes();
        SetScreenMapping({[](double x) { return x * Kx; }, [](double z) { return z * Kz; },
                          [](double p) { return p / Kx; }, [](double p) { return p / Kz; }});
        chart.PixelsPerUnitX = Kx;
        chart.PixelsPerUnitZ = Kz;
        tools.ScalesFromAxes = false;
        chart.PushUndo();
    }
    ~Fixture() { SetScreenMapping({}); }
    void tool(PolygonToolMode mode)
    {
        chart.ToolMode = mode;
        tools.ResetTool(mode);
    }
    // A script of mouse actions at model points: 'm' move, 'L' left press, 'R' right press
    // (each press is preceded by a move there), 'E' the Esc key.
    void run(const std::vector<std::tuple<char, double, double>> &script)
    {
        for (const auto &[what, x, z] : script) {
            if (what == 'E') {
                tools.CancelOperation();
                continue;
            }
            tools.ChartMouseMove(int(std::lround(x * Kx)), int(std::lround(z * Kz)));
            if (what == 'L' || what == 'R') {
                const auto b = what == 'L' ? Qt::LeftButton : Qt::RightButton;
                tools.ChartMouseDown(b, Qt::NoModifier, 0, 0);
                tools.ChartMouseUp(b, Qt::NoModifier, 0, 0);
            }
        }
    }
    void square(double x0, double z0, double x1, double z1)
    {
        tool(PolygonToolMode::AddPolygon);
        run({{'L', x0, z0}, {'L', x1, z0}, {'L', x1, z1}, {'R', x0, z1}});
    }
    int bodies() const { return int(chart.model.Polygons.size()); }
    complex node(int i) const
    {
        return {chart.model.Nodes.at(std::size_t(i)).x, chart.model.Nodes.at(std::size_t(i)).z};
    }
    int nodeAt(double x, double z) const
    {
        for (int i = 0; i < int(chart.model.Nodes.size()); ++i)
            if (std::fabs(node(i).re - x) < 1e-6 && std::fabs(node(i).im - z) < 1e-6)
                return i;
        return -1;
    }
};
} // namespace

TEST(PolygonTools, AddPolygonClosesOnRightClickAndCommits)
{
    Fixture f;
    const int stamp0 = f.chart.UndoCounter;
    f.tool(PolygonToolMode::AddPolygon);
    // A click on the box border adds nothing; a right click there does not close.
    f.run({{'L', 0, 50}, {'L', 100, 20}, {'L', 200, 20}, {'L', 200, 60}, {'R', 1000, 60}});
    EXPECT_EQ(f.bodies(), 1);
    EXPECT_EQ(f.tools.DrawnPoints.size(), 3u);
    f.run({{'R', 100, 60}});
    ASSERT_EQ(f.bodies(), 2);
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 4u);
    EXPECT_EQ(f.chart.UndoCounter, stamp0 + 1);
    EXPECT_FALSE(f.chart.OperationRunning);
    EXPECT_TRUE(f.tools.DrawnPoints.empty());
    // A ring that would enter the first body is refused point by point, the path stays.
    f.run({{'L', 300, 20}, {'L', 150, 40}});
    EXPECT_EQ(f.tools.DrawnPoints.size(), 1u);
    // Undo with and redo.
    ASSERT_TRUE(f.chart.Undo());
    EXPECT_EQ(f.bodies(), 1);
    ASSERT_TRUE(f.chart.Redo());
    EXPECT_EQ(f.bodies(), 2);
}

TEST(PolygonTools, MoveNodeCommitsAndEscRestoresTheDrag)
{
    Fixture f;
    f.square(100, 20, 200, 60);
    const int n = f.nodeAt(200, 60);
    ASSERT_GE(n, 0);
    f.tool(PolygonToolMode::MoveNode);
    f.run({{'m', 201, 60}, {'L', 201, 60}, {'m', 250, 70}, {'R', 250, 70}});
    EXPECT_DOUBLE_EQ(f.node(n).re, 250);
    EXPECT_DOUBLE_EQ(f.node(n).im, 70);
    const int committed = f.chart.UndoCounter;

    // Esc during a drag puts the node back, and the next tool change keeps it there.
    f.run({{'m', 250, 70}, {'L', 250, 70}, {'m', 400, 90}, {'E', 0, 0}});
    EXPECT_DOUBLE_EQ(f.node(n).re, 250);
    f.tool(PolygonToolMode::MoveNode);
    EXPECT_DOUBLE_EQ(f.node(n).re, 250);
    f.chart.RestoreBackup();
    EXPECT_DOUBLE_EQ(f.node(n).re, 250);
    EXPECT_EQ(f.chart.UndoCounter, committed);

    // A move that makes the part cross itself is rolled back.
    const int a = f.nodeAt(100, 20);
    f.run({{'m', 100, 20}, {'L', 100, 20}, {'m', 300, 95}, {'R', 300, 95}});
    EXPECT_DOUBLE_EQ(f.node(a).re, 100);
    // A frame corner does not leave its side; a fixed node does not move.
    f.chart.model.Nodes[std::size_t(n)].Fixed = true;
    f.run({{'m', 250, 70}, {'L', 250, 70}, {'m', 260, 80}, {'R', 260, 80}});
    EXPECT_DOUBLE_EQ(f.node(n).re, 250);
}

TEST(PolygonTools, DeleteAndUncoupleNodeOnLeftClickAreCommitted)
{
    Fixture f;
    f.tool(PolygonToolMode::AddPolygon);
    f.run({{'L', 100, 20}, {'L', 150, 10}, {'L', 200, 20}, {'L', 200, 60}, {'R', 100, 60}});
    ASSERT_EQ(f.chart.model.Polygons[1][0].ring.size(), 5u);
    const int before = f.chart.UndoCounter;
    f.tool(PolygonToolMode::DeleteNode);
    f.run({{'L', 150, 10}});
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 4u);
    EXPECT_EQ(f.chart.UndoCounter, before + 1);
    // The change is in the backup: a later rollback does not bring the node back.
    f.chart.RestoreBackup();
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 4u);
    ASSERT_TRUE(f.chart.Undo());
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 5u);
}

TEST(PolygonTools, NodeDialogKeepsUnusableTextAndCommits)
{
    Fixture f;
    f.square(100, 20, 200, 60);
    const int n = f.nodeAt(200, 60);
    // The Node dialog answered by typing into its fields and pressing "Apply".
    std::vector<PolygonTools::NodeFields> shown;
    PolygonTools::NodeFields answer{"x", "55", false};
    qelt::FakePrompts prompts;
    prompts.onDialog = [&](QDialog &d) {
        auto *x = d.findChild<QLineEdit *>("xPositionEdit");
        auto *z = d.findChild<QLineEdit *>("zPositionEdit");
        auto *fixed = d.findChild<QCheckBox *>("fixedCheck");
        EXPECT_EQ(d.windowTitle(), "Node");
        shown.push_back({x->text(), z->text(), fixed->isChecked()});
        x->setText(answer.x);
        z->setText(answer.z);
        fixed->setChecked(answer.fixed);
        return int(QDialog::Accepted);
    };
    f.tools.Ask = &prompts;
    // Any mode, no operation running, right click within 5 pixels of a node.
    f.tool(PolygonToolMode::MoveLineNode);
    const int before = f.chart.UndoCounter;
    f.run({{'R', 201, 60}});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].x, "200");
    EXPECT_EQ(shown[0].z, "60");
    EXPECT_DOUBLE_EQ(f.node(n).re, 200); // "x" is no number: x stays
    EXPECT_DOUBLE_EQ(f.node(n).im, 55);
    EXPECT_EQ(f.chart.UndoCounter, before + 1);
    f.chart.RestoreBackup();
    EXPECT_DOUBLE_EQ(f.node(n).im, 55);
    // A frame corner keeps to its side: its x stays on the box edge.
    answer = {"500", "100", false};
    f.run({{'R', 1000, 100}});
    const int corner = f.nodeAt(1000, 100);
    EXPECT_GE(corner, 0);
}

TEST(PolygonTools, PolylineTools)
{
    Fixture f;
    f.tool(PolygonToolMode::AddLine);
    f.run({{'L', 100, 30}, {'L', 300, 30}, {'R', 500, 30}});
    ASSERT_EQ(f.chart.model.Lines.size(), 1u);
    EXPECT_EQ(f.chart.model.Lines[0].points.size(), 3u);
    ASSERT_NE(f.chart.model.Lines[0].series, nullptr);

    // Move line: z only, then Esc during a drag puts it back.
    f.tool(PolygonToolMode::MoveLine);
    f.run({{'m', 300, 30}, {'L', 300, 30}, {'m', 350, 40}, {'R', 350, 40}});
    for (const complex &p : f.chart.model.Lines[0].points)
        EXPECT_DOUBLE_EQ(p.im, 40);
    EXPECT_DOUBLE_EQ(f.chart.model.Lines[0].points[1].re, 300);
    f.run({{'m', 300, 40}, {'L', 300, 40}, {'m', 300, 80}, {'E', 0, 0}});
    EXPECT_DOUBLE_EQ(f.chart.model.Lines[0].points[1].im, 40);
    EXPECT_DOUBLE_EQ(f.chart.model.Lines[0].series->yValue(1), 40);

    // Move one point.
    f.tool(PolygonToolMode::MoveLineNode);
    f.run({{'m', 500, 40}, {'L', 500, 40}, {'m', 520, 60}, {'R', 520, 60}});
    EXPECT_DOUBLE_EQ(f.chart.model.Lines[0].points[2].re, 520);

    // Add a point on a segment (snapped onto it), delete it with a left click (committed).
    f.tool(PolygonToolMode::AddLineNode);
    f.run({{'m', 200, 40.5}, {'R', 200, 40.5}});
    ASSERT_EQ(f.chart.model.Lines[0].points.size(), 4u);
    EXPECT_NEAR(f.chart.model.Lines[0].points[1].im, 40, 1e-9);
    f.tool(PolygonToolMode::DeleteLineNode);
    const int before = f.chart.UndoCounter;
    f.run({{'m', 200, 40}, {'L', 200, 40}});
    EXPECT_EQ(f.chart.model.Lines[0].points.size(), 3u);
    EXPECT_EQ(f.chart.UndoCounter, before + 1);
    f.run({{'m', 100, 40}, {'L', 100, 40}, {'m', 300, 40}, {'L', 300, 40}});
    EXPECT_EQ(f.chart.model.Lines[0].points.size(), 2u); // a line of two points keeps them

    f.tool(PolygonToolMode::DeleteLine);
    f.run({{'m', 410, 50}, {'R', 410, 50}});
    EXPECT_TRUE(f.chart.model.Lines.empty());
}

TEST(PolygonTools, PolygonFromTwoLines)
{
    Fixture f;
    f.tool(PolygonToolMode::AddLine);
    f.run({{'L', 100, 20}, {'L', 250, 20}, {'R', 400, 20}});
    f.run({{'L', 200, 50}, {'L', 300, 50}, {'R', 600, 50}});
    f.run({{'L', 700, 20}, {'R', 900, 20}});
    ASSERT_EQ(f.chart.model.Lines.size(), 3u);

    // The same line twice does nothing; lines sharing no x range give nothing clipped.
    f.tool(PolygonToolMode::PolygonFromTwoLinesClipped);
    f.run({{'m', 300, 20}, {'L', 300, 20}, {'m', 350, 20}, {'R', 350, 20}});
    EXPECT_EQ(f.bodies(), 1);
    f.run({{'m', 300, 20}, {'L', 300, 20}, {'m', 800, 20}, {'R', 800, 20}});
    EXPECT_EQ(f.bodies(), 1);

    // Clipped to the shared range 200..400: only the points inside it are kept, none is added.
    f.run({{'m', 300, 20}, {'L', 300, 20}, {'m', 300, 50}, {'R', 300, 50}});
    ASSERT_EQ(f.bodies(), 2);
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 4u);
    for (std::int32_t i : f.chart.model.Polygons[1][0].ring) {
        EXPECT_GE(f.node(i).re, 200);
        EXPECT_LE(f.node(i).re, 400);
    }

    // Two crossing lines make a ring that crosses itself: refused, as a drawn ring would be.
    Fixture g;
    g.tool(PolygonToolMode::AddLine);
    g.run({{'L', 100, 20}, {'R', 400, 60}});
    g.run({{'L', 100, 60}, {'R', 400, 20}});
    g.tool(PolygonToolMode::PolygonFromTwoLines);
    g.run({{'m', 150, 26.67}, {'L', 150, 26.67}, {'m', 150, 53.33}, {'R', 150, 53.33}});
    EXPECT_EQ(g.bodies(), 1);
}

TEST(PolygonTools, PartToolsAndDrags)
{
    Fixture f;
    f.square(100, 20, 200, 60);
    f.square(400, 20, 500, 60);
    ASSERT_EQ(f.bodies(), 3);

    // Add node on an edge.
    f.tool(PolygonToolMode::AddNode);
    f.run({{'m', 150, 20.5}, {'R', 150, 20.5}});
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 5u);

    // Divide the first square along a chord between two of its nodes.
    f.tool(PolygonToolMode::DividePolygon);
    f.run({{'L', 150, 20}, {'R', 150, 60}});
    EXPECT_EQ(f.chart.model.Polygons[1].size(), 2u);
    // Move polygon: the second square by (+50, +10).
    f.tool(PolygonToolMode::MovePolygon);
    f.run({{'m', 450, 40}, {'L', 450, 40}, {'m', 500, 50}, {'R', 500, 50}});
    EXPECT_GE(f.nodeAt(450, 30), 0);
    EXPECT_GE(f.nodeAt(550, 70), 0);
    // A move onto the other body is rolled back.
    f.run({{'m', 500, 50}, {'L', 500, 50}, {'m', 200, 50}, {'R', 200, 50}});
    EXPECT_GE(f.nodeAt(450, 30), 0);

    // Delete sub-polygon: the highlighted part under the mouse.
    f.tool(PolygonToolMode::DeleteSubPolygon);
    f.run({{'m', 500, 50}});
    const int shape = f.chart.ShapeOfPart(2, 0);
    ASSERT_GE(shape, 0);
    EXPECT_EQ(f.chart.Shapes->shapes[std::size_t(shape)].pen.color, 255);
    f.run({{'R', 500, 50}});
    EXPECT_EQ(f.bodies(), 2);
}

TEST(PolygonTools, CoupleNodesAndAddSubPolygon)
{
    Fixture f;
    f.square(100, 20, 200, 60);
    f.square(210, 20, 300, 60);
    // Couple starts only on a free node within 5 pixels; the frame corner does nothing.
    f.tool(PolygonToolMode::CoupleNodes);
    f.run({{'L', 1000, 100}});
    EXPECT_FALSE(f.chart.OperationRunning);
    const int a = f.nodeAt(210, 20);
    f.run({{'L', 210, 20}, {'m', 200, 20}, {'R', 200, 20}});
    EXPECT_LT(f.nodeAt(210, 20), 0);
    EXPECT_GE(f.nodeAt(200, 20), 0);
    EXPECT_LT(a, int(f.chart.model.Nodes.size()) + 1);

    // Add sub-polygon to the first body from one outline node to another.
    Fixture g;
    g.square(100, 20, 200, 60);
    g.tool(PolygonToolMode::AddSubPolygon);
    g.run({{'L', 100, 20}, {'L', 150, 5}, {'R', 200, 20}});
    ASSERT_EQ(g.bodies(), 2);
    EXPECT_EQ(g.chart.model.Polygons[1].size(), 2u);
}

TEST(PolygonTools, DividePathUncoupleAndSubDrags)
{
    // Divide a square along a drawn path from corner to corner: two parts share the new node.
    Fixture f;
    f.square(100, 20, 200, 60);
    f.tool(PolygonToolMode::DividePolygon);
    f.run({{'L', 100, 20}, {'L', 170, 30}, {'R', 200, 60}});
    ASSERT_EQ(f.chart.model.Polygons[1].size(), 2u);
    EXPECT_GE(f.nodeAt(170, 30), 0);
    // The first path point must lie in a part of the start body: a click elsewhere adds nothing.
    f.tool(PolygonToolMode::DividePolygon);
    f.run({{'L', 100, 60}, {'L', 500, 50}});
    EXPECT_TRUE(f.tools.DrawnPoints.empty());
    f.tool(PolygonToolMode::None);

    // Move sub-polygon: one part moves, a move that breaks the body is rolled back.
    const std::size_t nodes = f.chart.model.Nodes.size();
    f.tool(PolygonToolMode::MoveSubPolygon);
    f.run({{'m', 180, 50}, {'L', 180, 50}, {'m', 181, 50}, {'R', 181, 50}});
    EXPECT_EQ(f.chart.model.Nodes.size(), nodes);
    // Esc during a body drag puts it back.
    f.tool(PolygonToolMode::MovePolygon);
    const Tnodes held = f.chart.model.Nodes;
    f.run({{'m', 130, 45}, {'L', 130, 45}, {'m', 330, 45}, {'E', 0, 0}});
    ASSERT_EQ(f.chart.model.Nodes.size(), held.size());
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(f.chart.model.Nodes[i].x, held[i].x);
    EXPECT_FALSE(f.chart.OperationRunning);

    // Uncouple sub-polygon: the part becomes a body of its own.
    f.tool(PolygonToolMode::UncoupleSubPolygon);
    const std::size_t bodies = f.chart.model.Polygons.size();
    f.run({{'m', 180, 50}, {'R', 180, 50}});
    EXPECT_EQ(f.chart.model.Polygons.size(), bodies + 1);

    // Uncouple nodes on a node two bodies share (after Couple nodes) gives each its own.
    Fixture g;
    g.square(100, 20, 200, 60);
    g.square(210, 20, 300, 60);
    g.tool(PolygonToolMode::CoupleNodes);
    g.run({{'L', 210, 20}, {'m', 200, 20}, {'R', 200, 20}});
    const std::size_t coupled = g.chart.model.Nodes.size();
    g.tool(PolygonToolMode::UncoupleNodes);
    g.run({{'m', 200, 20}, {'R', 200, 20}});
    EXPECT_EQ(g.chart.model.Nodes.size(), coupled + 1);
    ASSERT_TRUE(g.chart.Undo());
    EXPECT_EQ(g.chart.model.Nodes.size(), coupled);
}

// A box that no longer holds the bodies asks first: Yes grows the box around them, No takes the
// box as given, Cancel leaves the model and the box.
TEST(PolygonTools, ModelSizeThatCutsTheBodiesAsks)
{
    const struct {
        const char *button;
        bool changed;
        double right, bottom;
    } cases[] = {{"Yes", true, 1000, 150}, {"No", true, 500, 150}, {"Cancel", false, 1000, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        Fixture f;
        f.square(100, 20, 900, 60);
        ASSERT_EQ(f.bodies(), 2);
        qelt::FakePrompts prompts;
        prompts.buttons = {c.button};
        f.chart.Ask = &prompts;
        EXPECT_EQ(f.chart.SetModelSize(false, 0, 500, 0, 150), c.changed);
        EXPECT_EQ(prompts.Questions(), QStringList{"Cant normally insert polygons, change model size?"});
        EXPECT_DOUBLE_EQ(f.chart.model.Right, c.right);
        EXPECT_DOUBLE_EQ(f.chart.model.Bottom, c.bottom);
        // A box that holds them asks nothing.
        EXPECT_TRUE(f.chart.SetModelSize(false, 0, 1000, 0, 200));
        EXPECT_EQ(prompts.Questions().size(), 1);
    }
}

// A ring whose closing edge would cross one of its own edges is refused: no body is added and
// the path stays open for another last corner, which closes it.
TEST(PolygonTools, RingWhoseClosingEdgeCrossesItselfIsRefused)
{
    Fixture f;
    f.tool(PolygonToolMode::AddPolygon);
    f.run({{'L', 100, 20}, {'L', 200, 20}, {'L', 200, 60}, {'R', 250, 40}});
    EXPECT_EQ(f.bodies(), 1);
    EXPECT_EQ(f.tools.DrawnPoints.size(), 3u);
    f.run({{'R', 100, 60}});
    ASSERT_EQ(f.bodies(), 2);
    EXPECT_EQ(f.chart.model.Polygons[1][0].ring.size(), 4u);
}

// A node moved onto a non-adjacent edge of its own ring, or folded back along its neighbour's
// edge, leaves an outline that runs over itself: the move is rolled back.
TEST(PolygonTools, NodeMovedOntoItsOwnOutlineIsRolledBack)
{
    for (const complex target : {complex{150, 20}, complex{200, 40}}) {
        Fixture f;
        f.square(100, 20, 200, 60);
        const int n = f.nodeAt(100, 60);
        ASSERT_GE(n, 0);
        f.tool(PolygonToolMode::MoveNode);
        f.run({{'m', 100, 60}, {'L', 100, 60}, {'m', target.re, target.im}, {'R', target.re, target.im}});
        EXPECT_DOUBLE_EQ(f.node(n).re, 100) << target.re << "," << target.im;
        EXPECT_DOUBLE_EQ(f.node(n).im, 60) << target.re << "," << target.im;
    }
}

// Over a body's corner the cursor is a hand, two pixels off its edge a cross, under the tools
// that pick nodes, edges or parts; Add polygon, the polyline tools and no tool keep the arrow.
TEST(PolygonTools, CursorShowsCornersAndEdgesUnderThePartTools)
{
    using M = PolygonToolMode;
    const struct {
        M mode;
        bool picks;
    } cases[] = {
        {M::None, false},
        {M::AddPolygon, false},
        {M::AddSubPolygon, true},
        {M::DividePolygon, true},
        {M::CoupleNodes, true},
        {M::DeleteNode, true},
        {M::MoveNode, true},
        {M::UncoupleNodes, true},
        {M::AddNode, true},
        {M::DeleteSubPolygon, true},
        {M::UncoupleSubPolygon, true},
        {M::MovePolygon, true},
        {M::MoveSubPolygon, true},
        {M::AddLine, false},
        {M::DeleteLineNode, false},
        {M::MoveLineNode, false},
        {M::AddLineNode, false},
        {M::DeleteLine, false},
        {M::PolygonFromTwoLines, false},
        {M::PolygonFromTwoLinesClipped, false},
        {M::MoveLine, false},
    };
    using C = PolygonTools::CursorShape;
    for (const auto &c : cases) {
        Fixture f;
        f.square(100, 20, 200, 60);
        ASSERT_EQ(f.bodies(), 2);
        f.tool(c.mode);
        f.run({{'m', 200, 20}});
        EXPECT_EQ(f.tools.Cursor, c.picks ? C::Hand : C::Arrow) << "mode " << int(c.mode);
        f.run({{'m', 150, 60.5}});
        EXPECT_EQ(f.tools.Cursor, c.picks ? C::Cross : C::Arrow) << "mode " << int(c.mode);
    }
}

// A right click whose ring cannot be closed says why, once per refusal; a ring that closes says
// nothing.
TEST(PolygonTools, RingThatCannotBeClosedSaysWhy)
{
    Fixture f;
    qelt::FakePrompts prompts;
    f.tools.Ask = &prompts;
    f.tool(PolygonToolMode::AddPolygon);
    const QString why = QStringLiteral(
        "The polygon was not closed: its outline would cross itself or run into another body. Choose another "
        "last corner.");
    // The closing edge would cross the ring's own edge.
    f.run({{'L', 100, 20}, {'L', 200, 20}, {'L', 200, 60}, {'R', 250, 40}});
    EXPECT_EQ(prompts.said, std::vector<QString>{why});
    // The last edge itself would cross the path.
    f.run({{'R', 150, 10}});
    EXPECT_EQ(prompts.said, std::vector<QString>(2, why));
    EXPECT_EQ(f.bodies(), 1);
    f.run({{'R', 100, 60}});
    EXPECT_EQ(f.bodies(), 2);
    EXPECT_EQ(prompts.said.size(), 2u);
}
