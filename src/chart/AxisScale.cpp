/*
 * Turns a series extent or the stored limits into current limits, optionally rounded, and switches
 * the LinLog transform on when a logarithmic axis reaches zero or below. recompute then caches the
 * transformed limits (tmin_, tmax_) and the pixels per transformed unit (S_), which ValueToPos,
 * valueToPixel, PosToValue and sizeOfValue all read. Every change to the current limits or the
 * pixel span must be followed by recompute; setSpan, setLimits, setCurrentLimits and
 * AdjustAxisLimits call it themselves. calcIncrement picks a label step, and labelValues and
 * minorTicks list the values to draw, capped by MaxLabelCount.
 */
#include "chart/AxisScale.h"

#include "numerics/LinLog.h"
#include "numerics/NumTypes.h"
#include "numerics/PixelRound.h"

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
    // Without the snap, floating error would add a whole step: 3.0000000000001 gives 3 here, where
    // ceil gives 4.
    const double r = std::nearbyint(x);
    return std::fabs(x - r) < 1e-10 ? r : std::ceil(x);
}

double roundDown(double x)
{
    // The same snap downwards: 2.99999999999999 gives 3, where floor gives 2.
    const double r = std::nearbyint(x);
    return std::fabs(x - r) < 1e-10 ? r : std::floor(x);
}

double signOf(double v)
{
    // Zero and NaN count as positive.
    return v < 0 ? -1.0 : 1.0;
}

// Caps label and tick loops: a bad limit must neither hang nor exhaust memory while painting.
constexpr int MaxLabelCount = 2000;

} // namespace

double LinLogNiceValue(double v, double step, double C)
{
    // Moves v by step in LinLog coordinates, then snaps the result to the nearest power of ten by
    // its rounded log10. For example, w = 3500 gives log10 3.54, k = 4 and r = 10000.
    const double w = LinLogToValue(ValueToLinLog(v, C) + step, C);
    // Zero and NaN are passed back unchanged, so log10 is never taken of them.
    if (w == 0 || std::isnan(w))
        return w;
    const double k = std::nearbyint(std::log10(std::fabs(w)));
    const double r = signOf(w) * std::pow(10.0, k);
    if (6 * C > std::fabs(r))
        return 0;
    return r;
}

void AxisScale::AdjustAxisLimits(const ExtentFn &extent, bool zoomed)
{
    // Frozen limits leave the properties and the cached mapping exactly as they are.
    if (FreezeLimits)
        return;
    // When zoomed or scrolled, the properties become the current limits as they stand, with no
    // extent, rounding or LinLog switching.
    if (zoomed) {
        cmin_ = Minimum;
        cmax_ = Maximum;
        recompute();
        return;
    }
    if (Automatic || AutomaticMaximum)
        Maximum = UseStoredLimits ? StoredMaximum : (extent ? extent(false) : 0.0);
    if (Automatic || AutomaticMinimum)
        Minimum = UseStoredLimits ? StoredMinimum : (extent ? extent(true) : 0.0);

    // LinLog turns on as soon as either limit is zero or negative. On a linear axis the flag keeps
    // its previous value.
    if (Logarithmic)
        LinLogActive = std::min(Maximum, Minimum) <= 0;

    double lo = Minimum, hi = Maximum;
    if (RoundedLimits) {
        if (Logarithmic && LinLogActive) {
            // Rounds outward to whole decades and keeps the sign: a Maximum of 350 becomes 1000
            // and one of -350 becomes -100, while a Minimum of -350 becomes -1000.
            if (Maximum > 0)
                hi = std::pow(10.0, roundUp(std::log10(Maximum)));
            else if (Maximum < 0)
                hi = -std::pow(10.0, roundDown(std::log10(-Maximum)));
            else
                hi = 0;
            if (Minimum > 0)
                lo = std::pow(10.0, roundDown(std::log10(Minimum)));
            else if (Minimum < 0)
                lo = -std::pow(10.0, roundUp(std::log10(-Minimum)));
            else
                lo = 0;
        } else if (Logarithmic) {
            // Rounds outward to powers of the effective base. With base 10, limits 3 and 70 become
            // 1 and 100.
            const double b = effectiveBase();
            const double lb = std::log(b);
            hi = std::pow(b, roundUp(std::log(std::fabs(Maximum)) / lb));
            lo = std::pow(b, roundDown(std::log(std::fabs(Minimum)) / lb));
            // Both limits on the same power, for example 100 and 100, are widened by one power
            // each way, to 10 and 1000.
            if (hi == lo) {
                hi *= b;
                lo /= b;
            }
        } else if (Increment > 0) {
            // Rounds outward to multiples of the increment: with Increment 5, the limits 7 and 23
            // become 5 and 25.
            hi = roundUp(Maximum / Increment) * Increment;
            lo = roundDown(Minimum / Increment) * Increment;
        }
    }
    // The properties are overwritten with the rounded limits as well, so the next call starts from
    // them unless it is automatic.
    Minimum = lo;
    Maximum = hi;
    cmin_ = lo;
    cmax_ = hi;

    if (LinLogActive) {
        const double m = std::max(std::fabs(lo), std::fabs(hi));
        if (m == 0) {
            // Both limits at zero leave no decade to derive a constant from, so C is set to 1.
            LinLogConstant = 1;
        } else if (std::isfinite(m)) {
            double k;
            // C is a tenth decade divided by 9. With MinDecade 0.01, k = -2 and C = 0.01 / 9. By
            // the decades rule, m = 5000 gives k = 4 - 3 = 1 and C = 10 / 9.
            if (UseMinDecade) {
                if (MinDecade <= 0)
                    MinDecade = m / 100;
                // A smallest decade beyond the limits falls back to the decades-to-zero rule.
                k = MinDecade <= m ? std::nearbyint(std::log10(MinDecade))
                                   : std::nearbyint(std::log10(m)) - DecadesToZero;
            } else if (hi >= 0) {
                k = std::nearbyint(std::log10(m)) - DecadesToZero;
            } else {
                // An all-negative range uses five decades below |hi|: hi = -200 gives log10(0.002)
                // = -2.7, so k = -3.
                k = std::nearbyint(std::log10(std::fabs(hi) * 1e-5));
            }
            // An infinite or NaN m leaves LinLogConstant as it was.
            LinLogConstant = std::pow(10.0, k) / 9;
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
    // Reversed limits are swapped, so cmin_ <= cmax_ always holds after either setter.
    if (lo > hi)
        std::swap(lo, hi);
    Minimum = lo;
    Maximum = hi;
    cmin_ = lo;
    cmax_ = hi;
    recompute();
}

void AxisScale::setCurrentLimits(double lo, double hi)
{
    if (lo > hi)
        std::swap(lo, hi);
    cmin_ = lo;
    cmax_ = hi;
    recompute();
}

double AxisScale::transform(double v) const
{
    if (isLinLog())
        return ValueToLinLog(v, LinLogConstant);
    if (Logarithmic)
        return v > 0 ? std::log(v) : 0.0;
    return v;
}

double AxisScale::untransform(double t) const
{
    if (isLinLog())
        return LinLogToValue(t, LinLogConstant);
    if (Logarithmic)
        return std::exp(t);
    return t;
}

void AxisScale::recompute()
{
    tmin_ = transform(cmin_);
    tmax_ = transform(cmax_);
    const double range = tmax_ - tmin_;
    // A zero transformed range gives S_ = 0, and the mapping methods return the start pixel in
    // that case.
    S_ = range != 0 ? double(end_ - start_) / range : 0.0;
}

double AxisScale::ValueToPos(double v) const
{
    if (isLinLog() && !horizontal && (std::isnan(v) || S_ > 1e9))
        return tmax_;
    // When cmin_ is not positive, the value itself goes on to transform, which maps it to 0.
    if (Logarithmic && !isLinLog() && v <= 0)
        v = cmin_ > 0 ? cmin_ : v; // the plain logarithmic scale puts non-positive values at its low end
    const double t = transform(v);
    if (tmax_ == tmin_)
        return start_;
    const double off = Inverted ? (tmax_ - t) * S_ : (t - tmin_) * S_;
    // Vertical pixels are counted up from end_, the bottom pixel, so larger values are drawn
    // higher. Inverted measures from tmax_ instead.
    return horizontal ? start_ + off : end_ - off;
}

int AxisScale::valueToPixel(double v) const
{
    if (isLinLog()) {
        // A zero constant puts every value at pixel 0.
        if (LinLogConstant == 0)
            return 0;
        if (!horizontal && (std::isnan(v) || S_ > 1e9))
            return RoundToIntClamped(tmax_, -PixelLimit, PixelLimit);
    }
    if (Logarithmic && !isLinLog() && v <= 0)
        v = cmin_ > 0 ? cmin_ : v;
    const double t = transform(v);
    if (tmax_ == tmin_)
        return start_;
    // A value far off the axis (a huge or missing elevation, a NaN) lies beyond the edge: the
    // paint goes on.
    const double off = Inverted ? (tmax_ - t) * S_ : (t - tmin_) * S_;
    // The offset is clamped to ±PixelLimit before it is added to the span.
    const int o = RoundToIntClamped(off, -PixelLimit, PixelLimit);
    return horizontal ? start_ + o : end_ - o;
}

double AxisScale::PosToValue(double p) const
{
    const int span = end_ - start_;
    if (tmax_ == tmin_ || span == 0)
        return cmin_;
    // The limits themselves at the span's ends, exactly.
    const bool lowAtStart = horizontal != Inverted;
    if (p == start_)
        return lowAtStart ? cmin_ : cmax_;
    if (p == end_)
        return lowAtStart ? cmax_ : cmin_;
    // Traced example: a horizontal, non-inverted axis with span 0..100, tmin 0, tmax 10 and p = 25
    // gives f = 2.5 and untransform(2.5).
    const double f = (Inverted ? (end_ - p) : (p - start_)) * (tmax_ - tmin_) / span;
    return untransform(horizontal ? tmin_ + f : tmax_ - f);
}

int AxisScale::sizeOfValue(double v) const
{
    if (v <= 0 || tmax_ == tmin_)
        return 0;
    // Scales the transformed value itself, not a difference from tmin_.
    return RoundToIntClamped(transform(v) * S_, -PixelLimit, PixelLimit);
}

double AxisScale::calcIncrement(int maxLabels) const
{
    maxLabels = std::max(1, maxLabels);
    // The range is in displayed units, so DisplayScale changes the step chosen.
    double range = (cmax_ - cmin_) * std::fabs(DisplayScale);
    if (!std::isfinite(range) || range <= 0)
        return Increment > 0 ? Increment : 1.0;
    double step;
    if (Logarithmic) {
        const double x = range / (maxLabels + 1);
        const double b = effectiveBase();
        if (isLinLog()) {
            step = LinLogNiceValue(x, 0, LinLogConstant);
            if (step == 0)
                step = LinLogNiceValue(x, 1, LinLogConstant);
        } else {
            // With range 990, nine labels and base 10, x = 99 and the step is 10^2 = 100.
            step = std::pow(b, std::nearbyint(std::log(x) / std::log(b)));
        }
        // The step grows one power (or decade) at a time until the labels fit. The loop stops
        // after 400 rounds or once a step no longer grows.
        for (int guard = 0; guard < 400 && step > 0 && range / step > maxLabels; ++guard) {
            const double next = isLinLog() ? LinLogNiceValue(step, 1, LinLogConstant) : step * b;
            if (!(next > step))
                break;
            step = next;
        }
        if (LabelsAlternate)
            step = isLinLog() ? LinLogNiceValue(step, -1, LinLogConstant) : step / b;
    } else {
        // 1, 2, 5 times a power of ten (or of the set increment).
        const double base =
            Increment > 0 ? Increment : std::pow(10.0, std::floor(std::log10(range / maxLabels)));
        static const double mult[] = {1, 2, 5};
        step = base;
        for (int i = 0; i < 60 && range / step > maxLabels; ++i)
            step = base * mult[(i + 1) % 3] * std::pow(10.0, (i + 1) / 3);
        if (LabelsAlternate)
            step /= 2;
    }
    // A non-finite or non-positive step falls back to one label step covering the whole range.
    if (!std::isfinite(step) || step <= 0)
        step = range;
    return step;
}

std::vector<double> AxisScale::labelValues(double incr) const
{
    std::vector<double> out;
    if (!std::isfinite(cmin_) || !std::isfinite(cmax_))
        return out;
    if (Logarithmic) {
        // A maximum above 1e300 gives no labels, since its decades could not be stepped.
        if (cmax_ > 1e300)
            return out;
        if (isLinLog()) {
            const double C = LinLogConstant;
            // Starts at the decade of cmin_. Decades below cmin_ are skipped, and each label is
            // the next decade up.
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
        // These are the whole exponents inside the limits. For cmin 3, cmax 2000 and base 10, k0 =
        // 1 and k1 = 3, giving 10, 100 and 1000.
        const double k0 = roundUp(std::log(cmin_) / lb), k1 = roundDown(std::log(cmax_) / lb);
        if (!(k1 - k0 < MaxLabelCount) || !(k1 >= k0))
            return out;
        // One label per power of b.
        for (int i = 0; i <= int(k1 - k0); ++i)
            out.push_back(std::pow(b, k0 + i));
        return out;
    }
    const double ds = std::fabs(DisplayScale);
    if (ds == 0 || !(incr > 0) || !std::isfinite(incr))
        return out;
    const double lo = ds * (cmin_ + DisplayOffset), hi = ds * (cmax_ + DisplayOffset);
    // Integer multiples of incr in displayed units. Limits 0.3 and 9.7 with incr 2 give first 1
    // and last 4, so the labels are 2, 4, 6 and 8.
    const double first = roundUp(lo / incr);
    const double last = roundDown(hi / incr);
    if (!(last - first < MaxLabelCount) || !(last >= first))
        return out;
    // Count steps in integers: near 1e17 a double step of 1 would not advance.
    const int n = int(last - first);
    for (int i = 0; i <= n; ++i) {
        double u = (first + i) * incr;
        // A rounding residue such as 1e-17 becomes an exact 0 label.
        if (std::fabs(u) < incr * 1e-12)
            u = 0;
        out.push_back(u / ds - DisplayOffset);
    }
    return out;
}

std::vector<double> AxisScale::minorTicks(const std::vector<double> &labels, int MinorTickCount) const
{
    std::vector<double> out;
    if (labels.empty())
        return out;
    auto inRange = [&](double v) { return v >= std::min(cmin_, cmax_) && v <= std::max(cmin_, cmax_); };
    if (Logarithmic) {
        const double C = LinLogConstant, b = effectiveBase();
        // On logarithmic axes MinorTickCount is not used: each interval from a label to the next
        // decade or power gets eight ticks at ninths, so 10 to 100 gives 20, 30 … 90.
        auto next = [&](double v) { return isLinLog() ? LinLogNiceValue(v, 1, C) : v * b; };
        auto prev = [&](double v) { return isLinLog() ? LinLogNiceValue(v, -1, C) : v / b; };
        std::vector<double> from = labels;
        // The interval below the first label is added too, and the set skips any start value that
        // repeats.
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
        // Sorting is needed because the interval below the first label was appended last.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Only fewer than two labels end here early. A count of zero or less still reaches the loop,
    // where n = 0 adds nothing.
    if (MinorTickCount <= 0 || labels.size() < 2) {
        if (labels.size() < 2)
            return out;
    }
    // The spacing comes from the first two labels, and the ticks start one interval before the
    // first label. Labels 0, 10, 20 with count 4 give 2, 4, 6, 8 in each interval, and only
    // in-range ticks are kept.
    const double d = labels[1] - labels[0];
    const int n = std::max(0, MinorTickCount);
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
