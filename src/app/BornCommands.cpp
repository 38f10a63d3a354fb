// The inversion button's Born run: the engine over the document's line, the model section and
// the inversion settings, the section redrawn after every iteration, and refusals and failures
// reported.
#include "app/BornCommands.h"
#include "app/DataChartPane.h"
#include "app/InversionControls.h"
#include "app/StatusBarProgress.h"
#include "contour/SectionBufferViewer.h"
#include "modelsection/ModelSectionView.h"

#include <QAction>

#include <exception>

namespace qelt
{

BornCommands::BornCommands(const LineCommandContext &context, StatusBarProgress &progress,
                           const DataChartPane &dataChart, InversionControls &controls)
    : context_(context), progress_(progress), dataChart_(dataChart)
{
    pool_.StartBornWorkers();
    controls.RunBornInversion = [this] { RunBornInversion(); };
    QAction *view = controls.ViewIterationsItem;
    view->setEnabled(true);
    connect(view, &QAction::triggered, this, [this] { ShowIterations(); });
    controls.Pseudo2DIterationDone = [this, &controls](int k, const ararofdoubleM &model, double misfit,
                                                       double logMisfit) {
        if (k <= 1) {
            iterations_.clear();
            iterationsByBornForward_ = false;
            iterationsScale_ = controls.Pseudo2D.RunMisfitScale();
        }
        iterations_.push_back({model, misfit, logMisfit});
    };
    // The stored iterations are models of the mesh and data they were run on: another line, a
    // project or a new mesh ends them.
    listener_ = context_.Doc.Subscribe([this](std::uint32_t changes) {
        if ((changes & MeshChanged) && !context_.Doc.InversionRunning()) {
            iterations_.clear();
            iterationsByBornForward_ = false;
            iterationsScale_ = MisfitScale::Log;
        }
    });
}

BornCommands::~BornCommands()
{
    context_.Doc.Unsubscribe(listener_);
}

void BornCommands::ShowIterations()
{
    // The viewer compares iterations: with fewer than two it would show empty panes.
    if (iterations_.size() < 2) {
        context_.Ask.Tell(iterations_.empty()
                              ? QStringLiteral("The last inversion run has no iterations to show.")
                              : QStringLiteral("The last inversion run has one iteration; the model "
                                               "section shows it."));
        return;
    }
    IterationList list;
    for (const born::BornEngine::IterRec &r : iterations_)
        list.First.push_back({r.Model, r.Misfit, r.LogMisfit});
    if (iterationsByBornForward_)
        list.MisfitForward = "Born forward";
    list.Scale = iterationsScale_;
    ModelSectionView &section = context_.Section;
    SectionBufferViewer viewer(context_.DialogParent);
    viewer.SetPrompts(context_.Ask);
    viewer.Main.Palette = section.Palette;
    viewer.Main.XNodes = section.XNodes;
    viewer.Main.ZNodes = section.ZNodes;
    viewer.Main.SurfaceDepths = section.SurfaceDepths;
    viewer.Main.DrapeFactor = section.DrapeFactor;
    viewer.Main.LeftDisplayOffset = section.chart().leftAxis().scale.DisplayOffset;
    viewer.Main.LeftDisplayScale = section.chart().leftAxis().scale.DisplayScale;
    viewer.Iterations = &list;
    // The viewer hides the panes it does not fill; hiding all of them beforehand would leave
    // the filled ones collapsed in their splitters.
    BufferViewMode = 3;
    BufferFirstItem = 0;
    context_.Ask.RunDialog(viewer);
}

void BornCommands::RunBornInversion()
{
    LineDocument &doc = context_.Doc;
    ModelSectionView &section = context_.Section;
    InversionRunHooks hooks;
    hooks.Report = &progress_;
    hooks.ExtraCells = doc.MeshSettings().ExtraCells;
    hooks.Redraw = [this, &doc, &section] {
        // While the run goes on, the line's model array is the one the section shows.
        if (!doc.Line().ModelValues.empty()) {
            context_.Host.RefreshModelSection(true);
        } else {
            section.Redraw();
            section.update();
        }
    };
    hooks.AutoColorRange = [&section] { section.ColorBarMenuClick(4); };
    // User boundaries weaken the smoothing links they cross (only while boundary mode is on).
    hooks.BornBoundaryConstraints = BornBoundaryConstraintsOf(section, doc.BornBoundaryNodes());
    // Which observed curves the data chart shows ("Invert only visible graphs").
    hooks.ShownCurves = dataChart_.ShownCurves();
    hooks.Pool = &pool_;
    // The fit of every iteration: the calculated curves beside the observed ones.
    hooks.IterationDone = [&doc](const IterationFit &) { doc.Changed(ModelChanged); };

    std::vector<born::BornEngine::IterRec> iterations;
    // The run writes the line's calculated data and its settings; the model it makes lives in
    // the section and is announced here.
    InversionRunResult r;
    doc.Edit(Unannounced, [&](LineContents &c) {
        r = RunBornOnSection(c.Line, section, c.Inversion, hooks, &iterations);
    });
    if (r.Refused) {
        context_.Ask.Tell(QString::fromStdString(r.Message));
        return;
    }
    if (!r.Failed) {
        iterations_ = std::move(iterations);
        iterationsByBornForward_ = true;
        iterationsScale_ = r.Scale;
        // The project file keeps the cell width of the last run.
        doc.Edit(ModelChanged, [&r](LineContents &c) { c.KeptSections.CellWidth = r.CellWidth; });
        return;
    }
    progress_.SetGauge(0);
    progress_.SetStatusText("Inversion failed");
    context_.Ask.Tell(QStringLiteral("The Born inversion failed: %1").arg(QString::fromStdString(r.Message)));
}

} // namespace qelt
