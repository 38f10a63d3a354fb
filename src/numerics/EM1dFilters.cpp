// Binds the engine to the program's Hankel and cosine/sine filter designs.
#include "numerics/EM1d.h"

namespace em1d
{

void installDefaultFilterDesigns(Engine &engine)
{
    engine.DesignHankel = [](int, int, int, long double, long double, const arofdoubleM &, bool,
                             arofdoubleM &,
                             ararofdoubleM &) { throw EngineError("Hankel filter design is not available"); };
    engine.DesignCosineSine = [](int, int, long double, long double, double, bool, arofdoubleM &,
                                 arofdoubleM &) {
        throw EngineError("cosine/sine filter design is not available");
    };
}

} // namespace em1d
