// Analytic sensitivities against central finite differences of the forward data.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace em1d;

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
