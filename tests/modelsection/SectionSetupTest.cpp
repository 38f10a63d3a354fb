// Cell setup and Model setup: what they load from a section and write back.
#include "ModelFixture.h"
#include "common/FakePrompts.h"
#include "modelsection/CellSetupDialog.h"
#include "modelsection/ModelSectionView.h"
#include "modelsection/ModelSetupDialog.h"
#include "modelsection/PaletteEditorDialog.h"
#include "platform/ColorButton.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

using namespace qelt;
using namespace qelt::test;

namespace
{

// Each test starts from a 6 x 4 model whose cells all hold 100, a colour range of 1 to 1000 and
// the fake prompts. Any dialog a test opens without its own handler returns Rejected, so nothing
// is applied.
struct SetupFixture : ::testing::Test {
    FakePrompts ask;
    ModelSectionView v;
    void SetUp() override
    {
        MakeModel(v, 6, 4, 100.0);
        v.SetColorRange(1, 1, 1000, 0);
        v.SetPrompts(ask);
        ask.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    }
};

} // namespace

TEST_F(SetupFixture, CellSetupLoadsAndAppliesOneCell)
{
    v.Values[0][2][1] = 12.345;
    // With no selection the bound fields read "*" (the stored bounds are 0) and the per-field
    // apply boxes stay disabled.
    CellSetupFields f = LoadCellSetup(v, 2, 1);
    EXPECT_EQ(f.value, "12.35"); // one decimal, magnitude mode
    EXPECT_EQ(f.minimum, "*");
    EXPECT_EQ(f.maximum, "*");
    EXPECT_FALSE(f.boxesEnabled);
    // Applying untouched fields changes nothing.
    ApplyCellSetup(v, 2, 1, f);
    EXPECT_EQ(v.Values[0][2][1], 12.345);
    EXPECT_EQ(v.CellBounds[2][1].re, 0);
    EXPECT_FALSE(v.FixedCells[2][1]);

    // Applying with Fixed checked stores the bounds in the cell's complex pair: minimum in re,
    // maximum in im.
    f.value = "20";
    f.fixed = true;
    f.minimum = "5";
    f.maximum = "50";
    ApplyCellSetup(v, 2, 1, f);
    EXPECT_EQ(v.Values[0][2][1], 20);
    EXPECT_TRUE(v.FixedCells[2][1]);
    EXPECT_EQ(v.CellBounds[2][1].re, 5);
    EXPECT_EQ(v.CellBounds[2][1].im, 50);
    // Bounds the wrong way round are not written; the value still is.
    f.value = "30";
    f.minimum = "60";
    ApplyCellSetup(v, 2, 1, f);
    EXPECT_EQ(v.CellBounds[2][1].re, 5);
    EXPECT_EQ(v.Values[0][2][1], 30);
    // An unreadable value is not stored (it would become the largest allowed value).
    f.value = "abc";
    ApplyCellSetup(v, 2, 1, f);
    EXPECT_EQ(v.Values[0][2][1], 30);
    // Values are shown and typed multiplied by the display factor.
    v.DisplayFactor = 1000;
    f = LoadCellSetup(v, 2, 1);
    EXPECT_EQ(f.value, "30000");
    EXPECT_EQ(f.minimum, "5000");
    f.value = "4000";
    ApplyCellSetup(v, 2, 1, f);
    EXPECT_EQ(v.Values[0][2][1], 4);
}

TEST_F(SetupFixture, CellSetupOnSelectedCellsFieldByField)
{
    // Cells in columns 1, 3 and 5 of row 2 are selected. Column 3 is among them, so loading from
    // (3, 2) enables the apply boxes and ticks all four.
    for (int c : {1, 3, 5})
        v.SelectedCells[size_t(c)][2] = true;
    CellSetupFields f = LoadCellSetup(v, 3, 2);
    EXPECT_TRUE(f.boxesEnabled);
    EXPECT_TRUE(f.applyValue && f.applyFixed && f.applyMinimum && f.applyMaximum);
    // Only the Fixed field is applied: the selected cells keep the value 100 and an upper bound of
    // 0, and unselected column 2 stays unfixed.
    f.applyValue = f.applyMinimum = f.applyMaximum = false;
    f.fixed = true;
    f.value = "7";
    f.minimum = "1";
    f.maximum = "9";
    ApplyCellSetup(v, 3, 2, f);
    for (int c : {1, 3, 5}) {
        EXPECT_TRUE(v.FixedCells[size_t(c)][2]);
        EXPECT_EQ(v.Values[0][size_t(c)][2], 100);
        EXPECT_EQ(v.CellBounds[size_t(c)][2].im, 0);
    }
    EXPECT_FALSE(v.FixedCells[2][2]);
    // Turning on applyValue now writes 7 to the selected cells only.
    f.applyValue = true;
    ApplyCellSetup(v, 3, 2, f);
    for (int c : {1, 3, 5})
        EXPECT_EQ(v.Values[0][size_t(c)][2], 7);
    EXPECT_EQ(v.Values[0][2][2], 100);
}

TEST_F(SetupFixture, CellSetupDialogFromThePopup)
{
    v.Values[0][4][3] = 55;
    v.HoverColumn = 4;
    v.HoverRow = 3;
    // The popup's first action opens the cell dialog on the hovered cell (4, 3). With one cell the
    // apply boxes are disabled. The bound edits follow the Fixed box. Clicking Apply writes the
    // cell before the dialog's result is returned, and the dialog stays in v.CellSetup.
    ask.onDialog = [](QDialog &d) {
        auto &cell = dynamic_cast<CellSetupDialog &>(d);
        EXPECT_EQ(cell.ValueEdit->text(), QStringLiteral("55"));
        EXPECT_FALSE(cell.ApplyValue->isEnabled());
        EXPECT_FALSE(cell.MinEdit->isEnabled());
        cell.FixedBox->setChecked(true);
        EXPECT_TRUE(cell.MinEdit->isEnabled());
        cell.ValueEdit->setText("66");
        cell.ApplyButton->click();
        return cell.result();
    };
    v.MainPopup->actions().at(0)->trigger();
    EXPECT_EQ(v.Values[0][4][3], 66);
    EXPECT_TRUE(v.FixedCells[4][3]);
    EXPECT_NE(v.CellSetup, nullptr);
}

TEST_F(SetupFixture, ValueHistogramBins)
{
    v.ScaleMode = 1;
    // Values outside ColorMin..ColorMax are clamped into the end bins. Bin 0 gets 1 and 0.01, bin
    // 49 gets 1000 and 1e6, and the other 20 cells of the 24 fall in bin 33.
    v.Values[0][0][0] = 1;    // ColorMin: bin 0
    v.Values[0][1][0] = 1000; // ColorMax: bin 49
    v.Values[0][2][0] = 1e6;  // beyond: last bin
    v.Values[0][3][0] = 0.01; // below: first bin
    const arofintM h = SectionValueHistogram(v, 50);
    ASSERT_EQ(h.size(), 50u);
    EXPECT_EQ(h[0], 2);
    EXPECT_EQ(h[49], 2);
    EXPECT_EQ(h[33], 20); // 100 = two thirds of the logarithmic range: 33.3 → 33
    int total = 0;
    for (int n : h)
        total += n;
    EXPECT_EQ(total, 24);
}

TEST_F(SetupFixture, ModelSetupLoadsAndStores)
{
    v.SelectionInverted = true;
    v.MeshColor = 255;
    v.Transparency = 95; // beyond the spin box: clamped when written back
    int aligned = 0;
    // The host only counts AlignDataChart calls. Its input prompts all decline.
    struct Align : SectionHost {
        int &n;
        explicit Align(int &count) : n(count) {}
        void AlignDataChart(SectionEditor &) override { ++n; }
        bool InputValue(const QString &, const QString &, const QString &, int, double &, double,
                        double) override
        {
            return false;
        }
        bool InputMinMax(const QString &, int, double &, double &, double, double) override { return false; }
        bool InputText(const QString &, const QString &, QString &) override { return false; }
    } host(aligned);
    v.Host = &host;
    // Colours are stored with red in the low byte. Mesh colour 255 is offered as "#ff0000", and
    // the fake answer QColor(0, 0, 255) comes back as 0xFF0000.
    ask.colors = {QColor(0, 0, 255)};
    ask.onDialog = [](QDialog &d) {
        auto &s = dynamic_cast<ModelSetupDialog &>(d);
        // An inverted selection shows as the colour button's "Inverted" choice. Setting a real
        // colour clears SelectionInverted on apply.
        EXPECT_EQ(s.SelectionColor->ExtraChoiceShown(), QStringLiteral("Inverted"));
        EXPECT_EQ(s.MeshColor->Color(), 255);
        EXPECT_EQ(s.Transparency->value(), 80);
        s.MarginLeft->setValue(50);
        s.WandTolerance->setValue(25);
        s.SelectionColor->SetColor(65280);
        s.MeshColor->click(); // asked through the section's prompts
        s.ApplyButton->click();
        return s.result();
    };
    // Applying Setup writes the margins, tolerance, colours and the clamped transparency to the
    // section. It asks the host once to align the chart, which then shows the new left margin.
    v.DisplayMenuClick(2); // "Setup"
    EXPECT_EQ(v.MarginLeft, 50);
    EXPECT_EQ(v.WandTolerance, 25);
    EXPECT_FALSE(v.SelectionInverted);
    EXPECT_EQ(v.SelectionColor, 65280);
    EXPECT_EQ(v.MeshColor, 0xFF0000);
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Color), 1);
    EXPECT_EQ(ask.asked.back().text, QStringLiteral("#ff0000")) << "from the mesh colour";
    EXPECT_EQ(v.Transparency, 80);
    EXPECT_EQ(aligned, 1);
    EXPECT_EQ(v.chart().marginLeft, 50);

    // "Palette" opens the editor on the section's palette with the value histogram.
    ModelSetupDialog *setup = v.ModelSetup;
    ASSERT_NE(setup, nullptr);
    bool shown = false;
    // The editor works on the section's own palette (same address), so the changed first colour is
    // already in v.Palette after Accept.
    ask.onDialog = [&](QDialog &d) {
        auto &editor = dynamic_cast<PaletteEditorDialog &>(d);
        shown = true;
        EXPECT_EQ(&editor.Editing.Palette, &v.Palette);
        EXPECT_EQ(editor.Editing.Histogram.size(), 50u);
        editor.Editing.Palette.Colors.front() = 0x123456;
        return int(QDialog::Accepted);
    };
    setup->PaletteClick();
    EXPECT_TRUE(shown);
    EXPECT_EQ(v.Palette.Colors.front(), 0x123456);

    // "Font" starts from the label font and keeps the answer; a cancel keeps the font.
    const QFont chosen(QStringLiteral("DejaVu Serif"), 13);
    // The first font prompt answers with the chosen font and the second is cancelled (nullopt),
    // which leaves LabelFont unchanged. The second prompt starts from the chosen font, as its text
    // shows.
    ask.fonts = {chosen, std::nullopt};
    setup->FontButton->click();
    EXPECT_EQ(setup->LabelFont, chosen);
    setup->FontButton->click();
    EXPECT_EQ(setup->LabelFont, chosen);
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Font), 2);
    EXPECT_EQ(ask.asked.back().text, chosen.toString());
}
