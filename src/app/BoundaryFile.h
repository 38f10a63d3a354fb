#pragma once
// User boundaries as line series on the main model section, and the boundary file (".bnd")
// written from them (its records and reader: linefiles/BoundaryRecords.h).
#include "inversion/UserBoundaries.h"
#include "linefiles/BoundaryRecords.h"

#include <QString>

#include <memory>
#include <vector>

namespace qelt
{

class LineSeries;

// A new boundary's look: black, 1 x 1 point symbols, no effect on the automatic axis ranges,
// points kept in the order they are added.
std::unique_ptr<LineSeries> NewBoundarySeries();

// The nodes of every boundary, as the inversions read them.
BoundaryList BoundaryPolylines(const std::vector<LineSeries *> &boundaries);

// The text of a boundary file.
QString BoundaryFileText(const std::vector<LineSeries *> &boundaries);

// Writes the file in one piece (an old file stays intact when the write fails; why: the reason).
bool WriteBoundaryFile(const QString &path, const std::vector<LineSeries *> &boundaries,
                       QString *why = nullptr);
// The same for records: each written as the series it draws as (BoundarySeriesOf).
bool WriteBoundaryFile(const QString &path, const std::vector<BoundaryRecord> &boundaries,
                       QString *why = nullptr);
// A series for a record: the record's style over the new-boundary look (a style the series
// refuses leaves that look), then its points.
std::unique_ptr<LineSeries> BoundarySeriesOf(const BoundaryRecord &record);

} // namespace qelt
