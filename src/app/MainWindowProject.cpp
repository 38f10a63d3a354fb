// The main window's side of the project commands: what they need of its panes, and the "Buffer"
// menu's items.
#include "app/MainWindow.h"

#include "app/BackgroundCommands.h"
#include "app/BoundaryTools.h"
#include "app/CurveSet.h"
#include "app/LineFileCommands.h"
#include "app/BoreholeCommands.h"
#include "app/GeologyCommands.h"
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
    explicit WindowProjectPanes(MainWindow &window) : w_(window) {}

    void ReleaseLine() override
    {
        w_.Imports().RemoveImportedData();
        // The elements' drawings leave the section before the document lets the elements go.
        w_.Geology().Reset();
    }

    void ClearLineViews() override
    {
        // The background picture, the station marks, boreholes, boundaries and calculated
        // curves of the previous line.
        ModelSectionView &section = *w_.SectionView();
        section.BackgroundTool->active = false;
        section.StationMarks.clear();
        section.StationSeries->clear();
        w_.Boreholes().RemoveBoreholes();
        w_.Boundaries().DeleteAllBoundaries();
        w_.DataChart().CalculatedCurves().ClearAll();
        // The 3D fence viewer's lines, slice and plan traces were the previous line's.
        w_.Fence().ResetViewer();
        // What the status bar said of the previous line's file.
        w_.StatusPanel(4)->setText(QString::fromLatin1(StatusBarHint));
        w_.StatusPanel(4)->setToolTip({});
    }

    void ShowMeshSettings() override { w_.MeshConstructor()->ShowSettings(); }

    void ShowKeptDrawings(const QString &projectFile) override
    {
        LineDocument &doc = w_.Document();
        if (const BackgroundPlacement &b = doc.KeptSections().Background; b.Shown) {
            const bool shown = w_.Background().LoadBackgroundImage(QString::fromStdString(b.FileName),
                                                                   b.Option, b.Corners[0], b.Corners[1],
                                                                   b.Corners[2], b.Corners[3], projectFile);
            doc.Edit(Unannounced, [shown](LineContents &c) { c.BackgroundShown = shown; });
        }
        w_.Boundaries().SetBoundaries(doc.KeptSections().UserBoundaries);
        w_.Geology().RestorePolygons(doc.KeptSections().Polygons);
        w_.Geology().RestoreElements(doc.KeptSections().Elements);
        w_.Boundaries().UpdateButtons();
        w_.Boreholes().CreateBoreholeSeries();
        w_.SectionView()->Redraw();
        w_.SectionView()->update();
    }

    void StoreDrawings(ProjectKept &kept) const override
    {
        kept.Background = w_.Background().CurrentBackgroundPlacement();
        w_.Geology().StorePolygons(kept.Polygons);
        w_.Geology().StoreElements(kept.Elements);
    }

    void ProjectSaved(const QString &fileName) override
    {
        w_.setWindowTitle(CaptionFor(fileName));
        const QString saved = QStringLiteral("Project saved: %1").arg(QDir::toNativeSeparators(fileName));
        w_.StatusPanel(4)->setText(saved);
        w_.StatusPanel(4)->setToolTip(saved);
    }

    void ExportByFilter(const QString &chosenName, int filterIndex) override
    {
        w_.Exports().SaveByFilter(chosenName, filterIndex);
    }

  private:
    MainWindow &w_;
};

} // namespace

void MainWindow::CreateProjectCommands()
{
    stylePanes_ = std::make_unique<ViewStylePanes>(doc_, *section_, dataChartView_->chart(),
                                                   dataChart_->ObservedCurves());
    projectPanes_ = std::make_unique<WindowProjectPanes>(*this);
    project_ = std::make_unique<ProjectCommands>(Commands(), *projectPanes_);
}

// ---------------------------------------------------------------- model buffers

void MainWindow::UpdateBufferMenu()
{
    const QList<QAction *> items = bufferMenu_->actions();
    for (int k = 0; k < ModelBufferCount && k < int(items.size()); ++k) {
        QAction *item = items.at(k);
        item->setCheckable(true);
        item->setChecked(doc_.Buffers()[size_t(k)].Filled());
        item->setText(QString::fromStdString(doc_.Buffers()[size_t(k)].Name));
    }
}

} // namespace qelt
