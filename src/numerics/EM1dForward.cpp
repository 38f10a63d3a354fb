/*
 * Computes a station's forward data from its layers. ComputeResponse packs the present channels
 * into the receivers, runs the sounding and the gate value rule, then unpacks each receiver's
 * complex response back to full-length rows. ForwardStation builds the presence mask from the
 * observed data and, for frequency-domain mode 7, first ensures the free-space primary field. It
 * then turns the responses into time-domain values through the data mode, or into frequency-domain
 * amplitude and phase. EnsurePrimaryField caches that primary field in the engine, keyed by
 * channels, geometry and thicknesses stored in the kernel workspace.
 */
#include "numerics/EM1dForward.h"

#include "numerics/ComplexMath.h"
#include "numerics/EM1dKernels.h"
#include "numerics/PortableMath.h"

#include <cmath>
#include <string>
#include <vector>

namespace em1d
{

namespace
{

// Turns periods into angular frequencies, so a period of 0.5 gives about 12.57.
constexpr double TwoPi = 2.0 * Pi;
// Resistivity given to every layer when the free-space primary field is computed.
constexpr double FreeSpaceResistivity = 1e12;

} // namespace

void EnsurePrimaryField(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                        const arofdoubleM &channels, const arofdoubleM &pulseTimes, std::size_t layerCount,
                        const arofdoubleM &thicknesses)
{
    KernelWorkspace &ws = Workspace(engine);
    if (setup.Receivers.empty())
        throw RangeError("forward: a station without receivers");
    if (mask.empty())
        throw RangeError("forward: the presence mask has no rows");
    const ABCDMNOPrecords &rx0 = setup.Receivers[0];
    // A cache hit needs every key to match exactly, heights and thicknesses included by exact
    // double equality, so any change recomputes.
    if (ws.PrimaryValid && engine.PrimaryField.size() == channels.size() && ws.PrimaryChannels == channels &&
        ws.PrimarySourceType == setup.SourceType && (ws.PrimarySourceVertices == setup.SourceVertices) &&
        (ws.PrimaryReceiverVertices == rx0.Vertices) && ws.PrimarySourceHeight == setup.SourceHeight &&
        ws.PrimaryReceiverHeight == setup.ReceiverHeight && ws.PrimaryThicknesses == thicknesses)
        return;

    // Every channel of row 0 present; every layer the free-space resistivity.
    ararofdoubleM fullMask = mask;
    // Row 0 is forced fully present so that PrimaryField has a real entry at each index j that
    // ForwardStation divides by; other rows keep the station's mask.
    fullMask[0].assign(channels.size(), 1.0);
    const arofdoubleM air(layerCount, FreeSpaceResistivity);
    ararofcomplexM responses;
    // This call also overwrites engine.PresentChannelIndex, FrequencyList and the receivers'
    // packed Response, so the station's own ComputeResponse has to run after it, as ForwardStation
    // does.
    ComputeResponse(engine, setup, fullMask, channels, pulseTimes, air, thicknesses, responses);
    engine.PrimaryField = responses[0];
    // PrimaryField2 is reset to one zero per channel.
    engine.PrimaryField2.assign(channels.size(), complex{});
    // The keys are written only after ComputeResponse returns, so a throw leaves the earlier cache
    // entry and its keys paired.
    ws.PrimaryValid = true;
    ws.PrimaryChannels = channels;
    ws.PrimarySourceType = setup.SourceType;
    ws.PrimarySourceVertices = setup.SourceVertices;
    ws.PrimaryReceiverVertices = rx0.Vertices;
    ws.PrimarySourceHeight = setup.SourceHeight;
    ws.PrimaryReceiverHeight = setup.ReceiverHeight;
    ws.PrimaryThicknesses = thicknesses;
}

namespace
{

// NoValue marks a missing entry and is tested by exact comparison.
bool present(double v)
{
    return v != NoValue;
}

// Time-domain data modes: V[r][k] real responses, written into Computed[1].
void applyTimeMode(StationData &station, const ararofdoubleM &v)
{
    multireceiver &setup = station.Setup;
    ararofdoubleM &out = station.Computed[1];
    const ararofdoubleM &obs = station.Observed[1];
    // at() throws if a data mode reads a receiver the setup does not have.
    auto normaliser = [&](std::size_t r) { return setup.Receivers.at(r).Normaliser; };
    auto row = [&](std::size_t r) -> const arofdoubleM & { return v.at(r); };
    switch (setup.DataMode) {
    case 0:
        out = v;
        break;
    // Root of the sum of squares over receivers per channel: 3 and 4 give 5. Any missing receiver
    // makes the channel NoValue, and DataModeFactor is the same norm taken over the normalisers.
    case 1: {
        double nsum = 0.0;
        for (std::size_t r = 0; r < v.size(); ++r)
            nsum += normaliser(r) * normaliser(r);
        setup.DataModeFactor = std::sqrt(nsum);
        for (std::size_t k = 0; k < obs.at(0).size(); ++k) {
            double s = 0.0;
            bool all = true;
            for (std::size_t r = 0; r < v.size(); ++r) {
                const double x = row(r).at(k);
                all = all && present(x);
                s += x * x;
            }
            out.at(0).at(k) = all ? std::sqrt(s) : NoValue;
        }
        break;
    }
    // Ratio of receiver 0 to receiver 1, so a = 2 and b = 4 give about 0.5. The 1e-15 offset keeps
    // b = 0 from dividing by zero.
    case 2:
        setup.DataModeFactor = normaliser(0) / normaliser(1);
        for (std::size_t k = 0; k < obs.at(0).size(); ++k) {
            const double a = row(0).at(k), b = row(1).at(k);
            out.at(0).at(k) = present(a) && present(b) ? a / (b + 1e-15) : NoValue;
        }
        break;
    // Writes two rows: the normalised difference and the sum, so a = 3 and b = 1 give 0.5 and 4.
    case 3:
        for (std::size_t k = 0; k < obs.at(0).size(); ++k) {
            const double a = row(0).at(k), b = row(1).at(k);
            const bool ok = present(a) && present(b);
            out.at(0).at(k) = ok ? (a - b) / (a + b) : NoValue;
            out.at(1).at(k) = ok ? a + b : NoValue;
        }
        break;
    // Mode 4 divides each receiver by its own normaliser. Mode 6 divides all receivers by the norm
    // of the first three normalisers: 1, 2 and 2 give 3.
    case 4:
    case 6: {
        double norm6 = 0.0;
        if (setup.DataMode == 6)
            norm6 = std::sqrt(normaliser(0) * normaliser(0) + normaliser(1) * normaliser(1) +
                              normaliser(2) * normaliser(2));
        // The loop bounds come from the observed rows, so v must hold at least as many rows and
        // channels as obs.
        for (std::size_t r = 0; r < obs.size(); ++r)
            for (std::size_t k = 0; k < obs[r].size(); ++k) {
                const double x = row(r).at(k);
                const double d = setup.DataMode == 4 ? normaliser(r) : norm6;
                out.at(r).at(k) = present(x) ? x / d : NoValue;
            }
        break;
    }
    default:
        return; // other modes leave the data as they were
    }
}

} // namespace

void UnwrapPhases(arofdoubleM &phases)
{
    if (phases.size() < 2)
        return;
    // Walks down from the second-to-last entry, so each entry is compared with a successor that
    // has already been corrected: [170, -5] becomes [-10, -5].
    for (std::size_t e = phases.size() - 1; e-- > 0;) {
        if (phases[e] - phases[e + 1] > 140.0)
            phases[e] -= 180.0;
        if (phases[e] - phases[e + 1] < -140.0)
            phases[e] += 180.0;
    }
}

double PhaseDegrees(complex z)
{
    // Uses im/re, so the sign of re is lost: (1, 1) and (-1, -1) both give 45.
    return PortableAtan(z.im / z.re) * 180.0 / Pi;
}

void ComputeResponse(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                     const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                     ararofcomplexM &responses)
{
    const std::size_t receivers = setup.Receivers.size();
    responses.resize(receivers);
    // The channels have to be packed into the receivers before the sounding reads them.
    PackReceiverChannels(setup, mask, channels, pulseTimes);
    const std::size_t n = channels.size();
    // Packs the channel indices 0..n-1 through a mask row, which leaves the positions of the
    // channels that survive it.
    arofdoubleM index(n);
    for (std::size_t k = 0; k < n; ++k)
        index[k] = static_cast<double>(k);
    PackByMask(MaskRow(mask, n), index, engine.PresentChannelIndex);

    // In the frequency domain, receiver 0's Channels are periods and become angular frequencies
    // 2π/T.
    if (!engine.Settings.DomainIsTime) {
        if (receivers == 0)
            throw RangeError("forward: a station without receivers");
        const arofdoubleM &periods = setup.Receivers[0].Channels;
        engine.FrequencyList.resize(periods.size());
        for (std::size_t k = 0; k < periods.size(); ++k)
            engine.FrequencyList[k] = TwoPi / periods[k];
    }

    WindowSpan span;
    // A gate span is passed only in the time domain and only when GateSpanOfChannels finds one;
    // otherwise the sounding gets a null pointer.
    const bool spanned = engine.Settings.DomainIsTime && GateSpanOfChannels(setup, channels, pulseTimes, span);
    ForwardSounding(engine, setup, false, layerValues, thicknesses, spanned ? &span : nullptr, &channels,
                    &pulseTimes);
    GateValueRule(engine, setup, mask, channels, pulseTimes, layerValues, thicknesses, false);

    for (std::size_t r = 0; r < receivers; ++r) {
        const ABCDMNOPrecords &rx = setup.Receivers[r];
        // Restores full channel length, with placeholders at the masked channels.
        UnpackComplexByMask(MaskRow(mask, r), rx.Response, responses[r]);
        // Scale touches only present time-domain entries, so 2.0 turns (0.3, 0) into (0.6, 0).
        if (engine.Settings.DomainIsTime && rx.Scale != 1.0)
            for (complex &z : responses[r])
                if (z.re != NoValue) // placeholders stay NoValue
                    z = {z.re * rx.Scale, z.im * rx.Scale};
    }
}

void ForwardStation(Engine &engine, StationData &station)
{
    if (station.LayerValues[0].empty())
        return;
    multireceiver &setup = station.Setup;
    const bool time = engine.Settings.DomainIsTime;
    if (!time && (setup.DataMode == 5 || setup.DataMode == 9))
        throw EngineError("frequency-domain data mode " + std::to_string(setup.DataMode) +
                          " cannot be computed");

    ararofdoubleM mask;
    // The mask is built from both observed rows before any response is computed.
    PresenceMask(engine, station.Observed[1], station.Observed[0], mask);
    // The primary field comes first because its own ComputeResponse overwrites engine state that
    // the station's call below rebuilds.
    if (!time && setup.DataMode == 7)
        EnsurePrimaryField(engine, setup, mask, engine.ActiveProfile.Channels,
                           engine.ActiveProfile.PulseTimes, station.LayerValues[0].size(),
                           station.Thicknesses);

    ararofcomplexM responses;
    ComputeResponse(engine, setup, mask, engine.ActiveProfile.Channels, engine.ActiveProfile.PulseTimes,
                    station.LayerValues[0], station.Thicknesses, responses);
    if (time && engine.Settings.GateBoundShares) {
        station.BoundShares.resize(setup.Receivers.size());
        station.BoundCauses.resize(setup.Receivers.size());
        for (std::size_t r = 0; r < setup.Receivers.size(); ++r) {
            const arofdoubleM &present = MaskRow(mask, r);
            UnpackByMask(present, setup.Receivers[r].BoundShare, station.BoundShares[r]);
            const std::vector<GateBoundCause> &packed = setup.Receivers[r].BoundCause;
            std::vector<GateBoundCause> &causes = station.BoundCauses[r];
            // Every channel starts as Cancelling, and packed causes then fill the present channels
            // in order. If fewer causes are packed than channels are present, the rest stay
            // Cancelling.
            causes.assign(present.size(), GateBoundCause::Cancelling);
            for (std::size_t k = 0, next = 0; k < present.size(); ++k)
                if (present[k] != NoValue && next < packed.size())
                    causes[k] = packed[next++];
        }
    }

    if (time) {
        // Time-domain data use only the real part of each response.
        ararofdoubleM v(responses.size());
        for (std::size_t r = 0; r < responses.size(); ++r) {
            v[r].resize(responses[r].size());
            for (std::size_t k = 0; k < responses[r].size(); ++k)
                v[r][k] = responses[r][k].re;
        }
        applyTimeMode(station, v);
        // The scale is applied after the data mode, to ratios too, and it skips placeholders; with
        // TimeDataFactor 1, a value of 2e-9 becomes 2e-3.
        const double factor = 1e6 * engine.Settings.TimeDataFactor;
        for (arofdoubleM &row : station.Computed[1])
            for (double &x : row)
                if (x != NoValue)
                    x *= factor;
    } else {
        // Mode 7 becomes 1 - H/H0 per channel, so H = 0.9·H0 gives 0.1. Because the test is !(>=),
        // a magnitude below DipoleDatumFloor, or a NaN, becomes a placeholder when
        // MarkUnresolvedGates is set.
        if (setup.DataMode == 7) {
            arofcomplexM &r0 = responses.at(0);
            for (std::size_t j = 0; j < r0.size(); ++j)
                if (r0[j].re != NoValue) {
                    r0[j] = RealMinusComplex(1.0, ComplexDiv(r0[j], engine.PrimaryField.at(j)));
                    if (engine.Settings.MarkUnresolvedGates && !(ComplexAbs(r0[j]) >= DipoleDatumFloor))
                        r0[j] = {NoValue, 0.0};
                }
        }
        // Phases are gathered only from present entries, so unwrapping compares neighbouring
        // present channels across any gaps. Mode 7 phases are left unwrapped.
        for (std::size_t r = 0; r < station.Computed[0].size(); ++r) {
            const arofcomplexM &resp = responses.at(r);
            arofdoubleM phases;
            for (const complex &z : resp)
                if (z.re != NoValue)
                    phases.push_back(PhaseDegrees(z));
            if (setup.DataMode != 7)
                UnwrapPhases(phases);
            std::size_t next = 0;
            arofdoubleM &amp = station.Computed[0][r];
            arofdoubleM &pha = station.Computed[1].at(r);
            // next advances in step with the present entries, matching the order in which the
            // phases were gathered.
            for (std::size_t k = 0; k < amp.size(); ++k) {
                const complex z = resp.at(k);
                if (z.re != NoValue) {
                    amp[k] = ComplexAbs(z);
                    pha.at(k) = phases[next++];
                } else {
                    amp[k] = NoValue;
                    pha.at(k) = NoValue;
                }
            }
        }
    }

    // The raw copy is taken before the optional absolute value, which changes only Computed[1].
    station.RawComputed[0] = station.Computed[0];
    station.RawComputed[1] = station.Computed[1];
    if (engine.Settings.AbsTimeData)
        for (arofdoubleM &row : station.Computed[1])
            for (double &x : row)
                x = std::fabs(x);
    station.HasComputed = true;
}

} // namespace em1d
