#pragma once
// The misfit of an inversion in words, one wording for every place that shows it (status bar,
// stop reasons, the iteration viewer's titles). Both engines measure the fit as the weighted
// RMS of observed minus calculated data on their data scale: logarithms of amplitudes (natural,
// or lin-log where a LinLog constant is in use), phases apart; data that change sign (fixed-loop
// lines) on a signed logarithm, ln(1 + |v| / C) with the sign of v.
#include <string>

namespace qelt
{

// The data scale a misfit was measured on.
enum class MisfitScale { Log, SignedLog };

// Why a run whose misfit is not a number failed: it fitted nothing, whatever its iterations
// said, and ends neither as done nor with exit status 0.
inline constexpr const char *NoMisfitText =
    "the run fitted nothing: its misfit is not a number, and the section holds the model it started from";

// The misfit with three significant digits ("0.0691"); "*" (the missing-value mark) for an
// unknown one (NoValue or not finite).
std::string MisfitNumber(double misfit);
// "RMS misfit of log data", "RMS misfit of signed-log data".
std::string MisfitName(MisfitScale scale = MisfitScale::Log);
// "RMS misfit of log data 0.0691", "RMS misfit of signed-log data 0.0691".
std::string MisfitInWords(double misfit, MisfitScale scale = MisfitScale::Log);
// The same with the forward that computed it: "Born forward: RMS misfit of log data 0.0691".
std::string MisfitInWords(double misfit, const std::string &forward, MisfitScale scale = MisfitScale::Log);

} // namespace qelt
