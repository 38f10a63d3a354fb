#include "numerics/EM1dLowEndBound.h"

#include "numerics/EM1dKernels.h"
#include "numerics/EM1dRelaxationBound.h"
#include "numerics/PortableMath.h"
#include "numerics/TimeGateTerms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace em1d
{

void RelaxationSupBelow::Of(const arofdoubleM &omega, const arofdoubleM &weights)
{
    if (known_ && SameBits(weights_, weights) && SameBits(omega_, omega))
        return;
    known_ = true;
    bounds_.clear();
    weights_ = weights;
    omega_ = omega;
    samples_.reset();
    byOmega_ = byRoot_ = 0.0;
    const std::size_t n = std::min(omega.size(), weights.size());
    for (std::size_t c = 1; c < n; ++c) {
        byOmega_ += std::fabs(weights[c]) / omega[c];
        byRoot_ += std::fabs(weights[c]) / std::sqrt(omega[c]);
    }
}

RelaxationSupBelow::CrudeFactors RelaxationSupBelow::CrudeFactorsAt(double lambda, double rhoMin,
                                                                    double rhoMax)
{
    if (!(lambda > 0.0) || !(rhoMin > 0.0) || !(rhoMax >= rhoMin) ||
        !(rhoMax < std::numeric_limits<double>::infinity()))
        return {};
    return {LeastRelaxationRate(lambda, rhoMin), 8.0 * lambda * std::sqrt(rhoMax / (2.0 * mu0)), true};
}

double RelaxationSupBelow::CrudeBound(const CrudeFactors &at) const
{
    if (!known_ || !at.Valid)
        return std::numeric_limits<double>::infinity();
    return at.Rate * byOmega_ + at.Root * byRoot_;
}

double RelaxationSupBelow::CrudeBound(double lambda, double rhoMin, double rhoMax) const
{
    return CrudeBound(CrudeFactorsAt(lambda, rhoMin, rhoMax));
}

RelaxationSupBelow::Samples RelaxationSupBelow::sample(const arofdoubleM &omega, const arofdoubleM &weights)
{
    Samples t;
    const std::size_t n = std::min(omega.size(), weights.size());
    double first = 0.0, third = 0.0;
    const double high = RelaxationTop * omega[n - 1];
    for (std::size_t c = 1; c < n; ++c) {
        t.s1 += weights[c] / omega[c];
        t.s3 += std::fabs(weights[c]) / (omega[c] * omega[c] * omega[c]);
        const double x = omega[c] / high;
        first += weights[c] * x;
        third += std::fabs(weights[c]) * x * x * x;
    }
    t.s1 = std::fabs(t.s1);
    const double low = 1e-6 * omega[1];
    const double step = PortableLog(10.0) / RelaxationSamplesPerDecade;
    // Below the lowest sample: |H(a)| <= a (|sum w_c / omega_c| + a^2 sum |w_c| / omega_c^3), rising.
    RelaxationResponses response;
    response.Of(omega, weights);
    double last = std::fabs(response.At(omega, weights, low));
    t.rates.push_back(low);
    t.sup.push_back(std::max(low * (t.s1 + low * low * t.s3), RelaxationSampleMargin * last));
    for (std::size_t m = 1;; ++m) {
        const double rate = low * PortableExp(static_cast<double>(m) * step);
        const double h = std::fabs(response.At(omega, weights, rate));
        t.rates.push_back(rate);
        t.sup.push_back(std::max(t.sup.back(), RelaxationSampleMargin * std::max(h, last)));
        last = h;
        if (rate >= high)
            break;
    }
    // Above the top H falls as its expansion in omega / a says.
    t.all = std::max(t.sup.back(), std::fabs(first) + third);
    return t;
}

void RelaxationSupBelow::build()
{
    if (samples_ || std::min(omega_.size(), weights_.size()) < 2)
        return;
    // The samples by the bits of their weights and frequencies, made once for the process: every
    // worker's engine of a line asks the same sets, and a table takes some million operations.
    struct Key {
        std::vector<std::uint64_t> bits;
        bool operator<(const Key &o) const { return bits < o.bits; }
    };
    static std::mutex lock;
    static std::map<Key, std::shared_ptr<const Samples>> made;
    Key key;
    key.bits.resize(omega_.size() + weights_.size() + 1);
    key.bits[0] = omega_.size();
    std::memcpy(key.bits.data() + 1, omega_.data(), omega_.size() * sizeof(double));
    std::memcpy(key.bits.data() + 1 + omega_.size(), weights_.data(), weights_.size() * sizeof(double));
    const std::lock_guard<std::mutex> guard(lock);
    std::shared_ptr<const Samples> &entry = made[key];
    if (!entry)
        entry = std::make_shared<const Samples>(sample(omega_, weights_));
    samples_ = entry;
}

double RelaxationSupBelow::BoundAt(const arofdoubleM &lambda, std::size_t j, double rhoMin, double rhoMax,
                                   const std::vector<char> *computed)
{
    const bool same = !bounds_.empty() && boundsRhoMin_ == rhoMin && boundsRhoMax_ == rhoMax &&
                      (computed ? boundsComputed_ == *computed : boundsComputed_.empty());
    if (!same) {
        bounds_.assign(lambda.size(), std::numeric_limits<double>::quiet_NaN());
        boundsRhoMin_ = rhoMin;
        boundsRhoMax_ = rhoMax;
        if (computed)
            boundsComputed_ = *computed;
        else
            boundsComputed_.clear();
    }
    if (std::isnan(bounds_[j]))
        bounds_[j] = Bound(lambda[j], rhoMin, rhoMax, computed);
    return bounds_[j];
}

double RelaxationSupBelow::Bound(double lambda, double rhoMin, double rhoMax,
                                 const std::vector<char> *computed)
{
    build();
    if (!samples_ || !(lambda > 0.0) || !(rhoMin > 0.0) || !(rhoMax >= rhoMin) ||
        !(rhoMax < std::numeric_limits<double>::infinity()))
        return std::numeric_limits<double>::infinity();
    const double a0 = LeastRelaxationRate(lambda, rhoMin);
    const double c = mu0 / rhoMax;
    // mu's mass above the rate a.
    auto mass = [lambda, c](double a) {
        return std::min(1.0, 4.0 * lambda / (lambda + std::sqrt(lambda * lambda + a * c)));
    };
    // P at a0, then each rise of P weighed by the mass above where it rises.
    const Samples &t = *samples_;
    std::size_t m =
        static_cast<std::size_t>(std::lower_bound(t.rates.begin(), t.rates.end(), a0) - t.rates.begin());
    double p = m == 0 ? a0 * (t.s1 + a0 * a0 * t.s3) : t.sup[m];
    double bound = p, at = a0;
    for (; m < t.sup.size(); ++m) {
        const double rise = t.sup[m] - p;
        if (rise > 0.0) {
            const double u = mass(at);
            // What every later rise can add is within the mass here times what is left to rise.
            if (u * (t.all - p) <= 1e-3 * bound) {
                bound += u * (t.all - p);
                p = t.all;
                break;
            }
            bound += u * rise;
            p = t.sup[m];
        }
        at = t.rates[m];
    }
    if (p < t.all)
        bound += mass(at) * (t.all - p);
    // The frequencies a trim left out: each term w_c a omega_c / (omega_c^2 + a^2) is within |w_c|
    // min(a / omega_c, 1 / 2), whose integral against mu is at most a0 / omega_c plus the mass above
    // each rate up to omega_c / 2, int U(a) da / omega_c <= 8 lambda sqrt(rho_max / (2 mu0 omega_c)).
    if (computed) {
        const std::size_t n = std::min({omega_.size(), weights_.size(), computed->size()});
        const double reach = 8.0 * lambda / std::sqrt(2.0 * c);
        for (std::size_t k = 1; k < n; ++k)
            if (!(*computed)[k] && weights_[k] != 0.0)
                bound +=
                    std::fabs(weights_[k]) * std::min(0.5, a0 / omega_[k] + reach / std::sqrt(omega_[k]));
    }
    return bound;
}

const arofdoubleM &LowEndRowSums(const Engine &engine, std::int32_t filter, std::size_t upTo,
                                 KernelWorkspace &ws)
{
    WeightSetTablesFor(engine, ws);
    const auto index = static_cast<std::size_t>(filter);
    const arofdoubleM &f = engine.LoopFilters.at(index).Weights;
    const arofdoubleM &lambda = engine.Wavenumbers;
    if (ws.LowEndRowSums.size() <= index)
        ws.LowEndRowSums.resize(index + 1);
    arofdoubleM &sums = ws.LowEndRowSums[index];
    // Summed on from where an earlier sounding's begin left them.
    const std::size_t n = std::min({f.size(), lambda.size(), upTo});
    if (sums.empty())
        sums.push_back(0.0);
    for (std::size_t j = sums.size() - 1; j < n; ++j)
        sums.push_back(sums[j] + std::fabs(f[j]) * 0.5 * lambda[j]);
    return sums;
}

int LowestBeginTheGatesNeed(Engine &engine, const multireceiver &setup, const arofdoubleM &rho, int begin,
                            const std::vector<char> *computed, KernelWorkspace &ws)
{
    if (begin <= 0 || rho.empty())
        return std::max(begin, 0);
    const arofdoubleM &omega = engine.TimeFrequencies;
    const arofdoubleM &lambda = engine.Wavenumbers;
    const double hs = setup.SourceHeight, hr = setup.ReceiverHeight;
    const double rhoMin = *std::min_element(rho.begin(), rho.end());
    const double rhoMax = *std::max_element(rho.begin(), rho.end());
    WeightSetTablesFor(engine, ws);
    if (ws.RelaxationSupsBelow.size() < engine.TimePulseList.size())
        ws.RelaxationSupsBelow.resize(engine.TimePulseList.size());
    if (ws.GroupRelaxationSupsBelow.size() < 2 * engine.TimePulseList.size())
        ws.GroupRelaxationSupsBelow.resize(2 * engine.TimePulseList.size());
    const auto width = static_cast<std::size_t>(begin);
    // The crude bounds' factors at the begin's top wavenumber, and at the lowest index so far.
    const RelaxationSupBelow::CrudeFactors atBegin =
        RelaxationSupBelow::CrudeFactorsAt(lambda[width - 1], rhoMin, rhoMax);
    int lowest = begin;
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        const arofdoubleM &f = engine.LoopFilters.at(static_cast<std::size_t>(rx.LoopFilterIndex)).Weights;
        const double factor = rx.Kind >= ReceiverLoop ? mu0 : 1.0;
        // The row's sums from the grid's start to each index without the heights' factor (at most 1):
        // the whole row below the begin at most, and the row itself where the loop lies on the ground.
        const arofdoubleM &rowSums = LowEndRowSums(engine, rx.LoopFilterIndex, width, ws);
        const double whole = rowSums[width];
        // With heights, the row's sums below the begin, formed only for a gate that the crude bound on
        // the whole part below does not decide.
        const bool raised = hs > 0.0 || hr > 0.0;
        const arofdoubleM *below = raised ? nullptr : &rowSums;
        auto formBelow = [&] {
            arofdoubleM &sums = ws.BelowBeginRow;
            sums.assign(width + 1, 0.0);
            // The kernels' height factors, as the pass formed them for these heights.
            const bool heights =
                ws.HeightSource == hs && ws.HeightReceiver == hr && ws.HeightFactor.size() >= width;
            for (std::size_t j = 0; j < width; ++j) {
                const double l = lambda[j];
                const double hfac =
                    heights ? ws.HeightFactor[j] : PortableExp(-std::min(l * (hs + hr), 5000.0));
                sums[j + 1] = sums[j] + std::fabs(f.at(j)) * hfac * 0.5 * l;
            }
            below = &sums;
        };
        for (std::size_t k = 0; k < rx.Response.size() && k < rx.GateWeightIndex.size() && lowest > 0; ++k) {
            if (k < rx.GateResolved.size() && !rx.GateResolved[k])
                continue;
            const auto set = static_cast<std::size_t>(rx.GateWeightIndex[k]);
            const timepulserecord &record = engine.TimePulseList.at(set);
            RelaxationSupBelow &sup = ws.RelaxationSupsBelow[set];
            if (!sup.Known())
                sup.Of(omega, record.Weights);
            const double allowed = ws.BelowBeginTolerance * std::fabs(rx.Response[k].re) / factor;
            // What lies below index j is within the bound at its top wavenumber times the row's sum there.
            int j = lowest;
            const auto at = static_cast<std::size_t>(j - 1);
            if (j == begin && sup.CrudeBound(atBegin) * whole <= allowed)
                continue;
            // A gate whose switch-off and switch-on cancel whatever the part below moves them by has
            // no value: nothing is bought for it.
            if (!record.GroupWeights[0].empty() && !record.GroupWeights[1].empty() &&
                k < rx.ResponseGroups[0].size() && k < rx.ResponseGroups[1].size()) {
                const double off = rx.ResponseGroups[0][k], on = rx.ResponseGroups[1][k];
                const bool outside = rx.StaticField < 0.0;
                const double slack = CancellingGroupsSlack(off, on, outside) / factor;
                bool cancels = slack > 0.0;
                for (std::size_t g = 0; g < 2 && cancels; ++g) {
                    RelaxationSupBelow &group = ws.GroupRelaxationSupsBelow[2 * set + g];
                    if (!group.Known())
                        group.Of(omega, record.GroupWeights[g]);
                    cancels = group.CrudeBound(atBegin) * whole <= slack ||
                              group.BoundAt(lambda, width - 1, rhoMin, rhoMax, computed) * whole <= slack;
                }
                if (cancels)
                    continue;
            }
            if (!below)
                formBelow();
            const arofdoubleM &sums = *below;
            if (sup.CrudeBound(at == width - 1
                                   ? atBegin
                                   : RelaxationSupBelow::CrudeFactorsAt(lambda[at], rhoMin, rhoMax)) *
                    sums[at + 1] <=
                allowed)
                continue;
            while (j > 0 && !(sup.BoundAt(lambda, static_cast<std::size_t>(j - 1), rhoMin, rhoMax, computed) *
                                  sums[static_cast<std::size_t>(j)] <=
                              allowed))
                --j;
            lowest = j;
        }
    }
    return lowest;
}

} // namespace em1d
