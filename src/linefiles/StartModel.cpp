/*
 * Builds a layered start model for the inversion from the cell values of a model section.
 * TakeSection copies the depth nodes and value layer 0. LoadStartModel then derives per-row
 * statistics (geometric mean, extremes and bounds one mean log deviation away) and resets the
 * layers to one. The layers are then edited through the table cells, by dragging curves, or by
 * loading the row profile. ModelToCellRows resamples the layers onto the section rows, and
 * ApplyStartModel writes those rows into the section and widens the parameter range. Depths and
 * thicknesses are kept in step after each change, and NoValue in the minimum and maximum marks a
 * layer without limits.
 */
#include "linefiles/StartModel.h"

#include "core/InversionSettings.h"
#include "core/ModelSection.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

bool StartModel::HasSection() const
{
    // A section needs at least two depth nodes (rows = nodes − 1), and every column must reach
    // every row.
    const std::size_t rows = SectionDepthNodes.size() > 0 ? SectionDepthNodes.size() - 1 : 0;
    if (rows == 0 || SectionModelValues.empty())
        return false;
    for (const arofdoubleM &column : SectionModelValues)
        if (column.size() < rows)
            return false;
    return true;
}

void StartModel::TakeSection(const ModelSection &section)
{
    SectionDepthNodes = section.ZNodes;
    // Without value layers the values stay empty, so HasSection is then false.
    SectionModelValues = section.Values.empty() ? ararofdoubleM{} : section.Values[0];
}

namespace
{

double clampTo(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}
// Values must be positive under the logarithms of the statistics.
double positive(double v, double floor)
{
    return v > floor ? v : floor;
}

} // namespace

bool StartModel::limitsFactor(double &f) const
{
    if (!LimitsOn)
        return false;
    // The text is a percentage: "50" gives f = 1.5, which puts the limits at value/1.5 and
    // value·1.5; "-100" or less gives f ≤ 0 and no limits.
    const double q = TextToFloatChecked(LimitsText, true, 0, 0);
    if (q == NoValue)
        return false;
    f = 1.0 + q / 100.0;
    return f > 0.0;
}

void StartModel::LoadStartModel()
{
    RowMean.clear();
    RowMin.clear();
    RowMax.clear();
    RowLower.clear();
    RowUpper.clear();
    if (HasSection()) {
        const std::size_t rows = SectionDepthNodes.size() - 1;
        const std::size_t cols = SectionModelValues.size();
        for (std::size_t i = 0; i < rows; ++i) {
            long double logSum = 0;
            double mn = 1e30, mx = -1e30;
            for (std::size_t j = 0; j < cols; ++j) {
                // The floor keeps the logarithm finite for zero or negative cells.
                const double v = positive(SectionModelValues[j][i], ValueFloor);
                logSum += PortableLog(v);
                mn = std::min(mn, v);
                mx = std::max(mx, v);
            }
            // The row mean is geometric: cells 10 and 1000 give 100.
            const double mean = clampTo(PortableExp(double(logSum / cols)), ValueFloor, ValueCeiling);
            RowMean.push_back(mean);
            RowMin.push_back(clampTo(mn, ValueFloor, ValueCeiling));
            RowMax.push_back(clampTo(mx, ValueFloor, ValueCeiling));
            long double dev = 0;
            for (std::size_t j = 0; j < cols; ++j)
                dev += std::fabs(PortableLog(positive(SectionModelValues[j][i], ValueFloor)) -
                                 PortableLog(mean));
            // d is the mean absolute log deviation from the row mean; for cells 10 and 1000 it is
            // ln 10, giving a lower bound of 10 and an upper bound of 1000.
            const double d = double(dev / cols);
            RowLower.push_back(std::max(PortableExp(PortableLog(mean) - d), ValueFloor));
            RowUpper.push_back(std::min(PortableExp(PortableLog(mean) + d), ValueCeiling));
        }
        long double logSum = 0;
        double ratio = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            logSum += PortableLog(RowMean[i]);
            // Both ratios equal e^d unless the floor or ceiling clamped a bound, so their average
            // minus one is the limit fraction that reproduces the row bounds on average.
            ratio += (RowMean[i] / RowLower[i] + RowUpper[i] / RowMean[i]) / 2.0;
        }
        SectionMean = PortableExp(double(logSum / rows));
        // With the rows above, the ratio is 10 and p = 9; LimitsText then holds 900, and
        // limitsFactor returns f = 10, so limits of mean/10 to mean·10 match the row bounds; p is
        // never below 0.2 (20 %).
        const double p = std::max(ratio / rows - 1.0, 0.2);
        LimitsText = FloatToTextAuto(0, 1, 100.0 * p);
    }

    // The layers are reset whether or not there is a section; without one, SectionMean keeps its
    // earlier value and the row statistics stay empty.
    StartLayerCount = 1;
    StartLayerDepths = {0.0};
    StartLayerThicknesses.clear();
    StartLayerValues = {SectionMean};
    double f = 1.0;
    if (limitsFactor(f)) {
        StartLayerMin = {std::max(SectionMean / f, ValueFloor)};
        StartLayerMax = {std::min(SectionMean * f, ValueCeiling)};
    } else {
        StartLayerMin = {NoValue};
        StartLayerMax = {NoValue};
    }
}

void StartModel::DepthsToThicknesses()
{
    // n layer tops give n − 1 thicknesses; the last layer has no bottom and so no thickness.
    StartLayerThicknesses.assign(StartLayerDepths.size() > 0 ? StartLayerDepths.size() - 1 : 0, 0.0);
    for (std::size_t i = 0; i < StartLayerThicknesses.size(); ++i)
        StartLayerThicknesses[i] = StartLayerDepths[i + 1] - StartLayerDepths[i];
}

void StartModel::ThicknessesToDepths()
{
    StartLayerDepths.assign(StartLayerThicknesses.size() + 1, 0.0);
    for (std::size_t i = 0; i < StartLayerThicknesses.size(); ++i)
        StartLayerDepths[i + 1] = StartLayerDepths[i] + StartLayerThicknesses[i];
}

double StartModel::LayerValueAtDepth(const arofdoubleM &layers, double depth) const
{
    std::size_t k = 0;
    // k is the last layer whose top lies at or above depth: with tops {0, 10, 30}, depth 15 gives
    // layer 1, and a depth above 0 gives layer 0.
    for (std::size_t i = 1; i < StartLayerDepths.size() && i < layers.size(); ++i)
        if (StartLayerDepths[i] <= depth)
            k = i;
    return layers.at(k);
}

std::string StartModel::CellText(int column, int layer) const
{
    const std::size_t r = std::size_t(layer);
    switch (column) {
    case ColLayer:
        return std::to_string(layer + 1);
    case ColDepth:
        return FloatToTextAuto(1, 1, StartLayerDepths.at(r));
    case ColThickness:
        // The last layer has no thickness and shows "*".
        return r < StartLayerThicknesses.size() ? FloatToTextAuto(1, 1, StartLayerThicknesses[r]) : "*";
    case ColValue:
        return FloatToTextAuto(1, 1, StartLayerValues.at(r));
    case ColMin:
        return FloatToTextAuto(1, 1, StartLayerMin.at(r));
    case ColMax:
        return FloatToTextAuto(1, 1, StartLayerMax.at(r));
    }
    return {};
}

bool StartModel::CanEditCell(int column, int layer) const
{
    if (column == ColLayer)
        return false;
    // The first layer's top stays at the surface, and the last layer has no thickness to edit.
    if (column == ColDepth && layer == 0)
        return false;
    if (column == ColThickness && layer == StartLayerCount - 1)
        return false;
    return true;
}

bool StartModel::ValidateCell(int column, int layer, const std::string &text)
{
    if (layer < 0 || layer >= StartLayerCount || !CanEditCell(column, layer))
        return false;
    const std::size_t r = std::size_t(layer);
    const double v = TextToFloatChecked(text, true, 0, 0);
    const bool number = v != NoValue;
    switch (column) {
    case ColDepth: {
        // The top must stay more than 0.01 below the top above it; layer 0 is excluded by
        // CanEditCell, so r − 1 exists.
        if (!number || !(v > StartLayerDepths[r - 1] + 0.01))
            return false;
        if (layer < StartLayerCount - 1 && !(v < StartLayerDepths[r + 1] - 0.01))
            return false;
        StartLayerDepths[r] = v;
        DepthsToThicknesses();
        return true;
    }
    case ColThickness:
        // All deeper tops are rebuilt from the thicknesses, so a new thickness shifts every
        // boundary below it.
        if (!number || v < 0.01 || v > 10000.0)
            return false;
        StartLayerThicknesses[r] = v;
        ThicknessesToDepths();
        return true;
    case ColValue:
        if (!number || v < ValueFloor || v > ValueCeiling)
            return false;
        StartLayerValues[r] = v;
        // A value outside its layer's limits pulls the nearer limit along to it.
        if (StartLayerMin[r] != NoValue && StartLayerMin[r] > v)
            StartLayerMin[r] = v;
        if (StartLayerMax[r] != NoValue && StartLayerMax[r] < v)
            StartLayerMax[r] = v;
        return true;
    case ColMin:
    case ColMax: {
        if (!number) {
            // Text that is no number clears both limits, leaving the layer without limits.
            StartLayerMin[r] = StartLayerMax[r] = NoValue;
            return true;
        }
        const double value = StartLayerValues[r];
        const bool isMin = column == ColMin;
        // The minimum must lie between the floor and the layer value, and the maximum between the
        // value and the ceiling.
        const double lo = isMin ? ValueFloor : std::max(value, ValueFloor);
        const double hi = isMin ? std::min(value, ValueCeiling) : ValueCeiling;
        if (v < lo || v > hi)
            return false;
        (isMin ? StartLayerMin : StartLayerMax)[r] = v;
        // Limits come in pairs: the other one of a layer that had none starts at the value.
        double &other = (isMin ? StartLayerMax : StartLayerMin)[r];
        if (other == NoValue)
            other = value;
        return true;
    }
    }
    return false;
}

void StartModel::insertLayer(int current)
{
    const int n = StartLayerCount;
    const std::size_t c = std::size_t(std::clamp(current, 0, n - 1));
    const double lastNode = SectionDepthNodes.empty() ? 0.0 : SectionDepthNodes.back();
    double top;
    // The new top lies halfway between the section's first and last node for a single layer,
    // halfway to the next top for a middle layer, or halfway to the last node for the last layer;
    // otherwise the last layer is extended by the largest thickness. For tops {0, 10}, current
    // layer 1 and a last node of 50, the new top is 30.
    if (n == 1) {
        const double firstNode = SectionDepthNodes.empty() ? 0.0 : SectionDepthNodes.front();
        top = (firstNode + lastNode) / 2.0;
    } else if (int(c) < n - 1) {
        top = (StartLayerDepths[c] + StartLayerDepths[c + 1]) / 2.0;
    } else if (lastNode > StartLayerDepths[c]) {
        top = (StartLayerDepths[c] + lastNode) / 2.0;
    } else {
        DepthsToThicknesses();
        top = StartLayerDepths[c] +
              *std::max_element(StartLayerThicknesses.begin(), StartLayerThicknesses.end());
    }
    // A section without depth: the new top must still lie below the current one.
    if (!(top > StartLayerDepths[c]))
        top = StartLayerDepths[c] + 1.0;
    // The new layer copies the current layer's value and limits; with the limits factor on, the
    // limits are recomputed around that value.
    const double value = StartLayerValues[c];
    double mn = StartLayerMin[c], mx = StartLayerMax[c];
    double f = 1.0;
    if (limitsFactor(f)) {
        mn = clampTo(value / f, ValueFloor, ValueCeiling);
        mx = clampTo(value * f, ValueFloor, ValueCeiling);
    }
    // It goes in after the current layer, so the current layer keeps its top and becomes thinner.
    StartLayerValues.insert(StartLayerValues.begin() + std::ptrdiff_t(c) + 1, value);
    StartLayerMin.insert(StartLayerMin.begin() + std::ptrdiff_t(c) + 1, mn);
    StartLayerMax.insert(StartLayerMax.begin() + std::ptrdiff_t(c) + 1, mx);
    StartLayerDepths.insert(StartLayerDepths.begin() + std::ptrdiff_t(c) + 1, top);
    StartLayerCount = n + 1;
    DepthsToThicknesses();
}

void StartModel::removeLayer(int current)
{
    const int n = StartLayerCount;
    if (n <= 1)
        return;
    const std::size_t c = std::size_t(std::clamp(current, 0, n - 1));
    // The last layer is simply dropped, and the layer above it becomes the bottom layer.
    if (int(c) == n - 1) {
        StartLayerValues.pop_back();
        StartLayerMin.pop_back();
        StartLayerMax.pop_back();
        StartLayerDepths.pop_back();
    } else {
        // The layer below grows up to the current layer's top and gives it its value.
        StartLayerValues.erase(StartLayerValues.begin() + std::ptrdiff_t(c));
        StartLayerMin.erase(StartLayerMin.begin() + std::ptrdiff_t(c));
        StartLayerMax.erase(StartLayerMax.begin() + std::ptrdiff_t(c));
        StartLayerDepths.erase(StartLayerDepths.begin() + std::ptrdiff_t(c) + 1);
    }
    StartLayerCount = n - 1;
    DepthsToThicknesses();
}

void StartModel::ChangeLayerCount(int count, int current)
{
    // At least one layer is kept. Each insertion splits the current layer again, and each removal
    // clamps the index as the count shrinks.
    count = std::max(count, 1);
    while (StartLayerCount < count)
        insertLayer(current);
    while (StartLayerCount > count)
        removeLayer(std::min(current, StartLayerCount - 1));
    // The count is taken again from the value array, so it matches the vectors whatever the loops
    // did.
    StartLayerCount = int(StartLayerValues.size());
}

void StartModel::LoadSectionProfile(bool minMax)
{
    // The row statistics come from LoadStartModel, so it must have run on the current section.
    if (!HasSection() || RowMean.empty())
        return;
    const std::size_t rows = RowMean.size();
    StartLayerCount = int(rows);
    // There is one layer per section row, with its top at the row's upper node; minMax chooses the
    // row extremes instead of the deviation bounds as limits.
    StartLayerDepths.assign(SectionDepthNodes.begin(), SectionDepthNodes.begin() + std::ptrdiff_t(rows));
    DepthsToThicknesses();
    StartLayerValues = RowMean;
    StartLayerMin = minMax ? RowMin : RowLower;
    StartLayerMax = minMax ? RowMax : RowUpper;
}

void StartModel::ModelCurves(StartModelCurve &values, StartModelCurve &minima, StartModelCurve &maxima) const
{
    values = minima = maxima = {};
    const double lastNode = SectionDepthNodes.empty() ? 0.0 : SectionDepthNodes.back();
    for (int i = 0; i < StartLayerCount; ++i) {
        const std::size_t r = std::size_t(i);
        const double top = StartLayerDepths[r];
        // The last layer is drawn down to the section's last node, and at least 0.1 below its top.
        const double bottom =
            i + 1 < StartLayerCount ? StartLayerDepths[r + 1] : std::max(top + 0.1, lastNode);
        const double v = StartLayerValues[r];
        values.Points.push_back({v, top});
        values.Points.push_back({v, bottom});
        // Shown runs parallel to Points, two flags per layer.
        values.Shown.insert(values.Shown.end(), {true, true});
        const bool limits = LayerHasLimits(i);
        const double mn = limits ? StartLayerMin[r] : v, mx = limits ? StartLayerMax[r] : v;
        minima.Points.push_back({mn, top});
        minima.Points.push_back({mn, bottom});
        maxima.Points.push_back({mx, top});
        maxima.Points.push_back({mx, bottom});
        // A layer without limits is a gap in both limit curves.
        for (StartModelCurve *c : {&minima, &maxima})
            c->Shown.insert(c->Shown.end(), {limits, limits});
    }
}

std::pair<double, double> StartModel::ValueExtent() const
{
    double lo = 1e30, hi = -1e30;
    // The extent covers the row statistics and each layer's limits, or its value where it has
    // none; with nothing at all, it stays (1e30, −1e30).
    for (const arofdoubleM *a : {&RowMin, &RowLower})
        for (double v : *a)
            lo = std::min(lo, v);
    for (const arofdoubleM *a : {&RowMax, &RowUpper})
        for (double v : *a)
            hi = std::max(hi, v);
    for (int i = 0; i < StartLayerCount; ++i) {
        const std::size_t r = std::size_t(i);
        lo = std::min(lo, LayerHasLimits(i) ? StartLayerMin[r] : StartLayerValues[r]);
        hi = std::max(hi, LayerHasLimits(i) ? StartLayerMax[r] : StartLayerValues[r]);
    }
    return {lo, hi};
}

void StartModel::ModelToCellRows()
{
    const std::size_t rows = SectionDepthNodes.size() > 0 ? SectionDepthNodes.size() - 1 : 0;
    CellRowValues.assign(rows, 0.0);
    CellRowLimits.assign(rows, {0.0, 0.0});
    RangeMin = 1e30;
    RangeMax = -1e30;
    for (std::size_t i = 0; i < rows; ++i) {
        const double t = SectionDepthNodes[i], b = SectionDepthNodes[i + 1];
        long double logSum = 0;
        double mn = 1e30, mx = -1e30;
        int without = 0;
        for (int k = 1; k <= 3; ++k) {
            // Each row samples the layers at its quarter points: a row from 10 to 20 samples at
            // 12.5, 15 and 17.5, and the cell value is the geometric mean of the three samples.
            const double d = t + (b - t) * k / 4.0;
            logSum += PortableLog(LayerValueAtDepth(StartLayerValues, d));
            const double lo = LayerValueAtDepth(StartLayerMin, d);
            if (lo == NoValue) {
                ++without;
                continue;
            }
            mn = std::min(mn, lo);
            mx = std::max(mx, LayerValueAtDepth(StartLayerMax, d));
        }
        double value = PortableExp(double(logSum / 3));
        // A row takes limits only when at least two of its three samples lie in layers with
        // limits; its value is then clamped into them, and RangeMin and RangeMax grow to include
        // them.
        if (without < 2) {
            CellRowLimits[i] = {mn, mx};
            value = clampTo(value, mn, mx);
            RangeMin = std::min(RangeMin, mn);
            RangeMax = std::max(RangeMax, mx);
        }
        CellRowValues[i] = value;
    }
}

bool StartModel::DragValue(int curve, int layer, double value)
{
    if (layer < 0 || layer >= StartLayerCount || !std::isfinite(value))
        return false;
    const std::size_t r = std::size_t(layer);
    const bool limits = LayerHasLimits(layer);
    const double v = StartLayerValues[r];
    double lo, hi;
    // Curve 0 is the value, curve 1 the minimum and curve 2 the maximum. A value moves only
    // strictly inside its limits, or between the floor and the ceiling when the layer has none;
    // the limits move only on a layer that has them.
    if (curve == 0) {
        lo = limits ? StartLayerMin[r] : ValueFloor;
        hi = limits ? StartLayerMax[r] : ValueCeiling;
    } else if (!limits) {
        return false;
    } else if (curve == 1) {
        lo = ValueFloor;
        hi = v;
    } else {
        lo = v;
        hi = ValueCeiling;
    }
    if (!(value > lo && value < hi))
        return false;
    (curve == 0 ? StartLayerValues : curve == 1 ? StartLayerMin : StartLayerMax)[r] = value;
    return true;
}

bool StartModel::DragBoundary(int layer, double depth, double depthAxisMaximum)
{
    if (layer < 1 || layer >= StartLayerCount || !std::isfinite(depth))
        return false;
    const std::size_t r = std::size_t(layer);
    // The first layer's top cannot be dragged. The last boundary may go down to the depth axis
    // maximum, and each other boundary to the next top.
    const double below = layer + 1 < StartLayerCount ? StartLayerDepths[r + 1] : depthAxisMaximum;
    if (!(depth > StartLayerDepths[r - 1] && depth < below))
        return false;
    StartLayerDepths[r] = depth;
    DepthsToThicknesses();
    return true;
}

void ApplyStartModel(const StartModel &model, ModelSection &section, InversionSettings &settings)
{
    if (section.Values.empty())
        return;
    // Every column gets the same row values; rows beyond CellRowValues keep what they had.
    for (arofdoubleM &column : section.Values[0])
        for (std::size_t row = 0; row < column.size() && row < model.CellRowValues.size(); ++row)
            column[row] = model.CellRowValues[row];
    // RangeMin still holds 1e30 when no row had limits. The settings' range is only widened, never
    // narrowed.
    if (model.RangeMin < 1e20) {
        settings.InversionParamMin = std::min(settings.InversionParamMin, model.RangeMin);
        settings.InversionParamMax = std::max(settings.InversionParamMax, model.RangeMax);
    }
}

} // namespace qelt
