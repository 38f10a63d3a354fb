#pragma once
// The multi-section project (.prj): the added model files of a fence with their plan
// polylines and the 3D view's angles. Entries 0 (slice) and 1 (current line) are not stored.
#include "core/Utm.h"
#include "fence3d/FenceGeometry.h"
#include "fence3d/FenceLines.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace qelt
{

struct FenceViewAngles {
    int Zoom = 100;
    int Rotation = 0;
    int Elevation = 0;
};

// The text of the project, lines ending with CR LF.
std::string MultiSectionProjectText(const FenceLineList &lines, int activeParameter,
                                    const FenceViewAngles &angles);
bool WriteMultiSectionProject(const QString &fileName, const FenceLineList &lines, int activeParameter,
                              const FenceViewAngles &angles, std::string *why = nullptr);

// Loads a model file into a line; false when it is not a resistivity model, why then saying
// why when known.
using FenceModelLoader = std::function<bool(const QString &fileName, FenceLine &line, std::string *why)>;

// Replaces entries 2 and up of lines by the project's lines and sets the view angles. A listed
// model found neither at its path nor beside the project is skipped with the message
// "File not found " + its file name in messages; one refused by the loader is skipped with its
// file name and the loader's reason ("m.mod2d cannot be used: ..."). A file that cannot be read,
// whose angles or count line is not numeric, that holds fewer lines than its count asks for,
// or whose plan trace holds a value that is not a map coordinate (NaN, beyond
// MaxPlanCoordinate) is refused (false, why set) and nothing changes.
bool ReadMultiSectionProject(const QString &fileName, FenceLineList &lines, FenceViewAngles &angles,
                             const FenceModelLoader &loader, QStringList &messages,
                             std::string *why = nullptr);

// The viewer's Open: the project's lines into the scene, each prepared and built; then the
// active parameter returns to 0, every line is rebuilt and the extents recomputed. Refusals as
// above, with the scene unchanged.
bool ReadMultiSectionProject(const QString &fileName, FenceScene &scene, FenceViewAngles &angles,
                             const FenceModelLoader &loader, QStringList &messages,
                             std::string *why = nullptr);

// The table's add button: one empty, hidden entry at the end.
void AddEmptyLine(FenceLineList &lines);
// The table's remove button: removes entry row; refused (false) for the current line (row 1),
// rows outside the added entries and when no line was added.
bool RemoveLine(FenceLineList &lines, int row);

} // namespace qelt
