#include "core/InversionSettings.h"
#include "core/LineData.h"
#include "numerics/NumTypes.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

using qelt::InversionSettings;
using qelt::SetupTexts;

SetupTexts texts(const char *mn, const char *mx, const char *smooth, const char *ratio)
{
    SetupTexts t;
    t.Iterations = 7;
    t.MinText = mn;
    t.MaxText = mx;
    t.SmoothingText = smooth;
    t.RatioText = ratio;
    t.StartModel = 2;
    t.HostModels = 3;
    return t;
}

// "Apply" stores every value or none: a value that cannot be used is named, as typed, with its
// field's range, and the settings stay as they were.
TEST(InversionSettings, SetupApplyStoresAllOrNamesWhatItRefuses)
{
    struct Case {
        const char *mn, *mx, *smooth, *ratio;
        const char *says; // empty: stored
    };
    const Case cases[] = {
        {"1", "1000", "0.1", "2", ""},
        {"1", "100", "0,1", "0,001", ""}, // comma decimals
        // Every ratio a run can use: far from 1 one kind of link all but vanishes, by choice.
        {"1", "100", "0.1", "2e9", ""},
        {"1", "100", "0.1", "200", ""},
        {"1", "100", "0.1", "0.0005", ""},
        {"1", "100", "0.1", "1e50", ""},
        {"1", "100", "0.1", "1e-50", ""},
        {"0.0001", "1000", "0.1", "1",
         "The resistivity limits \"0.0001\" and \"1000\" are not a minimum "
         "from 0.001 to 10000 with a maximum above it, from 0.1 to 1000000."},
        {"10", "10", "0.1", "1", "The resistivity limits \"10\" and \"10\""},
        {"1", "2000000", "0.1", "1", "The resistivity limits \"1\" and \"2000000\""},
        {"1", "100", "20", "1", "The smoothing factor \"20\" is not a number from 0.00001 to 10."},
        {"1", "100", "0.1", "abc", "The smoothness ratio \"abc\" is not a number from 1e-50 to 1e50."},
        {"1", "100", "0.1", "0", "The smoothness ratio \"0\""},
        {"1", "100", "0.1", "-2", "The smoothness ratio \"-2\""},
        // The pseudo-2D solver's products reach the ratio's fourth power: near 1e77 they overflow.
        {"1", "100", "0.1", "1e51", "The smoothness ratio \"1e51\""},
        {"1", "100", "0.1", "1e308", "The smoothness ratio \"1e308\""},
        {"1", "100", "0.1", "1e-51", "The smoothness ratio \"1e-51\""},
        {"1", "100", "0.1", "nan", "The smoothness ratio \"nan\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.mn) + " " + c.mx + " " + c.smooth + " " + c.ratio);
        InversionSettings s;
        const std::string why = qelt::StoreSetupTexts(s, texts(c.mn, c.mx, c.smooth, c.ratio));
        EXPECT_EQ(why.substr(0, std::string(c.says).size()), c.says);
        const InversionSettings d;
        if (*c.says) {
            EXPECT_EQ(s.InversionParamMin, d.InversionParamMin);
            EXPECT_EQ(s.InversionParamMax, d.InversionParamMax);
            EXPECT_EQ(s.SmoothingValue, d.SmoothingValue);
            EXPECT_EQ(s.SmoothingRatio, d.SmoothingRatio);
            EXPECT_EQ(s.IterationsNumber, d.IterationsNumber);
            EXPECT_EQ(s.HostModelsNumber, d.HostModelsNumber);
            continue;
        }
        EXPECT_EQ(why, "");
        EXPECT_EQ(s.SmoothingRatio, ::TextToFloatChecked(c.ratio, true, 0, 0));
        EXPECT_EQ(s.IterationsNumber, 7);
        EXPECT_EQ(s.StartModelSource, qelt::StartModelSource::CurrentModel);
        EXPECT_EQ(s.HostModelsNumber, 3);
    }
}

TEST(InversionSettings, RobustThresholdRange)
{
    InversionSettings s;
    qelt::StoreRobustThreshold(s, "0.0001");
    EXPECT_DOUBLE_EQ(s.RobustThreshold, 0.01);
    qelt::StoreRobustThreshold(s, "2");
    EXPECT_DOUBLE_EQ(s.RobustThreshold, 0.01);
    qelt::StoreRobustThreshold(s, "1");
    EXPECT_DOUBLE_EQ(s.RobustThreshold, 1.0);
}

// The LinLog barrier's range on a time-domain line: 0, negative or NoValue (automatic), or from
// 1e-300 of the largest observed magnitude to below a tenth of it, in data-file units; values with
// weight 0 do not count. A line of the other domain does not read it.
TEST(InversionSettings, LinLogBarrierRangeFollowsTheLinesData)
{
    qelt::LineState line;
    line.TimeDomain = true;
    qelt::rxtx s;
    s.Observed[0] = {-2e-4, 5e-5, NoValue, 9e-3}; // kept as file units / 1e6
    s.Weights[0] = {1, 1, 1, 0};
    line.Soundings = {s};
    const qelt::LinLogBarrierRange r = qelt::LinLogBarrierRangeOf(line);
    EXPECT_DOUBLE_EQ(r.Largest, 200);
    EXPECT_DOUBLE_EQ(r.Below, 20);
    EXPECT_DOUBLE_EQ(r.Lowest, 2e-298);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double usable : {0.0, -1.0, -1e308, double(NoValue), 3e-298, 1.0, 19.999})
        EXPECT_TRUE(qelt::LinLogBarrierUsable(usable, line)) << usable;
    for (double broken :
         {20.001, 200.0, 2e9, 1e308, 1e-298, 4.9e-324, nan, std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(qelt::LinLogBarrierUsable(broken, line)) << broken;

    InversionSettings set;
    EXPECT_EQ(qelt::StoreLinLogBarrier(set, "19", line), "");
    EXPECT_EQ(set.LinLogBarrier, 19);
    EXPECT_EQ(qelt::StoreLinLogBarrier(set, "2e9", line),
              "The LinLog barrier \"2e9\" is not usable on this line: it must be 0 for the logarithm, a "
              "negative number for the automatic barrier, or from 2e-298 to below 20, a tenth of the largest "
              "observed value 200.");
    EXPECT_NE(qelt::StoreLinLogBarrier(set, "x", line), "");
    EXPECT_EQ(set.LinLogBarrier, 19);

    // A reader puts the default in its place and says so.
    set.LinLogBarrier = 25;
    EXPECT_EQ(qelt::LinLogBarrierNote(set, line).rfind(
                  "The LinLog barrier 25 is out of range for the line's data", 0),
              0u);
    EXPECT_EQ(set.LinLogBarrier, 0);
    EXPECT_EQ(qelt::LinLogBarrierNote(set, line), "");

    line.Soundings[0].Weights[0] = {0, 0, 0, 0}; // nothing to set a barrier against
    EXPECT_FALSE(qelt::LinLogBarrierUsable(1e-9, line));
    EXPECT_TRUE(qelt::LinLogBarrierUsable(-1, line));
    line.TimeDomain = false;
    EXPECT_TRUE(qelt::LinLogBarrierUsable(2e9, line));
    EXPECT_FALSE(qelt::LinLogBarrierUsable(nan, line));
}

} // namespace
