#include "core/FiniteData.h"

#include <cmath>

namespace qelt
{

std::string NonFiniteDataReason(std::size_t sounding, const std::array<arofdoubleM, 2> &observed,
                                const std::array<arofdoubleM, 2> &weights)
{
    static const char *const what[2][2] = {{"observed value", "observed phase"}, {"weight", "phase weight"}};
    for (int kind = 0; kind < 2; ++kind)
        for (int comp = 0; comp < 2; ++comp) {
            const arofdoubleM &values = kind == 0 ? observed[comp] : weights[comp];
            for (std::size_t c = 0; c < values.size(); ++c)
                if (!std::isfinite(values[c]))
                    return "Sounding " + std::to_string(sounding + 1) + ": the " + what[kind][comp] +
                           " of channel " + std::to_string(c + 1) + " is not a finite number";
        }
    return {};
}

std::string NonFiniteDataReason(const std::vector<rxtx> &soundings)
{
    for (std::size_t k = 0; k < soundings.size(); ++k)
        if (std::string why = NonFiniteDataReason(k, soundings[k].Observed, soundings[k].Weights);
            !why.empty())
            return why;
    return {};
}

std::string UncomputedGateReason()
{
    return "inside a coincident loop's turn-off ramp (its own field there has no finite value), less than "
           "1e-8 s after a turn-off, or where the engines cannot give the model's value to 1 % (its "
           "switch-off and switch-on cancel to below 0.25 % of their sizes inside the loop, 0.02 % outside it)";
}

std::string UncomputedGateText(int count)
{
    if (count <= 0)
        return {};
    return std::to_string(count) + (count == 1 ? " observed value" : " observed values") +
           " left out at gates without a value: " + UncomputedGateReason();
}

std::string LeftOutText(int count)
{
    if (count <= 0)
        return {};
    return std::to_string(count) + (count == 1 ? " observed value" : " observed values") +
           " left out: a zero on a logarithmic data scale, or an amplitude not above 0, cannot be fitted";
}

} // namespace qelt
