/*
 * Converts the plain style records into Qt pens, brushes and fonts, and draws point markers with
 * them. PointerStyle::draw goes through PenStyle::apply and BrushStyle::toQBrush, so a marker's
 * raster mode and fill follow the same rules as other elements. FontStyle turns a face name into a
 * DejaVu family and a size in points into pixels at FontDpi, and symbolToGreek rewrites text for
 * the symbol face.
 */
#include "chart/ChartStyles.h"

#include <QPaintEngine>
#include <QPolygonF>
#include <cmath>

namespace qelt
{

QPen PenStyle::toQPen() const
{
    // An invisible, clear or ColorNone pen becomes NoPen, so nothing is stroked.
    if (!visible || style == PenLineStyle::Clear || color == ColorNone)
        return QPen(Qt::NoPen);
    QPen pen(colorFromInt(color));
    // A negative width is clamped to 0, which Qt draws as a cosmetic 1-pixel pen.
    pen.setWidth(std::max(0, width));
    switch (style) {
    case PenLineStyle::Dash:
        pen.setStyle(Qt::DashLine);
        break;
    case PenLineStyle::Dot:
        pen.setStyle(Qt::DotLine);
        break;
    case PenLineStyle::DashDot:
        pen.setStyle(Qt::DashDotLine);
        break;
    case PenLineStyle::DashDotDot:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    default:
        pen.setStyle(Qt::SolidLine);
        break;
    }
    // smallDots overrides both the line style and the width with a one-on, one-off dash at width
    // 1.
    if (smallDots) {
        pen.setStyle(Qt::CustomDashLine);
        pen.setDashPattern({1, 1});
        pen.setWidth(1);
    }
    pen.setCapStyle(Qt::SquareCap); // 1-pixel lines include their end points
    return pen;
}

void PenStyle::apply(QPainter &p) const
{
    p.setPen(toQPen());
    // Composition modes are set only on the raster engine; on any other engine the pen is set, but
    // the painter keeps its current composition mode.
    const bool raster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster;
    if (!raster)
        return;
    switch (mode) {
    case PenMode::Copy:
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    case PenMode::Not:
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        break;
    case PenMode::NotXor:
        p.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        break;
    case PenMode::Xor:
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        break;
    default: // the other raster modes draw as copy
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        break;
    }
}

QBrush BrushStyle::toQBrush() const
{
    if (style == BrushFill::Clear || color == ColorNone)
        return QBrush(Qt::NoBrush);
    const QColor c = colorFromInt(color);
    switch (style) {
    case BrushFill::Horizontal:
        return QBrush(c, Qt::HorPattern);
    case BrushFill::Vertical:
        return QBrush(c, Qt::VerPattern);
    case BrushFill::FDiagonal:
        return QBrush(c, Qt::FDiagPattern);
    case BrushFill::BDiagonal:
        return QBrush(c, Qt::BDiagPattern);
    case BrushFill::Cross:
        return QBrush(c, Qt::CrossPattern);
    case BrushFill::DiagCross:
        return QBrush(c, Qt::DiagCrossPattern);
    default:
        return QBrush(c);
    }
}

bool FontStyle::isSymbol() const
{
    return name.compare(QLatin1String("symbol"), Qt::CaseInsensitive) == 0;
}

int FontStyle::height() const
{
    // A negative pixel height: 8 points at 96 dpi gives -11, since 8*96/72 = 10.67 rounds to 11.
    return -int(std::lround(size * double(FontDpi) / 72.0));
}

QFont FontStyle::toQFont() const
{
    // DejaVu stands in for the faces the settings name.
    const QString n = name.trimmed().toLower();
    QString family = QStringLiteral("DejaVu Sans");
    // Names containing courier, mono or consol map to the mono face; times, serif or georgia map
    // to the serif face unless the name also has "sans"; everything else is DejaVu Sans.
    if (n.contains(QLatin1String("courier")) || n.contains(QLatin1String("mono")) ||
        n.contains(QLatin1String("consol")))
        family = QStringLiteral("DejaVu Sans Mono");
    else if (n.contains(QLatin1String("times")) || n.contains(QLatin1String("serif")) ||
             n.contains(QLatin1String("georgia")))
        family = n.contains(QLatin1String("sans")) ? family : QStringLiteral("DejaVu Serif");
    QFont f(family);
    // At least 1 pixel, so a size of 0 or below still gives a usable font.
    f.setPixelSize(std::max(1, int(std::lround(size * double(FontDpi) / 72.0))));
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setStrikeOut(strikeOut);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QString symbolToGreek(const QString &text)
{
    // Letter order a..z of the symbol face.
    static const char16_t lower[] = u"αβχδεφγηιϕκλμνοπθρστυϖωξψζ";
    static const char16_t upper[] = u"ΑΒΧΔΕΦΓΗΙϑΚΛΜΝΟΠΘΡΣΤΥςΩΞΨΖ";
    QString out = text;
    // Only ASCII letters are replaced, by their offset from 'a' or 'A'; every other character
    // stays as it is.
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        if (u >= 'a' && u <= 'z')
            c = QChar(lower[u - 'a']);
        else if (u >= 'A' && u <= 'Z')
            c = QChar(upper[u - 'A']);
    }
    return out;
}

void PointerStyle::draw(QPainter &p, double x, double y, std::int32_t fill) const
{
    if (!visible || style == PointerShape::Nothing)
        return;
    // Save and restore keep this marker's pen, brush and composition mode from leaking into the
    // caller's painter.
    p.save();
    pen.apply(p);
    // The brush is copied, so ColorDefault can be replaced by the caller's fill without changing
    // the stored style.
    BrushStyle b = brush;
    if (b.color == ColorDefault)
        b.color = fill;
    p.setBrush(b.toQBrush());
    // The sizes are half sizes: with 4 and 4, a rectangle covers 8 by 8 pixels around (x, y).
    const double h = HorizSize, v = VertSize;
    switch (style) {
    case PointerShape::Rectangle:
        p.drawRect(QRectF(x - h, y - v, 2 * h, 2 * v));
        break;
    case PointerShape::Circle:
        p.drawEllipse(QPointF(x, y), h, v);
        break;
    case PointerShape::Triangle:
        p.drawPolygon(QPolygonF({QPointF(x - h, y + v), QPointF(x + h, y + v), QPointF(x, y - v)}));
        break;
    case PointerShape::DownTriangle:
        p.drawPolygon(QPolygonF({QPointF(x - h, y - v), QPointF(x + h, y - v), QPointF(x, y + v)}));
        break;
    case PointerShape::LeftTriangle:
        p.drawPolygon(QPolygonF({QPointF(x + h, y - v), QPointF(x + h, y + v), QPointF(x - h, y)}));
        break;
    case PointerShape::RightTriangle:
        p.drawPolygon(QPolygonF({QPointF(x - h, y - v), QPointF(x - h, y + v), QPointF(x + h, y)}));
        break;
    case PointerShape::Cross:
        p.drawLine(QPointF(x - h, y), QPointF(x + h, y));
        p.drawLine(QPointF(x, y - v), QPointF(x, y + v));
        break;
    case PointerShape::DiagCross:
        p.drawLine(QPointF(x - h, y - v), QPointF(x + h, y + v));
        p.drawLine(QPointF(x - h, y + v), QPointF(x + h, y - v));
        break;
    case PointerShape::Star:
        p.drawLine(QPointF(x - h, y), QPointF(x + h, y));
        p.drawLine(QPointF(x, y - v), QPointF(x, y + v));
        p.drawLine(QPointF(x - h, y - v), QPointF(x + h, y + v));
        p.drawLine(QPointF(x - h, y + v), QPointF(x + h, y - v));
        break;
    case PointerShape::Diamond:
        p.drawPolygon(
            QPolygonF({QPointF(x, y - v), QPointF(x + h, y), QPointF(x, y + v), QPointF(x - h, y)}));
        break;
    // SmallDot draws one 1-pixel point in the brush colour, or in the pen colour when the brush is
    // ColorNone.
    case PointerShape::SmallDot: {
        QPen dot(p.pen());
        dot.setColor(colorFromInt(b.color == ColorNone ? pen.color : b.color));
        dot.setWidth(1);
        p.setPen(dot);
        p.drawPoint(QPointF(x, y));
        break;
    }
    case PointerShape::Nothing:
        break;
    }
    p.restore();
}

} // namespace qelt
