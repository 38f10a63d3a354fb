#pragma once
// Maps a process's heap pages in one system call before the work touches them.
//
// A fresh page costs a fault when it is first written; on a virtual machine each fault is a
// trap to the hypervisor costing some ten microseconds, while a populating madvise maps the
// same pages for about one. A short-lived tool that knows roughly how much heap it will use
// calls this once at its start.
#include <cstddef>

namespace em1d
{

// Makes at least `bytes` of the calling thread's malloc heap present and keeps freed memory
// at the heap's top mapped (no trimming below that size), so that the allocations that follow
// reuse those pages instead of faulting new ones. Returns the bytes populated: 0 where the
// platform has no such call (the program then simply faults its pages as before). A worker
// thread calling it maps its own heap (its malloc arena); the process's malloc settings keep
// the largest call's size. On a virtual machine whose hypervisor maps a page at its first touch
// from the program (a populated page still costs ~5-10 us there, against ~15 us for a fault),
// touchEachPage also touches every page, so that a thread that has the time pays that here
// rather than on the path where the work waits.
std::size_t PrefaultHeap(std::size_t bytes, bool touchEachPage = false);

} // namespace em1d
