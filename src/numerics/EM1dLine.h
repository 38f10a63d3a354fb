#pragma once
// Whole stations of a line on the engine's worker pool: every slot of the pool has
// an engine of its own (caches and work buffers), so stations run side by side
// without sharing anything but read-only inputs and the process's filter store.
// A station goes to whichever slot is free; one that lands on another engine than
// the one that set it up is set up again there (its caches are keyed by value).
// Results are the same bit for bit for every thread count.
#include "numerics/EM1d.h"

#include <functional>

namespace em1d
{

// The number of slots ForEachStation(engine, count, ...) uses (scratch per slot).
int StationSlotCount(const Engine &engine, int count);

// Calls fn(slotEngine, item, slot) for items [0, count). With fewer than two threads
// in the engine's pool, or a single item, every call gets the engine itself and slot
// 0 (one station then still splits its wavenumbers over the pool). Otherwise each
// slot's engine mirrors engine's settings, profile channels and filter designers
// (engines without cached distances start from a copy of slot 0's caches: distances, weights
// and filters, all found by value; when slot 0 has none either, item 0 runs alone there first);
// fn may touch only item's own outputs and slot's scratch. An exception thrown for
// an item is rethrown here after every item ran (the lowest item's when several throw).
//
// With `between`, between(done) is called on the calling thread with the number of
// items done (for progress and stop requests): after every item when they run on the
// calling thread (false then leaves the remaining items out), once at the end otherwise.
void ForEachStation(Engine &engine, int count, const std::function<void(Engine &, int, int)> &fn,
                    const std::function<bool(int)> &between = {});

// Designs, side by side on the engine's pool, every Hankel and cosine/sine filter that setting up
// `station` for ForwardStation on a fresh engine asks the engine's designers for (found by a
// set-up of a copy on a scratch engine whose designers only note the requests). A station set up
// afterwards finds its filters designed, so the first station of a line no longer designs them
// one after another. The first slot engine then sets the station up, so that ForEachStation
// starts every slot at once from copies of its caches. Without a pool of two or more threads it
// does nothing; a station that cannot be set up designs nothing here (its own set-up reports why).
void DesignStationFilters(Engine &engine, const StationData &station);

// Forward response of every station of the active profile (ForwardStation).
void ForwardProfile(Engine &engine);

} // namespace em1d
