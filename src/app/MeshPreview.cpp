#include "app/MeshPreview.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace qelt
{

MeshPreview::MeshPreview(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(300, 200);
}

void MeshPreview::SetMesh(const arofdoubleM &x, const arofdoubleM &surface, const arofdoubleM &z)
{
    x_ = x;
    surface_ = surface;
    z_ = z;
    update();
}

QImage MeshPreview::Render(QSize size) const
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    if (x_.size() < 2 || surface_.size() != x_.size() || z_.size() < 2)
        return image;
    // The picture covers (X[0], lowest surface − last Z) to (X[last], highest surface − first Z).
    const auto [lo, hi] = std::minmax_element(surface_.begin(), surface_.end());
    const double left = x_.front(), right = x_.back();
    const double bottom = *lo - z_.back(), top = *hi - z_.front();
    if (!(right > left) || !(top > bottom) || !std::isfinite(right - left) || !std::isfinite(top - bottom))
        return image;
    const double margin = 4;
    const double sx = (size.width() - 2 * margin) / (right - left);
    const double sy = (size.height() - 2 * margin) / (top - bottom);
    auto px = [&](double x, double elevation) {
        return QPointF(margin + (x - left) * sx, margin + (top - elevation) * sy);
    };
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 0));
    for (size_t i = 0; i + 1 < x_.size(); ++i)
        for (size_t j = 0; j + 1 < z_.size(); ++j) {
            const QPolygonF cell{px(x_[i], surface_[i] - z_[j]), px(x_[i + 1], surface_[i + 1] - z_[j]),
                                 px(x_[i + 1], surface_[i + 1] - z_[j + 1]),
                                 px(x_[i], surface_[i] - z_[j + 1])};
            p.drawPolygon(cell);
        }
    return image;
}

void MeshPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(0, 0, Render(size()));
}

} // namespace qelt
