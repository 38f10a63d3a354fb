#include "numerics/EM1dForward.h"

#include "numerics/ComplexMath.h"
#include "numerics/EM1dKernels.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace em1d
{

namespace
{

constexpr double TwoPi = 2.0 * Pi;
constexpr double FreeSpaceResistivity = 1e12;

const arofdoubleM &maskRow(const ararofdoubleM &mask, std::size_t r)
{
    if (mask.empty())
        throw RangeError("forward: the presence mask has no rows");
    return mask[std::min(mask.size() - 1, r)];
}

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
    if (ws.PrimaryValid && engine.PrimaryField.size() == channels.size() && ws.PrimaryChannels == channels &&
        ws.PrimarySourceType == setup.SourceType && (ws.PrimarySourceVertices == setup.SourceVertices) &&
        (ws.PrimaryReceiverVertices == rx0.Vertices) && ws.PrimarySourceHeight == setup.SourceHeight &&
        ws.PrimaryReceiverHeight == setup.ReceiverHeight && ws.PrimaryThicknesses == thicknesses)
        return;

    // Every channel of row 0 present; every layer the free-space resistivity.
    ararofdoubleM fullMask = mask;
    fullMask[0].assign(channels.size(), 1.0);
    const arofdoubleM air(layerCount, FreeSpaceResistivity);
    ararofcomplexM responses;
    ComputeResponse(engine, setup, fullMask, channels, pulseTimes, air, thicknesses, responses);
    engine.PrimaryField = responses[0];
    engine.PrimaryField2.assign(channels.size(), complex{});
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

// The frequencies of the time transform grid that carry some gate of the sounding. Frequency i
// matters to a gate at time t by |w_i| min(1, omega_i t): the gate's weight times the growth of
// Im(field), which rises in proportion to omega below the gate's own frequencies 1/t (and is
// bounded above them, where the weights fall off faster than any power). A frequency is left out
// only where that figure lies below 1e-12 of its largest over the grid for every gate of every
// receiver; the lowest frequency (the normaliser of the data modes) is always kept.
constexpr double TrimThreshold = 1e-12;

void carriedFrequencies(const Engine &engine, const multireceiver &setup, std::vector<char> &keep)
{
    const arofdoubleM &omega = engine.TimeFrequencies;
    const std::size_t n = omega.size();
    keep.assign(n, 0);
    if (n == 0)
        return;
    keep[0] = 1;
    for (const ABCDMNOPrecords &rx : setup.Receivers)
        for (std::size_t x = 0; x < rx.Channels.size() && x < rx.GateWeightIndex.size(); ++x) {
            const std::int32_t set = rx.GateWeightIndex[x];
            if (set < 0 || static_cast<std::size_t>(set) >= engine.TimePulseList.size())
                throw RangeError("forward: weight set index outside the list");
            const arofdoubleM &w = engine.TimePulseList[static_cast<std::size_t>(set)].Weights;
            const double t = std::fabs(rx.Channels[x]);
            double largest = 0.0;
            for (std::size_t i = 0; i < n && i < w.size(); ++i)
                largest = std::max(largest, std::fabs(w[i]) * std::min(1.0, omega[i] * t));
            for (std::size_t i = 0; i < n && i < w.size(); ++i)
                if (!(std::fabs(w[i]) * std::min(1.0, omega[i] * t) < TrimThreshold * largest))
                    keep[i] = 1; // NaN weights keep their frequency
        }
}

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
    auto normaliser = [&](std::size_t r) { return setup.Receivers.at(r).Normaliser; };
    auto row = [&](std::size_t r) -> const arofdoubleM & { return v.at(r); };
    switch (setup.DataMode) {
    case 0:
        out = v;
        break;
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
    case 2:
        setup.DataModeFactor = normaliser(0) / normaliser(1);
        for (std::size_t k = 0; k < obs.at(0).size(); ++k) {
            const double a = row(0).at(k), b = row(1).at(k);
            out.at(0).at(k) = present(a) && present(b) ? a / (b + 1e-15) : NoValue;
        }
        break;
    case 3:
        for (std::size_t k = 0; k < obs.at(0).size(); ++k) {
            const double a = row(0).at(k), b = row(1).at(k);
            const bool ok = present(a) && present(b);
            out.at(0).at(k) = ok ? (a - b) / (a + b) : NoValue;
            out.at(1).at(k) = ok ? a + b : NoValue;
        }
        break;
    case 4:
    case 6: {
        double norm6 = 0.0;
        if (setup.DataMode == 6)
            norm6 = std::sqrt(normaliser(0) * normaliser(0) + normaliser(1) * normaliser(1) +
                              normaliser(2) * normaliser(2));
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

void PresenceMask(const Engine &engine, const ararofdoubleM &observed1, const ararofdoubleM &observed0,
                  ararofdoubleM &mask)
{
    if (engine.Settings.DomainIsTime) {
        mask = observed1;
        return;
    }
    mask.resize(observed1.size());
    for (std::size_t r = 0; r < observed1.size(); ++r) {
        mask[r].resize(observed1[r].size());
        for (std::size_t k = 0; k < observed1[r].size(); ++k) {
            const bool missing1 = observed1[r][k] == NoValue;
            const bool missing0 = observed0.at(r).at(k) == NoValue;
            mask[r][k] = missing1 && missing0 ? NoValue : 1.0;
        }
    }
}

void PackByMask(const arofdoubleM &maskRow, const arofdoubleM &values, arofdoubleM &packed)
{
    if (values.size() < maskRow.size())
        throw RangeError("pack: fewer values than mask entries");
    packed.clear();
    for (std::size_t k = 0; k < maskRow.size(); ++k)
        if (maskRow[k] != NoValue)
            packed.push_back(values[k]);
}

void UnpackByMask(const arofdoubleM &maskRow, const arofdoubleM &packed, arofdoubleM &full)
{
    full.assign(maskRow.size(), NoValue);
    std::size_t next = 0;
    for (std::size_t k = 0; k < maskRow.size(); ++k)
        if (maskRow[k] != NoValue)
            full[k] = packed.at(next++);
}

void UnpackComplexByMask(const arofdoubleM &maskRow, const arofcomplexM &packed, arofcomplexM &full)
{
    full.assign(maskRow.size(), complex{NoValue, NoValue});
    std::size_t next = 0;
    for (std::size_t k = 0; k < maskRow.size(); ++k)
        if (maskRow[k] != NoValue)
            full[k] = packed.at(next++);
}

int FindPeriodIndex(const arofdoubleM &values, double x)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::fabs(values[i] - x) < 1e-8)
            return static_cast<int>(i);
    return -1;
}

void UnwrapPhases(arofdoubleM &phases)
{
    if (phases.size() < 2)
        return;
    for (std::size_t e = phases.size() - 1; e-- > 0;) {
        if (phases[e] - phases[e + 1] > 140.0)
            phases[e] -= 180.0;
        if (phases[e] - phases[e + 1] < -140.0)
            phases[e] += 180.0;
    }
}

double PhaseDegrees(complex z)
{
    return std::atan(z.im / z.re) * 180.0 / Pi;
}

void ForwardSounding(Engine &engine, multireceiver &setup, bool withDerivatives,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses)
{
    PrepareStation(engine, setup);
    engine.CurrentLayerValues = layerValues;
    engine.CurrentThicknesses = thicknesses;
    for (ABCDMNOPrecords &rx : setup.Receivers)
        rx.Response.assign(rx.Channels.size(), complex{});

    const bool time = engine.Settings.DomainIsTime;
    const arofdoubleM &frequencies = time ? engine.TimeFrequencies : engine.FrequencyList;
    KernelWorkspace &ws = Workspace(engine);
    const std::size_t layers = layerValues.size();
    engine.LayerWaveTerms.resize(layers + 1);
    engine.LayerCount = static_cast<std::int32_t>(layers);

    std::vector<char> keep;
    const bool trim = time && ws.TrimFrequencies;
    if (trim)
        carriedFrequencies(engine, setup, keep);

    for (std::size_t i = 0; i < frequencies.size(); ++i) {
        if (trim && !keep[i])
            continue;
        const double omega = frequencies[i];
        engine.CurrentFrequencyIndex = static_cast<std::int32_t>(i);
        engine.CurrentOmega = omega;
        engine.IOmegaMu0 = {0.0, omega * mu0};
        // Quasi-static: the displacement-current term is multiplied by 0.
        const double displacement = omega * omega * mu0 * eps0 * 0.0;
        engine.LayerWaveTerms[0] = {displacement, 0.0};
        for (std::size_t l = 0; l < layers; ++l)
            engine.LayerWaveTerms[l + 1] = {displacement, omega * mu0 / layerValues[l]};

        SumKernels(engine, withDerivatives, setup, engine.CurrentLayerValues, engine.CurrentThicknesses,
                   omega, ws.Sums, ws.ResistivitySums, ws.ThicknessSums);

        for (std::size_t r = 0; r < setup.Receivers.size(); ++r) {
            int column = static_cast<int>(i);
            if (!time) {
                column = FindPeriodIndex(setup.Receivers[r].Channels, TwoPi / omega);
                if (column < 0)
                    continue;
            }
            StoreFrequencyResult(engine, withDerivatives, setup, static_cast<int>(r), column, omega, ws.Sums,
                                 ws.ResistivitySums, ws.ThicknessSums);
        }
    }
}

void ComputeResponse(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                     const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                     const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                     ararofcomplexM &responses)
{
    const std::size_t receivers = setup.Receivers.size();
    responses.resize(receivers);
    for (std::size_t r = 0; r < receivers; ++r) {
        ABCDMNOPrecords &rx = setup.Receivers[r];
        const arofdoubleM &m = maskRow(mask, r);
        PackByMask(m, channels, rx.Channels);
        if (pulseTimes.size() == channels.size())
            PackByMask(m, pulseTimes, rx.PulseTimes);
    }
    const std::size_t n = channels.size();
    arofdoubleM index(n);
    for (std::size_t k = 0; k < n; ++k)
        index[k] = static_cast<double>(k);
    PackByMask(maskRow(mask, n), index, engine.PresentChannelIndex);

    if (!engine.Settings.DomainIsTime) {
        if (receivers == 0)
            throw RangeError("forward: a station without receivers");
        const arofdoubleM &periods = setup.Receivers[0].Channels;
        engine.FrequencyList.resize(periods.size());
        for (std::size_t k = 0; k < periods.size(); ++k)
            engine.FrequencyList[k] = TwoPi / periods[k];
    }

    ForwardSounding(engine, setup, false, layerValues, thicknesses);

    for (std::size_t r = 0; r < receivers; ++r) {
        const ABCDMNOPrecords &rx = setup.Receivers[r];
        UnpackComplexByMask(maskRow(mask, r), rx.Response, responses[r]);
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
    PresenceMask(engine, station.Observed[1], station.Observed[0], mask);
    if (!time && setup.DataMode == 7)
        EnsurePrimaryField(engine, setup, mask, engine.ActiveProfile.Channels,
                           engine.ActiveProfile.PulseTimes, station.LayerValues[0].size(),
                           station.Thicknesses);

    ararofcomplexM responses;
    ComputeResponse(engine, setup, mask, engine.ActiveProfile.Channels, engine.ActiveProfile.PulseTimes,
                    station.LayerValues[0], station.Thicknesses, responses);

    if (time) {
        ararofdoubleM v(responses.size());
        for (std::size_t r = 0; r < responses.size(); ++r) {
            v[r].resize(responses[r].size());
            for (std::size_t k = 0; k < responses[r].size(); ++k)
                v[r][k] = responses[r][k].re;
        }
        applyTimeMode(station, v);
        const double factor = 1e6 * engine.Settings.TimeDataFactor;
        for (arofdoubleM &row : station.Computed[1])
            for (double &x : row)
                if (x != NoValue)
                    x *= factor;
    } else {
        if (setup.DataMode == 7) {
            arofcomplexM &r0 = responses.at(0);
            for (std::size_t j = 0; j < r0.size(); ++j)
                if (r0[j].re != NoValue)
                    r0[j] = RealMinusComplex(1.0, ComplexDiv(r0[j], engine.PrimaryField.at(j)));
        }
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

    station.RawComputed[0] = station.Computed[0];
    station.RawComputed[1] = station.Computed[1];
    if (engine.Settings.AbsTimeData)
        for (arofdoubleM &row : station.Computed[1])
            for (double &x : row)
                x = std::fabs(x);
    station.HasComputed = true;
}

} // namespace em1d
