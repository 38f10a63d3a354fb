/*
 * Reads boundary files: ReadBoundaryFile loads the bytes, refuses ones holding a NUL, decodes them
 * and hands the text to ParseBoundaryText. That parser walks the lines in pairs, a node line then
 * its style line, and the reader replaces the caller's records only when no node line was text
 * without numbers.
 */
#include "linefiles/BoundaryRecords.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

namespace qelt
{

std::vector<BoundaryRecord> ParseBoundaryText(const QString &text, bool *wellFormed)
{
    if (wellFormed)
        *wellFormed = true;
    const QStringList lines = TextFile::SplitLines(text);
    std::vector<BoundaryRecord> records;
    for (qsizetype i = 0; i < lines.size(); i += 2) {
        const arofdoubleM numbers = TextToFloatArray(lines[i].toStdString(), 0);
        // A node line with text but no number at all is no boundary record.
        if (numbers.empty() && !lines[i].trimmed().isEmpty() && wellFormed)
            *wellFormed = false;
        if (numbers.size() < 2)
            continue;
        BoundaryRecord r;
        // The k + 1 bound drops an unpaired last number, so five numbers give two points.
        for (std::size_t k = 0; k + 1 < numbers.size(); k += 2)
            r.Points.push_back({numbers[k], numbers[k + 1]});
        // A final node line with no line after it gets an empty style.
        r.Style = i + 1 < lines.size() ? lines[i + 1].trimmed() : QString();
        records.push_back(std::move(r));
    }
    return records;
}

bool ReadBoundaryFile(const QString &path, std::vector<BoundaryRecord> &records, std::string *why)
{
    auto refuse = [why](std::string text) {
        if (why)
            *why = std::move(text);
        return false;
    };
    QByteArray bytes;
    QString error;
    if (!TextFile::ReadBytes(path, bytes, &error))
        return refuse("It cannot be read: " + error.toStdString());
    if (bytes.contains('\0'))
        return refuse("It is not a text file");
    const QString text = TextFile::Decode(bytes);
    bool wellFormed = true;
    std::vector<BoundaryRecord> parsed = ParseBoundaryText(text, &wellFormed);
    if (!wellFormed)
        return refuse(
            "It is not a boundary file: a line that should hold a boundary's nodes holds no number");
    // Assigned only after every check passed, so any refusal leaves the caller's records
    // untouched.
    records = std::move(parsed);
    return true;
}

} // namespace qelt
