#pragma once
// The main window, a shell of menus and panes: the data chart above the model section, the
// status bar, start-up and shut-down. Its commands are groups of their own on the line's
// document, each reached through one accessor.
#include "app/DataChartPane.h"
#include "app/ExportCommands.h"
#include "app/FenceCommands.h"
#include "app/ImportCommands.h"
#include "app/LineCommands.h"
#include "app/LineDocument.h"
#include "app/LineFileCommands.h"
#include "app/ModelSectionHost.h"
#include "app/NetCommands.h"
#include "app/PrintCommands.h"
#include "platform/Prompts.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QSplitter;

namespace qelt
{

class ModelSectionView;
class MainMenuHelp;
class MainSectionHost;
class PseudoSection2d;
class BornCommands;
class StatusBarProgress;
class StatusLabel;
class InversionControls;
class BoundaryTools;
class MeshConstructorDialog;
class ModelExchangeCommands;
class BufferCommands;
class BackgroundCommands;
class BoreholeCommands;
class GeologyCommands;
class ProjectCommands;
class ProjectPanes;
class ViewStylePanes;

// The status bar's last panel when it has nothing of the line to say.
inline constexpr char StatusBarHint[] = "Use right click on mainmenu for hints";

class MainWindow : public QMainWindow, public ModelSectionHost
{
    Q_OBJECT
    // First of the members: the panes and commands that refer to it go before it.
    LineDocument doc_;

  public:
    // settingsPath: the settings file (the per-user one when empty); prompts: how the window
    // asks the user (its own dialogs when null; tests give a scripted one).
    explicit MainWindow(const QString &settingsPath = {}, Prompts *prompts = nullptr,
                        QWidget *parent = nullptr);
    ~MainWindow() override;

    // Every question to the user goes through this.
    Prompts &Ask() const { return *prompts_; }

    // The line and the state kept with it.
    LineDocument &Document() { return doc_; }
    const LineDocument &Document() const { return doc_; }
    // What the window's groups of commands work with: the document, the prompts, the section.
    LineCommandContext Commands();
    // Settings read at start and written at close: the news server and the drawing program.
    QString ServerAddress;
    QString ScripterExePath;
    // Starts a program with an argument list (QProcess by default; tests replace it).
    std::function<bool(const QString &, const QStringList &)> StartProgram;

    // ---- The groups of commands ----
    // File > "Open file", the command line's file, the mesh constructor, "Edit file".
    LineFileCommands &Files() const { return *files_; }
    // The project file, "Save file", unsaved work and a new line.
    ProjectCommands &Project() const { return *project_; }
    // The panes' chart and axis styles, kept in the document.
    ViewStylePanes &StylePanes() const { return *stylePanes_; }
    // The "Buffer" menu's model buffers.
    BufferCommands &ModelBuffers() const { return *bufferCmds_; }
    // Model exchange of the Import/Export menu.
    ModelExchangeCommands &Exchange() const { return *exchange_; }
    // The background picture under the model section.
    BackgroundCommands &Background() const { return *backgroundCmds_; }
    // The boreholes drawn on the model section and their menu.
    BoreholeCommands &Boreholes() const { return *boreholeCmds_; }
    // The polygon model and the annotation elements with their windows.
    GeologyCommands &Geology() const { return *geologyCmds_; }
    // The main section's user boundaries and dialogs.
    MainSectionHost &SectionHost() const { return *sectionHost_; }
    // The boundary tool window (Inversion > "Set boundaries").
    BoundaryTools &Boundaries() const { return *boundaries_; }
    // Menu switches that keep the menu open, and menu hints in the "Help info" window.
    MainMenuHelp &MenuHelp() const { return *menuHelp_; }
    // Pictures, grid, section and SEG-Y files.
    ExportCommands &Exports() const { return *exports_; }
    // The data chart pane and the Born inversion.
    DataChartPane &DataChart() const { return *dataChart_; }
    BornCommands &Born() const { return *born_; }
    // The 3D fence viewer and geo-referencing.
    FenceCommands &Fence() const { return *fence_; }
    // Print pages, project information and buffered sections.
    PrintCommands &Printing() const { return *printing_; }
    // Imported models and data overlays.
    ImportCommands &Imports() const { return *imports_; }
    // Recent files, news, update check and feedback.
    NetCommands &Net() const { return *netCmds_; }
    InversionControls *Inversions() const { return inversionControls_; }

    // ---- Panes, menus and the status bar ----
    MeshConstructorDialog *MeshConstructor() const { return modConstr_; }
    ModelSectionView *SectionView() const { return section_; }
    PseudoSection2d *DataChartView() const { return dataChartView_; }
    QSplitter *SectionSplitter() const { return split_; }
    StatusBarProgress *Progress() const { return progress_; }
    QLabel *StatusPanel(int index) const { return panels_.at(size_t(index)); }
    // The last panel: the hint, or the path of the project saved last.
    StatusLabel *NoticePanel() const { return noticePanel_; }
    QMenu *OptionsMenu() const { return optionsMenu_; }
    QMenu *BufferMenu() const { return bufferMenu_; }
    QMenu *ImportExportMenu() const { return importExportMenu_; }
    QAction *XZScaleAction() const { return xzScale_; }
    QAction *GeologicalEditorAction() const { return geologicalEditor_; }
    QAction *ElementsToolboxAction() const { return elementsToolbox_; }

    // The "Buffer" menu shows the buffers' names and ticks the filled ones.
    void UpdateBufferMenu();
    void ShowAbout();
    // The splash window for the given time.
    void ShowSplash(int milliseconds);
    // Help > "Manual".
    void ShowManual();
    // "Direct drawing to surfer": the exchange folder beside the settings file.
    QString SurferFolder() const;

    void RefreshModelSection(bool keepMesh) override;
    void ShowSectionPane() override;

  protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void CreateProjectCommands();
    void CreateFileCommands();
    void FormCreate();
    void BuildMenus();
    void BuildExchangeMenu();
    void FormClose();
    // Locks the commands that replace the line, the mesh or the model while an inversion runs.
    void LockWhileInverting();
    bool lockedWhileInverting_ = false;

    QString settingsPath_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts *prompts_ = nullptr;
    ModelSectionView *section_ = nullptr;
    PseudoSection2d *dataChartView_ = nullptr;
    QSplitter *split_ = nullptr;
    StatusBarProgress *progress_ = nullptr;
    std::array<QLabel *, 5> panels_{};
    StatusLabel *noticePanel_ = nullptr;
    MeshConstructorDialog *modConstr_ = nullptr;
    QMenu *optionsMenu_ = nullptr;
    QMenu *bufferMenu_ = nullptr;
    QMenu *importExportMenu_ = nullptr;
    QAction *xzScale_ = nullptr;
    QAction *geologicalEditor_ = nullptr;
    QAction *elementsToolbox_ = nullptr;
    MainMenuHelp *menuHelp_ = nullptr;
    BoundaryTools *boundaries_ = nullptr;
    InversionControls *inversionControls_ = nullptr;

    std::unique_ptr<DataChartPane> dataChart_;
    std::unique_ptr<ExportCommands> exports_;
    // The fence commands use the print page and the section viewer.
    std::unique_ptr<PrintCommands> printing_;
    std::unique_ptr<FenceCommands> fence_;
    std::unique_ptr<NetCommands> netCmds_;
    std::unique_ptr<ImportCommands> imports_;
    std::unique_ptr<MainSectionHost> sectionHost_;
    std::unique_ptr<BornCommands> born_;
    std::unique_ptr<BoreholeCommands> boreholeCmds_;
    std::unique_ptr<ModelExchangeCommands> exchange_;
    std::unique_ptr<BufferCommands> bufferCmds_;
    std::unique_ptr<BackgroundCommands> backgroundCmds_;
    std::unique_ptr<GeologyCommands> geologyCmds_;
    std::unique_ptr<ViewStylePanes> stylePanes_;
    std::unique_ptr<ProjectPanes> projectPanes_;
    std::unique_ptr<ProjectCommands> project_;
    std::unique_ptr<LineFileCommands> files_;
};

} // namespace qelt
