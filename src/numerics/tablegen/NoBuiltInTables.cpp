// The table generator's own built-in list: empty, so that it designs every matrix.
#include "numerics/FilterDesignCore.h"

const filterdesign::BuiltInPseudoInverse filterdesign::BuiltInPseudoInverses[] = {
    {0, 0, 0.0, 0, nullptr, nullptr, nullptr}};
const int filterdesign::BuiltInPseudoInverseCount = 0;
