#include "numerics/supermath2d.h"

arofcomplexM DoublesToComplexArray(const arofdoubleM &values)
{
    arofcomplexM out(values.size() / 2);
    for (std::size_t k = 0; k < out.size(); k++)
        out[k] = {values[2 * k], values[2 * k + 1]};
    return out;
}

arofdoubleM ComplexToDoubles(const arofcomplexM &values)
{
    arofdoubleM out(values.size() * 2);
    for (std::size_t k = 0; k < values.size(); k++) {
        out[2 * k] = values[k].re;
        out[2 * k + 1] = values[k].im;
    }
    return out;
}
