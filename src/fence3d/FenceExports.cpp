/*
 * Builds and writes the outputs of the fence viewer's Save. SaveFenceOutput first forces the
 * extension that belongs to the chosen type and then dispatches. The project goes to
 * WriteMultiSectionProject. The XY plane and 3D points files are formatted here as CR LF text and
 * written through TextFile. For KML, the slice map's picture is written as a PNG beside the KML,
 * and then the overlay text naming that PNG is written. Its latitude and longitude box comes from
 * converting the map's UTM corners.
 */
#include "fence3d/FenceExports.h"

#include "chart/PictureFiles.h"
#include "core/Utm.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QFileInfo>

#include <cmath>

namespace qelt
{

namespace
{

// Every text output here ends its lines with CR LF, whatever the platform.
const char *const Eol = "\r\n";

bool writeText(const QString &fileName, const std::string &text, std::string *why)
{
    return TextFile::Write(fileName, text, why);
}

std::string xmlEscaped(const QString &text)
{
    // toHtmlEscaped leaves apostrophes as they are, so they are replaced here as well, and the
    // name can sit inside any XML text or attribute.
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&apos;")).toUtf8().toStdString();
}

} // namespace

QString FenceSaveFilter()
{
    return QStringLiteral("Project file (*.prj);;XY plane (*.dat);;Voxler 3d grid (*.dat);;kml map (*.kml)");
}

QString FenceSaveFileName(const QString &fileName, FenceSaveType type)
{
    const char *ext = type == FenceSaveType::Project ? ".prj" : type == FenceSaveType::Kml ? ".kml" : ".dat";
    const QFileInfo info(fileName);
    // Only the last suffix is removed: "site.v2.dat" with Kml gives "site.v2.kml", and "site" with
    // no suffix gives "site.kml".
    const QString base =
        info.suffix().isEmpty() ? fileName : fileName.left(fileName.size() - info.suffix().size() - 1);
    return base + QLatin1String(ext);
}

std::string XyPlaneText(const FenceLine &slice)
{
    std::string text = std::string("x   y    z    par") + Eol;
    const std::size_t n = slice.Points.size();
    // Entry 0 and the last three entries are skipped. With 10 points, entries 1 to 6 are written;
    // with 4 or fewer points only the header line is written.
    for (std::size_t k = 1; k + 3 < n; ++k) {
        const Point3d &p = slice.Points[k];
        // Point Z is a depth from NodeDepth that grows downward, so it is negated to write an
        // upward elevation.
        text += RealToText23(p.X) + " " + RealToText23(p.Y) + " " + RealToText23(-p.Z) + " " +
                RealToText23(p.Value) + Eol;
    }
    return text;
}

std::string Points3dText(const FenceLineList &lines)
{
    std::string text = std::string("slice  x   y    z    par") + Eol;
    // The loop starts at 1 because entry 0 is the slice plane, not a model line. The number
    // written with each point is the line's list index, so hidden lines leave gaps in the
    // numbering.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (!lines[i].Visible)
            continue;
        const std::string number = std::to_string(i);
        for (const Point3d &p : lines[i].Points)
            text += number + " " + RealToText23(p.X) + " " + RealToText23(p.Y) + " " + RealToText23(-p.Z) +
                    " " + RealToText23(p.Value) + Eol;
    }
    return text;
}

LatLonBox SliceMapLatLonBox(const SliceMap &map, int zone)
{
    LatLonBox box;
    // UTM easting is the re part and northing the im part. Corner A (smallest x and y) gives the
    // south-west corner and corner B the north-east corner.
    UtmToLatLon(zone, box.South, box.West, map.CornerA.im, map.CornerA.re);
    UtmToLatLon(zone, box.North, box.East, map.CornerB.im, map.CornerB.re);
    // Longitudes in -180 .. 180 (a zone's series can run past the date line).
    auto wrap = [](double lon) {
        // A longitude of 190 becomes 190 - 360 * floor(370 / 360) = -170, while 45 stays 45. NaN
        // or infinite values pass through unchanged.
        return std::isfinite(lon) ? lon - 360.0 * std::floor((lon + 180.0) / 360.0) : lon;
    };
    box.East = wrap(box.East);
    box.West = wrap(box.West);
    return box;
}

std::string KmlOverlayText(const QString &pngName, const LatLonBox &box)
{
    auto num = [](double v) { return FloatToTextAuto(8, 1, v); };
    const std::string lines[] = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<kml xmlns="http://www.opengis.net/kml/2.2">)",
        "  <Folder>",
        "    <name>Ground Overlays</name>",
        "    <description>Examples of ground overlays</description>",
        "    <GroundOverlay>",
        "      <name>Overlay on terrain</name>",
        "      <description>Exported from qelt software</description>",
        "      <Icon>",
        "<href>" + xmlEscaped(pngName) + "</href>",
        "      </Icon>",
        "<altitudeMode>clampToGround</altitudeMode>",
        "      <LatLonBox>",
        "        <north>" + num(box.North) + "</north>",
        "        <south>" + num(box.South) + "</south>",
        "        <east>" + num(box.East) + "</east>",
        "        <west>" + num(box.West) + "</west>",
        "      </LatLonBox>",
        "    </GroundOverlay>",
        "  </Folder>",
        "</kml>",
    };
    std::string text;
    for (const std::string &l : lines)
        text += l + Eol;
    return text;
}

bool SaveFenceOutput(FenceSaveType type, const QString &chosenName, const FenceSaveInput &input,
                     QString &finalName, std::string *why)
{
    // A static empty list stands in when Lines is null, so every branch below can index and
    // iterate without checking.
    static const FenceLineList none;
    const FenceLineList &lines = input.Lines ? *input.Lines : none;
    // finalName is set before anything is written, so the caller gets the forced name even when
    // the write fails or, for KML, nothing is written.
    finalName = FenceSaveFileName(chosenName, type);
    switch (type) {
    case FenceSaveType::Project:
        return WriteMultiSectionProject(finalName, lines, input.ActiveParameter, input.Angles, why);
    case FenceSaveType::XyPlane:
        // With no lines, a default FenceLine is passed, and the file gets only its header.
        return writeText(finalName, XyPlaneText(lines.empty() ? FenceLine{} : lines[0]), why);
    case FenceSaveType::Points3d:
        return writeText(finalName, Points3dText(lines), why);
    case FenceSaveType::Kml: {
        if (!input.Map || !input.Map->Active)
            return true;
        const QFileInfo info(finalName);
        // The PNG takes the KML's folder and base name: "out/site.kml" gives "out/site.png".
        const QString png = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
        // The PNG is written before the KML. If the later text write fails, the PNG stays on disk.
        if (!SaveGraphicAsPng(input.Map->Picture, 1000, -1000, png)) {
            if (why)
                *why = "the picture cannot be written";
            return false;
        }
        return writeText(finalName,
                         KmlOverlayText(QFileInfo(png).fileName(), SliceMapLatLonBox(*input.Map, input.Zone)),
                         why);
    }
    }
    // Reached only for a type value outside the four enumerators.
    return false;
}

} // namespace qelt
