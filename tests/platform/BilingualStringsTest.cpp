/*
 * Checks that bilingualText returns each fixed row's English string, that bilingualEntry holds two
 * non-empty entries per row for 70 rows at indices 2k and 2k+1, that rows outside the table give
 * empty text, and that bilingualText picks entry 2*row + UiLanguage.
 */
#include "platform/BilingualStrings.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(BilingualStrings, RowsKeepTheirFixedNumbers)
{
    struct Row {
        int row;
        const char *english;
    };
    // Sparse rows pin the numbering; the text must match exactly, including the doubled ampersand
    // of row 52.
    const Row rows[] = {{0, "Very large nodes number!"},
                        {1, "Log data scale"},
                        {2, "Display grid point"},
                        {3, "Display ColorBar"},
                        {4, "Setup"},
                        {5, "Print preview"},
                        {6, "Save picture"},
                        {7, "Save XYZ file"},
                        {8, "Default"},
                        {52, "Zoom&&Scroll CTRL+A"},
                        {69, "Smooth mode"}};
    for (const Row &r : rows)
        EXPECT_EQ(bilingualText(r.row), QString::fromUtf8(r.english)) << r.row;
    // Every used row has both languages; the unused tail is empty.
    for (int k = 0; k < 70; ++k) {
        EXPECT_FALSE(bilingualEntry(2 * k).isEmpty()) << k;
        EXPECT_FALSE(bilingualEntry(2 * k + 1).isEmpty()) << k;
    }
    EXPECT_TRUE(bilingualText(70).isEmpty());
    // A negative row and BilingualRowCount itself give empty text instead of failing.
    EXPECT_TRUE(bilingualText(-1).isEmpty());
    EXPECT_TRUE(bilingualText(BilingualRowCount).isEmpty());
    EXPECT_EQ(bilingualEntry(2 * 69 + UiLanguage), bilingualText(69));
}
