/*
 * Imports three kinds of file next to the line and removes them again. A .dat file of position and
 * value pairs goes into the document's import point list and is drawn as one labelled series on
 * the pseudo-section chart against the right axis. A .lay or MOD2D file is read, checked and
 * opened as view-only model sections, one import window per parameter, each with the main
 * section's palette and axis scales; the main section then draws their frames. The import series'
 * style is saved in the settings file whenever the series is removed and loaded again whenever a
 * new one is created, so a style the user changes carries over.
 */
#include "app/ImportCommands.h"
#include "app/ImportFiles.h"
#include "app/ImportWindow.h"
#include "chart/Chart.h"
#include "chart/Series.h"
#include "chart/StyleText.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/LayFile.h"
#include "linefiles/LineLimits.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/TextDecode.h"
#include "linefiles/TextFile.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"
#include "platform/Settings.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include <cmath>

namespace qelt
{

namespace
{
const QString ImportStyle = QStringLiteral("Qelttem2d_impser");

// The head is markup for the colour bar. Known parameter names get their own fixed head, and any
// other name is written as it stands; the same tail is added in every case.
QString ParameterTitle(const std::string &name)
{
    static const std::pair<const char *, const char *> known[] = {{"vel", "<font name=arial>V"},
                                                                  {"grav", "<font name=symbol>s"},
                                                                  {"rho", "<font name=symbol>r"},
                                                                  {"eta", "<font name=symbol>h"},
                                                                  {"mag", "<font name=symbol>c"}};
    QString head = QStringLiteral("<font name=arial>") + QString::fromStdString(name);
    for (const auto &k : known)
        if (name == k.first)
            head = QString::fromLatin1(k.second);
    return head + QStringLiteral("<font name=arial size=-3>m");
}
} // namespace

arofcomplexM ParseImportPoints(const QStringList &lines)
{
    arofcomplexM points;
    for (const QString &line : lines) {
        // Each line yields its first two numbers as a point. A line that gives fewer than two
        // values, or NoValue in either place, is skipped.
        const arofdoubleM v = TextToFloatArray(line.toStdString(), 0);
        if (v.size() >= 2 && v[0] != NoValue && v[1] != NoValue)
            points.push_back({v[0], v[1]});
    }
    return points;
}

bool CheckImportMod2d(const Mod2dKeys &k, std::string *why)
{
    // A grid passes when every node lies within the limit, each node is strictly above the one
    // before it, and there are at least two nodes; for example, {0, 10, 10} fails at its third
    // node.
    const auto ascending = [](const arofdoubleM &a, double limit) {
        for (size_t i = 0; i < a.size(); ++i)
            if (!WithinMagnitude(a[i], limit) || (i > 0 && !(a[i] > a[i - 1])))
                return false;
        return a.size() >= 2;
    };
    // The topography needs exactly one value per x node, each within MaxDepth.
    bool topography = k.TopoGrid.size() == k.XGrid.size();
    for (double t : k.TopoGrid)
        topography = topography && WithinMagnitude(t, MaxDepth);
    if (!ascending(k.XGrid, MaxLinePosition) || !ascending(k.ZGrid, MaxDepth) || !topography ||
        !WithinMagnitude(k.TopoShift, MaxDepth)) {
        if (why)
            *why = "Its x_grid, z_grid or topo_grid is not a mesh: the grids must ascend within their "
                   "ranges, with "
                   "one topography value per x node.";
        return false;
    }
    // A range of 0 and 0 means the file gives none for that parameter, and it is not checked. A
    // range given as 5 .. 1 fails because its ends do not ascend. A log scale also needs the lower
    // end to be at least MinCellValue.
    for (int p = 0; p < k.ParamNumb && p < int(k.MinMax.size()); ++p) {
        const complex r = k.MinMax[size_t(p)];
        if (r.re == 0 && r.im == 0)
            continue;
        const bool log = p < int(k.IsLog.size()) && k.IsLog[size_t(p)];
        // Ends beyond the model cells' range give the scale an infinite width.
        if (!WithinMagnitude(r.re, MaxCellValue) || !WithinMagnitude(r.im, MaxCellValue) || !(r.re < r.im) ||
            (log && !(r.re >= MinCellValue))) {
            if (why)
                *why = "The minmaxCS line of parameter " + std::to_string(p + 1) +
                       " gives the colour range " + FloatToTextAuto(0, 1, r.re) + " .. " +
                       FloatToTextAuto(0, 1, r.im) +
                       (log ? ", not an interval of positive numbers." : ", not an interval of numbers.");
            return false;
        }
    }
    return true;
}

bool SetUpImportedMod2d(ModelSectionView &s, const Mod2dKeys &k, int p, const arofcomplexM &topo)
{
    // ScaleMode 1 is chosen for a parameter marked as logarithmic and 0 otherwise. The caller must
    // have checked that parameter p has values.
    s.ScaleMode = (p < int(k.IsLog.size()) && k.IsLog[size_t(p)]) ? 1 : 0;
    s.DrapeFactor = k.TopoC;
    s.CreateModel(k.XGrid, k.ZGrid, 1.0, topo);
    s.ViewOnly = true;
    const bool ranged =
        p < int(k.MinMax.size()) && (k.MinMax[size_t(p)].re != 0 || k.MinMax[size_t(p)].im != 0);
    if (ranged) {
        s.ColorMin = k.MinMax[size_t(p)].re;
        s.ColorMax = k.MinMax[size_t(p)].im;
    }
    s.Values[0] = k.Values[size_t(p)];
    // The return value tells the caller whether the file set the colour range; when it did not,
    // the caller asks for an automatic one.
    return ranged;
}

void SetUpImportedLayer(ModelSectionView &s, const LayModel &lay, size_t slot, const arofdoubleM &x,
                        double bottom, const arofcomplexM &topo)
{
    // A layer named "rho" is shown on scale mode 1, and any other name on mode 0.
    s.ScaleMode = lay.Names[slot] == "rho" ? 1 : 0;
    s.Palette.Stepped = false;
    s.SmoothImage = true;
    s.DrapeFactor = 0;
    alayers layers = ModelSection::CopyLayerArray(lay.Layers);
    // Each copied layer moves its value for this slot into Values[0], which the section draws.
    for (layer &l : layers)
        l.Values[0] = l.Values[slot];
    // The mesh has three depth nodes, the surface, the middle and the bottom: a bottom of 200
    // gives 0, 100 and 200.
    s.CreateModel(x, {0, bottom / 2, bottom}, 1.0, topo);
    s.Layers = std::move(layers);
    s.ViewOnly = true;
    s.LayeredMode = true;
}

ImportCommands::ImportCommands(const LineCommandContext &context, PseudoSection2d &chart,
                               QString settingsPath, std::function<bool()> curvesShown)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), chart_(chart),
      parent_(context.DialogParent), settingsPath_(std::move(settingsPath)),
      curvesShown_(std::move(curvesShown))
{
}

void ImportCommands::AddMenuItems(QMenu *importExport)
{
    importExport->addAction(QStringLiteral("Import model/data"), importExport,
                            [this] { ImportFromDialog(); });
    importExport->addAction(QStringLiteral("Remove model/data"), importExport,
                            [this] { RemoveImportedData(); });
}

void ImportCommands::ImportFromDialog()
{
    const QString name =
        ask_.OpenFileName(QString(), QString(), QStringLiteral("Import model/data (*.dat *.mod2d *.lay)"));
    if (!name.isEmpty())
        ImportModelData(name);
}

void ImportCommands::ImportModelData(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    // The extension alone picks the reader. "dat" reads points, any extension containing "lay"
    // reads a layer file, and every other extension is read as MOD2D.
    if (ext == QLatin1String("dat")) {
        if (!Openimportfile(fileName))
            return;
        Chart &c = chart_.chart();
        SettingsFile settings(settingsPath_);
        // The old series' style is saved before the series is removed, and loaded onto the new
        // series after it is added.
        if (ImportPoints) {
            SaveSeriesStyle(settings, ImportStyle, ImportPoints);
            c.removeSeries(ImportPoints);
            ImportPoints = nullptr;
        }
        auto s = std::make_unique<LineSeries>();
        // Without a callback, the series and the right axis start hidden.
        const bool shown = curvesShown_ && curvesShown_();
        s->active = shown;
        c.rightAxis().visible = shown;
        s->pointer.visible = true;
        s->pointer.style = PointerShape::Circle;
        s->pointer.brush.color = ColorWhite;
        s->SeriesColor = 0x0000FF; // red
        s->Marks.Visible = true;
        s->Marks.Style = MarksStyleKind::Label;
        s->Marks.Transparent = true;
        s->Marks.Font.color = ColorBlack;
        s->Marks.Frame.visible = false;
        s->Marks.ArrowLength = 0;
        s->title = QStringLiteral("Import");
        s->showInLegend = false;
        s->order = ValueOrder::None;
        s->vertAxis = AxisKind::Right;
        c.rightAxis().LabelsSize = 1;
        ImportPoints = c.addSeries(std::move(s));
        LoadSeriesStyle(settings, ImportStyle, ImportPoints);
        // Only the last point is labelled, and with the file's name.
        for (size_t i = 0; i < doc_.ImportPointList().size(); ++i)
            ImportPoints->addXY(doc_.ImportPointList()[i].re, doc_.ImportPointList()[i].im,
                                i + 1 == doc_.ImportPointList().size() ? QFileInfo(fileName).fileName()
                                                                       : QString());
        c.invalidate();
        chart_.update();
    } else if (ext.contains(QLatin1String("lay"))) {
        ImportLayFile(fileName);
    } else {
        ImportMod2dModel(fileName);
    }
}

bool ImportCommands::Openimportfile(const QString &fileName)
{
    QStringList lines;
    if (!TextFile::ReadLines(fileName, lines)) {
        ask_.Tell(QStringLiteral("File not found - ") + fileName);
        return false;
    }
    arofcomplexM points = ParseImportPoints(lines);
    // At least two points are needed; otherwise the failure is reported and the document's list is
    // left as it was.
    if (points.size() < 2) {
        // Fewer than two usable lines change nothing.
        ReportFileFailure(ask_, fileName,
                          points.empty()
                              ? "It holds no line with two numbers (a position and a value)"
                              : "It holds only one line with two numbers (a position and a value); "
                                "at least two are needed");
        return false;
    }
    // The document's points are replaced without a change announcement.
    doc_.Edit(Unannounced, [&points](LineContents &c) { c.ImportPointList = std::move(points); });
    return true;
}

ImportWindow *ImportCommands::NewImportWindow(const QString &fileName, const std::string &parameter,
                                              double offset)
{
    // The window's parent is the main section, and it takes that section's palette and axis
    // display scales.
    auto *w = new ImportWindow(&section_);
    w->setWindowTitle(QFileInfo(fileName).fileName());
    ModelSectionView &s = *w->SectionChart;
    Chart &c = s.chart();
    s.MarginTop = 30;
    s.MeshVisible = false;
    s.BordersVisible = false;
    // The parameter's symbol and unit head the colour bar; the chart title names the parameter.
    s.ColorBarTitle = ParameterTitle(parameter).toStdString();
    c.title.text = QString::fromStdString(parameter);
    section_.Palette.CopyTo(s.Palette);
    s.Palette.NormalizePositions();
    s.RebuildColorTable();
    s.HistogramColors = false;
    s.HalfSpace = 1.0;
    c.leftAxis().scale.DisplayScale = section_.chart().leftAxis().scale.DisplayScale;
    c.bottomAxis().scale.DisplayScale = section_.chart().bottomAxis().scale.DisplayScale;
    // The offset is given both as the left axis display offset and, negated, as the depth shift.
    c.leftAxis().scale.DisplayOffset = offset;
    c.bottomAxis().title = QStringLiteral("Distance, m");
    c.leftAxis().title = section_.chart().leftAxis().title;
    c.leftAxis().HtmlTitle = false;
    c.leftAxis().titleAngle = 90;
    for (Axis *a : {&c.leftAxis(), &c.bottomAxis()})
        a->LabelsSize = 0;
    s.MarginLeft = 58;
    s.MarginBottom = 40;
    s.DepthShift = -offset;
    // A view of a model that is not edited: no half-space or cursor value to set.
    if (s.ColorBarPopup)
        for (QAction *a : s.ColorBarPopup->actions())
            if (a->text() == QLatin1String("Set half-space value") ||
                a->text() == QLatin1String("Set cursor value"))
                a->setVisible(false);
    if (parent_)
        PlaceToolWindow(*w, parent_);
    return w;
}

int ImportCommands::ImportMod2dModel(const QString &fileName)
{
    Mod2dKeys k;
    std::string why;
    if (!ReadMod2dKeys(fileName, k, &why)) {
        ReportFileFailure(ask_, fileName, why);
        return 0;
    }
    // Only lengths are scaled to the program's unit: the grids, the topography shift and the
    // cutting outline. Cell values are left as read.
    const double f = LengthUnitFactor(k.Units, ProgramWorksInKilometres());
    for (arofdoubleM *a : {&k.XGrid, &k.ZGrid, &k.TopoGrid})
        for (double &v : *a)
            v *= f;
    k.TopoShift *= f;
    for (complex &c : k.Cutting)
        c = {c.re * f, c.im * f};
    // With 11 x nodes and 6 z nodes, each parameter must give 10 columns of 5 values; a grid of
    // fewer than two nodes gives 0 and is refused.
    const size_t cols = k.XGrid.size() < 2 ? 0 : k.XGrid.size() - 1;
    const size_t rows = k.ZGrid.size() < 2 ? 0 : k.ZGrid.size() - 1;
    // A model whose values do not fill its mesh is refused before any window opens.
    std::string incomplete;
    if (cols == 0 || rows == 0)
        incomplete = "its x_grid or z_grid holds fewer than two nodes";
    else if (k.TopoGrid.size() != k.XGrid.size())
        incomplete = "its topo_grid holds " + std::to_string(k.TopoGrid.size()) + " values for " +
                     std::to_string(k.XGrid.size()) + " x_grid nodes";
    for (int p = 0; incomplete.empty() && p < k.ParamNumb; ++p) {
        const std::string which = "parameter " + std::to_string(p + 1);
        if (size_t(p) >= k.Values.size() || k.Values[size_t(p)].size() != cols)
            incomplete = which + " has " +
                         std::to_string(size_t(p) < k.Values.size() ? k.Values[size_t(p)].size() : 0) +
                         " value lines for " + std::to_string(cols) + " columns";
        for (size_t i = 0; incomplete.empty() && i < cols; ++i)
            if (k.Values[size_t(p)][i].size() != rows)
                incomplete = which + ", column " + std::to_string(i + 1) + " has " +
                             std::to_string(k.Values[size_t(p)][i].size()) + " values for " +
                             std::to_string(rows) + " rows";
    }
    if (!incomplete.empty()) {
        ReportFileFailure(ask_, fileName, "Its values do not fill its mesh: " + incomplete + ".");
        return 0;
    }
    // The colour range is taken as the file gives it; without a minmaxCS line the view finds
    // its own.
    if (!CheckImportMod2d(k, &why)) {
        ReportFileFailure(ask_, fileName, why);
        return 0;
    }
    const double d = k.TopoShift;
    arofcomplexM outline;
    // Cutting depths are shifted by the topography shift and negated, so (x, z) becomes (x, -(z +
    // d)).
    for (const complex &c : k.Cutting)
        outline.push_back({c.re, -(c.im + d)});
    arofcomplexM topo;
    // Each surface point lies at -d - t: a shift of 5 and a topography value of 2 give -7.
    for (size_t i = 0; i < k.XGrid.size(); ++i)
        topo.push_back({k.XGrid[i], -d - k.TopoGrid[i]});
    // One window opens for each parameter, and a parameter without a name gets an empty one. The
    // return value is the number of windows opened.
    for (int p = 0; p < k.ParamNumb; ++p) {
        const std::string name = p < int(k.Names.size()) ? k.Names[size_t(p)] : std::string();
        ImportWindow *w = NewImportWindow(fileName, name, d);
        ModelSectionView &s = *w->SectionChart;
        w->ClipOutline = outline;
        s.SmoothImage = section_.SmoothImage;
        const bool ranged = SetUpImportedMod2d(s, k, p, topo);
        w->show();
        // The automatic range is chosen through the colour bar menu after the window is shown.
        if (!ranged)
            s.ColorBarMenuClick(4); // automatic colour range
        if (s.SmoothImage)
            s.BuildSmoothImage();
        s.Redraw();
        s.update();
    }
    section_.HoverFrameHandler = DrawImportFrames;
    return k.ParamNumb;
}

int ImportCommands::ImportLayFile(const QString &fileName)
{
    LayModel lay;
    std::string why;
    if (!ReadLayKeys(fileName, lay, &why)) {
        ReportFileFailure(ask_, fileName, why);
        return 0;
    }
    if (lay.Layers.empty())
        return 0;
    arofdoubleM x, surface;
    // The first layer's boundary gives the x nodes and the surface depth at each of them.
    for (const complex &p : lay.Layers[0].Boundary) {
        x.push_back(p.re);
        surface.push_back(p.im);
    }
    const double smax = surface.empty() ? 0 : *std::max_element(surface.begin(), surface.end());
    // The model's thickness runs from the deepest surface point to the bottom: a bottom depth of
    // 100 below a surface at most 12 deep gives 88.
    const double b = lay.BottomDepth - smax;
    // Fewer than two boundary points, or a thickness that is not above zero, gives no model.
    if (x.size() < 2 || !(b > 0)) {
        ReportFileFailure(ask_, fileName, "Its boundaries give no model below the surface.");
        return 0;
    }
    const double d = lay.DisplayOffset;
    arofcomplexM topo;
    for (size_t i = 0; i < x.size(); ++i)
        topo.push_back({x[i], -d - surface[i]});
    int opened = 0;
    // Up to six slots are looked at, and slots without a name are skipped; the return value counts
    // the windows opened.
    for (size_t slot = 0; slot < 6; ++slot) {
        if (lay.Names[slot].empty())
            continue;
        ImportWindow *w = NewImportWindow(fileName, lay.Names[slot], d);
        ModelSectionView &s = *w->SectionChart;
        SetUpImportedLayer(s, lay, slot, x, b, topo);
        w->show();
        s.ColorBarMenuClick(4); // automatic colour range
        // When the smooth image cannot be built, the view falls back to its unsmoothed image.
        if (!s.BuildSmoothImage())
            s.SmoothImage = false;
        s.Redraw();
        s.update();
        ++opened;
    }
    if (opened)
        section_.HoverFrameHandler = DrawImportFrames;
    return opened;
}

void ImportCommands::RemoveImportedData()
{
    // With no soundings on the line, nothing is removed.
    if (doc_.Line().Soundings.empty())
        return;
    if (ImportPoints) {
        SettingsFile settings(settingsPath_);
        // The style is saved before the series is removed, so the next import series picks it up.
        SaveSeriesStyle(settings, ImportStyle, ImportPoints);
        chart_.chart().removeSeries(ImportPoints);
        ImportPoints = nullptr;
        chart_.chart().rightAxis().visible = false;
        chart_.update();
    }
    std::vector<QPointer<ImportWindow>> windows = ImportWindow::Windows();
    // The windows are deleted from the last to the first. A window that is already gone leaves a
    // null pointer, whose delete does nothing.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        delete it->data();
}

} // namespace qelt
