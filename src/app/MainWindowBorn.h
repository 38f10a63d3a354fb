#pragma once
// The Born inversion on the main window: the window's Born worker pool, the models of the last
// run's completed iterations, and the checks that refuse a run before it touches anything.
#include "app/InversionRun.h"
#include "core/InversionSettings.h"
#include "core/LineData.h"
#include "core/ModelSection.h"
#include "inversion/BornEngine.h"
#include "inversion/BornWorkerPool.h"

#include <string>
#include <vector>

namespace qelt
{

// Owned by the main window. The pool's destructor stops and joins its workers, so they end
// with the window however it goes.
struct BornInversionState {
    born::BornWorkerPool Pool;
    // Completed iterations of the last Born run (what "View iterations" shows).
    std::vector<born::BornEngine::IterRec> Iterations;
};

} // namespace qelt
