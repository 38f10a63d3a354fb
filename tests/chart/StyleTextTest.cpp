/*
 * Tests the text forms of chart styles: pens, brushes, gradients, shadows and fonts, each joined
 * with its own separator, then whole axes and series, all written and read back. The readers must
 * leave a value as it was when its field is missing or does not read, keep later fields in their
 * places, bound axis fields to dialog ranges, and refuse series texts of another kind. The
 * settings file and the default-style snapshots are checked to hold the same texts.
 */
#include "chart/StyleText.h"
#include "chart/Chart.h"
#include "common/UnusualStyles.h"
#include "numerics/NumTypes.h"
#include "platform/Settings.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <clocale>
#include <functional>

using namespace qelt;
using namespace qelt::test;

namespace
{

// Compares the seven pen fields that the pen text carries.
bool samePen(const PenStyle &a, const PenStyle &b)
{
    return a.color == b.color && a.smallDots == b.smallDots && a.endStyle == b.endStyle &&
           a.visible == b.visible && a.style == b.style && a.mode == b.mode && a.width == b.width;
}

} // namespace

TEST(StyleTextElements, BlackPenTextReadsAndWritesBack)
{
    // Starting from an unusual pen means every field read must overwrite a value that differs from
    // the one the text gives.
    PenStyle p = unusualPen();
    TextToPen(QStringLiteral("0&0&0&1&0&4&1"), p);
    EXPECT_EQ(p.color, 0);
    EXPECT_FALSE(p.smallDots);
    EXPECT_EQ(p.endStyle, PenEndStyle::Round);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.style, PenLineStyle::Solid);
    EXPECT_EQ(p.mode, PenMode::Copy);
    EXPECT_EQ(p.width, 1);
    EXPECT_EQ(PenToText(p), QStringLiteral("0&0&0&1&0&4&1"));
    // The two-argument reader fills an existing pen and the one-argument reader returns a new one;
    // both write back the same text.
    EXPECT_EQ(PenToText(TextToPen(QStringLiteral("0&0&0&1&0&4&1"))), QStringLiteral("0&0&0&1&0&4&1"));
}

TEST(StyleTextElements, ElementsRoundTrip)
{
    const PenStyle pen = unusualPen();
    // The unusual pen differs from the defaults in every field, so the round trip shows each field
    // is carried.
    EXPECT_TRUE(samePen(TextToPen(PenToText(pen)), pen));

    const BrushStyle brush{0x123456, BrushFill::DiagCross};
    const BrushStyle b = TextToBrush(BrushToText(brush));
    EXPECT_EQ(b.color, brush.color);
    EXPECT_EQ(b.style, brush.style);

    GradientStyle g;
    g.Balance = 30;
    g.Direction = GradientDirection::DiagonalDown;
    g.RadialX = -5;
    g.RadialY = 7;
    g.StartColor = 1;
    g.MidColor = 2;
    g.EndColor = 3;
    g.Visible = true;
    const GradientStyle g2 = TextToGradient(GradientToText(g));
    EXPECT_EQ(GradientToText(g2), GradientToText(g));
    EXPECT_EQ(g2.RadialX, -5);
    EXPECT_EQ(g2.Direction, GradientDirection::DiagonalDown);

    ShadowStyle sh{0x00FF00, 3, 5, 40};
    // Five fields: a size that sets both sizes (written here from the vertical size, 5), the
    // colour 0x00FF00 as 65280, the horizontal size, the transparency and the vertical size.
    EXPECT_EQ(ShadowToText(sh), QStringLiteral("5@65280@3@40@5"));
    const ShadowStyle sh2 = TextToShadow(ShadowToText(sh));
    EXPECT_EQ(sh2.HorizSize, 3); // field 2 decides, not the common size in field 0
    EXPECT_EQ(sh2.VertSize, 5);
    EXPECT_EQ(sh2.Transparency, 40);
    EXPECT_EQ(sh2.Color, 0x00FF00);
}

TEST(StyleTextElements, FontKeepsBlanksInNamesAndStyles)
{
    FontStyle f;
    f.name = QStringLiteral("Times New Roman");
    f.size = 11;
    f.color = 0xFF;
    f.italic = true;
    f.strikeOut = true;
    f.Charset = 204;
    f.Pitch = 2;
    f.Gradient.Visible = true;
    f.Gradient.StartColor = 77;
    const QString t = FontToText(f);
    // Blanks in the name become '*', so the text holds no spaces and splits into 11 fields; "0101"
    // before the name fits italic and strike-out being on while bold and underline are off.
    EXPECT_TRUE(t.endsWith(QStringLiteral("^0101^Times*New*Roman"))) << t.toStdString();
    EXPECT_FALSE(t.contains(' '));
    EXPECT_EQ(t.split('^').size(), 11);

    FontStyle g;
    // `g` starts bold, so reading must clear a flag that the text has off.
    g.bold = true;
    TextToFont(t, g);
    EXPECT_EQ(g.name, QStringLiteral("Times New Roman"));
    EXPECT_EQ(g.size, 11);
    EXPECT_EQ(g.color, 0xFF);
    EXPECT_FALSE(g.bold);
    EXPECT_TRUE(g.italic);
    EXPECT_FALSE(g.underline);
    EXPECT_TRUE(g.strikeOut);
    EXPECT_EQ(g.Charset, 204);
    EXPECT_EQ(g.Pitch, 2);
    EXPECT_TRUE(g.Gradient.Visible);
    EXPECT_EQ(g.Gradient.StartColor, 77);
    // Writing the font just read gives exactly the source text.
    EXPECT_EQ(FontToText(g), t);
}

// A field that does not read (no number, empty, two numbers, beyond 32 bits) leaves the
// element's value as a missing field does; the fields after it keep their places.
TEST(StyleTextElements, IntegerTokensRoundHalfToEvenAndBadFieldsKeepTheOthersInPlace)
{
    struct Case {
        const char *text;
        int width;
        PenLineStyle style;
        PenMode mode;
    } cases[] = {
        {"0&0&0&1&0&4&2,5", 2, PenLineStyle::Solid, PenMode::Copy}, // comma as decimal point, halves to even
        {"0&0&0&1&0&4&3,5", 4, PenLineStyle::Solid, PenMode::Copy},
        {"0&0&0&1&0&4&1.5", 2, PenLineStyle::Solid, PenMode::Copy},
        {"0&0&0&1&x&6&3", 3, PenLineStyle::Dash, PenMode::MergePenNot}, // "x": the style stays
        {"0&0&0&1&&6&3", 3, PenLineStyle::Dash, PenMode::MergePenNot},
        {"0&0&0&1&2 4&6&3", 3, PenLineStyle::Dash, PenMode::MergePenNot},
        {"0&0&0&1&9e99&6&3", 3, PenLineStyle::Dash, PenMode::MergePenNot},
    };
    // Each pen starts as Dash, so a bad fifth field shows up as the style staying Dash, while mode
    // 6 and width 3 after it still apply.
    for (const Case &c : cases) {
        PenStyle p;
        p.style = PenLineStyle::Dash;
        TextToPen(QString::fromLatin1(c.text), p);
        EXPECT_EQ(p.width, c.width) << c.text;
        EXPECT_EQ(p.style, c.style) << c.text;
        EXPECT_EQ(p.mode, c.mode) << c.text;
    }
    // The missing last field is left as it was.
    PenStyle p;
    p.width = 9;
    // Only six fields: the width keeps its 9.
    TextToPen(QStringLiteral("0&0&0&1&0&4"), p);
    EXPECT_EQ(p.width, 9);

    // Each field of each element damaged in turn: the result is the element read from the same
    // text with that field holding the element's own value.
    const auto check = [](const QString &good, const QString &before, QChar sep, auto read, auto text) {
        const QStringList fields = good.split(sep), own = before.split(sep);
        for (qsizetype k = 0; k < fields.size(); ++k)
            for (const char *bad : {"x", "", "1 2"}) {
                QStringList damaged = fields, expected = fields;
                damaged[k] = QString::fromLatin1(bad);
                expected[k] = own[k];
                EXPECT_EQ(text(read(damaged.join(sep))), text(read(expected.join(sep))))
                    << good.toStdString() << " field " << k << " \"" << bad << "\"";
            }
    };
    check(
        PenToText(unusualPen()), PenToText(PenStyle{}), '&', [](const QString &t) { return TextToPen(t); },
        [](const PenStyle &x) { return PenToText(x); });
    GradientStyle g;
    // Every gradient field is moved off its default so that a damaged field in any position shows.
    g.Balance = 30, g.Direction = GradientDirection(3), g.RadialX = 4, g.MidColor = 5, g.EndColor = 6;
    g.RadialY = 7, g.StartColor = 8, g.Visible = true;
    check(
        GradientToText(g), GradientToText(GradientStyle{}), '$',
        [](const QString &t) { return TextToGradient(t); },
        [](const GradientStyle &x) { return GradientToText(x); });
    // The shadow's first field sets both sizes: a damaged later size keeps what the first gave.
    ShadowStyle sh = TextToShadow(QStringLiteral("3@255@4@40@x"));
    EXPECT_EQ(sh.HorizSize, 4);
    EXPECT_EQ(sh.VertSize, 3);
    EXPECT_EQ(sh.Transparency, 40);
    // An empty colour field keeps the default colour; the transparency after it still reads 40.
    sh = TextToShadow(QStringLiteral("3@@4@40@5"));
    EXPECT_EQ(sh.Color, ShadowStyle{}.Color);
    EXPECT_EQ(sh.Transparency, 40);
    BrushStyle b;
    b.color = 65280, b.style = BrushFill(2);
    check(
        BrushToText(b), BrushToText(BrushStyle{}), '#', [](const QString &t) { return TextToBrush(t); },
        [](const BrushStyle &x) { return BrushToText(x); });

    // In a font, a damaged height no longer moves the size, pitch, gradient, styles or name.
    FontStyle f;
    f.name = QStringLiteral("Times New Roman");
    f.size = 11;
    f.italic = true;
    f.Pitch = 2;
    // Fields 2 and 3 get a non-number and an empty string; size, pitch, italic and name must still
    // come from their own fields.
    QStringList fields = FontToText(f).split('^');
    fields[2] = QStringLiteral("tall");
    fields[3] = QString();
    FontStyle read = TextToFont(fields.join('^'));
    EXPECT_EQ(read.size, 11);
    EXPECT_EQ(read.Pitch, f.Pitch);
    EXPECT_TRUE(read.italic);
    EXPECT_EQ(read.name, f.name);
}

TEST(StyleTextElements, FloatReaderAndTokenizers)
{
    // A decimal comma is accepted and a non-number gives NoValue; with bounds 0 and 5, the value 5
    // is refused when the flag is false and accepted when it is true.
    EXPECT_DOUBLE_EQ(StrToFloatNV(QStringLiteral("1,5"), false, 0, 0), 1.5);
    EXPECT_DOUBLE_EQ(StrToFloatNV(QStringLiteral("0,01"), false, 0, 0), 0.01);
    EXPECT_EQ(StrToFloatNV(QStringLiteral("abc"), false, 0, 0), NoValue);
    EXPECT_EQ(StrToFloatNV(QStringLiteral("5"), false, 0, 5), NoValue);
    EXPECT_EQ(StrToFloatNV(QStringLiteral("5"), true, 0, 5), 5.0);
    EXPECT_EQ(StrToFloatNV(QStringLiteral("-3"), false, 1, 1), -3.0); // equal bounds: no check

    // Splits on runs of blanks and tabs; the second argument skips that many leading items, so 1
    // drops "a".
    EXPECT_EQ(SplitToStrings(QStringLiteral("  a \t\tb  c "), 0), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(SplitToStrings(QStringLiteral("a  b c"), 1), (QStringList{"b", "c"}));
    // "x" is dropped and "2,5" rounds half to even, giving 2; with a skip of 2, "1" and "x" are
    // skipped, so the result starts at 2.
    EXPECT_EQ(SplitToIntegers(QStringLiteral("1 x 2,5 3"), 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(SplitToIntegers(QStringLiteral("1 x 2,5 3"), 2), (std::vector<int>{2, 3})); // "x" still counts
    // Each '&' becomes a blank, so the empty field leaves two blanks.
    EXPECT_EQ(ReplaceSeparator(QStringLiteral("1&2&&3"), '&'), QStringLiteral("1 2  3"));
}

TEST(StyleTextElements, FloatsAreWrittenWithAPointUnderAnyLocale)
{
    // A locale with a decimal comma must not leak into the texts.
    const char *had = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = had ? had : "C";
    // If neither locale is installed, `comma` is false and the checks run under the current
    // locale.
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    Chart chart;
    chart.leftAxis().scale.MinDecade = 0.01;
    chart.leftAxis().scale.Maximum = 1.5e20;
    const QStringList f = AxisToText(chart.leftAxis()).split('~');
    // The locale is restored before any assertion, because a failing ASSERT returns at once and
    // would leave the comma locale set for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The axis text has 56 fields; field 42 holds MinDecade and field 50 Maximum, written with a
    // point and an upper-case exponent.
    ASSERT_EQ(f.size(), 56);
    EXPECT_EQ(f[42], QStringLiteral("0.01"));
    EXPECT_EQ(f[50], QStringLiteral("1.5E20"));
    if (!comma)
        GTEST_SKIP() << "no decimal-comma locale installed; the point form was still checked";
}

TEST(StyleTextAxis, RoundTripWithoutCaptionKeepsChartFields)
{
    Chart from;
    Axis &a = from.bottomAxis();
    makeUnusual(a);
    a.setLogarithmic(true);
    from.AxisBehind = false;
    const QString text = AxisToText(a);
    // The empty caption field comes first, then AxisBehind as 0 and DrawRuler as 1.
    EXPECT_TRUE(text.contains(QStringLiteral("~~0~1")))
        << "empty caption field, then AxisBehind and DrawRuler";
    ASSERT_EQ(text.split('~').size(), 56);

    Chart to;
    Axis &b = to.bottomAxis();
    // Neither `visible` nor the title is read from the text, so both must survive.
    b.visible = false; // never applied
    b.title = QStringLiteral("kept");
    ASSERT_TRUE(to.AxisBehind);
    // AxisBehind belongs to the chart yet is read through the axis text, moving `to` from true to
    // false.
    TextToAxis(b, text, false);
    EXPECT_FALSE(to.AxisBehind);
    EXPECT_TRUE(b.DrawRuler);
    EXPECT_FALSE(b.visible);
    EXPECT_EQ(b.title, QStringLiteral("kept"));
    EXPECT_TRUE(b.logarithmic());
    // The source's limits were rounded to decades when it became logarithmic; they arrive as such.
    EXPECT_DOUBLE_EQ(a.scale.Minimum, -100);
    EXPECT_DOUBLE_EQ(b.scale.Minimum, -100);
    EXPECT_DOUBLE_EQ(b.scale.Maximum, 10000);
    EXPECT_DOUBLE_EQ(b.scale.MinDecade, 0.001);
    EXPECT_DOUBLE_EQ(b.scale.Increment, 0.25);
    EXPECT_FALSE(b.grid);
    EXPECT_TRUE(b.minorGrid);
    EXPECT_TRUE(b.TicksInner);
    EXPECT_EQ(b.LabelsFont.name, QStringLiteral("Courier New"));
    // Everything stored reads back: the text of the copy, with the caption emptied, is the same.
    b.title.clear();
    b.visible = true;
    EXPECT_EQ(AxisToText(b), text);
}

TEST(StyleTextAxis, OrientationFlagAndNeverAppliedFields)
{
    Chart from;
    Axis &a = from.leftAxis();
    a.OtherSide = true;
    a.title = QStringLiteral("Depth, m");
    a.visible = false;
    a.scale.StoredMinimum = 3;
    a.scale.StoredMaximum = 4;
    const QString text = AxisToText(a);
    // The caption is field 53, with its blank written as '*'.
    EXPECT_EQ(text.split('~')[53], QStringLiteral("Depth,*m"));

    Chart to;
    Axis &b = to.leftAxis();
    TextToAxis(b, text, false);
    // With the last argument false, OtherSide is not applied; a second read with true applies it.
    EXPECT_FALSE(b.OtherSide);
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(b.title.isEmpty());
    // The stored limits are not read: both stay 0.
    EXPECT_EQ(b.scale.StoredMinimum, 0);
    EXPECT_EQ(b.scale.StoredMaximum, 0);
    TextToAxis(b, text, true);
    EXPECT_TRUE(b.OtherSide);
}

TEST(StyleTextAxis, ShortOrBadTextsAndPartialApplication)
{
    Chart chart;
    Axis &a = chart.leftAxis();
    const QString before = AxisToText(a);
    QStringList f = before.split('~');

    // A text of fewer than 32 fields, or an empty one, changes nothing.
    TextToAxis(a, QStringList(f.mid(0, 31)).join('~'), true); // fewer than 32 fields
    EXPECT_EQ(AxisToText(a), before);
    TextToAxis(a, QString(), true);
    EXPECT_EQ(AxisToText(a), before);

    // A field that does not read is not applied; the fields before and after it are.
    QStringList bad = f;
    // Field 0 "0" turns Automatic off, the bad fields 9 and 50 keep the angle and the maximum, and
    // field 14 sets the label separation to 99.
    bad[0] = QStringLiteral("0");  // Automatic off
    bad[9] = QStringLiteral("4x"); // LabelsAngle
    bad[14] = QStringLiteral("99");
    bad[50] = QStringLiteral("abc"); // Maximum
    const int angle = a.LabelsAngle;
    const double maximum = a.scale.Maximum;
    TextToAxis(a, bad.join('~'), true);
    EXPECT_FALSE(a.scale.Automatic);
    EXPECT_EQ(a.LabelsAngle, angle);
    EXPECT_EQ(a.LabelsSeparation, 99);
    EXPECT_EQ(a.scale.Maximum, maximum);

    // An empty field is not applied; the fields after it keep their places.
    Chart unusual;
    makeUnusual(unusual.leftAxis());
    QStringList gap = AxisToText(unusual.leftAxis()).split('~');
    // With the font field emptied, the target keeps its default font, while later fields still
    // take the unusual axis's values: 7 minor ticks, title size 21, maximum 1250 and the ruler.
    gap[11] = QString(); // the labels' font
    Chart target;
    const QString defaultFont = target.leftAxis().LabelsFont.name;
    TextToAxis(target.leftAxis(), gap.join('~'), false);
    EXPECT_EQ(target.leftAxis().LabelsFont.name, defaultFont);
    EXPECT_EQ(target.leftAxis().MinorTickCount, 7);
    EXPECT_EQ(target.leftAxis().TitleSize, 21);
    EXPECT_DOUBLE_EQ(target.leftAxis().scale.Maximum, 1250);
    EXPECT_TRUE(target.leftAxis().DrawRuler);

    // A text cut after 40 fields applies what it has and reads nothing beyond.
    a.scale.MinDecade = 0.5;
    QStringList cut = f;
    cut[39] = QStringLiteral("6");
    TextToAxis(a, QStringList(cut.mid(0, 40)).join('~'), true);
    EXPECT_EQ(a.scale.DecadesToZero, 6);
    EXPECT_DOUBLE_EQ(a.scale.MinDecade, 0.5);
}

// Every field of an axis text is bounded to what the axis dialog allows: a project's text with
// two billion minor ticks or a tick of a billion pixels cannot hang or exhaust the drawing.
TEST(StyleTextAxis, FieldsAreBoundedToTheirDialogRanges)
{
    Chart chart;
    Axis &a = chart.leftAxis();
    const QStringList f = AxisToText(a).split('~');
    // Each case names a field, the value written into it, the axis member to read, and the bound
    // it must be clamped to.
    const struct {
        int field;
        const char *value;
        std::function<double(const Axis &)> read;
        double expected;
    } cases[] = {
        {21, "2000000000", [](const Axis &x) { return x.MinorTickCount; }, 1000},
        {21, "-5", [](const Axis &x) { return x.MinorTickCount; }, 0},
        {22, "2000000000", [](const Axis &x) { return x.MinorTickLength; }, 1000},
        {30, "2000000000", [](const Axis &x) { return x.TickLength; }, 1000},
        {29, "-2000000000", [](const Axis &x) { return x.TickInnerLength; }, 0},
        {15, "2000000000", [](const Axis &x) { return x.LabelsSize; }, 1000},
        {14, "2000000000", [](const Axis &x) { return x.LabelsSeparation; }, 1000},
        {9, "100000", [](const Axis &x) { return x.LabelsAngle; }, 359},
        {34, "-7", [](const Axis &x) { return x.titleAngle; }, 0},
        {37, "2000000000", [](const Axis &x) { return x.TitleSize; }, 1000},
        {18, "2000000000", [](const Axis &x) { return x.MaximumOffset; }, 10000},
        {19, "-2000000000", [](const Axis &x) { return x.MinimumOffset; }, -10000},
        {24, "2000000000", [](const Axis &x) { return x.StartPosition; }, 1000},
        {25, "-2000000000", [](const Axis &x) { return x.EndPosition; }, -1000},
        {26, "2000000000", [](const Axis &x) { return x.PositionPercent; }, 1000},
        {27, "7", [](const Axis &x) { return x.PositionUnits; }, 1},
        {16, "99", [](const Axis &x) { return x.LabelStyle; }, 4},
        {8, "-3", [](const Axis &x) { return x.LabelsAlign; }, 0},
        {39, "2000000000", [](const Axis &x) { return x.scale.DecadesToZero; }, 15},
        {39, "0", [](const Axis &x) { return x.scale.DecadesToZero; }, 1},
        {30 + 1, "0&0&0&1&0&0&2000000000", [](const Axis &x) { return x.ticksPen.width; }, 100},
    };
    for (const auto &c : cases) {
        Chart fresh;
        Axis &b = fresh.leftAxis();
        QStringList hostile = f;
        hostile[c.field] = QString::fromLatin1(c.value);
        TextToAxis(b, hostile.join('~'), true);
        EXPECT_EQ(c.read(b), c.expected) << "field " << c.field << " = " << c.value;
    }
    // The bounded axis draws.
    QStringList hostile = f;
    hostile[21] = QStringLiteral("2000000000");
    TextToAxis(a, hostile.join('~'), true);
    QImage img(400, 300, QImage::Format_RGB32);
    QPainter painter(&img);
    chart.render(painter, img.rect());
    EXPECT_EQ(a.MinorTickCount, 1000);
}

namespace
{

// A series kind with no class tail.
class AreaLikeSeries : public LineSeries
{
};

// A series that does not derive from a line series, so its text lacks the line tail: 45 fields
// against 56.
class PlainSeries : public Series
{
  public:
    QString galleryName() const override { return QStringLiteral("Area"); }
    QString className() const override { return QStringLiteral("AreaSeries"); }
    void draw(Chart &, ChartCanvas &) override {}
    void drawLegendSymbol(ChartCanvas &, const QRect &) const override {}
    int clickedPoint(const Chart &, QPoint) const override { return -1; }
};

} // namespace

TEST(StyleTextSeries, LineAndPointRoundTripAndFieldCounts)
{
    const auto line = unusualSeries<LineSeries>();
    const QString lt = SeriesToText(line.get());
    EXPECT_EQ(lt.split('~').size(), 56);
    // The line tail ends with the marks' DrawEvery value 3 and one last token.
    EXPECT_TRUE(lt.endsWith(QStringLiteral("~3~iserr")));
    LineSeries l2;
    EXPECT_TRUE(TextToSeries(&l2, lt));
    EXPECT_EQ(SeriesToText(&l2), lt);
    EXPECT_TRUE(l2.active);
    EXPECT_TRUE(l2.ErrorGates);
    EXPECT_EQ(l2.Marks.DrawEvery, 3);
    EXPECT_EQ(l2.pointer.style, PointerShape::Diamond);
    EXPECT_EQ(l2.Cursor, -21);

    const auto point = unusualSeries<PointSeries>();
    const QString pt = SeriesToText(point.get());
    EXPECT_EQ(pt.split('~').size(), 56);
    PointSeries p2;
    TextToSeries(&p2, pt);
    EXPECT_EQ(SeriesToText(&p2), pt);
    // Reading a point text leaves the point series with its line hidden.
    EXPECT_FALSE(p2.lineVisible);

    PlainSeries area;
    area.Marks.DrawEvery = 4;
    EXPECT_EQ(SeriesToText(&area).split('~').size(), 45);
    // A null series gives an empty text.
    EXPECT_TRUE(SeriesToText(nullptr).isEmpty());
}

TEST(StyleTextSeries, KindCheck)
{
    const QString lineText = SeriesToText(unusualSeries<LineSeries>().get());
    PointSeries point;
    const QString before = SeriesToText(&point);
    // A line text returns true for a point series yet changes nothing, because the kind does not
    // match.
    EXPECT_TRUE(TextToSeries(&point, lineText)); // true, though refused
    EXPECT_EQ(SeriesToText(&point), before);

    // "line" occurs in the class name of any line-derived class.
    QStringList f = lineText.split('~');
    // Field 41 holds the kind; any class name containing "line" matches, so the colour 0x00AA00
    // applies.
    f[41] = QStringLiteral("line");
    LineSeries line;
    TextToSeries(&line, f.join('~'));
    EXPECT_EQ(line.SeriesColor, 0x00AA00);

    // A kind naming "error" is never applied, even when it matches.
    class ErrorLine : public LineSeries
    {
      public:
        QString galleryName() const override { return QStringLiteral("ErrorLine"); }
    } err;
    f[41] = QStringLiteral("ErrorLine");
    TextToSeries(&err, f.join('~'));
    EXPECT_NE(err.SeriesColor, 0x00AA00);

    // An empty text or a null series returns false; a text of just three fields still returns
    // true.
    EXPECT_FALSE(TextToSeries(&line, QString()));
    EXPECT_FALSE(TextToSeries(nullptr, lineText));
    EXPECT_TRUE(TextToSeries(&line, QStringLiteral("1~2~3")));
}

// Active, DrawEvery and ErrorGates are carried only in the tail this class lacks, so the target
// keeps its own values while the colour and marks visibility apply.
TEST(StyleTextSeries, ClassWithoutTailKeepsActiveDrawEveryAndGates)
{
    PlainSeries from;
    from.SeriesColor = 0x010203;
    from.Marks.Visible = true;
    from.Marks.DrawEvery = 5;
    from.ErrorGates = true;
    const QString t = SeriesToText(&from);
    PlainSeries to;
    to.active = false;
    EXPECT_TRUE(TextToSeries(&to, t));
    EXPECT_EQ(to.SeriesColor, 0x010203);
    EXPECT_TRUE(to.Marks.Visible);
    EXPECT_FALSE(to.active);
    EXPECT_EQ(to.Marks.DrawEvery, 1);
    EXPECT_FALSE(to.ErrorGates);
}

TEST(StyleTextSeries, BadIntegerKeepsItsValueAndTheRestApplies)
{
    QStringList f = SeriesToText(unusualSeries<LineSeries>().get()).split('~');
    // The bad marks angle keeps its value; fields before and after it still apply.
    f[6] = QStringLiteral("4x"); // marks angle
    LineSeries s;
    const int angle = s.Marks.Angle;
    EXPECT_TRUE(TextToSeries(&s, f.join('~')));
    EXPECT_TRUE(s.active);
    EXPECT_EQ(s.SeriesColor, 0x00AA00);
    EXPECT_EQ(s.Marks.Angle, angle);
    EXPECT_EQ(s.Marks.Style, MarksStyleKind::XY);
    EXPECT_EQ(s.pointer.style, PointerShape::Diamond);
}

TEST(StyleTextSeries, SettingsFileKeepsStylesPerKind)
{
    QTemporaryDir dir;
    SettingsFile settings(dir.filePath(QStringLiteral("qelt.in")));
    const auto line = unusualSeries<LineSeries>();
    // The saved text is found again under the key built from the prefix, read with the name
    // "ser_Line"; nothing is stored for points, so loading into a point series changes nothing.
    SaveSeriesStyle(settings, QStringLiteral("Qelttem2d_impser"), line.get());
    EXPECT_EQ(settings.ReadString(QStringLiteral("Qelttem2d_impser_serie"), QStringLiteral("ser_Line")),
              SeriesToText(line.get()));
    LineSeries l2;
    LoadSeriesStyle(settings, QStringLiteral("Qelttem2d_impser"), &l2);
    EXPECT_EQ(SeriesToText(&l2), SeriesToText(line.get()));
    PointSeries p; // nothing stored for points: unchanged
    const QString before = SeriesToText(&p);
    LoadSeriesStyle(settings, QStringLiteral("Qelttem2d_impser"), &p);
    EXPECT_EQ(SeriesToText(&p), before);
}

TEST(StyleTextSeries, DefaultStyleSnapshots)
{
    Chart chart;
    chart.rightAxis().scale.Inverted = true;
    // The snapshot is taken from the current state, as the inverted right axis shows.
    SaveAxesDefaultStyle(chart);
    EXPECT_EQ(chart.rightAxis().DefaultStyleText, AxisToText(chart.rightAxis()));
    EXPECT_EQ(chart.leftAxis().DefaultStyleText, AxisToText(chart.leftAxis()));
    LineSeries s;
    SaveDefaultStyle(s);
    EXPECT_EQ(s.DefaultStyleText, SeriesToText(&s));
}
