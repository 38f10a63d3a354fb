// The main window's boreholes: loading, shifting, sizing and removing, drawn on the section.
#include "app/BoreholeCommands.h"
#include "app/ExportCommands.h"
#include "app/FenceCommands.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/ModelExchangeCommands.h"
#include "app/ProjectCommands.h"
#include "common/MainWindowFixture.h"
#include "common/ProjectDoubles.h"
#include "common/TestFigures.h"
#include "fence3d/FenceViewer.h"
#include "fence3d/ProjectionDialog.h"
#include "geology/BoreholeEditor.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/ProjectFile.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <functional>

using namespace qelt;

using MainWindowBoreholes = MainWindowFixture;

TEST_F(MainWindowBoreholes, LoadShiftWidthAndRemove)
{
    OpenExample();
    MainWindow &form = *this->form;
    BoreholeCommands &cmds = form.Boreholes();
    EXPECT_EQ(cmds.Menu()->title(), "Borehole");

    // A lithology column at 200 m and a log at 500 m.
    geology::carotagedata lith;
    lith.Kind = 2;
    lith.Position = 200;
    lith.WidthPercent = 2;
    lith.LayerBottoms = {20, 50, 90};
    lith.LayerColors = {0x00FFFF, 0x00FF00, 0x0000FF};
    lith.LayerPatterns = {0, 2, 6};
    lith.LayerTexts = {"soil", "sand", "clay"};
    geology::carotagedata log;
    log.Position = 500;
    log.Points = {{0, 10}, {30, 20}, {60, 15}, {90, 30}};
    geology::arcar list{lith, log};
    const QString file = dir.filePath("holes.crt");
    geology::WriteCarotageFile(file, list);

    prompts.files = {file};
    std::vector<QString> asked;
    QString answer = "10";
    prompts.onText = [&](const QString &caption, const QString &, const QString &) -> std::optional<QString> {
        asked.push_back(caption);
        return answer;
    };
    cmds.LoadBoreholeData();
    ASSERT_TRUE(messages.empty());
    ASSERT_EQ(cmds.Boreholes.size(), 2u);
    EXPECT_EQ(asked.back(), "Set boreholes shift");
    EXPECT_EQ(cmds.Boreholes[0].Position, 210);
    EXPECT_EQ(cmds.Boreholes[0].Points.size(), 6u); // in the point form
    const double width = cmds.Boreholes[0].ColumnRight - cmds.Boreholes[0].ColumnLeft;
    EXPECT_GT(width, 0);

    answer = "10"; // outside 0.05 .. 5: nothing changes
    cmds.SetColumnWidth();
    EXPECT_EQ(cmds.Boreholes[0].WidthPercent, 2);
    answer = "4";
    cmds.SetColumnWidth();
    EXPECT_EQ(cmds.Boreholes[1].WidthPercent, 4);
    EXPECT_NEAR(cmds.Boreholes[0].ColumnRight - cmds.Boreholes[0].ColumnLeft, 2 * width, 1e-9);
    SaveTestFigure(form.grab(), QStringLiteral("qelt-main-boreholes.png"));

    cmds.RemoveBoreholes();
    EXPECT_TRUE(cmds.Boreholes.empty());
    cmds.RedrawBoreholes(); // nothing to draw
}

namespace
{
// Lithology columns of two layers, one for each plan point, written as a borehole file whose
// plan points are those given.
void WriteColumnsAt(const QString &file, const arofcomplexM &plans)
{
    geology::carotagedata hole;
    hole.Kind = 2;
    hole.WidthPercent = 2;
    hole.LayerBottoms = {20, 50};
    hole.LayerThicknesses = {20, 30};
    hole.LayerColors = {0x00FFFF, 0x0000FF};
    hole.LayerPatterns = {0, 0};
    hole.LayerTexts = {"sand", "clay"};
    geology::arcar list(plans.size(), hole);
    std::size_t written = 0;
    geology::BoreholeGeo geo;
    geo.positionToMap = [&](double, double &x, double &y) {
        x = plans[written].re;
        y = plans[written].im;
        ++written;
        return true;
    };
    geology::WriteCarotageFile(file, list, geo);
}
} // namespace

// With a plan trace on the line, the plan coordinates of a borehole file place each borehole at
// its projection onto the trace, once "Data projection" is applied: a position is the share of
// the trace's length at the foot, times the section's X range (the rule the MOD1D and grid
// writers place nodes by; the trace is twice the section's length here, so that a raw length
// along it would land elsewhere). The borehole editor writes the coordinates back, and the file
// read again lands the boreholes where they were. A MOD1D model's _XYZ points do the same.
TEST_F(MainWindowBoreholes, PlanCoordinatesPlaceTheBoreholesOnTheLine)
{
    OpenExample();
    MainWindow &form = *this->form;
    BoreholeCommands &cmds = form.Boreholes();
    const double x0 = section().XNodes.front(), L = section().XNodes.back() - x0, T = 2 * L;
    const complex start{512000, 6203000}, along{0.8, 0.6};
    form.Document().Edit(Unannounced, [&](LineContents &contents) {
        contents.KeptSections.LineTrace = {start, {start.re + along.re * T, start.im + along.im * T}};
    });
    // A plan point at a share of the trace, a distance to its left.
    const auto planAt = [&](double share, double side) {
        return complex{start.re + along.re * share * T - along.im * side,
                       start.im + along.im * share * T + along.re * side};
    };
    const auto near = [](complex a, complex b) { return std::hypot(a.re - b.re, a.im - b.im) < 1e-6; };

    // Two lithology columns whose stored positions (0) are not where they stand.
    const QString file = dir.filePath("holes.crt");
    WriteColumnsAt(file, {planAt(0.25, 7), planAt(0.6, -3)});

    int projections = 0;
    prompts.onDialog = [&](QDialog &d) {
        auto *projection = qobject_cast<ProjectionDialog *>(&d);
        EXPECT_NE(projection, nullptr) << d.metaObject()->className();
        if (!projection)
            return int(QDialog::Rejected);
        ++projections;
        EXPECT_EQ(projection->windowTitle(), QStringLiteral("Data projection"));
        projection->ApplyButton->click(); // "Apply"
        return projection->result();
    };
    // "Load borehole data" (the shift question cancelled: no shift): one projection, and the
    // two boreholes at these shares of the section.
    const auto loadLandsAt = [&](const QString &name, double first, double second) {
        SCOPED_TRACE(name.toStdString());
        prompts.files = {name};
        const int before = projections;
        cmds.LoadBoreholeData();
        EXPECT_EQ(projections, before + 1);
        ASSERT_EQ(cmds.Boreholes.size(), 2u);
        EXPECT_NEAR(cmds.Boreholes[0].Position, x0 + first * L, 1e-6 * L);
        EXPECT_NEAR(cmds.Boreholes[1].Position, x0 + second * L, 1e-6 * L);
    };
    loadLandsAt(file, 0.25, 0.6);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();

    // The borehole editor saves the list with the plan points of the boreholes' positions.
    const QString back = dir.filePath("back.crt");
    const auto projectionOrEditor = prompts.onDialog;
    prompts.onDialog = [&](QDialog &d) {
        if (auto *editor = qobject_cast<geology::BoreholeEditor *>(&d)) {
            EXPECT_TRUE(editor->SaveCarotage(back));
            return int(QDialog::Rejected);
        }
        return projectionOrEditor(d);
    };
    cmds.Menu()->actions().at(1)->trigger(); // "Create/Edit borehole data"
    geology::arcar read;
    arofcomplexM stored;
    geology::BoreholeGeo capture;
    capture.projectOntoProfile = [&](const arofcomplexM &points, arofdoubleM &) {
        stored = points;
        return false;
    };
    geology::ReadCarotageFile(back, read, capture);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(near(stored[0], planAt(0.25, 0))) << stored[0].re << " " << stored[0].im;
    EXPECT_TRUE(near(stored[1], planAt(0.6, 0))) << stored[1].re << " " << stored[1].im;
    loadLandsAt(back, 0.25, 0.6);

    // MOD1D models written at two positions with the line's trace, their line positions then
    // lost: the _XYZ points put them back.
    const QString mod1d = dir.filePath("models.mod1d");
    QString text = QString::fromStdString(Mod1dText(section(), {x0 + 0.3 * L, x0 + 0.7 * L},
                                                    form.Document().KeptSections().LineTrace, "qelttem2d"));
    ASSERT_TRUE(text.contains(QStringLiteral("_XYZ")));
    text.replace(QRegularExpression(QStringLiteral("(_line_pos:)[^\\n]*")), QStringLiteral("\\1 0"));
    ASSERT_TRUE(WriteMod1dFile(mod1d, text.toStdString()));
    loadLandsAt(mod1d, 0.3, 0.7);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

// After "Data projection" of the stations' plan points, a borehole at the plan point of a station
// lands on that station, whatever the mesh adds beyond the first and last station; a file of one
// borehole is projected like any other; one too far from the line says why it keeps its position.
TEST_F(MainWindowBoreholes, BoreholesAtStationsLandOnTheStations)
{
    OpenExample();
    MainWindow &form = *this->form;
    BoreholeCommands &cmds = form.Boreholes();
    const auto &stations = form.Document().Line().Soundings;
    ASSERT_GE(stations.size(), 31u);
    ASSERT_LT(section().XNodes.front(), stations.front().Position) << "the mesh reaches beyond the stations";
    // Stations on the plan along the direction (0.8, 0.6), every third 4 m to the side.
    const complex start{512000, 6203000};
    const auto planOf = [&](std::size_t k, double side) {
        const double d = stations[k].Position - stations.front().Position;
        return complex{start.re + 0.8 * d - 0.6 * side, start.im + 0.6 * d + 0.8 * side};
    };
    const QString stationFile = dir.filePath("stations.xy");
    {
        QFile out(stationFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        for (std::size_t k = 0; k < stations.size(); ++k) {
            const complex p = planOf(k, k % 3 ? 0.0 : 4.0);
            out.write(QByteArray::number(p.re, 'f', 3) + ' ' + QByteArray::number(p.im, 'f', 3) + '\n');
        }
    }
    int projections = 0;
    prompts.onDialog = [&](QDialog &d) {
        auto *projection = qobject_cast<ProjectionDialog *>(&d);
        EXPECT_NE(projection, nullptr) << d.metaObject()->className();
        if (!projection)
            return int(QDialog::Rejected);
        ++projections;
        projection->ApplyButton->click(); // "Apply"
        return projection->result();
    };
    form.Fence().LoadDataProjection(stationFile);
    ASSERT_EQ(projections, 1);
    ASSERT_GE(form.Document().KeptSections().LineTrace.size(), 2u);

    // Two boreholes, 6 m and 2 m beside stations 10 and 30.
    const QString two = dir.filePath("two.crt");
    WriteColumnsAt(two, {planOf(10, 6), planOf(30, -2)});
    prompts.files = {two};
    cmds.LoadBoreholeData();
    EXPECT_EQ(projections, 2);
    ASSERT_EQ(cmds.Boreholes.size(), 2u);
    EXPECT_NEAR(cmds.Boreholes[0].Position, stations[10].Position, 1e-6);
    EXPECT_NEAR(cmds.Boreholes[1].Position, stations[30].Position, 1e-6);

    // One borehole, beside station 20.
    const QString one = dir.filePath("one.crt");
    WriteColumnsAt(one, {planOf(20, 3)});
    prompts.files = {one};
    cmds.LoadBoreholeData();
    EXPECT_EQ(projections, 3) << "a single borehole is projected too";
    ASSERT_EQ(cmds.Boreholes.size(), 1u);
    EXPECT_NEAR(cmds.Boreholes[0].Position, stations[20].Position, 1e-6);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();

    // Plan points that cannot be projected: no dialog, the borehole at its file's own position,
    // and a word why and where it stands.
    const struct {
        const char *what;
        complex plan;
        bool withoutTrace;
        const char *why;
    } refusals[] = {
        {"200 km away", {start.re + 200000, start.im}, false, "cannot be projected onto the line"},
        {"no plan trace", planOf(20, 3), true, "has no plan trace"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.what);
        if (r.withoutTrace)
            form.Document().Edit(Unannounced, [](LineContents &c) {
                c.KeptSections.LineTrace.clear();
                c.KeptSections.LineTraceStart = c.KeptSections.LineTraceEnd = NoValue;
            });
        messages.clear();
        WriteColumnsAt(one, {r.plan});
        prompts.files = {one};
        cmds.LoadBoreholeData();
        EXPECT_EQ(projections, 3);
        ASSERT_EQ(cmds.Boreholes.size(), 1u);
        EXPECT_EQ(cmds.Boreholes[0].Position, 0) << "the file's own position";
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].contains(QLatin1String(r.why))) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QStringLiteral("stay at the positions their file gives")))
            << messages[0].toStdString();
    }
}

// "Data projection" ties the line's positions to plan points for good: after the mesh is rebuilt
// with more extended cells, a borehole at a station's plan point still lands on that station,
// also after the project is saved and reopened, and line 1 of the 3D fence and the plan
// coordinates of the exported grid and MOD1D models stand where the stations say. An older
// project, whose trace spans the mesh it was saved with, reads as it did and then keeps its
// positions too.
TEST_F(MainWindowBoreholes, StationsKeepTheirPlanPointsWhenTheMeshIsRebuilt)
{
    OpenExample();
    MainWindow &form = *this->form;
    BoreholeCommands &cmds = form.Boreholes();
    const auto &stations = form.Document().Line().Soundings;
    ASSERT_GE(stations.size(), 4u);
    const std::size_t last = stations.size() - 1;
    // The plan point of a line position, a distance to its left: along (0.8, 0.6) from the first
    // station, a plan metre for a metre along the line.
    const complex start{512000, 6203000};
    const auto planAt = [&](double position, double side = 0.0) {
        const double d = position - stations.front().Position;
        return complex{start.re + 0.8 * d - 0.6 * side, start.im + 0.6 * d + 0.8 * side};
    };
    const auto distance = [](complex a, complex b) { return std::hypot(a.re - b.re, a.im - b.im); };
    const QString stationFile = dir.filePath("stations.xy");
    {
        QFile out(stationFile);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // The first and last on the line, which runs through them; some between 4 m beside it.
        for (std::size_t k = 0; k <= last; ++k) {
            const complex p = planAt(stations[k].Position, k % 3 == 1 && k < last ? 4.0 : 0.0);
            out.write(QByteArray::number(p.re, 'f', 3) + ' ' + QByteArray::number(p.im, 'f', 3) + '\n');
        }
    }
    int extraCells = 8;
    std::function<void(FenceViewer &)> lookAtFence;
    prompts.onDialog = [&](QDialog &d) {
        if (auto *projection = qobject_cast<ProjectionDialog *>(&d)) {
            projection->ApplyButton->click(); // "Apply"
            return projection->result();
        }
        if (auto *mesh = qobject_cast<MeshConstructorDialog *>(&d)) {
            mesh->ExtraCellsSpin()->setValue(extraCells);
            mesh->setResult(QDialog::Rejected);
            mesh->ApplyButton()->click();
            return mesh->result();
        }
        if (auto *fence = dynamic_cast<FenceViewer *>(&d)) {
            lookAtFence(*fence);
            return int(QDialog::Rejected);
        }
        ADD_FAILURE() << "unexpected dialog " << d.metaObject()->className();
        return int(QDialog::Rejected);
    };
    // Rebuilds the mesh with more extended cells on each side, as the mesh constructor's Apply does.
    const auto rebuildMesh = [&](int cells) {
        const double x0 = section().XNodes.front(), xn = section().XNodes.back();
        extraCells = cells;
        form.Files().OpenMeshConstructor();
        ASSERT_TRUE(section().HasModel());
        ASSERT_LT(section().XNodes.front(), x0);
        ASSERT_GT(section().XNodes.back(), xn);
    };
    // Boreholes beside the second and the last but one station land on them; the fence's line 1
    // and the exported plan coordinates stand at the plan points of their positions.
    const auto checkPlanPoints = [&](const char *when) {
        SCOPED_TRACE(when);
        const QString holes = dir.filePath("holes.crt");
        WriteColumnsAt(holes, {planAt(stations[1].Position, 6), planAt(stations[last - 1].Position, -3)});
        prompts.files = {holes};
        cmds.LoadBoreholeData();
        ASSERT_EQ(cmds.Boreholes.size(), 2u);
        EXPECT_NEAR(cmds.Boreholes[0].Position, stations[1].Position, 1e-6);
        EXPECT_NEAR(cmds.Boreholes[1].Position, stations[last - 1].Position, 1e-6);

        bool fenceShown = false;
        lookAtFence = [&](FenceViewer &v) {
            fenceShown = true;
            const FenceLine &line = v.Scene.Lines.at(1);
            const std::size_t nZ = section().ZNodes.size();
            ASSERT_EQ(line.Points.size(), section().XNodes.size() * nZ);
            double worst = 0;
            for (std::size_t c = 0; c < section().XNodes.size(); ++c) {
                const Point3d &p = line.Points[c * nZ];
                worst = std::max(worst, distance({p.X, p.Y}, planAt(section().XNodes[c])));
            }
            EXPECT_LT(worst, 1e-6) << "plan metres between a fence node and its place on the line";
        };
        form.Fence().ShowFenceViewer();
        EXPECT_TRUE(fenceShown);

        // The grid: x, z, log10 ρ, ρ, then the plan x and y of the node, to a tenth of a metre.
        const QString grid = dir.filePath("grid.dat");
        ASSERT_TRUE(form.Exports().ExportGridFile(grid));
        QFile gridFile(grid);
        ASSERT_TRUE(gridFile.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = gridFile.readAll().split('\n');
        int nodes = 0;
        double worst = 0;
        for (const QByteArray &row : rows.mid(1)) {
            const QList<QByteArray> f = row.split('\t');
            if (f.size() != 6)
                continue;
            ++nodes;
            worst = std::max(worst, distance({f[4].toDouble(), f[5].toDouble()}, planAt(f[0].toDouble())));
        }
        EXPECT_EQ(nodes, int(section().XNodes.size() * section().ZNodes.size()));
        EXPECT_LT(worst, 0.1) << "plan metres between a grid node and its place on the line";

        // The MOD1D models: each model's plan point at its line position.
        const QString mod1d = dir.filePath("models.mod1d");
        ASSERT_TRUE(form.Exchange().SaveMod1dModels(mod1d, 5));
        QFile modFile(mod1d);
        ASSERT_TRUE(modFile.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(modFile.readAll());
        QList<double> positions;
        QList<complex> plans;
        for (const QString &row : text.split(QLatin1Char('\n'))) {
            const QStringList f = row.simplified().split(QLatin1Char(' '));
            if (f.size() == 2 && f[0].endsWith(QLatin1String("_line_pos:")))
                positions.append(f[1].toDouble());
            if (f.size() == 4 && f[0].endsWith(QLatin1String("_XYZ:")))
                plans.append({f[1].toDouble(), f[2].toDouble()});
        }
        ASSERT_EQ(positions.size(), 5);
        ASSERT_EQ(plans.size(), 5);
        for (int k = 0; k < 5; ++k)
            EXPECT_LT(distance(plans[k], planAt(positions[k])), 1e-3) << "model " << k + 1;
    };

    form.Fence().LoadDataProjection(stationFile);
    ASSERT_GE(form.Document().KeptSections().LineTrace.size(), 2u);
    checkPlanPoints("on the mesh of the projection");
    rebuildMesh(8);
    checkPlanPoints("on a mesh of more extended cells");

    const QString project = dir.filePath("line.t2d");
    ASSERT_TRUE(form.Project().SaveProjectAs(project));
    ASSERT_EQ(form.Project().LoadProjectFile(project), 0);
    ASSERT_EQ(cmds.Boreholes.size(), 2u);
    EXPECT_NEAR(cmds.Boreholes[1].Position, stations[last - 1].Position, 1e-6) << "as saved";
    checkPlanPoints("reopened");
    rebuildMesh(10);
    checkPlanPoints("reopened, on a mesh of still more extended cells");

    // An older project: its trace spans the mesh saved with it, and a file of that version holds
    // no more than that (neither the trace's line positions nor the "Find at start" after them).
    ProjectData older;
    ASSERT_EQ(LoadProjectFile(project, older), 0);
    const arofdoubleM &nodes = older.Line.NodesX;
    older.Kept.LineTrace = {planAt(nodes.front()), planAt(nodes.back())};
    std::vector<double> values = ProjectValues(WriteProjectBytes(older));
    values[1] = 108;
    values.resize(values.size() - 3);
    const QString olderProject = dir.filePath("older.t2d");
    {
        QFile out(olderProject);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_GT(out.write(ProjectBytes(values)), 0);
    }
    ASSERT_EQ(form.Project().LoadProjectFile(olderProject), 0);
    checkPlanPoints("an older project");
    rebuildMesh(12);
    checkPlanPoints("an older project on a mesh of more extended cells");
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

// A log of one constant value is drawn on the section, straight down its column, like a log
// whose values vary beside it.
TEST_F(MainWindowBoreholes, ALogOfOneValueIsDrawn)
{
    OpenExample();
    MainWindow &form = *this->form;
    BoreholeCommands &cmds = form.Boreholes();
    geology::carotagedata flat, varied;
    flat.Position = 300;
    flat.Title = "flat";
    flat.Points = {{0, 50}, {40, 50}, {80, 50}};
    varied.Position = 500;
    varied.Title = "varied";
    varied.Points = {{0, 10}, {40, 30}, {80, 20}};
    const QString file = dir.filePath("logs.crt");
    geology::arcar logs{flat, varied};
    geology::WriteCarotageFile(file, logs);
    prompts.files = {file};
    cmds.LoadBoreholeData();
    ASSERT_EQ(cmds.Boreholes.size(), 2u);
    form.SectionView()->RenderToImage();
    // The section's curve of each log: the series labelled with the log's title.
    const auto curveOf = [&](const QString &title) -> const Series * {
        for (const auto &s : form.SectionView()->chart().series())
            if (s->count() == 3 && s->pointLabel(0) == title)
                return s.get();
        return nullptr;
    };
    const Series *line = curveOf("flat");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(curveOf("varied"), nullptr);
    // A straight line down the column, beside the log's position.
    const double width = std::fabs(cmds.Boreholes[0].ColumnRight - cmds.Boreholes[0].ColumnLeft);
    for (int i = 0; i < line->count(); ++i) {
        EXPECT_TRUE(std::isfinite(line->xValue(i)) && std::isfinite(line->yValue(i))) << i;
        EXPECT_EQ(line->xValue(i), line->xValue(0)) << i;
        EXPECT_LE(std::fabs(line->xValue(i) - 300), width) << i;
    }
    EXPECT_NE(cmds.Boreholes[0].ColumnLeft, cmds.Boreholes[0].ColumnRight);
}
