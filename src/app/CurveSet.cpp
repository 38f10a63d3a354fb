#include "app/CurveSet.h"

#include "chart/Chart.h"
#include "chart/StyleText.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <set>

namespace qelt
{

namespace
{

arofintM &RandomTable()
{
    static arofintM table;
    return table;
}

} // namespace

const arofintM &MultigraphRandomColors()
{
    if (RandomTable().empty())
        RefillMultigraphRandomColors();
    return RandomTable();
}

void RefillMultigraphRandomColors()
{
    static std::mt19937 engine{std::random_device{}()};
    std::uniform_int_distribution<std::int32_t> draw(0, 2147483646);
    arofintM &t = RandomTable();
    t.resize(RandomColorCount);
    for (auto &v : t)
        v = draw(engine);
}

namespace
{
// The live curve sets: a curve's owner pointer is trusted only when it names one of them.
std::set<const void *> &LiveSets()
{
    static std::set<const void *> sets;
    return sets;
}
} // namespace

multigraph::multigraph()
{
    LiveSets().insert(this);
}

multigraph::~multigraph()
{
    LiveSets().erase(this);
}

void multigraph::SetDefaults()
{
    RefillMultigraphRandomColors();
    PaletteColors = {255, 65280, 32768, 16711680};
    ConstantColor = ColorBlack;
    UniformLineColor = false;
    UniformPointerFill = true;
    UniformPointerBorder = false;
    Continuous = false;
    StepCount = 4;
    LineColor = ColorBlack;
    PointerBorderColor = ColorBlack;
    PointerFillColor = ColorWhite;
    ColorMode = Interpolate;

    // The template curve: white circles of half size 2 with a black border on a solid line;
    // point labels in small black type without a frame.
    LineSeries tmpl;
    tmpl.pointer.visible = true;
    tmpl.pointer.style = PointerShape::Circle;
    tmpl.pointer.brush = BrushStyle{ColorWhite, BrushFill::Solid};
    tmpl.pointer.pen = PenStyle{ColorBlack, 1};
    tmpl.pointer.HorizSize = tmpl.pointer.VertSize = 2;
    tmpl.Marks.Visible = true;
    tmpl.Marks.Transparent = true;
    tmpl.Marks.Style = MarksStyleKind::Label;
    tmpl.Marks.Font = FontStyle{QStringLiteral("Small Fonts"), 7, ColorBlack};
    tmpl.Marks.Frame.visible = false;
    tmpl.Marks.ArrowLength = 0;
    tmpl.NoStylePopup = true;
    StyleText = DefaultStyleText = SeriesToText(&tmpl);
    DefaultSettingsText = SettingsToText();
}

LineSeries *multigraph::NewCurve()
{
    auto s = std::make_unique<LineSeries>();
    s->order = ValueOrder::None;
    s->ErrorGates = true;
    s->ErrorValues = s->addValueList(CurveListError);
    s->ErrorValuesUpper = s->addValueList(CurveListError);
    s->addValueList(CurveListSounding);
    s->addValueList(CurveListChannel);
    s->OwnerGroup = this;
    s->NoStylePopup = true;
    return chart->addSeries(std::move(s));
}

void multigraph::Rebuild()
{
    if (!chart)
        return;
    const int n = std::max(0, Count);
    // Curves beyond the count are freed, the last first.
    for (int k = int(Series.size()) - 1; k >= n; --k)
        chart->removeSeries(Series[std::size_t(k)]);
    Series.resize(std::size_t(n), nullptr);
    SavedActive.resize(std::size_t(n), true);
    ComputeColors();
    for (int k = 0; k < n; ++k) {
        LineSeries *&s = Series[std::size_t(k)];
        if (!s)
            s = NewCurve();
        // A field that the text lacks or that does not read takes the default curve's value.
        TextToSeries(s, DefaultStyleText);
        TextToSeries(s, StyleText);
        s->title = QString::number(k + 1);
        const std::int32_t own = Colors[std::size_t(k)];
        s->SeriesColor = own;
        s->LinePen.color = UniformLineColor ? LineColor : own;
        s->pointer.pen.color = UniformPointerBorder ? PointerBorderColor : own;
        s->pointer.brush.color = UniformPointerFill ? PointerFillColor : own;
    }
    chart->OnSeriesOptions = MultigraphSeriesOptions;
    chart->invalidate();
}

void multigraph::ComputeColors()
{
    const int n = std::max(0, Count);
    switch (ColorMode) {
    case Interpolate: {
        Colors.assign(std::size_t(n), PaletteColors[0]);
        if (n == 0)
            break;
        const arofintM ramp =
            InterpolateColorTable(n - 1, arofintM(PaletteColors.begin(), PaletteColors.end()));
        const int h = n - 1, steps = StepCount;
        for (int k = 0; k < n; ++k) {
            if (Continuous) {
                Colors[std::size_t(k)] = ramp[std::size_t(k)];
            } else if (h > 0 && steps >= 2) {
                const int j = std::min(steps - 1, int(std::floor(double(k) / h * steps)));
                Colors[std::size_t(k)] = ramp[std::size_t(RoundToInt(double(h) * j / (steps - 1)))];
            } else {
                // One curve, or fewer than two steps: the first colour.
                Colors[std::size_t(k)] = ramp[0];
            }
        }
        break;
    }
    case Constant:
        Colors.assign(std::size_t(n), ConstantColor);
        break;
    case Random: {
        const arofintM &table = MultigraphRandomColors();
        Colors.resize(std::size_t(n));
        // Only the colour bytes: the high bits would read as "no colour" or "series colour".
        for (int k = 0; k < n; ++k)
            Colors[std::size_t(k)] = table[std::size_t(k % RandomColorCount)] & 0xFFFFFF;
        break;
    }
    default:
        Colors.resize(std::size_t(n));
        break;
    }
}

void multigraph::ClearAll()
{
    for (LineSeries *s : Series)
        if (s)
            s->clear();
    if (chart)
        chart->invalidate();
}

std::string multigraph::SettingsToText() const
{
    const std::int32_t v[14] = {
        PaletteColors[0], PaletteColors[1],   PaletteColors[2],     PaletteColors[3], ConstantColor,
        UniformLineColor, UniformPointerFill, UniformPointerBorder, LineColor,        PointerBorderColor,
        PointerFillColor, ColorMode,          Continuous,           StepCount};
    std::string out;
    for (int i = 0; i < 14; ++i) {
        if (i)
            out += ' ';
        out += std::to_string(v[i]);
    }
    return out;
}

void multigraph::TextToSettings(std::string_view text)
{
    // By place: a field that does not read leaves its value, the others keep their places.
    const FieldNumbers v(text);
    if (v.size() <= 11)
        return;
    const auto take = [&v](std::size_t i, std::int32_t &target) {
        if (const auto n = v.integer(i))
            target = *n;
    };
    const auto flag = [&v](std::size_t i, bool &target) {
        if (const auto n = v.integer(i))
            target = *n != 0;
    };
    for (std::size_t i = 0; i < 4; ++i)
        take(i, PaletteColors[i]);
    take(4, ConstantColor);
    flag(5, UniformLineColor);
    flag(6, UniformPointerFill);
    flag(7, UniformPointerBorder);
    take(8, LineColor);
    take(9, PointerBorderColor);
    take(10, PointerFillColor);
    take(11, ColorMode);
    // Texts written before these two fields mean a stepless interpolation in four steps.
    Continuous = false;
    StepCount = 4;
    flag(12, Continuous);
    take(13, StepCount);
}

void MultigraphSeriesOptions(qelt::Series &series)
{
    // The set is the curve's owner; the chart only knows it as an opaque pointer.
    if (!LiveSets().count(series.OwnerGroup))
        return;
    auto *set = const_cast<multigraph *>(static_cast<const multigraph *>(series.OwnerGroup));
    if (set->IndexOf(&series) >= 0 && set->OnSeriesOptions)
        set->OnSeriesOptions(*set);
}

int multigraph::IndexOf(const qelt::Series *s) const
{
    for (std::size_t k = 0; k < Series.size(); ++k)
        if (Series[k] == s)
            return int(k);
    return -1;
}

} // namespace qelt
