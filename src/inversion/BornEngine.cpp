#include "inversion/BornEngine.h"

namespace born
{

void BornEngine::RunJobs(int kind, int N)
{
    if (N <= 0)
        return;
    if (Pool && Pool->BornThreadCount() >= 2) {
        Pool->RunBornJobs(kind, N, *this, JobProgress);
        return;
    }
    for (int i = 0; i < N; ++i)
        RunJob(kind, i);
}

void BornEngine::RunJob(int kind, int item)
{
    switch (kind) {
    case JobCellIntegrals:
        IntegrateCellKernels(*this, item);
        break;
    case JobHostResponse:
        HostResponseSample(*this, item);
        break;
    case JobKernelSample:
        KernelSample(*this, item);
        break;
    case JobSensitivityColumn:
        CellSensitivityColumn(*this, item);
        break;
    default:
        break;
    }
}

} // namespace born
