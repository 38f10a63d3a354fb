// Late-time apparent resistivity against the late-time responses of a uniform half-space.
#include "core/LineData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace qelt;

TEST(LateTimeApparentResistivity, RecoversHalfSpaceResistivity)
{
    // Late-time central-loop responses of a half-space of conductivity s for loop moment M:
    // dB/dt = M μ0^(5/2) s^(3/2) / (20 π^(3/2) t^(5/2)),  B = M μ0^(5/2) s^(3/2) / (30 π^(3/2) t^(3/2)).
    const double mu0 = 4e-7 * std::numbers::pi, pi = std::numbers::pi;
    for (double rho : {1.0, 30.0, 1000.0})
        for (double t : {1e-5, 1e-3, 0.1}) {
            const double s = 1 / rho, M = 2500;
            const double dbdt =
                M * std::pow(mu0, 2.5) * std::pow(s, 1.5) / (20 * std::pow(pi, 1.5) * std::pow(t, 2.5));
            const double b =
                M * std::pow(mu0, 2.5) * std::pow(s, 1.5) / (30 * std::pow(pi, 1.5) * std::pow(t, 1.5));
            EXPECT_NEAR(LateTimeApparentResistivity(true, dbdt, t, M), rho, 1e-9 * rho);
            EXPECT_NEAR(LateTimeApparentResistivity(true, -dbdt, t, M), rho, 1e-9 * rho) << "sign is ignored";
            EXPECT_NEAR(LateTimeApparentResistivity(false, b, t, M), rho, 1e-9 * rho);
        }
}

TEST(LateTimeApparentResistivity, MissingForUnusableInput)
{
    for (bool dbdt : {true, false}) {
        EXPECT_EQ(LateTimeApparentResistivity(dbdt, NoValue, 1e-3, 100), NoValue);
        EXPECT_EQ(LateTimeApparentResistivity(dbdt, 0.0, 1e-3, 100), NoValue);
        EXPECT_EQ(LateTimeApparentResistivity(dbdt, 1e-6, 0.0, 100), NoValue);
    }
}
