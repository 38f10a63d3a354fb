/*
 * Converts and writes the pictures of saved pages and exports. png16() encodes an image as a PNG
 * of 16-bit RGB samples and, when asked, splices a tRNS chunk with its CRC-32 right after the
 * header so black becomes transparent; the PNG paths of the BMP conversion, WritePicture and both
 * SaveGraphicAsPng overloads use it. The BMP resolution is patched in place, and CompassRose
 * paints small direction markers.
 */
#include "chart/PictureFiles.h"

#include "linefiles/TextFile.h"
#include "numerics/NumTypes.h"
#include "platform/ImageFile.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QPicture>
#include <QtEndian>
#include <array>
#include <cmath>

namespace qelt
{

namespace
{

std::uint32_t crc32(const QByteArray &data)
{
    // The table is built once, on the first call; the result is the CRC-32 each PNG chunk carries
    // over its type and data.
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char ch : data)
        c = table[(c ^ std::uint8_t(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A PNG of 16-bit RGB samples; with transparentBlack a tRNS chunk makes black transparent.
QByteArray png16(const QImage &image, bool transparentBlack)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_RGBX64).save(&buffer, "PNG");
    // Without the option, or when encoding failed or gave less than the signature and header, the
    // bytes come back as they are, possibly empty.
    if (!transparentBlack || bytes.size() < 33)
        return bytes;
    // After the signature (8) and IHDR (8 + 13 + 4).
    QByteArray chunk("tRNS");
    chunk.append(QByteArray(6, '\0')); // black: 0, 0, 0 in 16 bits each
    QByteArray out = bytes.left(33);
    char len[4];
    qToBigEndian<quint32>(6, len);
    out.append(len, 4);
    out.append(chunk);
    char crc[4];
    qToBigEndian<quint32>(crc32(chunk), crc);
    out.append(crc, 4);
    out.append(bytes.mid(33));
    return out;
}

bool writeWhole(const QString &fileName, const QByteArray &bytes)
{
    return TextFile::WriteBytes(fileName, bytes);
}

} // namespace

bool SetBmpResolution(const QString &fileName, double dpi)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QByteArray head = f.read(18);
    // A file too short, not starting with BM, or whose information header is not 40 bytes is left
    // untouched and still counts as success.
    if (head.size() < 18 || head[0] != 'B' || head[1] != 'M')
        return true;
    if (qFromLittleEndian<quint32>(head.constData() + 14) != 40)
        return true;
    // E.g. 96 dpi gives 3779.53, rounded to 3780; bytes 38 and 42 are the horizontal and vertical
    // fields.
    const qint32 ppm = RoundToInt(dpi * 39.37007874);
    char le[4];
    qToLittleEndian<qint32>(ppm, le);
    return f.seek(38) && f.write(le, 4) == 4 && f.seek(42) && f.write(le, 4) == 4;
}

bool ConvertBmpToPng(const QString &fileName)
{
    QImage bmp;
    if (!bmp.load(fileName, "BMP"))
        return false;
    return writeWhole(fileName, png16(bmp, false));
}

bool WritePicture(const QString &fileName, const QImage &image, bool png, QString *why)
{
    if (!png)
        return ImageFile::Write(fileName, image, "BMP", why);
    // A null image, or one the PNG encoder rejects, gives empty bytes and a reason in why, without
    // touching the file.
    const QByteArray bytes = image.isNull() ? QByteArray() : png16(image, false);
    if (bytes.isEmpty()) {
        if (why)
            *why = image.isNull() ? QStringLiteral("there is no picture")
                                  : QStringLiteral("the picture cannot be encoded as PNG");
        return false;
    }
    return TextFile::WriteBytes(fileName, bytes, why);
}

void SetPictureDpi(QImage &image, double dpi)
{
    const double ppm = dpi * 39.37007874;
    // Rejects non-finite values and results below 1 or above 1e9 pixels per metre, leaving the
    // image's resolution unchanged.
    if (!std::isfinite(ppm) || ppm < 1 || ppm > 1e9)
        return;
    image.setDotsPerMeterX(RoundToInt(ppm));
    image.setDotsPerMeterY(RoundToInt(ppm));
}

bool SaveGraphicAsPng(const QImage &graphic, int width, int height, const QString &fileName)
{
    const int h = std::abs(height);
    // A zero height fails like a zero width, so only a negative height turns the picture upside
    // down.
    if (width <= 0 || h <= 0)
        return false;
    QImage out(width, h, QImage::Format_RGB32);
    // Anything the picture leaves black, such as its transparent pixels, becomes transparent
    // through the tRNS chunk.
    out.fill(Qt::black);
    {
        QPainter p(&out); // stretched pixel by pixel, so black stays exactly black
        if (height <= 0) {
            p.translate(0, h);
            p.scale(1, -1);
        }
        p.drawImage(QRect(0, 0, width, h), graphic);
    }
    return writeWhole(fileName, png16(out, true));
}

bool SaveGraphicAsPng(const QPicture &graphic, int width, int height, const QString &fileName)
{
    const QRect b = graphic.boundingRect();
    if (b.isEmpty())
        return false;
    // Rendered at the size of its bounding rectangle, shifted so that rectangle starts at (0, 0),
    // then stretched like a bitmap.
    QImage img(b.size(), QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        p.translate(-b.topLeft());
        p.drawPicture(0, 0, graphic);
    }
    return SaveGraphicAsPng(img, width, height, fileName);
}

bool LoadPngToBitmap(QImage &bitmap, const QString &fileName)
{
    QImage png;
    if (!png.load(fileName, "PNG"))
        return false;
    bitmap = QImage(png.size(), QImage::Format_RGB32);
    // White shows wherever the PNG is transparent, since the result has no alpha.
    bitmap.fill(Qt::white);
    QPainter p(&bitmap);
    p.drawImage(0, 0, png);
    return true;
}

QImage CompassRose(int index)
{
    static const char *const names[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Wraps any index onto the eight directions, e.g. 9 gives NE.
    index &= 7;
    QImage img(37, 49, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The direction's name below, the rose above: a ring and a two-tone north arrow turned to
    // the direction.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 37, 37, 12), Qt::AlignCenter, QString::fromLatin1(names[index]));
    p.translate(18.5, 18.5);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), 10, 10);
    // Each step turns the arrow 45 degrees clockwise on screen, e.g. index 2 points it right, to
    // E.
    p.rotate(45.0 * index);
    QPainterPath dark, light;
    dark.moveTo(0, -17);
    dark.lineTo(5, 0);
    dark.lineTo(0, -2);
    dark.closeSubpath();
    light.moveTo(0, -17);
    light.lineTo(-5, 0);
    light.lineTo(0, -2);
    light.closeSubpath();
    p.setBrush(Qt::black);
    p.drawPath(dark);
    p.setBrush(Qt::white);
    p.drawPath(light);
    p.drawLine(QPointF(0, -2), QPointF(0, 15));
    return img;
}

} // namespace qelt
