// The colour button asks through its prompts and keeps its colour when the question is cancelled.
#include "platform/ColorButton.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "common/FakePrompts.h"

using namespace qelt;

TEST(ColorButton, AnswerSetsTheColourAndCancelKeepsIt)
{
    ColorButton button;
    FakePrompts ask;
    button.SetPrompts(ask);
    // Colours are held as 0xBBGGRR, so 0x0000FF is red, which the first prompt is given as
    // "#ff0000".
    button.SetColor(0x0000FF); // red
    QSignalSpy changed(&button, &ColorButton::colorChanged);
    // Two queued answers: a colour for the first click, then nullopt, which stands for a cancelled
    // question.
    ask.colors = {QColor(0, 128, 255), std::nullopt};

    QTest::mouseClick(&button, Qt::LeftButton);
    // QColor(0, 128, 255) becomes 0xFF8000: blue 255 in the high byte, green 128, red 0.
    EXPECT_EQ(button.Color(), 0xFF8000) << "blue in the high byte";
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 0xFF8000);
    // The cancelled second question leaves the colour alone and emits no second signal.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(button.Color(), 0xFF8000);
    EXPECT_EQ(changed.count(), 1);

    ASSERT_EQ(ask.Count(FakePrompts::Kind::Color), 2);
    EXPECT_EQ(ask.asked[0].text, QStringLiteral("#ff0000")) << "starts from the colour shown";
    EXPECT_EQ(ask.asked[1].text, QStringLiteral("#0080ff"));
    EXPECT_TRUE(ask.asked[0].caption.isEmpty());
}

TEST(ColorButton, ExtraChoiceNeedsNoQuestionAndOtherAsks)
{
    ColorButton button;
    FakePrompts ask;
    button.SetPrompts(ask);
    // Adding an extra choice gives the button a menu, with the extra choice first and "Other..."
    // second.
    button.AddExtraChoice(QStringLiteral("Inverted"), 0xFFFFFF);
    ASSERT_NE(button.menu(), nullptr);
    const QList<QAction *> items = button.menu()->actions();
    ASSERT_EQ(items.size(), 2);
    items[0]->trigger();
    EXPECT_EQ(button.Color(), 0xFFFFFF);
    EXPECT_EQ(button.ExtraChoiceShown(), QStringLiteral("Inverted"));
    EXPECT_TRUE(ask.asked.empty());

    ask.colors = {QColor(0, 255, 0)};
    EXPECT_EQ(items[1]->text(), QStringLiteral("Other..."));
    // "Other..." asks once and clears the shown extra choice.
    items[1]->trigger();
    EXPECT_EQ(button.Color(), 0x00FF00);
    EXPECT_TRUE(button.ExtraChoiceShown().isEmpty());
    EXPECT_EQ(ask.Count(FakePrompts::Kind::Color), 1);
}
