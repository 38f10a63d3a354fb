#pragma once
// Synthetic data files: a layered model at a row of positions, computed by the
// layered-earth engine and written in the text data file format.
//
//   qelt-synth --type T --size A [--side-y Y] [--offset O] [--height H]
//              --channels C1,C2,... [--pulse P] [--ramp R] [--bfield]
//              --model RHO1:THICK1,RHO2:THICK2,...,RHON --positions X0:STEP:X1
//              [--noise FRACTION --seed N] [--threads T] [--out FILE]
//
// --threads sets the worker pool (default: as the program, up to 8); the output is
// the same bit for bit for every T.
//
// --help prints the usage to out (exit status 0). Exit status 0 on success, 2 for bad
// arguments (one line on err), 1 when the
// output cannot be written or the engine refuses the set-up.
#include "numerics/SurveyTypes.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace em1d
{
class Engine;
struct StationData;
} // namespace em1d

struct SynthOptions {
    qelt::SurveyType Type = qelt::SurveyType::VmdAlongLine;
    double Size = 0.0;
    double SideY = 0.0;
    double Offset = 0.0;
    double Height = 0.0;
    std::vector<double> Channels; // Hz (types 0-3) or s (types 4-7)
    double Pulse = 0.0;
    double Ramp = 0.0;
    bool BField = false;
    std::vector<double> Resistivities, Thicknesses;
    std::vector<double> Positions;
    double Noise = 0.0;
    std::uint64_t Seed = 0;
    int Threads = 0; // 0: as the program
    std::string OutFile;
};

// Parses the arguments; throws std::invalid_argument with a one-line message.
SynthOptions ParseSynthArguments(const std::vector<std::string> &args);

// The values a run wrote as missing at gates that other models may give (see
// em1d::TimeGateResolvable for those no model gives): values of this model below what the
// transforms resolve. Count, and the first one's position and gate time.
struct SynthUnresolved {
    std::size_t Count = 0;
    double Position = 0.0, Gate = 0.0;
};

// Computes and writes the file text. whenWritten, if given, is called once the last byte is
// written to out, while the engine and its workers still stand, with what is returned.
// computed, if given, is called for each station once it is computed, on the thread that computed
// it, with the engine that did (a slot's with several threads), the station's index and its data
// (for tests that look into how the engine took it).
using SynthStationComputed = std::function<void(em1d::Engine &, std::size_t, const em1d::StationData &)>;
SynthUnresolved WriteSynthData(const SynthOptions &options, std::ostream &out,
                               const std::function<void(const SynthUnresolved &)> &whenWritten = {},
                               const SynthStationComputed &computed = {});

// The heap a run takes on the thread that calls RunSynth, for the tool to map ahead in one call
// (numerics/HeapPrefault.h): the engine's buffers and, when it computes on that thread alone,
// every sounding's results and text too. Sized on a 64-sided loop with 30 gates and 20 layers;
// a larger run faults the rest of its pages as it goes.
std::size_t SynthHeapBytes(const SynthOptions &options);
// The heap each worker thread of a run takes (its engine's buffers, the weight sets it copies and
// the soundings it computes), for the tool to map as the workers start (numerics/EM1dPool.h); 0
// for a run on one thread.
std::size_t SynthWorkerHeapBytes(const SynthOptions &options);

// The usage text that --help prints (to out, exit status 0).
extern const char *const SynthUsage;

// done, if given, is called with the exit status as soon as the output is complete and before
// the engine is freed: 0 once the file is written or out is flushed, 1 if out failed. qelt-synth
// ends the process there. Not called for --help or bad arguments, nor when the computation or
// the file's write fails (RunSynth then returns 1 as before).
// parsed, if given, is called with the options once the arguments are read, before any work.
int RunSynth(const std::vector<std::string> &args, std::ostream &out, std::ostream &err,
             const std::function<void(int status)> &done = {},
             const std::function<void(const SynthOptions &)> &parsed = {});
