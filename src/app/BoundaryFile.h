#pragma once
// User boundaries as line series on the main model section, and the boundary file (".bnd"):
// one record of two lines per boundary, the nodes ("x z " pairs in the 23-character real form)
// and the series' style text.
#include "inversion/UserBoundaries.h"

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

// One boundary as read from a file.
struct BoundaryRecord {
    arofcomplexM Points;
    QString Style; // empty: the new-boundary look
};

// The text of a boundary file.
QString BoundaryFileText(const std::vector<LineSeries *> &boundaries);
// Records from the text of a boundary file: two lines at a time, a record with fewer than two
// numbers skipped, an unpaired last number ignored. wellFormed (when given) is cleared when a
// node line holds text without any number (some other kind of file).
std::vector<BoundaryRecord> ParseBoundaryText(const QString &text, bool *wellFormed = nullptr);

// Writes the file in one piece (an old file stays intact when the write fails).
bool WriteBoundaryFile(const QString &path, const std::vector<LineSeries *> &boundaries);
// The same for records: each written as the series it draws as (BoundarySeriesOf).
bool WriteBoundaryFile(const QString &path, const std::vector<BoundaryRecord> &boundaries);
// Reads a boundary file. False, with records untouched, when the file cannot be read, is not
// text, or has a node line without numbers.
bool ReadBoundaryFile(const QString &path, std::vector<BoundaryRecord> &records);
// A series for a record: the record's style over the new-boundary look (a style the series
// refuses leaves that look), then its points.
std::unique_ptr<LineSeries> BoundarySeriesOf(const BoundaryRecord &record);

} // namespace qelt
