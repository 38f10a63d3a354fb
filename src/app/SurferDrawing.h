#pragma once
// "Direct drawing to surfer": the level file, the grid-point file and the script that draw the
// model section as a filled contour map in the outside mapping program.
#include "modelsection/SectionRenderer.h"
#include "platform/ScriptRunner.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace qelt
{

struct SurferLevel {
    double value = 0;
    std::int32_t color = 0; // Windows colour integer
};
using SurferLevels = std::array<SurferLevel, 16>;

// The 16 levels from one sixteenth above the colour minimum to the maximum (logarithmic steps
// on a logarithmic scale), each rounded as the number text shows it, with its colour.
SurferLevels SurferLevelsOf(const SectionRenderer &section);
std::string SurferLevelFileText(const SurferLevels &levels);
// One line "x<TAB>z<TAB>v" per node: z = -(depth + d), v the geometric mean of the four cells
// that meet at the node (border nodes repeat border cells).
std::string SurferDataText(const ModelSection &section, double depthAxisOffset);
// The script; folder ends with "/". The caller refuses folders that hold a quote or a line
// break (they cannot stand in a script string).
std::string SurferScriptText(const QString &folder, int columns, int rows, const QString &dataFile,
                             const QString &baseMapFile, const QString &levelFile, int zColumn,
                             const QString &caption, const SurferLevels &levels);
// The base map "tmp.bln" that the script fills white: one closed polygon over the surface, from
// the surface up to 10 % of the section's height above its highest point, so that the contours
// end at the topography.
std::string SurferBaseMapText(const ModelSection &section, double depthAxisOffset);

} // namespace qelt
