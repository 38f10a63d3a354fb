// The exports, imports, print page, fence and network commands on a document, scripted prompts,
// a bare model section and a bare data chart: what they write, ask and refuse without a window.
#include "app/ExportCommands.h"
#include "app/FenceCommands.h"
#include "app/ImportCommands.h"
#include "app/NetCommands.h"
#include "app/PrintCommands.h"
#include "app/ProjectInfoDialog.h"
#include "app/RecentFiles.h"
#include "app/SurveyPlot.h"
#include "app/TitleBlock.h"
#include "chart/ChartView.h"
#include "chart/Series.h"
#include "common/FakePrompts.h"
#include "common/FullDisk.h"
#include "common/TestFiles.h"
#include "contour/PseudoSection2d.h"
#include "contour/SectionBufferViewer.h"
#include "fence3d/FenceViewer.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

struct NoHost : ModelSectionHost {
    void RefreshModelSection(bool) override {}
    void ShowSectionPane() override {}
};

struct PaneCommands : ::testing::Test {
    QTemporaryDir dir;
    LineDocument doc;
    FakePrompts prompts;
    ModelSectionView section;
    PseudoSection2d chart;
    NoHost host;
    QWidget dialogParent; // the dialogs the commands make go with it
    LineCommandContext context{doc, prompts, section, host, &dialogParent};

    void SetUp() override
    {
        section.CreateModel({0, 100, 200, 300}, {0, 10, 30}, 100.0, {});
        doc.Edit(Unannounced, [&](LineContents &contents) { contents.Line.Soundings.resize(2); });
    }
    // Closes a dialog left open after two seconds; no later than the end of the test.
    void CloseModalLater()
    {
        QTimer::singleShot(2000, &section, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
    }
    void Write(const QString &name, const QByteArray &text) { WriteTestFile(dir.filePath(name), text); }
};

} // namespace

TEST_F(PaneCommands, SaveDialogChoicesGoToTheProjectOrTheFiles)
{
    QStringList projects;
    ExportCommands exports(context, chart, [&](const QString &name) {
        projects << name;
        return true;
    });
    exports.SaveByFilter(dir.filePath("line"), 1);
    EXPECT_EQ(projects, QStringList{dir.filePath("line")});
    exports.SaveByFilter(dir.filePath("grid"), 4);
    EXPECT_TRUE(QFile::exists(dir.filePath("grid.dat")));
    EXPECT_EQ(projects.size(), 1);

    // Without soundings the dialog's choices do nothing.
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.Line.Soundings.clear(); });
    exports.SaveByFilter(dir.filePath("again"), 1);
    exports.SaveByFilter(dir.filePath("again"), 4);
    EXPECT_EQ(projects.size(), 1);
    EXPECT_FALSE(QFile::exists(dir.filePath("again.dat")));

    // Nothing to export without a model.
    ModelSectionView empty;
    ExportCommands none(LineCommandContext{doc, prompts, empty, host, &dialogParent}, chart, {});
    none.ShowSegyExport();
    EXPECT_FALSE(none.ExportSectionFile(dir.filePath("m.sec")));
    EXPECT_EQ(prompts.said, (std::vector<QString>(2, QStringLiteral("There is no model to export."))));
}

// The Save dialog's "Worksheet" and "Model" pictures, as BMP and PNG: each file is written once,
// in its final form. A PNG whose picture would fit on the disk as BMP but not twice is written
// (a BMP first, converted afterwards, used to leave BMP bytes in the .png); on a full disk the
// old file stays whole and the message says why.
TEST_F(PaneCommands, PictureExportsWriteTheirFileOnceAndKeepTheOldOneOnAFullDisk)
{
    ExportCommands exports(context, chart, {});
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const auto isFormat = [](const QByteArray &b, bool png) {
        // A 16-bit PNG (bit depth at byte 24), or a BMP.
        return png ? b.startsWith("\x89PNG") && b.size() > 24 && b[24] == 16 : b.startsWith("BM");
    };
    struct Case {
        const char *name;
        bool modelOnly, png;
    };
    for (const Case c : {Case{"sheet.png", false, true}, Case{"sheet.bmp", false, false},
                         Case{"model.png", true, true}, Case{"model.bmp", true, false}}) {
        SCOPED_TRACE(c.name);
        FullDisk disk(8192);
        QELT_SKIP_WITHOUT_MOUNT(disk);
        const QString target = disk.FilePath(c.name);
        section.resize(200, 150);
        chart.resize(200, 100);
        ASSERT_TRUE(exports.ExportChartPicture(target, c.modelOnly));
        ASSERT_TRUE(isFormat(bytesOf(target), c.png));

        // A larger picture; the disk takes its BMP once, with a page to spare.
        section.resize(900, 500);
        chart.resize(900, 300);
        const QString bmp = dir.filePath(QStringLiteral("measure.bmp"));
        ASSERT_TRUE(exports.ExportChartPicture(bmp, c.modelOnly));
        ASSERT_TRUE(disk.FillLeaving(QFileInfo(bmp).size() + 4096));
        prompts.said.clear();
        EXPECT_TRUE(exports.ExportChartPicture(target, c.modelOnly))
            << (prompts.said.empty() ? "" : prompts.said.back().toStdString());
        const QByteArray old = bytesOf(target);
        EXPECT_TRUE(isFormat(old, c.png));
        EXPECT_EQ(QImage::fromData(old).size(), QImage(bmp).size());

        // Full: the next picture is refused, the last one stays, nothing is left beside it.
        disk.Empty();
        ASSERT_TRUE(disk.Fill());
        section.resize(700, 400);
        prompts.said.clear();
        EXPECT_FALSE(exports.ExportChartPicture(target, c.modelOnly));
        ASSERT_EQ(prompts.said.size(), 1u);
        EXPECT_TRUE(
            prompts.said[0].startsWith("The file " + QDir::toNativeSeparators(target) + " was not saved: "))
            << prompts.said[0].toStdString();
        EXPECT_TRUE(prompts.said[0].contains("space", Qt::CaseInsensitive)) << prompts.said[0].toStdString();
        EXPECT_EQ(bytesOf(target), old);
        EXPECT_EQ(disk.Names(), (QStringList{QStringLiteral("filler"), QString::fromLatin1(c.name)}));
    }
}

// The Save dialog's "Section file": the grey question comes first and the picture is written
// once, with its section file as a pair. When the section file cannot be written (a link onto a
// full disk) the old picture stays too, and the message says why.
TEST_F(PaneCommands, SectionFileExportWritesThePairOnce)
{
    FullDisk disk(1024);
    QELT_SKIP_WITHOUT_MOUNT(disk);
    ExportCommands exports(context, chart, {});
    const auto bytesOf = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QString sec = dir.filePath("cells.sec"), bmp = dir.filePath("cells.bmp");
    ASSERT_TRUE(QFile::link(disk.FilePath("cells.sec"), sec));
    section.resize(300, 200);
    section.ResizeImage();
    prompts.buttons = {QStringLiteral("Yes")};
    ASSERT_TRUE(exports.ExportSectionFile(sec))
        << (prompts.said.empty() ? "" : prompts.said.back().toStdString());
    EXPECT_EQ(prompts.Questions(), QStringList{QStringLiteral("Would you like create grayscale image?")});
    const QImage grey(bmp);
    ASSERT_FALSE(grey.isNull());
    const QRgb c = grey.pixel(grey.width() / 2, grey.height() / 2);
    EXPECT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c));
    const QByteArray oldSec = bytesOf(sec), oldBmp = bytesOf(bmp);
    EXPECT_TRUE(oldSec.startsWith(QFile::encodeName(QFileInfo(bmp).absoluteFilePath()) + "\n"));

    ASSERT_TRUE(disk.Fill());
    prompts.buttons = {QStringLiteral("No")};
    EXPECT_FALSE(exports.ExportSectionFile(sec));
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_TRUE(prompts.said[0].contains("space", Qt::CaseInsensitive)) << prompts.said[0].toStdString();
    EXPECT_EQ(bytesOf(bmp), oldBmp);
    EXPECT_EQ(bytesOf(sec), oldSec);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              (QStringList{"cells.bmp", "cells.sec"}));
}

TEST_F(PaneCommands, ImportedPointsFollowTheChartsViewAndKeepTheirStyle)
{
    bool curves = false;
    ImportCommands imports(context, chart, dir.filePath("settings.in"), [&] { return curves; });
    Write("p.dat", "0 1\n50 2\n100 3\n");
    imports.ImportModelData(dir.filePath("p.dat"));
    ASSERT_NE(imports.ImportPoints, nullptr);
    EXPECT_EQ(imports.ImportPoints->count(), 3);
    EXPECT_FALSE(imports.ImportPoints->active) << "the pseudo-section is shown";
    imports.ImportPoints->SeriesColor = 0x123456;

    curves = true;
    imports.RemoveImportedData();
    EXPECT_EQ(imports.ImportPoints, nullptr);
    for (const auto &s : chart.chart().series())
        EXPECT_NE(s->title, QStringLiteral("Import"));
    imports.ImportModelData(dir.filePath("p.dat"));
    ASSERT_NE(imports.ImportPoints, nullptr);
    EXPECT_TRUE(imports.ImportPoints->active);
    EXPECT_EQ(imports.ImportPoints->SeriesColor, 0x123456) << "the style comes back from the settings";

    // A MOD2D file that is no model opens no window and says why.
    Write("bad.mod2d", "not a model\n");
    EXPECT_EQ(imports.ImportMod2dModel(dir.filePath("bad.mod2d")), 0);
    ASSERT_EQ(prompts.said.size(), 1u);
    EXPECT_TRUE(prompts.said[0].contains(QStringLiteral("bad.mod2d")));
    // A value that is no number is named with its line, not taken for a short column; a short
    // column is named with its parameter and column.
    const QByteArray model = QByteArray::fromStdString(Mod2dText(section, 0.0));
    const qsizetype first = model.indexOf('\n', model.indexOf("paramvalues")) + 1;
    const int line = int(model.left(first).count('\n')) + 1;
    QByteArray nan = model, shortColumn = model;
    nan.replace(first, model.indexOf(' ', first) - first, "nan");
    shortColumn.replace(first, model.indexOf('\n', first) - first, "100");
    Write("nan.mod2d", nan);
    Write("short.mod2d", shortColumn);
    prompts.said.clear();
    EXPECT_EQ(imports.ImportMod2dModel(dir.filePath("nan.mod2d")), 0);
    EXPECT_EQ(imports.ImportMod2dModel(dir.filePath("short.mod2d")), 0);
    ASSERT_EQ(prompts.said.size(), 2u);
    EXPECT_TRUE(
        prompts.said[0].contains(QStringLiteral("line %1: the value 'nan' is not a number").arg(line)))
        << prompts.said[0].toStdString();
    EXPECT_TRUE(prompts.said[1].contains(QStringLiteral("parameter 1, column 1 has 1 values for 2 rows")))
        << prompts.said[1].toStdString();
    for (const QString &m : prompts.said)
        EXPECT_FALSE(m.contains('\n')) << m.toStdString();
}

TEST_F(PaneCommands, ProjectInformationGoesToTheDocumentAndTheTitleBlock)
{
    PrintCommands printing(context, chart, dir.filePath("settings.in"));
    doc.Edit(Unannounced, [&](LineContents &contents) { contents.ProjectInfoTexts = {"Old company"}; });
    prompts.onDialog = [](QDialog &d) {
        auto &p = static_cast<ProjectInfoDialog &>(d);
        EXPECT_EQ(p.Edit(1)->text(), QStringLiteral("Old company"));
        p.Edit(1)->setText(QStringLiteral("New company"));
        return int(QDialog::Accepted);
    };
    printing.ShowProjectInformation();
    EXPECT_EQ(doc.ProjectInfoTexts()[0], "New company");
    EXPECT_EQ(printing.InfoForm()->Cell(0, 0), QStringLiteral("Company: New company"));

    // Every field has its label, and Cancel keeps the texts and the title block as they were,
    // also after typing (which fills the cell at once).
    prompts.onDialog = [](QDialog &d) {
        auto &p = static_cast<ProjectInfoDialog &>(d);
        auto *form = d.findChild<QFormLayout *>();
        for (int k = 1; k <= 10; ++k) {
            auto *label = qobject_cast<QLabel *>(form->labelForField(p.Edit(k)));
            EXPECT_TRUE(label && !label->text().trimmed().isEmpty()) << k;
        }
        p.Edit(1)->setFocus();
        p.Edit(1)->selectAll();
        QTest::keyClicks(p.Edit(1), QStringLiteral("Typed then cancelled"));
        d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Cancel)->click();
        return d.result();
    };
    printing.ShowProjectInformation();
    EXPECT_EQ(doc.ProjectInfoTexts()[0], "New company");
    EXPECT_EQ(printing.InfoForm()->Cell(0, 0), QStringLiteral("Company: New company"));

    // Empty buffers show no viewer, and say so.
    prompts.said.clear();
    printing.ShowBufferedModels();
    EXPECT_FALSE(printing.BufferViewer()->isVisible());
    EXPECT_EQ(
        prompts.said,
        std::vector<QString>{QStringLiteral(
            "No model buffer holds a model: store one with Buffer > \"Model 1\" to \"Model 5\" first.")});
    // Its panes ask through the same prompts: "Save picture", cancelled (a dialog of their own
    // would be closed here).
    CloseModalLater();
    printing.BufferViewer()->Panes()[0]->PopupMenuClick(6);
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::SaveFile), 1);
}

TEST_F(PaneCommands, FenceRefusesWithoutAModelOrPoints)
{
    PrintCommands printing(context, chart, dir.filePath("settings.in"));
    ModelSectionView empty;
    FenceCommands fence(LineCommandContext{doc, prompts, empty, host, &dialogParent}, printing, {}, {});
    fence.ShowFenceViewer();
    Write("one.xy", "5 6\n");
    fence.LoadDataProjection(dir.filePath("one.xy"));
    ASSERT_EQ(prompts.said.size(), 2u);
    EXPECT_TRUE(prompts.said[0].startsWith(QStringLiteral("There is no model to show")));
    EXPECT_TRUE(prompts.said[1].startsWith(QStringLiteral("The file holds fewer than two lines")));
    EXPECT_TRUE(doc.KeptSections().LineTrace.empty());

    // The viewer asks through the same prompts (a dialog of its own would be closed here).
    CloseModalLater();
    prompts.files = {dir.filePath("one.xy")};
    fence.Viewer()->AddRow();
    EXPECT_EQ(prompts.Count(FakePrompts::Kind::OpenFile), 1);
    ASSERT_EQ(prompts.said.size(), 3u);
    EXPECT_TRUE(prompts.said[2].startsWith(QStringLiteral("Not a resistivity model: ")));

    // The survey plot runs through the same prompts, and so does its chart.
    const Prompts *asked = nullptr;
    int receivers = -1;
    doc.Edit(Unannounced, [](LineContents &contents) {
        contents.Line.ArraySize = 100;
        for (rxtx &s : contents.Line.Soundings)
            s.SurveyType = qelt::SurveyType::VmdAcrossLine;
    });
    prompts.onDialog = [&](QDialog &d) {
        auto &plot = dynamic_cast<SurveyPlot &>(d);
        asked = &plot.PlotView->Ask();
        receivers = plot.ReceiverSeries->count();
        return int(QDialog::Rejected);
    };
    fence.ShowSurveyPlot();
    EXPECT_EQ(asked, &prompts);
    EXPECT_EQ(receivers, int(BuildSurveyPlot(doc.Line()).Rx.size())) << "plotted before it is shown";
    EXPECT_GT(receivers, 0);
    EXPECT_EQ(prompts.asked.back().kind, FakePrompts::Kind::Dialog);
}

TEST_F(PaneCommands, RecentFileOpensThroughTheCallbackOrLeavesTheList)
{
    QStringList opened;
    NetCommands net(
        prompts, &dialogParent, dir.filePath("settings.in"), [] { return QString(); },
        [&](const QString &name) { opened << name; }, {});
    QMenu recent, help;
    net.AddMenuItems(&recent, &help);
    Write("a.t2d", "x");
    const QString there = dir.filePath("a.t2d"), gone = dir.filePath("gone.t2d");
    net.RecentFileList->AddFile(gone);
    net.RecentFileList->AddFile(there);
    net.OpenRecentFile(gone);
    net.OpenRecentFile(there);
    EXPECT_EQ(opened, QStringList{there});
    EXPECT_EQ(prompts.said, std::vector<QString>{QStringLiteral("File not found - ") + gone});
    EXPECT_FALSE(net.RecentFileList->Files().contains(gone));

    // "Check for updates" without a server says so and asks nothing else.
    for (QAction *a : help.actions())
        if (a->text() == QStringLiteral("Check for updates"))
            a->trigger();
    ASSERT_EQ(prompts.said.size(), 2u);
    EXPECT_TRUE(prompts.said[1].startsWith(QStringLiteral("No server address is set")));
}
