// The main window's project commands: the project file between the window's state and the
// file, the save command, and the "Buffer" menu's items.
#include "app/MainWindow.h"

#include "app/BackgroundCommands.h"
#include "app/BoundaryTools.h"
#include "app/CurveSet.h"
#include "app/MainWindowBoreholes.h"
#include "app/MainWindowGeology.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectFile.h"
#include "chart/StyleText.h"
#include "contour/PseudoSection2d.h"
#include "fence3d/Utm.h"
#include "modelsection/ModelSectionView.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>

namespace qelt
{

std::array<Axis *, 4> TForm1::ProjectAxes() const
{
    return {&section_->chart().bottomAxis(), &chart2_->chart().bottomAxis(), &section_->chart().leftAxis(),
            &chart2_->chart().leftAxis()};
}

void TForm1::KeepDefaultViewStyles()
{
    const std::array<Axis *, 4> axes = ProjectAxes();
    for (size_t k = 0; k < axes.size(); ++k)
        defaultAxisTexts_[k] = AxisToText(*axes[k]);
}

void TForm1::ApplyViewStyles(const ProjectData &p)
{
    // A project without a text keeps the program's defaults for it.
    multigraph &curves = DataChart().ObservedCurves();
    curves.TextToSettings(p.CurveSettingsText.empty() ? curves.DefaultSettingsText : p.CurveSettingsText);
    curves.StyleText =
        p.CurveStyleText.empty() ? curves.DefaultStyleText : QString::fromStdString(p.CurveStyleText);
    curves.Rebuild();
    const std::array<Axis *, 4> axes = ProjectAxes();
    for (size_t k = 0; k < axes.size(); ++k) {
        const std::string &text = p.AxisTexts[k];
        try {
            TextToAxis(*axes[k], text.empty() ? defaultAxisTexts_[k] : QString::fromStdString(text), false);
        } catch (const StyleTextError &) {
            TextToAxis(*axes[k], defaultAxisTexts_[k], false);
        }
    }
}

ProjectData TForm1::CollectProject() const
{
    ProjectData p;
    p.Mesh = doc_.MeshSettings;
    p.PaletteText = section_->Palette.PaletteToText();
    p.SectionSettingsText = section_->SettingsToText();
    p.CurveSettingsText = DataChart().ObservedCurves().SettingsToText();
    p.CurveStyleText = DataChart().ObservedCurves().StyleText.toStdString();
    const std::array<Axis *, 4> axes = ProjectAxes();
    for (size_t k = 0; k < axes.size(); ++k)
        p.AxisTexts[k] = AxisToText(*axes[k]).toStdString();
    p.UtmZone = doc_.GeoReference.UtmZone;
    p.Boreholes = BoreholeCmds->Boreholes;
    p.Inversion = doc_.Inversion;
    p.Line = doc_.Line;
    // The model as the section shows it at this moment.
    if (section_->HasModel())
        p.Line.ModelValues = section_->Values[0];
    p.PlottedQuantity = doc_.PlottedQuantity;
    p.ColorMin = section_->ColorMin;
    p.ColorMax = section_->ColorMax;
    p.Buffers = doc_.Buffers;
    p.MaxTopography = section_->MaxTopography;
    p.DepthShift = section_->DepthShift;
    p.DepthAxisOffset = section_->chart().leftAxis().scale.DisplayOffset;
    p.BoundaryMode = doc_.BoundaryMode;
    p.ProjectInfoTexts = doc_.ProjectInfoTexts;
    p.Kept = doc_.KeptSections;
    p.Kept.Background = BackgroundCmds->CurrentBackgroundPlacement();
    p.Kept.UserBoundaries = doc_.BoundaryNodes();
    if (GeologyCmds) {
        GeologyCmds->StorePolygons(p.Kept.Polygons);
        GeologyCmds->StoreElements(p.Kept.Elements);
    }
    return p;
}

int TForm1::LoadProjectFile(const QString &fileName, std::string *why)
{
    // The file is read whole into a copy of the current state; the window changes only
    // when the file is a complete project.
    ProjectData p = CollectProject();
    std::vector<std::string> notes;
    if (const int result = qelt::LoadProjectFile(fileName, p, why, &notes); result != 0)
        return result;

    ResetProject();
    doc_.MeshSettings = p.Mesh;
    modConstr_->ShowSettings();
    // Texts a section cannot use leave its palette or view settings as they are.
    section_->Palette.TextToPalette(p.PaletteText);
    section_->RebuildColorTable();
    section_->TextToSettings(p.SectionSettingsText);
    doc_.Inversion = p.Inversion;
    doc_.Line = std::move(p.Line);
    doc_.PlottedQuantity = p.PlottedQuantity;
    ApplyViewStyles(p);
    doc_.GeoReference.UtmZone = p.UtmZone;

    RefreshModelSection(false);
    // A range the section cannot show (empty, reversed, not positive on a logarithmic scale)
    // leaves the one the new model got.
    section_->SetColorRange(1, p.ColorMin, p.ColorMax, 0);
    doc_.Buffers = std::move(p.Buffers);
    section_->MaxTopography = p.MaxTopography;
    section_->DepthShift = p.DepthShift;
    section_->chart().leftAxis().scale.DisplayOffset = p.DepthAxisOffset;
    doc_.BoundaryMode = p.BoundaryMode;
    doc_.ProjectInfoTexts = std::move(p.ProjectInfoTexts);
    doc_.KeptSections = std::move(p.Kept);
    if (const BackgroundPlacement &b = doc_.KeptSections.Background; b.Shown)
        doc_.BackgroundShown =
            BackgroundCmds->LoadBackgroundImage(QString::fromStdString(b.FileName), b.Option, b.Corners[0],
                                                b.Corners[1], b.Corners[2], b.Corners[3], fileName);
    Boundaries->SetBoundaries(doc_.KeptSections.UserBoundaries);
    GeologyCmds->RestorePolygons(doc_.KeptSections.Polygons);
    GeologyCmds->RestoreElements(doc_.KeptSections.Elements);
    Boundaries->UpdateButtons();
    BoreholeCmds->Boreholes = std::move(p.Boreholes);
    geology::PrepareLogCurves(BoreholeCmds->Boreholes);
    BoreholeCmds->CreateBoreholeSeries();
    section_->Redraw();
    section_->update();
    doc_.Changed(EverythingChanged);
    if (!notes.empty()) {
        QStringList lines;
        for (const std::string &n : notes)
            lines.append(QString::fromStdString(n));
        Ask().Tell(QStringLiteral("The project %1 was opened with these changes:\n%2")
                       .arg(QFileInfo(fileName).fileName(), lines.join(QLatin1Char('\n'))));
    }
    return 0;
}

bool TForm1::SaveProjectFile(const QString &fileName)
{
    std::string why;
    if (qelt::SaveProjectFile(fileName, CollectProject(), &why))
        return true;
    Ask().Tell(QStringLiteral("The file %1 was not saved.\n%2")
                   .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
    return false;
}

bool TForm1::SaveProjectAs(const QString &chosenName)
{
    if (doc_.Line.Soundings.empty())
        return false;
    QString name = chosenName;
    if (QFileInfo(name).suffix().compare(QStringLiteral("t2d"), Qt::CaseInsensitive) != 0)
        name = QFileInfo(name).path() + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
               QStringLiteral(".t2d");
    // The dialog asked about the name chosen; an existing file under the name the extension
    // gave is asked about here.
    if (name != chosenName && QFileInfo::exists(name)) {
        if (!Ask().YesNo(QStringLiteral("Save file"),
                         QStringLiteral("%1 already exists.\nDo you want to replace it?")
                             .arg(QFileInfo(name).fileName())))
            return false;
    }
    // The file holds the model as it stands in the section.
    if (section_->HasModel())
        doc_.Line.ModelValues = section_->Values[0];
    if (!SaveProjectFile(name))
        return false;
    doc_.FileInHand = name;
    SetCaptionFor(name);
    MarkLineSaved();
    StatusPanel(4)->setText(QStringLiteral("Project saved: %1").arg(QDir::toNativeSeparators(name)));
    return true;
}

void TForm1::SpeedButton2Click()
{
    if (doc_.Line.Soundings.empty())
        return;
    const QStringList filters = {
        QStringLiteral("Qelt project data [*.t2d] (*.t2d)"),
        QStringLiteral("Worksheet [*.bmp] (*.bmp *.png)"), QStringLiteral("Model [*.bmp] (*.bmp *.png)"),
        QStringLiteral("Grid file [*.dat] (*.dat)"), QStringLiteral("Section file [*.sec] (*.sec)")};
    int index = 1;
    const QString name =
        Ask().SaveFileName(QString(), ProposedSaveName(), filters.join(QStringLiteral(";;")), &index);
    if (!name.isEmpty())
        SaveByFilter(name, index);
}

QString TForm1::ProposedSaveName() const
{
    if (doc_.FileInHand.isEmpty())
        return {};
    const QFileInfo file(doc_.FileInHand);
    // A text data file shares the extension with projects: its project gets a name of its own,
    // so that saving never writes over the field data.
    if (doc_.FileInHand != QString::fromStdString(doc_.Line.DataFileName))
        return file.absoluteFilePath();
    return file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral("-project.t2d");
}

// ---------------------------------------------------------------- unsaved work

QByteArray TForm1::LineDigest() const
{
    if (doc_.Line.Soundings.empty())
        return {};
    // What a save would write, with the model as it stands in the section.
    ProjectData p = CollectProject();
    if (section_->HasModel())
        p.Line.ModelValues = section_->Values[0];
    return QCryptographicHash::hash(WriteProjectBytes(p), QCryptographicHash::Sha256);
}

bool TForm1::HasUnsavedChanges() const
{
    return LineDigest() != savedDigest_;
}

void TForm1::MarkLineSaved()
{
    savedDigest_ = LineDigest();
}

bool TForm1::MayReplaceLine()
{
    if (!HasUnsavedChanges())
        return true;
    enum { Save, Discard, Cancel };
    const int choice = Ask().Message(
        MessageKind::Question, QStringLiteral("QeltTEM2D"),
        QStringLiteral("The line has changes that are not saved. Save them as a project first?"),
        {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}, Save, Cancel);
    if (choice != Save)
        return choice == Discard;
    // Saving asks for the project's name; cancelling that, or a failed write, keeps the line.
    int index = 1;
    const QString name = Ask().SaveFileName(QString(), ProposedSaveName(),
                                            QStringLiteral("Qelt project data [*.t2d] (*.t2d)"), &index);
    return !name.isEmpty() && SaveProjectAs(name);
}

// ---------------------------------------------------------------- model buffers

void TForm1::Buffer1Click()
{
    const QList<QAction *> items = bufferMenu_->actions();
    for (int k = 0; k < ModelBufferCount && k < items.size(); ++k) {
        QAction *item = items.at(k);
        item->setCheckable(true);
        item->setChecked(doc_.Buffers[size_t(k)].Filled());
        item->setText(QString::fromStdString(doc_.Buffers[size_t(k)].Name));
    }
}

} // namespace qelt
