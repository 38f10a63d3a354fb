/*
 * Builds the Options menu's program setup and Inversion entries and the toolbar's run button, and
 * runs the pseudo-2D inversion. The menu handlers write straight into the document's editable
 * inversion settings. Each menu resets its checks and texts from those settings when it is about
 * to show, so what it shows comes from the stored values. A left press on the run button starts a
 * run through setRunning(true), which disables the section and tells the document. A press while
 * running asks the status bar progress to stop, and a right press opens the engine popup.
 */
#include "app/InversionControls.h"

#include "app/DataChartPane.h"
#include "app/MainMenuHelp.h"
#include "app/ProgramSetupDialog.h"
#include "app/StatusBarProgress.h"
#include "core/LineData.h"
#include "linefiles/InversionRun.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"
#include "platform/ValueDialogs.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace qelt
{

namespace
{

// Passes every mouse button that goes down to the controls (the right one opens the popup).
class InversionButton : public QToolButton
{
  public:
    // Gets the button and the global position of each press; while it is unset, presses do
    // nothing.
    std::function<void(Qt::MouseButton, const QPoint &)> MouseDown;

  protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        if (MouseDown)
            MouseDown(e->button(), e->globalPosition().toPoint());
        // The base press handling is skipped, so the button's own click handling does not run.
        e->accept();
    }
};

QAction *checkItem(QMenu *menu, const QString &text, std::function<void()> handler)
{
    QAction *a = menu->addAction(text);
    a->setCheckable(true);
    // The handler ignores the new check state: each handler sets or toggles the setting itself,
    // and the menu's aboutToShow sets the check again.
    QObject::connect(a, &QAction::triggered, menu, [handler](bool) { handler(); });
    return a;
}

// A switch that keeps the main menu open when clicked; its hint is shown on a right click.
QAction *switchItem(QMenu *menu, const QString &text, const QString &hint, std::function<void()> handler)
{
    QAction *a = checkItem(menu, text, std::move(handler));
    a->setData(MenuSwitchTag);
    a->setStatusTip(hint);
    return a;
}

} // namespace

InversionControls::InversionControls(const LineCommandContext &context, StatusBarProgress &progress,
                                     const DataChartPane &dataChart)
    : QObject(context.DialogParent), context_(context), progress_(progress), dataChart_(dataChart)
{
    // The dialog edits the same settings object that the menu handlers write into.
    SetupForm = new ProgramSetupDialog(context_.Doc.InversionForEditors(), context_.DialogParent);
    SetupForm->SetPrompts(context_.Ask);
}

void InversionControls::AddMenuItems(QMenu *options, QToolBar *bar)
{
    // Each handler below captures this reference and writes into the object it refers to.
    InversionSettings &s = context_.Doc.InversionForEditors();
    ProgramSetupItem =
        options->addAction(QStringLiteral("Program setup"), this, [this] { ShowProgramSetupFromMenu(); });

    InversionMenu = options->addMenu(QStringLiteral("Inversion"));
    QMenu *m = InversionMenu;
    SetBoundariesItem = m->addAction(QStringLiteral("Set boundaries"));
    ViewIterationsItem = m->addAction(QStringLiteral("View iterations"));
    ViewIterationsItem->setEnabled(false); // BornCommands enables it and connects the iteration viewer
    m->addSeparator();

    QMenu *resolution = m->addMenu(QStringLiteral("Resolution"));
    const char *res[] = {"x 1", "x 2", "x 4", "x 8", "x 16"};
    // The item's index becomes ResolutionIndex: "x 4" stores 2.
    for (int i = 0; i < 5; ++i)
        ResolutionItems[i] =
            checkItem(resolution, QString::fromLatin1(res[i]), [&s, i] { s.ResolutionIndex = i; });
    // The checks are rebuilt every time the menu opens, so they match the settings however those
    // were changed.
    connect(resolution, &QMenu::aboutToShow, this, [this, &s] {
        for (int i = 0; i < 5; ++i)
            ResolutionItems[i]->setChecked(s.ResolutionIndex == i);
    });

    QMenu *smoothness = m->addMenu(QStringLiteral("Smoothness"));
    QMenu *norm = smoothness->addMenu(QStringLiteral("Norm"));
    // The menu order differs from the stored codes: L0 is 2, L1 is 0, L2 is 1, and the checks
    // below use the same mapping.
    NormItems[0] = checkItem(norm, QStringLiteral("L0"), [&s] { s.SmoothnessNorm = 2; });
    NormItems[1] = checkItem(norm, QStringLiteral("L1"), [&s] { s.SmoothnessNorm = 0; });
    NormItems[2] = checkItem(norm, QStringLiteral("L2"), [&s] { s.SmoothnessNorm = 1; });
    connect(norm, &QMenu::aboutToShow, this, [this, &s] {
        NormItems[0]->setChecked(s.SmoothnessNorm == 2);
        NormItems[1]->setChecked(s.SmoothnessNorm == 0);
        NormItems[2]->setChecked(s.SmoothnessNorm == 1);
    });
    RobustItem = checkItem(smoothness, QStringLiteral("Robust"), [this, &s] {
        // The setting toggles first. Turning it off asks nothing, while turning it on asks for the
        // threshold, starting from the current value. Cancelling leaves it on with the old
        // threshold.
        s.RobustWeighting = !s.RobustWeighting;
        if (!s.RobustWeighting)
            return;
        if (const auto answer =
                context_.Ask.Text(QStringLiteral("Set threshold"), QStringLiteral("0.001-0.1"),
                                  QString::fromStdString(FloatToTextAuto(1, 1, s.RobustThreshold))))
            StoreRobustThreshold(s, answer->toStdString());
    });
    connect(smoothness, &QMenu::aboutToShow, this, [this, &s] {
        RobustItem->setChecked(s.RobustWeighting);
        // The item's text shows the current threshold each time the menu opens.
        RobustItem->setText(QStringLiteral("Robust ") +
                            QString::fromStdString(FloatToTextAuto(0, 1, s.RobustThreshold)));
    });
    m->addSeparator();

    QMenu *optimization = m->addMenu(QStringLiteral("Optimization"));
    optimization->menuAction()->setStatusTip(
        QStringLiteral("Set of options influent to speed of |calculations, stability and convergence."));
    DfOptimizationItem = switchItem(optimization, QStringLiteral("DF optimization"),
                                    QStringLiteral("Search the damping factor in every iteration"),
                                    [&s] { s.DampingOptimization = !s.DampingOptimization; });
    LengthStepItem =
        checkItem(optimization, QStringLiteral("Length-step"), [&s] { s.LengthStep = !s.LengthStep; });
    // The prompt gets SmoothingDecay with the bounds 1 and 3; the item's text is updated when the
    // Optimization menu opens.
    FactorItem = optimization->addAction(QStringLiteral("Factor"), this, [this, &s] {
        context_.Ask.Number(QStringLiteral("Factor"), QStringLiteral("1..3"),
                            QStringLiteral("How fast smoothing factor will fall with iterations"), 1,
                            s.SmoothingDecay, 1.0, 3.0);
    });
    LimitBasedItem =
        switchItem(optimization, QStringLiteral("Lim based inv "),
                   QStringLiteral("Born inversion: parameters bounded by the minimum and maximum "
                                  "of the program setup"),
                   [&s] { s.LimBasedInversion = !s.LimBasedInversion; });
    connect(optimization, &QMenu::aboutToShow, this, [this, &s] {
        FactorItem->setText(QStringLiteral("Factor ") +
                            QString::fromStdString(FloatToTextAuto(0, 1, s.SmoothingDecay)));
        LengthStepItem->setChecked(s.LengthStep);
    });
    m->addSeparator();

    InvertVisibleItem =
        switchItem(m, QStringLiteral("Invert only visible graphs"),
                   QStringLiteral("Select the data channels by the curves shown on the data chart"),
                   [&s] { s.InvertVisible = !s.InvertVisible; });
    ReImModeItem = switchItem(
        m, QStringLiteral("Re/im mode"),
        QStringLiteral("Born inversion: real and imaginary parts instead of amplitudes and phases"), [&s] {
            // Switching the mode in either direction also turns phase inversion on. When damping
            // optimization is off, it turns automatic initial smoothing on as well.
            s.ReImMode =
                s.ReImMode == ReImMode::RealImaginary ? ReImMode::AmplitudePhase : ReImMode::RealImaginary;
            s.InvertPhases = true;
            if (!s.DampingOptimization)
                s.AutoInitialSmoothing = true;
        });
    InvertPhasesItem =
        switchItem(m, QStringLiteral("Invert phases"), QStringLiteral("Born inversion: the phases take part"),
                   [&s] { s.InvertPhases = !s.InvertPhases; });
    AbsPhaseItem = switchItem(m, QStringLiteral("Abs(phase)"),
                              QStringLiteral("Born inversion: absolute values of the phases"),
                              [&s] { s.AbsPhase = !s.AbsPhase; });
    LinLogItem = m->addAction(QStringLiteral("LinLog barrier"), this, [this, &s] {
        // Cancelling keeps the barrier as it is (the text shown may be rounded); an answer the
        // line's runs cannot use is refused with its range.
        const QString current = QString::fromStdString(FloatToTextAuto(1, 1, s.LinLogBarrier));
        const std::optional<QString> answer =
            context_.Ask.Text(QStringLiteral("LinLog barrier"), QString(), current);
        if (!answer)
            return;
        if (const std::string why = StoreLinLogBarrier(s, answer->toStdString(), context_.Doc.Line());
            !why.empty())
            context_.Ask.Tell(MessageKind::Warning, QStringLiteral("LinLog barrier"),
                              QString::fromStdString(why));
    });
    LinearNormsItem =
        switchItem(m, QStringLiteral("Linear norms"),
                   QStringLiteral("Born inversion, Re/im mode: data fitted without transform"), [&s] {
                       s.LinearNorms = !s.LinearNorms;
                       // As with the mode switch, turning off damping optimization leaves the
                       // initial smoothing to be found automatically.
                       if (!s.DampingOptimization)
                           s.AutoInitialSmoothing = true;
                   });
    // Which items are shown depends on the line's domain and mode, so the whole menu is rebuilt on
    // each opening.
    connect(m, &QMenu::aboutToShow, this, [this] { UpdateInversionMenu(); });

    // The inversion button and its engine popup.
    EngineMenu = new QMenu(context_.DialogParent);
    BornInversionItem =
        checkItem(EngineMenu, QStringLiteral("Born inversion"), [&s] { s.PseudoInversionEngine = false; });
    Pseudo2DInversionItem = checkItem(EngineMenu, QStringLiteral("Pseudo2D inversion "),
                                      [&s] { s.PseudoInversionEngine = true; });
    connect(EngineMenu, &QMenu::aboutToShow, this, [this, &s] {
        BornInversionItem->setChecked(!s.PseudoInversionEngine);
        Pseudo2DInversionItem->setChecked(s.PseudoInversionEngine);
    });
    auto *button = new InversionButton;
    button->setObjectName(QStringLiteral("RunButton"));
    button->setToolTip(QStringLiteral("Inversion (right click: choose the engine)"));
    // Every button goes to InversionButtonPressed, which tells the right button apart from the
    // others.
    button->MouseDown = [this](Qt::MouseButton b, const QPoint &p) { InversionButtonPressed(b, p); };
    // The right button opens the engine choice: the window's toolbar menu (which hides toolbars,
    // this one with the run button among them) must not open on top of it.
    button->setContextMenuPolicy(Qt::PreventContextMenu);
    RunButton = button;
    // RunButton must be assigned before this call, which sets its icon, enables the section and
    // tells the document that no run is going on.
    setRunning(false);
    // The toolbar entry calls ShowProgramSetup, which does nothing on a line without soundings.
    bar->addAction(bar->style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                   QStringLiteral("Program setup"), this, [this] { ShowProgramSetup(); });
    bar->addWidget(button);
}

void InversionControls::UpdateInversionMenu()
{
    const InversionSettings &s = context_.Doc.Inversion();
    // fd is true for a frequency-domain line.
    const bool fd = !context_.Doc.Line().TimeDomain;
    // Phase inversion shows only in frequency domain with amplitudes and phases, the LinLog
    // barrier only in time domain, and linear norms only in frequency domain with real and
    // imaginary parts.
    InvertPhasesItem->setVisible(fd && s.ReImMode == ReImMode::AmplitudePhase);
    AbsPhaseItem->setVisible(fd);
    ReImModeItem->setVisible(fd);
    LinLogItem->setVisible(!fd);
    LinearNormsItem->setVisible(fd && s.ReImMode == ReImMode::RealImaginary);
    LinLogItem->setText(QStringLiteral("LinLog barrier ") +
                        QString::fromStdString(FloatToTextAuto(1, 1, s.LinLogBarrier)));
    AbsPhaseItem->setChecked(s.AbsPhase);
    // One item serves both modes, and its label follows the mode.
    AbsPhaseItem->setText(s.ReImMode == ReImMode::RealImaginary ? QStringLiteral("Abs(re/im)")
                                                                : QStringLiteral("Abs(phase)"));
    DfOptimizationItem->setChecked(s.DampingOptimization);
    LimitBasedItem->setChecked(s.LimBasedInversion);
    ReImModeItem->setChecked(s.ReImMode == ReImMode::RealImaginary);
    InvertVisibleItem->setChecked(s.InvertVisible);
    InvertPhasesItem->setChecked(s.InvertPhases);
    LinearNormsItem->setChecked(s.LinearNorms);
}

void InversionControls::ShowProgramSetup()
{
    // A line without soundings gets no setup dialog.
    if (context_.Doc.Line().Soundings.empty())
        return;
    // Loaded just before showing, so the dialog starts from the current settings.
    SetupForm->LoadSettings();
    context_.Ask.RunDialog(*SetupForm);
}

void InversionControls::setRunning(bool on)
{
    running_ = on;
    RunButton->setIcon(RunButton->style()->standardIcon(on ? QStyle::SP_MediaStop
                                                           : QStyle::SP_MediaPlay)); // image 1 / image 0
    // Nothing may replace the data, the mesh or the model while a run reads them: the window
    // locks its commands on the notice.
    context_.Section.setEnabled(!on);
    // The document is told of the change in both directions, at the start and at the end of a run.
    context_.Doc.SetInversionRunning(on);
}

void InversionControls::InversionButtonPressed(Qt::MouseButton button, const QPoint &globalPos)
{
    // Without soundings every press is ignored, the right one included.
    if (context_.Doc.Line().Soundings.empty())
        return;
    if (button == Qt::RightButton) {
        EngineMenu->popup(globalPos);
        return;
    }
    if (running_) {
        // While a run is going on, a non-right press only asks for a stop; the run in progress
        // returns to this function on its own.
        progress_.RequestStop();
        return;
    }
    setRunning(true);
    // Clears any earlier stop request so that it does not end the new run at once.
    progress_.ClearStop();
    // Lets the stop icon and the disabled section repaint before the run takes over.
    QApplication::processEvents();
    if (!context_.Doc.Inversion().PseudoInversionEngine) {
        // RunBornInversion is set from outside these controls; when it is unset, the status bar
        // says Born inversion is not available.
        if (RunBornInversion)
            RunBornInversion();
        else
            progress_.SetStatusText("Born inversion is not available in this build");
    } else {
        runPseudo2D();
    }
    // Reached once the run returns: the stop request is cleared and the button and section are
    // restored.
    progress_.ClearStop();
    setRunning(false);
}

void InversionControls::runPseudo2D()
{
    ModelSectionView &section = context_.Section;
    LineDocument &doc = context_.Doc;
    InversionRunHooks hooks;
    hooks.Report = &progress_;
    hooks.Redraw = [&section] {
        section.Redraw();
        section.update();
    };
    // Which observed curves the data chart shows ("Invert only visible graphs").
    hooks.ShownCurves = dataChart_.ShownCurves();
    // The boundary nodes from "Set boundaries" go to the run.
    hooks.Boundaries = doc.BoundaryNodes();
    // The fit of every iteration: the calculated curves beside the observed ones.
    hooks.IterationDone = [this, &doc, &section](const IterationFit &fit) {
        // The callback is optional and gets the iteration number, the section's first values array
        // and both misfits.
        if (Pseudo2DIterationDone)
            Pseudo2DIterationDone(fit.Iteration, section.Values[0], fit.Misfit, fit.LogMisfit);
        // Announced after every iteration, so the views follow the model while the run goes on.
        doc.Changed(ModelChanged);
    };
    // The run writes the line's calculated data and its settings; the model it makes lives in
    // the section and is announced here.
    InversionRunResult r;
    // The edit itself announces nothing: the model change is announced below only after a run that
    // was not refused and did not fail.
    doc.Edit(Unannounced, [&](LineContents &c) {
        r = RunPseudo2DOnSection(c.Line, section, c.Inversion, Pseudo2D, hooks);
    });
    if (!r.Refused && !r.Failed)
        doc.Changed(ModelChanged);
    // A refusal's message is shown as it stands, while a failure's message is shown with a prefix.
    if (r.Refused)
        context_.Ask.Tell(QString::fromStdString(r.Message));
    else if (r.Failed)
        context_.Ask.Tell(
            QStringLiteral("The pseudo-2D inversion failed: %1").arg(QString::fromStdString(r.Message)));
}

} // namespace qelt
