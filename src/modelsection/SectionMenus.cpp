// The actions of the model section's popup menus, by item index (hidden items keep their
// places). The view builds the menus and calls these.
#include "modelsection/SectionEditor.h"

#include "numerics/Numerics.h"
#include "platform/BilingualStrings.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

QString caption(int k)
{
    return bilingualEntry(k + UiLanguage);
}

QString num0(double v)
{
    return QString::fromStdString(FloatToTextAuto(0, 1, v));
}

} // namespace

// Actions of the cell menu, working on the hovered cell (HoverColumn, HoverRow). A view-only
// section ignores every item, and every handled item ends by stopping any drag.
void SectionEditor::MainMenuClick(int item)
{
    if (ViewOnly)
        return;
    switch (item) {
    case 0:
        if (InsideMesh(HoverColumn, HoverRow)) {
            openCellSetup(HoverColumn, HoverRow);
            RenderModel();
        }
        break;
    case 1:
        if (InsideMesh(HoverColumn, HoverRow)) {
            const double v = GetCellValue(HoverColumn, HoverRow);
            // Only a changed value moves the cursor marker, so picking the current cursor value
            // again does not notify the view.
            if (v != CursorValue) {
                CursorValue = v;
                cursorMarkerChanged();
            }
        }
        break;
    case 2:
        EditMode = 1;
        break;
    // Items 7 and 8 both set every cell of the first value set to the half-space value. Item 7
    // also clears the fixed and selected flags and the cell bounds; item 8 keeps them.
    case 7:
    case 8:
        if (Values.empty())
            break;
        for (std::int32_t c = 0; c <= LastColumn; ++c)
            for (std::int32_t r = 0; r <= LastRow; ++r) {
                Values[0][size_t(c)][size_t(r)] = HalfSpace;
                if (item == 7) {
                    FixedCells[size_t(c)][size_t(r)] = false;
                    SelectedCells[size_t(c)][size_t(r)] = false;
                    CellBounds[size_t(c)][size_t(r)] = complex{};
                }
            }
        Redraw();
        break;
    default:
        break;
    }
    // Reset after every item, unhandled ones included, so the press that opened the menu cannot go
    // on as a drag.
    Dragging = false;
}

// Items 0 to 3 choose edit modes 2, 5, 4 and 3. Item 5 removes the selection with a redraw. Any
// other index only ends a drag.
void SectionEditor::SelectionMenuClick(int item)
{
    if (ViewOnly)
        return;
    switch (item) {
    case 0:
        EditMode = 2;
        break;
    case 1:
        EditMode = 5;
        break;
    case 2:
        EditMode = 4;
        break;
    case 3:
        EditMode = 3;
        break;
    case 5:
        ClearSelection();
        break;
    default:
        break;
    }
    Dragging = false;
}

void SectionEditor::MeshModeMenuClick(int item)
{
    if (ViewOnly)
        return;
    // Items 0, 1 and 2 give edit modes 7, 8 and 9, which MeshLineAt uses to choose the mesh-line
    // cursors; other indices leave the mode as it is.
    if (item >= 0 && item <= 2)
        EditMode = std::uint8_t(7 + item);
    Dragging = false;
}

// The display toggles also work on a view-only section. Every handled item ends with a full
// RenderModel; an unknown item returns before it.
void SectionEditor::DisplayMenuClick(int item)
{
    switch (item) {
    case 0:
        MeshVisible = !MeshVisible;
        break;
    case 1:
        BordersVisible = !BordersVisible;
        break;
    case 2:
        openModelSetup();
        // The setup dialog may change the palette, so a smooth image needs its palette texture
        // built again.
        if (SmoothImage)
            smoothPaletteChanged();
        repaintChart();
        break;
    case 3:
        ColorBarVisible = !ColorBarVisible;
        Redraw();
        break;
    case 4:
        setZoomAndScroll(!zoomAndScroll());
        break;
    case 5:
        printPreview();
        break;
    default:
        return;
    }
    RenderModel();
}

// Colour-bar actions. Only item 8 checks ViewOnly. Each change that affects the colours calls
// OnAfterChangeCB through fireColorChange, so listeners follow the new mapping.
void SectionEditor::ColorBarMenuClick(int item)
{
    switch (item) {
    case 0:
        openModelSetup();
        if (SmoothImage)
            smoothPaletteChanged();
        repaintChart();
        break;
    case 1: {
        if (!Host)
            return;
        double lo = ColorMin, hi = ColorMax;
        // With an unlimited range the dialog gets NoValue as both bounds; otherwise the parameter
        // limits bound the answer.
        const double lower = UnlimitedColorRange ? NoValue : ParameterMinLimit;
        const double upper = UnlimitedColorRange ? NoValue : ParameterMaxLimit;
        if (!Host->InputMinMax(QStringLiteral("Colorbar range"), 3, lo, hi, lower, upper))
            return;
        // The colour mapping divides by the range: an empty one is not stored.
        if (!(lo < hi))
            return;
        ColorMin = lo;
        ColorMax = hi;
        Redraw();
        fireColorChange();
        break;
    }
    // Automatic range. In layered mode it is the minimum and maximum of all layer values.
    // Otherwise the sorted values are trimmed by 2% at each end: 100 values give k = 2, so lo =
    // all[2] and hi = all[97]. If the trimmed ends are equal, the untrimmed extremes are used.
    case 4: {
        double lo = NoValue, hi = -NoValue;
        if (LayeredMode) {
            for (const layer &l : Layers)
                for (double v : l.Values[0]) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            if (lo > hi) // no layer values: the range stays
                return;
        } else {
            arofdoubleM all;
            if (!Values.empty())
                for (const auto &col : Values[0])
                    all.insert(all.end(), col.begin(), col.end());
            if (all.empty())
                return;
            std::sort(all.begin(), all.end());
            const size_t n = all.size();
            const size_t k = size_t(RoundToInt(0.02 * double(n)));
            lo = all[k];
            hi = all[n - 1 - k];
            if (lo == hi) {
                lo = all.front();
                hi = all.back();
            }
        }
        // A range narrower than 1e-8 of its largest magnitude is widened: lo = hi = 5 becomes
        // 0.5..50. The added 1e-18 keeps an all-zero range from dividing by zero.
        const double s = std::max(std::fabs(lo), std::fabs(hi)) + 1e-18;
        if (std::fabs(lo - hi) / s < 1e-8) {
            lo /= 10;
            hi *= 10;
        }
        ColorMin = lo;
        ColorMax = hi;
        UpdateLinLogConstant();
        Redraw();
        fireColorChange();
        break;
    }
    case 6:
        if (ScaleMode != 0) {
            ScaleMode = 0;
        } else {
            // Leaving the linear scale chooses the logarithmic one when the lowest allowed
            // parameter value is positive, and otherwise the lin-log scale.
            ScaleMode = ParameterMinLimit > 0 ? 1 : 2;
            UpdateLinLogConstant();
        }
        Redraw();
        fireColorChange();
        break;
    case 8: {
        if (ViewOnly || !Host)
            return;
        double v = HalfSpace;
        const QString field =
            caption(56) + num0(ParameterMinLimit) + QStringLiteral("..") + num0(ParameterMaxLimit);
        // Nothing changes when the dialog is cancelled or returns the current half-space value.
        if (!Host->InputValue(caption(54), field, QStringLiteral("Halfspace value"), 3, v, ParameterMinLimit,
                              ParameterMaxLimit) ||
            v == HalfSpace)
            return;
        SetHalfspaceValue(v);
        Redraw();
        fireColorChange();
        break;
    }
    // Switching histogram colours off clears the palette positions and rebuilds the ordinary
    // table. Switching them on needs values, and spaces the colours with ColorsAsHistogram over 25
    // bins of the colour range.
    case 10:
        if (HistogramColors) {
            Palette.Positions.clear();
            Palette.NormalizePositions();
            RebuildColorTable();
            HistogramColors = false;
        } else if (!Values.empty()) {
            Palette.ColorTable = ColorsAsHistogram(Values[0], 25, ColorMin, ColorMax);
            HistogramColors = true;
        }
        smoothPaletteChanged();
        RenderModel();
        repaintChart();
        fireColorChange();
        break;
    case 11:
        SmoothImage = !SmoothImage;
        if (SmoothImage)
            buildSmoothImage();
        Redraw();
        break;
    default:
        break;
    }
}

// Depth-mesh actions need an editable section with at least two depth nodes.
void SectionEditor::ZMeshMenuClick(int item)
{
    if (ViewOnly || ZNodes.size() < 2)
        return;
    switch (item) {
    // Item 0 asks again until the answer is a finite depth below the second-last node. ZMax
    // becomes that depth plus MaxSurfaceDepth, and the extent change is announced before the nodes
    // are set; topography is then draped over the new mesh.
    case 0: {
        if (!Host)
            return;
        const double above = ZNodes[ZNodes.size() - 2];
        QString text = num0(ZNodes.back());
        double v = NoValue;
        // The question repeats until the answer is a depth below the second-last node.
        for (;;) {
            if (!Host->InputText(caption(62), caption(64) + num0(above), text))
                return;
            v = TextToFloatChecked(text.toStdString(), true, 0, 0);
            if (v != NoValue && std::isfinite(v) && v > above)
                break;
        }
        arofdoubleM nodes = ZNodes;
        nodes.back() = v;
        ZMax = v + MaxSurfaceDepth;
        ZExtent = ZMax - ZMin;
        notify(ModelNotice::ExtentChanged);
        SetZNodes(std::int32_t(nodes.size()), nodes);
        DrapeTopography();
        Redraw();
        break;
    }
    case 2:
        // Passes the current node count with no node list.
        SetZNodes(std::int32_t(ZNodes.size()), {});
        Redraw();
        break;
    case 4:
        ThickZMesh();
        break;
    case 5:
        ThinZMesh();
        break;
    default:
        break;
    }
    Dragging = false;
}

void SectionEditor::XMeshMenuClick(int item)
{
    if (ViewOnly || XNodes.size() < 2)
        return;
    switch (item) {
    case 0:
        SetXNodes(std::int32_t(XNodes.size()), {});
        DrapeTopography();
        Redraw();
        break;
    case 2:
        ThickXMesh();
        break;
    case 3:
        ThinXMesh();
        break;
    default:
        break;
    }
    Dragging = false;
}

// Returns true only when a menu opened. The depth-side and distance-side menus (regions 2 and 3)
// are refused on a view-only section; the colour-bar and other region menus open on any section
// with an editable mesh.
bool SectionEditor::ShowPopupForRegion(QPoint p)
{
    if (!HasEditableMesh())
        return false;
    switch (Region) {
    case 2:
    case 3:
        if (ViewOnly)
            return false;
        [[fallthrough]];
    case 4:
    case 5:
        Dragging = false;
        openRegionPopup(Region, p);
        return true;
    default:
        return false;
    }
}

} // namespace qelt
