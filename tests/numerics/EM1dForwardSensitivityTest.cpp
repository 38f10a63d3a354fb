// Analytic sensitivities against central finite differences of the forward data, and inside a ramp
// against the independent reference's (common/LoopReference.h).
#include "common/LoopReference.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"
#include "numerics/TimeGateTerms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace em1d;
namespace lr = qelt::test::loopref;

namespace
{

struct LayeredModel {
    arofdoubleM rho, h;
};

LayeredModel model(int layers)
{
    LayeredModel m;
    if (layers == 3) {
        m.rho = {80.0, 8.0, 300.0};
        m.h = {25.0, 30.0};
        return m;
    }
    double t = 3.0;
    for (int k = 0; k < layers; ++k) {
        m.rho.push_back(30.0 * std::pow(10.0, std::sin(0.7 * k)));
        if (k + 1 < layers) {
            m.h.push_back(t);
            t *= 1.15;
        }
    }
    return m;
}

struct Survey {
    int type;
    SurveyWaveform waveform;
};

// The station's data as plain values: time domain the engine's value (Computed / 1e6),
// frequency domain amplitudes then phases.
arofdoubleM data(Engine &engine, StationData st, const LayeredModel &m)
{
    st.LayerValues[0] = m.rho;
    st.Thicknesses = m.h;
    ForwardStation(engine, st);
    arofdoubleM out;
    if (engine.Settings.DomainIsTime) {
        for (double v : st.Computed[1][0])
            out.push_back(v / 1e6);
    } else {
        out = st.Computed[0][0];
        out.insert(out.end(), st.Computed[1][0].begin(), st.Computed[1][0].end());
    }
    return out;
}

// The frequency-domain set-up: spacing, frequencies, the model's resistivities scaled, and the
// analytic derivatives' tolerance against the finite differences.
struct DipoleSetup {
    double spacing = 30.0;
    arofdoubleM frequencies = {200.0, 2000.0, 2e4, 8e4};
    double rhoScale = 1.0;
    double tolerance = 1e-4;
    // Derivatives that move their datum noticeably: one per layer, unless the field does not reach
    // the deeper layers.
    int leastChecked = 1000;
};

void checkSurvey(const Survey &s, int layers, const DipoleSetup &dipoles = {})
{
    const bool time = qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(s.type));
    Engine engine;
    engine.Settings.DomainIsTime = time;
    if (time) {
        for (int i = 0; i < 8; ++i)
            engine.ActiveProfile.Channels.push_back(2e-5 * std::pow(10.0, i * 3.0 / 7.0));
    } else {
        for (double f : dipoles.frequencies)
            engine.ActiveProfile.Channels.push_back(1.0 / f);
    }
    engine.ActiveProfile.PulseTimes.assign(engine.ActiveProfile.Channels.size(), s.waveform.PulseTime);
    const std::size_t n = engine.ActiveProfile.Channels.size();
    const double size = time ? 100.0 : dipoles.spacing;
    const StationGeometry g =
        SurveyStationGeometry(*qelt::SurveyTypeFromNumber(s.type), size, 60.0, 15.0, 35.0, time ? 0.0 : 1.0);
    LayeredModel m = model(layers);
    for (double &r : m.rho)
        r *= dipoles.rhoScale;
    StationData st = MakeSurveyStation(g, time, n, m.rho, m.h, s.waveform, 35.0);

    const arofdoubleM base = data(engine, st, m); // fills the free-space field of mode 7
    ararofdoubleM mask;
    PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
    arararofdoubleM sens;
    ComputeSensitivity(engine, st.Setup, mask, engine.ActiveProfile.Channels, engine.ActiveProfile.PulseTimes,
                       m.rho, m.h, sens);
    ASSERT_EQ(sens.size(), 2u);
    ASSERT_EQ(sens[0].size(), static_cast<std::size_t>(layers));
    ASSERT_EQ(sens[1].size(), static_cast<std::size_t>(layers - 1));
    ASSERT_EQ(sens[0][0].size(), base.size());

    int checked = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (int l = 0; l < (kind == 0 ? layers : layers - 1); ++l) {
            LayeredModel p = m, q = m;
            double &vp = kind == 0 ? p.rho[l] : p.h[l];
            double &vq = kind == 0 ? q.rho[l] : q.h[l];
            const double value = vp;
            const double step = 1e-4 * value;
            vp += step;
            vq -= step;
            const arofdoubleM dp = data(engine, st, p), dq = data(engine, st, q);
            for (std::size_t c = 0; c < base.size(); ++c) {
                const double fd = (dp[c] - dq[c]) / (2 * step);
                const double an = sens[kind][l][c];
                // Compare where the datum moves noticeably with the parameter (per unit log change).
                const bool phase = !time && c >= n;
                const double scale = phase ? 1.0 : std::fabs(base[c]);
                if (std::fabs(fd * value) < 1e-3 * scale)
                    continue;
                ++checked;
                EXPECT_NEAR(an / fd, 1.0, time ? 1e-4 : dipoles.tolerance)
                    << "type " << s.type << " layers " << layers << " kind " << kind << " layer " << l
                    << " column " << c << " analytic " << an << " fd " << fd;
            }
        }
    EXPECT_GT(checked, std::min(layers, dipoles.leastChecked)) << "type " << s.type;
}

} // namespace

TEST(EM1dSensitivity, MatchesFiniteDifferencesForEverySurveyType)
{
    SurveyWaveform ramped;
    ramped.PulseTime = 5e-3;
    ramped.RampTime = 1e-5;
    SurveyWaveform bfield;
    bfield.BField = true;
    // A ramp the first gates lie inside, whose values take the field below the transforms' times.
    SurveyWaveform inside = ramped;
    inside.RampTime = 1e-4;
    SurveyWaveform insideB = inside;
    insideB.BField = true;
    const Survey surveys[] = {{0, {}},     {2, {}},     {3, {}}, {4, bfield}, {5, {}},
                              {5, ramped}, {5, inside}, {6, {}}, {7, {}},     {7, insideB}};
    for (int layers : {3, 20})
        for (const Survey &s : surveys)
            checkSurvey(s, layers);
}

// Dipoles 1000 m apart over about 1 ohm-m up to 100 kHz (induction numbers to some 700), where
// the rows' level tail is taken out and added back in closed form for the data, while the
// derivatives transform the whole kernel: they still follow the data to 5e-4.
TEST(EM1dSensitivity, DipolesAtHighInductionNumbersMatchFiniteDifferences)
{
    DipoleSetup far;
    far.spacing = 1000.0;
    far.frequencies = {1000.0, 1e4, 1e5};
    far.rhoScale = 0.0125;
    far.tolerance = 5e-4;
    far.leastChecked = 10; // the skin depth of 100 kHz is some 2 m
    for (int type : {0, 1, 2, 3})
        for (int layers : {3, 20})
            checkSurvey({type, {}}, layers, far);
}

TEST(EM1dSensitivity, InsideARampSmallLoopsFollowTheReferencesDerivative)
{
    // Inside a 0.1 ms ramp the field of a small loop has left the ground long before the gate: the
    // gate is nearly its static field over the ramp, and what the ground changes in it is a part in
    // 1e4 to 1e8 of it. The integral of the decay over the ramp is taken from the field below the
    // transforms' shortest time (the floor piece) and the decay above it, whose own dependence on
    // the ground is thousands of times larger than the gate's and cancels: a quadrature error of a
    // part in 1e5 there gives the derivative the wrong sign. The log-derivative by the ground's
    // resistivity against the reference's central difference, gate by gate. Measured: within
    // 0.11 %; a quadrature of half-decade panels gave 0.95 of it at 3 us and 10 us over a 5 m
    // loop and -0.7 to -944 times it elsewhere.
    const double pulse = 0.01, ramp = 1e-4;
    const arofdoubleM gates = {3e-6, 1e-5, 3e-5, 6e-5, 9e-5};
    struct Case {
        double size, rho;
    };
    for (const Case &c : {Case{2, 100}, Case{5, 100}, Case{5, 1000}}) {
        Engine engine;
        engine.Settings.DomainIsTime = true;
        engine.ActiveProfile.Channels = gates;
        engine.ActiveProfile.PulseTimes.assign(gates.size(), pulse);
        const StationGeometry g =
            SurveyStationGeometry(qelt::SurveyType::CentralLoop, c.size, c.size / 2, 0, 0, 0);
        const LayeredModel m{{c.rho}, {}};
        StationData st = MakeSurveyStation(g, true, gates.size(), m.rho, m.h, {pulse, ramp, false}, 0);
        const arofdoubleM base = data(engine, st, m);
        ararofdoubleM mask;
        PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
        arararofdoubleM sens;
        ComputeSensitivity(engine, st.Setup, mask, gates, engine.ActiveProfile.PulseTimes, m.rho, m.h, sens);
        ASSERT_EQ(sens[0].size(), 1u);
        auto reference = [&](double rho, double t) {
            const lr::HalfspaceLoop ref(rho, lr::Loop::Circle(c.size / 2), lr::Receiver::At(0.0, 0.0));
            const lr::Value v = lr::GateValue(ref, {pulse, ramp}, lr::Data::DBdt, t);
            EXPECT_TRUE(v.Within(1e-3)) << "the reference at " << t << " s";
            return v.V;
        };
        for (std::size_t k = 0; k < gates.size(); ++k) {
            SCOPED_TRACE("A " + std::to_string(c.size) + " m over " + std::to_string(c.rho) + " ohm-m, t " +
                         std::to_string(gates[k]));
            const double eps = 1e-3, t = gates[k];
            const double want = (reference(c.rho * (1 + eps), t) - reference(c.rho * (1 - eps), t)) /
                                (2 * eps) / reference(c.rho, t);
            const double got = sens[0][0][k] * c.rho / base[k];
            std::printf("A %g rho %g t %g: d ln v / d ln rho %.5g, reference %.5g (%.4f)\n", c.size, c.rho, t,
                        got, want, got / want);
            EXPECT_NEAR(got / want, 1.0, 0.01) << "engine " << got << ", reference " << want;
        }
    }
}

TEST(EM1dSensitivity, CoincidentLoopsBelowTheTransformFloorTakeTheDiscsValueAndDerivative)
{
    // The late gates of small coincident loops over resistive ground lie below the loop's transform
    // floor, where the engine integrates the field over the loop's disc. With the inversions'
    // settings (every gate computed, each with its bound) the value there is the disc's, within
    // 1 % of the reference's coincident circle and not widened, and its derivatives by every layer's
    // resistivity and by the thickness follow the reference's central differences.
    struct Case {
        double size;
        LayeredModel m;
    };
    const arofdoubleM gates = {1e-5, 1e-4, 1e-3, 1e-2};
    for (const Case &c : {Case{5, {{100, 1e4}, {2}}}, Case{20, {{300, 1e4}, {10}}}}) {
        Engine engine;
        engine.Settings.DomainIsTime = true;
        engine.Settings.GateBoundShares = true;
        engine.ActiveProfile.Channels = gates;
        engine.ActiveProfile.PulseTimes.assign(gates.size(), 0.0);
        const StationGeometry g = SurveyStationGeometry(qelt::SurveyType::CoincidentLoops, c.size, 0, 0, 0, 0);
        StationData st = MakeSurveyStation(g, true, gates.size(), c.m.rho, c.m.h, {}, 0);
        const arofdoubleM base = data(engine, st, c.m);
        st.LayerValues[0] = c.m.rho;
        st.Thicknesses = c.m.h;
        ForwardStation(engine, st);
        ararofdoubleM mask;
        PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
        arararofdoubleM sens;
        ComputeSensitivity(engine, st.Setup, mask, gates, engine.ActiveProfile.PulseTimes, c.m.rho, c.m.h, sens);
        auto reference = [&](const LayeredModel &m, double t) {
            const lr::LayeredLoop ref = lr::LayeredLoop::Circle({m.rho, m.h}, c.size / 2, -1, gates.front(),
                                                                gates.back());
            const lr::Value v = lr::GateValue(ref, {0, 0}, lr::Data::DBdt, t);
            EXPECT_TRUE(v.Within(1e-4)) << "the reference at " << t << " s";
            return v.V;
        };
        for (std::size_t k = 0; k < gates.size(); ++k) {
            const double t = gates[k], want = reference(c.m, t);
            SCOPED_TRACE("A " + std::to_string(c.size) + " m, t " + std::to_string(t));
            EXPECT_NEAR(base[k] / want, 1.0, 0.01);
            EXPECT_LE(st.BoundShares.at(0).at(k), TimeGateTolerance);
            // By the two resistivities (kind 0) and the thickness (kind 1), per unit log change.
            for (int kind = 0; kind < 2; ++kind)
                for (std::size_t l = 0; l < (kind == 0 ? 2u : 1u); ++l) {
                    const double eps = 1e-3;
                    LayeredModel p = c.m, q = c.m;
                    (kind == 0 ? p.rho[l] : p.h[l]) *= 1 + eps;
                    (kind == 0 ? q.rho[l] : q.h[l]) *= 1 - eps;
                    const double wantSlope = (reference(p, t) - reference(q, t)) / (2 * eps) / want;
                    const double value = kind == 0 ? c.m.rho[l] : c.m.h[l];
                    const double got = sens[kind][l][k] * value / base[k];
                    std::printf("A %g t %g kind %d layer %zu: d ln v / d ln p %.5g, reference %.5g\n", c.size, t,
                                kind, l, got, wantSlope);
                    EXPECT_NEAR(got, wantSlope, 0.002 + 0.01 * std::fabs(wantSlope))
                        << "kind " << kind << " layer " << l;
                }
        }
    }
}

// Loops high above the ground take their values from low wavenumbers, and their soundings reach
// below their window's begin: a pass with derivatives then forms each frequency's sums again before
// adding that part. Its derivatives follow the forward's finite differences as the others do.
TEST(EM1dSensitivity, SoundingsThatReachBelowTheirBeginMatchFiniteDifferences)
{
    struct High {
        qelt::SurveyType type;
        double A, height;
        LayeredModel m;
        bool bField;
        std::vector<double> gates;
    };
    const High cases[] = {
        {qelt::SurveyType::CentralLoop,
         3.08588,
         100,
         {{2.21776, 0.635459}, {5.22445}},
         true,
         {1.27658e-5, 4e-5}},
        {qelt::SurveyType::CentralLoop,
         6.0,
         60,
         {{20.0, 3.0, 100.0}, {10.0, 15.0}},
         false,
         {1e-5, 3e-5, 1e-4}},
        {qelt::SurveyType::CentralLoop, 12.0, 40, {{5.0, 50.0}, {8.0}}, true, {5e-6, 2e-5}},
    };
    int checked = 0;
    std::uint64_t below = 0;
    for (const High &c : cases) {
        // As the pseudo-2D engine sets up its time-domain line.
        Engine engine;
        engine.Settings.DomainIsTime = true;
        engine.Settings.GateBoundShares = true;
        Workspace(engine).TrimFrequencies = true;
        engine.ActiveProfile.Channels = c.gates;
        engine.ActiveProfile.PulseTimes.assign(c.gates.size(), 0.0);
        SurveyWaveform wave;
        wave.BField = c.bField;
        const StationGeometry g = SurveyStationGeometry(c.type, c.A, c.A / 2, 0, 0, c.height);
        StationData st = MakeSurveyStation(g, true, c.gates.size(), c.m.rho, c.m.h, wave, 0);
        const arofdoubleM base = data(engine, st, c.m);
        ararofdoubleM mask;
        PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
        const std::uint64_t before = Workspace(engine).BelowBeginSoundings;
        arararofdoubleM sens;
        ComputeSensitivity(engine, st.Setup, mask, engine.ActiveProfile.Channels,
                           engine.ActiveProfile.PulseTimes, c.m.rho, c.m.h, sens);
        below += Workspace(engine).BelowBeginSoundings - before;
        const int layers = static_cast<int>(c.m.rho.size());
        for (int kind = 0; kind < 2; ++kind)
            for (int l = 0; l < (kind == 0 ? layers : layers - 1); ++l) {
                LayeredModel p = c.m, q = c.m;
                double &vp = kind == 0 ? p.rho[l] : p.h[l];
                double &vq = kind == 0 ? q.rho[l] : q.h[l];
                const double value = vp, step = 1e-4 * value;
                vp += step;
                vq -= step;
                const arofdoubleM dp = data(engine, st, p), dq = data(engine, st, q);
                for (std::size_t k = 0; k < base.size(); ++k) {
                    const double fd = (dp[k] - dq[k]) / (2 * step);
                    if (base[k] == NoValue / 1e6 || std::fabs(fd * value) < 1e-3 * std::fabs(base[k]))
                        continue;
                    ++checked;
                    EXPECT_NEAR(sens[kind][l][k] / fd, 1.0, 1e-4)
                        << c.A << " m at " << c.height << " m, kind " << kind << " layer " << l << " gate "
                        << k;
                }
            }
    }
    std::printf("%d derivatives checked; %llu soundings with derivatives reached below their begin\n",
                checked, static_cast<unsigned long long>(below));
    EXPECT_GT(below, 0u);
    EXPECT_GT(checked, 6);
}
