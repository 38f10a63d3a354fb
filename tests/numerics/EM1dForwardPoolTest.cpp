// Worker pool: chunking, slots of task batches, reuse, sleeping workers, clean start and stop.
#include "numerics/EM1dPool.h"
#include "numerics/HeapPrefault.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace em1d;

namespace
{

struct Record {
    std::vector<int> hits;
    std::mutex m;
    std::set<std::pair<int, int>> chunks;
    std::set<std::thread::id> threads;
};

void recordChunk(void *ctx, int begin, int end)
{
    auto *r = static_cast<Record *>(ctx);
    for (int k = begin; k < end; ++k)
        ++r->hits[k]; // each slot has one writer
    std::lock_guard<std::mutex> lock(r->m);
    r->chunks.insert({begin, end});
    r->threads.insert(std::this_thread::get_id());
}

} // namespace

TEST(EM1dPool, EveryItemOnceInEqualChunks)
{
    struct Case {
        int threads, items;
        std::set<std::pair<int, int>> chunks;
    };
    const std::vector<Case> cases = {
        {8, 100, {{0, 13}, {13, 26}, {26, 39}, {39, 52}, {52, 65}, {65, 78}, {78, 91}, {91, 100}}},
        {4, 100, {{0, 25}, {25, 50}, {50, 75}, {75, 100}}},
        {8, 3, {{0, 1}, {1, 2}, {2, 3}}}, // surplus chunks are empty and still counted
        {1, 100, {{0, 100}}},             // no workers: the caller runs the batch
    };
    for (const auto &c : cases) {
        WorkerPool pool(c.threads);
        // The calling thread is one of the threads: it takes chunks too.
        EXPECT_EQ(pool.WorkerCount(), c.threads >= 2 ? c.threads - 1 : 0);
        for (int batch = 0; batch < 50; ++batch) {
            Record r;
            r.hits.assign(c.items, 0);
            pool.RunBatch(c.items, recordChunk, &r);
            EXPECT_EQ(r.hits, std::vector<int>(c.items, 1)) << c.threads << " threads, batch " << batch;
            EXPECT_EQ(r.chunks, c.chunks);
        }
    }
}

TEST(EM1dPool, BatchesReuseTheSameWorkers)
{
    WorkerPool pool(4);
    std::set<std::thread::id> all;
    for (int batch = 0; batch < 200; ++batch) {
        Record r;
        r.hits.assign(100, 0);
        pool.RunBatch(100, recordChunk, &r);
        all.insert(r.threads.begin(), r.threads.end());
    }
    // Three workers and the calling thread, never more.
    EXPECT_LE(all.size(), 4u);
}

TEST(EM1dPool, StartStopCyclesAreClean)
{
    // Under ThreadSanitizer (cmake -DQELT_TSAN=ON) this shows races and leaked threads.
    for (int cycle = 0; cycle < 1000; ++cycle) {
        WorkerPool pool(cycle % 3 == 0 ? 1 : 2 + cycle % 7);
        if (cycle % 2 == 0) {
            Record r;
            r.hits.assign(100, 0);
            pool.RunBatch(100, recordChunk, &r);
            ASSERT_EQ(r.hits, std::vector<int>(100, 1));
        }
    }
}

namespace
{

struct HeapUse {
    std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> started{0};
    std::mutex m;
    std::vector<long> workerFaults; // of the chunks that ran on a worker
};

// Each of the batch's chunks runs on a thread of its own (each waits for the others to start),
// takes 1 MB of small blocks from its thread's heap and counts the page faults that cost.
void useHeap(void *ctx, int, int)
{
    auto *use = static_cast<HeapUse *>(ctx);
    use->started.fetch_add(1);
    for (int k = 0; k < 5000 && use->started.load() < 3; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    std::vector<char *> blocks;
    for (int k = 0; k < 256; ++k) {
        blocks.push_back(static_cast<char *>(std::malloc(4000)));
        std::fill(blocks.back(), blocks.back() + 4000, 1);
    }
    getrusage(RUSAGE_THREAD, &after);
    for (char *p : blocks)
        std::free(p);
    if (std::this_thread::get_id() != use->caller) {
        const std::lock_guard hold(use->m);
        use->workerFaults.push_back(after.ru_minflt - before.ru_minflt);
    }
}

} // namespace

TEST(EM1dPool, WorkersMapTheHeapTheyWereToldToAhead)
{
    if (PrefaultHeap(1u << 20) == 0)
        GTEST_SKIP() << "no heap to map ahead on this system or build";
    // In a fresh process, as the tools start their pool: here a worker may take over the malloc
    // arena an earlier test's thread left behind and carve its blocks from that arena's old free
    // chunks, which the prefault need not have touched (the count then depended on the tests
    // that ran before).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            SetWorkerHeapPrefault(2u << 20);
            HeapUse use;
            {
                WorkerPool pool(3);
                pool.RunBatch(3, useHeap, &use);
            }
            // 1 MB is 256 fresh pages in a heap not mapped ahead; a few stray ones otherwise.
            bool mapped = use.workerFaults.size() == 2;
            for (long faults : use.workerFaults) {
                std::fprintf(stderr, "a worker's page faults for 1 MB of small blocks: %ld\n", faults);
                mapped = mapped && faults < 16;
            }
            std::fflush(stderr);
            std::_Exit(mapped ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(EM1dPool, AnExceptionLeavesNoThreadBehind)
{
    auto threadCount = [] {
        int n = 0;
        for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/task"))
            ++n;
        return n;
    };
    const int before = threadCount();
    try {
        WorkerPool pool(4);
        EXPECT_EQ(threadCount(), before + 3);
        throw std::runtime_error("stopped");
    } catch (const std::runtime_error &) {
    }
    // A joined thread's entry leaves /proc a moment after the join returns (the kernel reaps it
    // after waking the joiner): wait for it, bounded.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (threadCount() != before && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(threadCount(), before);
    EXPECT_GE(GetProcessorCount(), 1);
}

namespace
{

struct SlotRecord {
    std::vector<int> slotOfItem;
    std::vector<std::atomic<int>> busy; // per slot: calls running now
    std::atomic<int> overlaps{0};
    explicit SlotRecord(int items, int slots) : slotOfItem(items, -1), busy(slots) {}
};

void recordTask(void *ctx, int item, int slot)
{
    auto *r = static_cast<SlotRecord *>(ctx);
    if (r->busy[slot].fetch_add(1) != 0)
        ++r->overlaps;
    r->slotOfItem[item] = slot; // each item has one writer
    std::this_thread::yield();
    r->busy[slot].fetch_sub(1);
}

// Scheduling state of every thread of the process but the calling one ('R' running, 'S' asleep).
std::vector<char> otherThreadStates()
{
    std::vector<char> states;
    const std::string self = std::to_string(static_cast<long>(::gettid()));
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/task")) {
        if (e.path().filename() == self)
            continue;
        std::ifstream stat(e.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size())
            states.push_back(text[close + 2]);
    }
    return states;
}

} // namespace

TEST(EM1dPool, EveryTaskRunsOnceAndNoSlotRunsTwoAtATime)
{
    for (const auto &[threads, items] : std::vector<std::pair<int, int>>{{8, 100}, {3, 40}, {8, 5}, {1, 7}}) {
        WorkerPool pool(threads);
        for (int batch = 0; batch < 20; ++batch) {
            SlotRecord r(items, threads);
            pool.RunTasks(items, recordTask, &r);
            EXPECT_EQ(r.overlaps.load(), 0);
            for (int i = 0; i < items; ++i) {
                ASSERT_GE(r.slotOfItem[i], 0) << threads << " threads, item " << i << " never ran";
                ASSERT_LT(r.slotOfItem[i], threads) << threads << " threads, item " << i;
            }
        }
    }
}

namespace
{

// Item 0 takes 600 ms, every other item 2 ms.
struct SlowFirstItem {
    std::vector<int> slotOfItem;
    explicit SlowFirstItem(int items) : slotOfItem(items, -1) {}
};

void slowFirstTask(void *ctx, int item, int slot)
{
    auto *r = static_cast<SlowFirstItem *>(ctx);
    std::this_thread::sleep_for(std::chrono::milliseconds(item == 0 ? 600 : 2));
    r->slotOfItem[item] = slot;
}

} // namespace

TEST(EM1dPool, TasksGoToWhicheverThreadIsFree)
{
    // Dealt to fixed slots, items 4, 8, ..., 36 would wait behind the slow item 0 on its slot.
    // Handed out as threads come free, the thread of item 0 takes no other item while the
    // others work through the line (40 items at 2 ms on three threads: about 30 ms).
    WorkerPool pool(4);
    SlowFirstItem r(40);
    pool.RunTasks(40, slowFirstTask, &r);
    const int slow = r.slotOfItem[0];
    ASSERT_GE(slow, 0);
    int shared = 0;
    for (int i = 1; i < 40; ++i) {
        ASSERT_GE(r.slotOfItem[i], 0) << "item " << i;
        shared += r.slotOfItem[i] == slow;
    }
    EXPECT_EQ(shared, 0);
}

TEST(EM1dPool, IdleWorkersSleep)
{
    WorkerPool pool(8);
    Record r;
    r.hits.assign(100, 0);
    pool.RunBatch(100, recordChunk, &r);
    // Between batches no worker polls: after a short pause every worker is asleep.
    std::vector<char> states;
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        states = otherThreadStates();
        if (std::count(states.begin(), states.end(), 'R') == 0)
            break;
    }
    EXPECT_EQ(std::count(states.begin(), states.end(), 'R'), 0);
    EXPECT_GE(states.size(), 7u);
}
