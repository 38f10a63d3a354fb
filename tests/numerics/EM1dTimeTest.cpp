#include "EM1dTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace em1dtest;

namespace
{

using Spectrum = std::function<complex(double)>;

// The one-pole response 1/(a + i*omega): step-off transient exp(-a*t)/a, impulse -exp(-a*t).
Spectrum onePole(double a)
{
    return [a](double w) { return complex{a / (a * a + w * w), -w / (a * a + w * w)}; };
}

timerecord stepWaveform()
{
    return timerecord{};
}

timerecord pulse(double length, double rampOff = 0.0, double rampOn = 0.0)
{
    timerecord w;
    w.WaveformKind = 1;
    w.PulseLength = length;
    w.OffTime = length;
    w.RampOff = rampOff;
    w.RampOn = rampOn;
    return w;
}

// One central-loop style receiver whose field comes straight from kernel row 6, so that a
// spectrum can be fed in and the transient read back.
struct TimeFixture : ::testing::Test {
    Engine engine;

    static multireceiver loopStation()
    {
        ABCDMNOPrecords rx = receiver(ReceiverHz, {{0, 0}});
        rx.LoopFiltered = true;
        rx.LoopFilterIndex = 0;
        return station(SourceLoop, squareLoop(10), rx);
    }

    // Transient of spectrum F at the given gate times (B for a step-off receiver, dB/dt otherwise),
    // with the flux-density factor taken out again.
    arofdoubleM transient(multireceiver &s, const Spectrum &F)
    {
        ABCDMNOPrecords &rx = s.Receivers[0];
        SetupTimeDomainReceiver(engine, s, 0);
        rx.Response.assign(rx.Channels.size(), complex{});
        ararofcomplexM sums(7, arofcomplexM(1));
        for (std::size_t c = 0; c < engine.TimeFrequencies.size(); ++c) {
            const double w = engine.TimeFrequencies[c];
            sums[6][0] = F(w);
            StoreFrequencyResult(engine, false, s, 0, static_cast<int>(c), w, sums, {}, {});
        }
        arofdoubleM out;
        for (const complex &v : rx.Response)
            out.push_back(v.re / (rx.TimeDerivative ? -mu0 : mu0));
        return out;
    }

    // staticField: the spectrum's value at zero frequency, the field of a current still flowing.
    arofdoubleM transient(const timerecord &w, const arofdoubleM &times, bool dbdt, const Spectrum &F,
                          double width = 0.0, double staticField = NAN)
    {
        multireceiver s = loopStation();
        ABCDMNOPrecords &rx = s.Receivers[0];
        rx.StaticField = staticField;
        rx.Waveforms = {w};
        rx.Channels = times;
        rx.TimeDerivative = dbdt;
        for (double t : times)
            rx.Gates.push_back({t, 1.0, width, 0});
        return transient(s, F);
    }
};

} // namespace

TEST_F(TimeFixture, OnePoleSpectrumThroughStepOffAndImpulsePaths)
{
    // Ten gate times per decade of a*t from 1e-3 to 3, errors on the scale of the response
    // at t = 0 (1/a and 1). Measured: step-off 1.9e-5 throughout; dB/dt 4.4e-4 at
    // a*t = 0.016 (between the fixed filter's sample points), up to 1.7e-3 below a*t = 0.01.
    for (double a : {100.0, 1000.0, 1e5}) {
        arofdoubleM times;
        for (int k = 0; k <= 35; ++k)
            times.push_back(1e-3 * std::pow(10.0, k / 10.0) / a);
        const arofdoubleM b = transient(stepWaveform(), times, false, onePole(a));
        const arofdoubleM db = transient(stepWaveform(), times, true, onePole(a));
        for (std::size_t i = 0; i < times.size(); ++i) {
            const double at = a * times[i];
            SCOPED_TRACE(::testing::Message() << "a " << a << " at " << at);
            EXPECT_NEAR(b[i] * a, std::exp(-at), 4e-5);
            EXPECT_NEAR(db[i], -std::exp(-at), at >= 0.01 * (1 - 1e-12) ? 4.5e-4 : 2e-2);
        }
    }
}

TEST_F(TimeFixture, PulsesAreSumsOfDelayedSteps)
{
    // A rectangle of length T is step(t) - step(t + T); two alternating pulses with a pause O
    // add -step(t + T + O) + step(t + 2T + O); a user waveform with the rectangle's nodes is
    // the rectangle.
    const double a = 2000.0, T = 5e-4, O = 3e-4;
    const arofdoubleM times{1e-5, 1e-4, 4e-4, 1e-3};
    auto shifted = [&](double by) {
        arofdoubleM out;
        for (double t : times)
            out.push_back(t + by);
        return out;
    };
    timerecord train = pulse(T);
    train.OffTime = O;
    train.PulseCount = 2;
    timerecord user;
    user.WaveformKind = 2;
    user.PulseLength = -1; // user waveforms are taken as they are
    user.Nodes = {{-T, 0}, {-T, 1}, {0, 1}, {0, 0}};
    for (bool dbdt : {false, true}) {
        SCOPED_TRACE(dbdt);
        const arofdoubleM s0 = transient(stepWaveform(), times, dbdt, onePole(a));
        const arofdoubleM s1 = transient(stepWaveform(), shifted(T), dbdt, onePole(a));
        const arofdoubleM s2 = transient(stepWaveform(), shifted(T + O), dbdt, onePole(a));
        const arofdoubleM s3 = transient(stepWaveform(), shifted(2 * T + O), dbdt, onePole(a));
        const arofdoubleM rect = transient(pulse(T), times, dbdt, onePole(a));
        const arofdoubleM two = transient(train, times, dbdt, onePole(a));
        const arofdoubleM mine = transient(user, times, dbdt, onePole(a));
        for (std::size_t i = 0; i < times.size(); ++i) {
            const double tol = 1e-12 * std::fabs(s0[i]);
            EXPECT_NEAR(rect[i], s0[i] - s1[i], tol);
            EXPECT_NEAR(two[i], s0[i] - s1[i] - s2[i] + s3[i], tol);
            EXPECT_NEAR(mine[i], rect[i], tol);
        }
    }
}

TEST_F(TimeFixture, RampedTurnOffIntegratesTheResponseOverTheRamp)
{
    // Linear turn-off of length R, times from the start of the ramp: after it the step-off
    // response is exp(-a*t)*(exp(a*R) - 1)/(a^2*R); inside it the part of the ramp already
    // passed plus the current still flowing (its static field 1/a). Measured: 1.6e-5 (B),
    // 1.3e-4 (dB/dt) of the t = 0 scale.
    const double a = 1000.0, R = 2e-4, T = 0.05; // the turn-on lies 50 time constants back
    const arofdoubleM times{2e-5, 1e-4, 1.5e-4, R, 3e-4, 5e-4, 1e-3, 2e-3, 3e-3};
    const arofdoubleM b = transient(pulse(T, R), times, false, onePole(a), 0.0, 1 / a);
    const arofdoubleM db = transient(pulse(T, R), times, true, onePole(a), 0.0, 1 / a);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        SCOPED_TRACE(t);
        const double passed = t >= R ? std::exp(-a * t) * (std::exp(a * R) - 1) : 1 - std::exp(-a * t);
        const double flowing = t >= R ? 0.0 : (1 - t / R) / a;
        EXPECT_NEAR(b[i] * a, (passed / (a * a * R) + flowing) * a, 4e-5);
        EXPECT_NEAR(db[i], -passed / (a * R), 2e-4);
    }
}

TEST_F(TimeFixture, GateWidthAveragesOverTheGate)
{
    const double a = 1000.0, t0 = 1e-3, w = 1e-3;
    const arofdoubleM db = transient(stepWaveform(), {t0}, true, onePole(a), w);
    const double exact = (std::exp(-a * (t0 + w / 2)) - std::exp(-a * (t0 - w / 2))) / (a * w);
    EXPECT_NEAR(db[0], exact, 4e-4);
    EXPECT_GT(std::fabs(db[0] - -std::exp(-a * t0)), 1e-2); // and differs from the point value
}

TEST_F(TimeFixture, CurrentStepsOfThePulseExamples)
{
    const double T = 1e-3, off = 2e-3;
    struct Case {
        const char *name;
        timerecord waveform;
        arofcomplexM steps;
        std::int32_t kindAfter;
        double lengthAfter;
    };
    timerecord manyStep = stepWaveform();
    manyStep.PulseCount = 3;
    timerecord alternating = pulse(T);
    alternating.OffTime = off;
    alternating.PulseCount = 2;
    timerecord same = alternating;
    same.SamePolarity = 1;
    timerecord negative = pulse(-1);
    timerecord huge = pulse(20000);
    timerecord notANumber = pulse(std::nan(""));
    const double p = -(T + off);
    Case cases[] = {
        {"step, whatever the pulse count", manyStep, {{0, 1}}, 0, 0},
        {"rectangle", pulse(T), {{0, 1}, {-T / 2, 0}, {-T, -1}, {-T, 0}}, 1, T},
        {"two pulses, alternating",
         alternating,
         {{0, 1}, {-T / 2, 0}, {-T, -1}, {-T, 0}, {p, -1}, {p - T / 2, 0}, {p - T, 1}, {p - T, 0}},
         1,
         T},
        {"two pulses, same polarity",
         same,
         {{0, 1}, {-T / 2, 0}, {-T, -1}, {-T, 0}, {p, 1}, {p - T / 2, 0}, {p - T, -1}, {p - T, 0}},
         1,
         T},
        {"negative length", negative, {{0, 1}}, 0, 0},
        {"length above 10000 s", huge, {{0, 1}}, 0, 0},
        {"length not a number", notANumber, {{0, 1}}, 0, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        multireceiver s = loopStation();
        s.Receivers[0].Waveforms = {c.waveform};
        s.Receivers[0].Channels = {1e-3};
        SetupTimeDomainReceiver(engine, s, 0);
        const timerecord &w = s.Receivers[0].Waveforms[0];
        EXPECT_EQ(w.WaveformKind, c.kindAfter);
        EXPECT_EQ(w.PulseLength, c.lengthAfter);
        ASSERT_EQ(w.Steps.size(), c.steps.size());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(w.Steps[i].re, c.steps[i].re) << "step " << i;
            EXPECT_EQ(w.Steps[i].im, c.steps[i].im) << "step " << i;
        }
    }
}

TEST_F(TimeFixture, TrapezoidNodesAndTurnOffSteps)
{
    // Whole numbers so that every node is exact: R = 6 (six segments of 1), T = 20, on-ramp 2.
    multireceiver s = loopStation();
    timerecord w = pulse(20, 6, 2);
    w.OffTime = -1; // repaired to the pulse length
    s.Receivers[0].Waveforms = {w};
    s.Receivers[0].Channels = {7};
    SetupTimeDomainReceiver(engine, s, 0);
    const timerecord &out = s.Receivers[0].Waveforms[0];
    EXPECT_EQ(out.OffTime, 20.0);
    const arofcomplexM nodes{{-14, 0},     {-13, 0.5},   {-12, 1},     {0, 1},       {1, 5.0 / 6},
                             {2, 4.0 / 6}, {3, 3.0 / 6}, {4, 2.0 / 6}, {5, 1.0 / 6}, {6, 0}};
    ASSERT_EQ(out.Nodes.size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(out.Nodes[i].re, nodes[i].re);
        EXPECT_DOUBLE_EQ(out.Nodes[i].im, nodes[i].im);
    }
    const arofcomplexM steps{{5.5, 1.0 / 6}, {4.5, 1.0 / 6}, {3.5, 1.0 / 6}, {2.5, 1.0 / 6}, {1.5, 1.0 / 6},
                             {0.5, 1.0 / 6}, {-6, 0},        {-12.5, -0.5},  {-13.5, -0.5},  {-14, 0}};
    ASSERT_EQ(out.Steps.size(), steps.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(out.Steps[i].re, steps[i].re);
        EXPECT_NEAR(out.Steps[i].im, steps[i].im, 1e-15);
    }
}

TEST_F(TimeFixture, WeightSetsAreSharedOnlyWhenEverythingMatches)
{
    DesignCounter counter;
    installFakeCosineSine(engine, counter);
    auto setUp = [&](bool dbdt, double width, const timerecord &w, const arofdoubleM &times) {
        multireceiver s = loopStation();
        ABCDMNOPrecords &rx = s.Receivers[0];
        rx.Waveforms = {w};
        rx.Channels = times;
        rx.TimeDerivative = dbdt;
        for (double t : times)
            rx.Gates.push_back({t, 1.0, width, 0});
        SetupTimeDomainReceiver(engine, s, 0);
        return rx.GateWeightIndex;
    };
    const arofintM first = setUp(true, 0, stepWaveform(), {1e-4, 1e-3});
    EXPECT_EQ(first, (arofintM{0, 1}));
    EXPECT_EQ(counter.timeCalls, 2);
    // Same kind, times and waveform: shared, nothing designed.
    EXPECT_EQ(setUp(true, 0, stepWaveform(), {1e-3, 1e-4}), (arofintM{1, 0}));
    EXPECT_EQ(counter.timeCalls, 2);
    // Same centre, another width: a set of its own (five gate points).
    EXPECT_EQ(setUp(true, 2e-4, stepWaveform(), {1e-3}), (arofintM{2}));
    EXPECT_EQ(setUp(true, 4e-4, stepWaveform(), {1e-3}), (arofintM{3}));
    EXPECT_EQ(counter.timeCalls, 2 + 5 + 5);
    // Another response kind or waveform.
    EXPECT_EQ(setUp(false, 0, stepWaveform(), {1e-3}), (arofintM{4}));
    EXPECT_EQ(setUp(true, 0, pulse(1e-3), {1e-3}), (arofintM{5}));
    EXPECT_EQ(engine.TimePulseList.size(), 6u);
    EXPECT_EQ(engine.TimePulseList[2].GateWidth, 2e-4);
}

TEST_F(TimeFixture, GatePointsAndRecordLookup)
{
    DesignCounter counter;
    arofdoubleM asked;
    engine.DesignCosineSine = [&](int n, int, long double, long double, double t, bool, arofdoubleM &grid,
                                  arofdoubleM &weights) {
        asked.push_back(t);
        grid = engine.TimeFrequencies;
        weights.assign(static_cast<std::size_t>(n), 0.0);
    };
    multireceiver s = loopStation();
    ABCDMNOPrecords &rx = s.Receivers[0];
    rx.Waveforms = {stepWaveform(), pulse(1e-3)};
    rx.Channels = {1e-3, 1e-3};
    rx.PulseTimes = {0.5, 2.0};
    // Two records for the same time, told apart by the pulse-time key.
    rx.Gates = {{1e-3, 2.0, 0.0, 1}, {1e-3, 0.5, 1e-4, 0}};
    SetupTimeDomainReceiver(engine, s, 0);
    EXPECT_EQ(rx.GateWaveform, (arofintM{0, 1}));
    ASSERT_EQ(asked.size(), 5u + 2u); // five points across the wide gate, then the rectangle's two steps
    for (int k = 0; k < 5; ++k)
        EXPECT_NEAR(asked[static_cast<std::size_t>(k)], 1e-3 - 5e-5 + 1e-4 * GaussLegendreNode(5, k), 1e-18);

    // A time without a record of its own takes record 0 and waveform 0.
    rx.Channels = {2e-3};
    rx.PulseTimes = {9.0};
    SetupTimeDomainReceiver(engine, s, 0);
    EXPECT_EQ(rx.GateWaveform, (arofintM{0}));
    EXPECT_EQ(rx.SetupChannels, rx.Channels);
}

TEST_F(TimeFixture, FrequencyDomainStoresTheFieldAtItsChannel)
{
    engine.Settings.DomainIsTime = false;
    multireceiver s = loopStation();
    ABCDMNOPrecords &rx = s.Receivers[0];
    rx.Channels = {1.0, 0.1};
    SetupTimeDomainReceiver(engine, s, 0); // nothing to do in the frequency domain
    EXPECT_TRUE(engine.TimePulseList.empty());
    EXPECT_TRUE(rx.SetupChannels.empty());
    ararofcomplexM sums(7, arofcomplexM(1));
    sums[6][0] = {3, -4};
    StoreFrequencyResult(engine, false, s, 0, 1, 2 * Pi * 10, sums, {}, {});
    EXPECT_EQ(rx.Response[1].re, 3.0); // no flux-density factor here
    EXPECT_EQ(rx.Response[1].im, -4.0);
    EXPECT_EQ(rx.Normaliser, 0.0);
}

TEST_F(TimeFixture, TimeDomainAfterFrequencyDomainUsesTheFixedGrid)
{
    const double a = 500.0;
    const arofdoubleM times{1e-4, 1e-3};
    const arofdoubleM before = transient(stepWaveform(), times, true, onePole(a));
    const arofdoubleM grid = engine.TimeFrequencies;

    // A frequency-domain sounding in between.
    engine.Settings.DomainIsTime = false;
    engine.FrequencyList = {2 * Pi * 10, 2 * Pi * 100};
    multireceiver fd = loopStation();
    fd.Receivers[0].Channels = {0.1, 0.01};
    StoreFrequencyResult(engine, false, fd, 0, 0, engine.FrequencyList[0], ararofcomplexM(7, arofcomplexM(1)),
                         {}, {});
    engine.Settings.DomainIsTime = true;

    EXPECT_EQ(engine.TimeFrequencies, grid);
    EXPECT_EQ(transient(stepWaveform(), times, true, onePole(a)), before);
}

TEST_F(TimeFixture, DerivativesAccumulateLikeTheResponse)
{
    // Derivative sums that are fixed multiples of the field sums must give the same
    // multiples of the response and of the normaliser (which carries no mu0).
    for (bool dbdt : {false, true}) {
        SCOPED_TRACE(dbdt);
        multireceiver s = loopStation();
        ABCDMNOPrecords &rx = s.Receivers[0];
        rx.Waveforms = {stepWaveform()};
        rx.Channels = {1e-4, 1e-3};
        rx.TimeDerivative = dbdt;
        SetupTimeDomainReceiver(engine, s, 0);
        rx.Response.assign(2, complex{});
        const double factors[3] = {2.0, -0.5, 3.0};
        const Spectrum F = onePole(800.0);
        for (std::size_t c = 0; c < engine.TimeFrequencies.size(); ++c) {
            const double w = engine.TimeFrequencies[c];
            ararofcomplexM sums(7, arofcomplexM(1));
            sums[6][0] = F(w);
            arararofcomplexM byRho(3, sums), byThick(3, sums);
            for (int l = 0; l < 3; ++l) {
                byRho[l][6][0] = {factors[l] * F(w).re, factors[l] * F(w).im};
                byThick[l][6][0] = {-factors[l] * F(w).re, -factors[l] * F(w).im};
            }
            StoreFrequencyResult(engine, true, s, 0, static_cast<int>(c), w, sums, byRho, byThick);
        }
        for (int l = 0; l < 3; ++l)
            for (std::size_t m = 0; m < 2; ++m) {
                EXPECT_NEAR(rx.ResponseDeriv[0][l][m].re, factors[l] * rx.Response[m].re,
                            1e-12 * std::fabs(rx.Response[m].re));
                const double thick = l < 2 ? -factors[l] * rx.Response[m].re : 0.0; // the half-space has none
                EXPECT_NEAR(rx.ResponseDeriv[1][l][m].re, thick, 1e-12 * std::fabs(rx.Response[m].re));
            }
        EXPECT_NEAR(rx.Normaliser, 1 / 800.0, 1e-12);
        for (int l = 0; l < 3; ++l)
            EXPECT_NEAR(rx.NormaliserDeriv[0][l], factors[l] * rx.Normaliser, 1e-15);
        EXPECT_EQ(rx.NormaliserDeriv[1][2], 0.0);
        EXPECT_EQ(rx.FieldDeriv[1].size(), 3u);
    }
}
