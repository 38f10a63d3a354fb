#pragma once
// The aerial-map client: the place name, the map metadata, the zoom level that has imagery and
// the picture of a plan rectangle, fetched from the map service and cropped to the rectangle.
// Every request has a timeout and a size cap; the service address and key are settings (the
// key is empty by default, and nothing is asked without one).
#include "numerics/NumTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace qelt
{

struct AerialMapSettings {
    QString BaseAddress = QStringLiteral("https://dev.virtualearth.net");
    QString Key;                  // empty: no requests
    int TimeoutMs = 15000;        // per request
    qint64 XmlCap = 1 << 20;      // 1 MiB
    qint64 PictureCap = 32 << 20; // 32 MiB
};

// The settings "MapService/BaseAddress", "MapService/Key" and "MapService/TimeoutMs".
AerialMapSettings LoadAerialMapSettings();

// A GET of url; an empty answer (and why) on a failed connection, a timeout, an HTTP error or
// an answer longer than cap.
QByteArray HttpGet(const QString &url, qint64 cap, int timeoutMs, QString *why = nullptr);

// Values of the service's XML answers: the text after the tag text (for example "Zoom>").
QString ReadXmlText(const QByteArray &answer, const QString &tag);
double ReadXmlNumber(const QByteArray &answer, const QString &tag);
double ReadXmlDate(const QByteArray &answer, const QString &tag);

// The map size asked for a plot of width x height pixels (1.5 times, the longer side at most
// 1024); (0, 0) for an empty plot.
QSize AerialMapSize(int width, int height);

// The crop of a returned picture (W x H over west..east, north..south) to the asked area.
QRect AerialMapCrop(int W, int H, double west, double east, double north, double south, double lat0,
                    double lon0, double lat1, double lon1);

struct AerialMapResult {
    bool Asked = false; // false: no picture (empty plot, not UTM, no key)
    QImage Picture;     // null when the service gave none
    QString PlaceName;
    QString Centre;  // "lat,lon" with 4 decimals
    QString Problem; // why there is no picture, for the status line
    int Requests = 0;
};

// Fetches the picture of the plan rectangle (x0, y0)-(x1, y1) in UTM metres of zone.
AerialMapResult FetchAerialMap(int width, int height, int zone, double x0, double y0, double x1, double y1,
                               const AerialMapSettings &settings);

} // namespace qelt
