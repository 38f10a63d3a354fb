#include "app/LineFileCommands.h"

#include "app/BoreholeCommands.h"
#include "app/DataChartPane.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/DataFile.h"
#include "linefiles/SectionRefresh.h"
#include "modelsection/ModelSectionView.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QUrl>

namespace qelt
{

namespace
{

// No mesh and no values, as before the first line; the colour range, the scale and the view's
// settings stay.
void ClearSection(ModelSectionView &s)
{
    s.TopoX.clear();
    s.TopoZ.clear();
    s.XNodes.clear();
    s.ZNodes.clear();
    s.SurfaceDepths.clear();
    s.Values.clear();
    s.SelectedCells.clear();
    s.FixedCells.clear();
    s.CellBounds.clear();
    s.LayerOrder.clear();
    s.CellWeights.clear();
    s.Layers.clear();
    s.SelectionPolygon.clear();
    s.LastColumn = s.LastRow = -1;
    s.HoverColumn = s.HoverRow = -1;
    s.ActiveLayer = 0;
    s.MaxSurfaceDepth = s.MaxTopography = 0.0;
    s.XMin = s.ZMin = 0.0;
    s.XMax = s.ZMax = 10.0;
    s.XExtent = s.ZExtent = 0.0;
    s.chart().leftAxis().scale.DisplayOffset = 0.0;
    s.ExtentSeries->clear();
    s.ExtentSeries->addXY(s.XMin, s.ZMin);
    s.ExtentSeries->addXY(s.XMax, s.ZMax);
    s.chart().invalidate();
    s.ResizeImage();
    s.Redraw();
    s.update();
}

} // namespace

QString CaptionFor(const QString &fileName)
{
    return QStringLiteral("QeltTEM2D [") + QFileInfo(fileName).fileName() + QLatin1Char(']');
}

LineFileCommands::LineFileCommands(const LineCommandContext &context, ProjectCommands &project,
                                   MeshConstructorDialog &meshConstructor, DataChartPane &dataChart,
                                   BoreholeCommands &boreholes, LineFileShell shell)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), host_(context.Host), project_(project),
      meshConstructor_(meshConstructor), dataChart_(dataChart), boreholes_(boreholes),
      shell_(std::move(shell))
{
}

void LineFileCommands::OpenFile()
{
    OpenFromDialog();
    doc_.Edit(Unannounced, [](LineContents &c) { c.Inversion.AutoRangeOnFirstRun = true; });
}

void LineFileCommands::OpenCommandLineFile(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return;
    OpenChosenFile(arguments.at(1));
    doc_.Edit(Unannounced, [](LineContents &c) { c.Inversion.AutoRangeOnFirstRun = true; });
}

void LineFileCommands::OpenFromDialog()
{
    // Unsaved work is saved or given up first.
    if (RefusedWhileInverting(doc_, ask_) || !project_.MayReplaceLine())
        return;
    const QString name =
        ask_.OpenFileName(QString(), DialogFolder(doc_), QStringLiteral("Qelt data file [*.t2d] (*.t2d)"));
    if (name.isEmpty())
        return;
    OpenChosenFile(name);
}

void LineFileCommands::OpenRecentFile(const QString &fileName)
{
    if (!RefusedWhileInverting(doc_, ask_) && project_.MayReplaceLine())
        OpenChosenFile(fileName);
}

void LineFileCommands::OpenChosenFile(const QString &fileName)
{
    // The 1D engine's station list and the filter cache are emptied here once they exist.
    // A refused file leaves the current file name of the open line; a running inversion keeps
    // its line whatever menu or script calls this.
    if (RefusedWhileInverting(doc_, ask_))
        return;
    if (OpenFileFromDialog(fileName)) {
        doc_.Edit(Unannounced, [&](LineContents &c) {
            c.Line.CurrentFileName = fileName.toStdString();
            c.FileInHand = fileName;
        });
        project_.MarkLineSaved();
        if (shell_.AddRecentFile)
            shell_.AddRecentFile(QFileInfo(fileName).absoluteFilePath());
    }
}

bool LineFileCommands::OpenFileFromDialog(const QString &fileName)
{
    std::string why;
    // A damaged project is refused with the project reader's reason, not the data reader's.
    const int project = OpenProject(fileName, &why);
    if (project == 0)
        return true;
    if (project == -1 && OpenDataFile(fileName, &why))
        return true;
    ask_.Tell(QStringLiteral("The file %1 was not opened.\n%2")
                  .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
    // A refused file leaves the open line, and so the quantity shown, as they were.
    DrawOpenedLine();
    dataChart_.PlotObservedData();
    return false;
}

int LineFileCommands::OpenProject(const QString &fileName, std::string *why)
{
    // Opening a project, in this order: the project commands read it into the document and
    // announce it (LoadProjectFile); the line has no text data file; the caption names the
    // project; the section pane shows the project's mesh and model with its boreholes; the
    // line is drawn and announced once more, now at the panes' sizes.
    const int project = project_.LoadProjectFile(fileName, why);
    if (project != 0)
        return project;
    doc_.Edit(EverythingChanged, [&](LineContents &c) {
        c.Line.DataFileName.clear();
        shell_.ShowCaption(fileName);
        host_.ShowSectionPane();
        host_.RefreshModelSection(true);
        boreholes_.RedrawBoreholes();
        DrawOpenedLine();
    });
    return 0;
}

bool LineFileCommands::OpenDataFile(const QString &fileName, std::string *why)
{
    // Opening a text data file, in this order: the survey is read (a file that cannot be used
    // leaves the line as it was) with the settings it implies; the previous line's project
    // goes; the new line has no mesh until its mesh constructor is applied, nor is the previous
    // line's section shown under these data should the constructor be cancelled; the caption
    // names the file; a time-domain survey shows its first quantity; the line is drawn and
    // announced, so that the panes show it (and nothing of the line before) while the mesh
    // constructor is open with defaults from the stations; the line with its mesh is drawn and
    // announced once more after it.
    DataReadEffects effects;
    bool read = false;
    doc_.Edit(Unannounced,
              [&](LineContents &c) { read = ReadDataFile(fileName.toStdString(), c.Line, why, &effects); });
    if (!read)
        return false;
    // Several soundings at one position, or lines passed over, are told before the mesh is built.
    if (const std::string notice = DataReadNotice(doc_.Line(), effects); !notice.empty())
        ask_.Tell(QStringLiteral("The file %1 was read. %2")
                      .arg(QFileInfo(fileName).fileName(), QString::fromStdString(notice)));
    // Values and whole channels the file holds no value for are missing from the chart: say
    // which and why, in qelt-invert's words.
    if (const std::vector<std::string> notes = MissingValueNotes(doc_.Line(), effects); !notes.empty()) {
        QStringList said;
        for (const std::string &n : notes)
            said << QString::fromStdString(n);
        ask_.Tell(QStringLiteral("The file %1 was read. %2")
                      .arg(QFileInfo(fileName).fileName(), said.join(QLatin1Char(' '))));
    }
    // The settings stay from the line before: a LinLog barrier set for its data may not suit these.
    std::string barrierNote;
    doc_.Edit(Unannounced, [&](LineContents &c) { barrierNote = LinLogBarrierNote(c.Inversion, c.Line); });
    if (!barrierNote.empty())
        ask_.Tell(QStringLiteral("The file %1 was read. %2")
                      .arg(QFileInfo(fileName).fileName(), QString::fromStdString(barrierNote)));
    doc_.Edit(EverythingChanged, [&](LineContents &c) {
        c.Inversion.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        if (effects.FixedLoop) {
            c.Inversion.StartModelSource = StartModelSource::Inversion1D;
            c.MeshSettings.ExtraCells = 2;
        }
        project_.ResetProject();
        c.Line.NodesX.clear();
        c.Line.NodesZ.clear();
        c.Line.ReliefValues.clear();
        ClearSection(section_);
        c.Line.DataFileName = fileName.toStdString();
        shell_.ShowCaption(fileName);
        SetMeshDefaultsFromStations(c.Line, c.MeshSettings);
        if (c.Line.TimeDomain)
            c.PlottedQuantity = 0;
        DrawOpenedLine();
    });
    meshConstructor_.ShowSettings();
    ask_.RunDialog(meshConstructor_);
    doc_.Edit(EverythingChanged, [&](LineContents &) { DrawOpenedLine(); });
    return true;
}

void LineFileCommands::DrawOpenedLine()
{
    shell_.EnableLineMenus();
    dataChart_.PlotObservedData();
    dataChart_.View().update();
    // A pane just shown (the section of a project) takes its size from the pending layouts; the
    // data chart draws again on the notice that follows, at that size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void LineFileCommands::OpenMeshConstructor()
{
    if (ask_.RunDialog(meshConstructor_) != QDialog::Accepted)
        return;
    doc_.Edit(MeshChanged | ModelChanged, [&](LineContents &c) {
        c.Line.ModelValues.clear();
        ForgetCalculatedData(c.Line);
        host_.RefreshModelSection(false);
    });
}

void LineFileCommands::SetEqualScale(bool on)
{
    // The depth axis' range follows from the distance axis' scale.
    doc_.Edit(Unannounced, [on](LineContents &c) { c.EqualAxisScale = on; });
    section_.chart().leftAxis().EqualScaleMode = on ? 1 : 0;
    section_.chart().invalidate();
    section_.update();
}

void LineFileCommands::EditDataFile()
{
    if (doc_.Line().DataFileName.empty())
        return;
    const QString name = QString::fromStdString(doc_.Line().DataFileName);
    if (!QFileInfo::exists(name))
        return;
    // The desktop's own opener stands in for the text editor.
    if (!ask_.OpenUrl(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath())))
        ask_.Tell(QStringLiteral("No program was found to open %1").arg(QDir::toNativeSeparators(name)));
}

} // namespace qelt
