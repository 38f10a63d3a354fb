#pragma once
// The inversion settings that the main window, the data reader and the project file touch;
// the inversion's own settings join this struct with the inversion.
#include "numerics/NumTypes.h"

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

    // Stored with the project.
    double SmoothingValue = 0.05;
    std::int32_t ResolutionIndex = 0;
    double SmoothingRatio = 0.3;
    std::int32_t IterationsNumber = 5;
    std::int32_t ReImMode = 0;
    double ReImLinLogConstant = 0.1;
    double BornLinLogConstant = 0.01;
    double LinLogBarrier = 0.0;
    double InversionParamMin = 0.1;
    double InversionParamMax = 100000.0;
    std::int32_t HostModelsNumber = 1;
    bool DampingOptimization = false;
    bool InvertVisibleOnly = false; // "Invert only visible graphs"
    bool InvertPhases = true;       // "Invert phases"
    bool LengthStep = true;         // "Length-step"

    // Born cell geometry along strike, stored with the project.
    double CellWidth = 0.0;
    arofdoubleM StrikeNodes;
    bool HalfStrikeIntegration = false;
};

} // namespace qelt
