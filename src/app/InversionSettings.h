#pragma once
// The inversion settings that the main window and the data reader touch already; the
// inversion's own settings join this struct with the inversion.
#include <cstdint>

namespace qelt
{

struct InversionSettings {
    // Start model of a Born run: 0 "App.res", 1 "1D inversion", 2 "Current".
    std::int32_t StartModelSource = 0;
    // The Born run derives its initial smoothing value from the data; ticked by every data read.
    bool AutoInitialSmoothing = false;
    // Set by File > "Open file", cleared by the first Born run.
    bool AutoRangeOnFirstRun = true;
};

} // namespace qelt
