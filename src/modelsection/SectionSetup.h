#pragma once
// What the Cell setup and Model setup dialogs do to a section, without widgets: the cell
// dialog's fields loaded from and applied to a cell or the selected cells, and the histogram
// of the model values that the palette editor shows.
#include "modelsection/SectionRenderer.h"

#include <string>

namespace qelt
{

// The Cell setup fields: texts as typed, the fixed flag, and the four "apply to the selected
// cells" boxes (enabled only when the cell is selected).
struct CellSetupFields {
    std::string value, minimum, maximum;
    bool fixed = false;
    bool boxesEnabled = false;
    bool applyValue = false, applyFixed = false, applyMinimum = false, applyMaximum = false;
};

CellSetupFields LoadCellSetup(const SectionRenderer &section, std::int32_t column, std::int32_t row);
// Writes the fields to the cell, or field by field to every selected cell when any box is
// ticked. An unreadable value is not written.
void ApplyCellSetup(SectionRenderer &section, std::int32_t column, std::int32_t row,
                    const CellSetupFields &f);

// Counts of the layer-0 values in `bins` equal bins over ColorMin..ColorMax (logarithmic
// bins in the logarithmic scale); values outside go to the end bins.
arofintM SectionValueHistogram(const SectionRenderer &section, int bins = 50);

} // namespace qelt
