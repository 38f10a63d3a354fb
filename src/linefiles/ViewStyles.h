#pragma once
// The line's chart and axis styles as plain texts and numbers: what a project keeps of the model
// section's and the data chart's look. The panes apply it and write their user's edits back.
#include <array>
#include <string>

namespace qelt
{

struct ViewStyles {
    std::string PaletteText;         // model section palette
    std::string SectionSettingsText; // model section view settings
    std::string CurveSettingsText;   // observed curve set: colours and switches of "Graphics setup"
    std::string CurveStyleText;      // observed curve set: the curves' style
    // Section bottom, chart bottom, section left, chart left.
    std::array<std::string, 4> AxisTexts;
    double ColorMin = 0.0, ColorMax = 0.0;
    double MaxTopography = 0.0;
    double DepthShift = 0.0;
    double DepthAxisOffset = 0.0; // display offset of the section's depth axis

    bool operator==(const ViewStyles &) const = default;
};

} // namespace qelt
