// qelt-synth: writes a text data file of a layered model computed by the
// layered-earth engine. See SynthTool.h for the arguments.
#include "SynthTool.h"

#include <iostream>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunSynth(args, std::cout, std::cerr);
}
