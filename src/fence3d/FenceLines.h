#pragma once
// The lines of the 3D fence viewer: entry 0 is the horizontal slice plane, entry 1 the main
// window's current line, entries 2 and up the added model files.
#include "numerics/NumTypes.h"

#include <QString>

#include <string>
#include <vector>

namespace qelt
{

// A 3D point of a line or of the slice (vertical coordinates grow downward).
struct Point3d {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
    double Surface = 0.0; // ground at the point's column
    double PlotZ = 0.0;   // working vertical copy
    double Value = 0.0;
};
using arp3d = std::vector<Point3d>;

struct FenceLine {
    QString FileName;      // model file; empty for the current line and for empty rows
    arofcomplexM PlanLine; // plan polyline (x, y) along which the section stands
    bool Visible = false;
    arp3d Points; // mesh nodes, then the nodes made by cutting

    int Kind = 0;            // 0: section of a 2D model
    arofcomplexM CutPolygon; // outline (x along the profile, minus vertical); used from 4 vertices
    arofboolM CellVisible;   // per cell
    int OwnCoordinates = 0;
    std::vector<arofintM> Cells; // per cell, indices into Points around it
    arp3d Corners;               // top-left, top-right, bottom-right, bottom-left
    int HighParameter = -1;
    double DrapeFactor = 0.0;
    double TopoMax = 0.0;
    std::vector<ararofdoubleM> ParamGrids; // per parameter [column][row]; 0 resistivity, 1 eta
    arofdoubleM XNodes;
    arofdoubleM ZNodes;
    arofdoubleM TopoAtNodes;
    arofcomplexM Relief; // (x along the profile, ground), x unique
    std::string Problem; // why the last geometry build made nothing; empty when it worked
};

using FenceLineList = std::vector<FenceLine>;

} // namespace qelt
