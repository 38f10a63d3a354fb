// Model update of one Born iteration: weighted slopes and residuals, the smoothing schedule,
// the damping-factor search, the step-length search and the bounded step.
#include "inversion/BornEngine.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace born
{
namespace
{

int dataIndexAt(const qelt::rxtx &s, int component, int c)
{
    const arofintM &idx = s.DataIndex[component];
    return c >= 0 && c < static_cast<int>(idx.size()) ? idx[c] : -1;
}

// The sounding's phase residuals when the phases are fitted as amplitude and phase (the other
// data forms have no arctangent).
template <class Calculated>
void phaseResiduals(const BornEngine &e, const qelt::rxtx &snd, Calculated calculated, arofdoubleM &out)
{
    if (e.Settings.ReImMode == qelt::ReImMode::RealImaginary)
        out.clear();
    else
        SoundingBornPhaseResiduals(e, snd, calculated, out);
}

// Misfit term of one datum: calculated a against working datum b (squared by the caller for the
// time domain and the step search); a phase takes channel c of the sounding's phase residuals.
double datumError(const BornEngine &e, int comp, double a, double b, const arofdoubleM &phases, int c)
{
    const auto &s = e.Settings;
    if (e.Line.TimeDomain)
        return ScaleDatum(s, a, e.TimeLinLogConstant(std::size_t(c))) -
               ScaleDatum(s, b, e.TimeLinLogConstant(std::size_t(c)));
    if (s.ReImMode == qelt::ReImMode::RealImaginary) {
        if (s.AbsPhase)
            a = std::fabs(a), b = std::fabs(b);
        return ScaleDatum(s, a, s.ReImLinLogConstant) - ScaleDatum(s, b, s.ReImLinLogConstant);
    }
    if (comp == 0)
        return PortableLog(a) - PortableLog(b);
    return phases.at(std::size_t(c));
}

// The update loop: solves the step from IterationStartModel with the step state st and puts the
// new model into model. It reads the engine's fixed data only, so the damping search's trials
// may run side by side, each with its own state and model.
void updateLoop(const BornEngine &e, BornStepState &st, ararofdoubleM &model)
{
    const auto &s = e.Settings;
    const int n = e.ParameterCount, rows = std::max(e.RowCount(), 1);
    const int limit = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
    arofdoubleM F;
    auto trial = [&](int p, double f) {
        const double m0 = e.IterationStartModel[p / rows][p % rows];
        return ParameterToResistivity(
            s, e.BornTransform, ResistivityToParameter(s, e.BornTransform, m0) - F[p] * e.CellScales[p] * f);
    };
    int passes = 0;
    bool outside;
    do {
        outside = false;
        st.PlainSmoothingPass = true;
        if (s.RobustWeighting) {
            model = e.IterationStartModel;
            SolveBornStep(e, st, F, limit);
            if (s.LimBasedInversion)
                for (int p = 0; p < n; ++p)
                    F[p] *= st.StepFactors[p];
            for (int p = 0; p < n; ++p)
                model[p / rows][p % rows] = trial(p, 1.0);
            arofdoubleM logValues;
            LogModelVector(e, model, logValues);
            ComputeRobustModelWeights(e, st, logValues);
            st.PlainSmoothingPass = false;
        }
        model = e.IterationStartModel;
        ++passes;
        SolveBornStep(e, st, F, limit);
        if (s.LimBasedInversion)
            for (int p = 0; p < n; ++p)
                F[p] *= st.StepFactors[p];
        LengthStepSearch(e, F);
        for (int p = 0; p < n; ++p) {
            const double m0 = e.IterationStartModel[p / rows][p % rows];
            const double t = trial(p, 1.0);
            if (s.LimBasedInversion && (t < s.InversionParamMin || t > s.InversionParamMax)) {
                const double L = t < s.InversionParamMin ? s.InversionParamMin : s.InversionParamMax;
                st.StepFactors[p] = (std::fabs(PortableLog(L) - PortableLog(m0)) /
                                         std::max(std::fabs(PortableLog(t) - PortableLog(m0)), 1e-7) * 2 +
                                     1) *
                                    st.StepFactors[p] / 3;
                outside = true;
            }
            model[p / rows][p % rows] = std::min(std::max(t, s.InversionParamMin), s.InversionParamMax);
        }
    } while (s.LimBasedInversion && passes != 5 && outside);
}

// The update loop on the engine's own step state, into the line's model.
void updateEngineModel(BornEngine &e)
{
    BornStepState st = EngineStepState(e);
    updateLoop(e, st, e.Line.ModelValues);
    e.PlainSmoothingPass = st.PlainSmoothingPass;
    e.StepFactors = std::move(st.StepFactors);
    e.RoughnessWeights = std::move(st.RoughnessWeights);
    if (e.JobProgress)
        e.JobProgress->Breathe();
}

} // namespace

void ComputeReferenceTerm(BornEngine &e)
{
    const int n = e.ParameterCount;
    e.ReferenceTerm.assign(n, 0.0);
    for (int i = 0; i < n; ++i) {
        const double di = e.ReferenceParameters.at(i) - e.StartParameters.at(i);
        double W = 0.0, s = 0.0;
        for (const auto &l : e.BornSmoothingLinks.at(i)) {
            W += l.Weight;
            s += l.Weight * (e.ReferenceParameters.at(l.Neighbour) - e.StartParameters.at(l.Neighbour));
        }
        e.ReferenceTerm[i] = (W + 0.01) * di - s;
    }
}

double LengthStepSearch(const BornEngine &e, arofdoubleM &F)
{
    if (!e.Settings.LengthStep)
        return 1.0;
    const auto &s = e.Settings;
    const int n = e.ParameterCount, rows = std::max(e.RowCount(), 1);
    const ararofdoubleM &base = e.IterationStartModel.empty() ? e.Line.ModelValues : e.IterationStartModel;
    FloatVector P(e.DataCount);
    arofdoubleM phases;
    // The linearised misfit of the step f F: NaN or infinite when the trial's data leave the
    // scale's domain (an amplitude at or below zero has no logarithm).
    auto misfitOf = [&](double f) {
        P.Zero();
        for (int p = 0; p < n; ++p) {
            const double b = base.at(p / rows).at(p % rows);
            const double t = ParameterToResistivity(s, e.BornTransform,
                                                    ResistivityToParameter(s, e.BornTransform, b) -
                                                        F[p] * e.CellScales.at(p) * f);
            const double dsigma = 1.0 / t - 1.0 / b;
            if (dsigma != 0.0)
                P.AddScaled(static_cast<float>(dsigma), e.JacobianColumns.at(p));
        }
        double misfit = 0.0;
        for (const qelt::rxtx &snd : e.Line.Soundings)
            for (int comp = 0; comp < (e.Line.TimeDomain ? 1 : 2); ++comp) {
                auto trial = [&](int c) {
                    const int k = dataIndexAt(snd, comp, c);
                    return double(e.CalcDataVector.Get(k)) + P.Get(k);
                };
                if (comp == 1)
                    phaseResiduals(e, snd, trial, phases);
                for (int c = 0; c < static_cast<int>(snd.DataIndex[comp].size()); ++c) {
                    const int k = dataIndexAt(snd, comp, c);
                    if (k < 0)
                        continue;
                    const double err = e.DataWeights.at(k) *
                                       datumError(e, comp, trial(c), snd.BornData[comp].at(c), phases, c);
                    misfit += err * err;
                }
            }
        return misfit;
    };
    // A trial whose misfit is not finite (a linearised amplitude of a long step fell through zero)
    // failed and is never taken. When every usual factor failed, or the shortest of them fits
    // best, shorter steps are tried, halving while the misfit falls: the whole step, taken when
    // nothing could be scored, left the iteration itself unscorable.
    double best = 0.0, bestF = 0.0;
    auto consider = [&](double f) {
        const double misfit = misfitOf(f);
        if (!std::isfinite(misfit))
            return false;
        if (bestF == 0.0 || misfit < best) {
            best = misfit;
            bestF = f;
            return true;
        }
        return false;
    };
    constexpr double Shortest = 0.2;
    for (int i = 0; i <= 10; ++i)
        consider(Shortest + i / 10.0);
    if (bestF == 0.0 || bestF == Shortest) {
        double f = Shortest;
        for (int halving = 0; halving < 10; ++halving) {
            f /= 2;
            const bool scored = bestF != 0.0;
            if (!consider(f) && scored)
                break;
        }
    }
    // Not even the shortest trial could be scored: no step.
    for (double &x : F)
        x *= bestF;
    return bestF;
}

bool BornModelUpdate(BornEngine &e, int k)
{
    auto &s = e.Settings;
    auto &line = e.Line;
    const int N = s.IterationsNumber;
    ComputeBornSlopes(e);
    if (k == 0)
        ComputeColumnEnergies(e);
    ComputeBornResiduals(e);
    RobustWeights(e, e.ResidualVector, e.InitialDataWeights, 0, e.FirstComponentEnd, 0.001, e.DataWeights,
                  k > 0);
    if (!line.TimeDomain)
        RobustWeights(e, e.ResidualVector, e.InitialDataWeights, e.FirstComponentEnd + 1, e.DataCount - 1,
                      0.1, e.DataWeights, k > 0);
    e.MisfitDataWeights = e.DataWeights;
    for (int i = 0; i < e.DataCount; ++i) {
        e.DataSlopeVector.Set(i, static_cast<float>(e.DataSlopeVector.Get(i) * e.DataWeights[i]));
        e.ResidualVector.Set(i, static_cast<float>(e.ResidualVector.Get(i) * e.DataWeights[i]));
    }
    for (int p = 0; p < e.ParameterCount; ++p)
        e.ParameterSlopeVector.Set(p, static_cast<float>(e.ParameterSlopeVector.Get(p) * e.CellScales[p]));

    if (k == 0) {
        e.SavedSmoothingValue = s.SmoothingValue;
        double energy = 0.0;
        for (double v : e.ColumnEnergies)
            energy += v;
        // A mesh of one cell has no smoothing links: its automatic value is the energy itself.
        const double sAuto = std::sqrt(energy) / std::sqrt(20.0 * std::max(e.ParameterCount - 1, 1));
        if (!s.DampingOptimization && s.AutoInitialSmoothing) {
            s.AutoInitialSmoothing = false;
            s.SmoothingValue = e.SolverSmoothing = e.SavedSmoothingValue = sAuto;
        }
        e.DampingBase = sAuto;
        e.DecayingSmoothing = e.SavedSmoothingValue;
    }
    e.DecayingSmoothing /= s.SmoothingDecay;
    s.SmoothingValue = e.SolverSmoothing = e.DecayingSmoothing;

    e.IterationStartModel = line.ModelValues;
    SetStatus(e, "Inversion, iteration " + std::to_string(k + 1));
    if (StopRequested(e))
        return false;

    const double r = s.SmoothingRatio;
    s.SmoothingRatio = N > 1 ? r / 2 * k / (N - 1) + r / 2 : r; // one iteration uses the full ratio
    BuildBornSmoothing(e);
    s.SmoothingRatio = r;
    // Every start model is the run's reference: the smoothing then weighs the roughness of the
    // model against it, not only of this iteration's step. With the step alone, what the data
    // cannot resolve keeps whatever the iterations left there (a two-layer line ended with
    // 140-390 ohm-m in a 200 ohm-m top layer that fitted to 0.4 %).
    if (static_cast<int>(e.ReferenceParameters.size()) == e.ParameterCount)
        ComputeReferenceTerm(e);
    else
        e.ReferenceTerm.clear();
    if (s.LimBasedInversion)
        e.StepFactors.assign(e.ParameterCount, 1.0);

    if (s.DampingOptimization) {
        e.IterationStartModel = line.ModelValues;
        const double D = e.DampingBase;
        constexpr int Trials = 8;
        double values[Trials], misfits[Trials];
        std::vector<BornStepState> states(Trials);
        std::vector<ararofdoubleM> models(Trials);
        for (int m = 0; m < Trials; ++m) {
            values[m] = BornExp(PortableLog(10 * D) + (1 - m / 7.0) * PortableLog(D / 100));
            states[m] = EngineStepState(e);
            states[m].Smoothing = values[m];
            if (s.LimBasedInversion)
                states[m].StepFactors.assign(e.ParameterCount, 1.0);
        }
        // The trials' solves side by side, each then scored as the run judges its iterations:
        // by the Born forward of its model (the layered responses of the model's columns are
        // another measure, which scored truer 2D sections worse).
        RunClaimed(
            e.Pool, Trials, [&](int m) { updateLoop(e, states[m], models[m]); }, e.JobProgress);
        for (int m = 0; m < Trials; ++m) {
            misfits[m] = BornForwardMisfit(e, models[m], e.IterationStartModel);
            SetStatus(e, "Optimization,  " + FloatToTextAuto(0, 1, (m + 1) / 8.0 * 100) + "% complete");
        }
        int pick = Trials - 1;
        double best = 1e30;
        for (int m = 0; m < Trials; ++m)
            if (misfits[m] < best) {
                best = misfits[m];
                pick = m;
            }
        s.SmoothingValue = values[pick];
        // The step at the chosen value is the trial's own: the same solve from the same start
        // model and state, so it is taken as it stands instead of being solved again.
        line.ModelValues = std::move(models[pick]);
        e.PlainSmoothingPass = states[pick].PlainSmoothingPass;
        e.StepFactors = std::move(states[pick].StepFactors);
        e.RoughnessWeights = std::move(states[pick].RoughnessWeights);
        if (e.JobProgress)
            e.JobProgress->Breathe();
        return true;
    }
    if (s.LimBasedInversion)
        e.StepFactors.assign(e.ParameterCount, 1.0);
    updateEngineModel(e);
    return true;
}

} // namespace born
