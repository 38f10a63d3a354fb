#pragma once
// The five model buffers: named copies of the model section's cells and mesh that the user
// stores and restores, and the node grid the buffer views contour.
#include "core/LineData.h"
#include "core/ModelSection.h"
#include "numerics/NumTypes.h"

#include <string>
#include <vector>

namespace qelt
{

inline constexpr int ModelBufferCount = 5;

// One buffer slot. A slot is filled when its X nodes are not empty.
struct buffrec {
    std::string Name;
    ararofdoubleM Values; // [column][row], a copy of value layer 0
    arofdoubleM NodesX;
    arofdoubleM NodesZ;
    arofdoubleM SurfaceDepths; // per X node

    bool Filled() const { return !NodesX.empty(); }
};

// "Model 1" .. "Model 5", all empty.
std::vector<buffrec> DefaultModelBuffers();

// Empties the mesh of every slot; the names stay.
void ClearModelBuffers(std::vector<buffrec> &buffers);

// Copies value layer 0 and the mesh of the section into the slot. False (slot unchanged)
// when the section has no X nodes or no values.
bool StoreModelInBuffer(const ModelSection &section, buffrec &slot);

// Gives the line's model arrays the slot's own mesh and cells, so that rebuilding the section
// from them (RefreshModelSection) brings back a slot stored on another mesh whole.
// False (nothing changed) when the slot is empty or its arrays do not fit together.
bool RestoreModelFromBuffer(const buffrec &slot, LineState &line);

// The node grid of a cell matrix [column][row]: (C + 1) × (R + 1) nodes, each the mean of the
// up to four cells touching it (border cells repeated), geometric with logarithmic set.
ararofdoubleM CellsToNodeGrid(const ararofdoubleM &cells, bool logarithmic);

// What one pane of the "Sections from buffer" viewer shows: a filled slot's model as a node
// grid on a logarithmic scale.
struct BufferPane {
    int Slot = 0;
    std::string Title;
    ararofdoubleM GridValues; // node grid of the slot's cells
    arofdoubleM GridX, GridZ, GridTop;
};

// The panes for slots 1 to 4 in order, one per filled slot (slot 5 is never shown).
std::vector<BufferPane> BufferSectionPanes(const std::vector<buffrec> &buffers);

} // namespace qelt
