// The Born inversion run: preparation, the iterations (host models, sensitivities, model
// update, responses) and the end of the run, on the calling thread.
#include "inversion/BornEngine.h"

#include <algorithm>
#include <cmath>

namespace born
{
namespace
{

void prepareHostModels(BornEngine &e, int k, bool &stopped)
{
    auto &s = e.Settings;
    auto &line = e.Line;
    const int rows = e.RowCount();
    if (k > 0 || s.StartModelSource == 2) {
        if (k == 0 && e.SectionValues)
            line.ModelValues = e.SectionValues();
        SetHostPositions(e, s.HostModelsNumber);
        e.HostModels.assign(std::max(s.HostModelsNumber, 1), arofdoubleM(rows, 0.0));
        BuildHostModels(e);
    } else {
        e.HostPositions.assign(1, line.Soundings.empty() ? 0.0 : line.Soundings.front().Position);
        const bool loop = qelt::IsFixedLoopType(e.SurveyType());
        double v =
            loop ? LoopHalfspaceStartValue(e, line.SensorHeight) : HalfspaceStartValue(e, line.SensorHeight);
        if (s.StartModelSource == 0) {
            v = std::min(std::max(v, s.InversionParamMin), s.InversionParamMax);
            e.HostModels.assign(1, arofdoubleM(rows, v));
        } else {
            arofdoubleM model;
            if (!Born1DStartModels(e, model, v)) {
                stopped = true;
                return;
            }
            e.HostModels.assign(1, model);
        }
    }
    AdvanceGauge(e);
    if (StopRequested(e))
        stopped = true;
}

} // namespace

void RunBornInversion(BornEngine &e)
{
    auto &s = e.Settings;
    auto &line = e.Line;
    const int N = s.IterationsNumber;
    e.SavedSmoothingValue = e.SolverSmoothing = e.DampingBase = s.SmoothingValue;
    s.ReImLinLogConstant = 0.1;
    s.LinearDataScale = s.LinearNorms && !line.TimeDomain && s.ReImMode != 0;
    e.ProgressDone = 0;
    if (e.JobProgress) {
        e.JobProgress->SetGauge(0);
        e.JobProgress->Breathe();
    }
    e.StartFromCurrentModel = s.StartModelSource == 2;
    line.RelinkActiveChannels();
    bool stopped = false;

    [&] {
        if (line.Soundings.empty() || line.NodesX.size() < 2 || line.NodesZ.size() < 2)
            return;
        PrepareBornSoundings(e, e.CellWidth);
        BuildStrikeNodes(e, line.ArraySize / 4);
        const bool loop = qelt::IsFixedLoopType(e.SurveyType());
        if (loop) {
            BuildLoopReceiverFilters(e);
            BuildLoopKernelDistances(e);
            SetLoopQuadratureOrders(e);
        } else {
            BuildKernelDistances(e);
            SetCellQuadratureOrders(e);
        }
        const int H = std::max(s.HostModelsNumber, 1), X = static_cast<int>(line.NodesX.size());
        if (loop)
            e.ProgressTotal = 3 * N + 2 + (s.StartModelSource == 2 ? X * H * N : X * H * (N - 1) + X);
        else
            e.ProgressTotal = N * ((line.TimeDomain ? s.TimeTransformSamples
                                                    : static_cast<int>(line.AngularFrequencies.size())) +
                                   2) +
                              2;
        if (s.DampingOptimization)
            e.ProgressTotal += 6 * N;
        AdvanceGauge(e);
        if (StopRequested(e))
            return;
        ComputeFreeSpaceResponses(e);
        SetupBoundedTransform(e.BornTransform, true, s.InversionParamMin, s.InversionParamMax);
        e.ParameterCount = e.ColumnCount() * e.RowCount();
        AutoBornLinLogConstant(e);
        if (e.StartFromCurrentModel)
            ModelToParameterVector(e, line.ModelValues, e.ReferenceParameters);
        e.Iterations.clear();
        if (N < 1) {
            if (e.RefreshModelSection)
                e.RefreshModelSection();
            return;
        }
        for (int k = 0; k < N; ++k) {
            // Time-domain data: the LinLog constant shrinks from 10 times to its own value.
            s.LinLogScale = line.TimeDomain ? std::pow(10.0, N > 1 ? 1.0 - double(k) / (N - 1) : 1.0) : 1.0;
            prepareHostModels(e, k, stopped);
            if (stopped)
                return;
            if (k > 0)
                for (size_t i = 0; i < e.HostModels.size(); ++i) {
                    const arofdoubleM &prev =
                        e.PreviousHostModels.at(std::min(i, e.PreviousHostModels.size() - 1));
                    for (size_t j = 0; j < e.HostModels[i].size(); ++j)
                        e.HostModels[i][j] = 1.0 / ((3.0 / e.HostModels[i][j] + 1.0 / prev.at(j)) / 4.0);
                }
            e.PreviousHostModels = e.HostModels;
            ComputeHostWeights(e);
            CopyHostWeights(e);
            ModelFromHostModels(e);
            if (k == 0) {
                if (e.RefreshModelSection)
                    e.RefreshModelSection();
                if (s.StartModelSource != 2 && s.AutoRangeOnFirstRun && e.AutoColorRange)
                    e.AutoColorRange();
                if (e.JobProgress)
                    e.JobProgress->Breathe();
            }
            s.AutoRangeOnFirstRun = false;
            ModelToParameterVector(e, line.ModelValues, e.StartParameters);
            if (k == 0) {
                BuildBornDataVector(e);
                if (s.ReImMode != 0 && !s.LinearDataScale) {
                    double sum = 0.0;
                    int count = 0;
                    for (const auto &snd : line.Soundings)
                        for (int comp = 0; comp < 2; ++comp)
                            for (size_t c = 0; c < snd.DataIndex[comp].size(); ++c)
                                if (snd.DataIndex[comp][c] >= 0 && snd.BornData[comp].at(c) != 0.0) {
                                    sum += std::log(std::fabs(snd.BornData[comp][c]));
                                    ++count;
                                }
                    s.ReImLinLogConstant = count > 0 ? 10.0 * std::exp(sum / count) : 0.1;
                }
                ClearSensitivities(e);
            }
            if (!BornSensitivityPhase(e) || !BornModelUpdate(e, k)) {
                stopped = true;
                return;
            }
            SetStatus(e, "Iteration done");
            if (e.RefreshModelSection)
                e.RefreshModelSection();
            RecomputeSoundingResponses(e);
            AdvanceGauge(e);
            if (StopRequested(e))
                return;
            e.Iterations.push_back({e.SectionValues ? e.SectionValues() : line.ModelValues, NoValue});
        }
        if (e.RefreshModelSection)
            e.RefreshModelSection();
    }();

    SetStatus(e, "Inversion done");
    s.SmoothingValue = e.SavedSmoothingValue;
    if (e.JobProgress)
        e.JobProgress->SetGauge(0);
    e.JacobianColumns.clear();
    e.CalcDataVector = FloatVector();
    e.DataSlopeVector = FloatVector();
    e.ParameterSlopeVector = FloatVector();
    e.ResidualVector = FloatVector();
}

} // namespace born
