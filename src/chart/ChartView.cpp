#include "chart/ChartView.h"

#include <QMouseEvent>
#include <QPainter>

namespace qelt
{

ChartView::ChartView(QWidget *parent) : ChartView(new Chart, parent) {}

ChartView::ChartView(Chart *chart, QWidget *parent) : QWidget(parent), chart_(chart)
{
    if (!chart_->parent())
        chart_->setParent(this);
    setMouseTracking(true);
    connect(chart_, &Chart::changed, this, qOverload<>(&QWidget::update));
}

ChartView::~ChartView() = default;

void ChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    chart_->render(p, rect());
    if (drag_ == Drag::Zoom) {
        zoomPen.apply(p);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(from_, to_).normalized());
    }
}

void ChartView::mousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (chart_->mouseEvent(MouseKind::Down, e->button(), e->modifiers(), p))
        return;
    if (!chart_->chartRect().contains(p))
        return;
    if (e->button() == zoomButton && chart_->allowZoom) {
        drag_ = Drag::Zoom;
    } else if (e->button() == panButton && chart_->panning != PanningMode::None) {
        drag_ = Drag::Pan;
    } else {
        return;
    }
    from_ = to_ = p;
}

void ChartView::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    const Qt::MouseButton button =
        drag_ == Drag::None ? Qt::NoButton : (drag_ == Drag::Zoom ? zoomButton : panButton);
    if (chart_->mouseEvent(MouseKind::Move, button, e->modifiers(), p))
        return;
    if (drag_ == Drag::Zoom) {
        to_ = p;
        update();
    } else if (drag_ == Drag::Pan) {
        chart_->pan(p - to_);
        to_ = p;
    }
}

void ChartView::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    const Drag drag = drag_;
    drag_ = Drag::None;
    if (chart_->mouseEvent(MouseKind::Up, e->button(), e->modifiers(), p)) {
        update();
        return;
    }
    if (drag == Drag::Zoom) {
        to_ = p;
        if (to_.x() < from_.x() && to_.y() < from_.y())
            chart_->undoZoom();
        else if (std::abs(to_.x() - from_.x()) >= minimumZoomDrag &&
                 std::abs(to_.y() - from_.y()) >= minimumZoomDrag)
            chart_->zoomRect(QRect(from_, to_).normalized());
        update();
    }
}

} // namespace qelt
