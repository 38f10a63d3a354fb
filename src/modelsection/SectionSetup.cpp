/*
 * Turns a cell's value, fixed flag and bounds into the Cell setup dialog's texts, writes edited
 * texts back to one cell or to every selected cell, and counts the layer-0 values into bins for
 * the palette editor. Values and bounds are shown multiplied by DisplayFactor and divided by it
 * again when read back. Loading and applying format values with the same helper, so an unedited
 * value field matches the cell's current text and is skipped.
 */
#include "modelsection/SectionSetup.h"

#include "numerics/Numerics.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

// The same formatting serves loading and the "untouched" comparison in ApplyCellSetup; changing it
// in only one place would make every apply rewrite the value.
std::string valueText(double v)
{
    return FloatToTextAuto(1, 1, v);
}

} // namespace

CellSetupFields LoadCellSetup(const SectionRenderer &s, std::int32_t c, std::int32_t r)
{
    CellSetupFields f;
    const double k = s.DisplayFactor;
    f.value = valueText(s.GetCellValue(c, r) * k);
    f.fixed = s.FixedCells.at(size_t(c)).at(size_t(r));
    const complex b = s.CellBounds.at(size_t(c)).at(size_t(r));
    // Bounds of {0, 0} stand for "no bounds" and are shown as "*".
    if (b.re == 0 && b.im == 0) {
        f.minimum = f.maximum = "*";
    } else {
        f.minimum = valueText(b.re * k);
        f.maximum = valueText(b.im * k);
    }
    const bool selected = s.SelectedCells.at(size_t(c)).at(size_t(r));
    f.boxesEnabled = selected;
    f.applyValue = f.applyFixed = f.applyMinimum = f.applyMaximum = selected;
    return f;
}

void ApplyCellSetup(SectionRenderer &s, std::int32_t column, std::int32_t row, const CellSetupFields &f)
{
    const double k = s.DisplayFactor;
    const auto read = [k](const std::string &t) {
        const double v = TextToFloatChecked(t, true, 0, 0);
        return v == NoValue ? NoValue : v / k;
    };
    const double v = read(f.value);
    double lo = read(f.minimum), hi = read(f.maximum);
    // An unreadable minimum or maximum turns both into 0, the pair that stands for no bounds.
    if (lo == NoValue || hi == NoValue)
        lo = hi = 0;
    // Bounds with the minimum above the maximum, say 5 and 2, leave the stored bounds as they are.
    const bool writeBounds = lo <= hi;

    const auto setValue = [&](std::int32_t c, std::int32_t r) {
        // An untouched value field changes nothing; an unreadable one is not stored.
        if (f.value == valueText(s.GetCellValue(c, r) * k) || v == NoValue)
            return;
        double w = v;
        s.SetCellValue(c, r, w);
    };
    // The boxes count only when enabled, which LoadCellSetup does only for a selected cell.
    const bool anyBox = f.boxesEnabled && (f.applyValue || f.applyFixed || f.applyMinimum || f.applyMaximum);
    if (!anyBox) {
        s.FixedCells.at(size_t(column)).at(size_t(row)) = f.fixed;
        if (writeBounds)
            s.CellBounds.at(size_t(column)).at(size_t(row)) = complex{lo, hi};
        setValue(column, row);
        return;
    }
    for (std::int32_t c = 0; c <= s.LastColumn; ++c)
        for (std::int32_t r = 0; r <= s.LastRow; ++r) {
            if (!s.SelectedCells[size_t(c)][size_t(r)])
                continue;
            if (f.applyFixed)
                s.FixedCells[size_t(c)][size_t(r)] = f.fixed;
            complex &b = s.CellBounds[size_t(c)][size_t(r)];
            if (writeBounds && f.applyMinimum)
                b.re = lo;
            if (writeBounds && f.applyMaximum)
                b.im = hi;
            if (f.applyValue)
                setValue(c, r);
        }
}

arofintM SectionValueHistogram(const SectionRenderer &s, int bins)
{
    arofintM counts(size_t(std::max(0, bins)), 0);
    if (bins <= 0 || s.Values.empty())
        return counts;
    // In the logarithmic scale a ColorMin of 0 or below gives a non-finite low end, and the
    // histogram stays all zeros.
    const bool log = s.ScaleMode == 1;
    const auto tr = [log](double v) { return log ? std::log(v) : v; };
    const double lo = tr(s.ColorMin), hi = tr(s.ColorMax);
    if (!(hi > lo) || !std::isfinite(lo) || !std::isfinite(hi))
        return counts;
    for (const auto &col : s.Values[0])
        for (double v : col) {
            // For example, with a range of 0 to 10 and 50 bins, a value of 3 gives t = 15 (bin
            // 15), and a value of 10 gives t = 50, which is clamped to bin 49. The clamp to
            // -1..bins+1 keeps huge t within RoundToInt's range, and values outside the range land
            // in the end bins.
            const double t = (tr(v) - lo) * bins / (hi - lo);
            if (std::isnan(t))
                continue;
            const double clamped = std::clamp(t, -1.0, double(bins) + 1);
            counts[size_t(std::clamp(RoundToInt(clamped), 0, bins - 1))]++;
        }
    return counts;
}

} // namespace qelt
