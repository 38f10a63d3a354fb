/*
 * Checks the fence exports: the text writers for the slice plane and the 3D points, the extension
 * each save type forces, and the KML ground overlay with its PNG picture. It also checks
 * SaveFenceOutput, which dispatches on the save type, reports the name it wrote and explains
 * failures. Fixtures build slices the way the slice builder leaves them, so the tests can show
 * that the placeholder and the enclosing triangle never reach a file. KML output is parsed with
 * QXmlStreamReader and its element texts are compared one by one, so escaping and the namespace
 * are checked too.
 */
#include "fence3d/FenceExports.h"
#include "core/Utm.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <map>

using namespace qelt;

namespace
{

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A slice of n points as the slice builder leaves it: a placeholder first and the three
// vertices of the enclosing triangle last.
FenceLine slice(int n)
{
    FenceLine s;
    // The placeholder sits first with -1 in every coordinate, and the triangle vertices use 9e9,
    // so the search for 9.00000000000000E+0009 below reveals any leak into the text.
    s.Points.push_back(Point3d{-1, -1, -1, 0, 0, -1});
    for (int k = 1; k <= n; ++k)
        s.Points.push_back(Point3d{1000.0 * k, 2000.0, 150.0, 0, 0, 10.0 * k});
    for (int k = 0; k < 3; ++k)
        s.Points.push_back(Point3d{9e9, 9e9, 9e9, 0, 0, 9e9});
    return s;
}

// The element texts of a KML file, keyed by element name; fails the test when the file is not
// well-formed XML or not in the KML 2.2 namespace.
std::map<QString, QString> kmlElements(const QByteArray &bytes)
{
    // Only six element names are kept, and a repeated name keeps its last text.
    std::map<QString, QString> out;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            EXPECT_EQ(xml.namespaceUri().toString(), "http://www.opengis.net/kml/2.2");
            const QString name = xml.name().toString();
            if (name == "href" || name == "north" || name == "south" || name == "east" || name == "west" ||
                name == "altitudeMode")
                out[name] = xml.readElementText();
        }
    }
    // A parse error ends the loop at once, so this check after it catches truncated or malformed
    // files.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

} // namespace

TEST(FenceExports, XyPlaneHoldsTheSlicePointsOnly)
{
    // Without slice points only the header is written, whether the line is empty or holds just its
    // placeholder and triangle.
    EXPECT_EQ(XyPlaneText(slice(0)), "x   y    z    par\r\n");
    EXPECT_EQ(XyPlaneText(FenceLine{}), "x   y    z    par\r\n");
    const std::string text = XyPlaneText(slice(3));
    // The header plus the three slice points gives four lines. The depth 150 is written negated,
    // as -1.50000000000000E+0002, with a four-digit exponent.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_NE(text.find("\r\n 1.00000000000000E+0003  2.00000000000000E+0003 -1.50000000000000E+0002  "
                        "1.00000000000000E+0001\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("9.00000000000000E+0009"), std::string::npos);
}

TEST(FenceExports, Points3dSkipsHiddenLinesAndKeepsListNumbers)
{
    FenceLineList lines(4);
    lines[0] = slice(2); // the slice plane is never written
    lines[0].Visible = true;
    for (int i = 1; i <= 3; ++i) {
        lines[i].Visible = i != 2;
        lines[i].Points = {Point3d{double(i), 0, -150, 0, 0, 1}, Point3d{double(i), 1, 0, 0, 0, 2}};
    }
    const std::string text = Points3dText(lines);
    EXPECT_EQ(text, "slice  x   y    z    par\r\n"
                    "1  1.00000000000000E+0000  0.00000000000000E+0000  1.50000000000000E+0002  "
                    "1.00000000000000E+0000\r\n"
                    "1  1.00000000000000E+0000  1.00000000000000E+0000  0.00000000000000E+0000  "
                    "2.00000000000000E+0000\r\n"
                    "3  3.00000000000000E+0000  0.00000000000000E+0000  1.50000000000000E+0002  "
                    "1.00000000000000E+0000\r\n"
                    "3  3.00000000000000E+0000  1.00000000000000E+0000  0.00000000000000E+0000  "
                    "2.00000000000000E+0000\r\n");
}

TEST(FenceExports, FileTypeForcesTheExtension)
{
    // Only the last suffix of the file name is replaced. A dot in a directory name is left alone,
    // and a name without a suffix gains one.
    EXPECT_EQ(FenceSaveFileName("/d/a.kml", FenceSaveType::XyPlane), "/d/a.dat");
    EXPECT_EQ(FenceSaveFileName("/d/b.dat", FenceSaveType::Kml), "/d/b.kml");
    EXPECT_EQ(FenceSaveFileName("/d.x/c", FenceSaveType::Project), "/d.x/c.prj");
    EXPECT_EQ(FenceSaveFileName("/d/e.f.g", FenceSaveType::Points3d), "/d/e.f.dat");
}

TEST(FenceExports, KmlNumbersAndEscapedNames)
{
    // The box is given as north, south, east, west. The reader returns the unescaped href, which
    // shows the name was written escaped.
    const std::string text = KmlOverlayText("a&b <c>.png", LatLonBox{45.0, 45.5, -0.05, -120.25});
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    auto e = kmlElements(QByteArray::fromStdString(text));
    EXPECT_EQ(e["href"], "a&b <c>.png");
    EXPECT_EQ(e["north"], "45");
    EXPECT_EQ(e["south"], "45.500000000");
    EXPECT_EQ(e["east"], "-0.0500000000");
    EXPECT_EQ(e["west"], "-120.250000000");
    EXPECT_EQ(e["altitudeMode"], "clampToGround");
}

TEST(FenceExports, KmlOverlayWritesPictureAndBoxInBothHemispheres)
{
    QTemporaryDir dir;
    // Rows run from south to north: red south, blue north; the PNG shows north at the top.
    QImage picture(40, 20, QImage::Format_RGB32);
    // Rows 0 to 9 stay red and rows 10 to 19 turn blue. With row 0 at the south, the saved PNG
    // must show blue at the top.
    picture.fill(Qt::red);
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 255));
    // Easting runs from 440000 to 460000 and northing from 5500000 to 5520000; the south-west
    // corner is converted below to check the south and west bounds.
    SliceMap map{true, picture, {440000, 5500000}, {460000, 5520000}};
    FenceSaveInput input;
    input.Map = &map;

    // Zones 33 and -33 cover both hemispheres. A negative zone is southern, where the box's north
    // bound falls below zero.
    for (int zone : {33, -33}) {
        input.Zone = zone;
        QString written;
        // The .dat name is changed to .kml, and the picture is written beside it with the same
        // base name, which the href refers to.
        ASSERT_TRUE(SaveFenceOutput(FenceSaveType::Kml, dir.filePath("b.dat"), input, written));
        EXPECT_EQ(written, dir.filePath("b.kml"));
        auto e = kmlElements(readFile(written));
        EXPECT_EQ(e["href"], "b.png");
        const double north = e["north"].toDouble(), south = e["south"].toDouble();
        const double east = e["east"].toDouble(), west = e["west"].toDouble();
        EXPECT_LT(south, north) << zone;
        EXPECT_LT(west, east) << zone;
        double lat = 0, lon = 0;
        UtmToLatLon(zone, lat, lon, 5500000, 440000);
        EXPECT_NEAR(south, lat, 1e-8);
        EXPECT_NEAR(west, lon, 1e-8);
        if (zone < 0) {
            EXPECT_LT(north, 0.0);
        }
        // Read without the transparency chunk, which the image library misreads in 16-bit files.
        const QByteArray b = readFile(dir.filePath("b.png"));
        // In a PNG, the 8-byte signature and the 25-byte IHDR chunk end at byte 33. A tRNS chunk
        // holding three 16-bit samples spans 18 bytes, to byte 51, with its type name at 37, so
        // joining bytes 0 to 33 with the rest from 51 removes the chunk.
        ASSERT_EQ(b.mid(37, 4), QByteArray("tRNS"));
        const QImage png = QImage::fromData(b.left(33) + b.mid(51), "PNG");
        // The picture is resampled to 1000 x 1000, so row 100 lies in the north half and row 900
        // in the south.
        ASSERT_EQ(png.size(), QSize(1000, 1000));
        EXPECT_EQ(QColor(png.pixel(500, 100)), QColor(Qt::blue));
        EXPECT_EQ(QColor(png.pixel(500, 900)), QColor(Qt::red));
    }
}

TEST(FenceExports, SaveWritesNothingWithoutMapAndReportsWriteErrors)
{
    QTemporaryDir dir;
    FenceLineList lines(2);
    lines[0] = slice(1);
    // With a default SliceMap, the KML save still succeeds but writes neither the KML nor the
    // picture.
    SliceMap inactive;
    FenceSaveInput input;
    input.Lines = &lines;
    input.Map = &inactive;
    QString written;
    EXPECT_TRUE(SaveFenceOutput(FenceSaveType::Kml, dir.filePath("k.kml"), input, written));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("k.kml")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("k.png")));

    ASSERT_TRUE(SaveFenceOutput(FenceSaveType::XyPlane, dir.filePath("a.kml"), input, written));
    EXPECT_EQ(written, dir.filePath("a.dat"));
    // Two newlines: the header and the single point of slice(1).
    EXPECT_EQ(readFile(written).count('\n'), 2);
    ASSERT_TRUE(SaveFenceOutput(FenceSaveType::Project, dir.filePath("p"), input, written));
    EXPECT_EQ(readFile(dir.filePath("p.prj")), "\r\n\r\n0\r\n100 0 0\r\n-1\r\n");

    std::string why;
    // A missing directory makes the save return false and fill the optional reason string.
    EXPECT_FALSE(
        SaveFenceOutput(FenceSaveType::Points3d, dir.filePath("no/such/dir/x"), input, written, &why));
    EXPECT_FALSE(why.empty());
}
