#include "core/MisfitText.h"

#include "numerics/NumTypes.h"

#include <cmath>
#include <cstdio>

namespace qelt
{

std::string MisfitNumber(double misfit)
{
    if (misfit == NoValue || !std::isfinite(misfit))
        return "*";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", misfit);
    return buf;
}

std::string MisfitName(MisfitScale scale)
{
    return scale == MisfitScale::SignedLog ? "RMS misfit of signed-log data" : "RMS misfit of log data";
}

std::string MisfitInWords(double misfit, MisfitScale scale)
{
    return MisfitName(scale) + " " + MisfitNumber(misfit);
}

std::string MisfitInWords(double misfit, const std::string &forward, MisfitScale scale)
{
    return forward + ": " + MisfitInWords(misfit, scale);
}

} // namespace qelt
