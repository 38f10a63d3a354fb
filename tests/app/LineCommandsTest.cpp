// The window's command groups on a document, scripted prompts and a bare model section: the
// questions they ask, their refusals while an inversion runs, and the changes they announce.
#include "app/BackgroundCommands.h"
#include "app/BufferCommands.h"
#include "app/ModelExchangeCommands.h"
#include "app/RectangleDialog.h"
#include "common/FakePrompts.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/ModelBuffers.h"
#include "linefiles/TextFile.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace qelt;

namespace
{

// Counts the rebuilds of the section it is asked for.
struct CountingHost : ModelSectionHost {
    int refreshes = 0;
    void RefreshModelSection(bool) override { ++refreshes; }
    void ShowSectionPane() override {}
};

struct LineCommands : ::testing::Test {
    QTemporaryDir dir;
    LineDocument doc;
    FakePrompts prompts;
    ModelSectionView section;
    CountingHost host;
    std::vector<std::uint32_t> heard;
    ModelExchangeCommands commands{LineCommandContext{doc, prompts, section, host, nullptr}};

    void SetUp() override
    {
        section.CreateModel({0, 100, 200, 300, 400}, {0, 10, 30, 60}, 100.0, {});
        doc.Subscribe([this](std::uint32_t c) { heard.push_back(c); });
    }
    void Fill(double v)
    {
        for (auto &column : section.Values[0])
            std::fill(column.begin(), column.end(), v);
    }
};

} // namespace

TEST_F(LineCommands, SaveAsksWhereAndHowManyThenLoadAsksTheShift)
{
    Fill(40.0);
    const QString saved = dir.filePath("models.mod1d");
    // "Save MOD1D/2D file": the MOD1D filter, not at the soundings, three models.
    prompts.files = {saved};
    prompts.filters = {1};
    prompts.buttons = {QStringLiteral("No")};
    prompts.texts = {QStringLiteral("3")};
    commands.SaveMod1dFromDialog();
    EXPECT_EQ(prompts.Questions(),
              QStringList{QStringLiteral("Would you like to save 1D models in sounding positions?")});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("sounding_number: 3\n"));
    file.close();

    // "Load 1D model ": a shift that is no number is refused; "0" loads and announces it.
    Fill(7.0);
    prompts.files = {saved, saved};
    prompts.texts = {QStringLiteral("east"), QStringLiteral("0")};
    commands.Load1dModelFromDialog();
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_EQ(prompts.said[0], "The models shift is not a number.");
    EXPECT_EQ(section.Values[0][1][1], 7.0);
    EXPECT_TRUE(heard.empty());
    commands.Load1dModelFromDialog();
    EXPECT_NEAR(section.Values[0][1][1], 40.0, 1e-9);
    EXPECT_EQ(heard, std::vector<std::uint32_t>{ModelChanged});
    EXPECT_EQ(prompts.said.size(), 1u);
}

// A failed MOD2D save and a MOD2D with a value that is no number each say in one line which file,
// where in it and why; the section stays as it was.
TEST_F(LineCommands, FailedSavesAndRefusedModelsSayTheFilePlaceAndReason)
{
    Fill(40.0);
    const QString nowhere = dir.filePath("gone/model.mod2d");
    prompts.files = {nowhere};
    prompts.filters = {2};
    commands.SaveMod1dFromDialog();
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_EQ(prompts.said[0],
              "The file " + QDir::toNativeSeparators(nowhere) + " was not saved: no such file or directory.");

    // The model written whole, then one of its values made "nan" on line n.
    std::vector<std::string> lines = TextFile::SplitLines(Mod2dText(section, 0.0));
    const auto values = std::find_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.find("paramvalues") != std::string::npos;
    });
    ASSERT_NE(values, lines.end());
    const std::size_t n = std::size_t(values - lines.begin()) + 3; // the second column, 1-based
    lines[n - 1].replace(0, lines[n - 1].find(' '), "nan");
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    const QString damaged = dir.filePath("nan.mod2d");
    ASSERT_TRUE(TextFile::Write(damaged, text));
    Fill(7.0);
    prompts.said.clear();
    EXPECT_FALSE(commands.OpenMod2dModel(damaged));
    ASSERT_EQ(prompts.said.size(), 1u);
    const QString &said = prompts.said[0];
    EXPECT_FALSE(said.contains('\n')) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(damaged))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("line %1: the value 'nan' is not a number").arg(n)))
        << said.toStdString();
    EXPECT_EQ(section.Values[0][1][1], 7.0);
}

// A MOD1D file without a usable model, 1D models without a section to take them and a buffer
// whose cells do not fit its mesh change nothing and say why.
TEST_F(LineCommands, ModelsThatCannotBeUsedSayWhy)
{
    Fill(7.0);
    const QString none = dir.filePath("none.mod1d");
    ASSERT_TRUE(TextFile::Write(none, Mod1dText(section, {}, {}, "qelttem2d")));
    EXPECT_FALSE(commands.LoadMod1dModels(none, 0));
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_EQ(prompts.said[0], "The file " + QDir::toNativeSeparators(none) +
                                   " could not be used: it holds no usable 1D model.");

    const QString two = dir.filePath("two.mod1d");
    ASSERT_TRUE(commands.SaveMod1dModels(two, 2));
    ModelSectionView bare;
    ModelExchangeCommands noSection{LineCommandContext{doc, prompts, bare, host, nullptr}};
    EXPECT_FALSE(noSection.LoadMod1dModels(two, 0));
    ASSERT_EQ(prompts.said.size(), 2u);
    EXPECT_EQ(prompts.said[1], "The file " + QDir::toNativeSeparators(two) +
                                   " could not be used: there is no model section to take its 1D models.");

    BufferCommands buffers(LineCommandContext{doc, prompts, section, host, nullptr});
    doc.Edit(Unannounced, [&](LineContents &c) {
        buffrec &slot = c.Buffers.at(2);
        slot.Name = "cut";
        slot.NodesX = {0, 100, 200};
        slot.NodesZ = {0, 10};
        slot.Values = {{5.0}}; // one column for two
    });
    heard.clear();
    prompts.buttons = {QStringLiteral("From buffer")};
    buffers.ModelBufferClick(2);
    ASSERT_EQ(prompts.said.size(), 3u);
    EXPECT_EQ(prompts.said[2], "The model buffer \"cut\" was not restored: its cells do not fit its mesh.");
    EXPECT_EQ(section.Values[0][1][1], 7.0);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(host.refreshes, 0);
}

TEST_F(LineCommands, NothingReplacesTheModelWhileAnInversionRuns)
{
    Fill(40.0);
    ASSERT_TRUE(commands.SaveMod1dModels(dir.filePath("m.mod1d"), 2));
    ASSERT_TRUE(commands.ExportGeosoft(dir.filePath("m.dat"), QStringLiteral("L1")));
    Fill(7.0);
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.InversionRunning = true; });
    EXPECT_FALSE(commands.LoadMod1dModels(dir.filePath("m.mod1d"), 0));
    EXPECT_FALSE(commands.OpenMod2dModel(dir.filePath("m.mod2d")));
    EXPECT_FALSE(commands.LoadModelTable(dir.filePath("m.mdl")));
    EXPECT_EQ(prompts.said.size(), 3u);
    EXPECT_EQ(prompts.said.back(), "Not available while the inversion runs: stop it first.");
    EXPECT_EQ(section.Values[0][1][1], 7.0);
    EXPECT_TRUE(heard.empty());
    // Saving and exporting read the model only: they go on.
    EXPECT_TRUE(commands.SaveMod1dModels(dir.filePath("m2.mod1d"), 2));
}

TEST_F(LineCommands, BuffersStoreAfterTheNameAndRestoreThroughTheHost)
{
    BufferCommands buffers(LineCommandContext{doc, prompts, section, host, nullptr});
    Fill(40.0);
    // An empty slot stores at once after its name; a cancelled name keeps the old one.
    prompts.texts = {QStringLiteral("layered")};
    buffers.ModelBufferClick(1);
    buffers.ModelBufferClick(2);
    EXPECT_EQ(doc.Buffers()[1].Name, "layered");
    EXPECT_EQ(doc.Buffers()[2].Name, "Model 3");
    ASSERT_TRUE(doc.Buffers()[1].Filled());
    EXPECT_EQ(doc.Buffers()[1].Values[1][1], 40.0);
    EXPECT_TRUE(prompts.Questions().isEmpty());
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{BuffersChanged, BuffersChanged}));

    // A filled slot asks; "From buffer" gives the line the stored mesh and model, and the host
    // builds the section from them. Closing the question does nothing.
    heard.clear();
    prompts.buttons = {QStringLiteral("From buffer")};
    buffers.ModelBufferClick(1);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(doc.Line().NodesX, section.XNodes);
    EXPECT_EQ(doc.Line().ModelValues, doc.Buffers()[1].Values);
    EXPECT_EQ(heard, std::vector<std::uint32_t>{MeshChanged | ModelChanged});
    buffers.ModelBufferClick(1);
    EXPECT_EQ(prompts.Questions().size(), 2);
    EXPECT_EQ(host.refreshes, 1);

    // Nothing comes back while an inversion runs.
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.InversionRunning = true; });
    buffers.RestoreModelFromBuffer(1);
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_EQ(prompts.said.back(), "Not available while the inversion runs: stop it first.");
}

TEST_F(LineCommands, BackgroundPlacedFromTheRectangleDialogAndRemoved)
{
    BackgroundCommands background(LineCommandContext{doc, prompts, section, host, nullptr});
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString png = dir.filePath("scan.png");
    ASSERT_TRUE(picture.save(png));
    prompts.onDialog = [](QDialog &d) {
        auto &r = dynamic_cast<RectangleDialog &>(d);
        r.LeftEdit->setText(QStringLiteral("50"));
        r.TopEdit->setText(QStringLiteral("0"));
        r.RightEdit->setText(QStringLiteral("350"));
        r.BottomEdit->setText(QStringLiteral("40"));
        return int(QDialog::Accepted);
    };
    ASSERT_TRUE(background.LoadBackgroundFile(png));
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_TRUE(doc.BackgroundShown());
    const BackgroundPlacement p = background.CurrentBackgroundPlacement();
    EXPECT_TRUE(p.Shown);
    EXPECT_EQ(QString::fromStdString(p.FileName), QFileInfo(png).absoluteFilePath());
    EXPECT_EQ(p.Corners[0], 50.0);
    EXPECT_EQ(p.Corners[2], 350.0);
    EXPECT_EQ(heard, std::vector<std::uint32_t>{BackgroundChanged});

    // With the relief inserted, a stored placement waits while an inversion runs.
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.InversionRunning = true; });
    EXPECT_FALSE(background.LoadBackgroundImage(png, true, 0, 0, 400, 40));
    EXPECT_EQ(prompts.said.back(), "Not available while the inversion runs: stop it first.");
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.InversionRunning = false; });

    background.RemoveBackground();
    EXPECT_FALSE(doc.BackgroundShown());
    EXPECT_FALSE(background.CurrentBackgroundPlacement().Shown);
    EXPECT_EQ(heard.back(), std::uint32_t(BackgroundChanged));
}
