#include "inversion/PhaseResiduals.h"

#include <cmath>

namespace qelt
{

namespace
{

// x wrapped into (-halfTurn/2, halfTurn/2].
double wrapped(double x, double halfTurn)
{
    double r = std::remainder(x, halfTurn);
    if (r <= -halfTurn / 2)
        r += halfTurn;
    return r;
}

bool present(double x)
{
    return x != NoValue && std::isfinite(x);
}

} // namespace

void SoundingPhaseResiduals(double *d, std::size_t n, double halfTurn)
{
    // Each channel on the branch nearest its predecessor's residual.
    double previous = 0.0, sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!present(d[i]))
            continue;
        d[i] = count == 0 ? wrapped(d[i], halfTurn) : previous + std::remainder(d[i] - previous, halfTurn);
        previous = d[i];
        sum += d[i];
        ++count;
    }
    if (count == 0)
        return;
    // The whole curve by the multiple of the half turn that brings its mean nearest zero.
    const double mean = sum / static_cast<double>(count);
    const double shift = std::round((wrapped(mean, halfTurn) - mean) / halfTurn) * halfTurn;
    if (shift != 0.0)
        for (std::size_t i = 0; i < n; ++i)
            if (present(d[i]))
                d[i] += shift;
}

} // namespace qelt
