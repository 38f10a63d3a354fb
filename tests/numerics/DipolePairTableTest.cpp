// The frequency-domain dipole pairs (survey types 0-3) against closed forms and an independent
// layered reference (tests/common/DipoleReference.h): every datum within 1 % and 0.5 degrees, or
// written without a value where the engine says it cannot compute it.
#include "../common/DipoleReference.h"
#include "numerics/EM1dForward.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

using namespace em1d;
namespace dref = qelt::test::dipoleref;

namespace
{

using cd = std::complex<double>;

// The engine's q = 1 - H/Hp of one station (amplitude, and the phase as the data files hold it:
// arctan(Im/Re)), with the rule of qelt-synth for values it cannot compute: NaN for those.
std::vector<cd> engineData(qelt::SurveyType type, double r, double h, const std::vector<double> &freqs,
                           const dref::Ground &g)
{
    Engine engine;
    engine.Settings.DomainIsTime = false;
    engine.Settings.MarkUnresolvedGates = true;
    for (double f : freqs) {
        engine.ActiveProfile.Channels.push_back(1.0 / f);
        engine.ActiveProfile.PulseTimes.push_back(1.0);
    }
    StationData st = MakeSurveyStation(SurveyStationGeometry(type, r, 0, 0, 0, h), false, freqs.size(),
                                       arofdoubleM(g.rho.begin(), g.rho.end()),
                                       arofdoubleM(g.thick.begin(), g.thick.end()), {}, 0);
    ForwardStation(engine, st);
    std::vector<cd> out;
    for (std::size_t k = 0; k < freqs.size(); ++k) {
        const double a = st.Computed[0][0][k], p = st.Computed[1][0][k];
        out.push_back(a == NoValue ? cd(std::nan(""), 0.0) : std::polar(a, p * Pi / 180));
    }
    return out;
}

dref::Pair pairOf(qelt::SurveyType t)
{
    if (t == qelt::SurveyType::HmdAlongLine)
        return dref::Pair::Broadside;
    if (t == qelt::SurveyType::HmdAcrossLine)
        return dref::Pair::Coaxial;
    return dref::Pair::Coplanar;
}

// The amplitude's relative error and the phase's error in degrees, the phase taken modulo 180
// degrees (the files' arctangent does not tell q from -q).
struct Miss {
    double amplitude, phase;
};
Miss missOf(cd engine, cd ref)
{
    return {std::abs(engine) / std::abs(ref) - 1.0, std::remainder(std::arg(engine / ref), Pi) * 180 / Pi};
}

} // namespace

TEST(DipolePairTable, TheReferenceAgreesWithItsClosedFormsAndWait)
{
    // The half-space closed forms against Wait's coplanar one (whose own rounding grows as
    // 1e-16 / x^4), across the series' switch at |x| = 0.05 and up to high induction numbers; the
    // integrals against the closed forms: a ground of alike layers on the ground, and raised by 1
    // and 2 cm, extrapolated to the ground along the height.
    for (double x : {0.01, 0.049, 0.051, 0.3, 3.0, 30.0, 300.0, 3000.0}) {
        const double rho = 100.0, r = 100.0;
        const double freq = x * x * rho / (r * r * 2 * Pi * dref::Mu0);
        const cd a = dref::HalfspaceDatum(dref::Pair::Coplanar, rho, freq, r),
                 w = dref::WaitCoplanar(rho, freq, r);
        EXPECT_LT(std::abs(a / w - 1.0), 1e-9 + 2e-14 / (x * x * x * x)) << x;
    }
    for (auto pair : {dref::Pair::Coplanar, dref::Pair::Broadside, dref::Pair::Coaxial})
        for (double freq : {100.0, 3000.0}) {
            const dref::Ground alike{{30.0, 30.0}, {20.0}};
            const cd closed = dref::HalfspaceDatum(pair, 30.0, freq, 30.0);
            const cd layered = dref::Datum(pair, alike, freq, 30.0, 0.0);
            const cd raised =
                2.0 * dref::Datum(pair, alike, freq, 30.0, 0.01) - dref::Datum(pair, alike, freq, 30.0, 0.02);
            EXPECT_LT(std::abs(layered / closed - 1.0), 1e-12) << freq;
            EXPECT_LT(std::abs(raised / closed - 1.0), 1e-4) << freq;
        }
}

TEST(DipolePairTable, CoplanarPairsOnTheGroundFollowWaitsClosedFormAtEveryInductionNumber)
{
    // Vertical dipoles on a half-space, from induction numbers of 1e-3 to 2e3: the spacing passing
    // 6 to 15 skin depths gave filter noise written as data (1000 m over 1 ohm-m: amplitudes of
    // 0.64 to 6.08 and phases of -39 to +87 degrees where the closed form is 1.000 at 0.001-0.07).
    const std::vector<double> freqs = {1,       10,    100,     1000,    1778.28, 3162.28,
                                       5623.41, 10000, 17782.8, 31622.8, 56234.1, 100000};
    int compared = 0;
    for (double rho : {1.0, 100.0, 1e4})
        for (double r : {1.0, 10.0, 100.0, 1000.0})
            for (auto type : {qelt::SurveyType::VmdAlongLine, qelt::SurveyType::VmdAcrossLine}) {
                const std::vector<cd> e = engineData(type, r, 0.0, freqs, {{rho}, {}});
                for (std::size_t k = 0; k < freqs.size(); ++k) {
                    SCOPED_TRACE(testing::Message() << rho << " ohm-m, " << r << " m, " << freqs[k] << " Hz");
                    // Wait's form is good to 2e-6 from induction numbers of 1e-2 (the reference's
                    // series takes the lower ones in the layered table below).
                    if (r * std::sqrt(2 * Pi * freqs[k] * mu0 / rho) < 1e-2)
                        continue;
                    const cd w = dref::WaitCoplanar(rho, freqs[k], r);
                    ASSERT_FALSE(std::isnan(e[k].real())); // the coplanar datum is never below 1e-13 here
                    const Miss m = missOf(e[k], w);
                    EXPECT_LT(std::fabs(m.amplitude), 0.01) << std::abs(e[k]) << " against " << std::abs(w);
                    EXPECT_LT(std::fabs(m.phase), 0.5);
                    ++compared;
                }
            }
    EXPECT_EQ(compared, 236);
}

TEST(DipolePairTable, EveryPairOverLayeredGroundsWithinOnePercentOrTold)
{
    // Types 0-3, 1 Hz-100 kHz, spacings of 1-1000 m, heights of 0-100 m, half-spaces of 1-1e4 ohm-m
    // and layered grounds, against the independent reference. A datum the engine writes without a
    // value must be one below its floor (1e-13) by the reference too; the rest within 1 % and
    // 0.5 degrees.
    const std::vector<double> freqs = {1, 10, 100, 1000, 10000, 30000, 100000};
    const std::vector<dref::Ground> grounds = {
        {{1}, {}},          {{100}, {}},    {{1e4}, {}}, {{3, 1}, {100}}, {{1000, 3, 300}, {30, 50}},
        {{10, 1000}, {20}}, {{3, 1}, {10}},
    };
    int compared = 0, told = 0;
    double worstAmplitude = 0.0, worstPhase = 0.0;
    // The reference integrates once per spacing, height, ground and frequency for all four types.
    for (double r : {1.0, 10.0, 100.0, 1000.0})
        for (double h : {0.0, 1.0, 10.0, 100.0})
            for (const dref::Ground &g : grounds) {
                std::vector<dref::PairData> refs;
                for (double f : freqs)
                    refs.push_back(dref::Data(g, f, r, h));
                for (auto type : {qelt::SurveyType::VmdAlongLine, qelt::SurveyType::VmdAcrossLine,
                                  qelt::SurveyType::HmdAlongLine, qelt::SurveyType::HmdAcrossLine}) {
                    const std::vector<cd> e = engineData(type, r, h, freqs, g);
                    for (std::size_t k = 0; k < freqs.size(); ++k) {
                        SCOPED_TRACE(testing::Message()
                                     << "type " << qelt::SurveyTypeNumber(type) << ", " << r << " m, " << h
                                     << " m high, top " << g.rho[0] << " ohm-m of " << g.rho.size()
                                     << " layers, " << freqs[k] << " Hz");
                        const cd ref = refs[k][std::size_t(pairOf(type))];
                        if (std::isnan(e[k].real())) {
                            ++told;
                            EXPECT_LT(std::abs(ref), 2e-13);
                            continue;
                        }
                        const Miss m = missOf(e[k], ref);
                        EXPECT_LT(std::fabs(m.amplitude), 0.01)
                            << std::abs(e[k]) << " against " << std::abs(ref);
                        EXPECT_LT(std::fabs(m.phase), 0.5)
                            << std::arg(e[k]) * 180 / Pi << " against " << std::arg(ref) * 180 / Pi;
                        worstAmplitude = std::max(worstAmplitude, std::fabs(m.amplitude));
                        worstPhase = std::max(worstPhase, std::fabs(m.phase));
                        ++compared;
                    }
                }
            }
    std::printf("%d data compared, %d without a value; worst %.3g %% and %.3g degrees\n", compared, told,
                100 * worstAmplitude, worstPhase);
    EXPECT_EQ(compared + told, 4 * 4 * 4 * 7 * 7);
    EXPECT_LE(told, 40);
}
