// The main window's exports and background picture: the save dialog's picture, grid and
// section files, the SEG-Y window, and loading, moving, filtering, saving and removing a
// background (also through a project file).
#include "app/BackgroundCommands.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/PictureSettingsDialog.h"
#include "app/ProjectCommands.h"
#include "app/RectangleDialog.h"
#include "app/SegyExportDialog.h"
#include "common/FullDisk.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "contour/PseudoSection2d.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace qelt;

namespace
{

// Opens the example with OpenExample({900, 600}) and answers every dialog shown through the
// fixture's prompts. A test places the background by setting editRectangle, usually through
// SetRectangle, before the call that opens the rectangle dialog, and reads the placement back with
// Corners.
struct ExportWindow : MainWindowFixture {
    // What the rectangle dialog does while it is "shown".
    std::function<void(RectangleDialog &)> editRectangle = [](RectangleDialog &) {};

    void SetUp() override
    {
        OpenExample({900, 600});
        // Every dialog is accepted at once. When it is the RectangleDialog, editRectangle runs
        // first, so the texts left in its edits are the corners the accepted dialog applies.
        prompts.onDialog = [this](QDialog &d) {
            if (auto *r = qobject_cast<RectangleDialog *>(&d))
                editRectangle(*r);
            return int(QDialog::Accepted);
        };
        // "Would you like create grayscale image?": no, unless a test says yes.
    }

    QString Picture(const char *name, QColor color, const char *format)
    {
        // The picture is one colour and 40 by 30 pixels. Under a bottom of -120, each of the 30
        // rows covers 4 m.
        QImage img(40, 30, QImage::Format_RGB32);
        img.fill(color);
        const QString path = dir.filePath(QString::fromLatin1(name));
        // A failed save marks the test failed but still returns the path, so the load that follows
        // fails too.
        EXPECT_TRUE(img.save(path, format));
        return path;
    }

    void SetRectangle(const char *left, const char *top, const char *right, const char *bottom)
    {
        // The lambda copies the four pointers, not the text, so they must stay valid until the
        // dialog opens; the string literals every test passes do.
        editRectangle = [=](RectangleDialog &r) {
            r.LeftEdit->setText(QString::fromLatin1(left));
            r.TopEdit->setText(QString::fromLatin1(top));
            r.RightEdit->setText(QString::fromLatin1(right));
            r.BottomEdit->setText(QString::fromLatin1(bottom));
        };
    }

    std::array<double, 4> Corners()
    {
        // BackgroundSeries holds the placement as two points, the first corner and the opposite
        // one, with positive depths. SetRectangle("100", "0", "500", "-120") therefore reads back
        // as {100, 0, 500, 120}.
        const PointSeries &c = *section().BackgroundSeries;
        EXPECT_EQ(c.count(), 2);
        // With any other point count the test is marked failed and a zero-filled array is
        // returned, so the comparison after it fails instead of reading outside the series.
        if (c.count() != 2)
            return {};
        return {c.xValue(0), c.yValue(0), c.xValue(1), c.yValue(1)};
    }
};

std::int32_t Int32At(const QByteArray &b, int at)
{
    // Little-endian: the byte at offset at is the lowest. Each char passes through uint8_t so a
    // byte above 127 does not sign-extend over the higher bytes. The top byte is widened to
    // uint32_t before the shift by 24. Bytes 0x61 0x0F 0x00 0x00 give 3937.
    return std::int32_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8 | std::uint8_t(b[at + 2]) << 16 |
                        std::uint32_t(std::uint8_t(b[at + 3])) << 24);
}

} // namespace

TEST_F(ExportWindow, BackgroundPlacedSavedRemovedAndReloaded)
{
    // Shown depths are negated on the depth axis of a flat line: "-120" is 120 m down.
    SetRectangle("100", "0", "500", "-120");
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("scan.png", Qt::darkGreen, "PNG")));
    EXPECT_TRUE(form->Document().BackgroundShown());
    EXPECT_TRUE(section().BackgroundTool->active);
    EXPECT_EQ(section().BackgroundTool->image().size(), QSize(40, 30));
    // A fresh load sets the section's transparency to 50 and gives the cell image the same value;
    // removal below sets that back to 0.
    EXPECT_EQ(section().Transparency, 50);
    EXPECT_EQ(section().CellImageTool->PictureTransparency, 50);
    EXPECT_EQ(Corners(), (std::array<double, 4>{100, 0, 500, 120}));
    SaveTestFigure(section().grab(), QStringLiteral("background-picture.png"));

    // Picture row 0 lies at the first corner's depth: a picture red above and blue below shows
    // red near the surface.
    QImage halves(40, 30, QImage::Format_RGB32);
    // Rows 0 to 14 turn red and rows 15 to 29 stay blue. At 4 m per row, depth 20 falls in row 5
    // (red) and depth 100 in row 25 (blue).
    halves.fill(Qt::blue);
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 40; ++x)
            halves.setPixel(x, y, qRgb(255, 0, 0));
    ASSERT_TRUE(halves.save(dir.filePath("halves.png")));
    ASSERT_TRUE(form->Background().LoadBackgroundFile(dir.filePath("halves.png")));
    const QImage shown = section().RenderToImage();
    const Chart &chart = section().chart();
    // 300 m lies midway between the left and right corners. Channels are compared rather than
    // exact colours because the picture is drawn half transparent over the model.
    const int x = chart.bottomAxis().scale.valueToPixel(300);
    const QRgb nearTop = shown.pixel(x, chart.leftAxis().scale.valueToPixel(20));
    const QRgb nearBottom = shown.pixel(x, chart.leftAxis().scale.valueToPixel(100));
    EXPECT_GT(qRed(nearTop), qBlue(nearTop));
    EXPECT_GT(qBlue(nearBottom), qRed(nearBottom));

    // The name has no extension. The picture is written as saved.bmp, and the reload below relies
    // on its placement being written beside it as saved.sec.
    ASSERT_TRUE(form->Background().SaveBackground(dir.filePath("saved")));
    EXPECT_TRUE(QFile::exists(dir.filePath("saved.bmp")));

    form->Background().RemoveBackground();
    EXPECT_FALSE(form->Document().BackgroundShown());
    EXPECT_FALSE(section().BackgroundTool->active);
    EXPECT_EQ(section().CellImageTool->PictureTransparency, 0);

    // The dialog opens with the section file's corners; left as they are, the placement returns.
    editRectangle = [](RectangleDialog &) {};
    // Loading the section file opens the picture it names and fills the dialog with its stored
    // corners.
    ASSERT_TRUE(form->Background().LoadBackgroundFile(dir.filePath("saved.sec")));
    EXPECT_EQ(Corners(), (std::array<double, 4>{100, 0, 500, 120}));
    // The stored name is the picture the section file points to, not the .sec file.
    EXPECT_EQ(form->Document().Background().FileName, dir.filePath("saved.bmp"));
    EXPECT_TRUE(messages.empty());
}

// The section export and "Save background" write a picture and its section file as a pair,
// through the writer of the geological editor's pair: line 3 names the picture's mark. On a disk
// with room for the new picture but not for its section file each keeps the old pair whole and says
// why ("Save background" replaced the picture, then failed on the section file); with room, the
// new pair, and nothing left beside it.
TEST_F(ExportWindow, SectionPairsKeepTheOldPairWholeOnAFullDisk)
{
    SetRectangle("100", "0", "500", "-120");
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("scan.bmp", Qt::blue, "BMP")));
    // A file that cannot be opened reads as empty, so a missing file makes the comparison fail
    // plainly.
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const struct {
        const char *name;
        std::function<bool(const QString &)> save;
        std::function<void()> change; // a new picture to save
    } cases[] = {
        {"background", [&](const QString &f) { return form->Background().SaveBackground(f); },
         [&] {
             SetRectangle("0", "0", "300", "-60");
             QImage larger(200, 150, QImage::Format_RGB32);
             larger.fill(Qt::red);
             ASSERT_TRUE(larger.save(dir.filePath("larger.bmp")));
             ASSERT_TRUE(form->Background().LoadBackgroundFile(dir.filePath("larger.bmp")));
         }},
        {"cells", [&](const QString &f) { return form->Exports().ExportSectionFile(f); },
         [&] {
             // Answering Yes to the question asked during the cells export changes the picture it
             // writes, so the new pair differs from the old.
             prompts.onQuestion = [](const QString &, const QStringList &) { return QStringLiteral("Yes"); };
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FullDisk disk(8192);
        QELT_SKIP_WITHOUT_MOUNT(disk);
        const QString name = QString::fromLatin1(c.name), sec = disk.FilePath(name + ".sec"),
                      bmp = disk.FilePath(name + ".bmp");
        ASSERT_TRUE(c.save(sec)) << (messages.empty() ? "" : messages.back().toStdString());
        const QByteArray oldSec = bytesOf(sec), oldBmp = bytesOf(bmp);
        ASSERT_TRUE(oldBmp.startsWith("BM"));
        EXPECT_TRUE(oldSec.split('\n').value(2).startsWith("QeltSectionPicture ")) << oldSec.toStdString();

        // The new picture's size, measured elsewhere; the disk then takes it and no more.
        c.change();
        // The new picture is saved once in the temporary folder, not on the disk, to learn its
        // size before the disk is filled.
        ASSERT_TRUE(c.save(dir.filePath(name + "-measure.sec")));
        const qint64 size = QFileInfo(dir.filePath(name + "-measure.bmp")).size();
        // The size is rounded up to whole 4096-byte blocks. For example, 90054 bytes give (90054 +
        // 4095) / 4096 = 22 blocks, or 90112 bytes: room for the picture and none for its section
        // file.
        ASSERT_TRUE(disk.FillLeaving((size + 4095) / 4096 * 4096));
        messages.clear();
        EXPECT_FALSE(c.save(sec));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].startsWith("The file " + QDir::toNativeSeparators(sec) + " was not saved: "))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains("space", Qt::CaseInsensitive)) << messages[0].toStdString();
        // Both old files must match byte for byte after the failed save.
        EXPECT_EQ(bytesOf(bmp), oldBmp);
        EXPECT_EQ(bytesOf(sec), oldSec);
        // Only the filler and the old pair may remain, so the failed save must leave no temporary
        // file behind.
        QStringList left{"filler", name + ".bmp", name + ".sec"};
        left.sort();
        EXPECT_EQ(disk.Names(), left);

        // Once the filler is gone, the same save succeeds, the picture's bytes change, and only
        // the new pair is listed.
        disk.Empty();
        messages.clear();
        ASSERT_TRUE(c.save(sec)) << (messages.empty() ? "" : messages.back().toStdString());
        EXPECT_NE(bytesOf(bmp), oldBmp);
        EXPECT_EQ(disk.Names(), (QStringList{name + ".bmp", name + ".sec"}));
    }
    prompts.onQuestion = nullptr;
}

TEST_F(ExportWindow, ProjectKeepsTheBackground)
{
    // The top lies below the surface: "-10" and "-90" read back as depths 10 and 90.
    SetRectangle("0", "-10", "300", "-90");
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("scan.bmp", Qt::blue, "BMP")));
    const QString project = dir.filePath("line.t2d");
    // The line's current name is set to the path the project is written to; the moved-project test
    // sets another folder instead.
    form->Document().Edit(
        Unannounced, [&](LineContents &contents) { contents.Line.CurrentFileName = project.toStdString(); });
    form->Project().SaveProjectAs(project);
    form->Background().RemoveBackground();
    // 0 means the load succeeded. The background must come back from the project alone, since it
    // was removed after saving.
    ASSERT_EQ(form->Project().LoadProjectFile(project), 0);
    EXPECT_TRUE(form->Document().BackgroundShown());
    EXPECT_TRUE(section().BackgroundTool->active);
    EXPECT_EQ(Corners(), (std::array<double, 4>{0, 10, 300, 90}));
    // A data file opened afterwards starts without it.
    form->Project().ResetProject();
    EXPECT_FALSE(section().BackgroundTool->active);
}

TEST_F(ExportWindow, UnreadableBackgroundsChangeNothing)
{
    SetRectangle("100", "0", "500", "-120");
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("first.png", Qt::red, "PNG")));
    const auto before = Corners();
    // The rectangle changes, so any load that got as far as placing its picture would change the
    // corners checked at the end.
    SetRectangle("0", "0", "50", "-50");

    QFile emf(dir.filePath("drawing.emf"));
    ASSERT_TRUE(emf.open(QIODevice::WriteOnly));
    emf.write("not a picture");
    emf.close();
    QFile sgy(dir.filePath("cut.sgy"));
    ASSERT_TRUE(sgy.open(QIODevice::WriteOnly));
    // 3000 zero bytes are fewer than the 3600 taken by a SEG-Y file's textual and binary headers.
    sgy.write(QByteArray(3000, '\0'));
    sgy.close();
    QFile sec(dir.filePath("lost.sec"));
    ASSERT_TRUE(sec.open(QIODevice::WriteOnly));
    sec.write("/nowhere/lost.bmp\n0 0 10 10\n");
    sec.close();

    EXPECT_FALSE(form->Background().LoadBackgroundFile(emf.fileName()));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.back().contains(QStringLiteral("EMF")));
    EXPECT_FALSE(form->Background().LoadBackgroundFile(sgy.fileName()));
    EXPECT_EQ(messages.size(), 2u);
    // A section file whose picture is gone is ignored without a message.
    EXPECT_FALSE(form->Background().LoadBackgroundFile(sec.fileName()));
    EXPECT_EQ(messages.size(), 2u);
    // After all three failed loads, the first picture and its placement are still in use.
    EXPECT_EQ(Corners(), before);
    EXPECT_EQ(section().BackgroundTool->image().pixel(0, 0), QColor(Qt::red).rgb());
}

TEST_F(ExportWindow, ChangeSizesMovesOnEnterAndReliefNeedsABackground)
{
    // With no background, both commands return without activating the tool.
    form->Background().ChangeSizes(); // nothing placed: nothing happens
    form->Background().RunReliefFilter();
    EXPECT_FALSE(section().BackgroundTool->active);

    SetRectangle("100", "0", "500", "-120");
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("scan.png", QColor(90, 90, 90), "PNG")));
    std::array<double, 4> duringDialog{};
    // The dialog opens with the current placement. Return in the right edit applies the corners
    // while the dialog is still open, so the corners read then show 600 with the old left of 100.
    // The left of 150 takes effect only when the dialog is accepted.
    editRectangle = [&](RectangleDialog &r) {
        EXPECT_EQ(r.BottomEdit->text(), QStringLiteral("-120"));
        r.RightEdit->setText(QStringLiteral("600"));
        QTest::keyClick(r.RightEdit, Qt::Key_Return);
        duringDialog = Corners();
        r.LeftEdit->setText(QStringLiteral("150"));
    };
    form->Background().ChangeSizes();
    EXPECT_EQ(duringDialog, (std::array<double, 4>{100, 0, 600, 120}));
    EXPECT_EQ(Corners(), (std::array<double, 4>{150, 0, 600, 120}));
    // The Enter handler installed for the dialog is cleared once the dialog closes.
    EXPECT_FALSE(form->Background().RectangleEditor()->EnterHandler);

    form->Background().RunReliefFilter();
    // On a uniform grey picture of 90, the filter leaves mid grey 128 at the centre pixel.
    EXPECT_EQ(section().BackgroundTool->image().pixel(20, 15), qRgb(128, 128, 128));
}

TEST_F(ExportWindow, SaveDialogExports)
{
    // Worksheet as PNG: the data chart above the section, as wide as the section.
    form->Exports().SaveByFilter(dir.filePath("sheet.png"), 2);
    QImage sheet(dir.filePath("sheet.png"));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), section().width());
    EXPECT_EQ(sheet.height(), section().height() + form->DataChartView()->height());

    // Model at screen size, then at a map scale with its resolution in the header.
    form->Exports().SaveByFilter(dir.filePath("model"), 3);
    EXPECT_EQ(QImage(dir.filePath("model.bmp")).size(), section().size());
    PictureSettingsDialog &settings = *form->Exports().PictureSettings();
    // With automatic size off, the export uses the resolution and font increase set here.
    settings.AutomaticSizeCheck->setChecked(false);
    settings.ResolutionEdit->setText(QStringLiteral("100"));
    settings.FontIncreaseSpin->setValue(3);
    // The view's fonts, sizes and title are recorded so the checks after the exports can show a
    // scaled export puts the view back as it was.
    const int labelSize = section().chart().bottomAxis().LabelsFont.size;
    const QFont barFont = section().LabelFont;
    const QSize viewSize = section().size(), cellSize = section().CellImageTool->image().size();
    const QString title = section().chart().title.text;
    form->Exports().SaveByFilter(dir.filePath("scaled.bmp"), 3);
    QFile bmp(dir.filePath("scaled.bmp"));
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    const QByteArray header = bmp.read(54);
    // Offsets 38 and 42 of a BMP header hold the horizontal and vertical resolution in pixels per
    // metre; 100 dpi is 100 / 0.0254 = 3937.
    EXPECT_EQ(Int32At(header, 38), 3937);
    EXPECT_EQ(Int32At(header, 42), 3937);
    // A PNG name writes the PNG alone.
    form->Exports().SaveByFilter(dir.filePath("scaled.png"), 3);
    EXPECT_FALSE(QImage(dir.filePath("scaled.png")).isNull());
    EXPECT_EQ(QImage(dir.filePath("scaled.png")).size(), QImage(dir.filePath("scaled.bmp")).size());
    // The first PNG export ran while the BMP still existed. Removing the BMP before exporting
    // again shows that a PNG name writes no BMP.
    bmp.close();
    QFile::remove(dir.filePath("scaled.bmp"));
    form->Exports().SaveByFilter(dir.filePath("scaled.png"), 3);
    EXPECT_FALSE(QFile::exists(dir.filePath("scaled.bmp")));
    EXPECT_EQ(section().chart().bottomAxis().LabelsFont.size, labelSize);
    EXPECT_EQ(section().chart().title.text, title);
    EXPECT_EQ(section().LabelFont, barFont);
    EXPECT_EQ(section().size(), viewSize);
    EXPECT_EQ(section().CellImageTool->image().size(), cellSize);
    SaveTestFigure(QImage(dir.filePath("scaled.png")), QStringLiteral("export-model-scaled.png"));
    SaveTestFigure(QImage(dir.filePath("sheet.png")), QStringLiteral("export-worksheet.png"));

    // Grid: a header and one line per node.
    form->Exports().SaveByFilter(dir.filePath("nodes.txt"), 4);
    QFile grid(dir.filePath("nodes.dat"));
    ASSERT_TRUE(grid.open(QIODevice::ReadOnly));
    // One header line plus one line per node of the XNodes by ZNodes grid, each ending in a
    // newline.
    EXPECT_EQ(grid.readAll().count('\n'), qsizetype(section().XNodes.size() * section().ZNodes.size() + 1));

    // Section file with a grey picture.
    prompts.buttons = {QStringLiteral("Yes")};
    form->Exports().SaveByFilter(dir.filePath("cells.sec"), 5);
    const QImage cells(dir.filePath("cells.bmp"));
    ASSERT_FALSE(cells.isNull());
    const QRgb c = cells.pixel(cells.width() / 2, cells.height() / 2);
    EXPECT_EQ(qRed(c), qGreen(c));
    EXPECT_EQ(qGreen(c), qBlue(c));
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(ExportWindow, SegyWindow)
{
    // A conductive block in a resistive host, so that the traces have structure.
    auto &v = section().Values[0];
    // Columns 20 to 50 and rows 5 to 9 hold 10. Elsewhere the value grows with the row as 100 + 20
    // * r, so column 0, row 3 holds 160.
    for (size_t c = 0; c < v.size(); ++c)
        for (size_t r = 0; r < v[c].size(); ++r)
            v[c][r] = (c >= 20 && c <= 50 && r >= 5 && r <= 9) ? 10.0 : 100.0 + 20.0 * double(r);
    section().Redraw();
    SegyExportDialog &w = *form->Exports().SegyExportWindow();
    // A result of 0 is QDialog::Rejected: the window neither closed nor wrote anything.
    w.SaveFromDialog(); // cancelled: nothing written, the window stays
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::SaveFile), 1) << "asked through the window's prompts";

    // From here the file prompt answers "model" in the temporary folder, and the export adds .sgy.
    prompts.onFile = [this](const QString &, const QString &) { return dir.filePath("model"); };
    // A depth step that is not a number stops the export with one message under the caption "SegY
    // export", and no file is written.
    w.DepthStepEdit->setText(QStringLiteral("zero"));
    w.SaveFromDialog();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(prompts.asked.back().caption, "SegY export");
    messages.clear();
    EXPECT_FALSE(QFile::exists(dir.filePath("model.sgy")));

    // A step written with a decimal comma is accepted: the file is written and the window closes
    // as accepted.
    w.DepthStepEdit->setText(QStringLiteral("1,5"));
    w.SaveFromDialog();
    EXPECT_TRUE(QFile::exists(dir.filePath("model.sgy")));
    EXPECT_EQ(w.result(), int(QDialog::Accepted));

    // The written file loads as a background picture.
    SetRectangle("-35", "0", "815", "-200");
    EXPECT_TRUE(form->Background().LoadBackgroundFile(dir.filePath("model.sgy")));
    EXPECT_TRUE(messages.empty());
    // Placing a picture keeps the model as it stands in the section.
    EXPECT_EQ(section().Values[0][30][7], 10.0);
    EXPECT_EQ(section().Values[0][0][3], 160.0);
    SaveTestFigure(section().grab(), QStringLiteral("background-segy.png"));
    form->Background().RunReliefFilter();
    SaveTestFigure(section().grab(), QStringLiteral("background-relief.png"));
}

TEST_F(ExportWindow, ProjectWithAMovedOrMissingPicture)
{
    SetRectangle("0", "-10", "300", "-90");
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("scan.bmp", Qt::blue, "BMP")));
    const QString project = dir.filePath("line.t2d");
    form->Document().Edit(
        Unannounced, [&](LineContents &contents) { contents.Line.CurrentFileName = "/elsewhere/line.t2d"; });
    form->Project().SaveProjectAs(project);

    // Moved together into another folder: found beside the opened project.
    ASSERT_TRUE(QDir(dir.path()).mkdir("moved"));
    // The project and its picture move together; the path stored in the project still names the
    // old folder.
    ASSERT_TRUE(QFile::rename(project, dir.filePath("moved/line.t2d")));
    ASSERT_TRUE(QFile::rename(dir.filePath("scan.bmp"), dir.filePath("moved/scan.bmp")));
    ASSERT_EQ(form->Project().LoadProjectFile(dir.filePath("moved/line.t2d")), 0);
    EXPECT_TRUE(form->Document().BackgroundShown());
    EXPECT_EQ(form->Document().Background().FileName, dir.filePath("moved/scan.bmp"));

    // Gone: nothing is shown, and saving the project again keeps the stored placement.
    ASSERT_TRUE(QFile::remove(dir.filePath("moved/scan.bmp")));
    // The background shown by the previous load is removed first, so the next load alone decides
    // whether one is shown.
    form->Background().RemoveBackground();
    ASSERT_EQ(form->Project().LoadProjectFile(dir.filePath("moved/line.t2d")), 0);
    EXPECT_FALSE(form->Document().BackgroundShown());
    EXPECT_FALSE(section().BackgroundTool->active);
    // CollectProject still carries the placement read from the file (shown flag, old name and
    // corners), so saving again keeps it.
    const BackgroundPlacement kept = form->Project().CollectProject().Kept.Background;
    EXPECT_TRUE(kept.Shown);
    EXPECT_EQ(kept.FileName, dir.filePath("scan.bmp").toStdString());
    EXPECT_EQ(kept.Corners, (std::array<double, 4>{0, 10, 300, 90}));
}

TEST_F(ExportWindow, MenuItems)
{
    QStringList items;
    for (QAction *a : form->ImportExportMenu()->actions())
        items << a->text();
    EXPECT_TRUE(items.contains(QStringLiteral("Export model to SEG-Y")));
    ASSERT_TRUE(items.contains(QStringLiteral("Background")));
    // items was filled in the menu's action order, so its index picks the matching action.
    QMenu *bg = form->ImportExportMenu()->actions().at(items.indexOf(QStringLiteral("Background")))->menu();
    ASSERT_NE(bg, nullptr);
    QStringList bgItems;
    for (QAction *a : bg->actions())
        bgItems << a->text();
    EXPECT_EQ(bgItems, (QStringList{"Load background", "Remove background", "Change sizes", "Save background",
                                    "Apply relief filter"}));
}

using ExportWindowEmpty = MainWindowFixture;

TEST_F(ExportWindowEmpty, BackgroundAndExportsBeforeAnyLine)
{
    // No example is opened, so no line exists, and dialogs are accepted without editing the
    // rectangle.
    MainWindow &window = CreateWindow();
    prompts.onDialog = [](QDialog &) { return int(QDialog::Accepted); };
    window.show();
    QImage img(10, 10, QImage::Format_RGB32);
    img.fill(Qt::gray);
    ASSERT_TRUE(img.save(dir.filePath("p.bmp")));
    EXPECT_TRUE(window.Background().LoadBackgroundFile(dir.filePath("p.bmp")));
    EXPECT_TRUE(window.Document().BackgroundShown());
    window.Exports().ShowSegyExport();
    // The SEG-Y export gives one message instead of opening.
    EXPECT_EQ(messages.size(), 1u);
    // The save dialog's exports need soundings.
    window.Exports().SaveByFilter(dir.filePath("g.dat"), 4);
    EXPECT_FALSE(QFile::exists(dir.filePath("g.dat")));
}

TEST_F(ExportWindow, InsertTopographyLowersTheRectangleAndHangsThePicture)
{
    // A line falling 20 m from left to right.
    section().CreateModel({0, 400, 800}, {0, 50, 100}, 100.0, {{0, 100}, {800, 80}});
    editRectangle = [](RectangleDialog &r) {
        r.LeftEdit->setText(QStringLiteral("0"));
        r.TopEdit->setText(QStringLiteral("0"));
        r.RightEdit->setText(QStringLiteral("800"));
        r.BottomEdit->setText(QStringLiteral("-100"));
        r.TopographyCheck->setChecked(true);
    };
    ASSERT_TRUE(form->Background().LoadBackgroundFile(Picture("scan.png", Qt::black, "PNG")));
    EXPECT_TRUE(form->Document().Background().InsertTopography);
    const std::array<double, 4> c = Corners();
    // With topography inserted, the bottom corner lies the 100 m set in the dialog plus the line's
    // 20 m fall below the top.
    EXPECT_DOUBLE_EQ(c[3], c[1] + 100.0 + 20.0);
    const QImage &hung = section().BackgroundTool->image();
    // 30 rows cover 100 m, so the 20 m fall adds 20 * 30 / 100 = 6 rows.
    ASSERT_EQ(hung.size(), QSize(40, 36)); // 30 + 20 * 30 / 100
    // On the left the picture starts at the top row. On the right the top rows are white fill and
    // the picture's black reaches the last row.
    EXPECT_EQ(hung.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(hung.pixel(39, 0), qRgb(255, 255, 255));
    EXPECT_EQ(hung.pixel(39, 35), qRgb(0, 0, 0));
}
