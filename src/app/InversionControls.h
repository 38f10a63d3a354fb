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
class TSetupForm;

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
    void SpeedButton4Click();
    void Programsetup1Click() { SpeedButton4Click(); }
    // Inversion button: right button opens the engine popup; otherwise stop a run in hand or
    // start the ticked engine.
    void abcToolbarButton1MouseDown(Qt::MouseButton button, const QPoint &globalPos);
    // Ticks, captions and visibility of Options > "Inversion" from the settings.
    void Inverseprocedure1Click();
    bool Running() const { return running_; }

    // The Born engine's run; until it is connected, choosing it reports so in the status bar.
    std::function<void()> RunBornInversion;
    // Each kept iteration of a pseudo-2D run (from 1) with the section's model after it and its
    // misfit: "View iterations" shows the last run of either engine.
    std::function<void(int iteration, const ararofdoubleM &model, double misfit)> Pseudo2DIterationDone;
    Pseudo2DInversion Pseudo2D;

    QToolButton *abcToolbarButton1 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Borninversion1 = nullptr;
    QAction *Pseudo2Dinversion1 = nullptr;
    QMenu *Inverseprocedure1 = nullptr;
    QAction *Programsetup1 = nullptr;
    // "Set boundaries": the window connects it to the boundary tools.
    QAction *Setboundaries1 = nullptr;
    QAction *Viewiterations1 = nullptr, *Invertvisible1 = nullptr, *Reimmode1 = nullptr,
            *Invertphases1 = nullptr, *Absphase1 = nullptr, *LinLog1 = nullptr, *Linearnorms1 = nullptr,
            *DFoptimization1 = nullptr, *Lengthstep1 = nullptr, *Factor1 = nullptr, *Limbasedinv1 = nullptr,
            *Robust1 = nullptr;
    std::array<QAction *, 5> ResolutionItems{};
    std::array<QAction *, 3> NormItems{}; // "L0", "L1", "L2"
    TSetupForm *SetupForm = nullptr;

  private:
    void runPseudo2D();
    void setRunning(bool on);
    LineCommandContext context_;
    StatusBarProgress &progress_;
    const DataChartPane &dataChart_;
    bool running_ = false;
};

} // namespace qelt
