// A sounding's phase residuals: known modulo a half turn, taken as one curve along the channels.
#include "inversion/PhaseResiduals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qelt;

TEST(PhaseResiduals, OneCurveAlongTheChannelsMovedAsAWhole)
{
    const double nv = NoValue;
    const struct Case {
        const char *what;
        std::vector<double> differences, residuals;
    } cases[] = {
        // One channel: wrapped into (-90, 90].
        {"one channel", {119.8}, {-60.2}},
        {"one channel at -90", {-90}, {90}},
        {"one channel far off", {-2 * 180 + 30}, {30}},
        // Calculated phases a third of a turn below the data at the low frequencies: wrapping each
        // channel alone would turn them up through the branch instead.
        {"far on one side", {-110, -101, -89, -70, -46, -24, -12}, {-110, -101, -89, -70, -46, -24, -12}},
        // The observed curve crosses the arctangent's branch between channels 3 and 4, the
        // calculated one between 5 and 6.
        {"branch crossings", {-49, -25, -1, 16, -155, -156, 17}, {-49, -25, -1, 16, 25, 24, 17}},
        // Every other observed phase moved by a half turn.
        {"moved by half turns", {10, 190, 12, -166, 15}, {10, 10, 12, 14, 15}},
        // Missing channels are skipped and kept.
        {"missing", {nv, 80, nv, -95, 1e300 * 1e300}, {nv, 80, nv, 85, 1e300 * 1e300}},
        {"nothing present", {nv, nv}, {nv, nv}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> r = c.differences;
        SoundingPhaseResiduals(r.data(), r.size(), 180.0);
        ASSERT_EQ(r.size(), c.residuals.size());
        for (std::size_t k = 0; k < r.size(); ++k) {
            if (std::isinf(c.residuals[k]))
                EXPECT_TRUE(std::isinf(r[k])) << k;
            else
                EXPECT_NEAR(r[k], c.residuals[k], 1e-9) << k;
        }
    }
    // Radians, as the Born engine fits them.
    double one = 2.0;
    SoundingPhaseResiduals(&one, 1, 3.14159265358979323846);
    EXPECT_NEAR(one, 2.0 - 3.14159265358979323846, 1e-12);
}
