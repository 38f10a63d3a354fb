// The main window used as an interpreter uses it: the example opened through the open
// command, the data chart and the model section lined up, the menu switches, and the
// pseudo-2D inversion run from the inversion button.
#include "app/BornCommands.h"
#include "app/BoundaryTools.h"
#include "app/CurveSet.h"
#include "app/DataChart.h"
#include "app/InversionControls.h"
#include "app/MainMenuHelp.h"
#include "app/MainSectionHost.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/StatusBarProgress.h"
#include "common/MainWindowFixture.h"
#include "common/RunOutcome.h"
#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "core/MisfitText.h"
#include "modelsection/ModelSectionView.h"
#include "modelsection/ModelSetupDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

using namespace qelt;

namespace
{

struct MainWindowUse : MainWindowFixture {
    InversionControls *controls = nullptr;

    void SetUp() override
    {
        OpenWindow({1100, 800});
        controls = form->Inversions();
        ASSERT_NE(controls, nullptr);
    }

    // Opens a file through the open command and answers the mesh constructor with "Apply".
    void open(const QString &path) { OpenApplyingMesh(*form, path); }
    void openExample()
    {
        open(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
        ASSERT_TRUE(messages.empty());
    }

    // A run from the inversion button; with stopAtOnce a second click arrives while it breathes.
    void run(int iterations, bool stopAtOnce = false)
    {
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Inversion.PseudoInversionEngine = true;
            contents.Inversion.IterationsNumber = iterations;
        });
        if (stopAtOnce)
            QTimer::singleShot(0, form.get(),
                               [this] { controls->InversionButtonPressed(Qt::LeftButton, {}); });
        controls->InversionButtonPressed(Qt::LeftButton, {});
        ASSERT_FALSE(controls->Running());
    }

    // RMS of the transformed residuals of the data used by the last run (weights left out, as
    // the run re-weights them).
    double misfit() const
    {
        const Pseudo2DInversion &p = controls->Pseudo2D;
        double sum = 0;
        for (const DataPointRecord &d : p.Pseudo2DData)
            sum += (d.Observed - d.Computed) * (d.Observed - d.Computed);
        return p.Pseudo2DData.empty() ? 0.0 : std::sqrt(sum / double(p.Pseudo2DData.size()));
    }
};

} // namespace

TEST_F(MainWindowUse, Pseudo2DInversionFitsTheExample)
{
    openExample();
    ModelSectionView &m = *form->SectionView();
    const ararofdoubleM start = m.Values[0];

    run(3, true); // stopped after the start model's forward pass: its misfit
    const double before = misfit();
    ASSERT_GT(controls->Pseudo2D.Pseudo2DDataCount, 500);
    ASSERT_GT(before, 0.0);

    run(3);
    EXPECT_TRUE(messages.empty());
    // Complete, or stopped at its iteration limit while the misfit was still falling.
    const QString outcome = form->Progress()->textPanel()->text();
    EXPECT_TRUE(outcome.startsWith("Inversion complete, RMS misfit of log data ") ||
                test::SaysStoppedAtItsLimitStillFalling(outcome.toStdString()))
        << outcome.toStdString();
    const double after = misfit();
    EXPECT_LT(after, 0.5 * before) << "before " << before << ", after " << after;
    std::printf("misfit %g -> %g\n", before, after);

    // The 10 ohm-m layer of the example pulls the model down under every sounding.
    double lowest = 1e30, change = 0;
    for (std::size_t c = 0; c < start.size(); ++c)
        for (std::size_t k = 0; k < start[c].size(); ++k) {
            change = std::max(change, std::fabs(std::log(m.Values[0][c][k] / start[c][k])));
            lowest = std::min(lowest, m.Values[0][c][k]);
        }
    EXPECT_GT(change, 0.1);
    EXPECT_LT(lowest, 60.0);

    // "View iterations" shows this run's kept iterations, titled with their misfit in words.
    const auto &kept = form->Born().Iterations();
    ASSERT_EQ(int(kept.size()), controls->Pseudo2D.KeptIteration);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_EQ(kept.back().Model, m.Values[0]);
    EXPECT_EQ(kept.back().Misfit, controls->Pseudo2D.FinalMisfit);
    int shown = 0;
    QString title;
    prompts.onDialog = [&](QDialog &d) {
        auto &viewer = dynamic_cast<SectionBufferViewer &>(d);
        viewer.show();
        QApplication::processEvents();
        for (PseudoSection2d *p : viewer.Panes())
            shown += p->model().VertexCount > 1 && p->isVisible() ? 1 : 0;
        title = viewer.Panes()[0]->chart().title.text;
        return int(QDialog::Rejected);
    };
    controls->ViewIterationsItem->trigger();
    prompts.onDialog = nullptr;
    EXPECT_EQ(shown, int(std::min<std::size_t>(kept.size(), 4)));
    EXPECT_EQ(title, "Resistivity contour-section, iter = 1, RMS misfit of log data " +
                         QString::fromStdString(MisfitNumber(kept.front().Misfit)));
}

TEST_F(MainWindowUse, InvertOnlyVisibleGraphsReadsTheDataChart)
{
    openExample();
    multigraph &observed = form->DataChart().ObservedCurves();
    ASSERT_EQ(observed.Series.size(), 14u);
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.InvertVisible = true; });
    // Every curve shown: every channel is inverted.
    run(3, true);
    EXPECT_EQ(controls->Pseudo2D.Pseudo2DDataCount, 40 * 14);
    // Curve 5 hidden: its channel is left out for all 40 soundings.
    observed.Series[5]->active = false;
    run(3, true);
    EXPECT_EQ(controls->Pseudo2D.Pseudo2DDataCount, 40 * 13);
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.InvertVisible = false; });
    run(3, true);
    EXPECT_EQ(controls->Pseudo2D.Pseudo2DDataCount, 40 * 14);
}

TEST_F(MainWindowUse, BoundariesDrawnWithTheMouseReachTheRun)
{
    openExample();
    BoundaryTools &tools = form->Boundaries();
    MainSectionHost &host = form->SectionHost();
    tools.ToggleBoundaryMode();
    tools.AddOrFinishBoundary();
    host.AddBoundaryPoint(400, 0);
    host.AddBoundaryPoint(420, 150);
    tools.AddOrFinishBoundary();
    const BoundaryList drawn{{{400, 0}, {420, 150}}};

    run(3, true);
    EXPECT_EQ(controls->Pseudo2D.UserBoundaries, drawn);
    // Deleted from the tool window: the next run has none.
    tools.DeleteBoundaries();
    run(3, true);
    EXPECT_TRUE(controls->Pseudo2D.UserBoundaries.empty());
}

TEST_F(MainWindowUse, MenuSwitchesStayOpenAndCarryHints)
{
    const QAction *switches[] = {
        controls->DfOptimizationItem, controls->LimitBasedItem,     controls->InvertVisibleItem,
        controls->ReImModeItem,       controls->InvertPhasesItem,   controls->AbsPhaseItem,
        controls->LinearNormsItem,    form->DataChart().CurvesItem, form->DataChart().PseudoSectionItem};
    for (const QAction *a : switches) {
        EXPECT_EQ(a->data().toInt(), MenuSwitchTag) << a->text().toStdString();
        EXPECT_FALSE(a->statusTip().isEmpty()) << a->text().toStdString();
    }
    for (const QAction *a : {controls->LengthStepItem, controls->FactorItem, controls->LinLogItem})
        EXPECT_NE(a->data().toInt(), MenuSwitchTag) << a->text().toStdString();

    // In the real menu: a click on a switch toggles it and the menu stays; a right click on
    // "Optimization" shows its hint as one line in the "Help info" window.
    openExample();
    QMenu &menu = *controls->InversionMenu;
    menu.popup(form->mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    auto send = [&menu](QEvent::Type type, QAction *item, Qt::MouseButton button) {
        const QPoint p = menu.actionGeometry(item).center();
        QMouseEvent e(type, p, menu.mapToGlobal(p), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(&menu, &e);
    };
    send(QEvent::MouseButtonPress, controls->InvertVisibleItem, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, controls->InvertVisibleItem, Qt::LeftButton);
    EXPECT_TRUE(form->Document().Inversion().InvertVisible);
    EXPECT_TRUE(menu.isVisible());
    QAction *optimization = nullptr;
    for (QAction *a : menu.actions())
        if (a->text() == "Optimization")
            optimization = a;
    ASSERT_NE(optimization, nullptr);
    send(QEvent::MouseButtonRelease, optimization, Qt::RightButton);
    EXPECT_EQ(form->MenuHelp().HelpInfoText()->toPlainText(),
              "Set of options influent to speed of calculations, stability and convergence.");
    menu.close();
}

TEST_F(MainWindowUse, OptimizationHintIsOneLineInTheStatusBar)
{
    // Options > Inversion > "Optimization" highlighted as a user reaches it from the menu bar:
    // the status bar shows its hint as one line, a single blank between "of" and "calculations".
    QMenu *inversion = controls->InversionMenu;
    QAction *options = nullptr;
    for (QAction *a : form->menuBar()->actions())
        if (a->menu() && a->menu()->actions().contains(inversion->menuAction()))
            options = a;
    ASSERT_NE(options, nullptr);
    QAction *optimization = nullptr;
    for (QAction *a : inversion->actions())
        if (a->text() == "Optimization")
            optimization = a;
    ASSERT_NE(optimization, nullptr);

    openExample(); // Options is enabled with a line open
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->menuBar()->setActiveAction(options);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(options->menu()));
    options->menu()->setActiveAction(inversion->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inversion));
    inversion->setActiveAction(optimization);
    EXPECT_EQ(form->statusBar()->currentMessage().toStdString(),
              "Set of options influent to speed of calculations, stability and convergence.");
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

TEST_F(MainWindowUse, ModelSetupLinesTheDataChartUp)
{
    openExample();
    ModelSectionView &section = *form->SectionView();
    ModelSetupDialog setup(form.get());
    setup.LoadFromSection(section);
    setup.MarginLeft->setValue(90);
    setup.MarginRight->setValue(95);
    setup.ApplyClick();
    const Chart &data = form->DataChartView()->chart();
    EXPECT_EQ(data.marginLeft, 90);
    EXPECT_EQ(data.marginRight, 95);
    EXPECT_EQ(data.leftAxis().LabelsSize, section.chart().leftAxis().LabelsSize);
    // Both plots start and end at the same pixel columns.
    form->grab();
    EXPECT_EQ(data.chartRect().left(), section.chart().chartRect().left());
    EXPECT_EQ(data.chartRect().right(), section.chart().chartRect().right());
}

// The example inverted, with the data as a pseudo-section above the model: the main window's
// picture (written to $QELT_FIGURE_DIR/app-main-window.png when the variable is set).
TEST_F(MainWindowUse, FigureOfTheInvertedExample)
{
    openExample();
    form->DataChart().ShowPseudoSection();
    run(4);
    ASSERT_TRUE(messages.empty());
    // The colour bar's "Automatic": the range of the inverted model.
    ModelSectionView &section = *form->SectionView();
    section.ColorBarMenuClick(4);
    EXPECT_LT(section.ColorMin, 30.0);
    EXPECT_GT(section.ColorMin, 5.0);
    EXPECT_LT(section.ColorMax, 1000.0);
    QApplication::processEvents();
    const QImage img = form->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(SaveTestFigure(img, QStringLiteral("app-main-window.png")));
}

// The fit after a pseudo-2D run on the example, the data as curves: observed and calculated told
// apart under a title naming both, and the misfit in words on the status bar (the main window's
// picture, written to $QELT_FIGURE_DIR/app-fit-after-pseudo2d.png when the variable is set).
TEST_F(MainWindowUse, FigureOfTheFitAfterAPseudo2DRun)
{
    openExample();
    run(5);
    ASSERT_TRUE(messages.empty());
    const QString status = form->Progress()->textPanel()->text();
    EXPECT_TRUE(status.contains("RMS misfit of log data")) << status.toStdString();
    const QString title = form->DataChartView()->chart().title.text;
    EXPECT_TRUE(title.startsWith("Observed (points) and calculated (dashed)")) << title.toStdString();
    QApplication::processEvents();
    const QImage img = form->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(SaveTestFigure(img, QStringLiteral("app-fit-after-pseudo2d.png")));
}

// Pixels of strong colour in a picture (the contoured bands and the colour bar; axes, labels
// and data marks are black, grey or white).
int ColouredPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 80;
        }
    return n;
}

TEST_F(MainWindowUse, PseudoSectionOfTooFewDataShowsNothingOfTheLineBefore)
{
    openExample();
    form->DataChart().ShowPseudoSection();
    EXPECT_GT(ColouredPixels(form->DataChartView()->grab().toImage()), 10000);
    // Phases at one sounding only: three vertices on one vertical, no triangle. Neither the
    // example's picture (stretched to nothing or over the plot) nor its colour bar may stay.
    open(QStringLiteral(QELT_TEST_DATA_DIR "/fd_vmd.t2d"));
    form->DataChart().ShowPhase();
    EXPECT_EQ(form->DataChartView()->model().TriangleCount, 0);
    EXPECT_EQ(ColouredPixels(form->DataChartView()->grab().toImage()), 0);
    // The amplitudes of both soundings make a picture again.
    form->DataChart().ShowAmplitude();
    EXPECT_GT(ColouredPixels(form->DataChartView()->grab().toImage()), 10000);
}

TEST_F(MainWindowUse, RefusedFileKeepsTheQuantityShown)
{
    openExample();
    form->DataChart().ShowPhase();
    QFile bad(dir.filePath("bad.t2d"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("5\n100 m\n");
    bad.close();
    form->Files().OpenChosenFile(dir.filePath("bad.t2d"));
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(form->Document().PlottedQuantity(), 1);
    EXPECT_EQ(form->DataChartView()->chart().title.text.toStdString(), "Observed apparent resistivity");
}

// A session as an interpreter works: the views switched, a datum switched off, a run stopped
// midway and one run to its end, the window made tiny and large again.
TEST_F(MainWindowUse, SessionOnTheExample)
{
    // The mesh constructor cancelled on opening.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->reject();
    });
    form->Files().OpenChosenFile(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
    // The data chart spans the data, not the empty section's default range.
    form->grab();
    const AxisScale &x = form->DataChartView()->chart().bottomAxis().scale;
    EXPECT_LE(x.cmin(), 0.0);
    EXPECT_GE(x.cmax(), 780.0);
    // Without a model the run is refused with a message.
    run(1);
    ASSERT_EQ(messages.size(), 1u);
    messages.clear();

    openExample();
    form->DataChart().ShowPhase();
    form->DataChart().ShowPseudoSection();
    form->DataChart().ShowCurves();
    QApplication::processEvents();
    // A right click on a point of curve 3 switches its datum off; the run leaves it out.
    LineSeries &curve = *form->DataChart().ObservedCurves().Series[3];
    const QPointF p = curve.pointPos(form->DataChartView()->chart(), 7);
    QTest::mouseClick(form->DataChartView(), Qt::RightButton, {}, p.toPoint());
    const int sounding = int(curve.valueList(CurveListSounding)->values[7]);
    EXPECT_FALSE(form->Document().Line().Soundings[std::size_t(sounding)].Enabled[0][3]);
    run(3, true);
    EXPECT_EQ(controls->Pseudo2D.Pseudo2DDataCount, 40 * 14 - 1);

    // Stopped during the second iteration: a usable model, the controls free again.
    ModelSectionView &m = *form->SectionView();
    // The stop click comes as the run breathes once its first iteration is done, however fast
    // or slow the machine.
    const auto recordIteration = controls->Pseudo2DIterationDone;
    controls->Pseudo2DIterationDone = [this, recordIteration](int k, const ararofdoubleM &model,
                                                              double misfit, double logMisfit) {
        recordIteration(k, model, misfit, logMisfit);
        if (k == 1)
            QTimer::singleShot(0, form.get(),
                               [this] { controls->InversionButtonPressed(Qt::LeftButton, {}); });
    };
    run(20);
    controls->Pseudo2DIterationDone = recordIteration;
    EXPECT_LT(form->Born().Iterations().size(), 20u) << "the run was stopped";
    EXPECT_FALSE(form->Document().InversionRunning());
    EXPECT_TRUE(m.isEnabled());
    for (const auto &column : m.Values[0])
        for (double v : column)
            ASSERT_TRUE(std::isfinite(v) && v > 0);

    form->DataChart().ShowPseudoSection();
    for (QSize size : {QSize(160, 120), QSize(40, 30), QSize(1100, 800)}) {
        form->resize(size);
        QApplication::processEvents();
        EXPECT_FALSE(form->grab().isNull());
    }
    run(1);
    EXPECT_TRUE(messages.empty());
}

TEST_F(MainWindowUse, EqualScaleGivesTheSameMetresPerPixelOnBothAxes)
{
    openExample();
    const Chart &c = form->SectionView()->chart();
    auto metresPerPixel = [](const Axis &a) {
        const AxisScale &s = a.scale;
        return (s.cmax() - s.cmin()) / std::abs(s.endPos() - s.startPos());
    };
    form->grab();
    EXPECT_GT(metresPerPixel(c.bottomAxis()) / metresPerPixel(c.leftAxis()), 1.05) << "stretched at first";
    form->XZScaleAction()->trigger();
    form->grab();
    EXPECT_NEAR(metresPerPixel(c.leftAxis()), metresPerPixel(c.bottomAxis()), 1e-9);
    form->XZScaleAction()->trigger();
    form->grab();
    EXPECT_GT(metresPerPixel(c.bottomAxis()) / metresPerPixel(c.leftAxis()), 1.05);
}
