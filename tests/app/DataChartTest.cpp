// The data chart's model: plotted values and gates, point styles, curve sets (colours,
// settings line, rebuild), curves and pseudo-section vertices, and the mouse on the curves.
#include "app/DataChart.h"
#include "app/CurveSet.h"
#include "chart/Chart.h"
#include "chart/HtmlText.h"
#include "common/SyntheticLine.h"
#include "common/TextBoxes.h"
#include "contour/PseudoSectionModel.h"
#include "core/FiniteData.h"
#include "linefiles/DataFile.h"
#include "numerics/Numerics.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace qelt;

namespace
{

constexpr double Pi = 3.14159265358979323846;

// Three soundings of two time gates; sounding 1 has no datum at gate 1.
LineState TimeLine()
{
    // Plotted values are the stored ones times 1e6. Gate 0 holds 2.5e-6·(s+1), so sounding 0 plots
    // 2.5; gate 1 holds 1e-7 except at sounding 1.
    LineState line = test::SyntheticLine{
        .Type = 5,
        .ArraySize = 100,
        .Channels = {1e-4, 1e-3},
        .Positions = {0, 20, 40},
        .Components = 1,
        .Values = [](int s, int, int k) {
            return k == 0 ? 2.5e-6 * (s + 1) : s == 1 ? NoValue : 1e-7;
        }}.Make();
    for (rxtx &r : line.Soundings) {
        // Component 0's weights: 1 at gate 0, so no error gate there, and 0.5 at gate 1, which
        // widens its gate by 0.75 decades each way.
        r.Weights[0] = {1.0, 0.5};
        // Component 1's mask is all on, so in the time domain only component 0's mask can mark a
        // point.
        r.Enabled[1] = {true, true};
    }
    return line;
}

// Two soundings at two frequencies with amplitudes and phases.
LineState FrequencyLine()
{
    // Channels are angular frequencies, 2π·100 and 2π·1000. Component 0 holds the amplitudes 1e-3
    // and 2e-3 and component 1 the phases π/4 and π/6, one per channel, the same at both
    // soundings.
    LineState line = test::SyntheticLine{
        .Type = 0,
        .ArraySize = 50,
        .Channels = {2 * Pi * 100, 2 * Pi * 1000},
        .Positions = {0, 10},
        .Values = [](int, int c, int k) {
            const double v[2][2] = {{1e-3, 2e-3}, {Pi / 4, Pi / 6}};
            return v[c][k];
        }}.Make();
    for (rxtx &r : line.Soundings) {
        // Phase weights are 0.5 and 1, and the phase mask switches channel 1 off; the amplitudes'
        // mask is not touched.
        r.Weights[1] = {0.5, 1.0};
        r.Enabled[1] = {true, false};
    }
    return line;
}

// An empty set attached to a chart with default settings; build(n) sets the curve count and
// rebuilds, which adds curves to the chart or removes them.
struct CurveSetOnChart : ::testing::Test {
    Chart chart;
    multigraph set;
    void SetUp() override
    {
        set.chart = &chart;
        set.SetDefaults();
    }
    void build(int n)
    {
        set.Count = n;
        set.Rebuild();
    }
};

} // namespace

// Each case traces one datum and weight. In the time domain the datum is plotted times 1e6 and the
// gate spans (1 − w)·1.5 decades each side: w = 0.5 gives 2.5/10^0.75 to 2.5·10^0.75, and w = 0
// gives ±1.5 decades around 1. Negative data mirror the limits, and zero stays zero.
// Frequency-domain amplitudes keep a ±0.0005-decade gate even at weight 1, and a phase of π/4 at w
// = 0.5 plots as 45° ± 22.5°.
TEST(DataChartValues, ErrorGatesFollowTheWeight)
{
    struct Case {
        bool time;
        int quantity;
        double d, w, lo, hi;
    };
    const double e = std::pow(10.0, 0.75);
    const Case cases[] = {
        {true, 0, 2.5e-6, 1.0, 2.5, 2.5},                                // weight 1: no gate
        {true, 0, 2.5e-6, 0.5, 2.5 / e, 2.5 * e},                        // 1.5 decades
        {true, 0, 1e-6, 0.0, std::pow(10.0, -1.5), std::pow(10.0, 1.5)}, // three decades
        {true, 0, -2.5e-6, 0.5, -2.5 / e, -2.5 * e},                     // negative: mirrored
        {true, 0, 0.0, 0.5, 0.0, 0.0},
        {false, 0, 1.0, 1.0, std::pow(10.0, -0.0005), std::pow(10.0, 0.0005)},
        {false, 1, Pi / 4, 0.5, 45 - 22.5, 45 + 22.5},
    };
    for (const Case &c : cases) {
        // Seeded with −1 so that a call which leaves an output untouched cannot pass by chance.
        double lo = -1, hi = -1;
        ErrorGateLimits(c.time, c.quantity, c.d, c.w, lo, hi);
        // The tolerance is relative for magnitudes above 1 and 1e-12 absolute below.
        EXPECT_NEAR(lo, c.lo, 1e-12 * std::max(1.0, std::fabs(c.lo))) << c.d << " " << c.w;
        EXPECT_NEAR(hi, c.hi, 1e-12 * std::max(1.0, std::fabs(c.hi))) << c.d << " " << c.w;
    }
    // Quantity 2 is neither plotted quantity, so the seeded 7 and 8 must survive the call.
    double lo = 7, hi = 8;
    ErrorGateLimits(true, 2, 1.0, 0.5, lo, hi);
    EXPECT_EQ(lo, 7);
    EXPECT_EQ(hi, 8) << "other quantities leave the outputs alone";
}

// PlottedValue(line, quantity, sounding, channel, point) returns false when there is nothing to
// draw, and otherwise fills in the plotted y with its error limits.
TEST(DataChartValues, PlottedValuesOfEachDomainAndQuantity)
{
    LineState td = TimeLine();
    PlottedPoint p;
    ASSERT_TRUE(PlottedValue(td, 0, 0, 0, p));
    EXPECT_NEAR(p.y, 2.5, 1e-12);
    EXPECT_EQ(p.lower, p.upper) << "weight 1";
    ASSERT_TRUE(PlottedValue(td, 0, 0, 1, p));
    // Gate 1 carries weight 0.5, so the upper limit lies 10^0.75 above the value, as in the
    // error-gate cases.
    EXPECT_NEAR(p.upper / p.y, std::pow(10.0, 0.75), 1e-9);
    EXPECT_FALSE(PlottedValue(td, 0, 1, 1, p)) << "missing datum";
    EXPECT_FALSE(PlottedValue(td, 0, 5, 0, p)) << "no such sounding";

    // Apparent resistivity: the late-time formula with the central-loop moment, no gate.
    const double m = Pi * 50 * 50;
    // For survey type 5 the moment is π·50², the area of a circle whose radius is half the array
    // size of 100.
    EXPECT_DOUBLE_EQ(LoopMomentTerm(td), m);
    // Uses the datum 1e-7 at time 1e-3; the weight 0.5 at this gate is not applied to
    // resistivities.
    ASSERT_TRUE(PlottedValue(td, 1, 0, 1, p));
    EXPECT_DOUBLE_EQ(p.y, LateTimeApparentResistivity(true, 1e-7, 1e-3, m));
    EXPECT_EQ(p.lower, p.y);
    EXPECT_EQ(p.upper, p.y);

    LineState fd = FrequencyLine();
    // Quantity 1 of the frequency line is the phase: π/4 plots as 45°, and weight 0.5 spans 45° in
    // all.
    ASSERT_TRUE(PlottedValue(fd, 1, 0, 0, p));
    EXPECT_NEAR(p.y, 45.0, 1e-12) << "phase in degrees";
    EXPECT_NEAR(p.upper - p.lower, 45.0, 1e-12);
    ASSERT_TRUE(PlottedValue(fd, 0, 1, 1, p));
    // Low-induction apparent resistivity ω·μ0·(ArraySize/2)²/(4·amplitude), traced for sounding 1
    // at ω = 2π·1000 with amplitude 2e-3.
    const double rho = 2 * Pi * 1000 * Mu0 * 50 * 50 / (4 * 2e-3);
    EXPECT_NEAR(p.y, rho, 1e-9 * rho);
    // A zero amplitude would mean a division by zero, so the point is reported as missing.
    fd.Soundings[0].Observed[0][0] = 0;
    EXPECT_FALSE(PlottedValue(fd, 0, 0, 0, p)) << "a zero amplitude has no resistivity";
}

// The moment follows the first sounding's survey type: type 4 squares the loop area, types 5 and 7
// use it once, type 6 multiplies the array size 100 by FixedLoopSideY 30, and a frequency-domain
// type or a line without soundings gives 0.
TEST(DataChartValues, LoopMomentByFirstSurveyType)
{
    LineState line = TimeLine();
    line.FixedLoopSideY = 30;
    const double area = Pi * 50 * 50;
    const std::pair<int, double> cases[] = {
        {4, area * area}, {5, area}, {6, 100.0 * 30}, {7, area}, {0, 0.0}};
    for (auto [type, m] : cases) {
        // Changing only sounding 0 is enough, because the first sounding decides.
        line.Soundings[0].SurveyType = *qelt::SurveyTypeFromNumber(type);
        EXPECT_DOUBLE_EQ(LoopMomentTerm(line), m) << type;
    }
    EXPECT_EQ(LoopMomentTerm(LineState{}), 0.0);
}

// DataPointStyle(line, quantity, curve, point) marks a masked datum with a diagonal cross and
// otherwise keeps the curve's own pointer; the point's sounding and channel are looked up in its
// value lists.
TEST(DataChartValues, PointStyleFollowsTheMaskOfTheShownComponent)
{
    LineState fd = FrequencyLine();
    LineSeries curve;
    curve.pointer.style = PointerShape::Circle;
    // Two error lists, then the sounding list, then the channel list, so that each point's extra
    // values read {error, error, sounding, channel}.
    curve.addValueList(CurveListError);
    curve.addValueList(CurveListError);
    curve.addValueList(CurveListSounding);
    curve.addValueList(CurveListChannel);
    curve.addXY(0, 1, {}, ColorDefault, {0, 0, 0, 1});
    curve.addXY(0, 1, {}, ColorDefault, {0, 0, 7, 1}); // sounding beyond the line
    curve.addXY(0, 1, {}, ColorDefault, {0, 0, 1, 9}); // channel beyond the mask
    EXPECT_EQ(DataPointStyle(fd, 0, curve, 0), PointerShape::Circle);
    // Point 0 is channel 1 of sounding 0, which is off only in the phase mask. Points naming a
    // sounding or channel outside the line keep the curve's own style.
    EXPECT_EQ(DataPointStyle(fd, 1, curve, 0), PointerShape::DiagCross) << "phase mask";
    EXPECT_EQ(DataPointStyle(fd, 1, curve, 1), PointerShape::Circle);
    EXPECT_EQ(DataPointStyle(fd, 1, curve, 2), PointerShape::Circle);

    // Time domain: component 0 decides also for apparent resistivities.
    LineState td = TimeLine();
    td.Soundings[0].Enabled[0][1] = false;
    // Switching gate 1 of sounding 0 off in component 0 alone is enough, because component 1's
    // mask was set all on.
    EXPECT_EQ(DataPointStyle(td, 1, curve, 0), PointerShape::DiagCross);
}

TEST(DataChartValues, AWeightOfZeroInTheFileLooksSwitchedOff)
{
    // Both runs leave out a datum of weight 0 as one switched off by hand: the chart draws it so,
    // where it drew an ordinary point with a long error bar.
    LineState line;
    // Two gates and two soundings read from text; the first sounding's weight line gives gate 1
    // weight 0, and the second gives both gates weight 1.
    ASSERT_TRUE(ReadDataText("5\n100\n0\n1e-4 1e-3\n0.01 0\n"
                             "pos 0\ndbdt 2.5 0.1\ndbdt_w 1 0\n"
                             "pos 20\ndbdt 2.4 0.1\ndbdt_w 1 1\n",
                             line));
    Chart chart;
    multigraph curves;
    curves.chart = &chart;
    curves.SetDefaults();
    // One curve per channel, so Series[1] is gate 1 with one point per sounding: point 0 holds the
    // weight-0 datum and point 1 the weight-1 datum.
    curves.Count = line.ChannelCount();
    curves.Rebuild();
    FillCurves(line, 0, curves);
    ASSERT_EQ(curves.Series.size(), 2u);
    LineSeries &late = *curves.Series[1];
    late.pointer.style = PointerShape::Circle;
    ASSERT_EQ(late.count(), 2);
    EXPECT_EQ(DataPointStyle(line, 0, late, 0), PointerShape::DiagCross) << "weight 0";
    EXPECT_EQ(DataPointStyle(line, 1, late, 0), PointerShape::DiagCross) << "its apparent resistivity too";
    EXPECT_EQ(DataPointStyle(line, 0, late, 1), PointerShape::Circle) << "weight 1";
    // The same as the point of weight 1 switched off by hand.
    line.Soundings[1].Enabled[0][1] = false;
    // A datum switched off by hand must get the same marker that the weight-0 datum got from the
    // file.
    EXPECT_EQ(DataPointStyle(line, 0, late, 1), DataPointStyle(line, 0, late, 0));
}

// Menu captions depend on the domain and on BFieldData; the curve and section texts give titles,
// log scales and the section's inversion per domain and quantity.
TEST(DataChartValues, MenuCaptionsAndTitles)
{
    LineState line = TimeLine();
    EXPECT_EQ(QuantityCaptions(line).first, "Voltage dB/dt");
    line.BFieldData = true;
    EXPECT_EQ(QuantityCaptions(line).first, "Magnetic field B(t)");
    EXPECT_EQ(QuantityCaptions(line).second, "Apparent resistivity");
    EXPECT_EQ(QuantityCaptions(FrequencyLine()).first, "Apparent resistivity");
    EXPECT_EQ(QuantityCaptions(FrequencyLine()).second, "Phase");

    const LineState td = TimeLine(), fd = FrequencyLine();
    EXPECT_TRUE(SectionTexts(td, 0).axisTitle.endsWith("t, s"));
    EXPECT_TRUE(SectionTexts(fd, 0).axisTitle.endsWith("f, Hz"));
    EXPECT_EQ(FitTitle(CurveTexts(td, 0).chartTitle),
              "Observed (points) and calculated (dashed) time domain voltage decay");

    // Phases use a linear scale both on the curves and in the section.
    EXPECT_FALSE(CurveTexts(fd, 1).logarithmic) << "phases on a linear axis";
    EXPECT_EQ(CurveTexts(fd, 1).chartTitle, "Observed phase of frequency domain data");
    EXPECT_EQ(SectionTexts(fd, 1).chartTitle, "Observed phase");
    EXPECT_FALSE(SectionTexts(fd, 1).logScale);
    EXPECT_TRUE(SectionTexts(td, 0).inverted);
    EXPECT_FALSE(SectionTexts(fd, 0).inverted);
}

// The value axis of the curves and the colour bar of the pseudo-section (which the printed page
// shows as they are) name the unit of every survey type's values: time-domain values per ampere
// and per m² of receiver area, but the coincident loop's, which are its own voltage (or the flux
// through it) per ampere; apparent resistivities and phases.
TEST(DataChartValues, TheValueAxisNamesTheUnitOfEverySurveyType)
{
    // Each case gives the expected endings of the quantity-0 and quantity-1 titles for one survey
    // type and B-field flag; types 0 to 3 are frequency-domain and share the low-induction
    // resistivity and the degree sign.
    const QString rhoA = QString::fromUtf8(", \u03a9\u00b7m"), lowInduction = "(low induction number)" + rhoA;
    const struct {
        int type;
        bool bField;
        QString values, second; // quantity 0 and 1
    } cases[] = {
        {0, false, lowInduction, QString::fromUtf8(", \u00b0")},
        {1, false, lowInduction, QString::fromUtf8(", \u00b0")},
        {2, false, lowInduction, QString::fromUtf8(", \u00b0")},
        {3, false, lowInduction, QString::fromUtf8(", \u00b0")},
        {4, false, QString::fromUtf8("d\u03a6/dt, \u00b5V/A"), rhoA},
        {4, true, QString::fromUtf8("\u03a6, \u00b5Wb/A"), rhoA},
        {5, false, QString::fromUtf8("dB/dt, \u00b5V/(A\u00b7m\u00b2)"), rhoA},
        {5, true, QString::fromUtf8("B, \u00b5T/A"), rhoA},
        {6, false, QString::fromUtf8("dB/dt, \u00b5V/(A\u00b7m\u00b2)"), rhoA},
        {6, true, QString::fromUtf8("B, \u00b5T/A"), rhoA},
        {7, false, QString::fromUtf8("dB/dt, \u00b5V/(A\u00b7m\u00b2)"), rhoA},
        {7, true, QString::fromUtf8("B, \u00b5T/A"), rhoA},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.bField ? " bfield" : ""));
        // Types 4 and up are time-domain, so the channel given is a gate time there and an angular
        // frequency otherwise, and the assert below checks that the synthetic line agrees.
        const bool timeDomain = c.type >= 4;
        LineState line = test::SyntheticLine{.Type = c.type,
                                             .ArraySize = 100,
                                             .Channels = {timeDomain ? 1e-4 : 2 * Pi * 100},
                                             .Positions = {0, 20},
                                             .Value = 1e-3}
                             .Make();
        line.BFieldData = c.bField;
        ASSERT_EQ(line.TimeDomain, timeDomain);
        const QString values = CurveTexts(line, 0).axisTitle, second = CurveTexts(line, 1).axisTitle;
        EXPECT_TRUE(values.endsWith(c.values)) << values.toStdString();
        EXPECT_TRUE(second.endsWith(c.second)) << second.toStdString();
        // The colour bar must read exactly as the value axis does, for both quantities.
        EXPECT_EQ(SectionTexts(line, 0).colorBarTitle, values);
        EXPECT_EQ(SectionTexts(line, 1).colorBarTitle, second);
    }
}

// The apparent resistivity's titles draw rho, its subscript a smaller, and the rest (the unit and
// the frequency domain's note) at the title's own size again: each piece's box is measured.
TEST(DataChartValues, TheApparentResistivityTitlesGoBackToFullSizeAfterTheSubscript)
{
    // DrawHtmlText records one box per text piece, three here: rho, the subscript "a", and the
    // unit text that follows it. Two title sizes show that the return to full size does not depend
    // on one size.
    const LineState td = TimeLine(), fd = FrequencyLine();
    const struct {
        const char *where;
        QString title, rest;
    } cases[] = {
        {"time-domain axis", CurveTexts(td, 1).axisTitle, QString::fromUtf8(", \u03a9\u00b7m")},
        {"time-domain colour bar", SectionTexts(td, 1).colorBarTitle, QString::fromUtf8(", \u03a9\u00b7m")},
        {"frequency-domain axis", CurveTexts(fd, 0).axisTitle,
         QString::fromUtf8(" (low induction number), \u03a9\u00b7m")},
        {"frequency-domain colour bar", SectionTexts(fd, 0).colorBarTitle,
         QString::fromUtf8(" (low induction number), \u03a9\u00b7m")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        for (const int size : {8, 12}) {
            QImage img(800, 100, QImage::Format_RGB32);
            QPainter painter(&img);
            TextBoxCanvas canvas(painter, img.rect());
            canvas.font.name = QStringLiteral("Arial");
            canvas.font.size = size;
            FontStyle full = canvas.font, sub = canvas.font;
            // The subscript is drawn two points below the title size, so its box height must match
            // that smaller font.
            sub.size = size - 2;
            DrawHtmlText(canvas, 0, 0, c.title, true);
            ASSERT_EQ(canvas.boxes.size(), 3u);
            const TextBox &a = canvas.boxes[1], &rest = canvas.boxes[2];
            EXPECT_EQ(a.text, "a");
            EXPECT_EQ(a.rect.height(), QFontMetrics(sub.toQFont()).height()) << "size " << size;
            EXPECT_EQ(rest.text, c.rest);
            const QFontMetrics fm(full.toQFont());
            EXPECT_EQ(rest.rect.height(), fm.height()) << "size " << size;
            EXPECT_EQ(rest.rect.width(), fm.horizontalAdvance(c.rest)) << "size " << size;
            EXPECT_GT(rest.rect.height(), a.rect.height()) << "size " << size;
            // Places: the subscript's baseline below rho's, the rest on rho's again.
            const TextBox &rho = canvas.boxes[0];
            // A baseline is the box top plus the ascent of the font that piece was drawn in; the
            // subscript must sit at least two pixels lower than rho.
            const int rhoBase = rho.rect.top() + fm.ascent();
            const int aBase = a.rect.top() + QFontMetrics(sub.toQFont()).ascent();
            EXPECT_EQ(rest.rect.top() + fm.ascent(), rhoBase) << "size " << size;
            EXPECT_GE(aBase - rhoBase, 2) << "size " << size;
        }
    }
}

// The legend names a channel by its gate time or frequency in the unit that keeps the number
// between 1 and 1000.
TEST(DataChartValues, ChannelCaptionsCarryTheirUnit)
{
    // Traced: 2.5e-4 becomes 250 µs, 1.6e-3 becomes 1.6 ms and 2.0 stays 2 s. Indices outside the
    // gates give an empty caption.
    LineState td;
    td.TimeDomain = true;
    td.TimeGates = {1e-5, 2.5e-4, 1e-3, 1.6e-3, 0.25, 2.0};
    const char *const times[] = {"10 \u00b5s", "250 \u00b5s", "1 ms", "1.6 ms", "250 ms", "2 s"};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(ChannelCaption(td, k), QString::fromUtf8(times[k])) << k;
    EXPECT_EQ(ChannelCaption(td, 6), QString()) << "a channel the line does not have";
    EXPECT_EQ(ChannelCaption(td, -1), QString());

    LineState fd;
    // Frequencies are stored as ω and divided by 2π for the caption, so 2π·56200 reads 56.2 kHz.
    fd.AngularFrequencies = {2 * Pi * 0.5, 2 * Pi * 110, 2 * Pi * 1000, 2 * Pi * 56200};
    const char *const frequencies[] = {"0.5 Hz", "110 Hz", "1 kHz", "56.2 kHz"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(ChannelCaption(fd, k), QString::fromUtf8(frequencies[k])) << k;
}

// One outcome names a gate one way in every note, the legend's: the data file's note on gates
// without a value and the run's notes on widened values once read "0.1 \u00b5s, 0.178 \u00b5s and
// 0.316 \u00b5s" in one and "1e-07 s, 1.778e-07 s, 3.162e-07 s" in the next.
TEST(DataChartValues, TheOutcomesNotesNameGatesAsTheLegendDoes)
{
    // Three early gates are recorded both as channels without any value and as widened gates,
    // fifteen times each. The expected lists are built from ChannelCaption, so the notes must
    // format gates the same way.
    LineState line;
    line.TimeDomain = true;
    line.TimeGates = {1e-7, 1.778e-7, 3.162e-7, 1e-3};
    DataReadEffects effects;
    WidenedGateList widened;
    std::string legend, soundings;
    for (int k = 0; k < 3; ++k) {
        const double t = line.TimeGates[std::size_t(k)];
        effects.EmptyChannels.push_back(t);
        for (int s = 0; s < 15; ++s)
            AddWidenedGate(widened, t, em1d::GateBoundCause::TransformTop);
        const std::string caption = ChannelCaption(line, k).toStdString();
        // Joins the captions as "a, b and c"; the second list adds a count of 15 soundings to each
        // gate.
        legend += (k == 0 ? "" : k == 2 ? " and " : ", ") + caption;
        soundings += (k == 0 ? "" : ", ") + caption + " (15 soundings)";
    }
    ASSERT_EQ(legend, "0.1 \u00b5s, 0.178 \u00b5s and 0.316 \u00b5s");
    const std::vector<std::string> read = MissingValueNotes(line, effects);
    ASSERT_EQ(read.size(), 1u);
    // rfind at position 0 returns 0 only when the note starts with the expected sentence.
    EXPECT_EQ(read[0].rfind("The gates at " + legend + " hold no value in any sounding", 0), 0u) << read[0];
    for (const std::string &note : {WidenedErrorText(widened), BeyondTheSectionText(widened)}) {
        EXPECT_NE(note.find(": at " + soundings + ": "), std::string::npos) << note;
        // No note may fall back to exponent notation for a gate.
        EXPECT_EQ(note.find("e-0"), std::string::npos) << note;
    }
}

// The settings line holds fourteen numbers; a fresh set writes the default line and keeps the same
// text in DefaultSettingsText.
TEST_F(CurveSetOnChart, SettingsLineDefaultsRoundTripAndShortLines)
{
    EXPECT_EQ(set.SettingsToText(), "255 65280 32768 16711680 0 0 1 0 0 0 16777215 0 0 4");
    EXPECT_EQ(set.DefaultSettingsText, set.SettingsToText());

    multigraph other;
    // A full line read back writes out exactly the same text.
    other.TextToSettings("1 2 3 4 5 1 0 1 6 7 8 2 1 9");
    EXPECT_EQ(other.SettingsToText(), "1 2 3 4 5 1 0 1 6 7 8 2 1 9");

    // Eleven numbers: ignored. Twelve: not continuous, four steps.
    other.TextToSettings("9 9 9 9 9 0 0 0 9 9 9");
    EXPECT_EQ(other.SettingsToText(), "1 2 3 4 5 1 0 1 6 7 8 2 1 9");
    // Besides the defaulted step fields, ColorMode reads 1 after this line.
    other.TextToSettings("1 2 3 4 5 1 0 1 6 7 8 1");
    EXPECT_FALSE(other.Continuous);
    EXPECT_EQ(other.StepCount, 4);
    EXPECT_EQ(other.ColorMode, 1);
}

// Ten curves in four steps split 3, 2, 2, 3 over the four palette colours; each curve's line and
// pointer pens take its colour, while the pointer fill stays white.
TEST_F(CurveSetOnChart, StepsContinuousConstantAndRandomColours)
{
    const std::int32_t red = 255, lime = 65280, green = 32768, blue = 16711680;
    build(10);
    const arofintM stepped = {red, red, red, lime, lime, green, green, blue, blue, blue};
    EXPECT_EQ(set.Colors, stepped);
    EXPECT_EQ(set.Series[3]->LinePen.color, lime);
    EXPECT_EQ(set.Series[3]->pointer.pen.color, lime);
    EXPECT_EQ(set.Series[3]->pointer.brush.color, ColorWhite) << "uniform pointer fill";

    set.Continuous = true;
    set.Rebuild();
    // Continuous colouring interpolates over n − 1 intervals, 9 for ten curves.
    EXPECT_EQ(set.Colors, InterpolateColorTable(9, {red, lime, green, blue}));

    // One curve, or fewer than two steps: the first colour.
    set.Continuous = false;
    set.StepCount = 1;
    set.Rebuild();
    EXPECT_EQ(set.Colors, arofintM(10, red));
    build(1);
    set.StepCount = 4;
    set.Rebuild();
    EXPECT_EQ(set.Colors, arofintM{red});

    build(5);
    // In constant mode every colour is ConstantColor, but with UniformLineColor the line pens take
    // LineColor while the pointer pens keep the constant colour.
    set.ColorMode = multigraph::Constant;
    set.ConstantColor = 123;
    set.UniformLineColor = true;
    set.LineColor = 77;
    set.Rebuild();
    EXPECT_EQ(set.Colors, arofintM(5, 123));
    EXPECT_EQ(set.Series[2]->LinePen.color, 77);
    EXPECT_EQ(set.Series[2]->pointer.pen.color, 123);

    // Random mode takes the fixed random table in order, masked to its low 24 bits.
    set.ColorMode = multigraph::Random;
    set.Rebuild();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(set.Colors[std::size_t(k)], MultigraphRandomColors()[std::size_t(k)] & 0xFFFFFF);
}

// Shrinking from twelve curves to eight keeps the first eight curve objects, renumbers their
// titles from 1 and restyles them from the set, so curve 2's own width 3 goes back to 1. A removed
// curve is no longer found in the set.
TEST_F(CurveSetOnChart, ShrinkingFreesTheLastCurvesAndKeepsTheOthers)
{
    build(12);
    EXPECT_EQ(chart.series().size(), 12u);
    const std::vector<LineSeries *> before = set.Series;
    set.Series[2]->LinePen.width = 3; // a style of its own, replaced by the set's style
    build(8);
    ASSERT_EQ(chart.series().size(), 8u);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(set.Series[std::size_t(k)], before[std::size_t(k)]);
        EXPECT_EQ(set.Series[std::size_t(k)]->title, QString::number(k + 1));
        EXPECT_TRUE(set.Series[std::size_t(k)]->pointer.visible);
        EXPECT_EQ(set.Series[std::size_t(k)]->pointer.style, PointerShape::Circle);
    }
    EXPECT_EQ(set.Series[2]->LinePen.width, 1);
    EXPECT_EQ(set.IndexOf(before[9]), -1);
    build(0);
    EXPECT_TRUE(chart.series().empty());
}

// One curve per channel, with one point per sounding that has a datum, placed at the sounding's
// position: gate 1 skips sounding 1, so its points come from soundings 0 and 2, at x = 0 and x =
// 40.
TEST_F(CurveSetOnChart, CurvesTakeChannelsOutsideAndSkipMissingData)
{
    const LineState line = TimeLine();
    build(2);
    FillCurves(line, 0, set);
    ASSERT_EQ(set.Series[0]->count(), 3);
    ASSERT_EQ(set.Series[1]->count(), 2);
    const LineSeries &c1 = *set.Series[1];
    EXPECT_EQ(c1.xValue(1), 40.0);
    EXPECT_EQ(c1.valueList(CurveListSounding)->values, (std::vector<double>{0, 2}));
    EXPECT_EQ(c1.valueList(CurveListChannel)->values, (std::vector<double>{1, 1}));
    // Weight 0.5 at gate 1 puts the upper error 10^0.75 above the value.
    EXPECT_NEAR(c1.ErrorValuesUpper->values[0] / c1.yValue(0), std::pow(10.0, 0.75), 1e-9);

    // A channel without data is left out of the legend; refilling replaces the points.
    LineState gap = line;
    for (rxtx &r : gap.Soundings)
        r.Observed[0][1] = NoValue;
    // After the refill gate 0 still counts three points, not six.
    FillCurves(gap, 0, set);
    EXPECT_EQ(set.Series[0]->count(), 3);
    EXPECT_EQ(set.Series[1]->count(), 0);
    EXPECT_FALSE(set.Series[1]->showInLegend);
    EXPECT_TRUE(set.Series[0]->showInLegend);
}

// FillSectionVertices returns the number of vertices written, starting at index 1, so VertexCount
// is one larger; missing data are skipped, five of six pairs here.
TEST(DataChartSection, VerticesWithBorderFlagsAtEverySounding)
{
    PseudoSectionModel section;
    const LineState td = TimeLine();
    EXPECT_EQ(FillSectionVertices(td, 0, section), 5);
    ASSERT_EQ(section.VertexCount, 6);
    // Soundings outside, gates inside: (0, g0) (0, g1) (20, g0) (40, g0) (40, g1).
    const double x[5] = {0, 0, 20, 40, 40}, z[5] = {1e-4, 1e-3, 1e-4, 1e-4, 1e-3};
    // Only the last vertex, at position 40 on gate 1, is not flagged as a border.
    const bool border[5] = {true, true, true, true, false};
    for (int i = 0; i < 5; ++i) {
        const dVertex3d &v = section.Vertices[std::size_t(i) + 1];
        EXPECT_EQ(v.DataX, x[i]) << i;
        EXPECT_EQ(v.DataZ, z[i]) << i;
        EXPECT_EQ(v.Border, border[i]) << i;
    }
    EXPECT_NEAR(section.Vertices[1].Value, 2.5, 1e-12);

    // Frequencies in Hz; a second fill starts again from one.
    const LineState fd = FrequencyLine();
    // The frequency line has all four data, so four vertices; the stored 2π·1000 becomes a depth
    // of 1000, and vertex 1 holds sounding 0's 45° phase.
    EXPECT_EQ(FillSectionVertices(fd, 1, section), 4);
    EXPECT_EQ(section.VertexCount, 5);
    EXPECT_NEAR(section.Vertices[2].DataZ, 1000.0, 1e-9);
    EXPECT_NEAR(section.Vertices[1].Value, 45.0, 1e-12);

    // An empty line writes no vertex and resets the count to 1.
    EXPECT_EQ(FillSectionVertices(LineState{}, 0, section), 0);
    EXPECT_EQ(section.VertexCount, 1);
}

// Two sets of four curves on one chart are twins: the same index in both names one channel. Curve
// 0 is switched off in both before the mouse is made, so that release must restore that state
// rather than turn everything on.
TEST(DataChartMouse, HoldReleaseAndSwitchWithTwins)
{
    Chart chart;
    LineState line = TimeLine();
    int quantity = 0;
    multigraph obs, calc;
    for (multigraph *m : {&obs, &calc}) {
        m->chart = &chart;
        m->SetDefaults();
        m->Count = 4;
        m->Rebuild();
    }
    // Four gates with data at every sounding, so each curve has a point per sounding and point
    // index 2 is sounding 2.
    line.TimeGates = {1e-4, 1e-3, 1e-2, 1e-1};
    line.RelinkActiveChannels();
    for (rxtx &r : line.Soundings) {
        r.Observed[0] = {1e-6, 1e-7, 1e-8, 1e-9};
        r.Enabled[0] = {true, true, true, true};
    }
    FillCurves(line, quantity, obs);
    obs.Series[0]->active = false;
    calc.Series[0]->active = false;

    CurveMouse mouse(line, obs, calc, quantity);
    // Holding the calculated twin of curve 3 holds the pair.
    mouse.Click(calc.Series[2], 0, Qt::LeftButton);
    // Frozen left-axis limits and legend position 2 come with the hold; every other pair goes
    // inactive.
    EXPECT_TRUE(mouse.SingleCurveHeld);
    EXPECT_TRUE(chart.leftAxis().scale.FreezeLimits);
    EXPECT_EQ(mouse.LegendPosition, 2);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(obs.Series[k]->active, k == 2);
        EXPECT_EQ(calc.Series[k]->active, k == 2);
    }
    mouse.Release(Qt::LeftButton);
    // Releasing unfreezes the axis and brings back the earlier activity, with curve 0 still off.
    EXPECT_FALSE(chart.leftAxis().scale.FreezeLimits);
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(obs.Series[k]->active, k != 0);
        EXPECT_EQ(calc.Series[k]->active, k != 0);
    }

    // Right click switches the datum behind the point, twice back to on.
    EXPECT_TRUE(mouse.Click(obs.Series[1], 2, Qt::RightButton));
    EXPECT_FALSE(line.Soundings[2].Enabled[0][1]);
    // The calculated twin's point maps to the same observed datum, so the first click switches it
    // off and this one back on; right clicks never hold a curve.
    EXPECT_TRUE(mouse.Click(calc.Series[1], 2, Qt::RightButton));
    EXPECT_TRUE(line.Soundings[2].Enabled[0][1]);
    EXPECT_FALSE(mouse.SingleCurveHeld);
    // A point index the observed curve does not have switches nothing.
    EXPECT_FALSE(mouse.Click(calc.Series[1], 50, Qt::RightButton));

    // Sets of different sizes are no twins: a calculated curve is not a target.
    calc.Count = 3;
    // Rebuilding calc with three curves is what breaks the pairing; the datum switched back on
    // stays on.
    calc.Rebuild();
    EXPECT_FALSE(mouse.twins());
    EXPECT_FALSE(mouse.Click(calc.Series[1], 2, Qt::RightButton));
    EXPECT_TRUE(line.Soundings[2].Enabled[0][1]);
}

TEST(DataChartMouse, WheelSlidesAWindowOfChannels)
{
    // Builds a visibility list of n channels with first through last shown. SlideVisibility moves
    // that block one place forward or back, and leaves it where it is once it touches the last or
    // first channel.
    auto window = [](int first, int last, int n) {
        std::vector<bool> v(std::size_t(n), false);
        for (int k = first; k <= last; ++k)
            v[std::size_t(k)] = true;
        return v;
    };
    EXPECT_EQ(SlideVisibility(window(0, 2, 10), true), window(1, 3, 10));
    EXPECT_EQ(SlideVisibility(window(7, 9, 10), true), window(7, 9, 10)) << "the last is shown";
    EXPECT_EQ(SlideVisibility(window(1, 3, 10), false), window(0, 2, 10));
    EXPECT_EQ(SlideVisibility(window(0, 2, 10), false), window(0, 2, 10)) << "the first is shown";
    EXPECT_TRUE(SlideVisibility({}, true).empty());

    Chart chart;
    LineState line = TimeLine();
    int quantity = 0;
    multigraph obs, calc;
    obs.chart = calc.chart = &chart;
    obs.SetDefaults();
    obs.Count = 3;
    obs.Rebuild();
    // A point series linked to curve 1 must become active when the wheel makes curve 1 active.
    PointSeries linked;
    obs.Series[1]->LinkedSeries = &linked;
    obs.Series[1]->active = obs.Series[2]->active = false;
    CurveMouse mouse(line, obs, calc, quantity);
    // Only curve 0 is active, so a forward turn over three items shows curve 1 and its linked
    // series, and moves the legend position to 1.
    mouse.Wheel(true, 3);
    EXPECT_TRUE(linked.active) << "a linked series follows its curve";
    EXPECT_EQ(mouse.LegendPosition, 1);
    mouse.Wheel(true, 1);
    EXPECT_EQ(mouse.LegendPosition, 1) << "no move with fewer than two items";
    // Two backward turns reach curve 0 and then stay there, at the first position.
    mouse.Wheel(false, 3);
    mouse.Wheel(false, 3);
    EXPECT_EQ(mouse.LegendPosition, 0);
}
