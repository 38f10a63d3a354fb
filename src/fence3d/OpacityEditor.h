#pragma once
// "Opacity vs parameter value": the value histogram and the opacity curve of the 3D fence over
// the colour band of its palette. Dragging a point changes its opacity (with Ctrl, every point
// on its side follows); a right click sets every point to the opacity under the mouse.
#include "fence3d/FenceScene3d.h"

#include <QDialog>

#include <functional>

namespace qelt
{

class OpacityChart : public QWidget
{
    Q_OBJECT
  public:
    explicit OpacityChart(QWidget *parent = nullptr);

    arofcomplexM *Curve = nullptr; // edited in place
    arofintM Histogram;
    bool LogScale = false;
    std::function<std::int32_t(double)> ValueToColor;
    std::function<void()> Changed; // after a mouse release

    QRect PlotRect() const;
    double XToValue(double px) const;
    double ValueToX(double v) const;
    double OpacityToY(double o) const;
    double YToOpacity(double py) const;
    QSize sizeHint() const override { return {520, 320}; }

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    int dragged_ = -1;
    bool spread_ = false;
};

class OpacityEditor : public QDialog
{
    Q_OBJECT
  public:
    explicit OpacityEditor(QWidget *owner = nullptr);
    OpacityChart *CurveView;
};

} // namespace qelt
