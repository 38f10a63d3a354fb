/*
 * Draws a picture of the mesh constructor's mesh: each cell is a quadrilateral hung below the
 * surface. Each column is shifted by the surface elevation at its X nodes, and ticked distance and
 * elevation axes and station triangles are added. SetMesh and SetStations store copies of the
 * arrays and ask for a repaint. Render draws everything into an image of the requested size.
 * paintEvent only blits that image, so the picture can also be rendered off screen at any size.
 */
#include "app/MeshPreview.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// A round tick step giving about target ticks over span.
double TickStep(double span, int target)
{
    // The span is assumed positive and finite, which Render checks before calling. With span 730
    // and target 5, raw is 146 and magnitude is 100; 1×100 is too small, so the step is 2×100 =
    // 200.
    const double raw = span / std::max(1, target);
    // The floor of log10 puts raw in [magnitude, 10·magnitude), so one of the multipliers 1, 2, 5
    // or 10 always reaches it.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * magnitude >= raw)
            return m * magnitude;
    return 10.0 * magnitude;
}

// Tick values built by repeated addition can land a hair off zero, for example −1.4e-14. Those
// print as 0, and other values print with at most six significant digits.
QString TickText(double v)
{
    return QString::number(std::abs(v) < 1e-9 ? 0.0 : v, 'g', 6);
}

// The surface elevation at x, linear between the X nodes (clamped at the ends).
double SurfaceAt(const arofdoubleM &x, const arofdoubleM &surface, double at)
{
    // The X nodes must be ascending, both for the clamping and for upper_bound. With x {0, 10,
    // 20}, surface {100, 110, 90} and at 15: upper_bound finds index 2, so i is 1, t is 0.5, and
    // the elevation is 110 + 0.5·(90 − 110) = 100.
    if (at <= x.front())
        return surface.front();
    if (at >= x.back())
        return surface.back();
    const size_t i = size_t(std::upper_bound(x.begin(), x.end(), at) - x.begin()) - 1;
    const double t = (at - x[i]) / (x[i + 1] - x[i]);
    return surface[i] + t * (surface[i + 1] - surface[i]);
}

} // namespace

MeshPreview::MeshPreview(QWidget *parent) : QWidget(parent)
{
    // Keeps enough room for the fixed axis margins of PlotRect plus a usable plot.
    setMinimumSize(360, 240);
}

void MeshPreview::SetMesh(const arofdoubleM &x, const arofdoubleM &surface, const arofdoubleM &z)
{
    x_ = x;
    surface_ = surface;
    z_ = z;
    update();
}

void MeshPreview::SetStations(const arofdoubleM &positions)
{
    stations_ = positions;
    update();
}

QRect MeshPreview::PlotRect(QSize size)
{
    // Room for the elevation labels on the left and the distance labels and title below.
    return QRect(QPoint(64, 14), QPoint(size.width() - 16, size.height() - 46));
}

QImage MeshPreview::Render(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Nothing but white is drawn until there are at least two X nodes with one surface value each
    // and at least two Z nodes.
    if (x_.size() < 2 || surface_.size() != x_.size() || z_.size() < 2)
        return image;
    // The plot covers (X[0], lowest surface − last Z) to (X[last], highest surface − first Z).
    const auto [lo, hi] = std::minmax_element(surface_.begin(), surface_.end());
    const double left = x_.front(), right = x_.back();
    // With surface elevations from 100 to 120 and Z nodes from 0 to 50, the plot spans elevations
    // 120 (top) down to 50 (bottom). The whole hanging mesh therefore fits under the highest
    // surface point.
    const double bottom = *lo - z_.back(), top = *hi - z_.front();
    const QRect plot = PlotRect(size);
    // Degenerate or infinite ranges, and windows too small to hold a plot, give the blank image.
    // This also keeps TickStep away from a zero span.
    if (!(right > left) || !(top > bottom) || !std::isfinite(right - left) || !std::isfinite(top - bottom) ||
        plot.width() < 10 || plot.height() < 10)
        return image;
    const double sx = plot.width() / (right - left);
    const double sy = plot.height() / (top - bottom);
    // Maps a distance and an elevation to pixels; elevation grows upwards, so it is measured down
    // from top.
    auto px = [&](double x, double elevation) {
        return QPointF(plot.left() + (x - left) * sx, plot.top() + (top - elevation) * sy);
    };
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Pen width 0 is a cosmetic one-pixel line whatever the scale.
    p.setPen(QPen(Qt::black, 0));
    for (size_t i = 0; i + 1 < x_.size(); ++i)
        for (size_t j = 0; j + 1 < z_.size(); ++j) {
            // Cell corners follow the surface of their own column, so cells are sheared where the
            // surface slopes rather than being rectangles.
            const QPolygonF cell{px(x_[i], surface_[i] - z_[j]), px(x_[i + 1], surface_[i + 1] - z_[j]),
                                 px(x_[i + 1], surface_[i + 1] - z_[j + 1]),
                                 px(x_[i], surface_[i] - z_[j + 1])};
            p.drawPolygon(cell);
        }

    // Axes with round ticks: distance along the line below, elevation on the left.
    QFont font = p.font();
    font.setPointSizeF(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    p.drawRect(plot);
    // About one distance tick per 80 pixels and one elevation tick per 40 pixels, never fewer than
    // two targets.
    const double xStep = TickStep(right - left, std::max(2, plot.width() / 80));
    // Starts at the first multiple of the step at or after left. The tiny tolerance keeps a tick
    // exactly at the right end from being lost to rounding.
    for (double v = std::ceil(left / xStep) * xStep; v <= right + 1e-9 * xStep; v += xStep) {
        const double at = px(v, top).x();
        p.drawLine(QPointF(at, plot.bottom()), QPointF(at, plot.bottom() + 4));
        const QString t = TickText(v);
        p.drawText(QPointF(at - fm.horizontalAdvance(t) / 2.0, plot.bottom() + 6 + fm.ascent()), t);
    }
    const double zStep = TickStep(top - bottom, std::max(2, plot.height() / 40));
    for (double v = std::ceil(bottom / zStep) * zStep; v <= top + 1e-9 * zStep; v += zStep) {
        const double at = px(left, v).y();
        p.drawLine(QPointF(plot.left() - 4, at), QPointF(plot.left(), at));
        const QString t = TickText(v);
        p.drawText(QPointF(plot.left() - 6 - fm.horizontalAdvance(t), at + fm.ascent() / 2.0 - 1), t);
    }
    const QString xTitle = QStringLiteral("Distance, m");
    p.drawText(QPointF(plot.center().x() - fm.horizontalAdvance(xTitle) / 2.0, size.height() - 6), xTitle);
    p.save();
    // The elevation title is drawn rotated a quarter turn, centred on the plot's height near the
    // left edge.
    p.translate(12, plot.center().y());
    p.rotate(-90);
    const QString zTitle = QStringLiteral("Elevation, m");
    p.drawText(QPointF(-fm.horizontalAdvance(zTitle) / 2.0, fm.ascent() / 2.0), zTitle);
    p.restore();

    // The stations: a red triangle on the surface above each.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(QColor(220, 30, 30));
    for (double s : stations_) {
        // Stations off the mesh, or not finite, are not marked.
        if (!std::isfinite(s) || s < left || s > right)
            continue;
        const QPointF at = px(s, SurfaceAt(x_, surface_, s));
        // The triangle's tip touches the surface point, and its base lies 9 pixels above.
        p.drawPolygon(QPolygonF{at, at + QPointF(-5, -9), at + QPointF(5, -9)});
    }
    return image;
}

void MeshPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Render(size()));
}

} // namespace qelt
