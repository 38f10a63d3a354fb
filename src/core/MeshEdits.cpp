// Structural edits of the mesh: splitting and merging columns and rows, and
// thinning or thickening the whole mesh. Every per-cell array stays in step.
#include "core/ModelSection.h"

#include "numerics/Numerics.h"

namespace qelt
{

namespace
{

// Index of the node interval that holds v: (nodes strictly below v) - 1.
std::int32_t intervalOf(const arofdoubleM &nodes, double v)
{
    // Nodes {0, 10, 20}: v = 15 gives 1, v = 10 gives 0 because the test is strict, v at or below
    // 0 gives -1, and v above 20 gives 2, the node count less one.
    std::int32_t i = -1;
    while (std::size_t(i + 1) < nodes.size() && v > nodes[std::size_t(i + 1)])
        ++i;
    return i;
}

// Column i + 1 becomes a copy of column i; later columns move right.
template <class Table> void duplicateColumn(Table &t, std::size_t i)
{
    // An index past the end leaves the table unchanged.
    if (i < t.size())
        t.insert(t.begin() + std::ptrdiff_t(i) + 1, t[i]);
}

template <class Table> void duplicateRow(Table &t, std::size_t i)
{
    // Columns too short to hold row i are skipped, so each column gains a row only where it has
    // one to copy.
    for (auto &col : t)
        if (i < col.size())
            col.insert(col.begin() + std::ptrdiff_t(i) + 1, col[i]);
}

template <class Table> void eraseColumn(Table &t, std::size_t k)
{
    if (k < t.size())
        t.erase(t.begin() + std::ptrdiff_t(k));
}

template <class Table> void eraseRow(Table &t, std::size_t k)
{
    for (auto &col : t)
        if (k < col.size())
            col.erase(col.begin() + std::ptrdiff_t(k));
}

} // namespace

void ModelSection::InsertXNode(double x, bool redraw)
{
    const std::int32_t i = intervalOf(XNodes, x);
    // Positions at or left of the first node (i = -1) or right of the last (i = node count less
    // one) fall outside the mesh and change nothing.
    if (i < 0 || i >= std::int32_t(XNodes.size()) - 1)
        return;
    XNodes.insert(XNodes.begin() + i + 1, x);
    // The new column i + 1 copies column i in every layer and in the selection, fixed-cell and
    // bounds tables, so all of them keep one column per node interval.
    for (auto &lay : Values)
        duplicateColumn(lay, std::size_t(i));
    duplicateColumn(SelectedCells, std::size_t(i));
    duplicateColumn(FixedCells, std::size_t(i));
    duplicateColumn(CellBounds, std::size_t(i));
    SetXNodes(0, arofdoubleM(XNodes));
    DrapeTopography();
    if (redraw)
        notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::InsertZNodeAtDepth(double z, bool redraw)
{
    const std::int32_t i = intervalOf(ZNodes, z);
    if (i < 0 || i >= std::int32_t(ZNodes.size()) - 1)
        return;
    ZNodes.insert(ZNodes.begin() + i + 1, z);
    for (auto &lay : Values)
        duplicateRow(lay, std::size_t(i));
    duplicateRow(SelectedCells, std::size_t(i));
    duplicateRow(FixedCells, std::size_t(i));
    duplicateRow(CellBounds, std::size_t(i));
    SetZNodes(0, arofdoubleM(ZNodes));
    if (redraw)
        notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::InsertZNode(double d, bool redraw)
{
    const std::int32_t c = HoverColumn;
    // Without a hovered column there is no cursor depth to split at.
    if (c < 0 || c > LastColumn)
        return;
    const double z0 = UndrapeDepth(c, d);
    const double z1 = UndrapeDepth(c + 1, d);
    // The cursor depth is converted to an undraped depth at both edges of the hovered column;
    // where these differ they are interpolated at CursorX, so z0 = 10 and z1 = 20 with the cursor
    // at mid-column gives 15.
    const double z =
        z0 == z1 ? z0
                 : InterpolateLinear(CursorX, XNodes[std::size_t(c)], XNodes[std::size_t(c + 1)], z0, z1);
    InsertZNodeAtDepth(z, redraw);
}

void ModelSection::RemoveXNode(std::int32_t k, bool redraw)
{
    // Node 0 is never removed, and a removal needs LastColumn to be at least 2.
    if (!(k > 0 && k <= LastColumn && LastColumn >= 2))
        return;
    XNodes.erase(XNodes.begin() + k);
    for (auto &lay : Values) {
        auto &left = lay[std::size_t(k - 1)];
        const auto &right = lay[std::size_t(k)];
        for (std::size_t r = 0; r < left.size() && r < right.size(); ++r)
            left[r] = (left[r] + right[r]) / 2;
        eraseColumn(lay, std::size_t(k));
    }
    eraseColumn(SelectedCells, std::size_t(k));
    eraseColumn(FixedCells, std::size_t(k));
    eraseColumn(CellBounds, std::size_t(k));
    SetXNodes(0, arofdoubleM(XNodes));
    DrapeTopography();
    if (redraw)
        notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::RemoveZNode(std::int32_t k, bool redraw)
{
    if (!(k > 0 && k <= LastRow && LastRow >= 2))
        return;
    ZNodes.erase(ZNodes.begin() + k);
    for (auto &lay : Values) {
        for (auto &col : lay) {
            if (std::size_t(k) < col.size())
                col[std::size_t(k - 1)] = (col[std::size_t(k - 1)] + col[std::size_t(k)]) / 2;
        }
        eraseRow(lay, std::size_t(k));
    }
    eraseRow(SelectedCells, std::size_t(k));
    eraseRow(FixedCells, std::size_t(k));
    eraseRow(CellBounds, std::size_t(k));
    SetZNodes(0, arofdoubleM(ZNodes));
    if (redraw)
        notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::ThinXMesh()
{
    if (!HasModel())
        return;
    // The loop reads a copy of the original nodes, so each original interval gets one midpoint
    // node and the column count doubles. Each insert passes false, so one notice follows at the
    // end instead of one per column.
    const arofdoubleM x = XNodes;
    for (std::size_t i = 0; i + 1 < x.size(); ++i)
        InsertXNode((x[i] + x[i + 1]) / 2, false);
    DrapeTopography();
    notify(ModelNotice::RedrawNeeded);
    fireParameterChanged();
}

void ModelSection::ThinZMesh()
{
    if (!HasModel())
        return;
    // The original depth nodes are copied for the same reason, and draping is done here only when
    // the section follows topography.
    const arofdoubleM z = ZNodes;
    for (std::size_t i = 0; i + 1 < z.size(); ++i)
        InsertZNodeAtDepth((z[i] + z[i + 1]) / 2, false);
    if (FollowsTopo)
        DrapeTopography();
    notify(ModelNotice::RedrawNeeded);
    fireParameterChanged();
}

void ModelSection::ThickXMesh()
{
    if (!HasModel())
        return;
    std::int32_t k = 1;
    // After node 1 is removed, the former node 3 sits at index 2, so every other interior node
    // goes: nodes 0 to 4 become 0, 2, 4. The loop ends when k reaches the last node, so it stops
    // even if RemoveXNode returns without removing anything.
    for (;;) {
        RemoveXNode(k, false);
        if (!(k < std::int32_t(XNodes.size()) - 1))
            break;
        ++k;
    }
    DrapeTopography();
    notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

void ModelSection::ThickZMesh()
{
    if (!HasModel())
        return;
    std::int32_t k = 1;
    // The same halving on the depth nodes: each removal averages row k into row k - 1 before the
    // next k is tried.
    for (;;) {
        RemoveZNode(k, false);
        if (!(k < std::int32_t(ZNodes.size()) - 1))
            break;
        ++k;
    }
    DrapeTopography();
    notify(ModelNotice::RenderNeeded);
    fireParameterChanged();
}

} // namespace qelt
