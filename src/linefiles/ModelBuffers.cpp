/*
 * Copies value layer 0 and the mesh of a model section into named buffer slots, gives a slot's
 * mesh and cells back to the line state, and turns slot cells into node grids for the buffer
 * viewer's panes. A slot counts as filled by its X nodes alone, and restoring first checks that
 * its cells fit its mesh before the line is touched.
 */
#include "linefiles/ModelBuffers.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

std::vector<buffrec> DefaultModelBuffers()
{
    // Every slot starts with no X nodes, so Filled() is false for each.
    std::vector<buffrec> buffers(ModelBufferCount);
    for (int i = 0; i < ModelBufferCount; ++i)
        buffers[size_t(i)].Name = "Model " + std::to_string(i + 1);
    return buffers;
}

void ClearModelBuffers(std::vector<buffrec> &buffers)
{
    // Only NodesX is cleared: that alone makes Filled() false, while values, Z nodes and surface
    // depths stay in the slot.
    for (buffrec &b : buffers)
        b.NodesX.clear();
}

bool StoreModelInBuffer(const ModelSection &section, buffrec &slot)
{
    // The empty check on Values guards the read of Values[0] below; on failure the slot keeps what
    // it held.
    if (section.XNodes.empty() || section.Values.empty())
        return false;
    slot.Values = section.Values[0];
    slot.NodesX = section.XNodes;
    slot.NodesZ = section.ZNodes;
    slot.SurfaceDepths = section.SurfaceDepths;
    return true;
}

namespace
{

// The slot's cells fill its mesh: one column per X interval, one row per Z interval.
bool SlotFits(const buffrec &slot)
{
    // Example: 4 X nodes need 3 columns, and with 6 Z nodes each column must hold 5 values.
    if (slot.NodesX.size() < 2 || slot.NodesZ.size() < 2 || slot.Values.size() + 1 != slot.NodesX.size())
        return false;
    return std::all_of(slot.Values.begin(), slot.Values.end(),
                       [&slot](const arofdoubleM &c) { return c.size() + 1 == slot.NodesZ.size(); });
}

} // namespace

bool RestoreModelFromBuffer(const buffrec &slot, LineState &line)
{
    if (!slot.Filled() || !SlotFits(slot))
        return false;
    line.ModelValues = slot.Values;
    line.NodesX = slot.NodesX;
    line.NodesZ = slot.NodesZ;
    return true;
}

ararofdoubleM CellsToNodeGrid(const ararofdoubleM &cells, bool logarithmic)
{
    const int columns = static_cast<int>(cells.size());
    // No columns, an empty first column or columns of unequal length give an empty grid.
    if (columns == 0 || cells[0].empty())
        return {};
    const int rows = static_cast<int>(cells[0].size());
    for (const arofdoubleM &c : cells)
        if (static_cast<int>(c.size()) != rows)
            return {};
    auto cell = [&](int i, int j) {
        // Clamping repeats border cells, so corner node (0,0) averages cell (0,0) four times and
        // equals it.
        i = std::clamp(i, 0, columns - 1);
        j = std::clamp(j, 0, rows - 1);
        return cells[size_t(i)][size_t(j)];
    };
    ararofdoubleM nodes(size_t(columns + 1), arofdoubleM(size_t(rows + 1)));
    for (int i = 0; i <= columns; ++i)
        for (int j = 0; j <= rows; ++j) {
            // Logarithmic example: cells 1, 100, 1, 100 give exp((0 + 4.61 + 0 + 4.61) / 4) = 10,
            // not the linear 50.5.
            const double v[4] = {cell(i - 1, j - 1), cell(i, j - 1), cell(i - 1, j), cell(i, j)};
            double sum = 0.0;
            for (double x : v)
                sum += logarithmic ? PortableLog(x) : x;
            nodes[size_t(i)][size_t(j)] = logarithmic ? PortableExp(sum / 4.0) : sum / 4.0;
        }
    return nodes;
}

std::vector<BufferPane> BufferSectionPanes(const std::vector<buffrec> &buffers)
{
    std::vector<BufferPane> panes;
    // Only slots 0 to 3 are looked at; empty ones give no pane, so Slot keeps the slot's own
    // index.
    for (size_t k = 0; k < 4 && k < buffers.size(); ++k) {
        const buffrec &b = buffers[k];
        if (!b.Filled())
            continue;
        BufferPane pane;
        pane.Slot = static_cast<int>(k);
        pane.Title = "Resistivity contour-section " + b.Name;
        pane.GridValues = CellsToNodeGrid(b.Values, true);
        pane.GridX = b.NodesX;
        pane.GridZ = b.NodesZ;
        pane.GridTop = b.SurfaceDepths;
        panes.push_back(std::move(pane));
    }
    return panes;
}

} // namespace qelt
