#pragma once
// The computations of the section buffer viewer, without widgets: cell values resampled to
// node values, the average of several models with its misfit, and the page of items shown.
#include "core/MisfitText.h"
#include "numerics/NumTypes.h"

#include <QString>

#include <string>
#include <vector>

namespace qelt
{

// One iteration of an inversion as the viewer reads it: its cell values [column][row] and
// its RMS (NoValue when unknown); on the lin-log scale also its RMS of log data.
struct IterationModel {
    ararofdoubleM Model;
    double RMS = NoValue;
    double LogRMS = NoValue;
};

// The iterations of an inversion: the first list (resistivity or, with SecondParameter, the
// chargeability), a second list and the kind of the second list (0 velocity, 1 gravity,
// 2 magnetic, 3 chargeability).
struct IterationList {
    std::vector<IterationModel> First, Second;
    bool SecondParameter = false;
    int Kind = 0;
    // The forward the misfits were computed by, named before them in the titles ("Born
    // forward"); empty for the layered responses.
    std::string MisfitForward;
    // The data scale the misfits were measured on.
    MisfitScale Scale = MisfitScale::Log;
};

// One survey line of the 3D viewer: a value grid per parameter, its mesh and topography.
struct BufferLine {
    QString FileName;
    double DrapeFactor = 0.0;
    std::vector<ararofdoubleM> ParamGrids;
    arofdoubleM XNodes, ZNodes, TopoAtNodes;
};

// Node values (C + 1 by R + 1) from cell values (C by R): each node the mean of the four cells
// around it (border nodes repeat border cells), geometric when logarithmic.
ararofdoubleM ResampleToGrid(const ararofdoubleM &cells, bool logarithmic);

// The geometric mean of the grids node by node and the mean misfit of each grid against it,
// in percent. Grids of another shape than the first are not used. Empty results for no grid.
struct AverageGrids {
    ararofdoubleM Mean, Misfit;
    int Count = 0;
};
AverageGrids AverageAndMisfit(const std::vector<const ararofdoubleM *> &grids);

// The first item of a page of up to four: items first .. last are counted and, while fewer
// than four, first moves back (not below lowest). count receives the items on the page.
int PageStart(int first, int lowest, int itemCount, int &count);

} // namespace qelt
