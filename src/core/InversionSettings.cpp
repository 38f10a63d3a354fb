/*
 * Checks and stores the inversion settings a user types or a file reads: mode numbers are mapped
 * back to their enums only within the enumerators' range, and the setup dialog's texts are checked
 * field by field so that any failure stores nothing. The LinLog barrier's usable range is derived
 * from the line's largest weighted time-domain value, and that one range feeds the usability test,
 * the reason text and the reader's note, so all three agree. ShortNumber formats every number
 * those reasons quote.
 */
#include "core/InversionSettings.h"

#include "core/LineData.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qelt
{

std::optional<StartModelSource> StartModelSourceFromNumber(std::int64_t n)
{
    // The enumerators run 0, 1, 2 without gaps, so every number from 0 to the last one names a
    // mode; -1 or 3 gives nothing.
    if (n < 0 || n > StartModelSourceNumber(StartModelSource::CurrentModel))
        return std::nullopt;
    return static_cast<StartModelSource>(n);
}

std::optional<ReImMode> ReImModeFromNumber(std::int64_t n)
{
    if (n < 0 || n > ReImModeNumber(ReImMode::RealImaginary))
        return std::nullopt;
    return static_cast<ReImMode>(n);
}

bool SmoothingValueUsable(double value)
{
    return value >= MinSmoothingValue && value <= MaxSmoothingValue;
}

bool SmoothingRatioUsable(double ratio)
{
    return ratio >= MinSmoothingRatio && ratio <= MaxSmoothingRatio;
}

bool ModelLimitsUsable(double min, double max)
{
    // The two ranges overlap (a minimum may reach 10000 and a maximum may be as low as 0.1), so
    // each limit can be in range while the pair is not: min 100 with max 50 is refused by the last
    // test.
    return min >= LowestParamMin && min <= HighestParamMin && max >= LowestParamMax &&
           max <= HighestParamMax && max > min;
}

namespace
{

// A number as the reasons give it, to six digits: plain ("0.00001", "1000000", "23.4467"), or
// with a power of ten where that is long ("1e50", "2.34467e-298").
std::string ShortNumber(double v)
{
    char text[48];
    // General format to six significant digits, for example "1e-05", "1e+06" or "2.34467e-298".
    auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
    std::string out(text, end);
    const double a = std::fabs(v);
    // Zero and magnitudes from 1e-6 up to below 1e15 are written plainly. Reading the six-digit
    // text back and printing that value in fixed format gives "23.4467" for 23.446712, "0.00001"
    // for 1e-5 and "1000000" for 1e6.
    if (std::isfinite(v) && !(a >= 1e15 || (a > 0.0 && a < 1e-6))) {
        double rounded = 0.0;
        std::from_chars(out.data(), out.data() + out.size(), rounded);
        end = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed).ptr;
        return std::string(text, end);
    }
    // Infinity and NaN have no exponent and come back as to_chars wrote them.
    const std::size_t e = out.find('e');
    if (e == std::string::npos)
        return out;
    std::size_t digits = e + 1;
    if (digits < out.size() && (out[digits] == '+' || out[digits] == '-'))
        ++digits;
    // Leading zeros of the exponent are dropped while at least one digit remains, and a '+' sign
    // is dropped, so "1e-07" becomes "1e-7" and "1e+50" becomes "1e50".
    while (digits + 1 < out.size() && out[digits] == '0')
        out.erase(digits, 1);
    if (out[e + 1] == '+')
        out.erase(e + 1, 1);
    return out;
}

} // namespace

std::string StoreSetupTexts(InversionSettings &s, const SetupTexts &t)
{
    // A text that does not read as a number gives NoValue, which each check below refuses.
    const auto number = [](const std::string &text) { return TextToFloatChecked(text, true, 0.0, 0.0); };
    const double mn = number(t.MinText), mx = number(t.MaxText);
    // Checks run in the order limits, smoothing, ratio, and each returns before any field is
    // assigned, so a failed Apply leaves every setting as it was and reports only the first bad
    // field.
    if (mn == NoValue || mx == NoValue || !ModelLimitsUsable(mn, mx))
        return "The resistivity limits \"" + t.MinText + "\" and \"" + t.MaxText +
               "\" are not a minimum from " + ShortNumber(LowestParamMin) + " to " +
               ShortNumber(HighestParamMin) + " with a maximum above it, from " +
               ShortNumber(LowestParamMax) + " to " + ShortNumber(HighestParamMax) + ".";
    const double sv = number(t.SmoothingText);
    if (sv == NoValue || !SmoothingValueUsable(sv))
        return "The smoothing factor \"" + t.SmoothingText + "\" is not a number from " +
               ShortNumber(MinSmoothingValue) + " to " + ShortNumber(MaxSmoothingValue) + ".";
    const double ratio = number(t.RatioText);
    if (ratio == NoValue || !SmoothingRatioUsable(ratio))
        return "The smoothness ratio \"" + t.RatioText + "\" is not a number from " +
               ShortNumber(MinSmoothingRatio) + " to " + ShortNumber(MaxSmoothingRatio) + ".";
    s.IterationsNumber = t.Iterations;
    s.InversionParamMin = mn;
    s.InversionParamMax = mx;
    s.SmoothingValue = sv;
    s.SmoothingRatio = ratio;
    // An index that names no start model leaves the current one and stores everything else.
    // Iterations and host models are stored without a range check.
    if (const std::optional<StartModelSource> start = StartModelSourceFromNumber(t.StartModel))
        s.StartModelSource = *start;
    s.HostModelsNumber = t.HostModels;
    return {};
}

void StoreRobustThreshold(InversionSettings &s, std::string_view answer)
{
    const double v = TextToFloatChecked(answer, true, 0.0, 0.0);
    // The lower bound is strict, so 0.0001 itself is refused; an unreadable or out-of-range answer
    // changes nothing and reports nothing.
    if (v != NoValue && v > 0.0001 && v <= 1.0)
        s.RobustThreshold = v;
}

LinLogBarrierRange LinLogBarrierRangeOf(const LineState &line)
{
    LinLogBarrierRange r;
    // Time-domain values are kept in file units / 1e6.
    double largest = 0.0;
    for (const rxtx &s : line.Soundings)
        for (std::size_t j = 0; j < s.Observed[0].size() && j < s.Weights[0].size(); ++j) {
            const double v = s.Observed[0][j];
            if (v != NoValue && std::isfinite(v) && s.Weights[0][j] > 0.0)
                largest = std::max(largest, std::fabs(v));
        }
    // Observed values are stored in file units divided by 1e6, so a largest stored 2.34467e-4
    // gives Largest 234.467, Below 23.4467 and Lowest 2.34467e-298. A line without a weighted
    // value gives 0 for all three.
    r.Largest = largest * 1e6;
    r.Lowest = r.Largest * 1e-300;
    r.Below = r.Largest / 10.0;
    return r;
}

bool LinLogBarrierUsable(double barrier, const LineState &line)
{
    if (!std::isfinite(barrier))
        return false;
    // A non-finite barrier is refused even off the time domain. Zero, negatives and NoValue pass
    // on any line, and so does any finite value on a frequency-domain line.
    if (barrier <= 0.0 || barrier == NoValue || !line.TimeDomain)
        return true;
    const LinLogBarrierRange r = LinLogBarrierRangeOf(line);
    // With no weighted value, Lowest and Below are both 0, so no positive barrier passes; this is
    // the case the text at 278 words separately.
    return barrier >= r.Lowest && barrier < r.Below;
}

std::string LinLogBarrierRangeText(const LineState &line)
{
    const LinLogBarrierRange r = LinLogBarrierRangeOf(line);
    if (!line.TimeDomain)
        return "any number";
    if (!(r.Largest > 0.0))
        return "0 for the logarithm or a negative number for the automatic barrier (the line holds no "
               "observed value to set one against)";
    return "0 for the logarithm, a negative number for the automatic barrier, or from " +
           ShortNumber(r.Lowest) + " to below " + ShortNumber(r.Below) +
           ", a tenth of the largest observed value " + ShortNumber(r.Largest);
}

std::string LinLogBarrierNote(InversionSettings &s, const LineState &line)
{
    if (LinLogBarrierUsable(s.LinLogBarrier, line))
        return {};
    const double was = s.LinLogBarrier;
    // The default-constructed barrier is 0, which the test above always accepts, and it is set
    // before the text is built so the note quotes the value now in use.
    s.LinLogBarrier = InversionSettings().LinLogBarrier;
    return "The LinLog barrier " + ShortNumber(was) + " is out of range for the line's data: it must be " +
           LinLogBarrierRangeText(line) + ". The default " + ShortNumber(s.LinLogBarrier) + " is used.";
}

std::string StoreLinLogBarrier(InversionSettings &s, std::string_view answer, const LineState &line)
{
    const double v = TextToFloatChecked(answer, true, 0.0, 0.0);
    // Unlike LinLogBarrierNote, a refused answer leaves the stored barrier unchanged.
    if (v == NoValue || !LinLogBarrierUsable(v, line))
        return "The LinLog barrier \"" + std::string(answer) + "\" is not usable on this line: it must be " +
               LinLogBarrierRangeText(line) + ".";
    s.LinLogBarrier = v;
    return {};
}

} // namespace qelt
