// The main window: start-up state, the open command with the mesh constructor, a refused
// file, closing, and the monthly update-check latch.
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "app/StatusBarProgress.h"
#include "chart/StyleText.h"
#include "common/MainWindowFixture.h"
#include "inversion/BestIteration.h"
#include "modelsection/ModelSectionView.h"
#include "platform/Settings.h"

#include "InvertTool.h"
#include "SynthTool.h"

#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <cmath>
#include <fstream>
#include <sstream>

using namespace qelt;

namespace
{

std::string Fixture(const char *name)
{
    return std::string(QELT_TEST_DATA_DIR) + "/" + name;
}

// Answers the next modal mesh constructor with "Apply" (or "Cancel").
void AnswerMeshConstructor(bool apply)
{
    QTimer::singleShot(0, [apply] {
        auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "the mesh constructor is shown modally";
        if (apply)
            QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
        else
            dialog->reject();
    });
}

struct MainWindowTest : MainWindowFixture {
    QString settingsPath;

    void SetUp() override
    {
        settingsPath = dir.filePath("qelttem2d.in");
        SettingsFile(settingsPath).WriteString("common", "spath", "/opt/runner");
        OpenWindow();
    }
};

} // namespace

TEST_F(MainWindowTest, StartsEmpty)
{
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D");
    EXPECT_FALSE(form->OptionsMenu()->isEnabled());
    EXPECT_FALSE(form->BufferMenu()->isEnabled());
    EXPECT_TRUE(form->ImportExportMenu()->isEnabled());
    EXPECT_EQ(form->StatusPanel(4)->text(), "Use right click on mainmenu for hints");
    EXPECT_EQ(form->ScripterExePath, "/opt/runner");
    ASSERT_EQ(form->Document().Buffers().size(), 5u);
    EXPECT_EQ(form->Document().Buffers()[4].Name, "Model 5");
    EXPECT_EQ(form->Document().ProjectInfoTexts().size(), 100u);
    EXPECT_FALSE(form->SectionView()->ViewOnly) << "the main section stays editable";
}

TEST_F(MainWindowTest, OpenCommandReadsTheFileAndAppliesTheMesh)
{
    AnswerMeshConstructor(true);
    form->Files().OpenChosenFile(QString::fromStdString(Fixture("td_central.t2d")));
    // The file's missing values are told first, in qelt-invert's words; then the new line's mesh
    // constructor is asked through the window's prompts.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(
        messages[0].startsWith(QStringLiteral("The file td_central.t2d was read. ")) &&
        messages[0].contains(QStringLiteral(" observed values are missing (a \"*\", or a data line shorter "
                                            "than the channel list or none): the run leaves them out.")))
        << messages[0].toStdString();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[1].kind, FakePrompts::Kind::Dialog);
    EXPECT_EQ(prompts.asked[1].text, "qelt::MeshConstructorDialog");
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [td_central.t2d]");
    EXPECT_EQ(form->Document().Line().DataFileName, Fixture("td_central.t2d"));
    EXPECT_EQ(form->Document().Line().CurrentFileName, Fixture("td_central.t2d"));
    EXPECT_TRUE(form->OptionsMenu()->isEnabled());
    EXPECT_TRUE(form->BufferMenu()->isEnabled());
    EXPECT_TRUE(form->Document().Inversion().AutoInitialSmoothing);

    // Stations 0, 10, 30, 30: fewer than three gaps above 0.01, so the spacing is the loop
    // size 100; the step index proposed for that is 0 (12.5 m), central loop: 3 extra cells.
    EXPECT_EQ(form->Document().Line().StationSpacing, 100.0);
    EXPECT_EQ(form->Document().MeshSettings().StepIndex, 0);
    ModelSectionView &m = *form->SectionView();
    ASSERT_EQ(m.XNodes.size(), 10u);
    EXPECT_DOUBLE_EQ(m.XNodes.front(), -6.25 - 3 * 12.5);
    EXPECT_DOUBLE_EQ(m.XNodes.back(), 31.25 + 3 * 12.5);
    EXPECT_EQ(m.ZNodes.size(), 16u);
    EXPECT_EQ(m.Values.at(0).size(), 9u);
    EXPECT_EQ(m.Values[0][0][0], 100.0) << "cells hold the start resistivity";
    EXPECT_EQ(m.chart().title.text, "Resistivity section");
    ASSERT_EQ(m.StationMarks.size(), 4u);
    EXPECT_EQ(m.StationMarks[0].re, 0.0);
    // Elevations 10, 11, 12, 13; the highest node stands at 13. The station at 0 lies between
    // the nodes -6.25 (surface depth 3) and 6.25 (13 - 10.625 = 2.375): mark depth 2.6875.
    EXPECT_NEAR(m.StationMarks[0].im, 2.6875, 1e-12);
    ASSERT_EQ(m.StationSeries->count(), 4);
    EXPECT_NEAR(m.StationSeries->yValue(0), 2.6875 - 2.5, 1e-12) << "markers at the sensor height";
    EXPECT_TRUE(form->SectionSplitter()->isVisible());

    SaveTestFigure(form->grab(), QStringLiteral("qelt-main-window.png"));
}

TEST_F(MainWindowTest, OpensTheBundledExample)
{
    // 40 central-loop soundings 20 m apart from 0 to 780 m, loop 100 m.
    AnswerMeshConstructor(true);
    form->Files().OpenChosenFile(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
    ASSERT_TRUE(messages.empty());
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [central-loop-line.t2d]");
    ASSERT_EQ(form->Document().Line().Soundings.size(), 40u);
    EXPECT_EQ(form->Document().Line().TimeGates.size(), 14u);
    EXPECT_EQ(form->Document().Line().StationSpacing, 20.0);
    // Proposed step "1/2" (10 m), three extended cells: nodes -35, -25, ..., 815.
    EXPECT_EQ(form->Document().MeshSettings().StepIndex, 2);
    ModelSectionView &m = *form->SectionView();
    ASSERT_EQ(m.XNodes.size(), 86u);
    EXPECT_DOUBLE_EQ(m.XNodes.front(), -35.0);
    EXPECT_DOUBLE_EQ(m.XNodes.back(), 815.0);
    ASSERT_EQ(m.ZNodes.size(), 16u);
    // Proposed first thickness 1.2^8 = 4.29982 rounded up to three digits, and "Apply" builds it.
    EXPECT_EQ(m.ZNodes[1], form->Document().MeshSettings().FirstThickness);
    EXPECT_EQ(m.ZNodes[1], 4.3);
    EXPECT_GT(m.ZNodes.back(), 175.0) << "the layers reach 1.75 loop sizes";
    EXPECT_EQ(m.Values.at(0).size(), 85u);
    EXPECT_EQ(m.StationMarks.size(), 40u);
    EXPECT_EQ(m.StationSeries->count(), 40);
    SaveTestFigure(form->grab(), QStringLiteral("qelt-main-window-example.png"));
}

// A file of joined copies of a line, with CR line ends, is opened and says what was read.
TEST_F(MainWindowTest, OpenedFileSaysWhatWasPassedOver)
{
    QFile example(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    const QByteArray one = example.readAll().replace("\r\n", "\n").replace('\n', '\r');
    const QString joined = dir.filePath("joined.t2d");
    {
        QFile f(joined);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(one + one);
    }
    AnswerMeshConstructor(true);
    form->Files().OpenChosenFile(joined);
    EXPECT_EQ(form->Document().Line().Soundings.size(), 80u);
    EXPECT_EQ(messages,
              std::vector<QString>{QStringLiteral(
                  "The file joined.t2d was read. It holds 80 soundings at 40 positions (up to 2 at one "
                  "position), with 14 channels. 5 lines that are neither a \"pos\" line nor a data "
                  "line were skipped.")});
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [joined.t2d]");
}

// A coincident loop's early gates, inside its ramp, are written as "*" by qelt-synth: opening
// the line says which gates hold no value, why, and what else is missing, as qelt-invert does.
TEST_F(MainWindowTest, OpenedFileSaysWhichGatesHoldNoValueAndWhy)
{
    std::ostringstream text, synthErrors;
    ASSERT_EQ(
        RunSynth({"--type", "4", "--size", "50", "--channels", "5e-6,1e-5,3e-5,1e-4,3e-4,1e-3", "--pulse",
                  "0.01", "--ramp", "1e-5", "--model", "300:40,20", "--positions", "0:25:200"},
                 text, synthErrors),
        0)
        << synthErrors.str();
    std::string data = text.str();
    // One more value missing, at the third gate of the first sounding.
    const std::size_t first = data.find("dbdt * * ") + 9;
    data.replace(first, data.find(' ', first + 1) - first, "*");
    const QString file = dir.filePath("loop.t2d");
    std::ofstream(file.toStdString()) << data;

    AnswerMeshConstructor(true);
    form->Files().OpenChosenFile(file);
    const LineState &line = form->Document().Line();
    ASSERT_EQ(line.TimeGates, (arofdoubleM{3e-5, 1e-4, 3e-4, 1e-3}));
    ASSERT_EQ(messages.size(), 1u);
    const QString said = messages[0];
    EXPECT_TRUE(
        said.startsWith(QStringLiteral("The file loop.t2d was read. 1 of 36 observed values are "
                                       "missing (a \"*\", or a data line shorter than the channel list or "
                                       "none): the run leaves them out. ")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("The gates at 5 \u00b5s and 10 \u00b5s hold no value in any "
                                             "sounding")))
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("The engines cannot compute them: inside a coincident loop's "
                                             "turn-off ramp")))
        << said.toStdString();

    // qelt-invert says the same of the same file, in the same words.
    std::ostringstream out, err;
    EXPECT_EQ(RunInvert({file.toStdString(), "--engine", "pseudo2d", "--iterations", "1"}, out, err), 0)
        << err.str();
    const QString note = said.mid(said.indexOf(QStringLiteral("The gates at")));
    EXPECT_TRUE(QString::fromStdString(err.str()).contains(note)) << err.str();
    EXPECT_TRUE(
        QString::fromStdString(err.str()).contains(QStringLiteral("1 of 36 observed values are missing")))
        << err.str();
}

TEST_F(MainWindowTest, RefusedFileLeavesTheOpenLine)
{
    AnswerMeshConstructor(true);
    form->Files().OpenChosenFile(QString::fromStdString(Fixture("fd_vmd.t2d")));
    const arofdoubleM nodes = form->SectionView()->XNodes;
    ASSERT_FALSE(nodes.empty());
    messages.clear(); // what the file lacks

    QTemporaryDir other;
    const QString bad = other.filePath("bad.t2d");
    form->Files().OpenChosenFile(bad);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains("bad.t2d"));
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [fd_vmd.t2d]");
    EXPECT_EQ(form->Document().Line().DataFileName, Fixture("fd_vmd.t2d"));
    EXPECT_EQ(form->Document().Line().Soundings.size(), 2u);
    EXPECT_EQ(form->SectionView()->XNodes, nodes);
}

// Data files with values no run can use, opened through File > Open: a sensor height below the
// ground (Born kept its start model there while pseudo-2D ran as if it were 0), a ramp too short
// for the Born time transform's arithmetic or longer than the pulse, and a rectangular loop without a
// second side (Born ran on it, pseudo-2D refused at the start) are refused naming the file's line and
// the value, and the open line stays. Their usable neighbours open.
TEST_F(MainWindowTest, DataFilesWithValuesNoRunCanUseAreRefusedNamingThem)
{
    // Every open answers the mesh constructor with "Apply": a file that should be refused and is
    // not fails the test instead of waiting on the dialog.
    OpenApplyingMesh(*form, QString::fromStdString(Fixture("fd_vmd.t2d")));
    ASSERT_EQ(form->windowTitle(), "QeltTEM2D [fd_vmd.t2d]");
    const char *central = "5\n100\n%1\n1e-5 2e-5\n0.001 %2\npos 0\ndbdt 10 5\npos 20\ndbdt 11 6\n";
    const char *rectangle = "6\n200 %1 -30\n1e-4 1e-3\n0.002\npos -50\ndbdt 10 20\npos -10\ndbdt 11 21\n";
    const struct {
        QString text;
        const char *says; // empty: opens
    } cases[] = {
        {QString::fromLatin1(central).arg("-0.5", "0"),
         "Line 3: the sensor height -0.5 m must be from 0 to 100000 m."},
        {QString::fromLatin1(central).arg("-20", "0"), "Line 3: the sensor height -20 m"},
        {QString::fromLatin1("1\n25\n-1\n600 3750\npos 0\nmod 1 2\npha 10 20\npos 20\nmod 1 2\npha 10 20\n"),
         "Line 3: the sensor height -1 m"},
        {QString::fromLatin1(central).arg("0", "4.9e-324"),
         "Line 5: the ramp 4.94066e-324 s must be 0 or from 1e-300 s to the pulse length 0.001 s."},
        {QString::fromLatin1(central).arg("0", "0.5"), "Line 5: the ramp 0.5 s must be 0 or from 1e-300 s"},
        {QString::fromLatin1(rectangle).arg("0"), "Line 2: the loop's side Y 0 m is below 0.01 m."},
        {QString::fromLatin1(rectangle).arg("-100"), "Line 2: the loop's side Y -100 m is below 0.01 m."},
        {QString::fromLatin1(central).arg("0", "1e-300"), ""},
        {QString::fromLatin1(central).arg("1.5", "0"), ""},
        {QString::fromLatin1(rectangle).arg("0.01"), ""},
    };
    const QString name = dir.filePath("survey.t2d");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + c.says);
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text.toLatin1());
        file.close();
        const QString title = form->windowTitle();
        const LineState before = form->Document().Line();
        messages.clear();
        OpenApplyingMesh(*form, name);
        if (!*c.says) {
            EXPECT_TRUE(messages.empty());
            EXPECT_EQ(form->windowTitle(), "QeltTEM2D [survey.t2d]");
            EXPECT_EQ(form->Document().Line().Soundings.size(), 2u);
            continue;
        }
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_TRUE(!messages.empty() &&
                    messages[0].startsWith(QStringLiteral("The file survey.t2d was not opened.\n") +
                                           QString::fromLatin1(c.says)));
        EXPECT_EQ(form->windowTitle(), title);
        EXPECT_EQ(form->Document().Line().Soundings.size(), before.Soundings.size());
        EXPECT_EQ(form->Document().Line().SensorHeight, before.SensorHeight);
    }
}

// A data line with more values than the file lists channels: the values past the last channel
// are not read, and File > Open names the line that held such values.
TEST_F(MainWindowTest, DataLinesWithValuesPastTheChannelListAreTold)
{
    const QString name = dir.filePath("long.t2d");
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("5\n100\n0\n1e-5 2e-5\n0.001\npos 0\ndbdt 10 5 3\npos 20\ndbdt 11 6\n");
    file.close();
    messages.clear();
    OpenApplyingMesh(*form, name);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(
        messages[0].toStdString(),
        "The file long.t2d was read. It holds 2 soundings at 2 positions, with 2 channels. Line 7 holds "
        "more values than the file lists channels: the values past the last channel were not read.");
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [long.t2d]");
    EXPECT_EQ(form->Document().Line().Soundings[0].Observed[0].size(), 2u);
}

TEST_F(MainWindowTest, CommandLineFileOpensLikeTheDialog)
{
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.AutoRangeOnFirstRun = false; });
    form->Files().OpenCommandLineFile({"qelttem2d"});
    EXPECT_FALSE(form->Document().Inversion().AutoRangeOnFirstRun) << "no file named: nothing happens";
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D");

    form->Files().OpenCommandLineFile({"qelttem2d", "/no/such/line.t2d"});
    EXPECT_EQ(messages.size(), 1u) << "a missing file gets the normal refusal";
    EXPECT_TRUE(form->Document().Line().Soundings.empty());

    AnswerMeshConstructor(true);
    form->Files().OpenCommandLineFile({"qelttem2d", QString::fromStdString(Fixture("fixed_circle.t2d"))});
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [fixed_circle.t2d]");
    EXPECT_TRUE(form->Document().Inversion().AutoRangeOnFirstRun);
    EXPECT_FALSE(form->SectionView()->XNodes.empty());
}

TEST_F(MainWindowTest, MeshConstructorCommandBuildsANewModel)
{
    AnswerMeshConstructor(true);
    form->Files().OpenChosenFile(QString::fromStdString(Fixture("fixed_rect.t2d")));
    EXPECT_EQ(form->Document().Inversion().StartModelSource, qelt::StartModelSource::Inversion1D)
        << "fixed loop: start model from 1D inversion";
    EXPECT_EQ(form->Document().MeshSettings().ExtraCells, 2);
    EXPECT_FALSE(form->Document().Line().ColumnQuadratureKind.empty());

    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Line.ModelValues = {{1.0}};
        contents.MeshSettings.StartResistivity = 30;
    });
    AnswerMeshConstructor(false);
    form->Files().OpenMeshConstructor();
    EXPECT_EQ(form->Document().Line().ModelValues.size(), 1u) << "Cancel changes nothing";

    AnswerMeshConstructor(true);
    form->Files().OpenMeshConstructor();
    EXPECT_TRUE(form->Document().Line().ModelValues.empty());
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 3) << "each mesh constructor through the prompts";
    EXPECT_EQ(form->SectionView()->Values[0][0][0], 30.0);
}

TEST_F(MainWindowTest, ClosingWritesSettingsUnlessAnInversionRuns)
{
    form->ServerAddress = "http://example.invalid/";
    form->ScripterExePath = "/usr/local/bin/runner";
    form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.InversionRunning = true; });
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(SettingsFile(settingsPath).ReadString("common", "server"), "");
    form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.InversionRunning = false; });
    EXPECT_TRUE(form->close());
    const SettingsFile ini(settingsPath);
    EXPECT_EQ(ini.ReadString("common", "server"), "http://example.invalid/");
    EXPECT_EQ(ini.ReadString("common", "spath"), "/usr/local/bin/runner");
}

// At the default size (1100 pixels wide) every outcome in the status bar is read whole: a run's
// outcome wraps onto as many lines as it needs beside the cursor read-out (the bar grows), the
// hint is whole, and a saved project's long path keeps its start and file name, shortened in the
// middle with the whole path in the tooltip.
using MainWindowOutcomes = MainWindowFixture;

TEST_F(MainWindowOutcomes, ReadWholeAtTheDefaultSize)
{
    MainWindow &window = CreateWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.width(), 1100) << "the default size";
    OpenApplyingMesh(window, ExampleLinePath());
    window.StatusPanel(1)->setText("X:12345 Z:1234 cX:123 cZ:12 D:1234 P:12345");
    QLabel *outcome = window.Progress()->textPanel();
    const auto inWindow = [&](QWidget *w) {
        return QRect(QPoint(0, 0), window.size()).contains(QRect(w->mapTo(&window, QPoint(0, 0)), w->size()));
    };
    // The outcome panel's room and what its text needs there: the longest word's width, the
    // wrapped lines' height.
    struct Room {
        QRect room;
        int longestWord = 0, lines = 0;
        bool fits() const { return longestWord <= room.width() && lines <= room.height(); }
    };
    const auto outcomeRoom = [&] {
        Room r{outcome->contentsRect()};
        for (const QString &word : outcome->text().split(' '))
            r.longestWord = std::max(r.longestWord, outcome->fontMetrics().horizontalAdvance(word));
        r.lines = outcome->fontMetrics()
                      .boundingRect(0, 0, r.room.width(), 100000, Qt::TextWordWrap, outcome->text())
                      .height();
        return r;
    };
    const auto clearOfPanels = [&] {
        return !outcome->geometry().intersects(window.StatusPanel(1)->geometry()) &&
               !outcome->geometry().intersects(window.StatusPanel(4)->geometry());
    };

    BestIterationRule born;
    born.SetMisfitName("Born-forward misfit");
    born.Start(0.21);
    for (const auto &[k, misfit] :
         {std::pair{1, 0.0812}, {2, 0.0731}, {3, 0.0701}, {4, 0.0692}, {5, 0.0695}, {6, 0.0698}})
        born.Record(k, misfit);
    ASSERT_TRUE(born.ShouldStop());
    const std::string bornStop = StoppedRunText(born.StopText(true)) + "; layered columns 0.0701";
    EXPECT_EQ(
        bornStop,
        "Inversion ended: the fit stopped improving (iterations 5 and 6 did not lower the Born-forward "
        "misfit by 1 %); the section holds iteration 4 (Born-forward misfit 0.0692); layered columns 0.0701");
    // A run that stopped at its iteration limit while its misfit was still falling.
    BestIterationRule atLimit;
    atLimit.SetMisfitName("Born-forward misfit");
    atLimit.Start(0.21);
    for (const auto &[k, misfit] : {std::pair{1, 0.0812}, {2, 0.0731}, {3, 0.0701}})
        atLimit.Record(k, misfit);
    ASSERT_TRUE(atLimit.StillFalling());
    for (const std::string &text :
         {bornStop, StoppedRunText(atLimit.LimitText()) + "; layered columns 0.0692",
          StoppedRunText("stopped after iteration 3; " + born.KeptText()),
          std::string("Inversion done, Born forward: RMS misfit of log data 0.0691; layered columns 0.0701"),
          std::string("Inversion complete, RMS misfit of log data 0.0691")}) {
        SCOPED_TRACE(text);
        window.Progress()->SetStatusText(text);
        // The status bar takes the new lines' height once the window has laid itself out again;
        // the checks below say what is wrong should it not within 10 s.
        static_cast<void>(QTest::qWaitFor(
            [&] {
                return outcome->isVisible() && inWindow(window.statusBar()) && inWindow(outcome) &&
                       outcomeRoom().fits() && clearOfPanels();
            },
            10000));
        EXPECT_EQ(outcome->text().toStdString(), text);
        EXPECT_TRUE(outcome->isVisible());
        EXPECT_TRUE(inWindow(window.statusBar()));
        EXPECT_TRUE(inWindow(outcome));
        // Every line of the wrapped text has room, in width and in height.
        const Room r = outcomeRoom();
        EXPECT_LE(r.longestWord, r.room.width());
        EXPECT_GE(r.room.height(), r.lines);
        EXPECT_TRUE(clearOfPanels());
    }

    QLabel *notice = window.StatusPanel(4);
    EXPECT_EQ(notice->text(), QString::fromLatin1(StatusBarHint));
    EXPECT_LE(notice->fontMetrics().horizontalAdvance(notice->text()), notice->contentsRect().width());
    EXPECT_TRUE(inWindow(notice));

    const QString folder = "surveys/2026/north-block/line-17/born-inversion-with-boreholes";
    QDir(dir.path()).mkpath(folder);
    const QString name = "line-17.t2d";
    const QString path = QDir::toNativeSeparators(dir.filePath(folder + "/" + name));
    ASSERT_TRUE(window.Project().SaveProjectAs(path));
    // The notice is shortened to the panel's width as the bar lays itself out again.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return notice->text().startsWith("Project saved: ") &&
                   notice->fontMetrics().horizontalAdvance(notice->text()) <= notice->contentsRect().width();
        },
        10000));
    EXPECT_TRUE(notice->text().startsWith("Project saved: ")) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().endsWith(name)) << notice->text().toStdString();
    EXPECT_LE(notice->fontMetrics().horizontalAdvance(notice->text()), notice->contentsRect().width());
    EXPECT_EQ(notice->toolTip(), "Project saved: " + path);
    // The path's start stays, its middle gives way.
    const QString shown = notice->text().mid(QStringLiteral("Project saved: ").size());
    EXPECT_TRUE(path.startsWith(shown.left(shown.indexOf(QChar(0x2026))))) << shown.toStdString();
}

// A run's outcome of three notes keeps the status bar to a few lines: the data chart's plot and the
// section's keep at least 90 % of the height they have without an outcome, and the whole text
// shows in the panel's tooltip.
TEST_F(MainWindowOutcomes, ThreeNotesLeaveThePanesTheirRoom)
{
    MainWindow &window = CreateWindow();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(window.size(), QSize(1100, 800)) << "the default size";
    OpenApplyingMesh(window, ExampleLinePath());
    StatusLabel *outcome = window.Progress()->textPanel();
    const auto barTook = [&] {
        return QTest::qWaitFor([&] { return window.statusBar()->height() >= outcome->minimumHeight(); },
                               10000);
    };
    const auto plotHeights = [&] {
        EXPECT_TRUE(DrawPanes(window));
        return std::pair{window.DataChartView()->chart().chartRect().height(),
                         window.SectionView()->chart().chartRect().height()};
    };
    window.Progress()->SetStatusText("");
    ASSERT_TRUE(barTook());
    const auto [dataBefore, sectionBefore] = plotHeights();
    ASSERT_GT(dataBefore, 100);
    ASSERT_GT(sectionBefore, 100);

    const std::string text =
        "Inversion complete after 12 iterations, RMS misfit of log data 0.0691 (the fit stopped improving: "
        "iterations 11 and 12 did not lower it by 1 %; the section holds iteration 10). The mesh ends at "
        "180 m, above the 420 m that the line's latest gates see at its most resistive station: deepen "
        "it with the mesh constructor to let the model reach what the data see. 37 values of 4 soundings "
        "were fitted with a widened error, where the transform cannot stand behind the engine's value to "
        "its stated accuracy: their error takes the engine's error bound.";
    window.Progress()->SetStatusText(text);
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->Shortened(); }, 10000))
        << "a text of more lines than shown";
    ASSERT_TRUE(barTook());
    const int lineHeight = outcome->fontMetrics().lineSpacing();
    EXPECT_GE(outcome->height(), StatusLabel::MaxLines * lineHeight) << "the bar shows its lines";
    EXPECT_LT(outcome->height(), (StatusLabel::MaxLines + 1) * lineHeight + 8) << "and no more";
    const auto [dataAfter, sectionAfter] = plotHeights();
    EXPECT_GE(dataAfter, 0.9 * dataBefore) << dataAfter << " of " << dataBefore;
    EXPECT_GE(sectionAfter, 0.9 * sectionBefore) << sectionAfter << " of " << sectionBefore;

    // The whole text: the panel's own, and the tooltip it shows on hovering.
    EXPECT_EQ(outcome->text().toStdString(), text);
    const QPoint at = outcome->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, outcome->mapToGlobal(at));
    QApplication::sendEvent(outcome, &hover);
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 10000));
    QTextDocument tip;
    tip.setHtml(QToolTip::text());
    EXPECT_EQ(tip.toPlainText().toStdString(), text);
    QToolTip::hideText();

    // A short outcome after it takes one line again, with no tooltip.
    window.Progress()->SetStatusText("Inversion complete, RMS misfit of log data 0.0691");
    EXPECT_FALSE(outcome->Shortened());
    EXPECT_TRUE(outcome->toolTip().isEmpty());
}

// "Default" in the popup of the section's axes, right after a line was opened, changes nothing:
// the distance title stays under the tick labels and the depth title above its axis.
TEST_F(MainWindowTest, DefaultOnTheSectionsAxesKeepsTheirLineSetUp)
{
    OpenApplyingMesh(*form, ExampleLinePath());
    ModelSectionView &section = *form->SectionView();
    section.RenderToImage();
    Chart &chart = section.chart();
    for (Axis *axis : {&chart.bottomAxis(), &chart.leftAxis()}) {
        const QString before = AxisToText(*axis);
        const QString title = axis->title;
        const int labelsSize = axis->LabelsSize;
        chart.PopupAxis = axis;
        section.interaction().AxisPopupClick(1); // "Default"
        EXPECT_EQ(axis->title, title);
        EXPECT_EQ(axis->LabelsSize, labelsSize);
        EXPECT_EQ(AxisToText(*axis), before);
    }
    EXPECT_EQ(chart.bottomAxis().LabelsSize, 0) << "the distance title goes under the labels";
    SaveTestFigure(section.RenderToImage(), QStringLiteral("section-axes-default.png"));
}

TEST(MonthlyUpdateCheck, RunsOnceOnTheSecond)
{
    QTemporaryDir dir;
    SettingsFile ini(dir.filePath("s.in"));
    int checks = 0;
    const auto check = [&checks] { ++checks; };
    MonthlyUpdateCheck(ini, QDate(2026, 3, 2), check);
    EXPECT_EQ(checks, 1) << "missing latch reads as armed";
    EXPECT_EQ(ini.ReadInteger("common", "checkupd", -1), 0);
    MonthlyUpdateCheck(ini, QDate(2026, 3, 2), check);
    EXPECT_EQ(checks, 1) << "a second start on the same day";
    MonthlyUpdateCheck(ini, QDate(2026, 3, 3), check);
    EXPECT_EQ(ini.ReadInteger("common", "checkupd", -1), 5);
    MonthlyUpdateCheck(ini, QDate(2026, 4, 2), check);
    EXPECT_EQ(checks, 2);
}
