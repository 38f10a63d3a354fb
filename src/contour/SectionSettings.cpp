// The one-line text of a contour section's display settings, and the XYZ export.
#include "contour/PseudoSectionModel.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// Nearest integer, clamped into the 32-bit range (text may hold anything).
std::int32_t nearestInt(double v)
{
    // Non-finite input gives 0. Clamping first keeps the rounding within the 32-bit range.
    if (!std::isfinite(v))
        return 0;
    return RoundToInt(std::clamp(v, -2147483648.0, 2147483647.0));
}

bool lowByteFlag(double v)
{
    // Only the low byte is tested, so a flag written as 256 reads false and 257 reads true.
    return (nearestInt(v) & 0xFF) != 0;
}

std::string flagText(bool b)
{
    return b ? "1" : "0";
}

} // namespace

std::string PseudoSectionModel::SettingsToText()
{
    // Normalizing changes the palettes themselves, so writing settings also alters the model.
    BandPalette.NormalizePositions();
    LinePalette.NormalizePositions();
    // The -999 marker tells TextToSettings that both palettes follow, each written as a count,
    // then its colours, then its positions.
    std::string s = "-999 ";
    for (const GradPalette *p : {&BandPalette, &LinePalette}) {
        s += " " + std::to_string(p->Colors.size());
        for (std::int32_t c : p->Colors)
            s += " " + std::to_string(c);
        for (double pos : p->Positions)
            s += " " + FloatToTextAuto(0, 1, pos);
    }
    for (int v : {LevelCount, MarginLeft, MarginRight, MarginTop, MarginBottom})
        s += " " + std::to_string(v);
    for (bool b : {UseUserRange, IsolinesVisible, LogScale, ColorBarVisible, GridPointsVisible})
        s += " " + flagText(b);
    s += " " + FloatToTextAuto(5, 1, UserMax);
    s += " " + FloatToTextAuto(5, 1, UserMin);
    for (bool b : {LabelsVisible, LevelsFixed, SmoothMode})
        s += " " + flagText(b);
    // N levels give N+1 groups of four values (level, flag, line colour, band colour). The last
    // group carries only the final band colour, which is the size TextToSettings accepts.
    if (!BandColors.empty()) {
        const std::size_t last = BandColors.size() - 1;
        for (std::size_t i = 0; i < last; ++i) {
            s += " " + FloatToTextAuto(5, 1, i < Levels.size() ? Levels[i] : 0.0);
            s += " " + flagText(i < LevelFlags.size() ? bool(LevelFlags[i]) : true);
            s += " " + std::to_string(i < LineColors.size() ? LineColors[i] : 0);
            s += " " + std::to_string(BandColors[i]);
        }
        s += " 0 0 0 " + std::to_string(BandColors[last]);
    }
    return s;
}

bool PseudoSectionModel::TextToSettings(std::string_view line)
{
    const arofstrM tokens = TextToStrArray(line, 0);
    int nonEmpty = 0;
    for (const std::string &t : tokens)
        nonEmpty += !t.empty();
    // Token counting ignores the empty tokens that runs of spaces produce.
    if (nonEmpty < 18)
        return false;
    // Token by token: "*" (an automatic range) counts as NoValue; other non-numbers are dropped.
    arofdoubleM n;
    for (const std::string &t : tokens) {
        if (t == "*") {
            n.push_back(NoValue);
            continue;
        }
        const arofdoubleM v = TextToFloatArray(t, 0);
        if (!v.empty())
            n.push_back(v.front());
    }
    const std::size_t size = n.size();

    GradPalette band = BandPalette, lines = LinePalette;
    std::size_t b;
    // Without the marker the line is read in the older layout of six leading colours.
    if (!n.empty() && n[0] == -999.0) {
        std::size_t at = 1;
        for (GradPalette *p : {&band, &lines}) {
            if (at >= size)
                return false;
            const double count = n[at];
            // A count is rejected when it is negative or NaN, or when its colours and positions
            // would not fit. With size 20 and at = 1, a count of 9 needs 18 values and fits
            // exactly.
            if (!(count >= 0.0) || 2.0 * count > double(size - at - 1))
                return false; // the tick count overruns the line
            const std::size_t c = std::size_t(nearestInt(count));
            if (2 * c > size - at - 1)
                return false;
            p->Colors.assign(c, 0);
            p->Positions.assign(c, 0.0);
            for (std::size_t i = 0; i < c; ++i) {
                p->Colors[i] = nearestInt(n[at + 1 + i]);
                // A position off the 0 .. 100 % scale would stop the colour table.
                p->Positions[i] = std::clamp(n[at + 1 + c + i], 0.0, 100.0);
            }
            at += 2 * c + 1;
        }
        // b is set so that LevelCount sits at n[b + 1] in both layouts.
        b = at - 1;
    } else {
        if (size < 6)
            return false;
        // The older layout stores band colours 0 and 3, then both line colours, then band colours
        // 1 and 2.
        band.Colors.resize(4);
        lines.Colors.resize(2);
        band.Colors[0] = nearestInt(n[0]);
        band.Colors[3] = nearestInt(n[1]);
        lines.Colors[0] = nearestInt(n[2]);
        lines.Colors[1] = nearestInt(n[3]);
        band.Colors[1] = nearestInt(n[4]);
        band.Colors[2] = nearestInt(n[5]);
        b = 5;
    }
    // Every failure above returns before the palettes are assigned, so a rejected line leaves the
    // model unchanged.
    if (size <= b + 10)
        return false; // ends before the data-points flag

    BandPalette = band;
    LinePalette = lines;
    LevelCount = std::clamp(nearestInt(n[b + 1]), 0, MaxLevelCount);
    MarginLeft = nearestInt(n[b + 2]);
    MarginRight = nearestInt(n[b + 3]);
    MarginTop = nearestInt(n[b + 4]);
    MarginBottom = nearestInt(n[b + 5]);
    UseUserRange = lowByteFlag(n[b + 6]);
    IsolinesVisible = lowByteFlag(n[b + 7]);
    LogScale = lowByteFlag(n[b + 8]);
    ColorBarVisible = lowByteFlag(n[b + 9]);
    GridPointsVisible = lowByteFlag(n[b + 10]);
    if (size > b + 11)
        UserMax = n[b + 11];
    if (size > b + 12)
        UserMin = n[b + 12];
    LabelsVisible = size > b + 13 && lowByteFlag(n[b + 13]);
    if (std::max(UserMin, UserMax) == NoValue)
        UserMin = UserMax = NoValue;
    LevelsFixed = size > b + 14 && lowByteFlag(n[b + 14]);

    const std::size_t N = std::size_t(LevelCount);
    // SmoothMode is read only when the line is long enough to hold a level table. The table starts
    // at n[b + 16], four values per group.
    if (size > b + 4 * N + 19) {
        SmoothMode = lowByteFlag(n[b + 15]);
        // The table applies only when it has exactly N + 1 groups; a line written after
        // LevelCount changed holds the groups of the old count.
        if (LevelsFixed && size == b + 4 * N + 20) {
            Levels.assign(N, 0.0);
            LevelFlags.assign(N, true);
            LineColors.assign(N, 0);
            BandColors.assign(N + 1, 0);
            for (std::size_t i = 0; i <= N; ++i) {
                BandColors[i] = nearestInt(n[b + 19 + 4 * i]);
                if (i < N) {
                    Levels[i] = n[b + 16 + 4 * i];
                    LevelFlags[i] = lowByteFlag(n[b + 17 + 4 * i]);
                    LineColors[i] = nearestInt(n[b + 18 + 4 * i]);
                }
            }
        } else {
            LevelsFixed = false;
        }
    } else {
        LevelsFixed = false;
    }
    // Levels are rebuilt from the settings just read.
    UpdateLevels();
    return true;
}

bool PseudoSectionModel::SaveXYZ(const QString &fileName, const AxisDisplay &bottom,
                                 const AxisDisplay &left) const
{
    std::string out = LogScale ? "X Y Z LOG10(Z)\r\n" : "X Y  Z\r\n";
    const double depthSign = left.Inverted ? -1.0 : 1.0;
    // Vertex 0 is not written; rows come from vertices 1 .. VertexCount - 1.
    const int n = VertexCount - 1;
    const double lastValue = n >= 1 ? Vertices[std::size_t(n)].Value : 0.0;
    for (int i = 1; i <= n; ++i) {
        const dVertex3d &v = Vertices[std::size_t(i)];
        double value = v.Value;
        // log10 has no value for zero and negative data: write the missing-value mark.
        double lg = value > 0.0 ? std::log10(value) : NoValue;
        // When the first or hundredth value equals the last one, it is raised by 0.1 % on a log
        // scale or by 1e-6 on a linear one before writing.
        if ((i == 1 || i == 100) && value == lastValue) {
            if (LogScale) {
                value *= 1.001;
                if (lg != NoValue)
                    lg *= 1.001;
            } else {
                value += 1e-6;
            }
        }
        out += RealToText23(v.DataX * bottom.DisplayScale);
        // Depth uses the magnitude of the display scale and the offset, and its sign flips when
        // the left axis is inverted.
        out += " " + RealToText23(std::fabs(left.DisplayScale) * (v.DataZ + left.DisplayOffset) * depthSign);
        out += " " + RealToText23(value);
        if (LogScale)
            out += " " + RealToText23(lg);
        out += "\r\n";
    }
    // Rows end with CR LF, and the result is that of the file write.
    return TextFile::WriteBytes(fileName, QByteArray::fromStdString(out));
}

} // namespace qelt
