// Smoothing links between the layer values of neighbouring layers and soundings, and the
// roughness of the model over them.
#include "inversion/Pseudo2DInversion.h"

#include <cmath>

namespace qelt
{

// Each value first gets backward links to the layer above and to the previous sounding. The second
// loop then mirrors each link onto the neighbour's list, so a list holds every link that touches
// its value.
void Pseudo2DInversion::BuildSmoothingLinks(double smoothingRatio, std::int32_t smoothnessNorm)
{
    // Kind weights with vertical / lateral = ratio.
    const double r = smoothingRatio;
    double v = 1.0, h = 1.0;
    // Both branches give v / h = r: r = 4 gives v = 2, h = 0.5; r = 0.25 gives v = 0.5, h = 2; r =
    // 1 keeps both at 1.
    if (r > 1.0) {
        v = 1.0 / std::sqrt(1.0 / r);
        h = 1.0 / v;
    } else if (r < 1.0) {
        h = 1.0 / std::sqrt(r);
        v = 1.0 / h;
    }
    const std::int32_t nl = Pseudo2DLayerCount;
    const std::int32_t ns = static_cast<std::int32_t>(Pseudo2DStationList.size());
    Pseudo2DLinks.assign(Pseudo2DKindParamCount, {});
    for (std::int32_t s = 0; s < ns; ++s)
        for (std::int32_t j = 0; j < nl; ++j) {
            // q - 1 and q - nl must be layer j - 1 of this sounding and layer j of the previous
            // one, so indices must run sounding by sounding, nl per sounding.
            const std::int32_t q = ParameterIndexOf(j, s);
            auto &list = Pseudo2DLinks[q];
            if (j >= 1)
                list.push_back({q, q - 1, 1, v});
            if (s >= 1)
                list.push_back({q, q - nl, 2, h});
            // The two diagonal neighbours in the previous sounding carry a fixed 0.25, whatever
            // the ratio.
            if (s >= 1 && j >= 1)
                list.push_back({q, q - nl - 1, 3, 0.25});
            if (s >= 1 && j < nl - 1)
                list.push_back({q, q - nl + 1, 4, 0.25});
        }
    // Every backward link points to a smaller index, so each is mirrored exactly once; a list
    // ends with its own backward links followed by the mirrors it received.
    const std::int32_t kindShift = smoothnessNorm == 2 ? 4 : 0;
    // With norm 2 the mirrors get kinds 5 to 8, kept apart from the backward kinds 1 to 4; with
    // any other norm they share kinds 1 to 4.
    for (std::int32_t q = 0; q < Pseudo2DKindParamCount; ++q) {
        const std::size_t own = Pseudo2DLinks[q].size();
        for (std::size_t k = own; k-- > 0;) {
            const SmoothingLinkRecord link = Pseudo2DLinks[q][k];
            if (link.Neighbour < q)
                Pseudo2DLinks[link.Neighbour].push_back(
                    {link.Neighbour, q, link.Kind + kindShift, link.Weight});
        }
    }
}

// Computes t = R x. A row's diagonal is its selected links' summed weight plus the floor, and its
// off-diagonals are the negated weights. Kind 0 selects all links; kind k selects only that kind,
// and a row without one gives 0. Example: x[i] = 3, one link of weight 1 to a value of 1, kinds 4:
// t[i] = (1 + RoughnessFloor / 4) * 3 - 1.
void Pseudo2DInversion::applyRoughness(const arofdoubleM &x, arofdoubleM &t, std::int32_t kind,
                                       std::int32_t kinds) const
{
    const std::size_t n = Pseudo2DLinks.size();
    for (std::size_t i = 0; i < n; ++i) {
        double w = 0.0, s = 0.0;
        for (const SmoothingLinkRecord &link : Pseudo2DLinks[i])
            if (kind == 0 || link.Kind == kind) {
                w += link.Weight;
                s += link.Weight * x[link.Neighbour];
            }
        if (kind == 0)
            t[i] = (w + RoughnessFloor) * x[i] - s; // L1: the diagonal term is always there
        else
            t[i] = w != 0.0 ? (w + RoughnessFloor / kinds) * x[i] - s : 0.0;
    }
}

// Norm 0 yields R x itself; other norms sum R_k^T R_k x over the kinds, scattering each t[i] back
// with the weights applyRoughness used. work_ holds each R_k x, so neither x nor u may be work_.
void Pseudo2DInversion::roughnessNormal(const arofdoubleM &x, arofdoubleM &u, std::int32_t norm)
{
    const std::size_t n = Pseudo2DLinks.size();
    if (norm == 0) {
        applyRoughness(x, u, 0, 1);
        return;
    }
    const std::int32_t kinds = normKinds(norm);
    std::fill(u.begin(), u.begin() + n, 0.0);
    for (std::int32_t k = 1; k <= kinds; ++k) {
        applyRoughness(x, work_, k, kinds);
        for (std::size_t i = 0; i < n; ++i) {
            const double ti = work_[i];
            if (ti == 0.0)
                continue;
            double w = 0.0;
            for (const SmoothingLinkRecord &link : Pseudo2DLinks[i])
                if (link.Kind == k) {
                    u[link.Neighbour] -= link.Weight * ti;
                    w += link.Weight;
                }
            if (w != 0.0)
                u[i] += (w + RoughnessFloor / kinds) * ti;
        }
    }
}

// d is each value's deviation from its reference. The result is the mean of |R d| for norm 0, and
// otherwise the mean of the squares of R_k d summed over the kinds.
double Pseudo2DInversion::ModelRoughness(std::int32_t smoothnessNorm)
{
    const std::size_t n = Pseudo2DParams.size();
    if (n == 0)
        return 0.0;
    deviation_.resize(n);
    work_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        deviation_[i] = Pseudo2DParams[i].Value - Pseudo2DParams[i].Reference;
    long double sum = 0;
    if (smoothnessNorm == 0) {
        applyRoughness(deviation_, work_, 0, 1);
        for (std::size_t i = 0; i < n; ++i)
            sum += std::fabs(work_[i]);
    } else {
        const std::int32_t kinds = normKinds(smoothnessNorm);
        for (std::int32_t k = 1; k <= kinds; ++k) {
            applyRoughness(deviation_, work_, k, kinds);
            for (std::size_t i = 0; i < n; ++i)
                sum += static_cast<long double>(work_[i]) * work_[i];
        }
    }
    return static_cast<double>(sum / n);
}

void Pseudo2DInversion::SmoothingGradient(arofdoubleM &g, std::int32_t smoothnessNorm)
{
    const std::size_t n = Pseudo2DParams.size();
    g.assign(n, 0.0);
    deviation_.resize(n);
    work_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        deviation_[i] = Pseudo2DParams[i].Value - Pseudo2DParams[i].Reference;
    roughnessNormal(deviation_, g, smoothnessNorm);
}

// x is scaled by Pseudo2DColumnScale when ColumnScaling is on; entries past the scale's length
// stay unscaled. The product passes through deviation_, overwriting what SmoothingGradient left
// there.
void Pseudo2DInversion::AddRoughnessProduct(const arofdoubleM &x, arofdoubleM &y, double lambda,
                                            std::int32_t smoothnessNorm)
{
    const std::size_t n = Pseudo2DLinks.size();
    // Sized once per run; resizing to the same length does not allocate.
    work_.resize(n);
    work2_.resize(n);
    deviation_.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        work2_[i] = ColumnScaling && i < Pseudo2DColumnScale.size() ? x[i] * Pseudo2DColumnScale[i] : x[i];
    roughnessNormal(work2_, deviation_, smoothnessNorm);
    for (std::size_t i = 0; i < n; ++i)
        y[i] += lambda * deviation_[i];
}

} // namespace qelt
