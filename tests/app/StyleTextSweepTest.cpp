// Every style text that a project carries, each field damaged in turn (a word, an empty field, two
// numbers, numbers beyond any field's range): every other field keeps its value and its place,
// and a field that does not read takes its default (what a fresh receiver has). And every field
// is read: one field of a text away from its default shows when the text is read back.
#include "app/CurveSet.h"
#include "chart/Chart.h"
#include "chart/StyleText.h"
#include "common/UnusualStyles.h"
#include "modelsection/GradPalette.h"
#include "modelsection/SectionRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // Fields that hold names: any text is one.
    std::set<qsizetype> names = {};
    // Fields that give one value between them (a colour written twice, a height and a size):
    // one damaged, the others may give its value.
    std::vector<std::set<qsizetype>> groups = {};
    // Fields whose text the writer fixes (a mark, a count, a constant): the same in both texts.
    std::set<qsizetype> fixed = {};
    // Fields written for the record and never applied.
    std::set<qsizetype> unread = {};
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
    // The height gives the size too; the resolution and a zero are constants.
    kinds.push_back({"font",
                     FontToText(unusualFont()),
                     FontToText(FontStyle{}),
                     '^',
                     [](const QString &t) { return FontToText(TextToFont(t)); },
                     {10},
                     {{2, 4}},
                     {5, 6}});
    // The first size gives both sizes.
    kinds.push_back({"shadow",
                     ShadowToText(ShadowStyle{0x77, 3, 4, 10}),
                     ShadowToText(ShadowStyle{}),
                     '@',
                     [](const QString &t) { return ShadowToText(TextToShadow(t)); },
                     {},
                     {{0, 2, 4}}});

    const auto axisText = [](const QString &t) {
        Chart chart;
        TextToAxis(chart.leftAxis(), t, true);
        return AxisToText(chart.leftAxis());
    };
    Chart unusualChart, defaultChart;
    makeUnusual(unusualChart.leftAxis());
    // The fields that makeUnusual leaves at their defaults (the orientation is read here).
    unusualChart.leftAxis().scale.horizontal = true;
    unusualChart.leftAxis().OtherSide = true;
    unusualChart.leftAxis().setLogarithmic(true);
    unusualChart.leftAxis().visible = false;
    unusualChart.leftAxis().scale.StoredMinimum = 2;
    unusualChart.leftAxis().scale.StoredMaximum = 20;
    unusualChart.leftAxis().title = QStringLiteral("Depth");
    unusualChart.AxisBehind = !defaultChart.AxisBehind;
    // The limits and what decides them (automatic limits, the logarithmic scale) belong together;
    // the visibility, the stored limits and the title are never applied.
    kinds.push_back({"axis",
                     AxisToText(unusualChart.leftAxis()),
                     AxisToText(defaultChart.leftAxis()),
                     '~',
                     axisText,
                     {},
                     {{0, 17, 43, 44, 49, 50}},
                     {},
                     {38, 47, 48, 53}});

    // Series: the colour, the callout's brush colour and pen, the marks' brush colour (three
    // times) and frame, and the pointer's brush colour and pen come more than once; the kind's
    // name and the pointer block's flag are the writer's.
    const std::vector<std::set<qsizetype>> seriesGroups = {{0, 1},   {16, 17}, {19, 21}, {23, 26, 28},
                                                           {30, 36}, {44, 45}, {49, 53}};
    const std::set<qsizetype> seriesFixed = {41, 43};
    LineSeries line;
    PointSeries point;
    kinds.push_back({"line series",
                     SeriesToText(unusualSeries<LineSeries>().get()),
                     SeriesToText(&line),
                     '~',
                     seriesText<LineSeries>,
                     {},
                     seriesGroups,
                     seriesFixed});
    kinds.push_back({"point series",
                     SeriesToText(unusualSeries<PointSeries>().get()),
                     SeriesToText(&point),
                     '~',
                     seriesText<PointSeries>,
                     {},
                     seriesGroups,
                     seriesFixed});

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
         QStringLiteral("-999 6 1 2 3 4 5 6 5 10 30 50 90 95 40 60 2 30 77 1 5 6 11 12 13 0 1 0 0 2 0.5 9 1"),
         QString::fromStdString(section.SettingsToText()),
         ' ',
         [](const QString &t) {
             SectionRenderer r;
             r.TextToSettings(t.toStdString());
             return QString::fromStdString(r.SettingsToText());
         },
         {},
         {},
         {0, 1}});
    const auto defaultPalette = [] {
        GradPalette p;
        p.SetDefaultPalette();
        return p;
    };
    kinds.push_back({"palette",
                     QStringLiteral("999 9 1 6 1 2 3 4 5 6 5 10 30 50 90 95"),
                     QString::fromStdString(defaultPalette().PaletteToText()),
                     ' ',
                     [defaultPalette](const QString &t) {
                         GradPalette p = defaultPalette();
                         p.TextToPalette(t.toStdString());
                         return QString::fromStdString(p.PaletteToText());
                     },
                     {},
                     {},
                     {0, 3}});
    return kinds;
}

} // namespace

// The fields of a text group, the field's own group, or the field alone.
std::set<qsizetype> groupOf(const StyleTextKind &kind, qsizetype k)
{
    for (const std::set<qsizetype> &g : kind.groups)
        if (g.count(k))
            return g;
    return {k};
}

TEST(StyleTexts, EveryDamagedFieldTakesItsDefaultAndTheOthersKeepTheirPlaces)
{
    // Text that reads as no value, and values beyond what any field allows.
    const std::vector<QString> unreadable = {"x", "", "1 2"}, outOfRange = {"-99999", "99999999999", "1e300"};
    for (const StyleTextKind &kind : styleTexts()) {
        const QChar sep = kind.separator;
        const QString joiner = sep == ' ' ? QStringLiteral(" ") : QString(sep);
        const QStringList good = fieldsOf(kind.unusual, sep), own = fieldsOf(kind.defaults, sep);
        ASSERT_EQ(good.size(), own.size()) << kind.name;
        const QString goodRead = kind.readBack(kind.unusual);
        const QStringList goodFields = fieldsOf(goodRead, sep);
        std::vector<QString> damages = outOfRange;
        // Blank-separated texts have no empty field and no field of two numbers.
        damages.insert(damages.end(), unreadable.begin(),
                       sep == ' ' ? unreadable.begin() + 1 : unreadable.end());
        for (qsizetype k = 0; k < good.size(); ++k) {
            const std::set<qsizetype> group = groupOf(kind, k);
            for (const QString &bad : damages) {
                QStringList damaged = good, expected = good;
                damaged[k] = bad;
                expected[k] = own[k];
                const QString read = kind.readBack(damaged.join(joiner));
                const QStringList readFields = fieldsOf(read, sep);
                // Every other field keeps its value and its place.
                EXPECT_EQ(readFields.size(), goodFields.size())
                    << kind.name << ", field " << k << " \"" << bad.toStdString() << "\"";
                if (readFields.size() != goodFields.size())
                    continue;
                for (qsizetype i = 0; i < goodFields.size(); ++i) {
                    if (!group.count(i)) {
                        EXPECT_EQ(readFields[i].toStdString(), goodFields[i].toStdString())
                            << kind.name << ", field " << i << " after field " << k << " \""
                            << bad.toStdString() << "\"";
                    }
                }
                // A field that does not read takes its default, unless another field of its
                // group gives it a value; any text is a name.
                const bool readable =
                    std::find(outOfRange.begin(), outOfRange.end(), bad) != outOfRange.end();
                if (readable || kind.names.count(k) || group.size() > 1)
                    continue;
                EXPECT_EQ(read.toStdString(), kind.readBack(expected.join(joiner)).toStdString())
                    << kind.name << ", field " << k << " \"" << bad.toStdString() << "\"";
            }
        }
    }
}

// Every field is read: the text of a fresh receiver with one field of the unusual text in it
// (the other fields of its group not reading) reads back otherwise than the fresh text. Only the
// fields the writer fixes (a mark, a count, a constant) are the same in both texts.
TEST(StyleTexts, EveryFieldIsRead)
{
    for (const StyleTextKind &kind : styleTexts()) {
        const QChar sep = kind.separator;
        const QString joiner = sep == ' ' ? QStringLiteral(" ") : QString(sep);
        const QStringList good = fieldsOf(kind.unusual, sep), own = fieldsOf(kind.defaults, sep);
        ASSERT_EQ(good.size(), own.size()) << kind.name;
        const QString ownRead = kind.readBack(kind.defaults);
        for (qsizetype k = 0; k < good.size(); ++k) {
            if (kind.fixed.count(k)) {
                EXPECT_EQ(good[k], own[k]) << kind.name << ", field " << k << " is not fixed";
                continue;
            }
            if (good[k] == own[k]) {
                ADD_FAILURE() << kind.name << ", field " << k
                              << ": the unusual text holds the default, so its reading cannot show";
                continue;
            }
            QStringList probe = own;
            for (qsizetype i : groupOf(kind, k))
                probe[i] = sep == ' ' ? QStringLiteral("x") : QString();
            probe[k] = good[k];
            const QString read = kind.readBack(probe.join(joiner));
            if (kind.unread.count(k))
                EXPECT_EQ(read.toStdString(), ownRead.toStdString())
                    << kind.name << ", field " << k << " is read";
            else
                EXPECT_NE(read.toStdString(), ownRead.toStdString())
                    << kind.name << ", field " << k << " (" << good[k].toStdString() << ") is never read";
        }
    }
}
