#pragma once
// The one home of the program's file reading and writing: text files are read as UTF-8 (Latin-1
// when the bytes are not UTF-8) and split into lines at LF, CR LF or a lone CR, with no empty
// line after a final line break; every file is written whole to a temporary name, flushed to the
// disk and renamed into place, so a failed write (a full disk, a killed program) leaves the old
// file as it was. A symbolic link stays a link; a device or pipe is written through. Pictures are
// written by platform/ImageFile.h the same way.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace qelt
{

class TextFile
{
  public:
    // The lines of a text; a line break at the very end makes no empty last line.
    static QStringList SplitLines(const QString &text);
    // The lines of a file whose format fixes its bytes, undecoded.
    static std::vector<std::string> SplitByteLines(QByteArrayView bytes);
    // Bytes to text: UTF-8, or Latin-1 when they are not valid UTF-8.
    static QString Decode(QByteArrayView bytes);

    // The whole file's bytes; false (why set) when it cannot be opened or read.
    static bool ReadBytes(const QString &fileName, QByteArray &bytes, QString *why = nullptr);
    // The whole file decoded.
    static bool ReadText(const QString &fileName, QString &text, QString *why = nullptr);
    // The decoded file split into lines.
    static bool ReadLines(const QString &fileName, QStringList &lines, QString *why = nullptr);
    // The same as UTF-8 standard strings, for the readers that parse with the number-text routines.
    static bool ReadLines(const QString &fileName, std::vector<std::string> &lines, QString *why = nullptr);
    // The lines of text bytes (decoded as above), as UTF-8.
    static std::vector<std::string> SplitLines(const std::string &text);

    // Writes the bytes through a temporary file renamed into place; why is the system's reason.
    static bool WriteBytes(const QString &fileName, const QByteArray &bytes, QString *why = nullptr);
    // The same for a text already in bytes (UTF-8 unless a format fixes its bytes), with the
    // reason of a failure as a standard string.
    static bool Write(const QString &fileName, const std::string &bytes, std::string *why = nullptr);
    // Writes the text as UTF-8, the same way.
    static bool WriteText(const QString &fileName, const QString &text, QString *why = nullptr);
    // Files that belong together: all on the disk under temporary names first, then renamed into
    // place in the order given (core/FileWrite.h, WriteWholeFiles). failed: the name that failed.
    static bool WriteFiles(const std::vector<std::pair<QString, QByteArray>> &files, QString *why = nullptr,
                           QString *failed = nullptr);
};

} // namespace qelt
