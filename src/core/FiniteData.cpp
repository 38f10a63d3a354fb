/*
 * Checks a line's numbers before a run, turns an engine's error bound on a value into a factor for
 * its weight, and words what a run fitted with a widened error or left out. NonFiniteDataReason
 * scans every sounding's values and weights. ObservedBoundShare and then EngineErrorWeightFactor
 * are applied to each datum's bound. AddWidenedGate keeps a tally sorted by time and cause, which
 * WidenedErrorText and BeyondTheSectionText word through gatesWithCauses.
 */
#include "core/FiniteData.h"
#include "core/ChannelText.h"

#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qelt
{

std::string NonFiniteDataReason(std::size_t sounding, const std::array<arofdoubleM, 2> &observed,
                                const std::array<arofdoubleM, 2> &weights)
{
    // Indexed [kind][component]: kind 0 is the observed values and kind 1 the weights. The loops
    // check both components of the observed values, channel by channel, before any weight, so a
    // bad observed value is named ahead of a bad weight.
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
    // Stops at the first sounding that has a reason. The index passed in counts from 0, and the
    // message adds 1.
    for (std::size_t k = 0; k < soundings.size(); ++k)
        if (std::string why = NonFiniteDataReason(k, soundings[k].Observed, soundings[k].Weights);
            !why.empty())
            return why;
    return {};
}

std::string UncomputedGateReason()
{
    return "inside a coincident loop's turn-off ramp (its own field there has no finite value), or less "
           "than 1e-8 s after a turn-off";
}

double EngineErrorWeightFactor(double weight, double boundShare)
{
    const double tolerance = em1d::TimeGateTolerance;
    // A NaN share fails this test and falls through to the next one, which gives it 0.
    if (boundShare <= tolerance)
        return 1.0;
    // A weight of 0 or NaN gives no error e to widen, so such a datum also counts for nothing.
    if (!std::isfinite(boundShare) || !(weight != 0.0) || !std::isfinite(weight))
        return 0.0;
    const double e = tolerance / std::fabs(weight);
    // held is never below the tolerance, so the term added to boundShare squared is never
    // negative. sigma is therefore at least boundShare, which here exceeds the tolerance, so the
    // division cannot be by zero.
    const double held = std::max(e, tolerance);
    // sigma^2 = b^2 + held^2 - tol^2, with the difference formed without cancelling.
    const double sigma = std::sqrt(boundShare * boundShare + (held - tolerance) * (held + tolerance));
    // Example with tolerance 0.01 and bound share 0.02: weight 1 gives e = 0.01, sigma = 0.02 and
    // a factor of 0.5. Weight 2 gives e = 0.005, held = 0.01, sigma = 0.02 and a factor of 0.25.
    // Weight 0.5 gives e = 0.02, sigma = sqrt(0.0007) ≈ 0.0265 and a factor of ≈ 0.76.
    return std::min(1.0, e / sigma);
}

double ObservedBoundShare(double modelShare, double modelValue, double observed)
{
    if (std::isnan(modelShare) || std::isnan(modelValue) || std::isnan(observed))
        return std::numeric_limits<double>::quiet_NaN();
    const double against = std::max(std::fabs(modelValue), std::fabs(observed));
    if (against == 0.0 || std::isinf(modelShare))
        return std::numeric_limits<double>::infinity();
    // Example: a model share of 0.05 on a ground value of 2, against an observed 4, gives 0.05 * 2
    // / 4 = 0.025. Against an observed 1 the ground's value is the larger, and the share stays
    // 0.05. A ground value of 0 beside a non-zero observation gives 0.
    return modelShare * (std::fabs(modelValue) / against);
}

void AddWidenedGate(WidenedGateList &gates, double t, em1d::GateBoundCause cause)
{
    // A binary search on (Time, Cause), so the list must already be in that order. Building it
    // only through this function keeps it sorted, with one entry per pair.
    auto at = std::lower_bound(gates.begin(), gates.end(), std::pair{t, cause},
                               [](const WidenedGate &g, std::pair<double, em1d::GateBoundCause> key) {
                                   return g.Time < key.first || (g.Time == key.first && g.Cause < key.second);
                               });
    // A new pair enters at its sorted place with 0 soundings and is then counted by the increment
    // below, just like an existing one.
    if (at == gates.end() || at->Time != t || at->Cause != cause)
        at = gates.insert(at, {t, 0, cause});
    ++at->Soundings;
}

int WidenedValueCount(const WidenedGateList &gates)
{
    int count = 0;
    for (const WidenedGate &g : gates)
        count += g.Soundings;
    return count;
}

std::string GateBoundCauseText(em1d::GateBoundCause cause)
{
    switch (cause) {
    case em1d::GateBoundCause::Cancelling:
        return "the gate's switch-off and switch-on cancel";
    case em1d::GateBoundCause::EarlyField:
        return "a value inside the ramp depends on the field before 1e-8 s";
    case em1d::GateBoundCause::SlowRelaxation:
        return "a receiver outside the loop relaxes too slowly for the transform";
    case em1d::GateBoundCause::TransformTop:
        return "an early gate needs frequencies beyond the transform's top";
    case em1d::GateBoundCause::TransformFloor:
        return "a coincident loop's value lies in its transform's floor";
    case em1d::GateBoundCause::TransformRounding:
        return "a late value lies far below its transform's terms";
    }
    // Reached only for a value the switch does not name, and gives empty text.
    return {};
}

namespace
{

// "at 0.1 \u00b5s (15 soundings), 0.158 \u00b5s (15 soundings): why; at 2 s (3 soundings): why": the
// gates of each cause in order of time, the causes in order of their first gate, each gate named
// as the data chart's legend names it.
std::string gatesWithCauses(const WidenedGateList &gates)
{
    // Causes are taken in order of first appearance. Since the list is sorted by time, this is the
    // order of each cause's earliest gate.
    std::vector<em1d::GateBoundCause> causes;
    for (const WidenedGate &g : gates)
        if (std::find(causes.begin(), causes.end(), g.Cause) == causes.end())
            causes.push_back(g.Cause);
    std::string text;
    for (em1d::GateBoundCause cause : causes) {
        std::string at;
        for (const WidenedGate &g : gates) {
            if (g.Cause != cause)
                continue;
            at += (at.empty() ? "" : ", ") + GateTimeText(g.Time) + " (" + std::to_string(g.Soundings) +
                  (g.Soundings == 1 ? " sounding)" : " soundings)");
        }
        // Groups of different causes are joined by "; at ", and the gates within one cause by
        // commas.
        text += (text.empty() ? "at " : "; at ") + at + ": " + GateBoundCauseText(cause);
    }
    return text;
}

std::string valuesText(int count, const char *what)
{
    return std::to_string(count) + " " + what + (count == 1 ? " value" : " values");
}

} // namespace

std::string WidenedErrorText(const WidenedGateList &gates)
{
    const int count = WidenedValueCount(gates);
    if (count <= 0)
        return {};
    return valuesText(count, "observed") +
           " fitted with a widened error, as on the half-space of each one's late-time apparent "
           "resistivity the engines cannot give it to 1 % and its error takes their error bound there: " +
           gatesWithCauses(gates);
}

std::string BeyondTheSectionText(const WidenedGateList &gates)
{
    const int count = WidenedValueCount(gates);
    if (count <= 0)
        return {};
    return valuesText(count, "fitted") +
           " the engines cannot give to 1 % on the section found (its layered columns under the "
           "soundings): " +
           gatesWithCauses(gates);
}

std::string EngineLeftOutText(int count)
{
    if (count <= 0)
        return {};
    return std::to_string(count) + (count == 1 ? " observed value" : " observed values") +
           " left out: the half-space of the value's late-time apparent resistivity, on which the run "
           "weighs it, gives no finite error bound there";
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
