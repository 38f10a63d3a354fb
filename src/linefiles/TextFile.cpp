/*
 * Reads whole files, decodes them as UTF-8 or Latin-1 and splits them into lines, and writes files
 * through WriteWholeFile and WriteWholeFiles of core/FileWrite.h. One line splitter, LineSpans,
 * serves both decoded text and raw bytes through a character accessor, so both break lines the
 * same way. The readers stack: ReadBytes feeds ReadText, which feeds ReadLines, and the
 * standard-string overloads convert the QString results to UTF-8. The writers turn Qt file names
 * into local 8-bit names with QFile::encodeName and turn the returned reason back with
 * fromLocal8Bit.
 */
#include "linefiles/TextFile.h"
#include "core/FileWrite.h"
#include "linefiles/TextDecode.h"

#include <QFile>

namespace qelt
{

namespace
{

// Start and length of every line of a text of n characters: lines end at LF, CR LF or a lone CR.
template <class CharAt>
std::vector<std::pair<qsizetype, qsizetype>> LineSpans(qsizetype start, qsizetype n, CharAt at)
{
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    // Example: "a\r\nb\n" gives spans (0,1) and (3,1), because the CR LF pair is skipped as one
    // break; "a\n\nb" gives (0,1), (2,0), (3,1), so empty lines inside the text are kept.
    for (qsizetype i = start; i < n; ++i) {
        const char16_t c = at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        spans.emplace_back(start, i - start);
        if (c == u'\r' && i + 1 < n && at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break is a line without a terminator; an empty text, or one ending in a
    // break, adds nothing here.
    if (start < n)
        spans.emplace_back(start, n - start);
    return spans;
}

} // namespace

QStringList TextFile::SplitLines(const QString &text)
{
    // A byte-order mark is no part of the first line.
    const qsizetype start = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    QStringList lines;
    for (const auto &[from, length] :
         LineSpans(start, text.size(), [&text](qsizetype i) { return text.at(i).unicode(); }))
        lines.append(text.mid(from, length));
    return lines;
}

std::vector<std::string> TextFile::SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    // The bytes are decoded first, so Latin-1 input comes back re-encoded as UTF-8 by toStdString.
    for (const QString &line : SplitLines(Decode(QByteArrayView(text.data(), qsizetype(text.size())))))
        lines.push_back(line.toStdString());
    return lines;
}

std::vector<std::string> TextFile::SplitByteLines(QByteArrayView bytes)
{
    std::vector<std::string> lines;
    // Each byte is widened as unsigned, so only bytes 10 and 13 break lines and no byte of 128 or
    // more can match them.
    for (const auto &[from, length] : LineSpans(0, bytes.size(), [&bytes](qsizetype i) {
             return char16_t(static_cast<unsigned char>(bytes[i]));
         }))
        lines.emplace_back(bytes.data() + from, size_t(length));
    return lines;
}

QString TextFile::Decode(QByteArrayView bytes)
{
    return decodeUtf8OrLatin1(bytes);
}

bool TextFile::ReadBytes(const QString &fileName, QByteArray &bytes, QString *why)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    bytes = file.readAll();
    // On a read error this returns false even though bytes already holds whatever readAll
    // returned.
    if (file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

bool TextFile::ReadText(const QString &fileName, QString &text, QString *why)
{
    QByteArray bytes;
    if (!ReadBytes(fileName, bytes, why))
        return false;
    text = Decode(bytes);
    return true;
}

bool TextFile::ReadLines(const QString &fileName, QStringList &lines, QString *why)
{
    QString text;
    if (!ReadText(fileName, text, why))
        return false;
    lines = SplitLines(text);
    return true;
}

bool TextFile::ReadLines(const QString &fileName, std::vector<std::string> &lines, QString *why)
{
    QStringList text;
    if (!ReadLines(fileName, text, why))
        return false;
    // The caller's vector is cleared only after a successful read, so a failure leaves it
    // untouched.
    lines.clear();
    lines.reserve(size_t(text.size()));
    for (const QString &line : text)
        lines.push_back(line.toStdString());
    return true;
}

bool TextFile::WriteBytes(const QString &fileName, const QByteArray &bytes, QString *why)
{
    std::string reason;
    if (WriteWholeFile(QFile::encodeName(fileName).toStdString(),
                       std::string_view(bytes.data(), size_t(bytes.size())), &reason))
        return true;
    if (why)
        *why = QString::fromLocal8Bit(reason);
    return false;
}

bool TextFile::Write(const QString &fileName, const std::string &bytes, std::string *why)
{
    QString error;
    if (WriteBytes(fileName, QByteArray::fromStdString(bytes), &error))
        return true;
    if (why)
        *why = error.toStdString();
    return false;
}

bool TextFile::WriteFiles(const std::vector<std::pair<QString, QByteArray>> &files, QString *why,
                          QString *failed)
{
    std::vector<WholeFile> whole;
    for (const auto &[name, bytes] : files)
        whole.push_back({QFile::encodeName(name).toStdString(),
                         std::string_view(bytes.data(), std::size_t(bytes.size()))});
    std::string reason;
    std::size_t at = 0;
    if (WriteWholeFiles(whole, &reason, &at))
        return true;
    if (why)
        *why = QString::fromLocal8Bit(reason);
    // at is checked against the list before indexing, so an index past the end leaves failed
    // unset.
    if (failed && at < files.size())
        *failed = files[at].first;
    return false;
}

bool TextFile::WriteText(const QString &fileName, const QString &text, QString *why)
{
    return WriteBytes(fileName, text.toUtf8(), why);
}

} // namespace qelt
