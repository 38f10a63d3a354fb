#pragma once
// A thin widget over a chart: paints it, and turns the mouse into the chart's events, a zoom
// rectangle (a drag towards the upper left undoes the zoom) and panning.
#include "chart/Chart.h"

#include <QWidget>

namespace qelt
{

class ChartView : public QWidget
{
    Q_OBJECT
  public:
    explicit ChartView(QWidget *parent = nullptr);
    // A view over a chart made elsewhere (a chart without a parent becomes the view's child).
    explicit ChartView(Chart *chart, QWidget *parent = nullptr);
    ~ChartView() override;

    Chart &chart() { return *chart_; }

    Qt::MouseButton zoomButton = Qt::LeftButton;
    Qt::MouseButton panButton = Qt::RightButton;
    // Smallest drag (pixels) that zooms.
    int minimumZoomDrag = 4;
    PenStyle zoomPen{ColorBlack, 1, PenLineStyle::Dot};

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    enum class Drag { None, Zoom, Pan };
    Chart *chart_;
    Drag drag_ = Drag::None;
    QPoint from_;
    QPoint to_;
};

} // namespace qelt
