#pragma once
// The kinds of annotation element over the model section, as the project file stores them.
#include <cstdint>

namespace geology
{

enum ElementKindCode : std::int32_t { ElementPoly = 0, ElementLine = 1, ElementText = 2 };

} // namespace geology
