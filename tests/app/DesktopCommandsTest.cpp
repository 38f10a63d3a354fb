// The main window as a desktop program: unsaved work is offered for saving before Exit and
// before another file is opened; the caption, the file dialogs' folder and proposed name, and
// the status bar follow the file in hand; "Edit file" and "Manual" go through the desktop's
// opener; About names the versions.
#include "app/AboutText.h"
#include "app/BackgroundCommands.h"
#include "app/BoreholeCommands.h"
#include "app/BoundaryTools.h"
#include "app/BufferCommands.h"
#include "app/MainWindow.h"
#include "app/MeshConstructorDialog.h"
#include "app/MeshPreview.h"
#include "app/ProjectCommands.h"
#include "common/MainWindowFixture.h"
#include "common/TestFigures.h"
#include "linefiles/Boreholes.h"
#include "modelsection/ModelSectionView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QSplashScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <functional>

extern "C" {
#include <libavutil/avutil.h>
}

using namespace qelt;

namespace
{

struct DesktopCommands : MainWindowFixture {
    QString data;
    std::vector<QString> openProposals, saveProposals;
    std::vector<QString> answers; // the next answers to "Save changes?"
    int questions = 0;
    QString saveAnswer; // what the save dialog returns

    void SetUp() override
    {
        data = dir.filePath("line-a.t2d");
        ASSERT_TRUE(QFile::copy(ExampleLinePath(), data));
        prompts.onQuestion = [this](const QString &text, const QStringList &) {
            ++questions;
            EXPECT_TRUE(text.contains("not saved")) << text.toStdString();
            EXPECT_FALSE(answers.empty()) << "an unexpected question";
            const QString a = answers.empty() ? QStringLiteral("Cancel") : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        };
        prompts.onFile = [this](const QString &, const QString &proposed) {
            if (prompts.asked.back().kind == FakePrompts::Kind::OpenFile) {
                openProposals.push_back(proposed);
                return QString();
            }
            saveProposals.push_back(proposed);
            return saveAnswer;
        };
        OpenWindow({900, 600});
    }
    // The local files handed to the desktop's opener.
    std::vector<QString> Opened() const
    {
        std::vector<QString> files;
        for (const QUrl &u : prompts.urls)
            files.push_back(u.toLocalFile());
        return files;
    }

    void OpenData()
    {
        OpenApplyingMesh(*form, data);
        ASSERT_FALSE(form->Document().Line().Soundings.empty());
        ASSERT_FALSE(form->Project().HasUnsavedChanges()) << "a file just opened holds nothing unsaved";
    }
};

} // namespace

TEST_F(DesktopCommands, EveryKindOfChangeToTheLineCountsAsUnsaved)
{
    OpenData();
    MainWindow &f = *form;
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"model cell edited", [&] { f.SectionView()->Values[0][5][2] *= 3; }},
        {"mesh rebuilt",
         [&] {
             f.Document().Edit(Unannounced, [](LineContents &contents) {
                 contents.MeshSettings.LayerCount += 2;
                 contents.Line.NodesZ.push_back(contents.Line.NodesZ.back() * 1.5);
             });
             f.RefreshModelSection(false);
         }},
        {"datum switched off",
         [&] {
             f.Document().Edit(Unannounced, [](LineContents &contents) {
                 contents.Line.Soundings[3].Enabled[0][2] = !contents.Line.Soundings[3].Enabled[0][2];
             });
         }},
        {"inversion result written", [&] { f.SectionView()->Values[0][9][4] = 17.0; }},
        {"inversion setting",
         [&] {
             f.Document().Edit(Unannounced,
                               [](LineContents &contents) { contents.Inversion.SmoothingValue *= 2; });
         }},
        {"boundary drawn",
         [&] {
             f.Boundaries().SetBoundaries({{{10, 5}, {60, 25}}});
         }},
        {"buffer stored", [&] { f.ModelBuffers().StoreModelInBuffer(2); }},
        {"plotted quantity",
         [&] {
             f.Document().Edit(Unannounced, [](LineContents &contents) {
                 contents.PlottedQuantity = 1 - contents.PlottedQuantity;
             });
         }},
        {"project text",
         [&] {
             f.Document().Edit(Unannounced,
                               [](LineContents &contents) { contents.ProjectInfoTexts[1] = "Client"; });
         }},
    };
    for (const auto &[what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        EXPECT_TRUE(f.Project().HasUnsavedChanges());
        f.Project().MarkLineSaved();
        EXPECT_FALSE(f.Project().HasUnsavedChanges());
    }
}

TEST_F(DesktopCommands, ExitAsksToSaveAndCancelKeepsTheWindow)
{
    OpenData();
    // Nothing changed: no question.
    form->Document().Edit(Unannounced,
                          [](LineContents &contents) { contents.Inversion.SmoothingValue *= 2; });
    form->Project().MarkLineSaved();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(questions, 0);

    form->show();
    form->SectionView()->Values[0][4][4] = 3.0;
    answers = {QStringLiteral("Cancel")};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(questions, 1);

    // Save, but the save dialog is cancelled: still open.
    answers = {QStringLiteral("Save")};
    EXPECT_FALSE(form->close());
    ASSERT_EQ(saveProposals.size(), 1u);
    // The proposal is in the data file's folder; a data file's project never takes its name.
    EXPECT_EQ(saveProposals[0], dir.filePath("line-a-project.t2d"));
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [line-a.t2d]");

    // Save to a name: written, the caption names it, then the window closes.
    saveAnswer = dir.filePath("kept.t2d");
    answers = {QStringLiteral("Save")};
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(QFile::exists(saveAnswer));
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [kept.t2d]");
    EXPECT_FALSE(form->Project().HasUnsavedChanges());

    // The saved project holds the edited cell.
    MainWindow other(dir.filePath("other.in"), &prompts);
    ASSERT_EQ(other.Project().LoadProjectFile(saveAnswer), 0);
    EXPECT_EQ(other.SectionView()->Values[0][4][4], 3.0);
}

TEST_F(DesktopCommands, OpenAsksFirstAndDiscardGoesOn)
{
    OpenData();
    form->Boundaries().SetBoundaries({{{0, 10}, {50, 40}}});
    answers = {QStringLiteral("Cancel")};
    form->Files().OpenFromDialog();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(openProposals.empty()) << "cancelled: no open dialog";

    answers = {QStringLiteral("Discard")};
    form->Files().OpenFromDialog();
    EXPECT_EQ(questions, 2);
    ASSERT_EQ(openProposals.size(), 1u);
    EXPECT_EQ(QDir(openProposals[0]), QDir(dir.path())) << "the open dialog starts in the file's folder";

    // Without changes the open dialog comes at once.
    form->Project().MarkLineSaved();
    form->Files().OpenFromDialog();
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(openProposals.size(), 2u);
}

TEST_F(DesktopCommands, RecentFileAsksFirstAndBecomesTheFileInHand)
{
    OpenData();
    const QString other = dir.filePath("line-b.t2d");
    ASSERT_TRUE(QFile::copy(ExampleLinePath(), other));
    form->Boundaries().SetBoundaries({{{0, 10}, {50, 40}}});
    answers = {QStringLiteral("Cancel")};
    // Opened without asking, the mesh constructor would wait: close it so the test fails instead.
    QTimer::singleShot(0, [] {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
    });
    form->Net().OpenRecentFile(other);
    QApplication::processEvents();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(form->windowTitle().toStdString(), "QeltTEM2D [line-a.t2d]") << "cancelled: the line stays";
    EXPECT_TRUE(form->Project().HasUnsavedChanges());

    answers = {QStringLiteral("Discard")};
    QTimer::singleShot(0, [] {
        auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    });
    form->Net().OpenRecentFile(other);
    EXPECT_EQ(questions, 2);
    EXPECT_EQ(form->windowTitle().toStdString(), "QeltTEM2D [line-b.t2d]");
    EXPECT_FALSE(form->Project().HasUnsavedChanges()) << "a file just opened holds nothing unsaved";
    form->Project().SaveFileClick();
    ASSERT_FALSE(saveProposals.empty());
    EXPECT_EQ(QFileInfo(saveProposals.back()).fileName(), "line-b-project.t2d");
}

TEST_F(DesktopCommands, SaveNamesTheProjectInCaptionAndStatusAndProposesItsNameNextTime)
{
    OpenData();
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [line-a.t2d]");
    saveAnswer = dir.filePath("survey.t2d");
    form->Project().SaveFileClick();
    ASSERT_TRUE(QFile::exists(saveAnswer));
    EXPECT_EQ(form->windowTitle(), "QeltTEM2D [survey.t2d]");
    EXPECT_TRUE(form->StatusPanel(4)->text().contains("saved")) << form->StatusPanel(4)->text().toStdString();
    EXPECT_TRUE(form->StatusPanel(4)->text().contains("survey.t2d"));

    // The saved project is the file in hand: the next save proposes it.
    form->Project().SaveFileClick();
    ASSERT_EQ(saveProposals.size(), 2u);
    EXPECT_EQ(saveProposals[1].toStdString(), saveAnswer.toStdString());

    // Opened again: its caption, nothing unsaved, and the save proposes the project itself.
    MainWindow again(dir.filePath("again.in"), &prompts);
    again.Files().OpenChosenFile(saveAnswer);
    EXPECT_EQ(again.windowTitle(), "QeltTEM2D [survey.t2d]");
    EXPECT_FALSE(again.Project().HasUnsavedChanges());
    again.Project().SaveFileClick();
    EXPECT_EQ(saveProposals.back().toStdString(), saveAnswer.toStdString());
}

// Every command that changes the line says what it changed to the document's listeners.
TEST_F(DesktopCommands, TheDocumentAnnouncesWhatEachCommandChanged)
{
    std::vector<std::uint32_t> heard;
    form->Document().Subscribe([&](std::uint32_t c) { heard.push_back(c); });
    const auto last = [&] { return heard.empty() ? 0u : heard.back(); };
    OpenData();
    EXPECT_EQ(last(), std::uint32_t(EverythingChanged));

    heard.clear();
    form->ModelBuffers().StoreModelInBuffer(0);
    EXPECT_EQ(last(), std::uint32_t(BuffersChanged));
    prompts.buttons = {QStringLiteral("From buffer")};
    form->ModelBuffers().ModelBufferClick(0);
    EXPECT_EQ(last(), std::uint32_t(MeshChanged | ModelChanged));

    geology::carotagedata hole;
    hole.Position = 300;
    hole.Points = {{0, 10}, {40, 20}};
    const QString crt = dir.filePath("hole.crt");
    geology::arcar holes{hole};
    geology::WriteCarotageFile(crt, holes);
    prompts.files = {crt};
    heard.clear();
    form->Boreholes().LoadBoreholeData();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(last(), std::uint32_t(BoreholesChanged));
    EXPECT_EQ(form->Document().Boreholes().size(), 1u);

    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(dir.filePath("bg.png")));
    heard.clear();
    ASSERT_TRUE(form->Background().LoadBackgroundImage(dir.filePath("bg.png"), false, 0, 0, 400, 100));
    EXPECT_EQ(last(), std::uint32_t(BackgroundChanged));
    heard.clear();
    form->Background().RemoveBackground();
    EXPECT_EQ(last(), std::uint32_t(BackgroundChanged));
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
}

// Opening a data file or a project is one sequence. Both first take the previous line's
// elements, boreholes and boundaries away. A data file is then announced whole before its mesh
// constructor opens (the panes show the new data meanwhile) and again after it. A project gives
// the panes its styles before its model is built and after it, then its boundaries, polygons
// and elements, and is announced whole as soon as the document holds it and again once the
// panes show it.
TEST_F(DesktopCommands, OpeningAnnouncesTheLineInOrder)
{
    std::vector<std::uint32_t> heard;
    form->Document().Subscribe([&](std::uint32_t c) { heard.push_back(c); });
    const std::vector<std::uint32_t> previousLineGoes = {GeologyChanged, BoreholesChanged, BoundariesChanged};
    OpenData();
    ASSERT_GE(heard.size(), 5u);
    EXPECT_EQ(std::vector<std::uint32_t>(heard.begin(), heard.begin() + 3), previousLineGoes);
    // Between them only what the panes now show.
    EXPECT_EQ(std::count(heard.begin(), heard.end(), std::uint32_t(EverythingChanged)), 2);
    for (std::size_t k = 3; k + 1 < heard.size(); ++k) {
        if (heard[k] != std::uint32_t(EverythingChanged)) {
            EXPECT_EQ(heard[k], std::uint32_t(StylesChanged)) << k;
        }
    }
    EXPECT_EQ(heard.back(), std::uint32_t(EverythingChanged));

    saveAnswer = dir.filePath("line-a-project.t2d");
    form->Project().SaveFileClick();
    heard.clear();
    form->Files().OpenChosenFile(saveAnswer);
    ASSERT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(heard,
              (std::vector<std::uint32_t>{GeologyChanged, BoreholesChanged, BoundariesChanged, StylesChanged,
                                          StylesChanged, BoundariesChanged, BoundariesChanged, GeologyChanged,
                                          GeologyChanged, EverythingChanged, EverythingChanged}));
}

TEST_F(DesktopCommands, EditFileGoesToTheDesktopOpenerOrNamesTheFile)
{
    form->Files().EditDataFile();
    EXPECT_TRUE(Opened().empty()) << "no data file yet";
    OpenData();
    form->Files().EditDataFile();
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], QFileInfo(data).absoluteFilePath());

    prompts.urlsOpen = false;
    form->Files().EditDataFile();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].contains(QDir::toNativeSeparators(data))) << messages[0].toStdString();
}

TEST_F(DesktopCommands, ManualOpensThePdfBesideOrReportsItMissing)
{
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    form->ShowManual();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "File not found - Qelttem2D_eng.pdf");
    EXPECT_TRUE(Opened().empty());

    QFile pdf(dir.filePath("Qelttem2D_eng.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
    pdf.write("%PDF-1.4\n");
    pdf.close();
    form->ShowManual();
    ASSERT_EQ(Opened().size(), 1u);
    EXPECT_EQ(Opened()[0], QFileInfo(pdf.fileName()).absoluteFilePath());
    EXPECT_EQ(messages.size(), 1u);

    // There, but nothing to show it with: said so, not "not found".
    prompts.urlsOpen = false;
    form->ShowManual();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].toStdString(),
              "No program was found to open " + QFileInfo(pdf.fileName()).absoluteFilePath().toStdString());
    QDir::setCurrent(cwd);
}

TEST_F(DesktopCommands, AboutNamesTheVersions)
{
    const QString text = AboutText();
    EXPECT_TRUE(text.contains("Version " QELT_PROJECT_VERSION)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Qt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(text.contains(QStringLiteral("FFmpeg ") + QString::fromLatin1(av_version_info())));
    form->ShowAbout();
    QSplashScreen *splash = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "Splash" && w->isVisible())
            splash = qobject_cast<QSplashScreen *>(w);
    ASSERT_NE(splash, nullptr);
    SaveTestFigure(splash->grab(), QStringLiteral("about.png"));
    splash->close();
}

// The mesh constructor as it comes up after the example line is opened, on its preview page
// (written as docs/figures/mesh-constructor.png when QELT_FIGURE_DIR is set).
TEST_F(DesktopCommands, MeshConstructorPreviewOfTheExampleLine)
{
    bool previewShown = false;
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<MeshConstructorDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->resize(560, 460);
        dialog->Tabs()->setCurrentWidget(dialog->Preview());
        QApplication::processEvents();
        previewShown = dialog->Preview()->isVisible();
        SaveTestFigure(dialog->grab(), QStringLiteral("mesh-constructor.png"));
        dialog->Tabs()->setCurrentIndex(0);
        SaveTestFigure(dialog->grab(), QStringLiteral("mesh-constructor-settings.png"));
        QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
    });
    form->Files().OpenChosenFile(data);
    EXPECT_TRUE(previewShown);
    EXPECT_TRUE(form->SectionView()->HasModel());
}
