// "Body parameters": the colour and the pen of a body's shape are asked through the prompts.
#include "geology/BodyParametersDialog.h"
#include "geology/PolygonChart.h"

#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "common/FakePrompts.h"

using namespace geology;
using qelt::FakePrompts;

TEST(BodyParameters, ColourAndPenAskThroughThePrompts)
{
    PolygonChart c;
    // The model box spans 0 to 100 by 0 to 50, and the square added below lies inside it.
    c.InitModelBox({}, false, 0, 100, 0, 50);
    ASSERT_TRUE(AddPolygon({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, c.model.Polygons, c.model.Nodes));
    c.RebuildShapes();
    const int shape = c.ShapeOfPart(1, 0);
    ASSERT_GE(shape, 0);
    auto &s = c.Shapes->shapes[std::size_t(shape)];
    // The colour is stored as 0x0000FF, yet the prompt below sees "#ff0000": the stored integer
    // keeps red in its low byte.
    s.color = s.brush.color = 0x0000FF;

    FakePrompts ask;
    BodyParametersDialog d(c, ask, shape, 1, 0);
    // The answers are used in turn: green, then a cancel, and the blue one is left for the pen
    // dialog's Color button.
    ask.colors = {QColor(0, 255, 0), std::nullopt, QColor(0, 0, 255)};
    d.ColorClick();
    EXPECT_EQ(s.color, 0x00FF00);
    EXPECT_EQ(s.brush.color, 0x00FF00);
    d.ColorClick(); // cancelled
    EXPECT_EQ(s.color, 0x00FF00);
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Color), 2);
    EXPECT_EQ(ask.asked[0].text, QStringLiteral("#ff0000"));
    EXPECT_EQ(ask.asked[1].text, QStringLiteral("#00ff00"));

    // The pen dialog is answered by setting its width to 3, clicking Color, which takes the queued
    // blue stored as 0xFF0000, and accepting.
    ask.onDialog = [](QDialog &pen) {
        EXPECT_EQ(pen.windowTitle(), QStringLiteral("Pen"));
        pen.findChild<QSpinBox *>()->setValue(3);
        for (QPushButton *b : pen.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Color..."))
                b->click();
        return int(QDialog::Accepted);
    };
    d.PenClick();
    EXPECT_EQ(s.pen.width, 3);
    EXPECT_EQ(s.pen.color, 0xFF0000);
    EXPECT_EQ(ask.Count(FakePrompts::Kind::Dialog), 1);
}
