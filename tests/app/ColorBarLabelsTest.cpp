// Colour bars beside the data chart's pseudo-section and the model section: every label and the
// title are drawn whole inside the chart, for every survey type and quantity and for values from
// 1e-12 to 1e6, at a window's size and at a printed panel's; the labels read as their values.
#include "app/DataChart.h"
#include "app/DataChartPane.h"
#include "chart/PreviewForm.h"
#include "common/FakePrompts.h"
#include "common/SyntheticLine.h"
#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <climits>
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

// The apparent resistivity's titles are three pieces: the symbol, the subscript at a smaller
// size, and the rest. To find each piece on a picture the test gives each FONT tag a colour of its
// own (a colour moves nothing); the same title in white shows where the title's ink is at all.
const std::array<QColor, 3> PieceColors{QColor(255, 0, 255), QColor(0, 150, 150), QColor(255, 120, 0)};

QString ColouredPieces(QString title, bool white = false)
{
    int at = 0;
    for (const QColor &c : PieceColors) {
        at = title.indexOf(QLatin1String("<font "), at, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const int end = title.indexOf('>', at);
        title.insert(end, QStringLiteral(" color=") + (white ? QStringLiteral("#ffffff") : c.name()));
        at = end;
    }
    return title;
}

// The piece a pixel's colour belongs to (text edges are its colour blended with white), or -1.
int PieceOf(QRgb pixel)
{
    const QColor c(pixel);
    if (c.hsvSaturation() < 90)
        return -1;
    for (int k = 0; k < 3; ++k)
        if (std::abs(c.hsvHue() - PieceColors[std::size_t(k)].hsvHue()) <= 12)
            return k;
    return -1;
}

// The top row of each piece's ink in a region of the picture (INT_MAX where it has none).
std::array<int, 3> PieceTops(const QImage &image, const QRect &region)
{
    std::array<int, 3> top{INT_MAX, INT_MAX, INT_MAX};
    const QRect in = region.intersected(image.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            if (const int k = PieceOf(image.pixel(x, y)); k >= 0)
                top[std::size_t(k)] = std::min(top[std::size_t(k)], y);
    return top;
}

// How far above its baseline a text's ink reaches, drawn alone in its font and colour at a scale:
// a piece's baseline on a picture is its ink's top row plus this.
int InkAboveBaseline(const FontStyle &font, const QString &text, const QColor &color, double scale)
{
    QImage img(1200, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    const int base = 300;
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(10, base);
        p.scale(scale, scale);
        p.setFont(font.toQFont());
        p.setPen(color);
        p.drawText(0, 0, font.isSymbol() ? symbolToGreek(text) : text);
    }
    const int k = int(&color - PieceColors.data());
    return base - PieceTops(img, img.rect())[std::size_t(k)];
}

// Pixels where two pictures differ, inside a rectangle.
int Differing(const QImage &a, const QImage &b, const QRect &r)
{
    int n = 0;
    const QRect in = r.intersected(a.rect()).intersected(b.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

// A chart as it reaches the eye: on screen, or printed on a landscape page at 200 dots per inch
// through the print preview's own printing and read back by poppler's rasteriser.
struct Shown {
    QImage image;
    QRect plot;       // the plot rectangle on the picture, its frame included
    double scale = 1; // picture pixels per screen pixel
};

Shown ShowChart(Chart &chart, bool printed, const QString &folder, QSize screen = {900, 300})
{
    Shown s;
    if (!printed) {
        s.image = QImage(screen, QImage::Format_RGB32);
        s.image.fill(Qt::white);
        {
            QPainter p(&s.image);
            chart.render(p, s.image.rect());
        }
        s.plot = chart.chartRect();
        return s;
    }
    const QString pdf = folder + QStringLiteral("/chart.pdf");
    PreviewForm form;
    form.page.panels.clear();
    auto panel = std::make_unique<PreviewPanel>();
    panel->chart = &chart;
    panel->marginLeft = panel->marginTop = panel->marginRight = panel->marginBottom = 0;
    form.page.addPanel(std::move(panel));
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(200);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setFullPage(true);
    form.printPage(printer);
    const QSize page = printer.pageLayout().fullRectPixels(printer.resolution()).size();
    // The chart was laid out at the page's size in screen pixels, then scaled onto the page.
    const QSize laid(int(std::lround(page.width() * 96.0 / 200)),
                     int(std::lround(page.height() * 96.0 / 200)));
    const double sx = double(page.width()) / laid.width(), sy = double(page.height()) / laid.height();
    const QRect p = chart.chartRect();
    s.plot = QRect(QPoint(int(std::floor(p.left() * sx)), int(std::floor(p.top() * sy))),
                   QPoint(int(std::ceil((p.right() + 1) * sx)), int(std::ceil((p.bottom() + 1) * sy))));
    s.scale = sy;
    QProcess raster;
    raster.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"),
                  QStringLiteral("-singlefile"), pdf, folder + QStringLiteral("/chart")});
    EXPECT_TRUE(raster.waitForFinished(60000) && raster.exitCode() == 0) << "pdftoppm failed";
    s.image = QImage(folder + QStringLiteral("/chart.png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(s.image.isNull());
    return s;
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

    // A line and view whose chart shows the apparent resistivity's title: on the curves' axis or
    // over the pseudo-section's colour bar.
    struct TitleCase {
        const char *where;
        int type, quantity;
        bool bar;
    };
    const std::vector<TitleCase> titleCases{{"time-domain axis", 5, 1, false},
                                            {"time-domain colour bar", 5, 1, true},
                                            {"frequency-domain axis", 0, 0, false},
                                            {"frequency-domain colour bar", 0, 0, true}};
    QString &TitleOf(const TitleCase &c)
    {
        return c.bar ? chart.ColorBarTitle : chart.chart().leftAxis().title;
    }
    // Opens the case's line and view; the title the program gave it.
    QString ShowTitleCase(const TitleCase &c)
    {
        (c.bar ? pane.PseudoSectionItem : pane.CurvesItem)->trigger();
        OpenLine(c.type, false, 100.0);
        (c.quantity == 0 ? pane.AmplitudeItem : pane.PhaseItem)->trigger();
        EXPECT_EQ(doc.PlottedQuantity(), c.quantity);
        return TitleOf(c);
    }
    // The font the title starts in: the axis title's, or the bar title's (the labels' size + 2).
    FontStyle TitleFont(const TitleCase &c)
    {
        if (!c.bar)
            return chart.chart().leftAxis().titleFont;
        FontStyle f = chart.LabelFont;
        f.size += 2;
        return f;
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

// The apparent resistivity's subscript stands below the baseline of rho, and what follows it on
// that baseline again: on the curves' axis and over the pseudo-section's colour bar, for time- and
// frequency-domain lines, on screen and on a printed page. Places are read from the ink.
TEST_F(ColorBarLabels, ApparentResistivitySubscriptIsLoweredAndTheUnitStaysOnTheBaseline)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        << "poppler-utils (scripts/setup installs it)";
    QTemporaryDir dir;
    for (const TitleCase &c : titleCases) {
        SCOPED_TRACE(c.where);
        const QString title = ShowTitleCase(c);
        ASSERT_TRUE(title.startsWith(QStringLiteral("<font name=symbol>r<font name=arial size=-2>a<")))
            << title.toStdString();
        const QString rest = title.mid(title.lastIndexOf('>') + 1);
        const FontStyle full = TitleFont(c);
        FontStyle symbol = full, sub = full;
        symbol.name = QStringLiteral("symbol");
        sub.size -= 2;
        TitleOf(c) = ColouredPieces(title);
        for (const bool printed : {false, true}) {
            SCOPED_TRACE(printed ? "printed at 200 dpi" : "on screen");
            const Shown s = ShowChart(chart.chart(), printed, dir.path());
            SaveTestFigure(s.image, QStringLiteral("rho-a-%1%2.png")
                                        .arg(QString::fromLatin1(c.where).replace(' ', '-'))
                                        .arg(printed ? QStringLiteral("-printed") : QString()));
            const auto top = PieceTops(s.image, QRect(0, 0, s.image.width(), s.plot.top()));
            for (int k = 0; k < 3; ++k)
                ASSERT_NE(top[std::size_t(k)], INT_MAX) << "piece " << k << " is not drawn above the plot";
            const int rho = top[0] + InkAboveBaseline(symbol, QStringLiteral("r"), PieceColors[0], s.scale);
            const int a = top[1] + InkAboveBaseline(sub, QStringLiteral("a"), PieceColors[1], s.scale);
            const int unit = top[2] + InkAboveBaseline(full, rest, PieceColors[2], s.scale);
            // Rasterisers differ by a pixel in where a glyph's top row starts.
            const int slack = printed ? 2 : 1;
            EXPECT_NEAR(unit, rho, slack) << "the unit stands on rho's baseline";
            EXPECT_GE(a - rho, std::lround(2 * s.scale)) << "the subscript is lowered below the baseline";
            EXPECT_LE(a - rho, QFontMetrics(sub.toQFont()).height() / 2 * s.scale)
                << "by less than half its height";
        }
        TitleOf(c) = title;
    }
}

// A colour-bar title wider than the room beside the bar ("rho-a (low induction number), Ohm-m")
// stands above the plot in room of its own: none of its ink on the plot, nor on or next to its
// frame, on screen and on a printed page. Its ink is where the title drawn in colour and the
// title drawn in white differ.
TEST_F(ColorBarLabels, BarTitlesStandClearOfThePlot)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        << "poppler-utils (scripts/setup installs it)";
    QTemporaryDir dir;
    for (const TitleCase &c : titleCases) {
        if (!c.bar)
            continue;
        SCOPED_TRACE(c.where);
        const QString title = ShowTitleCase(c);
        ASSERT_TRUE(chart.ColorBarShown());
        // The window's pane at the default size, the sizes of the other checks, and a page.
        std::vector<std::pair<QSize, bool>> shown{{{1100, 356}, false}, {{900, 300}, true}};
        for (const QSize size : sizes)
            shown.push_back({size, false});
        for (const auto &[size, printed] : shown) {
            SCOPED_TRACE(printed ? std::string("printed at 200 dpi")
                                 : "on screen " + std::to_string(size.width()) + "x" +
                                       std::to_string(size.height()));
            TitleOf(c) = ColouredPieces(title);
            const Shown drawn = ShowChart(chart.chart(), printed, dir.path(), size);
            TitleOf(c) = ColouredPieces(title, true);
            const Shown blank = ShowChart(chart.chart(), printed, dir.path(), size);
            ASSERT_EQ(drawn.plot, blank.plot);
            EXPECT_GT(Differing(drawn.image, blank.image, QRect(0, 0, drawn.image.width(), drawn.plot.top())),
                      int(40 * drawn.scale))
                << "the title is drawn above the plot";
            // Clear of the frame: no ink on it, nor within three screen pixels of it.
            const int clear = int(std::lround(3 * drawn.scale));
            EXPECT_EQ(Differing(drawn.image, blank.image, drawn.plot.adjusted(-clear, -clear, clear, clear)),
                      0)
                << "the title's ink on the plot or its frame";
        }
        TitleOf(c) = title;
    }
}
