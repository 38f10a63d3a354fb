#pragma once
// The binary project file: the whole state of one survey line as a flat sequence of
// little-endian 64-bit doubles, beginning with the signature 999 and the format version.
// The fields are listed once, with the version from which a file holds them; that one list
// drives both the writer and the reader.
#include "core/InversionSettings.h"
#include "core/LineData.h"
#include "core/Utm.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/Boreholes.h"
#include "linefiles/ModelBuffers.h"
#include "linefiles/ViewStyles.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <string>
#include <vector>

namespace qelt
{

inline constexpr double ProjectSignature = 999.0;
inline constexpr int ProjectVersion = 110;
inline constexpr int ProjectInfoTextCount = 100;

// Geological editor's polygon model.
struct PolygonPart {
    arofintM NodeIndices;
    std::string Properties; // one text line of the part's properties
};
struct PolygonBody {
    std::vector<PolygonPart> Parts;
};
struct PolygonNode {
    double X = 0.0;
    double Z = 0.0;
    bool Fixed = false;
    std::int32_t Index = 0;
    std::int32_t Kind = 0;
    double Extra1 = 0.0;
    double Extra2 = 0.0;
};
struct PolygonLine {
    arofcomplexM Points;
    arofdoubleM Values;
    std::string Name;
    std::string StyleText;
};
struct PolygonModel {
    std::array<double, 4> Box{}; // left, right, top, bottom
    std::vector<PolygonBody> Bodies;
    std::vector<PolygonNode> Nodes;
    std::vector<PolygonLine> Lines;
};

// One annotation element of the element toolbox.
struct AnnotationElement {
    std::int32_t Kind = 0;
    std::string StyleText;
    arofcomplexM Points;
    std::string Label;
};

// Background picture placement.
struct BackgroundPlacement {
    bool Shown = false;
    std::string FileName;
    bool Option = false;
    std::array<double, 4> Corners{}; // x1, y1, x2, y2
};

// The sections other owners keep in the document between opening and saving: the cell width
// of the last Born run, the geological editor's polygons and annotation elements, the 3D fence
// list and line trace, the user boundaries and the background placement. The strike nodes, the
// half-strike switch and the mesh constructor's extra value are only read and written back.
struct ProjectKept {
    double MeshExtra = 0.0; // one further value of the mesh constructor
    double CellWidth = 0.0; // Born cell geometry along strike
    arofdoubleM StrikeNodes;
    bool HalfStrikeIntegration = false;
    PolygonModel Polygons;
    arofcomplexM LineTrace;
    // The line positions at which the trace's first and last point stand (from version 109);
    // NoValue for a trace that spans whatever mesh the line has, as every trace did before.
    double LineTraceStart = NoValue;
    double LineTraceEnd = NoValue;
    arofstrM FenceFiles;
    std::vector<arofcomplexM> UserBoundaries; // (x, y) points per boundary
    BackgroundPlacement Background;
    std::vector<AnnotationElement> Elements;
};

// Everything a project file holds: the line's chart and axis styles (the base), and the rest.
struct ProjectData : ViewStyles {
    MeshConstructorSettings Mesh;
    InversionSettings Inversion; // the chosen engine too (from version 108)
    LineState Line;              // soundings, channels, geometry and model arrays
    std::int32_t PlottedQuantity = 0;
    std::vector<buffrec> Buffers = DefaultModelBuffers();
    std::int32_t UtmZone = DefaultUtmZone;
    geology::arcar Boreholes;
    bool BoundaryMode = false;
    arofstrM ProjectInfoTexts = arofstrM(ProjectInfoTextCount);
    ProjectKept Kept;
};

// The file's bytes, always in the current version with every section.
QByteArray WriteProjectBytes(const ProjectData &project);

// Reads a project from bytes into project. Sections that the file's version does not hold
// keep the values project had, or take their defaults where the format says so. Returns false
// (project unchanged, why set) when the bytes are not a project, are of a later version than
// ProjectVersion, break the format anywhere, or would put values outside their physical range
// into the line. Settings outside the ranges
// their controls allow take their defaults; notes then says which.
bool ReadProjectBytes(const QByteArray &bytes, ProjectData &project, std::string *why = nullptr,
                      std::vector<std::string> *notes = nullptr);

// True when the bytes begin as a project does (signature and a version the reader knows).
bool IsProjectHeader(const QByteArray &bytes);

// Writes the file through a temporary name, so a failed write leaves the old file as it was.
bool SaveProjectFile(const QString &fileName, const ProjectData &project, std::string *why = nullptr);

// 0 after a project was read into project; -1 when the file cannot be read or is not a
// project; -2 when it is a project that cannot be used (why says why). Project unchanged
// unless 0.
int LoadProjectFile(const QString &fileName, ProjectData &project, std::string *why = nullptr,
                    std::vector<std::string> *notes = nullptr);

} // namespace qelt
