#pragma once
// The main window: the line's data and model, the data chart above the model section, the
// menus, the status bar, start-up and shut-down, and the open command.
#include "app/AutoMesh.h"
#include "app/InversionSettings.h"
#include "app/ModelSectionHost.h"
#include "app/ProjectFile.h"
#include "app/SectionRefresh.h"

#include <QDate>
#include <QMainWindow>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QSplitter;

namespace qelt
{

class TTModelSection2d;
class MainMenuHelp;
class MainSectionHost;
class TPseudoSection2d;
class multigraph;
class CurveMouse;
class Series;
class StatusBarProgress;
class InversionControls;
class BoundaryTools;
class TModConstr;
class Timpmod1d;
class SettingsFile;
class BoreholeCommands;
class Tprntset;
class Tsgyfrm;
class Trectfrm;

// The monthly update check: on the 2nd of a month with the latch armed (5) the check runs and
// the latch is set to 0; on every other day the latch is re-armed.
void MonthlyUpdateCheck(SettingsFile &settings, const QDate &today, const std::function<void()> &check);

class TForm1 : public QMainWindow, public ModelSectionHost
{
    Q_OBJECT
  public:
    // settingsPath: the settings file (the per-user one when empty).
    explicit TForm1(const QString &settingsPath = {}, QWidget *parent = nullptr);
    ~TForm1() override;

    // The line and the state kept with it.
    LineState Line;
    MeshConstructorSettings MeshSettings;
    InversionSettings Inversion;
    arofstrM ProjectInfoTexts;
    std::vector<buffrec> Buffers;
    bool BoundaryMode = false;
    bool BackgroundShown = false;
    int PlottedQuantity = 0;
    bool InversionRunning = false;
    // True (after saying so) while an inversion runs: commands that would replace the line, the
    // mesh or the model it reads call this first.
    bool RefusedWhileInverting();
    // Extra > "X:Z=1:1 scale": equal length per unit on both axes of the model section.
    bool EqualAxisScale = false;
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
    // Project file and model buffers (MainWindowProject.cpp).
    ProjectKept KeptSections; // project sections kept for owners that are not built yet
    ProjectData CollectProject() const;
    // 0 after a project was read, -1 when the file is not one (the window unchanged).
    int LoadProjectFile(const QString &fileName);
    bool SaveProjectFile(const QString &fileName);
    // The save command after the dialog: extension ".t2d", the section's model into ModelValues.
    void SaveProjectAs(const QString &chosenName);
    void SpeedButton2Click();
    void Buffer1Click();
    // "Model 1" .. "Model 5": k = 0..4.
    void ModelBufferClick(int k);
    void StoreModelInBuffer(int k);
    void RestoreModelFromBuffer(int k);
    enum class BufferDirection { None, ToBuffer, FromBuffer };
    // Replace the buffer questions (tests); the dialogs are used when unset.
    std::function<BufferDirection()> AskBufferDirection;
    std::function<QString(const QString &)> AskBufferName;

    // Model exchange of the Import/Export menu (MainWindowExchange.cpp).
    void LoadMOD2Dfile1Click();
    // Reads a ".mod2d" file into the section's model; any other name does nothing.
    bool OpenMod2dModel(const QString &fileName);
    void SaveMOD1Dfile1Click();
    // count: -N the first N soundings' positions, N evenly spaced models, 0 the header only.
    bool SaveMod1dModels(const QString &fileName, int count);
    void N1DmodelQelt1D1Click();
    bool LoadMod1dModels(const QString &fileName, double shift);
    bool LoadModelTable(const QString &fileName);
    void Exportmodeltogeosoft1Click();
    bool ExportGeosoft(const QString &fileName, const QString &lineName);
    // Replaces the "1D model" dialog (tests): edits the grid cells in place.
    std::function<void(std::vector<std::array<std::string, 3>> &)> EditModelTable;
    void Context1Click();
    void ResetProject();

    // ---- Pictures, grid, section and SEG-Y files (MainWindowExports.cpp) ----
    // The save dialog's choices after the project (filter 1): 2 worksheet picture, 3 model
    // picture, 4 grid file, 5 section file.
    void SaveByFilter(const QString &chosenName, int filterIndex);
    bool ExportChartPicture(const QString &fileName, bool modelOnly);
    bool ExportGridFile(const QString &fileName);
    bool ExportSectionFile(const QString &fileName);
    void Outputsettings1Click();
    void ExportmodeltoSEGY1Click();
    Tprntset *PictureSettings();
    Tsgyfrm *SegyExportWindow();
    // "Would you like create grayscale image?" (a question box by default).
    std::function<bool()> AskGrayscale;
    // How the export and background dialogs are run (modal by default; tests replace it).
    std::function<int(QDialog &)> RunDialog;

    // ---- Background picture under the model section (MainWindowBackground.cpp) ----
    struct BackgroundRecord {
        QString FileName;
        bool InsertTopography = false;
    };
    BackgroundRecord Background;
    void Sectionfile1Click();
    // "Load background" after the open dialog; true when a picture was placed.
    bool LoadBackgroundFile(const QString &fileName);
    // Places a stored background; false (nothing changed) when the picture is not found or
    // cannot be read. A stored path that no longer exists is looked for by its file name beside
    // CurrentFileName, then beside openedFile (the file just opened).
    bool LoadBackgroundImage(const QString &fileName, bool insertTopography, double x1, double z1, double x2,
                             double z2, const QString &openedFile = {});
    void Remove1Click();
    void Changesizes1Click();
    void ApplyBackgroundRectangle();
    void Savebackground1Click();
    bool SaveBackground(const QString &fileName);
    void Applyrelieffilter1Click();
    // The placement a project stores: the shown picture, or the one read with the project.
    BackgroundPlacement CurrentBackgroundPlacement() const;
    Trectfrm *RectangleDialog();

    void RefreshModelSection(bool keepMesh) override;
    void ShowSectionPane() override;

    // Refusals and file-not-found reports go through this (a message box by default).
    std::function<void(const QString &)> ShowMessage;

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

    // ---- The data chart and its curve sets (MainWindowDataChart.cpp) ----
    std::unique_ptr<multigraph> ObservedCurves;
    std::unique_ptr<multigraph> CalculatedCurves;
    std::unique_ptr<CurveMouse> CurveClicks;
    QAction *Graphicsplot1 = nullptr;
    QAction *Pseudosection2d1 = nullptr;
    QAction *Apparentresistivity1 = nullptr;
    QAction *Resistanse1 = nullptr;
    QAction *Graphicssetup1 = nullptr;
    // Redraws the data chart from the data, the display mode and the plotted quantity.
    void PlotObservedData();
    void Chart2ClickSeries(Series &series, int index, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void Chart2MouseUp(Qt::MouseButton button);
    void Chart2MouseMove(QPoint p);
    // A wheel notch over the data chart; true when it was over the legend (and handled).
    bool Chart2MouseWheel(QPoint p, bool down);
    void Data1Click();
    void Apparentresistivity1Click();
    void Resistanse1Click();
    void Graphicsplot1Click();
    void Pseudosection2d1Click();
    void Graphicssetup1Click();
    // Opens "Graphics setup" on a curve set (modal).
    std::function<void(multigraph &)> ShowCurveSetup;

    // ---- The Born inversion (MainWindowBorn.cpp) ----
    // The Born worker pool (started with the window, joined when the window goes) and the
    // iterations of the last run.
    std::shared_ptr<struct BornInversionState> Born;
    void ConnectBornInversion();
    // The inversion button's Born run; refusals and failures leave the section as it was.
    void RunBornInversion();
    // Options > Inversion > "View iterations": the last run's iterations in the section viewer.
    void Viewiterations1Click();

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void FormCreate();
    void BuildMenus();
    void FormClose();
    void CreateDataChart();
    void BuildDataMenu(QMenu *data);
    BufferDirection AskBufferDirectionDialog();
    void BuildExchangeMenu();
    double DepthAxisOffset() const;
    void ReportFileFailure(const QString &fileName, const std::string &why);
    void RedrawSectionModel();
    void BuildExportMenus(QMenu *extra);
    bool PlaceBackground(const QString &pictureFile, bool insertTopography, double x1, double z1, double x2,
                         double z2, QString *why);
    Tprntset *prntset_ = nullptr;
    Tsgyfrm *sgyfrm_ = nullptr;
    Trectfrm *rectfrm_ = nullptr;

    QString settingsPath_;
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
    QAction *sendMessage_ = nullptr;
    Timpmod1d *impmod1d_ = nullptr;
    InversionControls *inversionControls_ = nullptr;
};

} // namespace qelt
