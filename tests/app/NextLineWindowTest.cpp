// The main window after another line or project is opened: what it shows, keeps for "View
// iterations" and would save belongs to the line in hand, never to the one before.
#include "app/BornCommands.h"
#include "app/CurveSet.h"
#include "app/DataChartPane.h"
#include "app/InversionControls.h"
#include "app/LineFileCommands.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "app/StatusBarProgress.h"
#include "common/MainWindowFixture.h"
#include "common/TestFiles.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTest>

#include <functional>

using namespace qelt;

namespace
{

// Six coplanar dipole soundings 20 m apart at three frequencies; level scales the amplitudes,
// so that two lines on the same stations differ in their data.
QString WriteDipoleLine(const QString &path, double level)
{
    QByteArray t = "0\n40\n0\n500 2000 8000\n";
    const double amplitude[3] = {0.02, 0.07, 0.25}, phase[3] = {80, 70, 55};
    for (int i = 0; i < 6; ++i) {
        t += "pos " + QByteArray::number(100 + 20 * i) + "\nmod";
        for (double a : amplitude)
            t += " " + QByteArray::number(level * a * (1 + 0.04 * i));
        t += "\npha";
        for (double p : phase)
            t += " " + QByteArray::number(p - 2 * i);
        t += "\n";
    }
    return WriteTestFile(path, t);
}

struct NextLineWindow : MainWindowFixture {
    QString lineA, lineB;

    void SetUp() override
    {
        // Lines made here are never saved unless a test says so: replacing them gives them up.
        prompts.onQuestion = [](const QString &, const QStringList &) { return QStringLiteral("Discard"); };
        OpenWindow();
        lineA = WriteDipoleLine(dir.filePath("a.t2d"), 1.0);
        lineB = WriteDipoleLine(dir.filePath("b.t2d"), 1.6);
    }

    // Opens a data file through the window, applying its mesh constructor with that many layers;
    // whileOpen looks at the window while the constructor is up.
    void OpenLine(const QString &file, int layers, const std::function<void()> &whileOpen = {})
    {
        prompts.onDialog = [&](QDialog &d) {
            auto *mesh = qobject_cast<MeshConstructorDialog *>(&d);
            EXPECT_NE(mesh, nullptr) << "only the mesh constructor opens";
            if (!mesh)
                return int(QDialog::Rejected);
            if (whileOpen)
                whileOpen();
            mesh->LayersSpin()->setValue(layers);
            mesh->setResult(QDialog::Rejected);
            mesh->ApplyButton()->click();
            return mesh->result();
        };
        form->Files().OpenChosenFile(file);
        prompts.onDialog = nullptr;
        ASSERT_TRUE(section().HasModel());
    }

    // A Born run of two iterations from the section's model.
    void RunBorn()
    {
        form->Document().Edit(Unannounced, [](LineContents &c) {
            c.Inversion.PseudoInversionEngine = false;
            c.Inversion.StartModelSource = qelt::StartModelSource::CurrentModel;
            c.Inversion.IterationsNumber = 2;
        });
        form->Inversions()->InversionButtonPressed(Qt::LeftButton, {});
        ASSERT_FALSE(form->Inversions()->Running());
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        ASSERT_EQ(form->Born().Iterations().size(), 2u);
    }

    // Options > Inversion > "View iterations": the number of iterations the viewer was given,
    // or -1 when no viewer opened.
    int ViewIterations()
    {
        int given = -1;
        prompts.onDialog = [&given](QDialog &d) {
            auto &viewer = dynamic_cast<SectionBufferViewer &>(d);
            given = viewer.Iterations ? int(viewer.Iterations->First.size()) : 0;
            return int(QDialog::Rejected);
        };
        form->Inversions()->ViewIterationsItem->trigger();
        prompts.onDialog = nullptr;
        return given;
    }

    QByteArray Bytes(const QString &file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }
};

} // namespace

// After a run, another data file, a project, a new mesh or a MOD2D model of another mesh leaves
// "View iterations" nothing of the run: its models belong to a mesh and data no longer in hand.
TEST_F(NextLineWindow, ViewIterationsShowsNoRunOfTheLineBefore)
{
    const QString project = dir.filePath("b-project.t2d");
    const QString mod2d = dir.filePath("b.mod2d");
    OpenLine(lineB, 5);
    ASSERT_TRUE(form->Project().SaveProjectFile(project));
    ASSERT_TRUE(WriteMod2dFile(mod2d, section(), 0));

    const struct {
        const char *what;
        std::function<void(NextLineWindow &)> replace;
    } cases[] = {
        {"another data file on the same stations", [](NextLineWindow &t) { t.OpenLine(t.lineB, 5); }},
        {"a project", [project](NextLineWindow &t) { t.form->Files().OpenChosenFile(project); }},
        {"a new mesh",
         [](NextLineWindow &t) {
             t.prompts.onDialog = [](QDialog &d) {
                 auto &mesh = dynamic_cast<MeshConstructorDialog &>(d);
                 mesh.LayersSpin()->setValue(7);
                 mesh.setResult(QDialog::Rejected);
                 mesh.ApplyButton()->click();
                 return mesh.result();
             };
             t.form->Files().OpenMeshConstructor();
             t.prompts.onDialog = nullptr;
         }},
        {"a MOD2D model of another mesh",
         [mod2d](NextLineWindow &t) { ASSERT_TRUE(t.form->Exchange().OpenMod2dModel(mod2d)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenLine(lineA, 6);
        RunBorn();
        ASSERT_EQ(ViewIterations(), 2);
        c.replace(*this);
        messages.clear();
        EXPECT_EQ(ViewIterations(), -1) << "no viewer of the earlier run";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "The last inversion run has no iterations to show.");
        messages.clear();
    }
    // The line in hand's own run is shown.
    RunBorn();
    EXPECT_EQ(ViewIterations(), 2);
}

// While the mesh constructor of a newly opened file is up, the window shows that file: its
// observed curves and title, no calculated curves, no outcome of the run before, no read-out
// of the model before.
TEST_F(NextLineWindow, MeshConstructorOfANewFileShowsOnlyThatFile)
{
    OpenLine(lineA, 6);
    RunBorn();
    ASSERT_FALSE(form->DataChart().CalculatedCurves().Series.empty());
    ASSERT_FALSE(form->Progress()->textPanel()->text().isEmpty());
    const QString titleA = form->DataChartView()->chart().title.text;
    form->StatusPanel(1)->setText(QStringLiteral("X:120 Z:10 cX:3 cZ:2 D:0 P:45"));

    const QString td = QStringLiteral(QELT_TEST_DATA_DIR "/td_central.t2d");
    QString title, outcome = QStringLiteral("not looked at"), readout;
    std::vector<std::vector<double>> observed;
    std::size_t calculated = 1;
    const auto curves = [this] {
        std::vector<std::vector<double>> v;
        for (const LineSeries *s : form->DataChart().ObservedCurves().Series) {
            v.emplace_back();
            for (int i = 0; i < s->count(); ++i)
                v.back().push_back(s->yValue(i));
        }
        return v;
    };
    OpenLine(td, 6, [&] {
        title = form->DataChartView()->chart().title.text;
        observed = curves();
        calculated = 0;
        for (const LineSeries *s : form->DataChart().CalculatedCurves().Series)
            calculated += std::size_t(s->count());
        outcome = form->Progress()->textPanel()->text();
        readout = form->StatusPanel(1)->text();
    });
    EXPECT_EQ(title.toStdString(), form->DataChartView()->chart().title.text.toStdString())
        << "the new file's title";
    EXPECT_NE(title.toStdString(), titleA.toStdString());
    EXPECT_EQ(observed, curves()) << "the new file's observed curves";
    EXPECT_EQ(calculated, 0u);
    EXPECT_TRUE(outcome.isEmpty()) << outcome.toStdString();
    EXPECT_TRUE(readout.isEmpty()) << readout.toStdString();
}

// A project the program wrote opens to what it would write again: saved under another name it
// is the same bytes, and replacing it asks nothing, also once the panes have drawn it (drawing
// lays out what the project holds, the automatic axis ranges). Two projects opened in a row, a
// frequency-domain one after a run and a time-domain one, each saved once drawn.
TEST_F(NextLineWindow, OpenedProjectSavesToTheSameBytesAndAsksNothing)
{
    OpenLine(lineA, 6);
    RunBorn();
    ASSERT_TRUE(DrawPanes(*form));
    const QString fd = dir.filePath("fd.t2d");
    ASSERT_TRUE(form->Project().SaveProjectAs(fd));
    OpenLine(QStringLiteral(QELT_TEST_DATA_DIR "/td_central.t2d"), 5);
    // The fixture lacks values and a whole gate: opening said so, once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("observed values are missing")))
        << messages[0].toStdString();
    messages.clear();
    ASSERT_TRUE(DrawPanes(*form));
    const QString td = dir.filePath("td.t2d");
    ASSERT_TRUE(form->Project().SaveProjectAs(td));

    prompts.onQuestion = nullptr;
    for (const QString &project : {fd, td, fd}) {
        SCOPED_TRACE(project.toStdString());
        form->Files().OpenChosenFile(project);
        ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
        // What the panes do once the window breathes changes nothing either.
        ASSERT_TRUE(DrawPanes(*form));
        EXPECT_FALSE(form->Project().HasUnsavedChanges());
        const QString again = dir.filePath("again.t2d");
        ASSERT_TRUE(form->Project().SaveProjectFile(again));
        EXPECT_EQ(Bytes(again), Bytes(project));
    }
    EXPECT_TRUE(form->Project().MayReplaceLine());
    EXPECT_TRUE(prompts.Questions().isEmpty()) << prompts.Questions().join(" | ").toStdString();
}
