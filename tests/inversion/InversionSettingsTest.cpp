#include "core/InversionSettings.h"
#include "numerics/NumTypes.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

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
    qelt::StoreLinLogBarrier(s, "x");
    EXPECT_EQ(s.LinLogBarrier, NoValue);
}

} // namespace
