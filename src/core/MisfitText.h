#pragma once
// The misfit of an inversion in words, one wording for every place that shows it (status bar,
// stop reasons, the iteration viewer's titles). Both engines measure the fit as the weighted
// RMS of observed minus calculated data on their data scale: logarithms of amplitudes (natural,
// or lin-log where a LinLog constant is in use), phases apart.
#include <string>

namespace qelt
{

// The misfit with three significant digits ("0.0691"); "*" (the missing-value mark) for an
// unknown one (NoValue or not finite).
std::string MisfitNumber(double misfit);
// "RMS misfit of log data 0.0691".
std::string MisfitInWords(double misfit);
// The same with the forward that computed it: "Born forward: RMS misfit of log data 0.0691".
std::string MisfitInWords(double misfit, const std::string &forward);

} // namespace qelt
