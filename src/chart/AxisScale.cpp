#include "chart/AxisScale.h"

#include "numerics/LinLog.h"
#include "numerics/NumTypes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qelt
{

namespace
{

// Up and Down: rounding up or down, except that x within 1e-10 of an integer is that integer.
double roundUp(double x)
{
    const double r = std::nearbyint(x);
    return std::fabs(x - r) < 1e-10 ? r : std::ceil(x);
}

double roundDown(double x)
{
    const double r = std::nearbyint(x);
    return std::fabs(x - r) < 1e-10 ? r : std::floor(x);
}

double signOf(double v)
{
    return v < 0 ? -1.0 : 1.0;
}

// Caps label and tick loops: a bad limit must neither hang nor exhaust memory while painting.
constexpr int MaxLabelCount = 2000;

} // namespace

double LinLogNiceValue(double v, double step, double C)
{
    const double w = LinLogToValue(ValueToLinLog(v, C) + step, C);
    if (w == 0 || std::isnan(w))
        return w;
    const double k = std::nearbyint(std::log10(std::fabs(w)));
    const double r = signOf(w) * std::pow(10.0, k);
    if (6 * C > std::fabs(r))
        return 0;
    return r;
}

void AxisScale::adjustLimits(const ExtentFn &extent, bool zoomed)
{
    if (freezeLimits)
        return;
    if (zoomed) {
        cmin_ = minimum;
        cmax_ = maximum;
        recompute();
        return;
    }
    if (automatic || automaticMaximum)
        maximum = useStoredLimits ? storedMaximum : (extent ? extent(false) : 0.0);
    if (automatic || automaticMinimum)
        minimum = useStoredLimits ? storedMinimum : (extent ? extent(true) : 0.0);

    if (logarithmic)
        linLogActive = std::min(maximum, minimum) <= 0;

    double lo = minimum, hi = maximum;
    if (roundedLimits) {
        if (logarithmic && linLogActive) {
            if (maximum > 0)
                hi = std::pow(10.0, roundUp(std::log10(maximum)));
            else if (maximum < 0)
                hi = -std::pow(10.0, roundDown(std::log10(-maximum)));
            else
                hi = 0;
            if (minimum > 0)
                lo = std::pow(10.0, roundDown(std::log10(minimum)));
            else if (minimum < 0)
                lo = -std::pow(10.0, roundUp(std::log10(-minimum)));
            else
                lo = 0;
        } else if (logarithmic) {
            const double b = effectiveBase();
            const double lb = std::log(b);
            hi = std::pow(b, roundUp(std::log(std::fabs(maximum)) / lb));
            lo = std::pow(b, roundDown(std::log(std::fabs(minimum)) / lb));
            if (hi == lo) {
                hi *= b;
                lo /= b;
            }
        } else if (increment > 0) {
            hi = roundUp(maximum / increment) * increment;
            lo = roundDown(minimum / increment) * increment;
        }
    }
    minimum = lo;
    maximum = hi;
    cmin_ = lo;
    cmax_ = hi;

    if (linLogActive) {
        const double m = std::max(std::fabs(lo), std::fabs(hi));
        if (m == 0) {
            linLogConstant = 1;
        } else if (std::isfinite(m)) {
            double k;
            if (useMinDecade) {
                if (minDecade <= 0)
                    minDecade = m / 100;
                // A smallest decade beyond the limits falls back to the decades-to-zero rule.
                k = minDecade <= m ? std::nearbyint(std::log10(minDecade))
                                   : std::nearbyint(std::log10(m)) - decadesToZero;
            } else if (hi >= 0) {
                k = std::nearbyint(std::log10(m)) - decadesToZero;
            } else {
                k = std::nearbyint(std::log10(std::fabs(hi) * 1e-5));
            }
            linLogConstant = std::pow(10.0, k) / 9;
        }
    }
    recompute();
}

void AxisScale::setSpan(int start, int end)
{
    start_ = start;
    end_ = end;
    recompute();
}

void AxisScale::setLimits(double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    minimum = lo;
    maximum = hi;
    cmin_ = lo;
    cmax_ = hi;
    recompute();
}

double AxisScale::transform(double v) const
{
    if (isLinLog())
        return ValueToLinLog(v, linLogConstant);
    if (logarithmic)
        return v > 0 ? std::log(v) : 0.0;
    return v;
}

double AxisScale::untransform(double t) const
{
    if (isLinLog())
        return LinLogToValue(t, linLogConstant);
    if (logarithmic)
        return std::exp(t);
    return t;
}

void AxisScale::recompute()
{
    tmin_ = transform(cmin_);
    tmax_ = transform(cmax_);
    const double range = tmax_ - tmin_;
    S_ = range != 0 ? double(end_ - start_) / range : 0.0;
}

double AxisScale::valueToPos(double v) const
{
    if (isLinLog() && !horizontal && (std::isnan(v) || S_ > 1e9))
        return tmax_;
    if (logarithmic && !isLinLog() && v <= 0)
        v = cmin_ > 0 ? cmin_ : v; // the plain logarithmic scale puts non-positive values at its low end
    const double t = transform(v);
    if (tmax_ == tmin_)
        return start_;
    const double off = inverted ? (tmax_ - t) * S_ : (t - tmin_) * S_;
    return horizontal ? start_ + off : end_ - off;
}

int AxisScale::valueToPixel(double v) const
{
    if (isLinLog()) {
        if (linLogConstant == 0)
            return 0;
        if (!horizontal && (std::isnan(v) || S_ > 1e9))
            return RoundToInt(tmax_);
    }
    if (logarithmic && !isLinLog() && v <= 0)
        v = cmin_ > 0 ? cmin_ : v;
    const double t = transform(v);
    if (tmax_ == tmin_)
        return start_;
    const double off = inverted ? (tmax_ - t) * S_ : (t - tmin_) * S_;
    return horizontal ? start_ + RoundToInt(off) : end_ - RoundToInt(off);
}

double AxisScale::posToValue(double p) const
{
    const int span = end_ - start_;
    if (tmax_ == tmin_ || span == 0)
        return cmin_;
    // The limits themselves at the span's ends, exactly.
    const bool lowAtStart = horizontal != inverted;
    if (p == start_)
        return lowAtStart ? cmin_ : cmax_;
    if (p == end_)
        return lowAtStart ? cmax_ : cmin_;
    const double f = (inverted ? (end_ - p) : (p - start_)) * (tmax_ - tmin_) / span;
    return untransform(horizontal ? tmin_ + f : tmax_ - f);
}

int AxisScale::sizeOfValue(double v) const
{
    if (v <= 0 || tmax_ == tmin_)
        return 0;
    return RoundToInt(transform(v) * S_);
}

double AxisScale::calcIncrement(int maxLabels) const
{
    maxLabels = std::max(1, maxLabels);
    double range = (cmax_ - cmin_) * std::fabs(displayScale);
    if (!std::isfinite(range) || range <= 0)
        return increment > 0 ? increment : 1.0;
    double step;
    if (logarithmic) {
        const double x = range / (maxLabels + 1);
        const double b = effectiveBase();
        if (isLinLog()) {
            step = LinLogNiceValue(x, 0, linLogConstant);
            if (step == 0)
                step = LinLogNiceValue(x, 1, linLogConstant);
        } else {
            step = std::pow(b, std::nearbyint(std::log(x) / std::log(b)));
        }
        for (int guard = 0; guard < 400 && step > 0 && range / step > maxLabels; ++guard) {
            const double next = isLinLog() ? LinLogNiceValue(step, 1, linLogConstant) : step * b;
            if (!(next > step))
                break;
            step = next;
        }
        if (labelsAlternate)
            step = isLinLog() ? LinLogNiceValue(step, -1, linLogConstant) : step / b;
    } else {
        // 1, 2, 5 times a power of ten (or of the set increment).
        const double base =
            increment > 0 ? increment : std::pow(10.0, std::floor(std::log10(range / maxLabels)));
        static const double mult[] = {1, 2, 5};
        step = base;
        for (int i = 0; i < 60 && range / step > maxLabels; ++i)
            step = base * mult[(i + 1) % 3] * std::pow(10.0, (i + 1) / 3);
        if (labelsAlternate)
            step /= 2;
    }
    if (!std::isfinite(step) || step <= 0)
        step = range;
    return step;
}

std::vector<double> AxisScale::labelValues(double incr) const
{
    std::vector<double> out;
    if (!std::isfinite(cmin_) || !std::isfinite(cmax_))
        return out;
    if (logarithmic) {
        if (cmax_ > 1e300)
            return out;
        if (isLinLog()) {
            const double C = linLogConstant;
            double v = LinLogNiceValue(cmin_, 0, C);
            for (int i = 0; i < MaxLabelCount && v <= cmax_; ++i) {
                if (v >= cmin_)
                    out.push_back(v);
                const double next = LinLogNiceValue(v, 1, C);
                if (!(next > v)) // a candidate that does not grow (or NaN) ends the labels
                    break;
                v = next;
            }
            return out;
        }
        if (cmin_ <= 0 || cmax_ <= 0)
            return out;
        const double b = effectiveBase();
        const double lb = std::log(b);
        const double k0 = roundUp(std::log(cmin_) / lb), k1 = roundDown(std::log(cmax_) / lb);
        if (!(k1 - k0 < MaxLabelCount))
            return out;
        // One label per power of b.
        for (double k = k0; k <= k1; ++k)
            out.push_back(std::pow(b, k));
        return out;
    }
    const double ds = std::fabs(displayScale);
    if (ds == 0 || !(incr > 0) || !std::isfinite(incr))
        return out;
    const double lo = ds * (cmin_ + displayOffset), hi = ds * (cmax_ + displayOffset);
    const double first = roundUp(lo / incr);
    const double last = roundDown(hi / incr);
    if (!(last - first < MaxLabelCount))
        return out;
    for (double k = first; k <= last; ++k) {
        double u = k * incr;
        if (std::fabs(u) < incr * 1e-12)
            u = 0;
        out.push_back(u / ds - displayOffset);
    }
    return out;
}

std::vector<double> AxisScale::minorTicks(const std::vector<double> &labels, int minorTickCount) const
{
    std::vector<double> out;
    if (labels.empty())
        return out;
    auto inRange = [&](double v) { return v >= std::min(cmin_, cmax_) && v <= std::max(cmin_, cmax_); };
    if (logarithmic) {
        const double C = linLogConstant, b = effectiveBase();
        auto next = [&](double v) { return isLinLog() ? LinLogNiceValue(v, 1, C) : v * b; };
        auto prev = [&](double v) { return isLinLog() ? LinLogNiceValue(v, -1, C) : v / b; };
        std::vector<double> from = labels;
        from.push_back(prev(labels.front()));
        std::set<double> done;
        for (double v : from) {
            if (!done.insert(v).second)
                continue;
            const double n = next(v);
            if (!std::isfinite(n) || !std::isfinite(v))
                continue;
            for (int j = 1; j <= 8; ++j) {
                const double t = v + j * (n - v) / 9;
                if (inRange(t))
                    out.push_back(t);
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    if (minorTickCount <= 0 || labels.size() < 2) {
        if (labels.size() < 2)
            return out;
    }
    const double d = labels[1] - labels[0];
    const int n = std::max(0, minorTickCount);
    for (int i = -1; i < int(labels.size()); ++i) {
        const double v = i < 0 ? labels[0] - d : labels[std::size_t(i)];
        for (int j = 1; j <= n; ++j) {
            const double t = v + j * d / (n + 1);
            if (inRange(t))
                out.push_back(t);
        }
    }
    return out;
}

} // namespace qelt
