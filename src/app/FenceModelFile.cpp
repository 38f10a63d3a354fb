#include "app/FenceModelFile.h"

#include "fence3d/FenceGeometry.h"
#include "linefiles/Mod2dFile.h"

#include <QFileInfo>

namespace qelt
{

bool LoadModelIntoLine(const QString &fileName, FenceLine &line, std::string *why)
{
    Mod2dKeys keys;
    if (!ReadMod2dKeys(fileName, keys, why))
        return false;
    FenceModelKeys k;
    k.Units = keys.Units;
    k.Names = keys.Names;
    k.Values = std::move(keys.Values);
    k.XGrid = keys.XGrid;
    k.ZGrid = keys.ZGrid;
    k.TopoGrid = keys.TopoGrid;
    k.TopoShift = keys.TopoShift;
    k.TopoC = keys.TopoC;
    k.GeoCoord = keys.GeoCoord;
    k.Cutting = keys.Cutting;
    return LineFromModelKeys(k, fileName, ProgramWorksInKilometres(), line, why);
}

void WriteGeocoordLines(const FenceLineList &lines)
{
    for (std::size_t k = 2; k < lines.size(); ++k) {
        const QString &file = lines[k].FileName;
        if (!QFileInfo(file).isFile())
            continue;
        // The line is written in the file's own length unit, so that reading it back with the
        // file's unit gives the same plan position.
        Mod2dKeys keys;
        const double f =
            ReadMod2dKeys(file, keys) ? LengthUnitFactor(keys.Units, ProgramWorksInKilometres()) : 1.0;
        arofcomplexM plan = lines[k].PlanLine;
        for (complex &p : plan)
            p = {p.re / f, p.im / f};
        WriteGeocoordLine(file, plan);
    }
}

} // namespace qelt
