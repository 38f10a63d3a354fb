/*
 * Builds the text of the exchange files: sixteen contour levels with their colours, the level
 * file, one data line per grid node, the closed base-map polygon over the surface, and the script.
 * The script grids the data into "tmp.grd", loads the level file, sets each level's colour again,
 * and overlays the base map filled white. SurferLevelsOf feeds both the level file and the script,
 * so level k of the file and item k+1 of the script carry the same colour. Depths are negated and
 * shifted by the depth axis's display offset in both the data and the base map, so the two line
 * up.
 */
#include "app/SurferDrawing.h"

#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

SurferLevels SurferLevelsOf(const SectionRenderer &s)
{
    SurferLevels out{};
    const double lo = s.ColorMin, hi = s.ColorMax;
    // Logarithmic steps need both bounds positive; otherwise the levels fall back to linear steps
    // even on a logarithmic scale.
    const bool log = s.ScaleMode == 1 && lo > 0 && hi > 0;
    for (int k = 0; k < 16; ++k) {
        // f runs from 1/16 to 1, so the minimum itself is never a level. With linear 0 to 16 the
        // levels are 1, 2, …, 16; with logarithmic 1 to 10000, k = 3 gives f = 0.25 and the level
        // 10.
        const double f = (k + 1) / 16.0;
        double v = log ? std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * f) : lo + (hi - lo) * f;
        // A round trip through the number text makes the level equal to the value shown as text;
        // if the text does not parse back, the raw value is kept.
        const double shown = TextToFloatChecked(FloatToTextAuto(0, 1, v), false, 0, 0);
        if (shown != NoValue)
            v = shown;
        out[size_t(k)] = {v, s.ValueToColor(v)};
    }
    return out;
}

std::string SurferLevelFileText(const SurferLevels &levels)
{
    std::string t = "LVL2\n'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode\n";
    for (int k = 0; k < 16; ++k) {
        const std::int32_t c = levels[size_t(k)].color;
        // Only the first level gets flag 1, and even k draws a solid line while odd k draws none.
        // The colour integer is unpacked low byte first: 0x00FF8000 gives R0 G128 B255.
        t += RealToText23(levels[size_t(k)].value) + " " + (k == 0 ? "1 " : "0 ") + "\"R0 G0 B0\" " +
             (k % 2 == 0 ? "\"Solid\" 0 " : "\"Invisible\" 0 ") + "\"R" + std::to_string(c & 0xFF) + " G" +
             std::to_string((c >> 8) & 0xFF) + " B" + std::to_string((c >> 16) & 0xFF) +
             "\" \"Black\" \"Solid\" 1 1 1\n";
    }
    return t;
}

std::string SurferDataText(const ModelSection &s, double d)
{
    std::string t;
    if (!s.HasModel())
        return t;
    const int C = s.LastColumn + 1, R = s.LastRow + 1;
    // Indices are clamped, so a node on the border reuses the border cells in place of the missing
    // neighbours.
    const auto cell = [&](int i, int j) {
        return s.Values[0][size_t(std::clamp(i, 0, C - 1))][size_t(std::clamp(j, 0, R - 1))];
    };
    // Nodes run from 0 to C and from 0 to R, giving (C+1)(R+1) lines, unless the node list is
    // shorter.
    for (int i = 0; i <= C && size_t(i) < s.XNodes.size(); ++i)
        for (int j = 0; j <= R; ++j) {
            // The mean of the four base-10 logarithms: cells 1, 10, 100 and 1000 give (0+1+2+3)/4
            // = 1.5, so v = 10^1.5 ≈ 31.6.
            const double v = std::pow(10.0, (std::log10(cell(i, j)) + std::log10(cell(i - 1, j)) +
                                             std::log10(cell(i - 1, j - 1)) + std::log10(cell(i, j - 1))) /
                                                4);
            // With a depth of 20 and an offset of 5, z = -25.
            t += FloatToTextAuto(1, 1, s.XNodes[size_t(i)]) + "\t" +
                 FloatToTextAuto(1, 1, -(s.NodeDepth(i, j) + d)) + "\t" + FloatToTextAuto(1, 1, v) + "\n";
        }
    return t;
}

std::string SurferBaseMapText(const ModelSection &s, double d)
{
    // Returns empty text when there are fewer than two nodes or the surface depths do not pair one
    // to one with the nodes.
    if (!s.HasModel() || s.XNodes.size() < 2 || s.SurfaceDepths.size() != s.XNodes.size())
        return {};
    // top is the highest surface point and bottom the lowest point of the bottom node row, both as
    // negated depths.
    double top = -1e300, bottom = 1e300;
    for (size_t i = 0; i < s.XNodes.size(); ++i) {
        top = std::max(top, -(s.SurfaceDepths[i] + d));
        bottom = std::min(bottom, -(s.NodeDepth(std::int32_t(i), s.LastRow + 1) + d));
    }
    // The sky edge lies 10 % of the section's height above the top, using a height of at least 1:
    // with top 0 and bottom -200, sky is 20.
    const double sky = top + 0.1 * std::max(1.0, top - bottom);
    // The header counts the surface nodes, the two sky corners and the repeated first point that
    // closes the polygon.
    std::string t = std::to_string(s.XNodes.size() + 3) + ",1\n";
    for (size_t i = 0; i < s.XNodes.size(); ++i)
        t += FloatToTextAuto(1, 1, s.XNodes[i]) + "," + FloatToTextAuto(1, 1, -(s.SurfaceDepths[i] + d)) +
             "\n";
    t += FloatToTextAuto(1, 1, s.XNodes.back()) + "," + FloatToTextAuto(1, 1, sky) + "\n";
    t += FloatToTextAuto(1, 1, s.XNodes.front()) + "," + FloatToTextAuto(1, 1, sky) + "\n";
    t += FloatToTextAuto(1, 1, s.XNodes.front()) + "," + FloatToTextAuto(1, 1, -(s.SurfaceDepths[0] + d)) +
         "\n";
    return t;
}

std::string SurferScriptText(const QString &folder, int columns, int rows, const QString &dataFile,
                             const QString &baseMapFile, const QString &levelFile, int zColumn,
                             const QString &caption, const SurferLevels &levels)
{
    const std::string grid = (folder + QStringLiteral("tmp.grd")).toStdString();
    // Attaches to a running instance; if that raises an error, the script jumps to createnew and
    // starts a new one.
    std::string t = "Sub Main\nDim SurferApp As Object\nDim Plot1 As Object\nOn Error GoTo createnew\n"
                    "Set SurferApp = GetObject(, \"Surfer.Application\")\nOn Error GoTo 0\nGoTo skipnew\n"
                    "createnew:\nSet SurferApp = CreateObject(\"Surfer.Application\")\nskipnew:\n"
                    "Set Plot1 = SurferApp.Documents.Add\nSurferApp.WindowState=srfWindowStateMaximized\n"
                    "SurferApp.Visible = True\n";
    t += "SurferApp.GridData(DataFile:=\"" + dataFile.toStdString() + "\",OutGrid:=\"" + grid +
         "\",ShowReport:=false,xCol:=1,yCol:=2,zCol:=" + std::to_string(zColumn) +
         ",NumCols:=" + std::to_string(columns) + ",NumRows:=" + std::to_string(rows) +
         ",Algorithm:=9,OutFmt:=1,DupMethod:=15,xDupTol:=0.01,yDupTol:=0.01)\n";
    // The map is kept hidden and unfilled while it is set up. The caption goes through
    // ScriptStringText because it sits inside a script string literal.
    t += "Dim map As Object\nSet map = Plot1.Shapes.AddContourMap(GridFileName:=\"" + grid +
         "\")\nmap.Visible = false\nMap.Axes(1).Title =\"X\"\nMap.Axes(3).Title =\"Z\"\nDim ContourMap As "
         "Object\n"
         "Set ContourMap=map.OverLays.Item(1)\nContourMap.SmoothContours=4\nContourMap.FillContours=false\n"
         "ContourMap.ShowColorScale=false\nContourMap.name=\"" +
         ScriptStringText(caption) + "\"\nContourMap.Levels.LoadFile(\"" + levelFile.toStdString() + "\")\n";
    // Item n matches level n-1. Even items hide their line, just as odd k has an invisible line in
    // the level file.
    for (int n = 1; n <= 16; ++n) {
        const std::string item = "ContourMap.Levels.Item(" + std::to_string(n) + ")";
        t += item + ".Fill.ForeColor=" + FormatRgbCall(levels[size_t(n - 1)].color) + "\n";
        t += item + ".Line.ForeColor=" + FormatRgbCall(0) + "\n";
        if (n % 2 == 0)
            t += item + ".Line.Style=\"invisible\"\n";
        t += item + ".ShowLabel=false\n";
    }
    // Areas outside the data are filled white, and the map background takes the lowest level's
    // colour. Filling and the colour scale are switched on only now.
    t += "ContourMap.BlankFill.ForeColor=srfColorwhite\nContourMap.BlankFill.Pattern=\"solid\"\n"
         "map.BackgroundFill.ForeColor=" +
         FormatRgbCall(levels[0].color) +
         "\nmap.BackgroundFill.Pattern=\"solid\"\nContourMap.FillContours=true\nContourMap.ShowColorScale="
         "true\n"
         "ContourMap.Visible=true\nSurferApp.ActiveWindow.Zoom(1)\nContourMap.ColorScale.FirstLabel=1\n";
    t += "Set  Map1=Plot1.Shapes.AddBaseMap(\"" + baseMapFile.toStdString() +
         "\",\"Defaults=1,AreasToCurves=0\")\nMap1.Visible=false\n";
    // All axes of the base map lose their labels and ticks, so only the contour map's bottom and
    // left axes stay labelled.
    for (int a = 1; a <= 4; ++a)
        t += "Map1.Axes.Item(" + std::to_string(a) + ").ShowLabels=false\nMap1.Axes.Item(" +
             std::to_string(a) + ").MajorTickLength=0\n";
    for (int a : {2, 4})
        t += "Map.Axes.Item(" + std::to_string(a) + ").ShowLabels=false\nMap.Axes.Item(" + std::to_string(a) +
             ").MajorTickLength=0\n";
    // The polygon is filled solid white, and both maps are made visible only at the end of the
    // script.
    t += "Set "
         "BLNMap=Map1.OverLays.Item(1)\nBLNMap.Fill.ForeColor=srfColorwhite\nBLNMap.Fill.Pattern=\"solid\"\n"
         "map.Visible=true\nMap1.Visible=true\nEnd Sub\n";
    return t;
}

} // namespace qelt
