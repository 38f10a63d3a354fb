// qelt-synth: writes a text data file of a layered model computed by the
// layered-earth engine. See SynthTool.h for the arguments.
#include "SynthTool.h"
#include "numerics/EM1dPool.h"
#include "numerics/HeapPrefault.h"

#include <cstdlib>
#include <iostream>
#include <pthread.h>

namespace
{

// The workers' threads start with 1 MB stacks instead of the default 8 MB: on a virtual machine
// the pool's seven threads start ~0.8 ms sooner (1.4-1.6 against 2.3 ms, a test program, medians of
// 30), on the path every thread waits for. A station takes less than 32 KB of stack.
void useSmallThreadStacks()
{
#ifdef __GLIBC__
    constexpr std::size_t StackBytes = 1u << 20;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return;
    if (pthread_attr_setstacksize(&attr, StackBytes) == 0)
        pthread_setattr_default_np(&attr);
    pthread_attr_destroy(&attr);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Once the output is complete the process ends at once: the operating system takes back the
    // engines' memory and stops the idle workers faster than the program would free and join them.
    // A page's first touch costs a fault: once the arguments are read, the heap the run will use
    // is mapped in one call.
    return RunSynth(
        args, std::cout, std::cerr, [](int status) { std::_Exit(status); },
        [](const SynthOptions &options) {
            em1d::PrefaultHeap(SynthHeapBytes(options));
            em1d::SetWorkerHeapPrefault(SynthWorkerHeapBytes(options));
            useSmallThreadStacks();
        });
}
