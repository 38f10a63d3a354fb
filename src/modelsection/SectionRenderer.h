#pragma once
// Drawing of a model section without widgets: value-to-colour mapping, the cell
// picture, hover outline and overlay frame, the colour bar with its ticks and the
// cursor-value marker, and the section's settings line. The chart view derives from
// this and supplies the picture transform and the chart canvas.
#include "core/ModelSection.h"
#include "modelsection/GradPalette.h"
#include "numerics/PixelRound.h"

#include <QFont>
#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QRect>

#include <functional>
#include <string>

namespace qelt
{

// The transparent colour of section pictures.
inline constexpr QRgb SectionTransparentRgb = 0xFFFFFFFE;

// Cursor shapes the view shows over the section (mapped to platform cursors by the widget).
enum class SectionCursor { Default, Cross, Hand, SizeAll, SplitHorizontal, SplitVertical, LeftRight, UpDown };

// Text heights a colour bar lays its labels out with: of "0123456789", of "1" and of "123456789".
struct ColorBarTextHeights {
    int digits = 0;
    int one = 0;
    int label = 0;
};

// One tick of a colour bar: value, row position, and its label when one is written.
struct ColorBarTick {
    double value = 0;
    double pos = 0;
    int labelTop = 0;
    bool labelled = false;
    std::string label;
};

class SectionRenderer : public ModelSection
{
  public:
    SectionRenderer();

    // --- colours ---
    GradPalette Palette;
    std::int32_t ColorCount = 1023;
    double DisplayFactor = 1.0;
    bool HistogramColors = false;
    bool MeshVisible = true;
    std::int32_t MeshColor = 8421504;
    bool BordersVisible = false;
    std::int32_t BorderColor = 0;
    std::int32_t BorderContrast = 10;
    std::int32_t FixedColor = 0;
    std::int32_t SelectionColor = 16777215;
    bool SelectionInverted = true;
    std::int32_t Transparency = 50;
    bool SmoothImage = false;
    bool BackgroundActive = false; // a background picture is shown under the cells

    // --- cell picture and overlays ---
    QImage CellImage;
    double HoverValue = 0.0;
    std::uint8_t Region = 0;
    QImage OverlayBitmap;
    QRect OverlayRect;
    bool OverlayShown = false;
    std::int32_t PictureTransparency = 0; // the cell picture's blending, set by RenderModel
    SectionCursor Cursor = SectionCursor::Default;

    // --- colour bar ---
    bool ColorBarVisible = true;
    std::int32_t ColorBarGap = 10;
    std::int32_t ColorBarWidth = 15;
    std::string ColorBarTitle = "<font name=symbol>r<font name=arial size=-3>m";
    QFont LabelFont;
    bool ColorBarMarker = true;

    // --- editing settings kept with the view ---
    bool UnlimitedColorRange = false;
    std::int32_t Alteration = 10;
    double WandLevel = -1.0;
    std::int32_t WandTolerance = 10;
    std::int32_t MarginLeft = 35, MarginTop = 1, MarginRight = 70, MarginBottom = 20;

    // --- callbacks set by the owner ---
    std::function<void(double x1, double x2, double dTL, double dTR, double dBL, double dBR)>
        HoverFrameHandler;
    std::function<void(SectionRenderer &)> CursorInfoHandler;
    std::function<void(SectionRenderer &)> OnAfterChangeCB;

    // --- value to colour ---
    std::int32_t ValueToColor(double value) const;
    double ScaleFraction(double value) const;
    double ColorDistance(double a, double b) const;

    // --- cell picture ---
    virtual double XValueToColumn(double x) const;
    virtual double YValueToRow(double z) const;
    virtual double PixelToX(double chartX) const;
    virtual double PixelToZ(double chartY) const;
    // A node far off the picture (a huge or missing elevation) lies beyond its edge.
    std::int32_t XToPixel(double x) const
    {
        return RoundToIntClamped(XValueToColumn(x), -PixelLimit, PixelLimit);
    }
    std::int32_t ZToPixel(double z) const
    {
        return RoundToIntClamped(YValueToRow(z), -PixelLimit, PixelLimit);
    }
    void Redraw();
    void RenderModel();
    // Paints every cell in picture pixels on the painter: the cell picture, or a page's vectors.
    void PaintCells(QPainter &painter);
    void PaintCell(std::int32_t x1, std::int32_t zTL, std::int32_t x2, std::int32_t zBL, std::int32_t zTR,
                   std::int32_t zBR, std::int32_t column, std::int32_t row, bool partial);
    void RedrawCell(std::int32_t column, std::int32_t row);
    void RepaintAroundXNode(std::int32_t node);
    void RepaintAroundZNode(std::int32_t node);
    arofintM ColorsAsHistogram(const ararofdoubleM &values, int bins, double low, double high);
    void ApplyHistogramColors();
    void ResizeImage(int width, int height);
    void ResizeImageIfChanged(int width, int height);
    void RebuildColorTable() { Palette.ColorTable = Palette.BuildColorTable(ColorCount); }

    // --- hover, cursors, overlay frame ---
    void HighlightHoveredCell(std::int32_t column, std::int32_t row);
    void UpdateEditCursor();
    std::int32_t NearestXNode(double x, double &distance) const;
    std::int32_t NearestZNode(double z, double &distance) const;
    std::int32_t MeshLineAt(double x, double z, int &kind);
    void DrawOverlayFrame(double x1, double x2, double dTL, double dTR, double dBL, double dBR);

    // --- colour bar, on the chart canvas; plot is the chart's plot rectangle ---
    // bounds: the chart's; a title longer than the room right of the plot moves left inside them.
    void SectionAfterDraw(QPainter &p, const QRect &plot, const QRect &bounds = QRect());
    // The room the colour bar with its labels, marker value and title takes beside the plot:
    // columns right of the plot's right edge, rows above its top (none without a bar).
    QMargins ColorBarRoom(const QRect &plot);
    void DrawColorBar(QPainter &p, const QRect &plot, int x0, int y0, int width, int height);
    void DrawColorBarTicks(QPainter &p, int steps, int scale, double low, double high, int xa, int top,
                           int length, double c);
    void ClearColorBarArea(QPainter &p, const QRect &plot);
    void ColorBarPickValue(QPainter &p, const QRect &plot, int y);
    void DrawCursorMarker(QPainter &p, const QRect &plot, double value);
    // The ticks of a bar from top to top + length, largest value first, with their labels.
    static std::vector<ColorBarTick> ColorBarTicks(int steps, int scale, double low, double high, int top,
                                                   int length, double c, const ColorBarTextHeights &heights);
    // Evenly spaced round values for a linear axis of length pixels with labels h pixels high.
    static arofdoubleM LinearTicks(int length, double low, double high, int h);
    static void RoundTicks(arofdoubleM &ticks, bool logarithmic, double tolerance);

    // --- defaults and settings line ---
    void SetDefaults();
    std::string SettingsToText();
    // Reads a settings line; false (nothing changed) when the line is unusable.
    bool TextToSettings(std::string_view text);

  protected:
    void notify(ModelNotice n) override;
    // A logarithmic scale cannot show a range from 0 or below: it becomes LinLog, for good.
    void SettleColorScale();
    // The cursor-value marker's text for a value.
    QString MarkerLabel(double value) const;
    QRect barBounds_;
    // The cell picture that drawing goes to; the chart view hands out its picture tool's bitmap
    // and repaints when told that it changed.
    virtual QImage &cellPicture() { return CellImage; }
    virtual void cellPictureChanged() {}
    // A cursor is assigned only when it differs from the current one; the view shows it.
    void assignCursor(SectionCursor c)
    {
        if (Cursor == c)
            return;
        Cursor = c;
        cursorChanged();
    }
    virtual void cursorChanged() {}
    // The owner repaints the chart (frame, axes, series and pictures).
    virtual void repaintChart() {}
    // With SmoothImage on, a full rendering goes here instead of painting cells.
    virtual void renderSmoothImage() { repaintChart(); }
    // Writes a title in the HTML subset with its top-left corner at (x, y), in the painter's font.
    virtual void drawHtmlTitle(QPainter &p, int x, int y, const std::string &html);

  private:
    QPainter *batch_ = nullptr; // open painter of a full rendering
    void cellCorners(std::int32_t i, std::int32_t j, std::int32_t &x1, std::int32_t &x2, std::int32_t &zTL,
                     std::int32_t &zTR, std::int32_t &zBL, std::int32_t &zBR) const;
    double scaleTransform(double v) const;
};

} // namespace qelt
