// UTM metres to latitude and longitude against PROJ (a test-only dependency) at points spread
// over every zone and both hemispheres.
#include "core/Utm.h"

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>

using namespace qelt;

TEST(UtmAgainstProj, EveryZoneBothHemispheres)
{
    // One PROJ context serves all 120 zone and hemisphere combinations and is destroyed after the
    // loops.
    PJ_CONTEXT *ctx = proj_context_create();
    double worstDeg = 0, worstMetres = 0;
    for (int zone = 1; zone <= 60; ++zone)
        for (int south = 0; south <= 1; ++south) {
            const std::string def = "+proj=utm +zone=" + std::to_string(zone) + (south ? " +south" : "") +
                                    " +ellps=WGS84 +datum=WGS84 +units=m +no_defs";
            // The source is EPSG:4326, whose axis order is latitude then longitude; the normalised
            // copy below takes longitude first.
            PJ *utm = proj_create_crs_to_crs(ctx, "EPSG:4326", def.c_str(), nullptr);
            ASSERT_NE(utm, nullptr);
            PJ *norm = proj_normalize_for_visualization(ctx, utm); // lon, lat order
            // Once the normalised pipeline exists, the first one is no longer needed.
            proj_destroy(utm);
            for (double dLon : {-2.9, -1.5, 0.0, 0.7, 2.9})
                for (double lat : {0.5, 10.0, 33.3, 55.0, 71.0, 83.5}) {
                    const double latitude = south ? -lat : lat;
                    // Zone centre meridian: zone 1 gives -177 and zone 60 gives 177; offsets of up
                    // to 2.9 degrees keep each point inside its 6-degree zone.
                    const double lon = (zone - 1) * 6.0 - 180.0 + 3.0 + dLon;
                    const PJ_COORD metres = proj_trans(norm, PJ_FWD, proj_coord(lon, latitude, 0, 0));
                    double gotLat = 0, gotLon = 0;
                    // A negative zone selects the southern hemisphere, and the northing (y) is
                    // passed before the easting (x).
                    UtmToLatLon(south ? -zone : zone, gotLat, gotLon, metres.xy.y, metres.xy.x);
                    EXPECT_NEAR(gotLat, latitude, 1e-8) << zone << " " << lon << " " << latitude;
                    EXPECT_NEAR(gotLon, lon, 1e-8) << zone << " " << lon << " " << latitude;
                    worstDeg = std::max({worstDeg, std::abs(gotLat - latitude), std::abs(gotLon - lon)});
                    // Back to metres through PROJ: within a millimetre.
                    const PJ_COORD back = proj_trans(norm, PJ_FWD, proj_coord(gotLon, gotLat, 0, 0));
                    const double d = std::hypot(back.xy.x - metres.xy.x, back.xy.y - metres.xy.y);
                    EXPECT_LT(d, 1e-3) << zone << " " << lon << " " << latitude;
                    worstMetres = std::max(worstMetres, d);
                }
            proj_destroy(norm);
        }
    proj_context_destroy(ctx);
    // The worst errors go into the test report as properties and are also printed.
    RecordProperty("worst_degrees", std::to_string(worstDeg));
    RecordProperty("worst_metres", std::to_string(worstMetres));
    std::printf("worst %.3g degrees, %.3g m\n", worstDeg, worstMetres);
}
