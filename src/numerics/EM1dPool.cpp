#include "numerics/EM1dPool.h"

#include "numerics/HeapPrefault.h"

#include <cstdlib>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QELT_HAVE_MXCSR 1
#endif

namespace
{

unsigned readFloatControl()
{
#ifdef QELT_HAVE_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

void writeFloatControl([[maybe_unused]] unsigned value)
{
#ifdef QELT_HAVE_MXCSR
    _mm_setcsr(value);
#endif
}

std::atomic<std::size_t> workerHeapPrefault{0};

struct TaskBatch {
    em1d::TaskFunction fn;
    void *context;
    int itemCount;
    alignas(64) std::atomic<int> next{0};
};

// Chunk `slot` of a task batch: the thread that took it claims the next unclaimed item until
// none is left, so a slow item holds up only its own thread.
void runSlot(void *context, int slot, int)
{
    auto *batch = static_cast<TaskBatch *>(context);
    for (;;) {
        const int item = batch->next.fetch_add(1, std::memory_order_relaxed);
        if (item >= batch->itemCount)
            return;
        batch->fn(batch->context, item, slot);
    }
}

} // namespace

namespace em1d
{

void SetWorkerHeapPrefault(std::size_t bytes)
{
    workerHeapPrefault.store(bytes, std::memory_order_relaxed);
}

int GetProcessorCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

EM1dWorker::EM1dWorker(WorkerPool &pool, int workerIndex)
    : WorkerIndex(workerIndex), pool_(pool), thread_([this] { Execute(); })
{
}

EM1dWorker::~EM1dWorker()
{
    Join();
}

void EM1dWorker::Join()
{
    if (thread_.joinable())
        thread_.join();
}

void EM1dWorker::Execute()
{
    writeFloatControl(pool_.floatControl_);
    // A thread's first allocation sets up its malloc arena (a fresh heap mapping, under the
    // process's memory-map lock): done as the thread starts, not inside its first batch, where
    // it held up the batch (and any lock the allocation was made under) for a millisecond.
    void *volatile first = std::malloc(64);
    std::free(first);
    // Where the process asks for it, the arena's pages are mapped in one call once every worker
    // is started, while the caller goes on with its own set-up: small pages, which take a tenth of
    // a millisecond where a huge page's clearing took a millisecond and held the worker out of
    // the first batch.
    if (const std::size_t prefault = workerHeapPrefault.load(std::memory_order_relaxed); prefault > 0) {
        pool_.launched_.wait(false, std::memory_order_acquire);
        PrefaultHeap(prefault, false);
    }
    std::uint32_t seen = pool_.startGeneration_;
    for (;;) {
        pool_.WaitForBatch(seen);
        // Take the generation before looking at the stop flag: a stop that bumps the
        // generation after this load wakes the next wait; one before it is seen here.
        seen = pool_.generation_.load(std::memory_order_acquire);
        if (pool_.terminate_.load(std::memory_order_acquire))
            return;
        pool_.RunChunks();
    }
}

WorkerPool::WorkerPool(int threadCount)
{
    Start(threadCount);
}

WorkerPool::~WorkerPool()
{
    Stop();
}

void WorkerPool::Start(int threadCount)
{
    Stop();
#ifdef QELT_HAVE_MXCSR
    _mm_setcsr(_mm_getcsr() | _MM_FLUSH_ZERO_ON);
#endif
    floatControl_ = readFloatControl();
    threadCount_ = threadCount < 1 ? 1 : threadCount;
    // One chunk per worker; fixed while the workers live, so that a worker still
    // leaving the previous batch reads it without a race.
    ChunkCount = threadCount_;
    if (threadCount_ < 2)
        return;
    terminate_.store(false, std::memory_order_release);
    launched_.store(false, std::memory_order_release);
    startGeneration_ = generation_.load(std::memory_order_acquire);
    PoolThreads.reserve(threadCount_);
    try {
        for (int i = 0; i + 1 < threadCount_; ++i)
            PoolThreads.push_back(std::make_unique<EM1dWorker>(*this, i));
    } catch (...) {
        SetLaunched();
        Stop();
        throw;
    }
    SetLaunched();
}

void WorkerPool::SetLaunched()
{
    launched_.store(true, std::memory_order_release);
    launched_.notify_all();
}

void WorkerPool::Stop()
{
    if (!PoolThreads.empty()) {
        terminate_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_acq_rel);
        generation_.notify_all();
        for (auto &t : PoolThreads)
            t->Join();
        PoolThreads.clear();
    }
    threadCount_ = 1;
}

void WorkerPool::WaitForBatch(std::uint32_t seen)
{
    // Sleeps in the kernel until the generation moves: an idle worker takes no processor
    // time from the other programs of a shared machine.
    generation_.wait(seen, std::memory_order_acquire);
}

void WorkerPool::RunChunks()
{
    for (;;) {
        // The acquire of the counter makes the batch inputs published before its reset visible.
        const int i = NextChunk.fetch_add(1, std::memory_order_acq_rel) + 1;
        if (i >= ChunkCount || i < 0)
            return;
        const int begin = i * ChunkSize;
        const int end = begin + ChunkSize < itemCount_ ? begin + ChunkSize : itemCount_;
        if (begin < end)
            fn_(context_, begin, end);
        if (ChunksDone.fetch_add(1, std::memory_order_acq_rel) + 1 == ChunkCount - 1)
            ChunksDone.notify_one();
    }
}

void WorkerPool::RunBatch(int itemCount, BatchFunction fn, void *context)
{
    if (itemCount <= 0)
        return;
    if (PoolThreads.empty()) {
        fn(context, 0, itemCount);
        return;
    }
    fn_ = fn;
    context_ = context;
    itemCount_ = itemCount;
    ChunkSize = (itemCount + threadCount_ - 1) / threadCount_;
    ChunksDone.store(-1, std::memory_order_release);
    NextChunk.store(-1, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();

    RunChunks();

    // Sleeps until the last chunk is counted (its worker notifies).
    for (;;) {
        const int done = ChunksDone.load(std::memory_order_acquire);
        if (done >= ChunkCount - 1)
            break;
        ChunksDone.wait(done, std::memory_order_acquire);
    }
}

void WorkerPool::RunTasks(int itemCount, TaskFunction fn, void *context)
{
    if (itemCount <= 0)
        return;
    if (PoolThreads.empty()) {
        for (int item = 0; item < itemCount; ++item)
            fn(context, item, 0);
        return;
    }
    // One chunk per slot: chunk i is run by one thread at a time, so slot i's state has one user.
    TaskBatch batch{fn, context, itemCount};
    RunBatch(threadCount_, runSlot, &batch);
}

} // namespace em1d
