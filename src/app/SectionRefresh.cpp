/*
 * Copies a LineState's arrays into the main section. Unless keepMesh is set and there are model
 * values, a new model is built with startResistivity and the station marks are recomputed. The
 * line's cell values then replace value layer 0 only if their shape matches the mesh.
 */
#include "app/SectionRefresh.h"

#include "numerics/supermath2d.h"

#include <algorithm>

namespace qelt
{

void RefreshModelSection(const LineState &line, double startResistivity, MainSectionState &section,
                         bool keepMesh)
{
    if (!keepMesh || line.ModelValues.empty()) {
        section.Title = "Resistivity section";
        section.Model.CreateModel(line.NodesX, line.NodesZ, startResistivity, line.ReliefValues);
        section.StationMarks.assign(line.Soundings.size(), complex{});
        section.StationSeries.clear();
        for (size_t i = 0; i < line.Soundings.size(); ++i) {
            const double x = line.Soundings[i].Position;
            // Each sounding's surface depth is interpolated from the renderer's surface depths at
            // the node positions. The drawn marker then sits SensorHeight above that depth.
            const double depth = InterpolateInTable(section.Model.XNodes, section.Model.SurfaceDepths, x);
            section.StationMarks[i] = complex{x, depth};
            section.StationSeries.push_back(complex{x, depth - line.SensorHeight});
        }
    }
    // Only values that fit the section's mesh: a view indexes them by its columns and rows.
    const ararofdoubleM &v = line.ModelValues;
    // For example, eleven X nodes and six Z nodes give 10 columns of 5 rows each, and the values
    // must have exactly that shape.
    const size_t columns = section.Model.XNodes.size() - 1, rows = section.Model.ZNodes.size() - 1;
    const bool fits =
        !v.empty() && !section.Model.XNodes.empty() && !section.Model.ZNodes.empty() && v.size() == columns &&
        std::all_of(v.begin(), v.end(), [rows](const arofdoubleM &c) { return c.size() == rows; });
    // Values that do not fit are dropped without notice, and layer 0 keeps what it had.
    if (fits && !section.Model.Values.empty())
        section.Model.Values[0] = v;
}

} // namespace qelt
