#include "linefiles/SectionRefresh.h"

#include "numerics/Numerics.h"

#include <algorithm>

namespace qelt
{

bool RefreshModelSection(const LineState &line, double startResistivity, ModelSection &model, bool keepMesh,
                         StationMarkPoints *marks)
{
    const bool rebuild = !keepMesh || line.ModelValues.empty();
    if (rebuild) {
        model.CreateModel(line.NodesX, line.NodesZ, startResistivity, line.ReliefValues);
        if (marks) {
            marks->Marks.clear();
            marks->Markers.clear();
            for (const rxtx &s : line.Soundings) {
                const double depth = InterpolateInTable(model.XNodes, model.SurfaceDepths, s.Position);
                marks->Marks.push_back(complex{s.Position, depth});
                // The array where the engines compute it: the coincident and fixed loops on the
                // ground, whatever height the line holds.
                marks->Markers.push_back(
                    complex{s.Position, depth - ArrayHeight(s.SurveyType, line.SensorHeight)});
            }
        }
    }
    // Only values that fit the section's mesh: the view indexes them by its columns and rows.
    const ararofdoubleM &v = line.ModelValues;
    const bool fits = !v.empty() && !model.Values.empty() && v.size() + 1 == model.XNodes.size() &&
                      std::all_of(v.begin(), v.end(), [&model](const arofdoubleM &c) {
                          return c.size() + 1 == model.ZNodes.size();
                      });
    if (fits)
        model.Values[0] = v;
    return rebuild;
}

void ForgetCalculatedData(LineState &line)
{
    for (rxtx &s : line.Soundings)
        s.Calculated = {};
}

} // namespace qelt
