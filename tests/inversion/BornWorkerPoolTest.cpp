/*
 * Checks BornWorkerPool against a serial pool: the thread cap, workers that start only with jobs,
 * how a job of n items is split into units and chunks, progress reporting, failure handling and
 * stopping. RecordingRunner writes one slot per item and counts calls atomically, so pooled and
 * serial results can be compared element by element. Tests read the pool's unit, chunk and done
 * counters after a job to check the split.
 */
#include "inversion/BornWorkerPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace born;

namespace
{

// Writes a value per item that depends on the kind and the item; records which thread ran it.
struct RecordingRunner : BornJobRunner {
    // Each item writes only its own slot, so workers never share an element; calls is atomic
    // because every worker increments it.
    std::vector<double> out;
    std::vector<int> kinds;
    std::atomic<int> calls{0};
    explicit RecordingRunner(int n) : out(n, 0.0), kinds(n, -1) {}
    void RunJob(int kind, int item) override
    {
        double s = 0;
        // Enough work per item for the threads to overlap.
        for (int k = 1; k < 2000; ++k)
            s += std::sin(item * 0.001 * k) / k;
        out[item] = s + kind;
        kinds[item] = kind;
        ++calls;
    }
};

struct CountingProgress : qelt::Progress {
    std::vector<int> gauges;
    int breaths = 0;
    void SetGauge(int p) override { gauges.push_back(p); }
    void SetStatusText(const std::string &) override {}
    void Breathe() override { ++breaths; }
    bool StopRequested() const override { return false; }
};

} // namespace

TEST(BornWorkerPool, ThreadCountIsCappedAndSerialBelowTwo)
{
    struct Case {
        int processors, threads;
    } cases[] = {{1, 1}, {2, 2}, {8, 8}, {20, 20}, {24, 20}};
    for (const Case &c : cases) {
        BornWorkerPool pool;
        pool.StartBornWorkers(c.processors);
        EXPECT_EQ(pool.BornThreadCount(), c.threads) << c.processors;
        EXPECT_EQ(pool.StartedWorkerCount(), 0) << "workers start with the first job";
    }
}

TEST(BornWorkerPool, PooledResultsEqualSerialForEveryJobShape)
{
    BornWorkerPool serial;
    serial.StartBornWorkers(1);
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    // Item by item (N <= 2 threads) and in chunks, with empty trailing units (9 = 2*4+1).
    for (int n : {0, 1, 3, 8, 9, 37, 180}) {
        for (int kind : {0, 1, 2, 3}) {
            RecordingRunner a(n), b(n);
            // Results must equal the serial pool's exactly, with every item run once and with the
            // requested kind.
            serial.Run(kind, n, a);
            pool.Run(kind, n, b);
            EXPECT_EQ(a.out, b.out) << n;
            EXPECT_EQ(b.calls.load(), n);
            for (int k : b.kinds)
                EXPECT_EQ(k, kind);
        }
    }
}

TEST(BornWorkerPool, UnitsAndChunks)
{
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    RecordingRunner r(9);
    // 8 items on 4 threads is at most 2 per thread, so items run one by one: chunk 0, one unit per
    // item, and the done counter ends at units - 1.
    pool.RunBornJobs(0, 8, r);
    EXPECT_EQ(pool.BornChunkSize(), 0);
    EXPECT_EQ(pool.BornUnitCount(), 8);
    EXPECT_EQ(pool.BornDoneCounter(), 7);
    // 9 items go in chunks of ceil(9 / 4) = 3 over 4 units; the fourth unit holds nothing.
    pool.RunBornJobs(0, 9, r);
    EXPECT_EQ(pool.BornChunkSize(), 3);
    EXPECT_EQ(pool.BornUnitCount(), 4);
    EXPECT_EQ(pool.BornDoneCounter(), 3) << "the empty last unit counts as finished";
}

TEST(BornWorkerPool, FewItemsStartFewWorkersAndLaterJobsKeepTheirKind)
{
    BornWorkerPool pool;
    pool.StartBornWorkers(6);
    RecordingRunner r(2);
    // Two items wake only two of the six workers; the 40-item job below wakes the rest.
    pool.RunBornJobs(1, 2, r);
    EXPECT_EQ(pool.StartedWorkerCount(), 2);
    RecordingRunner all(40);
    pool.RunBornJobs(2, 40, all);
    EXPECT_EQ(pool.StartedWorkerCount(), 6);
    // Every worker is awake now; a small job of another kind still runs that kind only.
    for (int rep = 0; rep < 50; ++rep) {
        RecordingRunner few(3);
        pool.RunBornJobs(rep % 4, 3, few);
        for (int k : few.kinds)
            ASSERT_EQ(k, rep % 4);
    }
}

TEST(BornWorkerPool, UnknownKindRunsNothing)
{
    BornWorkerPool pool;
    pool.StartBornWorkers(3);
    RecordingRunner r(5);
    // Kind 7 calls no RunJob, yet all 5 units are still counted through, ending at 4.
    pool.RunBornJobs(7, 5, r);
    EXPECT_EQ(r.calls.load(), 0);
    EXPECT_EQ(pool.BornDoneCounter(), 4);
}

TEST(BornWorkerPool, GaugeRisesMonotonicallyToTheEnd)
{
    for (int threads : {1, 4}) {
        BornWorkerPool pool;
        pool.StartBornWorkers(threads);
        CountingProgress progress;
        RecordingRunner r(30);
        // 30 of 60 columns are already done, so the gauge must start at 50 percent or more and end
        // at 100.
        pool.SetProgress(60, 30); // second half of a phase of 60 columns
        pool.Run(JobSensitivityColumn, 30, r, &progress);
        ASSERT_FALSE(progress.gauges.empty());
        for (size_t i = 1; i < progress.gauges.size(); ++i)
            EXPECT_GE(progress.gauges[i], progress.gauges[i - 1]);
        EXPECT_GE(progress.gauges.front(), 50);
        EXPECT_EQ(progress.gauges.back(), 100);
        EXPECT_EQ(pool.ProgressDone(), 60);
        EXPECT_GT(progress.breaths, 0);
    }
}

TEST(BornWorkerPool, FailingItemIsCountedAndRethrown)
{
    struct Failing : BornJobRunner {
        std::atomic<int> calls{0};
        void RunJob(int, int item) override
        {
            ++calls;
            if (item == 5)
                throw std::runtime_error("item 5");
        }
    } f;
    BornWorkerPool pool;
    pool.StartBornWorkers(4);
    // The exception from item 5 surfaces only after all 20 items have run.
    EXPECT_THROW(pool.RunBornJobs(0, 20, f), std::runtime_error);
    EXPECT_EQ(f.calls.load(), 20);
    RecordingRunner r(10);
    EXPECT_NO_THROW(pool.RunBornJobs(0, 10, r)); // the pool is still usable
}

TEST(BornWorkerPool, StopsWithoutAnyJobAndAfterJobs)
{
    {
        // Destroying a pool whose workers never started must return.
        BornWorkerPool pool;
        pool.StartBornWorkers(8);
    }
    BornWorkerPool pool;
    pool.StartBornWorkers(8);
    RecordingRunner r(100);
    pool.RunBornJobs(0, 100, r);
    // Stopping brings the started count to 0; later Run calls still process every item.
    pool.StopBornWorkers();
    EXPECT_EQ(pool.StartedWorkerCount(), 0);
    RecordingRunner s(10);
    pool.Run(0, 10, s); // serial after stopping
    EXPECT_EQ(s.calls.load(), 10);
}
