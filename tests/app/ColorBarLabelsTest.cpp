// Colour bars beside the data chart's pseudo-section and the model section: every label and the
// title are drawn whole inside the chart, for every survey type and quantity and for values from
// 1e-12 to 1e6, at a window's size and at a printed panel's; the labels read as their values.
#include "app/DataChart.h"
#include "app/DataChartPane.h"
#include "common/FakePrompts.h"
#include "common/SyntheticLine.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

constexpr double BarPi = 3.14159265358979323846;

// A chart drawn into a picture larger than its bounds: ink outside the bounds is a text that
// runs past the chart's edge, which a window or a page panel cuts.
struct Drawn {
    QImage image;
    QRect bounds;
    int inkOutside = 0;
    // Pixels of ink in a rectangle of the picture.
    int inkIn(const QRect &r) const
    {
        int n = 0;
        const QRect in = r.intersected(image.rect());
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                n += image.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
        return n;
    }
};

template <class Paint> Drawn DrawPadded(QSize size, Paint paint)
{
    constexpr int pad = 200;
    Drawn d;
    d.image = QImage(size + QSize(2 * pad, 2 * pad), QImage::Format_RGB32);
    d.image.fill(Qt::white);
    d.bounds = QRect(QPoint(pad, pad), size);
    {
        QPainter p(&d.image);
        paint(p, d.bounds);
    }
    const QRect outside[] = {
        QRect(0, 0, d.image.width(), pad), QRect(0, pad + size.height(), d.image.width(), pad),
        QRect(0, pad, pad, size.height()), QRect(pad + size.width(), pad, pad, size.height())};
    for (const QRect &r : outside)
        d.inkOutside += d.inkIn(r);
    return d;
}

// A label as the bar writes it ("1.5^-5": 1.5e-5) read back as a number.
double LabelValue(const std::string &label)
{
    std::string s = label;
    if (const std::size_t caret = s.find('^'); caret != std::string::npos)
        s[caret] = 'e';
    return std::stod(s);
}

struct ColorBarLabels : ::testing::Test {
    LineDocument doc;
    FakePrompts prompts;
    PseudoSection2d chart;
    ModelSectionView section;
    QLabel readout;
    QMenu menu;
    DataChartPane pane{doc, prompts, chart, section, readout, nullptr};

    // The sizes the bars are checked at: a window's pane, and the data chart's panel on a
    // landscape page as the print preview lays it out (90 % by 40 % of the paper).
    const std::vector<QSize> sizes{{900, 300}, {1380, 420}, {520, 260}};

    void SetUp() override { pane.BuildDataMenu(&menu); }

    // The line of a survey type whose plotted values (the chart's unit) lie about `scale`,
    // spread over a decade and a half across channels and soundings.
    void OpenLine(int type, bool bField, double scale)
    {
        const bool timeDomain = type >= 4;
        const arofdoubleM channels = timeDomain
                                         ? arofdoubleM{1e-5, 3e-5, 1e-4, 3e-4, 1e-3, 3e-3}
                                         : arofdoubleM{2 * BarPi * 100, 2 * BarPi * 1e3, 2 * BarPi * 1e4,
                                                       2 * BarPi * 1e5, 2 * BarPi * 1e6};
        const double spacing = 40;
        doc.Edit(Unannounced, [&](LineContents &c) {
            test::SyntheticLine{.Type = type,
                                .ArraySize = spacing,
                                .Channels = channels,
                                .Positions = test::StationRow(0, 25, 9),
                                .Values =
                                    [&](int i, int component, int k) {
                                        const double v = scale * std::pow(10.0, 0.3 * k) * (1 + 0.1 * i);
                                        if (timeDomain)
                                            return v / 1e6; // read from the file in micro-units
                                        if (component == 1)
                                            return std::fmod(v, 90.0) * BarPi /
                                                   180; // a phase in degrees, kept in radians
                                        // An amplitude whose low-induction-number apparent resistivity is v.
                                        return channels[std::size_t(k)] * Mu0 * spacing * spacing / 4 / v;
                                    }}
                .FillInto(c.Line);
            c.Line.BFieldData = bField;
            c.Line.PulseTime = 0.01;
        });
        doc.Changed(SoundingsChanged);
    }

    // Checks the data chart's colour bar at every size; returns the labels checked.
    int CheckDataBar(const std::string &what)
    {
        SCOPED_TRACE(what);
        int labels = 0;
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            const Drawn d =
                DrawPadded(size, [&](QPainter &p, const QRect &b) { chart.chart().render(p, b); });
            if (!chart.ColorBarShown())
                return 0;
            EXPECT_EQ(d.inkOutside, 0) << "a label or the title runs past the chart's edge";
            // Every level's label fits between the bar and the chart's right edge, by the font's
            // own measure.
            const PseudoSectionModel &m = chart.model();
            const QRect plot = chart.chart().chartRect();
            const QFontMetrics fm(chart.LabelFont.toQFont());
            const int start = plot.right() + PseudoSection2d::ColorBarGap + PseudoSection2d::ColorBarWidth +
                              PseudoSection2d::ColorBarLabelGap;
            for (int level = 0; level < int(m.Levels.size()); ++level) {
                const std::string label = FormatAgainstNeighbours(level, m.Levels, m.ValueFactor);
                const QRect ink = fm.boundingRect(QString::fromStdString(label));
                EXPECT_LE(start +
                              std::max(ink.right() + 1, fm.horizontalAdvance(QString::fromStdString(label))),
                          d.bounds.right() + 1)
                    << label;
                // The label reads as its level, nearer to it than to either neighbour.
                const double v = m.Levels[std::size_t(level)] * m.ValueFactor;
                double gap = INFINITY;
                if (level > 0)
                    gap = std::min(gap, std::fabs(v - m.Levels[std::size_t(level) - 1] * m.ValueFactor));
                if (level + 1 < int(m.Levels.size()))
                    gap = std::min(gap, std::fabs(v - m.Levels[std::size_t(level) + 1] * m.ValueFactor));
                EXPECT_LT(std::fabs(LabelValue(label) - v), gap / 2) << label << " for " << v;
                ++labels;
            }
            // The labels and the title are drawn: ink right of the bar and above the plot's top.
            EXPECT_GT(d.inkIn(QRect(start, plot.top(), d.bounds.right() - start + 1, plot.height())), 50);
            EXPECT_GT(d.inkIn(QRect(d.bounds.left(), d.bounds.top(), d.bounds.width(),
                                    plot.top() - d.bounds.top())),
                      20);
        }
        return labels;
    }
};

} // namespace

TEST_F(ColorBarLabels, EveryDataPseudoSectionLabelIsDrawnWhole)
{
    pane.PseudoSectionItem->trigger();
    int labels = 0, bars = 0;
    for (int type = 0; type <= 7; ++type)
        for (bool bField : {false, true}) {
            if (bField && type < 4)
                continue;
            for (int quantity : {0, 1})
                for (double scale : {1e-12, 1e-9, 1e-6, 1e-3, 1.0, 1e3, 1e6}) {
                    OpenLine(type, bField, scale);
                    (quantity == 0 ? pane.AmplitudeItem : pane.PhaseItem)->trigger();
                    ASSERT_EQ(doc.PlottedQuantity(), quantity);
                    const int n = CheckDataBar("type " + std::to_string(type) +
                                               (type < 4 ? ""
                                                : bField ? " B"
                                                         : " dB/dt") +
                                               " quantity " + std::to_string(quantity) + " values about " +
                                               QString::number(scale).toStdString());
                    labels += n;
                    bars += n > 0 ? 1 : 0;
                }
        }
    // Every case drew its bar (a case without one would have checked nothing).
    EXPECT_EQ(bars, (4 + 4 * 2) * 2 * 7);
    EXPECT_GT(labels, bars * 5);
    EXPECT_TRUE(prompts.said.empty());
}

TEST_F(ColorBarLabels, ModelSectionBarFitsTinyAndHugeRangesInEveryScale)
{
    // A section under the pseudo-section: its bar's labels fit, and both plots keep one right
    // edge (the wider bar sets it), so that their columns line up.
    section.CreateModel({0, 50, 100, 150, 200}, {0, 10, 25, 45}, 100.0, {});
    section.chart().title.text = QStringLiteral("Resistivity section");
    pane.PseudoSectionItem->trigger();
    OpenLine(5, true, 1e-6);
    struct Range {
        int scale;
        double low, high;
    } const ranges[] = {{1, 1e-12, 1e-10}, {1, 1e-3, 1e6}, {0, 1e-12, 3e-12}, {0, 123456, 1e6},
                        {2, -1e-9, 1e-6},  {2, 0, 1e6},    {0, -2e-7, 5e-7},  {1, 0.5, 20}};
    for (const Range &r : ranges) {
        SCOPED_TRACE(QStringLiteral("scale %1: %2 .. %3").arg(r.scale).arg(r.low).arg(r.high).toStdString());
        section.ScaleMode = std::uint8_t(r.scale);
        section.ColorMin = r.low;
        section.ColorMax = r.high;
        section.UpdateLinLogConstant();
        section.Redraw();
        for (const QSize size : sizes) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
            // On a page the section is drawn through its own painting (cells as vectors).
            section.resize(size);
            const Drawn d = DrawPadded(size, [&](QPainter &p, const QRect &b) { section.RenderTo(p, b); });
            ASSERT_NE(section.HoverColumn, -1) << "a rendered model shows its bar";
            EXPECT_EQ(d.inkOutside, 0) << "a label, the marker's value or the title runs past the edge";
            const QRect plot = section.chart().chartRect();
            EXPECT_GT(d.inkIn(QRect(plot.right() + 31, plot.top(), d.bounds.right() - plot.right() - 30,
                                    plot.height())),
                      30)
                << "the labels are drawn";
            // The data chart at the same size leaves the same room.
            DrawPadded(size, [&](QPainter &p, const QRect &b) { chart.chart().render(p, b); });
            EXPECT_EQ(chart.chart().chartRect().right() - d.bounds.left(), plot.right() - d.bounds.left());
        }
    }
}
