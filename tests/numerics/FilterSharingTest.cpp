// The filters every engine and worker share: the built-in tables hold the bits of the run-time
// design, and engines on many threads at once get the weights one engine gets alone.
#include "numerics/BornKernelFilters.h"
#include "numerics/DefaultFilterGrids.h"
#include "numerics/EM1d.h"
#include "numerics/LayeredEarthFilters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <vector>

namespace
{

// cache, tag, cut-off, count, grid: one type may have tables on two grids
using Key = std::tuple<int, int, double, int, arofdoubleM>;

// Every matrix of the default grids, designed by the SVD with the built-in tables out of the way.
std::map<Key, std::pair<arofdoubleM, araroffloatM>> designedAtRunTime()
{
    std::map<Key, std::pair<arofdoubleM, araroffloatM>> out;
    filterdesign::PseudoInverseCache *caches[] = {&HankelFourierCache(), &KernelFilterCache()};
    for (auto *c : caches) {
        c->clear();
        c->useBuiltIns(false);
    }
    DesignDefaultFilterGrids();
    for (int id = 0; id < 2; ++id) {
        caches[id]->forEach(
            [&](int tag, double threshold, int count, const arofdoubleM &grid, const araroffloatM &P) {
                out[{id, tag, threshold, count, grid}] = {grid, P};
            });
        caches[id]->clear();
        caches[id]->useBuiltIns(true);
    }
    return out;
}

} // namespace

TEST(BuiltInFilterTables, HoldTheBitsOfTheRunTimeDesignForEveryDefaultGrid)
{
    const auto designed = designedAtRunTime();
    ASSERT_EQ(designed.size(), static_cast<std::size_t>(filterdesign::BuiltInPseudoInverseCount));
    for (int e = 0; e < filterdesign::BuiltInPseudoInverseCount; ++e) {
        const filterdesign::BuiltInPseudoInverse &b = filterdesign::BuiltInPseudoInverses[e];
        const auto it =
            designed.find({b.Cache, b.Tag, b.Threshold, b.Count, arofdoubleM(b.Grid, b.Grid + b.Count)});
        ASSERT_NE(it, designed.end()) << "table " << e;
        const auto &[grid, P] = it->second;
        EXPECT_EQ(grid, arofdoubleM(b.Grid, b.Grid + b.Count)) << "table " << e;
        const filterdesign::PseudoInverseMatrix table =
            b.Split ? filterdesign::PseudoInverseMatrix(b.Split, static_cast<std::size_t>(b.Count))
                    : filterdesign::PseudoInverseMatrix(b.Values, static_cast<std::size_t>(b.Count));
        int differing = 0;
        for (int i = 0; i < b.Count; ++i)
            for (int j = 0; j < b.Count; ++j) { // bit for bit, the 80-bit values included
                const long double v = table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                differing += std::memcmp(&P[i][j], &v, 10) != 0;
            }
        EXPECT_EQ(differing, 0) << "table " << e << " (cache " << b.Cache << ", tag " << b.Tag << ")";
        if (b.Split) { // and the rows' largest values of the run-time design's split form
            const filterdesign::PseudoInverseMatrix designed(P);
            EXPECT_EQ(arofdoubleM(table.rowMagnitudes(), table.rowMagnitudes() + b.Count),
                      arofdoubleM(designed.rowMagnitudes(), designed.rowMagnitudes() + b.Count))
                << "table " << e;
        }
    }
    // A design through the tables gives the run-time design's weights.
    arofdoubleM grid, w, wTable;
    CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, 3e-4, true, grid, wTable);
    HankelFourierCache().clear();
    HankelFourierCache().useBuiltIns(false);
    CosineSineFilterOnLogGrid(100, 100, 1e-9L, 1e9L, 3e-4, true, grid, w);
    HankelFourierCache().clear();
    HankelFourierCache().useBuiltIns(true);
    EXPECT_EQ(w, wTable);
}

TEST(SharedFilterDesigns, EnginesOnManyThreadsGetTheWeightsOfOneEngineAlone)
{
    // Distances and gate times no other test asks for, so that the threads design them at once.
    const arofdoubleM radii{13.25, 77.5, 301.0};
    const std::vector<double> times{1.5e-5, 2.5e-4, 3.5e-3};
    const int N = em1d::EngineSettings{}.HankelAbscissaCount;
    auto designAll = [&](em1d::Engine &e, ararofdoubleM &j0, ararofdoubleM &j1, ararofdoubleM &sine) {
        arofdoubleM grid;
        e.DesignHankel(0, N, N, em1d::WavenumberFirst, em1d::WavenumberLast, radii, true, grid, j0);
        e.DesignHankel(1, N, N, em1d::WavenumberFirst, em1d::WavenumberLast, radii, true, grid, j1);
        sine.resize(times.size());
        for (std::size_t i = 0; i < times.size(); ++i)
            e.DesignCosineSine(em1d::TimeGridCount, em1d::TimeGridCount, em1d::TimeGridFirst,
                               em1d::TimeGridLast, times[i], true, grid, sine[i]);
    };
    constexpr int Threads = 8;
    std::vector<ararofdoubleM> j0(Threads), j1(Threads), sine(Threads);
    {
        std::vector<std::jthread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&, t] {
                em1d::Engine e;
                designAll(e, j0[t], j1[t], sine[t]);
            });
    }
    // The designers themselves, without the store, give the same bits.
    arofdoubleM grid;
    ararofdoubleM want0, want1;
    HankelFilterOnLogGrid(0, N, N, em1d::WavenumberFirst, em1d::WavenumberLast, radii, grid, want0);
    HankelFilterOnLogGrid(1, N, N, em1d::WavenumberFirst, em1d::WavenumberLast, radii, grid, want1);
    for (int t = 0; t < Threads; ++t) {
        EXPECT_EQ(j0[t], want0) << "thread " << t;
        EXPECT_EQ(j1[t], want1) << "thread " << t;
        for (std::size_t i = 0; i < times.size(); ++i) {
            arofdoubleM w;
            CosineSineFilterOnLogGrid(em1d::TimeGridCount, em1d::TimeGridCount, em1d::TimeGridFirst,
                                      em1d::TimeGridLast, times[i], true, grid, w);
            EXPECT_EQ(sine[t][i], w) << "thread " << t << ", time " << times[i];
        }
    }
}

TEST(SharedFilterDesigns, AFailedDesignReachesEveryThreadThatAskedAndIsMadeAgain)
{
    // 99 test functions on a 100-point grid: the designer refuses. Threads asking at once all get
    // the refusal (none waits forever for a design that failed, none reads an empty entry), and a
    // later request is designed again rather than answered from a broken entry.
    constexpr double t = 7.25e-4; // a time no other test asks for
    auto ask = [&](em1d::Engine &e) {
        arofdoubleM grid, w;
        e.DesignCosineSine(em1d::TimeGridCount, em1d::TimeGridCount - 1, em1d::TimeGridFirst,
                           em1d::TimeGridLast, t, true, grid, w);
    };
    for (int round = 0; round < 2; ++round) {
        constexpr int Threads = 8;
        std::vector<int> refused(Threads, 0);
        {
            std::vector<std::jthread> workers;
            for (int k = 0; k < Threads; ++k)
                workers.emplace_back([&, k] {
                    em1d::Engine e;
                    try {
                        ask(e);
                    } catch (const std::invalid_argument &) {
                        refused[k] = 1;
                    }
                });
        }
        EXPECT_EQ(refused, std::vector<int>(Threads, 1)) << "round " << round;
    }
    // The same time with a valid request is unaffected.
    em1d::Engine e;
    arofdoubleM grid, w, want;
    e.DesignCosineSine(em1d::TimeGridCount, em1d::TimeGridCount, em1d::TimeGridFirst, em1d::TimeGridLast, t,
                       true, grid, w);
    CosineSineFilterOnLogGrid(em1d::TimeGridCount, em1d::TimeGridCount, em1d::TimeGridFirst,
                              em1d::TimeGridLast, t, true, grid, want);
    EXPECT_EQ(w, want);
}

TEST(SharedFilterDesigns, AClearedCacheDesignsItsMatricesAgain)
{
    // A thread keeps the matrices it used last at hand; clear() and useBuiltIns() must reach it,
    // and a cache made later (even at the same address) must never see another cache's matrices.
    const arofdoubleM grid = filterdesign::LogGrid(6, 1.0L, 100.0L);
    auto identity = [](const arofdoubleM &g, int) {
        araroffloatM A(g.size(), aroffloatM(g.size(), 0.0L));
        for (std::size_t i = 0; i < g.size(); ++i)
            A[i][i] = 1.0L;
        return A;
    };
    auto doubled = [](const arofdoubleM &g, int) {
        araroffloatM A(g.size(), aroffloatM(g.size(), 0.0L));
        for (std::size_t i = 0; i < g.size(); ++i)
            A[i][i] = 2.0L;
        return A;
    };
    for (int round = 0; round < 2; ++round) {
        filterdesign::PseudoInverseCache cache(-1);
        EXPECT_EQ((*cache.get(0, 1e-12, grid, 6, identity))[2][2], 1.0L) << "round " << round;
        EXPECT_EQ((*cache.get(0, 1e-12, grid, 6, doubled))[2][2], 1.0L) << "kept, round " << round;
        cache.clear();
        EXPECT_EQ((*cache.get(0, 1e-12, grid, 6, doubled))[2][2], 0.5L) << "after clear, round " << round;
        cache.useBuiltIns(true);
        EXPECT_EQ((*cache.get(0, 1e-12, grid, 6, identity))[2][2], 0.5L) << "still kept, round " << round;
    }
}
