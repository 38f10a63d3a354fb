/*
 * Tests the section buffer viewer and the grid helpers it uses. ResampleToGrid and
 * AverageAndMisfit are checked against hand-worked numbers. A fixture builds a viewer over an 8 by
 * 6 cell mesh, fills its iteration list, drives PrepareShow, paging, averaging and line display,
 * and reads the results back from pane models and chart titles. The globals BufferViewMode and
 * BufferFirstItem are set in SetUp, and BufferViewMode is reset in TearDown, so one test's mode
 * does not carry into the next.
 */
#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"

#include <QComboBox>
#include <QDir>
#include <QPainter>
#include <QToolBar>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// A model of C columns by R rows whose values rise with the column, times `scale`.
ararofdoubleM cells(int C, int R, double scale)
{
    // The outer index is the column and the inner index the row; for 8 by 6 cells at scale 1 the
    // values run from 10 (column 0, row 0) to 10 + 35 + 5 = 50.
    ararofdoubleM v(std::size_t(C), arofdoubleM(std::size_t(R), 0.0));
    for (int i = 0; i < C; ++i)
        for (int j = 0; j < R; ++j)
            v[std::size_t(i)][std::size_t(j)] = scale * (10.0 + 5.0 * i + j);
    return v;
}

// Returns C + 1 x nodes 20 m apart and R + 1 depth nodes at 5 j (j + 1), that is 0, 10, 30, 60, so
// rows thicken downward over a flat surface.
BufferSource mainSection(int C, int R)
{
    BufferSource s;
    s.Palette.Colors = {0xFF0000, 0x00FF00, 0x0000FF};
    s.Palette.Positions = {0, 50, 100};
    for (int i = 0; i <= C; ++i)
        s.XNodes.push_back(20.0 * i);
    for (int j = 0; j <= R; ++j)
        s.ZNodes.push_back(5.0 * j * (j + 1));
    s.SurfaceDepths.assign(std::size_t(C + 1), 0.0);
    return s;
}

struct ViewerFixture : ::testing::Test {
    SectionBufferViewer viewer;
    IterationList store;
    void SetUp() override
    {
        viewer.resize(758, 740);
        viewer.Main = mainSection(8, 6);
        viewer.Iterations = &store;
        BufferViewMode = 3;
        BufferFirstItem = 0;
    }
    void TearDown() override { BufferViewMode = 0; }
    // Iteration k takes cells scaled by 1 + k and misfit 10 / (k + 1), except the first, which has
    // NoValue; k = 2 gives 3.33, the figure in the third pane's title.
    void addIterations(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int k = int(store.First.size());
            store.First.push_back({cells(8, 6, 1.0 + k), k == 0 ? NoValue : 10.0 / (k + 1)});
        }
    }
    // A pane counts as shown only when it is visible and its model has more than one vertex.
    int shownPanes() const
    {
        int n = 0;
        for (PseudoSection2d *p : viewer.Panes())
            n += p->model().VertexCount > 1 && !p->isHidden() ? 1 : 0;
        return n;
    }
};

QImage render(QWidget &w)
{
    // The white fill covers any area the widget leaves unpainted.
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    w.render(&img);
    return img;
}

} // namespace

TEST(BufferModel, ResampleAveragesTheFourCellsAroundANode)
{
    // Two by two cells resample to three by three nodes; the centre node's geometric mean of 1,
    // 100, 1, 100 is 10 and its arithmetic mean is 50.5.
    const ararofdoubleM c = {{1, 100}, {1, 100}};
    const ararofdoubleM geo = ResampleToGrid(c, true), ari = ResampleToGrid(c, false);
    ASSERT_EQ(geo.size(), 3u);
    ASSERT_EQ(geo[0].size(), 3u);
    EXPECT_NEAR(geo[1][1], 10, 1e-12);
    EXPECT_NEAR(ari[1][1], 50.5, 1e-12);
    EXPECT_NEAR(geo[0][0], 1, 1e-12); // a corner repeats its cell
    EXPECT_NEAR(geo[2][2], 100, 1e-12);
    EXPECT_TRUE(ResampleToGrid({}, true).empty());
}

TEST(BufferModel, AverageAndMisfit)
{
    const ararofdoubleM a = {{1, 2}}, b = {{4, 2}}, other = {{1, 2, 3}};
    // Misfit is the difference from the mean over the larger of the two: for 1 and 4, mean 2, both
    // give 0.5, so 50 %.
    const AverageGrids avg = AverageAndMisfit({&a, &b, &other});
    EXPECT_EQ(avg.Count, 2); // the grid of another shape takes no part
    EXPECT_NEAR(avg.Mean[0][0], 2, 1e-12);
    EXPECT_NEAR(avg.Misfit[0][0], 50, 1e-12);
    EXPECT_NEAR(avg.Mean[0][1], 2, 1e-12);
    EXPECT_NEAR(avg.Misfit[0][1], 0, 1e-12); // agreeing models
}

TEST_F(ViewerFixture, OneIterationShowsNothingThreeShowThreePanes)
{
    addIterations(1);
    viewer.PrepareShow();
    EXPECT_EQ(shownPanes(), 0);
    EXPECT_EQ(viewer.windowTitle(), "Iterations");
    EXPECT_FALSE(viewer.PageToolBar->isHidden());
    ASSERT_EQ(viewer.QuantityCombo->count(), 2);
    EXPECT_EQ(viewer.QuantityCombo->itemText(1), "Velocity");

    addIterations(2);
    viewer.PrepareShow();
    EXPECT_EQ(shownPanes(), 3);
    EXPECT_TRUE(viewer.FourthPane->isHidden());
    EXPECT_EQ(viewer.FirstPane->chart().title.text,
              "Resistivity contour-section, iter = 1, RMS misfit of log data *");
    EXPECT_EQ(viewer.ThirdPane->chart().title.text,
              "Resistivity contour-section, iter = 3, RMS misfit of log data 3.33");
    // A Born run's misfits are those of its own forward, and the titles say so.
    store.MisfitForward = "Born forward";
    viewer.PrepareShow();
    EXPECT_EQ(viewer.ThirdPane->chart().title.text,
              "Resistivity contour-section, iter = 3, Born forward: RMS misfit of log data 3.33");
    store.MisfitForward.clear();
    viewer.PrepareShow();
    // The unit keeps its Greek letter (the table holds UTF-8).
    EXPECT_TRUE(viewer.FirstPane->ColorBarTitle.endsWith(QStringLiteral(", \u03a9\u00b7m")))
        << viewer.FirstPane->ColorBarTitle.toStdString();
    EXPECT_EQ(viewer.FirstPane->chart().bottomAxis().title, "Distance, m");
    EXPECT_EQ(viewer.FirstPane->chart().leftAxis().title, "Depth, m");
    // One colour scale: every pane has the range of all models shown.
    for (int k = 0; k < 3; ++k) {
        const PseudoSectionModel &m = viewer.Panes()[std::size_t(k)]->model();
        EXPECT_NEAR(m.UserMin, 10, 1e-9);
        // The minimum comes from the first iteration (scale 1, value 10) and the maximum from the
        // third (scale 3, value 3 × 50 = 150).
        EXPECT_NEAR(m.UserMax, 3 * (10 + 5 * 7 + 5), 1e-9);
        EXPECT_TRUE(m.LogScale);
        EXPECT_EQ(m.BandPalette.Colors, viewer.Main.Palette.Colors);
    }
    // The velocity list is empty: its panes stay empty.
    viewer.QuantityCombo->setCurrentIndex(1);
    // After switching to velocity, the empty velocity list is asked for its first page.
    viewer.ShowBufferedSections(0, false);
    EXPECT_EQ(shownPanes(), 0);
}

TEST_F(ViewerFixture, PagingStopsAtBothEnds)
{
    addIterations(7);
    viewer.PrepareShow();
    // Seven iterations fill four panes a page; NextPage stops at first item 3 = 7 − 4, so the
    // fourth pane shows iteration 7.
    EXPECT_EQ(shownPanes(), 4);
    for (int k = 0; k < 6; ++k)
        viewer.NextPage();
    EXPECT_EQ(BufferFirstItem, 3);
    EXPECT_EQ(viewer.FourthPane->chart().title.text.section(',', 1, 1), " iter = 7");
    for (int k = 0; k < 6; ++k)
        viewer.PreviousPage();
    EXPECT_EQ(BufferFirstItem, 0);
    EXPECT_EQ(viewer.FirstPane->chart().title.text.section(',', 1, 1), " iter = 1");

    // Fewer than four: no page to move to (and never a negative first item).
    store.First.resize(3);
    viewer.NextPage();
    EXPECT_EQ(BufferFirstItem, 0);
}

TEST_F(ViewerFixture, AverageAndMisfitPanesAndSettingsFollowThePanes)
{
    BufferViewMode = 0;
    // Buffered models as the main window gives them: panes 1 and 2 of one mesh, pane 3 of
    // another, pane 4 like pane 1.
    const auto fill = [&](PseudoSection2d &p, const ararofdoubleM &values, int C, int R) {
        const BufferSource src = mainSection(C, R);
        PseudoSectionModel &m = p.model();
        m.GridMode = true;
        m.GridX = src.XNodes;
        m.GridZ = src.ZNodes;
        m.GridTop = src.SurfaceDepths;
        m.GridValues = values;
        m.LogScale = true;
        m.UseUserRange = true;
        p.BuildSection(true);
        p.UpdateLevels();
        p.UpdatePicture();
    };
    // Nine by seven values are the node grid of the 8 by 6 cell mesh.
    const ararofdoubleM ones(9, arofdoubleM(7, 1.0)), fours(9, arofdoubleM(7, 4.0));
    fill(*viewer.FirstPane, ResampleToGrid(cells(8, 6, 1), true), 8, 6);
    viewer.FirstPane->model().GridValues = ones; // the averaged grids
    fill(*viewer.SecondPane, fours, 8, 6);
    // Five columns make a six by seven grid, a shape unlike the others, so this pane is left out
    // of the average.
    fill(*viewer.ThirdPane, ResampleToGrid(cells(5, 6, 1), true), 5, 6);
    fill(*viewer.FourthPane, fours, 8, 6);
    viewer.ShowAverageSection();
    ASSERT_TRUE(BufferAveragePane);
    const PseudoSectionModel &m3 = viewer.ThirdPane->model(), &m4 = viewer.FourthPane->model();
    // Panes 1, 2 and 4 take part: geometric mean of 1, 4, 4 and its misfit.
    const double mean = std::cbrt(16.0);
    EXPECT_NEAR(m3.GridValues[3][3], mean, 1e-12);
    // With mean cbrt(16) ≈ 2.520, the terms are (2.520 − 1) / 2.520 ≈ 0.603 and twice (4 − 2.520)
    // / 4 ≈ 0.740; their mean gives about 44.8 %.
    const double misfit = ((mean - 1) / mean + 2 * (4 - mean) / 4) / 3 * 100;
    EXPECT_NEAR(m4.GridValues[3][3], misfit, 1e-9);
    EXPECT_FALSE(m4.LogScale);
    EXPECT_EQ(m4.UserMax, 100);
    EXPECT_EQ(viewer.FourthPane->chart().title.text, "Misfit average %");
    // A second double click changes nothing.
    viewer.ShowAverageSection();
    EXPECT_NEAR(m3.GridValues[3][3], mean, 1e-12);

    // Levels changed in pane 1 go to panes 2 and 3; pane 4 (the misfit) takes the axes only.
    PseudoSection2d &p1 = *viewer.FirstPane;
    p1.chart().leftAxis().scale.Logarithmic = true;
    p1.model().Levels[0] = 0.123;
    p1.model().LevelsFixed = true;
    viewer.PaneSettingsChanged(&p1);
    EXPECT_EQ(viewer.SecondPane->model().Levels[0], 0.123);
    EXPECT_EQ(m3.Levels[0], 0.123);
    EXPECT_NE(m4.Levels[0], 0.123);
    EXPECT_TRUE(viewer.FourthPane->chart().leftAxis().scale.Logarithmic);
    // From pane 4 only its axes go out.
    viewer.FourthPane->chart().bottomAxis().scale.Inverted = true;
    viewer.PaneSettingsChanged(viewer.FourthPane);
    EXPECT_TRUE(p1.chart().bottomAxis().scale.Inverted);
    EXPECT_EQ(p1.model().Levels[0], 0.123);

    // The viewer is shown before rendering so the panes are laid out at the size set in SetUp.
    viewer.show();
    const QImage img = render(viewer);
    SaveTestFigure(img, QStringLiteral("section-buffer-average.png"));
    viewer.hide();
}

TEST_F(ViewerFixture, LinesWithoutTheActiveParameterAreSkipped)
{
    std::vector<BufferLine> lines(5);
    for (int k = 1; k < 5; ++k) {
        BufferLine &l = lines[std::size_t(k)];
        const BufferSource src = mainSection(8, 6);
        l.XNodes = src.XNodes;
        for (double &x : l.XNodes)
            x += 100.0 * k;
        l.ZNodes = src.ZNodes;
        l.TopoAtNodes = src.SurfaceDepths;
        l.FileName = k == 1 ? QString() : QStringLiteral("/data/line%1.mod").arg(k);
        l.ParamGrids.push_back(cells(8, 6, k));
    }
    lines[2].ParamGrids.clear();
    viewer.Lines = &lines;
    BufferViewMode = 2;
    viewer.ShowLineSections(1);
    EXPECT_EQ(shownPanes(), 3);
    EXPECT_EQ(viewer.FirstPane->chart().title.text, "Resistivity contour-section Current");
    EXPECT_EQ(viewer.SecondPane->chart().title.text, "Resistivity contour-section line3.mod");
    // All panes span the x range of all lines shown.
    EXPECT_EQ(viewer.FirstPane->chart().bottomAxis().scale.Maximum, 560);
    EXPECT_EQ(viewer.ThirdPane->chart().bottomAxis().scale.Minimum, 100);
}
