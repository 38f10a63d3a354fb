#pragma once
// Worker pool of the layered-earth engine: a fixed set of threads that take
// equal chunks of a batch (the wavenumbers of one frequency when one sounding is
// all there is) or single items as they become free (the soundings of a line)
// through atomic counters and write only their own output slots. Idle workers sleep in the kernel (no
// spinning).
//
// The pool is an object: destroying it stops and joins every worker, so no
// path (an exception included) can leave threads behind. Workers copy the
// floating-point control state of the thread that started the pool, so pooled
// and serial results are bit-identical.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace em1d
{

// Number of processors the system reports (at least 1).
int GetProcessorCount();

// Heap bytes that each worker thread started from now on maps ahead in its own malloc arena
// (PrefaultHeap), once the pool has started all its workers (a populating call beside the thread
// starts would hold them up: both take the memory-map lock), for a short-lived tool that knows
// what its workers will use: a page's first touch costs a fault, and the workers' first stations
// would fault side by side on the path every other thread waits for. 0, the default, maps nothing
// ahead. Process-wide, like the malloc settings it relies on.
void SetWorkerHeapPrefault(std::size_t bytes);

// Work of one chunk: items [begin, end) of the batch.
using BatchFunction = void (*)(void *context, int begin, int end);
// Work of one item of a task batch, run on slot `slot` (0 .. ThreadCount() - 1).
using TaskFunction = void (*)(void *context, int item, int slot);

class WorkerPool;

// One worker; WorkerIndex is its position in the pool.
class EM1dWorker
{
  public:
    EM1dWorker(WorkerPool &pool, int workerIndex);
    ~EM1dWorker();
    EM1dWorker(const EM1dWorker &) = delete;
    EM1dWorker &operator=(const EM1dWorker &) = delete;

    int WorkerIndex;
    void Join();

  private:
    void Execute();
    WorkerPool &pool_;
    std::thread thread_;
};

class WorkerPool
{
  public:
    // Without workers: batches run on the calling thread.
    WorkerPool() = default;
    // Start(threadCount) at once.
    explicit WorkerPool(int threadCount);
    ~WorkerPool();

    // Sets flush-to-zero on the calling thread and starts threadCount - 1 workers
    // (stopping any running ones first): the calling thread is the last of the
    // threadCount threads, since it takes chunks while it waits. Fewer than two
    // threads start no worker.
    void Start(int threadCount);
    // Stops and joins every worker; batches then run on the calling thread.
    void Stop();

    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    int ThreadCount() const { return threadCount_; }
    int WorkerCount() const { return static_cast<int>(PoolThreads.size()); }

    // Runs fn over items [0, itemCount) in ChunkCount = ThreadCount() chunks of
    // ceil(itemCount / ThreadCount()) items and returns when every chunk is
    // counted (empty chunks included). The calling thread takes chunks too
    // instead of spinning idle.
    void RunBatch(int itemCount, BatchFunction fn, void *context);

    // Runs fn over items [0, itemCount), whole items per call: each item goes to whichever
    // thread is free (items are claimed in order), under the slot s (0 .. ThreadCount() - 1) of
    // that thread; no two calls on one slot overlap, so a caller may keep per-slot state. Which
    // slot an item lands on varies from run to run. Without workers every item runs on the
    // calling thread, slot 0.
    void RunTasks(int itemCount, TaskFunction fn, void *context);

  private:
    friend class EM1dWorker;
    void RunChunks();
    void WaitForBatch(std::uint32_t seen);
    void SetLaunched();

    int threadCount_ = 1;
    std::vector<std::unique_ptr<EM1dWorker>> PoolThreads;

    // Batch state, published before the counters are reset.
    BatchFunction fn_ = nullptr;
    void *context_ = nullptr;
    int itemCount_ = 0;
    int ChunkCount = 0;
    int ChunkSize = 0;

    alignas(64) std::atomic<int> NextChunk{-1};
    alignas(64) std::atomic<int> ChunksDone{-1};
    alignas(64) std::atomic<std::uint32_t> generation_{0};
    std::atomic<bool> terminate_{false};
    // Set once Start has started every worker: a worker maps its heap ahead only then, so that
    // its populating call does not hold up the thread starts (they take the same memory-map lock).
    std::atomic<bool> launched_{false};
    std::uint32_t startGeneration_ = 0;
    unsigned floatControl_ = 0;

  public:
    // Work buffers of the engine's kernel, kept with the pool so that they live as
    // long as the engine and are reused from frequency to frequency.
    std::shared_ptr<void> KernelState;
};

} // namespace em1d
