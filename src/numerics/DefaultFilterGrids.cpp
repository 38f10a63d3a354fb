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
    for (int kind : {0, 1}) {
        const int n = defaults.HankelAbscissaCount, m = defaults.TimeDomainAbscissaCount;
        HankelFilterOnLogGrid(kind, m, m, WavenumberFirst, TimeDomainWavenumberLast, radius, grid, rows);
        if (n != m)
            HankelFilterOnLogGrid(kind, n, n, WavenumberFirst, WavenumberLast, radius, grid, rows);
    }
    // The coincident circle's product row on the time-domain grid (LoopWeights.h).
    const arofdoubleM timeGrid =
        filterdesign::LogGrid(defaults.TimeDomainAbscissaCount, WavenumberFirst, TimeDomainWavenumberLast);
    DesignTransformFilter(2, timeGrid, radius, defaults.TimeDomainAbscissaCount, 1.0);
    for (bool sine : {false, true})
        CosineSineFilterOnLogGrid(TimeGridCount, TimeGridCount, TimeGridFirst, TimeGridLast, 1e-3, sine, grid,
                                  w);
    // The Born engine: five kernel types over 180 wavenumbers (its host rows and time rows are the
    // layered-earth engine's).
    for (int type = 0; type <= 4; ++type)
        LogGridTransformFilter(type, 180, 180, 1e-12L, 5e3L, radius, grid, rows);
}
