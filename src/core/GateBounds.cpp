/*
 * Works out how far a time-domain forward engine's own error bound lets each observed value be
 * trusted. GateGroundResistivities turns each gate's value into an apparent resistivity.
 * WeighValuesByTheirFile forwards a ladder of half-spaces that covers those resistivities and
 * interpolates each gate's value and bound between the two rungs around it. It then passes the
 * result through ObservedBoundShare and EngineErrorWeightFactor to get a weight factor and a
 * cause. ValuesBeyondTheEngine instead uses each sounding's found layered ground and lists the
 * gates whose bound share exceeds the tolerance. Both functions set up the engine through
 * prepareEngine before any forward call.
 */
#include "core/GateBounds.h"

#include "core/LineData.h"
#include "numerics/EM1d.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/PortableMath.h"
#include "numerics/SurveyGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace qelt
{

namespace
{

// A layered-earth engine that computes as qelt-synth does, with each gate's error bound, and a
// value even where that bound exceeds 1 % of it.
void prepareEngine(em1d::Engine &engine, const BoundLine &line)
{
    engine.Settings.DomainIsTime = true;
    engine.Settings.GateBoundShares = true;
    em1d::ComputeValuesAsQeltSynth(em1d::Workspace(engine));
    engine.ActiveProfile.Channels = line.Gates;
    // Every gate gets the line's single pulse time.
    engine.ActiveProfile.PulseTimes.assign(line.Gates.size(), line.PulseTime);
}

em1d::StationData stationOf(const BoundLine &line, std::size_t sounding, const arofdoubleM &resistivities,
                            const arofdoubleM &thicknesses)
{
    const double x = line.Soundings[sounding].Position;
    const em1d::StationGeometry g = em1d::SurveyStationGeometry(
        line.Type, line.ArraySize, line.FixedLoopSideY, line.FixedLoopOffset, x, line.SensorHeight);
    em1d::SurveyWaveform wave;
    wave.PulseTime = line.PulseTime;
    wave.RampTime = line.RampTime;
    wave.BField = line.BFieldData;
    // WeighValuesByTheirFile builds this station on a one-layer ground and then swaps that layer's
    // resistivity for each rung.
    return em1d::MakeSurveyStation(g, true, line.Gates.size(), resistivities, thicknesses, wave, x);
}

bool hasValue(const BoundLine::Sounding &s, std::size_t g)
{
    return g < s.Values.size() && s.Values[g] != NoValue;
}

// One half-space of the ladder under a group of soundings: per gate its value (in the engine's
// units, as Computed holds them), its bound (absolute) and the bound's largest part.
struct Rung {
    arofdoubleM Value, Bound;
    std::vector<em1d::GateBoundCause> Cause;
};

} // namespace

arofdoubleM GateGroundResistivities(const BoundLine &line, std::size_t sounding)
{
    const std::size_t n = line.Gates.size();
    // Gates without a value stay NoValue, and so does every gate when the sounding index lies
    // beyond the line.
    arofdoubleM rho(n, NoValue);
    if (sounding >= line.Soundings.size())
        return rho;
    const BoundLine::Sounding &s = line.Soundings[sounding];
    const double moment = LoopMomentTerm(line.Type, line.ArraySize, line.FixedLoopSideY);
    // magnitudes: a sounding none of whose values is above 0 reads their magnitudes.
    auto own = [&](bool magnitudes) {
        arofdoubleM r(n, NoValue);
        for (std::size_t g = 0; g < n; ++g) {
            // The first pass takes only values above 0. The second pass runs only when the first
            // gives nothing and takes magnitudes, so a sounding of all-negative values still gets
            // resistivities.
            if (!hasValue(s, g) || (!magnitudes && !(s.Values[g] > 0.0)))
                continue;
            const double v = WaveformApparentResistivity(!line.BFieldData, s.Values[g], line.Gates[g],
                                                         line.PulseTime, line.RampTime, moment);
            // Results that are NoValue, not finite or not above 0 are dropped. The rest are
            // clamped to the ground resistivity range.
            if (v != NoValue && std::isfinite(v) && v > 0.0)
                r[g] = std::clamp(v, GroundResistivityMin, GroundResistivityMax);
        }
        return r;
    };
    arofdoubleM r = own(false);
    if (std::all_of(r.begin(), r.end(), [](double v) { return v == NoValue; }))
        r = own(true);
    for (std::size_t g = 0; g < n; ++g) {
        if (!hasValue(s, g))
            continue;
        if (r[g] != NoValue) {
            rho[g] = r[g];
            continue;
        }
        // The nearest gate in time that gives one, the later of two as near.
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t k = 0; k < n; ++k) {
            if (r[k] == NoValue)
                continue;
            // The distance is the magnitude of the log of the ratio of gate times. For a gate as
            // far in log time from an earlier gate as from a later one, the later gate's
            // resistivity is taken.
            const double d = std::fabs(PortableLog(line.Gates[k] / line.Gates[g]));
            if (d < best || (d == best && line.Gates[k] > line.Gates[g])) {
                best = d;
                rho[g] = r[k];
            }
        }
    }
    // A gate with a value stays NoValue only when no gate of the sounding gives a resistivity in
    // either pass.
    return rho;
}

BoundWeights WeighValuesByTheirFile(const BoundLine &line)
{
    const std::size_t n = line.Gates.size(), count = line.Soundings.size();
    BoundWeights w;
    // Defaults: factor 1 and cause Cancelling for every gate. A gate without a value or without a
    // ground keeps these.
    w.Factors.assign(count, arofdoubleM(n, 1.0));
    w.Causes.assign(count, std::vector<em1d::GateBoundCause>(n, em1d::GateBoundCause::Cancelling));
    if (n == 0 || count == 0)
        return w;
    std::vector<arofdoubleM> grounds(count);
    for (std::size_t i = 0; i < count; ++i)
        grounds[i] = GateGroundResistivities(line, i);
    em1d::Engine engine;
    prepareEngine(engine, line);
    // A moving loop's half-space response is the same at every position: one ladder for the line.
    // A fixed loop's receiver moves: one ladder per sounding.
    const bool oneGroup = !IsFixedLoop(line.Type);
    // first jumps to end: past the whole line for a moving loop, one sounding at a time for a
    // fixed loop.
    for (std::size_t first = 0; first < count;) {
        const std::size_t end = oneGroup ? count : first + 1;
        // The ladder is rebuilt for each group and holds only the rungs its soundings need.
        std::map<int, Rung> ladder;
        for (std::size_t i = first; i < end; ++i)
            for (double rho : grounds[i])
                if (rho != NoValue) {
                    // Adding both k and k + 1 puts every resistivity between two rungs. The lookup
                    // below uses the same grounds and the same formula, so ladder.at cannot miss
                    // there.
                    const int k = static_cast<int>(std::floor(GroundLadderPerDecade * PortableLog10(rho)));
                    ladder.try_emplace(k);
                    ladder.try_emplace(k + 1);
                }
        if (!ladder.empty()) {
            // One station serves the whole group, placed at its first sounding.
            em1d::StationData st = stationOf(line, first, {1.0}, {});
            for (auto &[k, rung] : ladder) {
                // Rung k is the half-space of resistivity 10^(k / GroundLadderPerDecade).
                st.LayerValues[0] = {PortablePow(10.0, static_cast<double>(k) / GroundLadderPerDecade)};
                em1d::ForwardStation(engine, st);
                const arofdoubleM &values = st.Computed[1][0];
                const arofdoubleM &shares = st.BoundShares.at(0);
                const auto &causes = st.Setup.Receivers.at(0).BoundCause;
                rung.Value = values;
                // The bound stays NaN where the engine gives no share. Through the NaN share
                // computed below, such a bound ends in factor 0.
                rung.Bound.assign(n, std::numeric_limits<double>::quiet_NaN());
                rung.Cause.assign(n, em1d::GateBoundCause::Cancelling);
                for (std::size_t g = 0; g < n && g < values.size() && g < shares.size(); ++g) {
                    if (values[g] == NoValue || shares[g] == NoValue)
                        continue;
                    // Shares are relative to the value, so the absolute bound is the share times
                    // the value's magnitude.
                    rung.Bound[g] = shares[g] * std::fabs(values[g]);
                    if (g < causes.size())
                        rung.Cause[g] = causes[g];
                }
            }
        }
        for (std::size_t i = first; i < end; ++i) {
            const BoundLine::Sounding &s = line.Soundings[i];
            for (std::size_t g = 0; g < n; ++g) {
                const double rho = grounds[i][g];
                if (!hasValue(s, g) || rho == NoValue)
                    continue;
                const double x = GroundLadderPerDecade * PortableLog10(rho);
                const int k = static_cast<int>(std::floor(x));
                // f is the fraction of the way from rung k to rung k + 1, measured in log
                // resistivity.
                const double f = x - k;
                const Rung &lo = ladder.at(k), &hi = ladder.at(k + 1);
                // A gate no ground gives (em1d::TimeGateResolvable) is fitted by neither engine.
                if (lo.Value[g] == NoValue || hi.Value[g] == NoValue)
                    continue;
                // The logarithms of the bound and of the value, linear in log resistivity.
                auto between = [f](double a, double b) {
                    if (!(a > 0.0) || !(b > 0.0) || !std::isfinite(a) || !std::isfinite(b))
                        return f < 0.5 ? a : b;
                    // For example, f = 0.25 gives lo^0.75 * hi^0.25. When either rung's number is
                    // not positive and finite (a NaN bound, a zero value), it takes the nearer
                    // rung's number instead.
                    return PortableExp((1.0 - f) * PortableLog(a) + f * PortableLog(b));
                };
                const double bound = between(lo.Bound[g], hi.Bound[g]);
                const double value = between(std::fabs(lo.Value[g]), std::fabs(hi.Value[g]));
                const double weight = g < s.Weights.size() ? s.Weights[g] : 1.0;
                // The observed value in the engine's units (Computed: 1e6 times the file's).
                const double share =
                    std::isnan(bound)
                        ? std::numeric_limits<double>::quiet_NaN()
                        : ObservedBoundShare(value > 0.0 ? bound / value
                                                         : std::numeric_limits<double>::infinity(),
                                             value, s.Values[g] * 1e6);
                w.Factors[i][g] = EngineErrorWeightFactor(weight, share);
                // The cause is the nearer rung's, just as between picks that rung when it cannot
                // interpolate.
                w.Causes[i][g] = (f < 0.5 ? lo : hi).Cause[g];
            }
        }
        first = end;
    }
    return w;
}

WidenedGateList ValuesBeyondTheEngine(const BoundLine &line, const std::vector<LayeredGround> &grounds)
{
    WidenedGateList beyond;
    const std::size_t n = line.Gates.size();
    if (n == 0)
        return beyond;
    em1d::Engine engine;
    prepareEngine(engine, line);
    for (std::size_t i = 0; i < line.Soundings.size() && i < grounds.size(); ++i) {
        const BoundLine::Sounding &s = line.Soundings[i];
        const LayeredGround &ground = grounds[i];
        bool fitted = false;
        for (std::size_t g = 0; g < n; ++g)
            fitted = fitted || hasValue(s, g);
        // Skipped: a sounding with no value, and a ground that is empty or whose thickness count
        // is not one less than its resistivity count.
        if (!fitted || ground.Resistivities.empty() ||
            ground.Thicknesses.size() + 1 != ground.Resistivities.size())
            continue;
        em1d::StationData own;
        // A ground that carries its own computed station is read as it is. Otherwise the sounding
        // is forwarded here into own, which lives to the end of the iteration, so st stays valid.
        if (!ground.Computed) {
            own = stationOf(line, i, ground.Resistivities, ground.Thicknesses);
            em1d::ForwardStation(engine, own);
        }
        const em1d::StationData &st = ground.Computed ? *ground.Computed : own;
        if (st.BoundShares.empty() || st.BoundCauses.empty())
            continue;
        const arofdoubleM &shares = st.BoundShares[0];
        const std::vector<em1d::GateBoundCause> &causes = st.BoundCauses[0];
        for (std::size_t g = 0; g < n && g < shares.size() && g < causes.size(); ++g)
            // TimeGateHasValue's rule: the bound within the tolerance of the value (no NaN).
            if (hasValue(s, g) && shares[g] != NoValue && !(shares[g] <= em1d::TimeGateTolerance))
                AddWidenedGate(beyond, line.Gates[g], causes[g]);
    }
    return beyond;
}

} // namespace qelt
