#include "inversion/Pseudo2DInversion.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{

using namespace qelt;

// An inversion with stations x layers parameters and no 1D engine work: the parameter vector
// and the links only.
void makeParameters(Pseudo2DInversion &inv, int stations, int layers, double ratio, int norm)
{
    inv.Pseudo2DStationList.clear();
    for (int s = 0; s < stations; ++s)
        inv.Pseudo2DStationList.push_back(s);
    inv.Pseudo2DLayerCount = layers;
    inv.Pseudo2DParams.assign(stations * layers, {});
    for (int s = 0; s < stations; ++s)
        for (int j = 0; j < layers; ++j) {
            ParameterRecord &r = inv.Pseudo2DParams[s * layers + j];
            r.Station = s;
            r.Layer = j;
        }
    inv.Pseudo2DKindParamCount = inv.Pseudo2DParamCount = stations * layers;
    inv.BuildSmoothingLinks(ratio, norm);
}

std::vector<std::tuple<int, int, double>> linksOf(const Pseudo2DInversion &inv, int q)
{
    std::vector<std::tuple<int, int, double>> out;
    for (const SmoothingLinkRecord &l : inv.Pseudo2DLinks[q]) {
        EXPECT_EQ(l.Own, q);
        out.emplace_back(l.Kind, l.Neighbour, l.Weight);
    }
    return out;
}

TEST(SmoothingLinks, BackwardLinksThenMirrors)
{
    using L = std::vector<std::tuple<int, int, double>>;
    Pseudo2DInversion one;
    makeParameters(one, 1, 3, 1.0, 1);
    EXPECT_EQ(linksOf(one, 0), (L{{1, 1, 1.0}}));
    EXPECT_EQ(linksOf(one, 1), (L{{1, 0, 1.0}, {1, 2, 1.0}}));

    // Ratio 0.25: vertical 0.5, lateral 2; the bottom layer has no kind 4.
    Pseudo2DInversion two;
    makeParameters(two, 2, 2, 0.25, 1);
    EXPECT_EQ(linksOf(two, 3), (L{{1, 2, 0.5}, {2, 1, 2.0}, {3, 0, 0.25}}));
    EXPECT_EQ(linksOf(two, 0), (L{{1, 1, 0.5}, {2, 2, 2.0}, {3, 3, 0.25}}));

    // L0: mirrors carry kind + 4.
    Pseudo2DInversion l0;
    makeParameters(l0, 2, 2, 0.25, 2);
    EXPECT_EQ(linksOf(l0, 0), (L{{5, 1, 0.5}, {6, 2, 2.0}, {7, 3, 0.25}}));
}

TEST(Roughness, ZeroAtTheReferenceAndGradientMatchesFiniteDifferences)
{
    InversionSettings settings;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int norm : {0, 1, 2}) {
        SCOPED_TRACE(norm);
        Pseudo2DInversion inv;
        makeParameters(inv, 4, 5, 0.3, norm);
        for (ParameterRecord &r : inv.Pseudo2DParams)
            r.Value = r.Reference = u(rng);
        arofdoubleM g;
        inv.SmoothingGradient(g, norm);
        EXPECT_EQ(inv.ModelRoughness(norm), 0.0);
        for (double x : g)
            EXPECT_EQ(x, 0.0);

        for (ParameterRecord &r : inv.Pseudo2DParams)
            r.Value = r.Reference + u(rng);
        inv.SmoothingGradient(g, norm);
        const double n = static_cast<double>(inv.Pseudo2DParams.size());
        if (norm == 0) {
            // L1 uses L d itself; a lone parameter still carries the floor.
            Pseudo2DInversion lone;
            makeParameters(lone, 1, 1, 1.0, 0);
            lone.Pseudo2DParams[0].Value = 2.0;
            EXPECT_NEAR(lone.ModelRoughness(0), 0.02, 1e-15);
            continue;
        }
        // L2/L0: roughness = |L d|^2 / N, so its gradient is 2 g / N.
        for (std::size_t i = 0; i < inv.Pseudo2DParams.size(); ++i) {
            const double h = 1e-6, v = inv.Pseudo2DParams[i].Value;
            inv.Pseudo2DParams[i].Value = v + h;
            const double up = inv.ModelRoughness(norm);
            inv.Pseudo2DParams[i].Value = v - h;
            const double down = inv.ModelRoughness(norm);
            inv.Pseudo2DParams[i].Value = v;
            EXPECT_NEAR((up - down) / (2 * h), 2.0 * g[i] / n, 1e-7);
        }
        // The operator product on d is the gradient (column scale 1).
        arofdoubleM d(g.size()), y(g.size(), 0.0);
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = inv.Pseudo2DParams[i].Value - inv.Pseudo2DParams[i].Reference;
        inv.Pseudo2DColumnScale.assign(d.size(), 1.0);
        inv.Settings = &settings;
        inv.Pseudo2DData.clear();
        inv.Pseudo2DJacobian.assign(d.size(), {});
        settings.SmoothnessNorm = norm;
        inv.NormalProduct(d, y, 1.0); // no Jacobian entries: the roughness part alone
        for (std::size_t i = 0; i < d.size(); ++i)
            EXPECT_NEAR(y[i], g[i], 1e-12);
    }
}

// Dense matrix of the operator, column by column.
ararofdoubleM operatorMatrix(Pseudo2DInversion &inv, std::size_t n)
{
    ararofdoubleM a(n, arofdoubleM(n, 0.0));
    arofdoubleM e(n), y(n);
    for (std::size_t j = 0; j < n; ++j) {
        std::fill(e.begin(), e.end(), 0.0);
        e[j] = 1.0;
        inv.NormalProduct(e, y, inv.Pseudo2DLambda);
        for (std::size_t i = 0; i < n; ++i)
            a[i][j] = y[i];
    }
    return a;
}

arofdoubleM gaussSolve(ararofdoubleM a, arofdoubleM b)
{
    const std::size_t n = b.size();
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t p = k;
        for (std::size_t i = k + 1; i < n; ++i)
            if (std::fabs(a[i][k]) > std::fabs(a[p][k]))
                p = i;
        std::swap(a[k], a[p]);
        std::swap(b[k], b[p]);
        for (std::size_t i = k + 1; i < n; ++i) {
            const double f = a[i][k] / a[k][k];
            for (std::size_t j = k; j < n; ++j)
                a[i][j] -= f * a[k][j];
            b[i] -= f * b[k];
        }
    }
    arofdoubleM x(n);
    for (std::size_t k = n; k-- > 0;) {
        double s = b[k];
        for (std::size_t j = k + 1; j < n; ++j)
            s -= a[k][j] * x[j];
        x[k] = s / a[k][k];
    }
    return x;
}

TEST(BiCGStab, AgreesWithADirectSolve)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    InversionSettings settings;
    for (bool symmetric : {true, false}) {
        SCOPED_TRACE(symmetric);
        Pseudo2DInversion inv;
        makeParameters(inv, 3, 3, 0.5, symmetric ? 1 : 0);
        settings.SmoothnessNorm = symmetric ? 1 : 0;
        const std::size_t n = 9, m = 14;
        inv.Settings = &settings;
        inv.Pseudo2DData.assign(m, {});
        inv.Pseudo2DDataCount = m;
        inv.Pseudo2DJacobian.assign(n, {});
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t d = 0; d < m; ++d)
                if ((i + d) % 3 != 0)
                    inv.Pseudo2DJacobian[i].push_back({static_cast<std::int32_t>(d), u(rng)});
        inv.Pseudo2DColumnScale.assign(n, 1.0);
        if (!symmetric) {
            // One-way links and uneven column scales make the operator non-symmetric.
            for (auto &list : inv.Pseudo2DLinks)
                std::erase_if(list, [](const SmoothingLinkRecord &l) { return l.Neighbour > l.Own; });
            for (double &s : inv.Pseudo2DColumnScale)
                s = 0.5 + 0.5 * (u(rng) + 1.0);
        }
        inv.Pseudo2DLambda = 0.7;
        arofdoubleM b(n);
        for (double &x : b)
            x = u(rng);
        const ararofdoubleM a = operatorMatrix(inv, n);
        if (!symmetric) {
            double asym = 0;
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = 0; j < n; ++j)
                    asym = std::max(asym, std::fabs(a[i][j] - a[j][i]));
            EXPECT_GT(asym, 1e-3);
        }
        const arofdoubleM want = gaussSolve(a, b);
        arofdoubleM x;
        inv.BiCGStabSolve(b, x, 50, 1e-20);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(x[i], want[i], 1e-7 * (1.0 + std::fabs(want[i])));

        // A zero right-hand side gives a zero step; one round returns a partial answer.
        inv.BiCGStabSolve(arofdoubleM(n, 0.0), x, 50, 1e-8);
        for (double v : x)
            EXPECT_EQ(v, 0.0);
    }
}

TEST(AutoLinLogConstant, SignChangesAndMagnitudes)
{
    // One sign: the logarithm.
    EXPECT_EQ(AutoLinLogConstantOf({5, 3, 1, 0.5}, {1, 2, 3, 4}, 0.9), 0.0);
    EXPECT_EQ(AutoLinLogConstantOf({5}, {1}, 0.9), 0.0);
    // Mixed signs with magnitudes 1, 2, 4, 8 over two soundings: C0 = 3.75, and the result is
    // one of its halvings.
    const double c = AutoLinLogConstantOf({8, 4, -2, -1, 8, 4, -2, -1}, {1, 2, 3, 4, 1, 2, 3, 4}, 0.9);
    ASSERT_GT(c, 0.0);
    const double k = std::log2(3.75 / c);
    EXPECT_NEAR(k, std::round(k), 1e-9);
    EXPECT_GE(k, 0.0);
}

} // namespace

namespace
{

// DampedStep on a diagonal Jacobian: every trial starts from StepBase, large damping barely
// moves, and a step beyond a bound stops on it exactly.
TEST(DampedStep, TrialsFromTheBaseWithinTheBounds)
{
    InversionSettings settings;
    settings.SmoothingValue = 0.0; // the data gradient alone
    NoProgress progress;
    Pseudo2DInversion inv;
    makeParameters(inv, 2, 2, 1.0, 1);
    inv.Settings = &settings;
    inv.Report = &progress;
    SetupParameterTransform(inv.Pseudo2DTransform, true, 1.0, 1000.0);
    inv.Engine.ActiveProfile.Stations.resize(2);
    for (auto &st : inv.Engine.ActiveProfile.Stations)
        st.LayerValues[0].assign(2, 1.0);
    inv.Pseudo2DStationList.clear(); // no forward work: the objective is the roughness only
    const double lower = TransformParameter(inv.Pseudo2DTransform, 1.0);
    const double upper = TransformParameter(inv.Pseudo2DTransform, 1000.0);
    inv.Pseudo2DData.assign(4, {});
    inv.Pseudo2DJacobian.assign(4, {});
    for (int i = 0; i < 4; ++i) {
        ParameterRecord &r = inv.Pseudo2DParams[i];
        r.Lower = lower;
        r.Upper = upper;
        r.Value = r.StepBase = r.Reference = 0.5 * (lower + upper);
        inv.Pseudo2DJacobian[i].push_back({i, 1.0});
    }
    inv.Pseudo2DColumnScale.assign(4, 1.0);
    inv.GradientData = {0.5, -0.25, 100.0, 0.0};
    inv.GradientModel.assign(4, 0.0);

    inv.DampedStep(std::log(1e-8));
    const double base = 0.5 * (lower + upper);
    EXPECT_NEAR(inv.Pseudo2DParams[0].Value, base + 0.5, 1e-5);
    EXPECT_NEAR(inv.Pseudo2DParams[1].Value, base - 0.25, 1e-5);
    EXPECT_EQ(inv.Pseudo2DParams[2].Value, upper);
    EXPECT_NEAR(inv.Pseudo2DParams[3].Value, base, 1e-5);
    EXPECT_NEAR(inv.Engine.ActiveProfile.Stations[1].LayerValues[0][0], 1000.0, 1e-9);

    // A second trial from the same base, heavily damped (the roughness barely resists a uniform
    // shift, so the damping must be large indeed).
    inv.DampedStep(std::log(1e14));
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(inv.Pseudo2DParams[i].Value, base, 1e-6);
    EXPECT_NEAR(inv.Pseudo2DLambda, 1e14, 1e2);
}

} // namespace
