// The palette editor: colour grid, tick editing with the mouse, the scale picture and the
// window's controls.
#include "common/FakePrompts.h"
#include "modelsection/PaletteEditorDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

using namespace qelt;

namespace
{

std::int32_t rgb(int r, int g, int b)
{
    // Packs red into the low byte, green into the next and blue into the third, so rgb(255, 0, 0)
    // is 255 and rgb(0, 255, 0) is 65280.
    return r | (g << 8) | (b << 16);
}

// Three ticks: black at 0, red at 50, white at 100; a 344 x 49 scale (324 scale columns).
struct PaletteFixture : ::testing::Test {
    GradPalette palette;
    // Declared after palette, so the palette already exists when e is built; the tests change
    // palette directly and expect e's results and edits to follow it.
    PaletteEditing e{palette};
    // The scale spans W - 20 = 324 columns from pixel 10, so px(50) is 10 + 162 = 172 and px(100)
    // is 334.
    static constexpr int W = 344, H = 49;
    void SetUp() override
    {
        palette.Colors = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(255, 255, 255)};
        palette.Positions = {0, 50, 100};
    }
    // Pixel x of a percent position on the scale.
    static int px(double percent) { return int(10 + percent / 100 * (W - 20)); }
    bool press(int x, bool ctrl, int y = 5)
    {
        // The press acts at the last mouse position, so the pointer is moved there first; in the
        // cases below, true marks a press that removed, added or grabbed a tick.
        e.MouseMove(x, y, W, H);
        return e.MouseDown(true, ctrl, W);
    }
};

} // namespace

TEST(PaletteGrid, ColoursOfTheGrid)
{
    const auto &g = PaletteGridColors();
    struct Case {
        int index;
        std::int32_t color;
    } cases[] = {
        {0, rgb(255, 255, 255)},      {9, rgb(255, 251, 240)},
        {10, rgb(14, 14, 14)},        {29, rgb(242, 242, 242)},
        {30, rgb(80, 80, 0)},         {35, rgb(255, 255, 0)},
        {36, rgb(255, 255, 37)},      {41, rgb(255, 255, 212)},
        {42, rgb(50, 80, 0)},         {54, rgb(25, 80, 0)},
        {60, rgb(87, 255, 37)},       {66, rgb(0, 80, 0)},
        {30 + 12 * 9, rgb(0, 0, 80)}, {30 + 12 * 17 + 6, rgb(255, 170, 37)},
        {246, rgb(166, 202, 240)},    {255, rgb(0, 0, 0)},
    };
    // Entries 30, 42, 54 and 66 open groups of 12, so 30 + 12 * 9 = 138 opens the tenth group and
    // 30 + 12 * 17 + 6 = 240 is the seventh entry of the eighteenth.
    for (const Case &c : cases)
        EXPECT_EQ(g[size_t(c.index)], c.color) << c.index;
    // FindGridColor returns the index of an exact match, and -1 when no entry equals the colour.
    EXPECT_EQ(FindGridColor(rgb(0, 0, 80)), 30 + 12 * 9);
    EXPECT_EQ(FindGridColor(rgb(1, 2, 3)), -1);
}

TEST_F(PaletteFixture, ColorAtPositionAndSorting)
{
    EXPECT_EQ(e.ColorAtPosition(25), rgb(128, 0, 0)); // 127.5 rounds to even
    EXPECT_EQ(e.ColorAtPosition(50), rgb(255, 0, 0)); // the last matching pair decides
    // Between red at 50 and white at 100, green and blue climb from 0 to 255, so 75 gives 127.5,
    // rounded to 128.
    EXPECT_EQ(e.ColorAtPosition(75), rgb(255, 128, 128));
    // 120 lies beyond the last tick, so no pair of ticks holds it and the result is 0.
    EXPECT_EQ(e.ColorAtPosition(120), 0);
    palette.Colors = {1, 2, 3, 4};
    palette.Positions = {0, 70, 30, 100};
    e.SelectedTick = 1;
    // SortTicks puts Positions in ascending order and moves Colors with them; the selected tick,
    // at 70, ends at index 2, and SelectedTick follows it.
    e.SortTicks();
    EXPECT_EQ(palette.Positions, (arofdoubleM{0, 30, 70, 100}));
    EXPECT_EQ(palette.Colors, (arofintM{1, 3, 2, 4}));
    EXPECT_EQ(e.SelectedTick, 2);
}

TEST_F(PaletteFixture, CtrlClicksAddAndRemoveTicks)
{
    // 4 pixels from the middle tick: removed.
    EXPECT_TRUE(press(px(50) + 4, true));
    EXPECT_EQ(palette.Colors.size(), 2u);
    EXPECT_EQ(e.SelectedTick, 1);
    // 6 pixels from every tick: a new one there, coloured from its neighbours.
    EXPECT_TRUE(press(px(50) + 6, true));
    ASSERT_EQ(palette.Colors.size(), 3u);
    EXPECT_EQ(e.SelectedTick, 1);
    // 6 pixels right of px(50) = 172 is 6 * 100 / 324 ≈ 1.85 percent, so the new tick sits near
    // 51.85, between the remaining black and white.
    EXPECT_NEAR(palette.Positions[1], 50 + 6 * 100.0 / 324, 1e-9);
    EXPECT_EQ(palette.Colors[1], e.ColorAtPosition(palette.Positions[1]));
    // End ticks stay; presses below the tick strip do nothing.
    EXPECT_FALSE(press(px(0) + 1, true));
    EXPECT_FALSE(press(px(100) - 1, true));
    // y = 20 lies below the tick strip, which press otherwise targets at y = 5.
    EXPECT_FALSE(press(px(50), true, 20));
    EXPECT_EQ(palette.Colors.size(), 3u);
    // The Delete key form: not for an end tick.
    e.SelectedTick = 0;
    // Index 0 is an end tick, so the call refuses; index 1 is inner and is removed.
    EXPECT_FALSE(e.DeleteSelected());
    e.SelectedTick = 1;
    EXPECT_TRUE(e.DeleteSelected());
    EXPECT_EQ(palette.Colors.size(), 2u);
}

TEST_F(PaletteFixture, DraggingPastANeighbourResorts)
{
    palette.Colors = {rgb(0, 0, 0), rgb(255, 0, 0), rgb(0, 255, 0), rgb(255, 255, 255)};
    palette.Positions = {0, 30, 60, 100};
    // A plain press on an inner tick grabs it for dragging, and DraggedTick holds its index.
    ASSERT_TRUE(press(px(30), false));
    EXPECT_EQ(e.DraggedTick, 1);
    // Moving red from 30 past green at 60 re-sorts the ticks, and DraggedTick follows red to index
    // 2.
    e.MouseMove(px(80), 30, W, H);
    EXPECT_EQ(palette.Colors[2], rgb(255, 0, 0));
    EXPECT_EQ(e.DraggedTick, 2);
    e.MouseMove(px(90), 30, W, H);
    // px truncates: px(90) is pixel 301, which maps back to (301 - 10) * 100 / 324 ≈ 89.8, hence
    // the tolerance of 0.5.
    EXPECT_NEAR(palette.Positions[2], 90, 0.5);
    e.MouseMove(px(100) + 5, 30, W, H); // beyond the end: ignored
    EXPECT_NEAR(palette.Positions[2], 90, 0.5);
    // After MouseUp nothing is grabbed, so the later move leaves the tick at 90.
    e.MouseUp();
    e.MouseMove(px(10), 30, W, H);
    EXPECT_NEAR(palette.Positions[2], 90, 0.5);
    // End ticks cannot be dragged.
    EXPECT_FALSE(press(px(0), false));
    EXPECT_EQ(e.DraggedTick, -1);
}

TEST_F(PaletteFixture, ScalePictureBandsTicksAndHistogram)
{
    QImage img(W, H, QImage::Format_RGB32);
    palette.Stepped = true;
    palette.Steps = 4;
    e.DrawScale(img);
    // Runs of equal colour inside the frame (columns 11 .. W - 12).
    std::vector<QRgb> bands;
    std::vector<int> widths;
    // Columns 11 to 332 give 322 pixels; split four ways that is 80.5, so each band is about 80 or
    // 81 wide, within the tolerance of 2.
    for (int x = 11; x <= W - 12; ++x) {
        const QRgb c = img.pixel(x, 30);
        if (bands.empty() || c != bands.back()) {
            bands.push_back(c);
            widths.push_back(0);
        }
        widths.back()++;
    }
    ASSERT_EQ(bands.size(), 4u);
    EXPECT_EQ(std::set<QRgb>(bands.begin(), bands.end()).size(), 4u);
    for (int w : widths)
        EXPECT_NEAR(w, 81, 2);
    // The selected tick is outlined red, the others grey, filled silver.
    EXPECT_EQ(img.pixel(px(50), 4), qRgb(192, 192, 192));
    EXPECT_EQ(QColor(img.pixel(px(50) - 4, 1)), QColor(128, 128, 128));
    e.SelectedTick = 1;
    e.DrawScale(img);
    EXPECT_EQ(QColor(img.pixel(px(50) - 4, 1)), QColor(255, 0, 0));

    // A histogram of 11 counts is not drawn; of 12 it is.
    palette.Stepped = false;
    // Counts silver pixels in rows 25 to H - 2 inside the frame; with an all-black palette only
    // the histogram can produce them.
    const auto silverBelow = [&] {
        int n = 0;
        for (int x = 11; x < W - 11; ++x)
            for (int y = 25; y < H - 1; ++y)
                n += img.pixel(x, y) == qRgb(192, 192, 192);
        return n;
    };
    palette.Colors = {rgb(0, 0, 0), rgb(0, 0, 0)};
    palette.Positions = {0, 100};
    e.Histogram = arofintM(11, 1);
    e.Histogram[5] = 9;
    e.DrawScale(img);
    EXPECT_EQ(silverBelow(), 0);
    e.Histogram.push_back(3);
    e.DrawScale(img);
    EXPECT_GT(silverBelow(), 100);
    // With every count equal, the histogram flattens to a line on the base row H - 2.
    e.Histogram = arofintM(20, 4); // equal counts: a line on the base
    e.DrawScale(img);
    EXPECT_EQ(img.pixel(W / 2, H - 2), qRgb(192, 192, 192));
}

TEST(PaletteEditorWindow, ControlsEditThePalette)
{
    GradPalette palette;
    palette.SetDefaultPalette();
    palette.Stepped = false;
    PaletteEditorDialog w(palette);
    w.LoadPalette();
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Color palette"));
    // The Continuous box is checked while Stepped is off, and StepCount stays hidden until
    // stepping is turned on.
    EXPECT_TRUE(w.Continuous->isChecked());
    EXPECT_FALSE(w.StepCount->isVisible());
    // Clicking the box writes straight into palette, so the dialog edits the caller's palette in
    // place.
    w.Continuous->click();
    EXPECT_TRUE(palette.Stepped);
    EXPECT_TRUE(w.StepCount->isVisible());
    w.StepCount->setValue(7);
    EXPECT_EQ(palette.Steps, 7);
    // Picking a predefined palette applies it.
    w.PaletteList->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt sends only on a user's choice, so the
    // signal is emitted by hand.
    emit w.PaletteList->activated(0);
    GradPalette first;
    first.SetPredefinedPalette(0);
    EXPECT_EQ(palette.Colors, first.Colors);
    // A grid click recolours the selected tick.
    w.Editing.SelectedTick = 1;
    w.GridClick(30);
    EXPECT_EQ(palette.Colors[1], PaletteGridColors()[30]);
    // Delete key on an inner tick.
    const size_t n = palette.Colors.size();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &del);
    EXPECT_EQ(palette.Colors.size(), n - 1);
    // Files: saving always writes .csf; reading picks the format by extension.
    QTemporaryDir dir;
    // Saving replaces the given extension with .csf, so scale.txt becomes scale.csf.
    w.SaveFile(dir.filePath("scale.txt"));
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("scale.csf")));
    const arofintM saved = palette.Colors;
    palette.SetPredefinedPalette(2);
    // Renaming the file to an upper-case .CSF checks that the extension match on opening ignores
    // case.
    QFile::rename(dir.filePath("scale.csf"), dir.filePath("scale.CSF"));
    w.OpenFile(dir.filePath("scale.CSF"));
    EXPECT_EQ(palette.Colors, saved);
    // reject leaves the edits in place: the stepping set earlier survives the cancel.
    w.reject();
    EXPECT_TRUE(palette.Stepped);
    EXPECT_EQ(palette.Steps, 7);
}

TEST(PaletteEditorWindow, AFailedSaveSaysWhy)
{
    GradPalette palette;
    palette.SetDefaultPalette();
    PaletteEditorDialog w(palette);
    FakePrompts ask;
    w.SetPrompts(ask);
    QTemporaryDir dir;
    // The folder missing does not exist, so the save fails, and the message names the .csf path
    // with native separators and the system's reason.
    EXPECT_FALSE(w.SaveFile(dir.filePath(QStringLiteral("missing/colours.txt"))));
    EXPECT_EQ(ask.said, std::vector<QString>{"The file " +
                                             QDir::toNativeSeparators(dir.filePath("missing/colours.csf")) +
                                             " was not saved: No such file or directory."});
    EXPECT_TRUE(w.SaveFile(dir.filePath(QStringLiteral("colours.txt"))));
    EXPECT_EQ(ask.said.size(), 1u);

    // The toolbar asks for the file names; a cancelled dialog saves nothing.
    auto button = [&](const char *text) {
        for (QToolButton *b : w.findChildren<QToolButton *>())
            if (b->text() == QLatin1String(text))
                return b;
        return static_cast<QToolButton *>(nullptr);
    };
    ASSERT_NE(button("Save"), nullptr);
    ASSERT_NE(button("Open"), nullptr);
    // FakePrompts answers file dialogs from this queue in turn: the first answer gives saved,
    // which gets .csf added, and the empty second one stands for a cancelled dialog.
    ask.files = {dir.filePath(QStringLiteral("saved")), QString()};
    button("Save")->click();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("saved.csf"))));
    EXPECT_EQ(ask.asked.back().items, QStringList{QStringLiteral("Color scale files (*.csf)")});
    button("Save")->click();
    // Both clicks asked for a file name, though only the first one saved.
    EXPECT_EQ(ask.Count(FakePrompts::Kind::SaveFile), 2);
    ask.files = {QString()};
    button("Open")->click();
    // Open's filter also accepts .clr lists, while Save offers only .csf.
    EXPECT_EQ(ask.asked.back().items, QStringList{QStringLiteral("Color scale files (*.csf *.clr)")});
}

// "Open" of a file that holds no palette says why and leaves the palette as it was.
TEST(PaletteEditorWindow, AFailedOpenSaysWhy)
{
    GradPalette palette;
    palette.SetDefaultPalette();
    const GradPalette before = palette;
    PaletteEditorDialog w(palette);
    FakePrompts ask;
    w.SetPrompts(ask);
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    // Each case pairs a file with the start of its expected message; for the missing file only the
    // prefix is checked, since the system's reason follows the bracket.
    const struct {
        QString path;
        const char *said;
    } cases[] = {
        // Three ticks announced, two given.
        {write("cut.csf", "3\r\n255  0.0\r\n65280  50.0\r\n"),
         "The file cut.csf was not opened: it holds no usable colour scale."},
        {write("one.clr", "1 255 0 0\n"), "The file one.clr was not opened: it holds no usable colour list."},
        {write("scale.txt", "2\r\n255 0\r\n0 100\r\n"),
         "The file scale.txt was not opened: it is neither a colour scale (.csf) nor a colour list (.clr)."},
        {dir.filePath("missing.csf"), "The file missing.csf was not opened: it cannot be read ("},
    };
    for (const auto &c : cases) {
        // Messages are cleared for each case, so exactly one message can be asserted per file.
        ask.said.clear();
        w.OpenFile(c.path);
        ASSERT_EQ(ask.said.size(), 1u) << c.path.toStdString();
        EXPECT_TRUE(ask.said[0].startsWith(QLatin1String(c.said))) << ask.said[0].toStdString();
        EXPECT_EQ(palette.Colors, before.Colors);
        EXPECT_EQ(palette.Positions, before.Positions);
    }
}
