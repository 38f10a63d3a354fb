#include "core/InversionSettings.h"
#include "numerics/NumTypes.h"

#include <gtest/gtest.h>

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

TEST(InversionSettings, SetupApplyKeepsRejectedValues)
{
    struct Case {
        const char *mn, *mx, *smooth, *ratio;
        double wantMin, wantMax, wantSmooth, wantRatio;
    };
    const Case cases[] = {
        {"1", "1000", "0.1", "2", 1, 1000, 0.1, 2},
        {"0.0001", "1000", "0.1", "1", 0.1, 100000, 0.1, 1}, // minimum below 0.001: pair kept
        {"10", "10", "0.1", "1", 0.1, 100000, 0.1, 1},       // max not above min: pair kept
        {"1", "2000000", "20", "1", 0.1, 100000, 0.05, 1},   // max out of range, smoothing 20
        {"1", "100", "0,1", "abc", 1, 100, 0.1, 0.3},        // comma decimal; ratio not a number kept
        {"1", "100", "0.1", "0", 1, 100, 0.1, 0.3},          // a ratio of 0 or below is refused
        {"1", "100", "0.1", "-2", 1, 100, 0.1, 0.3},
        {"1", "100", "0.1", "0,001", 1, 100, 0.1, 0.001},
    };
    for (const Case &c : cases) {
        InversionSettings s;
        qelt::StoreSetupTexts(s, texts(c.mn, c.mx, c.smooth, c.ratio));
        SCOPED_TRACE(std::string(c.mn) + " " + c.mx + " " + c.smooth + " " + c.ratio);
        EXPECT_DOUBLE_EQ(s.InversionParamMin, c.wantMin);
        EXPECT_DOUBLE_EQ(s.InversionParamMax, c.wantMax);
        EXPECT_DOUBLE_EQ(s.SmoothingValue, c.wantSmooth);
        EXPECT_DOUBLE_EQ(s.SmoothingRatio, c.wantRatio);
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
    qelt::StoreLinLogBarrier(s, "x");
    EXPECT_EQ(s.LinLogBarrier, NoValue);
}

} // namespace
