#pragma once
// The line's document: the soundings and model arrays, the mesh constructor's and the inversion
// settings, the project texts, the model buffers, the boreholes, the background placement, the
// sections kept for the project, the polygon model and the annotation elements, the chart and
// axis styles, the imported points and the file in hand. Views and commands read it through its
// accessors and change it through Edit or its setters, which announce what changed; whoever
// listens (the main window's panes, later windows) updates from it.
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
#include <optional>
#include <string>
#include <utility>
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
    EverythingChanged = 0xFFFFFFFFu,
    // An edit that no pane shows (a setting for the next run, the folder of the file dialogs, a
    // section kept for the next save) or that a larger announcement follows.
    Unannounced = 0u
};

// Everything the document holds. Readers go through LineDocument's accessors; a change is made
// inside LineDocument::Edit (or one of its setters), which announces it when the change is done.
struct LineContents {
    LineState Line;
    MeshConstructorSettings MeshSettings;
    InversionSettings Inversion;
    arofstrM ProjectInfoTexts;
    std::vector<buffrec> Buffers = DefaultModelBuffers();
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
    // The geological editor's polygon model of the line (its chart shows and edits it in place)
    // and the annotation elements drawn on the model section.
    geology::PolygonModel Polygons;
    geology::ElementList Elements;
    // The chart and axis styles.
    ViewStyles Styles;
    // 0 apparent resistivity (or amplitude), 1 the other quantity of the data chart.
    int PlottedQuantity = 0;
    // Extra > "X:Z=1:1 scale": equal length per unit on both axes of the model section.
    bool EqualAxisScale = false;
    // Project sections whose owners keep them here between reading and writing.
    ProjectKept KeptSections;
    // The open dialog's file that an opened project records (its CurrentFileName), written back
    // as read: opening a project names it the current file, which must not change what a save
    // writes. None for a line from a data file.
    std::optional<std::string> RecordedFileName;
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
    // True while an inversion runs: commands that would replace the line, the mesh or the
    // model it reads refuse.
    bool InversionRunning = false;

    LineContents();
    // The state of a new line: no project texts, empty buffers named "Model 1" .. "Model 5", no
    // boreholes, no background, no boundaries, polygons, elements, plan trace or fence list kept,
    // no model values.
    void ResetProject();
};

class LineDocument
{
  public:
    using BackgroundRecord = LineContents::BackgroundRecord;
    using GeoReferenceRecord = LineContents::GeoReferenceRecord;

    LineDocument() = default;
    LineDocument(const LineDocument &) = delete;
    LineDocument &operator=(const LineDocument &) = delete;

    // ---- Reading ----
    // References stay valid as long as the document (a pane may hold one).
    const LineState &Line() const { return c_.Line; }
    const MeshConstructorSettings &MeshSettings() const { return c_.MeshSettings; }
    const InversionSettings &Inversion() const { return c_.Inversion; }
    const arofstrM &ProjectInfoTexts() const { return c_.ProjectInfoTexts; }
    const std::vector<buffrec> &Buffers() const { return c_.Buffers; }
    const geology::arcar &Boreholes() const { return c_.Boreholes; }
    const BackgroundRecord &Background() const { return c_.Background; }
    const bool &BackgroundShown() const { return c_.BackgroundShown; }
    const bool &BoundaryMode() const { return c_.BoundaryMode; }
    const std::vector<BoundaryRecord> &UserBoundaries() const { return c_.UserBoundaries; }
    const geology::PolygonModel &Polygons() const { return c_.Polygons; }
    const geology::ElementList &Elements() const { return c_.Elements; }
    const ViewStyles &Styles() const { return c_.Styles; }
    const int &PlottedQuantity() const { return c_.PlottedQuantity; }
    const bool &EqualAxisScale() const { return c_.EqualAxisScale; }
    const ProjectKept &KeptSections() const { return c_.KeptSections; }
    const std::optional<std::string> &RecordedFileName() const { return c_.RecordedFileName; }
    const arofcomplexM &ImportPointList() const { return c_.ImportPointList; }
    const QString &FileInHand() const { return c_.FileInHand; }
    const GeoReferenceRecord &GeoReference() const { return c_.GeoReference; }
    const bool &InversionRunning() const { return c_.InversionRunning; }
    // The nodes of every boundary: the pseudo-2D inversion reads them always, the Born inversion
    // (BornBoundaryNodes) only while boundary mode is on (none otherwise).
    BoundaryList BoundaryNodes() const;
    BoundaryList BornBoundaryNodes() const;

    // ---- Changing ----
    // Changes the contents in edit(contents) and then announces `changes` to the listeners, once
    // (nothing when `changes` is Unannounced). An edit that throws announces nothing.
    template <class EditFn> void Edit(std::uint32_t changes, EditFn &&edit)
    {
        std::forward<EditFn>(edit)(c_);
        Changed(changes);
    }
    // Starts an empty boundary with the new-boundary look; adds a node to the last boundary
    // (none: nothing); replaces every boundary. Each announces BoundariesChanged.
    void StartBoundary();
    void AddBoundaryPoint(double x, double z);
    void SetBoundaries(std::vector<BoundaryRecord> boundaries);
    // Replaces the elements (the first one active) and announces GeologyChanged; the caller
    // has taken the old ones' drawings off the section.
    void SetElements(std::vector<geology::comments> elements);
    // The chart and axis styles. SetStyles replaces them for the panes to apply (a project
    // opened); StylesEdited keeps what a pane now shows after its user's edit. Both announce
    // StylesChanged, StylesEdited only when the record differs.
    void SetStyles(ViewStyles styles);
    void StylesEdited(ViewStyles styles);
    // Sets the zone and announces it when it differs.
    void SetUtmZone(int zone);
    // An inversion starts or ends: announces RunChanged.
    void SetInversionRunning(bool running);

    // The parts that long-lived editors hold and change in place while they are open: the mesh
    // constructor (the line's mesh, the mesh settings), the data chart's datum switches (the
    // line's soundings), the program setup and the inversion menu (the inversion settings), the
    // borehole commands and their drawing, the polygon chart and the elements toolbox. Their
    // owners announce an edit when it is done; everything else changes the contents through Edit.
    LineState &LineForEditors() { return c_.Line; }
    MeshConstructorSettings &MeshSettingsForEditors() { return c_.MeshSettings; }
    InversionSettings &InversionForEditors() { return c_.Inversion; }
    geology::arcar &BoreholesForEditors() { return c_.Boreholes; }
    geology::PolygonModel &PolygonsForEditors() { return c_.Polygons; }
    geology::ElementList &ElementsForEditors() { return c_.Elements; }
    // Announce GeologyChanged after the polygon model or the elements were edited in place.
    void PolygonsEdited();
    void ElementsEdited();

    // Listeners hear of every change announced; Unsubscribe with the number given.
    using Listener = std::function<void(std::uint32_t changes)>;
    int Subscribe(Listener listener);
    void Unsubscribe(int id);
    // Announces a change the document does not hold itself (the section's model values during
    // a run, the data chart's choice of curves); changes to the contents announce themselves.
    void Changed(std::uint32_t changes);

  private:
    LineContents c_;
    std::map<int, Listener> listeners_;
    int nextListener_ = 1;
};

} // namespace qelt
