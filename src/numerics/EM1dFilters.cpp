// Binds the engine to the program's Hankel and cosine/sine filter designs, through one store of
// designed weights per process: every engine and worker thread reads the weights of a distance or
// a gate time designed once, by whichever engine asked first. A design is a function of its
// request alone, so where it came from never changes a bit.
#include "numerics/EM1d.h"

#include "numerics/LayeredEarthFilters.h"

#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace em1d
{

namespace
{

using GridKey = std::tuple<int, long double, long double>;
using HankelKey = std::tuple<int, int, GridKey, bool, double>; // kind, count, grid, domain, radius
using CosineSineKey = std::tuple<int, GridKey, bool, double>;  // count, grid, sine, time
using Weights = std::shared_ptr<const arofdoubleM>;

// Beyond this many designs the store starts afresh (about 80 MB; a long session over many data sets).
constexpr std::size_t StoreLimit = 100000;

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
        const std::lock_guard lock(mutex_);
        trim();
        arofdoubleM missing;
        for (double r : radii)
            if (!hankel_.count({kind, count, g, domainIsTime, r}))
                missing.push_back(r);
        if (!missing.empty()) {
            arofdoubleM designedGrid;
            ararofdoubleM rows;
            HankelFilterOnLogGrid(kind, n, count, first, last, missing, designedGrid, rows, domainIsTime);
            grids_.try_emplace(g, std::make_shared<const arofdoubleM>(std::move(designedGrid)));
            for (std::size_t i = 0; i < missing.size(); ++i)
                hankel_.try_emplace({kind, count, g, domainIsTime, missing[i]},
                                    std::make_shared<const arofdoubleM>(std::move(rows[i])));
        }
        grid = *gridOf(g);
        weights.resize(radii.size());
        for (std::size_t i = 0; i < radii.size(); ++i)
            weights[i] = *hankel_.at({kind, count, g, domainIsTime, radii[i]});
    }

    void cosineSine(int n, int count, long double first, long double last, double t, bool sine,
                    arofdoubleM &grid, arofdoubleM &weights)
    {
        if (!std::isfinite(t))
            return CosineSineFilterOnLogGrid(n, count, first, last, t, sine, grid, weights);
        const GridKey g{n, first, last};
        const CosineSineKey key{count, g, sine, t};
        const std::lock_guard lock(mutex_);
        trim();
        auto it = cosineSine_.find(key);
        if (it == cosineSine_.end()) {
            arofdoubleM designedGrid, w;
            CosineSineFilterOnLogGrid(n, count, first, last, t, sine, designedGrid, w);
            grids_.try_emplace(g, std::make_shared<const arofdoubleM>(std::move(designedGrid)));
            it = cosineSine_.emplace(key, std::make_shared<const arofdoubleM>(std::move(w))).first;
        }
        grid = *gridOf(g);
        weights = *it->second;
    }

  private:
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

    void trim()
    {
        if (hankel_.size() + cosineSine_.size() > StoreLimit) {
            hankel_.clear();
            cosineSine_.clear();
        }
    }

    std::mutex mutex_;
    std::map<GridKey, Weights> grids_;
    std::map<HankelKey, Weights> hankel_;
    std::map<CosineSineKey, Weights> cosineSine_;
};

DesignStore &store()
{
    static DesignStore instance;
    return instance;
}

} // namespace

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
}

} // namespace em1d
