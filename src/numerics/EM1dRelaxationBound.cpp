#include "numerics/EM1dRelaxationBound.h"

#include "numerics/EM1dKernels.h"
#include "numerics/EM1dWavenumberWindow.h"
#include "numerics/PortableMath.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace em1d
{

bool FarBelowItsTerms(const ABCDMNOPrecords &rx, std::size_t k)
{
    return k < rx.Response.size() && k < rx.TransformMagnitude.size() &&
           (k >= rx.GateResolved.size() || rx.GateResolved[k]) &&
           !(std::fabs(rx.Response[k].re) >= WindowOwnTopShare * rx.TransformMagnitude[k]);
}

namespace
{

// Whether what the part above a sounding's own top (the wavenumbers from end, row their |f_j|
// lambda_j / 2 and its sums to the top) can add to the gate sum of weights w is within allowed: each
// wavenumber's bound summed until the sum with what every later one can add is within it (then
// within), else to the top. The sum goes on from where an earlier gate of the same context left it.
template <class RowOf>
bool boundAboveWithin(AboveTopBoundSum &sum, std::uint64_t context, std::int32_t filter, RelaxationSup &sup,
                      const arofdoubleM &omega, const arofdoubleM &w, const std::vector<char> *computed,
                      const arofdoubleM &lambda, int end, RowOf &rowOf, std::size_t width, double rhoMin,
                      double allowed)
{
    if (sum.Context != context || sum.Filter != filter) {
        if (!sup.Known())
            sup.Of(omega, w);
        sum.Context = context;
        sum.Filter = filter;
        sum.Next = 0;
        sum.Bound = 0.0;
        sum.Least = std::numeric_limits<double>::infinity();
        sum.Left.Start(omega, w, computed);
    } else {
        sum.Left.Rebind(omega, w, computed);
    }
    if (sum.Least <= allowed)
        return true;
    if (sum.Next < width) {
        const arofdoubleM &row = rowOf();
        for (; sum.Next < width; ++sum.Next) {
            const std::size_t i = sum.Next;
            const RelaxationBounds b =
                RelaxationBound(sup, sum.Left, lambda[static_cast<std::size_t>(end) + i], rhoMin);
            const double stop = sum.Bound + row[width + i] * b.FromHereUp;
            if (stop < sum.Least)
                sum.Least = stop;
            if (stop <= allowed)
                return true;
            sum.Bound += row[i] * b.Here;
        }
        if (sum.Bound < sum.Least)
            sum.Least = sum.Bound;
    }
    return sum.Least <= allowed;
}

// Numbers the context of this sounding's sums above its top anew where it differs from the last.
std::uint64_t aboveTopContext(KernelWorkspace &ws, int end, double rhoMin, double hs, double hr,
                              const std::vector<char> *computed)
{
    KernelWorkspace::AboveTopContextKey &key = ws.AboveTopKey;
    const bool same = ws.AboveTopContext != 0 && key.End == end && key.RhoMin == rhoMin &&
                      key.SourceHeight == hs && key.ReceiverHeight == hr &&
                      key.Trimmed == (computed != nullptr) && (!computed || key.Computed == *computed);
    if (!same) {
        ++ws.AboveTopContext;
        key.End = end;
        key.RhoMin = rhoMin;
        key.SourceHeight = hs;
        key.ReceiverHeight = hr;
        key.Trimmed = computed != nullptr;
        if (computed)
            key.Computed = *computed;
        else
            key.Computed.clear();
    }
    return ws.AboveTopContext;
}

} // namespace

bool AGateTheKernelsAboveMayMove(Engine &engine, const multireceiver &setup, const arofdoubleM &rho, int end,
                                 const std::vector<char> *computed, KernelWorkspace &ws)
{
    const arofdoubleM &omega = engine.TimeFrequencies;
    const arofdoubleM &lambda = engine.Wavenumbers;
    const int top = static_cast<int>(lambda.size());
    const double hs = setup.SourceHeight, hr = setup.ReceiverHeight;
    const double rhoMin = *std::min_element(rho.begin(), rho.end());
    const std::size_t sets = engine.TimePulseList.size();
    WeightSetTablesFor(engine, ws);
    if (ws.RelaxationSups.size() < sets)
        ws.RelaxationSups.resize(sets);
    if (ws.GroupRelaxationSups.size() < 2 * sets)
        ws.GroupRelaxationSups.resize(2 * sets);
    if (ws.AboveTopSums.size() < sets)
        ws.AboveTopSums.resize(sets);
    if (ws.GroupAboveTopSums.size() < 2 * sets)
        ws.GroupAboveTopSums.resize(2 * sets);
    const std::uint64_t context = aboveTopContext(ws, end, rhoMin, hs, hr, computed);
    const auto width = static_cast<std::size_t>(top - end);
    arofdoubleM &row = ws.AboveTopRow;
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        const arofdoubleM &f = engine.LoopFilters.at(static_cast<std::size_t>(rx.LoopFilterIndex)).Weights;
        const double factor = rx.Kind >= ReceiverLoop ? mu0 : 1.0;
        // Each wavenumber's |f_j| lambda_j / 2, and their sums from each to the top: once per
        // receiver whose sums go on.
        bool rowFormed = false;
        auto rowOf = [&]() -> const arofdoubleM & {
            if (!rowFormed) {
                row.assign(2 * width + 1, 0.0);
                for (std::size_t i = width; i-- > 0;) {
                    const double l = lambda[static_cast<std::size_t>(end) + i];
                    const double hfac =
                        hs > 0.0 || hr > 0.0 ? PortableExp(-std::min(l * (hs + hr), 5000.0)) : 1.0;
                    row[i] = std::fabs(f.at(static_cast<std::size_t>(end) + i)) * hfac * 0.5 * l;
                    row[width + i] = row[width + i + 1] + row[i];
                }
                rowFormed = true;
            }
            return row;
        };
        for (std::size_t k = 0; k < rx.Response.size() && k < rx.GateWeightIndex.size(); ++k) {
            if (!FarBelowItsTerms(rx, k))
                continue;
            const auto set = static_cast<std::size_t>(rx.GateWeightIndex[k]);
            const timepulserecord &record = engine.TimePulseList.at(set);
            // A gate whose switch-off and switch-on cancel by more than the value rule allows, with
            // each moved by the most the part above can add to it, has no value whatever that part
            // adds: nothing is bought for it.
            const bool groups = !record.GroupWeights[0].empty() && !record.GroupWeights[1].empty() &&
                                k < rx.ResponseGroups[0].size() && k < rx.ResponseGroups[1].size();
            if (groups) {
                const double off = rx.ResponseGroups[0][k], on = rx.ResponseGroups[1][k];
                const bool outside = rx.StaticField < 0.0;
                const double slack = CancellingGroupsSlack(off, on, outside) / factor;
                bool cancels = slack > 0.0;
                for (std::size_t g = 0; g < 2 && cancels; ++g)
                    cancels =
                        boundAboveWithin(ws.GroupAboveTopSums[2 * set + g], context, rx.LoopFilterIndex,
                                         ws.GroupRelaxationSups[2 * set + g], omega, record.GroupWeights[g],
                                         computed, lambda, end, rowOf, width, rhoMin, slack);
                if (cancels)
                    continue;
            }
            ++ws.AboveTopBoundedGates;
            // The sum stops where what every wavenumber left can add keeps it within the tolerance.
            const double allowed = ws.AboveTopTolerance * std::fabs(rx.Response[k].re) / factor;
            if (!boundAboveWithin(ws.AboveTopSums[set], context, rx.LoopFilterIndex, ws.RelaxationSups[set],
                                  omega, record.Weights, computed, lambda, end, rowOf, width, rhoMin,
                                  allowed))
                return true;
        }
    }
    return false;
}

void RelaxationResponses::Of(const arofdoubleM &omega, const arofdoubleM &weights)
{
    n_ = std::min(omega.size(), weights.size());
    squares_.assign(n_, 0.0);
    for (std::size_t c = 0; c < n_; ++c)
        squares_[c] = omega[c] * omega[c];
}

void RelaxationSup::Of(const arofdoubleM &omega, const arofdoubleM &weights)
{
    known_ = true;
    if (!SameBits(weights_, weights) || !SameBits(omega_, omega)) {
        weights_ = weights;
        omega_ = omega;
        sup_.clear();
    }
}

void RelaxationsLeftOut::Start(const arofdoubleM &omega, const arofdoubleM &weights,
                               const std::vector<char> *computed)
{
    omega_ = &omega;
    weights_ = &weights;
    computed_ = computed;
    n_ = std::min(omega.size(), weights.size());
    if (computed)
        n_ = std::min(n_, computed->size());
    below_ = 1;
    above_ = under_ = 0.0;
    for (std::size_t c = 1; computed && c < n_; ++c)
        if (!(*computed)[c])
            above_ += std::fabs(weights[c]);
}

double RelaxationsLeftOut::From(double a)
{
    if (!computed_)
        return 0.0;
    const arofdoubleM &omega = *omega_, &w = *weights_;
    for (; below_ < n_ && omega[below_] <= a; ++below_)
        if (!(*computed_)[below_]) {
            above_ -= std::fabs(w[below_]);
            under_ += std::fabs(w[below_]) * omega[below_];
        }
    return 0.5 * std::max(above_, 0.0) + under_ / a;
}

double RelaxationSup::From(double a)
{
    const arofdoubleM &omega = omega_, &weights = weights_;
    const std::size_t n = std::min(omega.size(), weights.size());
    if (n < 2 || !(a > 0.0))
        return std::numeric_limits<double>::infinity();
    const double high = RelaxationTop * omega[n - 1];
    if (sup_.empty()) {
        // Above the top: H = sum w_c omega_c / a less sum w_c (omega_c / a)^3 / (1 + (omega_c / a)^2).
        double first = 0.0, third = 0.0;
        for (std::size_t c = 1; c < n; ++c) {
            const double x = omega[c] / high;
            first += weights[c] * x;
            third += std::fabs(weights[c]) * x * x * x;
        }
        response_.Of(omega, weights);
        last_ = std::fabs(response_.At(omega, weights, high));
        step_ = PortableLog(10.0) / RelaxationSamplesPerDecade;
        rates_.assign(1, high);
        sup_.assign(1, std::max(std::fabs(first) + third, RelaxationSampleMargin * last_));
    }
    if (a >= high)
        return sup_[0];
    while (rates_.back() > a) {
        const double rate = high * PortableExp(-static_cast<double>(rates_.size()) * step_);
        const double h = std::fabs(response_.At(omega, weights, rate));
        rates_.push_back(rate);
        sup_.push_back(std::max(sup_.back(), RelaxationSampleMargin * std::max(h, last_)));
        last_ = h;
    }
    // The first sample at or below a (the rates fall): a sounding asks rising rates, each near the
    // last one's sample.
    if (!(hint_ < rates_.size() && rates_[hint_] <= a))
        hint_ = static_cast<std::size_t>(
            std::partition_point(rates_.begin(), rates_.end(), [a](double r) { return r > a; }) -
            rates_.begin());
    while (hint_ > 0 && rates_[hint_ - 1] <= a)
        --hint_;
    return sup_[hint_];
}

} // namespace em1d
