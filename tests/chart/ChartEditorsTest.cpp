// The pen, series and title editors ask for colours and run through the prompts they are given.
#include "chart/AxisEditor.h"
#include "chart/Chart.h"
#include "chart/ChartDialogs.h"
#include "chart/ChartView.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include "common/FakePrompts.h"

using namespace qelt;

namespace
{

// Clicks the dialog's colour button.
void ClickColor(QDialog &d)
{
    // The button is found by its exact caption, ampersand included, and the first match is
    // clicked; returning the void result of click ends the search.
    for (QPushButton *b : d.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("&Color..."))
            return b->click();
    // Reached only when nothing matched, so a dialog without the button fails the test instead of
    // quietly skipping the colour prompt.
    ADD_FAILURE() << "no colour button in " << d.windowTitle().toStdString();
}

} // namespace

TEST(PenEditor, ColourAndOkDecideWhatThePenKeeps)
{
    struct Case {
        std::optional<QColor> answer;
        int result;
        std::int32_t color;
        int width;
    } cases[] = {
        {QColor(255, 0, 0), QDialog::Accepted, 0x0000FF, 4}, // red, in the low byte
        {std::nullopt, QDialog::Accepted, 0x00FF00, 4},      // colour cancelled: the rest is kept
        {QColor(0, 0, 255), QDialog::Rejected, 0x00FF00, 2}, // dialog cancelled: nothing changes
    };
    // Each case starts from green 0x00FF00 and width 2; the dialog handler sets the spin box to 4
    // and clicks Color before closing with the case's result.
    for (const Case &c : cases) {
        PenStyle pen;
        pen.color = 0x00FF00;
        pen.width = 2;
        FakePrompts ask;
        ask.colors = {c.answer};
        ask.onDialog = [&](QDialog &d) {
            d.findChild<QSpinBox *>()->setValue(4);
            ClickColor(d);
            return c.result;
        };
        // EditPen returns true only for an accepted dialog.
        EXPECT_EQ(EditPen(ask, nullptr, pen, QStringLiteral("Border")), c.result == QDialog::Accepted);
        EXPECT_EQ(pen.color, c.color);
        EXPECT_EQ(pen.width, c.width);
        // The dialog and then its colour prompt are recorded in every case, whatever the answers.
        ASSERT_EQ(ask.asked.size(), 2u);
        EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Border"));
        EXPECT_EQ(ask.asked[1].kind, FakePrompts::Kind::Color);
        EXPECT_EQ(ask.asked[1].text, QStringLiteral("#00ff00")) << "starts from the pen's colour";
    }
}

TEST(SeriesEditor, ColoursAndBorderAskThroughThePrompts)
{
    Chart chart;
    LineSeries *series = chart.addSeries(std::make_unique<LineSeries>());
    // 0x000080 has 0x80 in the low byte, which is red, so the first colour prompt starts from
    // #800000.
    series->SeriesColor = 0x000080;
    series->pointer.brush.color = 0x808080;
    FakePrompts ask;
    // The three answers are used in the order BColor, BPointColor, then the border dialog's Color;
    // nullopt is a cancelled colour prompt.
    ask.colors = {QColor(0, 255, 0), std::nullopt, QColor(0, 0, 255)};
    ask.onDialog = [](QDialog &d) {
        if (auto *form = qobject_cast<SeriesEditorForm *>(&d)) {
            form->BColor->click();      // green
            form->BPointColor->click(); // cancelled
            form->BLinePen->click();    // the border dialog, cancelled after its colour
            return int(QDialog::Rejected);
        }
        // Any other dialog, here the border pen editor, clicks its colour button and is then
        // rejected.
        ClickColor(d);
        return int(QDialog::Rejected);
    };
    const PenStyle border = series->LinePen;
    EditSingleSeries(ask, nullptr, *series);
    EXPECT_EQ(series->SeriesColor, 0x00FF00);
    EXPECT_EQ(series->pointer.brush.color, 0x808080);
    EXPECT_EQ(series->LinePen.color, border.color) << "a cancelled pen dialog keeps the border";

    // Dialogs are listed by caption and colour prompts by their starting colour, giving the order
    // of everything asked: the editor, each colour in button order, the Border dialog, then its
    // colour.
    QStringList order;
    for (const FakePrompts::Asked &a : ask.asked)
        order << (a.kind == FakePrompts::Kind::Color ? QStringLiteral("colour ") + a.text : a.caption);
    EXPECT_EQ(order, QStringList({"Graphic editor", "colour #800000", "colour #808080", "Border",
                                  QStringLiteral("colour ") + colorFromInt(border.color).name()}));
}

TEST(TitleEditor, ColourThroughThePrompts)
{
    ChartTitle title;
    title.font.color = 0x0000FF;
    FakePrompts ask;
    ask.colors = {QColor(0, 0, 128)};
    ask.onDialog = [](QDialog &d) {
        ClickColor(d);
        return int(QDialog::Rejected); // "Close"
    };
    EditChartTitle(ask, nullptr, title);
    // The prompt started from #ff0000 for 0x0000FF; the answer QColor(0, 0, 128) is stored as
    // 0x800000 and kept although the dialog closes rejected.
    EXPECT_EQ(title.font.color, 0x800000);
    ASSERT_EQ(ask.asked.size(), 2u);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Title"));
    EXPECT_EQ(ask.asked[1].text, QStringLiteral("#ff0000"));
}

TEST(AxisEditor, PenButtonsAskThroughTheFormsPrompts)
{
    Chart chart;
    AxisEditorForm form(chart.leftAxis());
    FakePrompts ask;
    form.SetPrompts(ask);
    ask.colors = {QColor(255, 0, 0)};
    ask.onDialog = [](QDialog &d) {
        ClickColor(d);
        return int(QDialog::Accepted);
    };
    // The grid button runs the pen editor through the prompts set on the form; the accepted red is
    // stored as 0x0000FF in gridPen.
    form.BGrid->click();
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Dialog), 1);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Grid"));
    EXPECT_EQ(chart.leftAxis().gridPen.color, 0x0000FF);
}

TEST(ChartView, TitleEditorRunsThroughTheViewsPrompts)
{
    ChartView view;
    FakePrompts ask;
    // The prompts are set on the view, and the title editor opened by Shift+right on the title
    // must use them; the view is shown and grabbed first so that title.rect has a laid-out
    // position.
    view.SetPrompts(ask);
    view.chart().title.text = QStringLiteral("Line 7");
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.grab(); // lays the title out
    ask.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    QTest::mouseClick(&view, Qt::RightButton, Qt::ShiftModifier, view.chart().title.rect.center());
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Dialog), 1);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Title"));
}
