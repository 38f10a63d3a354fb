#pragma once
// Mouse editing of a model section without widgets: painting values, raising and lowering
// them, selections by rectangle, ellipse, outline or value, moving and copying a selection,
// adding, removing and dragging mesh lines, picking values, the position read-out, and the
// actions of the section's popup menus. The view feeds it chart pixels and opens the menus
// and dialogs it asks for.
#include "modelsection/SectionHost.h"
#include "modelsection/SectionRenderer.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <string>
#include <vector>

namespace qelt
{

// One selected cell and its value while a selection is moved.
struct MoveItem {
    std::int32_t column = 0;
    std::int32_t row = 0;
    double value = 0;
};

enum class SelectionShape { Rectangle, Ellipse, FreeForm, MagicWand };

// What a mouse press did on the section: nothing (the chart's own gestures may follow), an
// edit of the cells or a colour pick (the chart's zoom may still follow while zooming is on),
// or the whole click (a menu opened, a boundary node added: nothing else follows).
enum class PressTaken { No, Edit, Whole };

class SectionEditor : public SectionRenderer
{
  public:
    SectionEditor() = default;

    // --- editing state ---
    std::uint8_t SavedEditMode = 1;
    bool TemporaryMode = false;
    std::uint8_t DownButton = 0; // 0 left, 1 right, 2 middle
    bool Dragging = false;
    double CursorZ = 0.0;
    std::int32_t LineKind = -1, LineIndex = -1;
    CellPoint SelectionStart, SelectionEnd;
    std::vector<MoveItem> MoveItems;
    QImage SelectionMask;
    std::string PositionText;

    // The owner's services; none means no boundary drawing and no dialogs.
    SectionHost *Host = nullptr;

    // --- the chart's mouse events; x, y are chart pixels, held the buttons held down ---
    PressTaken SectionMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, Qt::MouseButtons held,
                                QPoint p);
    void SectionMouseMove(Qt::KeyboardModifiers mods, Qt::MouseButtons held, QPoint p);
    void SectionMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, Qt::MouseButtons held, QPoint p);

    void UpdatePlotRegion(int x, int y);
    bool CellAt(double x, double z, std::int32_t &column, std::int32_t &row) const;
    void StatusText();
    bool EditCell(std::int32_t c, std::int32_t r, int mode, double percent);
    void EditSelectedCells(int mode, double w);

    // "Remove selection": clears and redraws; the quiet form does not redraw.
    void ClearSelection();
    void ClearSelectionQuiet() { ModelSection::ClearSelection(); }
    void ClearSelectionPolygon() { SelectionPolygon.clear(); }
    bool AddSelectionVertex(CellPoint p);
    void BuildSelectionMask(CellPoint seed, SelectionShape shape);

    void BeginMoveSelection(bool cut);
    void MoveSelection(CellPoint start, CellPoint end);

    bool MoveXNode(std::int32_t k, double x);
    bool MoveZNode(std::int32_t k, double d);
    void RepaintCell(std::int32_t column, std::int32_t row);

    // --- popup menu actions, by item index within each menu ---
    void MainMenuClick(int item);
    void SelectionMenuClick(int item);
    void MeshModeMenuClick(int item);
    void DisplayMenuClick(int item);
    void ColorBarMenuClick(int item);
    void ZMeshMenuClick(int item);
    void XMeshMenuClick(int item);
    // The popup for a right click outside the cell image, by Region; false when none opens.
    bool ShowPopupForRegion(QPoint p);

    bool InsideMesh(std::int32_t c, std::int32_t r) const
    {
        return c >= 0 && r >= 0 && c <= LastColumn && r <= LastRow;
    }
    bool HasEditableMesh() const { return LastColumn >= 1 && LastRow >= 1 && !Values.empty(); }

  protected:
    // --- what the view supplies ---
    // The chart's plot rectangle and the rectangle of the cell picture, in chart pixels.
    virtual QRect plotRect() const { return QRect(0, 0, CellImage.width(), CellImage.height()); }
    virtual QRect cellImageRect() const { return plotRect(); }
    // The depth that the depth axis shows for a model depth.
    virtual double shownDepth(double z) const { return z; }
    // A zoom rectangle or a pan of the chart is under way: the mouse edits nothing.
    virtual bool chartDragging() const { return false; }
    // Opens a popup at p: the cell menu, or the menu of a region (2 depth side, 3 distance
    // side, 4 colour bar, 5 elsewhere).
    virtual void openCellPopup(QPoint) {}
    virtual void openRegionPopup(int, QPoint) {}
    // The cursor value changed: show its marker beside the colour bar.
    virtual void cursorMarkerChanged() {}
    virtual void pickColorBarValue(int y);
    // Dialogs of the view.
    virtual void openCellSetup(std::int32_t, std::int32_t) {}
    virtual void openModelSetup() {}
    virtual void printPreview() {}
    virtual void setZoomAndScroll(bool) {}
    virtual bool zoomAndScroll() const { return false; }
    // The smooth image's palette texture must be built again.
    virtual void smoothPaletteChanged() {}
    virtual void buildSmoothImage() {}

  private:
    void trackPosition(int x, int y);
    void fireColorChange()
    {
        if (OnAfterChangeCB)
            OnAfterChangeCB(*this);
    }
    QPoint lastMove_{-1000000, -1000000};
};

} // namespace qelt
