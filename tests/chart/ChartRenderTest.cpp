/*
 * Renders a two-curve figure of the chart core without antialiasing and checks what the layout
 * produced: the left axis turned LinLog while the bottom did not, its minimum and labels reach
 * below zero, and each curve colour covers more than 200 pixels. FigureChart builds the whole
 * chart in its constructor, and makeCurve fills each series before handing it to the chart. Axis
 * state and labels are read only after render, and the image is saved as a test figure.
 */
#include "chart/Chart.h"
#include "chart/HtmlText.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "common/TestFigures.h"
#include <cmath>

using namespace qelt;

namespace
{

// A transient-like decay that changes sign: the LinLog axis shows both branches.
double decay(double t, double a)
{
    // For a = 1 this gives about 967.2 - 4 = 963.2 at t = 1 and about 0.05 - 69.3 = -69.2 at t =
    // 300, so both curves cross zero.
    return a * std::exp(-t / 30.0) * 1000 - 4 * std::sqrt(t);
}

struct FigureChart {
    Chart chart;
    LineSeries *first;
    LineSeries *second;

    FigureChart()
    {
        chart.title.text =
            QStringLiteral("Apparent <font name=symbol>r</font><SUB>a</SUB>, <B>two</B> curves");
        chart.title.html = true;
        chart.title.font.size = 11;
        Axis &left = chart.leftAxis();
        left.setLogarithmic(true);
        left.scale.RoundedLimits = true;
        left.title = QStringLiteral("<font name=symbol>r</font><SUB>a</SUB>, Ohm·m");
        left.HtmlTitle = true;
        left.TitlePlacement = 1;
        left.LabelsFont.size = 8;
        Axis &bottom = chart.bottomAxis();
        bottom.setLogarithmic(true);
        bottom.scale.RoundedLimits = true;
        bottom.title = QStringLiteral("t, ms");
        bottom.HtmlTitle = true;
        bottom.TitlePlacement = 3;
        first = makeCurve(QStringLiteral("Line 1, station 12"), 0x0000C0, 1.0, 0.25);
        second = makeCurve(QStringLiteral("Line 1, station <I>14</I>"), 0xA05000, 0.3, 0.4);
        chart.legend.html = true;
    }

    LineSeries *makeCurve(const QString &title, std::int32_t color, double a, double rel)
    {
        auto s = std::make_unique<LineSeries>();
        s->title = title;
        s->SeriesColor = color;
        s->LinePen.width = 2;
        s->pointer.visible = true;
        s->pointer.style = PointerShape::Circle;
        s->pointer.HorizSize = s->pointer.VertSize = 3;
        s->pointer.pen.color = color;
        s->ErrorGates = true;
        // Both lists share a name; the two extra values given to addXY fill ErrorValues and
        // ErrorValuesUpper in that order.
        s->ErrorValues = s->addValueList(QStringLiteral("StdError"));
        s->ErrorValuesUpper = s->addValueList(QStringLiteral("StdError"));
        for (double t = 1; t <= 300; t *= 1.35) {
            const double v = decay(t, a);
            // The 0.5 keeps a gate open near zero; at t = 1 with a = 1 and rel 0.25, e is about
            // 241.3, a gate from about 721.9 to 1204.5.
            const double e = std::fabs(v) * rel + 0.5;
            s->addXY(t, v, {}, ColorDefault, {v - e, v + e});
        }
        return chart.addSeries(std::move(s));
    }
};

// Counts exact matches only, which is why the render turns antialiasing off.
int countColor(const QImage &img, QColor c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += img.pixelColor(x, y) == c;
    return n;
}

} // namespace

// The figure of the chart core: LinLog left axis, logarithmic bottom axis, two curves with error
// gates, HTML title and axis titles.
TEST(ChartRender, FigureWithLinLogAndErrorGates)
{
    FigureChart f;
    QImage img(720, 420, QImage::Format_RGB32);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        f.chart.render(p, img.rect());
    }
    const Axis &left = f.chart.leftAxis();
    EXPECT_TRUE(left.scale.LinLogActive);
    EXPECT_FALSE(f.chart.bottomAxis().scale.LinLogActive);
    EXPECT_LT(left.scale.cmin(), 0);
    // The LinLog labels include 0 and both signs.
    const auto &labels = left.labelValues();
    EXPECT_NE(std::find(labels.begin(), labels.end(), 0.0), labels.end());
    EXPECT_LT(labels.front(), 0);
    EXPECT_GT(labels.back(), 0);
    EXPECT_GT(countColor(img, colorFromInt(0x0000C0)), 200);
    EXPECT_GT(countColor(img, colorFromInt(0xA05000)), 200);

    ASSERT_TRUE(SaveTestFigure(img, QStringLiteral("chart-core.png")));
}
