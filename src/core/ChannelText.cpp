#include "core/ChannelText.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace qelt
{

namespace
{

// Three significant digits, whatever the C locale: "1.5", never "1,5".
std::string digits(double v)
{
    char buf[32];
    const auto end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 3).ptr;
    return std::string(buf, end);
}

// The value those digits show: the unit is chosen on it, so that 999.9999 Hz reads "1 kHz".
double shown(double v)
{
    const std::string text = digits(v);
    double r = v;
    std::from_chars(text.data(), text.data() + text.size(), r);
    return r;
}

} // namespace

std::string GateTimeText(double seconds)
{
    const double t = shown(seconds);
    if (std::fabs(t) >= 1.0)
        return digits(t) + " s";
    if (std::fabs(t) >= 1e-3)
        return digits(t * 1e3) + " ms";
    return digits(t * 1e6) + " \u00b5s";
}

std::string FrequencyText(double hertz)
{
    const double f = shown(hertz);
    return std::fabs(f) >= 1e3 ? digits(f / 1e3) + " kHz" : digits(f) + " Hz";
}

std::string ChannelValueText(bool timeDomain, double channel)
{
    return timeDomain ? GateTimeText(channel) : FrequencyText(channel / (2 * std::numbers::pi));
}

} // namespace qelt
