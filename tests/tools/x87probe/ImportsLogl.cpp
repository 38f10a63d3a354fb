// A program that imports logl and exp from the C library, for the test of the x87 transcendentals
// check (exp picks its code by the processor's features).
// It carries the numeric library's text routines, so that it holds as much code as the check
// requires of a program.
#include "numerics/Numerics.h"

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    volatile long double x = argc + 1.5L;
    const long double y = logl(x) + std::exp(static_cast<double>(x));
    const arofdoubleM values = TextToFloatArray(argc > 1 ? argv[1] : "1 2 3", 0);
    std::printf("%s %s %zu\n", FloatToTextAuto(3, 1, static_cast<double>(y)).c_str(),
                RealToText23(static_cast<double>(y)).c_str(), values.size());
    return 0;
}
