// Every style text that a project carries, each field damaged in turn: the field takes its
// default (what a fresh receiver has) and every other field keeps its value and its place.
#include "app/CurveSet.h"
#include "chart/Chart.h"
#include "chart/StyleText.h"
#include "common/UnusualStyles.h"
#include "modelsection/GradPalette.h"
#include "modelsection/SectionRenderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace qelt;
using namespace qelt::test;

namespace
{

// One kind of style text: a text with its fields away from the defaults, the text of a fresh
// receiver, the separator of its fields (' ': blank-separated tokens), and what a fresh receiver
// writes after reading a text.
struct StyleTextKind {
    const char *name;
    QString unusual;
    QString defaults;
    QChar separator;
    std::function<QString(const QString &)> readBack;
    // Fields that hold names: only an empty one does not read.
    std::set<qsizetype> names = {};
    // Fields whose value another field of the text gives too: damaged, they keep that value.
    std::set<qsizetype> repeated = {};
};

QStringList fieldsOf(const QString &text, QChar separator)
{
    return separator == ' ' ? text.split(' ', Qt::SkipEmptyParts) : text.split(separator);
}

GradientStyle unusualGradient()
{
    GradientStyle g;
    g.Balance = 30, g.Direction = GradientDirection(3), g.RadialX = 4, g.MidColor = 5, g.EndColor = 6;
    g.RadialY = 7, g.StartColor = 8, g.Visible = true;
    return g;
}

FontStyle unusualFont()
{
    FontStyle f;
    f.Charset = 3;
    f.color = 0x123456;
    f.size = 11;
    f.InterCharSize = 2;
    f.Pitch = 2;
    f.Gradient = unusualGradient();
    f.bold = f.italic = true;
    f.name = QStringLiteral("Times New Roman");
    return f;
}

template <class S> QString seriesText(const QString &text)
{
    S s;
    TextToSeries(&s, text);
    return SeriesToText(&s);
}

std::vector<StyleTextKind> styleTexts()
{
    std::vector<StyleTextKind> kinds;
    kinds.push_back({"pen", PenToText(unusualPen()), PenToText(PenStyle{}), '&',
                     [](const QString &t) { return PenToText(TextToPen(t)); }});
    kinds.push_back({"brush", BrushToText(BrushStyle{65280, BrushFill(2)}), BrushToText(BrushStyle{}), '#',
                     [](const QString &t) { return BrushToText(TextToBrush(t)); }});
    kinds.push_back({"gradient", GradientToText(unusualGradient()), GradientToText(GradientStyle{}), '$',
                     [](const QString &t) { return GradientToText(TextToGradient(t)); }});
    // The height gives the size too.
    kinds.push_back({"font",
                     FontToText(unusualFont()),
                     FontToText(FontStyle{}),
                     '^',
                     [](const QString &t) { return FontToText(TextToFont(t)); },
                     {10},
                     {4}});
    // The first size gives both sizes.
    kinds.push_back({"shadow",
                     ShadowToText(ShadowStyle{0x77, 3, 3, 10}),
                     ShadowToText(ShadowStyle{}),
                     '@',
                     [](const QString &t) { return ShadowToText(TextToShadow(t)); },
                     {},
                     {2, 4}});

    const auto axisText = [](const QString &t) {
        Chart chart;
        TextToAxis(chart.leftAxis(), t, true);
        return AxisToText(chart.leftAxis());
    };
    Chart unusualChart, defaultChart;
    makeUnusual(unusualChart.leftAxis());
    kinds.push_back(
        {"axis", AxisToText(unusualChart.leftAxis()), AxisToText(defaultChart.leftAxis()), '~', axisText});

    // Series: the kind's name; the colour, the callout's and marks' brush colours and pens, and
    // the pointer's brush colour and pen come twice.
    const std::set<qsizetype> seriesNames = {41}, seriesRepeats = {1, 17, 21, 28, 36, 45, 53};
    LineSeries line;
    PointSeries point;
    kinds.push_back({"line series", SeriesToText(unusualSeries<LineSeries>().get()), SeriesToText(&line), '~',
                     seriesText<LineSeries>, seriesNames, seriesRepeats});
    kinds.push_back({"point series", SeriesToText(unusualSeries<PointSeries>().get()), SeriesToText(&point),
                     '~', seriesText<PointSeries>, seriesNames, seriesRepeats});

    multigraph curves;
    kinds.push_back({"curve settings", QStringLiteral("1 2 3 4 5 1 0 1 6 7 8 2 1 9"),
                     QString::fromStdString(curves.SettingsToText()), ' ', [](const QString &t) {
                         multigraph m;
                         m.TextToSettings(t.toStdString());
                         return QString::fromStdString(m.SettingsToText());
                     }});

    // The section's and the palette's tick counts are those of the default palette: a damaged
    // count is the one that fills the text.
    SectionRenderer section;
    kinds.push_back(
        {"section settings",
         QStringLiteral(
             "-999 6 1 2 3 4 5 6 0 10 30 50 90 100 40 60 2 30 77 1 5 6 11 12 13 0 1 0 0 2 0.5 9 1"),
         QString::fromStdString(section.SettingsToText()), ' ', [](const QString &t) {
             SectionRenderer r;
             r.TextToSettings(t.toStdString());
             return QString::fromStdString(r.SettingsToText());
         }});
    const auto defaultPalette = [] {
        GradPalette p;
        p.SetDefaultPalette();
        return p;
    };
    kinds.push_back({"palette", QStringLiteral("999 9 1 6 1 2 3 4 5 6 0 10 30 50 90 100"),
                     QString::fromStdString(defaultPalette().PaletteToText()), ' ',
                     [defaultPalette](const QString &t) {
                         GradPalette p = defaultPalette();
                         p.TextToPalette(t.toStdString());
                         return QString::fromStdString(p.PaletteToText());
                     }});
    return kinds;
}

} // namespace

TEST(StyleTexts, EveryDamagedFieldTakesItsDefaultAndTheOthersKeepTheirPlaces)
{
    for (const StyleTextKind &kind : styleTexts()) {
        const QChar sep = kind.separator;
        const QString joiner = sep == ' ' ? QStringLiteral(" ") : QString(sep);
        const QStringList good = fieldsOf(kind.unusual, sep), own = fieldsOf(kind.defaults, sep);
        ASSERT_EQ(good.size(), own.size()) << kind.name;
        const QString goodRead = kind.readBack(kind.unusual);
        // Every field of the unusual text shows: none reads back as the default text.
        ASSERT_NE(goodRead, kind.readBack(kind.defaults)) << kind.name;
        // Blank-separated texts have no empty field and no field of two numbers.
        const std::vector<const char *> damages =
            sep == ' ' ? std::vector<const char *>{"x"} : std::vector<const char *>{"x", "", "1 2"};
        for (qsizetype k = 0; k < good.size(); ++k)
            for (const char *bad : damages) {
                if (kind.names.count(k) && *bad)
                    continue; // any text is a name
                QStringList damaged = good, expected = good;
                damaged[k] = QString::fromLatin1(bad);
                expected[k] = own[k];
                const QString read = kind.readBack(damaged.join(joiner));
                if (kind.repeated.count(k) && read == goodRead)
                    continue;
                EXPECT_EQ(read.toStdString(), kind.readBack(expected.join(joiner)).toStdString())
                    << kind.name << ", field " << k << " \"" << bad << "\"";
            }
    }
}
