// The main window's side of the project commands: what they need of its panes, the shorthands
// the other slices call, and the "Buffer" menu's items.
#include "app/MainWindow.h"

#include "app/BackgroundCommands.h"
#include "app/BoundaryTools.h"
#include "app/CurveSet.h"
#include "app/MainWindowBoreholes.h"
#include "app/MainWindowGeology.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "app/ViewStylePanes.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QLabel>
#include <QMenu>

namespace qelt
{

namespace
{

class WindowProjectPanes final : public ProjectPanes
{
  public:
    explicit WindowProjectPanes(TForm1 &window) : w_(window) {}

    void ReleaseLine() override
    {
        w_.Imports().Removemodeldata1Click();
        // The elements' drawings leave the section before the document lets the elements go.
        if (w_.GeologyCmds)
            w_.GeologyCmds->Reset();
    }

    void ClearLineViews() override
    {
        // The background picture, the station marks, boreholes, boundaries and calculated
        // curves of the previous line.
        TTModelSection2d &section = *w_.TModelSection2d1();
        section.BackgroundTool->active = false;
        section.StationMarks.clear();
        section.StationSeries->clear();
        if (w_.BoreholeCmds)
            w_.BoreholeCmds->Removeboreholes1Click();
        if (w_.Boundaries)
            w_.Boundaries->DeleteAllBoundaries();
        w_.DataChart().CalculatedCurves().ClearAll();
    }

    void ShowMeshSettings() override { w_.MeshConstructor()->ShowSettings(); }

    void ShowKeptDrawings(const QString &projectFile) override
    {
        LineDocument &doc = w_.Document();
        if (const BackgroundPlacement &b = doc.KeptSections.Background; b.Shown)
            doc.BackgroundShown = w_.BackgroundCmds->LoadBackgroundImage(
                QString::fromStdString(b.FileName), b.Option, b.Corners[0], b.Corners[1], b.Corners[2],
                b.Corners[3], projectFile);
        w_.Boundaries->SetBoundaries(doc.KeptSections.UserBoundaries);
        w_.GeologyCmds->RestorePolygons(doc.KeptSections.Polygons);
        w_.GeologyCmds->RestoreElements(doc.KeptSections.Elements);
        w_.Boundaries->UpdateButtons();
        w_.BoreholeCmds->CreateBoreholeSeries();
        w_.TModelSection2d1()->Redraw();
        w_.TModelSection2d1()->update();
    }

    void StoreDrawings(ProjectKept &kept) const override
    {
        kept.Background = w_.BackgroundCmds->CurrentBackgroundPlacement();
        if (w_.GeologyCmds) {
            w_.GeologyCmds->StorePolygons(kept.Polygons);
            w_.GeologyCmds->StoreElements(kept.Elements);
        }
    }

    void ProjectSaved(const QString &fileName) override
    {
        w_.SetCaptionFor(fileName);
        w_.StatusPanel(4)->setText(
            QStringLiteral("Project saved: %1").arg(QDir::toNativeSeparators(fileName)));
    }

    void ExportByFilter(const QString &chosenName, int filterIndex) override
    {
        w_.SaveByFilter(chosenName, filterIndex);
    }

  private:
    TForm1 &w_;
};

} // namespace

void TForm1::CreateProjectCommands()
{
    StylePanes =
        std::make_unique<ViewStylePanes>(doc_, *section_, chart2_->chart(), dataChart_->ObservedCurves());
    projectPanes_ = std::make_unique<WindowProjectPanes>(*this);
    Project = std::make_unique<ProjectCommands>(Commands(), *projectPanes_);
}

ProjectData TForm1::CollectProject() const
{
    return Project->CollectProject();
}

int TForm1::LoadProjectFile(const QString &fileName, std::string *why)
{
    return Project->LoadProjectFile(fileName, why);
}

bool TForm1::SaveProjectFile(const QString &fileName)
{
    return Project->SaveProjectFile(fileName);
}

bool TForm1::SaveProjectAs(const QString &chosenName)
{
    return Project->SaveProjectAs(chosenName);
}

void TForm1::ResetProject()
{
    Project->ResetProject();
}

bool TForm1::MayReplaceLine()
{
    return Project->MayReplaceLine();
}

// ---------------------------------------------------------------- model buffers

void TForm1::Buffer1Click()
{
    const QList<QAction *> items = bufferMenu_->actions();
    for (int k = 0; k < ModelBufferCount && k < int(items.size()); ++k) {
        QAction *item = items.at(k);
        item->setCheckable(true);
        item->setChecked(doc_.Buffers[size_t(k)].Filled());
        item->setText(QString::fromStdString(doc_.Buffers[size_t(k)].Name));
    }
}

} // namespace qelt
