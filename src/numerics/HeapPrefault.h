#pragma once
// Maps a process's heap pages ahead, before the work touches them.
//
// A fresh page costs a fault when it is first written; on a virtual machine each fault is a
// trap costing ten microseconds or more (the guest's fault, then the host's at the first touch).
// A huge page maps 2 MB at one fault; a populating madvise maps small pages for about a
// microsecond each (the host's part still comes at the first touch). A short-lived tool that
// knows roughly how much heap it will use calls this once at its start.
#include <cstddef>

namespace em1d
{

// Makes at least `bytes` of the calling thread's malloc heap present and keeps freed memory
// at the heap's top mapped (no trimming below that size), so that the allocations that follow
// reuse those pages instead of faulting new ones: up to 2 MB by moving the heap's top onto a
// transparent huge page where the system gives one (keeping the address space below it for
// good), page by page otherwise. Returns the bytes populated: 0 where the
// platform has no such call (the program then simply faults its pages as before), and under the
// sanitizers. A worker thread calling it maps its own heap (its malloc arena). Without
// mayUseHugePage it maps small pages only: a huge page's 2 MB are cleared at its fault (about a
// millisecond here), too long for a thread that is about to be handed work and needs far less.
std::size_t PrefaultHeap(std::size_t bytes, bool mayUseHugePage = true);

} // namespace em1d
