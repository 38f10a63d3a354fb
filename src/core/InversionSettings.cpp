#include "core/InversionSettings.h"

#include "numerics/Numerics.h"

#include <cmath>

namespace qelt
{

std::optional<StartModelSource> StartModelSourceFromNumber(std::int64_t n)
{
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
    return min >= LowestParamMin && min <= HighestParamMin && max >= LowestParamMax &&
           max <= HighestParamMax && max > min;
}

void StoreSetupTexts(InversionSettings &s, const SetupTexts &t)
{
    s.IterationsNumber = t.Iterations;
    const auto number = [](const std::string &text) { return TextToFloatChecked(text, true, 0.0, 0.0); };
    const double mn = number(t.MinText), mx = number(t.MaxText);
    if (mn != NoValue && mx != NoValue && ModelLimitsUsable(mn, mx)) {
        s.InversionParamMin = mn;
        s.InversionParamMax = mx;
    }
    const double sv = number(t.SmoothingText);
    if (sv != NoValue && SmoothingValueUsable(sv))
        s.SmoothingValue = sv;
    const double ratio = number(t.RatioText);
    if (ratio != NoValue && SmoothingRatioUsable(ratio))
        s.SmoothingRatio = ratio;
    if (const std::optional<StartModelSource> start = StartModelSourceFromNumber(t.StartModel))
        s.StartModelSource = *start;
    s.HostModelsNumber = t.HostModels;
}

void StoreRobustThreshold(InversionSettings &s, std::string_view answer)
{
    const double v = TextToFloatChecked(answer, true, 0.0, 0.0);
    if (v != NoValue && v > 0.0001 && v <= 1.0)
        s.RobustThreshold = v;
}

void StoreLinLogBarrier(InversionSettings &s, std::string_view answer)
{
    s.LinLogBarrier = TextToFloatChecked(answer, true, 0.0, 0.0);
}

} // namespace qelt
