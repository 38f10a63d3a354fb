#pragma once
// The checks that keep values which are not numbers, and lines without a value to fit, out of an
// inversion, and the rule by which both engines leave out a value they cannot fit.
#include "core/LineData.h"
#include "numerics/EM1d.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace qelt
{

// Why a sounding's data cannot be inverted: the first observed value or weight that is not a
// finite number (NoValue marks a missing value and passes), named by the sounding's number
// (from 1) and the channel's (from 1); empty when there is none. Such a value runs through
// every sum of either engine and leaves NaN or infinity in the fit.
std::string NonFiniteDataReason(std::size_t sounding, const std::array<arofdoubleM, 2> &observed,
                                const std::array<arofdoubleM, 2> &weights);
// The same over every sounding of a line.
std::string NonFiniteDataReason(const std::vector<rxtx> &soundings);

// The scale a run fits the values of a component on. Amplitudes go in by their logarithm, which
// a value not above 0 has none of (a negative amplitude is no measurement, whatever its size);
// time-domain values on the plain logarithm (no LinLog constant) keep their sign apart, and 0
// has none. Phases, and values on a LinLog or signed-log scale, take every number.
enum class FittedScale { AnyNumber, Logarithm, Amplitude };

// Whether a run can fit the value v on that scale. One it cannot is left out, as a missing one,
// by both engines, and counted (LeftOutText).
inline bool FittableValue(double v, FittedScale scale)
{
    switch (scale) {
    case FittedScale::Logarithm:
        return v != 0.0;
    case FittedScale::Amplitude:
        return v > 0.0;
    case FittedScale::AnyNumber:
        break;
    }
    return true;
}

// What a run's outcome says of the observed values it left out, "" for none: "2 observed values
// left out: ...".
std::string LeftOutText(int count);

// Whether a sounding's value of a component takes part in a run: present, switched on (the
// channel's first-component switch, as both engines read it) and of a weight above 0. Sounding:
// anything with Observed, Weights and Enabled as rxtx has them.
template <class Sounding> bool TakesPart(const Sounding &s, int component, std::size_t channel)
{
    const auto &values = s.Observed[std::size_t(component)];
    const auto &weights = s.Weights[std::size_t(component)];
    const auto &enabled = s.Enabled[0];
    return channel < values.size() && values[channel] != NoValue &&
           (channel >= weights.size() || weights[channel] > 0.0) &&
           (channel >= enabled.size() || enabled[channel]);
}

// Whether the engines compute a time-domain line's gate (em1d::TimeGateResolvable: not inside a
// coincident loop's turn-off ramp, nor within ShortestTransformTime of a turn-off). Line: anything
// with TimeDomain, TimeGates, PulseTime, RampTime, BFieldData and Soundings as LineState has them.
template <class Line> bool GateTimeComputed(const Line &line, double time)
{
    if (!line.TimeDomain)
        return true;
    const bool coincident =
        !line.Soundings.empty() && line.Soundings[0].SurveyType == SurveyType::CoincidentLoops;
    return em1d::TimeGateResolvable(time, line.PulseTime, line.RampTime, line.BFieldData, !coincident);
}
template <class Line> bool GateComputed(const Line &line, std::size_t gate)
{
    return gate >= line.TimeGates.size() || GateTimeComputed(line, line.TimeGates[gate]);
}
// Why the engines cannot compute a gate: "inside a coincident loop's turn-off ramp (...), or ...".
std::string UncomputedGateReason();

// The observed values taking part at gates the engines cannot compute, which both leave out.
template <class Line> int UncomputedGateValues(const Line &line)
{
    int count = 0;
    for (std::size_t g = 0; g < line.TimeGates.size(); ++g)
        if (!GateComputed(line, g))
            for (const auto &s : line.Soundings)
                count += TakesPart(s, 0, g) ? 1 : 0;
    return count;
}

// What a run's outcome says of them; "" for none.
std::string UncomputedGateText(int count);

// The factor a datum's weight takes for the engine's error bound on its value. boundShare is
// that bound's share of the datum (ObservedBoundShare, on the ground the file's values give:
// WeighValuesByTheirFile). Within em1d::TimeGateTolerance (1 %) the engines stand behind the value
// and the weight stays as it is. Beyond it the datum, whose weight w says it is good to
// e = 1 % / w of its value, takes the bound's excess over the tolerance into its error, as
// variances add:
//   sigma^2 = boundShare^2 + max(e, 1 %)^2 - (1 %)^2,  factor = e / sigma,
// never below the file's error e nor the bound (a datum the file holds tighter than 1 % takes the
// bound itself), and continuous at the tolerance where e >= 1 %. 0 for a bound that is not
// finite: the datum counts for nothing, and the run says it left it out (EngineLeftOutText).
double EngineErrorWeightFactor(double weight, double boundShare);
// The bound's share of the datum from its share of a ground's value (modelShare, modelValue): the
// bound over the larger of that value's and the observed value's magnitudes. Against the observed
// value where the ground's own value cancels, so that no ground can make a datum weightless; and
// never more than the bound's share of the ground's value, which an engine's error follows where a
// ground lies far above the data. NaN for a NaN input; inf for an infinite share, or where both
// values are 0.
double ObservedBoundShare(double modelShare, double modelValue, double observed);

// Values a run fitted with an error widened by the engine's bound, or that the engine cannot give
// to 1 % on the section a run found: by gate time (s), with the number of soundings and the largest
// part of the bound (each gate once per cause).
struct WidenedGate {
    double Time = 0.0;
    int Soundings = 0;
    em1d::GateBoundCause Cause = em1d::GateBoundCause::Cancelling;
};
using WidenedGateList = std::vector<WidenedGate>;
// Adds one value at gate time t for that cause (in order of time, then cause).
void AddWidenedGate(WidenedGateList &gates, double t, em1d::GateBoundCause cause);
int WidenedValueCount(const WidenedGateList &gates);
// Why the engine cannot give a value to 1 %, by the largest part of its bound: "the gate's
// switch-off and switch-on cancel", ...
std::string GateBoundCauseText(em1d::GateBoundCause cause);
// What a run's outcome says of the values it fitted with such a widened error, gate by gate with
// the soundings at each, grouped by the reason, each gate named as the data chart's legend names
// it (GateTimeText: "18 observed values fitted with a widened error, as ...: at 0.1 µs (15
// soundings): an early gate needs frequencies beyond the transform's top; at 2 s (3 soundings):
// the gate's switch-off and switch-on cancel"); "" for none.
std::string WidenedErrorText(const WidenedGateList &gates);
// What it says of the fitted values the engine cannot give to 1 % on the section found (the
// layered columns under the soundings, ValuesBeyondTheEngine), gate by gate with each one's
// reason; "" for none.
std::string BeyondTheSectionText(const WidenedGateList &gates);
// What it says of the values the engine's bound left out (factor 0); "" for none.
std::string EngineLeftOutText(int count);

// Why a line holds nothing to invert: none of its observed values (amplitudes, or time-domain
// values) that take part is other than zero and fittable (amplitudes above 0); empty when one
// is. Zeros give a run nothing to fit: pseudo-2D took its start model for a perfect fit, Born
// drove the cells to the resistivity limits. Line: anything with Soundings and TimeDomain as
// LineState has them.
template <class Line> std::string NothingToInvertReason(const Line &line)
{
    const FittedScale scale = line.TimeDomain ? FittedScale::Logarithm : FittedScale::Amplitude;
    for (const auto &s : line.Soundings)
        for (std::size_t c = 0; c < s.Observed[0].size(); ++c)
            if (TakesPart(s, 0, c) && FittableValue(s.Observed[0][c], scale))
                return {};
    return "The line holds no observed value other than zero that takes part (switched on, of a weight "
           "above 0, an amplitude above 0): there is nothing to invert";
}

} // namespace qelt
