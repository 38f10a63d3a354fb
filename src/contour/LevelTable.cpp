/*
 * Reads, writes and edits a level table: level values, one isoline colour per level, one more band
 * colour than levels, and drawn flags. ReadLvlText and ReadClrText parse file text into local
 * arrays and replace the tables only when at least one level was read. LvlText is the writing side
 * of the same layout. AutoLevels respaces the levels and rounds them, LevelsToPaletteAxis bins
 * HistogramValues over the levels, and the palette pair LevelColorsToPalette / LinePaletteToColors
 * / BandPaletteToColors moves colours between the tables and the two GradPalettes.
 */
#include "contour/LevelTable.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// Packs red into the low byte, green into the next and blue into the third, so rgb(255, 0, 0) is
// 255 and rgb(0, 0, 255) is 0xFF0000; LevelColorText unpacks the same layout.
constexpr std::int32_t rgb(int r, int g, int b)
{
    return std::int32_t(r) | (std::int32_t(g) << 8) | (std::int32_t(b) << 16);
}

// Only ASCII A to Z are folded, so colour names and header words compare without regard to case.
std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

std::vector<std::string> splitLines(std::string_view content)
{
    return TextFile::SplitLines(std::string(content));
}

} // namespace

// Built once on first call as a function-local static, so every caller gets the same array; each
// entry gives a name and its red, green and blue bytes.
const std::array<scr, NamedColorCount> &InitNamedColors()
{
    static const std::array<scr, NamedColorCount> colors{{
        {"Black", 0, 0, 0},
        {"90% Black", 25, 25, 25},
        {"80% Black", 51, 51, 51},
        {"70% Black", 77, 77, 77},
        {"60% Black", 102, 102, 102},
        {"50% Black", 128, 128, 128},
        {"40% Black", 153, 153, 153},
        {"30% Black", 179, 179, 179},
        {"20% Black", 204, 204, 204},
        {"10% Black", 230, 230, 230},
        {"White", 255, 255, 255},
        {"Blue", 0, 0, 255},
        {"Cyan", 0, 255, 255},
        {"Green", 0, 255, 0},
        {"Yellow", 255, 255, 0},
        {"Red", 255, 0, 0},
        {"Magenta", 255, 0, 255},
        {"Purple", 153, 0, 204},
        {"Orange", 255, 102, 0},
        {"Pink", 255, 153, 204},
        {"Dark Brown", 102, 51, 51},
        {"Powder Blue", 204, 204, 255},
        {"Pastel Blue", 153, 153, 255},
        {"Baby Blue", 102, 153, 255},
        {"Electric Blue", 102, 102, 255},
        {"Twilight Blue", 102, 102, 204},
        {"Navy Blue", 0, 51, 153},
        {"Deep Navy Blue", 0, 0, 102},
        {"Desert Blue", 51, 102, 153},
        {"Sky Blue", 0, 204, 255},
        {"Ice Blue", 153, 255, 255},
        {"Light BlueGreen", 153, 204, 204},
        {"Ocean Green", 102, 153, 153},
        {"Moss Green", 51, 102, 102},
        {"Dark Green", 0, 51, 51},
        {"Forest Green", 0, 102, 51},
        {"Grass Green", 0, 153, 51},
        {"Kentucky Green", 51, 153, 102},
        {"Light Green", 51, 204, 102},
        {"Spring Green", 51, 204, 51},
        {"Turquoise", 102, 255, 204},
        {"Sea Green", 51, 204, 153},
        {"Faded Green", 153, 204, 153},
        {"Ghost Green", 204, 255, 204},
        {"Mint Green", 153, 255, 153},
        {"Army Green", 102, 153, 102},
        {"Avocado Green", 102, 153, 51},
        {"Martian Green", 153, 204, 51},
        {"Dull Green", 153, 204, 102},
        {"Chartreuse", 153, 255, 0},
        {"Moon Green", 204, 255, 102},
        {"Murky Green", 51, 51, 0},
        {"Olive Drab", 102, 102, 51},
        {"Khaki", 153, 153, 102},
        {"Olive", 153, 153, 51},
        {"Banana Yellow", 204, 204, 51},
        {"Light Yellow", 255, 255, 102},
        {"Chalk", 255, 255, 153},
        {"Pale Yellow", 255, 255, 204},
        {"Brown", 153, 102, 51},
        {"Red Brown", 204, 102, 51},
        {"Gold", 204, 153, 51},
        {"Autumn Orange", 255, 102, 51},
        {"Light Orange", 255, 153, 51},
        {"Peach", 255, 153, 102},
        {"Deep Yellow", 255, 204, 0},
        {"Sand", 255, 204, 153},
        {"Walnut", 102, 51, 0},
        {"Ruby Red", 153, 0, 0},
        {"Brick Red", 204, 51, 0},
        {"Tropical Pink", 255, 102, 102},
        {"Soft Pink", 255, 153, 153},
        {"Faded Pink", 255, 204, 204},
        {"Crimson", 153, 51, 102},
        {"Regal Red", 204, 51, 102},
        {"Deep Rose", 204, 51, 153},
        {"Neon Red", 255, 0, 102},
        {"Deep Pink", 255, 102, 153},
        {"Hot Pink", 255, 51, 153},
        {"Dusty Rose", 204, 102, 153},
        {"Plum", 102, 0, 102},
        {"Deep Violet", 153, 0, 153},
        {"Light Violet", 255, 153, 255},
        {"Violet", 204, 102, 204},
        {"Dusty Plum", 153, 102, 153},
        {"Pale Purple", 204, 153, 204},
        {"Majestic Purple", 153, 51, 204},
        {"Neon Purple", 204, 51, 255},
        {"Light Purple", 204, 102, 255},
        {"Twilight Violet", 153, 102, 204},
        {"Easter Purple", 204, 153, 255},
        {"Deep Purple", 51, 0, 102},
        {"Grape", 102, 51, 153},
        {"Blue Violet", 153, 102, 255},
        {"Blue Purple", 153, 0, 255},
        {"Deep River", 102, 0, 204},
        {"Deep Azure", 102, 51, 255},
        {"Storm Blue", 51, 0, 153},
        {"Deep Blue", 51, 0, 204},
    }};
    return colors;
}

// Names are tried first, so "red" or "RED" gives rgb(255, 0, 0) without any digit parsing.
std::int32_t ParseLevelColor(std::string_view text)
{
    const std::string low = lowered(text);
    for (const scr &c : InitNamedColors())
        if (low == lowered(c.Name))
            return rgb(c.R, c.G, c.B);
    // Every non-digit becomes a blank, so "R255 G0 B0" reads as the integers 255, 0, 0 and gives
    // rgb(255, 0, 0); a minus sign is dropped too, so "-5" reads as 5.
    std::string digits(text);
    for (char &c : digits)
        if (c < '0' || c > '9')
            c = ' ';
    const arofintM v = TextToIntArray(digits, 0);
    // Channels missing from the text stay 0, so "128" alone gives pure red at half strength.
    int channel[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3 && i < v.size(); ++i)
        channel[i] = std::clamp<std::int32_t>(v[i], 0, 255);
    return rgb(channel[0], channel[1], channel[2]);
}

std::vector<std::string> SplitQuotedLine(std::string_view line)
{
    // Blanks inside quotes are turned into underscores so the plain blank split keeps a quoted
    // text as one field; the underscores are turned back afterwards, so an underscore already in
    // the line also comes back as a blank.
    std::string s(line);
    bool quoted = false;
    for (char &c : s) {
        // The quote itself becomes a blank, which both drops it and ends the field at that point.
        if (c == '"') {
            quoted = !quoted;
            c = ' ';
        } else if (c == ' ' && quoted) {
            c = '_';
        }
    }
    std::vector<std::string> fields;
    for (std::string &f : TextToStrArray(s, 0)) {
        if (f.empty())
            continue;
        std::replace(f.begin(), f.end(), '_', ' ');
        fields.push_back(std::move(f));
    }
    return fields;
}

std::string LevelColorText(std::int32_t color)
{
    // Example: 0x00FF80 gives the text "R128 G255 B0", quotes included, which SplitQuotedLine and
    // ParseLevelColor read back as the same value.
    return "\"R" + std::to_string(color & 0xFF) + " G" + std::to_string((color >> 8) & 0xFF) + " B" +
           std::to_string((color >> 16) & 0xFF) + "\"";
}

bool LevelTable::ReadLvlText(std::string_view content)
{
    const std::vector<std::string> lines = splitLines(content);
    // Defaults match the columns LvlText writes (level 0, flags 1, LColor 2, LStyle 3, LWidth 4,
    // FFGColor 5); the header line, the second line of the file, may move them.
    std::size_t lineColumn = 2, fillColumn = 5;
    if (lines.size() >= 2) {
        const arofstrM header = TextToStrArray(lowered(lines[1]), 0);
        for (std::size_t k = 0; k < header.size(); ++k) {
            // Header "'Level Flags LColor LStyle LWidth FFGColor" gives lineColumn 2 and
            // fillColumn 5; "fgcolor" matches only inside "ffgcolor", since the background column
            // reads "fbgcolor".
            if (header[k].find("lcolor") != std::string::npos)
                lineColumn = k;
            if (header[k].find("fgcolor") != std::string::npos)
                fillColumn = k;
        }
    }
    arofdoubleM levels;
    arofintM bands, lines_;
    arofboolM visible;
    // Data starts on the third line: the first line is the "LVL2" tag and the second is the
    // header.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitQuotedLine(lines[i]);
        if (f.empty())
            continue; // a blank line holds no level
        // A field beyond the end of a short line reads as empty, which parses as colour 0 and
        // counts as drawn.
        const auto field = [&f](std::size_t k) {
            return k < f.size() ? std::string_view(f[k]) : std::string_view();
        };
        // File levels are in display units; dividing by EditValueFactor stores them in the
        // section's units.
        levels.push_back(TextToFloatChecked(field(0), false, 0, 0) / EditValueFactor);
        lines_.push_back(ParseLevelColor(field(lineColumn)));
        bands.push_back(ParseLevelColor(field(fillColumn)));
        // Only a style field of exactly "Invisible" hides the isoline; any other text, or none,
        // means drawn.
        visible.push_back(field(3) != "Invisible");
    }
    if (levels.empty())
        return false;
    // A file holds N band colours but the table needs N + 1, so the band above the top level
    // repeats the last one read.
    bands.push_back(bands.back());
    EditLevels = std::move(levels);
    EditLineColors = std::move(lines_);
    EditBandColors = std::move(bands);
    EditVisible = std::move(visible);
    EditLevelCount = std::int32_t(EditLevels.size());
    return true;
}

bool LevelTable::ReadClrText(std::string_view content)
{
    arofdoubleM levels;
    arofintM bands, lines_;
    arofboolM visible;
    for (const std::string &line : splitLines(content)) {
        // A line needs a value and three colour numbers; shorter lines, headers included, are
        // skipped.
        const arofdoubleM v = TextToFloatArray(line, 0);
        if (v.size() < 4)
            continue;
        int c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = std::clamp(RoundToInt(std::clamp(v[std::size_t(k) + 1], -1e9, 1e9)), 0, 255);
        levels.push_back(v[0]);
        // Colour files carry only band colours; isolines get colour 0 and all are drawn.
        lines_.push_back(0);
        bands.push_back(rgb(c[0], c[1], c[2]));
        visible.push_back(true);
    }
    if (levels.empty())
        return false;
    bands.push_back(bands.back());
    EditLevels = std::move(levels);
    EditLineColors = std::move(lines_);
    EditBandColors = std::move(bands);
    EditVisible = std::move(visible);
    EditLevelCount = std::int32_t(EditLevels.size());
    return true;
}

bool LevelTable::LoadLevelFile(const QString &fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    bool read = false;
    // The extension test is a substring test and "lvl" is checked first, so ".lvl" reads as a
    // level file and ".clr" as a colour file.
    if (ext.contains(QLatin1String("lvl")) || ext.contains(QLatin1String("clr"))) {
        QByteArray bytes;
        if (TextFile::ReadBytes(fileName, bytes)) {
            const std::string_view content(bytes.constData(), std::size_t(bytes.size()));
            read = ext.contains(QLatin1String("lvl")) ? ReadLvlText(content) : ReadClrText(content);
        }
    }
    // Runs after a failed read as well, rebuilding the ticks from the unchanged colours.
    LevelColorsToPalette();
    return read;
}

std::string LevelTable::LvlText() const
{
    std::string out = "LVL2\r\n'Level Flags LColor LStyle LWidth FFGColor FBGColor FPattern FMode\r\n";
    for (std::size_t i = 0; i < EditLevels.size(); ++i) {
        // A level without a drawn flag is written as drawn.
        const bool drawn = i >= EditVisible.size() || EditVisible[i];
        out += RealToText23(EditLevels[i]);
        // Only the first level gets flags 1; the rest get 0.
        out += i == 0 ? " 1 " : " 0 ";
        out += LevelColorText(i < EditLineColors.size() ? EditLineColors[i] : 0);
        out += drawn ? " \"Solid\" 0 " : " \"Invisible\" 0 ";
        // Only the first N band colours are written; on reading, the top band is restored by
        // repeating the last one.
        out += LevelColorText(i < EditBandColors.size() ? EditBandColors[i] : 0);
        out += " \"Black\" \"Solid\" 1 1 1\r\n";
    }
    return out;
}

bool LevelTable::SaveLevelFile(const QString &fileName, QString *why) const
{
    return TextFile::WriteBytes(LevelFileName(fileName), QByteArray::fromStdString(LvlText()), why);
}

QString LevelTable::LevelFileName(const QString &fileName)
{
    const QFileInfo fi(fileName);
    // The extension is replaced after the last dot: "a/b.v2.txt" becomes "a/b.v2.lvl".
    return fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".lvl");
}

bool LevelTable::AutoLevels(double displayMin, double displayMax, bool logarithmic)
{
    const std::size_t n = EditLevels.size();
    // Spacing needs two levels, the first and last pinned to min and max, so one level or an unset
    // bound is refused.
    if (n < 2 || displayMin == NoValue || displayMax == NoValue)
        return false;
    const double lo = displayMin / EditValueFactor, hi = displayMax / EditValueFactor;
    // A logarithmic spacing needs a positive lower bound; !(lo < hi) also refuses a NaN bound.
    if (!(lo < hi) || (logarithmic && !(lo > 0)))
        return false;
    arofdoubleM u(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = double(i) / double(n - 1);
        u[i] = logarithmic ? std::exp(std::log(lo) + (std::log(hi) - std::log(lo)) * t) : lo + (hi - lo) * t;
    }
    arofdoubleM level = u;
    for (std::size_t i = 0; i < n; ++i) {
        // A zero value is kept as is, since log10 of 0 cannot give a rounding step.
        if (u[i] == 0.0)
            continue;
        // The gap to the next value, and for the last value the gap to the one before, so every
        // value has a step to be rounded against.
        const double d = i + 1 < n ? u[i + 1] - u[i] : u[i] - u[i - 1];
        const int e = int(std::floor(std::min(std::log10(std::fabs(u[i])), std::log10(d))));
        // Scaling by a power of ten held exactly keeps 0.3 from turning into 0.30000000000000004.
        if (e < 0) {
            const double scale = std::pow(10.0, -e);
            level[i] = std::nearbyint(u[i] * scale) / scale;
        } else {
            const double step = std::pow(10.0, e);
            level[i] = std::nearbyint(u[i] / step) * step;
        }
    }
    // A level between a negative and a positive neighbour is set to 0, so -10, 1, 12 becomes -10,
    // 0, 12.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (level[i - 1] < 0 && level[i + 1] > 0)
            level[i] = 0;
    EditLevels = level;
    // EditLevelCount is not touched; only the values and the changed flag are set.
    LevelsChanged = true;
    return true;
}

arofintM LevelTable::LevelsToPaletteAxis() const
{
    const std::size_t n = EditLevels.size();
    if (n < 2)
        return {};
    // On a log scale the work is done on the logarithms, so the bins are even in log space.
    arofdoubleM a = EditLevels;
    if (HistogramLogScale)
        for (double &v : a)
            v = std::log(v);
    arofdoubleM b;
    // One gap is added below the first level and one above the last, copying the nearest gap, so
    // values outside the levels still fall into bins.
    b.push_back(a[0] - (a[1] - a[0]));
    b.insert(b.end(), a.begin(), a.end());
    b.push_back(a[n - 1] + (a[n - 1] - a[n - 2]));
    // Each of the n + 1 gaps is cut into five, giving 5(n + 1) + 1 edges; levels 10 and 20 give
    // edges 0, 2, 4, ..., 30.
    arofdoubleM s{b[0]};
    for (std::size_t g = 0; g + 1 < b.size(); ++g)
        for (int k = 1; k <= 5; ++k)
            s.push_back(b[g] + k / 5.0 * (b[g + 1] - b[g]));
    if (HistogramLogScale)
        for (std::size_t j = 1; j + 1 < s.size(); ++j)
            s[j] = std::exp(s[j]);
    // The outer edges are opened so the lowest and highest bins catch every value below and above.
    s.front() = -1e30;
    s.back() = 1e30;
    arofintM counts(s.size() - 1, 0);
    // A value on an edge shared by two bins is counted once, in the lower bin, because the search
    // stops at the first match.
    for (double v : HistogramValues)
        for (std::size_t j = 0; j + 1 < s.size(); ++j)
            if (s[j] <= v && v <= s[j + 1]) {
                ++counts[j];
                break;
            }
    return counts;
}

namespace
{

// Ticks are spaced evenly from 0 to 100: three colours give positions 0, 50, 100. An empty colour
// list leaves the palette unchanged.
void colorsToTicks(const arofintM &colors, GradPalette &palette)
{
    if (colors.empty())
        return;
    palette.Colors = colors;
    palette.Positions.resize(colors.size());
    if (colors.size() == 1) {
        // One colour: a flat scale of that colour.
        palette.Colors.push_back(colors[0]);
        palette.Positions = {0.0, 100.0};
        return;
    }
    for (std::size_t i = 0; i < colors.size(); ++i)
        palette.Positions[i] = double(i) * 100.0 / double(colors.size() - 1);
}

} // namespace

void LevelTable::LevelColorsToPalette()
{
    colorsToTicks(EditBandColors, EditBandPalette);
    colorsToTicks(EditLineColors, EditLinePalette);
}

void LevelTable::LinePaletteToColors()
{
    const std::size_t n = EditLevels.size();
    if (n == 0)
        return;
    // Asks the palette for n - 1, at least 1, then sets the length to exactly one colour per
    // level; padding added by resize is 0.
    arofintM t = EditLinePalette.BuildColorTable(std::int32_t(std::max<std::size_t>(n, 2) - 1));
    t.resize(n);
    EditLineColors = t;
}

void LevelTable::BandPaletteToColors()
{
    const std::size_t n = EditLevels.size();
    // The band table must end with n + 1 entries, one per band including the band below level 0
    // and the band above the top level.
    EditBandColors = EditBandPalette.BuildColorTable(std::int32_t(std::max<std::size_t>(n, 1)));
    EditBandColors.resize(n + 1);
}

} // namespace qelt
