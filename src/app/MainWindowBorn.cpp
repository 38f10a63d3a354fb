// The inversion button's Born run: the engine over the window's line, section and settings,
// the section redrawn after every iteration, and refusals and failures reported.
#include "app/MainWindowBorn.h"
#include "app/BoundaryTools.h"
#include "app/CurveSet.h"
#include "app/InversionControls.h"
#include "app/MainWindow.h"
#include "app/StatusBarProgress.h"
#include "contour/SectionBufferViewer.h"
#include "inversion/UserBoundaries.h"
#include "modelsection/ModelSectionView.h"

#include <QAction>

#include <algorithm>
#include <exception>

namespace qelt
{

void TForm1::ConnectBornInversion()
{
    Born = std::make_shared<BornInversionState>();
    Born->Pool.StartBornWorkers();
    inversionControls_->RunBornInversion = [this] { RunBornInversion(); };
    QAction *view = inversionControls_->Viewiterations1;
    view->setEnabled(true);
    connect(view, &QAction::triggered, this, [this] { Viewiterations1Click(); });
}

void TForm1::Viewiterations1Click()
{
    IterationList list;
    for (const born::BornEngine::IterRec &r : Born->Iterations)
        list.First.push_back({r.Model, r.Value});
    Tbufffrm viewer(this);
    viewer.Main.Palette = section_->Palette;
    viewer.Main.XNodes = section_->XNodes;
    viewer.Main.ZNodes = section_->ZNodes;
    viewer.Main.SurfaceDepths = section_->SurfaceDepths;
    viewer.Main.DrapeFactor = section_->DrapeFactor;
    viewer.Main.LeftDisplayOffset = section_->chart().leftAxis().scale.DisplayOffset;
    viewer.Main.LeftDisplayScale = section_->chart().leftAxis().scale.DisplayScale;
    viewer.Iterations = &list;
    // The viewer hides the panes it does not fill; hiding all of them beforehand would leave
    // the filled ones collapsed in their splitters.
    BufferViewMode = 3;
    BufferFirstItem = 0;
    viewer.exec();
}

void TForm1::RunBornInversion()
{
    InversionRunHooks hooks;
    hooks.Report = progress_;
    hooks.ExtraCells = doc_.MeshSettings.ExtraCells;
    hooks.Redraw = [this] {
        // While the run goes on, the line's model array is the one the section shows.
        if (!doc_.Line.ModelValues.empty()) {
            RefreshModelSection(true);
        } else {
            section_->Redraw();
            section_->update();
        }
    };
    hooks.AutoColorRange = [this] { section_->ColorBarMenuClick(4); };
    // User boundaries weaken the smoothing links they cross (only while boundary mode is on).
    hooks.BornBoundaryConstraints = [this](born::BornEngine &e) {
        TTModelSection2d *s = section_;
        BuildBoundaryConstraints(
            e.Line.NodesX, e.RowCount(), [s](int c, int r) { return s->NodeDepth(c, r); },
            Boundaries->BornBoundaries(), e.BornSmoothingLinks);
    };
    // Which observed curves the data chart shows ("Invert only visible graphs").
    if (ObservedCurves)
        for (const auto &series : ObservedCurves->Series)
            hooks.ShownCurves.push_back(series->active);
    hooks.Pool = &Born->Pool;
    // The fit of every iteration: the calculated curves beside the observed ones.
    hooks.IterationDone = [this](int, double, double) { PlotCalculatedData(); };

    std::vector<born::BornEngine::IterRec> iterations;
    const InversionRunResult r = RunBornOnSection(doc_.Line, *section_, doc_.Inversion, hooks, &iterations);
    if (r.Refused) {
        Ask().Tell(QString::fromStdString(r.Message));
        return;
    }
    if (!r.Failed) {
        Born->Iterations = std::move(iterations);
        // The project file keeps the cell width of the last run.
        doc_.KeptSections.CellWidth = r.CellWidth;
        PlotCalculatedData();
        return;
    }
    progress_->SetGauge(0);
    progress_->SetStatusText("Inversion failed");
    Ask().Tell(QStringLiteral("The Born inversion failed: %1").arg(QString::fromStdString(r.Message)));
}

} // namespace qelt
