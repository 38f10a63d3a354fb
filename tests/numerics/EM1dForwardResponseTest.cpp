// Forward pass: kernel-sum identities, pooled against serial, data modes, masks,
// the free-space field of data mode 7 and the sensitivity columns.
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace em1d;

namespace
{

// An engine with the wavenumber grid and the filters of one distance rho, and a
// set-up of the given source type using that distance for every row.
struct KernelFixture {
    Engine engine;
    multireceiver setup;
    KernelFixture(int sourceType, double rho, double hs, double hr)
    {
        engine.RadiusList = {rho};
        const int N = engine.Settings.HankelAbscissaCount;
        arofdoubleM grid;
        engine.DesignHankel(0, N, N, WavenumberFirst, WavenumberLast, engine.RadiusList, true, grid,
                            engine.J0Weights);
        engine.DesignHankel(1, N, N, WavenumberFirst, WavenumberLast, engine.RadiusList, true,
                            engine.Wavenumbers, engine.J1Weights);
        setup.SourceType = sourceType;
        setup.SourceHeight = hs;
        setup.ReceiverHeight = hr;
        setup.UsedRadii = {0};
        for (arofboolM *f : {&setup.WantEx, &setup.WantEy, &setup.WantHx, &setup.WantHy, &setup.WantHz,
                             &setup.EndRadius, &setup.SegmentRadius})
            *f = {true};
        setup.NeedsTM = sourceType >= 1 && sourceType <= 3;
    }
    ararofcomplexM sums(double resistivity)
    {
        ararofcomplexM k;
        arararofcomplexM r, t;
        SumKernels(engine, false, setup, {resistivity}, {}, 2 * Pi * 1000, k, r, t);
        return k;
    }
};

StationData station(int type, const Engine &engine, const arofdoubleM &rho, const arofdoubleM &h)
{
    const bool time = qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type));
    const StationGeometry g =
        SurveyStationGeometry(*qelt::SurveyTypeFromNumber(type), time ? 100.0 : 25.0, 70.0, 10.0, 20.0, 0.5);
    SurveyWaveform w;
    if (time) {
        w.PulseTime = 4e-3;
        w.RampTime = 2e-5;
    }
    return MakeSurveyStation(g, time, engine.ActiveProfile.Channels.size(), rho, h, w, 20.0);
}

void timeChannels(Engine &e)
{
    e.Settings.DomainIsTime = true;
    e.ActiveProfile.Channels = {1e-5, 5e-5, 2e-4, 1e-3, 5e-3};
    e.ActiveProfile.PulseTimes.assign(5, 4e-3);
}

void frequencyChannels(Engine &e, arofdoubleM hz = {300.0, 3000.0, 30000.0})
{
    e.Settings.DomainIsTime = false;
    e.ActiveProfile.Channels.clear();
    for (double f : hz)
        e.ActiveProfile.Channels.push_back(1.0 / f);
    e.ActiveProfile.PulseTimes.assign(hz.size(), 1.0);
}

const arofdoubleM rho3 = {60.0, 6.0, 400.0}, h3 = {15.0, 25.0};

} // namespace

TEST(EM1dKernelSums, FreeSpaceAndPerfectConductorIdentities)
{
    // Free space: the sums of the reflected part vanish and every row holds its
    // direct-field closed form. A perfect conductor adds the image source at the
    // height sum: the difference of the two is the image's closed form.
    const double rho = 10.0, hs = 3.0, hr = 1.0;
    const double d = hs - hr, s = hs + hr;
    const double R = std::hypot(d, rho), Ri = std::hypot(s, rho);
    auto p5 = [](double x) { return x * x * x * x * x; };
    auto p3 = [](double x) { return x * x * x; };
    struct Row {
        int type, row;
        double freeSpace, image;
    };
    const Row rows[] = {
        {0, 0, 0.5 * rho / p3(R), -0.5 * rho / p3(Ri)},
        {0, 1, 1.5 * d * rho / p5(R), 1.5 * s * rho / p5(Ri)},
        {0, 2, 0.5 * (2 * d * d - rho * rho) / p5(R), -0.5 * (2 * s * s - rho * rho) / p5(Ri)},
        {4, 0, 0.5 * rho / p3(R), 0.5 * rho / p3(Ri)},
        {4, 1, 0.5 * (2 * d * d - rho * rho) / p5(R), 0.5 * (2 * s * s - rho * rho) / p5(Ri)},
        {4, 2, 1.5 * d * rho / p5(R), -1.5 * s * rho / p5(Ri)},
        {3, 2, 0.5 * (R - d) / rho, -0.5 * (Ri - s) / rho},
        {3, 3, 0.5 / R, -0.5 / Ri},
        {3, 4, 0.5 * (R - d) / (R * rho), -0.5 * (Ri - s) / (Ri * rho)},
        {3, 5, 0.5 * d / p3(R), -0.5 * s / p3(Ri)},
    };
    for (const Row &r : rows) {
        KernelFixture f(r.type, rho, hs, hr);
        const ararofcomplexM air = f.sums(1e12), metal = f.sums(1e-12);
        EXPECT_NEAR(air[r.row][0].re / r.freeSpace, 1.0, 1e-4) << "type " << r.type << " row " << r.row;
        EXPECT_NEAR(air[r.row][0].im / r.freeSpace, 0.0, 1e-6) << "type " << r.type << " row " << r.row;
        EXPECT_NEAR((metal[r.row][0].re - air[r.row][0].re) / r.image, 1.0, 2e-3)
            << "type " << r.type << " row " << r.row;
    }
    // Equal heights: the VMD's horizontal row has no direct part, Hz gets -0.5/rho^3.
    KernelFixture flat(0, rho, 0.0, 0.0);
    const ararofcomplexM air = flat.sums(1e12);
    EXPECT_NEAR(air[1][0].re, 0.0, 1e-9);
    EXPECT_NEAR(air[2][0].re / (-0.5 / p3(rho)), 1.0, 1e-6);
}

TEST(EM1dKernelSums, HeightFactorsFollowTheStationsHeights)
{
    // One engine summing stations at other heights in turn (the height factors of the wavenumbers
    // are kept between calls) gives each the bits of a fresh engine.
    const double heights[][2] = {{3.0, 1.0}, {20.0, 0.0}, {0.0, 0.0}, {3.0, 1.0}, {3.0, 2.0}};
    for (int type : {0, 3, 4}) {
        KernelFixture shared(type, 10.0, 0.0, 0.0);
        for (const auto &hh : heights) {
            shared.setup.SourceHeight = hh[0];
            shared.setup.ReceiverHeight = hh[1];
            KernelFixture fresh(type, 10.0, hh[0], hh[1]);
            const ararofcomplexM a = shared.sums(30.0), b = fresh.sums(30.0);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t row = 0; row < a.size(); ++row)
                for (std::size_t m = 0; m < a[row].size(); ++m)
                    EXPECT_TRUE(a[row][m].re == b[row][m].re && a[row][m].im == b[row][m].im)
                        << "type " << type << " heights " << hh[0] << ", " << hh[1] << " row " << row;
        }
    }
}

TEST(EM1dKernelSums, LoopFilteredStationUsesOnlyItsRow)
{
    // A central loop: the receiver is loop-filtered, so rows 0..5 stay zero and
    // row 6 holds the receiver's sum, derivatives included.
    Engine e;
    timeChannels(e);
    StationData st = station(5, e, rho3, h3);
    st.Setup.Receivers[0].Channels = e.ActiveProfile.Channels;
    st.Setup.Receivers[0].PulseTimes = e.ActiveProfile.PulseTimes;
    PrepareStation(e, st.Setup);
    ASSERT_TRUE(st.Setup.AllLoopFiltered);
    ararofcomplexM k;
    arararofcomplexM r, t;
    SumKernels(e, true, st.Setup, rho3, h3, 2 * Pi * 1e3, k, r, t);
    for (int row = 0; row < 6; ++row)
        for (const complex &z : k[row])
            EXPECT_TRUE(z.re == 0.0 && z.im == 0.0) << row;
    EXPECT_NE(k[6][0].im, 0.0);
    ASSERT_EQ(r.size(), 3u);
    for (int j = 0; j < 3; ++j)
        EXPECT_NE(r[j][6][0].im, 0.0) << j;
    EXPECT_NE(t[1][6][0].im, 0.0);
    EXPECT_TRUE(t[2][6][0].re == 0.0 && t[2][6][0].im == 0.0); // the half-space has no thickness
}

TEST(EM1dKernelSums, ZeroThicknessLayerChangesNoDatum)
{
    for (int type : {0, 5}) {
        Engine a, b;
        qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type)) ? timeChannels(a) : frequencyChannels(a);
        qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type)) ? timeChannels(b) : frequencyChannels(b);
        StationData with = station(type, a, {60.0, 5.0, 6.0, 400.0}, {15.0, 0.0, 25.0});
        StationData without = station(type, b, rho3, h3);
        ForwardStation(a, with);
        ForwardStation(b, without);
        EXPECT_EQ(with.Computed[0], without.Computed[0]);
        EXPECT_EQ(with.Computed[1], without.Computed[1]);
    }
}

TEST(EM1dPooled, BitIdenticalToSerial)
{
    for (int type : {0, 3, 5, 6}) {
        const int threads[] = {1, 2, 5};
        arararofdoubleM sens[3];
        ararofdoubleM data[3];
        for (int run = 0; run < 3; ++run) {
            Engine e;
            qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type)) ? timeChannels(e) : frequencyChannels(e);
            e.Settings.PoolThreadCount = threads[run];
            WorkerPoolRun pool(e);
            StationData st = station(type, e, rho3, h3);
            ForwardStation(e, st);
            ForwardStation(e, st); // a second pass reuses the workers
            data[run] = st.Computed[qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type)) ? 1 : 0];
            ararofdoubleM mask;
            PresenceMask(e, st.Observed[1], st.Observed[0], mask);
            ComputeSensitivity(e, st.Setup, mask, e.ActiveProfile.Channels, e.ActiveProfile.PulseTimes, rho3,
                               h3, sens[run]);
        }
        for (int run = 1; run < 3; ++run) {
            EXPECT_EQ(data[0], data[run]) << "type " << type << ", " << threads[run] << " threads";
            EXPECT_EQ(sens[0], sens[run]) << "type " << type << ", " << threads[run] << " threads";
        }
    }
}

TEST(EM1dForwardStation, StationWithoutLayersIsLeftAlone)
{
    Engine e;
    timeChannels(e);
    StationData st = station(5, e, rho3, h3);
    st.LayerValues[0].clear();
    st.Computed[1][0].assign(5, 42.0);
    ForwardStation(e, st);
    EXPECT_FALSE(st.HasComputed);
    EXPECT_EQ(st.Computed[1][0], arofdoubleM(5, 42.0));
}

TEST(EM1dForwardStation, MaskedChannelsAndScale)
{
    Engine e;
    timeChannels(e);
    StationData full = station(5, e, rho3, h3);
    ForwardStation(e, full);
    ASSERT_TRUE(full.HasComputed);
    EXPECT_EQ(full.RawComputed[1], full.Computed[1]);

    StationData st = station(5, e, rho3, h3);
    st.Observed[1][0][1] = NoValue;
    st.Observed[1][0][3] = NoValue;
    st.Setup.Receivers[0].Scale = 2.0;
    ForwardStation(e, st);
    for (int k = 0; k < 5; ++k) {
        if (k == 1 || k == 3)
            EXPECT_EQ(st.Computed[1][0][k], NoValue) << k; // the placeholder is not scaled
        else
            EXPECT_DOUBLE_EQ(st.Computed[1][0][k], 2.0 * full.Computed[1][0][k]) << k;
    }

    // Frequency domain: a channel is computed when either component is present.
    Engine f;
    frequencyChannels(f);
    StationData fd = station(0, f, rho3, h3);
    fd.Setup.DataMode = 0;
    fd.Observed[0][0][0] = NoValue;
    fd.Observed[1][0][0] = NoValue;
    fd.Observed[0][0][1] = NoValue;
    ForwardStation(f, fd);
    EXPECT_EQ(fd.Computed[0][0][0], NoValue);
    EXPECT_EQ(fd.Computed[1][0][0], NoValue);
    EXPECT_NE(fd.Computed[0][0][1], NoValue);
    EXPECT_NE(fd.Computed[1][0][1], NoValue);
}

TEST(EM1dForwardStation, TimeDataModesFromReceiverValues)
{
    // Three central receivers: the modes combine their mode-0 values.
    Engine e;
    timeChannels(e);
    StationData st = station(5, e, rho3, h3);
    st.Setup.Receivers.resize(3, st.Setup.Receivers[0]);
    st.Setup.Receivers[1].Vertices = {{10.0, 0.0}};
    st.Setup.Receivers[2].Vertices = {{0.0, 20.0}};
    for (int c = 0; c < 2; ++c) {
        st.Observed[c].assign(3, arofdoubleM(5, 1.0));
        st.Computed[c].assign(3, arofdoubleM(5, 0.0));
    }
    ForwardStation(e, st);
    const ararofdoubleM v = st.Computed[1]; // mode 0, times 1e6
    double n[3];
    for (int r = 0; r < 3; ++r)
        n[r] = st.Setup.Receivers[r].Normaliser;
    for (int mode : {1, 2, 3, 4, 6}) {
        StationData m = st;
        m.Setup.DataMode = mode;
        ForwardStation(e, m);
        for (int k = 0; k < 5; ++k) {
            const double a = v[0][k] / 1e6, b = v[1][k] / 1e6, c = v[2][k] / 1e6;
            double expect0 = 0.0;
            switch (mode) {
            case 1:
                expect0 = std::sqrt(a * a + b * b + c * c);
                break;
            case 2:
                expect0 = a / (b + 1e-15);
                break;
            case 3:
                expect0 = (a - b) / (a + b);
                EXPECT_NEAR(m.Computed[1][1][k], (a + b) * 1e6, 1e-9 * std::fabs(a + b) * 1e6);
                break;
            case 4:
                expect0 = a / n[0];
                EXPECT_NEAR(m.Computed[1][2][k], c / n[2] * 1e6, 1e-9 * std::fabs(c / n[2]) * 1e6);
                break;
            case 6:
                expect0 = a / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                break;
            }
            EXPECT_NEAR(m.Computed[1][0][k], expect0 * 1e6, 1e-9 * std::fabs(expect0) * 1e6)
                << "mode " << mode << " channel " << k;
        }
        if (mode == 1) {
            EXPECT_DOUBLE_EQ(m.Setup.DataModeFactor, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
        }
        if (mode == 2) {
            EXPECT_DOUBLE_EQ(m.Setup.DataModeFactor, n[0] / n[1]);
        }
    }
}

TEST(EM1dForwardStation, PhaseUnwrapping)
{
    struct Case {
        arofdoubleM in, out;
    };
    const Case cases[] = {
        {{80.0, -85.0}, {-100.0, -85.0}},
        {{-85.0, 80.0}, {95.0, 80.0}},
        {{10.0, 20.0, 30.0}, {10.0, 20.0, 30.0}},
        {{85.0, -80.0, 85.0}, {85.0, 100.0, 85.0}}, // each entry against its corrected successor
        {{45.0}, {45.0}},
    };
    for (const Case &c : cases) {
        arofdoubleM p = c.in;
        UnwrapPhases(p);
        EXPECT_EQ(p, c.out);
    }
}

TEST(EM1dForwardStation, FreeSpaceFieldFollowsTheProfile)
{
    // Mode 7 normalises by the free-space field of the profile in use: a second data
    // set with other frequencies must not reuse the first one's field.
    Engine e;
    frequencyChannels(e, {300.0, 3000.0});
    StationData first = station(0, e, rho3, h3);
    const StationData before = first;
    ForwardStation(e, first);
    EXPECT_EQ(first.LayerValues, before.LayerValues); // the free-space pass works on copies
    EXPECT_EQ(first.Observed, before.Observed);
    EXPECT_EQ(e.PrimaryField.size(), 2u);

    frequencyChannels(e, {1000.0, 10000.0, 50000.0});
    StationData second = station(0, e, rho3, h3);
    ForwardStation(e, second);

    Engine fresh;
    frequencyChannels(fresh, {1000.0, 10000.0, 50000.0});
    StationData reference = station(0, fresh, rho3, h3);
    ForwardStation(fresh, reference);
    EXPECT_EQ(second.Computed[0], reference.Computed[0]);
    EXPECT_EQ(second.Computed[1], reference.Computed[1]);

    // A new run forgets it as well.
    e.Settings.PoolThreadCount = 1;
    StartWorkerPool(e);
    EXPECT_TRUE(e.PrimaryField.empty());
    StopWorkerPool(e);

    second.Setup.DataMode = 9;
    EXPECT_THROW(ForwardStation(e, second), EngineError);
    second.Setup.DataMode = 5;
    EXPECT_THROW(ForwardStation(e, second), EngineError);
}

TEST(EM1dSensitivityColumns, MasksAndLayout)
{
    // Frequency domain, mode 7: one receiver, n channels: 2n columns, amplitudes then
    // phases; a masked channel is NoValue in every row of both tables, and the other
    // columns equal those of the unmasked call (the channel index comes from this
    // call's own mask, not from the last forward pass).
    Engine e;
    frequencyChannels(e);
    StationData st = station(0, e, rho3, h3);
    ForwardStation(e, st);
    ararofdoubleM mask;
    PresenceMask(e, st.Observed[1], st.Observed[0], mask);
    arararofdoubleM full, part;
    ComputeSensitivity(e, st.Setup, mask, e.ActiveProfile.Channels, e.ActiveProfile.PulseTimes, rho3, h3,
                       full);
    ASSERT_EQ(full[0].size(), 3u);
    ASSERT_EQ(full[1].size(), 2u);
    ASSERT_EQ(full[0][0].size(), 6u);

    ForwardStation(e, st); // leaves the full mask's channel index behind
    mask[0][0] = NoValue;
    ComputeSensitivity(e, st.Setup, mask, e.ActiveProfile.Channels, e.ActiveProfile.PulseTimes, rho3, h3,
                       part);
    for (int g = 0; g < 2; ++g)
        for (std::size_t l = 0; l < part[g].size(); ++l) {
            EXPECT_EQ(part[g][l][0], NoValue);
            EXPECT_EQ(part[g][l][3], NoValue);
            for (int c : {1, 2, 4, 5})
                EXPECT_NEAR(part[g][l][c], full[g][l][c], 1e-12 * std::fabs(full[g][l][c])) << g << " " << l;
        }

    // Time domain: n columns per mask row, without the 1e6 of the data.
    Engine t;
    timeChannels(t);
    StationData ts = station(5, t, rho3, h3);
    ts.Observed[1][0][2] = NoValue;
    ForwardStation(t, ts);
    PresenceMask(t, ts.Observed[1], ts.Observed[0], mask);
    arararofdoubleM sens;
    ComputeSensitivity(t, ts.Setup, mask, t.ActiveProfile.Channels, t.ActiveProfile.PulseTimes, rho3, h3,
                       sens);
    ASSERT_EQ(sens[0][0].size(), 5u);
    EXPECT_EQ(sens[0][1][2], NoValue);
    EXPECT_EQ(sens[1][0][2], NoValue);
    EXPECT_NE(sens[0][1][3], NoValue);
}

// The engine's caches are keyed by value: without an earlier forward, after one on the same model
// or after one on another model, a pass with derivatives gives the same bits.
TEST(EM1dPooled, SensitivitiesDoNotDependOnAnEarlierForward)
{
    for (int type : {0, 5, 6}) {
        arararofdoubleM sens[3];
        ararofdoubleM data[3];
        for (int run = 0; run < 3; ++run) {
            Engine e;
            qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(type)) ? timeChannels(e) : frequencyChannels(e);
            StationData st = station(type, e, run == 2 ? arofdoubleM{70.0, 9.0, 250.0} : rho3, h3);
            if (run > 0)
                ForwardStation(e, st); // run 2: another model's
            ararofdoubleM mask;
            PresenceMask(e, st.Observed[1], st.Observed[0], mask);
            ComputeSensitivity(e, st.Setup, mask, e.ActiveProfile.Channels, e.ActiveProfile.PulseTimes, rho3,
                               h3, sens[run]);
            for (const ABCDMNOPrecords &rx : st.Setup.Receivers)
                for (const complex &z : rx.Response)
                    data[run].push_back({z.re, z.im});
        }
        for (int run = 1; run < 3; ++run) {
            EXPECT_EQ(sens[0], sens[run]) << "type " << type << ", run " << run;
            EXPECT_EQ(data[0], data[run]) << "type " << type << ", run " << run;
        }
    }
}
