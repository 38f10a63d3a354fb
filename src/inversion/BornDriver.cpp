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

namespace
{

// One run of RunBornInversion, in three steps: prepare (settings, soundings, filters, progress
// total), iterate (one iteration each call) and finish (status, the user's settings back, the
// large buffers freed). The state they share lives here.
class BornRun
{
  public:
    explicit BornRun(BornEngine &engine)
        : e(engine), s(engine.Settings), line(engine.Line), n_(engine.Settings.IterationsNumber)
    {
    }

    void Execute()
    {
        bool ranAll = false;
        if (prepare()) {
            ranAll = true;
            for (int k = 0; ranAll && k < n_; ++k)
                ranAll = iterate(k);
        }
        finish(ranAll);
    }

  private:
    BornEngine &e;
    qelt::InversionSettings &s;
    qelt::LineState &line;
    const int n_;
    // The user's settings as they were: the run's own smoothing values (the derived initial
    // value, the schedule, the damping search's choice) never outlive it.
    double userSmoothing_ = 0.0;
    bool userAutoSmoothing_ = false;
    // The model the section shows when the run ends: the best iteration's, the start model being
    // iteration 0 (a run from "Current" never ends worse than the section it started from).
    ararofdoubleM keptModel_;
    qelt::BestIterationRule rule_;
    double startMisfit_ = 0.0;

    // False when there is nothing to iterate: no line or mesh, a stop request, no iterations.
    bool prepare();
    // Iteration k (from 0); false when the run ends with it.
    bool iterate(int k);
    // After the last iteration (ranAll) or an early end.
    void finish(bool ranAll);

    // The run's state reset, the user's smoothing kept, the model taken from the section.
    void startRun();
    // Soundings on the mesh grid, strike nodes, filters and quadrature orders, and the number of
    // progress steps of the run.
    void buildGeometry();
    // The host models of iteration k, blended with the previous iteration's, and their weights.
    bool buildHostModels(int k);
    // Iteration 0 from "Current": the section's own model and fit are iteration 0 of the
    // keep-best rule, taken before the cells are rebuilt from the host models.
    void takeCurrentModelFit();
    // Iteration 0: the start model on the section (and the colour range from it).
    void showStartModel();
    // Iteration 0: the smoothing reference, the data vector and the start model's misfit as
    // iteration 0 of the keep-best rule.
    void startKeepBest();
    // The misfit of iteration k, kept when best; false when the run ends with it.
    bool recordIteration(int k, std::chrono::steady_clock::time_point started);

    void restore(const ararofdoubleM &model);
    void stopByUser();
};

bool BornRun::prepare()
{
    startRun();
    if (line.Soundings.empty() || line.NodesX.size() < 2 || line.NodesZ.size() < 2)
        return false;
    buildGeometry();
    AdvanceGauge(e);
    if (StopRequested(e)) {
        stopByUser();
        return false;
    }
    ComputeFreeSpaceResponses(e);
    SetupBoundedTransform(e.BornTransform, true, s.InversionParamMin, s.InversionParamMax);
    e.ParameterCount = e.ColumnCount() * e.RowCount();
    AutoBornLinLogConstant(e);
    e.ReferenceParameters.clear();
    if (e.StartFromCurrentModel)
        ModelToParameterVector(e, line.ModelValues, e.ReferenceParameters);
    e.Iterations.clear();
    if (n_ < 1) {
        if (e.RefreshModelSection)
            e.RefreshModelSection();
        return false;
    }
    return true;
}

void BornRun::startRun()
{
    userSmoothing_ = s.SmoothingValue;
    userAutoSmoothing_ = s.AutoInitialSmoothing;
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
}

void BornRun::buildGeometry()
{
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
    const int N = n_;
    const int H = std::max(s.HostModelsNumber, 1), X = static_cast<int>(line.NodesX.size());
    if (loop)
        e.ProgressTotal = 3 * N + 2 + (s.StartModelSource == qelt::StartModelSource::CurrentModel ? X * H * N : X * H * (N - 1) + X);
    else
        e.ProgressTotal = N * ((line.TimeDomain ? s.TimeTransformSamples
                                                : static_cast<int>(line.AngularFrequencies.size())) +
                               2) +
                          2;
    if (s.DampingOptimization)
        e.ProgressTotal += 6 * N;
}

bool BornRun::iterate(int k)
{
    const auto started = std::chrono::steady_clock::now();
    // Time-domain data: the LinLog constant shrinks from 10 times to its own value.
    s.LinLogScale = line.TimeDomain ? std::pow(10.0, n_ > 1 ? 1.0 - double(k) / (n_ - 1) : 1.0) : 1.0;
    if (!buildHostModels(k)) {
        stopByUser();
        return false;
    }
    if (k == 0 && e.StartFromCurrentModel)
        takeCurrentModelFit();
    ModelFromHostModels(e);
    if (k == 0)
        showStartModel();
    s.AutoRangeOnFirstRun = false;
    ModelToParameterVector(e, line.ModelValues, e.StartParameters);
    if (k == 0)
        startKeepBest();
    if (!BornSensitivityPhase(e) || !BornModelUpdate(e, k)) {
        stopByUser();
        return false;
    }
    return recordIteration(k, started);
}

bool BornRun::buildHostModels(int k)
{
    bool stopped = false;
    prepareHostModels(e, k, stopped);
    if (stopped)
        return false;
    if (k > 0)
        for (size_t i = 0; i < e.HostModels.size(); ++i) {
            const arofdoubleM &prev = e.PreviousHostModels.at(std::min(i, e.PreviousHostModels.size() - 1));
            for (size_t j = 0; j < e.HostModels[i].size(); ++j)
                e.HostModels[i][j] = 1.0 / ((3.0 / e.HostModels[i][j] + 1.0 / prev.at(j)) / 4.0);
        }
    e.PreviousHostModels = e.HostModels;
    ComputeHostWeights(e);
    CopyHostWeights(e);
    return true;
}

void BornRun::takeCurrentModelFit()
{
    keptModel_ = line.ModelValues;
    BuildBornDataVector(e);
    recomputeResponses(e);
    startMisfit_ = BornDataMisfit(e);
}

void BornRun::showStartModel()
{
    if (e.RefreshModelSection)
        e.RefreshModelSection();
    if (s.StartModelSource != qelt::StartModelSource::CurrentModel && s.AutoRangeOnFirstRun && e.AutoColorRange)
        e.AutoColorRange();
    if (e.JobProgress)
        e.JobProgress->Breathe();
    if (!e.StartFromCurrentModel)
        keptModel_ = line.ModelValues;
}

void BornRun::startKeepBest()
{
    // "App.res" and "1D inversion": the start model is the reference the smoothing
    // measures the model against ("Current" took the section at the start of the run).
    if (!e.StartFromCurrentModel)
        e.ReferenceParameters = e.StartParameters;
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
        startMisfit_ = BornDataMisfit(e);
    }
    rule_.Start(startMisfit_);
    e.FinalMisfit = rule_.BestMisfit();
}

bool BornRun::recordIteration(int k, std::chrono::steady_clock::time_point started)
{
    recomputeResponses(e);
    const double misfit = BornDataMisfit(e);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The best iteration is kept; the next one goes on from this one's model.
    if (rule_.Record(k + 1, misfit)) {
        keptModel_ = line.ModelValues;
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
    if (StopRequested(e) && k + 1 < n_) {
        stopByUser();
        return false;
    }
    if (k + 1 < n_ && rule_.ShouldStop()) {
        restore(keptModel_);
        e.StopReason = rule_.StopText(true);
        return false;
    }
    return true;
}

void BornRun::finish(bool ranAll)
{
    if (ranAll) {
        if (rule_.LastIsNotBest()) {
            restore(keptModel_);
            e.StopReason = rule_.StopText(false);
        } else if (e.RefreshModelSection) {
            e.RefreshModelSection();
        }
    }
    if (!e.StopReason.empty())
        SetStatus(e, "Inversion " + e.StopReason);
    else
        SetStatus(e,
                  "Inversion done, " + qelt::MisfitInWords(e.FinalMisfit == NoValue ? 0.0 : e.FinalMisfit));
    s.SmoothingValue = userSmoothing_;
    s.AutoInitialSmoothing = userAutoSmoothing_;
    if (e.JobProgress)
        e.JobProgress->SetGauge(0);
    e.JacobianColumns.clear();
    e.CalcDataVector = FloatVector();
    e.DataSlopeVector = FloatVector();
    e.ParameterSlopeVector = FloatVector();
    e.ResidualVector = FloatVector();
}

void BornRun::restore(const ararofdoubleM &model)
{
    if (model.empty())
        return;
    line.ModelValues = model;
    recomputeResponses(e);
    if (e.RefreshModelSection)
        e.RefreshModelSection();
}

void BornRun::stopByUser()
{
    restore(keptModel_);
    if (rule_.LastIteration() == 0)
        e.StopReason = "stopped before the first iteration; the section holds the start model";
    else if (!rule_.LastIsNotBest())
        e.StopReason = "stopped after iteration " + std::to_string(rule_.LastIteration()) +
                       "; the section holds that iteration's model";
    else
        e.StopReason =
            "stopped after iteration " + std::to_string(rule_.LastIteration()) + "; " + rule_.KeptText();
}

} // namespace

void RunBornInversion(BornEngine &e)
{
    BornRun(e).Execute();
}

} // namespace born
