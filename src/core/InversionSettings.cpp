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

bool SmoothingRatioUsable(double ratio)
{
    return std::isfinite(ratio) && ratio > 0.0;
}

void StoreSetupTexts(InversionSettings &s, const SetupTexts &t)
{
    s.IterationsNumber = t.Iterations;
    const double mn = TextToFloatChecked(t.MinText, true, 0.001, 10000.0);
    const double mx = TextToFloatChecked(t.MaxText, true, 0.1, 1000000.0);
    if (mn != NoValue && mx != NoValue && mx > mn) {
        s.InversionParamMin = mn;
        s.InversionParamMax = mx;
    }
    const double sv = TextToFloatChecked(t.SmoothingText, true, 0.00001, 10.0);
    if (sv != NoValue)
        s.SmoothingValue = sv;
    // A ratio that is not a number, or not above 0, keeps the previous one: the engines would
    // otherwise weight the links by the missing-value number or divide by zero.
    const double ratio = TextToFloatChecked(t.RatioText, true, 0.0, 0.0);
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
