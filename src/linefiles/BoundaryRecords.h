#pragma once
// The boundary file (".bnd"): one record of two lines per boundary, the nodes ("x z " pairs in
// the 23-character real form) and the style text of the series that draws it.
#include "numerics/NumTypes.h"

#include <QString>

#include <string>

#include <vector>

namespace qelt
{

// One boundary as read from a file.
struct BoundaryRecord {
    arofcomplexM Points;
    QString Style; // empty: the new-boundary look
};

// Records from the text of a boundary file: two lines at a time, a record with fewer than two
// numbers skipped, an unpaired last number ignored. wellFormed (when given) is cleared when a
// node line holds text without any number (some other kind of file).
std::vector<BoundaryRecord> ParseBoundaryText(const QString &text, bool *wellFormed = nullptr);

// Reads a boundary file. False, with records untouched and the reason in why, when the file
// cannot be read, is not text, or has a node line without numbers.
bool ReadBoundaryFile(const QString &path, std::vector<BoundaryRecord> &records, std::string *why = nullptr);

} // namespace qelt
