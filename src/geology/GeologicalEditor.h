#pragma once
// The geological editor: a tool window over the program's windows where the polygon model of
// the line is drawn and edited over a picture of the model section, with its tool buttons,
// File and Options menus, the section file (.sec) reader and writer and the editor's own
// borehole overlay. The polygon chart (and with it the model) belongs to the line; the window
// only edits it.
#include "chart/PictureTool.h"
#include "geology/BoreholeDrawing.h"
#include "geology/PolygonTools.h"

#include <QMainWindow>
#include <QWidget>
#include <map>
#include <memory>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;
class QToolButton;

namespace qelt
{
class Prompts;
}

namespace geology
{

// What the editor takes from the model section when it is opened.
struct SectionSnapshot {
    double XMin = 0.0, XMax = 1000.0, ZMin = 0.0, ZMax = 100.0;
    arofdoubleM XNodes, SurfaceDepths;
    QImage picture; // the rendered cells over XMin..XMax, ZMin..ZMax
    int transparency = 50;
    // Axis settings to copy (display scale and offset, titles and their placement, the vertical
    // log flag).
    double leftDisplayScale = 1.0, leftDisplayOffset = 0.0, bottomDisplayScale = 1.0,
           bottomDisplayOffset = 0.0;
    QString leftTitle, bottomTitle;
    bool leftHtmlTitle = true, bottomHtmlTitle = false;
    int leftTitlePlacement = 0, bottomTitlePlacement = 0;
    bool leftLogarithmic = false;
    SectionColors colors; // for the borehole columns
};

// The widget of the polygon chart: paints it and hands the mouse to the tools.
class PolygonChartView : public QWidget
{
    Q_OBJECT
  public:
    PolygonChartView(PolygonChart &chart, PolygonTools &tools, QWidget *parent = nullptr);
    std::function<void()> OnResized;

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

  private:
    PolygonChart &chart_;
    PolygonTools &tools_;
    void applyCursor();
};

class GeologicalEditor : public QMainWindow
{
    Q_OBJECT
  public:
    // Asks through ask, or through dialogs of its own on itself when given none.
    GeologicalEditor(PolygonChart &chart, qelt::Prompts *ask = nullptr, QWidget *parent = nullptr);
    ~GeologicalEditor() override;

    PolygonChart &PolyChart;
    PolygonTools Tools;
    qelt::PointSeries *BackgroundSeries = nullptr;
    qelt::PictureTool *BackgroundTool = nullptr;
    PolygonChartView *ChartView = nullptr;
    QToolBar *ToolsBar = nullptr;
    QLabel *PositionStatus = nullptr;
    arcar EditorBoreholes;
    double SectionLeft = 0.0, SectionTop = 0.0, SectionRight = 0.0, SectionBottom = 0.0;
    QString PictureFile;
    arofcomplexM EditorRelief;

    // Entry from the main window's "Geological editor".
    void PrepareFromModel(const SectionSnapshot &section);
    // The section file: false when it was ignored (picture missing, corner line unusable).
    bool LoadSectionFile(const QString &fileName);
    bool OpenSectionFile(const QString &fileName);
    bool SaveFile(const QString &fileName);
    // File > "Save polygons" after the dialog: type 1 section file, 2 polygon file (".plg").
    bool SavePolygons(const QString &fileName, int fileType);
    // File > "Load polygons" after the dialog.
    bool LoadPolygons(const QString &fileName, int fileType);
    // A tool button pressed (down) or released.
    void ToolButtonClicked(PolygonToolMode mode, bool down);
    // The "UnDo" button: left undoes, any other button redoes; ends a running operation.
    void UndoButtonPressed(Qt::MouseButton button);
    void SetModelSize(const QString &left, const QString &right, const QString &bottom);
    void DeleteAllPoly();
    void ShowBackground();
    void RemoveBackground();
    void LoadBoreholeData(const QString &fileName);
    // The line's plan geometry for borehole files (none: plan coordinates are not projected).
    std::function<BoreholeGeo()> LineGeometry;
    void RemoveBoreholeData();
    // Draws EditorBoreholes for the chart's horizontal range; an empty list takes the columns
    // drawn before off the chart.
    void DrawBoreholes();
    void TakeLastLineStyle();
    QToolButton *ToolButton(PolygonToolMode mode) const;
    QAction *PrintPreviewAction = nullptr;
    QAction *OutputSettingsAction = nullptr;
    QAction *ScaledAction = nullptr;

    // Options > "Output settings": the owner's picture settings dialog.
    std::function<void()> ShowOutputSettings;

  private:
    std::unique_ptr<qelt::Prompts> ownPrompts_;
    qelt::Prompts &ask_;
    std::map<PolygonToolMode, QToolButton *> buttons_;
    std::unique_ptr<BoreholeDrawer> drawer_;
    SectionColors colors_;
    int transparency_ = 50; // the model section's, given to the shapes over the background
    QScrollArea *scroll_ = nullptr;
    void buildMenus();
    void buildToolBar();
    void showChart();
    void updateStatus(double x, double z);
    bool chartVisible() const;
};

} // namespace geology
