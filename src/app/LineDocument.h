#pragma once
// The line's document: the soundings and model arrays, the mesh constructor's and the inversion
// settings, the project texts, the model buffers, the boreholes, the background placement, the
// sections kept for the project, the polygon model and the annotation elements, the chart and
// axis styles, the imported points and the file in hand. Views and commands
// read and change it, then say what changed; whoever listens (the main window's panes, later
// windows) updates from it.
#include "app/BoundaryFile.h"
#include "core/InversionSettings.h"
#include "core/LineData.h"
#include "core/Utm.h"
#include "geology/Elements.h"
#include "geology/PolygonModel.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/Boreholes.h"
#include "linefiles/ModelBuffers.h"
#include "linefiles/ProjectFile.h"
#include "linefiles/ViewStyles.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace qelt
{

// What changed, as bits: a listener looks at the ones it shows.
enum LineChange : std::uint32_t {
    SoundingsChanged = 1u << 0,    // the survey data, channels, plotted quantity
    MeshChanged = 1u << 1,         // nodes, relief, mesh settings
    ModelChanged = 1u << 2,        // the model values
    SettingsChanged = 1u << 3,     // inversion settings
    BuffersChanged = 1u << 4,      // the model buffers
    BoreholesChanged = 1u << 5,    // the borehole list
    BackgroundChanged = 1u << 6,   // the background picture's placement
    ProjectChanged = 1u << 7,      // project texts, kept sections, the file in hand
    RunChanged = 1u << 8,          // an inversion started or ended
    GeoReferenceChanged = 1u << 9, // the zone of the plan coordinates
    BoundariesChanged = 1u << 10,  // the user boundaries
    GeologyChanged = 1u << 11,     // the polygon model, the annotation elements
    StylesChanged = 1u << 12,      // the chart and axis styles
    EverythingChanged = 0xFFFFFFFFu
};

class LineDocument
{
  public:
    LineDocument();
    LineDocument(const LineDocument &) = delete;
    LineDocument &operator=(const LineDocument &) = delete;

    LineState Line;
    MeshConstructorSettings MeshSettings;
    InversionSettings Inversion;
    arofstrM ProjectInfoTexts;
    std::vector<buffrec> Buffers;
    geology::arcar Boreholes;
    struct BackgroundRecord {
        QString FileName;
        bool InsertTopography = false;
    };
    BackgroundRecord Background;
    bool BackgroundShown = false;
    bool BoundaryMode = false;
    // The user boundaries, in drawing order: nodes (x, depth) and each one's style text.
    std::vector<BoundaryRecord> UserBoundaries;
    // Starts an empty boundary with the new-boundary look; adds a node to the last boundary
    // (none: nothing); replaces every boundary. Each announces BoundariesChanged.
    void StartBoundary();
    void AddBoundaryPoint(double x, double z);
    void SetBoundaries(std::vector<BoundaryRecord> boundaries);
    // The nodes of every boundary: the pseudo-2D inversion reads them always, the Born inversion
    // (BornBoundaryNodes) only while boundary mode is on (none otherwise).
    BoundaryList BoundaryNodes() const;
    BoundaryList BornBoundaryNodes() const;
    // The geological editor's polygon model of the line (its chart shows and edits it in place)
    // and the annotation elements drawn on the model section.
    geology::PolygonModel Polygons;
    geology::ElementList Elements;
    // Replaces the elements (the first one active) and announces GeologyChanged; the caller
    // has taken the old ones' drawings off the section.
    void SetElements(std::vector<geology::comments> elements);
    // Announces GeologyChanged after the polygon model was edited in place.
    void PolygonsEdited();
    // The chart and axis styles. SetStyles replaces them for the panes to apply (a project
    // opened); StylesEdited keeps what a pane now shows after its user's edit. Both announce
    // StylesChanged, StylesEdited only when the record differs.
    ViewStyles Styles;
    void SetStyles(ViewStyles styles);
    void StylesEdited(ViewStyles styles);
    // 0 apparent resistivity (or amplitude), 1 the other quantity of the data chart.
    int PlottedQuantity = 0;
    // Extra > "X:Z=1:1 scale": equal length per unit on both axes of the model section.
    bool EqualAxisScale = false;
    // Project sections whose owners keep them here between reading and writing.
    ProjectKept KeptSections;
    // The points of the "Import" series on the data chart.
    arofcomplexM ImportPointList;
    // The file last opened or saved; file dialogs start in its folder.
    QString FileInHand;
    // Where the plan coordinates lie: the signed UTM zone (negative south of the equator). A new
    // line keeps the zone in use; a project brings its own.
    struct GeoReferenceRecord {
        int UtmZone = DefaultUtmZone;
    };
    GeoReferenceRecord GeoReference;
    // Sets the zone and announces it when it differs.
    void SetUtmZone(int zone);
    // True while an inversion runs: commands that would replace the line, the mesh or the
    // model it reads refuse.
    bool InversionRunning = false;

    // The state of a new line: no project texts, empty buffers named "Model 1" .. "Model 5", no
    // boreholes, no background, no boundaries, polygons, elements, plan trace or fence list kept,
    // no model values.
    void ResetProject();

    // Listeners hear of every change announced with Changed; Unsubscribe with the number given.
    using Listener = std::function<void(std::uint32_t changes)>;
    int Subscribe(Listener listener);
    void Unsubscribe(int id);
    void Changed(std::uint32_t changes);

  private:
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

} // namespace qelt
