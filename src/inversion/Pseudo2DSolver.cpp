// One damped Gauss-Newton update of the pseudo-2D inversion: forward pass, objective, the
// sparse normal equations solved by BiCGStab, and the search over damping values.
#include "inversion/Pseudo2DInversion.h"
#include "numerics/EM1dLine.h"

#include "core/FiniteData.h"
#include "inversion/PhaseResiduals.h"
#include "numerics/EM1dForward.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt
{

// Squares are summed in long double and rounded to double once at the end, so many small terms are
// not lost against a large running total.
double VectorNormSquared(const arofdoubleM &v)
{
    long double s = 0;
    for (double x : v)
        s += static_cast<long double>(x) * x;
    return static_cast<double>(s);
}

// The length of a drives the loop, so b must hold at least as many elements as a.
double VectorDot(const arofdoubleM &a, const arofdoubleM &b)
{
    long double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += static_cast<long double>(a[i]) * b[i];
    return static_cast<double>(s);
}

// The loop runs over y's length, so x must be at least as long as y.
void VectorAdd(arofdoubleM &y, const arofdoubleM &x)
{
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] += x[i];
}

void VectorScale(arofdoubleM &y, double s)
{
    for (double &v : y)
        v *= s;
}

// Each element is formed in long double and rounded once, so y + s·x carries a single rounding per
// entry.
void VectorAddScaled(arofdoubleM &y, const arofdoubleM &x, double s)
{
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<double>(y[i] + static_cast<long double>(s) * x[i]);
}

// Every parameter-length buffer is zeroed to the current parameter count, and the data-space
// buffer to the current data count. Both counts must be final before this runs, which holds when
// it follows the record builders in set-up.
void Pseudo2DInversion::sizeWork()
{
    const std::size_t n = Pseudo2DParams.size();
    for (arofdoubleM *v : {&work_, &work2_, &deviation_, &bicgR_, &bicgRHat_, &bicgP_, &bicgV_, &bicgT_,
                           &bicgBest_, &rhs_, &step_, &GradientData, &GradientModel})
        v->assign(n, 0.0);
    workData_.assign(Pseudo2DData.size(), 0.0);
}

// The percentage is position / (n − 1) · 100, so with 5 stations position 2 reports 50%. A list of
// zero or one station reports 100%.
void Pseudo2DInversion::reportPass(const char *what, std::size_t position)
{
    if (!Report || !Settings)
        return;
    const std::size_t n = Pseudo2DStationList.size();
    const double p = n > 1 ? static_cast<double>(position) / static_cast<double>(n - 1) * 100.0 : 100.0;
    Report->SetStatusText("Iter: " + std::to_string(std::max(Pseudo2DIteration, 1)) + "/" +
                          std::to_string(std::max(1, Settings->IterationsNumber)) + " " + what + " " +
                          FloatToTextAuto(0, 1, p) + "% complete");
}

// This relies on the data records being grouped by station in list order, as the record builder
// pushes them.
void Pseudo2DInversion::stationDataRanges()
{
    // stationFirst_[s] .. stationFirst_[s + 1]: the data of station s of the list, in the order
    // they were taken.
    stationFirst_.assign(Pseudo2DStationList.size() + 1, 0);
    std::size_t d = 0;
    for (std::size_t s = 0; s < Pseudo2DStationList.size(); ++s) {
        // A station whose values were all left out gets the empty range [d, d).
        stationFirst_[s] = d;
        while (d < Pseudo2DData.size() && Pseudo2DData[d].Station == Pseudo2DStationList[s])
            ++d;
    }
    stationFirst_.back() = d;
}

void Pseudo2DInversion::Pseudo2DForwardPass()
{
    em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    // The ranges must be rebuilt before the stations run, because the worker lambda reads them to
    // find each station's records.
    stationDataRanges();
    // Whole stations on the pool; each writes only its own station and data records.
    em1d::ForEachStation(
        Engine, static_cast<int>(Pseudo2DStationList.size()),
        [&](em1d::Engine &e, int s, int) {
            em1d::StationData &st = stations[Pseudo2DStationList[s]];
            em1d::ForwardStation(e, st);
            for (std::size_t d = stationFirst_[s]; d < stationFirst_[s + 1]; ++d) {
                DataPointRecord &rec = Pseudo2DData[d];
                const double raw = st.RawComputed[rec.Component][rec.Channel][rec.TimeIndex];
                const double computed =
                    raw != NoValue ? ScaleDatum(rec, st.Computed[rec.Component][rec.Channel][rec.TimeIndex])
                                   : NoValue;
                // A value the fitted scale cannot take (a zero under the logarithm) has no finite
                // bound either: it counts for nothing until the model gives it one.
                const bool usable = raw != NoValue && std::isfinite(computed);
                // An unusable value gets Computed equal to Observed and a zero EngineFactor, so
                // its residual and weight are both zero. RawComputed takes 1.0 so that later slope
                // evaluations see a finite input.
                rec.RawComputed = usable ? raw : 1.0;
                rec.Computed = usable ? computed : rec.Observed;
                // The bound's factor was decided before the run, from the file; no model moves it.
                rec.EngineFactor = usable ? rec.BoundFactor : 0.0;
            }
            // Phases are known modulo 180 degrees (2 on the fitted scale): the station's phase
            // residuals are taken as one curve along its channels (PhaseResiduals.h).
            if (!TimeDomain) {
                // The buffer is per thread, so stations running at the same time never share it,
                // and its capacity is reused between stations.
                thread_local arofdoubleM differences;
                differences.clear();
                for (std::size_t d = stationFirst_[s]; d < stationFirst_[s + 1]; ++d)
                    if (Pseudo2DData[d].Component == 1)
                        differences.push_back(Pseudo2DData[d].Computed - Pseudo2DData[d].Observed);
                SoundingPhaseResiduals(differences.data(), differences.size(), 2.0);
                // The phase records are read back in the same order in which their differences
                // were pushed, so next matches each record to its adjusted difference.
                std::size_t next = 0;
                for (std::size_t d = stationFirst_[s]; d < stationFirst_[s + 1]; ++d)
                    if (Pseudo2DData[d].Component == 1)
                        Pseudo2DData[d].Computed = Pseudo2DData[d].Observed + differences[next++];
            }
        },
        [this, reported = 0](int done) mutable {
            for (; reported < done; ++reported)
                reportPass("FP", static_cast<std::size_t>(reported));
            return true;
        });
    WidenedValues = 0;
    EngineLeftOutValues = 0;
    WidenedGates.clear();
    for (const DataPointRecord &d : Pseudo2DData) {
        // A factor of zero or less counts the value as left out by the engine. A factor strictly
        // between 0 and 1 counts as widened, and its gate time and cause are recorded.
        if (d.EngineFactor <= 0.0) {
            ++EngineLeftOutValues;
        } else if (d.EngineFactor < 1.0) {
            ++WidenedValues;
            AddWidenedGate(WidenedGates, Engine.ActiveProfile.Channels[static_cast<std::size_t>(d.TimeIndex)],
                           d.BoundCause);
        }
    }
}

// Each weighted residual is squared but the divisor sums the weights themselves. For example, two
// data with weight 1 and residuals 0.1 and 0.3 give (0.01 + 0.09) / 2 = 0.05.
double Pseudo2DInversion::DataMisfit() const
{
    long double num = 0, den = 0;
    for (const DataPointRecord &d : Pseudo2DData) {
        const double w = d.CurrentWeight * d.EngineFactor;
        const long double r = (static_cast<long double>(d.Observed) - d.Computed) * w;
        num += r * r;
        den += w;
    }
    // No used datum: nothing to fit (instead of 0 / 0).
    return den != 0 ? static_cast<double>(num / den) : 0.0;
}

// This reads unscaled observed and computed values from the station arrays, not the fitted ones in
// the records. It returns a weighted RMS with the weights squared in the divisor. For example, a
// single datum with o = 10, c = 5 and w = 1 gives ln 2 ≈ 0.693.
double Pseudo2DInversion::RunLogMisfit() const
{
    if (RunMisfitScale().Type != MisfitScale::LinLog)
        return NoValue;
    // The run's data and weights on the natural logarithm, as a run without the barrier scores
    // them; a zero observed value has no logarithm and takes no part.
    const em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    long double num = 0, den = 0;
    for (const DataPointRecord &d : Pseudo2DData) {
        const em1d::StationData &st = stations[static_cast<std::size_t>(d.Station)];
        const double o = st.Observed[d.Component][d.Channel][d.TimeIndex];
        const double c = st.Computed[d.Component][d.Channel][d.TimeIndex];
        const double w = d.Weight * d.EngineFactor;
        if (o == 0.0 || w == 0.0)
            continue;
        const long double r =
            (PortableLog(std::fabs(o)) - static_cast<long double>(PortableLog(std::fabs(c)))) * w;
        num += r * r;
        den += static_cast<long double>(w) * w;
    }
    return den != 0 ? static_cast<double>(std::sqrt(num / den)) : NoValue;
}

double Pseudo2DInversion::Pseudo2DObjective()
{
    // The forward pass refreshes every record's Computed and EngineFactor before the misfit reads
    // them.
    Pseudo2DForwardPass();
    for (ParameterRecord &r : Pseudo2DParams)
        r.SavedReference = r.Reference;
    // Roughness is measured against the median of the current parameters, and the previous
    // references are restored afterwards, so calling this leaves the references unchanged.
    UpdateReferenceValues();
    const double phi = ModelRoughness(Settings->SmoothnessNorm) * Settings->SmoothingValue + DataMisfit();
    for (ParameterRecord &r : Pseudo2DParams)
        r.Reference = r.SavedReference;
    return phi;
}

// The Jacobian is stored per parameter as a list of (data index, derivative) entries. Each
// component is the sum of derivative × residual × weight × engine factor over that parameter's
// entries.
void Pseudo2DInversion::DataGradient(arofdoubleM &g) const
{
    g.assign(Pseudo2DParamCount, 0.0);
    for (std::size_t i = 0; i < Pseudo2DJacobian.size(); ++i) {
        long double s = 0;
        for (const SparseJacobianEntry &e : Pseudo2DJacobian[i]) {
            const DataPointRecord &d = Pseudo2DData[e.DataIndex];
            s += static_cast<long double>(e.Derivative) *
                 ((d.Observed - d.Computed) * (d.CurrentWeight * d.EngineFactor));
        }
        g[i] = static_cast<double>(s);
    }
}

// The result is the sum of squared derivatives of each column, not its square root.
void Pseudo2DInversion::JacobianColumnNorms(arofdoubleM &dn) const
{
    dn.assign(Pseudo2DParamCount, 0.0);
    for (std::size_t i = 0; i < Pseudo2DJacobian.size(); ++i) {
        long double s = 0;
        for (const SparseJacobianEntry &e : Pseudo2DJacobian[i])
            s += static_cast<long double>(e.Derivative) * e.Derivative;
        dn[i] = static_cast<double>(s);
    }
}

// This computes y = Jᵀ(Jx) plus the roughness term, in two passes. The first pass scatters Jx into
// data space, and the second gathers it back per parameter. The data buffer is cleared on every
// call.
void Pseudo2DInversion::NormalProduct(const arofdoubleM &x, arofdoubleM &y, double lambda)
{
    workData_.assign(Pseudo2DData.size(), 0.0);
    for (std::size_t i = 0; i < Pseudo2DJacobian.size(); ++i)
        for (const SparseJacobianEntry &e : Pseudo2DJacobian[i])
            workData_[e.DataIndex] += e.Derivative * x[i];
    for (std::size_t i = 0; i < Pseudo2DJacobian.size(); ++i) {
        long double s = 0;
        for (const SparseJacobianEntry &e : Pseudo2DJacobian[i])
            s += static_cast<long double>(e.Derivative) * workData_[e.DataIndex];
        y[i] = static_cast<double>(s);
    }
    AddRoughnessProduct(x, y, lambda, Settings->SmoothnessNorm);
}

void Pseudo2DInversion::BiCGStabSolve(const arofdoubleM &b, arofdoubleM &x, std::int32_t maxIterations,
                                      double tolerance)
{
    const std::size_t n = b.size();
    // A zero right-hand side, or an empty one, returns the zero vector.
    x.assign(n, 0.0);
    if (n == 0)
        return;
    for (arofdoubleM *v : {&bicgR_, &bicgRHat_, &bicgP_, &bicgV_, &bicgT_, &bicgBest_})
        v->resize(n);
    std::copy(b.begin(), b.end(), bicgR_.begin());
    std::copy(b.begin(), b.end(), bicgRHat_.begin());
    std::fill(bicgBest_.begin(), bicgBest_.end(), 0.0);
    const double bb = VectorNormSquared(b);
    if (bb == 0.0)
        return;
    std::copy(bicgR_.begin(), bicgR_.end(), bicgP_.begin());
    double best = 1e30;
    // Each round costs two normal products. The shadow residual stays fixed at b because the start
    // vector is zero.
    for (std::int32_t round = 0; round < maxIterations; ++round) {
        NormalProduct(bicgP_, bicgV_, Pseudo2DLambda);
        const double rho = VectorDot(bicgR_, bicgRHat_);
        const double alpha = rho / VectorDot(bicgV_, bicgRHat_);
        VectorAddScaled(bicgR_, bicgV_, -alpha);
        NormalProduct(bicgR_, bicgT_, Pseudo2DLambda);
        const double omega = VectorDot(bicgT_, bicgR_) / VectorDot(bicgT_, bicgT_);
        VectorAddScaled(x, bicgP_, alpha);
        VectorAddScaled(x, bicgR_, omega);
        VectorAddScaled(bicgR_, bicgT_, -omega);
        const double beta = VectorDot(bicgR_, bicgRHat_) / rho * alpha / omega;
        for (std::size_t i = 0; i < n; ++i)
            bicgP_[i] = beta * (bicgP_[i] - omega * bicgV_[i]) + bicgR_[i];
        // The ratio is squared, so a tolerance of 1e-8 means a residual norm of 1e-4 times the
        // norm of b. A NaN ratio also ends the loop, because the comparison fails.
        const double ratio = VectorNormSquared(bicgR_) / bb;
        if (!std::isnan(ratio) && ratio < best) {
            best = ratio;
            std::copy(x.begin(), x.end(), bicgBest_.begin());
        }
        if (!(ratio > tolerance))
            break;
    }
    // The iterate with the smallest residual seen is returned, not necessarily the last one.
    std::copy(bicgBest_.begin(), bicgBest_.end(), x.begin());
}

// x is the logarithm of the damping: x = 0 gives λ = 1, and x = ln 10 gives λ = 10. Every call
// steps from the same StepBase, so repeated calls compare different steps rather than add up.
double Pseudo2DInversion::DampedStep(double x)
{
    Pseudo2DLambda = PortableExp(x);
    const std::size_t n = Pseudo2DParams.size();
    rhs_.resize(n);
    const double smoothing = Settings->SmoothingValue;
    for (std::size_t i = 0; i < n; ++i)
        rhs_[i] = GradientData[i] - GradientModel[i] * smoothing * 0.5;
    BiCGStabSolve(rhs_, step_, 50, 1e-8);
    if (ColumnScaling)
        for (std::size_t i = 0; i < n && i < Pseudo2DColumnScale.size(); ++i)
            step_[i] *= Pseudo2DColumnScale[i];
    for (std::size_t i = 0; i < n; ++i) {
        ParameterRecord &r = Pseudo2DParams[i];
        // Each value is clamped into its bounds after the step. The step taken can therefore be
        // shorter than the solved one.
        r.Value = std::max(r.Lower, std::min(r.Upper, r.StepBase + step_[i]));
    }
    WriteParametersToStations();
    return Pseudo2DObjective();
}

double Pseudo2DInversion::DampingSearch(double &bestX, std::int32_t count, double lo, double hi)
{
    // Fewer than two candidates means a single step at the largest damping.
    if (count < 2)
        return DampedStep(hi);
    std::vector<double> values(count, 0.0);
    for (std::int32_t j = count - 1; j >= 0; --j) {
        if (stopRequested())
            return 0.0;
        // Candidates are evenly spaced in log-damping and tried from hi downwards. For example,
        // count = 3, lo = −2 and hi = 2 give x = 2, 0, −2.
        const double xj = lo + (hi - lo) * j / (count - 1);
        values[j] = PortableLog(std::max(DampedStep(xj), 1e-30));
    }
    if (stopRequested())
        return 0.0;
    double best = 1e40;
    bool chosen = false;
    // Strict < with the scan starting at hi keeps the larger damping on a tie. A NaN objective
    // never wins.
    for (std::int32_t j = count - 1; j >= 0; --j)
        if (values[j] < best) {
            best = values[j];
            bestX = lo + (hi - lo) * j / (count - 1);
            chosen = true;
        }
    // No candidate gave a number: take the largest damping, the smallest step.
    if (!chosen)
        bestX = hi;
    // The chosen step is evaluated again so that the parameters and stations end in that state,
    // not in the last one tried.
    return DampedStep(bestX);
}

double Pseudo2DInversion::ShortenWorseStep(double baseMisfit)
{
    const double full = RunMisfit();
    if (full <= baseMisfit)
        return full;
    // A step too long for the linearisation overshoots (the misfit rises, or is no number):
    // the same direction, shorter. Within the bounds, as the full step was clamped into them.
    const std::size_t n = Pseudo2DParams.size();
    // The direction is the clamped step actually taken. Its fractions therefore stay between
    // StepBase and a point within bounds.
    takenStep_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        takenStep_[i] = Pseudo2DParams[i].Value - Pseudo2DParams[i].StepBase;
    auto tryFraction = [&](double t) {
        for (std::size_t i = 0; i < n; ++i)
            Pseudo2DParams[i].Value = Pseudo2DParams[i].StepBase + t * takenStep_[i];
        WriteParametersToStations();
        Pseudo2DForwardPass();
        return RunMisfit();
    };
    // A NaN full misfit starts as infinity, so any finite shortened misfit beats it.
    double best = std::isnan(full) ? std::numeric_limits<double>::infinity() : full, bestT = 1.0, t = 1.0;
    // Fractions tried are 1/2, 1/4, 1/8 and so on. The first one not worse than baseMisfit is kept
    // at once.
    for (int k = 0; k < MaxStepHalvings && !stopRequested(); ++k) {
        t /= 2;
        const double m = tryFraction(t);
        if (m < best) {
            best = m;
            bestT = t;
        }
        if (m <= baseMisfit)
            return m;
    }
    // If the last fraction tried was the best, the model already holds it. Otherwise the best
    // fraction is evaluated again; when no fraction beat the full step, that means t = 1.
    return bestT == t ? best : tryFraction(bestT);
}

} // namespace qelt
