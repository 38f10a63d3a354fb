// The aerial-map client against a server on 127.0.0.1 that serves recorded answers: a normal
// fetch, a timeout, an oversized answer and a degenerate crop; and the answer readers.
#include "fence3d/AerialMap.h"
#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "core/Utm.h"
#include "fence3d/ChartAerialMap.h"
#include "fence3d/ProjectionDialog.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>

using namespace qelt;

namespace
{

// Answers each GET with what `answer` gives for its path (nothing at all: the connection is
// kept open without an answer).
class RecordedServer : public QObject
{
  public:
    std::function<std::optional<QByteArray>(const QString &path)> answer;
    QStringList paths;

    RecordedServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    buffer[s] += s->readAll();
                    if (!buffer[s].contains("\r\n\r\n"))
                        return;
                    const QByteArray line = buffer[s].left(buffer[s].indexOf("\r\n"));
                    const QString path = QString::fromLatin1(line.split(' ').value(1));
                    paths << path;
                    const std::optional<QByteArray> body = answer(path);
                    if (!body)
                        return; // never answers
                    s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body->size()) +
                             "\r\nConnection: close\r\n\r\n" + *body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

  private:
    QTcpServer server;
    std::map<QTcpSocket *, QByteArray> buffer;
};

QByteArray png(int w, int h)
{
    QImage im(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            im.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 80));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    im.save(&b, "PNG");
    return bytes;
}

QByteArray metadata(double s, double w, double n, double e, int zoom)
{
    return QStringLiteral(
               "<Response><ResourceSets><ResourceSet><Resources><StaticMapMetadata>"
               "<BoundingBox><SouthLatitude>%1</SouthLatitude><WestLongitude>%2</WestLongitude>"
               "<NorthLatitude>%3</NorthLatitude><EastLongitude>%4</EastLongitude></BoundingBox>"
               "<Zoom>%5</Zoom></StaticMapMetadata></Resources></ResourceSet></ResourceSets></Response>")
        .arg(s, 0, 'f', 8)
        .arg(w, 0, 'f', 8)
        .arg(n, 0, 'f', 8)
        .arg(e, 0, 'f', 8)
        .arg(zoom)
        .toLatin1();
}

} // namespace

TEST(AerialMap, AnswerReadersAndSizes)
{
    EXPECT_EQ(ReadXmlNumber("<Zoom>12</Zoom>", "Zoom>"), 12);
    EXPECT_EQ(ReadXmlNumber("<Zoom>1 2</Zoom>", "Zoom>"), NoValue);
    EXPECT_EQ(ReadXmlNumber("<Zoom>                        12</Zoom>", "Zoom>"), NoValue);
    EXPECT_EQ(ReadXmlNumber("<a>1</a>", "Zoom>"), NoValue);
    EXPECT_EQ(ReadXmlNumber("<W>-12,5</W>", "W>"), -12.5);
    EXPECT_EQ(ReadXmlDate("<VintageStart>2012-05-01</VintageStart>", "VintageStart>"), 20120501);
    EXPECT_EQ(ReadXmlText("<Name>Somewhere, Land</Name>", "Name>"), QStringLiteral("Somewhere, Land"));
    EXPECT_EQ(AerialMapSize(600, 400), QSize(900, 600));
    EXPECT_EQ(AerialMapSize(1000, 500), QSize(1024, 512));
    EXPECT_EQ(AerialMapSize(0, 0), QSize(0, 0));
    // An asked area equal to the returned bounds is the whole picture; a larger picture is cut.
    EXPECT_EQ(AerialMapCrop(900, 600, 10, 11, 51, 50, 50, 10, 51, 11), QRect(0, 0, 900, 600));
    EXPECT_EQ(AerialMapCrop(900, 600, 10, 12, 52, 50, 50, 10, 51, 11), QRect(0, 300, 450, 300));
    EXPECT_TRUE(AerialMapCrop(900, 600, 10, 10, 51, 50, 50, 10, 51, 11).isEmpty()); // no span: no NaN
}

TEST(AerialMap, NormalFetchCropsToTheAskedArea)
{
    RecordedServer server;
    const int zone = 32;
    const double x0 = 500000, y0 = 5500000, x1 = 505000, y1 = 5504000;
    double lat0, lon0, lat1, lon1;
    UtmToLatLon(zone, lat0, lon0, y0, x0);
    UtmToLatLon(zone, lat1, lon1, y1, x1);
    // The service returns a bigger area: a margin of a quarter of the span on every side.
    const double dLat = lat1 - lat0, dLon = lon1 - lon0;
    const double S = lat0 - dLat / 4, N = lat1 + dLat / 4, W = lon0 - dLon / 4, E = lon1 + dLon / 4;
    server.answer = [&](const QString &path) -> std::optional<QByteArray> {
        if (path.startsWith(QLatin1String("/REST/v1/Locations/")))
            return QByteArray("<Location><Name>Test place</Name></Location>");
        if (path.contains(QLatin1String("Imagery/Metadata")))
            return path.contains(QLatin1String("zl=15"))
                       ? QByteArray("<a/>") // no imagery at 15
                       : QByteArray("<VintageStart>2011-03-04</VintageStart>");
        if (path.contains(QLatin1String("fmt=png")))
            return png(900, 600);
        return metadata(S, W, N, E, path.contains(QLatin1String("zl=14")) ? 14 : 15);
    };
    AerialMapSettings s;
    s.BaseAddress = server.base();
    s.Key = QStringLiteral("a key");
    s.TimeoutMs = 5000;
    const AerialMapResult r = FetchAerialMap(600, 400, zone, x0, y0, x1, y1, s);
    EXPECT_TRUE(r.Asked);
    EXPECT_EQ(r.PlaceName, QStringLiteral("Test place"));
    ASSERT_FALSE(r.Picture.isNull()) << r.Problem.toStdString();
    // Two thirds of each side (the asked span of 1.5 spans).
    EXPECT_NEAR(r.Picture.width(), 600, 2);
    EXPECT_NEAR(r.Picture.height(), 400, 2);
    // Walk: 15 (none), 14 (found), metadata again at 14, then the picture at zoom 14.
    ASSERT_EQ(server.paths.size(), 6);
    EXPECT_TRUE(server.paths[4].contains(QLatin1String("zl=14")));
    EXPECT_TRUE(server.paths[5].contains(QLatin1String("zoomlevel=14")));
    EXPECT_TRUE(server.paths[5].contains(QLatin1String("mapSize=900,600")));
    EXPECT_TRUE(server.paths[0].contains(QLatin1String("key=a%20key")));
    // The crop starts a quarter span in: the gradient's red there is about 1/6 of 255.
    EXPECT_NEAR(qRed(r.Picture.pixel(0, 0)), 255 / 6, 6);
}

TEST(AerialMap, TimeoutOversizeAndNoKey)
{
    RecordedServer server;
    server.answer = [](const QString &path) -> std::optional<QByteArray> {
        if (path.startsWith(QLatin1String("/slow")))
            return std::nullopt;
        return QByteArray(2 << 20, 'x');
    };
    QString why;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(HttpGet(server.base() + QStringLiteral("/slow"), 1 << 20, 300, &why).isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(why.contains(QLatin1String("300 ms"))) << why.toStdString();
    why.clear();
    EXPECT_TRUE(HttpGet(server.base() + QStringLiteral("/big"), 1 << 20, 5000, &why).isEmpty());
    EXPECT_TRUE(why.contains(QLatin1String("longer"))) << why.toStdString();

    // Without a key nothing is asked; coordinates that are not UTM are refused.
    AerialMapSettings s;
    s.BaseAddress = server.base();
    const int before = int(server.paths.size());
    AerialMapResult r = FetchAerialMap(600, 400, 32, 500000, 5500000, 505000, 5504000, s);
    EXPECT_FALSE(r.Asked);
    EXPECT_TRUE(r.Problem.contains(QLatin1String("key")));
    EXPECT_EQ(int(server.paths.size()), before);
    s.Key = QStringLiteral("k");
    s.TimeoutMs = 300;
    // A server that answers everything with 2 MiB: no zoom, no picture, no crash.
    r = FetchAerialMap(600, 400, 32, 500000, 5500000, 505000, 5504000, s);
    EXPECT_TRUE(r.Asked);
    EXPECT_TRUE(r.Picture.isNull());
    EXPECT_FALSE(r.Problem.isEmpty());
    EXPECT_FALSE(FetchAerialMap(0, 0, 32, 500000, 5500000, 505000, 5504000, s).Asked);
}

TEST(AerialMap, DegenerateCropGivesNoPicture)
{
    RecordedServer server;
    server.answer = [](const QString &path) -> std::optional<QByteArray> {
        if (path.contains(QLatin1String("Metadata")))
            return QByteArray("<VintageStart>2011</VintageStart>");
        if (path.contains(QLatin1String("fmt=png")))
            return png(30, 20);
        if (path.contains(QLatin1String("Locations")))
            return QByteArray("<Name>x</Name>");
        return metadata(50, 10, 51, 11, 12);
    };
    AerialMapSettings s;
    s.BaseAddress = server.base();
    s.Key = QStringLiteral("k");
    // Both corners at one point: the asked area has no size.
    const AerialMapResult r = FetchAerialMap(600, 400, 32, 500000, 5500000, 500000, 5500000, s);
    EXPECT_TRUE(r.Asked);
    EXPECT_TRUE(r.Picture.isNull());
    EXPECT_FALSE(r.Problem.isEmpty());
}

// The projection dialog's map button: without a key it says so and asks nothing; with one the
// picture of the plot rectangle lies behind the chart, anchored at the plot's corners.
TEST(AerialMap, ProjectionDialogMapBehindTheChart)
{
    RecordedServer server;
    server.answer = [](const QString &path) -> std::optional<QByteArray> {
        if (path.contains(QLatin1String("Imagery/Metadata")))
            return QByteArray("<VintageStart>2011</VintageStart>");
        if (path.contains(QLatin1String("fmt=png")))
            return png(900, 600);
        if (path.contains(QLatin1String("Locations")))
            return QByteArray("<Name>Test place</Name>");
        // The returned area is the asked one (read back from the request's map area).
        const QString area = path.section(QLatin1String("mapArea="), 1).section(QLatin1Char('&'), 0, 0);
        const QStringList v = area.split(QLatin1Char(','));
        if (v.size() != 4)
            return QByteArray("<a/>");
        return metadata(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), 14);
    };
    ProjectionDialog dialog;
    dialog.Zone = 32;
    dialog.Trace = {{500000, 5500000}, {505000, 5504000}};
    dialog.Points = {};
    dialog.PlotProjection();
    dialog.resize(640, 480);
    dialog.show();
    QApplication::processEvents();
    dialog.PlanChart->grab();

    AerialMapSettings s;
    s.BaseAddress = server.base();
    EXPECT_TRUE(AerialMapButtonHint(s).contains(QLatin1String("no map service key")));
    dialog.ShowAerialMap(s);
    EXPECT_TRUE(server.paths.isEmpty());
    EXPECT_EQ(dialog.Map.Tool, nullptr);
    EXPECT_TRUE(dialog.MapStatus.contains(QLatin1String("key"))) << dialog.MapStatus.toStdString();

    s.Key = QStringLiteral("k");
    s.TimeoutMs = 5000;
    dialog.ShowAerialMap(s);
    ASSERT_NE(dialog.Map.Tool, nullptr)
        << dialog.MapStatus.toStdString() << " " << server.paths.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(dialog.Map.Tool->active);
    EXPECT_TRUE(dialog.MapStatus.startsWith(QLatin1String("Test place"))) << dialog.MapStatus.toStdString();
    EXPECT_FALSE(server.paths.isEmpty());
    // Anchored at the plot's corners, which hold the trace.
    ASSERT_EQ(dialog.Map.Anchor->count(), 2);
    EXPECT_LE(dialog.Map.XLeft, 500000);
    EXPECT_GE(dialog.Map.XRight, 505000);
    EXPECT_GE(dialog.Map.YTop, 5504000);
    EXPECT_LE(dialog.Map.YBottom, 5500000);
}
