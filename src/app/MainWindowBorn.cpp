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

std::string BornRunRefusal(const LineState &line, const ModelSection &section,
                           const InversionSettings &settings)
{
    if (line.Soundings.empty() || line.ActiveChannels.empty() || line.NodesX.size() < 2 ||
        line.NodesZ.size() < 2 || !section.HasModel())
        return "No data or no model section to invert";
    // The engine reads the section's values cell by cell on the line's mesh.
    const ararofdoubleM &v = section.Values[0];
    const bool fits =
        v.size() + 1 == line.NodesX.size() && std::all_of(v.begin(), v.end(), [&line](const arofdoubleM &c) {
            return c.size() + 1 == line.NodesZ.size();
        });
    if (!fits)
        return "The model section does not match the mesh";
    if (!(settings.InversionParamMax > std::max(0.001, settings.InversionParamMin)))
        return "The resistivity limits are not usable";
    return {};
}

double MeshCellWidth(const arofdoubleM &nodesX)
{
    if (nodesX.size() < 2)
        return 0.0;
    arofdoubleM widths(nodesX.size() - 1);
    for (size_t i = 0; i + 1 < nodesX.size(); ++i)
        widths[i] = nodesX[i + 1] - nodesX[i];
    const size_t mid = widths.size() / 2;
    std::nth_element(widths.begin(), widths.begin() + std::ptrdiff_t(mid), widths.end());
    if (widths.size() % 2 == 1)
        return widths[mid];
    const double upper = widths[mid];
    return (*std::max_element(widths.begin(), widths.begin() + std::ptrdiff_t(mid)) + upper) / 2;
}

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
    const std::string refusal = BornRunRefusal(Line, *section_, Inversion);
    if (!refusal.empty()) {
        if (ShowMessage)
            ShowMessage(QString::fromStdString(refusal));
        return;
    }
    // A failure part way leaves the line, the settings and the section as they were.
    const LineState lineBefore = Line;
    const InversionSettings settingsBefore = Inversion;
    const ararofdoubleM valuesBefore = section_->Values[0];

    born::BornEngine engine(Line, Inversion, &Born->Pool);
    engine.JobProgress = progress_;
    engine.CellWidth = MeshCellWidth(Line.NodesX);
    engine.RefreshModelSection = [this] { RefreshModelSection(true); };
    engine.AutoColorRange = [this] { section_->ColorBarMenuClick(4); };
    engine.SectionValues = [this] { return section_->Values[0]; };
    // User boundaries weaken the smoothing links they cross (only while boundary mode is on).
    engine.ApplyBoundaryConstraints = [this](born::BornEngine &e) {
        TTModelSection2d *s = section_;
        BuildBoundaryConstraints(e.Line.NodesX, e.RowCount(),
                                 [s](int c, int r) { return s->NodeDepth(c, r); }, Boundaries->BornBoundaries(),
                                 e.BornSmoothingLinks);
    };
    // Which observed curves the data chart shows ("Invert only visible graphs").
    if (ObservedCurves)
        for (const auto &series : ObservedCurves->Series)
            engine.ChannelCurveShown.push_back(series->active);
    std::string failure;
    try {
        born::RunBornInversion(engine);
    } catch (const std::exception &e) {
        failure = e.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure.empty()) {
        Born->Iterations = std::move(engine.Iterations);
        // The project file keeps the cell width of the last run.
        KeptSections.CellWidth = engine.CellWidth;
        return;
    }
    Line = lineBefore;
    Inversion = settingsBefore;
    section_->Values[0] = valuesBefore;
    section_->Redraw();
    section_->update();
    progress_->SetGauge(0);
    progress_->SetStatusText("Inversion failed");
    if (ShowMessage)
        ShowMessage(QStringLiteral("The Born inversion failed: %1").arg(QString::fromStdString(failure)));
}

} // namespace qelt
