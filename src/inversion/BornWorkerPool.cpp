/*
 * Runs the items of a Born job either in order on the calling thread or on worker threads that are
 * started lazily and then reused. RunBornJobs writes the job's shape under the mutex, advances
 * generation_ and wakes the workers. Each worker claims units through claimCounter_, runs their
 * items and decrements busy_. The caller waits on finished_ until busy_ reaches 0, polling its
 * progress every 10 ms when it has one. StartBornWorkers must set the thread count before any
 * pooled job; the first exception an item throws is kept and rethrown by the caller.
 */
#include "inversion/BornWorkerPool.h"

#include "numerics/EM1dPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define QELT_BORN_MXCSR 1
#endif

namespace born
{
namespace
{

unsigned readFloatControl()
{
#ifdef QELT_BORN_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void writeFloatControl([[maybe_unused]] unsigned value)
{
#ifdef QELT_BORN_MXCSR
    _mm_setcsr(value);
#endif
}

thread_local bool onWorker = false;

void setFlushToZero()
{
#ifdef QELT_BORN_MXCSR
    _mm_setcsr(_mm_getcsr() | 0x8000u);
#endif
}

} // namespace

int GetSystemProcessorCount()
{
    return std::max(1, em1d::GetProcessorCount());
}

void RunClaimed(BornWorkerPool *pool, int count, const std::function<void(int)> &fn, qelt::Progress *progress)
{
    // Serial fallback: a worker that started a job would wait for busy_ to reach 0 while being
    // counted in it itself, so nested calls run in place.
    if (!pool || pool->BornThreadCount() < 2 || count < 2 || BornWorkerPool::OnWorker()) {
        for (int i = 0; i < count; ++i)
            fn(i);
        return;
    }
    // Each pool unit calls RunJob once, and that call drains the shared counter, so items go to
    // whichever thread is free; count 100 on 8 threads gives 8 units that share items 0..99
    // between them.
    struct Claims : BornJobRunner {
        const std::function<void(int)> &fn;
        int count;
        std::atomic<int> next{0};
        Claims(const std::function<void(int)> &f, int n) : fn(f), count(n) {}
        void RunJob(int, int) override
        {
            for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
                fn(i);
        }
    } claims(fn, count);
    // Since N is at most the thread count, the chunk size is 0 and each unit is one RunJob call;
    // JobKernelSample is a kind that ItemDone ignores, so the gauge stays put.
    pool->RunBornJobs(JobKernelSample, std::min(count, pool->BornThreadCount()), claims, progress);
}

BornWorkerPool::~BornWorkerPool()
{
    StopBornWorkers();
}

void BornWorkerPool::StartBornWorkers(int processors)
{
    StopBornWorkers();
    // Flush-to-zero is set before the control word is read, so every worker started later copies
    // it along with the rest of the state.
    setFlushToZero();
    floatControl_ = readFloatControl();
    if (processors < 1)
        processors = GetSystemProcessorCount();
    // 32 processors give 20 threads, while 1 gives 1, and Run then stays serial.
    threadCount_ = std::min(MaxThreads, processors);
    if (threadCount_ <= 1)
        threadCount_ = 1;
}

void BornWorkerPool::StopBornWorkers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // terminate_ is set under the mutex so that no worker's wait predicate can miss it. It is
        // cleared after the joins so the pool can start again, and threadCount_ 0 keeps Run serial
        // until StartBornWorkers is called.
        terminate_ = true;
    }
    wake_.notify_all();
    for (std::thread &t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    terminate_ = false;
    busy_ = 0;
    threadCount_ = 0;
}

bool BornWorkerPool::OnWorker()
{
    return onWorker;
}

int BornWorkerPool::StartedWorkerCount() const
{
    return static_cast<int>(threads_.size());
}

// Called with the mutex held: new workers wait for the generation after the current one.
void BornWorkerPool::EnsureWorkers(int count)
{
    count = std::min(count, threadCount_);
    while (static_cast<int>(threads_.size()) < count) {
        const int index = static_cast<int>(threads_.size());
        const std::uint64_t seen = generation_;
        threads_.emplace_back([this, index, seen] {
            onWorker = true;
            writeFloatControl(floatControl_);
            std::uint64_t last = seen;
            for (;;) {
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    // The predicate guards against spurious wake-ups; RunUnits is called outside
                    // the lock so that the workers run in parallel.
                    wake_.wait(lock, [&] { return terminate_ || generation_ != last; });
                    if (terminate_)
                        return;
                    last = generation_;
                }
                RunUnits(index);
                std::lock_guard<std::mutex> lock(mutex_);
                // The last worker to finish wakes RunBornJobs.
                if (--busy_ == 0)
                    finished_.notify_all();
            }
        });
    }
}

void BornWorkerPool::SetProgress(int total, int done)
{
    progressTotal_.store(total);
    progressDone_.store(done);
    // With total 7 and done 3, 42.86 rounds to 43.
    gauge_.store(total > 0 ? static_cast<int>(std::lround(done * 100.0 / total)) : 0);
}

// Counts one finished sensitivity item and raises the gauge; it never moves back.
void BornWorkerPool::ItemDone(int, int kind)
{
    if (kind != JobSensitivityColumn)
        return;
    const int done = progressDone_.fetch_add(1) + 1;
    const int total = progressTotal_.load();
    if (total <= 0)
        return;
    const int p = static_cast<int>(std::lround(done * 100.0 / total));
    int g = gauge_.load();
    // On failure compare_exchange_weak reloads g, so a thread can only raise the gauge: with 51
    // stored, a late 50 leaves it unchanged.
    while (p > g && !gauge_.compare_exchange_weak(g, p)) {
    }
}

void BornWorkerPool::RunUnits(int index)
{
    // The job state is read without the lock because RunBornJobs wrote it under the mutex before
    // advancing generation_, which this worker read under the same mutex.
    const int kind = kind_;
    const int n = itemCount_;
    const int units = unitCount_;
    const int chunk = chunkSize_;
    BornJobRunner *runner = runner_;
    auto runItem = [&](int item) {
        try {
            if (kind >= 0 && kind <= 3)
                runner->RunJob(kind, item);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
        // The item is counted even when it threw, so the gauge still reaches the total.
        ItemDone(index, kind);
    };
    for (;;) {
        // claimCounter_ starts at -1, so the first claim is unit 0. Chunked example: N = 50 on 8
        // threads gives chunk 7 and 8 units, and unit 7 runs only item 49.
        const int u = claimCounter_.fetch_add(1) + 1;
        if (u < 0 || u >= units)
            return;
        if (chunk == 0) {
            runItem(u);
        } else {
            const int last = std::min((u + 1) * chunk, n);
            for (int j = u * chunk; j < last; ++j)
                runItem(j);
        }
        doneCounter_.fetch_add(1);
    }
}

void BornWorkerPool::RunBornJobs(int kind, int N, BornJobRunner &runner, qelt::Progress *progress)
{
    if (N <= 0)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // Every worker is back in its wait (busy_ = 0) before the counters are reset, so none
    // can take a unit of this job with the previous job's settings.
    claimCounter_.store(-1);
    doneCounter_.store(-1);
    if (N > 2 * threadCount_) {
        chunkSize_ = (N + threadCount_ - 1) / threadCount_;
        unitCount_ = threadCount_;
    } else {
        chunkSize_ = 0;
        unitCount_ = N;
    }
    itemCount_ = N;
    kind_ = kind;
    runner_ = &runner;
    failure_ = nullptr;
    EnsureWorkers(std::min(unitCount_, threadCount_));
    // Every started worker is woken, including those this job has no unit for; they claim nothing
    // and only decrement busy_.
    busy_ = static_cast<int>(threads_.size());
    ++generation_;
    wake_.notify_all();

    int shown = -1;
    while (busy_ > 0) {
        if (!progress) {
            finished_.wait(lock, [&] { return busy_ == 0; });
            break;
        }
        finished_.wait_for(lock, std::chrono::milliseconds(10), [&] { return busy_ == 0; });
        // The lock is released around the progress calls so that the workers can take it to
        // decrement busy_.
        lock.unlock();
        const int g = gauge_.load();
        if (kind == JobSensitivityColumn && g != shown) {
            progress->SetGauge(g);
            shown = g;
        }
        progress->Breathe();
        lock.lock();
    }
    if (progress && kind == JobSensitivityColumn && gauge_.load() != shown)
        progress->SetGauge(gauge_.load());
    runner_ = nullptr;
    // Reached only once busy_ is 0, so no worker is still calling the runner when the item's
    // exception is rethrown.
    if (failure_) {
        std::exception_ptr f = failure_;
        failure_ = nullptr;
        std::rethrow_exception(f);
    }
}

void BornWorkerPool::Run(int kind, int N, BornJobRunner &runner, qelt::Progress *progress)
{
    if (threadCount_ >= 2) {
        RunBornJobs(kind, N, runner, progress);
        return;
    }
    for (int i = 0; i < N; ++i) {
        if (kind >= 0 && kind <= 3)
            runner.RunJob(kind, i);
        if (kind == JobSensitivityColumn) {
            const int before = gauge_.load();
            ItemDone(0, kind);
            if (progress) {
                if (gauge_.load() != before)
                    progress->SetGauge(gauge_.load());
                progress->Breathe();
            }
        }
    }
}

} // namespace born
