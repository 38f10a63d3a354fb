/*
 * Connects the viewer's line table to the scene's lines, in both directions. A private helper maps
 * columns 2 to 5 to the plan polyline's first or last vertex. Both reading and editing go through
 * that helper. After an accepted edit the line's geometry is rebuilt, and then the scene's extents
 * are recomputed. That order matters because the extents are taken from the newly built points.
 */
#include "fence3d/FenceLineTable.h"

#include "numerics/Numerics.h"

#include <QFileInfo>

namespace qelt
{

namespace
{

// Returns a pointer into the plan line itself, so a write through it moves the vertex. With a
// one-vertex plan line, front and back are the same vertex. Rows without a plan line, and columns
// other than 2 to 5, get null.
double *coordinate(FenceLine &line, int column)
{
    if (line.PlanLine.empty())
        return nullptr;
    switch (column) {
    case 2:
        return &line.PlanLine.front().re;
    case 3:
        return &line.PlanLine.front().im;
    case 4:
        return &line.PlanLine.back().re;
    case 5:
        return &line.PlanLine.back().im;
    default:
        return nullptr;
    }
}

} // namespace

QStringList LineTableHeader()
{
    return {"#", "File Name", "X0", "Y0", "X1", "Y1", "v"};
}

QString LineTableCell(const FenceScene &scene, int row, int column, int decimals)
{
    if (row < 1 || row >= int(scene.Lines.size()))
        return {};
    const FenceLine &line = scene.Lines[std::size_t(row)];
    switch (column) {
    case 0:
        return QString::number(row);
    case 1:
        return row == 1 ? QStringLiteral("Current line") : QFileInfo(line.FileName).fileName();
    case 6:
        return line.Visible ? QStringLiteral("1") : QStringLiteral("0");
    default: {
        // The pointer is only read here; the cast only lets the one helper serve both reading and
        // editing.
        const double *v = coordinate(const_cast<FenceLine &>(line), column);
        return v ? QString::fromStdString(FloatToTextAuto(decimals, 1, *v)) : QString();
    }
    }
}

bool ValidateCoordinateCell(FenceScene &scene, int row, int column, const QString &text)
{
    if (row < 1 || row >= int(scene.Lines.size()))
        return false;
    double *v = coordinate(scene.Lines[std::size_t(row)], column);
    if (!v)
        return false;
    // NoValue marks text that did not parse as a number; such an edit changes nothing.
    const double x = TextToFloatChecked(text.toStdString(), false, 0, 0);
    if (x == NoValue)
        return false;
    *v = x;
    BuildLineGeometry(scene, row);
    ComputeExtents(scene);
    return true;
}

std::vector<int> ApplyPastedCoordinates(FenceScene &scene, std::vector<QStringList> &cells)
{
    std::vector<int> changed;
    for (int row = 1; row < int(scene.Lines.size()) && row < int(cells.size()); ++row) {
        FenceLine &line = scene.Lines[std::size_t(row)];
        if (line.PlanLine.empty())
            continue;
        bool rowChanged = false;
        for (int column = 2; column <= 5 && column < cells[std::size_t(row)].size(); ++column) {
            double *v = coordinate(line, column);
            // The coordinate printed with decimals 0 and mode 1. A cell whose text matches it
            // counts as unchanged, so pasting the printed text back moves nothing.
            const QString printed = QString::fromStdString(FloatToTextAuto(0, 1, *v));
            QString &cell = cells[std::size_t(row)][column];
            const double x = TextToFloatChecked(cell.toStdString(), false, 0, 0);
            if (x != NoValue && cell != printed) {
                *v = x;
                rowChanged = true;
            } else {
                // Unparsed or unchanged cells are overwritten with the printed value, so the
                // caller can show back what was kept.
                cell = printed;
            }
        }
        if (rowChanged) {
            BuildLineGeometry(scene, row);
            changed.push_back(row);
        }
    }
    // The extents are recomputed once, after all changed rows are rebuilt.
    if (!changed.empty())
        ComputeExtents(scene);
    return changed;
}

} // namespace qelt
