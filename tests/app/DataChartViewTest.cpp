// The data chart in the main window on the bundled example: curves and pseudo-section, the
// alignment with the model section, the mouse on the curves and the measuring line.
#include "app/BufferCommands.h"
#include "app/CurveSet.h"
#include "app/DataChart.h"
#include "app/GraphicsSetupDialog.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectCommands.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/ProjectFile.h"
#include "modelsection/ModelSectionView.h"
#include "modelsection/ModelSetupDialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace qelt;

namespace
{

// Where a drawing of a chart put its plot: the room left above and below it in the chart.
struct DrawnPlot {
    QRect bounds, plot;
    int above() const { return plot.top() - bounds.top(); }
    int below() const { return bounds.bottom() - plot.bottom(); }
};

struct DataChartView : MainWindowFixture {
    void SetUp() override
    {
        OpenWindow({1000, 760});
        // Clicks are aimed at pixels of the laid-out chart: wait until the window really stands.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        Chart &c = chart();
        c.OnAfterDraw = [this, drawn = c.OnAfterDraw](Chart &chart, ChartCanvas &canvas) {
            if (drawn)
                drawn(chart, canvas);
            drawnPlots.push_back({chart.bounds(), chart.chartRect()});
        };
        OpenApplyingMesh(*form, ExampleLinePath());
        ASSERT_TRUE(messages.empty());
        QApplication::processEvents();
    }

    PseudoSection2d &chart2() { return *form->DataChartView(); }
    Chart &chart() { return form->DataChartView()->chart(); }
    multigraph &observed() { return form->DataChart().ObservedCurves(); }
    ModelSectionView &sectionView() { return *form->SectionView(); }
    // Every drawing of the data chart since the line was opened, the first one included.
    std::vector<DrawnPlot> drawnPlots;

    // The data chart's and the section's plots once both panes have drawn.
    std::pair<QRect, QRect> plots()
    {
        EXPECT_TRUE(DrawPanes(*form));
        return {chart().chartRect(), sectionView().chart().chartRect()};
    }
    // Options > "Mesh constructor", answered with "Apply" and nothing changed.
    void applyMesh()
    {
        prompts.onDialog = [](QDialog &d) {
            auto *mesh = qobject_cast<MeshConstructorDialog *>(&d);
            if (!mesh) {
                ADD_FAILURE() << "the mesh constructor was not shown";
                return int(QDialog::Rejected);
            }
            mesh->setResult(QDialog::Rejected);
            mesh->ApplyButton()->click();
            return mesh->result();
        };
        form->Files().OpenMeshConstructor();
        prompts.onDialog = nullptr;
    }
    // The section's "Setup" (Model setup) with that bottom margin, answered with "Apply".
    void setBottomMargin(int margin)
    {
        prompts.onDialog = [margin](QDialog &d) {
            auto *setup = qobject_cast<ModelSetupDialog *>(&d);
            if (!setup) {
                ADD_FAILURE() << "Model setup was not shown";
                return int(QDialog::Rejected);
            }
            setup->MarginBottom->setValue(margin);
            setup->ApplyButton->click();
            return setup->result();
        };
        sectionView().DisplayMenuClick(2);
        prompts.onDialog = nullptr;
    }

    QPoint pointPixel(int curve, int index)
    {
        const QPointF p = observed().Series.at(std::size_t(curve))->pointPos(chart(), index);
        return QPoint(int(std::lround(p.x())), int(std::lround(p.y())));
    }
    void render()
    {
        chart2().repaint();
        QApplication::processEvents();
    }
};

} // namespace

TEST_F(DataChartView, CurvesOfTheExampleStandAboveTheSection)
{
    render();
    ASSERT_EQ(observed().Series.size(), 14u) << "one curve per gate";
    for (LineSeries *s : observed().Series) {
        EXPECT_EQ(s->count(), 40);
        EXPECT_TRUE(s->showInLegend);
    }
    EXPECT_EQ(chart().title.text, "Observed time domain voltage decay");
    EXPECT_TRUE(chart().leftAxis().logarithmic());
    EXPECT_TRUE(chart().legend.visible);
    EXPECT_FALSE(chart2().ImageTool->active);

    // Same horizontal range and plot edges as the model section below.
    const Chart &sec = form->SectionView()->chart();
    EXPECT_DOUBLE_EQ(chart().bottomAxis().scale.cmin(), sec.bottomAxis().scale.cmin());
    EXPECT_DOUBLE_EQ(chart().bottomAxis().scale.cmax(), sec.bottomAxis().scale.cmax());
    EXPECT_EQ(chart().chartRect().left(), sec.chartRect().left());
    EXPECT_EQ(chart().chartRect().right(), sec.chartRect().right());

    // Voltages decay with time at every sounding: curve k lies above curve k + 1.
    for (int k = 0; k + 1 < 14; ++k)
        EXPECT_GT(observed().Series[std::size_t(k)]->yValue(0),
                  observed().Series[std::size_t(k) + 1]->yValue(0));
    SaveTestFigure(form->grab(), QStringLiteral("datachart-curves.png"));

    // Late-time apparent resistivities lie between the 10 ohm-m layer and the 300 ohm-m
    // basement, and the layer shows earlier where it is shallower (left of 390 m).
    form->DataChart().ShowPhase();
    EXPECT_EQ(chart().title.text, "Observed apparent resistivity");
    for (LineSeries *s : observed().Series)
        for (int i = 0; i < s->count(); ++i) {
            EXPECT_GT(s->yValue(i), 10.0);
            EXPECT_LT(s->yValue(i), 300.0);
        }
    EXPECT_LT(observed().Series[6]->yValue(0), observed().Series[6]->yValue(39) * 0.8);
    SaveTestFigure(form->grab(), QStringLiteral("datachart-curves-rhoa.png"));
}

// The two plots keep one right edge when only the model section's colour bar changes its room: a
// model of tiny values and the bar's "Automatic" range widen the section's labels, and the data
// chart, which nothing else redraws, moves its edge with the section's.
TEST_F(DataChartView, KeepsTheSectionsRightEdgeWhenOnlyTheSectionsBarChanges)
{
    ModelSectionView &sec = *form->SectionView();
    const auto aligned = [&] { return chart().chartRect().right() == sec.chart().chartRect().right(); };
    ASSERT_TRUE(DrawPanes(*form));
    ASSERT_TRUE(QTest::qWaitFor(aligned, 10000));
    const int before = sec.chart().chartRect().right();

    // Cells from 1e-12 to 1e-10, set in the section alone (no notice of a new model).
    auto &cells = sec.Values.at(0);
    const std::size_t columns = cells.size();
    ASSERT_GT(columns, 1u);
    for (std::size_t c = 0; c < columns; ++c)
        for (double &v : cells[c])
            v = 1e-12 * std::pow(100.0, double(c) / double(columns - 1));
    QAction *automatic = sec.ColorBarPopup->actions().at(4);
    automatic->trigger();
    ASSERT_LT(sec.ColorMin, 1e-11) << automatic->text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return sec.chart().chartRect().right() != before; }, 10000))
        << "the section's bar takes another room";

    EXPECT_TRUE(QTest::qWaitFor(aligned, 10000))
        << "data chart's plot ends at " << chart().chartRect().right() << ", the section's at "
        << sec.chart().chartRect().right() << " (" << before << " before)";
    // The station at 200 m stands at one pixel column in both panes.
    EXPECT_EQ(chart().bottomAxis().scale.valueToPixel(200.0),
              sec.chart().bottomAxis().scale.valueToPixel(200.0));
}

TEST_F(DataChartView, FollowsTheSectionOntoABuffersMesh)
{
    // A model kept from a shorter line: Buffer > "From buffer" puts its mesh under the data.
    buffrec other;
    other.Name = "other";
    other.NodesX = {0, 100, 200, 300, 400};
    other.NodesZ = {0, 30, 90};
    other.SurfaceDepths.assign(5, 0.0);
    other.Values.assign(4, arofdoubleM(2, 10.0));
    form->Document().Edit(Unannounced, [&](LineContents &contents) { contents.Buffers[0] = other; });
    prompts.onQuestion = [](const QString &, const QStringList &) { return QStringLiteral("From buffer"); };
    form->ModelBuffers().ModelBufferClick(0);
    render();
    const Chart &sec = form->SectionView()->chart();
    ASSERT_EQ(form->SectionView()->XNodes.size(), 5u) << "the section shows the buffer's mesh";
    EXPECT_DOUBLE_EQ(chart().bottomAxis().scale.cmin(), sec.bottomAxis().scale.cmin());
    EXPECT_DOUBLE_EQ(chart().bottomAxis().scale.cmax(), sec.bottomAxis().scale.cmax());

    // Options > "Mesh constructor" (Apply) builds the line's own mesh again: the chart follows.
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    });
    form->Files().OpenMeshConstructor();
    render();
    ASSERT_GT(form->SectionView()->XNodes.size(), 5u);
    EXPECT_LT(sec.bottomAxis().scale.cmin(), 0.0) << "the extended cells of the line's mesh";
    EXPECT_DOUBLE_EQ(chart().bottomAxis().scale.cmin(), sec.bottomAxis().scale.cmin());
    EXPECT_DOUBLE_EQ(chart().bottomAxis().scale.cmax(), sec.bottomAxis().scale.cmax());
}

// The data chart's plot keeps its place in the pane through what leaves the layout as it was:
// more "Apply"s of the mesh constructor with nothing changed, a resize and back, and other lines;
// a project moves it by no more than its own bottom margin. The chart once drew with a bottom
// margin the section had since changed: from the second "Apply" on, its plot lost 16 px to an
// empty band under the distance title. Every drawing counts, the first one of each line included.
TEST_F(DataChartView, KeepsThePlotsFrameThroughApplyResizeAndOtherLines)
{
    const auto [data, section] = plots();
    ASSERT_GT(data.height(), 100);
    ASSERT_FALSE(drawnPlots.empty());
    const DrawnPlot first = drawnPlots.front();
    EXPECT_EQ(first.plot, data) << "the line's first drawing";
    const int firstMargin = sectionView().MarginBottom;
    SaveTestFigure(form->grab(), QStringLiteral("datachart-mesh-applied-once.png"));

    const QSize windowSize = form->size();
    const auto resizeWindow = [&](QSize size) {
        const QSize paneBefore = chart2().size();
        form->resize(size);
        EXPECT_TRUE(QTest::qWaitFor([&] { return chart2().size() != paneBefore; }, 10000))
            << "the data chart took no new size";
    };
    const auto openLine = [&](const QString &file) {
        OpenApplyingMesh(*form, file);
        ASSERT_TRUE(sectionView().HasModel());
        messages.clear(); // what the file lacks is said, and not the matter here
    };
    struct Step {
        const char *what;
        std::function<void()> run;
        bool sameLine; // the same line at the same size: the plot stands where it stood
    };
    const Step steps[] = {
        {"apply 2", [&] { applyMesh(); }, true},
        {"apply 3 to 5",
         [&] {
             for (int apply = 3; apply <= 5; ++apply)
                 applyMesh();
         },
         true},
        {"a larger window", [&] { resizeWindow(windowSize + QSize(200, 160)); }, false},
        {"the window's size again", [&] { resizeWindow(windowSize); }, true},
        {"another data file", [&] { openLine(QStringLiteral(QELT_TEST_DATA_DIR "/td_central.t2d")); }, false},
        {"a project",
         [&] {
             openLine(QStringLiteral(QELT_TEST_DATA_DIR "/example-after-three-iterations.t2d"));
             // The project holds the margins it was saved with (the settings' default, 20).
             EXPECT_EQ(sectionView().MarginBottom, 20) << "the project's own";
         },
         false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        drawnPlots.clear();
        step.run();
        const auto [dataNow, sectionNow] = plots();
        ASSERT_FALSE(drawnPlots.empty());
        const int below = first.below() + sectionView().MarginBottom - firstMargin;
        for (const DrawnPlot &drawn : drawnPlots) {
            EXPECT_EQ(drawn.below(), below)
                << "room under the plot, drawing of " << drawn.plot.height() << " px high";
            EXPECT_EQ(drawn.above(), first.above());
        }
        if (step.sameLine) {
            EXPECT_EQ(dataNow.height(), data.height());
            EXPECT_EQ(dataNow, data);
            EXPECT_EQ(sectionNow, section);
        }
    }
    SaveTestFigure(form->grab(), QStringLiteral("datachart-frame-project.png"));
}

// "Bottom margin" of Model setup reaches both panes: the section's plot and the data chart's move
// by the same step off their panes' bottoms, at once, and stay there through more "Apply"s of the
// mesh constructor, below the default as above it.
TEST_F(DataChartView, TakesTheSectionsBottomMarginFromModelSetup)
{
    ModelSectionView &sec = sectionView();
    const auto below = [](const QWidget &pane, const Chart &c) {
        return pane.height() - 1 - c.chartRect().bottom();
    };
    plots();
    const int dataBelow = below(chart2(), chart()), sectionBelow = below(sec, sec.chart());
    const int before = sec.MarginBottom;
    EXPECT_EQ(chart().marginBottom, before)
        << "the chart takes the section's margin from the first drawing on";

    for (const int wanted : {10, 0, before + 24}) {
        SCOPED_TRACE(testing::Message() << "bottom margin " << wanted);
        setBottomMargin(wanted);
        ASSERT_EQ(sec.MarginBottom, wanted);
        EXPECT_EQ(chart().marginBottom, wanted);
        EXPECT_EQ(chart().marginLeft, sec.MarginLeft);
        EXPECT_EQ(chart().marginRight, sec.MarginRight);
        for (int applied = 0; applied <= 3; ++applied) {
            SCOPED_TRACE(testing::Message() << applied << " Apply(s) of the mesh constructor after");
            if (applied)
                applyMesh();
            plots();
            EXPECT_EQ(sec.MarginBottom, wanted);
            EXPECT_EQ(below(sec, sec.chart()) - sectionBelow, wanted - before);
            EXPECT_EQ(below(chart2(), chart()) - dataBelow, wanted - before)
                << "the data chart's margin is " << chart().marginBottom;
        }
    }
}

// The bottom margin is the project's: saved, it opens in another window in both panes, and a new
// mesh there keeps it.
TEST_F(DataChartView, SavedBottomMarginOpensInBothPanes)
{
    setBottomMargin(10);
    applyMesh();
    const QString saved = dir.filePath(QStringLiteral("margins.t2d"));
    ASSERT_TRUE(form->Project().SaveProjectAs(saved));
    ProjectData stored;
    ASSERT_EQ(LoadProjectFile(saved, stored), 0);
    SectionRenderer read;
    ASSERT_TRUE(read.TextToSettings(stored.SectionSettingsText));
    EXPECT_EQ(read.MarginBottom, 10) << "the file's settings: " << stored.SectionSettingsText;

    form = NewWindow({1000, 760});
    OpenApplyingMesh(*form, saved);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    ASSERT_TRUE(sectionView().HasModel());
    for (const bool applied : {false, true}) {
        SCOPED_TRACE(applied ? "after Apply" : "as opened");
        if (applied)
            applyMesh();
        plots();
        EXPECT_EQ(sectionView().MarginBottom, 10);
        EXPECT_EQ(sectionView().chart().marginBottom, 10);
        EXPECT_EQ(chart().marginBottom, 10);
    }
}

TEST_F(DataChartView, PseudoSectionOfTheExample)
{
    form->DataChart().ShowPseudoSection();
    render();
    EXPECT_FALSE(form->DataChart().CurvesItem->isChecked());
    EXPECT_EQ(chart2().model().VertexCount - 1, 40 * 14);
    EXPECT_GT(chart2().model().TriangleCount, 0);
    EXPECT_TRUE(chart2().ImageTool->active);
    EXPECT_TRUE(chart2().ImageTool->hasPicture());
    EXPECT_FALSE(chart().legend.visible);
    EXPECT_TRUE(chart().leftAxis().scale.Inverted) << "time grows downwards";
    for (LineSeries *s : observed().Series)
        EXPECT_EQ(s->count(), 0);
    EXPECT_EQ(chart().title.text, "Observed time domain voltage decay");
    SaveTestFigure(form->grab(), QStringLiteral("datachart-pseudosection.png"));

    form->DataChart().ShowPhase();
    render();
    EXPECT_EQ(chart2().ColorBarTitle, QString::fromUtf8("<font name=symbol>r<font name=arial size=-2>a<font "
                                                        "name=arial size=+2>, \u03a9\u00b7m"));
    SaveTestFigure(form->grab(), QStringLiteral("datachart-pseudosection-rhoa.png"));

    // Back to curves: the picture goes, the curves come back.
    form->DataChart().ShowCurves();
    EXPECT_FALSE(chart2().ImageTool->active);
    EXPECT_EQ(observed().Series[0]->count(), 40);

    // An empty line draws nothing in either mode.
    form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.Line.Soundings.clear();
        contents.Line.TimeGates.clear();
    });
    form->Document().Edit(Unannounced, [](LineContents &contents) { contents.Line.RelinkActiveChannels(); });
    form->DataChart().PlotObservedData();
    EXPECT_TRUE(observed().Series.empty());
    form->DataChart().ShowPseudoSection();
    render();
    EXPECT_EQ(chart2().model().VertexCount, 1);
    EXPECT_EQ(chart2().RangeSeries->count(), 0) << "no picture of the previous line";
}

TEST_F(DataChartView, MouseSwitchesDataAndHoldsOneCurve)
{
    render();
    LineSeries &curve = *observed().Series[4];
    const QPoint p = pointPixel(4, 10);
    const int s = int(curve.valueList(CurveListSounding)->values[10]);
    ASSERT_EQ(s, 10);
    ASSERT_TRUE(form->Document().Line().Soundings[10].Enabled[0][4]);
    ASSERT_EQ(form->Document().Line().Soundings[10].Weights[0].size(), 14u);

    // Right click: the datum goes off and shows as a cross; a second click brings it back.
    QTest::mouseClick(&chart2(), Qt::RightButton, {}, p);
    EXPECT_FALSE(form->Document().Line().Soundings[10].Enabled[0][4]);
    EXPECT_EQ(DataPointStyle(form->Document().Line(), form->Document().PlottedQuantity(), curve, 10),
              PointerShape::DiagCross);
    render();
    SaveTestFigure(form->grab(), QStringLiteral("datachart-excluded.png"));
    QTest::mouseClick(&chart2(), Qt::RightButton, {}, p);
    EXPECT_TRUE(form->Document().Line().Soundings[10].Enabled[0][4]);

    // Weights below 1 give gates: the picture shows them on gate 9 from 400 m on.
    for (std::size_t s = 20; s < 40; ++s)
        form->Document().Edit(
            Unannounced, [&](LineContents &contents) { contents.Line.Soundings[s].Weights[0][8] = 0.6; });
    form->DataChart().PlotObservedData();
    const LineSeries &gated = *observed().Series[8];
    EXPECT_NEAR(gated.ErrorValuesUpper->values[30] / gated.yValue(30), std::pow(10.0, 0.6), 1e-9);
    EXPECT_EQ(gated.errorGateLines(chart(), 30).size(), 3u);
    EXPECT_TRUE(gated.errorGateLines(chart(), 3).empty());
    render();
    SaveTestFigure(form->grab(), QStringLiteral("datachart-gates.png"));

    // Holding the left button on curve 5 shows it alone with the limits frozen; releasing puts
    // back what was visible before, also a curve hidden before.
    observed().Series[0]->active = false;
    render();
    QTest::mousePress(&chart2(), Qt::LeftButton, {}, pointPixel(4, 10));
    EXPECT_TRUE(form->DataChart().CurveClicks().SingleCurveHeld);
    EXPECT_TRUE(chart().leftAxis().scale.FreezeLimits);
    for (std::size_t k = 0; k < 14; ++k)
        EXPECT_EQ(observed().Series[k]->active, k == 4) << k;
    QTest::mouseRelease(&chart2(), Qt::LeftButton, {}, pointPixel(4, 10));
    EXPECT_FALSE(form->DataChart().CurveClicks().SingleCurveHeld);
    EXPECT_FALSE(chart().leftAxis().scale.FreezeLimits);
    for (std::size_t k = 0; k < 14; ++k)
        EXPECT_EQ(observed().Series[k]->active, k != 0) << k;

    // The read-out in status panel 1.
    const QPointF centre(chart().chartRect().center());
    QMouseEvent move(QEvent::MouseMove, centre, chart2().mapToGlobal(centre), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&chart2(), &move);
    EXPECT_TRUE(form->StatusPanel(1)->text().startsWith("X: ")) << form->StatusPanel(1)->text().toStdString();
}

TEST_F(DataChartView, CtrlDragMeasuresADistanceOnThePlot)
{
    render();
    Chart &c = chart();
    const QRect plot = c.chartRect();
    // A start on the plot away from every datum.
    QPoint from = plot.topLeft() + QPoint(15, 15);
    while (form->DataChartView()->interaction().PartAtPointEx(from, true).part != ChartPart::ChartRect)
        from += QPoint(7, 3);
    ASSERT_TRUE(plot.contains(from));
    const QPoint to = from + QPoint(120, 90);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(chart2().mapToGlobal(at)), Qt::LeftButton, held,
                      Qt::ControlModifier);
        QApplication::sendEvent(&chart2(), &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    ASSERT_NE(c.MeasuringLine, nullptr);
    ASSERT_EQ(c.MeasuringLine->count(), 2);
    // The distance in axis values (the logarithmic axis read through its own scale).
    const double dx = c.bottomAxis().scale.PosToValue(to.x()) - c.bottomAxis().scale.PosToValue(from.x());
    const double dy = c.leftAxis().scale.PosToValue(to.y()) - c.leftAxis().scale.PosToValue(from.y());
    EXPECT_EQ(c.MeasuringLine->pointLabel(1), QString::number(std::hypot(dx, dy), 'g', 4));
    render();
    SaveTestFigure(form->grab(), QStringLiteral("datachart-measuring.png"));
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    EXPECT_EQ(c.MeasuringLine->count(), 0);
    EXPECT_FALSE(c.zoomed()) << "a measuring drag is no zoom";
}

TEST_F(DataChartView, WheelOverTheLegendSlidesTheVisibleCurves)
{
    for (std::size_t k = 0; k < 14; ++k)
        observed().Series[k]->active = k < 3;
    render();
    const QPoint legend = chart().legend.rect().center();
    ASSERT_FALSE(chart().legend.rect().isEmpty());
    QWheelEvent down(QPointF(legend), QPointF(chart2().mapToGlobal(legend)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart2(), &down);
    for (std::size_t k = 0; k < 14; ++k)
        EXPECT_EQ(observed().Series[k]->active, k >= 1 && k <= 3) << k;
    EXPECT_EQ(chart().legend.firstItem, 1);

    // Outside the legend the wheel does nothing to the curves.
    const QPoint plot = chart().chartRect().center();
    QWheelEvent away(QPointF(plot), QPointF(chart2().mapToGlobal(plot)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart2(), &away);
    EXPECT_TRUE(observed().Series[1]->active);
    EXPECT_FALSE(observed().Series[4]->active);
}

TEST_F(DataChartView, DataMenuAndSeriesOptions)
{
    // Captions follow the domain; the ticks the plotted quantity.
    form->DataChart().UpdateDataMenu();
    EXPECT_EQ(form->DataChart().AmplitudeItem->text(), "Voltage dB/dt");
    EXPECT_EQ(form->DataChart().PhaseItem->text(), "Apparent resistivity");
    EXPECT_TRUE(form->DataChart().AmplitudeItem->isChecked());
    form->DataChart().ShowPhase();
    EXPECT_EQ(form->Document().PlottedQuantity(), 1);
    EXPECT_TRUE(form->DataChart().PhaseItem->isChecked());
    EXPECT_FALSE(form->DataChart().AmplitudeItem->isChecked());

    // Shift + right click on a curve opens the setup of its set and switches no datum.
    std::vector<multigraph *> opened;
    prompts.onDialog = [&](QDialog &d) {
        auto *setup = qobject_cast<GraphicsSetupDialog *>(&d);
        EXPECT_NE(setup, nullptr) << d.metaObject()->className();
        if (setup)
            opened.push_back(setup->Multigraph);
        return int(QDialog::Rejected);
    };
    render();
    QTest::mouseClick(&chart2(), Qt::RightButton, Qt::ShiftModifier, pointPixel(2, 5));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], &observed());
    EXPECT_TRUE(form->Document().Line().Soundings[5].Enabled[0][2]);
    form->DataChart().ShowGraphicsSetup();
    EXPECT_EQ(opened.size(), 2u);
    // Its "Options" runs the series editor through the window's prompts too.
    QStringList shown;
    prompts.onDialog = [&](QDialog &d) {
        shown << d.windowTitle();
        if (auto *setup = qobject_cast<GraphicsSetupDialog *>(&d))
            setup->OptionsButton->click();
        return int(QDialog::Rejected);
    };
    form->DataChart().ShowGraphicsSetup();
    EXPECT_EQ(shown, QStringList({"Graphics setup", "Graphic editor"}));
}

using DataChartFrequency = MainWindowFixture;

TEST_F(DataChartFrequency, PhasesOnALinearAxisAndTooFewVerticesForAPicture)
{
    MainWindow &window = CreateWindow();
    window.resize(900, 700);
    window.show();
    OpenApplyingMesh(window, QStringLiteral(QELT_TEST_DATA_DIR "/fd_vmd.t2d"));
    Chart &chart = window.DataChartView()->chart();
    multigraph &obs = window.DataChart().ObservedCurves();

    // Amplitudes as apparent resistivities on a logarithmic axis.
    ASSERT_GE(obs.Series.size(), 2u);
    ASSERT_GE(obs.Series[0]->count(), 1);
    const double rho = 2 * 3.14159265358979323846 * 100 * Mu0 * 50 * 50 / (4 * 1.5);
    EXPECT_NEAR(obs.Series[0]->yValue(0), rho, 1e-9 * rho);
    EXPECT_TRUE(chart.leftAxis().logarithmic());
    EXPECT_EQ(chart.title.text, "Observed apparent resistivity");
    // The value is the low-induction-number one, far from the true resistivity at high
    // induction numbers: the axis says which it is.
    EXPECT_TRUE(chart.leftAxis().title.contains("(low induction number), \u03a9\u00b7m"))
        << chart.leftAxis().title.toStdString();
    window.DataChart().ShowPseudoSection();
    EXPECT_TRUE(window.DataChartView()->ColorBarTitle.contains("(low induction number)"))
        << window.DataChartView()->ColorBarTitle.toStdString();
    window.DataChart().ShowCurves();

    window.DataChart().UpdateDataMenu();
    EXPECT_EQ(window.DataChart().PhaseItem->text(), "Phase");
    window.DataChart().ShowPhase();
    EXPECT_FALSE(chart.leftAxis().logarithmic());
    EXPECT_EQ(chart.title.text, "Observed phase of frequency domain data");
    EXPECT_NEAR(obs.Series[0]->yValue(0), 45.0, 1e-9);
    EXPECT_NEAR(obs.Series[1]->yValue(0), 90.0, 1e-9);

    // Only the first sounding has phases: three vertices, no picture, no colour bar.
    window.DataChart().ShowPseudoSection();
    window.DataChartView()->repaint();
    EXPECT_EQ(window.DataChartView()->model().VertexCount - 1, 3);
    EXPECT_EQ(window.DataChartView()->model().TriangleCount, 0);
    EXPECT_EQ(chart.title.text, "Observed phase");
    EXPECT_FALSE(window.DataChartView()->model().LogScale);
    EXPECT_FALSE(chart.leftAxis().scale.Inverted) << "frequencies grow upwards";
    // Opening said what the file lacks: values, and the frequency no sounding has a value for.
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_TRUE(prompts.said[0].contains(QStringLiteral("5 of 12 observed values are missing")))
        << prompts.said[0].toStdString();
    EXPECT_TRUE(
        prompts.said[0].contains(QStringLiteral("The frequency 100 kHz holds no value in any sounding")))
        << prompts.said[0].toStdString();
}
