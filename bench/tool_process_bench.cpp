// Whole `qelt-synth` processes, start-up included: one central-loop sounding at one thread, and
// a line of 400 such soundings at 1 and 8 threads (the sounding of forward_bench: 100 m loop,
// 30 gates from 1e-5 to 1e-2 s, 0.02 s pulse with a 1e-5 s ramp, 20 layers). Each run is a
// fresh process writing to /dev/null; the counters give the processes' CPU time (all threads)
// and the load average when the benchmark ran, which a shared machine needs beside any figure.
// QELT_SYNTH=<binary> runs another build's qelt-synth (a before/after comparison in one run).
// BM_SynthRatios runs the three in turn and reports the goals' ratios from the same minutes.
// BM_SynthOneCoincidentSounding: one sounding of a 20 m coincident loop over 300 ohm-m, 10 m, on
// 1e4 ohm-m, whose late gates take the field over the loop's disc: its process is mostly the
// disc's point receivers' filter designs.
// BM_InvertBornFixedAgainstCentralLoop200 runs whole `qelt-invert` Born iterations;
// BM_SynthFixedRectangleAgainstCentralLoop and BM_InvertPseudo2DFixedRectangle100 the fixed
// rectangle's line through `qelt-synth` and pseudo-2D against the central loop's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

std::string twentyLayerModel()
{
    std::string m;
    double t = 4.0;
    char buf[64];
    for (int k = 0; k < 20; ++k) {
        const double rho = 50.0 * std::pow(10.0, 0.8 * std::sin(0.5 * k));
        if (k < 19) {
            std::snprintf(buf, sizeof buf, "%.17g:%.17g,", rho, t);
            t *= 1.12;
        } else {
            std::snprintf(buf, sizeof buf, "%.17g", rho);
        }
        m += buf;
    }
    return m;
}

std::string gates()
{
    std::string c;
    char buf[32];
    for (int i = 0; i < 30; ++i) {
        std::snprintf(buf, sizeof buf, "%s%.17g", i ? "," : "", 1e-5 * std::pow(1e3, i / 29.0));
        c += buf;
    }
    return c;
}

// Runs the tool once with stdout on /dev/null; returns the child's CPU seconds.
double runOnce(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(args[0] + " failed");
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

std::vector<std::string> toolArguments(int soundings, int threads)
{
    const std::string positions = "0:10:" + std::to_string(10 * (soundings - 1));
    const char *other = std::getenv("QELT_SYNTH");
    return {other ? other : QELT_SYNTH_PATH,
            "--type",
            "5",
            "--size",
            "100",
            "--channels",
            gates(),
            "--pulse",
            "0.02",
            "--ramp",
            "1e-5",
            "--model",
            twentyLayerModel(),
            "--positions",
            positions,
            "--threads",
            std::to_string(threads)};
}

double wallSeconds(const std::vector<std::string> &args, double *cpu = nullptr)
{
    const auto start = std::chrono::steady_clock::now();
    const double c = runOnce(args);
    if (cpu)
        *cpu += c;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Times the process args runs, its CPU per run and the load average as counters.
void timeProcess(benchmark::State &state, const std::vector<std::string> &args)
{
    double cpu = 0.0;
    for (auto _ : state)
        state.SetIterationTime(wallSeconds(args, &cpu));
    double load[1] = {0.0};
    getloadavg(load, 1);
    state.counters["process_cpu_ms"] =
        benchmark::Counter(1e3 * cpu / static_cast<double>(state.iterations()));
    state.counters["load"] = load[0];
}

void runTool(benchmark::State &state, int soundings, int threads)
{
    timeProcess(state, toolArguments(soundings, threads));
}

void BM_SynthOneSounding(benchmark::State &state)
{
    runTool(state, 1, 1);
}
BENCHMARK(BM_SynthOneSounding)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Arg: gates, from 1e-6 to 0.1 s at equal steps of log t (11: two a decade, 26: five), after a
// step-off. One thread, the start-up and the disc's designs included.
void BM_SynthOneCoincidentSounding(benchmark::State &state)
{
    const int count = static_cast<int>(state.range(0));
    std::string channels;
    char buf[32];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buf, sizeof buf, "%s%.6g", i ? "," : "", 1e-6 * std::pow(1e5, i / (count - 1.0)));
        channels += buf;
    }
    const char *other = std::getenv("QELT_SYNTH");
    const std::vector<std::string> args = {other ? other : QELT_SYNTH_PATH,
                                           "--type",
                                           "4",
                                           "--size",
                                           "20",
                                           "--channels",
                                           channels,
                                           "--model",
                                           "300:10,1e4",
                                           "--positions",
                                           "0:10:0",
                                           "--threads",
                                           "1"};
    timeProcess(state, args);
}
BENCHMARK(BM_SynthOneCoincidentSounding)
    ->Arg(11)
    ->Arg(26)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// Arg: threads.
void BM_SynthLine400(benchmark::State &state)
{
    runTool(state, 400, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_SynthLine400)->Arg(1)->Arg(8)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two ratios of the goals measured in the same minutes: each iteration runs the one-sounding
// process, the 400 soundings at one thread and at eight, one after the other, so that a shared
// machine's slow and fast spells fall on all three alike. The counters are the ratios of the
// medians: eight threads' speed-up over one, and the one-sounding run over the 400 at one thread.
void BM_SynthRatios(benchmark::State &state)
{
    const auto one = toolArguments(1, 1), line1 = toolArguments(400, 1), line8 = toolArguments(400, 8);
    std::vector<double> tOne, t1, t8;
    for (auto _ : state) {
        tOne.push_back(wallSeconds(one));
        t1.push_back(wallSeconds(line1));
        t8.push_back(wallSeconds(line8));
        state.SetIterationTime(tOne.back() + t1.back() + t8.back());
    }
    double load[1] = {0.0};
    getloadavg(load, 1);
    state.counters["one_ms"] = 1e3 * median(tOne);
    state.counters["line400_1_ms"] = 1e3 * median(t1);
    state.counters["line400_8_ms"] = 1e3 * median(t8);
    state.counters["speedup_8"] = median(t1) / median(t8);
    state.counters["one_over_400"] = median(tOne) / median(t1);
    state.counters["load"] = load[0];
}
BENCHMARK(BM_SynthRatios)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(25);

// One Born iteration through whole `qelt-invert` processes (8 threads) on two lines of 200
// stations every 10 m from -995 m made by qelt-synth with the same model and 20 gates from 1e-5
// to 1e-2 s: a fixed circular loop of 500 m (type 7, the line through its centre) and a 100 m
// central loop (type 5). The timed figure is the fixed-loop run; the counters give both runs'
// wall clock and CPU and their ratio. QELT_INVERT=<binary> runs another build's qelt-invert.
void BM_InvertBornFixedAgainstCentralLoop200(benchmark::State &state)
{
    char dir[] = "/tmp/qelt-born-bench-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("no temporary folder");
    std::string channels;
    for (int g = 0; g < 20; ++g) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.3g", g ? "," : "", 1e-5 * std::pow(1e3, g / 19.0));
        channels += text;
    }
    const std::string fixed = std::string(dir) + "/fixed.t2d", central = std::string(dir) + "/central.t2d";
    const std::vector<std::string> common = {"--channels",  channels,     "--pulse", "0.01",
                                             "--ramp",      "1e-5",       "--model", "100:30,10:40,300",
                                             "--positions", "-995:10:995"};
    auto synth = [&](std::vector<std::string> args, const std::string &out) {
        args.insert(args.begin(), QELT_SYNTH_PATH);
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), {"--out", out});
        runOnce(args);
    };
    synth({"--type", "7", "--size", "500", "--offset", "0"}, fixed);
    synth({"--type", "5", "--size", "100"}, central);
    const char *other = std::getenv("QELT_INVERT");
    auto invert = [&](const std::string &input) {
        return std::vector<std::string>{other ? other : QELT_INVERT_PATH,
                                        input,
                                        "--engine",
                                        "born",
                                        "--iterations",
                                        "1",
                                        "--threads",
                                        "8"};
    };
    double cpuFixed = 0.0, cpuCentral = 0.0, wallFixed = 0.0, wallCentral = 0.0;
    for (auto _ : state) {
        const double w = wallSeconds(invert(fixed), &cpuFixed);
        state.SetIterationTime(w);
        wallFixed += w;
        wallCentral += wallSeconds(invert(central), &cpuCentral);
    }
    std::remove(fixed.c_str());
    std::remove(central.c_str());
    rmdir(dir);
    const double n = static_cast<double>(state.iterations());
    double load[1] = {0.0};
    getloadavg(load, 1);
    state.counters["fixed_s"] = wallFixed / n;
    state.counters["central_s"] = wallCentral / n;
    state.counters["fixed_cpu_s"] = cpuFixed / n;
    state.counters["central_cpu_s"] = cpuCentral / n;
    state.counters["ratio"] = wallFixed / wallCentral;
    state.counters["cpu_ratio"] = cpuFixed / cpuCentral;
    state.counters["load"] = load[0];
}
BENCHMARK(BM_InvertBornFixedAgainstCentralLoop200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A fixed rectangle's line against a central loop's, one thread each: `qelt-synth` of Arg
// soundings of the forward_bench sounding's gates, pulse and model, from a 200 x 200 m rectangle
// (type 6) to receivers every 10 m (400: -1995 to 1995 m; 1600: every 2.5 m from -1998.75 m) on
// the line through its centre, and from the 100 m central loop of BM_SynthLine400 at as many
// places. The timed figure is the fixed loop's run; the counters give both processes' CPU time
// and their ratio, the fixed loop's cost per sounding in central-loop soundings.
// QELT_SYNTH=<binary> runs another build's qelt-synth for both.
void BM_SynthFixedRectangleAgainstCentralLoop(benchmark::State &state)
{
    const int soundings = static_cast<int>(state.range(0));
    std::vector<std::string> central = toolArguments(soundings, 1), fixed = central;
    const std::string positions = soundings == 1600 ? "-1998.75:2.5:1998.75" : "-1995:10:1995";
    fixed[2] = "6";
    fixed[4] = "200";
    fixed.insert(fixed.begin() + 5, {"--side-y", "200", "--offset", "0"});
    fixed[fixed.size() - 3] = positions;
    double cpuFixed = 0.0, cpuCentral = 0.0;
    for (auto _ : state) {
        state.SetIterationTime(wallSeconds(fixed, &cpuFixed));
        wallSeconds(central, &cpuCentral);
    }
    const double n = static_cast<double>(state.iterations());
    double load[1] = {0.0};
    getloadavg(load, 1);
    state.counters["fixed_cpu_s"] = cpuFixed / n;
    state.counters["central_cpu_s"] = cpuCentral / n;
    state.counters["cpu_ratio"] = cpuFixed / cpuCentral;
    state.counters["load"] = load[0];
}
BENCHMARK(BM_SynthFixedRectangleAgainstCentralLoop)
    ->Arg(400)
    ->Arg(1600)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Two pseudo-2D iterations through whole `qelt-invert` processes at one thread on 100 stations
// every 10 m from -495 m, made by qelt-synth with the model 100:30,10:40,300 and 20 gates from
// 1e-5 to 1e-2 s: a fixed rectangle of 200 x 200 m (type 6, the line through its centre) and a
// 100 m central loop (type 5). The timed figure is the fixed-loop run; the counters give both
// runs' CPU and their ratio. QELT_INVERT=<binary> runs another build's qelt-invert.
void BM_InvertPseudo2DFixedRectangle100(benchmark::State &state)
{
    char dir[] = "/tmp/qelt-pseudo2d-bench-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("no temporary folder");
    std::string channels;
    for (int g = 0; g < 20; ++g) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%.3g", g ? "," : "", 1e-5 * std::pow(1e3, g / 19.0));
        channels += text;
    }
    const std::string fixed = std::string(dir) + "/fixed.t2d", central = std::string(dir) + "/central.t2d";
    const std::vector<std::string> common = {"--channels",  channels,     "--pulse", "0.01",
                                             "--ramp",      "1e-5",       "--model", "100:30,10:40,300",
                                             "--positions", "-495:10:495"};
    auto synth = [&](std::vector<std::string> args, const std::string &out) {
        args.insert(args.begin(), QELT_SYNTH_PATH);
        args.insert(args.end(), common.begin(), common.end());
        args.insert(args.end(), {"--out", out});
        runOnce(args);
    };
    synth({"--type", "6", "--size", "200", "--side-y", "200", "--offset", "0"}, fixed);
    synth({"--type", "5", "--size", "100"}, central);
    const char *other = std::getenv("QELT_INVERT");
    auto invert = [&](const std::string &input) {
        return std::vector<std::string>{other ? other : QELT_INVERT_PATH,
                                        input,
                                        "--engine",
                                        "pseudo2d",
                                        "--iterations",
                                        "2",
                                        "--threads",
                                        "1"};
    };
    double cpuFixed = 0.0, cpuCentral = 0.0;
    for (auto _ : state) {
        state.SetIterationTime(wallSeconds(invert(fixed), &cpuFixed));
        wallSeconds(invert(central), &cpuCentral);
    }
    std::remove(fixed.c_str());
    std::remove(central.c_str());
    rmdir(dir);
    const double n = static_cast<double>(state.iterations());
    double load[1] = {0.0};
    getloadavg(load, 1);
    state.counters["fixed_cpu_s"] = cpuFixed / n;
    state.counters["central_cpu_s"] = cpuCentral / n;
    state.counters["cpu_ratio"] = cpuFixed / cpuCentral;
    state.counters["load"] = load[0];
}
BENCHMARK(BM_InvertPseudo2DFixedRectangle100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
