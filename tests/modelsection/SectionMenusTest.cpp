// The popup menus of the section view: captions and places, and each action's effect.
#include "ModelFixture.h"
#include "common/FakePrompts.h"
#include "modelsection/ModelSectionView.h"
#include "platform/ValueDialogs.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <gtest/gtest.h>

#include <numeric>

using namespace qelt;
using namespace qelt::test;

namespace
{

// Stands in for the dialogs the view opens. Every prompt is recorded in questions, and the bounds
// the view offers are kept in lower and upper. accept decides whether the value and range prompts
// succeed. answers is a queue that InputText takes from the front.
struct Host : SectionHost {
    std::vector<QString> questions;
    std::vector<QString> answers;
    bool accept = true;
    double value = 0, min = 0, max = 0;
    double lower = 0, upper = 0;
    // The caption, label and prompt are joined with "|" so one string checks all three. v is
    // written only on accept, so a refusal leaves the caller's current value in place.
    bool InputValue(const QString &caption, const QString &label, const QString &prompt, int, double &v,
                    double lo, double hi) override
    {
        questions.push_back(caption + "|" + label + "|" + prompt);
        lower = lo;
        upper = hi;
        if (accept)
            v = value;
        return accept;
    }
    // Records only the caption. On refusal mn and mx are left untouched and false is returned,
    // which the view treats as a cancel.
    bool InputMinMax(const QString &caption, int, double &mn, double &mx, double lo, double hi) override
    {
        questions.push_back(caption);
        lower = lo;
        upper = hi;
        if (!accept)
            return false;
        mn = min;
        mx = max;
        return true;
    }
    // The recorded string ends with the text the view passes in, so a question shows the default
    // the view proposed. An empty answers queue returns false, which ends any re-asking loop in
    // the view.
    bool InputText(const QString &caption, const QString &prompt, QString &text) override
    {
        questions.push_back(caption + "|" + prompt + "|" + text);
        if (answers.empty())
            return false;
        text = answers.front();
        answers.erase(answers.begin());
        return true;
    }
};

// Each test starts from a 10 x 5 model filled with 100 and wired to the fake host. colorChanges
// counts OnAfterChangeCB calls, so a test can tell whether an action caused a colour update.
struct MenuFixture : ::testing::Test {
    ModelSectionView v;
    Host host;
    int colorChanges = 0;
    void SetUp() override
    {
        MakeModel(v, 10, 5, 100.0);
        // The host must be attached before any menu click that prompts.
        v.Host = &host;
        v.OnAfterChangeCB = [this](SectionRenderer &) { ++colorChanges; };
    }
    // Separators become "-" and invisible items get " (hidden)". The expected lists therefore pin
    // order and visibility together, and a position in the list is the index the click handlers
    // receive.
    QStringList captions(QMenu *m) const
    {
        QStringList s;
        for (QAction *a : m->actions())
            s << (a->isSeparator() ? QStringLiteral("-") : a->text() + (a->isVisible() ? "" : " (hidden)"));
        return s;
    }
};

} // namespace

TEST_F(MenuFixture, MenusKeepTheirItemPlaces)
{
    EXPECT_EQ(captions(v.MainPopup),
              QStringList({"Display cell setup", "Cell to cursor value", "Edit mode", "-", "Selection",
                           "Mesh options", "-", "Clear model", "Clear parameters"}));
    EXPECT_EQ(captions(v.SelectionSubmenu),
              QStringList({"Free-form selection", "Rectangular selection", "Elleptical selection (hidden)",
                           "MagicWand", "-", "Remove selection"}));
    EXPECT_EQ(captions(v.MeshModeSubmenu),
              QStringList({"Add column/row", "Remove column/row", "Resize column/row"}));
    EXPECT_EQ(captions(v.DisplayPopup),
              QStringList({"Display model mesh", "Display objects border", "Setup", "Display color bar",
                           "Zoom&&Scroll CTRL+A", "Print preview"}));
    EXPECT_EQ(captions(v.ColorBarPopup),
              QStringList({"Setup", "Set range", "Set maximum (hidden)", "Set incremental factor (hidden)",
                           "Automatic", "-", "Log scale", "-", "Set half-space value",
                           "Set cursor value (hidden)", "Colors as histogram", "Smooth image"}));
    EXPECT_EQ(captions(v.ZMeshPopup),
              QStringList({"Set maximum", "-", "Redivide", "-", "Thick mesh", "Thin mesh"}));
    EXPECT_EQ(captions(v.XMeshPopup), QStringList({"Redivide", "-", "Thick mesh", "Thin mesh"}));
    // Triggering an item runs its handler with its index.
    v.SelectionSubmenu->actions().at(3)->trigger();
    // Item 3 of the selection submenu (MagicWand) sets EditMode 3.
    EXPECT_EQ(v.EditMode, 3);
    v.MainPopup->actions().at(2)->trigger();
    // "Edit mode" at main index 2 sets EditMode 1.
    EXPECT_EQ(v.EditMode, 1);
    // Mode 7 is shown by a check on the first mesh-mode item, and the "Edit mode" item loses its
    // check.
    v.EditMode = 7;
    v.UpdatePopupChecks();
    EXPECT_TRUE(v.MeshModeSubmenu->actions().at(0)->isChecked());
    EXPECT_FALSE(v.MainPopup->actions().at(2)->isChecked());
}

TEST_F(MenuFixture, AutomaticRange)
{
    // Index 4 is "Automatic". With every cell at 100 the range becomes 10 .. 1000, a factor of ten
    // on each side, and there is exactly one colour update.
    v.ColorBarMenuClick(4);
    EXPECT_DOUBLE_EQ(v.ColorMin, 10);
    EXPECT_DOUBLE_EQ(v.ColorMax, 1000);
    EXPECT_EQ(colorChanges, 1);
    // 50 x 20 cells holding 1..1000: 20 values skipped at each end.
    MakeModel(v, 50, 20);
    // Numbers the cells column by column, so the 1000 values are distinct and run from 1 to 1000.
    int n = 0;
    for (auto &col : v.Values[0])
        for (double &x : col)
            x = ++n;
    v.ColorBarMenuClick(4);
    EXPECT_EQ(v.ColorMin, 21);
    EXPECT_EQ(v.ColorMax, 980);
    // Layered mode ranges over the first value list of every layer.
    v.LayeredMode = true;
    v.Layers.resize(2);
    // With only the three values 5, 50 and 2, the range is their plain minimum and maximum, 2 ..
    // 50.
    v.Layers[0].Values[0] = {5, 50};
    v.Layers[1].Values[0] = {2};
    v.ColorBarMenuClick(4);
    EXPECT_EQ(v.ColorMin, 2);
    EXPECT_EQ(v.ColorMax, 50);
    v.Layers.clear();
    v.ColorBarMenuClick(4); // nothing to range over: kept
    EXPECT_EQ(v.ColorMin, 2);
}

TEST_F(MenuFixture, ScaleHistogramAndSmoothToggles)
{
    v.ScaleMode = 0;
    // Index 6 ("Log scale") flips ScaleMode between 0 and 1. Each flip sends one colour update.
    v.ColorBarMenuClick(6);
    EXPECT_EQ(v.ScaleMode, 1);
    v.ColorBarMenuClick(6);
    EXPECT_EQ(v.ScaleMode, 0);
    EXPECT_EQ(colorChanges, 2);

    v.SetColorRange(1, 1, 1000, 0);
    // Index 10 toggles histogram colours. Switching it off rebuilds the palette, so the position
    // moved to 50 below does not survive.
    v.ColorBarMenuClick(10);
    EXPECT_TRUE(v.HistogramColors);
    v.Palette.Positions.back() = 50;
    v.ColorBarMenuClick(10);
    EXPECT_FALSE(v.HistogramColors);
    EXPECT_EQ(v.Palette.Positions.back(), 100); // spread evenly again
    // The rebuilt table holds one entry more than ColorCount.
    EXPECT_EQ(v.Palette.ColorTable.size(), size_t(v.ColorCount + 1));

    // Index 11 toggles image smoothing.
    v.ColorBarMenuClick(11);
    EXPECT_TRUE(v.SmoothImage);
    v.ColorBarMenuClick(11);
    EXPECT_FALSE(v.SmoothImage);
}

TEST_F(MenuFixture, RangeAndHalfSpaceDialogs)
{
    host.min = 5;
    host.max = 500;
    // Index 1 ("Set range") offers the parameter limits as bounds. An accepted answer sets both
    // ends and sends one update.
    v.ColorBarMenuClick(1);
    EXPECT_EQ(host.questions.back(), QStringLiteral("Colorbar range"));
    EXPECT_EQ(host.lower, ParameterMinLimit);
    EXPECT_EQ(host.upper, ParameterMaxLimit);
    EXPECT_EQ(v.ColorMin, 5);
    EXPECT_EQ(v.ColorMax, 500);
    EXPECT_EQ(colorChanges, 1);
    v.UnlimitedColorRange = true;
    host.accept = false;
    v.ColorBarMenuClick(1);
    // With UnlimitedColorRange the lower bound offered becomes NoValue. A declined dialog keeps 5
    // .. 500 and sends no update.
    EXPECT_EQ(host.lower, NoValue);
    EXPECT_EQ(v.ColorMin, 5);
    EXPECT_EQ(colorChanges, 1);

    host.accept = true;
    host.value = 30;
    // Index 8 asks for the half-space value within 0.001 .. 10000000, with its current text as the
    // default. Accepting 30 sets HalfSpace and also changes cell [3][3].
    v.ColorBarMenuClick(8);
    EXPECT_EQ(host.questions.back(),
              QStringLiteral("Set half-space value|Enter value 0.001..10000000|Halfspace value"));
    EXPECT_EQ(v.HalfSpace, 30);
    EXPECT_EQ(v.Values[0][3][3], 30);
    EXPECT_EQ(colorChanges, 2);
    v.ColorBarMenuClick(8); // same value: nothing
    EXPECT_EQ(colorChanges, 2);
    // A view-only section ignores the new value 40.
    v.ViewOnly = true;
    host.value = 40;
    v.ColorBarMenuClick(8);
    EXPECT_EQ(v.HalfSpace, 30);
}

TEST_F(MenuFixture, ClearModelAndParameters)
{
    v.Values[0][1][1] = 7;
    v.FixedCells[1][1] = true;
    v.SelectedCells[2][2] = true;
    v.CellBounds[1][1] = complex{1, 9};
    // Index 8 ("Clear parameters") resets the values to 100 but keeps the fixed and selected
    // flags.
    v.MainMenuClick(8);
    EXPECT_EQ(v.Values[0][1][1], 100);
    EXPECT_TRUE(v.FixedCells[1][1]);
    EXPECT_TRUE(v.SelectedCells[2][2]);
    v.Values[0][1][1] = 7;
    // Index 7 ("Clear model") also clears the fixed and selected flags and the imaginary part of
    // the cell bounds.
    v.MainMenuClick(7);
    EXPECT_EQ(v.Values[0][1][1], 100);
    EXPECT_FALSE(v.FixedCells[1][1]);
    EXPECT_FALSE(v.SelectedCells[2][2]);
    EXPECT_EQ(v.CellBounds[1][1].im, 0);
    // "Cell to cursor value" takes the hovered cell's value.
    v.Values[0][4][2] = 17;
    v.HoverColumn = 4;
    v.HoverRow = 2;
    // Shows that the action also ends a drag.
    v.Dragging = true;
    v.MainMenuClick(1);
    EXPECT_EQ(v.CursorValue, 17);
    EXPECT_FALSE(v.Dragging);
}

TEST_F(MenuFixture, DisplayToggles)
{
    v.DisplayMenuClick(0);
    EXPECT_FALSE(v.MeshVisible);
    v.DisplayMenuClick(1);
    EXPECT_TRUE(v.BordersVisible);
    v.DisplayMenuClick(3);
    EXPECT_FALSE(v.ColorBarVisible);
    v.DisplayMenuClick(4);
    EXPECT_TRUE(v.chart().allowZoom);
    EXPECT_EQ(v.chart().panning, PanningMode::Both);
    v.DisplayMenuClick(4);
    EXPECT_FALSE(v.chart().allowZoom);
}

TEST_F(MenuFixture, MeshMenus)
{
    // "Set maximum" asks until the answer lies below the second-last node.
    host.answers = {"abc", "15", "40"};
    // The first question offers ">20" with default 25. "abc" does not parse and 15 is not above
    // 20, so both are asked again, and 40 is taken on the third question. The row count stays 4.
    v.ZMeshMenuClick(0);
    ASSERT_EQ(host.questions.size(), 3u);
    EXPECT_EQ(host.questions[0], QStringLiteral("Set max depth|Enter value >20|25"));
    EXPECT_EQ(v.ZNodes.back(), 40);
    EXPECT_EQ(v.ZMax, 40);
    EXPECT_EQ(v.LastRow, 4);
    host.answers.clear();
    v.ZMeshMenuClick(0); // cancelled
    EXPECT_EQ(v.ZNodes.back(), 40);

    // Index 2 re-spaces the six Z nodes evenly over 0 .. 40, in steps of 8.
    v.ZMeshMenuClick(2); // even re-spacing
    EXPECT_EQ(v.ZNodes, (arofdoubleM{0, 8, 16, 24, 32, 40}));
    // Thin (index 5) doubles the 5 rows to 10, and thick (index 4) halves them back.
    v.ZMeshMenuClick(5);
    EXPECT_EQ(v.LastRow, 9);
    v.ZMeshMenuClick(4);
    EXPECT_EQ(v.LastRow, 4);
    v.XNodes[3] = 33;
    // Redivide moves the displaced X node back onto the even spacing of 10.
    v.XMeshMenuClick(0);
    EXPECT_EQ(v.XNodes[3], 30);
    // Thin doubles 10 columns to 20, and thick returns them to 10.
    v.XMeshMenuClick(3);
    EXPECT_EQ(v.LastColumn, 19);
    v.XMeshMenuClick(2);
    EXPECT_EQ(v.LastColumn, 9);
    // On a view-only section neither mesh change takes effect.
    v.ViewOnly = true;
    v.XMeshMenuClick(3);
    v.ZMeshMenuClick(5);
    EXPECT_EQ(v.LastColumn, 9);
    EXPECT_EQ(v.LastRow, 4);
}

// "Set range" on the colour bar names every typed value it did not take, and why, in one notice;
// the range that stands is kept. Values inside the bounds need no word.
TEST(SectionColorRange, SetRangeSaysWhatItRefused)
{
    // Each case holds the two typed texts, the range expected afterwards and text fragments that
    // must all appear in the single notice.
    const struct Case {
        const char *min, *max;
        double outMin, outMax;
        std::vector<const char *> said; // what the notice names
    } cases[] = {
        {"1e-12",
         "1e-10",
         1,
         1000,
         {"min 1e-12 is outside 0.001 .. 10000000", "max 1e-10 is outside", "stays 1 .. 1000"}},
        {"5", "2e8", 5, 1000, {"max 2e8 is outside 0.001 .. 10000000", "other value is taken"}},
        {"500", "5", 1, 1000, {"min 500 is above max 5", "stays 1 .. 1000"}},
        {"lots", "700", 1, 700, {"min \"lots\" is not a number"}},
        {"2", "700", 2, 700, {}},
    };
    // Each case uses a fresh view whose range starts at 1 .. 1000, so the cases cannot affect one
    // another.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.min) + " .. " + c.max);
        ModelSectionView v;
        MakeModel(v, 10, 5, 100.0);
        // FakePrompts runs the view's own MultiFieldInputDialog. Its hook fills both fields and
        // accepts, so the view's own parsing and checks decide the outcome.
        FakePrompts prompts;
        v.SetPrompts(prompts);
        v.ColorMin = 1;
        v.ColorMax = 1000;
        prompts.onDialog = [&](QDialog &d) {
            auto &fields = dynamic_cast<MultiFieldInputDialog &>(d);
            fields.Edit(0)->setText(QString::fromLatin1(c.min));
            fields.Edit(1)->setText(QString::fromLatin1(c.max));
            return int(QDialog::Accepted);
        };
        v.ColorBarMenuClick(1);
        EXPECT_EQ(v.ColorMin, c.outMin);
        EXPECT_EQ(v.ColorMax, c.outMax);
        // When both values are taken, nothing may be said.
        if (c.said.empty()) {
            EXPECT_TRUE(prompts.said.empty());
            continue;
        }
        // Every refusal must be reported together in exactly one notice.
        ASSERT_EQ(prompts.said.size(), 1u);
        for (const char *part : c.said)
            EXPECT_TRUE(prompts.said[0].contains(QString::fromLatin1(part))) << prompts.said[0].toStdString();
    }
}
