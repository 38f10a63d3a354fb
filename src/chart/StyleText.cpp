/*
 * Converts chart elements to and from style texts. A pen, brush, gradient, font or shadow becomes
 * a short text joined by its own separator ("&", "#", "$", "^", "@"), and an axis or series
 * becomes a "~" list of fields at fixed positions that embeds those element texts. Reading goes
 * field by field through FieldNumbers, so a missing or unreadable field leaves the target's value
 * in place while the later fields keep their positions. Series texts are also written to the
 * settings file under a section and key built from a stem and the series' gallery name.
 */
#include "chart/StyleText.h"

#include "chart/Axis.h"
#include "chart/Chart.h"
#include "chart/FormatFloat.h"
#include "chart/Series.h"
#include "numerics/Numerics.h"
#include "platform/Settings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace qelt
{

namespace
{

QString boolText(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

QString num(long long v)
{
    return QString::number(v);
}

// A blank-free text (blanks and tabs become "*"); the separators of the enclosing texts are
// taken out too, so the fields after it keep their places.
QString blankFree(QString s)
{
    // For example "My axis~2" becomes "My*axis*2", so the title stays one word and one "~" field.
    for (QChar &c : s)
        if (c == ' ' || c == '\t' || c == '~' || c == '\n' || c == '\r')
            c = '*';
    return s;
}

// A value outside 0..count-1 leaves the target unchanged: with count 3, the value 3 is ignored.
template <class E> void setEnum(E &target, int v, int count)
{
    if (v >= 0 && v < count)
        target = E(v);
}

// The fields of a "~" text, each trimmed; an empty field stays in its place.
QStringList tildeFields(const QString &text)
{
    // split keeps empty parts, so "a~~b" gives three fields and "b" stays at index 2.
    QStringList fields = text.split(QLatin1Char('~'));
    for (QString &f : fields)
        f = f.trimmed();
    return fields;
}

// Reads fields of a "~" text by position. A field missing from the text, empty, or not reading
// as its type is not applied: the element keeps its value there and the others keep their places.
class Fields
{
  public:
    // Both members split the same text on "~": s_ holds trimmed strings for the element texts, and
    // n_ the numbers, so index i names the same field in each.
    explicit Fields(const QString &text) : s_(tildeFields(text)), n_(text.toStdString(), '~') {}
    int size() const { return int(s_.size()); }
    bool has(int i) const { return i >= 0 && i < size() && !s_[i].isEmpty(); }
    const QString &at(int i) const { return s_[i]; }
    void integer(int i, int &v) const
    {
        if (const auto n = n_.integer(std::size_t(i)))
            v = *n;
    }
    // An integer field bounded to what its dialog control allows.
    void integer(int i, int &v, int lo, int hi) const
    {
        // For example LabelsAngle read as 400 with bounds 0..359 is stored as 359, not dropped.
        if (const auto n = n_.integer(std::size_t(i)))
            v = std::clamp(*n, lo, hi);
    }
    // A whole number kept as a real (the axis positions).
    void integer(int i, double &v, int lo, int hi) const
    {
        if (const auto n = n_.integer(std::size_t(i)))
            v = std::clamp(*n, lo, hi);
    }
    // A flag is 0 or 1; another number does not read.
    void boolean(int i, bool &v) const
    {
        if (const auto n = n_.integer(std::size_t(i), 0, 1))
            v = *n != 0;
    }
    template <class E> void enumeration(int i, E &v, int count) const
    {
        if (const auto n = n_.integer(std::size_t(i)))
            setEnum(v, *n, count);
    }
    void real(int i, double &v) const
    {
        if (const auto n = n_.real(std::size_t(i)))
            v = *n;
    }
    void pen(int i, PenStyle &p) const
    {
        if (has(i))
            TextToPen(s_[i], p);
    }
    // A pen whose visibility is a flag of its owner.
    void pen(int i, PenStyle &p, bool &visible) const
    {
        if (!has(i))
            return;
        p.visible = visible;
        TextToPen(s_[i], p);
        visible = p.visible;
    }
    void brush(int i, BrushStyle &b) const
    {
        if (has(i))
            TextToBrush(s_[i], b);
    }
    void gradient(int i, GradientStyle &g) const
    {
        if (has(i))
            TextToGradient(s_[i], g);
    }
    void font(int i, FontStyle &f) const
    {
        if (has(i))
            TextToFont(s_[i], f);
    }
    void shadow(int i, ShadowStyle &sh) const
    {
        if (has(i))
            TextToShadow(s_[i], sh);
    }

  private:
    QStringList s_;
    FieldNumbers n_;
};

// The numbers of an element text by position (see FieldNumbers).
FieldNumbers elementFields(const QString &text, QChar sep)
{
    // The separators used here are ASCII, so narrowing to char keeps them.
    return FieldNumbers(text.toStdString(), char(sep.unicode()));
}

// Writes the owner's flag (grid, ticks and so on) into a copy of the pen, so the pen text carries
// that flag as its visible field.
PenStyle withVisibility(PenStyle p, bool visible)
{
    p.visible = visible;
    return p;
}

} // namespace

double StrToFloatNV(const QString &text, bool inclusive, double lower, double upper)
{
    return TextToFloatChecked(text.toStdString(), inclusive, lower, upper);
}

// Runs of blanks and tabs count as one separator and the first `first` words are skipped: "  a  b
// c" with first 1 gives ["b", "c"].
QStringList SplitToStrings(const QString &text, int first)
{
    QStringList out;
    int count = 0;
    const int n = int(text.size());
    int i = 0;
    while (i < n) {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        const int start = i;
        while (i < n && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start) {
            if (count >= first)
                out.push_back(text.mid(start, i - start));
            ++count;
        }
    }
    return out;
}

std::vector<int> SplitToIntegers(const QString &text, int first)
{
    // The numeric library's tokenizer: first "," as ".", rounded half to even, unusable dropped.
    const arofintM v = TextToIntArray(text.toStdString(), first);
    return {v.begin(), v.end()};
}

// Every occurrence of the separator becomes a blank, for example so that SplitToStrings can then
// split a text on it.
QString ReplaceSeparator(const QString &text, QChar separator)
{
    QString s = text;
    s.replace(separator, QChar(' '));
    return s;
}

// ---- Elements ----------------------------------------------------------------------------

QString PenToText(const PenStyle &pen)
{
    // The field order (colour, small dots, end style, visible, style, mode, width) is the order
    // TextToPen reads by position 0 to 6.
    return QStringList{num(pen.color),        boolText(pen.smallDots), num(int(pen.endStyle)),
                       boolText(pen.visible), num(int(pen.style)),     num(int(pen.mode)),
                       num(pen.width)}
        .join('&');
}

PenStyle &TextToPen(const QString &text, PenStyle &pen)
{
    const FieldNumbers n = elementFields(text, '&');
    if (const auto v = n.integer(0))
        pen.color = *v;
    if (const auto v = n.integer(1))
        pen.smallDots = *v != 0;
    // The counts bound each enumeration: 3 end styles, 7 line styles and 16 modes; other numbers
    // leave the old value.
    if (const auto v = n.integer(2))
        setEnum(pen.endStyle, *v, 3);
    if (const auto v = n.integer(3))
        pen.visible = *v != 0;
    if (const auto v = n.integer(4))
        setEnum(pen.style, *v, 7);
    if (const auto v = n.integer(5))
        setEnum(pen.mode, *v, 16);
    if (const auto v = n.integer(6))
        pen.width = std::clamp(*v, 0, 100); // what the pen dialog allows
    return pen;
}

QString BrushToText(const BrushStyle &brush)
{
    // Two fields, colour then fill style, for example "255#0".
    return num(brush.color) + '#' + num(int(brush.style));
}

BrushStyle &TextToBrush(const QString &text, BrushStyle &brush)
{
    const FieldNumbers n = elementFields(text, '#');
    if (const auto v = n.integer(0))
        brush.color = *v;
    if (const auto v = n.integer(1))
        setEnum(brush.style, *v, 8);
    return brush;
}

QString GradientToText(const GradientStyle &g)
{
    // TextToGradient reads these eight fields by the same positions.
    return QStringList{num(g.Balance),  num(int(g.Direction)), num(g.RadialX),    num(g.MidColor),
                       num(g.EndColor), num(g.RadialY),        num(g.StartColor), boolText(g.Visible)}
        .join('$');
}

GradientStyle &TextToGradient(const QString &text, GradientStyle &g)
{
    const FieldNumbers n = elementFields(text, '$');
    if (const auto v = n.integer(0))
        g.Balance = *v;
    if (const auto v = n.integer(1))
        setEnum(g.Direction, *v, 10);
    if (const auto v = n.integer(2))
        g.RadialX = *v;
    if (const auto v = n.integer(3))
        g.MidColor = *v;
    if (const auto v = n.integer(4))
        g.EndColor = *v;
    if (const auto v = n.integer(5))
        g.RadialY = *v;
    if (const auto v = n.integer(6))
        g.StartColor = *v;
    if (const auto v = n.integer(7))
        g.Visible = *v != 0;
    return g;
}

QString FontToText(const FontStyle &f)
{
    // The four styles become one digit each, so bold and italic give "1100"; blanks in the name
    // become "*" so the name holds no blank.
    const QString styles =
        boolText(f.bold) + boolText(f.italic) + boolText(f.underline) + boolText(f.strikeOut);
    QString name = f.name;
    name.replace(' ', '*');
    return QStringList{num(f.Charset),
                       num(f.color),
                       num(f.height()),
                       num(f.InterCharSize),
                       num(f.size),
                       num(FontDpi),
                       QStringLiteral("0"),
                       num(f.Pitch),
                       GradientToText(f.Gradient),
                       styles,
                       name}
        .join('^');
}

FontStyle &TextToFont(const QString &text, FontStyle &f)
{
    // The string fields carry the gradient, the style digits and the name, while FieldNumbers
    // reads the numbers of the same "^" text.
    QStringList s = text.split(QLatin1Char('^'));
    for (QString &field : s)
        field = field.trimmed();
    const FieldNumbers n = elementFields(text, '^');
    if (const auto v = n.integer(0); v && *v >= 0 && *v <= 255)
        f.Charset = *v;
    if (const auto v = n.integer(1))
        f.color = *v;
    // Taking FontDpi as 96, a height of 16 gives -lround(16 * 72 / 96) = -12; field 4, always
    // written by FontToText, then overrides it.
    if (const auto v = n.integer(2)) // the height gives the size unless a size follows
        f.size = -int(std::lround(*v * 72.0 / FontDpi));
    if (const auto v = n.integer(3))
        f.InterCharSize = *v;
    if (const auto v = n.integer(4))
        f.size = *v;
    // The clamp applies even when neither field was read, so an out-of-range size already in the
    // font is bounded too.
    f.size = std::clamp(f.size, -200, 200); // what the font dialog allows, also as a height
    if (const auto v = n.integer(7))
        setEnum(f.Pitch, *v, 3);
    // The gradient keeps its own "$" separators inside this "^" field.
    if (s.size() > 8 && !s[8].isEmpty())
        TextToGradient(s[8], f.Gradient);
    // The styles are flags of "0" and "1": bold, italic, underline, strike-out.
    if (s.size() > 9 && !s[9].isEmpty() &&
        std::all_of(s[9].begin(), s[9].end(), [](QChar c) { return c == '0' || c == '1'; })) {
        const QString &st = s[9];
        const auto on = [&](int i) { return st.size() > i && st[i] == '1'; };
        f.bold = on(0);
        f.italic = on(1);
        f.underline = on(2);
        f.strikeOut = on(3);
    }
    // Each "*" turns back into a blank, so a name that held a real "*" returns with a blank there.
    if (s.size() > 10 && !s[10].isEmpty()) {
        QString name = s[10];
        name.replace('*', ' ');
        f.name = name;
    }
    return f;
}

QString ShadowToText(const ShadowStyle &sh)
{
    // Field 0 is the larger size, and fields 2 and 4 the exact ones: sizes 3 and 5 write "5", then
    // 3 and 5 in their places.
    return QStringList{num(std::max(sh.HorizSize, sh.VertSize)), num(sh.Color), num(sh.HorizSize),
                       num(sh.Transparency), num(sh.VertSize)}
        .join('@');
}

ShadowStyle &TextToShadow(const QString &text, ShadowStyle &sh)
{
    const FieldNumbers n = elementFields(text, '@');
    // Field 0 sets both sizes, so a text with only that field gives a square shadow; fields 2 and
    // 4 override each size when present.
    if (const auto v = n.integer(0))
        sh.HorizSize = sh.VertSize = *v;
    if (const auto v = n.integer(1))
        sh.Color = *v;
    if (const auto v = n.integer(2))
        sh.HorizSize = *v;
    if (const auto v = n.integer(3))
        sh.Transparency = *v;
    if (const auto v = n.integer(4))
        sh.VertSize = *v;
    return sh;
}

// These overloads start from a default element, so an unreadable field gives the default value.
PenStyle TextToPen(const QString &text)
{
    PenStyle p;
    return TextToPen(text, p);
}
BrushStyle TextToBrush(const QString &text)
{
    BrushStyle b;
    return TextToBrush(text, b);
}
GradientStyle TextToGradient(const QString &text)
{
    GradientStyle g;
    return TextToGradient(text, g);
}
FontStyle TextToFont(const QString &text)
{
    FontStyle f;
    return TextToFont(text, f);
}
ShadowStyle TextToShadow(const QString &text)
{
    ShadowStyle s;
    return TextToShadow(text, s);
}

// ---- Axis --------------------------------------------------------------------------------

QString AxisToText(const Axis &a)
{
    // Real positions are written as rounded whole numbers, a non-finite one as 0; the 56 fields
    // are at the positions TextToAxis reads.
    const AxisScale &sc = a.scale;
    const auto r = [](double v) { return num(std::isfinite(v) ? std::llround(v) : 0); };
    QStringList f;
    f << boolText(sc.Automatic) << PenToText(a.axisPen) << PenToText(withVisibility(a.gridPen, a.grid))
      << boolText(a.GridCentered) << boolText(sc.Inverted) << boolText(sc.horizontal) << boolText(a.OtherSide)
      << boolText(a.labels) << num(a.LabelsAlign) << num(a.LabelsAngle) << boolText(a.LabelsExponent)
      << FontToText(a.LabelsFont) << boolText(a.LabelsMultiLine) << boolText(a.LabelsOnAxis)
      << num(a.LabelsSeparation) << num(a.LabelsSize) << num(a.LabelStyle) << boolText(sc.Logarithmic)
      << num(a.MaximumOffset) << num(a.MinimumOffset)
      << PenToText(withVisibility(a.minorGridPen, a.minorGrid)) << num(a.MinorTickCount)
      << num(a.MinorTickLength) << PenToText(withVisibility(a.minorTicksPen, a.minorTicks))
      << r(a.StartPosition) << r(a.EndPosition) << r(a.PositionPercent) << num(a.PositionUnits)
      << boolText(a.RoundFirstLabel) << num(a.TickInnerLength) << num(a.TickLength)
      << PenToText(withVisibility(a.ticksPen, a.ticks))
      << PenToText(withVisibility(a.ticksInnerPen, a.TicksInner)) << boolText(a.TickOnLabelsOnly)
      << num(a.titleAngle) << FontToText(a.titleFont) << boolText(a.titleVisible) << num(a.TitleSize)
      << boolText(a.visible) << num(sc.DecadesToZero) << boolText(sc.RoundedLimits)
      << boolText(sc.UseMinDecade) << formatGeneral(sc.MinDecade) << boolText(sc.AutomaticMinimum)
      << boolText(sc.AutomaticMaximum) << formatGeneral(sc.LogarithmicBase) << formatGeneral(sc.Increment)
      << formatGeneral(sc.StoredMinimum) << formatGeneral(sc.StoredMaximum) << formatGeneral(sc.Minimum)
      << formatGeneral(sc.Maximum) << boolText(a.FixedLogFormat) << boolText(sc.UseStoredLimits)
      << blankFree(a.title) << boolText(a.chart().AxisBehind) << boolText(a.DrawRuler);
    return f.join('~');
}

void TextToAxis(Axis &a, const QString &text, bool orientation)
{
    // Every field is bounded to what the axis dialog allows: a project's or the settings' text
    // cannot ask for two billion minor ticks.
    const Fields f(text);
    // A text with fewer than 32 fields leaves the axis untouched and does not invalidate the
    // chart.
    if (f.size() < 32)
        return;
    AxisScale &sc = a.scale;
    f.boolean(0, sc.Automatic);
    f.pen(1, a.axisPen);
    f.pen(2, a.gridPen, a.grid);
    f.boolean(3, a.GridCentered);
    f.boolean(4, sc.Inverted);
    // Without orientation the axis keeps its own direction and side whatever the text says.
    if (orientation) {
        f.boolean(5, sc.horizontal);
        f.boolean(6, a.OtherSide);
    }
    f.boolean(7, a.labels);
    f.integer(8, a.LabelsAlign, 0, 1);
    f.integer(9, a.LabelsAngle, 0, 359);
    f.boolean(10, a.LabelsExponent);
    f.font(11, a.LabelsFont);
    f.boolean(12, a.LabelsMultiLine);
    f.boolean(13, a.LabelsOnAxis);
    f.integer(14, a.LabelsSeparation, 0, 1000);
    f.integer(15, a.LabelsSize, 0, 1000);
    f.integer(16, a.LabelStyle, 0, 4);

    f.integer(18, a.MaximumOffset, -10000, 10000);
    f.integer(19, a.MinimumOffset, -10000, 10000);
    f.pen(20, a.minorGridPen, a.minorGrid);
    f.integer(21, a.MinorTickCount, 0, 1000);
    f.integer(22, a.MinorTickLength, 0, 1000);
    f.pen(23, a.minorTicksPen, a.minorTicks);
    f.integer(24, a.StartPosition, -1000, 1000);
    f.integer(25, a.EndPosition, -1000, 1000);
    f.integer(26, a.PositionPercent, -1000, 1000);
    f.integer(27, a.PositionUnits, 0, 1);
    f.boolean(28, a.RoundFirstLabel);
    f.integer(29, a.TickInnerLength, 0, 1000);
    f.integer(30, a.TickLength, 0, 1000);
    f.pen(31, a.ticksPen, a.ticks);
    f.pen(32, a.ticksInnerPen, a.TicksInner);
    f.boolean(33, a.TickOnLabelsOnly);
    f.integer(34, a.titleAngle, 0, 359);
    f.font(35, a.titleFont);
    f.boolean(36, a.titleVisible);
    f.integer(37, a.TitleSize, 0, 1000);

    f.integer(39, sc.DecadesToZero, 1, 15);
    f.boolean(40, sc.RoundedLimits);
    f.boolean(41, sc.UseMinDecade);
    f.real(42, sc.MinDecade);
    f.boolean(43, sc.AutomaticMinimum);
    f.boolean(44, sc.AutomaticMaximum);
    f.real(45, sc.LogarithmicBase);
    f.real(46, sc.Increment);
    f.real(49, sc.Minimum);
    f.real(50, sc.Maximum);
    f.boolean(51, a.FixedLogFormat);
    // Read after the base and limits, and applied through setLogarithmic rather than by writing
    // the flag, so that method sees the values just read.
    if (f.has(17)) {
        bool log = sc.Logarithmic;
        f.boolean(17, log);
        a.setLogarithmic(log);
    }
    f.boolean(52, sc.UseStoredLimits);
    // AxisBehind belongs to the chart, so reading any one axis's text changes it for all axes.
    if (f.has(54)) {
        bool behind = a.chart().AxisBehind;
        f.boolean(54, behind);
        a.chart().AxisBehind = behind;
    }
    f.boolean(55, a.DrawRuler);
    // The chart is invalidated even when only some fields were read.
    a.chart().invalidate();
}

// ---- Series ------------------------------------------------------------------------------

namespace
{

// PointSeries derives from LineSeries, so it also gets the line fields here.
const LineSeries *asLine(const Series *s)
{
    return dynamic_cast<const LineSeries *>(s);
}

// Whether a series text's kind field names a kind of series: a gallery name that series texts
// carry, or a class name.
bool namesSeriesKind(const QString &kind)
{
    // "Line" and "LineSeries" name a kind; "my series" holds a blank and "abc" matches nothing, so
    // both are taken for damaged fields.
    static const QStringList galleryNames = {QStringLiteral("line"), QStringLiteral("point"),
                                             QStringLiteral("error bar"), QStringLiteral("high-low")};
    const QString k = kind.toLower();
    return galleryNames.contains(k) || (k.endsWith(QLatin1String("series")) && !k.contains(QLatin1Char(' ')));
}

} // namespace

// Some values are written more than once (the series colour, the callout pen, the marks frame and
// marks colour) so every field sits at a fixed position; field 41 is the gallery name.
QString SeriesToText(const Series *series)
{
    if (!series)
        return {};
    const Series &s = *series;
    const MarksStyle &m = s.Marks;
    const MarksCallout &c = m.Callout;
    QStringList f;
    f << num(s.SeriesColor) << num(s.SeriesColor) << boolText(s.ColorEachPoint) << BrushToText(s.Brush)
      << PenToText(s.Pen) << num(std::int16_t(s.Cursor)) << num(m.Angle) << PenToText(m.Arrow)
      << num(m.ArrowLength) << num(c.Length) << boolText(c.Visible) << PenToText(c.Arrow) << num(c.ArrowHead)
      << num(c.ArrowHeadSize) << num(c.Distance) << num(int(c.Style)) << num(c.Brush.color)
      << BrushToText(c.Brush) << num(c.HorizSize) << PenToText(c.Pen) << num(c.VertSize) << PenToText(c.Pen)
      << GradientToText(c.Gradient) << num(m.Brush.color) << num(m.Bevel) << num(m.BevelWidth)
      << BrushToText(m.Brush) << boolText(m.Clip) << num(m.Brush.color) << FontToText(m.Font)
      << PenToText(m.Frame) << GradientToText(m.Gradient) << boolText(m.MultiLine) << num(m.ShapeStyle)
      << num(int(m.Style)) << boolText(m.Visible) << PenToText(m.Frame) << num(m.Transparency)
      << ShadowToText(m.Shadow) << boolText(s.singlePointAllowed) << boolText(m.Transparent)
      << blankFree(s.galleryName());
    if (const LineSeries *l = asLine(&s)) {
        // The line pen's visible field carries both the line flag and the pen's own flag, so a
        // hidden line reads back hidden.
        f << PenToText(withVisibility(l->LinePen, l->lineVisible && l->LinePen.visible));
        const PointerStyle &p = l->pointer;
        f << QStringLiteral("1") << num(p.brush.color) << BrushToText(p.brush) << boolText(p.Dark3D)
          << GradientToText(p.Gradient) << num(p.HorizSize) << PenToText(p.pen) << num(int(p.style))
          << num(p.VertSize) << boolText(p.visible) << PenToText(p.pen);
    } else {
        // Other series write only the flag, so their mark step and error marker come at positions
        // 43 and 44.
        f << QStringLiteral("0");
    }
    // The error marker stands alone; TextToSeries finds it anywhere in the text by substring.
    f << num(m.DrawEvery) << (s.ErrorGates ? QStringLiteral("iserr") : QStringLiteral("isnerr"));
    return f.join('~');
}

// False only for a null series or an empty text; a text too short or of another kind returns true
// with nothing applied.
bool TextToSeries(Series *series, const QString &text)
{
    if (!series || text.isEmpty())
        return false;
    Series &s = *series;
    const Fields f(text);
    if (f.size() < 42)
        return true;
    // The text of another kind of series is not this one's; an empty kind, or a word that names
    // no kind of series (a damaged field), is the series' own.
    const QString kind = f.has(41) && namesSeriesKind(f.at(41)) ? f.at(41) : s.galleryName();
    if (kind != s.galleryName() && !s.className().toLower().contains(kind.toLower()))
        return true;
    // A text whose kind mentions "error", such as "error bar", is never applied.
    if (f.has(41) && f.at(41).toLower().contains(QLatin1String("error")))
        return true;

    // Inactive while the fields go in.
    struct ActiveGuard {
        Series &s;
        bool was;
        ~ActiveGuard() { s.active = was; }
    } guard{s, s.active};
    s.active = false;

    MarksStyle &m = s.Marks;
    MarksCallout &c = m.Callout;
    // Fields naming the same value are read in order, so the later one wins: field 1 over 0, 21
    // over 19, 36 over 30, and 28 over the colour set by 23 and 26.
    f.integer(0, s.SeriesColor);
    f.integer(1, s.SeriesColor);
    f.boolean(2, s.ColorEachPoint);
    f.brush(3, s.Brush);
    f.pen(4, s.Pen);
    f.integer(5, s.Cursor);
    f.integer(6, m.Angle);
    f.pen(7, m.Arrow);
    f.integer(8, m.ArrowLength);
    f.integer(9, c.Length);
    f.boolean(10, c.Visible);
    f.pen(11, c.Arrow);
    f.integer(12, c.ArrowHead);
    f.integer(13, c.ArrowHeadSize);
    f.integer(14, c.Distance);
    f.enumeration(15, c.Style, 12);
    f.integer(16, c.Brush.color);
    f.brush(17, c.Brush);
    f.integer(18, c.HorizSize);
    f.pen(19, c.Pen);
    f.integer(20, c.VertSize);
    f.pen(21, c.Pen);
    f.gradient(22, c.Gradient);
    f.integer(23, m.Brush.color);
    f.integer(24, m.Bevel);
    f.integer(25, m.BevelWidth);
    f.brush(26, m.Brush);
    f.boolean(27, m.Clip);
    f.integer(28, m.Brush.color);
    f.font(29, m.Font);
    f.pen(30, m.Frame);
    f.gradient(31, m.Gradient);
    f.boolean(32, m.MultiLine);
    f.integer(33, m.ShapeStyle);
    f.enumeration(34, m.Style, 10);
    f.boolean(35, m.Visible);
    f.pen(36, m.Frame);
    f.integer(37, m.Transparency);
    f.shadow(38, m.Shadow);
    f.boolean(39, s.singlePointAllowed);
    f.boolean(40, m.Transparent);

    auto *line = dynamic_cast<LineSeries *>(&s);
    if (!line)
        return true; // no tail, no pointer block
    // Field 42 is the line pen; its visibility moves in and out through lineVisible.
    f.pen(42, line->LinePen, line->lineVisible);
    int P = 43;
    // The pointer block follows its flag; a damaged flag is told by the text's length.
    bool pointerBlock = f.size() >= P + 13;
    f.boolean(P, pointerBlock);
    if (pointerBlock) {
        PointerStyle &p = line->pointer;
        f.integer(P + 1, p.brush.color);
        f.brush(P + 2, p.brush);
        f.boolean(P + 3, p.Dark3D);
        f.gradient(P + 4, p.Gradient);
        f.integer(P + 5, p.HorizSize);
        f.pen(P + 6, p.pen);
        f.enumeration(P + 7, p.style, 12);
        f.integer(P + 8, p.VertSize);
        f.boolean(P + 9, p.visible);
        f.pen(P + 10, p.pen);
        // With the block, P becomes 53 and the mark step is read from field 54; without it, from
        // field 44.
        P += 10;
    }
    f.integer(P + 1, m.DrawEvery);
    // The last field holding either marker decides; "isnerr" does not contain "iserr", so the two
    // never match the same field.
    for (int i = 0; i < f.size(); ++i) {
        if (f.at(i).contains(QLatin1String("iserr")))
            s.ErrorGates = true;
        else if (f.at(i).contains(QLatin1String("isnerr")))
            s.ErrorGates = false;
    }
    return true;
}

// The stored text is what the "Default" popup item restores.
void SaveDefaultStyle(Axis &axis)
{
    axis.DefaultStyleText = AxisToText(axis);
}

void SaveDefaultStyle(Series &series)
{
    series.DefaultStyleText = SeriesToText(&series);
}

void SaveAxesDefaultStyle(Chart &chart)
{
    for (AxisKind k : {AxisKind::Left, AxisKind::Right, AxisKind::Top, AxisKind::Bottom})
        SaveDefaultStyle(chart.axis(k));
}

namespace
{
// For the stem "plot" the section is "plot_serie" and a line series' key is "ser_Line", so every
// series with the same gallery name under one stem shares a key.
QString seriesSection(const QString &stem)
{
    return stem + QStringLiteral("_serie");
}
QString seriesKey(const Series &s)
{
    return QStringLiteral("ser_") + s.galleryName();
}
} // namespace

void SaveSeriesStyle(SettingsFile &settings, const QString &stem, const Series *series)
{
    if (series)
        settings.WriteString(seriesSection(stem), seriesKey(*series), SeriesToText(series));
}

void LoadSeriesStyle(const SettingsFile &settings, const QString &stem, Series *series)
{
    if (!series)
        return;
    TextToSeries(series, settings.ReadString(seriesSection(stem), seriesKey(*series)));
}

// Each call works on its own SettingsFile object.
void SaveSeriesStyle(const QString &stem, const Series *series)
{
    SettingsFile settings;
    SaveSeriesStyle(settings, stem, series);
}

void LoadSeriesStyle(const QString &stem, Series *series)
{
    const SettingsFile settings;
    LoadSeriesStyle(settings, stem, series);
}

} // namespace qelt
