/*
 * Turns misfits into the text shown for them. Numbers go through printf's %g, and an unknown
 * misfit reads "*". Names are built by joining the scale's name, the number, an optional forward
 * prefix and an optional log-data suffix.
 */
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

namespace
{

std::string significant(double v, int digits)
{
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

bool known(double misfit)
{
    return misfit != NoValue && std::isfinite(misfit);
}

} // namespace

std::string MisfitNumber(double misfit, double other)
{
    // Equal or unknown misfits need no extra digits. Example: 0.16234 beside 0.16171 both read
    // "0.162" at 3 digits, so the loop stops at 4 with "0.1623"; 17 digits is the cap.
    if (!known(misfit) || !known(other) || misfit == other)
        return MisfitNumber(misfit);
    int digits = 3;
    while (digits < 17 && significant(misfit, digits) == significant(other, digits))
        ++digits;
    return significant(misfit, digits);
}

std::string MisfitScaleName(MisfitScale scale)
{
    switch (scale.Type) {
    case MisfitScale::SignedLog:
        return "signed-log data";
    case MisfitScale::LinLog: {
        char buf[48];
        std::snprintf(buf, sizeof buf, "lin-log data (barrier %.3g)", scale.Barrier);
        return buf;
    }
    case MisfitScale::Log:
        break;
    }
    // Log, and any value outside the enum, reads as log data.
    return "log data";
}

std::string MisfitName(MisfitScale scale)
{
    return "RMS misfit of " + MisfitScaleName(scale);
}

std::string MisfitInWords(double misfit, MisfitScale scale)
{
    return MisfitName(scale) + " " + MisfitNumber(misfit);
}

std::string MisfitInWords(double misfit, const std::string &forward, MisfitScale scale)
{
    return forward + ": " + MisfitInWords(misfit, scale);
}

std::string LogMisfitBeside(double logMisfit, MisfitScale scale)
{
    if (scale == MisfitScale::Log || logMisfit == NoValue)
        return {};
    // A non-finite logMisfit other than NoValue still gets the suffix, reading "*".
    return ", of log data " + MisfitNumber(logMisfit);
}

std::string MisfitInWords(double misfit, MisfitScale scale, double logMisfit)
{
    return MisfitInWords(misfit, scale) + LogMisfitBeside(logMisfit, scale);
}

} // namespace qelt
