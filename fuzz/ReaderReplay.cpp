/*
 * Extends the file replay with the readers whose accepted input the program then shows, so each
 * step parses the bytes as the program does and then builds and draws what a window would show.
 * Model steps apply the input over a small 8 x 5 section, check that every cell of its first
 * parameter is finite and positive, and render the view to an image; charts are painted into a
 * fixed picture. steps() merges these with FileReplaySteps into one table that ReaderNames lists
 * and ReplayReader looks up. SeedInputs makes each reader's starting inputs with the program's own
 * writers, mostly from the same small model.
 */
#include "ReaderReplay.h"

#include "app/BackgroundFiles.h"
#include "app/BoundaryFile.h"
#include "app/ExportFiles.h"
#include "app/GeologyCommands.h"
#include "app/ImportFiles.h"
#include "app/TitleTable.h"
#include "chart/Chart.h"
#include "chart/Series.h"
#include "chart/StyleText.h"
#include "contour/LevelTable.h"
#include "fence3d/FenceGeometry.h"
#include "fence3d/MultiSectionProject.h"
#include "geology/LogImportWindow.h"
#include "geology/PolygonChart.h"
#include "geology/PolygonModel.h"
#include "linefiles/AutoMesh.h"
#include "linefiles/Boreholes.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"
#include "linefiles/LayFile.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/ProjectFile.h"
#include "linefiles/SectionRefresh.h"
#include "modelsection/GradPalette.h"
#include "modelsection/ModelSectionView.h"
#include "platform/SectionFile.h"
#include "platform/Settings.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <exception>
#include <functional>
#include <map>

namespace qelt::fuzz
{

namespace
{

std::vector<std::string> splitLowerLines(const QByteArray &bytes)
{
    std::vector<std::string> lines;
    for (const QByteArray &l : bytes.toLower().split('\n'))
        lines.push_back(l.endsWith('\r') ? l.chopped(1).toStdString() : l.toStdString());
    return lines;
}

// Every cell that reaches the section is a finite positive number.
std::string cellFault(const ModelSection &m)
{
    // A view with no model has nothing to check. Only the first parameter's grid is scanned; the
    // negated test also catches NaN, infinities, zero and negatives.
    if (!m.HasModel())
        return {};
    for (const arofdoubleM &column : m.Values[0])
        for (double v : column)
            if (!(std::isfinite(v) && v > 0))
                return "a cell of the section is not a finite positive number";
    return {};
}

// The model section view as the program shows it: a picture of the given model.
std::string drawSection(ModelSectionView &view)
{
    view.resize(640, 400);
    const QImage img = view.RenderToImage();
    // The only fault is a null image from rendering.
    return img.isNull() ? "the section could not be drawn" : std::string();
}

// An accepted model: its cells checked, then the section drawn.
ReplayResult acceptedAndDrawn(ModelSectionView &view)
{
    ReplayResult r{true, cellFault(view)};
    // Drawing is skipped once a cell fails, so the cell fault stays the reported one.
    if (r.fault.empty())
        r.fault = drawSection(view);
    return r;
}

// A small section of 8 x 5 cells, 100 ohm-m.
void smallModel(ModelSection &m, const arofcomplexM &relief = {})
{
    // Nine x nodes and six z nodes give the 8 columns and 5 rows.
    m.CreateModel({0, 50, 100, 150, 200, 250, 300, 350, 400}, {0, 10, 25, 45, 70, 100}, 100.0, relief);
}

ReplayResult data(const QByteArray &bytes, const QString &)
{
    LineState line;
    std::string why;
    // Refused without a reason, unlike the data parse step.
    if (!ReadDataText(bytes.toStdString(), line, &why))
        return {};
    ReplayResult r{true, {}};
    MeshConstructorSettings mesh;
    SetMeshDefaultsFromStations(line, mesh);
    // "Apply" in the mesh constructor: the automatic mesh over the stations, its model drawn.
    ModelSectionView view;
    if (ApplyAutomaticMesh(line, mesh, view, &why)) {
        r.fault = cellFault(view);
        if (r.fault.empty())
            r.fault = drawSection(view);
        // Returning here keeps a mesh fault from being overwritten by the relief drawing below.
        if (!r.fault.empty())
            return r;
    }
    // The stations' elevations as the section's relief, drawn.
    arofcomplexM relief;
    for (const rxtx &s : line.Soundings)
        relief.push_back({s.Position, s.PosExtra});
    ModelSectionView stations;
    smallModel(stations, relief);
    // The relief picture's fault becomes the step's; the input is accepted whatever it shows.
    r.fault = drawSection(stations);
    return r;
}

// A chart drawn into a picture, as a window shows it.
std::string drawChart(Chart &chart)
{
    QImage img(480, 320, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter painter(&img);
    chart.render(painter, img.rect());
    // Always no fault: a chart picture is judged only by not crashing or throwing.
    return {};
}

// Import > "Import model/data": a layered ".lay" model, a MOD2D model and ".dat" points, each as
// the import window or the data chart shows it.
ReplayResult importModel(const QByteArray &bytes, const QString &)
{
    // The same bytes are tried as a lay model, a MOD2D model and a points list in turn; any that
    // reads marks the input accepted, and each later try runs only while no fault has been found.
    ReplayResult r{false, {}};
    const std::vector<std::string> lines = splitLowerLines(bytes);
    LayModel lay;
    if (ParseLayFile(lines, lay, false) && !lay.Layers.empty()) {
        arofdoubleM x, surface;
        for (const complex &p : lay.Layers[0].Boundary) {
            x.push_back(p.re);
            surface.push_back(p.im);
        }
        const double smax = *std::max_element(surface.begin(), surface.end());
        // Thickness below the highest surface point: a bottom depth of 100 with surface heights 5
        // and 10 gives b = 90; a non-positive b skips the lay model.
        const double b = lay.BottomDepth - smax;
        if (x.size() >= 2 && b > 0) {
            r.accepted = true;
            arofcomplexM topo;
            for (size_t i = 0; i < x.size(); ++i)
                topo.push_back({x[i], -lay.DisplayOffset - surface[i]});
            // One view per named slot of the six, stopping at the first fault.
            for (size_t slot = 0; slot < 6 && r.fault.empty(); ++slot) {
                if (lay.Names[slot].empty())
                    continue;
                ModelSectionView view;
                SetUpImportedLayer(view, lay, slot, x, b, topo);
                view.ColorBarMenuClick(4);
                // When no smooth image can be built the section is drawn unsmoothed, not refused.
                if (!view.BuildSmoothImage())
                    view.SmoothImage = false;
                r.fault = drawSection(view);
            }
        }
    }
    Mod2dKeys k;
    if (r.fault.empty() && ParseMod2dKeys(lines, k) && CheckImportMod2d(k, nullptr)) {
        // Node counts become cell counts: 9 x nodes give 8 columns; fewer than two nodes give none
        // and skip the model.
        const size_t cols = k.XGrid.size() < 2 ? 0 : k.XGrid.size() - 1;
        const size_t rows = k.ZGrid.size() < 2 ? 0 : k.ZGrid.size() - 1;
        // Drawn only when the grids agree and hold at most 5000 cells each way: one topography
        // value per x node, and for each parameter cols columns of rows values.
        bool complete = cols > 0 && rows > 0 && cols <= 5000 && rows <= 5000 &&
                        k.TopoGrid.size() == k.XGrid.size() && k.Values.size() >= size_t(k.ParamNumb);
        for (int p = 0; complete && p < k.ParamNumb; ++p) {
            complete = k.Values[size_t(p)].size() == cols;
            for (size_t i = 0; complete && i < cols; ++i)
                complete = k.Values[size_t(p)][i].size() == rows;
        }
        arofcomplexM topo;
        for (size_t i = 0; complete && i < k.XGrid.size(); ++i)
            topo.push_back({k.XGrid[i], -k.TopoShift - k.TopoGrid[i]});
        for (int p = 0; complete && p < k.ParamNumb && r.fault.empty(); ++p) {
            r.accepted = true;
            ModelSectionView view;
            // A failed setup still draws, after the colour bar menu's item 4.
            if (!SetUpImportedMod2d(view, k, p, topo))
                view.ColorBarMenuClick(4);
            r.fault = drawSection(view);
        }
    }
    QStringList text;
    for (const QByteArray &l : bytes.split('\n'))
        text << QString::fromLatin1(l);
    const arofcomplexM points = ParseImportPoints(text);
    // Between 2 and 100000 points are charted, with pointers and marks shown.
    if (r.fault.empty() && points.size() >= 2 && points.size() <= 100000) {
        r.accepted = true;
        Chart chart;
        auto series = std::make_unique<LineSeries>();
        series->pointer.visible = true;
        series->Marks.Visible = true;
        for (const complex &p : points)
            series->addXY(p.re, p.im, QStringLiteral("in.dat"));
        chart.addSeries(std::move(series));
        r.fault = drawChart(chart);
    }
    return r;
}

// The title block's table file, laid out into a print page's rectangle.
ReplayResult titleTable(const QByteArray &bytes, const QString &)
{
    TitleTable t;
    QString why;
    if (!ParseTableFile(QString::fromUtf8(bytes), t, &why))
        return {false, {}, why.toStdString()};
    // The parsed sizes must agree: 3 columns and 4 rows need 3 widths and 12 cells.
    if (int(t.ColumnWidths.size()) != t.Columns || int(t.Cells.size()) != t.Columns * t.Rows)
        return {true, "the table's sizes do not match its cells"};
    const TitleBlockLayout layout =
        LayoutTitleBlock(std::vector<int>(size_t(t.Rows), 20), t.ColumnWidths, 600, 200);
    for (int c = 0; c < t.Columns; ++c)
        for (int row = 0; row < t.Rows; ++row)
            t.cell(c, row).size();
    // Fault when the layout returns a different number of row heights than the table has rows.
    return {true, layout.RowHeights.size() == size_t(t.Rows) ? std::string() : "the layout lost rows"};
}

// A whole geological section file: its header, its picture beside it, and its polygon model,
// drawn as the geological editor shows them.
ReplayResult wholeSection(const QByteArray &bytes, const QString &folder)
{
    const QString file = WriteScratch(folder, QStringLiteral("in.sec"), bytes);
    // The picture the seeds name, beside the file.
    const QString pictureFile = folder + QStringLiteral("/picture.bmp");
    // Written once per scratch folder, a 16 by 8 grey bitmap, so the seeds that name picture.bmp
    // find a file beside in.sec.
    if (!QFile::exists(pictureFile)) {
        QImage back(16, 8, QImage::Format_RGB32);
        back.fill(Qt::gray);
        back.save(pictureFile, "BMP");
    }
    SectionFileCorners sec;
    if (!ReadSectionFile(file, sec))
        return {};
    ReplayResult r{true, {}};
    const QString picture = FindSectionPicture(sec, file);
    // With no picture found the image is null and the chart is drawn alone.
    const QImage image = picture.isEmpty() ? QImage() : QImage(picture);
    geology::PolygonChart chart;
    // The polygon model is read from the same file; without one, the box comes from the header's
    // corners, with min and max so reversed corners still give an ordered box.
    if (chart.LoadPolyModel(file)) {
        chart.ModelReady = true;
        chart.SetBox(true, chart.model.Left, chart.model.Right, chart.model.Top, chart.model.Bottom);
        chart.RebuildShapes();
        chart.RebuildLineSeries();
    } else {
        chart.InitModelBox({}, false, std::min(sec.X1, sec.X2), std::max(sec.X1, sec.X2),
                           std::min(sec.Z1, sec.Z2), std::max(sec.Z1, sec.Z2));
    }
    QImage img(480, 320, QImage::Format_RGB32);
    QPainter painter(&img);
    if (!image.isNull())
        painter.drawImage(img.rect(), image);
    chart.render(painter, img.rect());
    // Accepted once the header reads; the drawing counts only by not crashing or throwing.
    return r;
}

ReplayResult project(const QByteArray &bytes, const QString &folder)
{
    ProjectData p;
    std::string why;
    // As File > Open does: the project reader first; a file it does not recognise as a project
    // goes to the data reader, whose reason is then the one shown.
    const QString file = WriteScratch(folder, QStringLiteral("in.t2d"), bytes);
    const int loaded = LoadProjectFile(file, p, &why);
    // -1 means the file is not a project; the data reader then runs only to supply its reason, and
    // the line it reads is dropped.
    if (loaded == -1) {
        LineState line;
        why.clear();
        ReadDataFile(file.toStdString(), line, &why);
    }
    // Any result but 0 is a refusal, even a file the data reader would take.
    if (loaded != 0)
        return {false, {}, why};
    ReplayResult r{true, {}};
    const LineState &line = p.Line;
    // The axis texts as the panes apply them, drawn; the boreholes' curves as opening builds them.
    Chart chart;
    // Texts 0 and 1 both go to the bottom axis and 2 and 3 to the left, in the order the seeds
    // write them.
    Axis *axes[4] = {&chart.bottomAxis(), &chart.bottomAxis(), &chart.leftAxis(), &chart.leftAxis()};
    for (size_t k = 0; k < 4; ++k)
        TextToAxis(*axes[k], QString::fromStdString(p.AxisTexts[k]), false);
    auto series = std::make_unique<LineSeries>();
    // Two points give the chart something to draw over its axes; the drawing's result is ignored.
    series->addXY(0, 1);
    series->addXY(100, 1000);
    chart.addSeries(std::move(series));
    drawChart(chart);
    geology::PrepareLogCurves(p.Boreholes);
    ModelSectionView view;
    view.TextToSettings(p.SectionSettingsText);
    view.Palette.TextToPalette(p.PaletteText);
    // The section as opening the project builds it: its mesh, relief and model values.
    if (line.NodesX.size() >= 2 && line.NodesZ.size() >= 2 && line.NodesX.size() <= 5000 &&
        line.NodesZ.size() <= 5000) {
        StationMarkPoints marks;
        RefreshModelSection(line, 100.0, view, false, &marks);
        r.fault = cellFault(view);
        if (r.fault.empty())
            r.fault = drawSection(view);
    }
    return r;
}

ReplayResult mod2d(const QByteArray &bytes, const QString &)
{
    ModelSectionView view;
    // The keys are applied over a view that already holds the small model.
    smallModel(view);
    std::string why;
    Mod2dKeys keys;
    if (!ParseMod2dKeys(splitLowerLines(bytes), keys, &why))
        return {};
    // The fence reads the same keys.
    FenceModelKeys k;
    // Copied before keys is moved into ApplyMod2dKeys below.
    k.Units = keys.Units;
    k.Names = keys.Names;
    k.Values = keys.Values;
    k.XGrid = keys.XGrid;
    k.ZGrid = keys.ZGrid;
    k.TopoGrid = keys.TopoGrid;
    // The fence builds the line's 3D mesh from them.
    FenceScene scene;
    // Two empty lines come first so the model's line lands at index 2, the index the next two
    // calls work on.
    scene.Lines.resize(2);
    FenceLine fence;
    // A fence that cannot be built does not refuse the input; only ApplyMod2dKeys decides.
    if (LineFromModelKeys(k, QStringLiteral("/m.mod2d"), false, fence)) {
        scene.Lines.push_back(std::move(fence));
        PrepareLineData(scene, 2);
        BuildLineGeometry(scene, 2);
    }
    if (ApplyMod2dKeys(std::move(keys), view, false, &why) != Mod2dReadResult::Loaded)
        return {};
    return acceptedAndDrawn(view);
}

ReplayResult mod1d(const QByteArray &bytes, const QString &)
{
    ModelSectionView view;
    smallModel(view);
    if (!ApplyMod1dModels(ParseMod1dModels(splitLowerLines(bytes), 0.0), view))
        return {};
    return acceptedAndDrawn(view);
}

ReplayResult modelTable(const QByteArray &bytes, const QString &)
{
    ModelSectionView view;
    smallModel(view);
    const ModelTable table = ParseModelTable(splitLowerLines(bytes));
    std::string why;
    // A table with fewer than two resistivities is refused before it is applied.
    if (table.Resistivities.size() < 2 || !ApplyModelTable(table, view, &why))
        return {};
    return acceptedAndDrawn(view);
}

ReplayResult segy(const QByteArray &bytes, const QString &)
{
    SegyTraces traces;
    if (!ParseSegyTraces(bytes, traces))
        return {};
    const QImage img = SegyGridToImage(ReduceSegyGrid(traces.Traces));
    // An accepted file must give a picture once its grid is reduced.
    return {true, img.isNull() ? "no picture from an accepted SEG-Y file" : ""};
}

ReplayResult logs(const QByteArray &bytes, const QString &folder)
{
    const QString path = WriteScratch(folder, QStringLiteral("in.las"), bytes);
    const geology::LogImportTable table = geology::LoadFileIntoGrid(path);
    const auto curves = geology::BuildCurves(table, table.nullValue);
    // A refusal that still left more than two rows in the table is a fault.
    if (!table.refusal.isEmpty() && table.rows.size() > 2)
        return {true, "a refused log left rows in the table"};
    // The import window over the table.
    static geology::LogImportWindow *window = new geology::LogImportWindow;
    window->Table = table;
    window->ShowTable();
    // The view lets go of the last table's cell widgets with deleteLater; the program's event loop
    // deletes them, here nothing else would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    geology::carotagedata b;
    // The same file is also tried as a plain text log; either reading accepts the input.
    const bool text = geology::ImportTextLog(path, b);
    return {text || !curves.empty(), {}};
}

ReplayResult level(const QByteArray &bytes, const QString &)
{
    LevelTable t;
    const bool lvl = t.ReadLvlText(bytes.toStdString());
    LevelTable c;
    // The bytes are read both as a level file and as a colour file; either accepts.
    const bool clr = c.ReadClrText(bytes.toStdString());
    return {lvl || clr, {}};
}

ReplayResult palette(const QByteArray &bytes, const QString &)
{
    GradPalette p, q, s;
    const bool csf = p.ReadCsfText(bytes.toStdString());
    const bool clr = q.ReadClrText(bytes.toStdString());
    const bool text = s.TextToPalette(bytes.toStdString());
    for (GradPalette *t : {&p, &q, &s})
        t->ColorTable = t->BuildColorTable(1023);
    return {csf || clr || text, {}};
}

ReplayResult sectionSettings(const QByteArray &bytes, const QString &)
{
    ModelSectionView view;
    smallModel(view);
    if (!view.TextToSettings(bytes.toStdString()))
        return {};
    return {true, drawSection(view)};
}

ReplayResult polygon(const QByteArray &bytes, const QString &folder)
{
    geology::PolygonModel m;
    // The same 0..400 by 0..100 box the polygon seeds are saved from.
    m.InitModelBox({}, false, 0, 400, 0, 100);
    return {m.LoadPolyModel(WriteScratch(folder, QStringLiteral("in.pmd"), bytes)), {}};
}

ReplayResult multiSection(const QByteArray &bytes, const QString &folder)
{
    FenceScene scene;
    FenceViewAngles angles;
    QStringList messages;
    std::string why;
    // Each model the project names is read as a MOD2D file and turned into a fence line; unlike
    // the mod2d step, TopoC is copied too.
    const FenceModelLoader loader = [](const QString &file, FenceLine &line, std::string *why) {
        Mod2dKeys keys;
        if (!ReadMod2dKeys(file, keys, why))
            return false;
        FenceModelKeys k;
        k.Units = keys.Units;
        k.Names = keys.Names;
        k.Values = keys.Values;
        k.XGrid = keys.XGrid;
        k.ZGrid = keys.ZGrid;
        k.TopoGrid = keys.TopoGrid;
        k.TopoC = keys.TopoC;
        return LineFromModelKeys(k, file, false, line, why);
    };
    // Accepted when the project reads; its messages and reason are dropped.
    return {ReadMultiSectionProject(WriteScratch(folder, QStringLiteral("in.mpr"), bytes), scene, angles,
                                    loader, messages, &why),
            {}};
}

ReplayResult settings(const QByteArray &bytes, const QString &folder)
{
    SettingsFile s(WriteScratch(folder, QStringLiteral("in.ini"), bytes));
    // The keys and series style the seed writes are read back; only a crash or exception counts,
    // and the input is always accepted.
    s.ReadString(QStringLiteral("Common"), QStringLiteral("Server"));
    s.ReadInteger(QStringLiteral("Common"), QStringLiteral("Update"), 5);
    LineSeries series;
    LoadSeriesStyle(s, QStringLiteral("Chart2"), &series);
    return {true, {}};
}

// The file readers and those whose accepted files the windows show.
const std::map<std::string, ReplayStep> &steps()
{
    static const std::map<std::string, ReplayStep> table = [] {
        // Starts from the file readers; insert keeps an existing entry, and none of the names
        // below is in that table.
        std::map<std::string, ReplayStep> t = FileReplaySteps();
        t.insert({
            {"data", data},
            {"project", project},
            {"mod2d", mod2d},
            {"mod1d", mod1d},
            {"modeltable", modelTable},
            {"section", wholeSection},
            {"import", importModel},
            {"titletable", titleTable},
            {"segy", segy},
            {"logs", logs},
            {"level", level},
            {"palette", palette},
            {"sectionsettings", sectionSettings},
            {"polygon", polygon},
            {"multisection", multiSection},
            {"settings", settings},
        });
        return t;
    }();
    return table;
}

} // namespace

const std::vector<std::string> &ReaderNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        // In the map's key order, that is sorted by name.
        for (const auto &[name, step] : steps())
            n.push_back(name);
        return n;
    }();
    return names;
}

ReplayResult ReplayReader(const std::string &reader, const QByteArray &bytes, const QString &scratchFolder)
{
    const auto it = steps().find(reader);
    if (it == steps().end())
        return {false, "no reader named " + reader};
    return RunReplayStep(it->second, bytes, scratchFolder);
}

std::vector<QByteArray> SeedInputs(const std::string &reader, const QString &folder)
{
    // A line of 9 soundings over a 100 ohm-m model with a little relief, as the program holds it.
    ModelSectionView view;
    // The section the seeds are written from: the small model with three relief points and two
    // cells changed to 20 and 700 ohm-m.
    smallModel(view, {{0, 0}, {200, 12}, {400, 3}});
    view.Values[0][3][2] = 20;
    view.Values[0][5][3] = 700;
    std::vector<QByteArray> out;
    const QByteArray exampleData =
        ReadScratch(QStringLiteral(QELT_SOURCE_DIR "/examples/central-loop-line.t2d"));
    if (reader == "data") {
        out.push_back(exampleData);
    } else if (reader == "project") {
        ProjectData p;
        // The project seed carries the example's soundings with the small model's mesh, values and
        // relief.
        if (ReadDataText(exampleData.toStdString(), p.Line)) {
            p.Line.NodesX = view.XNodes;
            p.Line.NodesZ = view.ZNodes;
            p.Line.ModelValues = view.Values[0];
            p.Line.ReliefValues = {{0, 0}, {200, 12}, {400, 3}};
            p.PaletteText = view.Palette.PaletteToText();
            p.SectionSettingsText = view.SettingsToText();
            // The first seed is the line alone; the second adds axis texts, colour limits, a depth
            // shift, boreholes and a polygon model.
            out.push_back(WriteProjectBytes(p));
            // The same line with the drawings and styles a project carries beside it.
            Chart chart;
            chart.leftAxis().MinorTickCount = 4;
            // Four texts in the order project() applies them: bottom, bottom, left, left.
            p.AxisTexts = {
                AxisToText(chart.bottomAxis()).toStdString(), AxisToText(chart.bottomAxis()).toStdString(),
                AxisToText(chart.leftAxis()).toStdString(), AxisToText(chart.leftAxis()).toStdString()};
            p.ColorMin = 10;
            p.ColorMax = 1000;
            p.DepthShift = 5;
            geology::carotagedata log;
            log.Title = "BH1";
            log.Kind = 0;
            log.Position = 120;
            log.WidthPercent = 2;
            log.Angle = 10;
            // Twenty log points, depths 0 to 38 in steps of 2, values 50 to 69.
            for (int i = 0; i < 20; ++i)
                log.Points.push_back({2.0 * i, 50.0 + i});
            geology::carotagedata litho;
            litho.Title = "BH2";
            litho.Kind = 2;
            litho.Position = 300;
            litho.Points = {{0, 0}, {10, 0}, {10, 0}, {40, 0}};
            litho.LayerColors = {255, 255, 65280, 65280};
            litho.LayerPatterns = {1, 1, 2, 2};
            litho.LayerTexts = {"sand", "sand", "clay", "clay"};
            p.Boreholes = {log, litho};
            // A polygon model as the geological editor draws it: the starting body, a body of
            // 20 ohm-m added with "Add polygon" and a line.
            geology::PolygonModel drawn;
            drawn.InitModelBox({}, false, 0, 400, 0, 100);
            // A rectangle from x 100 to 300 and depth 20 to 60.
            geology::AddPolygon({{100, 20}, {300, 20}, {300, 60}, {100, 60}}, drawn.Polygons, drawn.Nodes);
            drawn.Polygons.back().front().aaa[12] = 20.0;
            LineSeries faultSeries;
            drawn.Lines = {{{{0, 20}, {400, 40}}, {1, 2}, "fault", SeriesToText(&faultSeries).toStdString()}};
            p.Kept.Polygons = ProjectPolygonModel(drawn);
            p.Kept.Elements = {{0, "", {{10, 10}, {50, 10}, {30, 30}}, "a"}, {2, "", {{100, 20}}, "label"}};
            p.Kept.UserBoundaries = {{{0, 15}, {200, 25}, {400, 20}}};
            p.Kept.LineTrace = {{500000, 6000000}, {500400, 6000000}};
            p.Kept.Background = {false, "picture.bmp", false, {0, 0, 400, 100}};
            out.push_back(WriteProjectBytes(p));
        }
    } else if (reader == "mod2d") {
        out.push_back(QByteArray::fromStdString(Mod2dText(view, 0)));
    } else if (reader == "mod1d" || reader == "boreholetext") {
        // boreholetext shares this seed, since that step also tries the MOD1D borehole reader;
        // soundings at 50, 200 and 350.
        out.push_back(QByteArray::fromStdString(Mod1dText(view, {50, 200, 350}, {}, "qelttem2d")));
    } else if (reader == "modeltable") {
        out.push_back("100 0\n20 10 / conductor\n700 35\n");
    } else if (reader == "boundary") {
        LineSeries a;
        a.addXY(0, 10);
        a.addXY(200, 30);
        a.addXY(400, 15);
        const QString path = folder + QStringLiteral("/seed.bnd");
        // Seeded only when the program's own writer succeeds.
        if (WriteBoundaryFile(path, {&a}))
            out.push_back(ReadScratch(path));
    } else if (reader == "dataparse") {
        out.push_back(exampleData);
    } else if (reader == "import") {
        // Three seeds: a two-boundary lay model, the small model as MOD2D, and four points.
        out.push_back("qeltlay\n\nm\n2\n0 0 300 0\nbound 1\n0 400 800\n0 5 10\nrho 10 20 30\nvs 1 2 3\n"
                      "bound 2\n0 400 800\n60 80 90\nrho 100 200 300\nvs 4 5 6\n");
        out.push_back(QByteArray::fromStdString(Mod2dText(view, 0)));
        out.push_back("0 10\n100 20\n200 15\n300 12\n");
    } else if (reader == "titletable") {
        TitleTable t;
        t.setCell(0, 0, QStringLiteral("Company"));
        t.setCell(1, 2, QStringLiteral("Line 7\ncontinued"));
        out.push_back(TableFileText(t).toUtf8());
    } else if (reader == "section") {
        const QString path = folder + QStringLiteral("/seed.sec");
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(
                QByteArray::fromStdString(SectionFileText(QStringLiteral("picture.bmp"), 0, 0, 400, 100)));
        f.close();
        // The header alone, as the background of the main section writes it, and with the
        // geological editor's polygon model after it.
        out.push_back(ReadScratch(path));
        geology::PolygonModel m;
        m.InitModelBox({}, false, 0, 400, 0, 100);
        if (m.SavePolyModel(path, 2))
            out.push_back(ReadScratch(path));
    } else if (reader == "segy") {
        const QString path = folder + QStringLiteral("/seed.sgy");
        if (WriteSegy(path, view, SegyExport{}))
            out.push_back(ReadScratch(path));
    } else if (reader == "borehole") {
        geology::carotagedata b;
        b.Kind = 2;
        b.Title = "BH1";
        b.Position = 120;
        b.Points = {{0, 0}, {10, 0}, {10, 0}, {40, 0}};
        b.LayerColors = {255, 255, 65280, 65280};
        b.LayerPatterns = {1, 1, 2, 2};
        b.LayerTexts = {"sand", "sand", "clay", "clay"};
        geology::arcar list = {b};
        const QString path = folder + QStringLiteral("/seed.crt");
        // Pushed whether or not the write succeeded; a failed write gives an empty seed.
        geology::WriteCarotageFile(path, list);
        out.push_back(ReadScratch(path));
    } else if (reader == "logs") {
        // A LAS file whose third value is its declared null value, then a plain two-column log.
        out.push_back("~VERSION\nVERS. 2.0\n~WELL\nNULL. -999.25\n~CURVE\nDEPT.M\nGR.API\n~A\n"
                      "1.0 50\n2.0 55\n3.0 -999.25\n4.0 60\n5.0 62\n");
        out.push_back("0 10\n1 12\n2 15\n3 11\n4 9\n");
    } else if (reader == "level") {
        LevelTable t;
        t.EditLevels = {10, 30, 100, 300};
        out.push_back(QByteArray::fromStdString(t.LvlText()));
    } else if (reader == "palette") {
        out.push_back(QByteArray::fromStdString(view.Palette.CsfText()));
        out.push_back(QByteArray::fromStdString(view.Palette.PaletteToText()));
        // Rows of four numbers for the colour reader.
        out.push_back("0 0 255 255\n0 255 0 255\n255 0 0 255\n");
    } else if (reader == "sectionsettings") {
        out.push_back(QByteArray::fromStdString(view.SettingsToText()));
    } else if (reader == "polygon") {
        geology::PolygonModel m;
        m.InitModelBox({}, false, 0, 400, 0, 100);
        const QString path = folder + QStringLiteral("/seed.pmd");
        if (m.SavePolyModel(path, 0))
            out.push_back(ReadScratch(path));
    } else if (reader == "multisection") {
        const QString model = folder + QStringLiteral("/seed.mod2d");
        QFile f(model);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::fromStdString(Mod2dText(view, 0)));
        f.close();
        // Three lines, of which only the third names the model file, laid from (0,0) to (400,0).
        FenceLineList lines(3);
        lines[2].FileName = model;
        lines[2].PlanLine = {{0, 0}, {400, 0}};
        lines[2].Visible = true;
        out.push_back(QByteArray::fromStdString(MultiSectionProjectText(lines, 0, FenceViewAngles{})));
    } else if (reader == "settings") {
        const QString path = folder + QStringLiteral("/seed.ini");
        SettingsFile s(path);
        // An empty Server value and the default series style, then the written file read back.
        s.WriteString(QStringLiteral("Common"), QStringLiteral("Server"), QString());
        LineSeries series;
        SaveSeriesStyle(s, QStringLiteral("Chart2"), &series);
        out.push_back(ReadScratch(path));
    }
    return out;
}

} // namespace qelt::fuzz
