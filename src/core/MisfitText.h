#pragma once
// The misfit of an inversion in words, one wording for every place that shows it (status bar,
// stop reasons, the iteration viewer's titles, qelt-invert's lines). Both engines measure the fit
// as the weighted RMS of observed minus calculated data on their data scale: natural logarithms of
// amplitudes, phases apart; time-domain data under a LinLog barrier C on log10(1 + |v| / C) with
// the sign of v (linear well below C: a run judged there is not judged on the logarithm, and its
// misfit of log data is given beside it); data that change sign (fixed-loop lines) on a signed
// logarithm, ln(1 + |v| / C) with the sign of v.
#include <string>

namespace qelt
{

// The data scale a misfit was measured on; for LinLog with its barrier in the data file's units.
struct MisfitScale {
    enum Kind { Log, SignedLog, LinLog };
    Kind Type = Log;
    double Barrier = 0.0;

    MisfitScale(Kind type = Log, double barrier = 0.0) : Type(type), Barrier(barrier) {}
    bool operator==(const MisfitScale &) const = default;
};

// Why a run whose misfit is not a number failed: it fitted nothing, whatever its iterations
// said, and ends neither as done nor with exit status 0.
inline constexpr const char *NoMisfitText =
    "the run fitted nothing: its misfit is not a number, and the section holds the model it started from";

// The misfit with three significant digits ("0.0691"); "*" (the missing-value mark) for an
// unknown one (NoValue or not finite).
std::string MisfitNumber(double misfit);
// The misfit as it reads beside another one: three significant digits, or as many more as it takes
// for two different misfits to read differently ("0.1623" beside "0.1617"); the two calls
// MisfitNumber(a, b) and MisfitNumber(b, a) give the same number of digits.
std::string MisfitNumber(double misfit, double other);
// "log data", "signed-log data", "lin-log data (barrier 20)".
std::string MisfitScaleName(MisfitScale scale);
// "RMS misfit of log data", "RMS misfit of signed-log data", "RMS misfit of lin-log data
// (barrier 20)".
std::string MisfitName(MisfitScale scale = MisfitScale::Log);
// "RMS misfit of log data 0.0691", "RMS misfit of signed-log data 0.0691".
std::string MisfitInWords(double misfit, MisfitScale scale = MisfitScale::Log);
// The same with the forward that computed it: "Born forward: RMS misfit of log data 0.0691".
std::string MisfitInWords(double misfit, const std::string &forward, MisfitScale scale = MisfitScale::Log);
// The misfit of log data beside one measured on another scale: ", of log data 0.671"; empty on
// the log scale itself or when logMisfit is NoValue.
std::string LogMisfitBeside(double logMisfit, MisfitScale scale);
// The same misfit with it: "RMS misfit of lin-log data (barrier 20) 0.0121, of log data 0.671".
std::string MisfitInWords(double misfit, MisfitScale scale, double logMisfit);

} // namespace qelt
