// A program that calls one double function of the C library, QELT_PROBE_FUNCTION (of two arguments
// where QELT_PROBE_TWO_ARGUMENTS is defined), for the test of
// the check that keeps the engines' programs to functions with the same bits on every processor.
// It carries the numeric library's text routines, so that it holds as much code as the check
// requires of a program.
#include "numerics/Numerics.h"

#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    volatile double x = argc * 0.25; // not folded at compile time: the call stays
#ifdef QELT_PROBE_TWO_ARGUMENTS
    const double y = QELT_PROBE_FUNCTION(x, 1.0);
#else
    const double y = QELT_PROBE_FUNCTION(x);
#endif
    const arofdoubleM values = TextToFloatArray(argc > 1 ? argv[1] : "1 2 3", 0);
    std::printf("%s %zu\n", FloatToTextAuto(3, 1, y).c_str(), values.size());
    return 0;
}
