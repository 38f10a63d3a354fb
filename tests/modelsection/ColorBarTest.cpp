// The colour bar: tick values, rounding, the ramp and frame, the cursor-value marker.
#include "ModelFixture.h"
#include "modelsection/SectionRenderer.h"
#include "platform/ColorInt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace qelt;
using namespace qelt::test;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace
{

arofdoubleM Steps(double first, double step, int n)
{
    arofdoubleM v;
    for (int i = 0; i < n; ++i)
        v.push_back(first + step * i);
    return v;
}

void ExpectNear(const arofdoubleM &got, const arofdoubleM &want, double tol)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tol * std::max(1.0, std::fabs(want[i]))) << i;
}

} // namespace

TEST(ColorBar, LinearTicksWithElevenPixelLabels)
{
    struct Case {
        int length;
        double low, high;
        arofdoubleM ticks;
    } cases[] = {
        {300, 0, 100, Steps(0, 5, 21)},
        {150, 0, 100, Steps(0, 10, 11)},
        {30, 0, 100, {50}},
        {300, 1, 1000, Steps(50, 50, 20)}, // no tick at 1
        {300, 0, 3, Steps(0, 0.2, 16)},
        {300, 5, 5, {}},
        {300, 10, 5, {}}, // reversed: no ticks
    };
    for (const auto &c : cases)
        ExpectNear(SectionRenderer::LinearTicks(c.length, c.low, c.high, 11), c.ticks, 1e-12);
}

TEST(ColorBar, RoundTicks)
{
    // Logarithmic ticks every fifth of a decade round to the familiar series.
    arofdoubleM t;
    for (int k = 0; k <= 15; ++k)
        t.push_back(std::pow(10.0, 0.2 * k));
    SectionRenderer::RoundTicks(t, true, 0.1);
    ExpectNear(t, {1, 1.6, 2.5, 4, 6.3, 10, 16, 25, 40, 63, 100, 160, 250, 400, 630, 1000}, 1e-12);

    // Linear: each tick rounds to the coarsest power of ten within 5 % of its gap.
    arofdoubleM lin = {0.30000000000000004, 0.6000000000000001, 0.9, 1.2};
    SectionRenderer::RoundTicks(lin, false, 0.05);
    EXPECT_THAT(lin, ElementsAre(0.3, 0.6, 0.9, 1.2));
    arofdoubleM lone = {3.14159};
    SectionRenderer::RoundTicks(lone, false, 0.05);
    EXPECT_THAT(lone, ElementsAre(3.14159));
    // A tick beside a sign change and very near zero snaps to zero.
    arofdoubleM across = {-2.0000001, 1e-9, 2.0000001};
    SectionRenderer::RoundTicks(across, false, 0.05);
    EXPECT_THAT(across, ElementsAre(-2, 0, 2));
}

namespace
{

std::vector<std::string> Labels(const std::vector<ColorBarTick> &ticks)
{
    std::vector<std::string> out;
    for (const auto &t : ticks)
        out.push_back(t.labelled ? t.label : "-");
    return out;
}

} // namespace

TEST(ColorBar, TickLabelsWithElevenPixelLabels)
{
    const ColorBarTextHeights h11{11, 11, 11};
    // Range 0..100 on a 300-pixel bar: ticks every 5, 21 labels, "100" at the top.
    auto linear = SectionRenderer::ColorBarTicks(0, 0, 0, 100, 10, 300, 1, h11);
    ASSERT_EQ(linear.size(), 21u);
    EXPECT_EQ(linear.front().label, "100");
    EXPECT_DOUBLE_EQ(linear.front().pos, 10);
    EXPECT_EQ(linear.back().label, "0");
    EXPECT_DOUBLE_EQ(linear.back().pos, 310);
    for (const auto &t : linear)
        EXPECT_TRUE(t.labelled) << t.value;

    // Logarithmic 1..1000: 6.3 reads "6" (both neighbours more than 1 away), 2.5 and 1.6 keep a decimal.
    auto log = SectionRenderer::ColorBarTicks(0, 1, 1, 1000, 0, 300, 1, h11);
    std::vector<double> values;
    for (const auto &t : log)
        values.push_back(t.value);
    ExpectNear(values, {1000, 630, 400, 250, 160, 100, 63, 40, 25, 16, 10, 6.3, 4, 2.5, 1.6, 1}, 1e-12);
    EXPECT_THAT(Labels(log), ElementsAre("1000", "630", "400", "250", "160", "100", "63", "40", "25", "16",
                                         "10", "6", "4", "2.5", "1.6", "1."));

    // Linear 1..1000: the lowest tick is 50, so the bottom end carries no label.
    auto wide = SectionRenderer::ColorBarTicks(0, 0, 1, 1000, 0, 300, 1, h11);
    EXPECT_DOUBLE_EQ(wide.back().value, 50);
    EXPECT_GT(300 - wide.back().pos, 10);

    // Crowded labels: a label that would overlap the one above is skipped, except the last.
    const ColorBarTextHeights h30{11, 11, 30};
    auto crowded = SectionRenderer::ColorBarTicks(0, 0, 0, 100, 0, 300, 1, h30);
    EXPECT_TRUE(crowded.front().labelled);
    EXPECT_TRUE(crowded.back().labelled);
    double lastBottom = -1e9;
    for (std::size_t k = 0; k < crowded.size(); ++k) {
        if (!crowded[k].labelled)
            continue;
        if (k > 0 && k + 1 < crowded.size()) {
            EXPECT_GT(crowded[k].labelTop, lastBottom) << k;
        }
        lastBottom = crowded[k].pos + 15;
    }
    EXPECT_LT(std::count_if(crowded.begin(), crowded.end(), [](const auto &t) { return t.labelled; }), 21);

    // Stepped linear bar: ticks at the 15 inner band boundaries (within the rounding tolerance).
    auto bands = SectionRenderer::ColorBarTicks(16, 0, 0, 100, 0, 300, 1, h11);
    ASSERT_EQ(bands.size(), 15u);
    for (std::size_t k = 0; k < bands.size(); ++k)
        EXPECT_NEAR(bands[k].value, 6.25 * double(15 - k), 0.05 * 6.25) << k;
}

namespace
{

// A renderer with a model, drawn into a chart-sized image with a given plot rectangle.
struct BarFixture {
    SectionRenderer r;
    QImage img{300, 360, QImage::Format_RGB32};
    QRect plot{QPoint(20, 30), QPoint(200, 329)}; // 300 rows high
    BarFixture()
    {
        MakeModel(r, 2, 2, 100.0);
        r.ResizeImage(40, 40);
        img.fill(Qt::white);
    }
    void draw()
    {
        QPainter p(&img);
        r.SectionAfterDraw(p, plot);
    }
};

} // namespace

TEST(ColorBar, RampFrameAndPlacement)
{
    BarFixture f;
    f.draw();
    const int x0 = f.plot.right() + 10, y0 = f.plot.top(), H = 299; // |T - B| rows
    // The ramp: bottom row shows the first colour of the table, 15 columns wide.
    EXPECT_EQ(f.img.pixelColor(x0 + 3, y0 + H - 2),
              colorFromInt(f.r.Palette.ColorTable[std::size_t(RoundToInt(1 * 1023.0 / H))]));
    EXPECT_EQ(f.img.pixelColor(x0 + 7, y0 + 1),
              colorFromInt(f.r.Palette.ColorTable[std::size_t(RoundToInt((H - 2) * 1023.0 / H))]));
    // The frame: left column x0 and right column (the tick axis) x0 + 15 are black.
    EXPECT_EQ(f.img.pixelColor(x0, y0 + 100), QColor(Qt::black));
    EXPECT_EQ(f.img.pixelColor(x0 + 15, y0 + 100), QColor(Qt::black));
    EXPECT_EQ(f.img.pixelColor(x0 + 5, y0), QColor(Qt::black));
    EXPECT_EQ(f.img.pixelColor(x0 + 20, y0 + 100), QColor(Qt::white)); // label strip

    // Nothing before the first rendering, and nothing when hidden.
    BarFixture fresh;
    fresh.r.HoverColumn = -1;
    fresh.draw();
    EXPECT_EQ(fresh.img.pixelColor(x0 + 5, y0 + 100), QColor(Qt::white));
    BarFixture hidden;
    hidden.r.ColorBarVisible = false;
    hidden.draw();
    EXPECT_EQ(hidden.img.pixelColor(x0 + 5, y0 + 100), QColor(Qt::white));
}

TEST(ColorBar, LogScaleWithoutPositiveMinimumTurnsLinLog)
{
    BarFixture f;
    f.r.ScaleMode = 1;
    f.r.ColorMin = 0;
    f.r.ColorMax = 1000;
    f.r.LinLogConstant = 0;
    f.draw();
    EXPECT_EQ(f.r.ScaleMode, 2);
    EXPECT_DOUBLE_EQ(f.r.LinLogConstant, 1);
    f.draw(); // stays LinLog
    EXPECT_EQ(f.r.ScaleMode, 2);
}

TEST(ColorBar, CursorMarker)
{
    struct Case {
        double value;
        int scale;
        bool red;
    } cases[] = {{100, 1, false}, {1000, 1, true}, {5000, 1, true}, {10, 1, true},
                 {1, 1, true},    {0, 1, true},    {505, 0, false}, {NoValue, 2, true}};
    for (const auto &c : cases) {
        BarFixture f;
        f.r.ScaleMode = std::uint8_t(c.scale);
        f.r.UpdateLinLogConstant();
        int fired = 0;
        f.r.OnAfterChangeCB = [&](SectionRenderer &) { ++fired; };
        QPainter p(&f.img);
        f.r.DrawCursorMarker(p, f.plot, c.value);
        p.end();
        const int R = f.plot.right(), T = f.plot.top(), B = f.plot.bottom();
        // The arrow lies in the gap between plot and bar; red at either end of the range.
        bool black = false, red = false;
        for (int y = T - 4; y <= B + 4; ++y)
            for (int x = R + 1; x < R + 10; ++x) {
                black |= f.img.pixelColor(x, y) == QColor(Qt::black);
                red |= f.img.pixelColor(x, y) == QColor(Qt::red);
            }
        EXPECT_TRUE(black) << c.value;
        EXPECT_EQ(red, c.red) << c.value;
        EXPECT_EQ(fired, 1);
    }
    // A marker value of 0 on the logarithmic scale becomes the colour minimum.
    BarFixture f;
    f.r.CursorValue = 0;
    QPainter p(&f.img);
    f.r.DrawCursorMarker(p, f.plot, 0);
    EXPECT_DOUBLE_EQ(f.r.CursorValue, f.r.ColorMin);
}

TEST(ColorBar, ViewOnlySectionsShowNoMarker)
{
    for (bool viewOnly : {false, true}) {
        BarFixture f;
        f.r.ViewOnly = viewOnly;
        f.r.CursorValue = 100;
        f.draw();
        bool black = false;
        for (int y = f.plot.top(); y <= f.plot.bottom(); ++y)
            black |= f.img.pixelColor(f.plot.right() + 10 - 3, y) == QColor(Qt::black);
        EXPECT_EQ(black, !viewOnly);
    }
}

TEST(ColorBar, PickValueInEveryScale)
{
    struct Case {
        int scale;
        double lo, hi;
        int y;
        double value;
    } cases[] = {
        {0, 0, 100, 179, 50.167224080267559}, // (329 - 179) / 299 of the way up
        {1, 1, 1000, 329, 1},
        {1, 1, 1000, 30, 1000},
        {2, 0, 1000, 30, 1000},
    };
    for (const auto &c : cases) {
        BarFixture f;
        f.r.ScaleMode = std::uint8_t(c.scale);
        f.r.ColorMin = c.lo;
        f.r.ColorMax = c.hi;
        f.r.UpdateLinLogConstant();
        QPainter p(&f.img);
        f.r.ColorBarPickValue(p, f.plot, c.y);
        EXPECT_NEAR(f.r.CursorValue, c.value, 1e-9 * c.value) << c.scale << " " << c.y;
    }
}
