/*
 * Tests the print preview page and its helpers. It covers the picture-file functions (BMP
 * resolution, conversion to 16-bit PNG, saving a graphic with black as transparent), placing a
 * chosen picture in a picture slot, drawing, hover hints and right-click reordering of panels. It
 * also covers saving and loading slot placements through a settings file, saving the whole page as
 * an image, and the preview form's mouse, menu-signal, save and print paths. The Page helper
 * builds a paper with one picture slot whose margins give a known rectangle.
 */
#include "chart/PreviewPage.h"
#include "chart/Chart.h"
#include "chart/PictureFiles.h"
#include "chart/PreviewForm.h"
#include "platform/Settings.h"

#include "common/TestFigures.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

QByteArray readAll(const QString &name)
{
    QFile f(name);
    // An empty array on failure makes the header checks fail instead of reading a file that is not
    // there.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QImage gradientImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / std::max(1, w - 1), y * 255 / std::max(1, h - 1), 128));
    return img;
}

// A 1000 x 1000 paper with one picture slot of 300 x 200 at (100, 100).
struct Page {
    PreviewPage page;
    PreviewPanel *slot;
    Page()
    {
        // The margins act as percentages of this 1000-pixel paper: left 10 and right 60 give x
        // 100..400, and top 10 and bottom 70 give y 100..300, a 300 by 200 slot.
        page.paper = QRect(0, 0, 1000, 1000);
        auto p = std::make_unique<PreviewPanel>();
        p->PanelKind = PanelPicture;
        p->ShowsPicture = true;
        p->PanelNumber = 3;
        p->marginLeft = 10;
        p->marginRight = 60;
        p->marginTop = 10;
        p->marginBottom = 70;
        slot = &page.addPanel(std::move(p));
    }
    QRect place(int kind, QImage picture, bool keepRealSize)
    {
        PreviewState state;
        state.PreviewPictureKind = kind;
        state.PreviewPicture = std::move(picture);
        state.PreviewPictureFile = QStringLiteral("/logo.png");
        // PanelRect is worked out from the margins first because PlacePicture places the picture
        // against it.
        slot->PanelRect = page.panelRect(*slot);
        // The lambda answers the keep-real-size question, like the "Yes" of a dialog.
        page.PlacePicture(state, [&] { return keepRealSize; });
        return page.panelRect(*slot);
    }
};

} // namespace

TEST(PictureFiles, BmpResolutionAndSixteenBitPng)
{
    QTemporaryDir dir;
    const QString bmp = dir.filePath(QStringLiteral("page.bmp"));
    ASSERT_TRUE(gradientImage(40, 30).save(bmp, "BMP"));
    // Offsets 38 and 42 of a BMP header hold the horizontal and vertical pixels per metre; 300
    // dots per inch divided by 0.0254 metres per inch gives 11811.
    ASSERT_TRUE(SetBmpResolution(bmp, 300));
    QByteArray b = readAll(bmp);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 38), 11811);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 42), 11811);

    // The PNG is written under the same file name. Its header stores width at offset 16 and height
    // at offset 20, then the bit depth and the colour type.
    ASSERT_TRUE(ConvertBmpToPng(bmp));
    b = readAll(bmp);
    ASSERT_TRUE(b.startsWith("\x89PNG"));
    EXPECT_EQ(qFromBigEndian<quint32>(b.constData() + 16), 40u);
    EXPECT_EQ(qFromBigEndian<quint32>(b.constData() + 20), 30u);
    EXPECT_EQ(int(b[24]), 16); // bits per sample
    EXPECT_EQ(int(b[25]), 2);  // RGB
    QImage back(bmp, "PNG");
    // The bottom-right pixel survives the round trip, which includes the widening to 16 bits per
    // sample.
    EXPECT_EQ(back.pixel(39, 29), gradientImage(40, 30).pixel(39, 29));

    // A file that is no BMP is left alone.
    const QString other = dir.filePath(QStringLiteral("x.bin"));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(64, 'x'));
    f.close();
    // The call reports success but leaves the bytes alone.
    EXPECT_TRUE(SetBmpResolution(other, 300));
    EXPECT_EQ(readAll(other), QByteArray(64, 'x'));
}

TEST(PictureFiles, GraphicToPngIsStretchedFlippedAndBlackTransparent)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("g.png"));
    QImage src(2, 2, QImage::Format_RGB32);
    src.setPixel(0, 0, qRgb(255, 0, 0));
    src.setPixel(1, 0, qRgb(0, 0, 0));
    src.setPixel(0, 1, qRgb(0, 255, 0));
    src.setPixel(1, 1, qRgb(0, 0, 255));
    // The 2 by 2 source is stretched to 20 by 10, and the negative height writes it upside down.
    ASSERT_TRUE(SaveGraphicAsPng(src, 20, -10, name));
    const QByteArray b = readAll(name);
    EXPECT_EQ(int(b[24]), 16);
    EXPECT_EQ(int(b[25]), 2);
    // Black is the transparent colour: a tRNS chunk of three 16-bit zeros right after the header.
    EXPECT_EQ(b.mid(33, 4), QByteArray("\0\0\0\x06", 4));
    EXPECT_EQ(b.mid(37, 4), QByteArray("tRNS"));
    EXPECT_EQ(b.mid(41, 6), QByteArray(6, '\0'));
    // The pixels, read without that chunk (the image library misreads 16-bit samples with it).
    const QImage back = QImage::fromData(b.left(33) + b.mid(51), "PNG");
    ASSERT_EQ(back.size(), QSize(20, 10));
    // Each probe lies inside one stretched source pixel, 10 by 5 in size.
    EXPECT_EQ(back.pixel(2, 2), qRgb(0, 255, 0)) << "upside down: the lower row comes first";
    EXPECT_EQ(back.pixel(15, 2), qRgb(0, 0, 255));
    EXPECT_EQ(back.pixel(2, 8), qRgb(255, 0, 0));
    EXPECT_EQ(back.pixel(15, 8), qRgb(0, 0, 0));

    QImage bitmap;
    ASSERT_TRUE(LoadPngToBitmap(bitmap, name));
    EXPECT_EQ(bitmap.size(), QSize(20, 10));
    // A missing file makes the load fail.
    EXPECT_FALSE(LoadPngToBitmap(bitmap, dir.filePath(QStringLiteral("missing.png"))));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(CompassRose(i).size(), QSize(37, 49));
}

// The slot is 300 by 200 at (100, 100), and each case gives the size PlacePicture must produce.
TEST(PreviewPage, PlacePictureFitsOrKeepsSize)
{
    struct Case {
        int kind;
        QSize picture;
        bool keep;
        QSize expected;
        bool stretch;
    } cases[] = {
        {0, {3000, 1000}, false, {300, 100}, true}, // fitted: the width stays
        {0, {1000, 3000}, false, {300, 900}, true}, // slot 1.5 wide: the width stays
        {0, {100, 50}, false, {100, 50}, true},     // within 1.2 times the slot: own size
        {0, {100, 50}, true, {100, 50}, false},     // "Yes": real dimensions
        {3, {37, 49}, false, {37, 49}, false},      // a compass rose: own size always
        {9, {600, 400}, false, {300, 200}, true},   // the map fits
    };
    for (const Case &c : cases) {
        Page page;
        page.slot->PictureFile = QStringLiteral("/kept.bmp");
        const QRect r = page.place(c.kind, QImage(c.picture, QImage::Format_RGB32), c.keep);
        EXPECT_EQ(r.size(), c.expected) << c.kind << " " << c.picture.width();
        EXPECT_EQ(r.topLeft(), QPoint(100, 100));
        EXPECT_EQ(page.slot->PictureStretch, c.stretch);
        // Only kinds 0 and 9 store the state's file name in the slot; the others keep the slot's
        // earlier file.
        EXPECT_EQ(page.slot->PictureFile,
                  c.kind == 0 || c.kind == 9 ? QStringLiteral("/logo.png") : QStringLiteral("/kept.bmp"));
    }
}

TEST(PreviewPage, FrontPanelHintsAndDrawing)
{
    Page page;
    Chart chart;
    auto *s = chart.addSeries(std::make_unique<LineSeries>());
    s->addXY(0, 0);
    s->addXY(1, 1);
    auto chartPanel = std::make_unique<PreviewPanel>();
    chartPanel->chart = &chart;
    chartPanel->marginLeft = 50;
    chartPanel->marginTop = chartPanel->marginRight = 5;
    chartPanel->marginBottom = 55;
    // By the same percentages, the chart panel covers x 500..950 and y 50..450.
    page.page.addPanel(std::move(chartPanel));
    int edits = 0;
    auto table = std::make_unique<PreviewPanel>();
    table->PanelKind = PanelTable;
    table->ShowsPicture = true;
    table->marginLeft = 50;
    // The table covers x 500..950 and y 800..950, so (700, 900) falls inside it.
    table->marginTop = 80;
    table->marginRight = 5;
    table->marginBottom = 5;
    table->OnPanelEdit = [&](PreviewPanel &) { ++edits; };
    // The table draws its own bitmap, filling it blue at the panel's size, and the page shows that
    // bitmap.
    table->OnPanelDraw = [](PreviewPanel &p) {
        p.PictureBitmap = QImage(p.PanelRect.size(), QImage::Format_RGB32);
        p.PictureBitmap.fill(Qt::blue);
    };
    PreviewPanel *tablePtr = &page.page.addPanel(std::move(table));

    QImage img(1000, 1000, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        page.page.draw(p);
    }
    // The table is drawn by its owner; the slot lies on top of the chart (earlier in the list).
    EXPECT_EQ(img.pixel(700, 900), qRgb(0, 0, 255));
    // Each probe falls in one panel: the slot, the table, the chart. A point outside every panel
    // gives an empty hint.
    EXPECT_EQ(page.page.hintAt({200, 150}), HintPictureSlot);
    EXPECT_EQ(page.page.hintAt({700, 900}), HintTablePanel);
    EXPECT_EQ(page.page.hintAt({700, 300}), HintOtherPanel);
    EXPECT_EQ(page.page.hintAt({10, 10}), QString());

    // A right click brings the panel to the front; a table panel's edit event runs.
    EXPECT_FALSE(page.page.rightClick({700, 900}));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(page.page.panels[0].get(), tablePtr);
    EXPECT_EQ(page.page.panels[2].get(), page.slot);
    EXPECT_TRUE(page.page.rightClick({200, 150})); // the slot: the picture menu opens
    EXPECT_EQ(page.page.panels[0].get(), page.slot);
}

TEST(PreviewPage, SettingsKeepPlacementsAndFiles)
{
    QTemporaryDir dir;
    SettingsFile settings(dir.filePath(QStringLiteral("q.in")));
    const QString logo = dir.filePath(QStringLiteral("logo.png"));
    ASSERT_TRUE(gradientImage(30, 20).save(logo, "PNG"));
    {
        Page page;
        page.slot->marginLeft = 33;
        page.slot->PictureStretch = true;
        page.slot->PictureFile = logo;
        // The section name is the prefix plus the slot's PanelNumber, so this writes "sectdata3".
        page.page.SavePreviewPictures(settings, QStringLiteral("sectdata"));
    }
    EXPECT_EQ(settings.ReadString(QStringLiteral("sectdata3"), QStringLiteral("stre")), QStringLiteral("1"));
    Page loaded;
    // Loading reads the margins and the stretch flag back, and loads the bitmap from the stored
    // file.
    loaded.page.LoadPreviewPictures(settings, QStringLiteral("sectdata"));
    EXPECT_EQ(loaded.slot->marginLeft, 33);
    EXPECT_EQ(loaded.slot->marginRight, 60);
    EXPECT_TRUE(loaded.slot->PictureStretch);
    EXPECT_EQ(loaded.slot->PictureBitmap.size(), QSize(30, 20));

    // Missing sections keep the built-in placement and picture; the file name becomes empty.
    Page other;
    other.slot->PictureFile = QStringLiteral("/old.bmp");
    other.slot->PictureBitmap = QImage(5, 5, QImage::Format_RGB32);
    // With the prefix "sectdata3d" there is no saved section, so the margins and bitmap stay as
    // they were and only the file name is cleared.
    other.page.LoadPreviewPictures(settings, QStringLiteral("sectdata3d"));
    EXPECT_EQ(other.slot->marginLeft, 10);
    EXPECT_TRUE(other.slot->PictureFile.isEmpty());
    EXPECT_EQ(other.slot->PictureBitmap.size(), QSize(5, 5));
}

TEST(PreviewPage, SavedPageCarriesTheResolution)
{
    QTemporaryDir dir;
    Page page;
    page.slot->PictureBitmap = gradientImage(50, 40);
    const QString bmp = dir.filePath(QStringLiteral("page.bmp"));
    // The last two arguments choose PNG output and the resolution. A BMP gets 11811 pixels per
    // metre, the same as SetBmpResolution writes for 300.
    ASSERT_TRUE(SavePreviewPage(page.page, {400, 300}, bmp, false, 300));
    const QByteArray b = readAll(bmp);
    EXPECT_EQ(qFromLittleEndian<qint32>(b.constData() + 38), 11811);
    EXPECT_EQ(QImage(bmp).size(), QSize(400, 300));
    const QString png = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(SavePreviewPage(page.page, {400, 300}, png, true, 300));
    EXPECT_TRUE(readAll(png).startsWith("\x89PNG"));
}

TEST(PreviewFormTest, MouseMovesPanelsAndRightClickOpensPictureMenu)
{
    PreviewForm form;
    // grab() draws the view, and that drawing gives each panel its PanelRect.
    form.view->resize(620, 440);
    auto slot = std::make_unique<PreviewPanel>();
    slot->PanelKind = PanelPicture;
    slot->ShowsPicture = true;
    slot->marginRight = 60;
    PreviewPanel *s = &form.page.addPanel(std::move(slot));
    Chart chart;
    auto chartPanel = std::make_unique<PreviewPanel>();
    chartPanel->chart = &chart;
    chartPanel->marginLeft = 60;
    form.page.addPanel(std::move(chartPanel));
    form.view->grab(); // draws, so the panels know their rectangles

    // A left drag inside the front panel moves it; its size stays.
    const QRect before = s->PanelRect;
    const QPoint inside = before.center();
    QTest::mousePress(form.view, Qt::LeftButton, {}, inside);
    QTest::mouseMove(form.view, inside + QPoint(30, 20));
    QTest::mouseRelease(form.view, Qt::LeftButton, {}, inside + QPoint(30, 20));
    form.view->grab();
    // The tolerance of 3 allows for rounding between view and page pixels.
    EXPECT_NEAR(s->PanelRect.left() - before.left(), 30, 3);
    EXPECT_NEAR(s->PanelRect.width(), before.width(), 3);

    // Right on the chart panel brings it to the front; right on the slot asks for the menu.
    QSignalSpy menu(form.view, &PreviewPageView::pictureMenuRequested);
    const QRect chartRect = form.page.panels[1]->PanelRect;
    // The click goes near the chart panel's lower-right corner.
    QTest::mouseClick(form.view, Qt::RightButton, {}, QPoint(chartRect.right() - 5, chartRect.bottom() - 5));
    EXPECT_EQ(form.page.panels[0]->chart, &chart);
    EXPECT_EQ(menu.count(), 0);
    QTest::mouseClick(form.view, Qt::RightButton, {}, s->PanelRect.topLeft() + QPoint(4, 4));
    EXPECT_EQ(form.page.panels[0].get(), s);
    EXPECT_EQ(menu.count(), 1);

    // Kind 3 is a compass rose, so the slot takes the rose's own 37 by 49 size.
    form.pictureChosen(3); // compass E: own size
    SaveTestFigure(form.view->grab(), QStringLiteral("print-preview.png"));
    EXPECT_EQ(s->PanelRect.size(), QSize(37, 49));
    EXPECT_EQ(previewState().PreviewPictureKind, 3);

    // Saving takes the ending of the chosen filter; printing draws every panel.
    QTemporaryDir dir;
    // Filter 1 decides the ending: "page.dat" is saved as page.png.
    ASSERT_TRUE(form.savePage(dir.filePath(QStringLiteral("page.dat")), 1));
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("page.png"))).startsWith("\x89PNG"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
    // PrintAsMetafile is part of the shared preview state, so it is switched off again after
    // printing to keep other tests unaffected.
    previewState().PrintAsMetafile = true;
    form.printPage(printer);
    previewState().PrintAsMetafile = false;
    // More than 1000 bytes of PDF shows that the panels were drawn into the printer output.
    EXPECT_GT(QFileInfo(dir.filePath(QStringLiteral("page.pdf"))).size(), 1000);
}
