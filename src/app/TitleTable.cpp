/*
 * Turns a title table into the ".tbl" text and back, reads and writes that text as a file, and
 * scales stored row heights and column widths to a drawing rectangle. TableFileText and
 * ParseTableFile are inverses for cell text: the writer folds each CR and LF into a single
 * character so a cell keeps to one line, and the parser unfolds them. WriteTableFile and
 * ReadTableFile add the file step. ReadTableFile refuses large files before parsing. Every refusal
 * returns false and, when the caller passes a why pointer, a sentence for the user.
 * LayoutTitleBlock shares pixels between rows and columns in proportion to their stored sizes.
 */
#include "app/TitleTable.h"

#include "linefiles/TextFile.h"
#include "numerics/NumTypes.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <numeric>

namespace qelt
{

namespace
{
// The header's column and row counts must each lie between 1 and this bound.
constexpr int MaxTableSide = 100; // a larger table is not a title block
constexpr QChar Backspace(8);

// Lets each refusal be a single return: the reason is written only when the caller asked for one.
bool fail(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Each size gets its proportion of total, less a margin, rounded and never under 3 pixels; for
// example sizes {1, 3}, total 401 and less 3 give 97 and 298. When all sizes are zero every entry
// is 3.
std::vector<int> shares(const std::vector<int> &sizes, int total, int less)
{
    const double sum = std::accumulate(sizes.begin(), sizes.end(), 0.0);
    std::vector<int> out;
    for (int s : sizes)
        out.push_back(std::max(3, RoundToInt(sum > 0 ? total * (s / sum) - less : 3)));
    return out;
}
} // namespace

QString TitleTable::cell(int column, int row) const
{
    // Any position outside the table reads as an empty string.
    if (column < 0 || row < 0 || column >= Columns || row >= Rows)
        return {};
    // Cells is row-major, so this relies on it holding Columns × Rows entries.
    return Cells[std::size_t(row * Columns + column)];
}

void TitleTable::setCell(int column, int row, const QString &text)
{
    // Writes outside the table are dropped without notice.
    if (column >= 0 && row >= 0 && column < Columns && row < Rows)
        Cells[std::size_t(row * Columns + column)] = text;
}

QString TableFileText(const TitleTable &t)
{
    QString out = QStringLiteral("%1,%2\r\n").arg(t.Columns).arg(t.Rows);
    // A column with no stored width is written as 64, while the parser gives an unnamed column
    // 250.
    for (int c = 0; c < t.Columns; ++c)
        out += QStringLiteral("cw %1,%2\r\n")
                   .arg(c)
                   .arg(c < int(t.ColumnWidths.size()) ? t.ColumnWidths[std::size_t(c)] : 64);
    for (int r = 0; r < t.Rows; ++r)
        for (int c = 0; c < t.Columns; ++c) {
            QString text = t.cell(c, r);
            // Empty cells are left out; the parser starts every cell empty, so they read back the
            // same.
            if (text.isEmpty())
                continue;
            text.replace(QLatin1Char('\r'), QLatin1Char('\t'));
            text.replace(QLatin1Char('\n'), Backspace);
            // The text follows the second comma, and the parser splits only at the first two
            // commas, so commas inside the text survive.
            out += QStringLiteral("%1,%2,%3\r\n").arg(c).arg(r).arg(text);
        }
    return out;
}

bool ParseTableFile(const QString &text, TitleTable &table, QString *why)
{
    const QStringList lines = TextFile::SplitLines(text);
    if (lines.isEmpty())
        return fail(why, QStringLiteral("The file is empty."));
    const QStringList head = lines[0].split(QLatin1Char(','));
    bool okC = false, okR = false;
    // The header must be exactly two comma-separated integers; any other shape leaves the ok flags
    // false.
    const int cols = head.size() == 2 ? head[0].trimmed().toInt(&okC) : 0;
    const int rows = head.size() == 2 ? head[1].trimmed().toInt(&okR) : 0;
    if (!okC || !okR || cols < 1 || rows < 1 || cols > MaxTableSide || rows > MaxTableSide)
        return fail(why, QStringLiteral("The first line does not give the table's size."));
    TitleTable t;
    t.Columns = cols;
    t.Rows = rows;
    t.ColumnWidths.assign(std::size_t(cols), 250);
    t.Cells.assign(std::size_t(cols * rows), QString());
    // Lines are taken in order, and a later line for the same cell or column width overwrites an
    // earlier one.
    for (int i = 1; i < lines.size(); ++i) {
        const QString &l = lines[i];
        if (l.isEmpty())
            continue;
        if (l.startsWith(QLatin1String("cw "))) {
            const QStringList p = l.mid(3).split(QLatin1Char(','));
            bool a = false, b = false;
            const int c = p.size() == 2 ? p[0].toInt(&a) : -1;
            const int w = p.size() == 2 ? p[1].toInt(&b) : 0;
            if (!a || !b || c < 0 || c >= cols || w < 0 || w > 100000)
                return fail(why, QStringLiteral("Line %1 is not a column width.").arg(i + 1));
            t.ColumnWidths[std::size_t(c)] = w;
            continue;
        }
        const int k1 = int(l.indexOf(QLatin1Char(','))),
                  k2 = k1 < 0 ? -1 : int(l.indexOf(QLatin1Char(','), k1 + 1));
        bool a = false, b = false;
        // A column field is required before the first comma; without a second comma the row stays
        // -1 and the line is refused.
        const int c = k1 > 0 ? l.left(k1).toInt(&a) : -1;
        const int r = k2 > 0 ? l.mid(k1 + 1, k2 - k1 - 1).toInt(&b) : -1;
        if (!a || !b || c < 0 || r < 0 || c >= cols || r >= rows)
            return fail(why, QStringLiteral("Line %1 names no cell of the table.").arg(i + 1));
        QString cellText = l.mid(k2 + 1);
        cellText.replace(QLatin1Char('\t'), QLatin1Char('\r'));
        cellText.replace(Backspace, QLatin1Char('\n'));
        t.setCell(c, r, cellText);
    }
    // The result goes into the caller's table only here, so a refusal leaves it untouched.
    table = std::move(t);
    return true;
}

bool WriteTableFile(const QString &fileName, const TitleTable &table, QString *why)
{
    QString reason;
    if (!TextFile::WriteText(fileName, TableFileText(table), &reason))
        return fail(why, QStringLiteral("Cannot Create ") + QDir::toNativeSeparators(fileName) +
                             QStringLiteral(": ") + reason);
    return true;
}

bool ReadTableFile(const QString &fileName, TitleTable &table, QString *why)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return fail(why, QStringLiteral("File not found - ") + fileName);
    // The size is checked before anything is read, so files over 1 MiB never reach the parser.
    if (f.size() > 1 << 20)
        return fail(why, QStringLiteral("The file is too large for a table."));
    return ParseTableFile(TextFile::Decode(f.readAll()), table, why);
}

TitleBlockLayout LayoutTitleBlock(const std::vector<int> &rowHeights, const std::vector<int> &columnWidths,
                                  int width, int height)
{
    TitleBlockLayout out;
    // Rows share one pixel more than the height, with 3 taken from each; columns do the same with
    // the width and 2 taken from each.
    out.RowHeights = shares(rowHeights, height + 1, 3);
    out.ColumnWidths = shares(columnWidths, width + 1, 2);
    // The font scales with the first row's pixel height: a 30-pixel row gives 20. With no rows the
    // font height is 0.
    out.FontHeight = out.RowHeights.empty() ? 0 : RoundToInt(out.RowHeights[0] * 0.66);
    return out;
}

} // namespace qelt
