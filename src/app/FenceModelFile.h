#pragma once
// The 3D fence viewer's model loader: a MOD2D file into a fence line, and the geocoord lines
// the viewer writes into the added model files when it closes.
#include "fence3d/FenceLines.h"

#include <QString>

namespace qelt
{

// Reads a MOD2D file into line; false (line unchanged, why set) when the file cannot be read or
// its first parameter is not the resistivity.
bool LoadModelIntoLine(const QString &fileName, FenceLine &line, std::string *why = nullptr);

// Writes the plan polyline of every added line (entries 2 and up) into its model file; files
// that no longer exist are skipped. The values are written in the file's length unit.
void WriteGeocoordLines(const FenceLineList &lines);

} // namespace qelt
