/*
 * Drives the axis and series editor forms against a chart whose left axis is fixed at -50..2000,
 * checking that edits in the widgets reach the axis scale or series fields and that controls are
 * shown, hidden or enabled according to the axis state. Each test builds its own Fixture, so no
 * two tests share an axis. The limit test gives the form a FakePrompts, which answers input
 * dialogs from a queue of texts and records each question asked. One test saves a picture of the
 * form.
 */
#include "chart/AxisEditor.h"
#include "chart/Chart.h"
#include "chart/ChartDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "common/FakePrompts.h"
#include "common/TestFigures.h"
#include <numbers>

using namespace qelt;

namespace
{

// One line series from (0,-50) to (10,2000), with every automatic limit of the left axis off and
// its limits set to exactly those data ends; the tests below depend on the maximum 2000.
struct Fixture {
    Chart chart;
    LineSeries *series;
    Fixture()
    {
        series = chart.addSeries(std::make_unique<LineSeries>());
        series->addXY(0, -50);
        series->addXY(10, 2000);
        chart.leftAxis().scale.Automatic = false;
        chart.leftAxis().scale.AutomaticMinimum = chart.leftAxis().scale.AutomaticMaximum = false;
        chart.leftAxis().scale.Minimum = -50;
        chart.leftAxis().scale.Maximum = 2000;
    }
};

} // namespace

TEST(AxisEditor, MinimalDecadeAcceptsOnlyInsideTheLimits)
{
    Fixture f;
    AxisEditorForm form(f.chart.leftAxis());
    // The cases run in order on one form, so stored is what the axis holds after each: 0,5 is read
    // with a decimal comma, 1999 is stored, then 0, -1 and 2000 still count as usable text but
    // leave 1999 in place, and only abc is refused.
    struct Case {
        const char *text;
        bool usable;
        double stored;
    } cases[] = {{"0,5", true, 0.5}, {"1999", true, 1999}, {"0", true, 1999},
                 {"-1", true, 1999}, {"2000", true, 1999}, {"abc", false, 1999}};
    for (const Case &c : cases) {
        form.EMinDecade->setText(QString::fromLatin1(c.text));
        // The return value says only whether the text is usable; whether it was stored shows in
        // MinDecade.
        EXPECT_EQ(form.EMinDecadeChange(), c.usable) << c.text;
        EXPECT_DOUBLE_EQ(f.chart.leftAxis().scale.MinDecade, c.stored) << c.text;
    }
}

TEST(AxisEditor, LogarithmicLinLogGroupAndBaseE)
{
    Fixture f;
    Axis &a = f.chart.leftAxis();
    AxisEditorForm form(a);
    EXPECT_TRUE(form.LinLogGroup->isHidden());
    // The decades-to-zero spin box is bounded to 1..15.
    EXPECT_EQ(form.EDecadesToZero->minimum(), 1);
    EXPECT_EQ(form.EDecadesToZero->maximum(), 15);
    EXPECT_EQ(form.EDecadesToZero->value(), 3); // the axis' value
    form.CBLogarithmic->click();
    EXPECT_TRUE(a.logarithmic());
    EXPECT_FALSE(form.LinLogGroup->isHidden());

    // Base e is stored rounded to 15 significant digits, so it is not equal to std::numbers::e;
    // the LogE button then reads as unchecked and disabled.
    form.LogE->click();
    EXPECT_DOUBLE_EQ(a.scale.LogarithmicBase, 2.71828182845905);
    EXPECT_NE(a.scale.LogarithmicBase, std::numbers::e);
    EXPECT_FALSE(form.LogE->isChecked());
    EXPECT_FALSE(form.LogE->isEnabled());
    // Zero, one and non-numbers are ignored by the base field, yet a negative base such as -2 is
    // stored as typed; AxisScaleTest shows that such a base still rounds with 10.
    for (const char *ignored : {"0", "1", "x"}) {
        form.ELogBase->setText(QString::fromLatin1(ignored));
        EXPECT_DOUBLE_EQ(a.scale.LogarithmicBase, 2.71828182845905) << ignored;
    }
    form.ELogBase->setText(QStringLiteral("-2"));
    EXPECT_DOUBLE_EQ(a.scale.LogarithmicBase, -2);

    // "Min dec" swaps which of the two LinLog controls is enabled.
    form.CBMinDecade->click();
    EXPECT_TRUE(a.scale.UseMinDecade);
    EXPECT_TRUE(form.EMinDecade->isEnabled());
    EXPECT_FALSE(form.EDecadesToZero->isEnabled());
    // A second click turns Min dec off again, which enables the spin box, so setValue(7) reaches
    // DecadesToZero.
    form.CBMinDecade->click();
    form.EDecadesToZero->setValue(7);
    EXPECT_EQ(a.scale.DecadesToZero, 7);
    form.CBRoundedLimits->click();
    EXPECT_TRUE(a.scale.RoundedLimits);
    // The figure is taken after all the edits above: a logarithmic axis with base -2, Min dec off,
    // 7 decades to zero and rounded limits.
    form.resize(520, 360);
    SaveTestFigure(form.grab(), QStringLiteral("axis-editor.png"));
    // The base is -2, which rounds with 10, so the maximum 2000 goes up to the next power of ten,
    // 10^4 = 10000.
    EXPECT_DOUBLE_EQ(a.scale.Maximum, 10000); // rounded to a decade
}

TEST(AxisEditor, LimitsAreDisplayValues)
{
    Fixture f;
    Axis &a = f.chart.leftAxis();
    a.scale.DisplayScale = -1;
    a.scale.Maximum = 300;
    a.scale.Minimum = 0;
    AxisEditorForm form(a);
    // Limits are shown multiplied by DisplayScale: the stored 300 appears as -300.
    EXPECT_EQ(form.LMax->text(), QStringLiteral("-300"));
    FakePrompts ask;
    form.SetPrompts(ask);
    ask.texts = {"5", "-250"}; // 5 would put the maximum (-5) below the minimum: asked again
    form.EditAxisLimit(true);
    ASSERT_EQ(ask.asked.size(), 2u);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Axis Maximum and Minimum"));
    EXPECT_EQ(ask.asked[0].text, QStringLiteral("Maximum LeftAxis"));
    EXPECT_EQ(ask.asked[0].items, QStringList{"-300"});
    // The second question starts from the refused text 5 rather than from the shown value.
    EXPECT_EQ(ask.asked[1].items, QStringList{"5"});
    // The entered -250 is taken back through the display scale of -1 and stored as 250; editing a
    // limit also turns its automatic flag and checkbox off.
    EXPECT_DOUBLE_EQ(a.scale.Maximum, 250);
    EXPECT_FALSE(a.scale.AutomaticMaximum);
    EXPECT_FALSE(form.CBAutoMax->isChecked());

    // Text that is no number keeps the shown value; a cancelled dialog changes nothing.
    ask.texts = {"abc"};
    // The prompt names the limit and the axis it belongs to.
    form.EditAxisLimit(false);
    EXPECT_EQ(ask.asked.back().text, QStringLiteral("Minimum LeftAxis"));
    // The text abc keeps the shown value 0, yet the minimum still becomes manual.
    EXPECT_DOUBLE_EQ(a.scale.Minimum, 0);
    EXPECT_FALSE(a.scale.AutomaticMinimum);
    // The queue of texts is now empty, and that answer is the cancelled dialog: a fourth question
    // is recorded and the minimum stays 0.
    form.EditAxisLimit(false);
    EXPECT_EQ(ask.asked.size(), 4u);
    EXPECT_DOUBLE_EQ(a.scale.Minimum, 0);
}

TEST(AxisEditor, SingleAxisDialogSetUp)
{
    Fixture f;
    f.chart.AxisBehind = false;
    f.chart.bottomAxis().DrawRuler = true;
    AxisEditorForm form(f.chart.bottomAxis());
    // prepareSingleAxis titles the form after the axis and hides the fields that do not apply; for
    // the bottom axis ELogBase and EMinOff are hidden and the title angle is shown.
    form.prepareSingleAxis();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Bottom axis edit"));
    EXPECT_FALSE(form.CBAxisBehind->isChecked());
    EXPECT_TRUE(form.CBDrawRuler->isChecked());
    EXPECT_FALSE(form.CBDrawRuler->isHidden());
    EXPECT_TRUE(form.ELogBase->isHidden());
    EXPECT_TRUE(form.EMinOff->isHidden());
    EXPECT_FALSE(form.ETitleAngle->isHidden());
    form.CBAxisBehind->click();
    EXPECT_TRUE(f.chart.AxisBehind);

    // An HTML title hides the angle field; the title is stored as typed, tags included, and a
    // preview pixmap is drawn.
    f.chart.leftAxis().HtmlTitle = true;
    AxisEditorForm html(f.chart.leftAxis());
    html.prepareSingleAxis();
    EXPECT_TRUE(html.ETitleAngle->isHidden());
    html.ETitle->setText(QStringLiteral("<B>Depth</B>, m"));
    EXPECT_EQ(f.chart.leftAxis().title, QStringLiteral("<B>Depth</B>, m"));
    EXPECT_FALSE(html.TitlePreview->pixmap().isNull());

    Chart other;
    EditChartAxis(nullptr, other, f.chart.leftAxis()); // not its axis: nothing opens
}

// The first form lives in its own block, so it is gone before the series gets its ErrorValues list
// and a second form is built on it.
TEST(SeriesEditor, ErrorGatesBoxOnlyWithErrorValues)
{
    Fixture f;
    {
        SeriesEditorForm form(*f.series);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Graphic editor"));
        EXPECT_TRUE(form.CBErrorGates->isHidden());
    }
    f.series->ErrorValues = f.series->addValueList(QStringLiteral("StdError"));
    SeriesEditorForm form(*f.series);
    EXPECT_FALSE(form.CBErrorGates->isHidden());
    form.CBErrorGates->click();
    EXPECT_TRUE(f.series->ErrorGates);
    // The combo box index is the PointerShape value, so the index of Star selects Star.
    form.CBPointStyle->setCurrentIndex(int(PointerShape::Star));
    EXPECT_EQ(f.series->pointer.style, PointerShape::Star);
}
