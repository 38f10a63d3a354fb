/*
 * Works out which frequencies of a sounding's time-transform grid must be evaluated.
 * CarriedFrequencies builds a key from the share, the grid size and each receiver's gates, and
 * returns the cached keep list when the key matches the workspace's last one. Otherwise it runs
 * MarkCarriedFrequencies over every gate's weight set and, where needed, the floor weights.
 * FrequenciesAGateNeeds then checks what that keep list leaves out against each resolved gate's
 * value, and marks in add the largest left-out shares each failing gate needs.
 */
#include "numerics/EM1dFrequencyTrim.h"

#include "numerics/EM1dKernels.h"
#include "numerics/EM1dWavenumberWindow.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace em1d
{

void CarriedFrequencies(Engine &engine, const multireceiver &setup, double share, const arofdoubleM *channels,
                        const arofdoubleM *pulseTimes, std::vector<char> &keep)
{
    const std::size_t n = engine.TimeFrequencies.size();
    keep.assign(n, 0);
    if (n == 0)
        return;
    // What the answer depends on besides the engine's weight sets (which never change once made):
    // the share, and per receiver its gates' weight sets and times and whether it has the floor
    // weights. The soundings of a line share their gates: the last answer is kept with its key.
    KernelWorkspace &ws = Workspace(engine);
    // Key layout: share, n, then per receiver its gate count and floor flag, then a (weight set,
    // |time|) pair per gate; the second pass below walks it in this order.
    arofdoubleM &key = ws.CarriedFrequencyScratch;
    key.clear();
    key.push_back(share);
    key.push_back(static_cast<double>(n));
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        const std::size_t count =
            channels ? channels->size() : std::min(rx.Channels.size(), rx.GateWeightIndex.size());
        key.push_back(static_cast<double>(count));
        // Floor weights other than the engine's own make the key unequal to any (NaN).
        key.push_back(rx.FloorWeights[0].empty()               ? 0.0
                      : rx.FloorWeights == engine.FloorWeights ? 1.0
                                                               : std::numeric_limits<double>::quiet_NaN());
        // Pulse times are used only when they match the channels one for one; otherwise
        // ChannelWeightSet gets a null time.
        const bool keyed = channels && pulseTimes && pulseTimes->size() == channels->size();
        for (std::size_t x = 0; x < count; ++x) {
            const std::int32_t set =
                channels ? ChannelWeightSet(engine, rx, (*channels)[x], keyed ? &(*pulseTimes)[x] : nullptr)
                         : rx.GateWeightIndex[x];
            // Checked here because the second pass indexes TimePulseList with this value
            // unchecked.
            if (set < 0 || static_cast<std::size_t>(set) >= engine.TimePulseList.size())
                throw RangeError("forward: weight set index outside the list");
            key.push_back(static_cast<double>(set));
            key.push_back(std::fabs(channels ? (*channels)[x] : rx.Channels[x]));
        }
    }
    // A NaN floor flag never compares equal, so such a key is recomputed on every call.
    if (ws.CarriedFrequencyKeep.size() == n && key == ws.CarriedFrequencyKey) {
        keep = ws.CarriedFrequencyKeep;
        return;
    }
    // Frequency 0 is kept whatever its weights.
    keep[0] = 1;
    auto carry = [&](const arofdoubleM &w) {
        MarkCarriedFrequencies(w.data(), engine.TimeFrequencies.data(), std::min(n, w.size()), share,
                               keep.data());
    };
    // at starts past share and n; each receiver consumes its count and floor flag, then two
    // entries per gate.
    std::size_t at = 2;
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        const auto count = static_cast<std::size_t>(key[at]);
        at += 2;
        bool floor = false;
        for (std::size_t x = 0; x < count; ++x, at += 2) {
            const timepulserecord &record = engine.TimePulseList[static_cast<std::size_t>(key[at])];
            carry(record.Weights);
            floor = floor || record.FloorShare != 0.0;
        }
        // With every frequency kept, the remaining receivers cannot change the answer; the key and
        // full list are still cached.
        if (floor && rx.FloorWeights[0].empty()) {
            // Only gates that are not present need the floor piece: every frequency counts.
            keep.assign(n, 1);
            break;
        }
        if (floor || !rx.FloorWeights[0].empty())
            for (const arofdoubleM &w : rx.FloorWeights)
                carry(w);
    }
    // The swap leaves the old key in the scratch buffer, which the next call clears.
    ws.CarriedFrequencyKey.swap(key);
    ws.CarriedFrequencyKeep = keep;
}

void MarkCarriedFrequencies(const double *w, const double *omega, std::size_t n, double share, char *keep)
{
    // Example: with share 1e-15 and largest |w_i| omega_i = 2e3, every frequency whose term is at
    // least 2e-12 is marked.
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        largest = std::max(largest, std::fabs(w[i]) * omega[i]);
    // The negated test marks NaN terms too, since any comparison with NaN is false.
    for (std::size_t i = 0; i < n; ++i)
        if (!(std::fabs(w[i]) * omega[i] < share * largest))
            keep[i] = 1;
}

bool FrequenciesAGateNeeds(const Engine &engine, const multireceiver &setup, const std::vector<char> &keep,
                           KernelWorkspace &ws, std::vector<char> &add)
{
    const arofdoubleM &omega = engine.TimeFrequencies;
    const std::size_t n = std::min(omega.size(), keep.size());
    add.assign(n, 0);
    // The left-out frequencies, and per failing gate their shares and their order by share.
    std::vector<std::size_t> &out = ws.TrimLeftOut, &order = ws.TrimOrder;
    arofdoubleM &share = ws.TrimShares;
    out.clear();
    for (std::size_t i = 0; i < n; ++i)
        if (!keep[i])
            out.push_back(i);
    bool any = false;
    WeightSetTablesFor(engine, ws);
    if (ws.TrimWeightShares.size() < engine.TimePulseList.size())
        ws.TrimWeightShares.resize(engine.TimePulseList.size());
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        const double slope = rx.SpectrumSlope;
        // The floor piece is taken only where the receiver has floor weights and a finite static
        // field.
        const bool floor = !rx.FloorWeights[0].empty() && std::isfinite(rx.StaticField);
        FloorPiece piece{};
        if (floor)
            piece = FloorIntegral(rx.StaticField, rx.FloorSums[0], rx.FloorSums[1], !rx.TimeDerivative);
        for (std::size_t k = 0; k < rx.Response.size() && k < rx.GateWeightIndex.size(); ++k) {
            // Gates flagged unresolved are not checked.
            if (k < rx.GateResolved.size() && !rx.GateResolved[k])
                continue;
            const auto index = static_cast<std::size_t>(rx.GateWeightIndex[k]);
            const timepulserecord &set = engine.TimePulseList.at(index);
            const arofdoubleM &w = set.Weights;
            const bool floored = floor && set.FloorShare != 0.0;
            // Without a floor piece a frequency's share is the set's own, kept per set.
            arofdoubleM &setShares = ws.TrimWeightShares[index];
            // An unfloored set's shares depend only on the set and the grid, so they are filled
            // once per set index and reused across gates and calls.
            if (!floored && setShares.size() != omega.size()) {
                setShares.assign(omega.size(), 0.0);
                for (std::size_t i = 0; i < omega.size() && i < w.size(); ++i)
                    setShares[i] = std::fabs(w[i]) * omega[i];
            }
            const double value = rx.Response[k].re + (floored ? set.FloorShare * piece.Value : 0.0);
            const double byField = floored ? std::fabs(set.FloorShare * piece.ByFieldSum) : 0.0;
            const double byDecay = floored ? std::fabs(set.FloorShare * piece.ByDecaySum) : 0.0;
            // Frequency i's share of the gate's bound, over SpectrumSlope.
            auto shareOf = [&](std::size_t i) {
                auto at = [i](const arofdoubleM &v) { return i < v.size() ? std::fabs(v[i]) : 0.0; };
                double s = at(w);
                if (floored)
                    s += byField * at(rx.FloorWeights[0]) + byDecay * at(rx.FloorWeights[1]);
                return s * omega[i];
            };
            double left = 0.0;
            if (floored)
                for (std::size_t i : out)
                    left += shareOf(i);
            else
                for (std::size_t i : out)
                    left += setShares[i];
            // Example: a gate value of 1e-9 allows 1e-16; with slope 2 and left 4e-17 the product
            // 8e-17 passes and nothing is added.
            const double allowed = TrimTolerance * std::fabs(value);
            if (slope * left <= allowed)
                continue;
            // The largest shares first (NaN ones before all), until the rest is within the tolerance.
            share.resize(out.size());
            order.resize(out.size());
            for (std::size_t j = 0; j < out.size(); ++j) {
                share[j] = floored ? shareOf(out[j]) : setShares[out[j]];
                order[j] = j;
            }
            // Descending share with NaN first and ties by position, so the order is deterministic.
            std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
                const double a = share[x], b = share[y];
                return std::isnan(a) ? !std::isnan(b) || x < y
                                     : !std::isnan(b) && (a > b || (a == b && x < y));
            });
            for (std::size_t j : order) {
                if (slope * left <= allowed)
                    break;
                if (!add[out[j]]) {
                    add[out[j]] = 1;
                    any = true;
                }
                // A NaN share keeps left NaN, so the test above never passes and every left-out
                // frequency of that gate is added.
                left -= std::isnan(share[j]) ? 0.0 : share[j];
            }
        }
    }
    // add may also hold frequencies marked by earlier receivers' gates; any is set only on a first
    // marking.
    return any;
}

} // namespace em1d
