// The inversion controls on the main window: nothing without data, the Inversion menu's
// visibility by domain and mode, the setup dialog's ratio preview and Apply, the right button on
// the inversion button, and a pseudo-2D run started and stopped from it.
#include "app/InversionControls.h"
#include "app/BornCommands.h"
#include "app/CurveSet.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProgramSetupDialog.h"
#include "app/StatusBarProgress.h"
#include "common/MainWindowFixture.h"
#include "common/RunOutcome.h"
#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "modelsection/ModelSectionView.h"

#include "SynthTool.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

using namespace qelt;

namespace
{

struct InversionControlsTest : MainWindowFixture {
    InversionControls *controls = nullptr;

    void SetUp() override
    {
        OpenWindow();
        controls = form->Inversions();
        ASSERT_NE(controls, nullptr);
    }

    void openExample()
    {
        OpenApplyingMesh(*form, ExampleLinePath());
        ASSERT_TRUE(messages.empty());
        prompts.asked.clear(); // the mesh constructor of the open
    }

    // The status bar's text after each pseudo-2D iteration of the last runCollectingMisfits.
    std::vector<QString> iterationTexts;
    // Runs the inversion from the button; the misfit of every pseudo-2D iteration as the status
    // bar showed it, and the status bar's last text.
    std::vector<double> runCollectingMisfits(QString &status)
    {
        std::vector<double> misfits;
        iterationTexts.clear();
        const int id = form->Document().Subscribe([&](std::uint32_t changes) {
            static const std::regex done(R"(Iteration (\d+) done, .* ([0-9.eE+-]+))");
            const QString text = form->Progress()->textPanel()->text();
            const std::string plain = text.toStdString();
            std::smatch m;
            if ((changes & ModelChanged) && std::regex_match(plain, m, done) &&
                std::stoul(m[1]) == misfits.size() + 1) {
                misfits.push_back(std::stod(m[2]));
                iterationTexts.push_back(text);
            }
        });
        controls->InversionButtonPressed(Qt::LeftButton, {});
        form->Document().Unsubscribe(id);
        status = form->Progress()->textPanel()->text();
        return misfits;
    }

    // The titles of the panes that the iteration viewer shows.
    std::vector<QString> iterationViewerTitles()
    {
        std::vector<QString> titles;
        prompts.onDialog = [&](QDialog &d) {
            auto &viewer = dynamic_cast<SectionBufferViewer &>(d);
            viewer.show();
            QApplication::processEvents();
            for (PseudoSection2d *p : viewer.Panes())
                if (p->isVisible())
                    titles.push_back(p->chart().title.text);
            return int(QDialog::Rejected);
        };
        controls->ViewIterationsItem->trigger();
        prompts.onDialog = nullptr;
        return titles;
    }
};

// A fixed-loop line (circle 200 m, stations from inside the loop to four radii beyond it, 80 m
// apart unless step says otherwise) as a data file in dir, made by qelt-synth.
QString WriteFixedLoopLine(const QTemporaryDir &dir, int step = 80)
{
    std::vector<std::string> args;
    std::istringstream in(
        "--type 7 --size 200 --offset 0 --channels 1e-5,2e-5,5e-5,1e-4,2e-4,5e-4,1e-3,2e-3,5e-3 "
        "--model 100:30,10:40,300 --positions -50:" +
        std::to_string(step) + ":510");
    for (std::string w; in >> w;)
        args.push_back(w);
    const QString file = dir.filePath(QStringLiteral("fixed-loop.t2d"));
    std::ofstream out(file.toStdString());
    WriteSynthData(ParseSynthArguments(args), out);
    return file;
}

bool SaysStoppedAtItsLimitStillFalling(const QString &status)
{
    return test::SaysStoppedAtItsLimitStillFalling(status.toStdString());
}

TEST_F(InversionControlsTest, NothingHappensWithoutData)
{
    controls->InversionButtonPressed(Qt::LeftButton, {});
    EXPECT_FALSE(controls->Running());
    EXPECT_TRUE(form->Progress()->textPanel()->text().isEmpty());
    controls->ShowProgramSetup();
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 0);
}

// Options > "Program setup" runs the dialog through the window's prompts, filled from the
// document's settings; its Apply stores what was typed, closing it otherwise stores nothing.
TEST_F(InversionControlsTest, ProgramSetupRunsThroughThePrompts)
{
    openExample();
    const InversionSettings &s = form->Document().Inversion();
    form->Document().Edit(Unannounced, [](LineContents &contents) {
        contents.Inversion.SmoothingValue = 0.02;
        contents.Inversion.IterationsNumber = 7;
    });
    QString shownSmoothing;
    int shownIterations = 0;
    bool apply = false;
    prompts.onDialog = [&](QDialog &d) {
        auto &f = dynamic_cast<ProgramSetupDialog &>(d);
        shownSmoothing = f.SmoothingCombo->currentText();
        shownIterations = f.IterationsSpin->value();
        // Every input says what it is: a label beside it, or its own text.
        for (QFormLayout *form : f.findChildren<QFormLayout *>())
            for (int r = 0; r < form->rowCount(); ++r) {
                QLayoutItem *field = form->itemAt(r, QFormLayout::FieldRole);
                if (field && field->widget() && !qobject_cast<QGroupBox *>(field->widget())) {
                    EXPECT_NE(form->labelForField(field->widget()), nullptr) << r;
                }
            }
        EXPECT_FALSE(f.FindSmoothingCheck->text().isEmpty());
        for (QGroupBox *box : f.findChildren<QGroupBox *>())
            EXPECT_FALSE(box->title().contains(QStringLiteral("limites"))) << box->title().toStdString();
        f.SmoothingCombo->setEditText(QStringLiteral("0.1"));
        if (apply)
            f.Apply();
        return d.result();
    };
    controls->ProgramSetupItem->trigger();
    EXPECT_EQ(shownSmoothing, QStringLiteral("0.02"));
    EXPECT_EQ(shownIterations, 7);
    EXPECT_EQ(s.SmoothingValue, 0.02) << "closed without Apply";
    apply = true;
    controls->ProgramSetupItem->trigger();
    EXPECT_EQ(s.SmoothingValue, 0.1);
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::Dialog), 2);
}

TEST_F(InversionControlsTest, MenuShowsTheItemsOfTheDomain)
{
    struct Case {
        bool time;
        int reIm;
        bool phases, absPhase, reImItem, linLog, linear;
        const char *absCaption;
    };
    const Case cases[] = {
        {true, 0, false, false, false, true, false, "Abs(phase)"},
        {false, 0, true, true, true, false, false, "Abs(phase)"},
        {false, 1, false, true, true, false, true, "Abs(re/im)"},
    };
    for (const Case &c : cases) {
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Line.TimeDomain = c.time;
            contents.Inversion.ReImMode = *qelt::ReImModeFromNumber(c.reIm);
        });
        controls->UpdateInversionMenu();
        EXPECT_EQ(controls->InvertPhasesItem->isVisible(), c.phases);
        EXPECT_EQ(controls->AbsPhaseItem->isVisible(), c.absPhase);
        EXPECT_EQ(controls->ReImModeItem->isVisible(), c.reImItem);
        EXPECT_EQ(controls->LinLogItem->isVisible(), c.linLog);
        EXPECT_EQ(controls->LinearNormsItem->isVisible(), c.linear);
        EXPECT_EQ(controls->AbsPhaseItem->text(), c.absCaption);
    }
    EXPECT_EQ(controls->LinLogItem->text(), "LinLog barrier 0");
}

TEST_F(InversionControlsTest, SetupDialogRatioPreviewAndApply)
{
    ProgramSetupDialog &f = *controls->SetupForm;
    f.LoadSettings();
    EXPECT_EQ(f.SmoothingCombo->currentText(), "0.05");
    EXPECT_EQ(f.MaxResistivityCombo->currentText(), "100000");
    f.show();
    SaveTestFigure(f.grab(), QStringLiteral("qelt-setup-form.png"));
    f.RatioCombo->setEditText("4");
    EXPECT_EQ(f.RatioShape->size(), QSize(5, 20));
    f.RatioCombo->setEditText("0.5");
    EXPECT_EQ(f.RatioShape->size(), QSize(20, 10));
    f.RatioCombo->setEditText("abc");
    EXPECT_EQ(f.RatioShape->size(), QSize(20, 10));
    f.RatioCombo->setEditText("2e9"); // beyond the preview's span: the shape stays
    EXPECT_EQ(f.RatioShape->size(), QSize(20, 10));
    f.SmoothingCombo->setEditText("0.1");
    f.MinResistivityCombo->setEditText("0,5");
    f.Apply();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(form->Document().Inversion().SmoothingRatio, 2e9) << "a ratio a run can use is kept";
    EXPECT_EQ(form->Document().Inversion().SmoothingValue, 0.1);
    EXPECT_EQ(form->Document().Inversion().InversionParamMin, 0.5);
    EXPECT_EQ(f.RatioCombo->currentText(), "2000000000");
    EXPECT_FALSE(f.isVisible()) << "Apply closes the dialog";
}

// "Apply" never drops a typed value without a word: a value no run can use is named in a warning
// with its field's range, nothing is stored and the dialog stays open with what was typed. Every
// ratio a run can use is kept, beyond the preview's span too.
TEST_F(InversionControlsTest, SetupDialogNamesWhatItCannotApply)
{
    openExample();
    ProgramSetupDialog &f = *controls->SetupForm;
    const InversionSettings &s = form->Document().Inversion();
    struct Case {
        const char *ratio, *smoothing;
        const char *says; // empty: applied
    } const cases[] = {
        {"abc", "0.1", "The smoothness ratio \"abc\" is not a number from 1e-50 to 1e50."},
        {"0", "0.1", "The smoothness ratio \"0\""},
        {"-1", "0.1", "The smoothness ratio \"-1\""},
        {"1e308", "0.1", "The smoothness ratio \"1e308\""},
        {"1e-60", "0.1", "The smoothness ratio \"1e-60\""},
        {"2", "20", "The smoothing factor \"20\" is not a number from 0.00001 to 10."},
        {"200", "0.1", ""},
        {"0.0005", "0.1", ""},
        {"2e9", "0.2", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.ratio) + " " + c.smoothing);
        const InversionSettings before = s;
        f.LoadSettings();
        f.show();
        f.RatioCombo->setEditText(c.ratio);
        f.SmoothingCombo->setEditText(c.smoothing);
        messages.clear();
        f.Apply();
        if (*c.says) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].startsWith(c.says)) << messages[0].toStdString();
            EXPECT_TRUE(f.isVisible()) << "the dialog stays open";
            EXPECT_EQ(f.RatioCombo->currentText(), c.ratio) << "with what was typed";
            EXPECT_EQ(s.SmoothingRatio, before.SmoothingRatio);
            EXPECT_EQ(s.SmoothingValue, before.SmoothingValue);
            f.reject();
            continue;
        }
        EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
        EXPECT_FALSE(f.isVisible());
        EXPECT_EQ(s.SmoothingRatio, ::TextToFloatChecked(c.ratio, true, 0, 0));
        EXPECT_EQ(s.SmoothingValue, ::TextToFloatChecked(c.smoothing, true, 0, 0));
    }
}

// Options > Inversion > "LinLog barrier" takes only a barrier the line's runs can use: 0, a
// negative number, or one below a tenth of the largest observed value (Born starts at ten times
// the barrier; at or above the largest value every residual scores as almost zero). Anything else
// is refused with the range and the barrier stays; cancelling keeps it too. A data file whose
// values the barrier no longer suits, opened through File > Open, puts the default in its place
// and says so.
TEST_F(InversionControlsTest, LinLogBarrierPromptTakesWhatTheLinesRunsCanUse)
{
    openExample(); // its largest value is 234.467
    const InversionSettings &s = form->Document().Inversion();
    auto answer = [&](const QString &text) {
        prompts.texts = {text};
        messages.clear();
        controls->LinLogItem->trigger();
    };
    const struct {
        const char *text;
        double kept;
    } cases[] = {{"2e9", 0},     {"1e308", 0}, {"234.467", 0},     {"23.5", 0},     {"4.9e-324", 0}, {"x", 0},
                 {"23.4", 23.4}, {"-1", -1},   {"1e-290", 1e-290}, {"nan", 1e-290}, {"0", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        answer(QString::fromLatin1(c.text));
        EXPECT_EQ(s.LinLogBarrier, c.kept);
        if (c.kept == ::TextToFloatChecked(c.text, true, 0, 0)) {
            EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
            continue;
        }
        EXPECT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.empty() ? QString() : messages[0],
                  QStringLiteral("The LinLog barrier \"%1\" is not usable on this line: it must be 0 "
                                 "for the logarithm, a negative number for the automatic barrier, or "
                                 "from 2.34467e-298 to below 23.4467, a tenth of the largest observed "
                                 "value 234.467.")
                      .arg(QString::fromLatin1(c.text)));
    }
    answer(QStringLiteral("20"));
    ASSERT_EQ(s.LinLogBarrier, 20);
    prompts.texts = {QString()}; // cancelled
    controls->LinLogItem->trigger();
    EXPECT_EQ(s.LinLogBarrier, 20);

    // The same survey at a hundredth of the values: 20 is beyond a tenth of its largest value.
    QFile example(ExampleLinePath());
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(example.readAll()).split(QLatin1Char('\n'));
    for (QString &line : lines)
        if (line.startsWith(QStringLiteral("dbdt"))) {
            QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (int k = 1; k < words.size(); ++k)
                words[k] = QString::number(words[k].toDouble() / 100, 'g', 15);
            line = words.join(QLatin1Char(' '));
        }
    const QString quieter = dir.filePath(QStringLiteral("quieter.t2d"));
    QFile out(quieter);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(lines.join(QLatin1Char('\n')).toLatin1());
    out.close();
    messages.clear();
    OpenApplyingMesh(*form, quieter);
    EXPECT_EQ(form->Document().Line().Soundings.size(), 40u);
    EXPECT_EQ(s.LinLogBarrier, 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(
        messages[0].startsWith(QStringLiteral("The file quieter.t2d was read. The LinLog barrier 20 is "
                                              "out of range for the line's data")))
        << messages[0].toStdString();
    EXPECT_TRUE(messages[0].contains(QStringLiteral("to below 0.234467"))) << messages[0].toStdString();
}

// Notes the context-menu requests that reach a widget and keeps them from opening a menu.
class ContextMenuCatcher : public QObject
{
  public:
    int caught = 0;

  protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() != QEvent::ContextMenu)
            return false;
        ++caught;
        return true;
    }
};

TEST_F(InversionControlsTest, RightClickOnTheButtonOpensOnlyTheEngineChoice)
{
    openExample();
    QToolButton *button = controls->RunButton;
    ContextMenuCatcher window;
    form->installEventFilter(&window);
    const QPoint at = button->rect().center();
    QTest::mousePress(button, Qt::RightButton, {}, at);
    // The press the platform follows with a context-menu request.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, button->mapToGlobal(at));
    QApplication::sendEvent(button, &request);
    QTest::mouseRelease(button, Qt::RightButton, {}, at);
    EXPECT_EQ(window.caught, 0) << "the main window's toolbar menu was asked for";
    EXPECT_TRUE(controls->EngineMenu->isVisible());
    controls->EngineMenu->close();
    EXPECT_FALSE(controls->Running());
}

TEST_F(InversionControlsTest, Pseudo2DRunFromTheButton)
{
    openExample();
    ModelSectionView &m = *form->SectionView();
    const ararofdoubleM before = m.Values[0];
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.PseudoInversionEngine = true;
        contents.Inversion.IterationsNumber = 1;
    });
    // A second click during the run (while the window breathes) stops it cleanly.
    controls->InversionButtonPressed(Qt::LeftButton, {});
    EXPECT_FALSE(controls->Running());
    EXPECT_FALSE(form->Document().InversionRunning());
    EXPECT_TRUE(messages.empty());
    // Complete, or stopped at its limit with the misfit still falling (one iteration from the start).
    const QString outcome = form->Progress()->textPanel()->text();
    EXPECT_TRUE(outcome.startsWith("Inversion complete, RMS misfit of log data ") ||
                SaysStoppedAtItsLimitStillFalling(outcome))
        << outcome.toStdString();
    EXPECT_EQ(form->Progress()->gauge()->value(), 0);
    EXPECT_EQ(controls->Pseudo2D.Pseudo2DParamCount, 40 * 15);
    // The fit stands beside the data: one calculated curve per gate, a point per sounding.
    const multigraph &fit = form->DataChart().CalculatedCurves();
    ASSERT_EQ(fit.Series.size(), 14u);
    for (const LineSeries *curve : fit.Series)
        EXPECT_EQ(curve->count(), 40);
    double change = 0;
    for (std::size_t c = 0; c < before.size(); ++c)
        for (std::size_t k = 0; k < before[c].size(); ++k)
            change = std::max(change, std::fabs(std::log(m.Values[0][c][k] / before[c][k])));
    EXPECT_GT(change, 0.01);
    SaveTestFigure(form->grab(), QStringLiteral("qelt-pseudo2d-run.png"));

    // Stop requested at once: the run ends before its first step and the model stays.
    const ararofdoubleM after = m.Values[0];
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.IterationsNumber = 3; });
    QTimer::singleShot(0, [this] { controls->InversionButtonPressed(Qt::LeftButton, {}); });
    controls->InversionButtonPressed(Qt::LeftButton, {});
    EXPECT_FALSE(controls->Running());
    EXPECT_EQ(form->Progress()->textPanel()->text(),
              "Inversion stopped before the first iteration; the section holds the start model");
    for (std::size_t c = 0; c < after.size(); ++c)
        for (std::size_t k = 0; k < after[c].size(); ++k)
            EXPECT_NEAR(m.Values[0][c][k], after[c][k], 1e-9 * after[c][k]);
}

} // namespace

TEST_F(InversionControlsTest, Pseudo2DThirtyIterationsEndOnTheBestAndSayWhy)
{
    // Asked for 30 iterations on the bundled example, the run may end early only once the fit
    // has stopped improving; the section holds the best iteration, and the status bar says why
    // the run ended and which iteration the section holds.
    openExample();
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Inversion.PseudoInversionEngine = true;
        contents.Inversion.IterationsNumber = 30;
    });
    std::vector<double> misfits; // of every iteration, as the status bar showed it
    const int id = form->Document().Subscribe([&](std::uint32_t changes) {
        const QString text = form->Progress()->textPanel()->text();
        const QString head =
            QStringLiteral("Iteration %1 done, RMS misfit of log data ").arg(misfits.size() + 1);
        if ((changes & ModelChanged) && text.startsWith(head))
            misfits.push_back(text.mid(head.size()).toDouble());
    });
    controls->InversionButtonPressed(Qt::LeftButton, {});
    form->Document().Unsubscribe(id);
    ASSERT_FALSE(controls->Running());
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    ASSERT_GE(misfits.size(), 3u);
    const QString status = form->Progress()->textPanel()->text();
    const double best = *std::min_element(misfits.begin(), misfits.end());
    const std::size_t n = misfits.size();
    std::printf("%zu iterations, best misfit %g; status: %s\n", n, best, status.toStdString().c_str());
    if (n < 30) {
        // An early end: the last iteration did not beat the best before it by 1 % (a start-over
        // from the best model may fall by more from the re-weighted iteration before it), and the
        // status says why.
        EXPECT_GE(misfits[n - 1], 0.99 * *std::min_element(misfits.begin(), misfits.end() - 1));
        EXPECT_TRUE(status.startsWith("Inversion ended: the fit stopped improving (iterations ") &&
                    status.contains(QString::number(n) + " did not lower"))
            << status.toStdString();
    }
    // The section holds the best iteration: its misfit is the one the status bar names.
    // It ends the text: "... (RMS misfit of log data 0.0421)" or "..., RMS misfit of log data 0.0421"
    // (at the iteration limit, the last of the falling misfits).
    QString last = status.section(QLatin1Char(' '), -1);
    if (SaysStoppedAtItsLimitStillFalling(status))
        last = status.section(QStringLiteral(" at iteration "), -2, -2).section(QLatin1Char(' '), -1);
    bool isNumber = false;
    const double kept = QString(last).remove(QLatin1Char(')')).toDouble(&isNumber);
    ASSERT_TRUE(isNumber) << status.toStdString();
    EXPECT_LE(kept, 1.01 * best) << status.toStdString();
    EXPECT_LT(best, 0.1);
}

TEST_F(InversionControlsTest, Pseudo2DRunAtItsLimitWhileStillImprovingSaysSo)
{
    // On a fixed-loop line at the default number of iterations the status bar read "Inversion
    // complete" while the misfit was still falling, over a conductor that is not in the ground;
    // more iterations fit the line. The status bar says that the run stopped at its iteration
    // limit while the misfit was still falling, when and only when the iterations show it, and
    // names the signed scale that such data are fitted on.
    OpenApplyingMesh(*form, WriteFixedLoopLine(dir));
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    form->Document().Edit(Unannounced,
                          [&](LineContents &contents) { contents.Inversion.PseudoInversionEngine = true; });
    ASSERT_EQ(form->Document().Inversion().IterationsNumber, InversionSettings().IterationsNumber);
    const struct {
        int iterations; // 0: as the line was opened
        bool stillFalling;
    } cases[] = {{0, true}, {20, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.iterations);
        if (c.iterations > 0)
            form->Document().Edit(Unannounced, [&](LineContents &contents) {
                contents.Inversion.IterationsNumber = c.iterations;
            });
        QString status;
        const std::vector<double> misfits = runCollectingMisfits(status);
        ASSERT_FALSE(controls->Running());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        std::printf("%zu iterations; status: %s\n", misfits.size(), status.toStdString().c_str());
        // Still falling at the limit: every iteration asked ran (a run the plateau rule ended may
        // end on a start-over that falls from the iteration before it, not from the best).
        const bool atLimit = int(misfits.size()) == form->Document().Inversion().IterationsNumber;
        ASSERT_EQ(atLimit && test::EndsStillFalling(misfits), c.stillFalling) << status.toStdString();
        EXPECT_EQ(SaysStoppedAtItsLimitStillFalling(status), c.stillFalling) << status.toStdString();
        // Data that change sign are fitted on a signed scale, not as logarithms.
        for (const QString &text : iterationTexts)
            EXPECT_FALSE(text.contains(QStringLiteral("of log data"))) << text.toStdString();
    }
}

TEST_F(InversionControlsTest, IterationViewerTitlesNameTheScaleOfTheMisfits)
{
    // "View iterations" titled every iteration of a fixed-loop line with a misfit of log data,
    // while both engines measure it on the signed scale that the status bar names.
    struct Case {
        const char *what;
        bool fixedLoop, pseudo2D;
        const char *misfit;
    };
    const Case cases[] = {
        {"fixed loop, pseudo-2D", true, true, ", RMS misfit of signed-log data "},
        {"central loop, pseudo-2D", false, true, ", RMS misfit of log data "},
        {"fixed loop, Born", true, false, ", Born forward: RMS misfit of signed-log data "},
    };
    // Each line gives up the one before, unsaved.
    prompts.onQuestion = [](const QString &, const QStringList &) { return QStringLiteral("Discard"); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Born's run on a line of five stations is a few seconds.
        OpenApplyingMesh(*form,
                         c.fixedLoop ? WriteFixedLoopLine(dir, c.pseudo2D ? 80 : 140) : ExampleLinePath());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Inversion.PseudoInversionEngine = c.pseudo2D;
            contents.Inversion.IterationsNumber = 3;
        });
        controls->InversionButtonPressed(Qt::LeftButton, {});
        ASSERT_FALSE(controls->Running());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        ASSERT_GE(form->Born().Iterations().size(), 2u);
        const std::vector<QString> titles = iterationViewerTitles();
        ASSERT_EQ(titles.size(), std::min<std::size_t>(form->Born().Iterations().size(), 4));
        for (const QString &title : titles)
            EXPECT_TRUE(title.contains(QLatin1String(c.misfit))) << title.toStdString();
    }
}

TEST_F(InversionControlsTest, ALinLogBarrierIsNamedWithTheFitOfLogDataBesideIt)
{
    // With a LinLog barrier of 20 (a tenth of the example's largest value) pseudo-2D said "RMS
    // misfit of log data 0.0121" and Born 0.0436, while the kept sections missed the log data by
    // 0.67 and 1.0 in log10: the late gates lie below the barrier, on its linear part. Every
    // iteration's status, the outcome and the iteration viewer's titles name the lin-log scale
    // and give the fit of log data beside it; the outcome's is that of the calculated curves.
    openExample();
    prompts.texts = {QStringLiteral("20")};
    controls->LinLogItem->trigger();
    ASSERT_EQ(form->Document().Inversion().LinLogBarrier, 20);
    const QLatin1String scale("RMS misfit of lin-log data (barrier 20) ");
    const std::regex logFit("of log data ([0-9.eE+-]+)");
    for (const bool pseudo2D : {true, false}) {
        SCOPED_TRACE(pseudo2D ? "pseudo-2D" : "Born");
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Inversion.PseudoInversionEngine = pseudo2D;
            contents.Inversion.IterationsNumber = 2;
        });
        std::vector<QString> texts;
        const int id = form->Document().Subscribe([&](std::uint32_t changes) {
            const QString text = form->Progress()->textPanel()->text();
            if ((changes & ModelChanged) && text.startsWith(QLatin1String("Iteration ")))
                texts.push_back(text);
        });
        controls->InversionButtonPressed(Qt::LeftButton, {});
        form->Document().Unsubscribe(id);
        ASSERT_FALSE(controls->Running());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        ASSERT_EQ(texts.size(), 2u);
        for (const QString &text : texts) {
            EXPECT_TRUE(text.contains(scale)) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1String(", of log data "))) << text.toStdString();
        }

        // The outcome's last fit of log data is the kept section's (Born: its layered columns'),
        // recomputed here from the calculated curves the data chart shows, weight by weight.
        const std::string outcome = form->Progress()->textPanel()->text().toStdString();
        EXPECT_NE(outcome.find("lin-log data (barrier 20)"), std::string::npos) << outcome;
        // Each figure stands beside its own scale: Born's layered columns (lin-log) after its Born
        // forward's fit of log data name their scale.
        if (!pseudo2D) {
            EXPECT_NE(outcome.find("; layered columns: " + std::string(scale.data(), scale.size())),
                      std::string::npos)
                << outcome;
        }
        double reported = NAN;
        for (auto m = std::sregex_iterator(outcome.begin(), outcome.end(), logFit);
             m != std::sregex_iterator(); ++m)
            reported = std::stod((*m)[1]);
        ASSERT_FALSE(std::isnan(reported)) << outcome;
        double sum = 0, weights = 0;
        for (const rxtx &s : form->Document().Line().Soundings)
            for (std::size_t j = 0; j < s.Observed[0].size(); ++j) {
                const double w = s.Weights[0].at(j), o = s.Observed[0][j], c = s.Calculated[0].at(j);
                if (o == NoValue || !(w > 0) || !s.Enabled[0].at(j))
                    continue;
                sum += w * w * std::pow(std::log(c / o), 2);
                weights += w * w;
            }
        ASSERT_GT(weights, 0.0);
        std::printf("%s, barrier 20: %s\n", pseudo2D ? "pseudo-2D" : "Born", outcome.c_str());
        // The figure has three significant digits.
        EXPECT_NEAR(reported, std::sqrt(sum / weights), 0.005 * reported) << outcome;

        const std::vector<QString> titles = iterationViewerTitles();
        ASSERT_GE(titles.size(), 2u);
        for (const QString &title : titles) {
            EXPECT_TRUE(title.contains(scale)) << title.toStdString();
            EXPECT_TRUE(title.contains(QLatin1String(", of log data "))) << title.toStdString();
        }
    }
}

TEST_F(InversionControlsTest, ALineWithNothingToFitIsRefusedByBothEngines)
{
    // Pseudo-2D took the start model for a perfect fit of a line of zeros, Born drove its cells
    // to the resistivity limits; so did a line whose only value other than zero has weight 0.
    // Neither runs an iteration: the window says why, and the section stays as it was.
    openExample();
    form->Document().Edit(Unannounced,
                          [](LineContents &contents) { contents.Inversion.IterationsNumber = 1; });
    const ararofdoubleM before = section().Values[0];
    for (const bool weightless : {false, true})
        for (const bool pseudo2D : {true, false}) {
            SCOPED_TRACE(std::string(pseudo2D ? "pseudo-2D" : "Born") +
                         (weightless ? ", the one other value of weight 0" : ", all zero"));
            form->Document().Edit(Unannounced, [&](LineContents &contents) {
                for (rxtx &s : contents.Line.Soundings)
                    for (arofdoubleM &values : s.Observed)
                        std::fill(values.begin(), values.end(), 0.0);
                rxtx &s = contents.Line.Soundings.at(7);
                s.Observed[0][3] = weightless ? 2.5e-6 : 0.0;
                s.Weights[0][3] = weightless ? 0.0 : 1.0;
                contents.Inversion.PseudoInversionEngine = pseudo2D;
            });
            messages.clear();
            QString status;
            const std::vector<double> misfits = runCollectingMisfits(status);
            EXPECT_FALSE(controls->Running());
            EXPECT_TRUE(misfits.empty()) << status.toStdString();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_TRUE(messages[0].contains(QStringLiteral("no observed value other than zero")))
                << messages[0].toStdString();
            EXPECT_TRUE(messages[0].contains(QStringLiteral("nothing to invert")))
                << messages[0].toStdString();
            EXPECT_EQ(section().Values[0], before);
            EXPECT_TRUE(form->Born().Iterations().empty());
        }
}

TEST_F(InversionControlsTest, AValueTheEnginesCannotFitIsLeftOutAndTheStatusBarCountsIt)
{
    // Zeros among time-domain data fitted on the logarithm (the default): pseudo-2D left them out
    // without a word, Born scored each as ln|calculated| and kept its start model (misfit 9.2).
    // Both leave them out as missing values, and the status bar says how many: the run ends as
    // the run of the line without them does, with the count added.
    const std::pair<std::size_t, std::size_t> zeros[] = {{3, 13}, {12, 13}, {20, 12}};
    const QString note = QStringLiteral("; 3 observed values left out: ");
    for (const bool pseudo2D : {true, false}) {
        QString outcome[2];
        for (const double value : {0.0, NoValue}) {
            SCOPED_TRACE(std::string(pseudo2D ? "pseudo-2D" : "Born") +
                         (value == 0.0 ? ", zeros" : ", missing"));
            openExample();
            form->Document().Edit(Unannounced, [&](LineContents &contents) {
                for (const auto &[sounding, gate] : zeros)
                    contents.Line.Soundings.at(sounding).Observed[0].at(gate) = value;
                contents.Inversion.PseudoInversionEngine = pseudo2D;
                contents.Inversion.IterationsNumber = 2;
            });
            messages.clear();
            QString status;
            const std::vector<double> misfits = runCollectingMisfits(status);
            EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
            outcome[value == 0.0 ? 0 : 1] = status;
        }
        SCOPED_TRACE(pseudo2D ? "pseudo-2D" : "Born");
        const qsizetype at = outcome[0].indexOf(note);
        ASSERT_GT(at, 0) << outcome[0].toStdString();
        EXPECT_EQ(outcome[0].left(at), outcome[1]) << outcome[0].toStdString();
        EXPECT_FALSE(outcome[1].contains(QStringLiteral("left out"))) << outcome[1].toStdString();
        EXPECT_TRUE(outcome[0].startsWith(QStringLiteral("Inversion ")));
    }
}

TEST_F(InversionControlsTest, ARunThatFitsNothingIsNeverReportedDone)
{
    // Every curve hidden while "Invert only visible graphs" is ticked: no datum takes part.
    // Pseudo-2D reported "misfit 0" and Born "done" with a misfit that is not a number. Both
    // now fail, say so, and leave the section as it was.
    openExample();
    multigraph &observed = form->DataChart().ObservedCurves();
    for (LineSeries *curve : observed.Series)
        curve->active = false;
    form->Document().Edit(Unannounced, [](LineContents &contents) {
        contents.Inversion.InvertVisible = true;
        contents.Inversion.IterationsNumber = 1;
    });
    const ararofdoubleM before = section().Values[0];
    for (const bool pseudo2D : {true, false}) {
        SCOPED_TRACE(pseudo2D ? "pseudo-2D" : "Born");
        form->Document().Edit(Unannounced, [&](LineContents &contents) {
            contents.Inversion.PseudoInversionEngine = pseudo2D;
        });
        messages.clear();
        QString status;
        runCollectingMisfits(status);
        EXPECT_FALSE(controls->Running());
        EXPECT_TRUE(status.startsWith(QStringLiteral("Inversion failed"))) << status.toStdString();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QStringLiteral("misfit is not a number")))
            << messages[0].toStdString();
        for (std::size_t c = 0; c < before.size(); ++c)
            for (std::size_t k = 0; k < before[c].size(); ++k)
                EXPECT_NEAR(section().Values[0][c][k], before[c][k], 1e-9 * before[c][k]);
    }
}
