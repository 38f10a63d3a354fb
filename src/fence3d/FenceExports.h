#pragma once
// The outputs of the fence viewer's Save button: the multi-section project, the XY plane file
// of the slice points, the 3D points file of the visible lines and the KML ground overlay of
// the slice map with its PNG picture.
#include "fence3d/FenceLines.h"
#include "fence3d/MultiSectionProject.h"

#include <QImage>
#include <QString>

#include <string>

namespace qelt
{

// The save dialog's file types, numbered as its filter index.
enum class FenceSaveType { Project = 1, XyPlane = 2, Points3d = 3, Kml = 4 };

// The filter text of the save dialog.
QString FenceSaveFilter();

// fileName with its extension replaced by the one the file type forces.
QString FenceSaveFileName(const QString &fileName, FenceSaveType type);

// Slice points: entries 1 .. size - 4 of the slice's points (entry 0 is a placeholder, the
// last three the enclosing triangle's vertices).
std::string XyPlaneText(const FenceLine &slice);
// Every point of every visible line 1 .. last, numbered by its line's list position.
std::string Points3dText(const FenceLineList &lines);

// The map picture of the slice and its plan extent: corner A (smallest x, y), corner B
// (largest x, y). Active is false before the first copy to the map and after its removal.
// The picture's rows run from south (row 0) to north, as the slice is rendered in plan
// coordinates; the overlay's PNG turns it north up. Black is transparent in the PNG.
struct SliceMap {
    bool Active = false;
    QImage Picture;
    complex CornerA;
    complex CornerB;
};

struct LatLonBox {
    double North = 0.0, South = 0.0, East = 0.0, West = 0.0;
};
LatLonBox SliceMapLatLonBox(const SliceMap &map, int zone);

// The KML 2.2 ground overlay of a picture; pngName is written as the href (XML-escaped).
std::string KmlOverlayText(const QString &pngName, const LatLonBox &box);

// The whole Save: writes the output of type for the chosen name; finalName becomes the name
// that was written (the dialog keeps it). A KML export without an active slice map writes
// nothing and succeeds. False (why set) when a file cannot be written; files written before
// the failure stay.
struct FenceSaveInput {
    const FenceLineList *Lines = nullptr; // entry 0 the slice plane
    int ActiveParameter = 0;
    FenceViewAngles Angles;
    const SliceMap *Map = nullptr;
    int Zone = 30;
};
bool SaveFenceOutput(FenceSaveType type, const QString &chosenName, const FenceSaveInput &input,
                     QString &finalName, std::string *why = nullptr);

} // namespace qelt
