#include "chart/PictureTool.h"

#include "chart/Chart.h"

#include <QPainter>
#include <QTransform>
#include <cmath>

namespace qelt
{

namespace
{

int pixelOf(double p)
{
    if (std::isnan(p))
        return 0;
    return int(std::lround(std::clamp(p, -1e7, 1e7)));
}

// The normalised target of a stretched picture, and the mirroring that maps the picture's own
// corners onto the rectangle's (possibly exchanged) edges.
QRectF targetRect(const PixelRect &r)
{
    return QRectF(QPointF(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                  QPointF(std::max(r.left, r.right) + 1, std::max(r.top, r.bottom) + 1));
}

QTransform mirrorAbout(const QRectF &t, bool mirrorX, bool mirrorY)
{
    QTransform m;
    const QPointF c = t.center();
    m.translate(c.x(), c.y());
    m.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
    m.translate(-c.x(), -c.y());
    return m;
}

} // namespace

PictureTool::PictureTool(Chart &chart) : chart_(&chart)
{
    workBitmap = QImage(1, 1, QImage::Format_RGB888); // 24 bits per pixel
}

void PictureTool::setImage(const QImage &image)
{
    image_ = image;
    recording_ = QPicture();
    kind_ = image.isNull() ? Kind::None : Kind::Bitmap;
    pictureChanged();
}

void PictureTool::setRecording(const QPicture &picture)
{
    recording_ = picture;
    image_ = QImage();
    kind_ = Kind::Recording;
    pictureChanged();
}

void PictureTool::clearPicture()
{
    image_ = QImage();
    recording_ = QPicture();
    kind_ = Kind::None;
    pictureChanged();
}

void PictureTool::pictureChanged()
{
    modified_ = true;
    chart_->invalidate();
}

QSize PictureTool::pictureSize() const
{
    if (kind_ == Kind::Bitmap)
        return image_.size();
    if (kind_ == Kind::Recording)
        return recording_.boundingRect().size();
    return {};
}

const Axis &PictureTool::horizontalAxis() const
{
    return chart_->axis(series ? series->horizAxis : AxisKind::Bottom);
}

const Axis &PictureTool::verticalAxis() const
{
    return chart_->axis(series ? series->vertAxis : AxisKind::Left);
}

PixelRect PictureTool::boundRect(bool requireTwoPoints) const
{
    const AxisScale &hs = horizontalAxis().scale;
    const AxisScale &vs = verticalAxis().scale;
    PixelRect r;
    const bool bound = series && (requireTwoPoints ? series->count() == 2 : series->count() >= 2);
    if (bound) {
        const double x0 = series->xValue(0), x1 = series->xValue(1);
        const double y0 = series->yValue(0), y1 = series->yValue(1);
        r.left = pixelOf(hs.valueToPos(std::min(x0, x1)));
        r.right = pixelOf(hs.valueToPos(std::max(x0, x1)));
        if (x1 < x0)
            std::swap(r.left, r.right);
        r.top = pixelOf(vs.valueToPos(std::max(y0, y1)));
        r.bottom = pixelOf(vs.valueToPos(std::min(y0, y1)));
        if (y1 < y0)
            std::swap(r.top, r.bottom);
    } else {
        r.left = pixelOf(hs.valueToPos(hs.cmin()));
        r.right = pixelOf(hs.valueToPos(hs.cmax()));
        r.top = pixelOf(vs.valueToPos(vs.cmax()));
        r.bottom = pixelOf(vs.valueToPos(vs.cmin()));
    }
    if (fixedVertical) {
        r.top = fixedTop;
        r.bottom = fixedBottom;
    }
    if (fixedHorizontal) {
        r.left = fixedLeft;
        r.right = fixedRight;
    }
    return r;
}

void PictureTool::updatePictureRect()
{
    pictureRect = boundRect(false);
}

double PictureTool::xValueToColumn(double x) const
{
    if (!series)
        return 0;
    const Axis &a = horizontalAxis();
    const double s = a.scale.valueToPos(x);
    if (a.scale.inverted)
        return std::max(pictureRect.left, pictureRect.right) - s;
    return s - std::min(pictureRect.left, pictureRect.right);
}

double PictureTool::yValueToRow(double y) const
{
    if (!series)
        return 0;
    const Axis &a = verticalAxis();
    const double s = a.scale.valueToPos(y);
    if (a.scale.inverted)
        return s - std::min(pictureRect.top, pictureRect.bottom);
    return std::max(pictureRect.top, pictureRect.bottom) - s;
}

double PictureTool::pixelToXValue(int x) const
{
    return series ? horizontalAxis().scale.posToValue(double(x)) : 0.0;
}

double PictureTool::pixelToYValue(int y) const
{
    return series ? verticalAxis().scale.posToValue(double(y)) : 0.0;
}

void PictureTool::beforeSeries(Chart &, ChartCanvas &canvas)
{
    if (!drawAfterSeries)
        drawPass(canvas);
}

void PictureTool::afterSeries(Chart &, ChartCanvas &canvas)
{
    if (drawAfterSeries)
        drawPass(canvas);
}

void PictureTool::drawStretched(QPainter &p, const QImage &img) const
{
    const QRectF t = targetRect(pictureRect);
    p.save();
    p.setTransform(mirrorAbout(t, pictureRect.left > pictureRect.right,
                               (pictureRect.top > pictureRect.bottom) != flipVertical),
                   true);
    p.drawImage(t, img);
    p.restore();
}

void PictureTool::drawStretched(QPainter &p, const QPicture &pic) const
{
    const QRect b = pic.boundingRect();
    if (b.isEmpty())
        return;
    const QRectF t = targetRect(pictureRect);
    p.save();
    p.setTransform(mirrorAbout(t, pictureRect.left > pictureRect.right,
                               (pictureRect.top > pictureRect.bottom) != flipVertical),
                   true);
    p.translate(t.left(), t.top());
    p.scale(t.width() / b.width(), t.height() / b.height());
    p.translate(-b.left(), -b.top());
    p.drawPicture(0, 0, pic);
    p.restore();
}

void PictureTool::fillWorkBitmap()
{
    const int w = std::max(1, std::abs(pictureRect.width()));
    const int h = std::max(1, std::abs(pictureRect.height()));
    workBitmap = QImage(w, h, QImage::Format_RGB888);
    workBitmap.fill(QColor::fromRgb(PictureTransparentColor));
    {
        QPainter p(&workBitmap);
        const QRect b = recording_.boundingRect();
        if (!b.isEmpty()) {
            p.scale(double(w) / b.width(), double(h) / b.height());
            p.translate(-b.left(), -b.top());
            p.drawPicture(0, 0, recording_);
        }
    }
    workMasked_ = workBitmap.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = PictureTransparentColor | 0xFF000000;
    for (int y = 0; y < workMasked_.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(workMasked_.scanLine(y));
        for (int x = 0; x < workMasked_.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    modified_ = false;
}

void PictureTool::drawPass(ChartCanvas &canvas)
{
    if (!hasPicture())
        return;
    Chart &chart = *chart_;
    QPainter &p = canvas.painter();
    const PixelRect old = pictureRect;
    pictureRect = boundRect(true);
    const bool changed = pictureRect.width() != old.width() || pictureRect.height() != old.height();

    p.save();
    // Rotation needs the bound series' two points; without them the picture is drawn unrotated.
    const bool rotated = rotationAngle != 0 && series && series->count() == 2;
    if (rotated) {
        const AxisScale &hs = horizontalAxis().scale;
        const AxisScale &vs = verticalAxis().scale;
        const double x0 = series->xValue(0), x1 = series->xValue(1);
        const double y0 = series->yValue(0), y1 = series->yValue(1);
        const double H = std::fabs(y1 - y0), xm = (x0 + x1) / 2;
        const double theta = rotationAngle / 180 * M_PI;
        auto screen = [&](double x, double y) { return QPointF(hs.valueToPos(x), vs.valueToPos(y)); };
        const QPointF a = screen(xm, y0), b = screen(xm, y0 + H),
                      c = screen(xm + std::fabs(std::sin(theta)) * H, y0 + std::cos(theta) * H);
        const double ac = std::hypot(c.x() - a.x(), c.y() - a.y());
        const double ab = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (ac > 0 && ab > 0) {
            const double phi =
                std::fabs(std::acos(std::clamp((c.y() - a.y()) / ac, -1.0, 1.0))) * (theta < 0 ? -1 : 1);
            double k = ac / ab;
            const int hp = pictureSize().height();
            if (hp > 0)
                k = std::abs(pictureRect.top - pictureRect.bottom) * k / hp;
            const double halfW = std::abs(pictureRect.left - pictureRect.right) / 2.0;
            const QTransform scale(1, 0, 0, k, -halfW, 0);
            const QTransform rot(std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi),
                                 std::min(pictureRect.left, pictureRect.right) + halfW, pictureRect.top);
            p.setWorldTransform(scale * rot, true);
        }
    }
    if (onPaintPicture)
        onPaintPicture(*this);
    if (cacheMetafile && isRecording() && (modified_ || changed || workMasked_.isNull()))
        fillWorkBitmap();
    if (changed) {
        if (onPictureRectChanged)
            onPictureRectChanged(*this);
        if (onPictureResized)
            onPictureResized(*this);
    }
    if (onBeforePictureDraw)
        onBeforePictureDraw(*this);
    if (pictureTransparency > 0)
        p.setOpacity(std::clamp(1.0 - pictureTransparency / 100.0, 0.0, 1.0));
    if (!rotated && chart.clipPoints)
        p.setClipRect(chart.chartRect().adjusted(0, 0, 1, 1), Qt::IntersectClip);
    if (cacheMetafile && isRecording()) {
        drawStretched(p, workMasked_);
    } else if (rotated) {
        if (isRecording())
            p.drawPicture(-recording_.boundingRect().topLeft(), recording_);
        else
            p.drawImage(QPointF(0, 0), image_);
    } else if (isRecording()) {
        drawStretched(p, recording_);
    } else {
        drawStretched(p, image_);
    }
    p.restore(); // ends blending, clipping and the world transformation
    if (changed && onAfterDrawResized)
        onAfterDrawResized(*this);
    if (onAfterPictureDraw)
        onAfterPictureDraw(*this);
    if (onPictureDrawn)
        onPictureDrawn(*this);
}

void PictureTool::mouse(Chart &, MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)
{
    const PixelRect &r = pictureRect;
    const bool inside = p.x() > std::min(r.left, r.right) && p.x() < std::max(r.left, r.right) &&
                        p.y() > std::min(r.top, r.bottom) && p.y() < std::max(r.top, r.bottom);
    if (!inside)
        return;
    switch (kind) {
    case MouseKind::Down:
        if (onPicturePress)
            onPicturePress(*this, button, mods, p.x(), p.y());
        break;
    case MouseKind::Move:
        if (onPictureMove)
            onPictureMove(*this, button, mods, p.x(), p.y());
        break;
    case MouseKind::Up:
        if (onPictureRelease)
            onPictureRelease(*this);
        break;
    }
}

} // namespace qelt
