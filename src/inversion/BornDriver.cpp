// The Born inversion run: preparation, the iterations (host models, sensitivities, model
// update, responses) and the end of the run, on the calling thread.
#include "inversion/BestIteration.h"
#include "inversion/BornEngine.h"

#include "core/MisfitText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace born
{
namespace
{

void prepareHostModels(BornEngine &e, int k, bool &stopped)
{
    auto &s = e.Settings;
    auto &line = e.Line;
    const int rows = e.RowCount();
    if (k > 0 || s.StartModelSource == qelt::StartModelSource::CurrentModel) {
        if (k == 0 && e.SectionValues)
            line.ModelValues = e.SectionValues();
        SetHostPositions(e, s.HostModelsNumber);
        e.HostModels.assign(std::max(s.HostModelsNumber, 1), arofdoubleM(rows, 0.0));
        BuildHostModels(e);
    } else {
        e.HostPositions.assign(1, line.Soundings.empty() ? 0.0 : line.Soundings.front().Position);
        const bool loop = IsFixedLoop(e.SurveyType());
        double v =
            loop ? LoopHalfspaceStartValue(e, line.SensorHeight) : HalfspaceStartValue(e, line.SensorHeight);
        if (s.StartModelSource == qelt::StartModelSource::ApparentResistivity) {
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

void recomputeResponses(BornEngine &e)
{
    RecomputeSoundingResponses(e);
}

} // namespace

double WrapPhase(double d)
{
    // Phases from an arctangent are known modulo pi: the difference goes into (-pi/2, pi/2].
    constexpr double pi = 3.14159265358979323846;
    d = std::remainder(d, pi);
    if (d <= -pi / 2)
        d += pi;
    return d;
}

double BornDataMisfit(const BornEngine &e)
{
    const auto &line = e.Line;
    // The data scale of the run without the schedule of the LinLog constant, so that the
    // misfits of all iterations compare.
    qelt::InversionSettings s = e.Settings;
    s.LinLogScale = 1.0;
    long double num = 0, den = 0;
    arofdoubleM phases;
    for (const qelt::rxtx &snd : line.Soundings)
        for (int comp = 0; comp < (line.TimeDomain ? 1 : 2); ++comp) {
            if (comp == 1 && s.ReImMode == qelt::ReImMode::AmplitudePhase)
                SoundingBornPhaseResiduals(
                    e, snd,
                    [&snd](int c) {
                        return std::size_t(c) < snd.Calculated[1].size() ? snd.Calculated[1][std::size_t(c)]
                                                                         : NoValue;
                    },
                    phases);
            for (size_t c = 0; c < snd.DataIndex[comp].size(); ++c) {
                const int k = snd.DataIndex[comp][c];
                if (k < 0 || c >= snd.Calculated[comp].size() || c >= snd.BornData[comp].size())
                    continue;
                const double a = snd.Calculated[comp][c], b = snd.BornData[comp][c];
                double d;
                if (line.TimeDomain)
                    d = ScaleDatum(s, a, s.BornLinLogConstant) - ScaleDatum(s, b, s.BornLinLogConstant);
                else if (s.ReImMode == qelt::ReImMode::RealImaginary)
                    d = ScaleDatum(s, s.AbsPhase ? std::fabs(a) : a, s.ReImLinLogConstant) -
                        ScaleDatum(s, s.AbsPhase ? std::fabs(b) : b, s.ReImLinLogConstant);
                else if (comp == 0)
                    d = std::log(a) - std::log(b);
                else
                    d = phases.at(c);
                const double w =
                    k < static_cast<int>(e.InitialDataWeights.size()) ? e.InitialDataWeights[k] : 1.0;
                if (!std::isfinite(d) || d == NoValue || !(w > 0.0))
                    continue;
                num += static_cast<long double>(w) * w * d * d;
                den += static_cast<long double>(w) * w;
            }
        }
    return den > 0 ? static_cast<double>(std::sqrt(num / den)) : 0.0;
}

void RunBornInversion(BornEngine &e)
{
    auto &s = e.Settings;
    auto &line = e.Line;
    const int N = s.IterationsNumber;
    // The user's settings as they were: the run's own smoothing values (the derived initial
    // value, the schedule, the damping search's choice) never outlive it.
    const double userSmoothing = s.SmoothingValue;
    const bool userAutoSmoothing = s.AutoInitialSmoothing;
    e.SavedSmoothingValue = e.SolverSmoothing = e.DampingBase = s.SmoothingValue;
    s.ReImLinLogConstant = 0.1;
    s.LinearDataScale = s.LinearNorms && !line.TimeDomain && s.ReImMode == qelt::ReImMode::RealImaginary;
    e.ProgressDone = 0;
    if (e.JobProgress) {
        e.JobProgress->SetGauge(0);
        e.JobProgress->Breathe();
    }
    e.StartFromCurrentModel = s.StartModelSource == qelt::StartModelSource::CurrentModel;
    e.StopReason.clear();
    e.KeptIteration = 0;
    e.FinalMisfit = NoValue;
    // The section is the model of record: a run starts from what it shows, never from a copy
    // kept elsewhere.
    if (e.SectionValues)
        line.ModelValues = e.SectionValues();
    line.RelinkActiveChannels();
    bool stopped = false;
    // The model the section shows when the run ends: the best iteration's, the start model being
    // iteration 0 (a run from "Current" never ends worse than the section it started from).
    ararofdoubleM keptModel;
    qelt::BestIterationRule rule;
    double startMisfit = 0.0;
    auto restore = [&](const ararofdoubleM &model) {
        if (model.empty())
            return;
        line.ModelValues = model;
        recomputeResponses(e);
        if (e.RefreshModelSection)
            e.RefreshModelSection();
    };
    auto stopByUser = [&] {
        stopped = true;
        restore(keptModel);
        if (rule.LastIteration() == 0)
            e.StopReason = "stopped before the first iteration; the section holds the start model";
        else if (!rule.LastIsNotBest())
            e.StopReason = "stopped after iteration " + std::to_string(rule.LastIteration()) +
                           "; the section holds that iteration's model";
        else
            e.StopReason =
                "stopped after iteration " + std::to_string(rule.LastIteration()) + "; " + rule.KeptText();
    };

    [&] {
        if (line.Soundings.empty() || line.NodesX.size() < 2 || line.NodesZ.size() < 2)
            return;
        PrepareBornSoundings(e, e.CellWidth);
        BuildStrikeNodes(e, line.ArraySize / 4);
        const bool loop = IsFixedLoop(e.SurveyType());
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
            e.ProgressTotal =
                3 * N + 2 +
                (s.StartModelSource == qelt::StartModelSource::CurrentModel ? X * H * N
                                                                            : X * H * (N - 1) + X);
        else
            e.ProgressTotal = N * ((line.TimeDomain ? s.TimeTransformSamples
                                                    : static_cast<int>(line.AngularFrequencies.size())) +
                                   2) +
                              2;
        if (s.DampingOptimization)
            e.ProgressTotal += 6 * N;
        AdvanceGauge(e);
        if (StopRequested(e))
            return stopByUser();
        ComputeFreeSpaceResponses(e);
        SetupBoundedTransform(e.BornTransform, true, s.InversionParamMin, s.InversionParamMax);
        e.ParameterCount = e.ColumnCount() * e.RowCount();
        AutoBornLinLogConstant(e);
        e.ReferenceParameters.clear();
        if (e.StartFromCurrentModel)
            ModelToParameterVector(e, line.ModelValues, e.ReferenceParameters);
        e.Iterations.clear();
        if (N < 1) {
            if (e.RefreshModelSection)
                e.RefreshModelSection();
            return;
        }
        for (int k = 0; k < N; ++k) {
            const auto started = std::chrono::steady_clock::now();
            // Time-domain data: the LinLog constant shrinks from 10 times to its own value.
            s.LinLogScale = line.TimeDomain ? std::pow(10.0, N > 1 ? 1.0 - double(k) / (N - 1) : 1.0) : 1.0;
            prepareHostModels(e, k, stopped);
            if (stopped)
                return stopByUser();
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
            // From "Current", the section's own model and fit are iteration 0 of the keep-best
            // rule, taken before the cells are rebuilt from the host models.
            if (k == 0 && e.StartFromCurrentModel) {
                keptModel = line.ModelValues;
                BuildBornDataVector(e);
                recomputeResponses(e);
                startMisfit = BornDataMisfit(e);
            }
            ModelFromHostModels(e);
            if (k == 0) {
                if (e.RefreshModelSection)
                    e.RefreshModelSection();
                if (s.StartModelSource != qelt::StartModelSource::CurrentModel && s.AutoRangeOnFirstRun &&
                    e.AutoColorRange)
                    e.AutoColorRange();
                if (e.JobProgress)
                    e.JobProgress->Breathe();
                if (!e.StartFromCurrentModel)
                    keptModel = line.ModelValues;
            }
            s.AutoRangeOnFirstRun = false;
            ModelToParameterVector(e, line.ModelValues, e.StartParameters);
            // "App.res" and "1D inversion": the start model is the reference the smoothing
            // measures the model against ("Current" took the section at the start of the run).
            if (k == 0 && !e.StartFromCurrentModel)
                e.ReferenceParameters = e.StartParameters;
            if (k == 0) {
                BuildBornDataVector(e);
                if (s.ReImMode == qelt::ReImMode::RealImaginary && !s.LinearDataScale) {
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
                // The start model's own fit is iteration 0 of the keep-best rule.
                if (!e.StartFromCurrentModel) {
                    recomputeResponses(e);
                    startMisfit = BornDataMisfit(e);
                }
                rule.Start(startMisfit);
                e.FinalMisfit = rule.BestMisfit();
            }
            if (!BornSensitivityPhase(e) || !BornModelUpdate(e, k))
                return stopByUser();
            recomputeResponses(e);
            const double misfit = BornDataMisfit(e);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            // The best iteration is kept; the next one goes on from this one's model.
            if (rule.Record(k + 1, misfit)) {
                keptModel = line.ModelValues;
                e.KeptIteration = k + 1;
                e.FinalMisfit = misfit;
            }
            e.Iterations.push_back({line.ModelValues, misfit});
            SetStatus(e, "Iteration " + std::to_string(k + 1) + " done, " + qelt::MisfitInWords(misfit));
            if (e.RefreshModelSection)
                e.RefreshModelSection();
            if (e.IterationDone)
                e.IterationDone(k + 1, misfit, seconds);
            AdvanceGauge(e);
            if (StopRequested(e) && k + 1 < N)
                return stopByUser();
            if (k + 1 < N && rule.ShouldStop()) {
                restore(keptModel);
                e.StopReason = rule.StopText(true);
                return;
            }
        }
        if (rule.LastIsNotBest()) {
            restore(keptModel);
            e.StopReason = rule.StopText(false);
        } else if (e.RefreshModelSection) {
            e.RefreshModelSection();
        }
    }();

    if (!e.StopReason.empty())
        SetStatus(e, "Inversion " + e.StopReason);
    else
        SetStatus(e,
                  "Inversion done, " + qelt::MisfitInWords(e.FinalMisfit == NoValue ? 0.0 : e.FinalMisfit));
    s.SmoothingValue = userSmoothing;
    s.AutoInitialSmoothing = userAutoSmoothing;
    if (e.JobProgress)
        e.JobProgress->SetGauge(0);
    e.JacobianColumns.clear();
    e.CalcDataVector = FloatVector();
    e.DataSlopeVector = FloatVector();
    e.ParameterSlopeVector = FloatVector();
    e.ResidualVector = FloatVector();
}

} // namespace born
