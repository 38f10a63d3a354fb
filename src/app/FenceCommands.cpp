/*
 * Connects the line document to the 3D fence viewer, the section buffer viewer and the survey
 * plot. Viewer() creates the fence viewer once and gives it callbacks that come back into this
 * object. ShowFenceViewer fills the viewer's slot 1 with the current model (slot 0 stays unused)
 * and, on the first show, adds the project's fence files. After the modal run it writes the UTM
 * zone, an edited trace and the fence file list back into the document. LoadDataProjection and
 * LineBoreholeGeo project plan points onto the line's trace. LineTraceOverMesh carries a stored
 * trace out to the ends of a given mesh.
 */
#include "app/FenceCommands.h"
#include "app/FenceModelFile.h"
#include "app/PrintCommands.h"
#include "app/SurveyPlot.h"
#include "app/TitleBlock.h"
#include "chart/ChartView.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "core/Utm.h"
#include "fence3d/FenceViewer.h"
#include "fence3d/ProjectionDialog.h"
#include "fence3d/UtmZoneDialog.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include "linefiles/TextFile.h"
#include <QFileInfo>
#include <QMenu>
#include <QProcess>

#include <algorithm>
#include <cmath>

namespace qelt
{

// runnerPath and starter are stored as functions and called at each use, so the current setting
// applies each time.
FenceCommands::FenceCommands(const LineCommandContext &context, PrintCommands &printing,
                             std::function<QString()> runnerPath, std::function<ProgramStarter()> starter)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), parent_(context.DialogParent),
      printing_(printing), runnerPath_(std::move(runnerPath)), starter_(std::move(starter))
{
}

void FenceCommands::AddMenuItems(QMenu *options)
{
    options->addAction(QStringLiteral("3D fence diagram"), options, [this] { ShowFenceViewer(); });
    QMenu *geo = options->addMenu(QStringLiteral("Geo-reference"));
    geo->addAction(QStringLiteral("UTM zone"), geo, [this] { EditUtmZone(); });
    geo->addAction(QStringLiteral("Data projection"), geo, [this] { LoadDataProjection(); });
    options->addAction(QStringLiteral("Survey plot"), options, [this] { ShowSurveyPlot(); });
}

FenceViewer *FenceCommands::Viewer()
{
    // The viewer is built once and kept until ResetViewer. Its callbacks capture this, so they are
    // valid only while this object lives.
    if (!fenceViewer_) {
        fenceViewer_ = new FenceViewer(&ask_, parent_);
        fenceViewer_->Loader = [](const QString &f, FenceLine &line, std::string *why) {
            return LoadModelIntoLine(f, line, why);
        };
        fenceViewer_->WriteGeocoords = [](const FenceLineList &lines) { WriteGeocoordLines(lines); };
        fenceViewer_->RunnerPath = [this] { return runnerPath_ ? runnerPath_() : QString(); };
        fenceViewer_->StartProgram = [this](const QString &program, const QStringList &args) {
            // A starter that is missing or returns an empty function falls back to a detached
            // process run in the folder of the second argument.
            const ProgramStarter start = starter_ ? starter_() : ProgramStarter();
            return start ? start(program, args)
                         : QProcess::startDetached(program, args, QFileInfo(args.value(1)).absolutePath());
        };
        fenceViewer_->ShowMultiSections = [this] { ShowFenceLineSections(); };
        fenceViewer_->ShowPrintPreview = [this] {
            FenceViewer *v = fenceViewer_;
            printing_.InfoForm()->PreviewFenceView(v, [v](QSize s) {
                // A page's picture is larger than the view: its labels grow with it.
                const double k = double(s.width()) / std::max(1, v->FenceView->width());
                return v->RenderFrame(s.width(), s.height(), k);
            });
        };
    }
    return fenceViewer_;
}

void FenceCommands::ShowFenceLineSections()
{
    const FenceLineList &fence = Viewer()->Scene.Lines;
    // The vector is sized like the viewer's list so indices match. Entry 0 stays default because
    // the loop starts at 1.
    std::vector<BufferLine> lines(fence.size());
    for (std::size_t i = 1; i < fence.size(); ++i) {
        const FenceLine &f = fence[i];
        BufferLine &l = lines[i];
        l.FileName = f.FileName;
        l.DrapeFactor = f.DrapeFactor;
        l.ParamGrids = f.ParamGrids;
        l.XNodes = f.XNodes;
        l.ZNodes = f.ZNodes;
        l.TopoAtNodes = f.TopoAtNodes;
    }
    // With fewer than two sections the viewer would open empty: say why instead.
    const int active = Viewer()->Scene.ActiveParameter;
    // A line counts only when it has a non-empty grid at the active parameter's index. Entry 0 has
    // no grids, so it never counts.
    const auto shown = std::count_if(lines.begin(), lines.end(), [active](const BufferLine &l) {
        return std::size_t(active) < l.ParamGrids.size() && !l.ParamGrids[std::size_t(active)].empty();
    });
    if (shown < 2) {
        ask_.Tell(QStringLiteral("Multi sections needs at least two lines with sections of the shown "
                                 "parameter: add a line with \"+\"."));
        return;
    }
    SectionBufferViewer &b = *printing_.BufferViewer();
    b.Main.Palette = section_.Palette;
    b.Main.LeftDisplayOffset = section_.chart().leftAxis().scale.DisplayOffset;
    b.Main.LeftDisplayScale = section_.chart().leftAxis().scale.DisplayScale;
    // The viewer points at the local vector only during the modal run and is cleared at the end,
    // before the vector goes away.
    b.Lines = &lines;
    b.ActiveParameter = active;
    BufferViewMode = 2;
    for (PseudoSection2d *pane : b.Panes())
        pane->hide();
    BufferFirstItem = 1;
    b.ShowLineSections(1);
    ask_.RunDialog(b);
    b.Lines = nullptr;
}

void FenceCommands::ShowFenceViewer()
{
    ModelSectionView *section = &section_;
    // At least two X nodes are needed because the default plan line below uses the first and last
    // node.
    if (!section->HasModel() || section->XNodes.size() < 2) {
        ask_.Tell(MessageKind::Information, QStringLiteral("3D fence diagram"),
                  QStringLiteral("There is no model to show: open a data file and build a model first."));
        return;
    }
    FenceViewer *v = Viewer();
    FenceLineList &L = v->Scene.Lines;
    // No real line yet means a first show: slot 0 plus slot 1 for the model, with parameter 0 on a
    // log scale and parameter 1 linear.
    const bool first = L.size() <= 1;
    if (first) {
        L.resize(2);
        v->Scene.ParamLogScale = {true, false};
    }
    FenceLine &line = L[1];
    // Only the model's first value layer reaches the viewer.
    line.ParamGrids = {section->Values[0]};
    line.Relief.clear();
    for (const complex &r : doc_.Line().ReliefValues)
        line.Relief.push_back({r.re, -r.im});
    line.XNodes = section->XNodes;
    line.ZNodes = section->ZNodes;
    line.DrapeFactor = section->DrapeFactor;
    line.Kind = 0;
    // The line's plan trace carried to the ends of the mesh shown, or the viewer's own default
    // along x: that one never becomes the line's, so that the projection of real plan coordinates
    // still finds no trace.
    line.PlanLine = LineTraceOverMesh(doc_.KeptSections(), line.XNodes);
    if (line.PlanLine.size() < 2)
        line.PlanLine = {{section->XNodes.front(), 0}, {section->XNodes.back(), 0}};
    // The trace handed over is kept so that only a trace the user changed in the viewer is taken
    // back.
    const arofcomplexM given = line.PlanLine;
    if (first) {
        line.Visible = true;
        // Each line is prepared before its geometry is built, here and for every added line.
        PrepareLineData(v->Scene, 1);
        BuildLineGeometry(v->Scene, 1);
        const QString openFolder =
            QFileInfo(QString::fromStdString(doc_.Line().CurrentFileName)).absolutePath();
        // A kept file that moved is looked for in the folder of the open file.
        doc_.Edit(Unannounced, [&](LineContents &c) {
            // A path that no longer names a file is rewritten in the document to the open file's
            // folder plus its file name, even when that file is missing too.
            for (std::string &f : c.KeptSections.FenceFiles) {
                QString file = QString::fromStdString(f);
                if (!QFileInfo(file).isFile()) {
                    file = openFolder + QLatin1Char('/') + QFileInfo(file).fileName();
                    f = file.toStdString();
                }
                FenceLine added;
                // Files that fail to load are skipped. They are dropped from the document's list
                // when it is rebuilt after the dialog.
                if (QFileInfo(file).isFile() && LoadModelIntoLine(file, added)) {
                    added.FileName = file;
                    L.push_back(std::move(added));
                    PrepareLineData(v->Scene, int(L.size()) - 1);
                    BuildLineGeometry(v->Scene, int(L.size()) - 1);
                }
            }
        });
    } else {
        for (int i = 1; i < int(L.size()); ++i) {
            PrepareLineData(v->Scene, i);
            BuildLineGeometry(v->Scene, i);
        }
    }
    v->Zone = doc_.GeoReference().UtmZone;
    v->Boreholes = &doc_.Boreholes();
    v->LinesChanged();
    ask_.RunDialog(*v);
    // A zone picked in the viewer for its aerial map becomes the line's.
    doc_.SetUtmZone(v->Zone);
    // Line 1's ends typed into the viewer's table are the user's trace for the line, standing at
    // the ends of the mesh it was shown on. The viewer's other lines are the fence list kept for
    // the project.
    doc_.Edit(Unannounced, [&](LineContents &c) {
        // Only a changed trace of at least two points is stored. It is stamped with the mesh ends
        // it was shown on, so LineTraceOverMesh can later carry it to other meshes.
        if (v->Scene.Lines.size() > 1 && v->Scene.Lines[1].PlanLine != given &&
            v->Scene.Lines[1].PlanLine.size() >= 2) {
            const FenceLine &shown = v->Scene.Lines[1];
            c.KeptSections.LineTrace = shown.PlanLine;
            c.KeptSections.LineTraceStart = shown.XNodes.front();
            c.KeptSections.LineTraceEnd = shown.XNodes.back();
        }
        c.KeptSections.FenceFiles.clear();
        for (std::size_t i = 2; i < v->Scene.Lines.size(); ++i)
            if (!v->Scene.Lines[i].FileName.isEmpty())
                c.KeptSections.FenceFiles.push_back(v->Scene.Lines[i].FileName.toStdString());
    });
}

void FenceCommands::ResetViewer()
{
    // Deleting the viewer drops its lines and callbacks. The next Viewer() call builds a fresh
    // one.
    delete fenceViewer_;
    fenceViewer_ = nullptr;
}

void FenceCommands::EditUtmZone()
{
    int zone = doc_.GeoReference().UtmZone;
    // The zone is written back whatever the dialog did with it.
    AskUtmZone(ask_, parent_, ProgramWorksInKilometres(), zone);
    doc_.SetUtmZone(zone);
}

void FenceCommands::LoadDataProjection(const QString &fileName)
{
    // An empty fileName asks the user; an empty answer ends the command.
    const QString name =
        fileName.isEmpty() ? ask_.OpenFileName(QStringLiteral("Plan coordinates of the stations"), QString(),
                                               QStringLiteral("Text files (*.txt *.dat *.xy);;All files (*)"))
                           : fileName;
    if (name.isEmpty())
        return;
    ar3a points;
    QStringList lines;
    if (TextFile::ReadLines(name, lines)) {
        for (const QString &line : std::as_const(lines)) {
            // Reading stops at one million points.
            if (points.size() >= 1000000)
                break;
            const arofdoubleM v = TextToFloatArray(line.trimmed().toStdString(), 0);
            // Lines with fewer than two numbers are skipped, and numbers past the second are
            // ignored.
            if (v.size() >= 2) {
                ProjectionPoint p{};
                p[0] = v[0];
                p[1] = v[1];
                points.push_back(p);
            }
        }
    }
    if (points.size() < 2) {
        ask_.Tell(MessageKind::Warning, QStringLiteral("Data projection"),
                  QStringLiteral("The file holds fewer than two lines of x y coordinates: ") + name);
        return;
    }
    // The trace: the line's own when it has one, otherwise the straight line from the first to
    // the last station.
    arofcomplexM trace = doc_.KeptSections().LineTrace;
    // Without a stored trace of two or more points, the first and last station, in file order,
    // form the trace.
    if (trace.size() < 2)
        trace = {{points.front()[0], points.front()[1]}, {points.back()[0], points.back()[1]}};
    if (!CanProjectPoints(trace, points)) {
        ask_.Tell(MessageKind::Warning, QStringLiteral("Data projection"),
                  QStringLiteral("These points cannot be projected onto the line."));
        return;
    }
    // The zone goes back to the document even when the projection is not applied.
    int zone = doc_.GeoReference().UtmZone;
    const bool projected = ProjectPointsWithDialog(ask_, parent_, trace, points, zone);
    doc_.SetUtmZone(zone);
    if (!projected)
        return;
    // The projected stations, in order along the trace, become the plan trace of the line, its
    // ends standing at the first and last station whatever mesh the line has now or later.
    std::sort(points.begin(), points.end(),
              [](const ProjectionPoint &a, const ProjectionPoint &b) { return a[5] < b[5]; });
    arofcomplexM newTrace;
    // Consecutive stations with the same projected point give one vertex. Two feet at (10, 20) in
    // a row become a single point.
    for (const ProjectionPoint &p : points)
        if (newTrace.empty() || newTrace.back().re != p[3] || newTrace.back().im != p[4])
            newTrace.push_back({p[3], p[4]});
    // Fewer than two distinct points leave the stored trace unchanged.
    if (newTrace.size() < 2)
        return;
    const auto &stations = doc_.Line().Soundings;
    // The trace is pinned to station positions only when they increase from first to last.
    // Otherwise the NoValue ends make it a trace that spans whatever mesh it meets.
    const bool atStations = stations.size() >= 2 && stations.back().Position > stations.front().Position;
    doc_.Edit(Unannounced, [&](LineContents &c) {
        c.KeptSections.LineTrace = newTrace;
        c.KeptSections.LineTraceStart = atStations ? stations.front().Position : NoValue;
        c.KeptSections.LineTraceEnd = atStations ? stations.back().Position : NoValue;
    });
    if (fenceViewer_ && fenceViewer_->Scene.Lines.size() > 1) {
        FenceLine &line = fenceViewer_->Scene.Lines[1];
        line.PlanLine = LineTraceOverMesh(doc_.KeptSections(), line.XNodes);
        BuildLineGeometry(fenceViewer_->Scene, 1);
    }
}

geology::BoreholeGeo LineBoreholeGeo(LineDocument &doc, Prompts &ask, QWidget *owner,
                                     const ModelSectionView &section)
{
    geology::BoreholeGeo geo;
    geo.kmProgram = ProgramWorksInKilometres();
    const ProjectKept &kept = doc.KeptSections();
    const arofcomplexM trace = kept.LineTrace;
    // The length is the sum of the segment lengths: (0,0), (3,4), (3,10) gives 5 + 6 = 11.
    double length = 0;
    for (std::size_t k = 1; k < trace.size(); ++k)
        length += std::hypot(trace[k].re - trace[k - 1].re, trace[k].im - trace[k - 1].im);
    // The line positions the trace stands on: its own, else the mesh's ends for a trace that
    // spans the mesh, else lengths along the trace from its start.
    double x0 = 0, xn = length;
    // Only the start is checked for NoValue; the end is taken along with it.
    if (kept.LineTraceStart != NoValue) {
        x0 = kept.LineTraceStart;
        xn = kept.LineTraceEnd;
    } else if (section.XNodes.size() >= 2 && section.XNodes.back() > section.XNodes.front()) {
        x0 = section.XNodes.front();
        xn = section.XNodes.back();
    }
    // A trace of zero length is treated as no trace. positionToMap is then left unset and
    // projection refuses with a message.
    const bool placed = trace.size() >= 2 && length > 0;
    if (placed)
        geo.positionToMap = [trace, x0, xn](double position, double &x, double &y) {
            const complex c = ProfilePositionToMap(trace, x0, xn, position);
            x = c.re;
            y = c.im;
            return c.re != NoValue && c.im != NoValue;
        };
    // doc and ask are held by reference, so the returned geo must not outlive them.
    geo.projectOntoProfile = [placed, trace, x0, xn, length, &doc, &ask, owner](const arofcomplexM &plan,
                                                                                arofdoubleM &positions) {
        ar3a points;
        for (const complex &c : plan) {
            ProjectionPoint p{};
            p[0] = c.re;
            p[1] = c.im;
            points.push_back(p);
        }
        if (!placed || !CanProjectPoints(trace, points)) {
            ask.Tell(
                MessageKind::Warning, QStringLiteral("Data projection"),
                placed ? QStringLiteral("These points cannot be projected onto the line. The boreholes stay "
                                        "at the positions their file gives.")
                       : QStringLiteral("The line has no plan trace to project these points onto. The "
                                        "boreholes stay at the positions their file gives."));
            return false;
        }
        int zone = doc.GeoReference().UtmZone;
        const bool applied = ProjectPointsWithDialog(ask, owner, trace, points, zone);
        doc.SetUtmZone(zone);
        if (!applied)
            return false;
        positions.clear();
        // Each foot takes its share of the range: p[5] = 5.5 on a trace of length 11 with x0 = 100
        // and xn = 300 gives 200.
        for (const ProjectionPoint &p : points)
            positions.push_back(x0 + p[5] / length * (xn - x0));
        return true;
    };
    return geo;
}

arofcomplexM LineTraceOverMesh(const ProjectKept &kept, const arofdoubleM &xNodes)
{
    // Without a stored start, or without a mesh of two nodes, the trace is returned as stored.
    if (kept.LineTraceStart == NoValue || xNodes.size() < 2)
        return kept.LineTrace;
    return TraceOverMesh(kept.LineTrace, kept.LineTraceStart, kept.LineTraceEnd, xNodes.front(),
                         xNodes.back());
}

void FenceCommands::ShowSurveyPlot()
{
    // With no soundings, the command does nothing and shows no message.
    if (doc_.Line().Soundings.empty())
        return;
    // The plot window is created once and reused on later calls.
    if (!surveyPlot_) {
        surveyPlot_ = new SurveyPlot(parent_);
        surveyPlot_->PlotView->SetPrompts(ask_);
    }
    surveyPlot_->PlotSurvey(doc_.Line());
    surveyPlot_->show();
    surveyPlot_->PlotSurvey(doc_.Line());
    surveyPlot_->hide();
    ask_.RunDialog(*surveyPlot_);
}

} // namespace qelt
