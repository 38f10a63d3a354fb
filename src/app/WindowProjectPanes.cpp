#include "app/WindowProjectPanes.h"

#include "app/BackgroundCommands.h"
#include "app/BoreholeCommands.h"
#include "app/BoundaryTools.h"
#include "app/CurveSet.h"
#include "app/GeologyCommands.h"
#include "app/LineFileCommands.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/StatusBarProgress.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QLabel>

namespace qelt
{

void WindowProjectPanes::ReleaseLine()
{
    w_.Imports().RemoveImportedData();
    // The elements' drawings leave the section before the document lets the elements go.
    w_.Geology().Reset();
}

void WindowProjectPanes::ClearLineViews()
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
    w_.NoticePanel()->SetWrappedText(QString::fromLatin1(StatusBarHint));
    w_.StatusPanel(4)->setToolTip({});
}

void WindowProjectPanes::ShowMeshSettings()
{
    w_.MeshConstructor()->ShowSettings();
}

void WindowProjectPanes::ShowKeptDrawings(const QString &projectFile)
{
    LineDocument &doc = w_.Document();
    if (const BackgroundPlacement &b = doc.KeptSections().Background; b.Shown) {
        const bool shown =
            w_.Background().LoadBackgroundImage(QString::fromStdString(b.FileName), b.Option, b.Corners[0],
                                                b.Corners[1], b.Corners[2], b.Corners[3], projectFile);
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

void WindowProjectPanes::StoreDrawings(ProjectKept &kept) const
{
    kept.Background = w_.Background().CurrentBackgroundPlacement();
    w_.Geology().StorePolygons(kept.Polygons);
    w_.Geology().StoreElements(kept.Elements);
}

void WindowProjectPanes::ProjectSaved(const QString &fileName)
{
    w_.setWindowTitle(CaptionFor(fileName));
    w_.NoticePanel()->SetPathText(QStringLiteral("Project saved: "), QDir::toNativeSeparators(fileName));
}

void WindowProjectPanes::ExportByFilter(const QString &chosenName, int filterIndex)
{
    w_.Exports().SaveByFilter(chosenName, filterIndex);
}

} // namespace qelt
