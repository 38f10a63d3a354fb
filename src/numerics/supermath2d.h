#pragma once
// The numeric library: array types, missing values, number text, array and display routines,
// complex arithmetic, LinLog, sorting, interpolation, the Akima spline and the SVDs.
#include "numerics/ComplexMath.h"
#include "numerics/LinLog.h"
#include "numerics/NumTypes.h"
#include "numerics/Svd.h"
