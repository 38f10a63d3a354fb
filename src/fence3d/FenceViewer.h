#pragma once
// "3D sections viewer": the lines of a fence in a table and on a plan map, the fence in 3D with
// its slice, colour scale, opacity, axis scales and rotation, and the exports and video.
#include "fence3d/AerialMap.h"
#include "fence3d/FenceDrawing.h"
#include "fence3d/FenceExports.h"
#include "fence3d/FenceSlice.h"
#include "fence3d/MultiSectionProject.h"
#include "fence3d/Plot3d.h"
#include "platform/Prompts.h"
#include "platform/ScriptRunner.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSlider;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QToolBar;
class QToolButton;

namespace qelt
{

class ChartView;
class LineSeries;
class PointSeries;
class PictureTool;
class RecordVideoWindow;
class SurferSliceDialog;

class FenceViewer : public QDialog
{
    Q_OBJECT
  public:
    // Asks through ask (its own dialogs when none).
    explicit FenceViewer(Prompts *ask = nullptr, QWidget *owner = nullptr);
    ~FenceViewer() override;

    // The viewer's state.
    FenceScene Scene; // Lines: 0 the slice plane, 1 the current line, 2.. added models
    FenceDrawState Draw;
    SlicePlane Plane;
    SliceMap Map;
    FenceViewAngles Angles;
    bool IndividualScales = false;
    double ScaleX = 1, ScaleY = 1, ScaleZ = 1;
    bool AutomaticLimits = true;
    bool LegendDragging = false;
    QPoint LastMousePos;
    QTimer RotationTimer; // rotation: 100 ms, 4 degrees per tick

    // Supplied by the main window.
    FenceModelLoader Loader;
    std::function<void(const FenceLineList &)> WriteGeocoords;
    // "Multi sections": the lines' sections side by side in the section buffer viewer.
    std::function<void()> ShowMultiSections;
    // "Print preview": the print page of the 3D view.
    std::function<void()> ShowPrintPreview;
    const geology::arcar *Boreholes = nullptr;
    int Zone = 30;
    // The outside mapping program's script runner and how it is started (empty: detached).
    std::function<QString()> RunnerPath;
    ProgramStarter StartProgram;
    // Where the Surfer export writes; empty: ExchangeFolder().
    QString SurferFolder;
    // Where the viewer's questions go (its own dialogs unless the main window gives its own).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    // After the lines changed: table, extents, colour limits, slice, plan map, axes, repaint.
    void LinesChanged();
    void FillTable();
    void ApplyAxisScales();
    void UpdateColorScaleLimits();
    void PlotLinesMap();
    // Rebuilds the slice from the plane controls; true when a slice was triangulated.
    bool BuildXYSlice(const QString &baseFileName = {});
    void CopySliceToMap();
    void RemoveSlice();
    // The aerial map behind the plan map and on the floor of the 3D box.
    void LoadAerialMap();
    void ShowAerialMap(const AerialMapSettings &settings, double factor = 1.0);
    void HideAerialMap();

    // Commands (also reached from the tool bar and the popup).
    bool OpenProject(const QString &fileName, QString *message = nullptr);
    bool SaveOutput(FenceSaveType type, const QString &fileName, QString *message = nullptr);
    // "Open" and "Save": the file asked, then OpenProject / SaveOutput, and what they said.
    void OpenProjectClick();
    void SaveProjectClick();
    // "+": a model file asked and added as a line.
    void AddRow();
    // "-": removes the current line, or says that only added lines can be.
    void RemoveRowClick();
    bool RemoveRow(int row);
    void RotateOneStep();
    void ToggleRotation();
    void ShowOpacityEditor();
    void ShowPaletteDialog();
    void ShowAxisDialog(int axis); // 0 x, 1 y, 2 z
    void Show3DOptions();
    // Records a video of the rotating fence into fileName (MovieFileName() when empty).
    int CreateVideo(const QString &fileName = {});
    // "Surfer": the slice dialog, then ExportSlicesToSurfer with its choices.
    void ExportToSurferClick();
    // Writes the slices at the depths (in script order), the level file and the script into
    // the exchange folder and starts the script runner; the text to show the user, empty when
    // the runner started.
    QString ExportSlicesToSurfer(const arofdoubleM &depths, bool threeD, int columns, int rows);
    void SetIndividualScales(bool on);
    void SetScaleSlider(int axis, int position);
    void SetScaleText(const QString &text);
    void SetActiveParameter(int p);

    // A frame of the 3D view through the framebuffer object.
    QImage RenderFrame(int w = 0, int h = 0, double overlayScale = 1);

    // Widgets.
    QTabWidget *Pages;
    QTableWidget *LinesTable;
    ChartView *PlanMap;
    Plot3dWidget *FenceView;
    QToolButton *SlicePlaneButton; // slice plane on/off
    QToolButton *SliceModeButton;  // depth below ground or level
    QLineEdit *SliceValueEdit;     // the slice plane's depth or level
    QToolButton *IndividualScalesButton;
    QLineEdit *ScalesEdit;           // "X:Y:Z" scales
    QToolButton *PrintPreviewButton; // print preview, enabled when the host offers it
    QAction *MultiSectionsAction;    // multi sections, enabled when the host offers it
    QLineEdit *LimitMinEdit, *LimitMaxEdit;
    QCheckBox *AutomaticLimitsCheck, *BoreholesCheck;
    QSlider *ScaleSliders[3];
    QMenu *OptionsMenu;
    QAction *RotateAction, *CreateVideoAction, *CopySliceToMapAction, *RemoveSliceAction;
    QStatusBar *StatusBar;
    SurferSliceDialog *SurferSlices;
    PictureTool *SliceMapTool = nullptr;
    PointSeries *SliceMapAnchor = nullptr;
    PictureTool *MapTool = nullptr;
    PointSeries *MapAnchor = nullptr;

  protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

  private:
    void buildPages();
    void buildToolBar(QToolBar *bar);
    void chartMouseDown(QMouseEvent *e);
    void chartMouseMove(QMouseEvent *e);
    void chartMouseUp(QMouseEvent *e);
    void tableCellChanged(int row, int column);
    void refreshLimitEdits();
    std::vector<LineSeries *> mapSeries_;
    bool fillingTable_ = false;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
    // The "Record video" window while "Create video" waits on it.
    QPointer<RecordVideoWindow> videoWindow_;
};

} // namespace qelt
