// qelt-invert: inverts one line with either engine and reports every iteration's misfit. See
// InvertTool.h for the arguments.
#include "InvertTool.h"

#include <iostream>

int main(int argc, char **argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunInvert(args, std::cout, std::cerr);
}
