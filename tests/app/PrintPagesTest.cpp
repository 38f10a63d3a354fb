// Print pages: the title block's table file and layout, the location map, "Project
// information" filling the title block, and every place that opens a print preview.
#include "app/BufferCommands.h"
#include "common/FullDisk.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"

#include "app/GeologyCommands.h"
#include "app/LocationMap.h"
#include "app/ProjectCommands.h"
#include "app/ProjectInfoDialog.h"
#include "app/TitleBlock.h"
#include "chart/Chart.h"
#include "chart/PreviewForm.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "geology/GeologicalEditor.h"
#include "modelsection/ModelSectionView.h"
#include "platform/ColorInt.h"

#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>

using namespace qelt;

namespace
{

TEST(TitleTableFile, MultiLineCellsSurviveTheRoundTrip)
{
    QTemporaryDir dir;
    TitleTable t;
    t.setCell(0, 0, QStringLiteral("Survey Company\nField office"));
    t.setCell(1, 3, QStringLiteral("2026\r\nMay-June"));
    t.setCell(0, 2, QStringLiteral("<font name=symbol>r</font> 12, line A"));
    t.ColumnWidths = {310, 190};
    const QString name = dir.filePath("title.tbl");
    ASSERT_TRUE(WriteTableFile(name, t));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Line breaks inside a cell become tab and backspace, so every cell stays on one line.
    EXPECT_TRUE(bytes.startsWith("2,4\r\ncw 0,310\r\ncw 1,190\r\n0,0,Survey Company\bField office\r\n"));
    EXPECT_TRUE(bytes.contains("1,3,2026\t\bMay-June\r\n"));
    TitleTable back;
    ASSERT_TRUE(ReadTableFile(name, back));
    EXPECT_EQ(back.Cells, t.Cells);
    EXPECT_EQ(back.ColumnWidths, t.ColumnWidths);
}

TEST(TitleTableFile, LatinOneTextAndLoneCarriageReturnsRead)
{
    // A table written by another program: Latin-1 bytes, lines ended by CR alone.
    QTemporaryDir dir;
    const QString name = dir.filePath("old.tbl");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("2,2\rcw 1,120\r0,0,Soci\xe9t\xe9 d'\xe9tudes\r1,1,Z\xfcrich\r");
    f.close();
    TitleTable t;
    QString why;
    ASSERT_TRUE(ReadTableFile(name, t, &why)) << why.toStdString();
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("Soci\u00e9t\u00e9 d'\u00e9tudes"));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("Z\u00fcrich"));
    EXPECT_EQ(t.ColumnWidths, (std::vector<int>{250, 120}));
}

TEST(TitleTableFile, BadFilesAreRefusedAndChangeNothing)
{
    const QString bad[] = {"",
                           "x,y\r\n",
                           "2,4\r\n5,0,outside\r\n",
                           "2,4\r\ncw 7,100\r\n",
                           "100000,2\r\n",
                           "2,4\r\n0,text without row\r\n"};
    for (const QString &text : bad) {
        TitleTable t;
        t.setCell(0, 0, QStringLiteral("kept"));
        QString why;
        EXPECT_FALSE(ParseTableFile(text, t, &why)) << text.toStdString();
        EXPECT_FALSE(why.isEmpty());
        EXPECT_EQ(t.cell(0, 0), QStringLiteral("kept"));
    }
}

// A table that cannot be written says where and why, after the grid's own words.
TEST(TitleTableFile, AFailedSaveSaysWhy)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("gone/title.tbl");
    QString why;
    EXPECT_FALSE(WriteTableFile(name, TitleTable(), &why));
    EXPECT_EQ(why, "Cannot Create " + QDir::toNativeSeparators(name) + ": No such file or directory");
}

TEST(TitleTableLayout, RowsKeepTheirShareAndNeverFallUnderThreePixels)
{
    // A 400 x 60 panel for four equal rows: round(61 * 0.25 - 3) = 12, font round(12 * 0.66) = 8.
    const TitleBlockLayout a = LayoutTitleBlock({30, 30, 30, 30}, {250, 250}, 400, 60);
    EXPECT_EQ(a.RowHeights, (std::vector<int>{12, 12, 12, 12}));
    EXPECT_EQ(a.FontHeight, 8);
    EXPECT_EQ(a.ColumnWidths, (std::vector<int>{198, 198}));
    const TitleBlockLayout tiny = LayoutTitleBlock({30, 30, 30, 30}, {250, 250}, 4, 4);
    for (int v : tiny.RowHeights)
        EXPECT_EQ(v, 3);
    for (int v : tiny.ColumnWidths)
        EXPECT_EQ(v, 3);
}

TEST(LocationMap, TwoPointsRunThroughTheMiddleOfASquareWindow)
{
    EXPECT_TRUE(DrawLocationMap({}, 120, 120).isNull());
    EXPECT_TRUE(DrawLocationMap({{5, 5}}, 120, 120).isNull()); // one point is no trace

    // (0, 0) to (1000, 0): a 1200 m window centred on (500, 0); the trace at mid-height from
    // pixel round(100 * w / 1200) to round(1100 * w / 1200).
    double box[4] = {};
    const QImage map = DrawLocationMap({{0, 0}, {1000, 0}}, 240, 240,
                                       [&](int w, int h, double x0, double y0, double x1, double y1) {
                                           box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
                                           QImage grey(w, h, QImage::Format_RGB32);
                                           grey.fill(QColor(200, 200, 200));
                                           return grey;
                                       });
    EXPECT_DOUBLE_EQ(box[0], -100);
    EXPECT_DOUBLE_EQ(box[1], -600);
    EXPECT_DOUBLE_EQ(box[2], 1100);
    EXPECT_DOUBLE_EQ(box[3], 600);
    ASSERT_EQ(map.size(), QSize(240, 240));
    const QRgb red = qRgb(255, 0, 0);
    EXPECT_EQ(map.pixel(20, 120), red);
    EXPECT_EQ(map.pixel(220, 120), red);
    EXPECT_EQ(map.pixel(120, 120), red);
    EXPECT_NE(map.pixel(18, 120), red);
    EXPECT_NE(map.pixel(222, 120), red);
    EXPECT_EQ(map.pixel(120, 60), qRgb(200, 200, 200)); // the aerial picture under the trace

    // Without a map picture: the red trace on white.
    const QImage plain = DrawLocationMap({{0, 0}, {1000, 0}}, 240, 240);
    EXPECT_EQ(plain.pixel(120, 60), qRgb(255, 255, 255));
    EXPECT_EQ(plain.pixel(120, 120), red);
}

// A map service on 127.0.0.1: the metadata returns the asked area, the picture is plain blue;
// with answer off it takes connections and never answers.
class MapServer : public QObject
{
  public:
    bool answer = true;
    int requests = 0;
    QStringList paths; // every request's path, in order
    MapServer()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] {
                    buffer[s] += s->readAll();
                    if (!buffer[s].contains("\r\n\r\n"))
                        return;
                    ++requests;
                    paths << QString::fromLatin1(buffer[s].split(' ').value(1));
                    if (answer)
                        reply(s, paths.last());
                });
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

  private:
    void reply(QTcpSocket *s, const QString &path)
    {
        QByteArray body;
        if (path.contains(QLatin1String("Imagery/Metadata")))
            body = "<VintageStart>2011</VintageStart>";
        else if (path.contains(QLatin1String("fmt=png"))) {
            QImage blue(300, 300, QImage::Format_RGB32);
            blue.fill(QColor(0, 0, 200));
            QBuffer b(&body);
            b.open(QIODevice::WriteOnly);
            blue.save(&b, "PNG");
        } else if (path.contains(QLatin1String("mapArea="))) {
            const QStringList v = path.section(QLatin1String("mapArea="), 1)
                                      .section(QLatin1Char('&'), 0, 0)
                                      .split(QLatin1Char(','));
            body = QStringLiteral(
                       "<SouthLatitude>%1</SouthLatitude><WestLongitude>%2</WestLongitude>"
                       "<NorthLatitude>%3</NorthLatitude><EastLongitude>%4</EastLongitude><Zoom>14</Zoom>")
                       .arg(v.value(0), v.value(1), v.value(2), v.value(3))
                       .toLatin1();
        }
        s->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QTcpServer server;
    std::map<QTcpSocket *, QByteArray> buffer;
};

// The location map through the aerial-map client: the picture under the red trace when the
// service answers; the red trace on white without a key and when the service is silent.
TEST(LocationMap, AerialPictureFromTheMapServiceOrPlainWhite)
{
    MapServer server;
    AerialMapSettings s;
    s.BaseAddress = server.base();
    const arofcomplexM trace = {{500000, 5500000}, {503000, 5502000}};
    const QRgb red = qRgb(255, 0, 0), white = qRgb(255, 255, 255);
    EXPECT_FALSE(bool(AerialLocationMapSource(s, 32))); // no key: no source
    QImage map = DrawLocationMap(trace, 240, 240, AerialLocationMapSource(s, 32));
    EXPECT_EQ(map.pixel(120, 30), white);
    EXPECT_EQ(map.pixel(120, 120), red);
    EXPECT_EQ(server.requests, 0);

    s.Key = QStringLiteral("k");
    s.TimeoutMs = 5000;
    map = DrawLocationMap(trace, 240, 240, AerialLocationMapSource(s, 32));
    EXPECT_GT(server.requests, 0);
    EXPECT_EQ(map.pixel(120, 30), qRgb(0, 0, 200));
    EXPECT_EQ(map.pixel(120, 120), red);

    // A kilometre program's trace asks the service for the same area in metres.
    const auto areaAsked = [&] {
        for (const QString &p : server.paths)
            if (p.contains(QLatin1String("mapArea=")))
                return p.section(QLatin1String("mapArea="), 1).section(QLatin1Char('&'), 0, 0);
        return QString();
    };
    const QString metreArea = areaAsked();
    ASSERT_FALSE(metreArea.isEmpty());
    server.paths.clear();
    const arofcomplexM traceKm = {{500, 5500}, {503, 5502}};
    map = DrawLocationMap(traceKm, 240, 240, AerialLocationMapSource(s, 32, 1000.0));
    EXPECT_EQ(areaAsked(), metreArea);
    EXPECT_EQ(map.pixel(120, 30), qRgb(0, 0, 200));

    server.answer = false;
    s.TimeoutMs = 300;
    map = DrawLocationMap(trace, 240, 240, AerialLocationMapSource(s, 32));
    EXPECT_EQ(map.pixel(120, 30), white);
    EXPECT_EQ(map.pixel(120, 120), red);
}

int DarkPixels(const QImage &img, const QRect &r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += qGray(img.pixel(x, y)) < 100 ? 1 : 0;
    return n;
}

struct PrintWindow : MainWindowFixture {
    std::vector<int> pagePanels; // panel count of every page shown
    std::vector<QString> captions;
    std::function<void(PreviewForm &)> onPage;

    void SetUp() override
    {
        OpenWindow();
        OpenApplyingMesh(*form, ExampleLinePath());
        PreviewFormRunner = [this](PreviewForm &f) {
            pagePanels.push_back(int(f.page.panels.size()));
            captions.push_back(f.windowTitle());
            f.resize(1100, 800);
            f.show();
            QApplication::processEvents();
            if (onPage)
                onPage(f);
            f.close();
        };
    }
    void TearDown() override { PreviewFormRunner = nullptr; }

    void TypeCompany(const QString &company)
    {
        prompts.onDialog = [&](QDialog &d) {
            auto &p = static_cast<ProjectInfoDialog &>(d);
            p.Edit(1)->setFocus();
            QTest::keyClicks(p.Edit(1), company);
            // The cell shows the typed text while the dialog is still open.
            EXPECT_EQ(form->Printing().InfoForm()->Cell(0, 0), QStringLiteral("Company: ") + company);
            p.Edit(7)->setText(QStringLiteral("Receiver R-48")); // filled by the program: no cell yet
            EXPECT_EQ(form->Printing().InfoForm()->Cell(1, 0), QString());
            return int(QDialog::Accepted);
        };
        form->Printing().ShowProjectInformation();
        prompts.onDialog = nullptr;
    }
};

TEST_F(PrintWindow, TypedCompanyFillsTheTitleBlockAndIsSavedWithTheProject)
{
    TypeCompany(QStringLiteral("Geo Survey Ltd"));
    EXPECT_EQ(form->Document().ProjectInfoTexts()[0], "Geo Survey Ltd");
    EXPECT_EQ(form->Printing().InfoForm()->Cell(1, 0),
              QStringLiteral("Instruments: Receiver R-48")); // written when closed

    const QString project = dir.filePath("line.t2d");
    ASSERT_TRUE(form->Project().SaveProjectFile(project));
    MainWindow again(dir.filePath("qelttem2d.in"), &prompts);
    ASSERT_EQ(again.Project().LoadProjectFile(project), 0);
    EXPECT_EQ(again.Document().ProjectInfoTexts()[0], "Geo Survey Ltd");
}

// The title block on the print page names the line in hand: another data file brings empty
// project fields, a project its own; a free cell of the table stays the user's.
TEST_F(PrintWindow, TitleBlockShowsTheProjectInformationOfTheLineInHand)
{
    TypeCompany(QStringLiteral("Geo Survey Ltd"));
    const QString project = dir.filePath("line.t2d");
    ASSERT_TRUE(form->Project().SaveProjectFile(project));
    TitleBlockDialog &block = *form->Printing().InfoForm();
    block.SetCell(1, 2, QStringLiteral("Sheet 4"));
    // The cells of the title block as the print page draws them, row by row.
    const auto page = [&] {
        QStringList cells;
        onPage = [&](PreviewForm &) {
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 2; ++c)
                    cells << block.Cell(c, r);
        };
        form->Printing().ShowPrintPreview();
        onPage = nullptr;
        return cells.join(QLatin1Char('|')).toStdString();
    };
    const std::string none = "|||||Sheet 4||";
    const std::string typed = "Company: Geo Survey Ltd|Instruments: Receiver R-48||||Sheet 4||";

    OpenApplyingMesh(*form, QStringLiteral(QELT_TEST_DATA_DIR "/fd_vmd.t2d"));
    // The fixture lacks values and a whole channel: opening said so, once.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("observed values are missing")))
        << messages[0].toStdString();
    messages.clear();
    EXPECT_EQ(page(), none) << "another data file";
    form->Files().OpenChosenFile(project);
    EXPECT_EQ(page(), typed) << "the project";
    OpenApplyingMesh(*form, ExampleLinePath());
    EXPECT_EQ(page(), none) << "the example again";
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

TEST_F(PrintWindow, MainPageRendersToPngAndPdfWithTheTitleBlock)
{
    TypeCompany(QStringLiteral("Geo Survey Ltd"));
    const int columnWidth = form->Printing().InfoForm()->TableGrid->columnWidth(0);
    const QString png = dir.filePath("page.png"), pdf = dir.filePath("page.pdf");
    onPage = [&](PreviewForm &f) {
        ASSERT_TRUE(f.savePage(png, 1));
        ASSERT_TRUE(f.savePdf(pdf));
        // On a disk that fills up the old PDF stays whole and the save says it failed.
        FullDisk disk(16384);
        if (disk.Mounted()) {
            const QString kept = disk.FilePath("page.pdf");
            ASSERT_TRUE(f.savePdf(kept));
            QFile old(kept);
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            const QByteArray before = old.readAll();
            old.close();
            ASSERT_TRUE(disk.Fill());
            EXPECT_FALSE(f.savePdf(kept));
            ASSERT_TRUE(old.open(QIODevice::ReadOnly));
            EXPECT_EQ(old.readAll(), before);
            EXPECT_EQ(disk.Names(), (QStringList{"filler", "page.pdf"}));
        }
        if (const QString path = TestFigurePath(QStringLiteral("print-page.png")); !path.isEmpty())
            f.savePage(path, 1);
    };
    form->Printing().ShowPrintPreview();
    ASSERT_EQ(pagePanels, std::vector<int>{4}); // data chart, model section, title block, picture slot
    EXPECT_EQ(captions[0], QStringLiteral("Print preview"));
    // The live table keeps its columns.
    EXPECT_EQ(form->Printing().InfoForm()->TableGrid->columnWidth(0), columnWidth);

    QImage page(png);
    ASSERT_FALSE(page.isNull());
    const int w = page.width(), h = page.height();
    EXPECT_GT(w, h); // landscape
    // Text in the title block's first cell (left half, top row of the band from 87 % to 99 %).
    EXPECT_GT(DarkPixels(page, QRect(w / 100 + 4, h * 87 / 100 + 3, w / 3, h * 3 / 100 - 4)), 20);
    // The model section's cells in colour between 47 % and 87 %.
    int coloured = 0;
    for (int y = h * 55 / 100; y < h * 80 / 100; y += 4)
        for (int x = w / 5; x < w * 4 / 5; x += 4) {
            const QColor c = page.pixelColor(x, y);
            coloured += c.saturation() > 80 ? 1 : 0;
        }
    EXPECT_GT(coloured, 100);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    EXPECT_GT(f.size(), 2000);
}

// The page's "Save" and "PDF" buttons name the file that was not written and give the system's
// reason: a folder that does not exist, and a full disk (where the old PDF stays whole).
TEST_F(PrintWindow, FailedSavesOfThePageSayWhy)
{
    FullDisk disk(16384);
    const QString gone = dir.filePath(QStringLiteral("gone/page"));
    struct Case {
        const char *button;
        QString chosen;
        int filter; // the save dialog's filter: 1 BMP, 2 PNG
        QString written;
        int error;
    };
    std::vector<Case> cases = {{"Save", gone, 2, gone + ".png", ENOENT},
                               {"Save", gone + ".png", 1, gone + ".bmp", ENOENT},
                               {"PDF", gone, 1, gone + ".pdf", ENOENT}};
    if (disk.Mounted())
        cases.push_back({"PDF", disk.FilePath(QStringLiteral("page.pdf")), 1,
                         disk.FilePath(QStringLiteral("page.pdf")), ENOSPC});
    onPage = [&](PreviewForm &f) {
        const auto button = [&](const char *text) {
            for (QPushButton *b : f.findChildren<QPushButton *>())
                if (b->text() == QLatin1String(text))
                    return b;
            return static_cast<QPushButton *>(nullptr);
        };
        if (disk.Mounted()) {
            ASSERT_TRUE(f.savePdf(disk.FilePath(QStringLiteral("page.pdf"))));
            ASSERT_TRUE(disk.Fill());
        }
        for (const Case &c : cases) {
            QPushButton *b = button(c.button);
            ASSERT_NE(b, nullptr) << c.button;
            messages.clear();
            prompts.files = {c.chosen};
            prompts.filters = {c.filter};
            b->click();
            ASSERT_EQ(messages.size(), 1u) << c.button << " " << c.written.toStdString();
            const QString &said = messages[0];
            EXPECT_TRUE(
                said.startsWith("The file " + QDir::toNativeSeparators(c.written) + " was not saved: "))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(c.error)), Qt::CaseInsensitive))
                << said.toStdString();
        }
        if (disk.Mounted()) {
            EXPECT_EQ(disk.Names(), (QStringList{"filler", "page.pdf"}));
        }
    };
    form->Printing().ShowPrintPreview();
    ASSERT_EQ(pagePanels.size(), 1u);
}

// Output of a poppler tool run on a file; nothing when the tool is missing.
QString PopplerOutput(const QString &tool, const QStringList &args)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return {};
    QProcess p;
    p.start(exe, args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The images listed by "pdfimages -list" (two header lines, then one line per image).
int PdfImageCount(const QString &pdf)
{
    const QStringList lines = PopplerOutput(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                  .split('\n', Qt::SkipEmptyParts);
    return int(lines.size()) - 2;
}

TEST_F(PrintWindow, PdfPageHoldsVectorTextEmbeddedFontsAndNoChartImages)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        GTEST_SKIP() << "poppler-utils not installed";
    TypeCompany(QStringLiteral("Geo Survey Ltd"));
    Chart &data = form->DataChart().View().chart();
    ASSERT_FALSE(data.series().empty());
    const QString legendEntry = data.series().front()->title;
    const QString pdf = dir.filePath("page.pdf"), chartOnly = dir.filePath("chart.pdf");
    onPage = [&](PreviewForm &f) {
        ASSERT_TRUE(f.savePdf(pdf));
        if (const QString path = TestFigurePath(QStringLiteral("print-page.pdf")); !path.isEmpty())
            f.savePdf(path);
    };
    form->Printing().ShowPrintPreview();
    ASSERT_EQ(pagePanels.size(), 1u);

    // Text is text: the axis titles, the legend and the title block's caption with its value.
    const QString text = PopplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, "-"});
    EXPECT_TRUE(text.contains(QStringLiteral("Distance, m"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Company: Geo Survey Ltd"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Instruments: Receiver R-48"))) << text.toStdString();
    EXPECT_TRUE(text.contains(legendEntry)) << legendEntry.toStdString();
    // Every font is embedded (the "emb" column of each font line says "yes").
    const QStringList fonts =
        PopplerOutput(QStringLiteral("pdffonts"), {pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(fonts.isEmpty());
    for (const QString &line : fonts)
        EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
    // Text keeps its screen size on the page: no word taller than 20 pt (a font given in points
    // and taken at the printer's resolution came out a hundred points tall).
    const QString boxes = PopplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, "-"});
    static const QRegularExpression word(
        QStringLiteral("yMin=\"([0-9.]+)\" xMax=\"[0-9.]+\" yMax=\"([0-9.]+)\">([^<]*)<"));
    int words = 0;
    for (auto m = word.globalMatch(boxes); m.hasNext();) {
        const auto w = m.next();
        ++words;
        EXPECT_LT(w.captured(2).toDouble() - w.captured(1).toDouble(), 20.0) << w.captured(3).toStdString();
    }
    EXPECT_GT(words, 20);
    // No image: the data chart, the section's cells and the title block are vectors.
    EXPECT_EQ(PdfImageCount(pdf), 0);

    // The cells reach the page in their own colours: a model with a colour per column, printed
    // again, shows every column's colour where the page is drawn at 50 dots per inch.
    ModelSectionView &section = *form->SectionView();
    std::vector<QRgb> columnColors;
    for (int c = 0; c <= section.LastColumn; ++c) {
        const double value = section.ColorMin * std::pow(section.ColorMax / section.ColorMin,
                                                         (c + 0.5) / (section.LastColumn + 1));
        for (double &cell : section.Values[0][std::size_t(c)])
            cell = value;
        columnColors.push_back(colorFromInt(section.ValueToColor(value)).rgb());
    }
    section.Redraw();
    const QString cells = dir.filePath("cells.pdf");
    onPage = [&](PreviewForm &f) { ASSERT_TRUE(f.savePdf(cells)); };
    form->Printing().ShowPrintPreview();
    EXPECT_EQ(PdfImageCount(cells), 0);
    PopplerOutput(QStringLiteral("pdftoppm"),
                  {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                   QStringLiteral("-singlefile"), cells, dir.filePath("cells")});
    const QImage drawn(dir.filePath("cells.png"));
    ASSERT_FALSE(drawn.isNull());
    std::set<QRgb> shown;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            shown.insert(drawn.pixel(x, y));
    for (std::size_t c = 0; c < columnColors.size(); ++c) {
        const QRgb want = columnColors[c];
        const bool found = std::any_of(shown.begin(), shown.end(), [want](QRgb got) {
            return std::abs(qRed(got) - qRed(want)) <= 2 && std::abs(qGreen(got) - qGreen(want)) <= 2 &&
                   std::abs(qBlue(got) - qBlue(want)) <= 2;
        });
        EXPECT_TRUE(found) << "column " << c << " colour " << std::hex << want;
    }

    // The data chart alone on a page: no image at all.
    PreviewFormRunner = [&](PreviewForm &f) { ASSERT_TRUE(f.savePdf(chartOnly)); };
    ShowChartPreview(form.get(), data, &prompts);
    EXPECT_EQ(PdfImageCount(chartOnly), 0);
    const QString chartText =
        PopplerOutput(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), chartOnly, "-"});
    EXPECT_TRUE(chartText.contains(QStringLiteral("Distance, m")));
}

TEST_F(PrintWindow, PlacementsOfThePageAreKeptInTheSettings)
{
    onPage = [](PreviewForm &f) {
        f.page.panels[0]->marginTop = 9; // the data chart moved by the user
    };
    form->Printing().ShowPrintPreview();
    std::vector<int> tops;
    onPage = [&](PreviewForm &f) {
        for (auto &p : f.page.panels)
            if (p->PanelNumber == 0)
                tops.push_back(p->marginTop);
    };
    form->Printing().ShowPrintPreview();
    EXPECT_EQ(tops, std::vector<int>{9});
}

TEST_F(PrintWindow, EveryPrintPreviewEntryOpensAPage)
{
    // The model section's colour-bar popup: the section alone.
    form->SectionView()->printPreview();
    // The data chart's pseudo-section popup.
    form->DataChart().PseudoSectionItem->trigger();
    form->DataChartView()->PopupMenuClick(5);
    ASSERT_EQ(pagePanels, (std::vector<int>{1, 1}));

    // The buffer viewer with two, then four buffered models: three- and four-section pages.
    form->ModelBuffers().ModelBufferClick(0);
    form->ModelBuffers().ModelBufferClick(1);
    form->Printing().ShowBufferedModels();
    SectionBufferViewer *v = form->Printing().BufferViewer();
    ASSERT_TRUE(v->isVisible());
    EXPECT_EQ(v->windowTitle(), QStringLiteral("Sections from buffer"));
    EXPECT_FALSE(v->ThirdPane->isVisible());
    QTest::mouseClick(v->PrintButton, Qt::LeftButton);
    form->ModelBuffers().ModelBufferClick(2); // filled slots ask; keep the model in them
    prompts.onQuestion = [](const QString &, const QStringList &) { return QStringLiteral("To buffer"); };
    form->ModelBuffers().ModelBufferClick(2);
    form->ModelBuffers().ModelBufferClick(3);
    form->Printing().ShowBufferedModels();
    EXPECT_TRUE(v->FourthPane->isVisible());
    QString figure;
    onPage = [&](PreviewForm &f) {
        if (const QString path = TestFigurePath(QStringLiteral("print-buffers.png")); !path.isEmpty())
            f.savePage(path, 1);
    };
    QTest::mouseClick(v->PrintButton, Qt::LeftButton);
    EXPECT_EQ(pagePanels, (std::vector<int>{1, 1, 5, 6}));
    v->close();
}

TEST_F(PrintWindow, BufferedModelsShowTheirAverageAndMisfit)
{
    ModelSectionView &s = *form->SectionView();
    const auto fill = [&](double v) {
        for (auto &column : s.Values[0])
            std::fill(column.begin(), column.end(), v);
    };
    fill(100);
    form->ModelBuffers().ModelBufferClick(0);
    fill(400);
    form->ModelBuffers().ModelBufferClick(1);
    form->UpdateBufferMenu();
    form->Printing().ShowBufferedModels();
    SectionBufferViewer &v = *form->Printing().BufferViewer();
    EXPECT_EQ(v.FirstPane->chart().title.text, QStringLiteral("Resistivity contour-section Model 1"));
    // Both panes share the main section's colour range.
    EXPECT_EQ(v.SecondPane->model().UserMin, s.ColorMin);
    EXPECT_EQ(v.SecondPane->model().UserMax, s.ColorMax);
    QTest::mouseDClick(static_cast<QWidget *>(v.LowerSplitter), Qt::LeftButton);
    ASSERT_TRUE(BufferAveragePane);
    // 100 and 400: the geometric mean 200, misfits 50 % and 100 % / 2 = 50 % on average.
    const ararofdoubleM &mean = v.ThirdPane->model().GridValues;
    const ararofdoubleM &misfit = v.FourthPane->model().GridValues;
    ASSERT_FALSE(mean.empty());
    EXPECT_NEAR(mean[3][2], 200, 1e-9);
    EXPECT_NEAR(misfit[3][2], 50, 1e-9);
    EXPECT_EQ(v.FourthPane->chart().title.text, QStringLiteral("Misfit average %"));
    v.close();
}

TEST_F(PrintWindow, EmptyLinePrintsNothing)
{
    MainWindow empty(dir.filePath("other.in"), &prompts);
    empty.Printing().ShowPrintPreview();
    EXPECT_TRUE(pagePanels.empty());
}

} // namespace

TEST_F(PrintWindow, GeologicalEditorPrintsItsChartAndShowsTheOutputSettings)
{
    form->GeologicalEditorAction()->trigger();
    geology::GeologicalEditor &editor = *form->Geology().Editor;
    ASSERT_TRUE(editor.isVisible());
    editor.PrintPreviewAction->trigger();
    ASSERT_EQ(pagePanels.size(), 1u);
    EXPECT_EQ(pagePanels[0], 1) << "the polygon chart alone";
    QStringList shown;
    prompts.onDialog = [&](QDialog &d) {
        shown << d.windowTitle();
        return 0;
    };
    editor.OutputSettingsAction->trigger();
    EXPECT_EQ(shown.size(), 1);
    editor.close();
}
