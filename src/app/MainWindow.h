#pragma once
// The main window: the line's data and model, the data chart above the model section, the
// menus, the status bar, start-up and shut-down, and the open command.
#include "app/AutoMesh.h"
#include "app/DataChartPane.h"
#include "app/ExportCommands.h"
#include "app/FenceCommands.h"
#include "app/ImportCommands.h"
#include "app/LineCommands.h"
#include "app/LineDocument.h"
#include "app/ModelSectionHost.h"
#include "app/NetCommands.h"
#include "app/PrintCommands.h"
#include "app/ProjectFile.h"
#include "app/SectionRefresh.h"
#include "core/InversionSettings.h"
#include "platform/Prompts.h"

#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;
class QUrl;

namespace qelt
{

class TTModelSection2d;
class MainMenuHelp;
class MainSectionHost;
class TPseudoSection2d;
class BornCommands;
class Series;
class Axis;
class StatusBarProgress;
class InversionControls;
class BoundaryTools;
class TModConstr;
class ModelExchangeCommands;
class BufferCommands;
class BackgroundCommands;
class SettingsFile;
class BoreholeCommands;
class GeologyCommands;
class ProjectCommands;
class ProjectPanes;
class ViewStylePanes;
class Trectfrm;

class TForm1 : public QMainWindow, public ModelSectionHost
{
    Q_OBJECT
    // First of the members: the panes and commands that refer to it go before it.
    LineDocument doc_;

  public:
    // settingsPath: the settings file (the per-user one when empty); prompts: how the window
    // asks the user (its own dialogs when null; tests give a scripted one).
    explicit TForm1(const QString &settingsPath = {}, Prompts *prompts = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    // Every question to the user goes through this.
    Prompts &Ask() const { return *prompts_; }

    // The line and the state kept with it.
    LineDocument &Document() { return doc_; }
    const LineDocument &Document() const { return doc_; }
    // True (after saying so) while an inversion runs: commands that would replace the line, the
    // mesh or the model it reads call this first.
    bool RefusedWhileInverting();
    // What the window's groups of commands work with: the document, the prompts, the section.
    LineCommandContext Commands();
    QString ServerAddress;
    QString ScripterExePath;
    // Menu switches that keep the menu open, and menu hints in the "Help info" window.
    MainMenuHelp *MenuHelp = nullptr;
    // The main section's user boundaries and dialogs.
    std::unique_ptr<MainSectionHost> SectionHostOfMain;
    // The boundary tool window (Inversion > "Set boundaries").
    BoundaryTools *Boundaries = nullptr;
    // The boreholes drawn on the model section and their menu (MainWindowBoreholes.cpp).
    std::unique_ptr<BoreholeCommands> BoreholeCmds;
    // The polygon model and the annotation elements with their windows (MainWindowGeology.cpp).
    std::unique_ptr<GeologyCommands> GeologyCmds;
    QAction *Geologicaleditor1 = nullptr;
    QAction *Elementstoolbox1 = nullptr;

    // The open command after the dialog: project first (none yet), the text data file second.
    // True when the file was opened as a project or a data file.
    bool OpenFileFromDialog(const QString &fileName);
    // File > "Open file" without the dialog: the steps after a confirmed choice.
    void OpenChosenFile(const QString &fileName);
    void Openfile1Click();
    // A data file named on the command line opens as if chosen in the open dialog.
    void OpenCommandLineFile(const QStringList &arguments);
    void SpeedButton1Click();
    void Newmodel2Click();
    void XZscale1Click();
    void Editfile1Click();
    void About1Click();
    // The splash window for the given time.
    void ShowSplash(int milliseconds);
    // ---- The project file, "Save file", unsaved work and a new line (ProjectCommands) ----
    std::unique_ptr<ProjectCommands> Project;
    // The panes' chart and axis styles, kept in the document.
    std::unique_ptr<ViewStylePanes> StylePanes;
    // Shorthands of the project commands (MainWindowProject.cpp).
    ProjectData CollectProject() const;
    int LoadProjectFile(const QString &fileName, std::string *why = nullptr);
    bool SaveProjectFile(const QString &fileName);
    bool SaveProjectAs(const QString &chosenName);
    void ResetProject();
    bool MayReplaceLine();
    // The "Buffer" menu shows the buffers' names and ticks the filled ones.
    void Buffer1Click();
    // The "Buffer" menu's model buffers.
    std::unique_ptr<BufferCommands> BufferCmds;

    // Model exchange of the Import/Export menu.
    std::unique_ptr<ModelExchangeCommands> Exchange;
    void Context1Click();

    // The folder of the file in hand, where file dialogs start.
    QString DialogFolder() const;
    // "QeltTEM2D [" + the file's name + "]".
    void SetCaptionFor(const QString &fileName);

    // ---- Pictures, grid, section and SEG-Y files (ExportCommands.cpp) ----
    ExportCommands &Exports() const { return *exports_; }
    // The save dialog's choice: 1 the project, 2 to 5 the exports.
    void SaveByFilter(const QString &chosenName, int filterIndex)
    {
        exports_->SaveByFilter(chosenName, filterIndex);
    }

    // The background picture under the model section.
    std::unique_ptr<BackgroundCommands> BackgroundCmds;

    void RefreshModelSection(bool keepMesh) override;
    void ShowSectionPane() override;

    TModConstr *MeshConstructor() const { return modConstr_; }
    TTModelSection2d *TModelSection2d1() const { return section_; }
    TPseudoSection2d *Chart2() const { return chart2_; }
    QSplitter *abcBiSplit1() const { return split_; }
    StatusBarProgress *Progress() const { return progress_; }
    QLabel *StatusPanel(int index) const { return panels_.at(size_t(index)); }
    QMenu *OptionsMenu() const { return optionsMenu_; }
    QMenu *BufferMenu() const { return bufferMenu_; }
    QMenu *ImportExportMenu() const { return importExportMenu_; }
    QAction *XZScaleAction() const { return xzScale_; }
    InversionControls *Inversions() const { return inversionControls_; }

    // ---- The data chart pane and the Born inversion ----
    DataChartPane &DataChart() const { return *dataChart_; }
    BornCommands &Born() const { return *born_; }

    // ---- The 3D fence viewer and geo-referencing (FenceCommands.cpp) ----
    FenceCommands &Fence() const { return *fence_; }
    // ---- Print pages, project information and buffered sections (PrintCommands.cpp) ----
    PrintCommands &Printing() const { return *printing_; }

    // ---- Imported models and data overlays (ImportCommands.cpp) ----
    ImportCommands &Imports() const { return *imports_; }

    // ---- Recent files, news, update check and feedback (NetCommands.cpp) ----
    NetCommands &Net() const { return *netCmds_; }

    // ---- Surfer drawing: the exchange folder beside the settings file ----
    QString SurferFolder() const;
    // Starts a program with an argument list (QProcess by default; tests replace it).
    std::function<bool(const QString &, const QStringList &)> StartProgram;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    std::unique_ptr<ProjectPanes> projectPanes_;
    void CreateProjectCommands();
    void FormCreate();
    void BuildMenus();
    void FormClose();
    // Locks the commands that replace the line, the mesh or the model while an inversion runs.
    void LockWhileInverting();
    bool lockedWhileInverting_ = false;
    void BuildExchangeMenu();
    double DepthAxisOffset() const;
    void ReportFileFailure(const QString &fileName, const std::string &why);
    void RedrawSectionModel();
    std::unique_ptr<ExportCommands> exports_;
    // The fence commands use the print page and the section viewer.
    std::unique_ptr<PrintCommands> printing_;
    std::unique_ptr<FenceCommands> fence_;
    std::unique_ptr<NetCommands> netCmds_;
    std::unique_ptr<ImportCommands> imports_;

    QString settingsPath_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts *prompts_ = nullptr;
    TTModelSection2d *section_ = nullptr;
    TPseudoSection2d *chart2_ = nullptr;
    QSplitter *split_ = nullptr;
    StatusBarProgress *progress_ = nullptr;
    std::array<QLabel *, 5> panels_{};
    TModConstr *modConstr_ = nullptr;
    QMenu *optionsMenu_ = nullptr;
    QMenu *bufferMenu_ = nullptr;
    QMenu *importExportMenu_ = nullptr;
    QAction *xzScale_ = nullptr;
    InversionControls *inversionControls_ = nullptr;
    std::unique_ptr<DataChartPane> dataChart_;
    std::unique_ptr<BornCommands> born_;
};

} // namespace qelt
