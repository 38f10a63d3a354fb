#pragma once
// The line state lives below the app layer so the inversions can read it.
#include "numerics/LineData.h"
