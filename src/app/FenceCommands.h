#pragma once
// The line's side of the 3D fence viewer: the hand-over of the current model and the project's
// fence files, the UTM zone, the data projection and the survey plot.
#include "app/LineCommands.h"
#include "linefiles/Boreholes.h"
#include "platform/ScriptRunner.h"

#include <QString>

#include <functional>

class QMenu;

namespace qelt
{

class PrintCommands;
class FenceViewer;
class SurveyPlot;

// The line's plan geometry for the borehole files, on the line's plan trace: a profile position
// becomes the plan point at its share of the range the trace stands on (its line positions, or
// the section's X range for a trace that spans the mesh), and plan points read from a file are
// projected onto the trace through the "Data projection" dialog, whose Apply places each at the
// profile position of its foot by the same share. Plan points that cannot be projected (no
// trace, or too far from it) leave the file's positions, and the user is told so.
geology::BoreholeGeo LineBoreholeGeo(LineDocument &doc, Prompts &ask, QWidget *owner,
                                     const ModelSectionView &section);

// The line's plan trace as a mesh of the nodes xNodes reads it: spanning the mesh from end to end
// (the rule of the 3D fence and of the grid and MOD1D writers), its ends carried along the end
// segments from the line positions where the trace stands, so that every position keeps its plan
// point whatever the mesh. A trace that spans the mesh it meets (NoValue positions) as it is.
arofcomplexM LineTraceOverMesh(const ProjectKept &kept, const arofdoubleM &xNodes);

class FenceCommands
{
  public:
    // printing: the print page and the section viewer the fence viewer uses; runnerPath and
    // starter: the script runner of the viewer's exports and how it is started (empty: a
    // detached process), asked each time they are used.
    FenceCommands(const LineCommandContext &context, PrintCommands &printing,
                  std::function<QString()> runnerPath, std::function<ProgramStarter()> starter);

    // "3D fence diagram", the "Geo-reference" menu and "Survey plot".
    void AddMenuItems(QMenu *options);

    // "3D fence diagram": the current model as line 1 of the viewer, with the project's other
    // fence files; the file list comes back when the viewer closes, and the plan trace when the
    // user edited line 1's ends in the viewer. A line without a plan trace is shown along x at
    // y = 0, a default that stays the viewer's own.
    void ShowFenceViewer();
    // Another line or project was opened: the viewer, its lines, slice and plan traces are let
    // go; the next "3D fence diagram" starts afresh from the document.
    void ResetViewer();
    void EditUtmZone();
    // "Data projection": plan points of the stations from a text file become the line's plan
    // trace after the projection dialog's Apply.
    void LoadDataProjection(const QString &fileName = {});
    void ShowSurveyPlot();
    FenceViewer *Viewer();
    // The viewer's "Multi sections": its lines side by side in the section buffer viewer.
    void ShowFenceLineSections();

  private:
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    QWidget *parent_;
    PrintCommands &printing_;
    std::function<QString()> runnerPath_;
    std::function<ProgramStarter()> starter_;
    FenceViewer *fenceViewer_ = nullptr;
    SurveyPlot *surveyPlot_ = nullptr;
};

} // namespace qelt
