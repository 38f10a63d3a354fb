#pragma once
// The inversion's controls: Options > "Program setup" and "Inversion", the inversion toolbar
// button (left click runs or stops, right click chooses the engine), and the pseudo-2D run on the
// document's line, the model section and the status bar. A run is announced as RunChanged.
#include "app/LineCommands.h"
#include "inversion/Pseudo2DInversion.h"

#include <QObject>
#include <QPoint>

#include <array>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace qelt
{

class DataChartPane;
class StatusBarProgress;
class ProgramSetupDialog;

class InversionControls : public QObject
{
    Q_OBJECT
  public:
    // progress: the status bar's gauge and stop request; dataChart: which curves are shown.
    InversionControls(const LineCommandContext &context, StatusBarProgress &progress,
                      const DataChartPane &dataChart);

    // Adds "Program setup" and the "Inversion" submenu to the Options menu, and the program
    // setup and inversion buttons to bar.
    void AddMenuItems(QMenu *options, QToolBar *bar);

    // Toolbar "Program setup" and Options > "Program setup": nothing without soundings.
    void ShowProgramSetup();
    void ShowProgramSetupFromMenu() { ShowProgramSetup(); }
    // Inversion button: right button opens the engine popup; otherwise stop a run in hand or
    // start the ticked engine.
    void InversionButtonPressed(Qt::MouseButton button, const QPoint &globalPos);
    // Ticks, captions and visibility of Options > "Inversion" from the settings.
    void UpdateInversionMenu();
    bool Running() const { return running_; }

    // The Born engine's run; until it is connected, choosing it reports so in the status bar.
    std::function<void()> RunBornInversion;
    // Each kept iteration of a pseudo-2D run (from 1) with the section's model after it and its
    // misfit: "View iterations" shows the last run of either engine.
    // logMisfit: on the lin-log scale the same fit of log data (NoValue otherwise).
    std::function<void(int iteration, const ararofdoubleM &model, double misfit, double logMisfit)>
        Pseudo2DIterationDone;
    Pseudo2DInversion Pseudo2D;

    QToolButton *RunButton = nullptr;
    QMenu *EngineMenu = nullptr;
    QAction *BornInversionItem = nullptr;
    QAction *Pseudo2DInversionItem = nullptr;
    QMenu *InversionMenu = nullptr;
    QAction *ProgramSetupItem = nullptr;
    // "Set boundaries": the window connects it to the boundary tools.
    QAction *SetBoundariesItem = nullptr;
    QAction *ViewIterationsItem = nullptr, *InvertVisibleItem = nullptr, *ReImModeItem = nullptr,
            *InvertPhasesItem = nullptr, *AbsPhaseItem = nullptr, *LinLogItem = nullptr,
            *LinearNormsItem = nullptr, *DfOptimizationItem = nullptr, *LengthStepItem = nullptr,
            *FactorItem = nullptr, *LimitBasedItem = nullptr, *RobustItem = nullptr;
    std::array<QAction *, 5> ResolutionItems{};
    std::array<QAction *, 3> NormItems{}; // "L0", "L1", "L2"
    ProgramSetupDialog *SetupForm = nullptr;

  private:
    void runPseudo2D();
    void setRunning(bool on);
    LineCommandContext context_;
    StatusBarProgress &progress_;
    const DataChartPane &dataChart_;
    bool running_ = false;
};

} // namespace qelt
