// Cell picture of a model section: value-to-colour mapping, full and partial
// rendering, hatches, mesh lines, contrast borders, histogram colours, the hover
// outline, edit cursors and the overlay frame.
#include "modelsection/SectionRenderer.h"

#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <QPolygon>

#include <algorithm>
#include <climits>
#include <cmath>

namespace qelt
{

namespace
{

// Channel-wise mean of two colours, halves to even.
std::int32_t MeanColor(std::int32_t a, std::int32_t b)
{
    // Averages the blue, green and red bytes separately (shifts 0, 8 and 16) and drops the top
    // byte. Example: 0x0000FF and 0x000000 give a blue of (255 + 0) / 2 = 127.5, which rounds to
    // 128.
    std::int32_t r = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        r |= RoundToInt((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2.0) << shift;
    return r;
}

// The 8 x 8 hatch tile: background c, hatch pixels h at (0,1), (4,1), (0,5), (4,5).
QBrush HatchBrush(const QColor &c, const QColor &h)
{
    QImage tile(8, 8, QImage::Format_RGB32);
    tile.fill(c);
    for (QPoint pt : {QPoint(0, 1), QPoint(4, 1), QPoint(0, 5), QPoint(4, 5)})
        tile.setPixelColor(pt, h);
    return QBrush(tile);
}

} // namespace

// ScaleMode and LinLogConstant are set before SetDefaults runs.
SectionRenderer::SectionRenderer()
{
    ScaleMode = 1;
    LinLogConstant = 0.0;
    SetDefaults();
}

// Renders or redraws for the two notices that ask for it, then always passes the notice on to
// ModelSection.
void SectionRenderer::notify(ModelNotice n)
{
    switch (n) {
    case ModelNotice::RenderNeeded:
        RenderModel();
        break;
    case ModelNotice::RedrawNeeded:
        Redraw();
        break;
    default:
        break;
    }
    ModelSection::notify(n);
}

// --- value to colour ---

double SectionRenderer::scaleTransform(double v) const
{
    // Maps a value into the colour scale: mode 1 takes the natural logarithm, mode 2 the lin-log
    // transform with LinLogConstant, and any other mode the value itself.
    switch (ScaleMode) {
    case 1:
        return std::log(v);
    case 2:
        return ValueToLinLog(v, LinLogConstant);
    default:
        return v;
    }
}

std::int32_t SectionRenderer::ValueToColor(double v) const
{
    const arofintM &table = Palette.ColorTable;
    if (table.empty())
        return 16777215; // nothing to map to: background white
    if (std::isnan(v))
        v = NoValue; // a missing value takes the colour of the upper end
    const double b = v < ColorMin ? ColorMin : (v > ColorMax ? ColorMax : v);
    const double n = double(table.size() - 1);
    double f;
    if (ScaleMode == 1)
        f = std::log(b / ColorMin) / std::log(ColorMax / ColorMin);
    else if (ScaleMode == 2)
        f = (scaleTransform(b) - scaleTransform(ColorMin)) /
            (scaleTransform(ColorMax) - scaleTransform(ColorMin));
    else
        f = (b - ColorMin) / (ColorMax - ColorMin);
    // A colour range that is not a positive interval (NaN, reversed, a zero or denormal end in
    // the logarithmic scale) gives no fraction: the lower end's colour, never an exception out
    // of a paint.
    if (!(f >= 0.0))
        f = 0.0;
    else if (f > 1.0)
        f = 1.0;
    return table[std::size_t(RoundToInt(n * f))];
}

// Same fraction as ValueToColor, but the value is not clamped first and the result is held within
// 0.01..0.99; a NaN fraction comes out as 0.01.
double SectionRenderer::ScaleFraction(double v) const
{
    double f;
    if (ScaleMode == 1)
        f = std::log(v / ColorMin) / std::log(ColorMax / ColorMin);
    else if (ScaleMode == 2)
        f = (scaleTransform(v) - scaleTransform(ColorMin)) /
            (scaleTransform(ColorMax) - scaleTransform(ColorMin));
    else
        f = (v - ColorMin) / (ColorMax - ColorMin);
    return std::min(0.99, std::max(0.01, f));
}

// Distance of two values as a percentage of the colour range in the current scale, after clamping
// both into the range; PaintCell compares it with BorderContrast. Example: linear 0..200 with a =
// 50 and b = 100 gives 25. The 1e-10 floor keeps a zero-width range from dividing by zero.
double SectionRenderer::ColorDistance(double a, double b) const
{
    const double a1 = std::min(ColorMax, std::max(ColorMin, a));
    const double b1 = std::min(ColorMax, std::max(ColorMin, b));
    if (ScaleMode == 1)
        return std::fabs(std::log(a1 / b1)) / std::max(1e-10, std::fabs(std::log(ColorMax / ColorMin))) * 100;
    if (ScaleMode == 2)
        return std::fabs(scaleTransform(a1) - scaleTransform(b1)) /
               std::max(1e-10, std::fabs(scaleTransform(ColorMax) - scaleTransform(ColorMin))) * 100;
    return std::fabs(a1 - b1) / std::max(1e-10, std::fabs(ColorMax - ColorMin)) * 100;
}

// --- transforms of the cell picture (the view maps through its picture tool) ---

double SectionRenderer::XValueToColumn(double x) const
{
    // Linear map of model x onto the picture width: XMin gives 0 and XMax the full width. PixelToX
    // below is its inverse, and the depth maps work the same way over the height.
    return (x - XMin) / (XMax - XMin) * CellImage.width();
}

double SectionRenderer::YValueToRow(double z) const
{
    return (z - ZMin) / (ZMax - ZMin) * CellImage.height();
}

double SectionRenderer::PixelToX(double chartX) const
{
    return XMin + chartX / CellImage.width() * (XMax - XMin);
}

double SectionRenderer::PixelToZ(double chartY) const
{
    return ZMin + chartY / CellImage.height() * (ZMax - ZMin);
}

// Column i lies between x nodes i and i+1. Each of the four corners takes its own depth from
// NodeDepth, so a cell can be a sloping quadrilateral. The checked at() throws for a column
// outside the node list.
void SectionRenderer::cellCorners(std::int32_t i, std::int32_t j, std::int32_t &x1, std::int32_t &x2,
                                  std::int32_t &zTL, std::int32_t &zTR, std::int32_t &zBL,
                                  std::int32_t &zBR) const
{
    x1 = XToPixel(XNodes.at(std::size_t(i)));
    x2 = XToPixel(XNodes.at(std::size_t(i + 1)));
    zTL = ZToPixel(NodeDepth(i, j));
    zTR = ZToPixel(NodeDepth(i + 1, j));
    zBL = ZToPixel(NodeDepth(i, j + 1));
    zBR = ZToPixel(NodeDepth(i + 1, j + 1));
}

// --- rendering ---

void SectionRenderer::Redraw()
{
    // The picture is cleared to the transparent colour. Cells are painted only when there are at
    // least two columns and two rows; otherwise the view is only told that the picture changed.
    repaintChart();
    if (!cellPicture().isNull())
        cellPicture().fill(QColor::fromRgb(SectionTransparentRgb));
    if (LastColumn > 0 && LastRow > 0)
        RenderModel();
    else
        cellPictureChanged();
}

void SectionRenderer::RenderModel()
{
    if (Values.empty())
        return;
    // Transparency applies only while a background is active.
    PictureTransparency = Transparency > 0 && BackgroundActive ? Transparency : 0;
    if (SmoothImage) {
        renderSmoothImage();
    } else if (!cellPicture().isNull()) {
        QPainter painter(&cellPicture());
        PaintCells(painter);
    }
    // A full paint overwrites the hover outline and the overlay frame, so their state is reset.
    HoverColumn = 0;
    HoverRow = 0;
    OverlayShown = false;
    cellPictureChanged();
}

void SectionRenderer::PaintCells(QPainter &painter)
{
    if (SmoothImage || Values.empty())
        return;
    // batch_ hands this painter to each PaintCell, which would otherwise open a painter of its own
    // on the picture.
    batch_ = &painter;
    // A range error stops the rendering; the painter must not outlive it.
    struct Reset {
        QPainter *&b;
        ~Reset() { b = nullptr; }
    } reset{batch_};
    // A non-partial pass draws only a cell's left and top borders, plus its right border in the
    // last column. A right or bottom edge shared with a cell painted later is drawn by that cell
    // as its left or top.
    for (std::int32_t i = 0; i <= LastColumn; ++i)
        for (std::int32_t j = 0; j <= LastRow; ++j) {
            std::int32_t x1, x2, zTL, zTR, zBL, zBR;
            cellCorners(i, j, x1, x2, zTL, zTR, zBL, zBR);
            PaintCell(x1, zTL, x2, zBL, zTR, zBR, i, j, false);
        }
}

void SectionRenderer::PaintCell(std::int32_t x1, std::int32_t zTL, std::int32_t x2, std::int32_t zBL,
                                std::int32_t zTR, std::int32_t zBR, std::int32_t i, std::int32_t j,
                                bool partial)
{
    // Draws into the shared batch painter during a full pass, and otherwise into a painter opened
    // just for this cell.
    if (SmoothImage || (!batch_ && cellPicture().isNull()))
        return;
    const double v = GetCellValue(i, j);
    const QColor c = colorFromInt(ValueToColor(v));
    QPainter local;
    if (!batch_)
        local.begin(&cellPicture());
    QPainter &p = batch_ ? *batch_ : local;
    p.setRenderHint(QPainter::Antialiasing, false);
    const bool selected = SelectedCells.at(std::size_t(i)).at(std::size_t(j));
    const bool fixed = FixedCells.at(std::size_t(i)).at(std::size_t(j));
    // Selected or fixed cells get the hatch over their value colour; a cell that is both uses the
    // mean of the two hatch colours.
    if (selected || fixed) {
        const std::int32_t h = selected && fixed ? MeanColor(SelectionColor, FixedColor)
                                                 : (selected ? SelectionColor : FixedColor);
        p.setBrush(HatchBrush(c, colorFromInt(h)));
    } else {
        p.setBrush(c);
    }
    const QPolygon quad({QPoint(x1, zTL), QPoint(x1, zBL), QPoint(x2, zBR), QPoint(x2, zTR)});
    // In the bottom row, when there are at least three topography points, the cell outline is
    // first stroked in its fill colour.
    if (j == LastRow && TopoX.size() >= 3) {
        p.setPen(c);
        p.drawPolyline(
            QPolygon({QPoint(x1, zTL), QPoint(x1, zBL), QPoint(x2, zBR), QPoint(x2, zTR), QPoint(x1, zTL)}));
    }
    if (MeshVisible) {
        p.setPen(colorFromInt(MeshColor));
        p.drawPolygon(quad);
    } else {
        p.setPen(c);
        // Without mesh lines the polygon stops one pixel short on the right and bottom so it does
        // not overlap the next cell. The last column and row, and cells with no width or height,
        // keep the full edge. The extra point sets the top-left pixel.
        const int lc = (i == LastColumn || x1 == x2) ? 1 : 0;
        const int lr = (j == LastRow || zTL == zBL) ? 1 : 0;
        p.drawPolygon(QPolygon({QPoint(x1, zTL), QPoint(x1, zBL - 1 + lr), QPoint(x2 - 1 + lc, zBR - 1 + lr),
                                QPoint(x2 - 1 + lc, zTR)}));
        p.drawPoint(x1, zTL);
    }
    // Borders are skipped for cells whose corners are flipped.
    if (!BordersVisible || zBL < zTL || x2 < x1)
        return;
    const auto far = [&](std::int32_t a, std::int32_t b) {
        return ColorDistance(GetCellValue(a, b), v) > BorderContrast;
    };
    const bool left = i == 0 || far(i - 1, j);
    const bool top = j == 0 || far(i, j - 1);
    // Only a partial repaint checks the right and bottom neighbours, because no later cell redraws
    // those shared edges.
    const bool right = i == LastColumn || (partial && far(i + 1, j));
    const bool bottom = partial && j < LastRow && far(i, j + 1);
    p.setPen(colorFromInt(BorderColor));
    // Each edge includes its end pixel.
    const auto line = [&](int ax, int ay, int bx, int by) {
        p.drawLine(ax, ay, bx, by);
        p.drawPoint(bx, by);
    };
    if (left)
        line(x1, zTL, x1, zBL);
    if (right)
        line(x2, zTR, x2, zBR);
    if (top)
        line(x1, zTL, x2, zTR);
    if (bottom)
        line(x1, zBL, x2, zBR);
}

// Repaints one cell with all four borders checked. Indices outside the cell range given by the
// node counts, or an empty model, do nothing.
void SectionRenderer::RedrawCell(std::int32_t i, std::int32_t j)
{
    if (i < 0 || j < 0 || i > std::int32_t(XNodes.size()) - 2 || j > std::int32_t(ZNodes.size()) - 2 ||
        Values.empty())
        return;
    std::int32_t x1, x2, zTL, zTR, zBL, zBR;
    cellCorners(i, j, x1, x2, zTL, zTR, zBL, zBR);
    PaintCell(x1, zTL, x2, zBL, zTR, zBR, i, j, true);
    cellPictureChanged();
}

// Example: k = 3 repaints columns 2 and 3 over all rows, the cells on both sides of node 3.
void SectionRenderer::RepaintAroundXNode(std::int32_t k)
{
    // The outer nodes and "no node" repaint nothing; so does any node outside the mesh.
    if (k <= 0 || k >= LastColumn + 1)
        return;
    for (std::int32_t i = k - 1; i <= k; ++i)
        for (std::int32_t j = 0; j <= LastRow; ++j)
            RedrawCell(i, j);
}

// The same for a depth node: rows k-1 and k in every column.
void SectionRenderer::RepaintAroundZNode(std::int32_t k)
{
    if (k <= 0 || k >= LastRow + 1)
        return;
    for (std::int32_t i = 0; i <= LastColumn; ++i)
        for (std::int32_t j = k - 1; j <= k; ++j)
            RedrawCell(i, j);
}

// Each bin holds a count and its position in the scaled range. The count starts at 0.1*k so it
// rises strictly. Each value in range adds one to its own bin and to every later bin, which makes
// the counts cumulative.
arofintM SectionRenderer::ColorsAsHistogram(const ararofdoubleM &values, int bins, double low, double high)
{
    const double lo = scaleTransform(low);
    const double span = scaleTransform(high) - lo;
    const int last = bins - 1;
    arofcomplexM table(std::size_t(std::max(0, bins)));
    for (int k = 0; k < bins; ++k)
        table[std::size_t(k)] = {0.1 * k, lo + span * k / last};
    if (bins >= 2 && std::isfinite(span) && span > 0) {
        for (const auto &col : values)
            for (double v : col) {
                if (!(low <= v && v <= high)) // NaN and values outside the range do not count
                    continue;
                const double s = scaleTransform(v);
                if (!std::isfinite(s))
                    continue;
                const std::int32_t k0 = std::clamp(RoundToInt(last * (s - lo) / span), 0, last);
                for (int k = k0; k < bins; ++k)
                    table[std::size_t(k)].re += 1;
            }
        // Inner colour m is placed where the cumulative count reaches m/(n-1) of the way from the
        // first bin to the last, found by interpolation and stored as a percentage of the scaled
        // range. With three colours the middle one lands near the median value. The end colours
        // keep their positions.
        const std::size_t n = Palette.Colors.size();
        Palette.NormalizePositions();
        const double c0 = table.front().re, cl = table.back().re;
        const double l0 = table.front().im, ll = table.back().im;
        for (std::size_t m = 1; m + 1 < n; ++m) {
            const double target = c0 + double(m) * (cl - c0) / double(n - 1);
            const double w = InterpolateInPairs(table, target);
            Palette.Positions[m] = (w - l0) / (ll - l0) * 100;
        }
    }
    // Without a positive finite range or at least two bins, the positions are left untouched and
    // only the table is rebuilt.
    return Palette.BuildColorTable(ColorCount);
}

void SectionRenderer::ApplyHistogramColors()
{
    if (Values.empty())
        return;
    Palette.ColorTable = ColorsAsHistogram(Values[0], 25, ColorMin, ColorMax);
    HistogramColors = true;
    RenderModel();
    repaintChart();
}

void SectionRenderer::ResizeImage(int width, int height)
{
    // Negative sizes become zero; Redraw fills the new image.
    cellPicture() = QImage(std::max(0, width), std::max(0, height), QImage::Format_RGB32);
    Redraw();
}

void SectionRenderer::ResizeImageIfChanged(int width, int height)
{
    if (cellPicture().width() == width && cellPicture().height() == height)
        return;
    ResizeImage(width, height);
}

// --- hover outline, cursors and the overlay frame ---

void SectionRenderer::HighlightHoveredCell(std::int32_t i, std::int32_t j)
{
    // The hover handler gets the model corners even when the cell is too small for an outline.
    if (SmoothImage || ViewOnly)
        return;
    HoverValue = GetCellValue(i, j);
    std::int32_t x1, x2, zTL, zTR, zBL, zBR;
    cellCorners(i, j, x1, x2, zTL, zTR, zBL, zBR);
    if (HoverFrameHandler)
        HoverFrameHandler(XNodes[std::size_t(i)], XNodes[std::size_t(i + 1)], NodeDepth(i, j),
                          NodeDepth(i + 1, j), NodeDepth(i, j + 1), NodeDepth(i + 1, j + 1));
    // The outline is drawn one pixel inside the cell, leaving the cell's edge pixels alone.
    x1 += 1;
    x2 -= 1;
    zTL += 1;
    zTR += 1;
    zBL -= 1;
    zBR -= 1;
    if (x2 - x1 <= 0 || zBL - zTL <= 0 || cellPicture().isNull())
        return;
    QPainter p(&cellPicture());
    p.setRenderHint(QPainter::Antialiasing, false);
    // Inverting the destination means that drawing the same outline a second time restores the
    // pixels underneath.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    if (MeshVisible) {
        p.drawPolygon(QPolygon({QPoint(x1, zTL), QPoint(x1, zBL), QPoint(x2, zBR), QPoint(x2, zTR)}));
    } else {
        const int lc = (i == LastColumn || x1 == x2) ? 1 : 0;
        const int lr = (j == LastRow || zTL == zBL) ? 1 : 0;
        p.drawPolygon(QPolygon({QPoint(x1, zTL), QPoint(x1, zBL - 1 + lr), QPoint(x2 - 1 + lc, zBR - 1 + lr),
                                QPoint(x2 - 1 + lc, zTR)}));
    }
    p.end();
    cellPictureChanged();
}

// Chooses the cursor for the edit mode over the cell image (region 1); every other region gets the
// default cursor. Modes without a case keep the current cursor.
void SectionRenderer::UpdateEditCursor()
{
    if (ViewOnly)
        return;
    if (Region != 1) {
        assignCursor(SectionCursor::Default);
        return;
    }
    switch (EditMode) {
    case 1:
        assignCursor(SectionCursor::Cross);
        break;
    case 2:
    case 3:
    case 4:
    case 5:
        assignCursor(SectionCursor::Hand);
        break;
    case 6:
        assignCursor(SectionCursor::SizeAll);
        break;
    default:
        break;
    }
}

// Scans all x nodes and keeps the first one on ties. The distance is returned in pixels, and is
// NoValue when there are no nodes.
std::int32_t SectionRenderer::NearestXNode(double x, double &distance) const
{
    std::int32_t best = -1;
    double bestGap = 0;
    for (std::int32_t k = 0; k <= LastColumn + 1 && std::size_t(k) < XNodes.size(); ++k) {
        const double gap = std::fabs(XNodes[std::size_t(k)] - x);
        if (best < 0 || gap < bestGap) {
            best = k;
            bestGap = gap;
        }
    }
    distance = best < 0 ? NoValue : std::abs(XToPixel(XNodes[std::size_t(best)]) - XToPixel(x));
    return best;
}

// Depth nodes are compared along the hovered column at CursorX. Each depth line is interpolated
// between its node depths at the column's two x nodes. Outside the mesh the result is -1 with a
// distance of NoValue.
std::int32_t SectionRenderer::NearestZNode(double z, double &distance) const
{
    const std::int32_t c = HoverColumn;
    distance = NoValue;
    if (c < 0 || c > LastColumn)
        return -1;
    std::int32_t best = -1;
    double bestGap = 0, bestDepth = 0;
    for (std::int32_t k = 0; k <= LastRow + 1; ++k) {
        const double depth = InterpolateLinear(CursorX, XNodes[std::size_t(c)], XNodes[std::size_t(c + 1)],
                                               NodeDepth(c, k), NodeDepth(c + 1, k));
        const double gap = std::fabs(depth - z);
        if (best < 0 || gap < bestGap) {
            best = k;
            bestGap = gap;
            bestDepth = depth;
        }
    }
    if (best >= 0)
        distance = std::abs(ZToPixel(bestDepth) - ZToPixel(z));
    return best;
}

// A mesh line counts only within 3 pixels and strictly nearer than the nearest line of the other
// direction, so equal distances select none. kind is 0 for an x node, 1 for a depth node and -1
// for none, and the cursor follows the kind and EditMode.
std::int32_t SectionRenderer::MeshLineAt(double x, double z, int &kind)
{
    double dx, dz;
    const std::int32_t kx = NearestXNode(x, dx);
    const std::int32_t kz = NearestZNode(z, dz);
    std::int32_t result = -1;
    kind = -1;
    if (kx != -1 && dx < dz && dx < 3) {
        kind = 0;
        result = kx;
    } else if (kz != -1 && dz < dx && dz < 3) {
        kind = 1;
        result = kz;
    }
    if (kind == -1) {
        assignCursor(SectionCursor::Default);
    } else if (EditMode == 9) {
        assignCursor(kind == 0 ? SectionCursor::SplitHorizontal : SectionCursor::SplitVertical);
    } else if (EditMode == 7) {
        assignCursor(kind == 0 ? SectionCursor::LeftRight : SectionCursor::UpDown);
    } else if (EditMode == 8) {
        assignCursor(SectionCursor::Cross);
    }
    return result;
}

// Only a view-only section shows the frame. The pixels saved under the previous frame are put back
// first. Then the area under the new frame is saved, with two pixels of margin above and below and
// one on the left, so only one frame shows at a time.
void SectionRenderer::DrawOverlayFrame(double x1, double x2, double dTL, double dTR, double dBL, double dBR)
{
    if (!ViewOnly || cellPicture().isNull())
        return;
    QPainter p(&cellPicture());
    if (OverlayShown)
        p.drawImage(OverlayRect.topLeft(), OverlayBitmap);
    const int l = XToPixel(x1), r = XToPixel(x2);
    const int zTL = ZToPixel(dTL), zTR = ZToPixel(dTR), zBL = ZToPixel(dBL), zBR = ZToPixel(dBR);
    const int top = std::min(zTL, zTR) - 2, bottom = std::max(zBL, zBR) + 2;
    OverlayRect = QRect(QPoint(l - 1, top), QSize(r + 1 - (l - 1), bottom - top));
    OverlayBitmap = cellPicture().copy(OverlayRect);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    p.drawPolyline(
        QPolygon({QPoint(l, zTL), QPoint(r, zTR), QPoint(r, zBR), QPoint(l, zBL), QPoint(l, zTL)}));
    OverlayShown = true;
    p.end();
    cellPictureChanged();
}

} // namespace qelt
