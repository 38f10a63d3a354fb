#pragma once
// The viewer's line table: row r shows line r (row 0 is the header). Columns: 0 "#", 1 "File
// Name", 2 "X0", 3 "Y0", 4 "X1", 5 "Y1" (the plan line's first and last vertex), 6 "v".
#include "fence3d/FenceGeometry.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace qelt
{

QStringList LineTableHeader();

// The text of a cell of row >= 1: the number, "Current line" or the file's name, the end
// coordinates with the given decimals (mode 1), "1"/"0" for the check box.
QString LineTableCell(const FenceScene &scene, int row, int column, int decimals);

// An edit of a coordinate cell (columns 2..5): unusable text, other columns and rows without a
// plan line are refused (false) and nothing changes; otherwise the vertex moves and the row's
// geometry and the scene's extents are rebuilt.
bool ValidateCoordinateCell(FenceScene &scene, int row, int column, const QString &text);

// After a paste into the table (cells [row][column], as many rows and columns as the table):
// every coordinate cell of a row with a plan line that holds a number other than the printed
// coordinate moves it; any other cell gets the printed coordinate back. Changed rows are rebuilt
// and the extents recomputed; returns the changed rows.
std::vector<int> ApplyPastedCoordinates(FenceScene &scene, std::vector<QStringList> &cells);

} // namespace qelt
