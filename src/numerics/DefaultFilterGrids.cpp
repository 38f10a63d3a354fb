#include "numerics/DefaultFilterGrids.h"

#include "numerics/BornKernelFilters.h"
#include "numerics/EM1d.h"
#include "numerics/LayeredEarthFilters.h"

void DesignDefaultFilterGrids()
{
    using namespace em1d;
    const arofdoubleM radius{1.0};
    arofdoubleM grid, w;
    ararofdoubleM rows;
    // The layered-earth engine: J0 and J1 over its wavenumbers, cosine and sine over its frequencies.
    const EngineSettings defaults;
    for (int n : {defaults.HankelAbscissaCount, defaults.TimeDomainAbscissaCount})
        for (int kind : {0, 1})
            HankelFilterOnLogGrid(kind, n, n, WavenumberFirst, WavenumberLast, radius, grid, rows);
    // The coincident circle's product row on the time-domain grid (LoopWeights.h).
    const arofdoubleM timeGrid =
        filterdesign::LogGrid(defaults.TimeDomainAbscissaCount, WavenumberFirst, WavenumberLast);
    DesignTransformFilter(2, timeGrid, radius, defaults.TimeDomainAbscissaCount, 1.0);
    for (bool sine : {false, true})
        CosineSineFilterOnLogGrid(TimeGridCount, TimeGridCount, TimeGridFirst, TimeGridLast, 1e-3, sine, grid,
                                  w);
    // The Born engine: five kernel types over 180 wavenumbers and the coincident loop's own row,
    // time rows over 90 frequencies.
    for (int type = 0; type <= 4; ++type)
        LogGridTransformFilter(type, 180, 180, 1e-12L, 5e3L, radius, grid, rows);
    LogGridTransformFilter(2, 180, 180, CoincidentLoopWavenumberFirst, CoincidentLoopWavenumberLast, radius,
                           grid, rows);
    for (bool sine : {false, true})
        LogGridGaussFilter(90, 90, 1e-9L, 1e9L, 1e-3, sine, grid, w);
}
