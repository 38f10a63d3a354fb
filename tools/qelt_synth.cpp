// qelt-synth: writes a text data file of a layered model computed by the
// layered-earth engine. See SynthTool.h for the arguments.
#include "SynthTool.h"
#include "numerics/EM1dPool.h"
#include "numerics/HeapPrefault.h"

#include <cstdlib>
#include <iostream>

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
        });
}
