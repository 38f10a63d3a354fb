// The Born inversion run from the main window's inversion button: a small dipole line over a
// 50 ohm-m half-space inverted from a 200 ohm-m section, a stop after the first model step,
// the iterations in the section viewer, refusals, a failure part way that must leave the
// section as it was, the same run from the command-line tool, and the "Current" start model.
#include "app/BornCommands.h"
#include "app/BoundaryTools.h"
#include "app/BufferCommands.h"
#include "app/CurveSet.h"
#include "app/DataChartPane.h"
#include "app/InversionControls.h"
#include "app/MainWindow.h"
#include "app/ModelExchangeCommands.h"
#include "app/ProjectCommands.h"
#include "app/StatusBarProgress.h"
#include "common/FakePrompts.h"
#include "common/MainWindowFixture.h"
#include "common/RunOutcome.h"
#include "common/SyntheticLine.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "core/MisfitText.h"
#include "core/Progress.h"
#include "linefiles/ModelBuffers.h"
#include "linefiles/ProjectFile.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/ComplexMath.h"
#include "numerics/Numerics.h"

#include "InvertTool.h"
#include "SynthTool.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "common/TestFigures.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <vector>

using namespace qelt;

namespace
{

constexpr double Pi = 3.14159265358979323846;

// The window with a hook on every redraw of the model section from the line's model.
class HookedWindow : public MainWindow
{
  public:
    using MainWindow::MainWindow;
    int Refreshes = 0;
    std::function<void(int)> OnRefresh;
    void RefreshModelSection(bool keepMesh) override
    {
        MainWindow::RefreshModelSection(keepMesh);
        ++Refreshes;
        if (OnRefresh)
            OnRefresh(Refreshes);
    }
};

// Coplanar dipoles (type 0), 9 soundings at 3 frequencies on 16 columns x 6 rows; the data
// are the host response of a 50 ohm-m half-space.
void MakeDipoleLine(LineState &line)
{
    test::SyntheticLine{.Type = 0,
                        .ArraySize = 40,
                        .Channels = {2 * Pi * 500, 2 * Pi * 2000, 2 * Pi * 8000},
                        .Positions = test::StationRow(90, 20, 9)}
        .FillInto(line);
    for (int i = 0; i <= 16; ++i)
        line.NodesX.push_back(20.0 * i);
    line.NodesZ = {0, 8, 18, 30, 45, 65, 90};
    line.ModelValues.assign(16, arofdoubleM(6, 200.0));
    LineState probeLine = line;
    InversionSettings settings;
    born::BornEngine probe(probeLine, settings);
    born::PrepareBornSoundings(probe, 20);
    born::BuildStrikeNodes(probe, 10);
    born::BuildKernelDistances(probe);
    born::ComputeFreeSpaceResponses(probe);
    for (int f = 0; f < 3; ++f) {
        born::BuildHalfspaceLayers(probe, 0.0, 50.0);
        complex H;
        born::HostResponse(probe, H, line.AngularFrequencies[size_t(f)]);
        const complex q = RealMinusComplex(1.0, ComplexDiv(H, probe.FreeSpaceResponses[size_t(f)]));
        for (rxtx &s : line.Soundings) {
            s.Observed[0][size_t(f)] = ComplexAbs(q);
            s.Observed[1][size_t(f)] = std::atan(q.im / q.re);
        }
    }
}

// Mean log resistivity of the cells under the soundings, down to the fourth row.
double InnerMeanLog(const ararofdoubleM &v)
{
    double sum = 0;
    int n = 0;
    for (size_t i = 4; i < 12; ++i)
        for (size_t j = 0; j < 4; ++j, ++n)
            sum += std::log(v[i][j]);
    return sum / n;
}

struct BornRunTest : MainWindowFixtureOf<HookedWindow> {
    InversionControls *controls = nullptr;

    void SetUp() override
    {
        // The line is made here, never saved: closing gives it up.
        prompts.onQuestion = [](const QString &, const QStringList &) { return QStringLiteral("Discard"); };
        OpenWindow();
        controls = form->Inversions();
        form->Document().Edit(Unannounced, [](LineContents &contents) { MakeDipoleLine(contents.Line); });
        form->RefreshModelSection(false);
        form->Refreshes = 0;
        form->Document().Edit(Unannounced, [](LineContents &contents) {
            InversionSettings &s = contents.Inversion;
            s.PseudoInversionEngine = false;                           // "Born inversion" ticked
            s.StartModelSource = qelt::StartModelSource::CurrentModel; // the section is the start model
            s.IterationsNumber = 2;
            s.SmoothingValue = 0.01;
        });
    }

    void clickInversionButton() { controls->InversionButtonPressed(Qt::LeftButton, {}); }
    // Options > Inversion > "View iterations", answered with the viewer shown: its caption and
    // the panes that show an iteration.
    QString viewerTitle;
    int shownPanes = -1;
    const Prompts *panesAsk = nullptr;
    void ViewIterations(const std::function<void(SectionBufferViewer &)> &look = {})
    {
        viewerTitle.clear();
        shownPanes = -1;
        prompts.onDialog = [&](QDialog &d) {
            auto &viewer = dynamic_cast<SectionBufferViewer &>(d);
            viewer.show();
            QApplication::processEvents();
            viewerTitle = viewer.windowTitle();
            shownPanes = 0;
            panesAsk = &viewer.Panes()[0]->Ask();
            for (PseudoSection2d *p : viewer.Panes())
                shownPanes += p->model().VertexCount > 1 && p->isVisible() && p->height() > 20 ? 1 : 0;
            if (look)
                look(viewer);
            viewer.reject();
            return int(QDialog::Rejected);
        };
        controls->ViewIterationsItem->trigger();
        prompts.onDialog = nullptr;
    }
    // The status bar tells of a run that ran all its iterations: done, or stopped at its
    // iteration limit while the misfit was still falling.
    void expectRanAllIterations()
    {
        const QString status = form->Progress()->textPanel()->text();
        EXPECT_TRUE(status.startsWith("Inversion done") ||
                    test::SaysStoppedAtItsLimitStillFalling(status.toStdString()))
            << status.toStdString();
    }
    void expectIdle()
    {
        EXPECT_FALSE(controls->Running());
        EXPECT_FALSE(form->Document().InversionRunning());
        EXPECT_EQ(form->Progress()->gauge()->value(), 0);
    }
    // A run whose redraw after the first model step fails: idle after it, the failure said.
    void clickFailingAtTheSecondRedraw()
    {
        form->Refreshes = 0;
        form->OnRefresh = [](int n) {
            if (n == 2)
                throw std::runtime_error("out of drawing memory");
        };
        clickInversionButton();
        expectIdle();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "The Born inversion failed: out of drawing memory");
    }
};

} // namespace

TEST(MeshCellWidth, MedianOfTheColumnWidths)
{
    const struct {
        arofdoubleM nodes;
        double width;
    } cases[] = {
        {{}, 0.0},
        {{5}, 0.0},
        {{0, 20, 40, 60}, 20.0},
        {{-100, -50, -30, -10, 10, 30, 80}, 20.0}, // wide extra cells at the ends
        {{0, 10, 30, 60, 100}, 25.0},              // even count: mean of the middle two
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(MeshCellWidth(c.nodes), c.width) << c.nodes.size();
}

TEST_F(BornRunTest, ButtonRunMovesTheSectionTowardsTheDataAndTheWindowClosesCleanly)
{
    const ararofdoubleM before = section().Values[0];
    ASSERT_NEAR(InnerMeanLog(before), std::log(200.0), 1e-12);
    clickInversionButton();
    expectIdle();
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    // The run is judged by its Born forward; the layered columns' fit is named beside it.
    const QString outcome = form->Progress()->textPanel()->text();
    EXPECT_TRUE(outcome.contains("Born forward: RMS misfit") || outcome.contains("Born-forward misfit"))
        << outcome.toStdString();
    EXPECT_TRUE(form->Progress()->textPanel()->text().contains("; layered columns "));
    // Start model, each iteration, and the end of the run were drawn.
    EXPECT_GE(form->Refreshes, 3);
    ASSERT_EQ(form->Born().Iterations().size(), 2u);
    EXPECT_EQ(form->Born().Iterations().back().Model, section().Values[0]);
    const double first = InnerMeanLog(form->Born().Iterations()[0].Model);
    const double last = InnerMeanLog(section().Values[0]);
    EXPECT_LT(first, std::log(200.0) - 0.1);
    EXPECT_LT(std::fabs(last - std::log(50.0)), std::fabs(first - std::log(50.0)));
    EXPECT_EQ(form->Document().Inversion().SmoothingValue, 0.01);
    EXPECT_FALSE(form->Document().Line().Soundings[4].Calculated[0].empty());
    EXPECT_DOUBLE_EQ(form->Document().KeptSections().CellWidth, 20.0);
    // The jobs went to the window's pool.
    EXPECT_GT(form->Born().Pool().StartedWorkerCount(), 0);
    SaveTestFigure(form->grab(), QStringLiteral("qelt-born-run.png"));

    // "View iterations" shows both iterations in the section viewer, through the window's
    // prompts.
    ASSERT_TRUE(controls->ViewIterationsItem->isEnabled());
    QString title;
    ViewIterations([&title](SectionBufferViewer &viewer) {
        title = viewer.Panes()[0]->chart().title.text;
        QImage img(viewer.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        viewer.render(&img);
        SaveTestFigure(img, QStringLiteral("qelt-born-iterations.png"));
    });
    EXPECT_EQ(viewerTitle, "Iterations");
    EXPECT_EQ(shownPanes, 2);
    EXPECT_EQ(title, "Resistivity contour-section, iter = 1, Born forward: RMS misfit of log data " +
                         QString::fromStdString(MisfitNumber(form->Born().Iterations()[0].Misfit)));
    EXPECT_EQ(prompts.asked.back().text, QStringLiteral("qelt::SectionBufferViewer"));
    EXPECT_EQ(panesAsk, &prompts) << "the panes' own dialogs ask through the window's prompts";

    EXPECT_TRUE(form->close());
    form.reset(); // joins the pool's workers
}

// The iteration viewer keeps one colour range on every page: fitted to all iterations when it
// opens, or the range the user set in a pane.
TEST_F(BornRunTest, IterationPagesShareOneColourRange)
{
    form->Document().Edit(Unannounced,
                          [](LineContents &contents) { contents.Inversion.IterationsNumber = 5; });
    clickInversionButton();
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    const std::vector<born::BornEngine::IterRec> &runs = form->Born().Iterations();
    ASSERT_EQ(runs.size(), 5u);
    // The range of the node values the panes show, over the iterations from..to.
    const auto range = [&runs](std::size_t from, std::size_t to) {
        double lo = 1e30, hi = -1e30;
        for (std::size_t i = from; i <= to; ++i) {
            const ararofdoubleM grid = ResampleToGrid(runs[i].Model, true);
            lo = std::min(lo, MinOfArray2D(grid, 0));
            hi = std::max(hi, MaxOfArray2D(grid, 0));
        }
        return std::pair{lo, hi};
    };
    const std::pair<double, double> all = range(0, 4);
    ASSERT_NE(range(0, 3), range(1, 4)) << "the pages differ: no test";

    std::vector<std::pair<double, double>> shown;
    ViewIterations([&](SectionBufferViewer &viewer) {
        // The range every shown pane uses, or NaN when the panes disagree.
        const auto paneRange = [&viewer] {
            std::pair<double, double> r{std::nan(""), std::nan("")};
            bool first = true;
            for (PseudoSection2d *p : viewer.Panes())
                if (p->isVisible()) {
                    const std::pair<double, double> own{p->model().UserMin, p->model().UserMax};
                    EXPECT_TRUE(p->model().UseUserRange);
                    if (first)
                        r = own;
                    else if (own != r)
                        return std::pair{std::nan(""), std::nan("")};
                    first = false;
                }
            return r;
        };
        shown.push_back(paneRange());
        viewer.NextButton->click();
        EXPECT_EQ(BufferFirstItem, 1);
        shown.push_back(paneRange());
        // A range set in one pane's setup holds for the other panes and pages.
        PseudoSection2d &pane = *viewer.SecondPane;
        pane.model().UserMin = 30;
        pane.model().UserMax = 300;
        viewer.PaneSettingsChanged(&pane);
        viewer.PreviousButton->click();
        EXPECT_EQ(BufferFirstItem, 0);
        shown.push_back(paneRange());
    });
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], all);
    EXPECT_EQ(shown[1], all);
    EXPECT_EQ(shown[2], (std::pair<double, double>{30, 300}));
}

// Before any run there is no iteration to show, and the user is told so instead of getting
// empty panes.
TEST_F(BornRunTest, ARunAtItsLimitWhileStillImprovingSaysSo)
{
    // A run that ended at its number of iterations read "Inversion done" although its misfit was
    // still falling. The status bar says that the run stopped at its iteration limit while the
    // misfit was still falling, when and only when its iterations' Born-forward misfits show it.
    const struct {
        int iterations;
        bool stillFalling; // what the run must show, so that the case tests what it names
    } cases[] = {{2, true}, {20, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.iterations);
        form->Document().Edit(
            Unannounced, [&](LineContents &contents) { contents.Inversion.IterationsNumber = c.iterations; });
        clickInversionButton();
        expectIdle();
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        std::vector<double> misfits;
        for (const born::BornEngine::IterRec &r : form->Born().Iterations())
            misfits.push_back(r.Misfit);
        const QString status = form->Progress()->textPanel()->text();
        std::printf("%zu iterations; status: %s\n", misfits.size(), status.toStdString().c_str());
        ASSERT_GE(misfits.size(), 2u);
        ASSERT_EQ(test::EndsStillFalling(misfits), c.stillFalling) << status.toStdString();
        EXPECT_EQ(test::SaysStoppedAtItsLimitStillFalling(status.toStdString()), c.stillFalling)
            << status.toStdString();
        // The layered columns' fit is named beside the outcome.
        EXPECT_TRUE(status.contains(QStringLiteral("; layered columns "))) << status.toStdString();
    }
}

TEST_F(BornRunTest, ViewIterationsWithoutARunSaysThereAreNone)
{
    ViewIterations();
    EXPECT_EQ(shownPanes, -1) << "no viewer";
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The last inversion run has no iterations to show.");
}

TEST_F(BornRunTest, StopRequestEndsTheRunAfterTheStepInHand)
{
    const ararofdoubleM before = section().Values[0];
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.IterationsNumber = 3; });
    // The second redraw shows the first model step; the second click asks for a stop then.
    form->OnRefresh = [this](int n) {
        if (n == 2)
            clickInversionButton();
    };
    clickInversionButton();
    expectIdle();
    EXPECT_TRUE(messages.empty());
    EXPECT_LE(form->Refreshes, 3) << "no further iteration after the stop";
    ASSERT_EQ(form->Born().Iterations().size(), 1u) << "the completed iteration is stored";
    EXPECT_TRUE(form->Progress()->textPanel()->text().startsWith(
        "Inversion stopped after iteration 1; the section holds that iteration's model; layered columns "))
        << form->Progress()->textPanel()->text().toStdString();
    EXPECT_EQ(section().Values[0], form->Born().Iterations()[0].Model) << "the section holds that iteration";
    EXPECT_LT(InnerMeanLog(section().Values[0]), InnerMeanLog(before) - 0.05) << "the step taken stays";

    // The stop request does not outlive its run.
    form->OnRefresh = nullptr;
    form->Refreshes = 0;
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.IterationsNumber = 1; });
    clickInversionButton();
    expectIdle();
    EXPECT_EQ(form->Born().Iterations().size(), 1u);
}

TEST_F(BornRunTest, RefusalsLeaveTheSectionAlone)
{
    const struct {
        const char *what;
        std::function<void(HookedWindow &)> spoil;
        QString message;
    } cases[] = {
        {"mesh changed after the section was built",
         [](HookedWindow &w) {
             w.Document().Edit(Unannounced, [](LineContents &contents) {
                 contents.Line.NodesX.push_back(contents.Line.NodesX.back() + 20);
             });
         },
         "The model section does not match the line's mesh: apply the mesh constructor again"},
        {"empty resistivity range",
         [](HookedWindow &w) {
             w.Document().Edit(Unannounced, [&](LineContents &contents) {
                 contents.Inversion.InversionParamMax = w.Document().Inversion().InversionParamMin;
             });
         },
         "The resistivity limits are not usable"},
        {"no mesh",
         [](HookedWindow &w) {
             w.Document().Edit(Unannounced, [](LineContents &contents) { contents.Line.NodesZ.clear(); });
         },
         "This line has no mesh of its own yet: build one with Options > Mesh constructor (Apply) before "
         "inverting"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const LineState line = form->Document().Line();
        const InversionSettings settings = form->Document().Inversion();
        const ararofdoubleM before = section().Values[0];
        messages.clear();
        c.spoil(*form);
        clickInversionButton();
        expectIdle();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
        EXPECT_EQ(section().Values[0], before);
        EXPECT_EQ(form->Refreshes, 0);
        EXPECT_TRUE(form->Born().Iterations().empty());
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Line = line;
            contents.Inversion = settings;
        });
    }
}

TEST_F(BornRunTest, FailurePartWayRestoresTheSectionAndSaysWhy)
{
    // First a good run, so that there are iterations to keep.
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.IterationsNumber = 1; });
    clickInversionButton();
    ASSERT_EQ(form->Born().Iterations().size(), 1u);
    const ararofdoubleM before = section().Values[0];
    const ararofdoubleM modelBefore = form->Document().Line().ModelValues;

    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.IterationsNumber = 2;
        contents.Inversion.SmoothingValue = 0.02;
    });
    clickFailingAtTheSecondRedraw();
    EXPECT_EQ(form->Progress()->textPanel()->text(), "Inversion failed");
    EXPECT_EQ(section().Values[0], before);
    EXPECT_EQ(form->Document().Line().ModelValues, modelBefore);
    EXPECT_EQ(form->Document().Inversion().SmoothingValue, 0.02);
    EXPECT_EQ(form->Born().Iterations().size(), 1u) << "the last good run's iterations stay";
    EXPECT_TRUE(form->close());
}

// Opening another line (chosen, recent or a project) or closing the window during a run is
// refused with the reason whoever calls the command, not only through the locked menus: the run
// finishes on its own line.
TEST_F(BornRunTest, OpeningALineOrClosingTheWindowIsRefusedDuringARun)
{
    QTemporaryDir files;
    const QString project = files.filePath("other.t2d");
    ASSERT_TRUE(form->Project().SaveProjectFile(project));
    const std::size_t soundings = form->Document().Line().Soundings.size();
    bool closed = true;
    int loaded = 0;
    form->OnRefresh = [&](int n) {
        if (n != 2)
            return;
        form->Files().OpenChosenFile(ExampleLinePath());
        form->Files().OpenRecentFile(ExampleLinePath());
        std::string why;
        loaded = form->Project().LoadProjectFile(project, &why);
        closed = form->close();
    };
    clickInversionButton();
    expectIdle();
    EXPECT_EQ(loaded, -2);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(messages.size(), 4u);
    for (const QString &m : messages)
        EXPECT_EQ(m, "Not available while the inversion runs: stop it first.");
    EXPECT_EQ(form->Document().Line().Soundings.size(), soundings);
    expectRanAllIterations();
}

TEST_F(BornRunTest, FailureAfterASaveRestoresWhatTheSectionShowed)
{
    // A save leaves a copy of the model in the line; the section is edited after it.
    ASSERT_TRUE(form->Project().SaveProjectAs(dir.filePath("saved.t2d")));
    ASSERT_FALSE(form->Document().Line().ModelValues.empty());
    for (arofdoubleM &column : section().Values[0])
        column[1] = 75.0;
    const ararofdoubleM shown = section().Values[0];
    clickFailingAtTheSecondRedraw();
    EXPECT_EQ(section().Values[0], shown) << "the saved copy came back";
}

TEST_F(BornRunTest, TheLineKeepsItsMeasuredStationsThroughARunASaveAndAReopen)
{
    // Stations off the 20 m grid the engine snaps dipoles to: a run moved them onto it (107 to
    // 110, 131 to 130, ...), and a save kept them there.
    const arofdoubleM measured = {90, 107, 131, 148, 173, 189, 214, 231, 250};
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        for (std::size_t i = 0; i < measured.size(); ++i)
            contents.Line.Soundings.at(i).Position = measured[i];
    });
    auto stations = [this] {
        arofdoubleM x;
        for (const rxtx &s : form->Document().Line().Soundings)
            x.push_back(s.Position);
        return x;
    };
    clickInversionButton();
    expectIdle();
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    ASSERT_EQ(form->Born().Iterations().size(), 2u);
    EXPECT_EQ(stations(), measured);
    const QString file = dir.filePath("irregular.t2d");
    ASSERT_TRUE(form->Project().SaveProjectAs(file));
    form->Files().OpenChosenFile(file);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(stations(), measured);
    // A later run starts from the measured stations again and leaves them there.
    clickInversionButton();
    expectIdle();
    EXPECT_EQ(stations(), measured);
}

// The command-line tool on a saved project: the Born run's model is the window's own, user
// boundaries included.
TEST_F(BornRunTest, ToolAndWindowInvertAProjectWithBoundariesAlike)
{
    form->Boundaries().SetBoundaries({{{150, 0}, {160, 45}, {150, 90}}});
    const auto save = [&](bool boundaryMode, const char *name) {
        form->Document().Edit(Unannounced,
                              [&](LineContents &contents) { contents.BoundaryMode = boundaryMode; });
        const QString file = dir.filePath(name);
        EXPECT_TRUE(form->Project().SaveProjectFile(file));
        return file;
    };
    const QString without = save(false, "plain.t2d");
    const QString with = save(true, "bounded.t2d");
    const auto tool = [&](const QString &project) {
        const QString out = dir.filePath("inverted.t2d");
        std::ostringstream said, errors;
        EXPECT_EQ(RunInvert({project.toStdString(), "--engine", "born", "--project", out.toStdString()}, said,
                            errors),
                  0)
            << errors.str();
        ProjectData p;
        std::string why;
        EXPECT_EQ(LoadProjectFile(out, p, &why), 0) << why;
        return p.Line.ModelValues;
    };
    const ararofdoubleM bounded = tool(with);
    ASSERT_FALSE(bounded.empty());
    EXPECT_NE(tool(without), bounded) << "the boundary changes nothing: no test";

    clickInversionButton();
    ASSERT_TRUE(messages.empty()) << messages[0].toStdString();
    EXPECT_EQ(section().Values[0], bounded);
}

TEST_F(BornRunTest, CommandsThatReplaceTheModelAreRefusedDuringARun)
{
    // A buffer on a coarser mesh, as a user keeps one from another line.
    buffrec other;
    other.Name = "other";
    other.NodesX = {0, 100, 200, 300};
    other.NodesZ = {0, 30, 90};
    other.SurfaceDepths = {0, 0, 0, 0};
    other.Values.assign(3, arofdoubleM(2, 10.0));
    form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.Buffers[0] = other; });
    prompts.onQuestion = [](const QString &text, const QStringList &) {
        return text == QStringLiteral("Working with buffer") ? QStringLiteral("From buffer")
                                                             : QStringLiteral("Discard");
    };
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.IterationsNumber = 2; });
    QTemporaryDir files;
    const QString mod1d = files.filePath("m.mod1d");
    bool menusDisabled = false;
    // While the window breathes during the run, the user tries Buffer > "From buffer" and a 1D
    // model import.
    form->OnRefresh = [&](int n) {
        if (n != 2)
            return;
        menusDisabled = !form->BufferMenu()->isEnabled() && !form->ImportExportMenu()->isEnabled();
        form->ModelBuffers().ModelBufferClick(0);
        form->Exchange().LoadMod1dModels(mod1d, 0);
    };
    clickInversionButton();
    expectIdle();
    EXPECT_TRUE(menusDisabled);
    ASSERT_EQ(messages.size(), 2u);
    for (const QString &m : messages)
        EXPECT_EQ(m, "Not available while the inversion runs: stop it first.");
    expectRanAllIterations();
    EXPECT_EQ(section().XNodes.size(), 17u) << "the run's mesh stays";
    EXPECT_EQ(form->Born().Iterations().size(), 2u);
    EXPECT_TRUE(form->BufferMenu()->isEnabled());
    EXPECT_TRUE(form->ImportExportMenu()->isEnabled());

    // After the run the buffer comes back as before.
    form->OnRefresh = nullptr;
    form->ModelBuffers().ModelBufferClick(0);
    EXPECT_EQ(section().XNodes.size(), 4u);
}

// The inversion button and the Born commands on a document, scripted prompts and bare panes,
// without the main window: the run is announced, the section is rebuilt through its host, and
// each fit reaches the data chart through the document's notices.
// A Born run with the "Current" start model starts from what the section shows: after the
// open with the mesh applied, after a pseudo-2D run and after a hand edit of a cell. Each run
// from the window is compared with the same run on a copy of the shown model alone.
struct CurrentStartModel : MainWindowFixture {
    void SetUp() override
    {
        OpenExample();
        form->Document().Edit(Unannounced, [](LineContents &contents) {
            contents.Inversion.StartModelSource = qelt::StartModelSource::CurrentModel; // "Current"
            contents.Inversion.IterationsNumber = 1;
        });
    }
    void RunFromTheButton(bool pseudo2D)
    {
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Inversion.PseudoInversionEngine = pseudo2D;
        });
        form->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
        ASSERT_FALSE(form->Inversions()->Running());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    }
    // The Born run from the window, and the same run from a copy of the section as shown.
    void ExpectBornStartsFromTheShownModel(const char *when)
    {
        SCOPED_TRACE(when);
        ModelSection shown = section();
        shown.OnNotice = nullptr;
        shown.OnAfterChangingParameter = nullptr;
        shown.OnChangingGrid = nullptr;
        LineState line = form->Document().Line();
        line.ModelValues.clear();
        InversionSettings settings = form->Document().Inversion();
        settings.PseudoInversionEngine = false;
        NoProgress quiet;
        InversionRunHooks hooks;
        hooks.Report = &quiet;
        hooks.ExtraCells = form->Document().MeshSettings().ExtraCells;
        const InversionRunResult alone = RunBornOnSection(line, shown, settings, hooks);
        ASSERT_FALSE(alone.Refused || alone.Failed) << alone.Message;

        RunFromTheButton(false);
        const ararofdoubleM &byWindow = section().Values[0];
        ASSERT_EQ(byWindow.size(), shown.Values[0].size());
        for (std::size_t c = 0; c < byWindow.size(); ++c)
            for (std::size_t r = 0; r < byWindow[c].size(); ++r)
                ASSERT_NEAR(byWindow[c][r], shown.Values[0][c][r], 1e-9 * shown.Values[0][c][r])
                    << c << " " << r;
    }
};

TEST_F(CurrentStartModel, AfterOpenAfterPseudo2DAndAfterAHandEdit)
{
    ExpectBornStartsFromTheShownModel("after the open with the mesh applied");

    RunFromTheButton(true);
    ExpectBornStartsFromTheShownModel("after a pseudo-2D run");

    // A left click in "Edit mode" paints the cell under it with the cursor value.
    ModelSectionView &s = section();
    s.EditMode = 1;
    s.CursorValue = 20;
    s.RenderToImage();
    const PixelRect &r = s.CellImageTool->PictureRect;
    const double x = (s.XNodes[5] + s.XNodes[6]) / 2;
    const double depth = (s.NodeDepth(5, 3) + s.NodeDepth(5, 4) + s.NodeDepth(6, 3) + s.NodeDepth(6, 4)) / 4;
    const QPoint at(std::min(r.left, r.right) + s.XToPixel(x), std::min(r.top, r.bottom) + s.ZToPixel(depth));
    QTest::mouseMove(&s, at);
    QTest::mouseClick(&s, Qt::LeftButton, {}, at);
    ASSERT_EQ(s.Values[0][5][3], 20.0);
    ExpectBornStartsFromTheShownModel("after a hand edit");
}

namespace
{

// Whether two models are the same cell for cell, bit for bit.
bool SameModelBits(const ararofdoubleM &a, const ararofdoubleM &b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t c = 0; c < a.size(); ++c) {
        if (a[c].size() != b[c].size())
            return false;
        for (std::size_t r = 0; r < a[c].size(); ++r)
            if (std::bit_cast<std::uint64_t>(a[c][r]) != std::bit_cast<std::uint64_t>(b[c][r]))
                return false;
    }
    return true;
}

} // namespace

// A line opened from its data file and the project saved from it before any run are one line:
// the Born run of each gives the same section, in a window and in the command-line tool. The
// data reader ticks "Find at start" (the run derives its first smoothing from the data), so the
// project must keep it.
struct LineAndItsProject : MainWindowFixture {
};

TEST_F(LineAndItsProject, BornSectionsAreTheSameBitForBit)
{
    // A small central-loop line over two layers, made by qelt-synth.
    const std::string data = dir.filePath("line.t2d").toStdString();
    std::ostringstream synthErrors;
    std::ofstream(data) << [&] {
        std::ostringstream text;
        EXPECT_EQ(RunSynth({"--type", "5", "--size", "50", "--channels", "2e-5,1e-4,5e-4,2e-3", "--pulse",
                            "0.01", "--model", "200:30,20", "--positions", "0:25:150"},
                           text, synthErrors),
                  0)
            << synthErrors.str();
        return text.str();
    }();
    const auto settings = [](LineContents &c) {
        c.Inversion.PseudoInversionEngine = false;
        c.Inversion.IterationsNumber = 2;
    };
    OpenWindow();
    OpenApplyingMesh(*form, QString::fromStdString(data));
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    ASSERT_TRUE(form->Document().Inversion().AutoInitialSmoothing) << "no data read: no test";
    form->Document().Edit(Unannounced, settings);
    const QString project = dir.filePath("line-project.t2d");
    ASSERT_TRUE(form->Project().SaveProjectFile(project));
    const ararofdoubleM start = section().Values[0];
    form->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
    ASSERT_FALSE(form->Inversions()->Running());
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    const ararofdoubleM fromData = section().Values[0];
    ASSERT_FALSE(SameModelBits(fromData, start)) << "the run changed nothing";

    // The project opened as the program opens it after a start.
    auto second = NewWindow({1000, 700}, QStringLiteral("second.in"));
    second->Files().OpenChosenFile(project);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    second->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
    ASSERT_FALSE(second->Inversions()->Running());
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_TRUE(SameModelBits(second->SectionView()->Values[0], fromData));

    // The tool on the project, and on the data file, for which it builds the mesh the mesh
    // constructor showed and the window built.
    for (const std::string &input : {project.toStdString(), data}) {
        SCOPED_TRACE(input);
        const QString out = dir.filePath("inverted.t2d");
        std::ostringstream said, errors;
        std::vector<std::string> args{input, "--engine", "born", "--project", out.toStdString()};
        if (input == data)
            args.insert(args.end(), {"--iterations", "2"});
        ASSERT_EQ(RunInvert(args, said, errors), 0) << errors.str();
        ProjectData inverted;
        std::string why;
        ASSERT_EQ(LoadProjectFile(out, inverted, &why), 0) << why;
        EXPECT_TRUE(SameModelBits(inverted.Line.ModelValues, fromData));
    }
}

TEST(BornRunWithoutWindow, RunIsAnnouncedAndTheFitReachesTheDataChart)
{
    struct CountingHost : ModelSectionHost {
        int refreshes = 0;
        void RefreshModelSection(bool) override { ++refreshes; }
        void ShowSectionPane() override {}
    } host;
    LineDocument doc;
    FakePrompts prompts;
    ModelSectionView section;
    PseudoSection2d chart;
    QLabel readout;
    QStatusBar bar;
    StatusBarProgress progress(&bar);
    QMenu options, data;
    QToolBar tools;
    const LineCommandContext context{doc, prompts, section, host, nullptr};
    DataChartPane pane(doc, prompts, chart, section, readout, nullptr);
    pane.BuildDataMenu(&data);
    InversionControls controls(context, progress, pane);
    controls.AddMenuItems(&options, &tools);
    BornCommands born(context, progress, pane, controls);

    doc.Edit(Unannounced, [](LineContents &contents) { MakeDipoleLine(contents.Line); });
    section.CreateModel(doc.Line().NodesX, doc.Line().NodesZ, 200.0, {});
    doc.Changed(SoundingsChanged);
    ASSERT_EQ(pane.ObservedCurves().Series.size(), 3u);
    doc.Edit(Unannounced, [](LineContents &contents) {
        InversionSettings &s = contents.Inversion;
        s.PseudoInversionEngine = false;
        s.StartModelSource = qelt::StartModelSource::CurrentModel;
        s.IterationsNumber = 2;
        s.SmoothingValue = 0.01;
    });
    std::vector<std::uint32_t> heard;
    bool lockedDuringRun = false;
    doc.Subscribe([&](std::uint32_t c) {
        heard.push_back(c);
        if (c == ModelChanged)
            lockedDuringRun = doc.InversionRunning() && !section.isEnabled();
    });

    controls.InversionButtonPressed(Qt::LeftButton, {});
    EXPECT_TRUE(prompts.said.empty());
    EXPECT_FALSE(doc.InversionRunning());
    EXPECT_TRUE(section.isEnabled());
    EXPECT_TRUE(lockedDuringRun);
    EXPECT_GE(host.refreshes, 2) << "the iterations' models drawn through the host";
    ASSERT_EQ(born.Iterations().size(), 2u);
    // On, one fit per iteration, the final fit, off.
    EXPECT_EQ(heard,
              (std::vector<std::uint32_t>{RunChanged, ModelChanged, ModelChanged, ModelChanged, RunChanged}));
    ASSERT_EQ(pane.CalculatedCurves().Series.size(), 3u);
    for (std::size_t f = 0; f < 3; ++f) {
        const LineSeries &calc = *pane.CalculatedCurves().Series[f];
        const LineSeries &obs = *pane.ObservedCurves().Series[f];
        ASSERT_EQ(calc.count(), 9);
        // Each point is the line's calculated amplitude of that sounding and channel, shown as
        // apparent resistivity with the observed curve's factor.
        for (int i = 0; i < 9; ++i) {
            const rxtx &r = doc.Line().Soundings[std::size_t(i)];
            EXPECT_NEAR(calc.yValue(i) * r.Calculated[0][f], obs.yValue(i) * r.Observed[0][f],
                        1e-9 * obs.yValue(i) * r.Observed[0][f])
                << "channel " << f << ", sounding " << i;
        }
    }
}
