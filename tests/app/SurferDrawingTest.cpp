// The Surfer drawing: levels, the level and grid-point files, the script's quoting, and the
// command without and with a script runner.
#include "common/MainWindowFixture.h"

#include <QAction>
#include <QMenu>

#include "app/SurferDrawing.h"
#include "chart/Chart.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace qelt;

namespace
{

// Builds a model whose four cells hold 10, 100, 1000 and 10, with the colour scale running from lo
// to hi; the tests below pass mode 1 where they expect a logarithmic scale and 0 where they expect
// a linear one. RebuildColorTable comes after the limits and the mode are set, so the table
// follows them.
SectionRenderer Section(double lo, double hi, int mode)
{
    SectionRenderer s;
    s.CreateModel({0, 10, 20}, {0, 20, 50}, 100, {});
    s.Values[0] = {{10, 100}, {1000, 10}};
    s.ColorMin = lo;
    s.ColorMax = hi;
    s.ScaleMode = std::uint8_t(mode);
    s.RebuildColorTable();
    return s;
}

TEST(SurferFiles, LevelsStepEvenlyOnTheColourScale)
{
    const SurferLevels log = SurferLevelsOf(Section(10, 1000, 1));
    const SurferLevels lin = SurferLevelsOf(Section(10, 1000, 0));
    // The 16 levels start one step above lo and end at hi. For example, the first logarithmic
    // level is 10 * 100^(1/16), about 13.34, and the first linear one is 10 + 990/16 = 71.875; the
    // logarithmic tolerance also grows with the value.
    for (int n = 1; n <= 16; ++n) {
        const double l = 10 * std::pow(100.0, n / 16.0), m = 10 + 990.0 * n / 16;
        EXPECT_NEAR(log[size_t(n - 1)].value, l, 0.5 + l * 1e-3) << n;
        EXPECT_NEAR(lin[size_t(n - 1)].value, m, 0.5) << n;
    }
    // The top level must hit hi exactly, not just fall within the tolerance.
    EXPECT_DOUBLE_EQ(log[15].value, 1000);
    const std::string text = SurferLevelFileText(log);
    const auto lines = QString::fromStdString(text).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 19); // header, comment, 16 levels, the empty end
    EXPECT_EQ(lines[0], QStringLiteral("LVL2"));
    // The first level line holds the value in the RealToText23 format, then a solid black line;
    // the next level has an invisible line instead.
    EXPECT_TRUE(lines[2].startsWith(QString::fromStdString(RealToText23(log[0].value)) +
                                    QStringLiteral(" 1 \"R0 G0 B0\" \"Solid\" 0 \"R")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].contains(QStringLiteral(" 0 \"R0 G0 B0\" \"Invisible\" 0 ")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("\" \"Black\" \"Solid\" 1 1 1")));
}

TEST(SurferFiles, NodesTakeTheGeometricMeanOfTheirCells)
{
    SectionRenderer s = Section(10, 1000, 1);
    // The offset is 100. Each line holds a node's x, its depth written as a negative elevation
    // less the offset, and the cell value, separated by tabs.
    const QStringList lines = QString::fromStdString(SurferDataText(s, 100)).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 10); // 3 x 3 nodes
    const auto node = [&](int k) {
        std::vector<double> v;
        for (const QString &t : lines[k].split(QLatin1Char('\t')))
            v.push_back(t.toDouble());
        return v;
    };
    // The corner node takes one cell; with a display offset of 100 the surface is written at -100.
    EXPECT_EQ(node(0), (std::vector<double>{0, -100, 10}));
    // The left edge node at depth 20 repeats the first column's two cells: sqrt(10 * 100).
    EXPECT_NEAR(node(1)[2], std::sqrt(1000.0), 0.01);
    EXPECT_EQ(node(1)[1], -120);
    // The centre node: the fourth root of 10 * 100 * 1000 * 10.
    EXPECT_NEAR(node(4)[2], std::pow(1e7, 0.25), 0.01);
}

TEST(SurferFiles, BaseMapCoversTheAirAboveTheSurface)
{
    SectionRenderer s;
    s.CreateModel({0, 10, 20}, {0, 20, 50}, 100, {{0, 5}, {20, 15}}); // elevations 5 .. 15
    // The header gives a count of six points and a 1; the six include the closing point that
    // repeats the first.
    const QStringList lines = QString::fromStdString(SurferBaseMapText(s, 0)).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines[0], QStringLiteral("6,1"));
    // Closed: it ends where it starts.
    EXPECT_EQ(lines[1], lines[6]);
    // The two sky corners stand above the highest surface point.
    EXPECT_GT(lines[4].section(QLatin1Char(','), 1).toDouble(), -s.SurfaceDepths[2]);
    EXPECT_EQ(lines[4].section(QLatin1Char(','), 1), lines[5].section(QLatin1Char(','), 1));
}

TEST(SurferFiles, CaptionWithQuotesStaysOneStatement)
{
    const SurferLevels levels = SurferLevelsOf(Section(10, 1000, 1));
    // The folder holds a space, and the caption holds quotes and a line break, which would start a
    // second script statement if written raw. The numbers 10, 200 and 3 turn up below as the
    // grid's columns, rows and value column.
    const std::string script =
        SurferScriptText(QStringLiteral("/tmp/my folder/"), 10, 200, QStringLiteral("/tmp/my folder/tmp.dat"),
                         QStringLiteral("/tmp/my folder/tmp.bln"), QStringLiteral("/tmp/my folder/tmp.lvl"),
                         3, QStringLiteral("QeltTEM2D [\"A\" line\nMsgBox 1.t2d]"), levels);
    const QStringList lines = QString::fromStdString(script).split(QLatin1Char('\n'));
    const QStringList named = lines.filter(QStringLiteral("ContourMap.name="));
    ASSERT_EQ(named.size(), 1);
    // Each quote in the caption is doubled, and the line break is dropped, so "line" and "MsgBox"
    // run together.
    EXPECT_EQ(named[0], QStringLiteral("ContourMap.name=\"QeltTEM2D [\"\"A\"\" lineMsgBox 1.t2d]\""));
    EXPECT_EQ(lines.filter(QStringLiteral("MsgBox")).size(), 1); // no statement of its own
    EXPECT_EQ(lines.first(), QStringLiteral("Sub Main"));
    EXPECT_EQ(lines.filter(QStringLiteral("Line.Style=\"invisible\"")).size(), 8);
    EXPECT_TRUE(lines.contains(QStringLiteral("Set  Map1=Plot1.Shapes.AddBaseMap(\"/tmp/my folder/tmp.bln\","
                                              "\"Defaults=1,AreasToCurves=0\")")));
    // value(0) gives an empty string when no GridData line exists, so the check fails instead of
    // reading past the list.
    EXPECT_TRUE(lines.filter(QStringLiteral("SurferApp.GridData("))
                    .value(0)
                    .contains(QStringLiteral("zCol:=3,NumCols:=10,NumRows:=200,Algorithm:=9")));
    // The low byte is red: for 0x0080FF, FF gives red 255, 80 gives green 128 and the top byte
    // gives blue 0.
    EXPECT_EQ(FormatRgbCall(0x0080FF), "RGB(255,128,0)");
    // A quote or a line break in the folder would break the quoted script strings, while a space
    // is kept inside the quotes.
    EXPECT_FALSE(SurferFolderUsable(QStringLiteral("/tmp/a\"b/")));
    EXPECT_FALSE(SurferFolderUsable(QStringLiteral("/tmp/a\nb/")));
    EXPECT_TRUE(SurferFolderUsable(QStringLiteral("/tmp/a b/")));
}

using SurferCommand = MainWindowFixture;

TEST_F(SurferCommand, WithoutARunnerTheFilesAreWrittenAndTheMessageSaysWhere)
{
    OpenExample();
    MainWindow &form = *this->form;
    // Import/Export > "Direct drawing to surfer".
    QAction *draw = nullptr;
    for (QAction *a : form.ImportExportMenu()->actions())
        if (a->text() == QStringLiteral("Direct drawing to surfer"))
            draw = a;
    ASSERT_NE(draw, nullptr);
    // With no runner path, the command only writes the files and reports where they are.
    form.ScripterExePath.clear();
    draw->trigger();
    // The folder ends with a separator, since file names are appended to it directly.
    const QString folder = form.SurferFolder();
    for (const char *f : {"tmp.lvl", "tmp.dat", "tmp.bas", "tmp.bln"})
        EXPECT_TRUE(QFile::exists(folder + QLatin1String(f))) << f;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("Surfer not found !")));
    EXPECT_TRUE(messages[0].contains(folder));

    // With a runner: started with an argument list naming the script.
    QFile runner(dir.filePath("scripter"));
    ASSERT_TRUE(runner.open(QIODevice::WriteOnly));
    runner.write("#!/bin/sh\n");
    runner.close();
    runner.setPermissions(runner.permissions() | QFileDevice::ExeOwner);
    form.ScripterExePath = runner.fileName();
    QString program;
    QStringList args;
    form.StartProgram = [&](const QString &p, const QStringList &a) {
        program = p;
        args = a;
        return true;
    };
    draw->trigger();
    EXPECT_EQ(program, runner.fileName());
    EXPECT_EQ(args, (QStringList{QStringLiteral("-x"), folder + QStringLiteral("tmp.bas")}));
    // A successful start adds no message to the one already there.
    EXPECT_EQ(messages.size(), 1u);
}

// Files that cannot be written (a plain file stands where the exchange folder goes) are named
// with the system's reason, and no runner starts.
TEST_F(SurferCommand, FilesThatCannotBeWrittenSayWhy)
{
    OpenExample();
    const QString folder = form->SurferFolder();
    // chopped(1) drops the trailing separator, so a plain file takes the folder's own path and
    // writing into it fails with ENOTDIR.
    QFile blocker(folder.chopped(1));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    bool started = false;
    form->ScripterExePath = QStringLiteral("/bin/true");
    // Assigns true and returns it, so a start would both count and report success.
    form->StartProgram = [&](const QString &, const QStringList &) { return started = true; };
    for (QAction *a : form->ImportExportMenu()->actions())
        if (a->text() == QStringLiteral("Direct drawing to surfer"))
            a->trigger();
    EXPECT_FALSE(started);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("The file " + QDir::toNativeSeparators(folder + "tmp.lvl") +
                                       " was not saved: "))
        << messages[0].toStdString();
    // The system's text for ENOTDIR is matched without regard to case.
    EXPECT_TRUE(messages[0].contains(QString::fromLocal8Bit(std::strerror(ENOTDIR)), Qt::CaseInsensitive))
        << messages[0].toStdString();
}

} // namespace
