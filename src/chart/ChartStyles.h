#pragma once
// Plain style records of chart elements (pen, brush, font, pointer), with their conversion to
// Qt drawing objects. Colours are colour integers (red in the low byte).
#include "platform/ColorInt.h"

#include <QBrush>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QString>
#include <cstdint>

namespace qelt
{

// "Use the series' own colour" for per-point colours.
inline constexpr std::int32_t ColorDefault = 536870912;
inline constexpr std::int32_t ColorBlack = 0;
inline constexpr std::int32_t ColorWhite = 0xFFFFFF;
inline constexpr std::int32_t ColorGray = 8421504;
inline constexpr std::int32_t ColorSilver = 12632256;

// The drawing resolution of fonts: sizes are points at 96 pixels per inch.
inline constexpr int FontDpi = 96;

enum class PenLineStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear, InsideFrame };
// Raster modes in the order of the style texts; drawing honours copy, not, xor and not-xor.
enum class PenMode {
    Black,
    White,
    Nop,
    Not,
    Copy,
    NotCopy,
    MergePenNot,
    MaskPenNot,
    MergeNotPen,
    MaskNotPen,
    Merge,
    NotMerge,
    Mask,
    NotMask,
    Xor,
    NotXor
};
enum class PenEndStyle { Round, Square, Flat };

struct PenStyle {
    std::int32_t color = ColorBlack;
    int width = 1;
    PenLineStyle style = PenLineStyle::Solid;
    bool visible = true;
    bool smallDots = false;
    PenMode mode = PenMode::Copy;
    PenEndStyle endStyle = PenEndStyle::Round; // kept for the style texts

    QPen toQPen() const;
    // Sets the pen and its raster mode on the painter (raster modes only work on images).
    void apply(QPainter &p) const;
};

enum class BrushFill { Solid, Clear, Horizontal, Vertical, FDiagonal, BDiagonal, Cross, DiagCross };

struct BrushStyle {
    std::int32_t color = ColorWhite;
    BrushFill style = BrushFill::Solid;

    QBrush toQBrush() const;
};

enum class GradientDirection {
    TopBottom,
    BottomTop,
    LeftRight,
    RightLeft,
    FromCenter,
    FromTopLeft,
    FromBottomLeft,
    Radial,
    DiagonalUp,
    DiagonalDown
};

// A colour gradient; kept for the style texts (chart elements here are drawn without it).
struct GradientStyle {
    int Balance = 50;
    GradientDirection Direction = GradientDirection::TopBottom;
    int RadialX = 0;
    int RadialY = 0;
    std::int32_t StartColor = ColorWhite;
    std::int32_t MidColor = ColorNone;
    std::int32_t EndColor = 0x00FFFF; // yellow
    bool Visible = false;
};

// A drop shadow; kept for the style texts.
struct ShadowStyle {
    std::int32_t Color = ColorGray;
    int HorizSize = 0;
    int VertSize = 0;
    int Transparency = 0;
};

struct FontStyle {
    QString name = QStringLiteral("Tahoma");
    int size = 8; // points; may be driven to 0 or below by text tags, drawn at least 1 pixel
    std::int32_t color = ColorBlack;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // Kept for the style texts only.
    int Charset = 1;
    int InterCharSize = 0;
    int Pitch = 0; // default, variable, fixed
    GradientStyle Gradient{};

    // The platform's height: negative pixels of the character height at FontDpi.
    int height() const;

    QFont toQFont() const;
    // The "symbol" face shows Latin letters as Greek ones.
    bool isSymbol() const;
};

// Maps Latin letters to the Greek letters of the symbol face (a→α, r→ρ, W→Ω ...).
QString symbolToGreek(const QString &text);

enum class PointerShape {
    Rectangle,
    Circle,
    Triangle,
    DownTriangle,
    Cross,
    DiagCross,
    Star,
    Diamond,
    SmallDot,
    Nothing,
    LeftTriangle,
    RightTriangle
};

struct PointerStyle {
    bool visible = true;
    PointerShape style = PointerShape::Rectangle;
    int HorizSize = 4; // half sizes in pixels
    int VertSize = 4;
    BrushStyle brush{ColorDefault, BrushFill::Solid};
    PenStyle pen;
    bool Dark3D = true;       // kept for the style texts
    GradientStyle Gradient{}; // kept for the style texts

    // Draws the pointer centred at (x, y); fill is the colour used where the brush says ColorDefault.
    void draw(QPainter &p, double x, double y, std::int32_t fill) const;
};

} // namespace qelt
