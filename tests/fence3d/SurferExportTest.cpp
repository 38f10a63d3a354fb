// The fence's Surfer export: the depth table, the levels, the script's statements and files
// for both layouts, and the viewer's command with a fake runner and without one.
#include "fence3d/SurferExport.h"
#include "fence3d/FenceViewer.h"
#include "fence3d/SurferSliceDialog.h"
#include "platform/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

// A flat-ground line of 8 columns, 60 deep, along a plan polyline.
FenceLine line(const arofcomplexM &plan)
{
    // Nine x nodes 125 m apart give 8 columns over 0 to 1000. Depth nodes at 0, 10, 30 and 60 give
    // 3 rows.
    FenceModelKeys k;
    k.Names = {"rho"};
    for (int i = 0; i <= 8; ++i)
        k.XGrid.push_back(125.0 * i);
    k.ZGrid = {0, 10, 30, 60};
    k.TopoGrid.assign(k.XGrid.size(), 0.0);
    // Cell values are 100 + column + 10 × row, so they range from 100 to 127.
    k.Values.assign(1, ararofdoubleM(8, arofdoubleM(3, 0.0)));
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 3; ++r)
            k.Values[0][std::size_t(c)][std::size_t(r)] = 100 + c + 10 * r;
    k.GeoCoord = plan;
    FenceLine l;
    EXPECT_TRUE(LineFromModelKeys(k, "/m.mod2d", false, l));
    return l;
}

// Two model lines crossing at (500, 500): one running east along y = 500, one running north along
// x = 500. Row 0 stays an empty placeholder for the current line.
void crossing(FenceScene &s)
{
    s.Lines.resize(1);
    s.ParamLogScale = {false, false};
    s.Lines.push_back(line({{0, 500}, {1000, 500}}));
    s.Lines.push_back(line({{500, 0}, {500, 1000}}));
    // Each line's data is prepared before its geometry is built, and extents come last, once both
    // lines exist.
    for (int i : {1, 2}) {
        PrepareLineData(s, i);
        BuildLineGeometry(s, i);
    }
    ComputeExtents(s);
}

// Each script line ends with CR LF, and the count check catches any bare LF. The split leaves one
// empty item after the final CR LF, which is dropped.
QStringList scriptLines(const QString &folder)
{
    QFile f(folder + QStringLiteral("tmp.bas"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << "every line ends with CR LF";
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    lines.removeLast();
    return lines;
}

// Builds the crossing scene with two levels: a floor at -100000 and 150, coloured 0x1E140A and
// white.
struct Export {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/");
    FenceScene scene;
    SurferLevelSet levels;
    Export()
    {
        crossing(scene);
        levels.Values = {-100000, 150};
        levels.Colors = {0x1E140A, 0xFFFFFF};
    }
    QStringList run(const arofdoubleM &depths, bool threeD)
    {
        SurferSliceRequest r;
        r.Folder = folder;
        r.Columns = 40;
        r.Rows = 50;
        r.Depths = depths;
        r.ThreeD = threeD;
        // Each requested depth becomes a horizontal slice of the scene, written under the base
        // name the exporter chooses.
        r.BuildSlice = [this](double depth, const QString &base) {
            SlicePlane plane;
            plane.Value = depth; // below the ground
            return BuildXYSlice(scene, plane, 0, base);
        };
        QString why;
        EXPECT_TRUE(WriteSurferSliceScript(scene, levels, r, &why)) << why.toStdString();
        return scriptLines(folder);
    }
    bool exists(const char *name) const { return QFile::exists(folder + QLatin1String(name)); }
};

} // namespace

TEST(SurferExport, DepthTableOffersInnerDepthsAcceptsTheRangeAndOrdersByLayout)
{
    const SliceDepthSpan span{0, 100};
    // Three inner depths split 0 to 100 into four equal steps: 25, 50 and 75.
    EXPECT_EQ(FillSliceDepths(span, 3), (arofdoubleM{25, 50, 75}));
    // Entries are trimmed and kept only if numeric and within the span, ends included, so 100
    // stays and 100.5 and -1 go. Input order is kept, giving 100 then 25.
    EXPECT_EQ(AcceptSliceDepths({"100", "100.5", "abc", "", " 25 ", "-1"}, span), (arofdoubleM{100, 25}));
    const arofdoubleM d{1, 2, 3};
    const arofdoubleM r{3, 2, 1};
    struct Case {
        bool belowGround, threeD;
        arofdoubleM expected;
    };
    // Elevations for surfaces and depths below ground for maps are ascending; the other two
    // combinations are reversed.
    for (const Case &c :
         {Case{false, true, d}, Case{false, false, r}, Case{true, true, r}, Case{true, false, d}})
        EXPECT_EQ(OrderSliceDepths(d, c.belowGround, c.threeD), c.expected) << c.belowGround << c.threeD;

    FenceScene s;
    crossing(s);
    // The 60 m model on flat ground spans elevations -60 to 0, or depths 0 to 60 below ground.
    const SliceDepthSpan level = SliceDepthRange(s, false), below = SliceDepthRange(s, true);
    EXPECT_DOUBLE_EQ(level.Min, -60);
    EXPECT_DOUBLE_EQ(level.Max, 0);
    EXPECT_DOUBLE_EQ(below.Min, 0);
    EXPECT_DOUBLE_EQ(below.Max, 60);

    // The dialog's table and its Build.
    SurferSliceDialog dialog;
    dialog.Span = span;
    // The dialog fills its table from its own Span, just as the free function does.
    dialog.FillSliceDepths(3);
    ASSERT_EQ(dialog.DepthTable->rowCount(), 3);
    EXPECT_EQ(dialog.DepthTable->item(1, 0)->text(), QStringLiteral("50"));
    dialog.DepthTable->item(0, 0)->setText(QStringLiteral("abc"));
    dialog.DepthTable->item(2, 0)->setText(QStringLiteral("100"));
    // The invalid first row is dropped and the span's maximum, 100, is kept.
    dialog.AcceptDepths();
    EXPECT_EQ(dialog.SliceDepths, (arofdoubleM{50, 100}));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(SurferExport, LevelsFollowThePaletteAndTheScale)
{
    ColourScale3d scale;
    scale.ActiveParameter = 0;
    scale.ParamLogScale = {false, false, false, false};
    scale.ColorLimits[0] = {0, 202};
    scale.Palette.Stepped = false;
    const SurferLevelSet continuous = SurferLevelsOf(scale);
    // A continuous palette gives the -100000 floor plus 100 levels. The range 0 to 202 over 101
    // steps gives a step of 2, from 2 up to 200.
    ASSERT_EQ(continuous.Values.size(), 101u);
    ASSERT_EQ(continuous.Colors.size(), 101u);
    EXPECT_DOUBLE_EQ(continuous.Values[0], -100000);
    EXPECT_DOUBLE_EQ(continuous.Values[1], 2);
    EXPECT_DOUBLE_EQ(continuous.Values[100], 200);

    scale.Palette.Stepped = true;
    scale.Palette.Steps = 16;
    // A stepped palette gives one level for each step.
    EXPECT_EQ(SurferLevelsOf(scale).Values.size(), 16u);

    scale.ParamLogScale[0] = true;
    scale.ColorLimits[0] = {1, 1000};
    scale.Palette.Steps = 4;
    const SurferLevelSet log = SurferLevelsOf(scale);
    ASSERT_EQ(log.Values.size(), 4u);
    // On a log scale the steps are taken in log10. Three decades over 4 steps is 0.75 each, so the
    // levels are 10^0.75 ≈ 5.62, 10^1.5 and 10^2.25.
    for (int k = 1; k <= 3; ++k)
        EXPECT_NEAR(log.Values[std::size_t(k)], std::pow(10.0, 0.75 * k), 1e-9) << k;
    const std::string text = SurferLevelText(log);
    EXPECT_EQ(text.substr(0, text.find('\n', 5) + 1),
              "LVL2\n'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode\n");
    // Values in the level file are written to three significant figures, e.g. 5.62.
    EXPECT_NE(text.find("\n5.62 0 \"R0 G0 B0\" \"Solid\" 0 \"R"), std::string::npos) << text;

    SurferLevelSet one{{-100000}, {0x1E140A}, false};
    // The floor level has an invisible outline and is filled with its colour.
    EXPECT_EQ(SurferLevelText(one).substr(SurferLevelText(one).find("-100000")),
              "-100000 1 \"R0 G0 B0\" \"Invisible\" 0 \"R10 G20 B30\" \"Black\" \"Solid\" 1 1 1\n");
    // The low byte is red, so 0x1E140A gives red 10, green 20, blue 30.
    EXPECT_EQ(FormatRgbCall(0x1E140A), "RGB(10,20,30)");
}

TEST(SurferExport, MapsScriptSkipsADepthWithoutASliceAndPlacesTheMade)
{
    Export e;
    // At 500 m depth the 60 m model gives no slice. Only the made slices are numbered, so 20 and
    // 40 become data0 and data1.
    const QStringList s = e.run({20, 500, 40}, false);
    ASSERT_FALSE(s.isEmpty());
    EXPECT_EQ(s.first(), QStringLiteral("Sub Main"));
    EXPECT_EQ(s.last(), QStringLiteral("End Sub"));
    for (const char *f : {"cont.lvl", "data0.dat1", "data0.dat2", "data0.bln", "data1.dat2", "data1.bln"})
        EXPECT_TRUE(e.exists(f)) << f;
    // The skipped depth writes no data file, and the maps layout writes no box.
    EXPECT_FALSE(e.exists("data2.dat1"));
    EXPECT_FALSE(e.exists("box.dat"));
    const QString grid = e.folder + QStringLiteral("tmp22.grd");
    EXPECT_TRUE(s.contains(QStringLiteral("dim mm(3) As Object")));
    EXPECT_TRUE(s.contains(QStringLiteral("map.Name=\"Slice 20\"")));
    EXPECT_TRUE(s.contains(QStringLiteral("map.Name=\"Slice 40\"")));
    // The contour map reads tmp22.grd, the grid gridded into tmp2.grd and then blanked with
    // data1.bln.
    EXPECT_TRUE(
        s.contains(QStringLiteral("Set map = Plot1.Shapes.AddContourMap(GridFileName:=\"%1\")").arg(grid)));
    EXPECT_TRUE(
        s.contains(QStringLiteral("SurferApp.GridBlank(InGrid:= \"%1tmp2.grd\",BlankFile:= \"%1data1.bln\","
                                  "OutGrid:= \"%2\",OutFmt:=1)")
                       .arg(e.folder, grid)));
    EXPECT_TRUE(
        s.contains(QStringLiteral("SurferApp.GridData(DataFile:=\"%1data0.dat2\",OutGrid:=\"%1tmp2.grd\","
                                  "ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=40,NumRows:=50,"
                                  "Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)")
                       .arg(e.folder)));
    EXPECT_TRUE(s.contains(QStringLiteral("ContourMap.Levels.Item(1).Fill.ForeColor=RGB(10,20,30)")));
    EXPECT_TRUE(s.contains(QStringLiteral("ContourMap.Levels.Item(2).ShowLabel=false")));
    // Only the second level has a label line; the two-level set has no third.
    EXPECT_FALSE(s.contains(QStringLiteral("ContourMap.Levels.Item(3).ShowLabel=false")));
    EXPECT_EQ(s.count(QStringLiteral("ContourMap.ShowColorScale=true")), 1);
    EXPECT_TRUE(s.contains(QStringLiteral("Set mm(1)=map")));
    EXPECT_FALSE(s.join('\n').contains(QStringLiteral("mm(2)=")));
    // No handle or grid exists for a third map, since the 500 m depth was skipped.
    EXPECT_FALSE(s.join('\n').contains(QStringLiteral("tmp23.grd")));
    EXPECT_TRUE(s.contains(QStringLiteral("For i = 0 To 1")));
    EXPECT_TRUE(s.contains(QStringLiteral("mm(i).top=mm(4).top-mm(2).height-mm(4).height/10 ")));
    // The level file is written before the window is shown, the lines in order.
    EXPECT_EQ(s.indexOf(QStringLiteral("Set Plot1 = SurferApp.Documents.Add")) + 1,
              s.indexOf(QStringLiteral("SurferApp.WindowState=srfWindowStateMaximized")));
}

TEST(SurferExport, SurfacesScriptStacksWithABoxOnlyForSeveralDepths)
{
    Export single;
    // A single surface needs no frame box and no stacking.
    const QStringList one = single.run({30}, true);
    EXPECT_FALSE(single.exists("box.dat"));
    EXPECT_FALSE(one.join('\n').contains(QStringLiteral("box.")));
    EXPECT_FALSE(one.contains(QStringLiteral("Plot1.Selection.stackmaps")));
    EXPECT_TRUE(one.contains(QStringLiteral("cmap1.Name=\"Slice 30\"")));
    EXPECT_TRUE(one.contains(
        QStringLiteral("set  map1=Plot1.Shapes.AddContourMap(\"%1tmp21.grd\")").arg(single.folder)));

    Export two;
    // Both depths make slices, so the box that frames the stack is written.
    const QStringList s = two.run({40, 20}, true);
    ASSERT_TRUE(two.exists("box.dat"));
    QFile box(two.folder + QStringLiteral("box.dat"));
    ASSERT_TRUE(box.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = box.readAll().trimmed().split('\n');
    // The box file has five rows, and the last holds the centre of the scene.
    ASSERT_EQ(rows.size(), 5);
    const QList<QByteArray> centre = rows[4].simplified().split(' ');
    ASSERT_EQ(centre.size(), 3);
    EXPECT_NEAR(centre[0].toDouble(), 500, 1e-9);
    // The centre lies at x 500, the middle of the crossing, and at z -30, halfway down the 60 m
    // model.
    EXPECT_NEAR(centre[2].toDouble(), -30, 1e-9); // between the ground (0) and -60
    EXPECT_EQ(s.count(QStringLiteral("Set box=Plot1.Shapes.AddSurface(\"%1box.grd\")").arg(two.folder)), 2);
    EXPECT_EQ(s.count(QStringLiteral("box.Selected=true")), 2);
    EXPECT_TRUE(s.contains(QStringLiteral("Dim mm(2) As Object")));
    EXPECT_TRUE(s.contains(QStringLiteral("set mm(1)=cmap1")));
    EXPECT_TRUE(s.contains(QStringLiteral("For i = 1 To 1")));
    // Stacking the selected maps is the last statement before End Sub.
    EXPECT_EQ(s.at(s.size() - 2), QStringLiteral("Plot1.Selection.stackmaps"));
    EXPECT_LT(s.indexOf(QStringLiteral("cmap1.Name=\"Slice 40\"")),
              s.indexOf(QStringLiteral("cmap1.Name=\"Slice 20\"")));
}

TEST(SurferExport, ViewerStartsTheRunnerWithAnArgumentListOrSaysWhereTheFilesAre)
{
    QTemporaryDir dir;
    // A folder name with a space, to show the script path is passed as one argument rather than
    // spliced into a command string.
    const QString folder = dir.path() + QStringLiteral("/ex dir/");
    const QString runner = dir.path() + QStringLiteral("/runner");
    {
        QFile f(runner);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    // Only the owner may run the runner script, which is enough for the viewer to treat it as a
    // runner.
    QFile::setPermissions(runner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    FenceViewer w;
    crossing(w.Scene);
    w.LinesChanged();
    w.SurferFolder = folder;
    w.SlicePlaneButton->setChecked(false);
    QString program;
    QStringList args;
    w.RunnerPath = [&] { return runner; };
    w.StartProgram = [&](const QString &p, const QStringList &a) {
        program = p;
        args = a;
        return true;
    };
    // An empty message means the files were written and the starter was called.
    EXPECT_EQ(w.ExportSlicesToSurfer({20, 40}, true, 30, 30), QString());
    EXPECT_EQ(program, runner);
    EXPECT_EQ(args, (QStringList{QStringLiteral("-x"), folder + QStringLiteral("tmp.bas")}));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("data1.dat1")));
    EXPECT_FALSE(w.SlicePlaneButton->isChecked()) << "the slice plane's visibility is restored";
    // The slice value box is left showing the last depth exported, 40.
    EXPECT_EQ(w.SliceValueEdit->text(), QStringLiteral("40"));

    // A runner that does not start, and none at all: the files are still written.
    w.StartProgram = [](const QString &, const QStringList &) { return false; };
    // When the runner fails to start, the exporter still writes the files and returns a message.
    EXPECT_TRUE(w.ExportSlicesToSurfer({20}, false, 30, 30).contains(QStringLiteral("could not be started")));
    QFile::remove(folder + QStringLiteral("tmp.bas"));
    w.RunnerPath = [] { return QString(); };
    // The script was deleted above, so finding it again afterwards shows that the files are
    // written even with no runner.
    const QString message = w.ExportSlicesToSurfer({20}, false, 30, 30);
    EXPECT_TRUE(message.startsWith(QStringLiteral("Surfer not found !"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(folder))) << message.toStdString();
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("tmp.bas")));
    // The level file exists but lacks execute permission, so it is refused before the starter is
    // ever called.
    EXPECT_EQ(StartScriptRunner(folder + QStringLiteral("cont.lvl"), folder + QStringLiteral("tmp.bas"),
                                [](const QString &, const QStringList &) { return true; }),
              RunnerStart::NoRunner)
        << "a file that is not executable is no runner";

    // A folder a script string cannot name is refused before anything is written.
    w.SurferFolder = dir.path() + QStringLiteral("/q\"uote/");
    // A folder containing a double quote cannot appear inside a script string, so it is refused
    // before the folder is even created.
    EXPECT_TRUE(w.ExportSlicesToSurfer({20}, false, 30, 30).contains(QStringLiteral("quote")));
    EXPECT_FALSE(QFile::exists(w.SurferFolder));

    // Fewer than two lines: nothing is written.
    w.SurferFolder = dir.path() + QStringLiteral("/few/");
    // Only the placeholder and one model line remain, so there is no fence to slice.
    w.Scene.Lines.resize(2);
    EXPECT_FALSE(w.ExportSlicesToSurfer({20}, false, 30, 30).isEmpty());
    EXPECT_FALSE(QFile::exists(w.SurferFolder + QStringLiteral("tmp.bas")));
}

TEST(SurferExport, ExchangeFolderIsAPrivateUserFolderOrTheSetting)
{
    QTemporaryDir dir;
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    // Pointing the data home at the temporary folder makes the default exchange folder land there,
    // and the setting is removed first so the default path is used.
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    QSettings().remove(QStringLiteral("Fence3D/ExchangeFolder"));
    const QString byDefault = ExchangeFolder();
    // The default folder lies under the data home, ends in a slash and is unreadable to group and
    // others.
    EXPECT_TRUE(byDefault.startsWith(dir.path() + QLatin1Char('/'))) << byDefault.toStdString();
    EXPECT_TRUE(byDefault.endsWith(QLatin1Char('/')));
    EXPECT_EQ(QFile::permissions(byDefault) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
    // A chosen folder is returned with a trailing slash and is created if it is missing.
    QSettings().setValue(QStringLiteral("Fence3D/ExchangeFolder"), dir.path() + QStringLiteral("/chosen"));
    EXPECT_EQ(ExchangeFolder(), dir.path() + QStringLiteral("/chosen/"));
    EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/chosen")).isDir());
    QSettings().remove(QStringLiteral("Fence3D/ExchangeFolder"));
    // The environment is restored afterwards so later tests see the data home they started with.
    if (old.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
}
