#pragma once
// A picture drawn inside a chart, bound to the value extent of a two-point series so that it
// moves and scales with the axes; drawn before or after the series, rotated, pinned to fixed
// pixel extents, mirrored, blended, and cached as a bitmap when it is a recorded picture.
#include "chart/Axis.h"
#include "chart/ChartTool.h"

#include <QImage>
#include <QPicture>
#include <functional>

namespace qelt
{

class Chart;
class Series;

// A screen rectangle whose edges may be exchanged (a mirrored picture): left may exceed right,
// top may exceed bottom.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return left - right; }
    int height() const { return top - bottom; }
    bool operator==(const PixelRect &) const = default;
};

// The transparent colour of bitmap pictures and of the cached bitmap: RGB (255, 255, 254).
inline constexpr QRgb PictureTransparentColor = 0xFFFFFFFE;

class PictureTool : public ChartTool
{
  public:
    explicit PictureTool(Chart &chart);

    Series *series = nullptr; // the bound series
    bool DrawAfterSeries = false;
    bool CacheMetafile = false;
    PixelRect PictureRect;
    bool FixedVertical = false;
    bool FixedHorizontal = false;
    double RotationAngle = 0; // degrees
    int FixedTop = 0, FixedBottom = 0, FixedLeft = 0, FixedRight = 0;
    QImage WorkBitmap;           // the cached rendering of a recorded picture
    int PictureTransparency = 0; // percent
    bool flipVertical = false;   // draws the picture upside down

    // The picture: a bitmap or a recorded (vector) picture. Setting one repaints the chart.
    void setImage(const QImage &image);
    void setRecording(const QPicture &picture);
    void clearPicture();
    bool hasPicture() const { return kind_ != Kind::None; }
    bool isRecording() const { return kind_ == Kind::Recording; }
    const QImage &image() const { return image_; }
    // Editable access; call pictureChanged() after drawing into it.
    QImage &imageRef() { return image_; }
    const QPicture &recording() const { return recording_; }
    void pictureChanged();
    // Size of the picture in its own pixels (the bounding rectangle of a recording).
    QSize pictureSize() const;

    // Events.
    std::function<void(PictureTool &)> OnPaintPicture; // before drawing, after the transformation
    // The painter of the drawing under way (for OnPaintPicture and OnAfterPictureDraw), else null.
    QPainter *CurrentPainter = nullptr;
    std::function<void(PictureTool &)> OnPictureRectChanged; // before drawing, when the size changed
    std::function<void(PictureTool &)> OnPictureResized;     // right after onPictureRectChanged
    std::function<void(PictureTool &)> OnAfterDrawResized;   // after drawing, when the size changed
    std::function<void(PictureTool &)> OnBeforePictureDraw;
    std::function<void(PictureTool &)> OnAfterPictureDraw;
    std::function<void(PictureTool &)> OnPictureDrawn;
    // On a vector device (a PDF or printer page, a recorded picture) draws what the bitmap shows
    // itself, in the bitmap's pixel coordinates, so that it reaches the page as vectors; returns
    // false to have the bitmap drawn after all. Not called for a rotated picture.
    std::function<bool(PictureTool &, QPainter &)> OnDrawVectors;
    using MouseHandler =
        std::function<void(PictureTool &, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)>;
    MouseHandler OnPicturePress;                         // a button pressed inside the picture
    MouseHandler OnPictureMove;                          // the mouse moved inside the picture
    std::function<void(PictureTool &)> OnPictureRelease; // a button released inside the picture

    // Recomputes pictureRect from the bound series and the fixed extents, without drawing.
    void UpdatePictureRect();
    // Pixel offset of a value from the picture's left edge (right edge on an inverted axis).
    double XValueToColumn(double x) const;
    // Pixel offset from the picture's lower edge (upper edge on an inverted axis).
    double YValueToRow(double y) const;
    double PixelToXValue(int x) const;
    double PixelToYValue(int y) const;

    void beforeSeries(Chart &chart, ChartCanvas &canvas) override;
    void afterSeries(Chart &chart, ChartCanvas &canvas) override;
    void mouse(Chart &chart, MouseKind kind, Qt::MouseButton button, Qt::KeyboardModifiers mods,
               QPoint p) override;

  private:
    enum class Kind { None, Bitmap, Recording };
    const Axis &horizontalAxis() const;
    const Axis &verticalAxis() const;
    PixelRect boundRect(bool requireTwoPoints) const;
    void drawPass(ChartCanvas &canvas);
    // The painter mirrored about the target rectangle as the picture's corners ask.
    void mirrorOntoTarget(QPainter &p, const QRectF &target) const;
    // The painter set to draw source (in its own coordinates) stretched over the target.
    void stretchOntoTarget(QPainter &p, const QRectF &source) const;
    void drawStretched(QPainter &p, const QImage &img) const;
    void drawStretched(QPainter &p, const QPicture &pic) const;
    bool drawVectors(QPainter &p);
    void fillWorkBitmap();

    Chart *chart_;
    Kind kind_ = Kind::None;
    QImage image_;
    QPicture recording_;
    bool modified_ = false;
    QImage workMasked_;  // WorkBitmap with its transparent colour as alpha
    QImage imageMasked_; // the bitmap picture likewise
};

} // namespace qelt
