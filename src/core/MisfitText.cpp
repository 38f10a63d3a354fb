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

std::string MisfitInWords(double misfit)
{
    return "RMS misfit of log data " + MisfitNumber(misfit);
}

std::string MisfitInWords(double misfit, const std::string &forward)
{
    return forward + ": " + MisfitInWords(misfit);
}

} // namespace qelt
