// Contour levels, their rounding and label texts, and the colours of bands and isolines.
#include "contour/PseudoSectionModel.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

namespace qelt
{

namespace
{

// The nearest multiple of 10^digit, halves to even.
double roundToDigit(double v, int digit)
{
    // Both branches scale by a whole power of ten, which a double holds exactly, instead of by an
    // inexact 0.01. Example: v = 1234.5 with digit 2 gives nearbyint(12.345) * 100 = 1200; with
    // digit -1 it gives nearbyint(12345) / 10 = 1234.5.
    if (digit >= 0) {
        const double f = std::pow(10.0, digit);
        return std::nearbyint(v / f) * f;
    }
    const double f = std::pow(10.0, -digit);
    return std::nearbyint(v * f) / f;
}

// Exponent part without "+" and leading zeros: "e+05" -> "E5", "e-04" -> "E-4".
std::string compactExponent(const std::string &s)
{
    const std::size_t e = s.find_first_of("eE");
    if (e == std::string::npos)
        return s;
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    bool neg = false;
    if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) {
        neg = exp[0] == '-';
        exp.erase(0, 1);
    }
    // Leading zeros go but at least one digit stays: "05" becomes "5", and "00" becomes "0"
    // because npos is clamped to size - 1.
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    return mant + "E" + (neg ? "-" : "") + exp;
}

// Adds delta to each of the three low bytes, clamps each to 0..255 and drops any higher bits. At
// white for +1, or black for -1, the result equals the input, which is how IsolineColors knows it
// is stuck.
std::int32_t shiftChannels(std::int32_t c, int delta)
{
    int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    r = std::clamp(r + delta, 0, 255);
    g = std::clamp(g + delta, 0, 255);
    b = std::clamp(b + delta, 0, 255);
    return std::int32_t(r | (g << 8) | (b << 16));
}

} // namespace

// Each level snaps to the coarsest power of ten whose change stays below step times its gap to the
// next level (the last level uses the gap to the previous one), measured in log when logScale is
// set. Example: step 0.05 with levels 1.234 and 2.468 gives a tolerance of 0.0617. Rounding to 1
// changes the level by 0.234, rounding to 1.2 by 0.034, so 1.2 is kept. A level that no digit fits
// stays as it is.
void PseudoSectionModel::RoundContourLevels(arofdoubleM &L, bool logScale, double step)
{
    const std::size_t m = L.size();
    if (m < 2)
        return;
    auto measure = [&](double v) { return logScale ? std::log(v) : v; };
    arofdoubleM r(L);
    for (std::size_t i = 0; i < m; ++i) {
        const double g = i + 1 < m ? std::fabs(measure(L[i + 1]) - measure(L[i]))
                                   : std::fabs(measure(L[i]) - measure(L[i - 1]));
        const double tol = step * g;
        for (int d = 10; d >= -10; --d) {
            const double c = roundToDigit(L[i], d);
            if (std::fabs(measure(c) - measure(L[i])) < tol) {
                r[i] = c;
                break;
            }
        }
    }
    // Where the rounded neighbours have opposite signs, a middle level below 5% of its smaller
    // unrounded gap becomes exactly 0.
    for (std::size_t i = 1; i + 1 < m; ++i) {
        if (r[i - 1] * r[i + 1] < 0.0) {
            const double s = std::min(std::fabs(L[i] - L[i - 1]), std::fabs(L[i + 1] - L[i]));
            if (s != 0.0 && std::fabs(r[i] / s) < 0.05)
                r[i] = 0.0;
        }
    }
    L = r;
}

// Zero comes first because log10(0) is not finite. Magnitudes above 100 or below 0.01 use the
// exponent form, with "^" for E. The 15-digit general form is kept if it is shorter than 7
// characters; otherwise the one-decimal scientific form is used if it is at most 6. Example:
// 1234567 is 7 characters, so "1.2e+06" becomes "1.2^6".
QString PseudoSectionModel::FormatLevelLabel(double v)
{
    if (v == 0.0)
        return QStringLiteral("0");
    if (std::fabs(std::log10(std::fabs(v))) > 2.0) {
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
        std::string s = compactExponent(std::string(buf, res.ptr));
        std::replace(s.begin(), s.end(), 'E', '^');
        if (s.size() < 7)
            return QString::fromStdString(s);
        res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 1);
        std::string t = compactExponent(std::string(buf, res.ptr));
        std::replace(t.begin(), t.end(), 'E', '^');
        return QString::fromStdString(t.size() <= 6 ? t : s);
    }
    return QString::fromStdString(FloatToTextAuto(0, 1, v));
}

void PseudoSectionModel::UpdateLevels()
{
    const int N = LevelCount;
    if (N <= 0 || TriangleCount < 3 || VertexCount < 3)
        return;
    // A level count that differs from the stored levels clears LevelsFixed, so the levels, flags
    // and colours below are rebuilt.
    if (int(Levels.size()) != N)
        LevelsFixed = false;
    // Log spacing needs a positive minimum; with RangeMin <= 0 the levels are linear even when
    // LogScale is set.
    const bool expLevels = LogScale && RangeMin > 0.0;
    double lo = expLevels ? std::log(RangeMin) : RangeMin;
    double hi = expLevels ? std::log(RangeMax) : RangeMax;
    // A range narrower than 1e-7 is widened by a decade each way for log spacing, or otherwise by
    // factors of two. Example: 5..5 becomes 2.5..10, and -4..-4 becomes -8..-2. The range 0..0
    // stays equal, so hi is set to 1.
    if (std::fabs(lo - hi) < 1e-7) {
        if (expLevels) {
            hi = std::log(std::exp(hi) * 10.0);
            lo = std::log(std::exp(lo) / 10.0);
        } else if ((lo + hi) / 2.0 < 0.0) {
            // Widen by magnitude so that negative ends stay ordered.
            lo *= 2.0;
            hi *= 0.5;
        } else {
            hi *= 2.0;
            lo *= 0.5;
        }
        if (lo == hi)
            hi = 1.0;
    }
    Levels.resize(std::size_t(N));
    BandColors.resize(std::size_t(N) + 1);
    LineColors.resize(std::size_t(N));

    if (!(UseUserRange && LevelsFixed)) {
        for (int i = 0; i < N; ++i) {
            // The levels lie strictly inside the range and never on its ends: N = 3 over 0..8
            // gives 2, 4 and 6.
            double v = lo + (hi - lo) * (i + 1) / (N + 1);
            Levels[std::size_t(i)] = expLevels ? std::exp(v) : v;
        }
        RoundContourLevels(Levels, LogScale, 0.05);
    }
    if (!LevelsFixed) {
        LevelFlags.assign(std::size_t(N), true);
        BandColors = BandPalette.BuildColorTable(N);
        BandColors.resize(std::size_t(N) + 1);
        // There are N + 1 band colours, one below each level plus the top band; the line table is
        // built for max(N - 1, 1) colours and then sized to N.
        arofintM lines = LinePalette.BuildColorTable(std::max(N - 1, 1));
        lines.resize(std::size_t(N));
        LineColors = lines;
    }

    // Levels typed or read from a file may come in any order: sort them with their flags
    // and colours (band k lies below level k; the top band stays on top).
    if (!std::is_sorted(Levels.begin(), Levels.end())) {
        std::vector<std::size_t> idx(static_cast<std::size_t>(N));
        std::iota(idx.begin(), idx.end(), 0);
        // stable_sort keeps equal levels in their old order. The top band colour BandColors[N]
        // lies outside idx and never moves.
        std::stable_sort(idx.begin(), idx.end(),
                         [&](std::size_t a, std::size_t b) { return Levels[a] < Levels[b]; });
        const arofdoubleM lv = Levels;
        const arofintM lc = LineColors, bc = BandColors;
        const arofboolM lf = LevelFlags;
        const bool flagsMatch = lf.size() == std::size_t(N);
        for (std::size_t i = 0; i < idx.size(); ++i) {
            Levels[i] = lv[idx[i]];
            LineColors[i] = lc[idx[i]];
            BandColors[i] = bc[idx[i]];
            if (flagsMatch)
                LevelFlags[i] = lf[idx[i]];
        }
    }

    // No vertex may lie exactly on a level.
    const int n = VertexCount - 1;
    // A value within 1e-10 of a level moves away from zero by a hundred-thousandth of itself, and
    // 1e-20 is added so that 0 moves too: 2 becomes 2.00002. The renderer's crossing tests are
    // strict, so a value sitting on a level would lie on neither side.
    auto nudge = [&](double &v) {
        for (double l : Levels)
            if (std::fabs(v - l) < 1e-10)
                v = v + v / 1e5 + 1e-20;
    };
    for (int i = 1; i <= n && i < int(Vertices.size()); ++i)
        nudge(Vertices[std::size_t(i)].Value);
    for (std::size_t i = 1; i < contourValue_.size(); ++i)
        nudge(contourValue_[i]);
}

std::vector<LevelLabel> PseudoSectionModel::LevelLabelTexts() const
{
    std::vector<LevelLabel> out;
    arofdoubleM rounded = Levels;
    RoundContourLevels(rounded, LogScale, 0.05);
    const std::size_t N = Levels.size();
    auto flagged = [&](std::size_t i) { return LevelFlags.size() != N || LevelFlags[i]; };
    std::vector<int> chosen;
    for (std::size_t i = 0; i < N; ++i)
        if (flagged(i))
            chosen.push_back(int(i));
    // More than 10 labels are thinned to the indices divisible by k, for k = 2, 3 and so on, until
    // 1 to 9 remain. Example: 20 flagged levels give 10 at k = 2, then 0, 3, ..., 18 at k = 3. If
    // no k up to N fits, the last try is used, and it may be empty.
    if (chosen.size() > 10) {
        std::vector<int> thinned;
        for (int k = 2; k <= int(N); ++k) {
            thinned.clear();
            for (int i : chosen)
                if (i % k == 0)
                    thinned.push_back(i);
            if (!thinned.empty() && thinned.size() <= 9)
                break;
        }
        chosen = thinned;
    }
    for (int i : chosen)
        out.push_back({i, FormatLevelLabel(rounded[std::size_t(i)]),
                       std::size_t(i) < LineColors.size() ? LineColors[std::size_t(i)] : 0});
    return out;
}

// For each flagged level, the line colour is stepped up (pure white counts as a clash) and down
// until it matches neither a band colour nor an earlier level's line colour, or until it can move
// no further. Skipped levels are not added to the earlier colours.
void PseudoSectionModel::IsolineColors()
{
    const std::size_t N = std::min(Levels.size(), LineColors.size());
    const bool flagsMatch = LevelFlags.size() == Levels.size();
    std::vector<std::int32_t> earlier;
    for (std::size_t i = 0; i < N; ++i) {
        if (flagsMatch && !LevelFlags[i])
            continue;
        auto clashes = [&](std::int32_t c, bool brightening) {
            if (brightening && c == 0xFFFFFF)
                return true;
            return std::find(BandColors.begin(), BandColors.end(), c) != BandColors.end() ||
                   std::find(earlier.begin(), earlier.end(), c) != earlier.end();
        };
        const std::int32_t start = LineColors[i];
        std::int32_t bright = start, dark = start;
        while (clashes(bright, true)) {
            const std::int32_t nb = shiftChannels(bright, 1);
            if (nb == bright)
                break;
            bright = nb;
        }
        while (clashes(dark, false)) {
            const std::int32_t nd = shiftChannels(dark, -1);
            if (nd == dark)
                break;
            dark = nd;
        }
        // Darkening wins only if it does not end at black and its packed-integer distance is
        // strictly smaller, so ties go to the brighter colour. Example: from 0x808080, both
        // 0x818181 and 0x7F7F7F differ by 0x010101, so 0x818181 is taken.
        const bool useDark = dark != 0 && std::abs(dark - start) < std::abs(bright - start);
        LineColors[i] = useDark ? dark : bright;
        earlier.push_back(LineColors[i]);
    }
}

} // namespace qelt
