// Borehole records, borehole files, MOD1D boreholes and log import.
#include "linefiles/Boreholes.h"
#include "common/TestFiles.h"
#include "geology/LogImportWindow.h"

#include <QComboBox>
#include <QTableView>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace geology;

namespace
{
void writeText(const QString &name, const QByteArray &text)
{
    WriteTestFile(name, text);
}

// A log curve, and a lithology column of three layers in the editor's layer form.
arcar editorList()
{
    carotagedata log;
    log.Kind = 0;
    log.Title = "BH-1 log";
    log.Name = "bh1";
    log.Position = 120;
    log.Points = {{0, 10}, {5, 20}, {10, 40}, {15, 80}};
    log.LayerColors = {0, 0, 0, 0};
    log.LogValues = true;
    log.Norming = 1;
    log.CurveColor = 0xFF;
    log.Angle = 12.5;
    carotagedata lith;
    lith.Kind = 2;
    lith.Position = 150; // no title: gets "150"
    lith.WidthPercent = 3;
    lith.LayerBottoms = {2, 7, 20};
    lith.LayerThicknesses = {2, 5, 13};
    lith.LayerColors = {0xFF, 0xFF00, 0xFF0000};
    lith.LayerPatterns = {0, 4, 12};
    lith.LayerTexts = {"soil", "sand", "gr\xC3\xA4nite"};
    lith.Spare = 3.5;
    return {log, lith};
}

#ifdef Q_OS_UNIX
// Writes the header and then rows of "1 2" (or the given row) into the named pipe until more
// than `rowLimit` bytes of rows are in or its reader closes it; returns the row bytes written.
qint64 feedPipe(const QByteArray &pipe, const char *header, qint64 rowLimit, const char *row = "1 2\n")
{
    qint64 written = 0;
    const int fd = ::open(pipe.constData(), O_WRONLY);
    if (fd < 0)
        return written;
    QByteArray rows;
    for (int i = 0; i < 1000; ++i)
        rows += row;
    if (*header == 0 || ::write(fd, header, std::strlen(header)) > 0)
        while (written <= rowLimit) {
            const ssize_t n = ::write(fd, rows.constData() + written % rows.size(),
                                      size_t(rows.size() - written % rows.size()));
            if (n <= 0)
                break;
            written += n;
        }
    ::close(fd);
    return written;
}

// The text log's and the log table's import of one path, each returning its refusal.
std::vector<std::pair<const char *, std::function<QString()>>> BothLogImports(const QByteArray &path)
{
    return {
        {"text log",
         [path] {
             carotagedata b;
             QString why;
             EXPECT_FALSE(ImportTextLog(QFile::decodeName(path), b, 1.0, &why));
             return why;
         }},
        {"log table", [path] { return LoadFileIntoGrid(QFile::decodeName(path)).refusal; }},
    };
}
#endif
} // namespace

TEST(BoreholeFile, RoundTripBringsColumnsToPointForm)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("holes.crt");
    arcar list = editorList();
    WriteCarotageFile(name, list);
    EXPECT_EQ(list[1].Title, "150");

    // The editor reads its files in the layer form: everything comes back as written.
    arcar editor;
    BoreholeGeo keep;
    keep.layerForm = true;
    ReadCarotageFile(name, editor, keep);
    ASSERT_EQ(editor.size(), 2u);
    EXPECT_EQ(editor[1].Title, "150");
    EXPECT_EQ(editor[1].LayerTexts, list[1].LayerTexts);
    EXPECT_EQ(editor[1].LayerPatterns, list[1].LayerPatterns);
    EXPECT_EQ(editor[1].LayerBottoms, list[1].LayerBottoms);
    EXPECT_EQ(editor[1].Spare, 3.5);
    EXPECT_EQ(editor[1].Points.size(), 6u); // rebuilt from the bottoms by the writer
    EXPECT_EQ(editor[0].Angle, 12.5);
    EXPECT_EQ(editor[0].CurveColor, 0xFF);
    EXPECT_TRUE(editor[0].LogValues);
    ASSERT_EQ(editor[0].Points.size(), 4u);
    EXPECT_EQ(editor[0].Points[3].im, 80);

    // The main window's list: first borehole holds 4 points and no bottoms, so only columns
    // without points are expanded; the lithology column has points, so it is not. Put the
    // column first to take the two-per-layer layout decision from it.
    arcar swapped = {list[1], list[0]};
    WriteCarotageFile(name, swapped);
    arcar main;
    ReadCarotageFile(name, main);
    const carotagedata &c = main[0];
    ASSERT_EQ(c.Points.size(), 6u);
    EXPECT_EQ(c.LayerColors, (arofintM{0xFF, 0xFF, 0xFF00, 0xFF00, 0xFF0000, 0xFF0000}));
    EXPECT_EQ(c.LayerTexts[5], "gr\xC3\xA4nite");
    const double depths[] = {0, 2, 2, 7, 7, 20};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(c.Points[k].re, depths[k]);
    // Working curve of the log: ln, median removed (norming 1).
    const carotagedata &l = main[1];
    EXPECT_NEAR(l.Median, (std::log(20.0) + std::log(40.0)) / 2, 1e-12);
    EXPECT_NEAR(l.WorkPoints[0].im, std::log(10.0) - l.Median, 1e-12);
    EXPECT_NEAR(l.ValueMax, std::log(80.0) - l.Median, 1e-12);
}

TEST(BoreholeFile, UnitScalingAndRefusals)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("u.crt");
    struct Case {
        bool writerKm, readerKm;
        double factor;
    } cases[] = {{true, false, 1000}, {true, true, 1}, {false, true, 0.001}, {false, false, 1}};
    for (const Case &c : cases) {
        arcar list = editorList();
        BoreholeGeo w;
        w.kmProgram = c.writerKm;
        WriteCarotageFile(name, list, w);
        arcar back;
        BoreholeGeo r;
        r.kmProgram = c.readerKm;
        r.layerForm = true;
        ReadCarotageFile(name, back, r);
        EXPECT_DOUBLE_EQ(back[0].Position, 120 * c.factor);
        EXPECT_DOUBLE_EQ(back[1].LayerBottoms[2], 20 * c.factor);
        EXPECT_DOUBLE_EQ(back[1].LayerThicknesses[1], 5 * c.factor);
        EXPECT_DOUBLE_EQ(back[0].Points[1].re, 5 * c.factor);
    }
    // A file shorter than its counts: an error, and the list as it was.
    arcar list = editorList();
    WriteCarotageFile(name, list);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.resize(f.size() - 800);
    f.close();
    arcar kept = editorList();
    EXPECT_THROW(ReadCarotageFile(name, kept), BoreholeFileError);
    EXPECT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[1].Title, "");
    EXPECT_THROW(ReadCarotageFile(dir.filePath("missing.crt"), kept), BoreholeFileError);
}

TEST(BoreholeFile, OlderTextListWithDataFiles)
{
    QTemporaryDir dir;
    const QString data = dir.filePath("bh7.txt");
    writeText(data, "depth value\n0 1 255 9 top_soil\n12.5 3 255 9 fine_sand\n20 4\n");
    const QString list = dir.filePath("old.crt");
    writeText(list, (dir.filePath("gone.txt") + "\nmissing\n1 2 3 4 5 6 7\n" + data +
                     "\nBH 7\n300 2 2 0 1 65280 0\n")
                        .toUtf8());
    arcar out;
    ReadCarotageFile(list, out);
    ASSERT_EQ(out.size(), 1u);
    const carotagedata &b = out[0];
    EXPECT_EQ(b.Name, data.toStdString());
    EXPECT_EQ(b.Title, "BH 7");
    EXPECT_EQ(b.Position, 300);
    EXPECT_EQ(b.Kind, 2);
    EXPECT_EQ(b.DataIndex, 1);
    EXPECT_EQ(b.CurveColor, 65280);
    ASSERT_EQ(b.Points.size(), 3u);
    EXPECT_EQ(b.Points[1].re, 12.5);
    EXPECT_EQ(b.Points[1].im, 3);
    EXPECT_EQ(b.LayerColors[1], 255);
    EXPECT_EQ(b.LayerPatterns[1], 9);
    EXPECT_EQ(b.LayerTexts[1], "fine sand");
    EXPECT_EQ(b.LayerTexts[2], "");
    EXPECT_EQ(b.LayerPatterns[2], 9); // repeated from the line before

    EXPECT_EQ(IndexOfValue({1.0, 2.0}, 1.000001), 0);
    EXPECT_EQ(IndexOfValue({1.0, NoValue}, NoValue), -1);
    EXPECT_EQ(IndexOfValue({1.0, 2.0}, 3.0), -1);
}

TEST(BoreholeFile, Mod1dModelsBecomeValueColumns)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("m.mod1d");
    writeText(name, "units: km\n"
                    "sounding_number 2\n"
                    "title one\n"
                    "line_pos 1.5\n"
                    "par_rho 100 10 1000\n"
                    "par_rho_range 1 2\n"
                    "par_thick 0.01 0.02\n"
                    "par_vs 1 2 3\n"
                    "title half-space only\n"
                    "line_pos 2\n"
                    "par_rho 50\n"
                    "title no position\n"
                    "par_rho 1 2\n"
                    "par_thick 5\n");
    arcar list = editorList();
    QStringList offered;
    ASSERT_TRUE(ReadMod1dBoreholes(name, list, [&](const QStringList &p) {
        offered = p;
        return QString("rho");
    }));
    EXPECT_EQ(offered, (QStringList{"Vs", "rho"}));
    ASSERT_EQ(list.size(), 2u);
    const carotagedata &b = list[0];
    EXPECT_EQ(b.Kind, 3);
    EXPECT_TRUE(b.LogValues);
    EXPECT_DOUBLE_EQ(b.Position, 1500);
    ASSERT_EQ(b.Points.size(), 6u);
    EXPECT_NEAR(b.Points[3].re, 30, 1e-9);
    EXPECT_NEAR(b.Points[5].re, 33, 1e-9); // half-space bottom: 1.1 x its top
    EXPECT_EQ(b.Points[5].im, 1000);
    EXPECT_EQ(b.LayerBottoms.size(), 3u);
    EXPECT_NEAR(b.ValueMax, std::log(1000.0), 1e-12);
    EXPECT_EQ(list[1].Points[1].re, 0); // zero-height column

    const QString none = dir.filePath("none.mod1d");
    writeText(none, "title\nline_pos 1\n");
    arcar kept = editorList();
    EXPECT_FALSE(ReadMod1dBoreholes(none, kept));
    EXPECT_EQ(kept.size(), 2u);
}

TEST(LogImport, LasColumnsNullValuesAndUnits)
{
    QTemporaryDir dir;
    const QString las = dir.filePath("well.las");
    QByteArray text = "~Version\nVERS. 2.0 :\n~Well\nNULL. -999.25 :\n~Curve\nDEPT.FT :\n";
    for (int i = 0; i < 32; ++i)
        text += "# filler line\n";
    text += "~A DEPTH GR RES\n"
            "-10 50 2\n"
            "20 -999.25 4\n"
            "30 -9999 8\n"
            "40 70 16\n";
    writeText(las, text);
    EXPECT_DOUBLE_EQ(LoadFileIntoGrid(las).nullValue, -999.25);
    LogImportTable t = LoadFileIntoGrid(las);
    EXPECT_EQ(t.cell(0, 0), "Type");
    EXPECT_EQ(t.cell(1, 0), "None");
    EXPECT_EQ(t.cell(1, 40), "~A");
    EXPECT_EQ(t.startRow, 41);
    EXPECT_EQ(t.endRow, 44);
    EXPECT_EQ(t.columns(), 5); // "~A DEPTH GR RES" is the widest line
    t.setCell(1, 0, "Z");
    t.setCell(1, 1, "ft");
    t.setCell(2, 0, "par1");
    t.setCell(2, 1, "lin");
    t.setCell(3, 0, "par3");
    t.setCell(3, 1, "log");
    const std::vector<LogCurve> curves = BuildCurves(t, -999.25);
    ASSERT_EQ(curves.size(), 2u);
    ASSERT_EQ(curves[0].points.size(), 2u); // null and -9999 skipped
    EXPECT_NEAR(curves[0].points[0].re, 3.048, 1e-12);
    EXPECT_EQ(curves[1].points.size(), 4u);
    EXPECT_TRUE(curves[1].log);

    arcar list(1);
    list[0].Kind = 2;
    list[0].Position = 75;
    const std::vector<int> used = ApplyLogCurves(curves, las, list, 0);
    ASSERT_EQ(used, (std::vector<int>{0, 1}));
    EXPECT_EQ(list[0].Kind, 0);
    EXPECT_EQ(list[1].Position, 75);
    EXPECT_EQ(list[0].Title, "well.0");
    EXPECT_EQ(list[1].Title, "well.1");
    EXPECT_EQ(list[0].CurveColor, 0);
    EXPECT_EQ(list[1].CurveColor, 0xFF0000);
    EXPECT_EQ(list[1].DataIndex, 1);

    // Without a Z column nothing is built.
    t.setCell(1, 0, "None");
    EXPECT_TRUE(BuildCurves(t, -999.25).empty());
}

// The table is not a rectangle sized from the widest line: a line of more values than a log
// has columns, or more rows or values than the window can hold, refuses the file with a
// reason; a long log is shown through a model, without a widget per cell.
TEST(LogImport, LargeOrWideLogsAreBoundedAndShownWithoutCellWidgets)
{
    QTemporaryDir dir;
    const QString las = dir.filePath("wide.las");
    const QByteArray head = "~VERSION\nVERS. 2.0\nWRAP. NO\n~CURVE\nDEPT.M\nGR.API\n~A\n";
    QByteArray wide = head;
    for (int i = 0; i < 4000; ++i)
        wide += QByteArray::number(i) + ' ';
    writeText(las, wide + "\n1 2\n");
    LogImportTable t = LoadFileIntoGrid(las);
    EXPECT_TRUE(t.refusal.contains("Line 8 holds more than 256 values")) << t.refusal.toStdString();
    EXPECT_LE(t.rows.size(), 2u);
    EXPECT_TRUE(BuildCurves(t, -999.25).empty());

    // One wide line among many short ones: the short rows stay short.
    QByteArray mixed = head;
    for (std::size_t i = 0; i < MaxLogColumns; ++i)
        mixed += "7 ";
    mixed += '\n';
    const int rows = 20000;
    for (int i = 0; i < rows; ++i)
        mixed += QByteArray::number(i * 0.5) + ' ' + QByteArray::number(100 + i % 7) + '\n';
    writeText(las, mixed);
    t = LoadFileIntoGrid(las);
    ASSERT_TRUE(t.refusal.isEmpty()) << t.refusal.toStdString();
    EXPECT_EQ(t.columns(), int(MaxLogColumns) + 1);
    ASSERT_EQ(t.rows.size(), std::size_t(rows) + 10);
    EXPECT_EQ(t.rows.back().size(), 3);
    EXPECT_EQ(t.cell(2, int(t.rows.size()) - 1), "100");
    EXPECT_EQ(t.cell(200, int(t.rows.size()) - 1), "");
    t.setCell(1, 0, "Z");
    t.setCell(2, 0, "par1");
    const std::vector<LogCurve> curves = BuildCurves(t, -999.25);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_EQ(curves[0].points.size(), std::size_t(rows) + 1);

    LogImportWindow window;
    window.Table = t;
    window.ShowTable();
    EXPECT_EQ(window.LogTable->model()->rowCount(), rows + 10);
    EXPECT_EQ(window.LogTable->model()->index(rows + 9, 2).data().toString(), "100");
    // Two choosers per column, nothing per cell.
    EXPECT_EQ(window.LogTable->findChildren<QComboBox *>().size(), 2 * qsizetype(MaxLogColumns));
    window.SetColumnType(3, "par2");
    EXPECT_EQ(window.Table.cell(3, 1), "lin");

    // Beyond the bounds of rows and values.
    QByteArray tall = head;
    tall.reserve(qsizetype(MaxLogRows) * 4);
    for (std::size_t i = 0; i <= MaxLogRows; ++i)
        tall += "1 2\n";
    writeText(las, tall);
    t = LoadFileIntoGrid(las);
    EXPECT_TRUE(t.refusal.contains("more than")) << t.refusal.toStdString();
    EXPECT_LE(t.rows.size(), 2u);
}

// A log is read no further than its row bound: a pipe of rows beyond the bound, and beyond the
// size bound after them, is refused for its rows by both log imports. Read to its end or to the
// size bound, it would be refused for its size.
TEST(LogImport, ReadingStopsAtTheRowBound)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs a named pipe";
#else
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath("log.pipe"));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    // A write into the pipe its reader has closed fails instead of ending the test.
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    const auto imports = BothLogImports(pipe);
    for (const auto &[what, import] : imports) {
        std::thread writer([&pipe] { feedPipe(pipe, "", MaxLogFileBytes); });
        const QString why = import();
        writer.join();
        EXPECT_TRUE(why.contains(QStringLiteral("more than %1 rows").arg(MaxLogRows)))
            << what << ": " << why.toStdString();
    }
    std::signal(SIGPIPE, oldHandler);
#endif
}

// A line of more values than a log has columns is refused, naming the line, by both log imports:
// the text log counts the numbers of a line, the log table its tokens. The reading stops at the
// first value beyond the bound: of a pipe of one line of 16 MB of values, whose writer counts
// what the reader took before it closed, no more than the reader's step and the pipe's buffer
// are read.
TEST(LogImport, WideLineIsRefusedAtItsFirstValueBeyondTheBound)
{
    const auto repeated = [](const QByteArray &token, std::size_t count) {
        QByteArray line;
        for (std::size_t i = 0; i < count; ++i)
            line += token + (i % 2 ? "\t" : " ");
        return line;
    };
    const QByteArray rows = "1 10\n2 20\n3 30\n4 40\n";
    const struct {
        const char *what;
        QByteArray line;
        bool textLogTakes, tableTakes;
    } cases[] = {
        {"as many numbers as columns", repeated("7.5", MaxLogColumns), true, true},
        {"one number more", repeated("7.5", MaxLogColumns + 1), false, false},
        {"as many numbers and words after them", repeated("7.5", MaxLogColumns) + repeated("ohm", 40), true,
         false},
        {"words first, one number more", repeated("x", 40) + repeated("1e3", MaxLogColumns + 1), false,
         false},
        {"as many tokens with a blank end", " " + repeated("a", MaxLogColumns) + "  \t", true, true},
    };
    QTemporaryDir dir;
    const QString name = dir.filePath("wide.txt");
    for (const auto &c : cases) {
        writeText(name, "depth value\n" + c.line + "\n" + rows);
        const QString refusal = QStringLiteral("Line 2 holds more than %1 values").arg(MaxLogColumns);
        carotagedata b;
        QString why;
        EXPECT_EQ(ImportTextLog(name, b, 1.0, &why), c.textLogTakes) << c.what << ": " << why.toStdString();
        EXPECT_EQ(why.startsWith(refusal), !c.textLogTakes) << c.what << ": " << why.toStdString();
        const LogImportTable t = LoadFileIntoGrid(name);
        EXPECT_EQ(t.refusal.isEmpty(), c.tableTakes) << c.what << ": " << t.refusal.toStdString();
        EXPECT_EQ(t.refusal.startsWith(refusal), !c.tableTakes) << c.what << ": " << t.refusal.toStdString();
    }
#ifdef Q_OS_UNIX
    const QByteArray pipe = QFile::encodeName(dir.filePath("wide.pipe"));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    const auto imports = BothLogImports(pipe);
    for (const auto &[what, import] : imports) {
        qint64 written = 0;
        std::thread writer([&] { written = feedPipe(pipe, "DEPTH RES\n", qint64(16) << 20, "12.5 "); });
        const QString why = import();
        writer.join();
        EXPECT_TRUE(why.startsWith(QStringLiteral("Line 2 holds more than %1 values").arg(MaxLogColumns)))
            << what << ": " << why.toStdString();
        EXPECT_LT(written, qint64(1) << 20) << what;
    }
    std::signal(SIGPIPE, oldHandler);
#endif
}

// The LAS import reads a wrapped log's header and no further: through a pipe of 16 MB of rows
// after a header with "WRAP. YES", whose writer counts what the reader took before it closed.
TEST(LogImport, LasImportStopsAtAWrappedHeader)
{
#ifndef Q_OS_UNIX
    GTEST_SKIP() << "needs a named pipe";
#else
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath("log.las"));
    ASSERT_EQ(mkfifo(pipe.constData(), 0600), 0);
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    qint64 written = 0;
    std::thread writer([&] {
        written = feedPipe(pipe, "~VERSION\n VERS. 2.0 :\n WRAP. YES : MULTIPLE LINES\n~A DEPTH RES\n",
                           qint64(16) << 20);
    });
    const LogImportTable t = LoadFileIntoGrid(QFile::decodeName(pipe));
    writer.join();
    EXPECT_TRUE(t.wrapped);
    // The reader's step and the pipe's buffer, not the rows.
    EXPECT_LT(written, qint64(1) << 20);
    std::signal(SIGPIPE, oldHandler);
#endif
}

TEST(LogImport, TextLogNeedsFourRows)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("short.txt");
    writeText(name, "depth value\n1 2\n2 3\nx\n3 4\n");
    carotagedata b;
    b.Kind = 2;
    EXPECT_FALSE(ImportTextLog(name, b));
    EXPECT_EQ(b.Kind, 2);
    writeText(name, "1 2\n2 3\n3 4\n4 5\n");
    ASSERT_TRUE(ImportTextLog(name, b, 0.3048));
    EXPECT_EQ(b.Kind, 0);
    EXPECT_EQ(b.Title, "short");
    EXPECT_NEAR(b.Points[3].re, 4 * 0.3048, 1e-12);
}
