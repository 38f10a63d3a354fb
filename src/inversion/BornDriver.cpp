// The Born inversion run: preparation, the iterations (host models, sensitivities, model
// update, responses) and the end of the run, on the calling thread.
#include "inversion/BestIteration.h"
#include "inversion/BornEngine.h"

#include "core/FiniteData.h"
#include "core/MisfitText.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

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
        e.HostPositions.assign(1, line.Soundings.empty() ? 0.0 : e.BornPosition(0));
        const bool loop = IsFixedLoop(e.SurveyType());
        double v =
            loop ? LoopHalfspaceStartValue(e, e.ArrayHeight()) : HalfspaceStartValue(e, e.ArrayHeight());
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

namespace
{

constexpr double Ln10 = 2.30258509299404568402;

// RMS misfit over the used data of the calculated values calc(k, sounding, component, channel)
// against the working data, weighted by the initial data weights, so that the misfits of all
// iterations compare. It reads the same way in every data mode, as differences of natural
// logarithms of amplitudes and of phases in radians (time-domain data: the run's lin-log scale
// without the schedule of its constant, in natural units).
// Real and imaginary parts B of a channel are compared through ln(Z' / Z) = dlnA + i dphi,
// Z = B_re + i B_im and Z' the calculated field, the phase wrapped modulo pi as arctangent phases
// are: the real part's datum scores dlnA, the imaginary part's dphi, the amplitude and phase
// measure of the same fields. A part used alone scores (Z'_part - B_part) / |Z|, the same to
// first order. (On the fit's own lin-log scale, whose constant is ten times the typical datum,
// the parts are compared almost linearly and read 20 to 30 times smaller.)
// A datum whose working value cannot be scored (no amplitude, a zero field) takes no part in
// any model's score; a datum the model cannot be scored on (NaN, infinity, the logarithm of a
// non-positive amplitude or of a zero field) makes the score infinite: the model is no fit.
// With no datum to score, the score is NaN. plainLog scores time-domain data on the natural
// logarithm whatever their constant (a zero observed value then takes no part).
template <class Calculated> double dataMisfitOf(const BornEngine &e, Calculated calc, bool plainLog = false)
{
    const auto &line = e.Line;
    qelt::InversionSettings s = e.Settings;
    s.LinLogScale = 1.0;
    const bool reIm = !line.TimeDomain && s.ReImMode == qelt::ReImMode::RealImaginary;
    long double num = 0, den = 0;
    bool unscored = false;
    auto weightOf = [&e](int k) {
        return k < static_cast<int>(e.InitialDataWeights.size()) ? e.InitialDataWeights[k] : 1.0;
    };
    auto add = [&](double w, double d) {
        if (d == NoValue || !std::isfinite(d))
            unscored = true;
        num += static_cast<long double>(w) * w * d * d;
        den += static_cast<long double>(w) * w;
    };
    arofdoubleM phases;
    for (const qelt::rxtx &snd : line.Soundings) {
        if (reIm) {
            for (size_t c = 0; c < snd.DataIndex[0].size() && c < snd.DataIndex[1].size(); ++c) {
                const int k0 = snd.DataIndex[0][c], k1 = snd.DataIndex[1][c];
                const double w0 = k0 < 0 ? 0.0 : weightOf(k0), w1 = k1 < 0 ? 0.0 : weightOf(k1);
                if (!(w0 > 0.0) && !(w1 > 0.0))
                    continue;
                if (c >= snd.BornData[0].size() || c >= snd.BornData[1].size())
                    continue;
                double re = snd.BornData[0][c], im = snd.BornData[1][c];
                if (re == NoValue || im == NoValue)
                    continue;
                if (s.AbsPhase)
                    re = std::fabs(re), im = std::fabs(im);
                const std::complex<double> z(re, im);
                const double size = std::abs(z);
                if (!(size > 0.0) || !std::isfinite(size))
                    continue;
                auto part = [&](int comp, int k) {
                    const double v = calc(k, snd, comp, int(c));
                    return v == NoValue ? NoValue : s.AbsPhase ? std::fabs(v) : v;
                };
                if (w0 > 0.0 && w1 > 0.0) {
                    const double a = part(0, k0), b = part(1, k1);
                    if (a == NoValue || b == NoValue) {
                        unscored = true;
                        continue;
                    }
                    const std::complex<double> ratio = std::complex<double>(a, b) / z;
                    add(w0, PortableLog(std::abs(ratio)));
                    add(w1, WrapPhase(PortableAtan2(ratio.imag(), ratio.real())));
                } else if (w0 > 0.0) {
                    const double a = part(0, k0);
                    add(w0, a == NoValue ? NoValue : (a - re) / size);
                } else {
                    const double b = part(1, k1);
                    add(w1, b == NoValue ? NoValue : (b - im) / size);
                }
            }
            continue;
        }
        for (int comp = 0; comp < (line.TimeDomain ? 1 : 2); ++comp) {
            auto value = [&](int c) {
                const int k = std::size_t(c) < snd.DataIndex[comp].size() ? snd.DataIndex[comp][c] : -1;
                return k < 0 ? NoValue : calc(k, snd, comp, c);
            };
            if (comp == 1)
                SoundingBornPhaseResiduals(e, snd, value, phases);
            for (size_t c = 0; c < snd.DataIndex[comp].size(); ++c) {
                const int k = snd.DataIndex[comp][c];
                if (k < 0 || c >= snd.BornData[comp].size())
                    continue;
                const double w = weightOf(k), b = snd.BornData[comp][c];
                if (!(w > 0.0) || b == NoValue || !std::isfinite(b) ||
                    (comp == 0 && !line.TimeDomain && !(b > 0.0)))
                    continue;
                const double a = value(int(c));
                if (a == NoValue) {
                    unscored = true;
                    continue;
                }
                if (line.TimeDomain && plainLog) {
                    if (b != 0.0)
                        add(w, a == 0.0 ? NoValue : PortableLog(std::fabs(a)) - PortableLog(std::fabs(b)));
                } else if (line.TimeDomain) {
                    // The lin-log scale counts decades (log10(1 + |v| / C)): in natural units,
                    // as the logarithm without a constant reads, 0.05 is about 5 %.
                    const double C = e.TimeLinLogConstant(c);
                    add(w, (ScaleDatum(s, a, C) - ScaleDatum(s, b, C)) * (C != 0.0 ? Ln10 : 1.0));
                } else if (comp == 0)
                    add(w, PortableLog(a) - PortableLog(b));
                else
                    add(w, phases.at(c));
            }
        }
    }
    if (unscored)
        return std::numeric_limits<double>::infinity();
    return den > 0 ? static_cast<double>(std::sqrt(num / den)) : std::numeric_limits<double>::quiet_NaN();
}

double calculatedValue(int, const qelt::rxtx &snd, int comp, int c)
{
    return std::size_t(c) < snd.Calculated[comp].size() ? snd.Calculated[comp][std::size_t(c)] : NoValue;
}

bool linLogScale(const BornEngine &e)
{
    return BornMisfitScale(e).Type == qelt::MisfitScale::LinLog;
}

} // namespace

double BornDataMisfit(const BornEngine &e)
{
    return dataMisfitOf(e, calculatedValue);
}

double BornDataLogMisfit(const BornEngine &e)
{
    return linLogScale(e) ? dataMisfitOf(e, calculatedValue, true) : NoValue;
}

qelt::MisfitScale BornMisfitScale(const BornEngine &e)
{
    if (!e.GateLinLogConstants.empty())
        return qelt::MisfitScale::SignedLog;
    // The constant is kept in the line's units; the barrier is typed in the data file's (1e6 times).
    if (e.Line.TimeDomain && !e.Settings.LinearDataScale && e.Settings.BornLinLogConstant != 0.0)
        return {qelt::MisfitScale::LinLog, e.Settings.BornLinLogConstant * 1e6};
    return qelt::MisfitScale::Log;
}

double BornForwardMisfit(const BornEngine &e, const ararofdoubleM &model, const ararofdoubleM &base,
                         double *logMisfit)
{
    const int rows = std::max(e.RowCount(), 1);
    FloatVector change(e.DataCount);
    change.Zero();
    for (int p = 0; p < e.ParameterCount && p < static_cast<int>(e.JacobianColumns.size()); ++p) {
        const double dsigma = 1.0 / model.at(p / rows).at(p % rows) - 1.0 / base.at(p / rows).at(p % rows);
        if (dsigma != 0.0)
            change.AddScaled(static_cast<float>(dsigma), e.JacobianColumns[p]);
    }
    auto forward = [&](int k, const qelt::rxtx &, int, int) {
        return double(e.CalcDataVector.Get(k)) + double(change.Get(k));
    };
    if (logMisfit)
        *logMisfit = linLogScale(e) ? dataMisfitOf(e, forward, true) : NoValue;
    return dataMisfitOf(e, forward);
}

namespace
{

// One run of RunBornInversion, in three steps: prepare (settings, soundings, filters, progress
// total), iterate (one iteration each call) and finish (status, the user's settings back, the
// large buffers freed). The state they share lives here.
//
// Iterations are judged by the Born forward of their section: the host data plus the
// sensitivities times the change of conductivity from the cells the hosts give, the hosts built
// from that section as the next iteration builds them. That is the response the run fits; the
// layered-earth responses of the section's columns (the calculated curves) are no judge of a 2D
// section, and scored truer sections worse. Iteration k's Born forward is known once iteration
// k + 1 has its sensitivities; the last one takes one more sensitivity phase.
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
        e.GateWeightFactors.clear();
        e.GateWeightCauses.clear();
        if (prepare()) {
            ranAll = true;
            for (int k = 0; ranAll && k < n_; ++k)
                ranAll = iterate(k);
            if (ranAll)
                ranAll = judgeLast();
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
    // Iterations whose model step is done (judged or not), the last one's model and wall time.
    int done_ = 0;
    ararofdoubleM stepModel_;
    double pendingSeconds_ = 0.0;
    qelt::BestIterationRule rule_;

    // False when there is nothing to iterate: no line or mesh, a stop request, no iterations.
    bool prepare();
    // Iteration k (from 0); false when the run ends with it.
    bool iterate(int k);
    // The last iteration's Born forward (one more sensitivity phase); false on a stop request.
    bool judgeLast();
    // After the last iteration (ranAll) or an early end.
    void finish(bool ranAll);

    // The run's state reset, the user's smoothing kept, the model taken from the section.
    void startRun();
    // Soundings on the mesh grid, strike nodes, filters and quadrature orders, and the number of
    // progress steps of the run.
    void buildGeometry();
    // The host models of iteration k from the section, blended with the previous iteration's,
    // and their weights.
    bool buildHostModels(int k);
    // Iteration 0: the start model on the section (and the colour range from it).
    void showStartModel();
    // Iteration 0: the smoothing reference and the data vector.
    void startData();
    // Hosts, cells from the hosts and sensitivities about the section of iteration k; on return
    // the line holds the cells the hosts give, and section the model they were built from.
    bool linearise(int k, ararofdoubleM &section);
    // linearise, and the Born forward misfit of the section. A section the Born forward cannot
    // score (a linearised amplitude at or below zero) came from a step too long for the
    // linearisation about its own hosts: the step is halved and the section linearised again,
    // at last the step is not taken. shortened: the section is not the one the step made.
    bool lineariseJudged(int k, ararofdoubleM &section, double &misfit, bool &shortened);
    // Iteration k's Born forward misfit (0: the start model), kept when best; false when the
    // run ends with it.
    bool recordIteration(int k, ararofdoubleM &section, double misfit, bool shortened);

    void restore(const ararofdoubleM &model);
    void stopByUser();
    qelt::MisfitScale misfitScale() const { return BornMisfitScale(e); }
};

bool BornRun::prepare()
{
    startRun();
    if (line.Soundings.empty() || line.NodesX.size() < 2 || line.NodesZ.size() < 2)
        return false;
    // An infinite or NaN datum or weight would run through every sum of the run (and kept the
    // LinLog constant's search from ending): such a line is not inverted.
    if (std::string why = qelt::NonFiniteDataReason(line.Soundings); !why.empty()) {
        e.StopReason = "the data cannot be inverted: " + why;
        return false;
    }
    if (std::string why = qelt::NothingToInvertReason(line); !why.empty()) {
        e.StopReason = "the data cannot be inverted: " + why;
        return false;
    }
    // The data scale first: the soundings are put on the mesh without the values it cannot fit.
    AutoBornLinLogConstant(e);
    SignedDataGateConstants(e);
    buildGeometry();
    // The data's weights take the engine's error bound, decided from the file alone, whatever
    // section the run finds and whatever start it takes; they hold for the whole run.
    if (line.TimeDomain)
        WeighGatesByEngineBound(e);
    AdvanceGauge(e);
    if (StopRequested(e)) {
        stopByUser();
        return false;
    }
    ComputeFreeSpaceResponses(e);
    SetupBoundedTransform(e.BornTransform, true, s.InversionParamMin, s.InversionParamMax);
    e.ParameterCount = e.ColumnCount() * e.RowCount();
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
    e.LimitNote.clear();
    e.KeptIteration = 0;
    e.FinalMisfit = NoValue;
    e.FinalLayeredMisfit = NoValue;
    e.FinalLogMisfit = NoValue;
    e.FinalLayeredLogMisfit = NoValue;
    e.LeftOutValues = 0;
    e.WidenedValues = 0;
    e.EngineLeftOutValues = 0;
    e.WidenedGates.clear();
    // The section is the model of record: a run starts from what it shows, never from a copy
    // kept elsewhere.
    if (e.SectionValues)
        line.ModelValues = e.SectionValues();
    line.RelinkActiveChannels();
}

void BornRun::buildGeometry()
{
    BuildBornGeometry(e, e.CellWidth, line.ArraySize / 4);
    const bool loop = IsFixedLoop(e.SurveyType());
    // N iterations take N + 1 sensitivity phases: the last judges the last iteration.
    const int N = n_ + 1;
    const int H = std::max(s.HostModelsNumber, 1), X = static_cast<int>(line.NodesX.size());
    if (loop)
        e.ProgressTotal =
            3 * N + 2 +
            (s.StartModelSource == qelt::StartModelSource::CurrentModel ? X * H * N : X * H * (N - 1) + X);
    else
        e.ProgressTotal = N * ((line.TimeDomain ? s.TimeTransformSamples
                                                : static_cast<int>(line.AngularFrequencies.size())) +
                               2) +
                          2;
    if (s.DampingOptimization)
        e.ProgressTotal += 6 * n_;
}

bool BornRun::linearise(int k, ararofdoubleM &section)
{
    if (!buildHostModels(k))
        return false;
    section = line.ModelValues;
    ModelFromHostModels(e);
    if (k == 0) {
        // The start model: "Current" the section as it was, "App.res" and "1D inversion" the
        // hosts' own cells. The section holds it should the run stop before it is judged.
        if (!e.StartFromCurrentModel)
            section = line.ModelValues;
        keptModel_ = section;
        showStartModel();
    }
    s.AutoRangeOnFirstRun = false;
    ModelToParameterVector(e, line.ModelValues, e.StartParameters);
    if (k == 0)
        startData();
    return BornSensitivityPhase(e);
}

bool BornRun::iterate(int k)
{
    const auto started = std::chrono::steady_clock::now();
    // Time-domain data: the LinLog constant shrinks from 10 times to its own value.
    s.LinLogScale = line.TimeDomain ? PortablePow(10.0, n_ > 1 ? 1.0 - double(k) / (n_ - 1) : 1.0) : 1.0;
    ararofdoubleM section;
    double misfit = 0.0;
    bool shortened = false;
    if (!lineariseJudged(k, section, misfit, shortened)) {
        stopByUser();
        return false;
    }
    if (!recordIteration(k, section, misfit, shortened))
        return false;
    if (!BornModelUpdate(e, k)) {
        stopByUser();
        return false;
    }
    done_ = k + 1;
    stepModel_ = line.ModelValues;
    // The calculated curves: the layered-earth responses of the new section's columns.
    recomputeResponses(e);
    SetStatus(e, "Iteration " + std::to_string(k + 1) + " done, " +
                     qelt::MisfitInWords(BornDataMisfit(e), "layered columns", misfitScale()) +
                     qelt::LogMisfitBeside(BornDataLogMisfit(e), misfitScale()));
    if (e.RefreshModelSection)
        e.RefreshModelSection();
    pendingSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    AdvanceGauge(e);
    if (StopRequested(e) && k + 1 < n_) {
        stopByUser();
        return false;
    }
    return true;
}

bool BornRun::judgeLast()
{
    const auto started = std::chrono::steady_clock::now();
    SetStatus(e, "Born forward of iteration " + std::to_string(n_));
    ararofdoubleM section;
    double misfit = 0.0;
    bool shortened = false;
    if (!lineariseJudged(n_, section, misfit, shortened)) {
        stopByUser();
        return false;
    }
    pendingSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The section the run ends with is restored by finish.
    recordIteration(n_, section, misfit, shortened);
    return true;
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

void BornRun::showStartModel()
{
    if (e.RefreshModelSection)
        e.RefreshModelSection();
    if (s.StartModelSource != qelt::StartModelSource::CurrentModel && s.AutoRangeOnFirstRun &&
        e.AutoColorRange)
        e.AutoColorRange();
    if (e.JobProgress)
        e.JobProgress->Breathe();
}

void BornRun::startData()
{
    // "App.res" and "1D inversion": the start model is the reference the smoothing
    // measures the model against ("Current" took the section at the start of the run).
    if (!e.StartFromCurrentModel)
        e.ReferenceParameters = e.StartParameters;
    BuildBornDataVector(e);
    if (s.ReImMode == qelt::ReImMode::RealImaginary && !s.LinearDataScale)
        s.ReImLinLogConstant = ReImDataLinLogConstant(e);
    ClearSensitivities(e);
}

bool BornRun::lineariseJudged(int k, ararofdoubleM &section, double &misfit, bool &shortened)
{
    // The state a second linearisation starts from: the hosts the blend reads, and the cells
    // the last step started from (the previous iteration's hosts).
    const ararofdoubleM previousHosts = e.PreviousHostModels;
    const ararofdoubleM stepStart = e.IterationStartModel;
    shortened = false;
    if (!linearise(k, section))
        return false;
    misfit = BornForwardMisfit(e, section, line.ModelValues);
    const bool canShorten = k > 0 && stepStart.size() == section.size();
    constexpr int Halvings = 4;
    for (int halving = 1; canShorten && !std::isfinite(misfit) && halving <= Halvings + 1; ++halving) {
        // Half the step in log resistivity; past the last halving, no step.
        for (std::size_t c = 0; c < section.size(); ++c)
            for (std::size_t r = 0; r < section[c].size() && r < stepStart[c].size(); ++r)
                section[c][r] =
                    halving > Halvings ? stepStart[c][r] : std::sqrt(stepStart[c][r] * section[c][r]);
        line.ModelValues = section;
        e.PreviousHostModels = previousHosts;
        shortened = true;
        // The gauge counts the phase again.
        const int done = e.ProgressDone;
        if (!linearise(k, section))
            return false;
        e.ProgressTotal += e.ProgressDone - done;
        misfit = BornForwardMisfit(e, section, line.ModelValues);
    }
    return true;
}

bool BornRun::recordIteration(int k, ararofdoubleM &section, double misfit, bool shortened)
{
    // On the lin-log scale the same Born forward on the logarithm, reported beside it.
    double logMisfit = NoValue;
    if (misfitScale().Type == qelt::MisfitScale::LinLog)
        BornForwardMisfit(e, section, line.ModelValues, &logMisfit);
    if (k == 0) {
        // Named by its scale unless it is the logarithm.
        rule_.SetMisfitName("Born-forward misfit" + (misfitScale() == qelt::MisfitScale::Log
                                                         ? std::string()
                                                         : " of " + qelt::MisfitScaleName(misfitScale())));
        rule_.Start(misfit);
        keptModel_ = section;
        e.FinalMisfit = misfit;
        e.FinalLogMisfit = logMisfit;
        return true;
    }
    // The best iteration is kept; the next one goes on from the last one's model.
    if (rule_.Record(k, misfit)) {
        keptModel_ = section;
        e.KeptIteration = k;
        e.FinalMisfit = misfit;
        e.FinalLogMisfit = logMisfit;
    }
    // Several hosts leave the layered responses of the hosts' cells in the soundings, and a
    // shortened step those of the longer one: the calculated curves shown with the iteration
    // are its section's own.
    if (e.HostModels.size() > 1 || shortened) {
        std::swap(line.ModelValues, section);
        recomputeResponses(e);
        std::swap(line.ModelValues, section);
    }
    e.Iterations.push_back({section, misfit, logMisfit});
    SetStatus(e, "Iteration " + std::to_string(k) + ", " +
                     qelt::MisfitInWords(misfit, "Born forward", misfitScale()) +
                     qelt::LogMisfitBeside(logMisfit, misfitScale()));
    if (e.IterationDone)
        e.IterationDone(k, misfit, pendingSeconds_);
    if (k < n_ && rule_.ShouldStop()) {
        restore(keptModel_);
        e.StopReason = rule_.StopText(true);
        return false;
    }
    return true;
}

void BornRun::finish(bool ranAll)
{
    // The last judgement left the hosts' cells in the line: the kept section and its layered
    // responses go back.
    if (ranAll) {
        restore(keptModel_);
        if (rule_.LastIsNotBest())
            e.StopReason = rule_.StopText(false);
        else if (rule_.StillFalling())
            e.LimitNote = rule_.LimitText();
    }
    if (done_ > 0 && !line.Soundings.empty() && !line.Soundings.front().Calculated[0].empty()) {
        e.FinalLayeredMisfit = BornDataMisfit(e);
        e.FinalLayeredLogMisfit = BornDataLogMisfit(e);
    }
    // A stop text names the kept Born forward's misfit on the run's scale: on the lin-log scale
    // its misfit of log data follows.
    const std::string forwardLog = e.FinalLogMisfit == NoValue
                                       ? std::string()
                                       : "; Born forward: " + qelt::MisfitInWords(e.FinalLogMisfit);
    // The outcome also says how many observed values the run could not fit. On another scale than
    // the logarithm the layered columns' figure names its scale: after the Born forward's figure
    // of log data it would read as one.
    const std::string layered =
        (e.FinalLayeredMisfit == NoValue ? std::string()
         : misfitScale() == qelt::MisfitScale::Log
             ? "; layered columns " + qelt::MisfitNumber(e.FinalLayeredMisfit)
             : "; " + qelt::MisfitInWords(e.FinalLayeredMisfit, "layered columns", misfitScale()) +
                   qelt::LogMisfitBeside(e.FinalLayeredLogMisfit, misfitScale())) +
        (e.LeftOutValues > 0 ? "; " + qelt::LeftOutText(e.LeftOutValues) : std::string());
    // A run whose misfit is not a number fitted nothing (RunBornOnSection undoes it).
    if (!std::isfinite(e.FinalMisfit))
        SetStatus(e, "Inversion failed: its misfit is not a number");
    else if (!e.StopReason.empty())
        SetStatus(e, qelt::StoppedRunText(e.StopReason) + forwardLog + layered);
    else if (!e.LimitNote.empty())
        SetStatus(e, qelt::StoppedRunText(e.LimitNote) + forwardLog + layered);
    else
        SetStatus(e, "Inversion done, " +
                         qelt::MisfitInWords(e.FinalMisfit == NoValue ? 0.0 : e.FinalMisfit, "Born forward",
                                             misfitScale()) +
                         qelt::LogMisfitBeside(e.FinalLogMisfit, misfitScale()) + layered);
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
    // A stop keeps the step in hand: the user asked for the section as it stands, judged or not.
    if (done_ > rule_.LastIteration()) {
        e.Iterations.push_back({stepModel_, NoValue});
        e.KeptIteration = done_;
        e.FinalMisfit = NoValue;
        e.FinalLogMisfit = NoValue;
        restore(stepModel_);
        e.StopReason =
            "stopped after iteration " + std::to_string(done_) + "; the section holds that iteration's model";
        return;
    }
    restore(keptModel_);
    if (done_ == 0)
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
