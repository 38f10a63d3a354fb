/*
 * Draws a bitmap or recorded picture inside a chart, stretched over a pixel rectangle taken from
 * the bound series' first two points or the axis ranges, with fixed extents overriding either.
 * drawPass() runs once per paint, from beforeSeries() or afterSeries() as DrawAfterSeries chooses:
 * it recomputes PictureRect, sets up rotation, fires the events, refreshes a recording's bitmap
 * cache and draws. Edges of PictureRect may be exchanged; targetRect() normalises them and
 * mirrorAbout() flips the drawing back onto them. mouse() tests clicks against the last
 * PictureRect.
 */
#include "chart/PictureTool.h"

#include "chart/Chart.h"

#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <cmath>

namespace qelt
{

namespace
{

int pixelOf(double p)
{
    // NaN becomes 0 and other values, infinities included, are clamped to plus or minus 1e7 so the
    // rounded result fits an int.
    if (std::isnan(p))
        return 0;
    return int(std::lround(std::clamp(p, -1e7, 1e7)));
}

// The normalised target of a stretched picture (right and bottom edges exclusive, so a picture
// made at the rectangle's size maps pixel for pixel), and the mirroring that maps the picture's
// own corners onto the rectangle's (possibly exchanged) edges.
QRectF targetRect(const PixelRect &r)
{
    // E.g. left 200, right 100 gives x from 100 to 200.
    return QRectF(QPointF(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                  QPointF(std::max(r.left, r.right), std::max(r.top, r.bottom)));
}

QTransform mirrorAbout(const QRectF &t, bool mirrorX, bool mirrorY)
{
    // Mirrors about the rectangle's centre, so the rectangle maps onto itself: with centre x 150,
    // x 100 goes to 200.
    QTransform m;
    const QPointF c = t.center();
    m.translate(c.x(), c.y());
    m.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
    m.translate(-c.x(), -c.y());
    return m;
}

// The picture with its transparent colour RGB (255, 255, 254) turned into alpha.
QImage withTransparentKey(const QImage &img)
{
    QImage out = img.convertToFormat(QImage::Format_ARGB32);
    // Only exact matches become fully transparent; every other pixel keeps its colour.
    const QRgb key = PictureTransparentColor | 0xFF000000;
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (line[x] == key)
                line[x] = 0;
    }
    return out;
}

// Devices that keep vectors: pages, recorded pictures and drawings.
bool IsVectorDevice(const QPainter &p)
{
    if (!p.paintEngine())
        return false;
    switch (p.paintEngine()->type()) {
    case QPaintEngine::Pdf:
    case QPaintEngine::Picture:
    case QPaintEngine::SVG:
    case QPaintEngine::Windows:
    case QPaintEngine::MacPrinter:
        return true;
    default:
        return false;
    }
}

} // namespace

PictureTool::PictureTool(Chart &chart) : chart_(&chart)
{
    WorkBitmap = QImage(1, 1, QImage::Format_RGB888); // 24 bits per pixel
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
    // Dropping the masked copy and setting modified_ make the next drawPass() rebuild the masked
    // bitmap and, for a cached recording, the work bitmap.
    imageMasked_ = QImage();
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
    // drawPass asks for exactly two points, UpdatePictureRect for at least two; otherwise the
    // rectangle spans the axes' current ranges.
    const bool bound = series && (requireTwoPoints ? series->count() == 2 : series->count() >= 2);
    if (bound) {
        const double x0 = series->xValue(0), x1 = series->xValue(1);
        const double y0 = series->yValue(0), y1 = series->yValue(1);
        r.left = pixelOf(hs.ValueToPos(std::min(x0, x1)));
        r.right = pixelOf(hs.ValueToPos(std::max(x0, x1)));
        // After the swap left is always the first point's pixel and right the second's; on an axis
        // whose pixels grow with the value, x1 below x0 makes left exceed right and mirrors the
        // picture.
        if (x1 < x0)
            std::swap(r.left, r.right);
        r.top = pixelOf(vs.ValueToPos(std::max(y0, y1)));
        r.bottom = pixelOf(vs.ValueToPos(std::min(y0, y1)));
        // After the swap top is always the second point's pixel and bottom the first's, so y1
        // below y0 exchanges them and mirrors the picture vertically.
        if (y1 < y0)
            std::swap(r.top, r.bottom);
    } else {
        r.left = pixelOf(hs.ValueToPos(hs.cmin()));
        r.right = pixelOf(hs.ValueToPos(hs.cmax()));
        r.top = pixelOf(vs.ValueToPos(vs.cmax()));
        r.bottom = pixelOf(vs.ValueToPos(vs.cmin()));
    }
    if (FixedVertical) {
        r.top = FixedTop;
        r.bottom = FixedBottom;
    }
    if (FixedHorizontal) {
        r.left = FixedLeft;
        r.right = FixedRight;
    }
    return r;
}

void PictureTool::UpdatePictureRect()
{
    PictureRect = boundRect(false);
}

double PictureTool::XValueToColumn(double x) const
{
    if (!series)
        return 0;
    const Axis &a = horizontalAxis();
    const double s = a.scale.ValueToPos(x);
    if (a.scale.Inverted)
        return std::max(PictureRect.left, PictureRect.right) - s;
    return s - std::min(PictureRect.left, PictureRect.right);
}

double PictureTool::YValueToRow(double y) const
{
    if (!series)
        return 0;
    const Axis &a = verticalAxis();
    const double s = a.scale.ValueToPos(y);
    if (a.scale.Inverted)
        return s - std::min(PictureRect.top, PictureRect.bottom);
    return std::max(PictureRect.top, PictureRect.bottom) - s;
}

double PictureTool::PixelToXValue(int x) const
{
    return series ? horizontalAxis().scale.PosToValue(double(x)) : 0.0;
}

double PictureTool::PixelToYValue(int y) const
{
    return series ? verticalAxis().scale.PosToValue(double(y)) : 0.0;
}

void PictureTool::beforeSeries(Chart &, ChartCanvas &canvas)
{
    if (!DrawAfterSeries)
        drawPass(canvas);
}

void PictureTool::afterSeries(Chart &, ChartCanvas &canvas)
{
    if (DrawAfterSeries)
        drawPass(canvas);
}

void PictureTool::mirrorOntoTarget(QPainter &p, const QRectF &target) const
{
    // A horizontal mirror when left exceeds right; a vertical one when top exceeds bottom or
    // flipVertical is set, but not both.
    p.setTransform(mirrorAbout(target, PictureRect.left > PictureRect.right,
                               (PictureRect.top > PictureRect.bottom) != flipVertical),
                   true);
}

void PictureTool::stretchOntoTarget(QPainter &p, const QRectF &source) const
{
    // The mirror is set first, so it acts after the stretch, which sends source x to t.left + (x -
    // source.left) * scale: a 50-wide source over 100 to 200 sends 25 to 150.
    const QRectF t = targetRect(PictureRect);
    mirrorOntoTarget(p, t);
    p.translate(t.left(), t.top());
    p.scale(t.width() / source.width(), t.height() / source.height());
    p.translate(-source.left(), -source.top());
}

void PictureTool::drawStretched(QPainter &p, const QImage &img) const
{
    const QRectF t = targetRect(PictureRect);
    p.save();
    mirrorOntoTarget(p, t);
    p.drawImage(t, img);
    p.restore();
}

void PictureTool::drawStretched(QPainter &p, const QPicture &pic) const
{
    const QRect b = pic.boundingRect();
    if (b.isEmpty())
        return;
    p.save();
    stretchOntoTarget(p, b);
    p.drawPicture(0, 0, pic);
    p.restore();
}

bool PictureTool::drawVectors(QPainter &p)
{
    // Only a bitmap, on a vector device, with a handler set; otherwise the caller draws the
    // bitmap.
    if (!OnDrawVectors || kind_ != Kind::Bitmap || image_.isNull() || !IsVectorDevice(p))
        return false;
    p.save();
    stretchOntoTarget(p, QRectF(0, 0, image_.width(), image_.height()));
    p.setClipRect(QRectF(0, 0, image_.width(), image_.height()), Qt::IntersectClip); // as the bitmap
    const bool drawn = OnDrawVectors(*this, p);
    p.restore();
    return drawn;
}

void PictureTool::fillWorkBitmap()
{
    const int w = std::max(1, std::abs(PictureRect.width()));
    const int h = std::max(1, std::abs(PictureRect.height()));
    WorkBitmap = QImage(w, h, QImage::Format_RGB888);
    // Filled with the transparent colour so whatever the recording leaves unpainted is transparent
    // in workMasked_.
    WorkBitmap.fill(QColor::fromRgb(PictureTransparentColor));
    {
        QPainter p(&WorkBitmap);
        const QRect b = recording_.boundingRect();
        if (!b.isEmpty()) {
            p.scale(double(w) / b.width(), double(h) / b.height());
            p.translate(-b.left(), -b.top());
            p.drawPicture(0, 0, recording_);
        }
    }
    workMasked_ = withTransparentKey(WorkBitmap);
    modified_ = false;
}

void PictureTool::drawPass(ChartCanvas &canvas)
{
    if (!hasPicture())
        return;
    Chart &chart = *chart_;
    QPainter &p = canvas.painter();
    const PixelRect old = PictureRect;
    PictureRect = boundRect(true);
    // Compares signed sizes, so a rectangle of the same extent that becomes mirrored, width 100
    // turning to -100, also counts as a change and fires the resize events.
    const bool changed = PictureRect.width() != old.width() || PictureRect.height() != old.height();

    p.save();
    // Rotation needs the bound series' two points; without them the picture is drawn unrotated.
    const bool rotated = RotationAngle != 0 && series && series->count() == 2;
    if (rotated) {
        const AxisScale &hs = horizontalAxis().scale;
        const AxisScale &vs = verticalAxis().scale;
        const double x0 = series->xValue(0), x1 = series->xValue(1);
        const double y0 = series->yValue(0), y1 = series->yValue(1);
        const double H = std::fabs(y1 - y0), xm = (x0 + x1) / 2;
        const double theta = RotationAngle / 180 * M_PI;
        auto screen = [&](double x, double y) { return QPointF(hs.ValueToPos(x), vs.ValueToPos(y)); };
        // a is the series' middle at y0, b lies H above it in values and c lies H away turned by
        // theta from vertical, always to the right; their screen lengths and direction fold
        // unequal axis scales into phi and k, with phi taking theta's sign.
        const QPointF a = screen(xm, y0), b = screen(xm, y0 + H),
                      c = screen(xm + std::fabs(std::sin(theta)) * H, y0 + std::cos(theta) * H);
        const double ac = std::hypot(c.x() - a.x(), c.y() - a.y());
        const double ab = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (ac > 0 && ab > 0) {
            const double phi =
                std::fabs(std::acos(std::clamp((c.y() - a.y()) / ac, -1.0, 1.0))) * (theta < 0 ? -1 : 1);
            double k = ac / ab;
            const int hp = pictureSize().height();
            // k becomes the factor that takes the picture's own height hp to the rectangle's
            // height, corrected by ac / ab.
            if (hp > 0)
                k = std::abs(PictureRect.top - PictureRect.bottom) * k / hp;
            const double halfW = std::abs(PictureRect.left - PictureRect.right) / 2.0;
            // Picture point (halfW, 0) lands on the rectangle's top at its horizontal centre; the
            // picture is scaled vertically by k and turned by phi about that point.
            const QTransform scale(1, 0, 0, k, -halfW, 0);
            const QTransform rot(std::cos(phi), std::sin(phi), -std::sin(phi), std::cos(phi),
                                 std::min(PictureRect.left, PictureRect.right) + halfW, PictureRect.top);
            p.setWorldTransform(scale * rot, true);
        }
    }
    // Set only while drawing, so OnPaintPicture through OnAfterPictureDraw can draw on it; it is
    // null again before OnPictureDrawn.
    CurrentPainter = &p;
    if (OnPaintPicture)
        OnPaintPicture(*this);
    // After OnPaintPicture, which can change the picture, and only when the cache is stale:
    // modified, resized or never filled.
    if (CacheMetafile && isRecording() && (modified_ || changed || workMasked_.isNull()))
        fillWorkBitmap();
    if (changed) {
        if (OnPictureRectChanged)
            OnPictureRectChanged(*this);
        if (OnPictureResized)
            OnPictureResized(*this);
    }
    if (OnBeforePictureDraw)
        OnBeforePictureDraw(*this);
    if (kind_ == Kind::Bitmap && imageMasked_.isNull())
        imageMasked_ = withTransparentKey(image_);
    if (PictureTransparency > 0)
        p.setOpacity(std::clamp(1.0 - PictureTransparency / 100.0, 0.0, 1.0));
    // Clipped to the plot area only when unrotated.
    if (!rotated && chart.clipPoints)
        p.setClipRect(chart.chartRect().adjusted(0, 0, 1, 1), Qt::IntersectClip);
    // The cached bitmap comes first, then rotation, then the stretched recording, then the vector
    // handler, and last the stretched bitmap.
    if (CacheMetafile && isRecording()) {
        drawStretched(p, workMasked_);
    } else if (rotated) {
        if (isRecording())
            p.drawPicture(-recording_.boundingRect().topLeft(), recording_);
        else
            p.drawImage(QPointF(0, 0), imageMasked_);
    } else if (isRecording()) {
        drawStretched(p, recording_);
    } else if (!drawVectors(p)) {
        drawStretched(p, imageMasked_);
    }
    p.restore(); // ends blending, clipping and the world transformation
    if (changed && OnAfterDrawResized)
        OnAfterDrawResized(*this);
    if (OnAfterPictureDraw)
        OnAfterPictureDraw(*this);
    CurrentPainter = nullptr;
    if (OnPictureDrawn)
        OnPictureDrawn(*this);
}

void PictureTool::mouse(Chart &, MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)
{
    const PixelRect &r = PictureRect;
    // Strict comparisons: points on the edges, and every point of a zero-width or zero-height
    // rectangle, count as outside.
    const bool inside = p.x() > std::min(r.left, r.right) && p.x() < std::max(r.left, r.right) &&
                        p.y() > std::min(r.top, r.bottom) && p.y() < std::max(r.top, r.bottom);
    if (!inside)
        return;
    switch (kind) {
    case MouseKind::Down:
        if (OnPicturePress)
            OnPicturePress(*this, button, mods, p.x(), p.y());
        break;
    case MouseKind::Move:
        if (OnPictureMove)
            OnPictureMove(*this, button, mods, p.x(), p.y());
        break;
    case MouseKind::Up:
        if (OnPictureRelease)
            OnPictureRelease(*this);
        break;
    }
}

} // namespace qelt
