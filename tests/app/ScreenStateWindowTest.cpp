// What the main window shows belongs to the line and model on screen: the mesh constructor's
// preview, the model section after a cancelled constructor, the status bar's texts and the
// calculated curves; the unsaved-work question comes only after a real change; the data chart's
// legend names the channels by gate time and has an entry of its own for the calculated curves.
#include "app/BufferCommands.h"
#include "app/CurveSet.h"
#include "app/DataChartPane.h"
#include "app/InversionControls.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/MeshPreview.h"
#include "app/ModelExchangeCommands.h"
#include "app/ProjectCommands.h"
#include "app/StatusBarProgress.h"
#include "chart/Chart.h"
#include "common/MainWindowFixture.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"

#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QString TestData(const char *name)
{
    return QStringLiteral(QELT_TEST_DATA_DIR "/") + QLatin1String(name);
}

arofdoubleM StationsOf(const LineState &line)
{
    arofdoubleM x;
    for (const rxtx &s : line.Soundings)
        x.push_back(s.Position);
    return x;
}

struct ScreenState : MainWindowFixture {
    // Opens a file; the mesh constructor shown for it is answered by answer(dialog) once it is
    // up (modal, through the window's prompts), which returns whether to apply.
    void OpenAnswering(const QString &file, std::function<bool(MeshConstructorDialog &)> answer)
    {
        QTimer::singleShot(0, [answer] {
            auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "the mesh constructor is shown modally";
            if (answer(*dialog))
                dialog->ApplyButton()->click();
            else
                dialog->reject();
        });
        form->Files().OpenChosenFile(file);
    }
    // Calculated data as a run leaves them: 10 % above the observed ones.
    void FakeCalculatedData()
    {
        form->Document().Edit(ModelChanged, [](LineContents &contents) {
            for (rxtx &s : contents.Line.Soundings) {
                s.Calculated = s.Observed;
                for (double &v : s.Calculated[0])
                    if (v != NoValue)
                        v *= 1.1;
            }
        });
    }
    int CalculatedPoints()
    {
        int n = 0;
        for (const LineSeries *s : form->DataChart().CalculatedCurves().Series)
            n += s->count();
        return n;
    }
    QStringList LegendTitles()
    {
        const Chart &c = form->DataChartView()->chart();
        QStringList titles;
        for (const Series *s : c.legend.items(c))
            titles << s->title;
        return titles;
    }
    QString Outcome() { return form->Progress()->textPanel()->text(); }
};

} // namespace

TEST_F(ScreenState, MeshPreviewShowsTheLineOpenNowWhicheverTabWasLeftOpen)
{
    OpenExample();
    MeshConstructorDialog &mesh = *form->MeshConstructor();
    mesh.Tabs()->setCurrentWidget(mesh.Preview());
    ASSERT_EQ(mesh.Preview()->Stations(), StationsOf(form->Document().Line())) << "the example's 40 stations";

    arofdoubleM shownStations, shownNodes;
    OpenAnswering(TestData("td_central.t2d"), [&](MeshConstructorDialog &d) {
        EXPECT_EQ(d.Tabs()->currentWidget(), d.Preview());
        shownStations = d.Preview()->Stations();
        shownNodes = d.Preview()->XNodes();
        return true;
    });
    const arofdoubleM stations = StationsOf(form->Document().Line());
    ASSERT_EQ(stations.size(), 4u);
    EXPECT_EQ(shownStations, stations);
    ASSERT_FALSE(shownNodes.empty());
    EXPECT_LE(shownNodes.front(), stations.front());
    EXPECT_GE(shownNodes.back(), stations.back());
    EXPECT_LT(shownNodes.back(), 200.0) << "not the example's 0-780 m";
}

TEST_F(ScreenState, CancelledConstructorLeavesNoSectionOfThePreviousLine)
{
    OpenExample();
    OpenAnswering(TestData("td_central.t2d"), [](MeshConstructorDialog &) { return false; });
    // The fixture lacks values and a whole channel: opening said so, once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("observed values are missing")))
        << messages[0].toStdString();
    messages.clear();
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [td_central.t2d]");
    EXPECT_FALSE(section().HasModel());
    EXPECT_TRUE(section().XNodes.empty());
    EXPECT_TRUE(section().StationMarks.empty());
    // The picture holds no cells: the extent is the empty default, not the example's 0-780 m.
    EXPECT_LT(section().XMax, 100.0);
    // The data chart, once drawn, spans the new stations, not the previous section.
    ASSERT_TRUE(DrawPanes(*form));
    const AxisScale &x = form->DataChartView()->chart().bottomAxis().scale;
    EXPECT_LT(x.cmax(), 100.0) << x.cmin() << " .. " << x.cmax();

    // An applied constructor then gives the new line its section.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget()))
            d->ApplyButton()->click();
    });
    form->Files().OpenMeshConstructor();
    ASSERT_TRUE(section().HasModel());
    EXPECT_LE(section().XNodes.front(), 0.0);
    EXPECT_GE(section().XNodes.back(), 30.0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScreenState, StatusTextsAndCalculatedCurvesLeaveWithTheirModelOrLine)
{
    OpenExample();
    const QString saved = dir.filePath("example-project.t2d");
    ASSERT_TRUE(form->Project().SaveProjectAs(saved));
    EXPECT_TRUE(form->StatusPanel(4)->text().startsWith("Project saved: "));

    FakeCalculatedData();
    ASSERT_GT(CalculatedPoints(), 0);
    form->Progress()->SetStatusText("Inversion complete, RMS misfit of log data 0.0691");
    form->StatusPanel(1)->setText("X:350 Z:45 cX:12 cZ:7 P:101");

    // The read-out goes stale when the model changes under it.
    form->Document().Changed(ModelChanged);
    EXPECT_TRUE(form->StatusPanel(1)->text().isEmpty());
    EXPECT_FALSE(Outcome().isEmpty()) << "the last iteration's model keeps its run's outcome";
    // So does looking at the other quantity.
    form->DataChart().ShowPhase();
    form->DataChart().ShowAmplitude();
    EXPECT_FALSE(Outcome().isEmpty());

    // A reset model ("Apply" in the mesh constructor): no calculated curves, no outcome.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget()))
            d->ApplyButton()->click();
    });
    form->Files().OpenMeshConstructor();
    EXPECT_EQ(CalculatedPoints(), 0);
    EXPECT_FALSE(LegendTitles().contains("Calculated"));
    EXPECT_TRUE(Outcome().isEmpty()) << Outcome().toStdString();

    // So does a model brought back from a buffer.
    form->ModelBuffers().StoreModelInBuffer(0);
    FakeCalculatedData();
    ASSERT_GT(CalculatedPoints(), 0);
    form->ModelBuffers().RestoreModelFromBuffer(0);
    EXPECT_EQ(CalculatedPoints(), 0);

    // And a model loaded from a MOD2D file, which brings its own mesh: no calculated curves, no
    // title naming them, no outcome.
    const QString mod2d = dir.filePath("model.mod2d");
    ASSERT_TRUE(WriteMod2dFile(mod2d, section(), 0));
    FakeCalculatedData();
    form->Progress()->SetStatusText("Inversion complete, RMS misfit of log data 0.0691");
    ASSERT_GT(CalculatedPoints(), 0);
    ASSERT_TRUE(form->DataChartView()->chart().title.text.contains("calculated (dashed)"));
    ASSERT_TRUE(form->Exchange().OpenMod2dModel(mod2d));
    EXPECT_EQ(CalculatedPoints(), 0);
    EXPECT_FALSE(LegendTitles().contains("Calculated"));
    EXPECT_FALSE(form->DataChartView()->chart().title.text.contains("calculated"))
        << form->DataChartView()->chart().title.text.toStdString();
    EXPECT_TRUE(Outcome().isEmpty()) << Outcome().toStdString();

    // Another file: nothing the status bar said of the previous one stays.
    FakeCalculatedData();
    form->Progress()->SetStatusText("Inversion complete, RMS misfit of log data 0.0691");
    OpenAnswering(TestData("td_central.t2d"), [](MeshConstructorDialog &) { return true; });
    // The fixture lacks values and a whole channel: opening said so, once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("observed values are missing")))
        << messages[0].toStdString();
    messages.clear();
    EXPECT_EQ(form->StatusPanel(4)->text(), QString::fromLatin1(StatusBarHint));
    EXPECT_TRUE(Outcome().isEmpty()) << Outcome().toStdString();
    EXPECT_EQ(CalculatedPoints(), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScreenState, RunOutcomeIsReadWholeBesideTheReadout)
{
    OpenExample();
    form->Project().SaveProjectAs(dir.filePath("a-project-with-a-rather-long-name.t2d"));
    const QString outcome = QStringLiteral("Inversion complete, RMS misfit of log data 0.0691");
    form->Progress()->SetStatusText(outcome.toStdString());
    form->StatusPanel(1)->setText("X:12345 Z:1234 cX:123 cZ:12 D:1234 P:12345");
    QLabel *text = form->Progress()->textPanel();
    // The bar shares its width out again once the window has laid itself out.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return text->contentsRect().width() >= text->fontMetrics().horizontalAdvance(outcome); },
        10000))
        << "a 1000-pixel window shows the whole outcome: " << text->contentsRect().width() << " < "
        << text->fontMetrics().horizontalAdvance(outcome);
}

TEST_F(ScreenState, NoUnsavedQuestionAfterOpeningAndLooking)
{
    OpenExample();
    ASSERT_TRUE(DrawPanes(*form));
    DataChartPane &data = form->DataChart();
    // Looking: the pseudo-section and back, the other quantity and back, the 1:1 scale, a
    // resized window.
    data.ShowPseudoSection();
    data.ShowCurves();
    data.ShowPhase();
    data.ShowAmplitude();
    form->XZScaleAction()->trigger();
    form->XZScaleAction()->trigger();
    form->resize(900, 650);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(900, 650); }, 10000));
    ASSERT_TRUE(DrawPanes(*form));
    // Dialogs looked at and cancelled: the mesh constructor (on its preview), the curve
    // settings, the program setup.
    QTimer::singleShot(0, [] {
        if (auto *d = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget())) {
            d->Tabs()->setCurrentWidget(d->Preview());
            d->reject();
        }
    });
    form->Files().OpenMeshConstructor();
    prompts.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    data.ShowGraphicsSetup();
    form->Inversions()->ShowProgramSetupFromMenu();
    prompts.onDialog = nullptr;
    EXPECT_FALSE(form->Project().HasUnsavedChanges());
    EXPECT_TRUE(form->Project().MayReplaceLine());
    EXPECT_TRUE(prompts.Questions().isEmpty()) << prompts.Questions().join(" | ").toStdString();

    // A project opened and looked at: no question either.
    const QString project = dir.filePath("looked-at.t2d");
    ASSERT_TRUE(form->Project().SaveProjectAs(project));
    form->Files().OpenChosenFile(project);
    ASSERT_EQ(form->Document().FileInHand(), project);
    data.ShowPseudoSection();
    data.ShowCurves();
    form->resize(1000, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->size() == QSize(1000, 700); }, 10000));
    ASSERT_TRUE(DrawPanes(*form));
    EXPECT_FALSE(form->Project().HasUnsavedChanges());

    // A real edit is asked about.
    double v = 42.0;
    section().SetCellValue(0, 0, v);
    EXPECT_TRUE(form->Project().HasUnsavedChanges());
}

TEST_F(ScreenState, LegendNamesGateTimesAndCalculatedCurves)
{
    OpenExample();
    QStringList titles = LegendTitles();
    ASSERT_EQ(titles.size(), 14);
    EXPECT_EQ(titles.front(), QString::fromUtf8("10 \u00b5s"));
    EXPECT_EQ(titles.at(5), QString::fromUtf8("100 \u00b5s"));
    EXPECT_EQ(titles.at(11), "1.6 ms");
    EXPECT_EQ(titles.back(), "4 ms");
    const Chart &c = form->DataChartView()->chart();
    EXPECT_TRUE(c.title.text.startsWith("Observed time domain")) << c.title.text.toStdString();

    const int heightBefore = [&] {
        form->DataChartView()->grab();
        return c.legend.rect().height();
    }();

    FakeCalculatedData();
    titles = LegendTitles();
    ASSERT_EQ(titles.size(), 15);
    EXPECT_EQ(titles.back(), "Calculated");
    EXPECT_TRUE(c.title.text.contains("calculated")) << c.title.text.toStdString();
    // The entry is drawn as the calculated curves are: a line without pointers, unlike the
    // observed points on their line.
    const auto *key = dynamic_cast<const LineSeries *>(c.legend.items(c).back());
    ASSERT_NE(key, nullptr);
    const LineSeries &calculated = *form->DataChart().CalculatedCurves().Series.front();
    const LineSeries &observed = *form->DataChart().ObservedCurves().Series.front();
    EXPECT_EQ(key->LinePen.style, calculated.LinePen.style);
    EXPECT_FALSE(calculated.pointer.visible);
    EXPECT_TRUE(observed.pointer.visible);
    EXPECT_NE(calculated.LinePen.style, observed.LinePen.style);
    // Painted, not only listed: the drawn legend grows by the entry.
    form->DataChartView()->grab();
    EXPECT_GT(c.legend.rect().height(), heightBefore);
    // The wheel over the legend slides along the channels only: the last one can come first,
    // the calculated entry cannot.
    for (int k = 0; k < 20; ++k)
        form->DataChart().ScrollLegend(c.legend.rect().center(), true);
    EXPECT_EQ(c.legend.firstItem, 13);
}
