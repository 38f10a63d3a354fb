#pragma once
// What Import > "Import model/data" reads from its files and how it sets up an import window's
// section: the points of a ".dat" file, the checks of an imported MOD2D's colour ranges.
#include "numerics/NumTypes.h"

#include <QStringList>

#include <string>

namespace qelt
{

struct Mod2dKeys;
struct LayModel;
class ModelSectionView;

// The points of an imported ".dat" file: the first two numbers of each line that holds them.
arofcomplexM ParseImportPoints(const QStringList &lines);

// An imported MOD2D's mesh and colour ranges: the x and z grids must ascend within the line's
// and the depths' ranges, with a topography value per x node; each given range (minmaxCS) must
// be an interval of numbers within the model cells' range, of positive numbers for a
// logarithmic parameter; 0 .. 0 is a range not given. False with a reason.
bool CheckImportMod2d(const Mod2dKeys &keys, std::string *why);

// An import window's section for parameter p of a MOD2D (values filling the mesh, ranges
// checked): scale, mesh over topo, values and the file's colour range. False when the file gives
// no range (the view then finds its own).
bool SetUpImportedMod2d(ModelSectionView &section, const Mod2dKeys &keys, int p, const arofcomplexM &topo);
// An import window's section for the layered model's parameter slot over the stations x, down
// to bottom below the surface topo.
void SetUpImportedLayer(ModelSectionView &section, const LayModel &lay, size_t slot, const arofdoubleM &x,
                        double bottom, const arofcomplexM &topo);

} // namespace qelt
