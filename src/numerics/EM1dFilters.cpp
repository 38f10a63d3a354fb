// Binds the engine to the program's Hankel and cosine/sine filter designs.
#include "numerics/EM1d.h"

#include "numerics/digitalfilters2.h"

namespace em1d
{

void installDefaultFilterDesigns(Engine &engine)
{
    engine.DesignHankel = [](int kind, int n, int count, long double first, long double last,
                             const arofdoubleM &radii, bool domainIsTime, arofdoubleM &grid,
                             ararofdoubleM &weights) {
        HankelFilterOnLogGrid(kind, n, count, first, last, radii, grid, weights, domainIsTime);
    };
    engine.DesignCosineSine = [](int n, int count, long double first, long double last, double t, bool sine,
                                 arofdoubleM &grid, arofdoubleM &weights) {
        CosineSineFilterOnLogGrid(n, count, first, last, t, sine, grid, weights);
    };
}

} // namespace em1d
