/*
 * Encodes a picture into memory with QImageWriter, then hands the bytes to TextFile::WriteBytes,
 * so nothing reaches the disk unless encoding succeeded.
 */
#include "platform/ImageFile.h"
#include "linefiles/TextFile.h"

#include <QBuffer>
#include <QImageWriter>

namespace qelt
{

QByteArray ImageFile::Encode(const QImage &image, const char *format, QString *why)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Empty output also counts as failure, because Write reads empty bytes as the error.
    if (image.isNull() || !writer.write(image) || bytes.isEmpty()) {
        if (why)
            *why = image.isNull() ? QStringLiteral("there is no picture") : writer.errorString();
        return {};
    }
    return bytes;
}

bool ImageFile::Write(const QString &fileName, const QImage &image, const char *format, QString *why)
{
    const QByteArray bytes = Encode(image, format, why);
    return !bytes.isEmpty() && TextFile::WriteBytes(fileName, bytes, why);
}

} // namespace qelt
