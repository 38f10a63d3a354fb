#pragma once

// One timed Born run per benchmark iteration on a fresh copy of a line, with the process's CPU
// time (all threads) and its peak memory as counters.

#include "core/Progress.h"
#include "inversion/BornEngine.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace bench
{

inline double ProcessCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

inline void RunBornIterations(benchmark::State &state, const qelt::LineState &start,
                              qelt::InversionSettings settings, int threads)
{
    qelt::NoProgress progress;
    born::BornWorkerPool pool;
    pool.StartBornWorkers(threads);
    double cpu = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        qelt::LineState line = start;
        born::BornEngine engine(line, settings, &pool);
        engine.JobProgress = &progress;
        engine.CellWidth = 10;
        const double before = ProcessCpuSeconds();
        state.ResumeTiming();
        born::RunBornInversion(engine);
        benchmark::DoNotOptimize(line.ModelValues);
        state.PauseTiming();
        cpu += ProcessCpuSeconds() - before;
        state.ResumeTiming();
    }
    // CPU time of all threads (user and system): the steadier measure on a shared machine.
    state.counters["process_cpu_s"] = cpu / static_cast<double>(state.iterations());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxrss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace bench
