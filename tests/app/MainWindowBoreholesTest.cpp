// The main window's boreholes: loading, shifting, sizing and removing, drawn on the section.
#include "app/BoreholeCommands.h"
#include "app/FenceCommands.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "fence3d/ProjectionDialog.h"
#include "geology/BoreholeEditor.h"
#include "linefiles/Mod1dFile.h"
#include "modelsection/ModelSectionView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>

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

    // One borehole 200 km away: no projection, and a word why.
    WriteColumnsAt(one, {{start.re + 200000, start.im}});
    prompts.files = {one};
    cmds.LoadBoreholeData();
    EXPECT_EQ(projections, 3);
    ASSERT_EQ(cmds.Boreholes.size(), 1u);
    EXPECT_EQ(cmds.Boreholes[0].Position, 0) << "the file's own position";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "These points cannot be projected onto the line.");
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
