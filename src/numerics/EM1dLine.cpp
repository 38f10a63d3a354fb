#include "numerics/EM1dLine.h"
#include "numerics/LoopWeights.h"

#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dPool.h"

#include "numerics/FilterDesignCore.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <tuple>

namespace em1d
{

namespace
{

void copyCaches(const Engine &from, Engine &to);

struct StationTasks {
    const std::function<void(Engine &, int, int)> *fn;
    std::vector<std::shared_ptr<Engine>> *slots;
    std::vector<std::exception_ptr> *errors;
    int first; // task k is item first + k
    // New slot engines take these caches before their first station (each slot's own thread
    // copies, side by side); read-only while the batch runs.
    const Engine *cacheSource = nullptr;
    std::vector<char> *needsCaches = nullptr; // per slot
};

void runStation(void *context, int task, int slot)
{
    auto *tasks = static_cast<StationTasks *>(context);
    const int item = tasks->first + task;
    const auto k = static_cast<std::size_t>(slot);
    try {
        if (tasks->needsCaches && (*tasks->needsCaches)[k]) {
            (*tasks->needsCaches)[k] = 0;
            copyCaches(*tasks->cacheSource, *(*tasks->slots)[k]);
        }
        (*tasks->fn)(*(*tasks->slots)[k], item, slot);
    } catch (...) {
        (*tasks->errors)[static_cast<std::size_t>(item)] = std::current_exception();
    }
}

// Brings the slot engines in line with engine: as many as the pool has threads,
// each with engine's settings (but no workers of its own), profile channels and
// designers. Their caches stay: they are keyed by everything that changes a value.
void mirrorSlots(Engine &engine, int threads)
{
    auto &slots = engine.SlotEngines;
    if (slots.size() != static_cast<std::size_t>(threads))
        slots.resize(static_cast<std::size_t>(threads));
    for (std::size_t k = 0; k < slots.size(); ++k) {
        std::shared_ptr<Engine> &slot = slots[k];
        if (!slot)
            slot = std::make_shared<Engine>();
        Engine &e = *slot;
        e.Settings = engine.Settings;
        e.Settings.PoolThreadCount = 1;
        if (e.ActiveProfile.Channels != engine.ActiveProfile.Channels)
            e.ActiveProfile.Channels = engine.ActiveProfile.Channels;
        if (e.ActiveProfile.PulseTimes != engine.ActiveProfile.PulseTimes)
            e.ActiveProfile.PulseTimes = engine.ActiveProfile.PulseTimes;
        e.DesignHankel = engine.DesignHankel;
        e.DesignCosineSine = engine.DesignCosineSine;
        e.DesignLoop = engine.DesignLoop;
        Workspace(e).TrimFrequencies = Workspace(engine).TrimFrequencies;
        Workspace(e).FrequencyTrimShare = Workspace(engine).FrequencyTrimShare;
        Workspace(e).WindowWavenumbers = Workspace(engine).WindowWavenumbers;
    }
}

// The caches one engine builds for every station: distances and their Hankel weights, the time
// transform's weight sets and the loop filters. Each entry is found by the values it stands for,
// so an engine holding another's entries gives every station the values it would have built.
void copyCaches(const Engine &from, Engine &to)
{
    to.RadiusList = from.RadiusList;
    to.Wavenumbers = from.Wavenumbers;
    to.J0Weights = from.J0Weights;
    to.J1Weights = from.J1Weights;
    to.TimePulseList = from.TimePulseList;
    to.FloorWeights = from.FloorWeights;
    to.LoopFilters = from.LoopFilters;
    // Stations this engine set up before point into the lists just replaced: they set up again.
    to.Id = NewEngineId();
}

// The designs one station's set-up asks for, each once: Hankel rows by kind and distance,
// cosine/sine weights by time and kind.
class FilterRequests
{
  public:
    using Hankel =
        std::tuple<int, int, int, long double, long double, bool, double>; // kind, n, count, grid, domain, r
    using CosineSine =
        std::tuple<int, int, long double, long double, bool, double>; // n, count, grid, sine, t
    std::vector<Hankel> HankelRows;
    std::vector<CosineSine> CosineSineSets;
    struct Loop {
        int n;
        long double first, last;
        LoopOutline outline;
        complex point;
        bool coincident;
    };
    std::vector<Loop> Loops;
    const Engine *Designer = nullptr;
    // When set, item 0 of the design batch: the first slot's engine sets the station up beside the
    // designs (asking the store, it designs what no thread has taken yet and waits for the rest).
    Engine *SetUpEngine = nullptr;
    multireceiver *SetUp = nullptr;

    // The grid the designers would hand back (the set-up checks it), built once per bounds.
    const arofdoubleM &Grid(int n, long double first, long double last)
    {
        for (const auto &[key, grid] : grids_)
            if (key == std::tuple{n, first, last})
                return grid;
        grids_.emplace_back(std::tuple{n, first, last}, filterdesign::LogGrid(n, first, last));
        return grids_.back().second;
    }

  private:
    std::vector<std::pair<std::tuple<int, long double, long double>, arofdoubleM>> grids_;
};

void designRequest(void *context, int item, int)
{
    const auto *requests = static_cast<const FilterRequests *>(context);
    if (requests->SetUp) {
        if (item == 0) {
            try {
                PrepareStation(*requests->SetUpEngine, *requests->SetUp);
            } catch (...) {
                // The station's own set-up reports it.
            }
            return;
        }
        --item;
    }
    const Engine &engine = *requests->Designer;
    arofdoubleM grid;
    const auto k = static_cast<std::size_t>(item);
    try {
        if (k < requests->HankelRows.size()) {
            const auto &[kind, n, count, first, last, domain, r] = requests->HankelRows[k];
            ararofdoubleM rows;
            engine.DesignHankel(kind, n, count, first, last, arofdoubleM{r}, domain, grid, rows);
        } else if (k < requests->HankelRows.size() + requests->Loops.size()) {
            const FilterRequests::Loop &l = requests->Loops[k - requests->HankelRows.size()];
            arofdoubleM weights;
            double staticField = 0.0;
            engine.DesignLoop(l.n, l.first, l.last, l.outline, l.point, l.coincident, weights, staticField);
        } else {
            const auto &[n, count, first, last, sine, t] =
                requests->CosineSineSets[k - requests->HankelRows.size() - requests->Loops.size()];
            arofdoubleM weights;
            engine.DesignCosineSine(n, count, first, last, t, sine, grid, weights);
        }
    } catch (...) {
        // Not kept: the station's set-up asks again and reports the failure.
    }
}

} // namespace

void DesignStationFilters(Engine &engine, const StationData &station)
{
    if (!engine.Pool || engine.Pool->ThreadCount() < 2)
        return;
    // The receivers' channels as ForwardStation gives them to the set-up.
    multireceiver setup = station.Setup;
    setup.Prepared = false;
    try {
        ararofdoubleM mask;
        PresenceMask(engine, station.Observed[1], station.Observed[0], mask);
        PackReceiverChannels(setup, mask, engine.ActiveProfile.Channels, engine.ActiveProfile.PulseTimes);
    } catch (...) {
        return; // the station's own set-up reports it
    }
    FilterRequests requests;
    requests.Designer = &engine;
    {
        Engine scratch;
        scratch.Settings = engine.Settings;
        scratch.Settings.PoolThreadCount = 1;
        scratch.DesignHankel = [&requests](int kind, int n, int count, long double first, long double last,
                                           const arofdoubleM &radii, bool domainIsTime, arofdoubleM &grid,
                                           ararofdoubleM &weights) {
            for (double r : radii)
                if (std::isfinite(r)) // others are designed as asked, not kept
                    requests.HankelRows.emplace_back(kind, n, count, first, last, domainIsTime, r);
            grid = requests.Grid(n, first, last);
            weights.assign(radii.size(), arofdoubleM(grid.size(), 0.0));
        };
        scratch.DesignCosineSine = [&requests](int n, int count, long double first, long double last,
                                               double t, bool sine, arofdoubleM &grid, arofdoubleM &weights) {
            if (std::isfinite(t))
                requests.CosineSineSets.emplace_back(n, count, first, last, sine, t);
            grid = requests.Grid(n, first, last);
            weights.assign(grid.size(), 0.0);
        };
        scratch.DesignLoop = [&requests](int n, long double first, long double last, const LoopOutline &loop,
                                         complex point, bool coincident, arofdoubleM &weights,
                                         double &staticField) {
            requests.Loops.push_back({n, first, last, loop, point, coincident});
            weights.assign(static_cast<std::size_t>(n), 0.0);
            staticField = 0.0;
        };
        multireceiver copy = setup;
        try {
            PrepareStation(scratch, copy);
        } catch (...) {
            return; // the station's own set-up reports it
        }
    }
    auto dedupe = [](auto &list) {
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    };
    dedupe(requests.HankelRows);
    dedupe(requests.CosineSineSets);
    auto count =
        static_cast<int>(requests.HankelRows.size() + requests.Loops.size() + requests.CosineSineSets.size());

    // The first slot's engine sets the station up in the same batch, so that ForEachStation starts
    // every slot at once from copies of its caches instead of computing a first station alone.
    if (engine.Settings.PoolThreadCount >= 2) {
        mirrorSlots(engine, engine.Pool->ThreadCount());
        requests.SetUpEngine = engine.SlotEngines[0].get();
        requests.SetUp = &setup;
        ++count;
    }
    engine.Pool->RunTasks(count, designRequest, &requests);
}

int StationSlotCount(const Engine &engine, int count)
{
    const int threads = engine.Pool && engine.Settings.PoolThreadCount >= 2 ? engine.Pool->ThreadCount() : 1;
    return count < 2 ? 1 : threads;
}

void ForEachStation(Engine &engine, int count, const std::function<void(Engine &, int, int)> &fn,
                    const std::function<bool(int)> &between)
{
    if (count <= 0)
        return;
    const int threads = StationSlotCount(engine, count);
    if (threads < 2) {
        for (int i = 0; i < count; ++i) {
            fn(engine, i, 0);
            if (between && !between(i + 1))
                return;
        }
        return;
    }
    mirrorSlots(engine, threads);
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(count));
    StationTasks tasks{&fn, &engine.SlotEngines, &errors, 0};
    std::optional<Engine> source;
    std::vector<char> needsCaches(static_cast<std::size_t>(threads), 0);
    // A station of loop outlines designs no distance: its engine holds loop filters and weight sets.
    auto holdsCaches = [](const Engine &e) {
        return !e.RadiusList.empty() || !e.LoopFilters.empty() || !e.TimePulseList.empty();
    };
    const auto &slots = engine.SlotEngines;
    if (std::any_of(slots.begin() + 1, slots.end(), [&](const auto &e) { return !holdsCaches(*e); })) {
        // Engines without caches, side by side, would ask the process's filter store for the same
        // weights in the same order and queue behind every design, one wake-up per weight set.
        // They start from a copy of the first slot's caches (each copied by its slot's thread as
        // it starts); when that slot has none either, one station sets up there alone first.
        if (!holdsCaches(*slots[0])) {
            runStation(&tasks, 0, 0);
            tasks.first = 1;
        }
        copyCaches(*slots[0], source.emplace());
        for (std::size_t k = 1; k < slots.size(); ++k)
            needsCaches[k] = !holdsCaches(*slots[k]);
        tasks.cacheSource = &*source;
        tasks.needsCaches = &needsCaches;
    }
    // One batch: a barrier per round would leave every slot waiting for the slowest one.
    engine.Pool->RunTasks(count - tasks.first, runStation, &tasks);
    if (between)
        between(count);
    for (const std::exception_ptr &e : errors)
        if (e)
            std::rethrow_exception(e);
}

void ForwardProfile(Engine &engine)
{
    arStationData &stations = engine.ActiveProfile.Stations;
    ForEachStation(engine, static_cast<int>(stations.size()), [&stations](Engine &e, int s, int) {
        ForwardStation(e, stations[static_cast<std::size_t>(s)]);
    });
}

} // namespace em1d
