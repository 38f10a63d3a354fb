/*
 * Turns a synthetic-data command line into SynthOptions, checks them against the survey type's
 * row, then computes a layered model's response at each sounding position with the em1d engine and
 * writes it as a text data file. ParseSynthArguments throws std::invalid_argument on the first bad
 * argument, and RunSynth turns that into exit status 2. WriteSynthData writes the header first. It
 * then draws every noise deviate in position order before the worker pool starts, lets each worker
 * build its own station's text, and joins the texts in position order, so the output is the same
 * for any thread count. SynthHeapBytes and SynthWorkerHeapBytes estimate memory with the same
 * thread rule as the run.
 */
#include "SynthTool.h"
#include "ToolArguments.h"

#include "core/FileWrite.h"
#include "linefiles/LineLimits.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dLine.h"
#include "numerics/EM1dPool.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"
#include "numerics/SurveyGeometry.h"

#include <cmath>
#include <iostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

using namespace em1d;

namespace
{

// Every argument error goes through here; RunSynth catches the exception and returns status 2.
[[noreturn]] void bad(const std::string &message)
{
    throw std::invalid_argument(message);
}

// The option name goes into the message, so an error names the option and the text it could not
// read; NoValue and infinities are rejected like text that is not a number.
double number(const std::string &option, const std::string &text)
{
    const double v = TextToFloatChecked(text, true, 0.0, 0.0);
    if (v == NoValue || !std::isfinite(v))
        bad(option + ": \"" + text + "\" is not a number");
    return v;
}

// Empty fields are kept rather than dropped: "1,,2" gives three parts with an empty middle one. An
// empty or doubled separator therefore reaches the caller's checks.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::string cur;
    for (char c : text) {
        if (c == sep) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // Pushed even when empty, so a trailing separator gives an empty last part, and empty text
    // gives one empty part.
    parts.push_back(cur);
    return parts;
}

// Standard normal deviates by Box-Muller from a 64-bit Mersenne twister, so a seed
// gives the same file on every platform.
class Gaussian
{
  public:
    explicit Gaussian(std::uint64_t seed) : gen_(seed) {}
    // Box-Muller turns two uniform draws into two independent deviates. The sine one is kept in
    // spare_ and returned by the next call, so gen_ advances twice for every two deviates.
    double operator()()
    {
        if (haveSpare_) {
            haveSpare_ = false;
            return spare_;
        }
        // The top 53 bits of each draw scale to a double. Adding 1 first keeps u1 above zero, so
        // the log is finite; u1 = 1 gives r = 0.
        const double u1 = (static_cast<double>(gen_() >> 11) + 1.0) * 0x1.0p-53; // (0, 1]
        const double u2 = static_cast<double>(gen_() >> 11) * 0x1.0p-53;         // [0, 1)
        const double r = std::sqrt(-2.0 * PortableLog(u1));
        spare_ = r * PortableSin(2.0 * Pi * u2);
        haveSpare_ = true;
        return r * PortableCos(2.0 * Pi * u2);
    }

  private:
    std::mt19937_64 gen_;
    bool haveSpare_ = false;
    double spare_ = 0.0;
};

std::string real(double x)
{
    return RealToText23(x);
}

} // namespace

// Works in two passes. The loop reads each option once and records it in seen. Then come the
// checks that depend on the survey type. The channel, model and position lists are parsed last,
// from their saved text.
SynthOptions ParseSynthArguments(const std::vector<std::string> &args)
{
    SynthOptions o;
    std::set<std::string> seen;
    std::string model, positions, channels;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a == "--bfield") {
            // --bfield is the only option without a value, so it is handled before TakeOptionValue
            // and recorded in seen here to reject a repeat.
            if (!seen.insert(a).second)
                bad(a + " given twice");
            o.BField = true;
            continue;
        }
        static const std::set<std::string> valued = {
            "--type", "--size",  "--side-y",    "--offset", "--height", "--channels", "--pulse",
            "--ramp", "--model", "--positions", "--noise",  "--seed",   "--out",      "--threads"};
        // The required-option and per-type checks below look options up in seen, so this call is
        // what records the valued options.
        const std::string &v = qelt::TakeOptionValue(args, i, valued, seen);
        if (a == "--type") {
            const double t = number(a, v);
            // A fraction or a huge number becomes nullopt before the int cast, so the cast cannot
            // overflow: 4.5 and 1e12 are both rejected.
            const std::optional<qelt::SurveyType> type = t == std::floor(t) && std::fabs(t) < 1e9
                                                             ? qelt::SurveyTypeFromNumber(static_cast<int>(t))
                                                             : std::nullopt;
            if (!type)
                bad("--type must be a survey type from 0 to 7");
            o.Type = *type;
        } else if (a == "--size") {
            o.Size = number(a, v);
        } else if (a == "--side-y") {
            o.SideY = number(a, v);
        } else if (a == "--offset") {
            o.Offset = number(a, v);
        } else if (a == "--height") {
            o.Height = number(a, v);
        } else if (a == "--channels") {
            channels = v;
        } else if (a == "--pulse") {
            o.Pulse = number(a, v);
        } else if (a == "--ramp") {
            o.Ramp = number(a, v);
        } else if (a == "--model") {
            model = v;
        } else if (a == "--positions") {
            positions = v;
        } else if (a == "--noise") {
            o.Noise = number(a, v);
        } else if (a == "--seed") {
            // Nineteen digits at most keeps stoull within 64 bits: 9999999999999999999 is below
            // 2^64, so stoull cannot throw out_of_range.
            if (v.empty() || v.find_first_not_of("0123456789") != std::string::npos || v.size() > 19)
                bad("--seed must be a non-negative integer");
            o.Seed = std::stoull(v);
        } else if (a == "--threads") {
            const double th = number(a, v);
            if (th != std::floor(th) || th < 1 || th > 256)
                bad("--threads must be a whole number from 1 to 256");
            o.Threads = static_cast<int>(th);
        } else if (a == "--out") {
            if (v.empty())
                bad("--out needs a file name");
            o.OutFile = v;
        }
    }

    // Checked after the loop, so the options may come in any order.
    for (const char *required : {"--type", "--size", "--channels", "--model", "--positions"})
        if (!seen.count(required))
            bad(std::string(required) + " is required");
    const qelt::SurveyTypeRow &row = qelt::Describe(o.Type);
    const bool time = row.TimeDomain;
    if (!(o.Size > 0.0))
        bad("--size must be positive");

    // Header options by survey type.
    if (row.SideY) {
        // Only the type whose row has SideY needs both the second side and the offset; other types
        // reject --side-y.
        if (!seen.count("--side-y") || !seen.count("--offset"))
            bad("type 6 needs --side-y and --offset");
        if (!(o.SideY > 0.0))
            bad("--side-y must be positive");
    } else if (seen.count("--side-y")) {
        bad("--side-y is only for type 6");
    }
    if (seen.count("--offset") && !row.LoopOffset)
        bad("--offset is only for types 6 and 7");
    if (seen.count("--height")) {
        if (!row.SensorHeight)
            bad("--height is not for type " + std::to_string(qelt::SurveyTypeNumber(o.Type)));
        if (o.Height < 0.0)
            bad("--height must not be negative");
    }
    // Frequency-domain types have no pulse, ramp or B-field, so giving any of them is an error
    // rather than being ignored.
    if (!time) {
        for (const char *opt : {"--pulse", "--ramp", "--bfield"})
            if (seen.count(opt))
                bad(std::string(opt) + " is only for the time-domain types 4 to 7");
    } else {
        if (o.Pulse < 0.0)
            bad("--pulse must not be negative");
        // The ramp's range is the data reader's: a file written here opens.
        if (!qelt::UsableRampTime(o.Ramp, o.Pulse))
            bad("--ramp must be " + qelt::RampRangeText(o.Pulse));
    }
    // seen.count is 0 or 1, so this rejects --noise without --seed and --seed without --noise.
    if (seen.count("--noise") != seen.count("--seed"))
        bad("--noise and --seed go together");
    if (o.Noise < 0.0)
        bad("--noise must not be negative");

    for (const std::string &c : split(channels, ',')) {
        const double x = number("--channels", c);
        if (!(x > 0.0))
            bad("--channels: every channel must be positive");
        o.Channels.push_back(x);
    }

    // "100:20,10:50,1000" gives resistivities 100, 10 and 1000 and thicknesses 20 and 50; a lone
    // "100" is a half-space with no thicknesses.
    const std::vector<std::string> layers = split(model, ',');
    for (std::size_t k = 0; k < layers.size(); ++k) {
        const std::vector<std::string> parts = split(layers[k], ':');
        const bool last = k + 1 == layers.size();
        if (parts.size() != (last ? 1u : 2u))
            bad(last ? "--model: the last layer has no thickness"
                     : "--model: every layer but the last needs RHO:THICK");
        const double rho = number("--model", parts[0]);
        if (!(rho > 0.0))
            bad("--model: resistivities must be positive");
        o.Resistivities.push_back(rho);
        if (!last) {
            const double h = number("--model", parts[1]);
            if (h < 0.0)
                bad("--model: thicknesses must not be negative");
            o.Thicknesses.push_back(h);
        }
    }

    const std::vector<std::string> pos = split(positions, ':');
    if (pos.size() != 3)
        bad("--positions must be X0:STEP:X1");
    const double x0 = number("--positions", pos[0]);
    const double step = number("--positions", pos[1]);
    const double x1 = number("--positions", pos[2]);
    if (!(step > 0.0) || x1 < x0)
        bad("--positions: STEP must be positive and X1 not below X0");
    // The 1e-3 keeps X1 when the division rounds just below a whole number. For 0:0.1:1 a quotient
    // of 9.9999… floors to 10, giving 11 positions. Each position is x0 + k*step, not a running
    // sum, so the step error does not build up.
    const double count = std::floor((x1 - x0) / step + 1e-3) + 1.0;
    // Capped before the int cast and the loop, so a tiny step cannot ask for billions of
    // positions.
    if (count > 100000.0)
        bad("--positions: more than 100000 positions");
    for (int k = 0; k < static_cast<int>(count); ++k)
        o.Positions.push_back(x0 + k * step);

    // Where transmitter and receiver travel with the sounding, every position has one geometry.
    for (double x : row.MovesWithStation ? std::vector<double>{o.Positions.front()} : o.Positions) {
        // Checked at parse time, so a receiver on the wire is a bad-argument error (status 2), not
        // an engine failure during the run.
        const StationGeometry g = SurveyStationGeometry(o.Type, o.Size, o.SideY, o.Offset, x, o.Height);
        if (ReceiverOnLoopWire(g))
            bad("the receiver at position " + FloatToTextAuto(6, 0, x) + " lies on the loop wire");
    }
    return o;
}

namespace
{

// A sounding's results and text, on the thread that computes it.
constexpr std::size_t BytesPerSounding = 1536;

// The worker pool of a run: as asked, or as the program (up to 8).
int synthThreads(const SynthOptions &o)
{
    // Threads is 1 to 256 when given. The run and both heap estimates call this, so they agree on
    // the pool size.
    return o.Threads > 0 ? o.Threads : std::min(8, GetProcessorCount());
}

} // namespace

// Returns how many values were written as * and where the first one was. The computed callback
// gets each station on the worker thread that ran it. whenWritten runs once everything is on out,
// before the return.
SynthUnresolved WriteSynthData(const SynthOptions &o, std::ostream &out,
                               const std::function<void(const SynthUnresolved &)> &whenWritten,
                               const SynthStationComputed &computed)
{
    const qelt::SurveyTypeRow &row = qelt::Describe(o.Type);
    const bool time = row.TimeDomain;
    const std::size_t n = o.Channels.size();

    Engine engine;
    engine.Settings.DomainIsTime = time;
    for (double c : o.Channels)
        engine.ActiveProfile.Channels.push_back(time ? c : 1.0 / c); // periods 2*pi/omega = 1/f
    engine.ActiveProfile.PulseTimes.assign(n, time ? o.Pulse : 1.0);
    engine.Settings.PoolThreadCount = synthThreads(o);
    // A gate the transforms cannot resolve is written as missing, not as a plausible number.
    engine.Settings.MarkUnresolvedGates = true;
    ComputeValuesAsQeltSynth(Workspace(engine));
    // ForEachStation below runs on this engine with pool set to PoolThreadCount.
    WorkerPoolRun pool(engine);

    SurveyWaveform w;
    w.PulseTime = o.Pulse;
    w.RampTime = o.Ramp;
    w.BField = o.BField;
    Gaussian gauss(o.Seed);

    // The header follows the same per-type rows the parser checks: type, size with side-y and
    // offset as the row asks, height, the channels, then pulse, ramp and bfield for the time
    // domain.
    std::ostringstream text;
    text << qelt::SurveyTypeNumber(o.Type) << "\n";
    text << real(o.Size);
    if (row.SideY)
        text << " " << real(o.SideY);
    if (row.LoopOffset)
        text << " " << real(o.Offset);
    text << "\n";
    if (row.SensorHeight)
        text << real(o.Height) << "\n";
    for (std::size_t k = 0; k < n; ++k)
        text << (k ? " " : "") << real(o.Channels[k]);
    text << "\n";
    if (time)
        text << real(o.Pulse) << " " << real(o.Ramp) << (o.BField ? " bfield" : "") << "\n";

    // The noise deviates in position order, drawn before the stations run, so that the file
    // does not depend on which thread computes which station.
    const std::size_t count = o.Positions.size();
    // Station s reads perStation deviates from index s*perStation. In the frequency domain entry
    // 2k is channel k's amplitude and 2k+1 its phase.
    const std::size_t perStation = time ? n : 2 * n; // frequency domain: amplitude, phase by channel
    arofdoubleM deviates;
    // With no noise nothing is drawn, deviates stays empty and every station gets a null noise
    // pointer.
    if (o.Noise > 0.0) {
        deviates.resize(count * perStation);
        for (double &d : deviates)
            d = gauss();
    }

    // Every station is set up, computed and written into its own text by the thread that took
    // it, and dropped there: no thread frees another's memory, and a thread's next station
    // reuses what its last one freed. The texts are joined in position order.
    std::vector<std::string> texts(count);
    // Per station: how many of its values the model leaves unresolved, and the first one's gate.
    std::vector<std::size_t> unresolved(count, 0), firstUnresolved(count, 0);
    // Gates that TimeGateResolvable rejects are the ones RunSynth warns about before the run, so
    // their stars are left out of the unresolved count. In the frequency domain every entry stays
    // 1.
    std::vector<char> computable(n, 1);
    if (time)
        for (std::size_t k = 0; k < n; ++k)
            computable[k] = em1d::TimeGateResolvable(o.Channels[k], o.Pulse, o.Ramp, o.BField,
                                                     o.Type != qelt::SurveyType::CoincidentLoops);
    // A single position designs its own filters in ForEachStation, so the advance design only pays
    // off with two or more.
    if (count > 1) {
        // Every position of a line asks for much the same filters: the first position's are
        // designed side by side before the stations start.
        const StationGeometry g =
            SurveyStationGeometry(o.Type, o.Size, o.SideY, o.Offset, o.Positions.front(), o.Height);
        DesignStationFilters(
            engine, MakeSurveyStation(g, time, n, o.Resistivities, o.Thicknesses, w, o.Positions.front()));
    }
    // Each call writes only its own slot s of texts, unresolved and firstUnresolved, and only
    // reads everything else, so no lock is needed.
    ForEachStation(engine, static_cast<int>(count), [&](Engine &e, int i, int) {
        const std::size_t s = static_cast<std::size_t>(i);
        const double x = o.Positions[s];
        const StationGeometry g = SurveyStationGeometry(o.Type, o.Size, o.SideY, o.Offset, x, o.Height);
        StationData st = MakeSurveyStation(g, time, n, o.Resistivities, o.Thicknesses, w, x);
        ForwardStation(e, st);
        if (computed)
            computed(e, s, st);
        const double *noise = deviates.empty() ? nullptr : &deviates[s * perStation];
        // Built apart and moved in whole: neighbouring texts share cache lines across threads.
        std::string t;
        // About 24 characters per value plus the row labels, doubled for the frequency domain's
        // two rows.
        t.reserve(16 + (time ? 1 : 2) * (8 + 24 * n));
        t += "pos ";
        t += real(x);
        if (time) {
            t += "\ndbdt";
            const arofdoubleM &v = st.Computed[1][0];
            for (std::size_t k = 0; k < v.size(); ++k) {
                t += ' ';
                // A gate the engine cannot compute has no value: missing, as a data file writes it.
                if (v[k] == NoValue) {
                    t += '*';
                    // Only the first counted star records its gate index; later ones just add to
                    // the count.
                    if (computable[k] && unresolved[s]++ == 0)
                        firstUnresolved[s] = k;
                } else
                    t += real(noise ? v[k] * (1.0 + o.Noise * noise[k]) : v[k]);
            }
        } else {
            // Noise is applied in place to both rows before either is written; references, so st's
            // arrays are changed.
            arofdoubleM &amp = st.Computed[0][0], &pha = st.Computed[1][0];
            if (noise)
                for (std::size_t k = 0; k < n; ++k) {
                    // A missing amplitude is skipped so the NoValue marker is not scaled into a
                    // plausible number.
                    if (amp[k] == NoValue)
                        continue;
                    amp[k] *= 1.0 + o.Noise * noise[2 * k];
                    // The fraction is used as a phase error in radians and converted to degrees:
                    // 0.01 gives about 0.573° per unit deviate.
                    pha[k] += o.Noise * 180.0 / Pi * noise[2 * k + 1];
                }
            // A datum the engine cannot compute (DipoleDatumFloor) has no value, as a gate.
            t += "\nmod";
            for (std::size_t k = 0; k < n; ++k) {
                t += ' ';
                if (amp[k] == NoValue) {
                    t += '*';
                    // Only amplitude stars are counted, so a datum with both rows missing counts
                    // once.
                    if (unresolved[s]++ == 0)
                        firstUnresolved[s] = k;
                } else
                    t += real(amp[k]);
            }
            t += "\npha";
            for (double v : pha) {
                t += ' ';
                if (v == NoValue)
                    t += '*';
                else
                    t += real(v);
            }
        }
        t += '\n';
        texts[s] = std::move(t);
    });
    // In position order, straight from the stations' texts (no second copy of the whole file).
    out << text.str();
    for (const std::string &t : texts)
        out.write(t.data(), static_cast<std::streamsize>(t.size()));
    SynthUnresolved result;
    // Count adds up every station. Position and Gate come from the first station in position order
    // with a star; Gate is in Hz or s, as the channels were given.
    for (std::size_t s = 0; s < count; ++s) {
        if (unresolved[s] && !result.Count) {
            result.Position = o.Positions[s];
            result.Gate = o.Channels[firstUnresolved[s]];
        }
        result.Count += unresolved[s];
    }
    if (whenWritten)
        whenWritten(result);
    return result;
}

// The exit statuses listed are the ones RunSynth returns.
const char *const SynthUsage =
    "Usage: qelt-synth --type T --size A [--side-y Y] [--offset O] [--height H]\n"
    "                  --channels C1,C2,... [--pulse P] [--ramp R] [--bfield]\n"
    "                  --model RHO1:THICK1,RHO2:THICK2,...,RHON --positions X0:STEP:X1\n"
    "                  [--noise FRACTION --seed N] [--threads T] [--out FILE]\n"
    "\n"
    "Writes a text data file of a layered model computed by the layered-earth engine.\n"
    "  --type T          survey type: 0-3 frequency domain (channels in Hz),\n"
    "                    4-7 time domain (channels in s); type 6 needs --side-y and --offset\n"
    "  --size A          the loop's diameter (types 4, 5, 7), its side along the line\n"
    "                    (type 6) or the dipoles' spacing (types 0-3), m\n"
    "  --side-y Y        type 6: the loop's second side, m\n"
    "  --offset O        types 6 and 7: the receiver line's offset from the loop's centre, m\n"
    "  --height H        sensor height above the ground, m (types 0-3 and 5; default 0)\n"
    "  --channels ...    the gate times (s) or frequencies (Hz), separated by commas\n"
    "  --pulse P         time domain: the transmitter's pulse length, s (default 0)\n"
    "  --ramp R          time domain: the pulse's ramp, s (default 0; needs a pulse)\n"
    "  --bfield          time domain: the values are B per ampere, uT/A, not dB/dt per\n"
    "                    ampere and m2 of receiver area, uV/(A m2); a coincident loop's\n"
    "                    (type 4) are not divided by its area: its voltage per ampere,\n"
    "                    uV/A, and with --bfield the flux through it, uWb/A\n"
    "  --model ...       layer resistivities (ohm-m) and thicknesses (m), the last a half-space\n"
    "  --positions ...   sounding positions along the line, m\n"
    "  --noise, --seed   relative Gaussian noise and its seed\n"
    "  --threads T       worker threads (the output is the same for every T)\n"
    "  --out FILE        output file (standard output when absent)\n"
    "  --help            this text\n"
    "Exit status: 0 success, 2 bad arguments, 1 output or engine failure.\n";

// A fixed 768 KiB for the engine, plus 1536 bytes per sounding only when one thread computes them
// all. For example, 1000 positions on one thread give 786432 + 1536000 = 2322432 bytes.
std::size_t SynthHeapBytes(const SynthOptions &o)
{
    constexpr std::size_t EngineBytes = 768u << 10;
    const int threads = synthThreads(o);
    return EngineBytes + (threads == 1 ? BytesPerSounding * o.Positions.size() : 0);
}

// Per worker: 384 KiB plus its share of the soundings, rounded up by one. For example, 1000
// positions on 4 threads give 393216 + 1536*251 = 778752 bytes. A single thread has no workers,
// hence 0.
std::size_t SynthWorkerHeapBytes(const SynthOptions &o)
{
    // A slot engine's buffers, the filter designs and weight sets it makes or copies (~80 pages
    // on the 30-gate, 20-layer sounding) and its share of the soundings.
    constexpr std::size_t SlotEngineBytes = 384u << 10;
    const int threads = synthThreads(o);
    if (threads < 2)
        return 0;
    return SlotEngineBytes + BytesPerSounding * (o.Positions.size() / static_cast<std::size_t>(threads) + 1);
}

// Status 0 on success, 2 for bad arguments, 1 when output or the engine fails. parsed sees the
// options before any computing. done is called from inside the write callback, so it is not
// reached when the run throws.
int RunSynth(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
             const std::function<void(int status)> &done,
             const std::function<void(const SynthOptions &)> &parsed)
{
    // Help is recognised only as the sole argument; anywhere else it goes to the parser.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << SynthUsage;
        out.flush();
        return out ? 0 : 1;
    }
    SynthOptions o;
    try {
        o = ParseSynthArguments(args);
    } catch (const std::exception &e) {
        err << "qelt-synth: " << e.what() << "\n";
        return 2;
    }
    if (parsed)
        parsed(o);
    // Warns before the run about time gates no model could give, so their stars are not blamed on
    // the model.
    if (qelt::Describe(o.Type).TimeDomain)
        for (double t : o.Channels)
            if (!em1d::TimeGateResolvable(t, o.Pulse, o.Ramp, o.BField,
                                          o.Type != qelt::SurveyType::CoincidentLoops))
                err << "qelt-synth: the gate at " << real(t)
                    << " s has no value (written as *): the engine cannot compute it (inside a coincident "
                       "loop's "
                       "turn-off ramp, or less than 1e-8 s after a turn-off)\n";
    // Values of this model that the transforms cannot resolve are written as missing too.
    auto tellUnresolved = [&](const SynthUnresolved &u) {
        // The frequency-domain reason differs from the time-domain ones, and its gate is a
        // frequency in Hz.
        if (u.Count && !IsTimeDomain(o.Type))
            err << "qelt-synth: " << u.Count << (u.Count == 1 ? " value" : " values")
                << " of this model written as * (the first at position " << real(u.Position) << " m, "
                << real(u.Gate) << " Hz): 1 - H/Hp below 1e-13, less than the engine resolves\n";
        else if (u.Count)
            err << "qelt-synth: " << u.Count << (u.Count == 1 ? " value" : " values")
                << " of this model written as * (the first at position " << real(u.Position) << " m, gate "
                << real(u.Gate)
                << " s): the engine cannot give them to 1 % (the gate's switch-off and switch-on cancel to "
                   "below 0.25 % of their sizes inside the loop, 0.02 % outside it, a value inside the ramp "
                   "depends on the field before 1e-8 s, a coincident loop's value lies in its transform's "
                   "floor where the field over its disc cannot stand in, a receiver outside the loop relaxes too "
                   "slowly for the transform, an early gate needs frequencies beyond the transform's top, or a "
                   "late value lies far below its transform's terms)\n";
        err.flush();
    };
    try {
        if (o.OutFile.empty()) {
            // Flushed before the warnings so the data is out first, and done's status reflects
            // whether the stream failed.
            WriteSynthData(o, out, [&](const SynthUnresolved &u) {
                out.flush();
                tellUnresolved(u);
                if (done)
                    done(out ? 0 : 1);
            });
            out.flush();
            return out ? 0 : 1;
        }
        // The whole file at once, so a failed write keeps the old file (and a device stays one).
        std::ostringstream text;
        // The whole text is built in memory and written inside the callback. A failed write throws
        // out of WriteSynthData to the catch below (status 1), before tellUnresolved or done run.
        WriteSynthData(o, text, [&](const SynthUnresolved &u) {
            std::string why;
            if (!qelt::WriteWholeFile(o.OutFile, text.str(), &why))
                throw std::runtime_error("cannot write " + o.OutFile + ": " + why);
            tellUnresolved(u);
            if (done)
                done(0);
        });
        return 0;
    } catch (const std::exception &e) {
        err << "qelt-synth: " << e.what() << "\n";
        return 1;
    }
}
