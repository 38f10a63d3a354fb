// "Graphics setup" on a curve set: live recolouring by mode, steps and the defaults.
#include "app/ColorComboBox.h"
#include "app/CurveSet.h"
#include "app/GraphicsSetupDialog.h"
#include "chart/Chart.h"
#include "chart/ChartDialogs.h"
#include "chart/StyleText.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "common/FakePrompts.h"

using namespace qelt;

namespace
{

// Nine default curves with a loaded, shown dialog; edits to its controls are read straight off the
// set or its curves, with no separate apply step.
struct GraphicsSetup : ::testing::Test {
    Chart chart;
    multigraph set;
    std::unique_ptr<GraphicsSetupDialog> dialog;

    void SetUp() override
    {
        set.chart = &chart;
        set.SetDefaults();
        set.Count = 9;
        set.Rebuild();
        dialog = std::make_unique<GraphicsSetupDialog>();
        dialog->Multigraph = &set;
        dialog->LoadFromMultigraph();
        // Shown so that isVisible() tells which colour boxes and labels the dialog chose to show,
        // since Qt reports the children of a hidden window as not visible.
        dialog->show();
    }
    // Line colours in set order, to see what actually reached the curves rather than what the
    // set's fields say.
    std::vector<std::int32_t> lineColors() const
    {
        std::vector<std::int32_t> out;
        for (LineSeries *s : set.Series)
            out.push_back(s->LinePen.color);
        return out;
    }
};

} // namespace

TEST_F(GraphicsSetup, LoadingSetsTheEnabledStatesWithoutApplying)
{
    GraphicsSetupDialog fresh;
    set.UniformLineColor = false; // not yet applied to the curves by the load
    fresh.Multigraph = &set;
    fresh.LoadFromMultigraph();
    // The enabled states come from the load alone, without showing the dialog: box 5, which holds
    // the line colour in the options test, follows UniformLineColor.
    EXPECT_FALSE(fresh.abcColorComboBox[5]->isEnabled());
    EXPECT_TRUE(fresh.abcColorComboBox[6]->isEnabled()) << "uniform pointer fill is on by default";
    EXPECT_TRUE(fresh.SteppedCheck->isChecked()) << "stepped";
    EXPECT_TRUE(fresh.StepCountSpin->isEnabled());
    EXPECT_EQ(fresh.StepCountSpin->value(), 4);
    EXPECT_EQ(fresh.abcColorComboBox[1]->color(), 255);
    EXPECT_EQ(fresh.windowTitle(), "Graphics setup");
}

TEST_F(GraphicsSetup, ConstantStyleShowsOneColourAndRecoloursAtOnce)
{
    // Box 8 is the only colour shown in this mode, and switching to the mode applies the colour it
    // already holds to all nine curves at once.
    dialog->abcColorComboBox[8]->setColor(0x800000); // navy, chosen before the mode
    dialog->ColorModeCombo->setCurrentIndex(1);
    EXPECT_EQ(set.ColorMode, 1);
    EXPECT_EQ(dialog->FirstColorLabel->text(), "  Color");
    EXPECT_TRUE(dialog->abcColorComboBox[8]->isVisible());
    EXPECT_FALSE(dialog->abcColorComboBox[1]->isVisible());
    EXPECT_FALSE(dialog->PaletteLabels[2]->isVisible());
    EXPECT_FALSE(dialog->SteppedCheck->isEnabled());
    EXPECT_EQ(lineColors(), std::vector<std::int32_t>(9, 0x800000));

    dialog->ColorModeCombo->setCurrentIndex(2);
    EXPECT_FALSE(dialog->PaletteBox->isEnabled());
    EXPECT_TRUE(dialog->abcColorComboBox[1]->isVisible());
    EXPECT_EQ(dialog->FirstColorLabel->text(), "  Min color");
}

// Stepping starts on, so the first click makes the set continuous, disables the step count and
// interpolates over eight intervals for nine curves.
TEST_F(GraphicsSetup, SteppedAndContinuousRamps)
{
    QTest::mouseClick(dialog->SteppedCheck, Qt::LeftButton);
    EXPECT_TRUE(set.Continuous);
    EXPECT_FALSE(dialog->StepCountSpin->isEnabled());
    EXPECT_EQ(set.Colors, InterpolateColorTable(8, {255, 65280, 32768, 16711680}));

    QTest::mouseClick(dialog->SteppedCheck, Qt::LeftButton);
    dialog->StepCountSpin->setValue(3);
    EXPECT_FALSE(set.Continuous);
    EXPECT_EQ(set.StepCount, 3);
    std::vector<std::int32_t> colors = lineColors();
    // Sorting and then removing duplicates counts the distinct line colours.
    std::sort(colors.begin(), colors.end());
    colors.erase(std::unique(colors.begin(), colors.end()), colors.end());
    EXPECT_EQ(colors.size(), 3u) << "three colour groups";
}

// Constant mode, a pointer fill, width 4 on every curve and continuous colouring are all set
// before Default, which must undo each of them in the set, the curves and the controls.
TEST_F(GraphicsSetup, DefaultRestoresPaletteStepsAndStyle)
{
    dialog->ColorModeCombo->setCurrentIndex(1);
    dialog->abcColorComboBox[6]->setColor(0x00FFFF);
    dialog->ColorBoxChange();
    set.Series[0]->LinePen.width = 4;
    // Rebuild gives each curve the set's StyleText, so curve 0's width reaches curve 5 only
    // through this copy.
    set.StyleText = SeriesToText(set.Series[0]);
    set.Rebuild();
    ASSERT_EQ(set.Series[5]->LinePen.width, 4);
    QTest::mouseClick(dialog->SteppedCheck, Qt::LeftButton);

    QTest::mouseClick(dialog->DefaultButton, Qt::LeftButton);
    EXPECT_EQ(set.SettingsToText(), "255 65280 32768 16711680 0 0 1 0 0 0 16777215 0 0 4");
    EXPECT_EQ(set.StyleText, set.DefaultStyleText);
    EXPECT_EQ(set.Series[0]->LinePen.width, 1);
    EXPECT_EQ(dialog->ColorModeCombo->currentIndex(), 0);
    EXPECT_TRUE(dialog->abcColorComboBox[1]->isVisible());
    EXPECT_EQ(dialog->abcColorComboBox[6]->color(), 0xFFFFFF);
    EXPECT_TRUE(dialog->StepCountSpin->isEnabled());
    EXPECT_EQ(set.Series[8]->pointer.brush.color, 0xFFFFFF);
}

TEST_F(GraphicsSetup, StepBoxWithoutANumberChangesNothing)
{
    dialog->StepCountSpin->setValue(5);
    ASSERT_EQ(set.StepCount, 5);
    const std::string before = set.SettingsToText();
    dialog->StepCountSpin->clear(); // no number in the box
    EXPECT_EQ(set.SettingsToText(), before);
    // Typing into the emptied box applies the new number at once.
    QTest::keyClicks(dialog->StepCountSpin, "7");
    EXPECT_EQ(set.StepCount, 7);
}

// The fake prompts answer each modal dialog. In the editor they open Border, pick a diamond
// pointer and ask for a point colour, then close; in Border they set width 3 and ask for a colour.
// The two queued colours go out in that order, border first.
TEST_F(GraphicsSetup, OptionsEditTheFirstCurveAndPassItsStyleToAll)
{
    FakePrompts ask;
    ask.colors = {QColor(0, 128, 0), QColor(255, 255, 0)};
    ask.onDialog = [&ask](QDialog &d) {
        if (auto *editor = qobject_cast<SeriesEditorForm *>(&d)) {
            editor->BLinePen->click(); // the border: width 3 and the first colour
            editor->CBPointStyle->setCurrentIndex(int(PointerShape::Diamond));
            editor->BPointColor->click();
            return int(QDialog::Rejected); // "Close"
        }
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Border"));
        d.findChild<QSpinBox *>()->setValue(3);
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Color..."))
                b->click();
        return int(QDialog::Accepted);
    };
    GraphicsSetupDialog withEditor;
    withEditor.SetPrompts(ask);
    withEditor.Multigraph = &set;
    withEditor.LoadFromMultigraph();
    withEditor.show();
    EXPECT_TRUE(withEditor.OptionsButton->isEnabled());
    QTest::mouseClick(withEditor.OptionsButton, Qt::LeftButton);
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Dialog), 2);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Graphic editor"));
    EXPECT_EQ(ask.Count(FakePrompts::Kind::Color), 2);

    // Colours are stored with red in the low byte: QColor(0, 128, 0) becomes 0x008000 and
    // QColor(255, 255, 0) becomes 0x00FFFF. Closing the editor with Rejected still keeps its
    // edits, and the first curve's style reaches every curve.
    EXPECT_EQ(set.LineColor, 0x008000);
    EXPECT_EQ(set.PointerFillColor, 0x00FFFF);
    EXPECT_EQ(withEditor.abcColorComboBox[5]->color(), 0x008000);
    for (LineSeries *s : set.Series) {
        EXPECT_EQ(s->LinePen.width, 3);
        EXPECT_EQ(s->pointer.style, PointerShape::Diamond);
        EXPECT_EQ(s->pointer.brush.color, 0x00FFFF) << "uniform fill takes the edited colour";
    }
}
