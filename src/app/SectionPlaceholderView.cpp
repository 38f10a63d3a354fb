#include "app/SectionPlaceholderView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qelt
{

SectionPlaceholderView::SectionPlaceholderView(const MainSectionState &section, QWidget *parent)
    : QWidget(parent), section_(section)
{
    setMinimumSize(200, 120);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

void SectionPlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const ModelSection &m = section_.Model;
    p.setPen(Qt::black);
    const QRect titleRect(0, 4, width(), 20);
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, QString::fromStdString(section_.Title));
    if (m.XNodes.size() < 2 || m.ZNodes.size() < 2 || m.Values.empty())
        return;

    const QRectF plot(60, 30, width() - 80, height() - 60);
    double top = 0, bottom = 0;
    for (size_t i = 0; i < m.XNodes.size(); ++i) {
        top = std::min(top, m.NodeDepth(int(i), 0));
        bottom = std::max(bottom, m.NodeDepth(int(i), int(m.ZNodes.size() - 1)));
    }
    for (const complex &s : section_.StationSeries)
        top = std::min(top, s.im);
    double left = m.XNodes.front(), right = m.XNodes.back();
    if (!(right > left) || !(bottom > top))
        return;
    double sx = plot.width() / (right - left), sz = plot.height() / (bottom - top);
    if (EqualAxisScale) {
        sx = sz = std::min(sx, sz);
    }
    auto px = [&](double x, double depth) {
        return QPointF(plot.left() + (x - left) * sx, plot.top() + (depth - top) * sz);
    };

    const QColor cellColour(120, 190, 120);
    p.setPen(QPen(QColor(60, 60, 60), 0));
    p.setBrush(cellColour);
    for (size_t i = 0; i + 1 < m.XNodes.size(); ++i)
        for (size_t j = 0; j + 1 < m.ZNodes.size(); ++j) {
            const int c = int(i), r = int(j);
            p.drawPolygon(QPolygonF{
                px(m.XNodes[i], m.NodeDepth(c, r)), px(m.XNodes[i + 1], m.NodeDepth(c + 1, r)),
                px(m.XNodes[i + 1], m.NodeDepth(c + 1, r + 1)), px(m.XNodes[i], m.NodeDepth(c, r + 1))});
        }

    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    for (const complex &s : section_.StationSeries) {
        const QPointF c = px(s.re, s.im);
        p.drawPolygon(QPolygonF{c + QPointF(-4, -7), c + QPointF(4, -7), c});
    }

    p.setBrush(Qt::NoBrush);
    p.drawText(QRectF(plot.left() - 50, plot.top() - 8, 46, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(top, 'g', 4));
    p.drawText(QRectF(plot.left() - 50, px(0, bottom).y() - 8, 46, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(bottom, 'g', 4));
    const double axisY = px(0, bottom).y() + 4;
    p.drawText(QRectF(plot.left() - 40, axisY, 80, 16), Qt::AlignHCenter, QString::number(left, 'g', 5));
    p.drawText(QRectF(px(right, 0).x() - 40, axisY, 80, 16), Qt::AlignHCenter,
               QString::number(right, 'g', 5));
}

} // namespace qelt
