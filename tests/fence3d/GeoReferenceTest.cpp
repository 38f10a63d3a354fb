#include "core/Utm.h"
#include "fence3d/Projection.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qelt;

namespace
{

constexpr double Pi = 3.14159265358979323846;

// The forward transverse Mercator series of the UTM system on WGS84 (same constants as the
// program's inverse), written independently from the textbook: degrees to UTM metres.
void latLonToUtm(int zone, double lat, double lon, double &northing, double &easting)
{
    const double a = 6378137.0, e2 = 0.00669438, k0 = 0.9996, ep2 = e2 / (1.0 - e2);
    const double phi = lat * Pi / 180.0;
    const double lon0 = (std::abs(zone) - 1) * 6.0 - 180.0 + 3.0;
    const double n = a / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi));
    const double t = std::tan(phi) * std::tan(phi);
    const double c = ep2 * std::cos(phi) * std::cos(phi);
    const double aa = std::cos(phi) * (lon - lon0) * Pi / 180.0;
    const double e4 = e2 * e2, e6 = e4 * e2;
    const double m =
        a * ((1 - e2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi -
             (3 * e2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * std::sin(2 * phi) +
             (15 * e4 / 256 + 45 * e6 / 1024) * std::sin(4 * phi) - (35 * e6 / 3072) * std::sin(6 * phi));
    easting = 500000.0 + k0 * n *
                             (aa + (1 - t + c) * std::pow(aa, 3) / 6 +
                              (5 - 18 * t + t * t + 72 * c - 58 * ep2) * std::pow(aa, 5) / 120);
    northing = k0 * (m + n * std::tan(phi) *
                             (aa * aa / 2 + (5 - t + 9 * c + 4 * c * c) * std::pow(aa, 4) / 24 +
                              (61 - 58 * t + t * t + 600 * c - 330 * ep2) * std::pow(aa, 6) / 720));
    if (zone < 0)
        northing += 10000000.0;
}

} // namespace

TEST(UtmToLatLon, EquatorOnTheCentralMeridianInBothHemispheres)
{
    double lat = 1, lon = 0;
    UtmToLatLon(31, lat, lon, 0.0, 500000.0);
    EXPECT_NEAR(lat, 0.0, 1e-12);
    EXPECT_NEAR(lon, 3.0, 1e-12);
    UtmToLatLon(-31, lat, lon, 10000000.0, 500000.0);
    EXPECT_NEAR(lat, 0.0, 1e-12);
    EXPECT_NEAR(lon, 3.0, 1e-12);
}

TEST(UtmToLatLon, KnownPairsFromTheForwardSeries)
{
    // Points spread over zones, hemispheres, latitudes and out to the zone edges (±3°).
    struct Case {
        int zone;
        double lat, lon;
    };
    const Case cases[] = {
        {31, 48.8566, 2.3522},    {33, 52.52, 13.405}, {18, 40.7128, -74.006}, {-56, -33.8688, 151.2093},
        {-23, -23.5505, -46.633}, {32, 60.0, 6.0},     {32, 60.0, 11.999},     {-33, -45.0, 12.0001},
        {1, 0.5, -179.9},         {60, 70.0, 179.9},   {-19, -0.001, -69.0},   {37, 79.9, 39.0},
    };
    for (const Case &c : cases) {
        double n = 0, e = 0;
        latLonToUtm(c.zone, c.lat, c.lon, n, e);
        double lat = 0, lon = 0;
        UtmToLatLon(c.zone, lat, lon, n, e);
        // 1e-8 degrees is about 1 mm on the ground.
        EXPECT_NEAR(lat, c.lat, 1e-8) << c.zone << " " << c.lat << " " << c.lon;
        EXPECT_NEAR(lon, c.lon, 1e-8) << c.zone << " " << c.lat << " " << c.lon;
        // Round trip in metres.
        double n2 = 0, e2 = 0;
        latLonToUtm(c.zone, lat, lon, n2, e2);
        EXPECT_LT(std::hypot(n2 - n, e2 - e), 1e-3) << c.zone << " " << c.lat << " " << c.lon;
    }
}

TEST(UtmZoneDialog, MapClicksAndCountriesGiveSignedZones)
{
    EXPECT_EQ(ZoneFromMapPoint(18.2, -10.0), -18);
    EXPECT_EQ(ZoneFromMapPoint(18.2, 0.0), 18);
    EXPECT_EQ(ZoneFromMapPoint(-3.0, 45.0), 1);
    EXPECT_EQ(ZoneFromMapPoint(0.2, -45.0), -1);
    EXPECT_EQ(ZoneFromMapPoint(75.0, 10.0), 60);

    const auto &names = UtmCountryNames();
    const auto &zones = UtmZoneTable();
    ASSERT_EQ(names.size(), 171u);
    ASSERT_EQ(zones.size(), 171u);
    EXPECT_EQ(names.front(), "Not available");
    EXPECT_EQ(names.back(), "Zimbabwe");
    auto index = [&](const char *name) {
        return int(std::find(names.begin(), names.end(), name) - names.begin());
    };
    EXPECT_EQ(ZoneForCountry(0, 7), 7); // "Not available" keeps the zone
    EXPECT_EQ(ZoneForCountry(index("Samoa"), 7), -2);
    EXPECT_EQ(ZoneForCountry(index("United Kingdom"), 7), 30);
    EXPECT_EQ(ZoneForCountry(index("New Zealand"), 7), -60);
    EXPECT_EQ(ZoneForCountry(index("Hong Kong"), 7), 50);
    EXPECT_EQ(ZoneForCountry(999, 7), 7);
}

namespace
{
ProjectionPoint pt(double x, double y)
{
    return {x, y, 0, 0, 0, 0, 0, 0};
}
} // namespace

TEST(ProjectOntoProfile, StraightTraceIncludingTheBackwardExtension)
{
    const arofcomplexM trace{{0, 0}, {1000, 0}};
    ar3a points{pt(-10, 0), pt(500, 30), pt(1200, -40)};
    ASSERT_TRUE(CanProjectPoints(trace, points));
    ProjectOntoProfile(trace, points);
    EXPECT_NEAR(points[0][5], -10.0, 1e-9);
    EXPECT_NEAR(points[0][7], 0.0, 1e-9);
    EXPECT_NEAR(points[1][3], 500.0, 1e-9);
    EXPECT_EQ(points[1][4], 0.0);
    EXPECT_NEAR(points[1][5], 500.0, 1e-9);
    EXPECT_NEAR(points[1][7], 30.0, 1e-9);
    EXPECT_NEAR(points[2][5], 1200.0, 1e-9);
    EXPECT_NEAR(points[2][7], 40.0, 1e-9);
}

TEST(ProjectOntoProfile, BendTakesTheNearestSegmentOrVertex)
{
    // An L-shaped trace: east 1000 m, then north 1000 m.
    const arofcomplexM trace{{0, 0}, {1000, 0}, {1000, 1000}};
    ar3a points{pt(1100, -100), pt(400, 20), pt(990, 600)};
    ProjectOntoProfile(trace, points);
    // Outside the bend: no foot on any segment's box, so the corner vertex.
    EXPECT_EQ(points[0][3], 1000.0);
    EXPECT_EQ(points[0][4], 0.0);
    EXPECT_NEAR(points[0][5], 1000.0, 1e-9);
    EXPECT_NEAR(points[0][7], std::hypot(100.0, 100.0), 1e-9);
    EXPECT_NEAR(points[1][5], 400.0, 1e-9);
    // Second segment, 600 m up it.
    EXPECT_NEAR(points[2][5], 1600.0, 1e-9);
    EXPECT_NEAR(points[2][7], 10.0, 1e-9);
}

TEST(CanProjectPoints, RefusesWhatCannotBeProjected)
{
    const arofcomplexM trace{{0, 0}, {1000, 0}};
    auto ring = [](double radius) {
        ar3a pts;
        for (int i = 0; i < 10; ++i) {
            const double a = 2 * Pi * i / 10.0;
            pts.push_back(pt(500 + radius * std::cos(a), radius * std::sin(a)));
        }
        return pts;
    };
    EXPECT_FALSE(CanProjectPoints(trace, ring(20000)));
    EXPECT_TRUE(CanProjectPoints(trace, ring(9000)));
    EXPECT_FALSE(CanProjectPoints({{0, 0}}, ring(10)));
    EXPECT_FALSE(CanProjectPoints(trace, {pt(5, 5), pt(NoValue, 5)}));
    // Coincident points (one borehole, or two at one head) project onto a trace that has a
    // length; a trace drawn through coincident stations has none.
    EXPECT_TRUE(CanProjectPoints(trace, {pt(5, 5)}));
    EXPECT_TRUE(CanProjectPoints(trace, {pt(5, 5), pt(5, 5)}));
    EXPECT_FALSE(CanProjectPoints({{5, 5}, {5, 5}}, {pt(5, 5), pt(5, 5)}));
    EXPECT_FALSE(CanProjectPoints({{5, 5}, {5, 5}, {5, 5}}, {pt(5, 5)}));
}

// A trace through the end stations at positions 100 and 500, carried on to a mesh from 60 to 580:
// every position keeps its plan point, read by its share of the mesh as every trace is read.
TEST(TraceOverMesh, EveryPositionKeepsItsPlanPoint)
{
    // East 300 m, then north 100 m (a repeated vertex on the way): 400 m for 400 m of profile,
    // and the same trace at half the plan scale.
    for (const double scale : {1.0, 0.5}) {
        SCOPED_TRACE(scale);
        arofcomplexM stations{{0, 0}, {300, 0}, {300, 0}, {300, 100}};
        for (complex &c : stations)
            c = {1000 + scale * c.re, 2000 + scale * c.im};
        const arofcomplexM trace = TraceOverMesh(stations, 100, 500, 60, 580);
        ASSERT_EQ(trace.size(), 5u) << "the ends and three distinct stations";
        for (const double p : {60.0, 80.0, 100.0, 250.0, 400.0, 450.0, 500.0, 580.0, 700.0}) {
            const complex want = ProfilePositionToMap(stations, 100, 500, p);
            const complex got = ProfilePositionToMap(trace, 60, 580, p);
            EXPECT_NEAR(got.re, want.re, 1e-9) << p;
            EXPECT_NEAR(got.im, want.im, 1e-9) << p;
        }
        EXPECT_NEAR(trace.front().re, 1000 - 40 * scale, 1e-9);
        EXPECT_NEAR(trace.back().im, 2000 + 180 * scale, 1e-9);
    }
    // A mesh inside the stations cuts the trace; the corner stays.
    const arofcomplexM cut = TraceOverMesh({{0, 0}, {300, 0}, {300, 100}}, 0, 400, 100, 350);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_NEAR(cut[0].re, 100, 1e-9);
    EXPECT_EQ(cut[1].re, 300);
    EXPECT_NEAR(cut[2].im, 50, 1e-9);
    // Nothing to span: the trace as it was.
    const arofcomplexM two{{0, 0}, {10, 0}};
    EXPECT_EQ(TraceOverMesh(two, 5, 5, 0, 10), two);
    EXPECT_EQ(TraceOverMesh(two, 0, 10, 3, 3), two);
    EXPECT_EQ(TraceOverMesh({{1, 1}, {1, 1}}, 0, 10, 0, 20), (arofcomplexM{{1, 1}, {1, 1}}));
}

TEST(ProfilePositionToMap, SpreadsPositionsOverTheTraceAndExtrapolates)
{
    const arofcomplexM trace{{100, 100}, {400, 100}, {400, 200}}; // length 400
    auto at = [&](double p) { return ProfilePositionToMap(trace, 0.0, 800.0, p); };
    EXPECT_NEAR(at(0).re, 100, 1e-9);
    EXPECT_NEAR(at(400).re, 300, 1e-9);
    EXPECT_NEAR(at(700).re, 400, 1e-9);
    EXPECT_NEAR(at(700).im, 150, 1e-9);
    EXPECT_NEAR(at(-200).re, 0, 1e-9);   // before the start
    EXPECT_NEAR(at(1000).im, 300, 1e-9); // beyond the end, along the last segment
    EXPECT_EQ(ProfilePositionToMap({{1, 1}}, 0, 1, 0.5).re, NoValue);
}
