#pragma once
// Pictures written as files: encoded in memory, then written whole through a temporary name
// like every file of the program (linefiles/TextFile.h), so a failed write leaves the old file.
#include <QByteArray>
#include <QImage>
#include <QString>

namespace qelt
{

class ImageFile
{
  public:
    // The picture encoded in the format ("BMP", "PNG", ...) and written; why is the reason of a
    // failure.
    static bool Write(const QString &fileName, const QImage &image, const char *format,
                      QString *why = nullptr);
    // The picture encoded in the format; empty (why set) when it cannot be.
    static QByteArray Encode(const QImage &image, const char *format, QString *why = nullptr);
};

} // namespace qelt
