// Whole stations of a line on the pool: the same values, bit for bit, for every thread count
// and as a fresh engine per station gives them; errors come back to the caller.
#include "numerics/EM1dLine.h"
#include "numerics/EM1dForward.h"
#include "numerics/EM1dKernels.h"
#include "numerics/EM1dPool.h"
#include "numerics/EM1dSensitivity.h"
#include "numerics/SurveyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

using namespace em1d;

namespace
{

struct LineCase {
    int type;
    double size, sideY, offset, height;
    arofdoubleM channels;  // s (time domain) or periods (frequency domain)
    bool segments = false; // loops by their wire's segments and distances, not their outline
};

// A line of soundings over models that change from station to station.
void makeLine(Engine &engine, const LineCase &c, int stations)
{
    const bool time = qelt::IsTimeDomain(*qelt::SurveyTypeFromNumber(c.type));
    engine.Settings.DomainIsTime = time;
    engine.ActiveProfile.Channels = c.channels;
    engine.ActiveProfile.PulseTimes.assign(c.channels.size(), time ? 0.01 : 1.0);
    engine.ActiveProfile.Stations.clear();
    for (int s = 0; s < stations; ++s) {
        const double x = 17.0 * s;
        const arofdoubleM rho{100.0 * (1.0 + 0.4 * std::sin(0.3 * s)), 10.0 + s, 300.0};
        const arofdoubleM h{30.0 + 0.7 * s, 40.0};
        const StationGeometry g = SurveyStationGeometry(*qelt::SurveyTypeFromNumber(c.type), c.size, c.sideY,
                                                        c.offset, x, c.height);
        engine.ActiveProfile.Stations.push_back(
            MakeSurveyStation(g, time, c.channels.size(), rho, h, {0.01, time ? 1e-5 : 0.0, false}, x));
        if (c.segments)
            engine.ActiveProfile.Stations.back().Setup.SourceOutline = false;
    }
}

std::vector<ararofdoubleM> computed(const Engine &engine)
{
    std::vector<ararofdoubleM> out;
    for (const StationData &st : engine.ActiveProfile.Stations) {
        out.push_back(st.Computed[0]);
        out.push_back(st.Computed[1]);
    }
    return out;
}

// Empty when a and b hold the same bits; otherwise where they first differ.
std::string firstDifference(const std::vector<ararofdoubleM> &a, const std::vector<ararofdoubleM> &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return "row count differs at " + std::to_string(i);
        for (std::size_t r = 0; r < a[i].size(); ++r) {
            if (a[i][r].size() != b[i][r].size())
                return "channel count differs at " + std::to_string(i);
            for (std::size_t k = 0; k < a[i][r].size(); ++k)
                if (a[i][r][k] != b[i][r][k]) {
                    std::ostringstream s;
                    s.precision(17);
                    s << "station " << i / 2 << " component " << i % 2 << " channel " << k << ": "
                      << a[i][r][k] << " against " << b[i][r][k];
                    return s.str();
                }
        }
    }
    return {};
}

// The reference a line is checked against: each station of `c`'s line of `positions` computed by
// an engine of its own, so that no cache is shared. Returns that line's computed values.
std::vector<ararofdoubleM> valuesOfOneEnginePerStation(const LineCase &c, int positions)
{
    Engine single;
    makeLine(single, c, positions);
    for (StationData &st : single.ActiveProfile.Stations) {
        Engine alone;
        alone.Settings = single.Settings;
        alone.ActiveProfile.Channels = single.ActiveProfile.Channels;
        alone.ActiveProfile.PulseTimes = single.ActiveProfile.PulseTimes;
        ForwardStation(alone, st);
    }
    return computed(single);
}

const std::vector<LineCase> &cases()
{
    static const std::vector<LineCase> c = {
        {5, 100.0, 0.0, 0.0, 0.0, {1e-5, 4e-5, 1.6e-4, 6.3e-4, 2.5e-3}}, // central loop
        {6, 200.0, 150.0, 20.0, 0.0, {2e-5, 1e-4, 5e-4, 2.5e-3}},        // fixed loop, moving receiver
        {0, 40.0, 0.0, 0.0, 1.0, {1.0 / 500, 1.0 / 4000, 1.0 / 32000}},  // horizontal coplanar
        {2, 20.0, 0.0, 0.0, 1.0, {1.0 / 1000, 1.0 / 16000}},
    };
    return c;
}

} // namespace

TEST(EM1dLine, EveryThreadCountGivesTheValuesOfOneEnginePerStation)
{
    for (const LineCase &c : cases()) {
        const auto want = valuesOfOneEnginePerStation(c, 23);
        for (const int threads : {1, 2, 3, 8}) {
            Engine engine;
            makeLine(engine, c, 23);
            engine.Settings.PoolThreadCount = threads;
            WorkerPoolRun pool(engine);
            // Twice: the second pass runs on set-ups and caches the first one left.
            for (int pass = 0; pass < 2; ++pass) {
                ForwardProfile(engine);
                EXPECT_EQ(firstDifference(computed(engine), want), "")
                    << "type " << c.type << ", " << threads << " threads";
            }
        }
    }
}

TEST(EM1dLine, StationsMovedBetweenThreadCountsAndEnginesKeepTheirValues)
{
    // One engine runs 8, then 3 threads, then serially; the stations keep their set-ups
    // between the runs, made by other engines each time.
    const LineCase &c = cases()[1];
    Engine reference;
    makeLine(reference, c, 11);
    for (StationData &st : reference.ActiveProfile.Stations)
        ForwardStation(reference, st);
    const auto want = computed(reference);

    Engine engine;
    makeLine(engine, c, 11);
    for (const int threads : {8, 3, 1, 5}) {
        engine.Settings.PoolThreadCount = threads;
        WorkerPoolRun pool(engine);
        ForwardProfile(engine);
        EXPECT_EQ(firstDifference(computed(engine), want), "") << threads << " threads";
        // A single station on the main engine in between.
        ForwardStation(engine, engine.ActiveProfile.Stations[4]);
        EXPECT_EQ(firstDifference(computed(engine), want), "") << threads << " threads";
    }
}

TEST(EM1dLine, SensitivitiesOverStationsMatchTheSerialOnes)
{
    const LineCase &c = cases()[0];
    auto run = [&](int threads) {
        Engine engine;
        makeLine(engine, c, 9);
        engine.Settings.PoolThreadCount = threads;
        WorkerPoolRun pool(engine);
        std::vector<arararofdoubleM> sens(9);
        std::vector<ararofdoubleM> masks(9);
        ForEachStation(engine, 9, [&](Engine &e, int s, int) {
            StationData &st = engine.ActiveProfile.Stations[s];
            PresenceMask(e, st.Observed[1], st.Observed[0], masks[s]);
            ComputeSensitivity(e, st.Setup, masks[s], engine.ActiveProfile.Channels,
                               engine.ActiveProfile.PulseTimes, st.LayerValues[0], st.Thicknesses, sens[s]);
        });
        return sens;
    };
    const auto want = run(1);
    EXPECT_EQ(run(4), want);
    EXPECT_EQ(run(8), want);
}

TEST(EM1dLine, FiltersDesignedAheadAreEveryFilterTheStationsSetUpAsksFor)
{
    // The designers of both engines note what they are asked (and design it); the station's
    // set-up on a fresh engine must then ask for nothing that was not designed ahead.
    using Request = std::tuple<int, double, bool>; // Hankel kind or -1 (cosine) / -2 (sine), r or t, domain
    struct Recorder {
        std::mutex Lock;
        std::set<Request> Asked;
        void install(Engine &e)
        {
            const HankelDesignFn hankel = e.DesignHankel;
            const CosineSineDesignFn cosineSine = e.DesignCosineSine;
            e.DesignHankel = [this, hankel](int kind, int n, int count, long double first, long double last,
                                            const arofdoubleM &radii, bool domain, arofdoubleM &grid,
                                            ararofdoubleM &weights) {
                {
                    const std::lock_guard lock(Lock);
                    for (double r : radii)
                        Asked.insert({kind, r, domain});
                }
                hankel(kind, n, count, first, last, radii, domain, grid, weights);
            };
            e.DesignCosineSine = [this, cosineSine](int n, int count, long double first, long double last,
                                                    double t, bool sine, arofdoubleM &grid,
                                                    arofdoubleM &weights) {
                {
                    const std::lock_guard lock(Lock);
                    Asked.insert({sine ? -2 : -1, t, true});
                }
                cosineSine(n, count, first, last, t, sine, grid, weights);
            };
        }
    };
    for (const LineCase &c : cases()) {
        Engine line;
        makeLine(line, c, 3);
        Recorder setUp;
        std::set<Request> designedAhead;
        for (const int threads : {1, 4}) {
            Recorder ahead;
            Engine engine;
            engine.Settings = line.Settings;
            engine.Settings.PoolThreadCount = threads;
            engine.ActiveProfile.Channels = line.ActiveProfile.Channels;
            engine.ActiveProfile.PulseTimes = line.ActiveProfile.PulseTimes;
            ahead.install(engine);
            WorkerPoolRun pool(engine);
            DesignStationFilters(engine, line.ActiveProfile.Stations[2]);
            if (threads == 1) {
                EXPECT_TRUE(ahead.Asked.empty()) << "type " << c.type << ": one thread designs as it sets up";
            }
            designedAhead = ahead.Asked;
            // The line then runs on slots that start from the first slot's set-up: the values of one
            // engine per station.
            engine.ActiveProfile.Stations = line.ActiveProfile.Stations;
            ForwardProfile(engine);
            EXPECT_EQ(firstDifference(computed(engine), valuesOfOneEnginePerStation(c, 3)), "")
                << "type " << c.type << ", " << threads << " threads";
        }
        Engine fresh;
        fresh.Settings = line.Settings;
        fresh.ActiveProfile.Channels = line.ActiveProfile.Channels;
        fresh.ActiveProfile.PulseTimes = line.ActiveProfile.PulseTimes;
        setUp.install(fresh);
        StationData st = line.ActiveProfile.Stations[2];
        ForwardStation(fresh, st);
        ASSERT_FALSE(setUp.Asked.empty()) << "type " << c.type;
        for (const Request &r : setUp.Asked)
            EXPECT_TRUE(designedAhead.count(r)) << "type " << c.type << ": request " << std::get<0>(r) << ", "
                                                << std::get<1>(r) << " was not designed ahead";
        // Nothing beyond them either (the scratch set-up saw the channels the station has).
        EXPECT_EQ(designedAhead.size(), setUp.Asked.size()) << "type " << c.type;
    }
}

TEST(EM1dLine, ACoincidentLineDesignsItsDiscsPointsOnlyAtTheStationsWhoseGatesTakeTheDisc)
{
    // A coincident loop's late gates take the field over its disc from five point receivers
    // inside the loop, whose loop weights are most of a short process's set-up (a 20 m loop's
    // take some 340 J1 rows of 267 weights). Only a station with such a gate designs them, when it first
    // asks; a line that never does designs none, serially, on the pool, with the filters designed ahead as
    // qelt-synth does, and in the sensitivities' pass. The values stay those of one engine per
    // station. Over 10 ohm-m, 20 m, on 5 ohm-m no gate to 6.3 ms is late for the 20 m loop; over
    // 300 ohm-m, 10 m, on 1e4 ohm-m its gates from 0.063 ms on are.
    struct Ground {
        arofdoubleM rho, h;
    };
    const Ground conductive{{10.0, 5.0}, {20.0}}, resistive{{300.0, 1e4}, {10.0}};
    struct Case {
        const char *name;
        double size;
        std::vector<const Ground *> grounds; // station by station
        std::size_t discPoints;              // distinct point receivers designed over the line
        int firstDisc;                       // the first station whose gates take the disc, or -1
    };
    const std::vector<Case> table = {
        {"20 m over conductive ground", 20.0, {&conductive, &conductive, &conductive, &conductive}, 0, -1},
        {"100 m over a conductive layer on 300 ohm-m", 100.0, {nullptr, nullptr, nullptr, nullptr}, 0, -1},
        {"20 m, resistive from the third station",
         20.0,
         {&conductive, &conductive, &resistive, &resistive},
         5,
         2},
    };
    const arofdoubleM gates{1e-5, 4e-5, 1.6e-4, 6.3e-4, 2.5e-3, 6.3e-3};
    auto makeCoincidentLine = [&](Engine &engine, const Case &c) {
        const LineCase lc{4, c.size, 0.0, 0.0, 0.0, gates};
        makeLine(engine, lc, static_cast<int>(c.grounds.size()));
        engine.Settings.MarkUnresolvedGates = true;
        ComputeValuesAsQeltSynth(Workspace(engine));
        for (std::size_t s = 0; s < c.grounds.size(); ++s)
            if (const Ground *g = c.grounds[s]) {
                StationData &st = engine.ActiveProfile.Stations[s];
                const StationGeometry geometry = SurveyStationGeometry(
                    qelt::SurveyType::CoincidentLoops, c.size, 0.0, 0.0, 17.0 * static_cast<double>(s), 0.0);
                st = MakeSurveyStation(geometry, true, gates.size(), g->rho, g->h, {0.01, 1e-5, false},
                                       17.0 * static_cast<double>(s));
            }
    };
    // The point receivers' loop designs the engine and its slots ask for (the coincident circle's
    // own are not counted), by where the point lies.
    struct PointDesigns {
        std::mutex Lock;
        std::set<std::pair<double, double>> Points;
        int Requests = 0;
        void install(Engine &e)
        {
            const LoopDesignFn design = e.DesignLoop;
            e.DesignLoop = [this, design](int n, long double first, long double last, const LoopOutline &loop,
                                          complex point, bool coincident, arofdoubleM &weights,
                                          double &staticField) {
                if (!coincident) {
                    const std::lock_guard lock(Lock);
                    Points.insert({point.re, point.im});
                    ++Requests;
                }
                design(n, first, last, loop, point, coincident, weights, staticField);
            };
        }
    };
    for (const Case &c : table) {
        Engine reference;
        makeCoincidentLine(reference, c);
        for (StationData &st : reference.ActiveProfile.Stations) {
            Engine alone;
            alone.Settings = reference.Settings;
            ComputeValuesAsQeltSynth(Workspace(alone));
            alone.ActiveProfile.Channels = reference.ActiveProfile.Channels;
            alone.ActiveProfile.PulseTimes = reference.ActiveProfile.PulseTimes;
            ForwardStation(alone, st);
        }
        const auto want = computed(reference);
        bool anyDisc = false;
        for (const StationData &st : reference.ActiveProfile.Stations)
            for (const ABCDMNOPrecords &rx : st.Setup.Receivers)
                anyDisc = anyDisc || std::count(rx.DiscGates.begin(), rx.DiscGates.end(), true) > 0;
        EXPECT_EQ(anyDisc, c.discPoints > 0)
            << c.name << ": the line should take the disc where the case says";

        // One engine, station by station, with each station's sensitivities: nothing before the
        // first station that takes the disc, its five points there, none again after.
        {
            Engine engine;
            makeCoincidentLine(engine, c);
            PointDesigns designs;
            designs.install(engine);
            for (std::size_t s = 0; s < engine.ActiveProfile.Stations.size(); ++s) {
                StationData &st = engine.ActiveProfile.Stations[s];
                ForwardStation(engine, st);
                ararofdoubleM mask;
                arararofdoubleM sens;
                PresenceMask(engine, st.Observed[1], st.Observed[0], mask);
                ComputeSensitivity(engine, st.Setup, mask, engine.ActiveProfile.Channels,
                                   engine.ActiveProfile.PulseTimes, st.LayerValues[0], st.Thicknesses, sens);
                const bool taken = c.firstDisc >= 0 && static_cast<int>(s) >= c.firstDisc;
                EXPECT_EQ(designs.Requests, taken ? 5 : 0) << c.name << ", after station " << s;
            }
            EXPECT_EQ(firstDifference(computed(engine), want), "") << c.name << ", one engine";
        }
        for (const int threads : {1, 4}) {
            Engine engine;
            makeCoincidentLine(engine, c);
            engine.Settings.PoolThreadCount = threads;
            PointDesigns designs;
            designs.install(engine);
            WorkerPoolRun pool(engine);
            DesignStationFilters(engine, engine.ActiveProfile.Stations.back());
            EXPECT_EQ(designs.Requests, 0) << c.name << ", " << threads << " threads: designed ahead";
            ForwardProfile(engine);
            EXPECT_EQ(designs.Points.size(), c.discPoints) << c.name << ", " << threads << " threads";
            EXPECT_EQ(firstDifference(computed(engine), want), "") << c.name << ", " << threads << " threads";
        }
    }
}

TEST(EM1dLine, AStationKeepsItsValuesWhateverTheEngineSetUpBefore)
{
    // Two dipole stations whose receivers lie within rounding of each other: their distances
    // differ by less than the merging tolerance. Whichever an engine sets up first, the other
    // gets the values a fresh engine gives it (the pool hands stations to any engine).
    const LineCase &c = cases()[2];
    Engine line;
    makeLine(line, c, 1);
    StationData a = line.ActiveProfile.Stations[0];
    StationData b = a;
    for (ABCDMNOPrecords &rx : b.Setup.Receivers)
        for (complex &v : rx.Vertices)
            v.re *= 1.0 + 7e-15;
    auto run = [&](std::vector<StationData *> order) {
        Engine e;
        e.Settings = line.Settings;
        e.ActiveProfile.Channels = line.ActiveProfile.Channels;
        e.ActiveProfile.PulseTimes = line.ActiveProfile.PulseTimes;
        for (StationData *st : order)
            ForwardStation(e, *st);
        return order.back()->Computed;
    };
    StationData a1 = a, a2 = a, b1 = b, b2 = b;
    EXPECT_EQ(run({&b1, &a1}), run({&a2}));
    EXPECT_EQ(run({&a1, &b1}), run({&b2}));
}

TEST(EM1dLine, AFixedLoopStationKeepsItsValuesWhateverTheEngineSetUpBefore)
{
    // Type 6: the fixed loop's distances to the receivers of stations 25 m apart coincide, so a
    // station finds some of its distances early in the engine's list. The loop filter summed
    // them in list order, and the station's last bit depended on the stations before it.
    const LineCase c{6, 40.0, 30.0, 60.0, 0.0, {1e-5, 1e-4, 1e-3}};
    Engine line;
    makeLine(line, c, 1);
    auto station = [&](double x) {
        const StationGeometry g =
            SurveyStationGeometry(qelt::SurveyType::FixedRectangularLoop, c.size, c.sideY, c.offset, x, 0.0);
        return MakeSurveyStation(g, true, c.channels.size(), {100.0, 10.0, 300.0}, {30.0, 40.0},
                                 {0.01, 0.0, true}, x);
    };
    auto run = [&](const std::vector<double> &positions) {
        Engine e;
        e.Settings = line.Settings;
        e.ActiveProfile.Channels = line.ActiveProfile.Channels;
        e.ActiveProfile.PulseTimes = line.ActiveProfile.PulseTimes;
        StationData st;
        for (double x : positions) {
            st = station(x);
            ForwardStation(e, st);
        }
        return st.Computed;
    };
    EXPECT_EQ(run({200.0, 225.0}), run({225.0}));
    EXPECT_EQ(run({0.0, 100.0, 200.0, 225.0}), run({225.0}));
}

TEST(EM1dLine, ALongFixedLoopLineKeepsAnEnginesDistancesBoundedAndEveryValue)
{
    // A receiver moving past a fixed loop given by its wire's segments meets new distances at every
    // station (type 7: some 150); one engine runs the whole line, twice (the second pass on set-ups
    // made against lists since started afresh).
    const LineCase c{7, 100.0, 0.0, 0.0, 0.0, {1e-5, 1e-4, 1e-3}, true};
    constexpr int Stations = 60;
    const auto want = valuesOfOneEnginePerStation(c, Stations);
    Engine engine;
    makeLine(engine, c, Stations);
    std::size_t largest = 0, used = 0;
    bool startedAfresh = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (StationData &st : engine.ActiveProfile.Stations) {
            const std::size_t before = engine.RadiusList.size();
            ForwardStation(engine, st);
            largest = std::max(largest, engine.RadiusList.size());
            startedAfresh = startedAfresh || engine.RadiusList.size() < before;
            if (pass == 0)
                used += st.Setup.UsedRadii.size();
        }
        EXPECT_EQ(firstDifference(computed(engine), want), "") << "pass " << pass;
    }
    EXPECT_GT(used, 8192u) << "the line should meet twice the distances an engine may keep";
    EXPECT_TRUE(startedAfresh);
    EXPECT_LT(largest, 4096u);
}

TEST(EM1dLine, ASensitivityOnAnEngineThatDidNotRunTheForwardHasItsOwnFreeSpaceField)
{
    // Data mode 7 divides by the free-space field. A station's sensitivity may run on another
    // slot engine than its forward: that engine has no free-space field, or another station's.
    Engine line;
    makeLine(line, cases()[2], 2);
    auto sensitivity = [&](Engine &e, StationData &st) {
        ararofdoubleM mask;
        arararofdoubleM sens;
        PresenceMask(e, st.Observed[1], st.Observed[0], mask);
        ComputeSensitivity(e, st.Setup, mask, line.ActiveProfile.Channels, line.ActiveProfile.PulseTimes,
                           st.LayerValues[0], st.Thicknesses, sens);
        return sens;
    };
    auto fresh = [&] {
        Engine e;
        e.Settings = line.Settings;
        e.ActiveProfile.Channels = line.ActiveProfile.Channels;
        e.ActiveProfile.PulseTimes = line.ActiveProfile.PulseTimes;
        return e;
    };
    StationData a = line.ActiveProfile.Stations[0];
    Engine withForward = fresh();
    ForwardStation(withForward, a);
    const auto want = sensitivity(withForward, a);

    StationData b = line.ActiveProfile.Stations[0];
    Engine bare = fresh();
    EXPECT_EQ(sensitivity(bare, b), want);

    // An engine whose last forward was a station of another size.
    StationData other = line.ActiveProfile.Stations[1];
    for (ABCDMNOPrecords &rx : other.Setup.Receivers)
        for (complex &v : rx.Vertices)
            v.re *= 2.0;
    StationData c = line.ActiveProfile.Stations[0];
    Engine elsewhere = fresh();
    ForwardStation(elsewhere, other);
    EXPECT_EQ(sensitivity(elsewhere, c), want);
}

TEST(EM1dLine, AnErrorOfOneStationReachesTheCallerAfterTheOthers)
{
    // Frequency-domain data mode 5 cannot be computed: station 3 and 6 throw.
    Engine engine;
    makeLine(engine, cases()[2], 10);
    engine.ActiveProfile.Stations[3].Setup.DataMode = 5;
    engine.ActiveProfile.Stations[6].Setup.DataMode = 9;
    engine.Settings.PoolThreadCount = 4;
    WorkerPoolRun pool(engine);
    try {
        ForwardProfile(engine);
        FAIL() << "no error";
    } catch (const EngineError &e) {
        EXPECT_NE(std::string(e.what()).find("mode 5"), std::string::npos) << e.what();
    }
    for (int s : {0, 1, 2, 4, 5, 7, 8, 9})
        EXPECT_TRUE(engine.ActiveProfile.Stations[s].HasComputed) << s;
}
