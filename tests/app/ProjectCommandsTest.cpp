// The project commands on a document, scripted prompts, a bare model section and recording
// panes: a save writes the document's styles and the section's model, the save dialog's other
// choices go to the exports, and an opened project gives its styles to the panes.
#include "app/ProjectCommands.h"
#include "common/FakePrompts.h"
#include "linefiles/DataFile.h"
#include "modelsection/ModelSectionView.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qelt;

namespace
{

// Records the order of the four pane calls in steps as short names, so a test can compare the
// whole order at once; ProjectSaved and ExportByFilter keep only their latest arguments, and
// StoreDrawings adds nothing to what a project keeps.
struct RecordingPanes : ProjectPanes {
    std::vector<QString> steps;
    QString saved, exported;
    int exportFilter = 0;
    void ReleaseLine() override { steps.push_back(QStringLiteral("release")); }
    void ClearLineViews() override { steps.push_back(QStringLiteral("clear")); }
    void ShowMeshSettings() override { steps.push_back(QStringLiteral("mesh")); }
    void ShowKeptDrawings(const QString &) override { steps.push_back(QStringLiteral("drawings")); }
    void StoreDrawings(ProjectKept &) const override {}
    void ProjectSaved(const QString &fileName) override { saved = fileName; }
    void ExportByFilter(const QString &name, int filter) override
    {
        exported = name;
        exportFilter = filter;
    }
};

struct NoHost : ModelSectionHost {
    void RefreshModelSection(bool) override {}
    void ShowSectionPane() override {}
};

// The commands are built last, from members declared above them, because members are built in
// declaration order and the context refers to the document, prompts, section and host.
struct ProjectCommandsOnDocument : ::testing::Test {
    QTemporaryDir dir;
    LineDocument doc;
    FakePrompts prompts;
    ModelSectionView section;
    NoHost host;
    RecordingPanes panes;
    ProjectCommands commands{LineCommandContext{doc, prompts, section, host, nullptr}, panes};

    // The styles set here are what the tests later look for in a saved or reopened project;
    // ColorMax is not read back alone, but the second test's whole-style comparisons cover it.
    void SetUp() override
    {
        doc.Edit(Unannounced, [](LineContents &contents) {
            ASSERT_TRUE(ReadDataFile(QELT_SOURCE_DIR "/examples/central-loop-line.t2d", contents.Line));
        });
        section.CreateModel({0, 100, 200, 300}, {0, 10, 30}, 100.0, {});
        // One cell of the section's first model is set to 12.5, so a save that wrote any other
        // model than the section's would fail the ModelValues check below.
        section.Values[0][1][1] = 12.5;
        doc.Edit(Unannounced, [&](LineContents &contents) {
            contents.Styles.AxisTexts[1] = "chart bottom";
            contents.Styles.CurveStyleText = "wide";
            contents.Styles.ColorMin = 3;
            contents.Styles.ColorMax = 3000;
        });
    }
};

} // namespace

TEST_F(ProjectCommandsOnDocument, SaveWritesTheDocumentAndOtherChoicesExport)
{
    // "Save file" with the grid filter: the export, no project.
    const QString grid = dir.filePath("line.dat");
    prompts.files = {grid};
    prompts.filters = {4};
    commands.SaveFileClick();
    EXPECT_EQ(panes.exported, grid);
    EXPECT_EQ(panes.exportFilter, 4);
    EXPECT_TRUE(panes.saved.isEmpty());
    // Exporting is not saving the project, so SetUp's edits still count as unsaved.
    EXPECT_TRUE(commands.HasUnsavedChanges());

    // The project filter: written under .t2d, named to the panes, nothing unsaved.
    prompts.files = {dir.filePath("line")};
    prompts.filters = {1};
    commands.SaveFileClick();
    const QString saved = dir.filePath("line.t2d");
    ASSERT_EQ(panes.saved, saved);
    EXPECT_EQ(doc.FileInHand(), saved);
    EXPECT_FALSE(commands.HasUnsavedChanges());
    ProjectData read;
    // LoadProjectFile returns 0 for a project it read.
    ASSERT_EQ(LoadProjectFile(saved, read), 0);
    EXPECT_EQ(read.AxisTexts[1], "chart bottom");
    EXPECT_EQ(read.CurveStyleText, "wide");
    EXPECT_EQ(read.ColorMin, 3);
    EXPECT_EQ(read.Line.ModelValues, section.Values[0]) << "the model as the section shows it";

    // A style edited in a pane is unsaved work.
    ViewStyles edited = doc.Styles();
    edited.AxisTexts[2] = "section left";
    // StylesEdited takes the whole edited style set, so the copy keeps every other style as saved.
    doc.StylesEdited(edited);
    EXPECT_TRUE(commands.HasUnsavedChanges());
}

TEST_F(ProjectCommandsOnDocument, OpenedProjectGivesItsStylesToThePanes)
{
    prompts.files = {dir.filePath("line.t2d")};
    // Saving first gives the file the SetUp styles; they are then cleared, so only the load can
    // bring them back.
    commands.SaveFileClick();
    const ViewStyles written = doc.Styles();
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.Styles = {}; });
    std::vector<ViewStyles> announced;
    // Only an announcement that carries the StylesChanged bit, and is not EverythingChanged, is
    // recorded, so the load must announce the styles themselves.
    doc.Subscribe([&](std::uint32_t c) {
        if (c != EverythingChanged && (c & StylesChanged))
            announced.push_back(doc.Styles());
    });
    ASSERT_EQ(commands.LoadProjectFile(dir.filePath("line.t2d")), 0);
    ASSERT_FALSE(announced.empty());
    EXPECT_TRUE(announced.back() == written);
    EXPECT_TRUE(doc.Styles() == written);
    // An opened project releases the line, clears its views, shows the mesh settings and then the
    // kept drawings, in this order.
    EXPECT_EQ(panes.steps, (std::vector<QString>{QStringLiteral("release"), QStringLiteral("clear"),
                                                 QStringLiteral("mesh"), QStringLiteral("drawings")}));
    // Loading a project the program wrote itself gives no note.
    EXPECT_TRUE(prompts.said.empty());
}
