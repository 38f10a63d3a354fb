// The data chart pane on a document of its own, without the main window: it redraws on the
// document's notices, and its "Data" menu changes the document and announces it.
#include "app/DataChartPane.h"
#include "app/CurveSet.h"
#include "common/FakePrompts.h"
#include "common/SyntheticLine.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace qelt;

namespace
{

// Five coplanar dipole soundings at three frequencies: amplitude 1 + i/10 of sounding i,
// phase 0.1 rad.
void MakeLine(LineState &line)
{
    test::SyntheticLine{.Type = 0,
                        .ArraySize = 40,
                        .Channels = {1000, 4000, 16000},
                        .Positions = test::StationRow(0, 100, 5),
                        .Values = [](int i, int c, int) { return c == 0 ? 1.0 + 0.1 * i : 0.1; }}
        .FillInto(line);
}

struct DataChartPaneTest : ::testing::Test {
    LineDocument doc;
    FakePrompts prompts;
    PseudoSection2d chart;
    ModelSectionView section;
    QLabel readout;
    QMenu menu;
    DataChartPane pane{doc, prompts, chart, section, readout, nullptr};
    std::vector<std::uint32_t> heard;

    void SetUp() override
    {
        pane.BuildDataMenu(&menu);
        doc.Subscribe([this](std::uint32_t c) { heard.push_back(c); });
        doc.Edit(Unannounced, [](LineContents &contents) { MakeLine(contents.Line); });
    }
    // The number of points on each curve of a set.
    static std::vector<int> Counts(const multigraph &set)
    {
        std::vector<int> n;
        for (const LineSeries *s : set.Series)
            n.push_back(s->count());
        return n;
    }
    static int Points(const multigraph &set)
    {
        int n = 0;
        for (int c : Counts(set))
            n += c;
        return n;
    }
};

} // namespace

TEST_F(DataChartPaneTest, RedrawsOnTheDocumentsNotices)
{
    EXPECT_TRUE(pane.ObservedCurves().Series.empty()) << "nothing drawn before the notice";
    doc.Changed(SoundingsChanged);
    EXPECT_EQ(Counts(pane.ObservedCurves()), (std::vector<int>{5, 5, 5}));
    EXPECT_TRUE(pane.CalculatedCurves().Series.empty()) << "no calculated data yet";

    // An inversion's new model brings calculated data: their curves follow the observed ones,
    // hidden with a hidden twin.
    doc.Edit(Unannounced, [](LineContents &contents) {
        for (rxtx &s : contents.Line.Soundings)
            s.Calculated = s.Observed;
    });
    pane.ObservedCurves().Series[1]->active = false;
    doc.Changed(ModelChanged);
    EXPECT_EQ(Counts(pane.CalculatedCurves()), (std::vector<int>{5, 5, 5}));
    EXPECT_EQ(pane.ShownCurves(), (std::vector<bool>{true, false, true}));
    EXPECT_FALSE(pane.CalculatedCurves().Series[1]->active);
    EXPECT_TRUE(pane.CalculatedCurves().Series[2]->active);

    // A new line without calculated data: its notice takes the old curves away.
    doc.Edit(Unannounced, [](LineContents &contents) {
        for (rxtx &s : contents.Line.Soundings)
            s.Calculated = {};
    });
    doc.Changed(EverythingChanged);
    EXPECT_EQ(Points(pane.CalculatedCurves()), 0);
}

TEST_F(DataChartPaneTest, DataMenuChangesTheDocumentAndTheView)
{
    doc.Changed(SoundingsChanged);
    const QString amplitudeTitle = chart.chart().title.text;
    const double amplitudeTop = pane.ObservedCurves().Series[0]->yValue(4);
    heard.clear();

    // The second quantity is the document's: announced, and the pane redraws from the notice.
    pane.PhaseItem->trigger();
    EXPECT_EQ(doc.PlottedQuantity(), 1);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{SoundingsChanged}));
    EXPECT_NE(chart.chart().title.text, amplitudeTitle);
    EXPECT_NEAR(pane.ObservedCurves().Series[0]->yValue(4), 0.1 * 180 / 3.14159265358979323846, 1e-9)
        << "phase in degrees";
    EXPECT_NE(pane.ObservedCurves().Series[0]->yValue(4), amplitudeTop);
    pane.AmplitudeItem->trigger();
    EXPECT_EQ(doc.PlottedQuantity(), 0);
    EXPECT_EQ(chart.chart().title.text, amplitudeTitle);

    // The display mode is the pane's own: no notice; the pseudo-section has no curves, and
    // calculated data announced meanwhile add none.
    heard.clear();
    pane.PseudoSectionItem->trigger();
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(pane.CurvesShown());
    EXPECT_EQ(Points(pane.ObservedCurves()), 0);
    doc.Edit(Unannounced, [](LineContents &contents) {
        for (rxtx &s : contents.Line.Soundings)
            s.Calculated = s.Observed;
    });
    doc.Changed(ModelChanged);
    EXPECT_EQ(Points(pane.CalculatedCurves()), 0);
    pane.CurvesItem->trigger();
    EXPECT_EQ(Counts(pane.CalculatedCurves()), (std::vector<int>{5, 5, 5}));
}
