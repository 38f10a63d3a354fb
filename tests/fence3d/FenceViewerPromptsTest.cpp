// The 3D sections viewer's questions, answered from a script: the multisection project saved
// and opened under the names asked, added and removed lines, its editors and refusals.
#include "common/FakePrompts.h"
#include "common/TestFiles.h"
#include "fence3d/FenceExports.h"
#include "fence3d/FenceGeometry.h"
#include "fence3d/FenceViewer.h"
#include "fence3d/ProjectionDialog.h"
#include "fence3d/UtmZoneDialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

FenceLine uniformLine(const arofcomplexM &plan, double value)
{
    FenceModelKeys k;
    k.Names = {"rho"};
    k.XGrid = {0, 250, 500, 750, 1000};
    k.ZGrid = {0, 100, 250, 500};
    k.TopoGrid.assign(k.XGrid.size(), 0.0);
    k.Values.assign(1, ararofdoubleM(4, arofdoubleM(3, value)));
    k.GeoCoord = plan;
    FenceLine l;
    EXPECT_TRUE(LineFromModelKeys(k, "/m.mod2d", false, l));
    return l;
}

struct FenceViewerAsks : ::testing::Test {
    QTemporaryDir dir;
    FakePrompts ask;
    std::unique_ptr<FenceViewer> viewer = newViewer();

    // A viewer holding the current line along x, loading files that start with "model".
    std::unique_ptr<FenceViewer> newViewer()
    {
        auto v = std::make_unique<FenceViewer>(&ask);
        v->Loader = [](const QString &f, FenceLine &line, std::string *why) {
            QFile file(f);
            if (!file.open(QIODevice::ReadOnly) || !file.readAll().startsWith("model")) {
                *why = "no model here";
                return false;
            }
            line = uniformLine({{500, -500}, {500, 500}}, 50);
            return true;
        };
        v->Scene.Lines.push_back(uniformLine({{0, 0}, {1000, 0}}, 30));
        PrepareLineData(v->Scene, 1);
        BuildLineGeometry(v->Scene, 1);
        v->LinesChanged();
        return v;
    }
    QString file(const char *name, const QByteArray &text)
    {
        return WriteTestFile(dir.filePath(QString::fromLatin1(name)), text);
    }
};

} // namespace

TEST_F(FenceViewerAsks, ProjectSavedAndOpenedUnderTheNamesAsked)
{
    const QString a = file("a.mod2d", "model a"), b = file("b.mod2d", "model b");
    ask.files = {a, b};
    viewer->AddRow();
    viewer->AddRow();
    ASSERT_EQ(viewer->Scene.Lines.size(), 4u);
    EXPECT_EQ(ask.asked[0].caption, QStringLiteral("Add model"));
    EXPECT_EQ(ask.asked[0].items, QStringList{QStringLiteral("MOD2D models (*.mod2d)")});
    viewer->FenceView->Renderer.Camera.Rotation = 40;

    const QString project = dir.filePath(QStringLiteral("fence.prj"));
    ask.files = {project};
    ask.filters = {1};
    viewer->SaveProjectClick();
    EXPECT_EQ(ask.asked.back().kind, FakePrompts::Kind::SaveFile);
    EXPECT_EQ(ask.asked.back().caption, QStringLiteral("Save"));
    EXPECT_EQ(ask.asked.back().items, FenceSaveFilter().split(QStringLiteral(";;")));
    ASSERT_TRUE(QFile::exists(project));

    auto reader = newViewer();
    ask.files = {project};
    reader->OpenProjectClick();
    EXPECT_EQ(ask.asked.back().caption, QStringLiteral("Open 3D multisection project"));
    EXPECT_EQ(ask.asked.back().items, QStringList{QStringLiteral("3D projects (*.prj)")});
    ASSERT_EQ(reader->Scene.Lines.size(), 4u);
    EXPECT_EQ(reader->Scene.Lines[2].FileName, a);
    EXPECT_EQ(reader->Scene.Lines[3].FileName, b);
    EXPECT_EQ(reader->FenceView->Renderer.Camera.Rotation, 40);
    EXPECT_TRUE(ask.said.empty());

    // A missing model is told in an information box; an unreadable project in a warning.
    QFile::remove(b);
    ask.files = {project};
    reader->OpenProjectClick();
    EXPECT_EQ(reader->Scene.Lines.size(), 3u);
    ASSERT_EQ(ask.said.size(), 1u);
    EXPECT_EQ(ask.said[0], QStringLiteral("File not found b.mod2d"));
    EXPECT_EQ(ask.asked.back().caption, QStringLiteral("3D sections viewer"));
    ask.files = {file("short.prj", "\r\n")};
    reader->OpenProjectClick();
    ASSERT_EQ(ask.said.size(), 2u);
    EXPECT_EQ(ask.said[1], QStringLiteral("The project cannot be read: the project file is too short"));
    EXPECT_EQ(reader->Scene.Lines.size(), 3u);

    // Cancelled dialogs change nothing and say nothing.
    reader->OpenProjectClick();
    reader->SaveProjectClick();
    reader->AddRow();
    EXPECT_EQ(reader->Scene.Lines.size(), 3u);
    EXPECT_EQ(ask.said.size(), 2u);
}

TEST_F(FenceViewerAsks, RefusalsAndFailedSavesAreTold)
{
    // A file that is no model.
    const QString junk = file("junk.mod2d", "junk");
    ask.files = {junk};
    viewer->AddRow();
    EXPECT_EQ(viewer->Scene.Lines.size(), 2u);
    ASSERT_EQ(ask.said.size(), 1u);
    EXPECT_EQ(ask.said[0],
              QStringLiteral("Not a resistivity model: ") + junk + QStringLiteral("\nno model here"));

    // Only added lines can be removed.
    viewer->LinesTable->setCurrentCell(0, 1);
    viewer->RemoveRowClick();
    EXPECT_EQ(viewer->Scene.Lines.size(), 2u);
    ASSERT_EQ(ask.said.size(), 2u);
    EXPECT_EQ(ask.said[1], QStringLiteral("Only an added line can be removed."));
    ask.files = {file("a.mod2d", "model")};
    viewer->AddRow();
    viewer->LinesTable->setCurrentCell(1, 1);
    viewer->RemoveRowClick();
    EXPECT_EQ(viewer->Scene.Lines.size(), 2u);
    EXPECT_EQ(ask.said.size(), 2u);

    // A project into a folder that does not exist.
    ask.files = {dir.filePath(QStringLiteral("none/fence.prj"))};
    ask.filters = {1};
    viewer->SaveProjectClick();
    ASSERT_EQ(ask.said.size(), 3u);
    EXPECT_TRUE(ask.said[2].startsWith(QStringLiteral("The file cannot be written: ")))
        << ask.said[2].toStdString();

    // A KML map without a slice map writes nothing: the user is told so, not left believing it saved.
    ask.files = {dir.filePath(QStringLiteral("map.kml"))};
    ask.filters = {4};
    viewer->SaveProjectClick();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("map.kml"))));
    ASSERT_EQ(ask.said.size(), 4u);
    EXPECT_EQ(ask.said[3], QStringLiteral("No slice map: use \"Copy slice to map\" first."));
}

TEST_F(FenceViewerAsks, EditorsRunThroughThePromptsAndApplyOnlyWhenAccepted)
{
    // The z axis dialog: minimum, maximum and the logarithmic box.
    const double minZ = viewer->Scene.MinZ, maxZ = viewer->Scene.MaxZ;
    struct Case {
        int result;
        bool applied;
    };
    for (const Case c : {Case{QDialog::Rejected, false}, Case{QDialog::Accepted, true}}) {
        ask.onDialog = [&](QDialog &d) {
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Z-Axis"));
            const auto spins = d.findChildren<QDoubleSpinBox *>();
            EXPECT_EQ(spins.size(), 2);
            spins.value(0)->setValue(-600);
            spins.value(1)->setValue(10);
            return c.result;
        };
        viewer->ShowAxisDialog(2);
        EXPECT_EQ(viewer->Scene.MinZ, c.applied ? -600 : minZ);
        EXPECT_EQ(viewer->Scene.MaxZ, c.applied ? 10 : maxZ);
    }
    // 3D options.
    ask.onDialog = [](QDialog &d) {
        const auto spins = d.findChildren<QSpinBox *>();
        EXPECT_EQ(spins.size(), 4);
        spins.value(1)->setValue(123); // rotation
        return int(QDialog::Accepted);
    };
    viewer->Show3DOptions();
    EXPECT_EQ(viewer->FenceView->Renderer.Camera.Rotation, 123);

    // The opacity and palette editors, the Surfer slice dialog: shown through the prompts.
    ask.onDialog = [](QDialog &) { return int(QDialog::Rejected); };
    const std::size_t before = ask.asked.size();
    viewer->ShowOpacityEditor();
    viewer->ShowPaletteDialog();
    viewer->ExportToSurferClick();
    ASSERT_EQ(ask.asked.size(), before + 3);
    EXPECT_EQ(ask.asked[before].text, QStringLiteral("qelt::OpacityEditor"));
    EXPECT_EQ(ask.asked[before + 1].text, QStringLiteral("qelt::PaletteEditorDialog"));
    EXPECT_EQ(ask.asked[before + 2].caption, QStringLiteral("Depths from surface"));
    EXPECT_TRUE(ask.said.empty());
    // Accepted with a single line: the export is refused in an information box.
    ask.onDialog = [](QDialog &) { return int(QDialog::Accepted); };
    viewer->ExportToSurferClick();
    ASSERT_EQ(ask.said.size(), 1u);
    EXPECT_EQ(ask.said[0],
              QStringLiteral("The Surfer export needs two or more lines besides the slice plane."));
}

TEST(GeoDialogsAsk, ZoneAndProjectionAnsweredThroughThePrompts)
{
    FakePrompts ask;
    // The zone is kept however the dialog closes; the km box is read.
    int zone = 30;
    bool km = false;
    ask.onDialog = [](QDialog &d) {
        auto &z = dynamic_cast<UtmZoneDialog &>(d);
        z.ZoneSpin->setValue(-18);
        z.KilometreCheck->setChecked(true);
        return int(QDialog::Rejected);
    };
    AskUtmZone(ask, nullptr, false, zone, &km);
    EXPECT_EQ(zone, -18);
    EXPECT_TRUE(km);
    EXPECT_EQ(ask.asked.back().caption, QStringLiteral("UTM zone"));

    // No map key: told under the owner's title, nothing fetched.
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Data projection"));
    EXPECT_FALSE(AerialMapKeyIsSet(ask, &owner, AerialMapSettings{}));
    EXPECT_EQ(ask.asked.back().kind, FakePrompts::Kind::Notice);
    EXPECT_EQ(ask.asked.back().caption, QStringLiteral("Data projection"));
    EXPECT_TRUE(ask.said.back().startsWith(QStringLiteral("No map service key is set.")));

    // The projection: only "Apply" (accepted) moves the points; a zone set in the dialog stays.
    const arofcomplexM trace = {{0, 0}, {1000, 0}};
    for (const int result : {int(QDialog::Rejected), int(QDialog::Accepted)}) {
        ar3a points = {{100, 40, 0, 0, 0, 7, 0, 0}, {600, -30, 0, 0, 0, 7, 0, 0}};
        zone = 31;
        ask.onDialog = [result](QDialog &d) {
            dynamic_cast<ProjectionDialog &>(d).Zone = 33;
            return result;
        };
        EXPECT_EQ(ProjectPointsWithDialog(ask, nullptr, trace, points, zone), result == QDialog::Accepted);
        EXPECT_EQ(zone, 33);
        EXPECT_EQ(points[1][5], result == QDialog::Accepted ? 600.0 : 7.0);
    }
}
