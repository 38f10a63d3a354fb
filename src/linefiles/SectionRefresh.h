#pragma once
// The line's model arrays into the main model section: a new model from the node arrays, or
// the cell values copied into value layer 0, and the station marks of the soundings.
#include "core/LineData.h"
#include "core/ModelSection.h"

namespace qelt
{

// Station marks of a new model: per sounding (position, surface depth) and the marker drawn
// at (position, surface depth − the height of its array, ArrayHeight).
struct StationMarkPoints {
    arofcomplexM Marks;
    arofcomplexM Markers;
};

// keepMesh false, or no model values: a new model from NodesX, NodesZ and ReliefValues with
// startResistivity, and its station marks into marks (when given); then the model values,
// when there are any and they fit the mesh, become value layer 0. Returns true when a new
// model was built. The caller redraws.
bool RefreshModelSection(const LineState &line, double startResistivity, ModelSection &model, bool keepMesh,
                         StationMarkPoints *marks);

// A model that replaces the section's (a new mesh, a model buffer) leaves the soundings without
// calculated data: those were the old model's.
void ForgetCalculatedData(LineState &line);

} // namespace qelt
