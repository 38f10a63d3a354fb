// The geological editor and the element toolbox through the main window: drawing bodies over
// the example's model, saving and reopening the project, and the elements on the model section.
#include "app/BoreholeCommands.h"
#include "app/GeologyCommands.h"
#include "app/LineFileCommands.h"
#include "app/ProjectCommands.h"
#include "chart/ChartDialogs.h"
#include "common/FullDisk.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "common/TextBoxes.h"
#include "fence3d/ProjectionDialog.h"
#include "geology/BodyParametersDialog.h"
#include "geology/BoreholeEditor.h"
#include "geology/ElementToolbox.h"
#include "geology/LogImportWindow.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"
#include "platform/ColorButton.h"
#include "platform/SectionFile.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace qelt;

namespace
{
struct OpenedExample {
    QTemporaryDir dir;
    FakePrompts prompts;
    std::unique_ptr<MainWindow> form;
    std::vector<QString> &messages = prompts.said;
    OpenedExample()
    {
        form = std::make_unique<MainWindow>(dir.filePath("qelttem2d.in"), &prompts);
        form->resize(1100, 750);
        form->show();
        OpenApplyingMesh(*form, ExampleLinePath());
    }
    GeologyCommands &geo() { return form->Geology(); }
    ModelSectionView &section() { return *form->SectionView(); }
};

// Clicks on the editor's chart at model points, through the chart's own pixel mapping.
void EditorClicks(geology::GeologicalEditor &editor,
                  const std::vector<std::tuple<char, double, double>> &script)
{
    for (const auto &[what, x, z] : script) {
        const int px = int(std::lround(geology::ToPixelX(x))), py = int(std::lround(geology::ToPixelZ(z)));
        editor.Tools.ChartMouseMove(px, py);
        const auto b = what == 'L' ? Qt::LeftButton : Qt::RightButton;
        editor.Tools.ChartMouseDown(b, Qt::NoModifier, px, py);
        editor.Tools.ChartMouseUp(b, Qt::NoModifier, px, py);
    }
}

// A body drawn with "Add polygon" from `from` to `from` + 0.2 of the section's width.
void AddBody(OpenedExample &ex, geology::GeologicalEditor &editor, double from)
{
    const ModelSectionView &s = ex.section();
    const double x0 = s.XMin, w = s.XMax - s.XMin, d = s.ZMax - s.ZMin;
    if (!editor.ToolButton(geology::PolygonToolMode::AddPolygon)->isChecked())
        editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
    EditorClicks(editor, {{'L', x0 + from * w, 0.3 * d},
                          {'L', x0 + (from + 0.2) * w, 0.3 * d},
                          {'R', x0 + (from + 0.1) * w, 0.6 * d}});
}
// The geological editor opened over the example's section with one body drawn in it.
geology::GeologicalEditor &EditorWithABody(OpenedExample &ex)
{
    ex.form->GeologicalEditorAction()->trigger();
    geology::GeologicalEditor &editor = *ex.geo().Editor;
    AddBody(ex, editor, 0.2);
    return editor;
}

// Mouse on the model section in pixels of its chart, through the chart's gestures.
QPoint SectionPixel(ModelSectionView &s, double x, double z)
{
    return {int(std::lround(s.chart().bottomAxis().scale.ValueToPos(x))),
            int(std::lround(s.chart().leftAxis().scale.ValueToPos(z)))};
}
void SectionClick(ModelSectionView &s, QPoint p, Qt::MouseButton b)
{
    s.interaction().mouseMove(Qt::NoButton, Qt::NoModifier, p);
    s.interaction().mouseDown(b, Qt::NoModifier, p);
    s.interaction().mouseUp(b, Qt::NoModifier, p);
}
} // namespace

TEST(GeologyWindow, EditorDrawsBodiesThatTheProjectKeeps)
{
    OpenedExample ex;
    ASSERT_TRUE(ex.messages.empty());
    ASSERT_TRUE(ex.form->GeologicalEditorAction()->isEnabled());
    GeologyCommands &geo = ex.geo();
    ModelSectionView &s = ex.section();
    // A borehole on the main list is drawn in the editor too.
    geology::carotagedata hole;
    hole.Kind = 2;
    hole.Position = (s.XMin + s.XMax) / 2;
    hole.WidthPercent = 2;
    hole.Points = {{0, 0}, {20, 0}, {20, 0}, {60, 0}};
    hole.LayerColors = {0x00FFFF, 0x00FFFF, 0x0080FF, 0x0080FF};
    hole.LayerPatterns = {0, 0, 9, 9};
    ex.form->Boreholes().Boreholes.push_back(hole);
    ex.form->Boreholes().CreateBoreholeSeries();

    ex.form->GeologicalEditorAction()->trigger();
    geology::GeologicalEditor &editor = *geo.Editor;
    ASSERT_TRUE(editor.isVisible());
    ASSERT_TRUE(editor.ToolsBar->isEnabled());
    EXPECT_EQ(editor.EditorBoreholes.size(), 1u);
    EXPECT_TRUE(editor.BackgroundTool->hasPicture());
    EXPECT_TRUE(editor.PrintPreviewAction->isEnabled());
    EXPECT_TRUE(editor.OutputSettingsAction->isEnabled());
    const double x0 = s.XMin, w = s.XMax - s.XMin, d = s.ZMax - s.ZMin;
    const double top = s.ZMin + 0.3 * d;

    // Two bodies with the "Add polygon" tool.
    editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
    EXPECT_EQ(geo.PolygonChart->ToolMode, geology::PolygonToolMode::AddPolygon);
    EditorClicks(editor, {{'L', x0 + 0.15 * w, top},
                          {'L', x0 + 0.35 * w, top},
                          {'L', x0 + 0.35 * w, top + 0.3 * d},
                          {'R', x0 + 0.15 * w, top + 0.3 * d}});
    // The second through the chart widget's own mouse events.
    const std::vector<std::tuple<Qt::MouseButton, double, double>> clicks = {
        {Qt::LeftButton, x0 + 0.55 * w, top + 0.1 * d},
        {Qt::LeftButton, x0 + 0.8 * w, top + 0.1 * d},
        {Qt::LeftButton, x0 + 0.7 * w, top + 0.5 * d},
        {Qt::RightButton, x0 + 0.55 * w, top + 0.4 * d}};
    for (const auto &[button, x, z] : clicks)
        QTest::mouseClick(
            editor.ChartView, button, Qt::NoModifier,
            QPoint(int(std::lround(geology::ToPixelX(x))), int(std::lround(geology::ToPixelZ(z)))));
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 3u);
    // Releasing the pressed button leaves the chart without a tool.
    editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
    EXPECT_EQ(geo.PolygonChart->ToolMode, geology::PolygonToolMode::None);
    // "UnDo": left undoes the second body, right brings it back.
    editor.UndoButtonPressed(Qt::LeftButton);
    EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
    editor.UndoButtonPressed(Qt::RightButton);
    EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 3u);
    QApplication::processEvents();
    SaveTestFigure(editor.grab(), QStringLiteral("geological-editor.png"));

    const QString project = ex.dir.filePath("line.t2d");
    ASSERT_TRUE(ex.form->Project().SaveProjectFile(project));
    // A new data file empties the polygon model; the project brings the bodies back.
    ex.form->Project().ResetProject();
    EXPECT_TRUE(geo.PolygonChart->model.Polygons.empty());
    ASSERT_EQ(ex.form->Project().LoadProjectFile(project), 0);
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 3u);
    EXPECT_EQ(geo.PolygonChart->model.Polygons[2][0].ring.size(), 4u);
    EXPECT_NEAR(geo.PolygonChart->model.Nodes[std::size_t(geo.PolygonChart->model.Polygons[1][0].ring[0])].x,
                x0 + 0.15 * w, 0.005 * w); // within a pixel of the click
    // Opening the editor again keeps them.
    ex.form->GeologicalEditorAction()->trigger();
    EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 3u);
    editor.close();
}

// The editor's axis titles stand where the section's do (the elevation title over the top-left
// corner, the distance title under its labels): inside the chart and clear of every label.
TEST(GeologyWindow, EditorAxisTitlesInsideTheChartAndClearOfTheLabels)
{
    OpenedExample e;
    e.geo().ShowGeologicalEditor();
    QCoreApplication::processEvents();
    geology::GeologicalEditor &editor = *e.geo().Editor;
    Chart &chart = editor.PolyChart.chart();
    EXPECT_EQ(chart.leftAxis().title, QStringLiteral("Elevation, m"));
    QImage img(editor.ChartView->size(), QImage::Format_RGB32);
    QPainter p(&img);
    TextBoxCanvas canvas(p, img.rect());
    chart.render(canvas);
    for (const Axis *a : {&chart.leftAxis(), &chart.bottomAxis()})
        EXPECT_EQ(canvas.titleProblem(a->title, img.rect()).toStdString(), "") << a->title.toStdString();
}

TEST(GeologyWindow, SectionFilesAndPolygonFiles)
{
    OpenedExample ex;
    GeologyCommands &geo = ex.geo();
    geology::GeologicalEditor &editor = EditorWithABody(ex);
    ModelSectionView &s = ex.section();
    const double w = s.XMax - s.XMin, d = s.ZMax - s.ZMin;
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
    const geology::PolygonModel before = geo.PolygonChart->model;

    // Saved with any extension as .sec, the background beside it as .bmp.
    QDir().mkpath(ex.dir.filePath("a"));
    ASSERT_TRUE(editor.SaveFile(ex.dir.filePath("a/model.txt")));
    ASSERT_TRUE(QFile::exists(ex.dir.filePath("a/model.sec")));
    ASSERT_TRUE(QFile::exists(ex.dir.filePath("a/model.bmp")));
    // "Save polygons" type 2 writes .plg whatever was typed.
    ASSERT_TRUE(editor.SavePolygons(ex.dir.filePath("a/poly.sec"), 2));
    EXPECT_TRUE(QFile::exists(ex.dir.filePath("a/poly.plg")));

    // Moved together to another folder, the picture is found beside the section file.
    QDir().mkpath(ex.dir.filePath("b"));
    ASSERT_TRUE(QFile::rename(ex.dir.filePath("a/model.sec"), ex.dir.filePath("b/model.sec")));
    ASSERT_TRUE(QFile::rename(ex.dir.filePath("a/model.bmp"), ex.dir.filePath("b/model.bmp")));
    editor.DeleteAllPoly();
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 1u);
    ASSERT_TRUE(editor.OpenSectionFile(ex.dir.filePath("b/model.sec")));
    EXPECT_TRUE(editor.BackgroundTool->hasPicture());
    EXPECT_EQ(editor.windowTitle(), "Section editor " + ex.dir.filePath("b/model.sec"));
    const geology::PolygonModel &after = geo.PolygonChart->model;
    ASSERT_EQ(after.Polygons.size(), before.Polygons.size());
    ASSERT_EQ(after.Nodes.size(), before.Nodes.size());
    for (std::size_t i = 0; i < after.Nodes.size(); ++i) {
        EXPECT_NEAR(after.Nodes[i].x, before.Nodes[i].x, 1e-9 * w);
        EXPECT_NEAR(after.Nodes[i].z, before.Nodes[i].z, 1e-9 * d);
    }
    EXPECT_NEAR(editor.SectionLeft, s.XMin, 1e-9 * w);
    EXPECT_NEAR(editor.SectionRight, s.XMax, 1e-9 * w);
    EXPECT_NEAR(editor.SectionTop, s.ZMin, 1e-9 * d + 1e-12);
    EXPECT_NEAR(editor.SectionBottom, s.ZMax, 1e-9 * d);

    // A section file naming a metafile loads its polygons without the background, and says so.
    QFile sec(ex.dir.filePath("b/model.sec"));
    ASSERT_TRUE(sec.open(QIODevice::ReadOnly));
    QByteArray text = sec.readAll();
    sec.close();
    text.replace(text.indexOf("model.bmp"), 9, "model.emf");
    QFile emf(ex.dir.filePath("b/emf.sec"));
    ASSERT_TRUE(emf.open(QIODevice::WriteOnly));
    emf.write(text);
    emf.close();
    std::vector<QString> &said = ex.messages;
    said.clear();
    editor.DeleteAllPoly();
    ASSERT_TRUE(editor.LoadSectionFile(ex.dir.filePath("b/emf.sec")));
    EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
    EXPECT_FALSE(editor.BackgroundTool->active);
    ASSERT_EQ(said.size(), 1u);
    // A missing picture or a corner line without four numbers is ignored.
    text.replace(text.indexOf("model.emf"), 9, "gone.bmp");
    ASSERT_TRUE(emf.open(QIODevice::WriteOnly));
    emf.write(text);
    emf.close();
    EXPECT_FALSE(editor.LoadSectionFile(ex.dir.filePath("b/emf.sec")));
    editor.close();
}

TEST(GeologyWindow, MinMaxBoundsAndSetModelSize)
{
    geology::PolyProps props = geology::BuiltInPolyProps();
    // Bounds that do not enclose the value leave both slots.
    EXPECT_FALSE(geology::ApplyMinMax(props, 20, 21, 100, 200, 300));
    // A cleared minimum is open: the slot becomes "not set".
    ASSERT_TRUE(geology::ApplyMinMax(props, 20, 21, 100, 10, 300));
    EXPECT_EQ(std::get<double>(props[20]), 10);
    ASSERT_TRUE(geology::ApplyMinMax(props, 20, 21, 100, NoValue, 300));
    EXPECT_EQ(std::get<double>(props[20]), -123456789.0);
    EXPECT_EQ(std::get<double>(props[21]), 300);
    EXPECT_EQ(geology::MinMaxSlotText(props[20], true), "*");
    EXPECT_EQ(geology::MinMaxSlotText(props[21], true), "300");
}

TEST(GeologyWindow, ElementsOnTheModelSection)
{
    OpenedExample ex;
    GeologyCommands &geo = ex.geo();
    ModelSectionView &s = ex.section();
    ex.form->ElementsToolboxAction()->trigger();
    geology::ElementToolbox &box = *geo.Toolbox;
    ASSERT_TRUE(box.isVisible());
    ASSERT_EQ(box.AttachedSection, &s.chart());
    const double x0 = s.XMin, w = s.XMax - s.XMin, d = s.ZMax - s.ZMin;
    auto at = [&](double fx, double fz) { return SectionPixel(s, x0 + fx * w, s.ZMin + fz * d); };
    auto &elements = geo.Elements->Elements;

    // A Poly ended after two corners is not created.
    box.AddToolPressed(Qt::LeftButton);
    EXPECT_EQ(box.ElementMode, 1);
    SectionClick(s, at(0.1, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.2, 0.2), Qt::RightButton);
    EXPECT_TRUE(elements.empty());
    // A Poly of three corners is: black with a black cross pattern.
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.1, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.25, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.2, 0.5), Qt::RightButton);
    ASSERT_EQ(elements.size(), 1u);
    ASSERT_NE(elements[0].DrawSeries, nullptr);
    EXPECT_EQ(elements[0].DrawSeries->count(), 3);
    EXPECT_EQ(elements[0].DrawSeries->Brush.style, qelt::BrushFill::Cross);
    EXPECT_EQ(box.ElementMode, 2); // the edit tool follows
    // The second Poly takes the first one's style.
    elements[0].DrawSeries->Brush = {0x00FF00, qelt::BrushFill::Vertical};
    elements[0].DrawSeries->LinePen.color = 0x0000FF;
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.6, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.7, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.65, 0.4), Qt::RightButton);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].DrawSeries->Brush.color, 0x00FF00);
    EXPECT_EQ(elements[1].DrawSeries->Brush.style, qelt::BrushFill::Vertical);
    EXPECT_EQ(elements[1].DrawSeries->LinePen.color, 0x0000FF);

    // A Line ended on its first click is not created; one of two points is.
    box.NewElementKind = geology::ElementLine;
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.3, 0.7), Qt::RightButton);
    EXPECT_EQ(elements.size(), 2u);
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.3, 0.7), Qt::LeftButton);
    SectionClick(s, at(0.5, 0.75), Qt::RightButton);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[2].ElementPoints.size(), 2u);

    // A Text with empty input is not created; with text it is.
    box.NewElementKind = geology::ElementText;
    QString answer;
    ex.prompts.onText = [&](const QString &caption, const QString &, const QString &) {
        EXPECT_EQ(caption, "Input text");
        return std::optional<QString>(answer);
    };
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.8, 0.6), Qt::LeftButton);
    EXPECT_EQ(elements.size(), 3u);
    answer = "fault zone";
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.8, 0.6), Qt::LeftButton);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[3].LabelText, "fault zone");

    // "Line" edits a Poly's pen and a Text's series through the line's prompts.
    const int dialogsBefore = ex.prompts.Count(FakePrompts::Kind::Dialog);
    box.SelectElement(0);
    ex.prompts.colors = {QColor(255, 0, 255)};
    ex.prompts.onDialog = [](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Line"));
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == QStringLiteral("&Color..."))
                b->click();
        return int(QDialog::Accepted);
    };
    box.LineClick();
    EXPECT_EQ(elements[0].DrawSeries->LinePen.color, 0xFF00FF);
    EXPECT_EQ(elements[0].DrawSeries->SeriesColor, 0xFF00FF);
    box.SelectElement(3);
    ex.prompts.onDialog = [](QDialog &d) {
        EXPECT_NE(qobject_cast<SeriesEditorForm *>(&d), nullptr);
        return int(QDialog::Rejected);
    };
    box.LineClick();
    EXPECT_EQ(ex.prompts.Count(FakePrompts::Kind::Dialog) - dialogsBefore, 2);
    ex.prompts.onDialog = nullptr;

    // Edit: a press within 5 pixels of a corner drags that corner, farther the whole element.
    box.EditToolClick();
    const QPoint corner = at(0.25, 0.2);
    s.interaction().mouseMove(Qt::NoButton, Qt::NoModifier, corner + QPoint(2, 1));
    s.interaction().mouseDown(Qt::LeftButton, Qt::NoModifier, corner + QPoint(2, 1));
    EXPECT_EQ(geo.Elements->ActiveElement, 0);
    EXPECT_EQ(box.PickedPoint, 1);
    s.interaction().mouseMove(Qt::LeftButton, Qt::NoModifier, corner + QPoint(30, 10));
    s.interaction().mouseUp(Qt::LeftButton, Qt::NoModifier, corner + QPoint(30, 10));
    EXPECT_NEAR(elements[0].DrawSeries->xValue(1), s.chart().bottomAxis().scale.PosToValue(corner.x() + 30),
                1e-6 * w);
    const double firstX = elements[0].DrawSeries->xValue(0);
    const QPoint inside = at(0.65, 0.27);
    s.interaction().mouseMove(Qt::NoButton, Qt::NoModifier, inside);
    s.interaction().mouseDown(Qt::LeftButton, Qt::NoModifier, inside);
    EXPECT_EQ(geo.Elements->ActiveElement, 1);
    EXPECT_EQ(box.PickedPoint, -999);
    s.interaction().mouseMove(Qt::LeftButton, Qt::NoModifier, inside + QPoint(20, 0));
    s.interaction().mouseUp(Qt::LeftButton, Qt::NoModifier, inside + QPoint(20, 0));
    EXPECT_NEAR(elements[1].DrawSeries->xValue(0) - (x0 + 0.6 * w),
                s.chart().bottomAxis().scale.PosToValue(inside.x() + 20) -
                    s.chart().bottomAxis().scale.PosToValue(inside.x()),
                0.005 * w); // the corner was placed at a whole pixel
    EXPECT_DOUBLE_EQ(elements[0].DrawSeries->xValue(0), firstX);
    box.NoToolClick();
    QApplication::processEvents();
    SaveTestFigure(s.grab(), QStringLiteral("model-section-elements.png"));

    // Elements survive a project save and open.
    const QString project = ex.dir.filePath("line.t2d");
    ASSERT_TRUE(ex.form->Project().SaveProjectFile(project));
    ex.form->Project().ResetProject();
    EXPECT_TRUE(elements.empty());
    ASSERT_EQ(ex.form->Project().LoadProjectFile(project), 0);
    ASSERT_EQ(elements.size(), 4u);
    EXPECT_EQ(elements[3].LabelText, "fault zone");
    EXPECT_EQ(elements[1].ElementPoints.size(), 3u);
    ex.form->ElementsToolboxAction()->trigger();
    ASSERT_NE(elements[1].DrawSeries, nullptr);
    EXPECT_EQ(elements[1].DrawSeries->Brush.style, qelt::BrushFill::Vertical);

    // "Remove active element" with no element does nothing; deleting the last gives the mouse back.
    box.RemoveAllElements();
    box.RemoveActiveElement();
    EXPECT_EQ(box.ElementMode, 0);
    box.close();
}

TEST(GeologyWindow, BoreholeEditorFromTheMainWindow)
{
    OpenedExample ex;
    GeologyCommands &geo = ex.geo();
    ModelSectionView &s = ex.section();
    geology::BoreholeEditor &editor = *geo.BoreholeEditor;
    std::vector<QString> &said = ex.messages;
    // The background and the log colour buttons ask through the line's prompts.
    const auto colourButtons = editor.findChildren<qelt::ColorButton *>();
    ASSERT_EQ(colourButtons.size(), 2);
    for (qelt::ColorButton *b : colourButtons)
        b->click(); // cancelled
    EXPECT_EQ(ex.prompts.Count(FakePrompts::Kind::Color), 2);
    QTemporaryDir dir;
    // A LAS file of two curves for the log import.
    QFile las(dir.filePath("well.las"));
    ASSERT_TRUE(las.open(QIODevice::WriteOnly));
    las.write("~Version\n VERS. 2.0 :\n WRAP. NO :\n~Well\n NULL. -999.25 :\n~Curve\n DEPT.M :\n RES.OHMM :\n"
              " GR.GAPI :\n~A\n5 100 20\n20 150 -999.25\n40 80 35\n60 60 40\n");
    las.close();
    bool imported = false;
    // One dispatcher for every modal dialog: the editor's script, then the import window's.
    std::function<void()> onImport = [] {};
    ex.prompts.onDialog = [&](QDialog &d) {
        if (&d == editor.LogImport)
            onImport();
        if (&d == &editor) {
            editor.show();
            // A lithology column of three layers at the middle of the model.
            editor.AddBorehole();
            EXPECT_EQ(editor.Boreholes.size(), 1u);
            EXPECT_EQ(editor.Boreholes[0].WidthPercent, 2);
            EXPECT_NEAR(editor.Boreholes[0].Position, (s.XMin + s.XMax) / 2, 1e-6 * (s.XMax - s.XMin));
            EXPECT_TRUE(editor.CellEntered(0, 1, "30"));
            editor.AddLayer();
            EXPECT_TRUE(editor.CellEntered(1, 1, "40"));
            editor.LayerTable->setCurrentCell(1, 1);
            editor.AddLayer();
            EXPECT_TRUE(editor.CellEntered(2, 1, "50"));
            EXPECT_FALSE(editor.CellEntered(2, 1, "-5")); // refused, nothing changes
            EXPECT_FALSE(editor.CellEntered(1, 2, "20")); // above the bottom before
            EXPECT_TRUE(editor.CellEntered(0, 4, "sand"));
            geology::carotagedata &b = editor.Boreholes[0];
            EXPECT_EQ(b.LayerBottoms, (arofdoubleM{30, 70, 120}));
            b.LayerColors = {0xFF0000, 0xFF0000, 0x00FFFF}; // blue, blue, yellow
            editor.FillLayerGrid(0);
            editor.RepaintBoreholes();
            QApplication::processEvents();
            SaveTestFigure(editor.grab(), QStringLiteral("borehole-editor.png"));

            // A second borehole takes a LAS log through "Export text data".
            editor.AddBorehole();
            editor.Boreholes[1].Position = s.XMin + 0.25 * (s.XMax - s.XMin);
            onImport = [&] {
                {
                    geology::LogImportWindow &w = *editor.LogImport;
                    w.show();
                    w.SetColumnType(1, "Z");
                    w.SetColumnType(2, "par1");
                    w.SetColumnUnit(2, "log");
                    w.SetColumnType(3, "par2");
                    EXPECT_EQ(w.Table.startRow, 12);
                    EXPECT_EQ(w.RowColor(12), QColor(Qt::green));
                    EXPECT_EQ(w.RowColor(0), QColor(Qt::yellow));
                    QApplication::processEvents();
                    SaveTestFigure(w.grab(), QStringLiteral("log-import.png"));
                    imported = true;
                }
            };
            editor.ImportLog(dir.filePath("well.las"));
            EXPECT_EQ(editor.Boreholes.size(), 3u);
            EXPECT_EQ(editor.Boreholes[1].Kind, 0);
            EXPECT_EQ(editor.Boreholes[2].Title, "well.1");
            EXPECT_EQ(editor.Boreholes[2].CurveColor, 0xFF0000);
            EXPECT_EQ(editor.Boreholes[1].Points.size(), 4u);
            EXPECT_EQ(editor.Boreholes[2].Points.size(), 3u); // the null value is skipped
            // "OK" without a "Z" column imports nothing and says why.
            onImport = [&] { editor.LogImport->SetColumnType(2, "par1"); };
            editor.Current = 1;
            said.clear();
            editor.ImportLog(dir.filePath("well.las"));
            EXPECT_EQ(editor.Boreholes.size(), 3u);
            EXPECT_EQ(said.size(), 1u);
            editor.hide();
        }
        return int(QDialog::Accepted);
    };
    ex.form->Boreholes().Menu()->actions().at(1)->trigger();
    EXPECT_TRUE(imported);

    // Back in the main list in the point form, drawn on the model section.
    auto &main = ex.form->Boreholes().Boreholes;
    ASSERT_EQ(main.size(), 3u);
    ASSERT_EQ(main[0].Points.size(), 6u);
    EXPECT_EQ(main[0].Points[5].re, 120);
    EXPECT_EQ(main[0].LayerTexts[0], "sand");
    const QImage shot = s.RenderToImage();
    const double surface = InterpolateInTable(s.XNodes, s.SurfaceDepths, main[0].Position);
    const QPoint inLayer2 =
        SectionPixel(s, main[0].Position + 0.5 * (main[0].ColumnRight - main[0].Position), surface + 50);
    EXPECT_EQ(shot.pixelColor(inLayer2), QColor(Qt::blue));
    const QPoint inLayer3 =
        SectionPixel(s, main[0].Position + 0.5 * (main[0].ColumnRight - main[0].Position), surface + 100);
    EXPECT_EQ(shot.pixelColor(inLayer3), QColor(Qt::yellow));
    SaveTestFigure(s.grab(), QStringLiteral("model-section-boreholes.png"));
}

// The elements belong to the line's document: drawing one is heard there, and a new line takes
// its drawing off the model section with it.
// The geological editor over a project without boreholes draws none, whatever project with
// boreholes it was opened over before.
TEST(GeologyWindow, EditorDrawsNoBoreholesOfTheProjectBefore)
{
    OpenedExample ex;
    const QString none = ex.dir.filePath("none.t2d"), two = ex.dir.filePath("two.t2d");
    ASSERT_TRUE(ex.form->Project().SaveProjectFile(none));
    const ModelSectionView &s = ex.section();
    ex.form->Document().Edit(BoreholesChanged, [&](LineContents &c) {
        c.Boreholes.resize(2);
        for (int k = 0; k < 2; ++k) {
            geology::carotagedata &b = c.Boreholes[std::size_t(k)];
            b.Title = "hole " + std::to_string(k + 1);
            b.Position = s.XMin + (0.3 + 0.4 * k) * (s.XMax - s.XMin);
            b.Points = {{0, 10}, {20, 40}, {40, 20}};
        }
        geology::PrepareLogCurves(c.Boreholes);
    });
    ASSERT_TRUE(ex.form->Project().SaveProjectFile(two));

    // The editor's chart over each project, opened in a row.
    const auto editorSeries = [&ex](const QString &project) {
        ex.form->Files().OpenChosenFile(project);
        ex.form->GeologicalEditorAction()->trigger();
        geology::GeologicalEditor &editor = *ex.geo().Editor;
        const std::size_t n = editor.PolyChart.chart().series().size();
        editor.close();
        return n;
    };
    const std::size_t without = editorSeries(none);
    EXPECT_EQ(editorSeries(two), without + 2) << "one curve per borehole";
    EXPECT_EQ(editorSeries(none), without);
    EXPECT_TRUE(ex.messages.empty()) << ex.messages.front().toStdString();
}

TEST(GeologyWindow, ANewLineTakesTheElementsAndTheirDrawingsAway)
{
    OpenedExample ex;
    ModelSectionView &s = ex.section();
    LineDocument &doc = ex.form->Document();
    ex.form->ElementsToolboxAction()->trigger();
    geology::ElementToolbox &box = *ex.geo().Toolbox;
    const double x0 = s.XMin, w = s.XMax - s.XMin, d = s.ZMax - s.ZMin;
    auto at = [&](double fx, double fz) { return SectionPixel(s, x0 + fx * w, s.ZMin + fz * d); };
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, at(0.1, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.25, 0.2), Qt::LeftButton);
    SectionClick(s, at(0.2, 0.5), Qt::RightButton);
    ASSERT_EQ(doc.Elements().Elements.size(), 1u);
    const qelt::Series *drawing = doc.Elements().Elements[0].DrawSeries;
    ASSERT_NE(drawing, nullptr);
    box.NoToolClick();

    std::uint32_t heard = 0;
    doc.Subscribe([&](std::uint32_t c) { heard |= c; });
    ex.form->Project().ResetProject();
    EXPECT_TRUE(heard & GeologyChanged);
    EXPECT_TRUE(doc.Elements().Elements.empty());
    for (const auto &series : s.chart().series())
        EXPECT_NE(series.get(), drawing);
}

// What the geological editor and the element toolbox change in place is heard on the line's
// document, each edit by itself.
TEST(GeologyWindow, EditsInTheWindowsAreHeardOnTheLine)
{
    OpenedExample ex;
    ModelSectionView &s = ex.section();
    GeologyCommands &geo = ex.geo();
    LineDocument &doc = ex.form->Document();
    const double x0 = s.XMin, w = s.XMax - s.XMin, z0 = s.ZMin, depth = s.ZMax - s.ZMin;
    auto at = [&](double fx, double fz) { return SectionPixel(s, x0 + fx * w, z0 + fz * depth); };
    ex.form->GeologicalEditorAction()->trigger();
    geology::GeologicalEditor &editor = *geo.Editor;
    ex.form->ElementsToolboxAction()->trigger();
    geology::ElementToolbox &box = *geo.Toolbox;
    QDir().mkpath(ex.dir.filePath("p"));
    const QString plg = ex.dir.filePath("p/model.plg"), sec = ex.dir.filePath("p/model.sec");

    std::uint32_t heard = 0;
    doc.Subscribe([&](std::uint32_t c) { heard |= c; });
    const std::vector<std::pair<const char *, std::function<void()>>> edits = {
        {"a body drawn",
         [&] {
             editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
             EditorClicks(editor, {{'L', x0 + 0.2 * w, z0 + 0.3 * depth},
                                   {'L', x0 + 0.4 * w, z0 + 0.3 * depth},
                                   {'R', x0 + 0.3 * w, z0 + 0.6 * depth}});
             editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
             ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
             ASSERT_TRUE(editor.SavePolygons(plg, 2));
             ASSERT_TRUE(editor.SaveFile(sec));
         }},
        {"undo", [&] { editor.UndoButtonPressed(Qt::LeftButton); }},
        {"model size", [&] { editor.SetModelSize("0", QString::number(s.XMax + w), "5000"); }},
        {"all deleted", [&] { editor.DeleteAllPoly(); }},
        {"polygons loaded", [&] { ASSERT_TRUE(editor.LoadPolygons(plg, 2)); }},
        {"a section file opened", [&] { ASSERT_TRUE(editor.OpenSectionFile(sec)); }},
        {"an element added",
         [&] {
             box.AddToolPressed(Qt::LeftButton);
             SectionClick(s, at(0.1, 0.2), Qt::LeftButton);
             SectionClick(s, at(0.25, 0.2), Qt::LeftButton);
             SectionClick(s, at(0.2, 0.5), Qt::RightButton);
             ASSERT_EQ(doc.Elements().Elements.size(), 1u);
         }},
        {"a corner dragged",
         [&] {
             const QPoint corner = at(0.25, 0.2);
             s.interaction().mouseMove(Qt::NoButton, Qt::NoModifier, corner);
             s.interaction().mouseDown(Qt::LeftButton, Qt::NoModifier, corner);
             s.interaction().mouseMove(Qt::LeftButton, Qt::NoModifier, corner + QPoint(20, 5));
             s.interaction().mouseUp(Qt::LeftButton, Qt::NoModifier, corner + QPoint(20, 5));
         }},
        {"the element removed", [&] { box.RemoveActiveElement(); }},
    };
    for (const auto &[what, edit] : edits) {
        SCOPED_TRACE(what);
        heard = 0;
        edit();
        EXPECT_TRUE(heard & GeologyChanged);
    }
    EXPECT_TRUE(doc.Elements().Elements.empty());
    box.NoToolClick();
    box.close();
    editor.close();
}

// A right press on "Add" offers the kinds in a menu at the mouse, the current one ticked.
TEST(GeologyWindow, TheAddButtonsMenuChoosesTheKind)
{
    OpenedExample ex;
    ex.form->ElementsToolboxAction()->trigger();
    geology::ElementToolbox &box = *ex.geo().Toolbox;
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            shown << a->text() + (a->isChecked() ? "*" : "");
        menu->setActiveAction(menu->actions().at(2));
        QTest::keyClick(menu, Qt::Key_Return);
    });
    box.AddToolPressed(Qt::RightButton);
    EXPECT_EQ(shown, (QStringList{"Polygon*", "Line", "Text"}));
    EXPECT_EQ(box.NewElementKind, geology::ElementText);
    EXPECT_EQ(box.ElementMode, 1);
    box.NoToolClick();
    box.close();
}

// The editor's File menu asks the line's prompts for its files; the polygon file's kind follows
// the filter chosen on saving and the extension on loading.
TEST(GeologyWindow, EditorFileMenuAsksTheLinesPrompts)
{
    OpenedExample ex;
    ModelSectionView &s = ex.section();
    GeologyCommands &geo = ex.geo();
    ex.form->GeologicalEditorAction()->trigger();
    geology::GeologicalEditor &editor = *geo.Editor;
    const double x0 = s.XMin, w = s.XMax - s.XMin, d = s.ZMax - s.ZMin;
    editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
    EditorClicks(editor,
                 {{'L', x0 + 0.2 * w, 0.3 * d}, {'L', x0 + 0.4 * w, 0.3 * d}, {'R', x0 + 0.3 * w, 0.6 * d}});
    editor.ToolButton(geology::PolygonToolMode::AddPolygon)->click();
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
    auto action = [&](const QString &text) {
        for (QAction *a : editor.findChildren<QAction *>())
            if (a->text() == text)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    const QStringList filters = {"Section files [*.sec] (*.sec)", "Polygon files[*.plg] (*.plg)"};

    ex.prompts.files = {ex.dir.filePath("poly.sec")};
    ex.prompts.filters = {2};
    action("Save polygons")->trigger();
    ASSERT_EQ(ex.prompts.Count(FakePrompts::Kind::SaveFile), 1);
    EXPECT_EQ(ex.prompts.asked.back().items, filters);
    ASSERT_TRUE(QFile::exists(ex.dir.filePath("poly.plg")));
    EXPECT_FALSE(QFile::exists(ex.dir.filePath("poly.sec")));

    editor.DeleteAllPoly();
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 1u);
    ex.prompts.files = {ex.dir.filePath("poly.plg")};
    action("Load polygons")->trigger();
    ASSERT_EQ(ex.prompts.Count(FakePrompts::Kind::OpenFile), 1);
    EXPECT_EQ(ex.prompts.asked.back().items, filters);
    EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
    // Cancelled: nothing is read.
    editor.DeleteAllPoly();
    action("Load polygons")->trigger();
    EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 1u);
    EXPECT_TRUE(ex.messages.empty());
    editor.close();
}

// A borehole file that cannot be written says which and why.
TEST(GeologyWindow, BoreholeEditorSaysWhyASaveFailed)
{
    QTemporaryDir dir;
    FakePrompts prompts;
    geology::BoreholeEditor editor(&prompts);
    editor.AddBorehole();
    EXPECT_FALSE(editor.SaveCarotage(dir.filePath("missing/holes.txt")));
    EXPECT_EQ(prompts.said,
              std::vector<QString>{"The file " + QDir::toNativeSeparators(dir.filePath("missing/holes.crt")) +
                                   " was not saved: No such file or directory."});
}

// Every save of the borehole editor opened from the main window names the file that was not
// written and gives the system's reason: the borehole file, the column pictures and the default
// palette, into a folder that does not exist and onto a full disk.
TEST(GeologyWindow, BoreholeEditorSavesSayWhyTheyFailed)
{
    OpenedExample ex;
    geology::BoreholeEditor &editor = *ex.geo().BoreholeEditor;
    FullDisk disk(1024);
    struct Case {
        const char *action;
        int filter; // the save dialog's filter: 1 borehole file, 2 column pictures
        QString folder;
        QString written; // the file named in the message, in folder
        int error;
    };
    const QString gone = ex.dir.filePath(QStringLiteral("gone"));
    std::vector<Case> cases = {{"Save project", 1, gone, "holes.crt", ENOENT},
                               {"Save project", 2, gone, "BH1.bmp", ENOENT},
                               {"Save default palette", 1, gone, "holes.txt", ENOENT}};
    if (disk.Mounted())
        for (Case c : std::vector<Case>(cases)) {
            c.folder = QFileInfo(disk.FilePath(QStringLiteral("x"))).absolutePath();
            c.error = ENOSPC;
            cases.push_back(c);
        }
    bool ran = false;
    ex.prompts.onDialog = [&](QDialog &d) {
        if (&d != &editor)
            return int(QDialog::Rejected);
        editor.show();
        // One lithology column with a layer: a picture to write.
        editor.AddBorehole();
        editor.Boreholes[0].Title = "BH1";
        EXPECT_TRUE(editor.CellEntered(0, 1, "30"));
        editor.RepaintBoreholes();
        if (disk.Mounted()) {
            EXPECT_TRUE(disk.Fill());
        }
        const auto action = [&](const char *text) {
            for (QAction *a : editor.findChildren<QAction *>())
                if (a->text() == QLatin1String(text))
                    return a;
            return static_cast<QAction *>(nullptr);
        };
        for (const Case &c : cases) {
            QAction *a = action(c.action);
            EXPECT_NE(a, nullptr) << c.action;
            if (!a)
                continue;
            ex.messages.clear();
            ex.prompts.files = {c.folder + QStringLiteral("/holes.crt")};
            ex.prompts.filters = {c.filter};
            a->trigger();
            const std::string what =
                std::string(c.action) + " " + std::to_string(c.filter) + " " + std::strerror(c.error);
            EXPECT_EQ(ex.messages.size(), 1u) << what;
            if (ex.messages.size() != 1u)
                continue;
            const QString &said = ex.messages[0];
            const QString file = QDir::toNativeSeparators(c.folder + QLatin1Char('/') + c.written);
            EXPECT_TRUE(said.startsWith("The file " + file + " was not saved: "))
                << what << ": " << said.toStdString();
            EXPECT_TRUE(said.contains(QString::fromLocal8Bit(std::strerror(c.error)), Qt::CaseInsensitive))
                << what << ": " << said.toStdString();
        }
        ran = true;
        editor.hide();
        return int(QDialog::Accepted);
    };
    ex.form->Boreholes().Menu()->actions().at(1)->trigger();
    EXPECT_TRUE(ran);
}

// The borehole editor asks before a log import replaces a lithology column's layers and before
// "Lith" replaces a log curve: "No" keeps what the borehole holds, "Yes" replaces it.
TEST(GeologyWindow, BoreholeEditorAsksBeforeReplacingLayersOrLog)
{
    QTemporaryDir dir;
    FakePrompts prompts;
    prompts.onDialog = [](QDialog &) { return int(QDialog::Accepted); }; // the log settings
    geology::BoreholeEditor editor(&prompts);
    editor.AddBorehole();
    ASSERT_TRUE(editor.CellEntered(0, 1, "30"));
    const QString log = dir.filePath("log.txt");
    {
        QFile f(log);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0 10\n10 20\n20 15\n30 40\n40 35\n");
    }
    const geology::carotagedata &b = editor.Boreholes[0];

    prompts.buttons = {"No"};
    editor.ImportLog(log);
    ASSERT_EQ(prompts.Questions().size(), 1);
    EXPECT_TRUE(prompts.Questions()[0].contains("lithology layers")) << prompts.Questions()[0].toStdString();
    EXPECT_EQ(b.Kind, 2);
    EXPECT_EQ(b.LayerBottoms, (arofdoubleM{30}));
    prompts.buttons = {"Yes"};
    editor.ImportLog(log);
    EXPECT_EQ(b.Kind, 0);
    EXPECT_EQ(b.Points.size(), 5u);

    editor.FillLayerGrid(0); // the logging mode of a log curve
    prompts.buttons = {"No"};
    editor.LithologyModeClick();
    ASSERT_EQ(prompts.Questions().size(), 3);
    EXPECT_TRUE(prompts.Questions()[2].contains("log curve")) << prompts.Questions()[2].toStdString();
    EXPECT_EQ(b.Kind, 0);
    EXPECT_EQ(b.Points.size(), 5u);
    prompts.buttons = {"Yes"};
    editor.LithologyModeClick();
    EXPECT_EQ(b.Kind, 2);

    // A new borehole's empty column is replaced without a question.
    editor.AddBorehole();
    const int asked = int(prompts.Questions().size());
    editor.ImportLog(log);
    EXPECT_EQ(int(prompts.Questions().size()), asked);
    EXPECT_EQ(editor.Boreholes[1].Kind, 0);
}

// A log import that cannot be used says why and leaves the borehole as it was: a file beyond
// the size bound is refused before any of it is read (a wrapped LAS header at its top is never
// seen), a plain-text log keeps the row bound of the LAS import, and a missing or short file is
// named with its reason.
TEST(GeologyWindow, BoreholeEditorRefusesUnusableLogsAndSaysWhy)
{
    QTemporaryDir dir;
    FakePrompts prompts;
    prompts.onDialog = [](QDialog &d) {
        ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
        return int(QDialog::Rejected);
    };
    geology::BoreholeEditor editor(&prompts);
    editor.AddBorehole();
    const std::int32_t kind = editor.Boreholes[0].Kind;
    const auto write = [&](const QString &name, const QByteArray &bytes, qint64 size = -1) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        if (size > 0)
            f.resize(size); // sparse: no disk space and nothing to read but zeros
        return f.fileName();
    };
    QByteArray tall;
    tall.reserve(qsizetype(geology::MaxLogRows) * 4 + 4);
    for (std::size_t i = 0; i <= geology::MaxLogRows; ++i)
        tall += "1 2\n";
    const qint64 beyond = geology::MaxLogFileBytes + (qint64(6) << 20);
    const struct {
        QString file;
        const char *reason;
    } cases[] = {
        {write("big.txt", "0 10\n10 20\n20 15\n30 40\n", beyond), "The file is larger than 64 MB."},
        {write("big.las", "~VERSION\nVERS. 2.0\nWRAP. YES\n~A\n", beyond), "The file is larger than 64 MB."},
        {write("tall.txt", tall), "The file holds more than 1000000 rows or 4000000 values."},
        {write("short.txt", "depth value\n0 10\n10 20\n20 15\n"),
         "The file holds fewer than four lines with a depth and a value."},
        {dir.filePath("missing.txt"), "The file cannot be read: "},
        {dir.filePath("missing.las"), "The file cannot be read: "},
    };
    for (const auto &c : cases) {
        prompts.said.clear();
        editor.ImportLog(c.file);
        ASSERT_EQ(prompts.said.size(), 1u) << c.file.toStdString();
        EXPECT_TRUE(prompts.said[0].startsWith(
            QStringLiteral("The log %1 was not imported: %2").arg(QFileInfo(c.file).fileName(), c.reason)))
            << prompts.said[0].toStdString();
        EXPECT_EQ(editor.Boreholes[0].Kind, kind) << c.file.toStdString();
        EXPECT_TRUE(editor.Boreholes[0].Points.empty()) << c.file.toStdString();
    }
}

#ifdef Q_OS_UNIX
// A LAS log is read once: through a named pipe whose writer serves one opening, it is imported
// with the NULL value of its header. After that opening the writer puts a new pipe in the old
// one's place, so each further opening by the import is counted (and given nothing) instead of
// waiting for ever.
TEST(GeologyWindow, BoreholeEditorImportsALasLogFromAPipeServedOnce)
{
    QTemporaryDir dir;
    const QByteArray pipe = QFile::encodeName(dir.filePath("well.las"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    const QByteArray las = "~Version\n VERS. 2.0 :\n WRAP. NO :\n~Well\n NULL. -999.25 :\n~Curve\n DEPT.M :\n"
                           " RES.OHMM :\n~A\n5 100\n20 -999.25\n40 80\n60 60\n70 50\n";
    std::atomic<bool> done = false;
    std::atomic<int> again = 0;
    std::thread writer([&] {
        int fd = ::open(pipe.constData(), O_WRONLY);
        if (fd < 0 || done) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        // A new pipe in place before the bytes go out: a later opening cannot be this one's.
        ::unlink(pipe.constData());
        ::mkfifo(pipe.constData(), 0600);
        EXPECT_EQ(::write(fd, las.constData(), size_t(las.size())), las.size());
        ::close(fd);
        for (;;) {
            fd = ::open(pipe.constData(), O_WRONLY);
            if (fd < 0 || done) {
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            ++again;
            ::unlink(pipe.constData());
            ::mkfifo(pipe.constData(), 0600);
            ::close(fd); // an empty file to that opening
        }
    });
    FakePrompts prompts;
    geology::BoreholeEditor editor(&prompts);
    editor.AddBorehole();
    prompts.onDialog = [&](QDialog &d) {
        if (&d == editor.LogImport) {
            editor.LogImport->SetColumnType(1, "Z");
            editor.LogImport->SetColumnType(2, "par1");
        }
        return int(QDialog::Accepted);
    };
    editor.ImportLog(QFile::decodeName(pipe));
    // The writer waits for an opening: the test's own ends it.
    done = true;
    const int fd = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    if (fd >= 0)
        ::close(fd);
    EXPECT_EQ(again, 0);
    EXPECT_TRUE(prompts.said.empty()) << prompts.said.front().toStdString();
    ASSERT_EQ(editor.Boreholes.size(), 1u);
    EXPECT_EQ(editor.Boreholes[0].Kind, 0);
    // The row of the header's NULL value is left out.
    EXPECT_EQ(editor.Boreholes[0].Points, (arofcomplexM{{5, 100}, {40, 80}, {60, 60}, {70, 50}}));
}
#endif

// A Text element is drawn on the model section: pixels above its point, where its label
// stands, differ from the section without it; so they do after the project is saved and opened
// again, without the toolbox being opened.
TEST(GeologyWindow, TextElementIsDrawnOnTheSection)
{
    OpenedExample ex;
    ModelSectionView &s = ex.section();
    const double x = (s.XMin + s.XMax) / 2, z = s.ZMin + 0.4 * (s.ZMax - s.ZMin);
    const QImage bare = s.RenderToImage();
    // Pixels that differ from the bare section in the band above the point (the point's own
    // mark left out).
    const auto labelPixels = [&](const QImage &shot) {
        const QPoint p = SectionPixel(s, x, z);
        int differ = 0;
        for (int py = p.y() - 40; py < p.y() - 4; ++py)
            for (int px = p.x() - 60; px <= p.x() + 60; ++px)
                if (bare.rect().contains(px, py) && shot.pixel(px, py) != bare.pixel(px, py))
                    ++differ;
        return differ;
    };
    ex.form->ElementsToolboxAction()->trigger();
    geology::ElementToolbox &box = *ex.geo().Toolbox;
    box.NewElementKind = geology::ElementText;
    ex.prompts.texts = {QStringLiteral("WWW clay")};
    box.AddToolPressed(Qt::LeftButton);
    SectionClick(s, SectionPixel(s, x, z), Qt::LeftButton);
    ASSERT_EQ(ex.geo().Elements->Elements.size(), 1u);
    box.NoToolClick();
    box.close();
    QApplication::processEvents();
    EXPECT_GT(labelPixels(s.RenderToImage()), 30);

    const QString project = ex.dir.filePath("text.t2d");
    ASSERT_TRUE(ex.form->Project().SaveProjectAs(project));
    ex.form->Project().ResetProject();
    EXPECT_EQ(labelPixels(s.RenderToImage()), 0);
    ex.form->Files().OpenChosenFile(project);
    ASSERT_EQ(ex.geo().Elements->Elements.size(), 1u);
    EXPECT_FALSE(box.isVisible());
    QApplication::processEvents();
    const QImage reopened = s.RenderToImage();
    EXPECT_GT(labelPixels(reopened), 30);
    SaveTestFigure(reopened, QStringLiteral("model-section-text-element.png"));

    // A project element without a style text still shows its label.
    ex.geo().RestoreElements({{geology::ElementText, std::string(), {{x, z}}, "WWW clay"}});
    EXPECT_GT(labelPixels(s.RenderToImage()), 30);
}

// The geological editor's "Load borehole data" places boreholes by their plan coordinates on the
// line's trace, as the main window's does: at the share of the trace at their projected points.
TEST(GeologyWindow, EditorPlacesBoreholesByTheirPlanCoordinates)
{
    OpenedExample ex;
    ModelSectionView &s = ex.section();
    const double x0 = s.XNodes.front(), L = s.XNodes.back() - x0;
    ex.form->Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.KeptSections.LineTrace = {{1000, 0}, {1000, 2 * L}};
    });
    geology::arcar list(2);
    for (geology::carotagedata &b : list)
        b.Points = {{0, 1}, {10, 2}, {20, 3}};
    const double shares[2] = {0.4, 0.7};
    int written = 0;
    geology::BoreholeGeo geo;
    geo.positionToMap = [&](double, double &x, double &y) {
        x = 1010;
        y = shares[written++] * 2 * L;
        return true;
    };
    const QString file = ex.dir.filePath("holes.crt");
    geology::WriteCarotageFile(file, list, geo);
    ex.prompts.onDialog = [](QDialog &d) {
        auto *projection = qobject_cast<ProjectionDialog *>(&d);
        EXPECT_NE(projection, nullptr) << d.metaObject()->className();
        if (!projection)
            return int(QDialog::Rejected);
        projection->ApplyButton->click(); // "Apply"
        return projection->result();
    };
    ex.form->GeologicalEditorAction()->trigger();
    geology::GeologicalEditor &editor = *ex.geo().Editor;
    editor.LoadBoreholeData(file);
    ASSERT_EQ(editor.EditorBoreholes.size(), 2u);
    EXPECT_NEAR(editor.EditorBoreholes[0].Position, x0 + 0.4 * L, 1e-6 * L);
    EXPECT_NEAR(editor.EditorBoreholes[1].Position, x0 + 0.7 * L, 1e-6 * L);
    editor.close();
}

namespace
{
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

// Looking in the geological editor changes nothing the line holds. Opened over a data file or
// over a project (with bodies or without) in a new window and closed without an edit, it leaves
// no unsaved change: File > Open asks nothing and a save writes the bytes the line had. An edit
// in it is then asked about.
TEST(GeologyWindow, LookingInTheEditorChangesNothingTheLineHolds)
{
    const struct {
        const char *what;
        bool project, bodies;
    } cases[] = {{"a data file", false, false},
                 {"a project without bodies", true, false},
                 {"a project with bodies", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OpenedExample ex;
        if (c.bodies)
            EditorWithABody(ex).close();
        MainWindow *form = ex.form.get();
        std::unique_ptr<MainWindow> other;
        const QString project = ex.dir.filePath("line.t2d");
        if (c.project) {
            ASSERT_TRUE(ex.form->Project().SaveProjectFile(project));
            other = std::make_unique<MainWindow>(ex.dir.filePath("qelttem2d.in"), &ex.prompts);
            other->resize(1100, 750);
            other->show();
            other->Files().OpenChosenFile(project);
            form = other.get();
        }
        ASSERT_TRUE(ex.messages.empty()) << ex.messages.front().toStdString();
        const QString unlooked = ex.dir.filePath("before-looking.t2d");
        ASSERT_TRUE(form->Project().SaveProjectFile(unlooked));
        const QByteArray before = bytesOf(unlooked);
        if (c.project && !c.bodies) {
            EXPECT_TRUE(before == bytesOf(project)) << "the project's own bytes";
        }
        ASSERT_FALSE(form->Project().HasUnsavedChanges());

        form->GeologicalEditorAction()->trigger();
        geology::GeologicalEditor &editor = *form->Geology().Editor;
        ASSERT_TRUE(editor.isVisible());
        EXPECT_EQ(form->Geology().PolygonChart->model.Polygons.size(), c.bodies ? 2u : 1u)
            << "the bodies, or the starting body alone";
        editor.close();
        EXPECT_FALSE(form->Project().HasUnsavedChanges());
        const QString saved = ex.dir.filePath("looked-at.t2d");
        ASSERT_TRUE(form->Project().SaveProjectFile(saved));
        EXPECT_EQ(bytesOf(saved).size(), before.size());
        EXPECT_TRUE(bytesOf(saved) == before);
        if (c.project)
            form->Files().OpenChosenFile(project);
        else
            OpenApplyingMesh(*form, ExampleLinePath());
        EXPECT_TRUE(ex.prompts.Questions().isEmpty()) << ex.prompts.Questions().join(" | ").toStdString();

        form->GeologicalEditorAction()->trigger();
        AddBody(ex, editor, 0.6);
        EXPECT_TRUE(form->Project().HasUnsavedChanges());
        editor.close();
    }
}

// A project whose polygon part has a property line the editor cannot read (two words, a shape
// that is no integer) is refused, naming the part and what is wrong; the open line keeps its
// bodies.
TEST(GeologyWindow, ProjectWithAnUnreadablePropertyLineIsRefusedNamingIt)
{
    OpenedExample ex;
    EditorWithABody(ex).close();
    ASSERT_TRUE(ex.form->Project().SaveProjectAs(ex.dir.filePath("drawn.t2d")));
    const ProjectData drawn = ex.form->Project().CollectProject();
    ASSERT_EQ(drawn.Kept.Polygons.Bodies.size(), 2u);
    const std::string line = drawn.Kept.Polygons.Bodies[1].Parts[0].Properties;
    const struct {
        std::string properties;
        const char *says;
    } cases[] = {
        {"props 1", "The polygon 2's part 1 has a property line that cannot be read: property line of fewer "
                    "than 15 values."},
        {"x" + line.substr(line.find(' ')), "The polygon 2's part 1 has a property line that cannot be read: "
                                            "'x' is not a valid integer value."},
    };
    const QString title = ex.form->windowTitle();
    for (const auto &c : cases) {
        ProjectData bad = drawn;
        bad.Kept.Polygons.Bodies[1].Parts[0].Properties = c.properties;
        const QString name = ex.dir.filePath("bad.t2d");
        ASSERT_TRUE(SaveProjectFile(name, bad));
        ex.messages.clear();
        ex.form->Files().OpenChosenFile(name);
        ASSERT_EQ(ex.messages.size(), 1u) << c.says;
        EXPECT_TRUE(ex.messages[0].contains(QString::fromUtf8(c.says))) << ex.messages[0].toStdString();
        EXPECT_EQ(ex.form->windowTitle(), title);
        EXPECT_EQ(ex.geo().PolygonChart->model.Polygons.size(), 2u);
    }
}

// A damaged section or polygon file is refused whole with the file, the line and the reason;
// the editor keeps the model it holds. Header faults are refused the same way.
TEST(GeologyWindow, DamagedSectionFilesAreRefusedWithTheirReasons)
{
    OpenedExample ex;
    GeologyCommands &geo = ex.geo();
    geology::GeologicalEditor &editor = EditorWithABody(ex);
    ASSERT_EQ(geo.PolygonChart->model.Polygons.size(), 2u);
    const QString sec = ex.dir.filePath("model.sec"), plg = ex.dir.filePath("model.plg");
    ASSERT_TRUE(editor.SaveFile(sec));
    ASSERT_TRUE(editor.SavePolygons(plg, 2));
    const QByteArray whole = bytesOf(sec), wholePolygons = bytesOf(plg);
    const qsizetype header = whole.indexOf("QeltPolyModelDescription2.0");
    ASSERT_GT(header, 0);
    const std::size_t nodes = geo.PolygonChart->model.Nodes.size();

    struct Damage {
        const char *what;
        QString file;
        QByteArray bytes;
        const char *says; // in the message
    };
    QByteArray nanCorners = whole;
    const qsizetype line2 = nanCorners.indexOf("\r\n") + 2;
    nanCorners.replace(line2, nanCorners.indexOf("\r\n", line2) - line2, "nan 0 100 50");
    QByteArray noPicture = whole;
    noPicture.replace(0, noPicture.indexOf("\r\n"), QFile::encodeName(ex.dir.filePath("gone.bmp")));
    std::vector<Damage> damages = {
        {"NaN corners", sec, nanCorners, "line 2"},
        {"missing picture", sec, noPicture, "gone.bmp"},
        {"polygon file without its end", plg, wholePolygons.left(wholePolygons.size() - 30), "line "},
    };
    // Cut anywhere after its two header lines (even inside the polygon header or the end mark)
    // it is refused.
    for (const double at : {0.0, 0.3, 0.6, 0.9, 0.99})
        damages.push_back({"section file cut short", sec,
                           whole.left(header + 4 + qsizetype(at * double(whole.size() - header - 4))),
                           "line "});
    for (const Damage &c : damages) {
        writeBytes(c.file, c.bytes);
        ex.messages.clear();
        EXPECT_FALSE(editor.LoadPolygons(c.file, c.file.endsWith(".plg") ? 2 : 1)) << c.what;
        ASSERT_EQ(ex.messages.size(), 1u) << c.what;
        const QString &said = ex.messages[0];
        EXPECT_FALSE(said.contains('\n')) << said.toStdString();
        EXPECT_TRUE(said.contains(QDir::toNativeSeparators(c.file))) << said.toStdString();
        EXPECT_TRUE(said.contains(QLatin1String(c.says))) << c.what << ": " << said.toStdString();
        EXPECT_EQ(geo.PolygonChart->model.Polygons.size(), 2u) << c.what;
        EXPECT_EQ(geo.PolygonChart->model.Nodes.size(), nodes) << c.what;
    }
    // The whole file still opens.
    writeBytes(sec, whole);
    EXPECT_TRUE(editor.OpenSectionFile(sec));
    editor.close();
}

// A save onto a full disk (a small tmpfs) keeps the old section file, its picture and the
// polygon file, and says why; "Save polygons" reports it for both kinds.
TEST(GeologyWindow, SavesOntoAFullDiskKeepTheOldFilesAndSayWhy)
{
    FullDisk disk(2048);
    QELT_SKIP_WITHOUT_MOUNT(disk);
    OpenedExample ex;
    geology::GeologicalEditor &editor = EditorWithABody(ex);
    const QString sec = disk.FilePath("model.sec"), bmp = disk.FilePath("model.bmp"),
                  plg = disk.FilePath("model.plg");
    ASSERT_TRUE(editor.SaveFile(sec)) << (ex.messages.empty() ? "" : ex.messages.back().toStdString());
    ASSERT_TRUE(editor.SavePolygons(plg, 2));
    const QByteArray oldSec = bytesOf(sec), oldBmp = bytesOf(bmp), oldPlg = bytesOf(plg);
    ASSERT_FALSE(oldSec.isEmpty());
    ASSERT_FALSE(oldBmp.isEmpty());

    // Another body, then the disk fills.
    AddBody(ex, editor, 0.6);
    ASSERT_TRUE(disk.Fill());
    for (const int type : {1, 2}) {
        ex.messages.clear();
        EXPECT_FALSE(editor.SavePolygons(type == 1 ? sec : plg, type));
        ASSERT_EQ(ex.messages.size(), 1u) << type;
        EXPECT_TRUE(ex.messages[0].contains("was not saved")) << ex.messages[0].toStdString();
        EXPECT_TRUE(ex.messages[0].contains("space", Qt::CaseInsensitive)) << ex.messages[0].toStdString();
    }
    EXPECT_EQ(bytesOf(sec), oldSec);
    EXPECT_EQ(bytesOf(bmp), oldBmp);
    EXPECT_EQ(bytesOf(plg), oldPlg);
    editor.close();
}

// A section file and its picture are saved as a pair. When the section file cannot be written
// after the picture (here it is a link onto a full disk), neither is replaced: the old pair
// stays and the message says why. The section file of one save beside the picture of the other
// is refused on reading, unless its own picture is beside them as a save killed after it replaced
// the section file leaves it; a picture edited by another program and a section file without the
// picture's mark still open.
TEST(GeologyWindow, SectionFileAndPictureAreSavedAsAPair)
{
    FullDisk disk(1024);
    QELT_SKIP_WITHOUT_MOUNT(disk);
    QTemporaryDir dir;
    FakePrompts prompts;
    geology::PolygonChart chart;
    geology::GeologicalEditor editor(chart, &prompts);
    const auto prepare = [&](Qt::GlobalColor colour, QSize size) {
        geology::SectionSnapshot s;
        s.picture = QImage(size, QImage::Format_RGB32);
        s.picture.fill(colour);
        editor.PrepareFromModel(s);
    };
    const QString sec = dir.filePath("model.sec"), bmp = dir.filePath("model.bmp");
    ASSERT_TRUE(QFile::link(disk.FilePath("model.sec"), sec));
    prepare(Qt::yellow, {300, 200});
    ASSERT_TRUE(editor.SaveFile(sec)) << (prompts.said.empty() ? "" : prompts.said.back().toStdString());
    const QByteArray oldSec = bytesOf(sec), oldBmp = bytesOf(bmp);
    ASSERT_TRUE(oldBmp.startsWith("BM"));
    // Line 3 names the picture's mark, which the picture carries in its header.
    const QList<QByteArray> lines = oldSec.split('\n');
    ASSERT_GT(lines.size(), 3);
    EXPECT_TRUE(lines[2].startsWith("QeltSectionPicture ")) << lines[2].toStdString();
    EXPECT_TRUE(editor.OpenSectionFile(sec))
        << (prompts.said.empty() ? "" : prompts.said.back().toStdString());

    prepare(Qt::darkCyan, {320, 210});
    ASSERT_TRUE(disk.Fill());
    prompts.said.clear();
    EXPECT_FALSE(editor.SaveFile(sec));
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_TRUE(prompts.said[0].startsWith("The file " + QDir::toNativeSeparators(sec) + " was not saved: "))
        << prompts.said[0].toStdString();
    EXPECT_TRUE(prompts.said[0].contains("space", Qt::CaseInsensitive)) << prompts.said[0].toStdString();
    EXPECT_EQ(bytesOf(bmp), oldBmp);
    EXPECT_EQ(bytesOf(sec), oldSec);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"model.bmp", "model.sec"}));
    EXPECT_EQ(disk.Names(), (QStringList{"filler", "model.sec"}));

    // With room, the new pair; then the old section file beside the new picture.
    disk.Empty();
    ASSERT_TRUE(editor.SaveFile(sec));
    const QByteArray newSec = bytesOf(sec), newBmp = bytesOf(bmp);
    ASSERT_NE(newBmp, oldBmp);
    // Nothing of the save is left beside the pair.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"model.bmp", "model.sec"}));
    EXPECT_TRUE(editor.OpenSectionFile(sec));
    writeBytes(sec, oldSec);
    prompts.said.clear();
    EXPECT_FALSE(editor.OpenSectionFile(sec));
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_TRUE(prompts.said[0].contains("another save")) << prompts.said[0].toStdString();
    // The other way round (the new section file, the old picture) is refused too.
    writeBytes(sec, newSec);
    writeBytes(bmp, oldBmp);
    EXPECT_FALSE(editor.OpenSectionFile(sec));
    // Unless the new picture is beside it under the name of its mark, as a save killed after it
    // replaced the section file leaves it: then the new pair opens.
    qelt::SectionFileCorners corners;
    ASSERT_TRUE(qelt::ReadSectionFile(sec, corners));
    const QString staged = qelt::StagedSectionPicture(bmp, corners.PictureMark);
    writeBytes(staged, newBmp);
    prompts.said.clear();
    EXPECT_TRUE(editor.OpenSectionFile(sec))
        << (prompts.said.empty() ? "" : prompts.said.back().toStdString());
    EXPECT_EQ(editor.PictureFile, staged);
    EXPECT_EQ(QImage(editor.PictureFile).size(), QSize(320, 210));
    ASSERT_TRUE(QFile::remove(staged));
    // A picture written by another program carries no mark; a section file of an older
    // version names none: both open.
    ASSERT_TRUE(QImage(bmp).save(bmp, "BMP"));
    EXPECT_TRUE(editor.OpenSectionFile(sec));
    writeBytes(bmp, oldBmp);
    QByteArray unmarked = newSec;
    const qsizetype line3 = unmarked.indexOf("QeltSectionPicture");
    unmarked.remove(line3, unmarked.indexOf("\r\n", line3) - line3);
    writeBytes(sec, unmarked);
    prompts.said.clear();
    EXPECT_TRUE(editor.OpenSectionFile(sec))
        << (prompts.said.empty() ? "" : prompts.said.back().toStdString());
}

namespace
{
// Under a window manager, frames and moves arrive after the requests: waits for them and for
// done (up to 10 s); whether they came.
bool SettleFrames(
    const std::vector<QWidget *> &windows, const std::function<bool()> &done = [] { return true; })
{
    const bool managed = windows.front()->frameGeometry() != windows.front()->geometry();
    return QTest::qWaitFor(
        [&] {
            const bool framed = std::all_of(windows.begin(), windows.end(), [&](QWidget *w) {
                return !managed || !w->isVisible() || w->frameGeometry() != w->geometry();
            });
            return framed && done();
        },
        10000);
}
} // namespace

// The Elements toolbox and the geological editor open inside the screen's available area, beside
// the main window where there is room and over it otherwise, never over its menu bar nor its tool
// bars (the run button is there), nor over each other where the screen has a place free of the
// other: each alone and both in either order, on their first showing (the toolbox's layout is
// wider than the size it is made with), also where the room beside is one pixel short of the
// toolbox's laid-out width.
TEST(GeologyWindow, ToolWindowsOpenOnTheScreenClearOfTheMainMenuAndToolBars)
{
    enum Room { Right, None, RightShort, LeftShort };
    const char *const roomNames[] = {"room on the right", "no room beside", "right one pixel short",
                                     "left one pixel short"};
    enum Tool { Toolbox, Editor };
    const struct {
        const char *what;
        std::vector<Tool> opened;
    } orders[] = {{"toolbox alone", {Toolbox}},
                  {"editor alone", {Editor}},
                  {"editor first", {Editor, Toolbox}},
                  {"toolbox first", {Toolbox, Editor}}};
    for (const auto &order : orders)
        for (const Room room : {Right, None, RightShort, LeftShort}) {
            OpenedExample e;
            MainWindow &form = *e.form;
            geology::ElementToolbox &box = *e.geo().Toolbox;
            geology::GeologicalEditor &editor = *e.geo().Editor;
            SettleFrames({&form});
            const QRect available = form.screen()->availableGeometry();
            const QSize mainFrame = form.frameGeometry().size() - form.size();
            const int boxFrameWidth = box.minimumSizeHint().width() + mainFrame.width();
            QRect main(available.topLeft(), QSize(available.width(), std::min(available.height(), 700)));
            if (room == Right)
                main.setSize({520, 420});
            else if (room == RightShort)
                main.setWidth(available.width() - boxFrameWidth + 1);
            else if (room == LeftShort)
                main.setLeft(available.left() + boxFrameWidth - 1);
            form.resize(main.size() - mainFrame);
            form.move(main.topLeft());
            SettleFrames({&form}, [&] { return form.frameGeometry() == main; });
            const std::string what = std::string(order.what) + ", " + roomNames[room];
            ASSERT_EQ(form.frameGeometry(), main) << what;
            std::vector<QWidget *> tools;
            for (const Tool tool : order.opened) {
                if (tool == Toolbox) {
                    e.geo().ShowElementsToolbox();
                    tools.push_back(&box);
                } else {
                    e.geo().ShowGeologicalEditor();
                    tools.push_back(&editor);
                }
            }
            tools.insert(tools.begin(), &form);
            SettleFrames(tools);
            tools.erase(tools.begin());
            // The main window's bars: its menu bar and every tool bar along its top.
            std::vector<QRect> mainBars{
                QRect(form.menuBar()->mapToGlobal(QPoint(0, 0)), form.menuBar()->size())};
            for (const QToolBar *bar : form.findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly))
                if (bar->isVisible() && form.toolBarArea(bar) == Qt::TopToolBarArea)
                    mainBars.emplace_back(bar->mapToGlobal(QPoint(0, 0)), bar->size());
            ASSERT_GE(mainBars.size(), 2u) << "the menu bar and the inversion tool bar";
            for (QWidget *w : tools) {
                ASSERT_TRUE(w->isVisible()) << what;
                const QRect frame = w->frameGeometry();
                const std::string name = what + " " + w->metaObject()->className();
                EXPECT_TRUE(available.contains(frame)) << name;
                for (const QRect &bar : mainBars)
                    EXPECT_FALSE(frame.intersects(bar))
                        << name << ": over the main window's bar at y " << bar.top();
            }
            if (tools.size() == 2) {
                // Neither covers the other's title, menu or tool bars: the editor's bars reach down
                // to its chart; the toolbox's is its whole frame, small as it is.
                const QRect editorBars(editor.frameGeometry().topLeft(),
                                       QPoint(editor.frameGeometry().right(),
                                              editor.centralWidget()->mapToGlobal(QPoint(0, 0)).y() - 1));
                EXPECT_FALSE(box.frameGeometry().intersects(editorBars)) << what;
                EXPECT_FALSE(editor.frameGeometry().intersects(box.frameGeometry())) << what;
            }
            if (room == Right && order.opened.front() == Toolbox) {
                EXPECT_EQ(box.frameGeometry().left(), main.right() + 1) << what;
            }
        }
}
