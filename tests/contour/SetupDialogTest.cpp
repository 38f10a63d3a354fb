/*
 * Tests the setup dialog of a pseudo-section and the setup and save commands of the section popup.
 * A fixture builds a small section, attaches fake prompts and a level editor, and loads the dialog
 * from the section. Tests then change controls and call ApplyClick or ApplyToSection, or answer
 * the fake dialog, font and file prompts, and check what reaches the section model.
 */
#include "common/FakePrompts.h"
#include "contour/LevelEditor.h"
#include "contour/PseudoSection2d.h"
#include "contour/PseudoSetupDialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// A small scattered section with values 10 .. 110.
void feed(PseudoSection2d &s)
{
    // 8 by 6 soundings give 48 vertices; value k of 0 to 47 is 10 + 100 k / 47, so values run from
    // 10 to 110.
    PseudoSectionModel &m = s.model();
    m.VertexCount = 1;
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 6; ++j)
            m.AddVertex(false, 10.0 * i, 5.0 + 5.0 * j, 10.0 + 100.0 * (i * 6 + j) / 47.0);
    s.BuildSection(true);
    s.UpdateLevels();
    s.UpdatePicture();
}

struct SetupFixture : ::testing::Test {
    FakePrompts ask;
    PseudoSection2d section;
    LevelEditor editor;
    PseudoSetupDialog form;
    void SetUp() override
    {
        section.resize(600, 400);
        // The section must be built before LoadFromSection so the controls show its levels and
        // range.
        feed(section);
        form.SetPrompts(ask);
        form.UsedLevelEditor = &editor;
        form.LoadFromSection(section);
    }
};

} // namespace

TEST_F(SetupFixture, ApplyWritesTheControlsAndShowsTheRangeInForce)
{
    EXPECT_EQ(form.LevelCountSpin->value(), 15);
    EXPECT_EQ(form.LeftMarginSpin->value(), 25);
    EXPECT_FALSE(form.UserRangeCheck->isChecked());
    EXPECT_FALSE(form.UserMinEdit->isEnabled());
    form.LeftMarginSpin->setValue(40);
    form.LevelCountSpin->setValue(7);
    form.ApplyClick();
    const PseudoSectionModel &m = section.model();
    EXPECT_EQ(section.chart().marginLeft, 40);
    EXPECT_EQ(m.LevelCount, 7);
    EXPECT_EQ(m.Levels.size(), 7u);
    // Not a user range: the limits show the data range that building put in.
    EXPECT_EQ(form.UserMinEdit->text(), "12.1");
    EXPECT_EQ(form.UserMaxEdit->text(), "107.9");
    EXPECT_EQ(m.UserMin, m.DataMin);

    // Limits are stored divided by the display factor.
    form.UserRangeCheck->click();
    EXPECT_TRUE(form.UserMinEdit->isEnabled());
    // With ValueFactor 2 the typed 40 and 160 are stored as 20 and 80.
    section.model().ValueFactor = 2;
    form.UserMinEdit->setText("40");
    form.UserMaxEdit->setText("160");
    form.ApplyToSection();
    EXPECT_TRUE(m.UseUserRange);
    EXPECT_DOUBLE_EQ(m.RangeMin, 20);
    EXPECT_DOUBLE_EQ(m.RangeMax, 80);
    // A limit that is not a number is no limit: the section falls back to its data range.
    form.UserMinEdit->setText("abc");
    form.ApplyToSection();
    EXPECT_EQ(m.RangeMin, m.DataMin);
    EXPECT_EQ(m.RangeMax, m.DataMax);
}

TEST_F(SetupFixture, IsolinesSwitchEnablesLabels)
{
    form.LabelsCheck->setChecked(true);
    form.IsolinesCheck->setChecked(true);
    // Switching isolines off disables the labels box but keeps it checked, so switching back
    // restores labels.
    form.IsolinesCheck->click();
    EXPECT_FALSE(form.LabelsCheck->isEnabled());
    form.IsolinesCheck->click();
    EXPECT_TRUE(form.LabelsCheck->isEnabled());
    EXPECT_TRUE(form.LabelsCheck->isChecked());
}

TEST_F(SetupFixture, SettingsHandsTheLevelsToTheEditorAndTakesThemBack)
{
    form.LevelCountSpin->setValue(4);
    // A single flag for four levels: the editor must still receive one visible flag per level.
    section.model().LevelFlags = {true}; // out of step with the levels
    std::size_t shown = 0;
    ask.onDialog = [&](QDialog &d) {
        auto &e = dynamic_cast<LevelEditor &>(d);
        shown = e.Table.EditLevels.size();
        EXPECT_EQ(e.Table.EditVisible, (arofboolM{true, true, true, true}));
        EXPECT_EQ(e.Table.HistogramValues.size(), 48u);
        // AutoLevels from 20 to 50 with the count of 4 gives 20, 30, 40, 50, which the accepted
        // dialog copies back with the changed line colour.
        EXPECT_TRUE(e.Table.AutoLevels(20, 50, false));
        e.Table.EditLineColors[1] = 12345;
        return int(QDialog::Accepted);
    };
    form.EditLevelsClick();
    EXPECT_EQ(shown, 4u);
    const PseudoSectionModel &m = section.model();
    EXPECT_EQ(m.Levels, (arofdoubleM{20, 30, 40, 50}));
    EXPECT_EQ(m.LineColors[1], 12345);
    // Accepting the editor fixes the levels and turns on the user range with the edited ends as
    // limits.
    EXPECT_TRUE(m.LevelsFixed);
    EXPECT_TRUE(form.FixedLevelsCheck->isChecked());
    EXPECT_TRUE(form.UserRangeCheck->isChecked());
    EXPECT_EQ(form.UserMinEdit->text(), "20");
    EXPECT_EQ(form.UserMaxEdit->text(), "50");

    // "Apply" keeps the fixed levels.
    form.ApplyClick();
    EXPECT_EQ(m.Levels, (arofdoubleM{20, 30, 40, 50}));
    EXPECT_EQ(m.LineColors[1], 12345);
}

TEST(SetupPopup, SetupItemOpensTheDialogOnTheSection)
{
    PseudoSection2d s;
    s.resize(400, 300);
    feed(s);
    FakePrompts ask;
    s.SetPrompts(ask);
    PseudoSection2d *opened = nullptr;
    ask.onDialog = [&](QDialog &d) {
        // Rejecting lets the test see which section the dialog was opened on without applying
        // anything.
        opened = dynamic_cast<PseudoSetupDialog &>(d).SetupSection;
        return int(QDialog::Rejected);
    };
    EXPECT_TRUE(s.PopupMenu->actions()[4]->isEnabled());
    EXPECT_TRUE(s.PopupMenu->actions()[1]->isEnabled());
    s.PopupMenuClick(4);
    EXPECT_EQ(opened, &s);
}

TEST_F(SetupFixture, FontAsksFromTheLabelFont)
{
    section.LabelFont.name = QStringLiteral("DejaVu Sans");
    section.LabelFont.size = 7;
    const QString before = section.LabelFont.toQFont().toString();
    QFont chosen(QStringLiteral("DejaVu Serif"), 11);
    chosen.setBold(true);
    // The first font request is answered with the chosen font, the second is cancelled.
    ask.fonts = {chosen, std::nullopt};
    form.LabelFontClick();
    ASSERT_EQ(ask.Count(FakePrompts::Kind::Font), 1);
    EXPECT_EQ(ask.asked.back().text, before);
    EXPECT_EQ(section.LabelFont.name, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(section.LabelFont.size, 11);
    EXPECT_TRUE(section.LabelFont.bold);
    form.LabelFontClick(); // cancelled: the font stays
    EXPECT_EQ(section.LabelFont.name, QStringLiteral("DejaVu Serif"));
}

TEST(SetupPopup, SaveItemsAskForTheFileAndKeepTheChosenType)
{
    PseudoSection2d s;
    s.resize(400, 300);
    feed(s);
    FakePrompts ask;
    s.SetPrompts(ask);
    QTemporaryDir dir;
    // The third empty file name cancels the last save. Filter 2 picks the second offered type, so
    // the bitmap name is written with the .png extension.
    ask.files = {dir.filePath("picture.bmp"), dir.filePath("points.txt"), QString()};
    ask.filters = {2};
    s.PopupMenuClick(6);
    EXPECT_EQ(ask.asked.back().items,
              (QStringList{"Bitmap files [*.bmp] (*.bmp)", "PNG files [*.png] (*.png)"}));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("picture.png")));
    s.PopupMenuClick(7);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("points.dat")));
    s.PopupMenuClick(6); // cancelled: nothing written
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}
