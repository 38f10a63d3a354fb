// The weight a datum keeps where the engine's error bound on its value exceeds 1 %, and the words
// a run's outcome gives the values so widened.
#include "core/ChannelText.h"
#include "core/FiniteData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <string>

using namespace qelt;

// A widened datum's error sigma = (1 % / w) / factor is never below the file's error (1 % / w)
// nor below the engine's bound, and no finite bound makes it weightless. The variances add: a
// file error of 2 % with a bound of 5 % gives sqrt(0.02^2 + 0.05^2 - 0.01^2) = 5.29 %.
TEST(EngineErrorWeight, TheWidenedErrorIsNeverBelowTheFilesErrorOrTheBound)
{
    for (double w : {0.1, 0.5, 1.0, 2.0, 10.0, -3.0})
        for (double b : {0.0, 0.005, 0.01, 0.0101, 0.02, 0.05, 0.3, 1.0, 100.0, 1e6}) {
            SCOPED_TRACE("w " + std::to_string(w) + ", bound " + std::to_string(b));
            const double f = EngineErrorWeightFactor(w, b);
            const double file = 0.01 / std::fabs(w);
            if (b <= 0.01) {
                EXPECT_EQ(f, 1.0);
                continue;
            }
            ASSERT_GT(f, 0.0);
            ASSERT_LE(f, 1.0);
            const double sigma = file / f;
            EXPECT_GE(sigma, file * (1 - 1e-12));
            EXPECT_GE(sigma, b * (1 - 1e-12));
            // At most what the two errors give together.
            EXPECT_LE(sigma, std::hypot(file, b) * (1 + 1e-12));
        }
    EXPECT_NEAR(0.02 / EngineErrorWeightFactor(0.5, 0.05), std::sqrt(0.02 * 0.02 + 0.05 * 0.05 - 1e-4),
                1e-12);
    // A datum the file holds to 0.1 % (w = 10) beside a bound of 1.01 % is known to 1.01 %, the
    // bound: the older rule gave it 0.17 %, below what the engine stands behind.
    EXPECT_NEAR(0.001 / EngineErrorWeightFactor(10, 0.0101), 0.0101, 1e-12);
    // Continuous at the tolerance for a file error of 1 % or more.
    EXPECT_NEAR(EngineErrorWeightFactor(0.5, 0.01 * (1 + 1e-9)), 1.0, 1e-8);
    EXPECT_NEAR(EngineErrorWeightFactor(1.0, 0.01 * (1 + 1e-9)), 1.0, 1e-4);
    // No finite bound: the datum counts for nothing.
    EXPECT_EQ(EngineErrorWeightFactor(1, std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ(EngineErrorWeightFactor(1, std::numeric_limits<double>::quiet_NaN()), 0.0);
}

// The bound is taken against the observed value: a ground whose own value cancels (a bound of
// many times its value) leaves a datum the weight its bound allows against what was observed.
TEST(EngineErrorWeight, TheBoundIsTakenAgainstTheObservedValue)
{
    // The model's value 1e-3 with a bound of 50 times it (5e-2) against an observed value of 10.
    EXPECT_NEAR(ObservedBoundShare(50.0, -1e-3, 10.0), 5e-3, 1e-15);
    EXPECT_EQ(EngineErrorWeightFactor(1.0, ObservedBoundShare(50.0, -1e-3, 10.0)), 1.0);
    EXPECT_NEAR(ObservedBoundShare(0.02, 2.0, -3.0), 0.02 * 2.0 / 3.0, 1e-15);
    EXPECT_TRUE(std::isinf(ObservedBoundShare(0.02, 0.0, 0.0)));
    EXPECT_TRUE(std::isinf(ObservedBoundShare(std::numeric_limits<double>::infinity(), 1.0, 1.0)));
    // A model far above the data (a conductive start under a resistive line, 1000 times the observed
    // value at a late gate) keeps its value's share of the bound: the transform's 2.5e-5 of the
    // groups, well within 1 %, never 2.5 % of the observed value.
    EXPECT_NEAR(ObservedBoundShare(2.5e-5, 1e3, 1.0), 2.5e-5, 1e-18);
    EXPECT_EQ(EngineErrorWeightFactor(1.0, ObservedBoundShare(2.5e-5, 1e3, 1.0)), 1.0);
    EXPECT_NEAR(ObservedBoundShare(0.02, 3.0, -2.0), 0.02, 1e-15);
    EXPECT_TRUE(std::isnan(ObservedBoundShare(std::numeric_limits<double>::quiet_NaN(), 3.0, 1.0)));
}

// The outcome names the widened gates by time, as the data chart's legend names them, with the
// soundings at each and why the engine cannot give them to 1 % (the bound's largest part: at
// 0.1 µs the transform's top, not its switch-off and switch-on), in order of time; the values the
// section found cannot be given to 1 % alike.
TEST(EngineErrorWeight, TheOutcomeNamesTheWidenedGatesByTimeWithTheirSoundingsAndWhy)
{
    using C = em1d::GateBoundCause;
    WidenedGateList gates;
    EXPECT_EQ(WidenedErrorText(gates), "");
    EXPECT_EQ(BeyondTheSectionText(gates), "");
    for (auto [t, cause] : {std::pair{1e-3, C::Cancelling}, std::pair{1e-7, C::TransformTop},
                            std::pair{1e-3, C::SlowRelaxation}, std::pair{0.002, C::Cancelling},
                            std::pair{1e-3, C::Cancelling}})
        AddWidenedGate(gates, t, cause);
    EXPECT_EQ(WidenedValueCount(gates), 5);
    const std::string at =
        "at 0.1 \u00b5s (1 sounding): an early gate needs frequencies beyond the transform's top; "
        "at 1 ms (2 soundings), 2 ms (1 sounding): the gate's switch-off and switch-on "
        "cancel; at 1 ms (1 sounding): a receiver outside the loop relaxes too slowly for "
        "the transform";
    const std::string text = WidenedErrorText(gates);
    EXPECT_EQ(text.rfind("5 observed values fitted with a widened error, as ", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.find(": at ") + 2), at) << text;
    EXPECT_EQ(BeyondTheSectionText(gates),
              "5 fitted values the engines cannot give to 1 % on the section found "
              "(its layered columns under the soundings): " +
                  at);
    // Both notes of one outcome name the same gates in the same words, the legend's
    // (ChannelValueText, which names the chart's curves), never "1e-07 s, 1.778e-07 s".
    const double times[] = {1e-7, 1.778e-7, 3.162e-7, 2.5e-4, 0.0316, 1.0, 3.0};
    const char *const named[] = {
        "0.1 \u00b5s", "0.178 \u00b5s", "0.316 \u00b5s", "250 \u00b5s", "31.6 ms", "1 s", "3 s"};
    WidenedGateList each;
    std::string expected;
    for (std::size_t k = 0; k < std::size(times); ++k) {
        AddWidenedGate(each, times[k], C::TransformTop);
        EXPECT_EQ(ChannelValueText(true, times[k]), named[k]);
        expected += (k ? ", " : "at ") + ChannelValueText(true, times[k]) + " (1 sounding)";
    }
    expected += ": " + GateBoundCauseText(C::TransformTop);
    for (const std::string &note : {WidenedErrorText(each), BeyondTheSectionText(each)}) {
        ASSERT_NE(note.find(": at "), std::string::npos) << note;
        EXPECT_EQ(note.substr(note.find(": at ") + 2), expected);
    }
    // Each part of the bound has words of its own.
    std::set<std::string> words;
    for (C c : {C::Cancelling, C::EarlyField, C::SlowRelaxation, C::TransformTop, C::TransformFloor})
        words.insert(GateBoundCauseText(c));
    EXPECT_EQ(words.size(), 5u);
    EXPECT_EQ(words.count(""), 0u);
    EXPECT_EQ(EngineLeftOutText(0), "");
    EXPECT_EQ(EngineLeftOutText(2).rfind("2 observed values left out: ", 0), 0u);
}
