/*
 * Turns borehole logs into chart objects. Kind 0 logs become line series tracing a curve across
 * the borehole's column. Kinds 1 to 3 become pictures, painted row by row and shown by a
 * PictureTool over an anchor series. BoreholeDrawer keeps one Objects entry per list entry, in
 * list order, and DrawBoreholeColumns rebuilds them whenever the counts differ. It then forces a
 * render so the axis and picture rectangles are current, and sets each visible borehole's column
 * edges, value limits, and series points or picture. LayerHintText serves mouse hints over layered
 * columns and remembers the last layer in HintLayer.
 */
#include "geology/BoreholeDrawing.h"

#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <QBitmap>
#include <QPainter>
#include <cmath>

namespace geology
{

namespace
{
bool layeredKind(int kind)
{
    // Kinds 1, 2 and 3 are drawn as column pictures; kind 0 is drawn as a curve.
    return kind >= 1 && kind <= 3;
}
} // namespace

void BoreholeLimits(const arcar &list, int index, double xmin, double xmax, double &lo, double &hi)
{
    const carotagedata &b = list.at(index);
    lo = b.ValueMin;
    hi = b.ValueMax;
    // Only norming modes 0 and 1 share limits; any other mode keeps the borehole's own range.
    if (b.Norming != 0 && b.Norming != 1)
        return;
    const double a = std::min(xmin, xmax), z = std::max(xmin, xmax);
    // The range widens over every borehole inside the x range with the same DataIndex and Kind,
    // the borehole itself included. Example: own limits 2..8 and a neighbour with 0..5 give lo 0
    // and hi 8.
    for (const carotagedata &o : list)
        if (o.Position >= a && o.Position <= z && o.DataIndex == b.DataIndex && o.Kind == b.Kind) {
            lo = std::min(lo, o.ValueMin);
            hi = std::max(hi, o.ValueMax);
        }
}

arofcomplexM BoreholeCurvePoints(const carotagedata &b, double lo, double hi, double surface)
{
    arofcomplexM out;
    const double width = std::fabs(b.ColumnLeft - b.ColumnRight);
    const double p = b.Position;
    const bool vertical = b.Angle == 0.0 || b.Angle == NoValue;
    const double c = std::cos(b.Angle * M_PI / 180.0), s = std::sin(b.Angle * M_PI / 180.0);
    for (const complex &w : b.WorkPoints) {
        // A log of one value (no spread between the limits) runs down the column's middle.
        const double share = hi > lo ? (w.im - lo) / (hi - lo) : 0.5;
        const double x = b.ColumnLeft + width * share;
        if (vertical) {
            out.push_back({x, w.re + surface});
        } else {
            // For an inclined borehole each point is rotated by Angle about the head at (Position,
            // surface). Here h is the sideways offset from the borehole and d is the depth along
            // it.
            const double h = x - p, d = w.re;
            out.push_back({h * c - d * s + p, surface + h * s + d * c});
        }
    }
    // An inclined curve is closed into an outline by the hole's own axis, running from the last
    // depth back to the first, and then the first point again.
    if (!vertical && out.size() > 1) {
        const double first = b.WorkPoints.front().re, last = b.WorkPoints.back().re;
        out.push_back({-last * s + p, surface + last * c});
        out.push_back({-first * s + p, surface + first * c});
        out.push_back(out.front());
    }
    return out;
}

namespace
{
// The 49 monochrome pattern pictures, 8 x 8: lines, dots, bricks and crossings of several
// spacings, so that neighbouring numbers look different.
QBitmap patternPicture(int number)
{
    QImage img(8, 8, QImage::Format_Mono);
    img.setColor(0, qRgb(255, 255, 255));
    img.setColor(1, qRgb(0, 0, 0));
    img.fill(0);
    // For number 1..49, family cycles with every number, step grows every seven numbers through
    // 2..5, and shift is 0 up to 28 and 1 after. Example: 10 gives family 2 (dots), step 3 and
    // shift 0.
    const int family = (number - 1) % 7, step = 2 + (number - 1) / 7 % 4, shift = (number - 1) / 28;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            bool on = false;
            switch (family) {
            case 0:
                on = (x + shift) % step == 0 && y % 2 == 0;
                break; // dashes
            case 1:
                on = (x + y) % step == 0;
                break; // diagonals
            case 2:
                on = x % step == shift % step && y % step == 0;
                break; // dots
            case 3:
                on = y % 4 == 0 || (x + (y / 4) * 4 + shift) % 8 == 0;
                break; // bricks
            case 4:
                on = (x - y + 8) % step == 0 || y % step == 0;
                break; // hatches
            case 5:
                on = (x % step == 0) != (y % step == 0);
                break; // checks
            default:
                on = std::abs(x - 3) + std::abs(y - 3) == step % 4 + shift;
                break; // rings
            }
            // Colour index 1 is black, so the set pixels are the pattern's marks.
            img.setPixel(x, y, on ? 1 : 0);
        }
    return QBitmap::fromImage(img);
}
} // namespace

QBrush PatternBrush(int pattern, std::int32_t color)
{
    const QColor c = qelt::colorFromInt(color);
    switch (pattern) {
    case 0:
    case 1:
        // Patterns 0 and 1 are both solid, and 2..7 map onto Qt's hatch styles.
        return QBrush(c, Qt::SolidPattern);
    case 2:
        return QBrush(c, Qt::HorPattern);
    case 3:
        return QBrush(c, Qt::VerPattern);
    case 4:
        return QBrush(c, Qt::FDiagPattern);
    case 5:
        return QBrush(c, Qt::BDiagPattern);
    case 6:
        return QBrush(c, Qt::CrossPattern);
    case 7:
        return QBrush(c, Qt::DiagCrossPattern);
    default:
        break;
    }
    if (pattern < 0)
        return QBrush(c, Qt::SolidPattern);
    // Patterns from 8 up cycle through the 49 pictures: 8 gives 1, 56 gives 49 and 57 gives 1
    // again.
    return QBrush(c, patternPicture((pattern - 8) % 49 + 1));
}

void PaintColumnRows(QImage &picture, const carotagedata &b, double lo, double hi,
                     const SectionColors &colors, const std::function<double(int row)> &depthOfRow)
{
    QPainter p(&picture);
    // Opaque background mode gives the hatch brushes a white background and the title a yellow
    // one.
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    const int w = picture.width();
    const int n = int(b.Points.size());
    int previous = -1;
    for (int r = 0; r < picture.height(); ++r) {
        const double d = depthOfRow(r);
        int i = -1;
        // The first interval whose depths bracket d wins. Rows above the first point or below the
        // last are skipped and keep the caller's white fill.
        for (int k = 0; k + 1 < n; ++k)
            if (b.Points[k].re <= d && d <= b.Points[k + 1].re) {
                i = k;
                break;
            }
        if (i < 0)
            continue;
        const double d0 = b.Points[i].re, d1 = b.Points[i + 1].re;
        auto valueAt = [&](const arofcomplexM &pts) {
            return InterpolateLinear(d, d0, d1, pts[i].im, pts[i + 1].im);
        };
        if (b.Kind == 1 || b.Kind == 3) {
            // Work points are used only when they line up one to one with Points, because valueAt
            // indexes both arrays by the same interval.
            const arofcomplexM &work = b.WorkPoints.size() == b.Points.size() ? b.WorkPoints : b.Points;
            double v = valueAt(work);
            std::int32_t colour;
            if (b.Kind == 1) {
                const int last = int(colors.colorTable.size()) - 1;
                if (last < 0)
                    continue;
                // High values take low table indices. Example: hi 10, lo 0, colorCount 20 and v
                // 7.5 give t 5 and entry 5. When hi equals lo, t is infinite or not a number and
                // falls to entry 0.
                const double t = (hi - v) * colors.colorCount / std::fabs(hi - lo);
                // Clamping to plus or minus 1e9 before rounding keeps the conversion to int in
                // range.
                const int index =
                    std::isfinite(t) ? std::clamp(int(std::nearbyint(std::clamp(t, -1e9, 1e9))), 0, last) : 0;
                colour = colors.colorTable[index];
            } else {
                // With LogValues set, the interpolated value passes through exp before the colour
                // lookup.
                if (b.LogValues)
                    v = std::exp(v);
                colour = colors.valueToColor ? colors.valueToColor(v) : 0;
            }
            p.setPen(qelt::colorFromInt(colour));
            p.drawLine(0, r, w - 1, r);
        } else if (b.Kind == 2) {
            // Layer arrays may hold one entry per layer where points are in the point form.
            auto entry = [&](const arofintM &a, int k) { return k < int(a.size()) ? double(a[k]) : 0.0; };
            const arofintM &cols = b.LayerColors, &pats = b.LayerPatterns;
            const std::int32_t colour =
                RoundToInt(InterpolateLinear(d, d0, d1, entry(cols, i), entry(cols, i + 1)));
            const int pattern = RoundToInt(InterpolateLinear(d, d0, d1, entry(pats, i), entry(pats, i + 1)));
            // The row is cleared to white, then the brush is painted over it. Its colour and
            // pattern are interpolated between the interval's two layer entries and rounded.
            p.fillRect(QRect(0, r, w, 1), Qt::white);
            p.fillRect(QRect(0, r, w, 1), PatternBrush(pattern, colour));
            // A black line is drawn on each row where the pattern number changes, which outlines
            // the layer boundaries.
            if (pattern != previous) {
                p.setPen(Qt::black);
                p.drawLine(0, r, w - 1, r);
            }
            previous = pattern;
        }
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, w - 1, picture.height() - 1);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    p.setFont(font);
    p.setPen(Qt::blue);
    p.setBackground(Qt::yellow);
    // The title is drawn last, so it stays on top of the rows and the frame.
    p.drawText(1, 1 + QFontMetrics(font).ascent(), QString::fromStdString(b.Title));
}

std::optional<QString> LayerHintText(carotagedata &b, double d)
{
    if (b.Kind != 2)
        return std::nullopt;
    int i = -1;
    for (int k = 0; k + 1 < int(b.Points.size()); ++k)
        if (b.Points[k].re <= d && d <= b.Points[k + 1].re) {
            i = k;
            break;
        }
    // A hint is returned only when the pointer enters a different layer, so moving within one
    // layer returns nothing. Leaving the column stores -1, so entering again shows the hint again.
    if (i == b.HintLayer)
        return std::nullopt;
    b.HintLayer = i;
    if (i < 0 || i >= int(b.LayerTexts.size()))
        return std::nullopt;
    // Example: a layer from depth 10 to 25 ends its hint with "H = 15".
    return QString::fromStdString(b.LayerTexts[i]) +
           " H = " + QString::fromStdString(FloatToTextAuto(0, 1, b.Points[i + 1].re - b.Points[i].re));
}

std::optional<double> ParseColumnWidth(const QString &text)
{
    // The text is checked against the bounds 0.05 and 5; a rejected text gives no width.
    const double v = TextToFloatChecked(text.toStdString(), true, 0.05, 5);
    if (v == NoValue)
        return std::nullopt;
    return v;
}

double ParseBoreholeShift(const QString &text)
{
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    // A shift that is not a number counts as no shift.
    return v == NoValue ? 0.0 : v;
}

// ---- Drawing objects ----------------------------------------------------------------------
BoreholeDrawer::BoreholeDrawer(qelt::Chart &chart) : chart_(chart) {}

BoreholeDrawer::~BoreholeDrawer()
{
    Clear();
}

void BoreholeDrawer::Clear()
{
    // Every tool and series this drawer added is removed from the chart, so a rebuild leaves none
    // behind.
    for (Objects &o : objects) {
        if (o.tool)
            chart_.removeTool(o.tool);
        if (o.series)
            chart_.removeSeries(o.series);
    }
    objects.clear();
}

void BoreholeDrawer::CreateBoreholeSeries(const arcar &list)
{
    Clear();
    for (int k = 0; k < int(list.size()); ++k) {
        const carotagedata &b = list[k];
        Objects o;
        auto s = std::make_unique<qelt::LineSeries>();
        s->showInLegend = false;
        s->order = qelt::ValueOrder::None;
        // Kind 0 curves show marks and keep the style popup. Layered kinds get an inactive, hidden
        // series that only anchors the PictureTool's rectangle. Any other kind pushes an entry
        // with neither, which keeps indices aligned with the list.
        if (b.Kind == 0) {
            s->pointer.visible = false;
            s->Marks.Visible = true;
            s->NoStylePopup = false;
            s->SeriesColor = b.CurveColor;
            s->LinePen.color = b.CurveColor;
            o.series = chart_.addSeries(std::move(s));
        } else if (layeredKind(b.Kind)) {
            s->pointer.visible = false;
            s->Marks.Visible = false;
            s->active = false;
            s->NoStylePopup = true;
            o.series = chart_.addSeries(std::move(s));
            auto tool = std::make_unique<qelt::PictureTool>(chart_);
            tool->series = o.series;
            o.tool = chart_.addTool(std::move(tool));
            o.tool->OnPictureMove = [this, k](qelt::PictureTool &t, Qt::MouseButton, Qt::KeyboardModifiers,
                                              int x, int y) {
                // hintList is separate from the list the objects were made from, so k is checked
                // against its size before use.
                if (!hintList || k >= int(hintList->size()) || !t.series || t.series->count() < 1)
                    return;
                carotagedata &b = (*hintList)[k];
                // Depth is measured from the column head, the series' first y value, which is the
                // same origin the picture rows use.
                const double d = t.PixelToYValue(y) - t.series->yValue(0);
                if (const auto text = LayerHintText(b, d); text && OnLayerHint)
                    OnLayerHint(*text, QPoint(x, y));
            };
        }
        objects.push_back(o);
    }
}

void BoreholeDrawer::DrawBoreholeColumns(arcar &list, double xmin, double xmax, const SectionColors &colors)
{
    // A changed borehole count rebuilds all objects, because index k is what links a borehole to
    // its series and tool.
    if (objects.size() != list.size())
        CreateBoreholeSeries(list);
    if (list.empty())
        return;
    // The axes and picture rectangles must be current.
    if (chart_.bounds().isValid()) {
        // The scratch image is drawn only for the render's side effect and is then discarded.
        QImage scratch(chart_.bounds().size(), QImage::Format_RGB32);
        QPainter sp(&scratch);
        chart_.render(sp, chart_.bounds());
    }
    const double a = std::min(xmin, xmax), z = std::max(xmin, xmax);
    for (int k = 0; k < int(list.size()); ++k) {
        carotagedata &b = list[k];
        const double p = b.Position;
        if (p < a || p > z)
            continue;
        // The half-width is a share of the x range. Example: range 0..1000 with WidthPercent 2
        // gives w 20, so a borehole at 500 spans 480..520.
        const double w = std::fabs(xmax - xmin) * b.WidthPercent / 100.0;
        b.ColumnLeft = p - w;
        b.ColumnRight = p + w;
        double lo, hi;
        BoreholeLimits(list, k, xmin, xmax, lo, hi);
        Objects &o = objects[k];
        const double surface = colors.surfaceDepth ? colors.surfaceDepth(p) : 0.0;
        // Only the pictures of inclined, non-curve boreholes are rotated, and an angle of NoValue
        // counts as upright.
        if (o.tool)
            o.tool->RotationAngle = b.Kind != 0 && b.Angle != 0 && b.Angle != NoValue ? b.Angle : 0;
        if (b.Kind == 0 && o.series) {
            // Curve points are re-added only when the series count differs from the log's point
            // count. Excluding them from the automatic range keeps the curves from stretching the
            // axes.
            if (o.series->count() != int(b.Points.size())) {
                o.series->clear();
                o.series->ExcludeFromAutoX = o.series->ExcludeFromAutoY = true;
                const arofcomplexM pts = BoreholeCurvePoints(b, lo, hi, surface);
                for (std::size_t i = 0; i < pts.size(); ++i)
                    o.series->addXY(pts[i].re, pts[i].im,
                                    i == 0 ? QString::fromStdString(b.Title) : QString());
            }
        } else if (layeredKind(b.Kind) && o.series && o.tool && !b.Points.empty()) {
            o.series->clear();
            // The two points span the column from the left edge at the head to the right edge at
            // the foot, which gives the picture tool its rectangle.
            o.series->addXY(b.ColumnLeft, surface + b.Points.front().re);
            o.series->addXY(b.ColumnRight, surface + b.Points.back().re);
            o.tool->UpdatePictureRect();
            const qelt::PixelRect r = o.tool->PictureRect;
            // Row 0 of the picture is the column head at the top of the screen, on an inverted
            // depth axis too.
            o.tool->flipVertical = r.top > r.bottom;
            const int fullWidth = std::abs(r.right - r.left), fullHeight = std::abs(r.bottom - r.top);
            if (fullWidth < 1 || fullHeight < 1)
                continue;
            // A column far taller or wider than any screen (an absurd depth or width) is drawn
            // at a bounded size and stretched by the picture tool.
            const int width = std::min(fullWidth, MaxColumnPictureSide),
                      height = std::min(fullHeight, MaxColumnPictureSide);
            // Example: a full height three times the cap gives rowScale 3, so each picture row
            // samples the depth at the centre of a three-pixel band of the screen column.
            const double rowScale = double(fullHeight) / height;
            QImage pic(width, height, QImage::Format_RGB32);
            pic.fill(Qt::white);
            const qelt::AxisScale &vz = chart_.axis(o.series->vertAxis).scale;
            const int top = std::min(r.top, r.bottom);
            const double head = o.series->yValue(0);
            // Adding 0.5 samples each row at its centre, and subtracting head measures depth from
            // the column head.
            PaintColumnRows(pic, b, lo, hi, colors,
                            [&](int row) { return vz.PosToValue(top + (row + 0.5) * rowScale) - head; });
            // White parts show the chart through.
            for (int y = 0; y < pic.height(); ++y) {
                // Pure white pixels, whatever their alpha byte, become the picture tool's
                // transparent colour.
                QRgb *line = reinterpret_cast<QRgb *>(pic.scanLine(y));
                for (int x = 0; x < pic.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == 0xFFFFFF)
                        line[x] = qelt::PictureTransparentColor;
            }
            o.tool->setImage(pic);
        }
    }
    chart_.invalidate();
}

} // namespace geology
