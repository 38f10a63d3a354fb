/*
 * Turns mouse input on a section plot into edits of a cell grid: painting values, selecting cells
 * by rectangle, ellipse, outline or magic wand, moving a selection, and inserting, removing or
 * dragging mesh lines. Every move runs trackPosition, which sets CursorX, CursorZ, Region and the
 * hover cell that the press and release handlers read. A press picks the action from EditMode, the
 * modifiers and the button, and sets Dragging and DownButton. Later moves continue the action, and
 * the release commits it, fires change notices and restores a mode that Ctrl switched on.
 * SelectedCells is rebuilt from a per-cell SelectionMask image.
 */
#include "modelsection/SectionEditor.h"

#include "numerics/Numerics.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// The shift state of a mouse event: which keys and buttons are held, nothing else.
enum class Shift { Other, Left, ShiftLeft, Right, ShiftRight, CtrlLeft, CtrlRight };

// A named state needs exactly one of left or right, with no key, Shift alone or Ctrl alone; Alt,
// Ctrl+Shift, both buttons or the middle button give Other.
Shift shiftState(Qt::KeyboardModifiers mods, Qt::MouseButtons held)
{
    const Qt::KeyboardModifiers keys = mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const Qt::MouseButtons buttons = held & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    const bool left = buttons == Qt::LeftButton, right = buttons == Qt::RightButton;
    if (keys == Qt::NoModifier)
        return left ? Shift::Left : right ? Shift::Right : Shift::Other;
    if (keys == Qt::ShiftModifier)
        return left ? Shift::ShiftLeft : right ? Shift::ShiftRight : Shift::Other;
    if (keys == Qt::ControlModifier)
        return left ? Shift::CtrlLeft : right ? Shift::CtrlRight : Shift::Other;
    return Shift::Other;
}

bool sameCell(CellPoint a, CellPoint b)
{
    return a.column == b.column && a.row == b.row;
}

// Whether point (x, y) lies inside or on the polygon.
bool insidePolygon(const std::vector<CellPoint> &poly, double x, double y)
{
    const size_t n = poly.size();
    if (n == 0)
        return false;
    bool inside = false;
    // j trails i by one, so each edge is visited once, including the closing edge from the last
    // vertex to the first.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = poly[i].column, yi = poly[i].row, xj = poly[j].column, yj = poly[j].row;
        // On the edge from j to i.
        const double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
        // A zero cross product within the edge's bounding box puts the point on the edge, so
        // boundary cells count as inside.
        if (cross == 0 && x >= std::min(xi, xj) && x <= std::max(xi, xj) && y >= std::min(yi, yj) &&
            y <= std::max(yi, yj))
            return true;
        // Even-odd ray casting: an edge straddles y only when yi and yj differ, so the division
        // never meets a zero denominator.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

// Mask colours: white untouched, red selected, green a magic wand candidate, black excluded.
constexpr QRgb MaskWhite = 0xFFFFFFFF;
constexpr QRgb MaskMarked = 0xFFFF0000;
constexpr QRgb MaskCandidate = 0xFF00FF00;
constexpr QRgb MaskBlack = 0xFF000000;

} // namespace

// --- position, region and read-out ---

void SectionEditor::UpdatePlotRegion(int x, int y)
{
    // Region codes, first match wins: 1 the cell image inside the plot, 2 left of the plot, 3
    // below it, 4 the colour bar, 5 above the image or plot, 0 elsewhere.
    const QRect plot = plotRect();
    const QRect img = plot.intersected(cellImageRect());
    const int R = plot.right();
    if (!img.isEmpty() && x > img.left() && x <= img.right() && y >= img.top() && y <= img.bottom())
        Region = 1;
    else if (x < plot.left() && y >= plot.top() && y <= plot.bottom())
        Region = 2;
    else if (x >= plot.left() && x <= R && y > plot.bottom())
        Region = 3;
    else if (ColorBarVisible && x >= R + ColorBarGap && x <= R + ColorBarGap + ColorBarWidth &&
             y >= plot.top() && y <= plot.bottom())
        Region = 4;
    else if (y < (img.isEmpty() ? plot.top() : img.top()))
        Region = 5;
    else
        Region = 0;
}

bool SectionEditor::CellAt(double x, double z, std::int32_t &column, std::int32_t &row) const
{
    // With fewer than two columns or no values there is no lookup, and the caller's column and row
    // stay as they were.
    if (Region != 1 || LastColumn < 1 || Values.empty())
        return false;
    column = -1;
    row = -1;
    // Each column spans XNodes[c] to XNodes[c + 1]; a shared node belongs to the left column
    // because the scan stops at the first match.
    for (std::int32_t c = 0; c <= LastColumn; ++c)
        if (XNodes[size_t(c)] <= x && x <= XNodes[size_t(c) + 1]) {
            column = c;
            break;
        }
    if (column < 0)
        return false;
    const double x0 = XNodes[size_t(column)], x1 = XNodes[size_t(column) + 1];
    // Row boundaries slope within a column, so each is interpolated at x between its depths at the
    // two column edges; depths 10 and 20 give 15 at mid-column. A failed scan leaves row -1.
    const auto edge = [&](std::int32_t r) {
        return InterpolateLinear(x, x0, x1, NodeDepth(column, r), NodeDepth(column + 1, r));
    };
    for (std::int32_t r = 0; r <= LastRow; ++r)
        if (edge(r) <= z && edge(r + 1) >= z) {
            row = r;
            return true;
        }
    return false;
}

void SectionEditor::StatusText()
{
    const auto num = [](double v) { return FloatToTextAuto(0, 1, v); };
    // Cell indices show 1-based, so column 0, row 2 reads cX:1 cZ:3. D is the depth below the
    // surface interpolated at the cursor, and P is the value scaled by DisplayFactor, also kept in
    // HoverValue.
    PositionText = "X:" + num(CursorX) + " Z:" + num(shownDepth(CursorZ));
    if (HoverColumn != -1 && HoverRow != -1) {
        PositionText += " cX:" + std::to_string(HoverColumn + 1) + " cZ:" + std::to_string(HoverRow + 1);
        if (FollowsTopo && !SurfaceDepths.empty())
            PositionText += " D:" + num(CursorZ - InterpolateInTable(XNodes, SurfaceDepths, CursorX));
        if (InsideMesh(HoverColumn, HoverRow)) {
            HoverValue = GetCellValue(HoverColumn, HoverRow);
            PositionText += " P:" + num(HoverValue * DisplayFactor);
        }
    }
}

void SectionEditor::trackPosition(int x, int y)
{
    // Clamping through min and max holds for axes running either way; the region must be set
    // before CellAt, which only looks up cells in region 1.
    CursorX = std::clamp(PixelToX(x), std::min(XMin, XMax), std::max(XMin, XMax));
    CursorZ = std::clamp(PixelToZ(y), std::min(ZMin, ZMax), std::max(ZMin, ZMax));
    UpdatePlotRegion(x, y);
    // Outside region 1 CellAt returns early and the hover cell stays 0, 0.
    HoverColumn = 0;
    HoverRow = 0;
    CellAt(CursorX, CursorZ, HoverColumn, HoverRow);
    StatusText();
}

// --- the mouse ---

void SectionEditor::SectionMouseMove(Qt::KeyboardModifiers mods, Qt::MouseButtons held, QPoint p)
{
    // Remembered so SectionMouseDown can tell a press that arrives without a preceding move to its
    // point.
    lastMove_ = p;
    // Taken before trackPosition overwrites the hover cell, so the last step can repaint the cell
    // the cursor left.
    const CellPoint before{HoverColumn, HoverRow};
    trackPosition(p.x(), p.y());
    if (!HasEditableMesh())
        return;
    // While the host draws boundaries, the line from the last boundary point follows the cursor;
    // with no boundary or no point yet, the move ends here.
    if (Host && Region == 1 && Host->DrawsBoundaries(*this)) {
        if (Host->BoundaryCount() == 0 || Host->LastBoundaryPointCount() == 0)
            return;
        double bx, bz;
        Host->LastBoundaryPoint(bx, bz);
        Host->ShowBoundaryCursor(bx, bz, CursorX, CursorZ);
    }
    if (CursorInfoHandler)
        CursorInfoHandler(*this);
    if (chartDragging() || ViewOnly)
        return;
    UpdateEditCursor();
    if (Region != 1)
        return;
    const CellPoint hover{HoverColumn, HoverRow};
    const bool inMesh = InsideMesh(hover.column, hover.row);
    const Shift shift = shiftState(mods, held);

    // Modes 7 to 9 re-detect the line under the cursor between drags; in mode 9 a drag moves that
    // line, an X node for LineKind 0 and a Z node otherwise.
    if ((EditMode == 7 || EditMode == 8 || EditMode == 9) && !Dragging)
        LineIndex = MeshLineAt(CursorX, CursorZ, LineKind);
    else if (EditMode == 9 && Dragging && LineIndex != -1) {
        if (LineKind == 0)
            MoveXNode(LineIndex, CursorX);
        else
            MoveZNode(LineIndex, CursorZ);
    }
    // The selection moves only when the cursor enters another cell, not on every pixel.
    if (EditMode == 6 && Dragging && inMesh && !sameCell(hover, SelectionEnd)) {
        SelectionEnd = hover;
        MoveSelection(SelectionStart, SelectionEnd);
    }
    // Shape modes rebuild the whole mask on each move from SelectionStart to the hover cell; the
    // free-form mode first adds the hover cell as an outline vertex.
    if (Dragging && inMesh) {
        if (EditMode == 2) {
            AddSelectionVertex(hover);
            SelectionEnd = hover;
            BuildSelectionMask(hover, SelectionShape::FreeForm);
        } else if (EditMode == 5) {
            SelectionEnd = hover;
            BuildSelectionMask(hover, SelectionShape::Rectangle);
        } else if (EditMode == 4) {
            SelectionEnd = hover;
            BuildSelectionMask(hover, SelectionShape::Ellipse);
        }
    }
    // Painting by drag: after a left press, plain left sets CursorValue and Shift+left raises by
    // Alteration percent. After a right press, Shift+right lowers, and plain right copies the
    // hovered value into CursorValue. Shift drags leave selected cells alone.
    if (EditMode == 1 && inMesh) {
        const bool selected = SelectedCells[size_t(hover.column)][size_t(hover.row)];
        if (DownButton == 0) {
            if (shift == Shift::Left)
                EditCell(hover.column, hover.row, 0, Alteration);
            else if (shift == Shift::ShiftLeft && !selected)
                EditCell(hover.column, hover.row, 1, Alteration);
        } else if (DownButton == 1) {
            if (shift == Shift::ShiftRight && !selected) {
                EditCell(hover.column, hover.row, 2, Alteration);
            } else if (shift == Shift::Right) {
                const double v = GetCellValue(hover.column, hover.row);
                if (v != CursorValue) {
                    CursorValue = v;
                    cursorMarkerChanged();
                }
            }
        }
    }
    if (inMesh && !sameCell(hover, before)) {
        RepaintCell(before.column, before.row);
        HighlightHoveredCell(hover.column, hover.row);
    }
}

PressTaken SectionEditor::SectionMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods,
                                           Qt::MouseButtons held, QPoint p)
{
    // A press where no move arrived first (a click without a pointer move) looks there first,
    // so the press acts on the cell under it.
    if (p != lastMove_)
        SectionMouseMove(mods, Qt::NoButton, p);
    UpdatePlotRegion(p.x(), p.y());
    StatusText();
    const Shift shift = shiftState(mods, held | button);
    const QRect plot = plotRect();
    // inPlot reaches one pixel past the right and bottom edges. A plain right press outside it and
    // outside the cells opens the region's menu, taking the whole press only when
    // ShowPopupForRegion returns true.
    const bool inPlot = p.x() >= plot.left() && p.x() <= plot.right() + 1 && p.y() >= plot.top() &&
                        p.y() <= plot.bottom() + 1;
    if (!inPlot && shift == Shift::Right && Region != 1)
        return ShowPopupForRegion(p) ? PressTaken::Whole : PressTaken::No;
    if (!HasEditableMesh() || chartDragging())
        return PressTaken::No;
    // While the host draws boundaries, every press adds a point at the cursor, a right press also
    // reports the button, and EditMode returns to 0.
    if (Host && Region == 1 && Host->DrawsBoundaries(*this)) {
        if (Host->BoundaryCount() == 0)
            return PressTaken::No;
        Host->AddBoundaryPoint(CursorX, CursorZ);
        if (button == Qt::RightButton)
            Host->AddBoundaryButtonClick(*this);
        EditMode = 0;
        return PressTaken::Whole;
    }
    if (ViewOnly)
        return PressTaken::No;
    // While zooming and scrolling are on, the left button draws a zoom rectangle (or undoes the
    // zoom) and the right button pans, except for the plain right click of the cell menu: such a
    // press is the chart's gesture and changes no cell, no selection and no mesh line.
    if (Region == 1 && zoomAndScroll() &&
        (button == Qt::LeftButton || (button == Qt::RightButton && shift != Shift::Right))) {
        Dragging = false;
        return PressTaken::No;
    }
    // DownButton is 0 for left, 1 for right and 2 for any other button; the move handler reads it.
    DownButton = button == Qt::LeftButton ? 0 : button == Qt::RightButton ? 1 : 2;
    const CellPoint hover{HoverColumn, HoverRow};
    const bool inMesh = InsideMesh(hover.column, hover.row);
    const bool selected = inMesh && SelectedCells[size_t(hover.column)][size_t(hover.row)];
    PressTaken taken = PressTaken::No;

    if (Region == 1) {
        // Ctrl switches to mode 6 for this press only, and the old mode is kept for the release.
        // On an unselected cell the press ends as an edit without a drag; Ctrl+left cuts the
        // selection, Ctrl+right copies it, and other combinations start no drag.
        if (mods & Qt::ControlModifier) {
            SavedEditMode = EditMode;
            EditMode = 6;
            TemporaryMode = true;
            if (!selected)
                return PressTaken::Edit;
            Dragging = true;
            if (shift == Shift::CtrlLeft)
                BeginMoveSelection(true);
            else if (shift == Shift::CtrlRight)
                BeginMoveSelection(false);
            else
                Dragging = false;
        } else if (shift == Shift::Right) {
            openCellPopup(p);
            return PressTaken::Whole;
        }
        if (EditMode == 9) {
            LineIndex = MeshLineAt(CursorX, CursorZ, LineKind);
            if (LineIndex != -1)
                Dragging = true;
        } else if (EditMode == 7 && shift == Shift::Left) {
            LineIndex = MeshLineAt(CursorX, CursorZ, LineKind);
            if (LineIndex != -1) {
                Dragging = true;
                // A mode 7 hit on a line of kind 1 inserts an X node at the cursor, and a hit on
                // kind 0 inserts a Z node; mode 8 below removes the line hit.
                if (LineKind == 1)
                    InsertXNode(CursorX, true);
                else
                    InsertZNode(CursorZ, true);
            }
        } else if (EditMode == 8 && shift == Shift::Left) {
            LineIndex = MeshLineAt(CursorX, CursorZ, LineKind);
            if (LineIndex != -1) {
                Dragging = true;
                if (LineKind == 0)
                    RemoveXNode(LineIndex, true);
                else
                    RemoveZNode(LineIndex, true);
            }
        } else if ((EditMode == 2 || EditMode == 5 || EditMode == 4) && shift == Shift::Left) {
            // Shape selections restart at the hover cell, and the free-form outline gets it as its
            // first vertex.
            Dragging = true;
            SelectionPolygon.clear();
            SelectionStart = SelectionEnd = hover;
            if (EditMode == 2)
                SelectionPolygon.push_back(hover);
        }
        // Leaving mode 3 forgets the wand level. A wand press resets it to WandTolerance on first
        // use or outside the selection, and keeps it on a selected cell.
        if (EditMode != 3) {
            WandLevel = -1;
        } else if (shift == Shift::Left && inMesh) {
            Dragging = true;
            if (WandLevel == -1 || !selected)
                WandLevel = WandTolerance;
            SelectionPolygon.clear();
            BuildSelectionMask(hover, SelectionShape::MagicWand);
        }
        // A press on a selected cell changes every selected cell: plain left sets CursorValue, and
        // Shift scales. EditSelectedCells skips cells already equal to w, so with w = 0 zeros stay
        // as they are, as scaling would leave them anyway.
        if (EditMode == 1 && inMesh) {
            Dragging = true;
            if (shift == Shift::Left) {
                if (selected)
                    EditSelectedCells(0, CursorValue);
                else
                    EditCell(hover.column, hover.row, 0, Alteration);
            } else if (shift == Shift::ShiftLeft || shift == Shift::ShiftRight) {
                const int mode = shift == Shift::ShiftLeft ? 1 : 2;
                if (selected)
                    EditSelectedCells(mode, 0);
                else
                    EditCell(hover.column, hover.row, mode, Alteration);
            }
        }
        taken = PressTaken::Edit;
    } else if (Region == 4 && button == Qt::LeftButton) {
        // A left click on the colour bar picks a value there and switches to painting, mode 1.
        pickColorBarValue(p.y());
        EditMode = 1;
        taken = PressTaken::Edit;
    }
    // Replaying the move with the button held applies the drag step at the press point itself,
    // such as the first mask of a shape.
    SectionMouseMove(mods, held | button, p);
    return taken;
}

void SectionEditor::SectionMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, Qt::MouseButtons, QPoint)
{
    if (ViewOnly)
        return;
    // On a mode 6 release, a last move inside the cells is applied, then the moved layer is
    // merged, the model rendered and the change fired.
    if (EditMode == 6 && Dragging) {
        // A release outside the cells keeps the last position, so no moved value is lost.
        if (Region == 1 && InsideMesh(HoverColumn, HoverRow) &&
            !sameCell({HoverColumn, HoverRow}, SelectionEnd)) {
            SelectionEnd = {HoverColumn, HoverRow};
            MoveSelection(SelectionStart, SelectionEnd);
        }
        MergeValueLayers();
        RenderModel();
        fireParameterChanged();
    } else if (EditMode == 1 && Region == 1 && Dragging) {
        fireParameterChanged();
    } else if (EditMode == 9 && Region == 1 && Dragging) {
        fireGridChanged();
    }
    if (TemporaryMode) {
        EditMode = SavedEditMode;
        TemporaryMode = false;
    }
    Dragging = false;
}

void SectionEditor::pickColorBarValue(int y)
{
    // ColorBarPickValue needs a painter, so one on a 1 x 1 throwaway image is used and nothing
    // drawn reaches the widget.
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter p(&scratch);
    ColorBarPickValue(p, plotRect(), y);
}

// --- painting values ---

bool SectionEditor::EditCell(std::int32_t c, std::int32_t r, int mode, double percent)
{
    // Mode 0 writes CursorValue; modes 1 and 2 scale by a percent of the value. With 10 percent,
    // 200 gives 220 or 180, and -200 gives -220 for mode 1. Only a real change is redrawn.
    bool changed;
    if (mode == 0) {
        changed = SetCellValue(c, r, CursorValue);
    } else {
        const double v = GetCellValue(c, r);
        double w = mode == 1 ? v + v * percent / 100 : v - v * percent / 100;
        changed = SetCellValue(c, r, w);
    }
    if (changed)
        RedrawCell(c, r);
    return changed;
}

void SectionEditor::EditSelectedCells(int mode, double w)
{
    for (std::int32_t c = 0; c <= LastColumn; ++c)
        for (std::int32_t r = 0; r <= LastRow; ++r)
            if (SelectedCells[size_t(c)][size_t(r)] && GetCellValue(c, r) != w)
                EditCell(c, r, mode, Alteration);
}

void SectionEditor::RepaintCell(std::int32_t c, std::int32_t r)
{
    if (ViewOnly || !InsideMesh(c, r))
        return;
    RedrawCell(c, r);
}

// --- selections ---

void SectionEditor::ClearSelection()
{
    SelectionPolygon.clear();
    // Bounds follow both the mesh counts and the array sizes, so arrays sized for another mesh are
    // not overrun; only cells that were selected are redrawn.
    for (std::int32_t c = 0; c <= LastColumn && size_t(c) < SelectedCells.size(); ++c)
        for (std::int32_t r = 0; r <= LastRow && size_t(r) < SelectedCells[size_t(c)].size(); ++r)
            if (SelectedCells[size_t(c)][size_t(r)]) {
                SelectedCells[size_t(c)][size_t(r)] = false;
                RedrawCell(c, r);
            }
}

bool SectionEditor::AddSelectionVertex(CellPoint p)
{
    if (!SelectionPolygon.empty() && sameCell(SelectionPolygon.back(), p))
        return false;
    SelectionPolygon.push_back(p);
    return true;
}

void SectionEditor::BuildSelectionMask(CellPoint seed, SelectionShape shape)
{
    if (!InsideMesh(seed.column, seed.row))
        return;
    // The mask has one pixel per cell and is rebuilt from scratch, so each call replaces the
    // previous selection rather than adding to it. Only cells whose flag changes are redrawn at
    // the end.
    const int cols = LastColumn + 1, rows = LastRow + 1;
    SelectionMask = QImage(cols, rows, QImage::Format_RGB32);
    SelectionMask.fill(MaskWhite);
    const int c0 = std::min(SelectionStart.column, SelectionEnd.column);
    const int c1 = std::max(SelectionStart.column, SelectionEnd.column);
    const int r0 = std::min(SelectionStart.row, SelectionEnd.row);
    const int r1 = std::max(SelectionStart.row, SelectionEnd.row);
    switch (shape) {
    case SelectionShape::Rectangle:
        // The two corner cells may come in any order, so c0..c1 and r0..r1 are sorted and then
        // clamped to the mesh.
        for (int c = std::max(0, c0); c <= std::min(c1, cols - 1); ++c)
            for (int r = std::max(0, r0); r <= std::min(r1, rows - 1); ++r)
                SelectionMask.setPixel(c, r, MaskMarked);
        break;
    case SelectionShape::Ellipse: {
        // Cells whose centres lie inside or on the ellipse inscribed in the rectangle.
        const double cx = (c0 + c1 + 1) / 2.0, cy = (r0 + r1 + 1) / 2.0;
        // Example: columns 2 to 5 and row 3 give centre 4, 3.5 and half-axes 2, 0.5. Cell 2 has u
        // = -0.75 and v = 0, so 0.5625 <= 1 marks it.
        const double ax = (c1 + 1 - c0) / 2.0, ay = (r1 + 1 - r0) / 2.0;
        for (int c = std::max(0, c0); c <= std::min(c1, cols - 1); ++c)
            for (int r = std::max(0, r0); r <= std::min(r1, rows - 1); ++r) {
                const double u = (c + 0.5 - cx) / ax, v = (r + 0.5 - cy) / ay;
                if (u * u + v * v <= 1.0)
                    SelectionMask.setPixel(c, r, MaskMarked);
            }
        break;
    }
    // Vertices are cell indices and each cell is tested at its own index pair, so the outline
    // passes through its vertex cells, which count as inside.
    case SelectionShape::FreeForm:
        // Cells whose centres lie inside or on the outline through the vertices' centres.
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                if (insidePolygon(SelectionPolygon, c, r))
                    SelectionMask.setPixel(c, r, MaskMarked);
        break;
    case SelectionShape::MagicWand: {
        const auto &layer = Values[size_t(ActiveLayer)];
        const double s = layer[size_t(seed.column)][size_t(seed.row)];
        // First, every cell with the seed's value or within WandLevel by ColorDistance becomes a
        // candidate.
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r) {
                const double v = layer[size_t(c)][size_t(r)];
                SelectionMask.setPixel(c, r,
                                       v == s || ColorDistance(v, s) < WandLevel ? MaskCandidate : MaskBlack);
            }
        // Then a stack fill from the seed turns only 4-connected candidates red; candidates not
        // reached stay green and are not selected.
        std::vector<CellPoint> stack{seed};
        while (!stack.empty()) {
            const CellPoint q = stack.back();
            stack.pop_back();
            if (q.column < 0 || q.row < 0 || q.column >= cols || q.row >= rows ||
                SelectionMask.pixel(q.column, q.row) != MaskCandidate)
                continue;
            SelectionMask.setPixel(q.column, q.row, MaskMarked);
            stack.push_back({q.column + 1, q.row});
            stack.push_back({q.column - 1, q.row});
            stack.push_back({q.column, q.row + 1});
            stack.push_back({q.column, q.row - 1});
        }
        break;
    }
    }
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r) {
            const bool marked = SelectionMask.pixel(c, r) == MaskMarked;
            auto flag = SelectedCells[size_t(c)][size_t(r)];
            if (bool(flag) != marked) {
                SelectedCells[size_t(c)][size_t(r)] = marked;
                RedrawCell(c, r);
            }
        }
}

// --- moving a selection ---

void SectionEditor::BeginMoveSelection(bool cut)
{
    // Records every selected cell with its value in the active layer as the source for later
    // moves, and a cut also fills the source cells with HalfSpace. The layer added at the end is
    // merged at release.
    SelectionStart = SelectionEnd = {HoverColumn, HoverRow};
    MoveItems.clear();
    for (std::int32_t c = 0; c <= LastColumn; ++c)
        for (std::int32_t r = 0; r <= LastRow; ++r)
            if (SelectedCells[size_t(c)][size_t(r)])
                MoveItems.push_back({c, r, Values[size_t(ActiveLayer)][size_t(c)][size_t(r)]});
    if (cut)
        for (const MoveItem &m : MoveItems) {
            Values[size_t(ActiveLayer)][size_t(m.column)][size_t(m.row)] = HalfSpace;
            RedrawCell(m.column, m.row);
        }
    AddValueLayer();
}

void SectionEditor::MoveSelection(CellPoint start, CellPoint end)
{
    // Offsets are always taken from the recorded cells, so repeated calls with a moving end do not
    // accumulate. An item at 3, 4 with start 3, 4 and end 5, 4 lands on 5, 4.
    const int dc = end.column - start.column, dr = end.row - start.row;
    const int cols = LastColumn + 1, rows = LastRow + 1;
    // target flags destination cells, column-major with rows cells per column; items landing
    // outside the mesh are dropped.
    std::vector<char> target(size_t(cols) * size_t(rows), 0);
    for (const MoveItem &m : MoveItems)
        if (InsideMesh(m.column + dc, m.row + dr))
            target[size_t(m.column + dc) * size_t(rows) + size_t(m.row + dr)] = 1;
    auto &layer = Values[size_t(ActiveLayer)];
    // Selected cells that are not destinations are reset to HalfSpace and deselected, which clears
    // the previous placement before the values are written.
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < rows; ++r)
            if (SelectedCells[size_t(c)][size_t(r)] && !target[size_t(c) * size_t(rows) + size_t(r)]) {
                layer[size_t(c)][size_t(r)] = HalfSpace;
                SelectedCells[size_t(c)][size_t(r)] = false;
                RedrawCell(c, r);
            }
    for (const MoveItem &m : MoveItems) {
        const int c = m.column + dc, r = m.row + dr;
        if (!InsideMesh(c, r))
            continue;
        SelectedCells[size_t(c)][size_t(r)] = true;
        layer[size_t(c)][size_t(r)] = m.value;
        RedrawCell(c, r);
    }
}

// --- dragging mesh lines ---

bool SectionEditor::MoveXNode(std::int32_t k, double x)
{
    // k runs from 0 to LastColumn + 1, and the new x must stay strictly between its neighbours so
    // XNodes keeps increasing. With nodes 0, 10, 20, moving node 1 to 25 fails.
    if (k < 0 || k > LastColumn + 1 || size_t(k) >= XNodes.size())
        return false;
    if (k > 0 && !(x > XNodes[size_t(k) - 1]))
        return false;
    if (size_t(k) + 1 < XNodes.size() && !(x < XNodes[size_t(k) + 1]))
        return false;
    XNodes[size_t(k)] = x;
    if (FollowsTopo)
        DrapeTopography();
    // An inner node only repaints the cells beside it; an end node resets the whole node list and
    // re-renders.
    if (k > 0 && k < LastColumn + 1) {
        RepaintAroundXNode(k);
    } else {
        SetXNodes(0, XNodes);
        RenderModel();
    }
    fireGridChanged();
    return true;
}

bool SectionEditor::MoveZNode(std::int32_t k, double d)
{
    // Needs a hover column in the mesh; the bottom line, LastRow + 1, cannot be moved.
    if (k < 0 || k > LastRow || !InsideMesh(HoverColumn, 0))
        return false;
    // The shown depth is undraped at both column edges and interpolated at CursorX into a mesh z,
    // which must then stay strictly between the neighbouring nodes; moving the top node resets the
    // whole list.
    const double z0 = UndrapeDepth(HoverColumn, d), z1 = UndrapeDepth(HoverColumn + 1, d);
    const double z = z0 == z1 ? z0
                              : InterpolateLinear(CursorX, XNodes[size_t(HoverColumn)],
                                                  XNodes[size_t(HoverColumn) + 1], z0, z1);
    if (k > 0 && !(z > ZNodes[size_t(k) - 1]))
        return false;
    if (!(z < ZNodes[size_t(k) + 1]))
        return false;
    ZNodes[size_t(k)] = z;
    if (k > 0) {
        RepaintAroundZNode(k);
    } else {
        SetZNodes(0, ZNodes);
        RenderModel();
    }
    fireGridChanged();
    return true;
}

} // namespace qelt
