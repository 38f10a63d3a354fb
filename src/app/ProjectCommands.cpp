#include "app/ProjectCommands.h"

#include "modelsection/ModelSectionView.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace qelt
{

namespace
{

const QString ProjectFilter = QStringLiteral("Qelt project data [*.t2d] (*.t2d)");

} // namespace

ProjectCommands::ProjectCommands(const LineCommandContext &context, ProjectPanes &panes)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), host_(context.Host), panes_(panes)
{
}

ProjectData ProjectCommands::CollectProject() const
{
    ProjectData p;
    p.Mesh = doc_.MeshSettings();
    static_cast<ViewStyles &>(p) = doc_.Styles();
    p.UtmZone = doc_.GeoReference().UtmZone;
    p.Boreholes = doc_.Boreholes();
    p.Inversion = doc_.Inversion();
    p.Line = doc_.Line();
    // The model as the section shows it at this moment.
    if (section_.HasModel())
        p.Line.ModelValues = section_.Values[0];
    p.PlottedQuantity = doc_.PlottedQuantity();
    p.Buffers = doc_.Buffers();
    p.BoundaryMode = doc_.BoundaryMode();
    p.ProjectInfoTexts = doc_.ProjectInfoTexts();
    p.Kept = doc_.KeptSections();
    p.Kept.UserBoundaries = doc_.BoundaryNodes();
    if (doc_.RecordedFileName())
        p.Line.CurrentFileName = *doc_.RecordedFileName();
    panes_.StoreDrawings(p.Kept);
    return p;
}

int ProjectCommands::LoadProjectFile(const QString &fileName, std::string *why)
{
    // The file is read whole into a copy of the current state; the line changes only when the
    // file is a complete project, and never under a running inversion.
    if (RefusedWhileInverting(doc_, ask_)) {
        if (why)
            *why = "an inversion is running";
        return -2;
    }
    ProjectData p = CollectProject();
    std::vector<std::string> notes;
    if (const int result = qelt::LoadProjectFile(fileName, p, why, &notes); result != 0)
        return result;

    // Opening a project, in this order: the previous line goes with its views; the mesh
    // settings (shown by the mesh constructor), the inversion settings, the line and the plotted
    // quantity come in; the project's styles go to the panes before the new model is built (its
    // palette and scale decide the range it gets) and, once it is, the range and the depths
    // become the project's; then the buffers, boundary mode, texts, kept sections and boreholes;
    // the kept drawings are drawn; last, the whole line is announced.
    doc_.Edit(EverythingChanged, [&](LineContents &c) {
        ResetProject();
        c.MeshSettings = p.Mesh;
        panes_.ShowMeshSettings();
        c.Inversion = p.Inversion;
        c.RecordedFileName = p.Line.CurrentFileName;
        c.Line = std::move(p.Line);
        c.PlottedQuantity = p.PlottedQuantity;
        c.GeoReference.UtmZone = p.UtmZone;
        const ViewStyles styles = p;
        doc_.SetStyles(styles);
        host_.RefreshModelSection(false);
        ViewStyles built = doc_.Styles();
        built.ColorMin = styles.ColorMin;
        built.ColorMax = styles.ColorMax;
        built.MaxTopography = styles.MaxTopography;
        built.DepthShift = styles.DepthShift;
        built.DepthAxisOffset = styles.DepthAxisOffset;
        doc_.SetStyles(std::move(built));
        c.Buffers = std::move(p.Buffers);
        c.BoundaryMode = p.BoundaryMode;
        c.ProjectInfoTexts = std::move(p.ProjectInfoTexts);
        c.KeptSections = std::move(p.Kept);
        c.Boreholes = std::move(p.Boreholes);
        geology::PrepareLogCurves(c.Boreholes);
        panes_.ShowKeptDrawings(fileName);
    });
    // The file's own bytes count as saved: the panes may finish laying the project out (an
    // automatic axis range computed when first drawn) only after the open.
    QFile file(fileName);
    fileDigest_.clear();
    if (file.open(QIODevice::ReadOnly))
        fileDigest_ = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    if (!notes.empty()) {
        QStringList lines;
        for (const std::string &n : notes)
            lines.append(QString::fromStdString(n));
        ask_.Tell(QStringLiteral("The project %1 was opened with these changes:\n%2")
                      .arg(QFileInfo(fileName).fileName(), lines.join(QLatin1Char('\n'))));
    }
    return 0;
}

bool ProjectCommands::SaveProjectFile(const QString &fileName)
{
    std::string why;
    if (qelt::SaveProjectFile(fileName, CollectProject(), &why))
        return true;
    ask_.Tell(QStringLiteral("The file %1 was not saved.\n%2")
                  .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
    return false;
}

bool ProjectCommands::SaveProjectAs(const QString &chosenName)
{
    if (doc_.Line().Soundings.empty())
        return false;
    QString name = chosenName;
    if (QFileInfo(name).suffix().compare(QStringLiteral("t2d"), Qt::CaseInsensitive) != 0)
        name = QFileInfo(name).path() + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
               QStringLiteral(".t2d");
    // The dialog asked about the name chosen; an existing file under the name the extension
    // gave is asked about here.
    if (name != chosenName && QFileInfo::exists(name)) {
        if (!ask_.YesNo(QStringLiteral("Save file"),
                        QStringLiteral("%1 already exists.\nDo you want to replace it?")
                            .arg(QFileInfo(name).fileName())))
            return false;
    }
    // The file holds the model as it stands in the section.
    if (section_.HasModel())
        doc_.Edit(Unannounced, [&](LineContents &c) { c.Line.ModelValues = section_.Values[0]; });
    if (!SaveProjectFile(name))
        return false;
    doc_.Edit(Unannounced, [&](LineContents &c) { c.FileInHand = name; });
    MarkLineSaved();
    panes_.ProjectSaved(name);
    return true;
}

void ProjectCommands::SaveFileClick()
{
    if (doc_.Line().Soundings.empty())
        return;
    const QStringList filters = {ProjectFilter, QStringLiteral("Worksheet [*.bmp] (*.bmp *.png)"),
                                 QStringLiteral("Model [*.bmp] (*.bmp *.png)"),
                                 QStringLiteral("Grid file [*.dat] (*.dat)"),
                                 QStringLiteral("Section file [*.sec] (*.sec)")};
    int index = 1;
    const QString name =
        ask_.SaveFileName(QString(), ProposedSaveName(), filters.join(QStringLiteral(";;")), &index);
    if (name.isEmpty())
        return;
    if (index == 1)
        SaveProjectAs(name);
    else
        panes_.ExportByFilter(name, index);
}

QString ProjectCommands::ProposedSaveName() const
{
    if (doc_.FileInHand().isEmpty())
        return {};
    const QFileInfo file(doc_.FileInHand());
    // A text data file shares the extension with projects: its project gets a name of its own,
    // so that saving never writes over the field data.
    if (doc_.FileInHand() != QString::fromStdString(doc_.Line().DataFileName))
        return file.absoluteFilePath();
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("-project.t2d");
}

void ProjectCommands::ResetProject()
{
    panes_.ReleaseLine();
    fileDigest_.clear();
    // The open sequences announce the new line once it is in.
    doc_.Edit(Unannounced, [](LineContents &c) { c.ResetProject(); });
    panes_.ClearLineViews();
}

QByteArray ProjectCommands::LineDigest() const
{
    if (doc_.Line().Soundings.empty())
        return {};
    // What a save would write.
    return QCryptographicHash::hash(WriteProjectBytes(CollectProject()), QCryptographicHash::Sha256);
}

bool ProjectCommands::HasUnsavedChanges() const
{
    const QByteArray now = LineDigest();
    return now != savedDigest_ && now != fileDigest_;
}

void ProjectCommands::MarkLineSaved()
{
    savedDigest_ = LineDigest();
}

bool ProjectCommands::MayReplaceLine()
{
    if (!HasUnsavedChanges())
        return true;
    enum { Save, Discard, Cancel };
    const int choice = ask_.Message(
        MessageKind::Question, QStringLiteral("QeltTEM2D"),
        QStringLiteral("The line has changes that are not saved. Save them as a project first?"),
        {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}, Save, Cancel);
    if (choice != Save)
        return choice == Discard;
    // Saving asks for the project's name; cancelling that, or a failed write, keeps the line.
    int index = 1;
    const QString name = ask_.SaveFileName(QString(), ProposedSaveName(), ProjectFilter, &index);
    return !name.isEmpty() && SaveProjectAs(name);
}

} // namespace qelt
