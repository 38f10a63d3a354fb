#include "app/LineFileCommands.h"

#include "app/AutoMesh.h"
#include "app/DataChartPane.h"
#include "app/DataFile.h"
#include "app/MainWindowBoreholes.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "app/SectionRefresh.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace qelt
{

namespace
{

// No mesh and no values, as before the first line; the colour range, the scale and the view's
// settings stay.
void ClearSection(TTModelSection2d &s)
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
                                   TModConstr &meshConstructor, DataChartPane &dataChart,
                                   BoreholeCommands &boreholes, LineFileShell shell)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), host_(context.Host), project_(project),
      meshConstructor_(meshConstructor), dataChart_(dataChart), boreholes_(boreholes),
      shell_(std::move(shell))
{
}

void LineFileCommands::Openfile1Click()
{
    SpeedButton1Click();
    doc_.Inversion.AutoRangeOnFirstRun = true;
}

void LineFileCommands::OpenCommandLineFile(const QStringList &arguments)
{
    if (arguments.size() < 2)
        return;
    OpenChosenFile(arguments.at(1));
    doc_.Inversion.AutoRangeOnFirstRun = true;
}

void LineFileCommands::SpeedButton1Click()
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
        doc_.Line.CurrentFileName = fileName.toStdString();
        doc_.FileInHand = fileName;
        project_.MarkLineSaved();
        if (shell_.AddRecentFile)
            shell_.AddRecentFile(QFileInfo(fileName).absoluteFilePath());
    }
}

bool LineFileCommands::OpenFileFromDialog(const QString &fileName)
{
    std::string why;
    DataReadEffects effects;
    bool opened = true;
    // A damaged project is refused with the project reader's reason, not the data reader's.
    const int project = project_.LoadProjectFile(fileName, &why);
    if (project == 0) {
        doc_.Line.DataFileName.clear();
        shell_.ShowCaption(fileName);
        host_.ShowSectionPane();
        host_.RefreshModelSection(true);
        boreholes_.RedrawBoreholes();
    } else if (project == -1 && ReadDataFile(fileName.toStdString(), doc_.Line, &why, &effects)) {
        doc_.Inversion.AutoInitialSmoothing = effects.AutoInitialSmoothing;
        if (effects.FixedLoop) {
            doc_.Inversion.StartModelSource = StartModelSource::Inversion1D;
            doc_.MeshSettings.ExtraCells = 2;
        }
        project_.ResetProject();
        // The new line has no mesh until its mesh constructor is applied: the section of the
        // previous line cannot be inverted with these data.
        doc_.Line.NodesX.clear();
        doc_.Line.NodesZ.clear();
        doc_.Line.ReliefValues.clear();
        // Nor is the previous line's section shown under these data, should the constructor
        // be cancelled.
        ClearSection(section_);
        doc_.Line.DataFileName = fileName.toStdString();
        shell_.ShowCaption(fileName);
        SetMeshDefaultsFromStations(doc_.Line, doc_.MeshSettings);
        meshConstructor_.ShowSettings();
        ask_.RunDialog(meshConstructor_);
    } else {
        ask_.Tell(QStringLiteral("The file %1 was not opened.\n%2")
                      .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
        opened = false;
    }

    // A refused file leaves the open line, and so the quantity shown, as they were; a project
    // brings back its own.
    if (doc_.Line.TimeDomain && opened && project != 0)
        doc_.PlottedQuantity = 0;
    shell_.EnableLineMenus();
    dataChart_.PlotObservedData();
    dataChart_.View().update();
    QApplication::processEvents();
    // The data chart redraws on the notice, now that the panes have their sizes.
    if (opened)
        doc_.Changed(EverythingChanged);
    else
        dataChart_.PlotObservedData();
    return opened;
}

void LineFileCommands::Newmodel2Click()
{
    if (ask_.RunDialog(meshConstructor_) != QDialog::Accepted)
        return;
    doc_.Line.ModelValues.clear();
    ForgetCalculatedData(doc_.Line);
    host_.RefreshModelSection(false);
    doc_.Changed(MeshChanged | ModelChanged);
}

void LineFileCommands::XZscale1Click(bool on)
{
    // The depth axis' range follows from the distance axis' scale.
    doc_.EqualAxisScale = on;
    section_.chart().leftAxis().EqualScaleMode = on ? 1 : 0;
    section_.chart().invalidate();
    section_.update();
}

void LineFileCommands::Editfile1Click()
{
    if (doc_.Line.DataFileName.empty())
        return;
    const QString name = QString::fromStdString(doc_.Line.DataFileName);
    if (!QFileInfo::exists(name))
        return;
    // The desktop's own opener stands in for the text editor.
    if (!ask_.OpenUrl(QUrl::fromLocalFile(QFileInfo(name).absoluteFilePath())))
        ask_.Tell(QStringLiteral("No program was found to open %1").arg(QDir::toNativeSeparators(name)));
}

} // namespace qelt
