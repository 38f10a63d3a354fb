/*
 * Paints a model section held in a shared MainSectionState. It draws the title, the renderer's
 * cell picture inside PlotRect(), a frame, the renderer's own overlay, the station markers and the
 * axis limit labels. The state is held by reference, so it must outlive the widget. Redraw()
 * rebuilds the renderer's drawing and then schedules a repaint.
 */
#include "app/SectionPlaceholderView.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qelt
{

SectionPlaceholderView::SectionPlaceholderView(MainSectionState &section, QWidget *parent)
    : QWidget(parent), section_(section)
{
    setMinimumSize(200, 120);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

QRect SectionPlaceholderView::PlotRect() const
{
    const SectionRenderer &m = section_.Model;
    // Leaves 30 px of extra room left and above for the labels. For a 400 px wide widget with 10
    // px margins on each side, the plot starts at x 40 and is 340 px wide.
    QRect plot(m.MarginLeft + 30, m.MarginTop + 30, width() - m.MarginLeft - m.MarginRight - 40,
               height() - m.MarginTop - m.MarginBottom - 50);
    // Example: a 300×100 plot for X 0..600 and Z 0..50 gives sx 0.5 and sz 2. The smaller scale,
    // 0.5, makes the plot 300×25, and its top-left corner stays put.
    if (EqualAxisScale && m.XMax > m.XMin && m.ZMax > m.ZMin) {
        // Same length per unit on both axes: shrink the longer side.
        const double sx = plot.width() / (m.XMax - m.XMin), sz = plot.height() / (m.ZMax - m.ZMin);
        const double s = std::min(sx, sz);
        plot.setWidth(int(std::lround(s * (m.XMax - m.XMin))));
        plot.setHeight(int(std::lround(s * (m.ZMax - m.ZMin))));
    }
    return plot;
}

void SectionPlaceholderView::Redraw()
{
    section_.Model.Redraw();
    update();
}

void SectionPlaceholderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    SectionRenderer &m = section_.Model;
    p.setPen(Qt::black);
    p.drawText(QRect(0, 4, width(), 20), Qt::AlignHCenter | Qt::AlignVCenter,
               QString::fromStdString(section_.Title));
    // At least two nodes on each axis, which is one cell, and a value layer are needed before
    // anything beyond the title is drawn.
    if (m.XNodes.size() < 2 || m.ZNodes.size() < 2 || m.Values.empty())
        return;
    const QRect plot = PlotRect();
    if (plot.width() < 2 || plot.height() < 2)
        return;
    // The cell image is sized to the plot before drawing, so it fills the rectangle exactly.
    m.ResizeImageIfChanged(plot.width(), plot.height());
    p.drawImage(plot.topLeft(), m.CellImage);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    m.SectionAfterDraw(p, plot);

    // Maps a model position and depth to widget pixels through the renderer's own column and row
    // conversions, offset by the plot's corner.
    auto px = [&](double x, double depth) {
        return QPointF(plot.left() + m.XValueToColumn(x), plot.top() + m.YValueToRow(depth));
    };
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    for (const complex &s : section_.StationSeries) {
        const QPointF c = px(s.re, s.im);
        // A downward triangle, 8 px wide and 7 px tall, with its tip on the station point.
        p.drawPolygon(QPolygonF{c + QPointF(-4, -7), c + QPointF(4, -7), c});
    }

    p.setBrush(Qt::NoBrush);
    const auto label = [](double v) { return QString::number(v, 'g', 5); };
    // ZMin is labelled at the top and ZMax at the bottom, because depth grows downward.
    p.drawText(QRect(plot.left() - 60, plot.top() - 8, 56, 16), Qt::AlignRight | Qt::AlignVCenter,
               label(m.ZMin));
    p.drawText(QRect(plot.left() - 60, plot.bottom() - 8, 56, 16), Qt::AlignRight | Qt::AlignVCenter,
               label(m.ZMax));
    p.drawText(QRect(plot.left() - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter, label(m.XMin));
    p.drawText(QRect(plot.right() - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter, label(m.XMax));
}

} // namespace qelt
