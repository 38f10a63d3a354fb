#pragma once
// Picture conversions for saved pages and exports: the BMP resolution field, BMP to 16-bit PNG,
// a picture to 16-bit PNG with black transparent, PNG into a bitmap, and the compass roses.
#include <QImage>
#include <QString>

class QPicture;

namespace qelt
{

// Writes round(dpi * 39.37007874) pixels per metre into both resolution fields of a BMP file
// with a 40-byte information header; other files are left alone. False on a file error.
bool SetBmpResolution(const QString &fileName, double dpi);
// Rewrites a BMP file, under the same name, as a PNG of 16-bit RGB samples.
bool ConvertBmpToPng(const QString &fileName);
// Writes a picture once, whole, through the program's file writer: a BMP, or with png a PNG of
// 16-bit RGB samples (the form ConvertBmpToPng makes); the resolution fields take the image's
// dots per metre. False (why set) leaves the old file as it was.
bool WritePicture(const QString &fileName, const QImage &image, bool png, QString *why = nullptr);
// The image's dots per metre for a resolution in dots per inch; unusable resolutions are left out.
void SetPictureDpi(QImage &image, double dpi);
// A 16-bit RGB PNG of width x |height| with black as its transparent colour, the picture
// stretched over it (upside down when height <= 0).
bool SaveGraphicAsPng(const QImage &graphic, int width, int height, const QString &fileName);
bool SaveGraphicAsPng(const QPicture &graphic, int width, int height, const QString &fileName);
// The bitmap takes the PNG's size and the PNG drawn at (0, 0). False when it cannot be read.
bool LoadPngToBitmap(QImage &bitmap, const QString &fileName);

// The compass roses, 37 x 49 pixels, for N, NE, E, SE, S, SW, W, NW (index 0 to 7).
QImage CompassRose(int index);

} // namespace qelt
