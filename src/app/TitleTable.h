#pragma once
// The title block's table without widgets: its cells and column widths, the ".tbl" text file
// and the layout of a rendering into a rectangle of a print page.
#include <QString>

#include <vector>

namespace qelt
{

struct TitleTable {
    int Columns = 2;
    int Rows = 4;
    std::vector<int> ColumnWidths{250, 250};
    std::vector<QString> Cells = std::vector<QString>(8); // row by row

    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString &text);
};

// The ".tbl" text: "columns,rows", one "cw k,width" line per column, then "column,row,text" for
// every non-empty cell, rows in the outer loop; in a text CR is written as a tab and LF as a
// backspace (code 8).
QString TableFileText(const TitleTable &table);
// Refuses (false, why) a text with a bad header, an impossible size or a cell outside the table;
// the table is changed only on success.
bool ParseTableFile(const QString &text, TitleTable &table, QString *why = nullptr);
bool WriteTableFile(const QString &fileName, const TitleTable &table, QString *why = nullptr);
bool ReadTableFile(const QString &fileName, TitleTable &table, QString *why = nullptr);

// Rows and columns of a table drawn into a rectangle of the given size: every row and column
// keeps its share of the total, at least 3 pixels; the font height is 0.66 of the first row.
struct TitleBlockLayout {
    std::vector<int> RowHeights, ColumnWidths;
    int FontHeight = 0;
};
TitleBlockLayout LayoutTitleBlock(const std::vector<int> &rowHeights, const std::vector<int> &columnWidths,
                                  int width, int height);

} // namespace qelt
