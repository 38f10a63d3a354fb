/*
 * Fetches an aerial picture for a plan rectangle given in UTM metres of one zone. The corners are
 * turned into degrees, then a chain of blocking HTTP GETs asks in turn for the place name, the
 * map's bounds and zoom, the highest zoom level with imagery and finally the PNG. HttpGet runs a
 * local event loop for each request, with a timer and a byte cap. The XML readers take single
 * values by plain text search, not by parsing. AerialMapSize chooses the pixel size to ask for,
 * and AerialMapCrop maps the rectangle's degrees onto the returned picture's pixels so the result
 * shows only the asked area. Each failure ends the fetch early with its reason in Problem.
 */
#include "fence3d/AerialMap.h"

#include "core/Utm.h"
#include "numerics/Numerics.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace qelt
{

AerialMapSettings LoadAerialMapSettings()
{
    AerialMapSettings s;
    QSettings settings;
    // Keys missing from the settings file fall back to the struct's defaults. The key's default is
    // empty, and FetchAerialMap then sends nothing.
    s.BaseAddress = settings.value(QStringLiteral("MapService/BaseAddress"), s.BaseAddress).toString();
    s.Key = settings.value(QStringLiteral("MapService/Key"), QString()).toString();
    // The timeout is held to 100 ms..120 s whatever the file says; a value that is not a number
    // reads as 0 and becomes 100.
    s.TimeoutMs =
        std::clamp(settings.value(QStringLiteral("MapService/TimeoutMs"), s.TimeoutMs).toInt(), 100, 120000);
    return s;
}

QByteArray HttpGet(const QString &url, qint64 cap, int timeoutMs, QString *why)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed only when they do not go from HTTPS down to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The transfer timeout ends a stalled transfer, and the single-shot timer below limits the
    // whole request; both use timeoutMs.
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = manager.get(request);
    QByteArray answer;
    bool tooLong = false, timedOut = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // The flag is what tells a timeout apart from other aborts when the error is read after the
    // loop.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    // Data is collected as it arrives, so an oversized answer is stopped as soon as it passes cap
    // instead of after the whole download.
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        answer += reply->readAll();
        if (answer.size() > cap) {
            tooLong = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    // The check avoids waiting in the loop for a reply that has already finished.
    if (!reply->isFinished())
        loop.exec();
    // After an abort the rest is dropped. Otherwise anything left unread after the last readyRead
    // is appended, and the cap is checked again on the total.
    if (!tooLong && !timedOut)
        answer += reply->readAll();
    if (answer.size() > cap)
        tooLong = true;
    const bool failed = reply->error() != QNetworkReply::NoError;
    QString problem;
    // Order matters: a size abort also leaves OperationCanceledError, so tooLong must be tested
    // first, and a cancel from the timer is then reported as a timeout.
    if (tooLong)
        problem = QStringLiteral("the answer is longer than %1 bytes").arg(cap);
    else if (timedOut || reply->error() == QNetworkReply::OperationCanceledError ||
             reply->error() == QNetworkReply::TimeoutError)
        problem = QStringLiteral("no answer within %1 ms").arg(timeoutMs);
    else if (failed)
        problem = reply->errorString();
    reply->deleteLater();
    // Any problem gives an empty answer even when some bytes arrived, so callers see only whole
    // answers.
    if (!problem.isEmpty()) {
        if (why)
            *why = problem;
        return {};
    }
    return answer;
}

// The tag carries the closing '>' of the opening tag, and the first match in the text is used. The
// value runs to the next '<', at most 200 characters: "<a><Name>Leeds</Name>" with "Name>" gives
// "Leeds".
QString ReadXmlText(const QByteArray &answer, const QString &tag)
{
    const QString text = QString::fromLatin1(answer);
    const qsizetype at = text.indexOf(tag);
    if (at < 0)
        return {};
    const qsizetype start = at + tag.size();
    qsizetype end = text.indexOf(QLatin1Char('<'), start);
    if (end < 0)
        end = text.size();
    return text.mid(start, std::min<qsizetype>(200, end - start));
}

namespace
{

// Reads at most 20 characters after the first match of tag and stops at '<'. The value counts only
// when TextToFloatArray finds exactly one number; a missing tag gives NoValue. Without minus
// signs, "-12.5" would read as 12.5.
double readNumber(const QByteArray &answer, const QString &tag, bool allowMinus)
{
    const QString text = QString::fromLatin1(answer);
    const qsizetype at = text.indexOf(tag);
    if (at < 0)
        return NoValue;
    const QString after = text.mid(at + tag.size(), 20);
    std::string kept;
    for (QChar c : after) {
        if (c == QLatin1Char('<'))
            break;
        // Digits, points, commas (and minus signs) stay; blanks still part numbers; the rest goes,
        // so a date 2012-05-01 reads as 20120501.
        if (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(',') ||
            (allowMinus && c == QLatin1Char('-')))
            kept += char(c.toLatin1());
        else if (c.isSpace())
            kept += ' ';
    }
    // Blanks split numbers, so "1 2" gives two values and therefore NoValue.
    const arofdoubleM v = TextToFloatArray(kept, 0);
    return v.size() == 1 ? v[0] : NoValue;
}

QString fixed(double v, int decimals)
{
    return QString::fromStdString(FloatToTextAuto(decimals, 1, v));
}

} // namespace

double ReadXmlNumber(const QByteArray &answer, const QString &tag)
{
    return readNumber(answer, tag, true);
}

double ReadXmlDate(const QByteArray &answer, const QString &tag)
{
    return readNumber(answer, tag, false);
}

// Example: an 800x600 plot gives L = 1200 > 1024, so both sides are scaled by 1024/1200 to
// 1024x768. A 400x300 plot gives L = 600 and stays 600x450.
QSize AerialMapSize(int width, int height)
{
    const double L = std::nearbyint(std::max(1.5 * width, 1.5 * height));
    // Zero or negative plot sizes end here with an empty size, which FetchAerialMap reports.
    if (!(L > 0))
        return {0, 0};
    if (L <= 1024)
        return {int(std::nearbyint(1.5 * width)), int(std::nearbyint(1.5 * height))};
    return {int(std::floor(1.5 * width / L * 1024)), int(std::floor(1.5 * height / L * 1024))};
}

// The returned picture covers west..east and north..south, which can be larger than the asked box.
// Each edge of the box is placed by linear interpolation in degrees: W = 1000 over longitude 0..1,
// asked 0.2..0.7, gives left 200 and right 1000 - 0.3*1000 = 700.
QRect AerialMapCrop(int W, int H, double west, double east, double north, double south, double lat0,
                    double lon0, double lat1, double lon1)
{
    const double dLon = std::abs(east - west), dLat = std::abs(north - south);
    // A zero or NaN span would divide by zero, so an empty rectangle comes back and the caller
    // reports it.
    if (!(dLon > 0) || !(dLat > 0))
        return {};
    // Non-finite values become 0, and others are clamped to ±1e6, so the int conversion always
    // gets a value in range.
    auto r = [](double v) { return std::isfinite(v) ? int(std::nearbyint(std::clamp(v, -1e6, 1e6))) : 0; };
    const int left = r((std::min(lon0, lon1) - west) / dLon * W);
    const int right = r(W - (east - std::max(lon0, lon1)) / dLon * W);
    // Pixel rows grow downward, so top is measured from north.
    const int top = r((north - std::max(lat0, lat1)) / dLat * H);
    const int bottom = r(H - (std::min(lat0, lat1) - south) / dLat * H);
    // min and abs keep the rectangle valid even when the two edges come out in reverse order.
    return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                 QSize(std::abs(right - left), std::abs(bottom - top)));
}

AerialMapResult FetchAerialMap(int width, int height, int zone, double x0, double y0, double x1, double y1,
                               const AerialMapSettings &s)
{
    AerialMapResult out;
    const QSize size = AerialMapSize(width, height);
    if (size.isEmpty()) {
        out.Problem = QStringLiteral("the map has no size");
        return out;
    }
    double lat0, lon0, lat1, lon1;
    // UtmToLatLon takes the northing before the easting, so y comes before x.
    UtmToLatLon(zone, lat0, lon0, y0, x0);
    UtmToLatLon(zone, lat1, lon1, y1, x1);
    // Coordinates that are not UTM metres of this zone give huge or NaN degrees; the negated
    // comparison rejects NaN as well.
    if (!(std::max(std::abs(lon0), lat0) <= 10000) || !(std::max(std::abs(lon1), lat1) <= 10000)) {
        out.Problem = QStringLiteral("the coordinates are not UTM metres");
        return out;
    }
    if (s.Key.isEmpty()) {
        out.Problem = QStringLiteral("no map service key is set (setting MapService/Key)");
        return out;
    }
    // From here on at least one request is made, even if it fails.
    out.Asked = true;
    // The key goes into every query string, so it is percent-encoded.
    const QString key = QString::fromLatin1(QUrl::toPercentEncoding(s.Key));
    const QString latc = fixed((lat0 + lat1) / 2, 6), lonc = fixed((lon0 + lon1) / 2, 6);
    const QString area = fixed(std::min(lat0, lat1), 6) + QLatin1Char(',') + fixed(std::min(lon0, lon1), 6) +
                         QLatin1Char(',') + fixed(std::max(lat0, lat1), 6) + QLatin1Char(',') +
                         fixed(std::max(lon0, lon1), 6);
    const QString mapSize = QString::number(size.width()) + QLatin1Char(',') + QString::number(size.height());
    QString base = s.BaseAddress;
    // Each path below begins with '/', so trailing slashes are stripped to avoid doubling.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString lastProblem;
    // Each GET adds to Requests. Only the latest failure reason is kept; it explains a value
    // missing later.
    auto get = [&](const QString &path, qint64 cap) {
        ++out.Requests;
        QString why;
        const QByteArray a = HttpGet(base + path, cap, s.TimeoutMs, &why);
        if (!why.isEmpty())
            lastProblem = why;
        return a;
    };
    // Place name.
    const QByteArray place = get(QStringLiteral("/REST/v1/Locations/") + latc + QLatin1Char(',') + lonc +
                                     QStringLiteral("?o=xml&key=") + key,
                                 s.XmlCap);
    out.PlaceName = ReadXmlText(place, QStringLiteral("FormattedAddress>"));
    if (out.PlaceName.isEmpty())
        out.PlaceName = ReadXmlText(place, QStringLiteral("Name>"));
    out.Centre = fixed((lat0 + lat1) / 2, 4) + QLatin1Char(',') + fixed((lon0 + lon1) / 2, 4);
    // Map metadata.
    double south = NoValue, west = NoValue, north = NoValue, east = NoValue;
    // 123456789 marks "no zoom read", and any zoom above 123456 is treated as missing.
    long long zoom = 123456789;
    auto readBounds = [&](const QByteArray &a) {
        south = ReadXmlNumber(a, QStringLiteral("SouthLatitude>"));
        west = ReadXmlNumber(a, QStringLiteral("WestLongitude>"));
        north = ReadXmlNumber(a, QStringLiteral("NorthLatitude>"));
        east = ReadXmlNumber(a, QStringLiteral("EastLongitude>"));
        const double z = ReadXmlNumber(a, QStringLiteral("Zoom>"));
        zoom = z == NoValue ? 123456789 : (long long)std::nearbyint(z);
    };
    const QString mapQuery =
        QStringLiteral("/REST/v1/Imagery/Map/Aerial?mapArea=") + area + QStringLiteral("&mapSize=") + mapSize;
    // This first metadata request lets the service choose the zoom for the area and size, and
    // gives the bounds its picture covers.
    readBounds(get(mapQuery + QStringLiteral("&mapMetadata=1&o=xml&key=") + key, s.XmlCap));
    if (zoom > 123456) {
        out.Picture = QImage();
        out.Problem = lastProblem.isEmpty() ? QStringLiteral("the service gave no zoom level") : lastProblem;
        return out;
    }
    // The highest level that has imagery.
    long long z = zoom;
    // Steps down from the service's zoom and asks at the area's centre whether imagery exists. It
    // stops at the first answer with a VintageStart date, or at level 2 even without imagery.
    for (;; --z) {
        const QByteArray a =
            get(QStringLiteral("/REST/V1/Imagery/Metadata/Aerial/") + latc + QLatin1Char(',') + lonc +
                    QStringLiteral("?zl=") + QString::number(z) + QStringLiteral("&o=xml&key=") + key,
                s.XmlCap);
        if (ReadXmlDate(a, QStringLiteral("VintageStart>")) != NoValue || z <= 2)
            break;
    }
    // Bounds depend on the zoom, so they are asked again only when the level changed.
    if (z != zoom)
        readBounds(get(mapQuery + QStringLiteral("&zl=") + QString::number(z) +
                           QStringLiteral("&mapMetadata=1&o=xml&key=") + key,
                       s.XmlCap));
    if (south == NoValue || north == NoValue || east == NoValue || west == NoValue) {
        out.Problem = lastProblem.isEmpty() ? QStringLiteral("the service gave no map bounds") : lastProblem;
        return out;
    }
    const long long pictureZoom = zoom > 123456 ? z : zoom;
    const QByteArray png = get(mapQuery + QStringLiteral("&zoomlevel=") + QString::number(pictureZoom) +
                                   QStringLiteral("&fmt=png&dpi=Large&key=") + key,
                               s.PictureCap);
    QImage picture;
    if (!picture.loadFromData(png, "PNG")) {
        out.Problem = lastProblem.isEmpty() ? QStringLiteral("the answer is not a PNG picture") : lastProblem;
        return out;
    }
    // Scaled to exactly the asked size whatever the service sent, because AerialMapCrop works in
    // those pixel dimensions.
    picture = picture.convertToFormat(QImage::Format_RGB32)
                  .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QRect crop =
        AerialMapCrop(size.width(), size.height(), west, east, north, south, lat0, lon0, lat1, lon1);
    if (crop.isEmpty()) {
        out.Problem = QStringLiteral("the asked area is empty");
        out.Picture = QImage();
        return out;
    }
    // Parts outside the returned picture stay black.
    QImage result(crop.size(), QImage::Format_RGB32);
    result.fill(Qt::black);
    // The crop can reach past the picture when the asked area goes beyond the returned bounds, so
    // pixels are copied only over the overlap.
    const QRect inside = crop.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            result.setPixel(x - crop.left(), y - crop.top(), picture.pixel(x, y));
    out.Picture = result;
    return out;
}

} // namespace qelt
