/*
 * Turns one station's forward derivative sums into a sensitivity matrix. ComputeSensitivity packs
 * each receiver's channels by the mask and runs ForwardSounding with derivatives. It then applies
 * the data mode's chain rule in place: timeChainRule for time data, or the primary-field ratio for
 * frequency mode 7. Last, it unpacks the first outputRows receivers into columns. Those rows are
 * the ones where the chain rules leave the combined derivatives, so the rules must run between the
 * forward and the spreading.
 */
#include "numerics/EM1dSensitivity.h"

#include "numerics/ComplexMath.h"
#include "numerics/EM1dForward.h"

#include <cmath>
#include <string>

namespace em1d
{

namespace
{

// Row r of the mask. Any r past the last row takes the last row, so a single mask row serves every
// receiver.
const arofdoubleM &maskRowAt(const ararofdoubleM &mask, std::size_t r)
{
    if (mask.empty())
        throw RangeError("sensitivity: the presence mask has no rows");
    return mask[std::min(mask.size() - 1, r)];
}

// Output rows of a data mode.
std::size_t outputRows(int mode, std::size_t receivers, bool time)
{
    // Frequency data always give one row. In the time domain, modes 1, 2 and 6 fold the receivers
    // into one row and mode 3 into two; every other mode keeps a row per receiver.
    if (!time)
        return 1; // modes 5, 7 and 9
    switch (mode) {
    case 1:
    case 2:
    case 6:
        return 1;
    case 3:
        return 2;
    default:
        return receivers;
    }
}

// Time-domain chain rules, in place on the real parts of ResponseDeriv[g].
void timeChainRule(multireceiver &setup, int g, std::size_t layers)
{
    // g picks the derivative group: 0 by resistivity, 1 by thickness. Combined results overwrite
    // receiver 0's rows (and receiver 1's for mode 3), which are the rows the spreading later
    // reads.
    auto &rxs = setup.Receivers;
    auto V = [&](std::size_t r, std::size_t k) { return rxs.at(r).Response.at(k).re; };
    auto D = [&](std::size_t r, std::size_t l, std::size_t k) -> double & {
        return rxs.at(r).ResponseDeriv[g].at(l).at(k).re;
    };
    auto N = [&](std::size_t r) { return rxs.at(r).Normaliser; };
    auto M = [&](std::size_t r, std::size_t l) { return rxs.at(r).NormaliserDeriv[g].at(l); };
    const std::size_t nk = rxs.empty() ? 0 : rxs[0].Response.size();
    switch (setup.DataMode) {
    // Mode 1: the datum is sqrt(sum V_r^2), and its derivative is sum D_r V_r / sqrt(sum V_r^2).
    // For example, V = (3, 4) and D = (1, 0) give 3 / 5 = 0.6.
    case 1:
        for (std::size_t l = 0; l < layers; ++l)
            for (std::size_t k = 0; k < nk; ++k) {
                double num = 0.0, den = 0.0;
                for (std::size_t r = 0; r < rxs.size(); ++r) {
                    num += D(r, l, k) * V(r, k);
                    den += V(r, k) * V(r, k);
                }
                D(0, l, k) = num / std::sqrt(den);
            }
        break;
    // Mode 2: the quotient rule for V0 / V1.
    case 2:
        for (std::size_t l = 0; l < layers; ++l)
            for (std::size_t k = 0; k < nk; ++k)
                D(0, l, k) = (D(0, l, k) * V(1, k) - D(1, l, k) * V(0, k)) / (V(1, k) * V(1, k));
        break;
    case 3:
        for (std::size_t l = 0; l < layers; ++l)
            for (std::size_t k = 0; k < nk; ++k) {
                // Mode 3: row 0 becomes the derivative of (V0 - V1) / (V0 + V1) and row 1 that of
                // V0 + V1. d0 and d1 are read before either row is written, since each result
                // needs both.
                const double d0 = D(0, l, k), d1 = D(1, l, k), s = V(0, k) + V(1, k);
                D(0, l, k) = 2.0 * (d0 * V(1, k) - d1 * V(0, k)) / (s * s);
                D(1, l, k) = d0 + d1;
            }
        break;
    // Mode 4: each receiver's V is divided by its own normaliser N, which also depends on the
    // model, so the quotient rule uses N's derivative M.
    case 4:
        for (std::size_t r = 0; r < rxs.size(); ++r)
            for (std::size_t l = 0; l < layers; ++l)
                for (std::size_t k = 0; k < rxs[r].Response.size(); ++k)
                    D(r, l, k) = (N(r) * D(r, l, k) - M(r, l) * V(r, k)) / (N(r) * N(r));
        break;
    case 6: {
        // Mode 6: receiver 0's V is divided by s = sqrt(N0^2 + N1^2 + N2^2). Its derivative is D /
        // s - V (sum M N) / s^3.
        const double s2 = N(0) * N(0) + N(1) * N(1) + N(2) * N(2);
        const double s = std::sqrt(s2), s3 = s2 * s;
        for (std::size_t l = 0; l < layers; ++l) {
            const double q = M(0, l) * N(0) + M(1, l) * N(1) + M(2, l) * N(2);
            for (std::size_t k = 0; k < nk; ++k)
                D(0, l, k) = D(0, l, k) / s - V(0, k) * q / s3;
        }
        break;
    }
    default:
        break; // mode 0 and modes without a rule: the data are V
    }
}

} // namespace

void ComputeSensitivity(Engine &engine, multireceiver &setup, const ararofdoubleM &mask,
                        const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                        const arofdoubleM &layerValues, const arofdoubleM &thicknesses,
                        arararofdoubleM &sensitivities)
{
    const bool time = engine.Settings.DomainIsTime;
    const int mode = setup.DataMode;
    // Frequency modes 5 and 9 are refused before any receiver is touched.
    if (!time && (mode == 5 || mode == 9))
        throw EngineError("frequency-domain data mode " + std::to_string(mode) + " cannot be computed");
    const std::size_t receivers = setup.Receivers.size();
    const std::size_t n = channels.size();
    const std::size_t layers = layerValues.size();
    if (layers == 0)
        throw RangeError("sensitivity: the model has no layers");
    // Mode 7 divides by the free-space field, so that field is ensured before the forward runs.
    if (!time && mode == 7)
        EnsurePrimaryField(engine, setup, mask, channels, pulseTimes, layers, thicknesses);

    // 1. Channels of every receiver from this call's own mask, and the profile
    // channel index of each present channel (per receiver).
    std::vector<arofdoubleM> present(receivers);
    // The indices 0..n-1, packed by each receiver's mask row, give each present channel's position
    // in the full profile. Mode 7 looks up the primary field by this position.
    arofdoubleM index(n);
    for (std::size_t k = 0; k < n; ++k)
        index[k] = static_cast<double>(k);
    for (std::size_t r = 0; r < receivers; ++r) {
        ABCDMNOPrecords &rx = setup.Receivers[r];
        const arofdoubleM &m = maskRowAt(mask, r);
        PackByMask(m, channels, rx.Channels);
        if (pulseTimes.size() == channels.size())
            PackByMask(m, pulseTimes, rx.PulseTimes);
        PackByMask(m, index, present[r]);
    }
    PackByMask(maskRowAt(mask, n), index, engine.PresentChannelIndex);
    if (!time) {
        if (receivers == 0)
            throw RangeError("sensitivity: a station without receivers");
        const arofdoubleM &periods = setup.Receivers[0].Channels;
        // Frequency data take the channels as periods: omega = 2 pi / T, so T = 1 s gives about
        // 6.283 rad/s.
        engine.FrequencyList.resize(periods.size());
        for (std::size_t k = 0; k < periods.size(); ++k)
            engine.FrequencyList[k] = 2.0 * Pi / periods[k];
    }
    WindowSpan span;
    // The forward gets a gate span only for time data whose gates yield one; otherwise it gets
    // null.
    const bool spanned = time && GateSpanOfChannels(setup, channels, pulseTimes, span);
    ForwardSounding(engine, setup, true, layerValues, thicknesses, spanned ? &span : nullptr,
                    time ? &channels : nullptr, time ? &pulseTimes : nullptr);
    // A coincident loop's gates below its transform's floor: the disc's values and derivatives, as
    // the forward takes them.
    if (time)
        GateValueRule(engine, setup, mask, channels, pulseTimes, layerValues, thicknesses, true);

    // 2./3. Chain rules of the data mode.
    if (time) {
        // The thickness group has one row fewer than the layers, matching sensitivities[1]'s N - 1
        // rows.
        timeChainRule(setup, 0, layers);
        timeChainRule(setup, 1, layers - 1);
    } else if (mode == 7) {
        // Mode 7: the datum becomes 1 - Z / P, with P the primary field at the channel's profile
        // index, so each derivative becomes -D / P. Response is overwritten only after its
        // derivatives, and the amplitude and phase step below reads the converted value.
        for (std::size_t r = 0; r < receivers; ++r) {
            ABCDMNOPrecords &rx = setup.Receivers[r];
            for (std::size_t k = 0; k < rx.Response.size(); ++k) {
                const std::size_t j = static_cast<std::size_t>(RoundToInt(present[r].at(k)));
                const complex p = engine.PrimaryField.at(j);
                for (int g = 0; g < 2; ++g)
                    for (std::size_t l = 0; l < layers; ++l) {
                        complex &d = rx.ResponseDeriv[g].at(l).at(k);
                        d = ComplexNeg(ComplexDiv(d, p));
                    }
                rx.Response[k] = RealMinusComplex(1.0, ComplexDiv(rx.Response[k], p));
            }
        }
    }

    // 4./5. Spread over the columns.
    const std::size_t rows = mask.size();
    // Each mask row owns a block of columns: n for time data, or 2n for frequency data
    // (amplitudes, then phases).
    const std::size_t block = time ? n : 2 * n;
    sensitivities.resize(2);
    sensitivities[0].assign(layers, arofdoubleM(block * rows, 0.0));
    sensitivities[1].assign(layers - 1, arofdoubleM(block * rows, 0.0));
    // Only the data mode's output rows are filled, capped at the mask's row count; all other rows
    // stay zero.
    const std::size_t outRows = std::min(outputRows(mode, receivers, time), rows);
    const double factor = engine.Settings.TimeDataFactor;
    arofdoubleM packed, full;
    arofcomplexM cpacked, cfull;
    for (int g = 0; g < 2; ++g) {
        const std::size_t nl = g == 0 ? layers : layers - 1;
        for (std::size_t r = 0; r < outRows; ++r) {
            const ABCDMNOPrecords &rx = setup.Receivers.at(r);
            for (std::size_t l = 0; l < nl; ++l) {
                const arofcomplexM &d = rx.ResponseDeriv[g].at(l);
                arofdoubleM &out = sensitivities[g][l];
                if (time) {
                    packed.resize(d.size());
                    for (std::size_t k = 0; k < d.size(); ++k)
                        packed[k] = d[k].re;
                    // Unpacking restores the full channel list with NoValue at masked channels,
                    // and those entries are kept as NoValue rather than scaled.
                    UnpackByMask(mask[r], packed, full);
                    for (std::size_t k = 0; k < n; ++k)
                        out[r * n + k] = full.at(k) == NoValue ? NoValue : full[k] * rx.Scale * factor;
                } else {
                    cpacked.resize(d.size());
                    for (std::size_t k = 0; k < d.size(); ++k) {
                        // With z = Response and d its derivative: d|z| = Re(conj(z) d) / |z|, and
                        // d arg z = Im(conj(z) d) / |z|^2, converted to degrees.
                        const complex z = rx.Response.at(k);
                        const double a2 = z.re * z.re + z.im * z.im;
                        const double a = std::sqrt(a2);
                        cpacked[k] = {(d[k].re * z.re + d[k].im * z.im) / a,
                                      (d[k].im * z.re - d[k].re * z.im) / a2 * 180.0 / Pi};
                    }
                    UnpackComplexByMask(mask[r], cpacked, cfull);
                    for (std::size_t k = 0; k < n; ++k) {
                        out[2 * n * r + k] = cfull.at(k).re;
                        out[2 * n * r + n + k] = cfull[k].im;
                    }
                }
            }
        }
    }
}

} // namespace em1d
