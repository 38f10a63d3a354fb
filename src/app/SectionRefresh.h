#pragma once
// The line's model arrays into the main model section: a new model from the node arrays, or
// the cell values copied into value layer 0, and the station marks of the soundings.
#include "app/LineData.h"
#include "modelsection/SectionRenderer.h"

#include <string>

namespace qelt
{

// What the main window shows of its model section besides the model itself.
struct MainSectionState {
    SectionRenderer Model;      // the model and its drawing
    arofcomplexM StationMarks;  // (position, surface depth) per sounding
    arofcomplexM StationSeries; // (position, surface depth − sensor height): the markers drawn
    std::string Title;
};

// keepMesh false, or no model values: a new model from NodesX, NodesZ and ReliefValues with
// startResistivity and new station marks; then the model values, when there are any, become
// value layer 0. The caller redraws.
void RefreshModelSection(const LineState &line, double startResistivity, MainSectionState &section,
                         bool keepMesh);

} // namespace qelt
