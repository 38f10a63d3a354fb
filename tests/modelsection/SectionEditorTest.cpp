// Mouse editing of the section view, driven by synthetic mouse events on an offscreen widget.
#include "ModelFixture.h"
#include "modelsection/ModelSectionView.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace
{

// A section view whose popups are recorded instead of shown.
class TestSection : public ModelSectionView
{
  public:
    using ModelSectionView::cellImageRect;
    using ModelSectionView::plotRect;
    QMenu *opened = nullptr;
    int popups = 0;

  protected:
    void showPopup(QMenu *menu, QPoint) override
    {
        UpdatePopupChecks();
        opened = menu;
        ++popups;
    }
};

// 10 columns 10 wide, 5 rows 5 thick, all 100.
struct SectionFixture : ::testing::Test {
    TestSection v;
    void SetUp() override
    {
        MakeModel(v, 10, 5, 100.0);
        v.SetColorRange(1, 1, 1000, 0);
        v.ResizeImage();
    }
    // Chart pixel of a model point.
    QPoint at(double x, double z) const
    {
        const QRect r = v.cellImageRect();
        return QPoint(r.left() + v.XToPixel(x), r.top() + v.ZToPixel(z));
    }
    QPoint cell(int c, int r) const { return at(c * 10 + 5, r * 5 + 2.5); }
    void send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(p), QPointF(v.mapToGlobal(p)), button, held, mods);
        QApplication::sendEvent(&v, &e);
    }
    void move(QPoint p, Qt::MouseButtons held = Qt::NoButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseMove, p, Qt::NoButton, held, mods);
    }
    void press(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        move(p, Qt::NoButton, mods);
        send(QEvent::MouseButtonPress, p, b, b, mods);
    }
    void release(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonRelease, p, b, Qt::NoButton, mods);
    }
    void click(QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(p, b, mods);
        release(p, b, mods);
    }
    void drag(QPoint from, QPoint to, Qt::MouseButton b = Qt::LeftButton,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        press(from, b, mods);
        move(to, b, mods);
        release(to, b, mods);
    }
    double value(int c, int r) const { return v.Values[0][size_t(c)][size_t(r)]; }
    std::vector<std::pair<int, int>> selected() const
    {
        std::vector<std::pair<int, int>> s;
        for (int c = 0; c <= v.LastColumn; ++c)
            for (int r = 0; r <= v.LastRow; ++r)
                if (v.SelectedCells[size_t(c)][size_t(r)])
                    s.emplace_back(c, r);
        return s;
    }
    void select(std::initializer_list<std::pair<int, int>> cells)
    {
        for (auto [c, r] : cells)
            v.SelectedCells[size_t(c)][size_t(r)] = true;
    }
};

} // namespace

TEST_F(SectionFixture, PositionReadOutAndHoveredCell)
{
    ASSERT_GT(v.cellImageRect().width(), 100);
    move(cell(3, 2));
    EXPECT_EQ(v.Region, 1);
    EXPECT_EQ(v.HoverColumn, 3);
    EXPECT_EQ(v.HoverRow, 2);
    EXPECT_NEAR(v.CursorX, 35, 1.5);
    EXPECT_NEAR(v.CursorZ, 12.5, 0.5);
    EXPECT_NE(v.PositionText.find(" cX:4 cZ:3 P:100"), std::string::npos) << v.PositionText;
    EXPECT_EQ(v.PositionText.rfind("X:", 0), 0u);
    std::string shown;
    v.CursorInfoHandler = [&](SectionRenderer &s) { shown = static_cast<SectionEditor &>(s).PositionText; };
    move(v.plotRect().topLeft() - QPoint(10, -5)); // left of the plot
    EXPECT_EQ(v.Region, 2);
    EXPECT_EQ(v.HoverColumn, 0);
    EXPECT_EQ(v.HoverRow, 0);
    EXPECT_EQ(shown, v.PositionText);
    move(QPoint(v.plotRect().right() + v.ColorBarGap + 3, v.plotRect().center().y()));
    EXPECT_EQ(v.Region, 4);
    move(QPoint(v.plotRect().center().x(), v.plotRect().bottom() + 5));
    EXPECT_EQ(v.Region, 3);
}

TEST_F(SectionFixture, PaintingWritesTheCursorValue)
{
    v.CursorValue = 50;
    click(cell(2, 1));
    EXPECT_EQ(value(2, 1), 50);
    EXPECT_EQ(value(3, 1), 100);
    EXPECT_EQ(value(2, 2), 100);
    // On a selected cell every selected cell gets it.
    select({{5, 1}, {6, 3}, {8, 4}});
    v.Values[0][8][4] = 50;
    click(cell(5, 1));
    EXPECT_EQ(value(5, 1), 50);
    EXPECT_EQ(value(6, 3), 50);
    EXPECT_EQ(value(7, 3), 100);
    // Dragging with the left button paints every cell passed.
    press(cell(0, 0));
    move(cell(1, 0), Qt::LeftButton);
    move(cell(1, 4), Qt::LeftButton);
    release(cell(1, 4));
    EXPECT_EQ(value(0, 0), 50);
    EXPECT_EQ(value(1, 0), 50);
    EXPECT_EQ(value(1, 4), 50);
    EXPECT_EQ(value(1, 2), 100); // not passed over
}

TEST_F(SectionFixture, ShiftClicksRaiseAndLower)
{
    int changes = 0;
    v.OnAfterChangingParameter = [&] { ++changes; };
    click(cell(1, 1), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(value(1, 1), 121, 1e-9); // press and the move it runs
    EXPECT_EQ(changes, 1);
    click(cell(2, 1), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_NEAR(value(2, 1), 81, 1e-9);
    // A selected cell is raised once, with every other selected cell.
    select({{4, 0}, {5, 0}});
    click(cell(4, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(value(4, 0), 110, 1e-9);
    EXPECT_NEAR(value(5, 0), 110, 1e-9);
    // Each further move over an unselected cell with Shift+left raises it again.
    press(cell(7, 0), Qt::LeftButton, Qt::ShiftModifier);
    move(cell(7, 0) + QPoint(1, 0), Qt::LeftButton, Qt::ShiftModifier);
    release(cell(7, 0), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_NEAR(value(7, 0), 133.1, 1e-9);
    // Lowering stops at the smallest value.
    v.Values[0][9][4] = 0.001;
    click(cell(9, 4), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(value(9, 4), 0.001);
}

TEST_F(SectionFixture, RightButtonPicksTheValueAndColorBarSetsPaintMode)
{
    v.Values[0][3][3] = 42;
    press(cell(3, 3), Qt::RightButton);
    // The right button alone over the cells opens the cell popup instead of picking.
    EXPECT_EQ(v.opened, v.MainPopup);
    EXPECT_TRUE(v.MainPopup->actions().at(2)->isChecked()); // "Edit mode"
    release(cell(3, 3), Qt::RightButton);
    v.CursorValue = 7;
    // Dragging with the right button held (after a Shift+right press) onto another cell...
    press(cell(2, 3), Qt::RightButton, Qt::ShiftModifier);
    move(cell(3, 3), Qt::RightButton);
    release(cell(3, 3), Qt::RightButton);
    EXPECT_EQ(v.CursorValue, 42);
    v.EditMode = 5;
    const QRect plot = v.plotRect();
    click(QPoint(plot.right() + v.ColorBarGap + 5, plot.top() + 2));
    EXPECT_EQ(v.EditMode, 1);
    EXPECT_NEAR(v.CursorValue, 1000, 100);
}

TEST_F(SectionFixture, RectangleSelectionReplacesTheSelection)
{
    select({{9, 4}});
    v.EditMode = 5;
    drag(cell(2, 3), cell(4, 1));
    std::vector<std::pair<int, int>> expected;
    for (int c = 2; c <= 4; ++c)
        for (int r = 1; r <= 3; ++r)
            expected.emplace_back(c, r);
    EXPECT_EQ(selected(), expected);
    v.SelectionMenuClick(5); // "Remove selection"
    EXPECT_TRUE(selected().empty());
}

TEST_F(SectionFixture, EllipseAndFreeFormSelections)
{
    v.SelectionStart = {0, 0};
    v.SelectionEnd = {4, 4};
    v.BuildSelectionMask({0, 0}, SelectionShape::Ellipse);
    auto s = selected();
    // The inscribed ellipse leaves the corners out and keeps the middle cross.
    EXPECT_EQ(std::count(s.begin(), s.end(), std::make_pair(0, 0)), 0);
    EXPECT_EQ(std::count(s.begin(), s.end(), std::make_pair(2, 0)), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), std::make_pair(2, 2)), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), std::make_pair(0, 2)), 1);

    v.EditMode = 2;
    press(cell(1, 0));
    move(cell(5, 0), Qt::LeftButton);
    move(cell(5, 4), Qt::LeftButton);
    move(cell(5, 4) + QPoint(1, 0), Qt::LeftButton); // same cell: no new vertex
    move(cell(1, 4), Qt::LeftButton);
    release(cell(1, 4));
    EXPECT_EQ(v.SelectionPolygon.size(), 4u);
    EXPECT_EQ(selected().size(), 25u); // columns 1..5, rows 0..4
}

TEST_F(SectionFixture, MagicWandSelectsConnectedCellsAndReusesItsLevel)
{
    // A block of 10 with a neighbour of 11 (close) and a lone 10 elsewhere.
    for (int c = 1; c <= 2; ++c)
        for (int r = 1; r <= 2; ++r)
            v.Values[0][size_t(c)][size_t(r)] = 10;
    v.Values[0][3][1] = 11;
    v.Values[0][8][4] = 10;
    v.EditMode = 3;
    click(cell(1, 1));
    EXPECT_EQ(v.WandLevel, 10);
    const std::vector<std::pair<int, int>> block = {{1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}};
    EXPECT_EQ(selected(), block);
    // Inside the selection the old level stays even after the tolerance changed.
    v.WandTolerance = 0;
    click(cell(2, 2));
    EXPECT_EQ(v.WandLevel, 10);
    EXPECT_EQ(selected(), block);
    // Outside it, the new tolerance applies.
    click(cell(8, 4));
    EXPECT_EQ(v.WandLevel, 0);
    EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{8, 4}}));
}

TEST_F(SectionFixture, CtrlDragMovesOrCopiesTheSelection)
{
    v.Values[0][1][1] = 5;
    v.Values[0][2][1] = 6;
    select({{1, 1}, {2, 1}});
    int changes = 0;
    v.OnAfterChangingParameter = [&] { ++changes; };
    drag(cell(1, 1), cell(3, 1), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(value(1, 1), 100);
    EXPECT_EQ(value(2, 1), 100);
    EXPECT_EQ(value(3, 1), 5);
    EXPECT_EQ(value(4, 1), 6);
    EXPECT_EQ(selected(), (std::vector<std::pair<int, int>>{{3, 1}, {4, 1}}));
    EXPECT_EQ(v.Values.size(), 1u);
    EXPECT_EQ(v.EditMode, 1); // the temporary mode ended
    EXPECT_GE(changes, 1);

    // Copy with the right button: the sources stay.
    drag(cell(3, 1), cell(3, 3), Qt::RightButton, Qt::ControlModifier);
    EXPECT_EQ(value(3, 1), 5);
    EXPECT_EQ(value(4, 1), 6);
    EXPECT_EQ(value(3, 3), 5);
    EXPECT_EQ(value(4, 3), 6);

    // Pushed beyond the last column, a cell is lost.
    v.ClearSelectionQuiet();
    select({{8, 0}, {9, 0}});
    v.Values[0][8][0] = 7;
    v.Values[0][9][0] = 8;
    drag(cell(8, 0), cell(9, 0), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(value(8, 0), 100);
    EXPECT_EQ(value(9, 0), 7);
    // Ctrl on an unselected cell does nothing.
    drag(cell(0, 4), cell(2, 4), Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(value(0, 4), 100);
    EXPECT_EQ(v.EditMode, 1);
}

TEST_F(SectionFixture, MoveReleasedOutsideTheCellsKeepsTheValues)
{
    v.Values[0][4][2] = 9;
    select({{4, 2}});
    press(cell(4, 2), Qt::LeftButton, Qt::ControlModifier);
    move(cell(5, 2), Qt::LeftButton, Qt::ControlModifier);
    const QPoint outside(v.plotRect().center().x(), v.plotRect().bottom() + 10);
    move(outside, Qt::LeftButton, Qt::ControlModifier);
    release(outside, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(v.Values.size(), 1u);
    EXPECT_EQ(value(5, 2), 9);
    EXPECT_EQ(value(4, 2), 100);
}

TEST_F(SectionFixture, AddAndRemoveMeshLines)
{
    v.MeshModeMenuClick(0); // "Add column/row"
    EXPECT_EQ(v.EditMode, 7);
    // Beside a vertical line (x = 30): the row under the cursor splits at the cursor depth.
    click(at(30, 12.0) + QPoint(1, 0));
    EXPECT_EQ(v.LastRow, 5);
    EXPECT_EQ(v.LastColumn, 9);
    EXPECT_NEAR(v.ZNodes[3], 12.0, 0.3);
    // Beside a horizontal line (z = 5): the column splits at the cursor position.
    click(at(44, 5) + QPoint(0, 1));
    EXPECT_EQ(v.LastColumn, 10);
    EXPECT_NEAR(v.XNodes[5], 44, 0.3);
    // Far from every line: nothing.
    click(at(57, 17));
    EXPECT_EQ(v.LastColumn, 10);
    EXPECT_EQ(v.LastRow, 5);

    v.MeshModeMenuClick(1); // "Remove column/row"
    click(at(44, 7));
    EXPECT_EQ(v.LastColumn, 9);
    click(at(25, 5));
    EXPECT_EQ(v.LastRow, 4);
}

TEST_F(SectionFixture, ResizingStopsAtTheNeighbours)
{
    v.MeshModeMenuClick(2);
    int grids = 0;
    v.OnChangingGrid = [&] { ++grids; };
    press(at(30, 12));
    move(at(36, 12), Qt::LeftButton);
    EXPECT_NEAR(v.XNodes[3], 36, 0.3);
    move(at(45, 12), Qt::LeftButton); // past the neighbour at 40
    EXPECT_NEAR(v.XNodes[3], 36, 0.3);
    release(at(45, 12));
    EXPECT_GE(grids, 2);
    // The bottom line (z = 25) cannot be dragged.
    press(at(55, 25) - QPoint(0, 1));
    move(at(55, 22), Qt::LeftButton);
    release(at(55, 22));
    EXPECT_EQ(v.ZNodes.back(), 25);
    // An inner Z line follows.
    press(at(55, 10));
    move(at(55, 12), Qt::LeftButton);
    release(at(55, 12));
    EXPECT_NEAR(v.ZNodes[2], 12, 0.3);
    EXPECT_FALSE(v.MoveXNode(3, 50));
    EXPECT_FALSE(v.MoveZNode(5, 30));
}

TEST_F(SectionFixture, ViewOnlyAndTinyModelsDoNotEdit)
{
    v.ViewOnly = true;
    click(cell(2, 2));
    click(cell(2, 2), Qt::RightButton);
    EXPECT_EQ(value(2, 2), 100);
    EXPECT_EQ(v.popups, 0);
    EXPECT_EQ(v.HoverColumn, 2); // the read-out still follows
    v.MainMenuClick(7);
    v.Values[0][0][0] = 3;
    v.MainMenuClick(8);
    EXPECT_EQ(value(0, 0), 3);
    // The colour-bar popup opens on a view-only section; the mesh popups do not.
    const QRect plot = v.plotRect();
    click(QPoint(plot.right() + v.ColorBarGap + 5, plot.center().y()), Qt::RightButton);
    EXPECT_EQ(v.opened, v.ColorBarPopup);
    v.opened = nullptr;
    click(QPoint(plot.left() - 10, plot.center().y()), Qt::RightButton);
    EXPECT_EQ(v.opened, nullptr);

    v.ViewOnly = false;
    MakeModel(v, 1, 5);
    v.ResizeImage();
    click(QPoint(plot.right() + v.ColorBarGap + 5, plot.center().y()), Qt::RightButton);
    EXPECT_EQ(v.opened, nullptr);
    const double before = v.Values[0][0][0];
    v.CursorValue = 1;
    click(at(5, 2));
    EXPECT_EQ(v.Values[0][0][0], before);
}

namespace
{

struct FakeHost : SectionHost {
    bool boundaries = true;
    std::vector<std::vector<std::pair<double, double>>> lines{{}};
    std::vector<double> band;
    int buttonClicks = 0;
    bool DrawsBoundaries(const SectionEditor &) const override { return boundaries; }
    int BoundaryCount() const override { return int(lines.size()); }
    int LastBoundaryPointCount() const override { return lines.empty() ? 0 : int(lines.back().size()); }
    void LastBoundaryPoint(double &x, double &z) const override
    {
        x = lines.back().back().first;
        z = lines.back().back().second;
    }
    void AddBoundaryPoint(double x, double z) override { lines.back().emplace_back(x, z); }
    void ShowBoundaryCursor(double x0, double z0, double x1, double z1) override { band = {x0, z0, x1, z1}; }
    void AddBoundaryButtonClick(SectionEditor &) override { ++buttonClicks; }

    std::vector<QString> answers; // InputText answers in turn
    std::vector<QString> questions;
    double value = 0;
    bool accept = true;
    double min = 0, max = 0;
    bool InputValue(const QString &caption, const QString &label, const QString &, int, double &v, double,
                    double) override
    {
        questions.push_back(caption + "|" + label);
        if (accept)
            v = value;
        return accept;
    }
    bool InputMinMax(const QString &caption, int, double &mn, double &mx, double, double) override
    {
        questions.push_back(caption);
        if (!accept)
            return false;
        mn = min;
        mx = max;
        return true;
    }
    bool InputText(const QString &caption, const QString &prompt, QString &text) override
    {
        questions.push_back(caption + "|" + prompt + "|" + text);
        if (answers.empty())
            return false;
        text = answers.front();
        answers.erase(answers.begin());
        return true;
    }
};

} // namespace

TEST_F(SectionFixture, BoundaryNodesOnTheMainSection)
{
    FakeHost host;
    v.Host = &host;
    click(cell(2, 2));
    click(cell(5, 3));
    ASSERT_EQ(host.lines.back().size(), 2u);
    EXPECT_NEAR(host.lines.back()[0].first, 25, 1.5);
    EXPECT_EQ(value(2, 2), 100); // no painting while drawing boundaries
    EXPECT_EQ(v.EditMode, 0);
    move(cell(7, 1));
    ASSERT_EQ(host.band.size(), 4u);
    EXPECT_EQ(host.band[0], host.lines.back()[1].first);
    EXPECT_NEAR(host.band[2], 75, 1.5);
    click(cell(7, 1), Qt::RightButton); // the last node ends the boundary
    EXPECT_EQ(host.lines.back().size(), 3u);
    EXPECT_EQ(host.buttonClicks, 1);
    EXPECT_EQ(v.popups, 0);
    host.lines.clear();
    click(cell(1, 1));
    EXPECT_TRUE(host.lines.empty());
}
