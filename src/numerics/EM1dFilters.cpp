// Binds the engine to the program's Hankel and cosine/sine filter designs, through one store of
// designed weights per process: every engine and worker thread reads the weights of a distance or
// a gate time designed once, by whichever engine asked first. A design is a function of its
// request alone, so where it came from never changes a bit.
#include "numerics/EM1d.h"

#include "numerics/BornKernelFilters.h"
#include "numerics/J1RowInterpolation.h"
#include "numerics/LayeredEarthFilters.h"
#include "numerics/LoopWeights.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

namespace em1d
{

namespace
{

using GridKey = std::tuple<int, long double, long double>;
using HankelKey = std::tuple<int, int, GridKey, bool, double>; // kind, count, grid, domain, radius
using CosineSineKey = std::tuple<int, GridKey, bool, double>;  // count, grid, sine, time
using Weights = std::shared_ptr<const arofdoubleM>;
// A loop's request as numbers: grid, kind, circle, receiver point and polygon vertices.
using LoopKey = std::vector<double>;

// Beyond this many designs the store starts afresh (about 80 MB; a long session over many data sets).
constexpr std::size_t StoreLimit = 100000;

// A lock for sections of a microsecond or so (a map look-up or insertion): a waiter spins a
// little before it sleeps, since on a loaded machine a sleep and its wake-up take hundreds of
// microseconds, and threads designing side by side meet here at every design.
class BriefLock
{
  public:
    void lock()
    {
        for (int spin = 0; held_.exchange(true, std::memory_order_acquire); ++spin) {
            if (spin < 64)
                continue;
            if (spin < 128) {
                std::this_thread::yield();
            } else {
                sleepers_.fetch_add(1);
                held_.wait(true);
                sleepers_.fetch_sub(1);
            }
        }
    }
    // A wake-up is a system call: made only when a thread may be asleep. Both steps are sequentially
    // consistent, so either the sleeper's count is seen here or the sleeper sees the lock free.
    void unlock()
    {
        held_.store(false);
        if (sleepers_.load() > 0)
            held_.notify_one();
    }

  private:
    std::atomic<bool> held_{false};
    std::atomic<int> sleepers_{0};
};

class DesignStore;
DesignStore &store();

// Designs are made outside the store's lock, so that threads asking for different keys design
// side by side; a key has one entry from its first request on, and a thread asking for a key
// another is designing waits for that design only. A design that fails is forgotten (every
// thread that waited for it gets its exception) and made again at the next request.
class DesignStore
{
  public:
    void hankel(int kind, int n, int count, long double first, long double last, const arofdoubleM &radii,
                bool domainIsTime, arofdoubleM &grid, ararofdoubleM &weights)
    {
        for (double r : radii)
            if (!std::isfinite(r)) // no key for such a value: designed as asked, not kept
                return HankelFilterOnLogGrid(kind, n, count, first, last, radii, grid, weights, domainIsTime);
        const GridKey g{n, first, last};
        std::vector<std::shared_ptr<Slot>> slots(radii.size());
        arofdoubleM mine; // the distances this call designs, and their slots
        std::vector<std::shared_ptr<Slot>> mineSlots;
        Weights gridValues;
        {
            const std::lock_guard hold(lock_);
            trim();
            gridValues = gridOf(g);
            for (std::size_t i = 0; i < radii.size(); ++i) {
                std::shared_ptr<Slot> &slot = hankel_[{kind, count, g, domainIsTime, radii[i]}];
                if (!slot) {
                    slot = std::make_shared<Slot>();
                    mine.push_back(radii[i]);
                    mineSlots.push_back(slot);
                }
                slots[i] = slot;
            }
        }
        if (!mine.empty()) {
            try {
                arofdoubleM designedGrid;
                ararofdoubleM rows;
                HankelFilterOnLogGrid(kind, n, count, first, last, mine, designedGrid, rows, domainIsTime);
                for (std::size_t i = 0; i < mine.size(); ++i)
                    mineSlots[i]->set(std::make_shared<const arofdoubleM>(std::move(rows[i])));
            } catch (...) {
                {
                    const std::lock_guard hold(lock_);
                    for (std::size_t i = 0; i < mine.size(); ++i)
                        forget(hankel_, {kind, count, g, domainIsTime, mine[i]}, mineSlots[i]);
                }
                for (const std::shared_ptr<Slot> &slot : mineSlots)
                    slot->fail(std::current_exception());
                throw;
            }
        }
        grid = *gridValues;
        weights.resize(radii.size());
        for (std::size_t i = 0; i < radii.size(); ++i)
            weights[i] = *slots[i]->get();
    }

    void cosineSine(int n, int count, long double first, long double last, double t, bool sine,
                    arofdoubleM &grid, arofdoubleM &weights)
    {
        if (!std::isfinite(t))
            return CosineSineFilterOnLogGrid(n, count, first, last, t, sine, grid, weights);
        const GridKey g{n, first, last};
        Weights gridValues;
        {
            const std::lock_guard hold(lock_);
            gridValues = gridOf(g);
        }
        const Weights w = designOnce(cosineSine_, CosineSineKey{count, g, sine, t}, [&] {
            arofdoubleM designedGrid, designed;
            CosineSineFilterOnLogGrid(n, count, first, last, t, sine, designedGrid, designed);
            return designed;
        });
        grid = *gridValues;
        weights = *w;
    }

    // A loop outline's weights, kept per request; the static field rides as the last value.
    void loop(int n, long double first, long double last, const LoopOutline &outline, complex point,
              bool coincident, arofdoubleM &weights, double &staticField)
    {
        LoopKey key{double(n),      double(first),     double(last),      coincident ? 1.0 : 0.0,
                    outline.Radius, outline.Centre.re, outline.Centre.im, point.re,
                    point.im};
        for (const complex &v : outline.Vertices) {
            key.push_back(v.re);
            key.push_back(v.im);
        }
        for (double v : key)
            if (!std::isfinite(v)) { // no key for such a value: designed as asked, not kept
                designLoop(n, first, last, outline, point, coincident, weights, staticField);
                return;
            }
        const Weights w = designOnce(loops_, key, [&] {
            arofdoubleM designed;
            double st = 0.0;
            designLoop(n, first, last, outline, point, coincident, designed, st);
            designed.push_back(st);
            return designed;
        });
        weights.assign(w->begin(), w->end() - 1);
        staticField = w->back();
    }

    // J1 rows at the distances of a point receiver's loop quadrature, interpolated from the node
    // rows (J1RowInterpolation.h), which are designed once for the process; a distance outside
    // the nodes is designed as asked.
    ararofdoubleM j1Rows(int n, long double first, long double last, const arofdoubleM &radii)
    {
        ararofdoubleM rows(radii.size());
        std::vector<int> firstNodes(radii.size());
        std::vector<std::size_t> exactAt;
        arofdoubleM exact;
        int lowest = J1RowNodes::Highest, highest = J1RowNodes::Lowest;
        for (std::size_t i = 0; i < radii.size(); ++i) {
            int f = 0;
            if (J1RowFirstNode(radii[i], f)) {
                firstNodes[i] = f;
                lowest = std::min(lowest, f);
                highest = std::max(highest, f + J1RowNodes::InterpolationPoints - 1);
            } else {
                firstNodes[i] = J1RowNodes::Lowest - 1;
                exactAt.push_back(i);
                exact.push_back(radii[i]);
            }
        }
        // The nodes the rows need, in order.
        std::vector<int> nodes;
        if (lowest <= highest) {
            std::vector<char> needed(static_cast<std::size_t>(highest - lowest + 1), 0);
            for (const int f : firstNodes)
                if (f >= J1RowNodes::Lowest)
                    std::fill_n(needed.begin() + (f - lowest), J1RowNodes::InterpolationPoints, 1);
            for (int i = lowest; i <= highest; ++i)
                if (needed[static_cast<std::size_t>(i - lowest)])
                    nodes.push_back(i);
        }
        const std::vector<Weights> nodeRows = j1NodeRows(n, first, last, nodes);
        std::vector<const double *> stencil(J1RowNodes::InterpolationPoints);
        // In the order of their nodes, which the next rows then find in cache.
        std::vector<std::size_t> order(radii.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return firstNodes[a] < firstNodes[b]; });
        for (const std::size_t i : order) {
            const int f = firstNodes[i];
            if (f < J1RowNodes::Lowest)
                continue;
            const std::size_t at =
                static_cast<std::size_t>(std::lower_bound(nodes.begin(), nodes.end(), f) - nodes.begin());
            for (int k = 0; k < J1RowNodes::InterpolationPoints; ++k)
                stencil[k] = nodeRows[at + k]->data();
            rows[i].resize(static_cast<std::size_t>(n));
            InterpolateJ1Row(radii[i], f, stencil.data(), rows[i].size(), rows[i].data());
        }
        if (!exact.empty()) {
            arofdoubleM grid;
            ararofdoubleM designed;
            HankelFilterOnLogGrid(1, n, n, first, last, exact, grid, designed, true);
            for (std::size_t i = 0; i < exactAt.size(); ++i)
                rows[exactAt[i]] = std::move(designed[i]);
        }
        return rows;
    }

  private:
    // The rows of the given nodes (sorted, distinct). Threads that need the same nodes share the
    // work: each takes a few of those no thread has taken yet, designs them, and goes on until
    // none is left; then it waits for those others are designing.
    std::vector<Weights> j1NodeRows(int n, long double first, long double last, const std::vector<int> &nodes)
    {
        constexpr std::size_t Batch = 8;
        const GridKey g{n, first, last};
        std::vector<std::shared_ptr<Slot>> slots(nodes.size());
        std::size_t next = 0; // nodes before this one have their slots
        for (;;) {
            std::vector<int> mine;
            std::vector<std::shared_ptr<Slot>> mineSlots;
            {
                const std::lock_guard hold(lock_);
                std::vector<std::shared_ptr<Slot>> &table = j1Nodes_[g];
                if (table.empty())
                    table.resize(J1RowNodes::Highest - J1RowNodes::Lowest + 1);
                for (; next < nodes.size() && mine.size() < Batch; ++next) {
                    std::shared_ptr<Slot> &slot =
                        table[static_cast<std::size_t>(nodes[next] - J1RowNodes::Lowest)];
                    if (!slot) {
                        slot = std::make_shared<Slot>();
                        mine.push_back(nodes[next]);
                        mineSlots.push_back(slot);
                    }
                    slots[next] = slot;
                }
            }
            if (mine.empty())
                break;
            try {
                arofdoubleM radii(mine.size()), grid;
                for (std::size_t i = 0; i < mine.size(); ++i)
                    radii[i] = J1RowNodeRadius(mine[i]);
                ararofdoubleM rows;
                HankelFilterOnLogGrid(1, n, n, first, last, radii, grid, rows, true);
                for (std::size_t i = 0; i < mine.size(); ++i)
                    mineSlots[i]->set(std::make_shared<const arofdoubleM>(std::move(rows[i])));
            } catch (...) {
                {
                    const std::lock_guard hold(lock_);
                    std::vector<std::shared_ptr<Slot>> &table = j1Nodes_[g];
                    for (std::size_t i = 0; i < mine.size(); ++i) {
                        std::shared_ptr<Slot> &slot =
                            table[static_cast<std::size_t>(mine[i] - J1RowNodes::Lowest)];
                        if (slot == mineSlots[i])
                            slot.reset();
                    }
                }
                for (const std::shared_ptr<Slot> &slot : mineSlots)
                    slot->fail(std::current_exception());
                throw;
            }
        }
        std::vector<Weights> rows(nodes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i)
            rows[i] = slots[i]->get();
        return rows;
    }

    static void designLoop(int n, long double first, long double last, const LoopOutline &outline,
                           complex point, bool coincident, arofdoubleM &weights, double &staticField)
    {
        const arofdoubleM grid = filterdesign::LogGrid(n, first, last);
        if (coincident) {
            const ararofdoubleM row = DesignTransformFilter(2, grid, {outline.Radius}, n, outline.Radius);
            weights = CoincidentCircleWeights(grid, row.at(0), outline.Radius);
            staticField = INFINITY; // the field of a wire of no thickness, on the wire
            return;
        }
        // A receiver at a circle's centre takes one row, at the radius: designed as asked (the
        // moving loops' receivers). Any other takes a row at each distance of its quadrature:
        // interpolated from the node rows, a few hundred a receiver.
        const double dx = point.re - outline.Centre.re, dy = point.im - outline.Centre.im;
        const bool atCentre = outline.Radius > 0.0 && std::sqrt(dx * dx + dy * dy) == 0.0;
        const PointReceiverWeights w =
            LoopPointWeights(outline, point, static_cast<std::size_t>(n), [&](const arofdoubleM &radii) {
                if (!atCentre)
                    return store().j1Rows(n, first, last, radii);
                arofdoubleM g;
                ararofdoubleM rows;
                HankelFilterOnLogGrid(1, n, n, first, last, radii, g, rows, true);
                return rows;
            });
        weights = w.Weights;
        staticField = w.StaticField;
        const LowWavenumberForm low = LoopLowWavenumberForm(outline, point, false);
        TakeLowWavenumberForm(grid, low.Form, low.Reach, weights);
    }

    // One design: made by the thread that added it, read by every other. (A promise would make
    // a wake-up system call at every design, waiter or not: ~200 in a one-sounding run.)
    class Slot
    {
      public:
        void set(Weights w)
        {
            value_ = std::move(w);
            publish(Ready);
        }
        void fail(std::exception_ptr e)
        {
            error_ = std::move(e);
            publish(Failed);
        }
        // Waits until the design is made; throws its exception if it failed.
        const Weights &get()
        {
            int s = state_.load(std::memory_order_acquire);
            if (s == Pending) {
                waiters_.fetch_add(1);
                while ((s = state_.load()) == Pending)
                    state_.wait(Pending);
                waiters_.fetch_sub(1);
            }
            if (s == Failed)
                std::rethrow_exception(error_);
            return value_;
        }

      private:
        enum : int { Pending, Ready, Failed };
        // Sequentially consistent, as in BriefLock: either the waiter's count is seen here or the
        // waiter sees the new state before it sleeps.
        void publish(int s)
        {
            state_.store(s);
            if (waiters_.load() > 0)
                state_.notify_all();
        }
        std::atomic<int> state_{Pending};
        std::atomic<int> waiters_{0};
        Weights value_;
        std::exception_ptr error_;
    };

    const Weights &gridOf(const GridKey &g)
    {
        auto it = grids_.find(g);
        if (it == grids_.end())
            it = grids_
                     .emplace(g, std::make_shared<const arofdoubleM>(
                                     filterdesign::LogGrid(std::get<0>(g), std::get<1>(g), std::get<2>(g))))
                     .first;
        return it->second;
    }

    // The entry of key in map, designed by design() on this thread when this request added it.
    template <class Map, class Design>
    Weights designOnce(Map &map, const typename Map::key_type &key, Design design)
    {
        std::shared_ptr<Slot> slot;
        bool designHere = false;
        {
            const std::lock_guard hold(lock_);
            trim();
            std::shared_ptr<Slot> &entry = map[key];
            if (!entry) {
                entry = std::make_shared<Slot>();
                designHere = true;
            }
            slot = entry;
        }
        if (designHere) {
            try {
                slot->set(std::make_shared<const arofdoubleM>(design()));
            } catch (...) {
                {
                    const std::lock_guard hold(lock_);
                    forget(map, key, slot);
                }
                slot->fail(std::current_exception());
                throw;
            }
        }
        return slot->get();
    }

    // Drops a failed design's entry, if the store still holds that one (called under the lock).
    template <class Map>
    static void forget(Map &map, const typename Map::key_type &key, const std::shared_ptr<Slot> &slot)
    {
        const auto it = map.find(key);
        if (it != map.end() && it->second == slot)
            map.erase(it);
    }

    void trim()
    {
        // Threads waiting for a design hold its slot: clearing the maps leaves them their weights.
        if (hankel_.size() + cosineSine_.size() + loops_.size() > StoreLimit) {
            hankel_.clear();
            cosineSine_.clear();
            loops_.clear();
        }
    }

    BriefLock lock_;
    std::map<GridKey, Weights> grids_;
    std::map<HankelKey, std::shared_ptr<Slot>> hankel_;
    std::map<CosineSineKey, std::shared_ptr<Slot>> cosineSine_;
    std::map<LoopKey, std::shared_ptr<Slot>> loops_;
    // The J1 node rows of each grid, by node index less J1RowNodes::Lowest (at most some 8 MB a
    // grid: kept for the process).
    std::map<GridKey, std::vector<std::shared_ptr<Slot>>> j1Nodes_;
};

DesignStore &store()
{
    static DesignStore instance;
    return instance;
}

} // namespace

void DesignLoopWeights(int n, long double first, long double last, const LoopOutline &loop, complex point,
                       bool coincident, arofdoubleM &weights, double &staticField)
{
    store().loop(n, first, last, loop, point, coincident, weights, staticField);
}

void installDefaultFilterDesigns(Engine &engine)
{
    engine.DesignHankel = [](int kind, int n, int count, long double first, long double last,
                             const arofdoubleM &radii, bool domainIsTime, arofdoubleM &grid,
                             ararofdoubleM &weights) {
        store().hankel(kind, n, count, first, last, radii, domainIsTime, grid, weights);
    };
    engine.DesignCosineSine = [](int n, int count, long double first, long double last, double t, bool sine,
                                 arofdoubleM &grid, arofdoubleM &weights) {
        store().cosineSine(n, count, first, last, t, sine, grid, weights);
    };
    engine.DesignLoop = DesignLoopWeights;
}

} // namespace em1d
