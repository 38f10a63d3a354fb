#pragma once
// Worker pool of the Born engine: a fixed set of threads that wait for a job, claim its
// units through atomic counters and write only the output slots of the items they claimed.
// Jobs are started from the main thread, which lets the window breathe while it waits.
//
// Workers are started lazily (a worker that no job has needed yet does not exist), copy the
// floating-point control state of the thread that created the pool (so pooled and serial
// results are bit-identical), and are joined when the pool is destroyed.
#include "core/Progress.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace born
{

// Job kinds of the Born engine.
enum BornJobKind : int {
    JobCellIntegrals = 0,     // one item = one mesh column
    JobHostResponse = 1,      // one item = one wavenumber
    JobKernelSample = 2,      // one item = one wavenumber
    JobSensitivityColumn = 3, // one item = one mesh column; moves the gauge
};

// What runs one item of a job. Implementations write only the slots of that item.
class BornJobRunner
{
  public:
    virtual ~BornJobRunner() = default;
    virtual void RunJob(int kind, int item) = 0;
};

// Number of processors the operating system reports (at least 1).
int GetSystemProcessorCount();

class BornWorkerPool;
// Items 0..count-1 of fn, each claimed by whichever worker is free (one pool job of at most
// one unit per worker; fn writes only its item's slots); in order on the calling thread
// without a pool of two or more threads, or when called from inside a pool job.
void RunClaimed(BornWorkerPool *pool, int count, const std::function<void(int)> &fn,
                qelt::Progress *progress = nullptr);

class BornWorkerPool
{
  public:
    static constexpr int MaxThreads = 20;

    // No workers: every job runs serially on the calling thread.
    BornWorkerPool() = default;
    ~BornWorkerPool();
    BornWorkerPool(const BornWorkerPool &) = delete;
    BornWorkerPool &operator=(const BornWorkerPool &) = delete;

    // Sets flush-to-zero on the calling thread and prepares min(20, processors) workers
    // (none below 2); processors < 1 means the system's count.
    void StartBornWorkers(int processors = 0);
    // Stops and joins every worker that was started.
    void StopBornWorkers();

    int BornThreadCount() const { return threadCount_; }
    // True on a worker thread of any pool: a job item must not start another job.
    static bool OnWorker();
    // Workers that a job has started so far.
    int StartedWorkerCount() const;

    // Runs items 0..N-1 of the job kind on the workers and returns when all have finished.
    // Needs BornThreadCount() >= 2. An exception thrown by an item is rethrown here after
    // every unit has been counted.
    void RunBornJobs(int kind, int N, BornJobRunner &runner, qelt::Progress *progress = nullptr);

    // The pool when there is one, else items 0..N-1 in order on the calling thread.
    void Run(int kind, int N, BornJobRunner &runner, qelt::Progress *progress = nullptr);

    // Progress of the sensitivity job (kind 3): the driver sets the total and the done count
    // before a phase; the gauge shows done * 100 / total, rounded, and never moves back.
    void SetProgress(int total, int done);
    int ProgressDone() const { return progressDone_.load(); }
    int GaugePosition() const { return gauge_.load(); }

    // Shape of the last job (for callers that report it).
    int BornUnitCount() const { return unitCount_; }
    int BornChunkSize() const { return chunkSize_; }
    int BornDoneCounter() const { return doneCounter_.load(); }

  private:
    void WorkerLoop(int index);
    void RunUnits(int index);
    void ItemDone(int index, int kind);
    void EnsureWorkers(int count);

    int threadCount_ = 0;
    unsigned floatControl_ = 0;
    std::vector<std::thread> threads_;

    // Job state, written by the main thread under the mutex before the generation moves on.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::uint64_t generation_ = 0;
    int busy_ = 0;
    bool terminate_ = false;
    int kind_ = -1;
    int itemCount_ = 0;
    int unitCount_ = 0;
    int chunkSize_ = 0;
    BornJobRunner *runner_ = nullptr;
    std::exception_ptr failure_;

    alignas(64) std::atomic<int> claimCounter_{-1};
    alignas(64) std::atomic<int> doneCounter_{-1};
    alignas(64) std::atomic<int> progressDone_{0};
    std::atomic<int> progressTotal_{0};
    std::atomic<int> gauge_{0};
};

} // namespace born
