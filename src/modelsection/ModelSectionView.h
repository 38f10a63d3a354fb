#pragma once
// The model section view: a chart whose cell picture, extent, station marks and colour bar
// show the model. It turns the model's notices into drawing and axis settings.
#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "modelsection/SectionEditor.h"

#include <functional>
#include <memory>

class QMenu;
class QAction;
class QDialog;

class QPainter;

namespace qelt
{

class SmoothImageGL;
class CellSetupDialog;
class ModelSetupDialog;

class ModelSectionView : public ChartView, public SectionEditor
{
    Q_OBJECT
  public:
    explicit ModelSectionView(QWidget *parent = nullptr);
    ~ModelSectionView() override;

    PictureTool *CellImageTool = nullptr; // holds the cell picture, bound to the extent series
    PointSeries *ExtentSeries = nullptr;  // (XMin, ZMin) and (XMax, ZMax), invisible
    PointSeries *StationSeries = nullptr; // station marks
    PointSeries *BackgroundSeries = nullptr;
    PictureTool *BackgroundTool = nullptr; // background picture under the cells, set by the owner
    arofcomplexM StationMarks;             // station positions with their surface depth

    double XValueToColumn(double x) const override;
    double YValueToRow(double z) const override;
    double PixelToX(double chartX) const override;
    double PixelToZ(double chartY) const override;
    // The colour-bar popup's "Print preview": this chart alone on the page.
    void printPreview() override;

    // Lays the chart out at the view's size, then sizes the cell picture to the picture tool's
    // rectangle and redraws it.
    void ResizeImage();
    // Sizes the cell picture to the picture tool's rectangle as last drawn, when it differs.
    void ResizeImageIfChanged();
    // Draws the whole chart into an image of the view's size (for pictures and tests).
    QImage RenderToImage();
    // Draws the whole chart on a painter in bounds of the view's size (a PDF page's vectors).
    void RenderTo(QPainter &painter, const QRect &bounds);

    // The colour-bar marker is drawn with the chart: these set the value and repaint.
    void ColorBarPickValue(int y);
    void RedrawCursorMarker() { update(); }

    // The five popup menus; item indexes match the menu handlers.
    QMenu *MainPopup = nullptr;
    QMenu *SelectionSubmenu = nullptr;
    QMenu *MeshModeSubmenu = nullptr;
    QMenu *DisplayPopup = nullptr;
    QMenu *ColorBarPopup = nullptr;
    QMenu *ZMeshPopup = nullptr;
    QMenu *XMeshPopup = nullptr;
    // The menu opened last (for tests and the owner).
    QMenu *LastPopup = nullptr;
    // Sets the menus' check marks from the section's state.
    void UpdatePopupChecks();

    // The host when the owner gives none: values and texts asked through the view's prompts.
    SectionHost &DefaultHost();

    // --- the smooth image (off-screen OpenGL) ---
    // Makes the context, loads the palette texture and renders; false without OpenGL here.
    bool BuildSmoothImage();
    bool RecreateSmoothImage();
    bool RenderSmoothImage();
    void UploadPaletteTexture();
    void ReleaseGLContext();
    SmoothImageGL *SmoothGL() const { return smooth_.get(); }

    // Called when the chart takes other margins from the settings (MarginLeft, MarginRight,
    // MarginTop, MarginBottom), which it does before each layout: a chart lined up with the
    // section follows them.
    std::function<void(ModelSectionView &)> OnMarginsChanged;

    // The Cell setup and Model setup dialogs, made on first use and kept.
    CellSetupDialog *CellSetup = nullptr;
    ModelSetupDialog *ModelSetup = nullptr;

  protected:
    void notify(ModelNotice n) override;
    QRect plotRect() const override;
    QRect cellImageRect() const override;
    double shownDepth(double z) const override;
    void openCellPopup(QPoint p) override;
    void openRegionPopup(int region, QPoint p) override;
    void cursorMarkerChanged() override { update(); }
    void pickColorBarValue(int y) override { ColorBarPickValue(y); }
    void setZoomAndScroll(bool on) override;
    void openCellSetup(std::int32_t column, std::int32_t row) override;
    void renderSmoothImage() override;
    void smoothPaletteChanged() override { UploadPaletteTexture(); }
    void buildSmoothImage() override { BuildSmoothImage(); }
    void openModelSetup() override;
    bool zoomAndScroll() const override { return zoomAndScroll_; }
    bool chartDragging() const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    // Opens a popup menu at a chart pixel; non-blocking.
    virtual void showPopup(QMenu *menu, QPoint p);
    QImage &cellPicture() override;
    void cellPictureChanged() override;
    void repaintChart() override;
    void cursorChanged() override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

  private:
    void buildPopups();
    std::unique_ptr<SectionHost> defaultHost_;
    Qt::MouseButtons held_ = Qt::NoButton;
    std::unique_ptr<SmoothImageGL> smooth_;
    bool zoomAndScroll_ = false;
    // Lays the chart out for the current size so the picture tool's rectangle is known.
    void layoutNow();
    void fitPictureToRect();
    void syncChartSettings();
    void pictureSize(int &width, int &height);
};

} // namespace qelt
