#pragma once
// The table of English/Russian caption pairs read by the chart views by row number.
// Row k holds one text per language; the numbering is fixed because callers index it.
#include <QString>
#include <array>

namespace qelt
{

struct BilingualPair {
    const char *english;
    const char *russian;
};

inline constexpr int BilingualRowCount = 98;

// The user-interface language: 0 English, 1 Russian. Fixed at English.
inline constexpr int UiLanguage = 0;

extern const std::array<BilingualPair, BilingualRowCount> BilingualStrings;

// Row `row` in the active language; an empty text for a row outside the table.
QString bilingualText(int row);

// The same table read as one flat list of 2 x rows entries: entry k is row k / 2 in
// language k % 2, so entry k + UiLanguage is the active text of an even k.
QString bilingualEntry(int k);

} // namespace qelt
