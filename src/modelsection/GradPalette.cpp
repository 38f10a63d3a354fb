/*
 * Turns a palette of colour ticks at percent positions into a colour table, and reads and writes
 * the palette in three text forms. NormalizePositions keeps Positions at one per colour and never
 * decreasing, and spreads the ticks evenly when they are not. BuildColorTable calls it before
 * BuildColorRamp blends each channel between neighbouring ticks; a stepped table instead samples a
 * small ramp of Steps + 1 entries in equal bands. TextToPalette, ReadCsfText and ReadClrText build
 * the new ticks in locals and assign the members only after every check passes, so a refused input
 * leaves the palette as it was. The file loaders wrap the content readers and fill why through
 * ReadWholeFile or Refused.
 */
#include "modelsection/GradPalette.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <cmath>
#include <limits>
#include <optional>

namespace qelt
{

const std::array<const char *, PredefinedPaletteCount> PredefinedPaletteNames = {
    "Rainbow", "Inverse rainbow", "Gray scale", "R-W-B", "B-W-R", "Standard", "Res2dinv", "WinGlink"};

namespace
{

// Holds one tick list per entry of PredefinedPaletteNames, in the same order; SetPredefinedPalette
// uses the same index for both, and the ticks get even positions.
const std::array<arofintM, PredefinedPaletteCount> PredefinedColors = {{
    {16711680, 32768, 65535, 255},
    {255, 65535, 32768, 16711680},
    {16777215, 0},
    {255, 16777215, 16711680},
    {16711680, 16777215, 255},
    {5249280, 16733989, 47360, 65535, 4737279, 16711935},
    {8388608, 16711680, 16776960, 65280, 32768, 65535, 255, 8388736},
    {255, 65535, 65280, 16776960, 16711680, 8388736},
}};

// Classic default RGB values of the system colour indices 0..30.
constexpr std::array<std::uint32_t, 31> SystemColorRgb = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x3399FF, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x434E54, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0};

// Floor of a real as a checked integer.
std::int32_t FloorToInt(long double x)
{
    // Flooring before RoundToInt means it only sees whole values, so 2.9 gives 2, not 3.
    return RoundToInt(static_cast<double>(std::floor(x)));
}

bool PositionUsable(double p)
{
    // Both ends are inclusive, so 0 and 100 are valid ticks; a NaN fails both comparisons and is
    // refused.
    return p >= 0.0 && p <= 100.0;
}

// The ticks, steps and stepped flag that a reader wants to apply.
struct PaletteCandidate {
    arofintM colors;
    arofdoubleM positions;
    std::int32_t steps = 16;
    bool stepped = false;
};

std::vector<std::string> SplitLines(std::string_view content)
{
    return TextFile::SplitLines(std::string(content));
}

std::optional<std::string> ReadWholeFile(const QString &path, QString *why)
{
    QByteArray bytes;
    QString error;
    if (!TextFile::ReadBytes(path, bytes, &error)) {
        if (why)
            *why = QStringLiteral("it cannot be read (%1)").arg(error);
        return std::nullopt;
    }
    return bytes.toStdString();
}

// Always returns false, so a caller can write reader(...) || Refused(...) and return false with a
// reason in one expression.
bool Refused(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

std::int32_t ResolveSystemColor(std::int32_t c)
{
    const auto u = static_cast<std::uint32_t>(c);
    // A high byte of 0xFF marks a system colour whose low byte is the index, so 0xFF000005 picks
    // entry 5. An index of 31 or more, or any other high byte, falls through to the mask below.
    if ((u >> 24) == 0xFF) {
        const std::uint32_t index = u & 0xFF;
        if (index < SystemColorRgb.size()) {
            const std::uint32_t rgb = SystemColorRgb[index];
            // Table is 0xRRGGBB; colour integers hold red in the low byte.
            return std::int32_t(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
        }
    }
    // Dropping the high byte turns any other value, including a system index beyond the table,
    // into a 24-bit colour.
    return std::int32_t(u & 0xFFFFFF);
}

void GradPalette::SetPredefinedPalette(int index)
{
    // An index out of range keeps the current Colors but still resets the positions to even
    // spacing.
    if (index >= 0 && index < PredefinedPaletteCount)
        Colors = PredefinedColors[std::size_t(index)];
    Positions.clear();
    NormalizePositions();
}

void GradPalette::CopyTo(GradPalette &target) const
{
    target.Colors = Colors;
    target.Positions = Positions;
    if (target.SteppedAllowed == SteppedAllowed) {
        target.Stepped = Stepped;
        target.Steps = Steps;
    }
}

void GradPalette::NormalizePositions()
{
    // Positions are kept only when there is exactly one per colour and none decreases; equal
    // neighbours are kept. Otherwise all are rebuilt evenly, so 4 colours give 0, 33.33, 66.67 and
    // 100.
    bool decrease = false;
    for (std::size_t i = 0; i + 1 < Positions.size(); ++i)
        if (Positions[i] > Positions[i + 1])
            decrease = true;
    const std::size_t n = Colors.size();
    if (Positions.size() == n && !decrease)
        return;
    // With no colours, Positions ends up empty.
    Positions.assign(n, 0.0);
    // A single tick has no spacing: it sits at the low end.
    if (n > 1)
        for (std::size_t j = 0; j < n; ++j)
            Positions[j] = double(j) / double(n - 1) * 100.0;
}

arofintM GradPalette::BuildColorRamp(std::int32_t count, const arofintM &colors, const arofdoubleM &positions)
{
    if (count < 0)
        throw RangeError("colour ramp: negative count");
    // The ramp always has count + 1 entries, indexes 0..count; entries that no tick segment
    // reaches stay 0.
    arofintM result(std::size_t(count) + 1, 0);
    // When there are at least as many ticks as entries, the first count + 1 tick colours are used
    // as they stand, with no system-colour resolving and no look at the positions.
    if (colors.size() >= result.size()) {
        std::copy_n(colors.begin(), result.size(), result.begin());
        return result;
    }
    // Zero or one colour gives an all-zero table.
    if (colors.size() < 2)
        return result;
    if (positions.size() < colors.size())
        throw RangeError("colour ramp: fewer positions than colours");
    for (std::size_t k = 0; k + 1 < colors.size(); ++k) {
        // Each segment covers the entries floor(count * p[k] / 100) through floor(count * p[k+1] /
        // 100), so count 255 with ticks at 0 and 50 covers 0..127. An entry shared by two segments
        // takes the later segment's colour.
        const std::int32_t a = FloorToInt((long double)count * positions[k] / 100.0L);
        const std::int32_t b = FloorToInt((long double)count * positions[k + 1] / 100.0L);
        if (a < 0 || b > count)
            throw RangeError("colour ramp: tick position outside the scale");
        const std::int32_t c0 = ResolveSystemColor(colors[k]);
        const std::int32_t c1 = ResolveSystemColor(colors[k + 1]);
        for (std::int32_t i = a; i <= b; ++i) {
            // A segment that collapses to one entry takes the lower tick's colour; a later segment
            // may overwrite it.
            if (a == b) {
                result[std::size_t(i)] = c0;
                continue;
            }
            std::int32_t entry = 0;
            // Blends the low, middle and high bytes separately and linearly; red from 0 to 255
            // over a..b = 0..10 gives 51 at i 2.
            for (int shift = 0; shift <= 16; shift += 8) {
                const long double ch0 = (c0 >> shift) & 0xFF;
                const long double ch1 = (c1 >> shift) & 0xFF;
                const long double ch = ch0 + (ch1 - ch0) * (i - a) / (long double)(b - a);
                entry |= RoundToInt(double(ch)) << shift;
            }
            result[std::size_t(i)] = entry;
        }
    }
    return result;
}

arofintM GradPalette::BuildColorTable(std::int32_t count)
{
    // Stepped applies only when SteppedAllowed. The steps check runs before NormalizePositions, so
    // a refused call leaves Positions untouched.
    const bool stepped = Stepped && SteppedAllowed;
    const std::int32_t s = Steps;
    if (stepped && s < 2)
        throw RangeError("stepped colour table needs at least 2 steps");
    NormalizePositions();
    if (!stepped)
        return BuildColorRamp(count, Colors, Positions);
    if (count < 1)
        throw RangeError("stepped colour table needs at least 2 entries");
    // The stepped table samples a small ramp of s + 1 entries, one colour per band edge.
    const arofintM ramp = BuildColorRamp(s, Colors, Positions);
    arofintM result(std::size_t(count) + 1, 0);
    for (std::int32_t i = 0; i <= count; ++i) {
        // Entry i falls in band floor(i / count * s), capped at s - 1 so that i == count joins the
        // last band. Band b then takes ramp entry round(s * b / (s - 1)), which spreads the bands
        // from ramp end 0 to ramp end s. With s 4 and count 100, i 60 is band 2 and takes ramp
        // entry round(8/3) = 3.
        const std::int32_t band = std::min(s - 1, FloorToInt((long double)i / count * s));
        const std::int32_t k = RoundToInt(double((long double)s * band / (s - 1)));
        result[std::size_t(i)] = ramp.at(std::size_t(k));
    }
    return result;
}

std::string GradPalette::PaletteToText() const
{
    std::string colors, positions;
    for (std::size_t i = 0; i < Colors.size(); ++i) {
        if (i > 0)
            colors += ' ';
        colors += std::to_string(Colors[i]);
    }
    for (std::size_t i = 0; i < Positions.size(); ++i) {
        if (i > 0)
            positions += ' ';
        positions += FloatToTextAuto(1, 1, Positions[i]);
    }
    // Field order is the mark 999, Steps, Stepped as 0 or 1, the number of colours, the colours,
    // then the positions; TextToPalette reads these back by place.
    return "999 " + std::to_string(Steps) + " " + (Stepped ? "1" : "0") + " " +
           std::to_string(Colors.size()) + " " + colors + " " + positions;
}

bool GradPalette::TextToPalette(std::string_view text)
{
    const arofdoubleM num = TextToFloatArray(std::string(text), 0);
    if (num.empty())
        return true;
    // c starts with 16 steps and not stepped. The older layouts keep these values, so reading one
    // resets Steps and Stepped.
    PaletteCandidate c;
    // The layout this program writes, "999", steps, stepped, the tick count, the colours, the
    // positions, is read by place: a field that does not read keeps the palette's value there
    // and the others keep their places. A damaged mark, or a count that does not read or is
    // negative, is this layout with the count that fills the text. Another first number is an
    // older layout, unless the text is this layout whole (a count of at least two ticks that
    // fills it exactly, a stepped flag of 0 or 1).
    const FieldNumbers fields(text);
    const std::optional<double> mark = fields.real(0);
    std::int64_t ticks = -1; // none read
    // Only a count that reads as a non-negative integer is taken; any other count leaves ticks at
    // -1 for the guess below.
    if (const auto n = fields.integer(3); n && *n >= 0)
        ticks = *n;
    // For example "5 16 0 2 255 65280 0 100" has a count of 2 and 8 fields, so it reads as this
    // layout even though its mark is not 999.
    const bool whole = ticks >= 2 && fields.size() == 4 + 2 * std::size_t(ticks) && fields.integer(2, 0, 1);
    try {
        if (!mark || *mark == 999.0 || whole) {
            // With no usable count, the count is guessed from an even field total, so 10 fields
            // give 3 ticks; an odd total is refused below.
            if (ticks < 0 && fields.size() >= 4 && fields.size() % 2 == 0)
                ticks = std::int64_t(fields.size() - 4) / 2;
            // Fields beyond the count are allowed; too few fields are refused.
            if (ticks < 0 || fields.size() < 4 + 2 * std::size_t(ticks))
                return false;
            const std::size_t count = std::size_t(ticks);
            // A steps value outside MinPaletteSteps..MaxPaletteSteps keeps the current Steps.
            c.steps = fields.integer(1, MinPaletteSteps, MaxPaletteSteps).value_or(Steps);
            c.stepped = fields.integer(2, 0, 1).value_or(Stepped) != 0;
            // own supplies the fallbacks for unreadable colour and position fields: the current
            // ticks when the count matches, otherwise the current colours cut or padded with 0,
            // with even positions.
            GradPalette own;
            own.Colors = Colors;
            own.Positions = Positions;
            if (own.Colors.size() != count) {
                own.Colors.resize(count, 0);
                own.Positions.clear();
            }
            own.NormalizePositions();
            for (std::size_t i = 0; i < count; ++i) {
                c.colors.push_back(fields.integer(4 + i).value_or(own.Colors[i]));
                const std::optional<double> pos = fields.real(4 + count + i);
                // A position outside 0..100 also falls back to own's position.
                c.positions.push_back(pos && PositionUsable(*pos) ? *pos : own.Positions[i]);
            }
        } else if (num.size() == 4) {
            for (double v : num)
                c.colors.push_back(RoundToInt(v));
            // Old positions stay only when they already fit four ticks.
            GradPalette tmp;
            tmp.Colors = c.colors;
            tmp.Positions = Positions;
            tmp.NormalizePositions();
            c.positions = tmp.Positions;
        } else {
            // Any other total is read as a leading number, n colours, then n positions. Seven
            // numbers give 3 ticks, and with an even total the last number goes unused.
            const std::size_t n = (num.size() - 1) / 2;
            for (std::size_t i = 0; i < n; ++i) {
                c.colors.push_back(RoundToInt(num[1 + i]));
                c.positions.push_back(num[1 + n + i]);
            }
        }
    } catch (const RangeError &) {
        return false;
    }
    // A single tick is refused; zero ticks pass and empty the palette.
    if (c.colors.size() == 1)
        return false;
    for (double p : c.positions)
        if (!PositionUsable(p))
            return false;
    // A palette without SteppedAllowed never becomes stepped, whatever the text says.
    if (!SteppedAllowed)
        c.stepped = false;
    if (c.stepped && c.steps < 2)
        return false;
    // A steps value above MaxPaletteSteps can only come from the current Steps kept as a fallback.
    if (c.steps > MaxPaletteSteps)
        return false;
    Colors = std::move(c.colors);
    Positions = std::move(c.positions);
    Steps = c.steps;
    Stepped = c.stepped;
    return true;
}

std::string GradPalette::CsfText() const
{
    // Writes a count line, then one "colour position" line per tick, each ended by CRLF; a colour
    // without a position is written at 0.
    std::string out = std::to_string(Colors.size()) + "\r\n";
    for (std::size_t i = 0; i < Colors.size(); ++i) {
        const double p = i < Positions.size() ? Positions[i] : 0.0;
        out += std::to_string(Colors[i]) + " " + RealToText23(p) + "\r\n";
    }
    return out;
}

bool GradPalette::ReadCsfText(std::string_view content)
{
    const auto lines = SplitLines(content);
    if (lines.empty())
        return false;
    const arofdoubleM head = TextToFloatArray(std::string(lines[0]), 0);
    // The first number of the first line must be a whole count from 0 to 1e6; lines after line
    // count + 1 are ignored.
    if (head.empty() || head[0] != std::floor(head[0]) || head[0] < 0 || head[0] > 1e6)
        return false;
    const std::size_t n = std::size_t(head[0]);
    // One tick is refused, and a count of 0 empties the palette.
    if (n == 1 || lines.size() < n + 1)
        return false;
    arofintM colors;
    arofdoubleM positions;
    try {
        for (std::size_t i = 1; i <= n; ++i) {
            const arofdoubleM v = TextToFloatArray(std::string(lines[i]), 0);
            // Each tick line needs a colour and a position in 0..100; further numbers on the line
            // are ignored.
            if (v.size() < 2 || !PositionUsable(v[1]))
                return false;
            colors.push_back(RoundToInt(v[0]));
            positions.push_back(v[1]);
        }
    } catch (const RangeError &) {
        return false;
    }
    Colors = std::move(colors);
    Positions = std::move(positions);
    return true;
}

bool GradPalette::SaveToCsf(const QString &path, QString *why) const
{
    return TextFile::WriteBytes(path, QByteArray::fromStdString(CsfText()), why);
}

bool GradPalette::LoadFromCsf(const QString &path, QString *why)
{
    const auto content = ReadWholeFile(path, why);
    if (!content)
        return false;
    // why is set either by ReadWholeFile or here, never by both.
    return ReadCsfText(*content) || Refused(why, QStringLiteral("it holds no usable colour scale"));
}

bool GradPalette::ReadClrText(std::string_view content)
{
    arofintM colors;
    try {
        for (const std::string &line : SplitLines(content)) {
            const arofdoubleM v = TextToFloatArray(std::string(line), 0);
            // Lines with fewer than four numbers are skipped. The first number is not used; the
            // next three are red, green and blue.
            if (v.size() < 4)
                continue;
            std::int32_t rgb = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const std::int32_t b = RoundToInt(v[1 + std::size_t(ch)]);
                if (b < 0 || b > 255)
                    return false;
                // Red goes in the low byte, so 255 0 0 gives 255.
                rgb |= b << (8 * ch);
            }
            colors.push_back(rgb);
        }
    } catch (const RangeError &) {
        return false;
    }
    // One colour is refused; content with no colour lines empties the palette.
    if (colors.size() == 1)
        return false;
    Colors = std::move(colors);
    // The list carries no positions, so the ticks are spread evenly.
    Positions.clear();
    NormalizePositions();
    return true;
}

bool GradPalette::LoadFromClr(const QString &path, QString *why)
{
    const auto content = ReadWholeFile(path, why);
    if (!content)
        return false;
    return ReadClrText(*content) || Refused(why, QStringLiteral("it holds no usable colour list"));
}

} // namespace qelt
