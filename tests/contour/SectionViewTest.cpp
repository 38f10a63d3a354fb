#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "platform/ColorInt.h"

#include <QDir>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// Apparent resistivity over soundings x (m) and time gates t (s): a conductor at mid depth
// under x = 900 m and a resistor later in time under x = 1500 m.
double field(double x, double t)
{
    const double lt = std::log10(t);
    return 100.0 * (1.0 - 0.85 * std::exp(-std::pow((x - 900) / 300, 2) - std::pow((lt + 3.6) / 0.6, 2))) +
           400.0 * std::exp(-std::pow((x - 1500) / 220, 2) - std::pow((lt + 2.4) / 0.5, 2));
}

// The data pseudo-section as the main window builds it: scattered soundings over log time.
void feedPseudoSection(PseudoSection2d &s, int soundings = 41, int gates = 25)
{
    PseudoSectionModel &m = s.model();
    m.LogScale = true;
    m.TrimMode = 2;
    m.LabelsVisible = true;
    s.chart().leftAxis().scale.Logarithmic = true;
    s.ColorBarTitle = QStringLiteral("<font name=arial>Ohm.m");
    m.VertexCount = 1;
    for (int i = 0; i < soundings; ++i) {
        const double x = 50.0 * i;
        // Later soundings stop earlier in time: the outline is not convex.
        const int last = gates - (i > soundings / 2 ? (i - soundings / 2) / 2 : 0);
        for (int g = 0; g < last; ++g) {
            const double t = 1e-5 * std::pow(10.0, 3.0 * g / (gates - 1));
            m.AddVertex(g == 0 || g == last - 1, x, t, field(x, t));
        }
    }
    s.BuildSection(true);
    s.UpdateLevels();
    s.UpdatePicture();
}

QImage renderChart(PseudoSection2d &s)
{
    QImage img(s.size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    s.chart().render(p, s.rect());
    return img;
}

} // namespace

TEST(SectionView, RendersBandsIsolinesLabelsAndColourBar)
{
    PseudoSection2d s;
    s.resize(820, 420);
    s.chart().title.text = QStringLiteral("Apparent resistivity");
    s.GridPointSeries->active = false;
    feedPseudoSection(s);
    // Lay out once so that the trimming and the labels see the real plot size, then feed
    // the section again as a host does.
    renderChart(s);
    feedPseudoSection(s);
    const QImage img = renderChart(s);
    const QImage img2 = renderChart(s); // labels placed during the first paint are redrawn
    SaveTestFigure(img2, QStringLiteral("contour-section.png"));

    const PseudoSectionModel &m = s.model();
    ASSERT_EQ(m.Levels.size(), 15u);
    EXPECT_TRUE(std::is_sorted(m.Levels.begin(), m.Levels.end()));
    EXPECT_FALSE(m.LabelPlacements.empty());
    // Every band colour appears in the picture or the colour bar; the bar sits right of the plot.
    const QRect plot = s.chart().chartRect();
    int barBands = 0;
    for (std::size_t k = 0; k < m.BandColors.size(); ++k) {
        const int y =
            int(plot.top() + (m.BandColors.size() - 1 - k + 0.5) * plot.height() / m.BandColors.size());
        barBands += colorToInt(img2.pixelColor(plot.right() + 17, y)) == m.BandColors[k];
    }
    EXPECT_EQ(barBands, int(m.BandColors.size()));
    EXPECT_EQ(colorToInt(img2.pixelColor(plot.right() + 10, plot.top() + plot.height() / 2)), 0)
        << "bar frame";

    // The read-out names the band under the cursor.
    const QPoint centre = plot.center();
    s.SectionMouseMove(centre.x(), centre.y());
    EXPECT_EQ(s.LastHitRegion, 0);
    EXPECT_FALSE(s.PositionText.isEmpty());
    EXPECT_NEAR(s.CursorX, (s.chart().bottomAxis().scale.cmin() + s.chart().bottomAxis().scale.cmax()) / 2,
                30);
    // The lowest band reads "<" and the first level, the highest ">" and the last one.
    const std::int32_t first = m.BandColors.front(), last = m.BandColors.back();
    bool sawLow = false, sawHigh = false;
    for (int y = plot.top() + 2; y < plot.bottom() - 2 && !(sawLow && sawHigh); y += 3)
        for (int x = plot.left() + 2; x < plot.right() - 2; x += 3) {
            const std::int32_t c = colorToInt(s.frame().pixelColor(x, y));
            if ((c == first && !sawLow) || (c == last && !sawHigh)) {
                s.SectionMouseMove(x, y);
                if (c == first) {
                    EXPECT_TRUE(s.BandText.startsWith('<')) << s.BandText.toStdString();
                    sawLow = true;
                } else {
                    EXPECT_TRUE(s.BandText.startsWith('>')) << s.BandText.toStdString();
                    sawHigh = true;
                }
            }
        }
    EXPECT_TRUE(sawLow && sawHigh);
    s.SectionMouseMove(plot.left() - 10, centre.y());
    EXPECT_EQ(s.LastHitRegion, 1);
    s.SectionMouseMove(plot.left() - 10, plot.top() - 5); // a corner keeps the last region
    EXPECT_EQ(s.LastHitRegion, 1);
    s.SectionMouseMove(centre.x(), plot.bottom() + 5);
    EXPECT_EQ(s.LastHitRegion, 4);
}

TEST(SectionView, OneVertexShowsNothing)
{
    PseudoSection2d s;
    s.resize(300, 200);
    s.model().VertexCount = 1;
    s.model().AddVertex(false, 1, 1, 5);
    s.BuildSection(true);
    s.UpdatePicture();
    s.SectionMouseMove(100, 100);
    EXPECT_EQ(s.CursorX, 0.0);
    EXPECT_TRUE(s.PositionText.isEmpty());
    EXPECT_FALSE(s.ImageTool->hasPicture());
}

TEST(SectionView, PopupCommands)
{
    PseudoSection2d s;
    s.resize(500, 300);
    int actions = 0;
    s.OnPopupAction = [&](PseudoSection2d &) { ++actions; };
    PseudoSectionModel &m = s.model();
    m.VertexCount = 1;
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 5; ++k)
            m.AddVertex(false, i, k, i * k); // values from 0: no log scale possible
    s.BuildSection(true);
    s.UpdateLevels();
    s.UpdatePicture();
    const arofdoubleM levels = m.Levels;

    s.PopupMenuClick(0);
    EXPECT_FALSE(m.LogScale) << "a range from 0 refuses the log scale";
    EXPECT_EQ(m.Levels, levels);
    s.PopupMenuClick(2);
    EXPECT_FALSE(s.GridPointSeries->active);
    s.PopupMenuClick(3);
    EXPECT_FALSE(m.ColorBarVisible);
    const std::string before = s.SettingsToText();
    s.PopupMenuClick(8); // no default settings: nothing but the notification
    EXPECT_EQ(s.SettingsToText(), before);
    s.DefaultSettings = PseudoSection2d().SettingsToText();
    s.PopupMenuClick(8);
    EXPECT_TRUE(m.ColorBarVisible);
    EXPECT_TRUE(s.GridPointSeries->active);
    EXPECT_EQ(actions, 5);

    // The captions come from the bilingual table; unavailable commands are disabled.
    const QList<QAction *> items = s.PopupMenu->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_EQ(items[0]->text(), "Log data scale");
    EXPECT_EQ(items[1]->text(), "Smooth mode");
    EXPECT_EQ(items[8]->text(), "Default");
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[4]->isEnabled());
    EXPECT_TRUE(items[5]->isEnabled()); // "Print preview"
    EXPECT_TRUE(items[7]->isEnabled());

    // A popup is refused over the picture.
    s.LastHitRegion = 0;
    s.PreviewChart = nullptr;
    s.ShowPopup(QPoint(0, 0));
    EXPECT_EQ(s.PreviewChart, nullptr);
}

TEST(SectionView, SettingsLineCarriesMarginsAndDataPoints)
{
    PseudoSection2d a, b;
    a.chart().marginLeft = 44;
    a.GridPointSeries->active = false;
    ASSERT_TRUE(b.TextToSettings(a.SettingsToText()));
    EXPECT_EQ(b.chart().marginLeft, 44);
    EXPECT_FALSE(b.GridPointSeries->active);
}

namespace
{

// Records the texts a drawing writes.
class RecordingCanvas : public ChartCanvas
{
  public:
    using ChartCanvas::ChartCanvas;
    std::vector<std::pair<QPoint, QString>> texts;
    void textOut(int x, int y, const QString &text) override
    {
        texts.push_back({QPoint(x, y), text});
        ChartCanvas::textOut(x, y, text);
    }
};

} // namespace

TEST(SectionView, ColourBarSkipsCrowdedLabelsButKeepsTheirTicks)
{
    PseudoSection2d s;
    PseudoSectionModel &m = s.model();
    m.LevelCount = 15;
    m.Levels.clear();
    for (int i = 0; i < 15; ++i)
        m.Levels.push_back(10.0 * (i + 1));
    m.LineColors.assign(15, 0x0000FF);
    m.BandColors.assign(16, 0x00FF00);
    for (int height : {400, 60}) {
        QImage img(200, 500, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        RecordingCanvas canvas(p, img.rect());
        s.DrawColorBar(canvas, 20, 20, 15, height);
        p.end();
        if (height == 400) {
            ASSERT_EQ(canvas.texts.size(), 15u);
            EXPECT_EQ(canvas.texts.front().second, "150") << "the highest level is written first";
        } else {
            EXPECT_GT(canvas.texts.size(), 1u);
            EXPECT_LT(canvas.texts.size(), 15u);
        }
        canvas.font = s.LabelFont;
        const int h = canvas.textHeight("123");
        for (std::size_t k = 1; k < canvas.texts.size(); ++k)
            EXPECT_GE(canvas.texts[k].first.y(), canvas.texts[k - 1].first.y() + h - 1)
                << "labels do not overlap";
        // Every boundary has its tick right of the bar.
        const double step = height / 16.0;
        for (int i = 1; i <= 15; ++i)
            EXPECT_EQ(colorToInt(img.pixelColor(20 + 15 + 2, int(std::nearbyint(20 + i * step)))), 0x0000FF)
                << height << " " << i;
    }
}
