#include "numerics/HeapPrefault.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Allocates and writes `total` bytes in blocks of `blockBytes`.
void allocate(std::size_t total, std::size_t blockBytes, std::vector<void *> &blocks)
{
    for (std::size_t done = 0; done < total; done += blockBytes) {
        void *p = std::malloc(blockBytes);
        std::memset(p, 1, blockBytes);
        blocks.push_back(p);
    }
}

// Maps `ahead` bytes, then allocates 1 MB in small vectors and in blocks above glibc's default
// mapping threshold, and ends the process: status 0 if the allocations took fewer page faults than
// `below`, or (with `ahead` zero) at least `atLeast`; 1 otherwise, 2 if nothing could be mapped.
[[noreturn]] void allocateAfterPrefault(std::size_t ahead, long below, long atLeast)
{
    if (ahead > 0 && em1d::PrefaultHeap(ahead) < ahead - 2 * 4096)
        std::_Exit(2);
    std::vector<void *> blocks;
    blocks.reserve(1024);
    const long before = minorFaults();
    allocate(512u << 10, 4000, blocks);
    allocate(512u << 10, 200u << 10, blocks);
    const long faults = minorFaults() - before;
    std::fprintf(stderr, "%zu bytes ahead: %ld faults\n", ahead, faults);
    std::_Exit(faults < below && faults >= atLeast ? 0 : 1);
}

} // namespace

// Both ways of mapping ahead: the heap's top moved onto a huge page (up to 2 MB) and a block
// populated page by page (beyond). Without either, the 1 MB takes about 256 fresh pages. Each case
// runs in a freshly started process ("threadsafe" death tests run the binary again), whose heap
// has no freed blocks that earlier tests left for these allocations to reuse.
TEST(HeapPrefault, AllocationsAfterItFindTheirPagesMapped)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocators own the heap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateAfterPrefault(0, 100000, 200), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(allocateAfterPrefault(2u << 20, 16, 0), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(allocateAfterPrefault(3u << 20, 16, 0), testing::ExitedWithCode(0), "");
    EXPECT_EQ(em1d::PrefaultHeap(0), 0u);
}

namespace
{

// Maps 10 MB ahead, lets another thread map a little of its own heap, then takes 9 MB in small
// blocks, frees them and takes them again; exits 0 if the second round took few page faults.
[[noreturn]] void allocateAgainAfterASmallerCall()
{
    constexpr std::size_t Size = 10u << 20, Used = 9u << 20;
    if (em1d::PrefaultHeap(Size) < Size - 2 * 4096)
        std::_Exit(2);
    std::thread worker([] { em1d::PrefaultHeap(256u << 10); });
    worker.join();
    std::vector<void *> blocks;
    blocks.reserve(4096);
    allocate(Used, 4000, blocks);
    for (void *p : blocks)
        std::free(p);
    blocks.clear();
    const long before = minorFaults();
    allocate(Used, 4000, blocks);
    const long faults = minorFaults() - before;
    std::fprintf(stderr, "again: %ld faults\n", faults);
    std::_Exit(faults < 64 ? 0 : 1);
}

} // namespace

// The malloc settings are the process's: a worker thread's smaller call must not lower them, or the
// heap a larger call kept is trimmed at the next free and faulted in again (~2 300 pages here).
TEST(HeapPrefault, ASmallerCallOnAnotherThreadKeepsTheLargerHeapMapped)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocators own the heap";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(allocateAgainAfterASmallerCall(), testing::ExitedWithCode(0), "");
}
