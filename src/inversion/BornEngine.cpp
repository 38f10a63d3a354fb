/*
 * Runs the engine's jobs: RunJobs passes items to the worker pool when it has at least two threads
 * and runs them in order otherwise. RunJobsBalanced lets workers claim items one at a time from a
 * shared atomic counter. RunJob maps a job kind onto the routine that fills one item.
 */
#include "inversion/BornEngine.h"

#include <algorithm>
#include <atomic>

namespace born
{

void BornEngine::RunJobs(int kind, int N)
{
    if (N <= 0)
        return;
    // With one thread or no pool, the items run in order on the calling thread.
    if (Pool && Pool->BornThreadCount() >= 2) {
        Pool->RunBornJobs(kind, N, *this, JobProgress);
        return;
    }
    for (int i = 0; i < N; ++i)
        RunJob(kind, i);
}

void BornEngine::RunJobsBalanced(int kind, int N)
{
    if (N <= 0)
        return;
    if (!Pool || Pool->BornThreadCount() < 2) {
        for (int i = 0; i < N; ++i)
            RunJob(kind, i);
        return;
    }
    struct Claims : BornJobRunner {
        BornEngine &engine;
        int kind, count;
        std::atomic<int> next{0};
        Claims(BornEngine &e, int k, int n) : engine(e), kind(k), count(n) {}
        void RunJob(int, int) override
        {
            // Each worker takes the next unclaimed index until the counter reaches count. For
            // example, with N = 5 on 2 workers, whichever worker finishes first takes item 2.
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                engine.RunJob(kind, i);
        }
    } claims(*this, kind, N);
    // Kind 3 would move the gauge once per worker: the claims run under a neutral kind.
    Pool->RunBornJobs(JobKernelSample, std::min(N, Pool->BornThreadCount()), claims, JobProgress);
}

void BornEngine::RunJob(int kind, int item)
{
    switch (kind) {
    case JobCellIntegrals:
        IntegrateCellKernels(*this, item);
        break;
    case JobHostResponse:
        HostResponseSample(*this, item);
        break;
    case JobKernelSample:
        KernelSample(*this, item);
        break;
    case JobSensitivityColumn:
        CellSensitivityColumn(*this, item);
        break;
    // Unknown kinds do nothing.
    default:
        break;
    }
}

} // namespace born
