/*
 * Tests the level table's file formats, automatic spacing and histogram, and the level editor
 * widget. The table tests write and read LVL2 text, colour files and colour names directly. The
 * editor tests drive the widget through FakePrompts, which answers colour, file and dialog
 * requests from queued replies in order and records what was asked and said. Colours throughout
 * are packed with red in the low byte.
 */
#include "common/FakePrompts.h"
#include "common/TestFigures.h"
#include "contour/AutomaticLevelsDialog.h"
#include "contour/LevelEditor.h"
#include "contour/LevelTable.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

constexpr std::int32_t rgb(int r, int g, int b)
{
    // For example rgb(1, 2, 3) is 0x030201.
    return r | (g << 8) | (b << 16);
}

LevelTable threeLevels()
{
    // Three levels, the middle one hidden, with four band colours: one below each level and one
    // above the last.
    LevelTable t;
    t.EditLevels = {-2.5, 10, 1234.5};
    t.EditLineColors = {rgb(255, 0, 0), rgb(0, 0, 0), rgb(1, 2, 3)};
    t.EditBandColors = {rgb(0, 0, 255), rgb(0, 255, 0), rgb(255, 255, 0), rgb(9, 9, 9)};
    t.EditVisible = {true, false, true};
    t.EditLevelCount = 3;
    return t;
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    // A failed ASSERT here returns only from this helper, and the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

TEST(LevelFile, WritesTheLvl2Layout)
{
    const std::string text = threeLevels().LvlText();
    // Each level line carries the band colour below its level (blue, green, yellow); the fourth
    // band (9, 9, 9) is not written. The hidden level shows as LStyle Invisible.
    EXPECT_EQ(
        text,
        "LVL2\r\n"
        "'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode\r\n"
        "-2.50000000000000E+0000 1 \"R255 G0 B0\" \"Solid\" 0 \"R0 G0 B255\" \"Black\" \"Solid\" 1 1 1\r\n"
        " 1.00000000000000E+0001 0 \"R0 G0 B0\" \"Invisible\" 0 \"R0 G255 B0\" \"Black\" \"Solid\" 1 1 1\r\n"
        " 1.23450000000000E+0003 0 \"R1 G2 B3\" \"Solid\" 0 \"R255 G255 B0\" \"Black\" \"Solid\" 1 1 1\r\n");
}

TEST(LevelFile, SaveAndLoadRoundTrip)
{
    QTemporaryDir dir;
    const LevelTable saved = threeLevels();
    // The extension is always ".lvl".
    ASSERT_TRUE(saved.SaveLevelFile(dir.filePath("levels.txt")));
    QFile f(dir.filePath("levels.lvl"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Two header lines plus one line per level.
    EXPECT_EQ(f.readAll().count('\n'), 3 + 2);

    LevelTable loaded;
    // A factor of 1 leaves the levels as written.
    loaded.EditValueFactor = 1.0;
    ASSERT_TRUE(loaded.LoadLevelFile(dir.filePath("levels.lvl")));
    EXPECT_EQ(loaded.EditLevels, saved.EditLevels);
    EXPECT_EQ(loaded.EditLineColors, saved.EditLineColors);
    EXPECT_EQ(loaded.EditVisible, saved.EditVisible);
    EXPECT_EQ(loaded.EditLevelCount, 3);
    // The band above the last level is not written: it repeats the last band read.
    ASSERT_EQ(loaded.EditBandColors.size(), 4u);
    EXPECT_EQ(loaded.EditBandColors[2], saved.EditBandColors[2]);
    EXPECT_EQ(loaded.EditBandColors[3], saved.EditBandColors[2]);
    // Palette ticks follow the loaded colours.
    EXPECT_EQ(loaded.EditBandPalette.Colors, loaded.EditBandColors);
    // Four colours spread evenly over 0 to 100.
    EXPECT_EQ(loaded.EditBandPalette.Positions, (arofdoubleM{0, 100.0 / 3, 200.0 / 3, 100}));
}

TEST(LevelFile, ReadsColumnsByTheHeaderAndScalesByTheFactor)
{
    LevelTable t;
    t.EditValueFactor = 1000.0;
    // Colours swapped against the usual layout, a quoted colour name, extra fields, LF ends.
    ASSERT_TRUE(t.ReadLvlText("LVL2\n"
                              "'Level Flags FFGColor LStyle LWidth LColor\n"
                              "5000 1 \"deep BLUE\" \"Invisible\" 0 \"R1 G2 B3\" x y z\n"
                              "7000 0 \"R51 G0 B204\" \"Solid\" 0 \"90% Black\"\n"));
    // Levels are divided by the factor: 5000 / 1000 = 5.
    EXPECT_EQ(t.EditLevels, (arofdoubleM{5, 7}));
    // The first line's FFGColor names Deep Blue, matched regardless of case; the band above the
    // last level repeats the last band read.
    EXPECT_EQ(t.EditBandColors, (arofintM{rgb(51, 0, 204), rgb(51, 0, 204), rgb(51, 0, 204)}));
    // The header puts LColor in the sixth column, so the trailing x y z fields are ignored, and
    // 90% Black reads as 25 in each channel.
    EXPECT_EQ(t.EditLineColors, (arofintM{rgb(1, 2, 3), rgb(25, 25, 25)}));
    EXPECT_EQ(t.EditVisible, (arofboolM{false, true}));
}

TEST(LevelFile, ColourCellsAndQuotedFields)
{
    struct Case {
        const char *text;
        std::int32_t color;
    } cases[] = {
        {"Deep Blue", rgb(51, 0, 204)},    {"deep blue", rgb(51, 0, 204)},  {"R51 G0 B204", rgb(51, 0, 204)},
        {"10% Black", rgb(230, 230, 230)}, {"R300 G-5 B7", rgb(255, 5, 7)}, {"no colour", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParseLevelColor(c.text), c.color) << c.text;
    // Spaces inside quotes stay, quotes are dropped, and runs of blanks or tabs give no empty
    // field.
    EXPECT_EQ(SplitQuotedLine("1 \"90% Black\"\t\"R1 G2 B3\"  x"),
              (std::vector<std::string>{"1", "90% Black", "R1 G2 B3", "x"}));
    EXPECT_EQ(InitNamedColors()[98].Name, std::string("Deep Blue"));
    EXPECT_EQ(InitNamedColors()[33].G, 102);
}

TEST(LevelFile, ClrFilesAndOtherNames)
{
    QTemporaryDir dir;
    // The three-field line gives no level, 7,5 reads as 7.5, 127.6 rounds to 128 and 300 clamps to
    // 255.
    writeFile(dir.filePath("a.clr"), "1 2 3\n5 255 0 0\n7,5 0 127.6 300\n");
    LevelTable t;
    t.EditValueFactor = 10; // colour files are not scaled
    ASSERT_TRUE(t.LoadLevelFile(dir.filePath("a.clr")));
    EXPECT_EQ(t.EditLevels, (arofdoubleM{5, 7.5}));
    EXPECT_EQ(t.EditBandColors, (arofintM{rgb(255, 0, 0), rgb(0, 128, 255), rgb(0, 128, 255)}));
    // A colour file carries no isoline colours or visibility, so lines are black and all visible.
    EXPECT_EQ(t.EditLineColors, (arofintM{0, 0}));
    EXPECT_EQ(t.EditVisible, (arofboolM{true, true}));

    // ".lev" reads nothing; the palette is rebuilt from the current colours.
    writeFile(dir.filePath("b.lev"), "LVL2\n'Level\n1 1 \"Red\" \"Solid\" 0 \"Red\"\n");
    // The palette is set apart from the band colours so the rebuild below can be seen.
    t.EditBandPalette.Colors = {1, 2};
    EXPECT_FALSE(t.LoadLevelFile(dir.filePath("b.lev")));
    EXPECT_EQ(t.EditLevels, (arofdoubleM{5, 7.5}));
    EXPECT_EQ(t.EditBandPalette.Colors, t.EditBandColors);

    // A level file without level lines keeps the tables.
    writeFile(dir.filePath("c.lvl"), "LVL2\r\n'Level Flags LColor\r\n\r\n");
    EXPECT_FALSE(t.LoadLevelFile(dir.filePath("c.lvl")));
    EXPECT_EQ(t.EditLevels.size(), 2u);
}

TEST(LevelFile, AutomaticSpacing)
{
    struct Case {
        double lo, hi;
        bool log;
        int n;
        arofdoubleM expected;
    } cases[] = {
        {1, 1000, true, 4, {1, 10, 100, 1000}},
        {-5, 5, false, 5, {-5, -2, 0, 2, 5}},
        {0.1, 0.5, false, 5, {0.1, 0.2, 0.3, 0.4, 0.5}},
        {-3, 1, false, 3, {-3, 0, 1}}, // -1 between a negative and a positive level becomes 0
    };
    for (const Case &c : cases) {
        LevelTable t;
        // Only the number of current levels matters; AutoLevels fills in the values.
        t.EditLevels.assign(std::size_t(c.n), 0.0);
        ASSERT_TRUE(t.AutoLevels(c.lo, c.hi, c.log));
        EXPECT_EQ(t.EditLevels, c.expected) << c.lo << " " << c.hi;
        EXPECT_TRUE(t.LevelsChanged);
    }
    LevelTable t;
    t.EditLevels = {1, 2, 3};
    // Equal ends, a missing end, a non-positive minimum on a log scale and a single level are each
    // refused, and LevelsChanged stays false.
    EXPECT_FALSE(t.AutoLevels(5, 5, false));
    EXPECT_FALSE(t.AutoLevels(NoValue, 5, false));
    EXPECT_FALSE(t.AutoLevels(0, 5, true));
    t.EditLevels = {4};
    EXPECT_FALSE(t.AutoLevels(1, 5, false)); // one level cannot be spaced
    EXPECT_FALSE(t.LevelsChanged);
}

TEST(LevelFile, HistogramOverTheLevelAxis)
{
    LevelTable t;
    t.EditLevels = {10, 20};
    t.HistogramValues = {-1e6, 10, 12, 19.9, 25, 1e6};
    // Each gap between levels is cut into five bins, and five more of the same width lie below the
    // first level and above the last, with the outermost bins open-ended: 5 + 5 + 5 = 15.
    const arofintM counts = t.LevelsToPaletteAxis();
    // Edges: -1e30, 2, 4, 6, 8, 10 | 12, 14, ... 20 | 22 ... 28, 1e30.
    ASSERT_EQ(counts.size(), 15u);
    EXPECT_EQ(counts[0], 1);  // -1e6 in the open first bin
    EXPECT_EQ(counts[4], 1);  // 10 on an edge falls in the lower bin
    EXPECT_EQ(counts[5], 1);  // 12
    EXPECT_EQ(counts[9], 1);  // 19.9
    EXPECT_EQ(counts[12], 1); // 25
    EXPECT_EQ(counts[14], 1); // 1e6
    t.EditLevels = {10};
    EXPECT_TRUE(t.LevelsToPaletteAxis().empty());

    t.EditLevels = {1, 10, 100};
    t.HistogramLogScale = true;
    t.HistogramValues = {1, 50, 1000};
    const arofintM log = t.LevelsToPaletteAxis();
    // Two gaps give 5 + 10 + 5 = 20 bins, cut in equal steps of log10: log10 50 ≈ 1.70 falls in
    // the fourth bin of the 10 to 100 gap, index 10 + 3 = 13.
    ASSERT_EQ(log.size(), 20u);
    EXPECT_EQ(log[4], 1);  // 1 on the edge of the first gap
    EXPECT_EQ(log[13], 1); // 50 between 10^(1+3/5) and 10^(1+4/5)
    EXPECT_EQ(log[19], 1);
}

TEST(LevelEditor, GridClicksAndTypedLevels)
{
    FakePrompts ask;
    LevelEditor w;
    w.SetPrompts(ask);
    w.Table = threeLevels();
    w.ShowLevels();
    ASSERT_EQ(w.LevelGrid->rowCount(), 3);
    EXPECT_EQ(w.LevelGrid->item(2, LevelEditor::LevelColumn)->text(), "1234.50");
    EXPECT_EQ(w.LevelGrid->item(1, LevelEditor::VisibleColumn)->checkState(), Qt::Unchecked);

    // GridMouseDown rows count from 1 with row 0 as the header, so a click on row 0 sets every
    // level; left sets all visible, right clears all.
    w.GridMouseDown(Qt::LeftButton, LevelEditor::VisibleColumn, 0, true);
    EXPECT_EQ(w.Table.EditVisible, (arofboolM{true, true, true}));
    EXPECT_EQ(w.LevelGrid->item(1, LevelEditor::VisibleColumn)->checkState(), Qt::Checked);
    w.GridMouseDown(Qt::RightButton, LevelEditor::VisibleColumn, 0, true);
    EXPECT_EQ(w.Table.EditVisible, (arofboolM{false, false, false}));

    // The band cell's upper half is the band below the row's level; the colour dialog starts
    // from the cell's colour, and a cancel keeps it.
    ask.colors = {QColor(77, 0, 0), QColor(77, 0, 0), QColor(77, 0, 0), std::nullopt};
    // Row 2 is level index 1, and the upper half is band 1, green.
    w.GridMouseDown(Qt::RightButton, LevelEditor::BandColumn, 2, true);
    EXPECT_EQ(ask.asked.back().text, QStringLiteral("#00ff00"));
    // Row 3's lower half of the line column is line colour 2.
    w.GridMouseDown(Qt::RightButton, LevelEditor::LineColumn, 3, false);
    EXPECT_EQ(w.Table.EditBandColors[1], 77);
    EXPECT_EQ(w.Table.EditLineColors[2], 77);
    w.GridMouseDown(Qt::RightButton, LevelEditor::BandColumn, 2, false);
    EXPECT_EQ(w.Table.EditBandColors[2], 77);
    // This click gets the cancelled reply, so line colour 0 keeps its red.
    w.GridMouseDown(Qt::RightButton, LevelEditor::LineColumn, 1, false);
    EXPECT_EQ(w.Table.EditLineColors[0], rgb(255, 0, 0));
    EXPECT_EQ(ask.Count(FakePrompts::Kind::Color), 4);

    // A typed level is divided by the display factor; text that is no number is refused.
    w.Table.EditValueFactor = 10;
    // Typed 35 with factor 10 is stored as 3.5.
    w.LevelGrid->item(0, LevelEditor::LevelColumn)->setText("35");
    EXPECT_DOUBLE_EQ(w.Table.EditLevels[0], 3.5);
    EXPECT_TRUE(w.Table.LevelsChanged);
    w.LevelGrid->item(0, LevelEditor::LevelColumn)->setText("abc");
    EXPECT_DOUBLE_EQ(w.Table.EditLevels[0], 3.5);
    // Refused text is replaced by the stored level times the factor.
    EXPECT_EQ(w.LevelGrid->item(0, LevelEditor::LevelColumn)->text(), "35");
    EXPECT_EQ(w.CellHint(LevelEditor::BandColumn, 0), "Use right click for palette setup");
    EXPECT_EQ(w.CellHint(LevelEditor::LineColumn, 2), "Use right click to set specific color");
    EXPECT_EQ(w.CellHint(LevelEditor::LevelColumn, 2), "");
    // The figure is written only when a figure path is set.
    if (!TestFigurePath(QStringLiteral("edit-levels.png")).isEmpty()) {
        w.resize(354, 578);
        SaveTestFigure(w.grab(), QStringLiteral("edit-levels.png"));
    }
}

TEST(LevelEditor, AutomaticDialogAndPaletteHeaders)
{
    FakePrompts ask;
    LevelEditor w;
    w.SetPrompts(ask);
    w.Table = threeLevels();
    w.Table.EditLevels = {0, 0, 0, 0};
    w.Table.EditBandColors.resize(5, 0);
    w.Table.EditLineColors.resize(4, 0);
    w.Table.EditVisible.resize(4, true);
    w.ShowLevels();
    ask.onDialog = [](QDialog &d) {
        auto &a = dynamic_cast<AutomaticLevelsDialog &>(d);
        EXPECT_EQ(a.MinimumEdit->text(), "0");
        a.MinimumEdit->setText("1");
        a.MaximumEdit->setText("1000");
        a.LogarithmicCheck->setChecked(true);
        return int(QDialog::Accepted);
    };
    // A right click on the level header opens the automatic dialog, and its minimum field starts
    // from the current first level.
    w.GridMouseDown(Qt::RightButton, LevelEditor::LevelColumn, 0, true);
    EXPECT_EQ(w.Table.EditLevels, (arofdoubleM{1, 10, 100, 1000}));
    EXPECT_EQ(w.LevelGrid->item(3, LevelEditor::LevelColumn)->text(), "1000");

    // The palette headers recolour every band or isoline from the palette.
    ask.onDialog = [](QDialog &) { return int(QDialog::Accepted); };
    w.Table.EditBandPalette.Colors = {rgb(0, 0, 0), rgb(200, 200, 200)};
    w.Table.EditBandPalette.Positions = {0, 100};
    w.GridMouseDown(Qt::RightButton, LevelEditor::BandColumn, 0, true);
    ASSERT_EQ(w.Table.EditBandColors.size(), 5u);
    EXPECT_EQ(w.Table.EditBandColors.front(), rgb(0, 0, 0));
    EXPECT_EQ(w.Table.EditBandColors.back(), rgb(200, 200, 200));
    w.Table.EditLinePalette.Colors = {rgb(255, 0, 0), rgb(0, 0, 255)};
    w.Table.EditLinePalette.Positions = {0, 100};
    w.GridMouseDown(Qt::RightButton, LevelEditor::LineColumn, 0, true);
    // Four lines take the palette at 0, 1/3, 2/3 and 1, so red falls 255, 170, 85, 0 while blue
    // rises.
    EXPECT_EQ(w.Table.EditLineColors,
              (arofintM{rgb(255, 0, 0), rgb(170, 0, 85), rgb(85, 0, 170), rgb(0, 0, 255)}));
}

TEST(LevelEditor, LevelFilesFromTheToolbar)
{
    FakePrompts ask;
    LevelEditor w;
    w.SetPrompts(ask);
    w.Table = threeLevels();
    QTemporaryDir dir;
    // File prompts are answered in order: a good path, a path in a missing folder, then an empty
    // string for a cancel.
    ask.files = {dir.filePath("levels.lvl"), dir.filePath("missing/x.lvl"), QString()};
    w.SaveButton->click();
    EXPECT_EQ(ask.asked.back().items, QStringList{"Levels files (*.lvl)"});
    EXPECT_TRUE(QFile::exists(dir.filePath("levels.lvl")));
    w.SaveButton->click();
    EXPECT_EQ(ask.said,
              std::vector<QString>{"The file " + QDir::toNativeSeparators(dir.filePath("missing/x.lvl")) +
                                   " was not saved: No such file or directory."});
    w.SaveButton->click(); // cancelled: nothing said
    EXPECT_EQ(ask.said.size(), 1u);

    const LevelTable saved = w.Table;
    w.Table = LevelTable();
    ask.files = {dir.filePath("levels.lvl")};
    w.LoadButton->click();
    // Loading also offers .lev and .clr files.
    EXPECT_EQ(ask.asked.back().items, QStringList{"Level files[*.lvl, *.clr] (*.lvl *.lev *.clr)"});
    EXPECT_EQ(w.Table.EditLevels, saved.EditLevels);
    EXPECT_TRUE(w.Table.LevelsChanged);
    EXPECT_EQ(w.LevelGrid->rowCount(), 3);
}
