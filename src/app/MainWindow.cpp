#include "app/MainWindow.h"
#include "app/AboutText.h"
#include "app/BackgroundCommands.h"
#include "app/BornCommands.h"
#include "app/BoundaryTools.h"
#include "app/BufferCommands.h"
#include "app/ImportWindow.h"
#include "app/InversionControls.h"
#include "app/LineFileCommands.h"
#include "app/StartModelDialog.h"

#include "app/BoreholeCommands.h"
#include "app/CurveSet.h"
#include "app/DataChart.h"
#include "app/DataChartPane.h"
#include "app/GeologyCommands.h"
#include "app/MainMenuHelp.h"
#include "app/MainSectionHost.h"
#include "app/MeshConstructorDialog.h"
#include "app/ModelExchangeCommands.h"
#include "app/ProjectCommands.h"
#include "app/RecentFiles.h"
#include "app/StatusBarProgress.h"
#include "app/SurferCommands.h"
#include "app/ViewStylePanes.h"
#include "chart/Chart.h"
#include "chart/StyleText.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/SectionRefresh.h"
#include "modelsection/ModelSectionView.h"
#include "platform/MenuTracking.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QSplashScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

namespace qelt
{

namespace
{

const QString Common = QString::fromLatin1(settingskeys::Common);

QString SettingsPathOr(const QString &path)
{
    return path.isEmpty() ? SettingsFile::DefaultPath() : path;
}

// Sets an axis of the section up for a line, and makes that set-up part of the style that the
// axis popup's "Default" puts back: the default was taken when the empty window was first drawn,
// before any line gave the axis its title and label room.
void SetUpSectionAxis(Axis &axis, const std::function<void(Axis &)> &setUp)
{
    setUp(axis);
    if (axis.DefaultStyleText.isEmpty())
        return; // taken at the next drawing, from this set-up
    Axis model = axis;
    TextToAxis(model, axis.DefaultStyleText, true);
    setUp(model);
    axis.DefaultStyleText = AxisToText(model);
}

} // namespace

MainWindow::MainWindow(const QString &settingsPath, Prompts *prompts, QWidget *parent)
    : QMainWindow(parent), settingsPath_(SettingsPathOr(settingsPath))
{
    if (!prompts) {
        ownPrompts_ = std::make_unique<QtPrompts>(this);
        prompts = ownPrompts_.get();
    }
    prompts_ = prompts;
    setWindowTitle(QStringLiteral("QeltTEM2D"));
    resize(1100, 800);

    // The data chart above, the model section below; the split keeps their proportion.
    split_ = new QSplitter(Qt::Vertical, this);
    dataChartView_ = new PseudoSection2d;
    dataChartView_->setObjectName(QStringLiteral("DataChartView"));
    dataChartView_->SetPrompts(Ask());
    section_ = new ModelSectionView;
    section_->setObjectName(QStringLiteral("SectionView"));
    section_->SetPrompts(Ask());
    split_->addWidget(dataChartView_);
    split_->addWidget(section_);
    // Half and half at first; without stretch factors the splitter keeps the panes'
    // proportion on resizing.
    split_->setSizes({1, 1});
    setCentralWidget(split_);

    progress_ = new StatusBarProgress(statusBar());
    panels_[0] = progress_->textPanel();
    noticePanel_ = new StatusLabel;
    for (int i = 1; i < 5; ++i) {
        panels_[size_t(i)] = i == 4 ? noticePanel_ : new QLabel;
        statusBar()->addWidget(panels_[size_t(i)], i == 4 ? 1 : 0);
    }
    // The cursor read-out keeps a width of its own; the run's outcome and the last panel share
    // the rest 3 : 1, the last one never narrower than its hint (a saved project's path is
    // shortened in its middle).
    noticePanel_->setMinimumWidth(
        noticePanel_->fontMetrics().horizontalAdvance(QString::fromLatin1(StatusBarHint)) + 8);
    panels_[1]->setFixedWidth(panels_[1]->fontMetrics().horizontalAdvance(
        QStringLiteral("X:00000 Z:0000 cX:000 cZ:000 D:0000 P:00000")));
    dataChart_ = std::make_unique<DataChartPane>(doc_, Ask(), *dataChartView_, *section_, *panels_[1], this);

    BuildMenus();
    menuHelp_ = new MainMenuHelp(this);
    sectionHost_ = std::make_unique<MainSectionHost>(Commands(), dataChartView_);
    section_->Host = sectionHost_.get();
    boundaries_ = new BoundaryTools(Commands(), *sectionHost_, progress_);
    section_->CursorInfoHandler = [this](SectionRenderer &s) {
        panels_[1]->setText(QString::fromStdString(static_cast<SectionEditor &>(s).PositionText));
    };
    connect(inversionControls_->SetBoundariesItem, &QAction::triggered, this,
            [this] { boundaries_->ShowToolWindow(); });
    doc_.Subscribe([this](std::uint32_t changes) {
        if (changes & RunChanged)
            LockWhileInverting();
        // The read-out named the value under the cursor of the model that was.
        if (changes & (ModelChanged | MeshChanged | SoundingsChanged))
            panels_[1]->clear();
        // A new line or a new mesh: the last run's outcome was another model's.
        if ((changes & MeshChanged) && !doc_.InversionRunning()) {
            progress_->SetStatusText({});
            progress_->SetGauge(0);
        }
    });
    FormCreate();
    born_ = std::make_unique<BornCommands>(Commands(), *progress_, *dataChart_, *inversionControls_);
    boreholeCmds_ = std::make_unique<BoreholeCommands>(Commands(), optionsMenu_, [this] {
        if (geologyCmds_)
            geologyCmds_->EditBoreholeData();
    });
    exchange_ = std::make_unique<ModelExchangeCommands>(Commands());
    bufferCmds_ = std::make_unique<BufferCommands>(Commands());
    backgroundCmds_ = std::make_unique<BackgroundCommands>(Commands());
    geologyCmds_ = std::make_unique<GeologyCommands>(
        Commands(), boreholeCmds_.get(), [this] { exports_->ShowPictureSettings(); }, geologicalEditor_,
        elementsToolbox_);
    // The mesh constructor lives as long as the window; it edits this window's settings.
    modConstr_ = new MeshConstructorDialog(doc_.LineForEditors(), doc_.MeshSettingsForEditors(), this, this);
    modConstr_->SetPrompts(Ask());
    CreateProjectCommands();
    CreateFileCommands();
}

MainWindow::~MainWindow() = default;

void MainWindow::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    QAction *open = file->addAction(QStringLiteral("Open file"), this, [this] { files_->OpenFile(); });
    open->setShortcut(QKeySequence::Open);
    file->addAction(QStringLiteral("Save file"), this, [this] { project_->SaveFileClick(); });
    file->addAction(QStringLiteral("Edit file"), this, [this] { files_->EditDataFile(); });
    QMenu *recent = file->addMenu(QStringLiteral("Recent"));
    printing_ = std::make_unique<PrintCommands>(Commands(), *DataChartView(), settingsPath_);
    printing_->AddMenuItems(file);
    file->addSeparator();
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close);

    optionsMenu_ = menuBar()->addMenu(QStringLiteral("Options"));
    optionsMenu_->addAction(QStringLiteral("Mesh constructor"), this,
                            [this] { files_->OpenMeshConstructor(); });
    // "Program setup", "Inversion" and the inversion button.
    inversionControls_ = new InversionControls(Commands(), *progress_, *dataChart_);
    QToolBar *inversionBar = addToolBar(QStringLiteral("Inversion"));
    inversionBar->setObjectName(QStringLiteral("InversionToolBar"));
    inversionControls_->AddMenuItems(optionsMenu_, inversionBar);
    geologicalEditor_ = optionsMenu_->addAction(QStringLiteral("Geological editor"));
    elementsToolbox_ = optionsMenu_->addAction(QStringLiteral("Elements toolbox"));
    fence_ = std::make_unique<FenceCommands>(
        Commands(), *printing_, [this] { return ScripterExePath; }, [this] { return StartProgram; });
    fence_->AddMenuItems(optionsMenu_);
    importExportMenu_ = optionsMenu_->addMenu(QStringLiteral("Import/Export"));
    importExportMenu_->setEnabled(false);
    BuildExchangeMenu();
    importExportMenu_->addSeparator();
    imports_ = std::make_unique<ImportCommands>(Commands(), *DataChartView(), settingsPath_,
                                                [this] { return dataChart_->CurvesShown(); });
    imports_->AddMenuItems(importExportMenu_);
    importExportMenu_->addAction(QStringLiteral("Direct drawing to surfer"), this, [this] {
        DrawInSurfer(Commands(), {SurferFolder(), ScripterExePath, windowTitle(), StartProgram});
    });
    QMenu *extra = optionsMenu_->addMenu(QStringLiteral("Extra"));
    xzScale_ = extra->addAction(QStringLiteral("X:Z=1:1 scale"));
    xzScale_->setCheckable(true);
    connect(xzScale_, &QAction::triggered, this, [this](bool on) { files_->SetEqualScale(on); });
    extra->addAction(QStringLiteral("Set 1D model"), this, [this] { OpenStartModelDialog(Commands()); });
    exports_ = std::make_unique<ExportCommands>(
        Commands(), *DataChartView(), [this](const QString &name) { return project_->SaveProjectAs(name); });
    exports_->AddMenuItems(extra, importExportMenu_,
                           [this]() -> BackgroundCommands & { return *backgroundCmds_; });

    dataChart_->BuildDataMenu(menuBar()->addMenu(QStringLiteral("Data")));

    bufferMenu_ = menuBar()->addMenu(QStringLiteral("Buffer"));
    for (int i = 0; i < ModelBufferCount; ++i)
        bufferMenu_->addAction(QStringLiteral("Model %1").arg(i + 1), this,
                               [this, i] { bufferCmds_->ModelBufferClick(i); });
    bufferMenu_->addSeparator();
    bufferMenu_->addAction(QStringLiteral("Open"), this, [this] { printing_->ShowBufferedModels(); });
    connect(bufferMenu_, &QMenu::aboutToShow, this, [this] { UpdateBufferMenu(); });

    QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
    help->addAction(QStringLiteral("Manual"), this, [this] { ShowManual(); });
    netCmds_ = std::make_unique<NetCommands>(
        Ask(), this, settingsPath_, [this] { return ServerAddress; },
        [this](const QString &name) { files_->OpenRecentFile(name); },
        [this](const QString &text, int milliseconds) { statusBar()->showMessage(text, milliseconds); });
    netCmds_->AddMenuItems(recent, help);
    netCmds_->SendMessageAction()->setVisible(false);
    help->addSeparator();
    help->addAction(QStringLiteral("About"), this, [this] { ShowAbout(); });
}

void MainWindow::FormCreate()
{
    SettingsFile settings(settingsPath_);
    ServerAddress = settings.ReadString(Common, QString::fromLatin1(settingskeys::Server));
    optionsMenu_->setEnabled(false);
    bufferMenu_->setEnabled(false);
    // The window's first state.
    doc_.Edit(Unannounced, [](LineContents &c) {
        c.BackgroundShown = false;
        c.BoundaryMode = false;
        c.ProjectInfoTexts.assign(100, std::string());
        c.Buffers = DefaultModelBuffers();
    });

    section_->SetDefaults();
    // The model section stays editable: view-only is for import previews.
    section_->ViewOnly = false;

    ScripterExePath = settings.ReadString(Common, QString::fromLatin1(settingskeys::ScripterPath));
    netCmds_->StartUpChecks(settings);

    importExportMenu_->setEnabled(true);
    netCmds_->SendMessageAction()->setVisible(true);
    noticePanel_->SetWrappedText(QString::fromLatin1(StatusBarHint));
}

LineCommandContext MainWindow::Commands()
{
    return {doc_, Ask(), *section_, *this, this};
}

void MainWindow::LockWhileInverting()
{
    const bool on = doc_.InversionRunning();
    if (on == lockedWhileInverting_)
        return;
    lockedWhileInverting_ = on;
    for (QAction *a : menuBar()->actions())
        if (a->text() == QStringLiteral("File"))
            a->setEnabled(!on);
    for (QAction *a : optionsMenu_->actions())
        if (a->text() == QStringLiteral("Mesh constructor"))
            a->setEnabled(!on);
    // Buffers, model imports, the 1D model and backgrounds replace the model or the mesh.
    bufferMenu_->setEnabled(!on);
    importExportMenu_->setEnabled(!on);
    for (QAction *a : optionsMenu_->actions())
        if (QMenu *sub = a->menu(); sub && a->text() == QStringLiteral("Extra"))
            for (QAction *b : sub->actions())
                if (b->text() == QStringLiteral("Set 1D model"))
                    b->setEnabled(!on);
}

bool MainWindow::event(QEvent *event)
{
    // A highlighted item's hint in the status bar, as the "Help info" window shows it: one line,
    // its "|" and "!" as blanks.
    if (event->type() == QEvent::StatusTip) {
        statusBar()->showMessage(MenuHintText(static_cast<QStatusTipEvent *>(event)->tip()));
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // No closing while an inversion runs: the user is told why.
    if (RefusedWhileInverting(doc_, Ask()) || !project_->MayReplaceLine()) {
        event->ignore();
        return;
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

void MainWindow::FormClose()
{
    // Import windows stand on their own; they go with the main window so the program ends.
    for (const QPointer<ImportWindow> &w : std::vector<QPointer<ImportWindow>>(ImportWindow::Windows()))
        if (w)
            w->close();
    SettingsFile settings(settingsPath_);
    settings.WriteString(Common, QString::fromLatin1(settingskeys::ScripterPath), ScripterExePath);
    settings.WriteString(Common, QString::fromLatin1(settingskeys::Server), ServerAddress);
}

void MainWindow::CreateFileCommands()
{
    LineFileShell shell;
    shell.ShowCaption = [this](const QString &name) { setWindowTitle(CaptionFor(name)); };
    shell.EnableLineMenus = [this] {
        optionsMenu_->setEnabled(true);
        bufferMenu_->setEnabled(true);
    };
    shell.AddRecentFile = [this](const QString &path) {
        if (netCmds_->RecentFileList)
            netCmds_->RecentFileList->AddFile(path);
    };
    files_ = std::make_unique<LineFileCommands>(Commands(), *project_, *modConstr_, *dataChart_,
                                                *boreholeCmds_, std::move(shell));
}

void MainWindow::RefreshModelSection(bool keepMesh)
{
    StationMarkPoints marks;
    if (qelt::RefreshModelSection(doc_.Line(), doc_.MeshSettings().StartResistivity, *section_, keepMesh,
                                  &marks)) {
        section_->chart().title.text = QStringLiteral("Resistivity section");
        section_->StationMarks = marks.Marks;
        section_->StationSeries->clear();
        for (const complex &m : marks.Markers)
            section_->StationSeries->addXY(m.re, m.im);
    }
    // Pictures must read on their own: distance and depth (or elevation) with their unit.
    Chart &sc = section_->chart();
    // The depth title stands above its axis, as on the data chart, so that both plots keep the
    // same left edge; the distance title goes under the labels.
    SetUpSectionAxis(sc.bottomAxis(), [](Axis &a) {
        a.title = QStringLiteral("Distance, m");
        a.LabelsSize = 0;
    });
    const bool elevation = sc.leftAxis().scale.DisplayScale < 0;
    SetUpSectionAxis(sc.leftAxis(), [elevation](Axis &a) {
        a.title = elevation ? QStringLiteral("Elevation, m") : QStringLiteral("Depth, m");
        a.HtmlTitle = true;
        a.TitlePlacement = 1;
    });
    section_->ColorBarTitle = "<font name=symbol>r<font name=arial>, \u03a9\u00b7m";
    section_->Redraw();
    section_->update();
    // The new model's colour range and depths are the line's now.
    if (stylePanes_)
        stylePanes_->Capture();
}

void MainWindow::ShowSectionPane()
{
    split_->setVisible(true);
}

void MainWindow::ShowAbout()
{
    ShowSplash(20000);
}

void MainWindow::ShowSplash(int milliseconds)
{
    auto *splash = new QSplashScreen(AboutPicture());
    splash->setObjectName(QStringLiteral("Splash"));
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    QTimer::singleShot(milliseconds, splash, &QWidget::close);
}

void MainWindow::ShowManual()
{
    const QString manual = QStringLiteral("Qelttem2D_eng.pdf");
    for (const QString &path : {manual, QCoreApplication::applicationDirPath() + QLatin1Char('/') + manual})
        if (QFileInfo::exists(path)) {
            // A manual that is there but has no program to show it is not reported missing.
            const QString file = QFileInfo(path).absoluteFilePath();
            if (!Ask().OpenUrl(QUrl::fromLocalFile(file)))
                Ask().Tell(
                    QStringLiteral("No program was found to open %1").arg(QDir::toNativeSeparators(file)));
            return;
        }
    Ask().Tell(QStringLiteral("File not found - ") + manual);
}

} // namespace qelt
