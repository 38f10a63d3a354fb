// Regularised Gauss-Newton step of the Born inversion: transform slopes, residuals, cell
// scales, robust weights, smoothing links, the system operator and its BiCGStab solution.
#include "inversion/BornEngine.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;

// Calls fn(k, component, channel, sounding) for every numbered datum.
template <class F> void forEachDatum(const BornEngine &e, F fn)
{
    // Components 0 and 1 are visited for each sounding. A channel is visited only if it is below
    // both ChannelCount and the length of that component's index list. Negative indices mark
    // absent data and are skipped.
    const int channels = e.Line.ChannelCount();
    for (const qelt::rxtx &s : e.Line.Soundings)
        for (int comp = 0; comp < 2; ++comp)
            for (int c = 0; c < channels && c < static_cast<int>(s.DataIndex[comp].size()); ++c)
                if (s.DataIndex[comp][c] >= 0)
                    fn(s.DataIndex[comp][c], comp, c, s);
}

int rowsOf(const BornEngine &e)
{
    // At least 1, so the p / rows and p % rows splits never divide by zero.
    return std::max(e.RowCount(), 1);
}

double cellValue(const BornEngine &e, int p)
{
    const int rows = rowsOf(e);
    // Parameters are numbered column-major: with 10 rows, p = 23 is column 2, row 3.
    return e.Line.ModelValues.at(p / rows).at(p % rows);
}

} // namespace

// Fills the two diagonal scalings of the Jacobian as floats: the derivative of the data transform
// at each calculated datum, and the chain-rule slope of each cell's model value.
void ComputeBornSlopes(BornEngine &e)
{
    const auto &s = e.Settings;
    const bool time = e.Line.TimeDomain;
    const bool reIm = s.ReImMode == qelt::ReImMode::RealImaginary;
    e.DataSlopeVector.Resize(e.DataCount);
    forEachDatum(e, [&](int k, int comp, int c, const qelt::rxtx &) {
        const double y = e.CalcDataVector.Get(k);
        double slope;
        // Component 0 takes the same branch as its residual in ComputeBornResiduals: the
        // per-channel constant for time data, ReImLinLogConstant in real-imaginary mode, and
        // otherwise the log slope 1/y.
        if (comp == 0) {
            if (time)
                slope = ScaleDatumSlope(s, y, e.TimeLinLogConstant(std::size_t(c)));
            else if (reIm)
                slope = ScaleDatumSlope(s, y, s.ReImLinLogConstant);
            else
                slope = y != 0.0 ? 1.0 / y : 0.0; // a zero amplitude has no usable slope
        } else {
            // Outside real-imaginary mode the component-1 residual is not rescaled, so its slope
            // is 1.
            slope = reIm ? ScaleDatumSlope(s, y, s.ReImLinLogConstant) : 1.0;
        }
        e.DataSlopeVector.Set(k, static_cast<float>(slope));
    });
    e.ParameterSlopeVector.Resize(e.ParameterCount);
    for (int p = 0; p < e.ParameterCount; ++p)
        e.ParameterSlopeVector.Set(p,
                                   static_cast<float>(ParameterSlope(s, e.BornTransform, cellValue(e, p))));
}

// Sums the squared scaled Jacobian entries of each column into ColumnEnergies and derives
// CellScales, the factor ApplyNormalOperator multiplies the model by before smoothing.
void ComputeColumnEnergies(BornEngine &e)
{
    const int n = e.ParameterCount, rows = rowsOf(e), columns = e.ColumnCount();
    e.ColumnEnergies.assign(n, 0.0);
    e.CellScales.assign(n, 1.0);
    static const double exponents[] = {0.0, 1.0 / 6, 0.25, 0.5, 1.0};
    // ResolutionIndex is clamped to 0..4 and picks the exponent q. Index 0 gives q = 0, which
    // leaves every scale at its base factor.
    const double q = exponents[std::clamp(e.Settings.ResolutionIndex, 0, 4)];
    for (int p = 0; p < n; ++p) {
        const FloatVector &J = e.JacobianColumns.at(p);
        const double ps = e.ParameterSlopeVector.Get(p);
        double sum = 0.0;
        for (int k = 0; k < e.DataCount; ++k) {
            const double v = double(J.Get(k)) * e.DataSlopeVector.Get(k) * ps;
            sum += v * v;
        }
        e.ColumnEnergies[p] = sum;
        const int i = p / rows, j = p % rows;
        // Cells in the first or last column or in the bottom row get base factor 0.2; all other
        // cells get 1.
        const double b = (i == 0 || i == columns - 1 || j == rows - 1) ? 0.2 : 1.0;
        // Example: sum = 16 and q = 0.5 on an interior cell give en = 4 and scale 1 / 4^0.5 = 0.5,
        // so larger energies shrink the scale.
        const double en = std::sqrt(sum);
        // A cell without sensitivity keeps its base factor.
        e.CellScales[p] = (q == 0.0 || en == 0.0) ? b : b / PortablePow(en, q);
    }
}

// Writes scaled calculated minus scaled observed data, with the same branches as
// ComputeBornSlopes, so residuals and slopes describe the same transform.
void ComputeBornResiduals(BornEngine &e)
{
    const auto &s = e.Settings;
    const bool time = e.Line.TimeDomain;
    const bool reIm = s.ReImMode == qelt::ReImMode::RealImaginary;
    e.ResidualVector.Resize(e.DataCount);
    forEachDatum(e, [&](int k, int comp, int c, const qelt::rxtx &snd) {
        double y = e.CalcDataVector.Get(k);
        double o = snd.BornData[comp].at(c);
        double r;
        if (time) {
            r = ScaleDatum(s, y, e.TimeLinLogConstant(std::size_t(c))) -
                ScaleDatum(s, o, e.TimeLinLogConstant(std::size_t(c)));
        } else if (reIm) {
            // With AbsPhase, both values lose their sign before scaling.
            if (s.AbsPhase)
                y = std::fabs(y), o = std::fabs(o);
            r = ScaleDatum(s, y, s.ReImLinLogConstant) - ScaleDatum(s, o, s.ReImLinLogConstant);
        } else if (comp == 0) {
            // Plain amplitudes use the natural-log difference, whose slope is the 1/y set in
            // ComputeBornSlopes.
            r = PortableLog(y) - PortableLog(o);
        } else {
            r = 0.0; // below, per sounding
        }
        e.ResidualVector.Set(k, static_cast<float>(r));
    });
    // Only the amplitude-and-phase case has component-1 entries left to fill.
    if (time || reIm)
        return;
    arofdoubleM phases;
    for (const qelt::rxtx &snd : e.Line.Soundings) {
        // Phases come from SoundingBornPhaseResiduals for each sounding, fed with the calculated
        // component-1 data. Channels returned as NoValue keep the residual of 0 set above.
        SoundingBornPhaseResiduals(
            e, snd, [&](int c) { return double(e.CalcDataVector.Get(snd.DataIndex[1][c])); }, phases);
        for (std::size_t c = 0; c < phases.size(); ++c)
            if (phases[c] != NoValue)
                e.ResidualVector.Set(snd.DataIndex[1][c], static_cast<float>(phases[c]));
    }
}

// Weights entries first..last of g into W, inclusive; an empty range leaves W untouched. In robust
// mode each nonzero entry gets sqrt(1/(|g|+epsilon)), normalised so those weights average 1, and
// zero entries get 0. Otherwise every weight is 1.
void RobustWeights(const BornEngine &e, const FloatVector &g, const arofdoubleM &w0, int first, int last,
                   double epsilon, arofdoubleM &W, bool afterFirst)
{
    if (first > last)
        return;
    const int n = last - first + 1;
    arofdoubleM a(n);
    for (int i = 0; i < n; ++i)
        a[i] = std::fabs(g.Get(first + i));
    if (e.Settings.RobustWeighting) {
        double S = 0.0;
        int count = 0;
        for (int i = 0; i < n; ++i)
            if (g.Get(first + i) != 0.0f) {
                a[i] = std::sqrt(1.0 / (std::fabs(g.Get(first + i)) + epsilon));
                S += a[i];
                ++count;
            }
        for (int i = 0; i < n; ++i) {
            if (g.Get(first + i) != 0.0f) {
                W.at(first + i) = a[i] / S * count;
                // From here on, a[i] holds the weighted magnitude used by the rescaling below.
                a[i] = std::fabs(g.Get(first + i)) * W[first + i];
            } else {
                W.at(first + i) = 0.0;
            }
        }
    } else {
        for (int i = 0; i < n; ++i)
            W.at(first + i) = 1.0;
    }
    // When afterFirst is false, the prior weights w0 are simply multiplied in.
    if (!afterFirst) {
        for (int i = 0; i < n; ++i)
            W[first + i] *= w0.at(first + i);
        return;
    }
    // A is the sum of sqrt(w)·a divided by the sum of w^(1/4)·sqrt(a). Each entry's c =
    // sqrt(w)/a·A gives factor c·w when c < w and w otherwise. Entries with a zero a keep the
    // weight set above.
    double num = 0.0, den = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = w0.at(first + i);
        num += std::sqrt(w) * a[i];
        den += std::sqrt(std::sqrt(w)) * std::sqrt(a[i]);
    }
    const double A = den != 0.0 ? num / den : 0.0;
    for (int i = 0; i < n; ++i) {
        if (a[i] == 0.0)
            continue;
        const double w = w0[first + i];
        const double c = std::sqrt(w) / a[i] * A;
        W[first + i] *= c < w ? c * w : w;
    }
}

// Links each cell to its neighbour in the previous column (kind 1, weight wh) and in the previous
// row (kind 2, weight wv). It then adds the reverse of each link at the neighbour, so both cells
// of a pair refer to each other.
void BuildBornSmoothing(BornEngine &e)
{
    const int n = e.ParameterCount, rows = rowsOf(e);
    e.BornSmoothingLinks.assign(n, {});
    const double r = e.Settings.SmoothingRatio;
    double wh = 1.0, wv = 1.0;
    // wh and wv always sum to 2. Ratio 3 gives wh = 1.5 and wv = 0.5, ratio 0.5 gives wh = 4/3 and
    // wv = 2/3, and ratio 1 keeps both at 1.
    if (r > 1.0)
        wh = 2 * r / (1 + r), wv = 2 / (1 + r);
    else if (r < 1.0)
        wh = 2 / (1 + r), wv = 2 * r / (1 + r);
    for (int p = 0; p < n; ++p) {
        const int i = p / rows, j = p % rows;
        if (i > 0)
            e.BornSmoothingLinks[p].push_back({p, p - rows, 1, wh});
        if (j > 0)
            e.BornSmoothingLinks[p].push_back({p, p - 1, 2, wv});
    }
    // With SmoothnessNorm 2 the reverse links get kinds 3 and 4, so each direction has its own
    // roughness weights; otherwise they reuse kinds 1 and 2.
    const bool l0 = e.Settings.SmoothnessNorm == 2;
    for (int p = 0; p < n; ++p) {
        const size_t count = e.BornSmoothingLinks[p].size(); // the links as they stand now
        for (size_t l = 0; l < count; ++l) {
            const BornSmoothingLink link = e.BornSmoothingLinks[p][l];
            if (link.Cell != p)
                continue; // a mirrored link
            e.BornSmoothingLinks[link.Neighbour].push_back(
                {link.Neighbour, p, l0 ? link.Kind + 2 : link.Kind, link.Weight});
        }
    }
    // The optional hook runs last, on the finished link lists.
    if (e.ApplyBoundaryConstraints)
        e.ApplyBoundaryConstraints(e);
}

void LogModelVector(const BornEngine &e, const ararofdoubleM &values, arofdoubleM &out)
{
    const int rows = rowsOf(e);
    out.assign(e.ParameterCount, 0.0);
    for (int p = 0; p < e.ParameterCount; ++p)
        out[p] = PortableLog(values.at(p / rows).at(p % rows));
}

BornStepState EngineStepState(const BornEngine &e)
{
    return {e.Settings.SmoothingValue, e.PlainSmoothingPass, e.StepFactors, e.RoughnessWeights};
}

// Marks every RoughnessWeights entry negative, then fills the vectors the norm uses: index 0 for
// norm 0, kinds 1..2 for norm 1, and kinds 1..4 for norm 2. Each entry is the absolute weighted
// difference sum to that kind's neighbours, so norm 2 needs at least five vectors.
void ComputeRobustModelWeights(const BornEngine &e, BornStepState &st, const arofdoubleM &v)
{
    const int n = e.ParameterCount;
    for (auto &w : st.RoughnessWeights)
        w.assign(n, -1e-9);
    const int norm = e.Settings.SmoothnessNorm;
    for (int p = 0; p < n; ++p) {
        const auto &links = e.BornSmoothingLinks.at(p);
        if (norm == 0) {
            double sum = 0.0;
            for (const auto &l : links)
                sum += l.Weight * (v.at(p) - v.at(l.Neighbour));
            st.RoughnessWeights[0][p] = std::fabs(sum);
        } else {
            const int K = norm == 1 ? 2 : 4;
            for (int k = 1; k <= K; ++k) {
                double sum = 0.0;
                for (const auto &l : links)
                    if (l.Kind == k)
                        sum += l.Weight * (v.at(p) - v.at(l.Neighbour));
                st.RoughnessWeights[k][p] = std::fabs(sum);
            }
        }
    }
    for (auto &w : st.RoughnessWeights) {
        double total = 0.0;
        for (double x : w)
            if (x >= 0)
                total += x;
        // A vector with no nonnegative entries (one the norm left unused) or with all zeros
        // becomes all ones.
        if (total == 0.0) {
            std::fill(w.begin(), w.end(), 1.0);
            continue;
        }
        int count = 0;
        double T = 0.0;
        // Example with RobustThreshold 1 and roughness 0 and 1: x becomes 1 and 0.5, T = 1.707,
        // and the weights 1.17 and 0.83 average 1. Still-marked entries get 0.
        for (double &x : w)
            if (x >= 0) {
                x = 1.0 / (std::fabs(x) + e.Settings.RobustThreshold);
                ++count;
                T += std::sqrt(x);
            }
        for (double &x : w)
            x = x >= 0 ? std::sqrt(x) / T * count : 0.0;
    }
}

void ComputeRobustModelWeights(BornEngine &e, const arofdoubleM &v)
{
    // Runs the state version on the engine's own state and moves the new weights back into the
    // engine.
    BornStepState st = EngineStepState(e);
    ComputeRobustModelWeights(e, st, v);
    e.RoughnessWeights = std::move(st.RoughnessWeights);
}

// Applies the transpose of the scaled Jacobian. It scales v by the data slopes, takes one dot
// product per parameter from JacobianColumnDots, applies step factors in bounded mode, and finally
// applies the parameter slopes.
void ApplyAdjointOperator(const BornEngine &e, const BornStepState &st, const FloatVector &v,
                          FloatVector &out)
{
    FloatVector t = v;
    t.Multiply(e.DataSlopeVector);
    out.Resize(e.ParameterCount);
    const bool bounded = e.Settings.LimBasedInversion;
    // Reused between calls on the same thread.
    thread_local std::vector<float> dots;
    JacobianColumnDots(e, t, dots);
    for (int p = 0; p < e.ParameterCount; ++p) {
        double x = dots[p];
        if (bounded)
            x *= st.StepFactors.at(p);
        out.Set(p, static_cast<float>(x));
    }
    out.Multiply(e.ParameterSlopeVector);
}

// Adds the forward scaled Jacobian (via AddJacobianCombination) followed by ApplyAdjointOperator
// to a smoothing term. The smoothing term acts on x scaled by CellScales and, in bounded mode, by
// the step factors, and is weighted by st.Smoothing.
void ApplyNormalOperator(const BornEngine &e, const BornStepState &st, const FloatVector &x, FloatVector &out)
{
    const int n = e.ParameterCount;
    const bool bounded = e.Settings.LimBasedInversion;
    FloatVector u = x;
    u.Multiply(e.ParameterSlopeVector);
    FloatVector b(e.DataCount);
    thread_local arofdoubleM up;
    up.resize(n);
    for (int p = 0; p < n; ++p)
        up[p] = bounded ? u.Get(p) * st.StepFactors.at(p) : u.Get(p);
    AddJacobianCombination(e, up, b);
    b.Multiply(e.DataSlopeVector);
    ApplyAdjointOperator(e, st, b, out);

    arofdoubleM t(n);
    for (int p = 0; p < n; ++p)
        t[p] = x.Get(p) * e.CellScales.at(p) * (bounded ? st.StepFactors.at(p) : 1.0);
    const double lambda = st.Smoothing;
    const int norm = e.Settings.SmoothnessNorm;
    const auto &links = e.BornSmoothingLinks;
    // Norm 0 uses one combined difference per cell. The extra 0.01 on the diagonal means a
    // constant model still gives a nonzero term.
    if (norm == 0) {
        for (int p = 0; p < n; ++p) {
            double W = 0.0, s = 0.0;
            for (const auto &l : links.at(p)) {
                W += l.Weight;
                s += l.Weight * t[l.Neighbour];
            }
            double g = lambda * ((W + 0.01) * t[p] - s);
            // Roughness weights apply only outside a plain smoothing pass.
            if (!st.PlainSmoothingPass)
                g *= st.RoughnessWeights[0].at(p);
            out.Set(p, static_cast<float>(out.Get(p) + g));
        }
        return;
    }
    const int K = norm == 1 ? 2 : 4;
    // The 0.01 diagonal is split across the K kinds: 0.005 each for norm 1 and 0.0025 for norm 2.
    const double epsK = 0.01 / K;
    arofdoubleM g(n), W(n);
    arofdoubleM acc(n);
    for (int p = 0; p < n; ++p)
        acc[p] = out.Get(p);
    // For each kind, g is the weighted difference of t. Its transpose is then accumulated: each
    // neighbour loses λ·weight·g, and the cell gains λ(W + epsK)·g.
    for (int k = 1; k <= K; ++k) {
        for (int p = 0; p < n; ++p) {
            double w = 0.0, s = 0.0;
            for (const auto &l : links.at(p))
                if (l.Kind == k) {
                    w += l.Weight;
                    s += l.Weight * t[l.Neighbour];
                }
            W[p] = w;
            // Cells with no link of this kind contribute nothing, not even the epsilon term.
            g[p] = w != 0.0 ? w * t[p] - s + epsK * t[p] : 0.0;
            if (!st.PlainSmoothingPass)
                g[p] *= st.RoughnessWeights[k].at(p);
        }
        for (int p = 0; p < n; ++p) {
            for (const auto &l : links[p])
                if (l.Kind == k)
                    acc[l.Neighbour] -= lambda * l.Weight * g[p];
            if (W[p] != 0.0)
                acc[p] += lambda * (W[p] + epsK) * g[p];
        }
    }
    for (int p = 0; p < n; ++p)
        out.Set(p, static_cast<float>(acc[p]));
}

// Solves the normal system for the step with BiCGStab from a zero start. It returns the iterate
// with the smallest relative residual |r|²/|b|².
void SolveBornStep(const BornEngine &e, const BornStepState &st, arofdoubleM &step, int limit)
{
    const int n = e.ParameterCount;
    step.assign(n, 0.0);
    FloatVector b(n);
    ApplyAdjointOperator(e, st, e.ResidualVector, b);
    // The roughness of the model against the run's reference model (see BornModelUpdate), weighed
    // by the same smoothing value as the operator: a damping trial solves its own objective.
    if (static_cast<int>(e.ReferenceTerm.size()) == n)
        for (int p = 0; p < n; ++p)
            b.Set(p, static_cast<float>(b.Get(p) - e.ReferenceTerm.at(p) * st.Smoothing));
    FloatVector r = b, rHat = b, x(n), xBest(n), p = b, v(n), s(n), t(n);
    const double rho0 = b.Dot(b);
    // A zero right side or a limit below 1 leaves the all-zero step.
    if (rho0 == 0.0 || limit < 1)
        return;
    double best = 1e30;
    for (int i = 1; i <= limit; ++i) {
        ApplyNormalOperator(e, st, p, v);
        const double rho = r.Dot(rHat);
        const double alpha = rho / v.Dot(rHat);
        s = r;
        s.AddScaled(static_cast<float>(-alpha), v);
        ApplyNormalOperator(e, st, s, t);
        const double omega = t.Dot(s) / t.Dot(t);
        x.AddScaled(static_cast<float>(alpha), p);
        x.AddScaled(static_cast<float>(omega), s);
        r = s;
        r.AddScaled(static_cast<float>(-omega), t);
        const double beta = r.Dot(rHat) / rho * alpha / omega;
        p.AddScaled(static_cast<float>(-omega), v);
        p.Scale(static_cast<float>(beta));
        p.Add(r);
        const double eta = r.Dot(r) / rho0;
        // A NaN ends the loop; the best earlier iterate is still returned, or zeros if there is
        // none.
        if (std::isnan(eta))
            break;
        // The first iterate is always kept, so xBest is set even if eta never falls.
        if (eta < best || i == 1) {
            xBest = x;
            best = eta;
        }
        // Convergence is accepted only after 15 iterations.
        if (eta < 1e-8 && i > 15)
            break;
    }
    for (int q = 0; q < n; ++q)
        step[q] = xBest.Get(q);
}

void ApplyAdjointOperator(const BornEngine &e, const FloatVector &v, FloatVector &out)
{
    ApplyAdjointOperator(e, EngineStepState(e), v, out);
}

void ApplyNormalOperator(const BornEngine &e, const FloatVector &x, FloatVector &out)
{
    ApplyNormalOperator(e, EngineStepState(e), x, out);
}

// After the solve, the progress hook gets a Breathe call if it is set.
void SolveBornStep(BornEngine &e, arofdoubleM &step, int limit)
{
    SolveBornStep(e, EngineStepState(e), step, limit);
    if (e.JobProgress)
        e.JobProgress->Breathe();
}

} // namespace born
