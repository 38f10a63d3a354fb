#pragma once
// The model section view: a chart whose cell picture, extent, station marks and colour bar
// show the model. It turns the model's notices into drawing and axis settings.
#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "modelsection/SectionRenderer.h"

namespace qelt
{

class TTModelSection2d : public ChartView, public SectionRenderer
{
    Q_OBJECT
  public:
    explicit TTModelSection2d(QWidget *parent = nullptr);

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

    // Sizes the cell picture to the picture tool's rectangle and redraws it.
    void ResizeImage();
    void ResizeImageIfChanged();
    // Draws the whole chart into an image of the view's size (for pictures and tests).
    QImage RenderToImage();

    // The colour-bar marker is drawn with the chart: these set the value and repaint.
    void ColorBarPickValue(int y);
    void RedrawCursorMarker() { update(); }

  protected:
    void notify(ModelNotice n) override;
    QImage &cellPicture() override;
    void cellPictureChanged() override;
    void repaintChart() override;
    void cursorChanged() override;
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

  private:
    // Lays the chart out for the current size so the picture tool's rectangle is known.
    void layoutNow();
    void syncChartSettings();
    void pictureSize(int &width, int &height);
};

} // namespace qelt
