/*
 * Prepares and writes the files for a slice export to Surfer. SliceDepthRange, FillSliceDepths,
 * AcceptSliceDepths and OrderSliceDepths turn the scene into a depth span, then into evenly spaced
 * or typed depths, then into the order the script uses. SurferLevelsOf and SurferLevelText turn a
 * colour scale into level values with colours and into their LVL2 text. WriteSurferSliceScript
 * writes cont.lvl, an optional box.dat and a Basic script, tmp.bas, assembled from the helpers in
 * the anonymous namespace. For each depth it calls the request's BuildSlice to write that slice's
 * point and outline files. The level set feeds both the level file and the fill-colour statements,
 * so it must be built before the script.
 */
#include "fence3d/SurferExport.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"
#include "platform/ScriptRunner.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

SliceDepthSpan SliceDepthRange(const FenceScene &scene, bool belowGround)
{
    SliceDepthSpan s;
    if (!belowGround) {
        double lo = 1e19, hi = -1e19;
        for (std::size_t i = 1; i < scene.Lines.size(); ++i)
            for (const Point3d &p : scene.Lines[i].Points) {
                lo = std::min(lo, p.Z);
                hi = std::max(hi, p.Z);
            }
        if (lo > hi)
            return s;
        s.Min = -hi;
        s.Max = -lo;
        return s;
    }
    // Below the ground Min stays 0. Cell indices that are negative or past the line's points are
    // skipped, and no valid cell leaves Max at 0.
    double hi = 0;
    for (std::size_t i = 1; i < scene.Lines.size(); ++i) {
        const FenceLine &l = scene.Lines[i];
        for (const arofintM &cell : l.Cells)
            for (std::int32_t k : cell)
                if (k >= 0 && std::size_t(k) < l.Points.size())
                    hi =
                        std::max(hi, std::abs(l.Points[std::size_t(k)].Z - l.Points[std::size_t(k)].Surface));
    }
    s.Max = hi;
    return s;
}

// Splits the span into n + 1 equal parts and returns the n inner bounds, so the ends are never
// included. For example, span 0..100 with n 3 gives 25, 50 and 75. An n of zero or less gives an
// empty list.
arofdoubleM FillSliceDepths(const SliceDepthSpan &span, int n)
{
    arofdoubleM d;
    for (int k = 0; k < n; ++k)
        d.push_back(span.Min + (span.Max - span.Min) * (k + 1) / (n + 1));
    return d;
}

// Keeps the table order and any duplicates. A text that parses to NoValue, to a non-finite value
// or to a value outside Min..Max is dropped, so the result may be shorter than texts or empty.
arofdoubleM AcceptSliceDepths(const QStringList &texts, const SliceDepthSpan &span)
{
    arofdoubleM d;
    for (const QString &t : texts) {
        const double v = TextToFloatChecked(t.trimmed().toStdString(), false, 0, 0);
        if (v != NoValue && std::isfinite(v) && v >= span.Min && v <= span.Max)
            d.push_back(v);
    }
    return d;
}

// The list is reversed only when both flags match: below ground with 3D, or level mode with maps.
// For example, {25, 50, 75} below ground in 3D becomes {75, 50, 25}.
arofdoubleM OrderSliceDepths(arofdoubleM depths, bool belowGround, bool threeD)
{
    if (belowGround == threeD)
        std::reverse(depths.begin(), depths.end());
    return depths;
}

// A stepped palette with Steps 5 gives n 4, so with limits 0..10 the levels are 2, 4, 6 and 8
// after the leading -100000. The log branch is used only when both limits are positive: limits
// 1..1000 with n 2 give 10 and 100.
SurferLevelSet SurferLevelsOf(ColourScale3d &scale)
{
    SurferLevelSet s;
    GradPalette &pal = scale.Palette;
    s.Stepped = pal.Stepped && pal.Steps >= 2;
    const int n = s.Stepped ? pal.Steps - 1 : 100;
    const complex lim = scale.Limits();
    const double lo = lim.re, hi = lim.im;
    const bool log = scale.LogScale() && lo > 0 && hi > 0;
    s.Values.push_back(-100000);
    for (int k = 0; k < n; ++k) {
        const double f = double(k + 1) / (n + 1);
        s.Values.push_back(log ? std::exp(std::log(lo) + f * (std::log(hi) - std::log(lo)))
                               : lo + f * (hi - lo));
    }
    // L is n + 1. For a stepped set this equals Steps, so only a stepped palette with fewer than
    // two steps reaches the continuous fallback below.
    const std::int32_t L = std::int32_t(s.Values.size());
    // A stepped palette with more steps than levels would refuse the count: build as continuous.
    GradPalette p = pal;
    if (p.Stepped && p.Steps != L)
        p.Stepped = false;
    s.Colors = p.BuildColorTable(L);
    // Pads or trims the table to exactly one colour per value, padding with the last colour, or
    // with 0 if the table is empty. SurferLevelText and levelStatements rely on this one-to-one
    // match.
    s.Colors.resize(std::size_t(L), s.Colors.empty() ? 0 : s.Colors.back());
    return s;
}

// Each colour is read with red in the low byte, then green, then blue: 0x00FF8000 is written as R0
// G128 B255. Only the first level gets flag 1. The fill is Solid for a stepped set and Invisible
// otherwise.
std::string SurferLevelText(const SurferLevelSet &levels)
{
    std::string t = "LVL2\n'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode\n";
    for (std::size_t i = 0; i < levels.Values.size(); ++i) {
        const std::int32_t c = levels.Colors[i];
        t += FloatToTextAuto(1, 1, levels.Values[i]) + (i == 0 ? " 1 " : " 0 ") + "\"R0 G0 B0\" " +
             (levels.Stepped ? "\"Solid\"" : "\"Invisible\"") + " 0 \"R" + std::to_string(c & 0xFF) + " G" +
             std::to_string((c >> 8) & 0xFF) + " B" + std::to_string((c >> 16) & 0xFF) +
             "\" \"Black\" \"Solid\" 1 1 1\n";
    }
    return t;
}

namespace
{

using Lines = std::vector<std::string>;

// Wraps ScriptStringText's output in double quotes to form a Basic string literal.
std::string Q(const QString &s)
{
    return "\"" + ScriptStringText(s) + "\"";
}

// Grids columns 1 to 3 of the data file into an nx by ny grid. Every other option is a fixed
// value.
void gridData(Lines &out, const QString &data, const QString &grid, int nx, int ny)
{
    out.push_back("SurferApp.GridData(DataFile:=" + Q(data) + ",OutGrid:=" + Q(grid) +
                  ",ShowReport:=false,xCol:=1,yCol:=2,zCol:=3,NumCols:=" + std::to_string(nx) + ",NumRows:=" +
                  std::to_string(ny) + ",Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)");
}

// Applies the outline file to the grid and writes the blanked grid to result.
void gridBlank(Lines &out, const QString &grid, const QString &outline, const QString &result)
{
    out.push_back("SurferApp.GridBlank(InGrid:= " + Q(grid) + ",BlankFile:= " + Q(outline) +
                  ",OutGrid:= " + Q(result) + ",OutFmt:=1)");
}

// Item indices in the script start at 1 while Colors starts at 0, so Item(1) gets Colors[0].
void levelStatements(Lines &out, const SurferLevelSet &levels, const QString &lvl)
{
    out.push_back("ContourMap.Levels.LoadFile(" + Q(lvl) + ")");
    for (std::size_t i = 1; i <= levels.Colors.size(); ++i) {
        const std::string item = "ContourMap.Levels.Item(" + std::to_string(i) + ")";
        out.push_back(item + ".Fill.ForeColor=" + FormatRgbCall(levels.Colors[i - 1]));
        out.push_back(item + ".ShowLabel=false");
    }
}

// Called with k == 0, so only the first slice shows a colour scale, placed left of its map; the
// other slices hide theirs.
void colourScaleStatements(Lines &out, bool first)
{
    if (first) {
        out.insert(out.end(), {"ContourMap.ShowColorScale=true", "ContourMap.ColorScale.Top=11",
                               "ContourMap.ColorScale.left=-ContourMap.ColorScale.width*2",
                               "ContourMap.ColorScale.FirstLabel=2"});
    } else {
        out.push_back("ContourMap.ShowColorScale=false");
    }
}

// g is the index of the last map, that is, the count minus one. The script gives every map the
// union of their limits, doubles the scale of mm(0) and copies its scale and size to the others.
// It then places the maps in two columns: odd indices go right of the map above them, and even
// indices start a new row below. With g 2, mm(1) sits right of mm(0) and mm(2) below mm(0).
void mapsPlacement(Lines &out, int g)
{
    const std::string G = std::to_string(g);
    out.insert(out.end(), {"Dim xmin As Double",
                           "Dim ymin As Double",
                           "Dim xmax As Double",
                           "Dim ymax As Double",
                           "xmin = 1000000000",
                           "ymin = 1000000000",
                           "xmax = -1000000000",
                           "ymax = -1000000000",
                           "Dim i as Integer",
                           "For i = 0 To " + G,
                           "If xmin>mm(i).xMin Then xmin=mm(i).xMin",
                           "If ymin>mm(i).yMin Then ymin=mm(i).yMin",
                           "If xmax<mm(i).xMax Then xmax=mm(i).xMax",
                           "If ymax<mm(i).yMax Then ymax=mm(i).yMax",
                           "Next",
                           "For i = 0 To " + G,
                           "mm(i).SetLimits(xmin,xmax,ymin,ymax)",
                           "Next",
                           "mm(0).xMapPerPU=mm(0).xMapPerPU*2",
                           "mm(0).yMapPerPU=mm(0).yMapPerPU*2",
                           "For i = 1 To " + G,
                           "mm(i).xMapPerPU=mm(0).xMapPerPU",
                           "mm(i).yMapPerPU=mm(0).yMapPerPU",
                           "mm(i).width=mm(0).width",
                           "mm(i).height=mm(0).height",
                           "Next",
                           "mm(0).Left=0",
                           "mm(0).top=11",
                           "For i = 0 To " + G,
                           "Select Case i"});
    // The right-hand column starts one tenth of mm(0)'s width past its right edge.
    const std::string right = "mm(i).Left=mm(0).Left+mm(0).width+mm(0).width/10";
    out.insert(out.end(), {"Case 1",
                           right,
                           "mm(i).top=mm(0).top",
                           "Case 2",
                           "mm(i).top=mm(0).top-mm(0).height-mm(0).height/10",
                           "mm(i).left=mm(0).left",
                           "Case 3",
                           right,
                           "mm(i).top=mm(2).top",
                           "Case 4",
                           "mm(i).top=mm(2).top-mm(2).height-mm(2).height/10",
                           "mm(i).left=mm(0).left",
                           "Case 5",
                           right,
                           "mm(i).top=mm(4).top",
                           "Case 6",
                           "mm(i).top=mm(4).top-mm(2).height-mm(4).height/10 ",
                           "mm(i).left=mm(0).left",
                           "Case 7",
                           right,
                           "mm(i).top=mm(6).top",
                           "End Select",
                           "Next"});
}

// Gives every surface mm(0)'s lengths, position and size, divides each z scale by four, then
// selects them all and stacks them.
void surfacesStacking(Lines &out, int g)
{
    const std::string G = std::to_string(g);
    out.insert(out.end(),
               {"Dim i As Integer", "For i = 1 To " + G, "mm(i).xLength=mm(0).xLength",
                "mm(i).yLength=mm(0).yLength", "mm(i).zLength=mm(0).zLength", "mm(i).Left=mm(0).Left",
                "mm(i).top=mm(0).top", "mm(i).width=mm(0).width", "mm(i).height=mm(0).height", "Next",
                "For i = 0 To " + G, "mm(i).zMapPerPU=mm(i).zMapPerPU/4", "mm(i).ViewProjection=2",
                "mm(i).Selected = True", "Next", "Plot1.Selection.stackmaps"});
}

// why may be null. When WriteBytes reports no message, a generic one naming the file is used
// instead.
bool writeFile(const QString &name, const std::string &text, QString *why)
{
    QString failure;
    if (TextFile::WriteBytes(name, QByteArray::fromStdString(text), &failure))
        return true;
    if (why)
        *why = failure.isEmpty() ? QStringLiteral("The file %1 could not be written.").arg(name) : failure;
    return false;
}

std::string boxText(const FenceScene &scene)
{
    double zlo = 1e30, zhi = -1e30;
    for (std::size_t i = 1; i < scene.Lines.size(); ++i)
        for (const Point3d &p : scene.Lines[i].Points) {
            zlo = std::min(zlo, -p.Z);
            zhi = std::max(zhi, -p.Z);
        }
    const auto row = [](double x, double y, double z) {
        return RealToText23(x) + " " + RealToText23(y) + " " + RealToText23(z) + "\n";
    };
    return row(scene.MinX, scene.MinY, zlo) + row(scene.MinX, scene.MaxY, zlo) +
           row(scene.MaxX, scene.MinY, zhi) + row(scene.MaxX, scene.MaxY, zhi) +
           row((scene.MinX + scene.MaxX) / 2, (scene.MinY + scene.MaxY) / 2, (zlo + zhi) / 2);
}

} // namespace

bool WriteSurferSliceScript(const FenceScene &scene, const SurferLevelSet &levels,
                            const SurferSliceRequest &r, QString *why)
{
    if (scene.Lines.size() < 3)
        return true;
    const QString &dir = r.Folder;
    const int nx = r.Columns, ny = r.Rows;
    const QString lvl = dir + QStringLiteral("cont.lvl");
    Lines s{"Sub Main",
            "Dim SurferApp As Object",
            "Dim Plot1 As Object",
            "On Error GoTo createnew",
            "Set SurferApp = GetObject(, \"Surfer.Application\")",
            "On Error GoTo 0",
            "GoTo skipnew",
            "createnew:",
            "Set SurferApp = CreateObject(\"Surfer.Application\")",
            "skipnew:",
            "Set Plot1 = SurferApp.Documents.Add"};
    // The level file is written before any slice, so a failure here stops the export before
    // tmp.bas exists.
    if (!writeFile(lvl, SurferLevelText(levels), why))
        return false;
    s.insert(s.end(), {"SurferApp.WindowState=srfWindowStateMaximized", "SurferApp.Visible = True"});
    const std::string count = std::to_string(r.Depths.size());
    // The box is used only in 3D with two or more depths. box.dat is written and gridded once,
    // before the loop.
    const bool box = r.ThreeD && r.Depths.size() >= 2;
    if (!r.ThreeD) {
        s.insert(s.end(),
                 {"Dim map As Object", "dim mm(" + count + ") As Object", "Dim ContourMap As Object"});
    } else {
        s.insert(s.end(), {"Dim map1 As Object", "dim map  As Object", "dim surf  As Object",
                           "dim box  As Object", "dim surf1  As Object", "dim cmap1  As Object"});
        if (box) {
            if (!writeFile(dir + QStringLiteral("box.dat"), boxText(scene), why))
                return false;
            gridData(s, dir + QStringLiteral("box.dat"), dir + QStringLiteral("box.grd"), nx, ny);
        }
        s.push_back("Dim mm(" + count + ") As Object");
    }
    // k counts only the slices that BuildSlice produced. A depth without a slice reuses the next
    // base name, so data files, grid files and mm indices stay contiguous. Without BuildSlice,
    // every depth is skipped.
    int k = 0;
    for (double depth : r.Depths) {
        const QString base = dir + QStringLiteral("data%1").arg(k);
        if (!r.BuildSlice || !r.BuildSlice(depth, base))
            continue;
        const QString K = QString::number(k), K1 = QString::number(k + 1);
        const QString dat1 = base + QStringLiteral(".dat1"), dat2 = base + QStringLiteral(".dat2"),
                      bln = base + QStringLiteral(".bln");
        // The final grids are numbered k + 1 while the data files use k, so data0 leads to
        // tmp11.grd and tmp21.grd. The intermediate tmp1.grd and tmp2.grd are overwritten for
        // every slice.
        const QString grid1 = dir + QStringLiteral("tmp1") + K1 + QStringLiteral(".grd"),
                      grid2 = dir + QStringLiteral("tmp2") + K1 + QStringLiteral(".grd");
        const std::string name =
            Q(QStringLiteral("Slice ") + QString::fromStdString(FloatToTextAuto(0, 1, depth)));
        const std::string mm = "mm(" + std::to_string(k) + ")";
        // In map mode only .dat2 is used: it is gridded, blanked into this slice's tmp2 grid and
        // drawn as a filled contour map.
        if (!r.ThreeD) {
            gridData(s, dat2, dir + QStringLiteral("tmp2.grd"), nx, ny);
            gridBlank(s, dir + QStringLiteral("tmp2.grd"), bln, grid2);
            s.insert(s.end(), {"Set map = Plot1.Shapes.AddContourMap(GridFileName:=" + Q(grid2) + ")",
                               "map.Name=" + name, "Map.Axes.Item(1).Title=\"X\"",
                               "Map.Axes.Item(3).Title=\"Y\"", "Set ContourMap=map.OverLays.Item(1)"});
            levelStatements(s, levels, lvl);
            s.insert(s.end(),
                     {"ContourMap.BlankFill.ForeColor=srfColorwhite", "ContourMap.BlankFill.Pattern=\"None\"",
                      "map.BackgroundFill.ForeColor=" + FormatRgbCall(levels.Colors.at(0)),
                      "map.BackgroundFill.Pattern=\"None\"", "ContourMap.FillContours=true"});
            colourScaleStatements(s, k == 0);
            s.push_back("Set " + mm + "=map");
        } else {
            // In 3D, .dat1 becomes a surface and .dat2 a contour map. The surface, the contour map
            // and the box (when present) are selected and overlaid into one map, which is stored
            // as mm(k).
            gridData(s, dat1, dir + QStringLiteral("tmp1.grd"), nx, ny);
            gridBlank(s, dir + QStringLiteral("tmp1.grd"), bln, grid1);
            gridData(s, dat2, dir + QStringLiteral("tmp2.grd"), nx, ny);
            gridBlank(s, dir + QStringLiteral("tmp2.grd"), bln, grid2);
            if (box)
                s.insert(s.end(),
                         {"Set box=Plot1.Shapes.AddSurface(" + Q(dir + QStringLiteral("box.grd")) + ")",
                          "box.ColorModulation=2", "set surf1=box.OverLays.Item(1)", "surf1.visible=false"});
            s.insert(s.end(), {"set map=Plot1.Shapes.AddSurface(" + Q(grid1) + ")", "map.ColorModulation=2",
                               "set surf=map.OverLays.Item(1)", "surf.lowerColor=srfColorwhite",
                               "surf.ShowColorScale=false", "Map.Axes.Item(1).Title=\"X\"",
                               "Map.Axes.Item(3).Title=\"Y\"", "Map.Axes.Item(5).Title=\"Z\"",
                               "set  map1=Plot1.Shapes.AddContourMap(" + Q(grid2) + ")",
                               "set ContourMap=map1.OverLays.Item(1)"});
            levelStatements(s, levels, lvl);
            s.insert(s.end(),
                     {"ContourMap.BlankFill.ForeColor=srfColorwhite", "ContourMap.BlankFill.Pattern=\"None\"",
                      "map1.BackgroundFill.ForeColor=" + FormatRgbCall(levels.Colors.at(0)),
                      "map1.BackgroundFill.Pattern=\"None\"", "ContourMap.FillContours=true"});
            colourScaleStatements(s, k == 0);
            s.insert(s.end(), {"map.Selected= True", "map1.Selected= True"});
            if (box)
                s.push_back("box.Selected=true");
            s.insert(s.end(), {"set cmap1=Plot1.Selection.OverlayMaps", "cmap1.Name=" + name,
                               "cmap1.selected=false", "set " + mm + "=cmap1"});
        }
        ++k;
    }
    // Layout statements are added only when at least two slices were built. k - 1 is passed as the
    // last mm index.
    if (k >= 2) {
        if (r.ThreeD)
            surfacesStacking(s, k - 1);
        else
            mapsPlacement(s, k - 1);
    }
    s.push_back("End Sub");
    std::string text;
    // Every line ends with CR LF, the last one included.
    for (const std::string &line : s)
        text += line + "\r\n";
    return writeFile(dir + QStringLiteral("tmp.bas"), text, why);
}

} // namespace qelt
