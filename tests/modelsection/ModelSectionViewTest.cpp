// The section view on the chart: construction, notices turned into axes and pictures, and
// a rendered section with a draped mesh and a LinLog colour bar.
#include "modelsection/ModelSectionView.h"
#include "ModelFixture.h"
#include "platform/ColorInt.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cmath>

using namespace qelt;
using namespace qelt::test;

namespace
{

// A resistive cover, a conductive lens and a resistive block in a 200 ohm-m host, hung under
// a hill.
void BuildSection(TTModelSection2d &v)
{
    arofdoubleM z = {0};
    double t = 4;
    for (int k = 0; k < 20; ++k, t *= 1.12)
        z.push_back(z.back() + t);
    v.CreateModel(Spaced(41, 20.0), z, 200.0,
                  {{0, 120}, {150, 135}, {300, 160}, {420, 150}, {520, 128}, {650, 118}, {800, 125}});
    for (int c = 0; c <= v.LastColumn; ++c)
        for (int r = 0; r <= v.LastRow; ++r) {
            const double xm = (v.XNodes[std::size_t(c)] + v.XNodes[std::size_t(c) + 1]) / 2;
            const double zm = (v.ZNodes[std::size_t(r)] + v.ZNodes[std::size_t(r) + 1]) / 2;
            double value = 200;
            if (r <= 2)
                value = 800;
            if (std::pow((xm - 470) / 130, 2) + std::pow((zm - 60) / 28, 2) <= 1)
                value = 8;
            if (xm > 100 && xm < 220 && zm > 90 && zm < 150)
                value = 3000;
            v.Values[0][std::size_t(c)][std::size_t(r)] = value;
        }
    v.ScaleMode = 2;
    v.SetColorRange(1, 1, 5000, 0);
    v.UpdateLinLogConstant();
    // What the main window adds: a title (which also makes room for the bar's title) and stations.
    v.chart().title.text = "Model section";
    for (double x = 50; x < 800; x += 100)
        v.StationSeries->addXY(x, v.DepthAt(x, 0), {}, 255);
    v.Redraw();
}

} // namespace

TEST(ModelSectionView, ConstructionDefaults)
{
    TTModelSection2d v;
    EXPECT_EQ(v.width(), 783);
    EXPECT_EQ(v.height(), 324);
    EXPECT_EQ(v.chart().leftAxis().scale.DisplayScale, -1);
    EXPECT_TRUE(v.chart().leftAxis().scale.Inverted);
    EXPECT_EQ(v.chart().marginRight, 70);
    EXPECT_FALSE(v.chart().legend.visible);
    EXPECT_EQ(v.ExtentSeries->count(), 2);
    EXPECT_EQ(v.CellImageTool->series, v.ExtentSeries);
    EXPECT_FALSE(v.BackgroundTool->active);
    EXPECT_EQ(v.StationSeries->pointer.VertSize, 3);
    EXPECT_EQ(v.LinLogConstant, 0.0);
    EXPECT_EQ(v.SettingsToText(), "-999  6 5249280 16733989 47360 65535 4737279 16711935 0 20 40 60 80 100 "
                                  "35 70 1 20 8421504 0 16777215 0 10 10 10 1 0 1 1 1 0 16 0");
}

TEST(ModelSectionView, EditCursorFollowsTheMode)
{
    TTModelSection2d v;
    MakeModel(v, 3, 3);
    v.Region = 1;
    v.EditMode = 6;
    v.UpdateEditCursor();
    EXPECT_EQ(v.cursor().shape(), Qt::SizeAllCursor);
    v.EditMode = 1;
    v.UpdateEditCursor();
    EXPECT_EQ(v.cursor().shape(), Qt::CrossCursor);
    v.ViewOnly = true; // a locked view keeps its cursor
    v.Region = 0;
    v.UpdateEditCursor();
    EXPECT_EQ(v.cursor().shape(), Qt::CrossCursor);
}

TEST(ModelSectionView, NoticesSetExtentAxisOffsetAndPicture)
{
    TTModelSection2d v;
    v.resize(700, 360);
    v.CreateModel(Spaced(11, 10.0), Spaced(6, 4.0), 50.0, {{0, 80}, {100, 60}});
    EXPECT_EQ(v.ExtentSeries->xValue(1), 100.0);
    EXPECT_DOUBLE_EQ(v.ExtentSeries->yValue(1), 20 + 20); // ZMax = last Z node + deepest surface
    EXPECT_DOUBLE_EQ(v.chart().leftAxis().scale.DisplayOffset, -80);
    // The cell picture covers the tool's rectangle and holds the cells.
    const PixelRect &r = v.CellImageTool->PictureRect;
    EXPECT_EQ(v.CellImageTool->image().width(), std::abs(r.right - r.left));
    EXPECT_EQ(v.CellImageTool->image().height(), std::abs(r.bottom - r.top));
    EXPECT_GT(v.CellImageTool->image().width(), 100);
    const QColor half = colorFromInt(v.ValueToColor(50));
    EXPECT_EQ(v.CellImageTool->image().pixelColor(v.XToPixel(15), v.ZToPixel(v.DepthAt(15, 6))), half);
    // Without topography the offset returns to 0.
    v.SetTopography({});
    EXPECT_EQ(v.chart().leftAxis().scale.DisplayOffset, 0.0);
}

TEST(ModelSectionView, RenderedSectionWithLinLogColorBar)
{
    TTModelSection2d v;
    v.resize(900, 420);
    BuildSection(v);
    const QImage img = v.RenderToImage();
    const QRect plot = v.chart().chartRect();
    // A cell of the conductive lens shows the colour of 8 ohm-m at its screen position.
    const double x = 470, depth = v.DepthAt(470, 60);
    const auto &tool = *v.CellImageTool;
    const int sx = std::min(tool.PictureRect.left, tool.PictureRect.right) + v.XToPixel(x);
    const int sy = std::min(tool.PictureRect.top, tool.PictureRect.bottom) + v.ZToPixel(depth);
    EXPECT_EQ(img.pixelColor(sx, sy), colorFromInt(v.ValueToColor(8)));
    // The colour bar stands 10 pixels right of the plot, its lowest row the table's first colour.
    const int x0 = plot.right() + v.ColorBarGap;
    const int H = plot.bottom() - plot.top();
    EXPECT_EQ(img.pixelColor(x0 + 5, plot.bottom() - 2),
              colorFromInt(v.Palette.ColorTable[std::size_t(RoundToInt(1023.0 / H))]));
    EXPECT_EQ(img.pixelColor(x0 + v.ColorBarWidth, plot.top() + 50), QColor(Qt::black));

    QString dir = qEnvironmentVariable("QELT_FIGURE_DIR");
    QTemporaryDir tmp;
    if (dir.isEmpty())
        dir = tmp.path();
    QDir().mkpath(dir);
    ASSERT_TRUE(img.save(QDir(dir).filePath("modelsection-section.png")));
}

TEST(ModelSectionView, EmptyColourRangeStopsDrawingWithoutLeavingThePaint)
{
    TTModelSection2d v;
    MakeModel(v, 4, 3, 100.0);
    v.ColorMin = v.ColorMax = 100; // written in place, bypassing the range setter
    v.resize(640, 300);            // the picture size changes at the next paint
    QImage img;
    EXPECT_NO_THROW(img = v.RenderToImage());
    EXPECT_EQ(img.width(), 640);
    // The renderer is usable again once the range is.
    v.SetColorRange(1, 10, 1000, 0);
    v.ColorMin = 10;
    EXPECT_NO_THROW(v.Redraw());
    EXPECT_NO_THROW(v.RedrawCell(1, 1));
}
