#include "inversion/BestIteration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using qelt::BestIterationRule;

TEST(BestIterationRule, StopsOnlyWhenTheFitHasStoppedImprovingAndKeepsTheBest)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        double start;
        std::vector<double> misfits; // of iterations 1, 2, ... of a run asked for all of them
        int stopAfter;               // 0: runs them all
        int kept;
    } cases[] = {
        {"falling fit", 1.0, {0.5, 0.3, 0.2, 0.15}, 0, 4},
        // A wobble of 0.2 % on noise is no reason to stop; two iterations without 1 % gain are.
        {"noise at the end", 1.0, {0.1, 0.07, 0.06916, 0.0693, 0.0690, 0.0691, 0.0689}, 5, 5},
        {"step back that recovers", 1.0, {0.5, 0.8, 0.4, 0.3}, 0, 4},
        // Two iterations without beating the best, but the last still falls by more than 1 %.
        {"still falling after a step back", 1.0, {0.5, 0.9, 0.7, 0.45}, 0, 4},
        {"start model fits best", 0.05, {0.2, 0.3, 0.1}, 2, 0},
        {"failed iteration", 1.0, {0.5, nan, 0.4}, 2, 1},
        {"unknown start misfit", nan, {0.5, 0.4}, 0, 2},
    };
    for (const Case &c : cases) {
        BestIterationRule rule;
        rule.Start(c.start);
        int stoppedAfter = 0;
        const int N = static_cast<int>(c.misfits.size());
        for (int k = 1; k <= N; ++k) {
            rule.Record(k, c.misfits[k - 1]);
            if (k < N && rule.ShouldStop()) {
                stoppedAfter = k;
                break;
            }
        }
        EXPECT_EQ(stoppedAfter, c.stopAfter) << c.name;
        EXPECT_EQ(rule.BestIteration(), c.kept) << c.name;
        // The run ends on its best iteration, never worse.
        for (int k = 1; k <= (stoppedAfter ? stoppedAfter : N); ++k) {
            if (std::isfinite(c.misfits[k - 1])) {
                EXPECT_LE(rule.BestMisfit(), c.misfits[k - 1]) << c.name;
            }
        }
        // A run that stops early has seen no fall of more than 1 % in its last iteration.
        if (stoppedAfter > 1 && std::isfinite(c.misfits[stoppedAfter - 1])) {
            EXPECT_GE(c.misfits[stoppedAfter - 1], 0.99 * c.misfits[stoppedAfter - 2]) << c.name;
        }
    }
}

TEST(BestIterationRule, SaysWhyItStoppedAndWhatTheSectionHolds)
{
    BestIterationRule rule;
    rule.Start(0.05);
    rule.Record(1, 0.2);
    rule.Record(2, 0.3);
    ASSERT_TRUE(rule.ShouldStop());
    EXPECT_EQ(rule.StopText(true),
              "the fit stopped improving (iterations 1 and 2 did not lower the misfit by "
              "1 %); the section holds the start model (misfit 0.05)");
    // A run whose last iteration is its best, by less than 1 %: the text names the misfit once,
    // and says why a best iteration ends the run.
    rule.Start(1.0);
    for (const double m : {0.1, 0.06, 0.0598, 0.0597})
        rule.Record(rule.LastIteration() + 1, m);
    ASSERT_TRUE(rule.ShouldStop());
    EXPECT_EQ(rule.StopText(true),
              "the fit stopped improving (iterations 3 and 4 did not lower the misfit by "
              "1 %); the section holds iteration 4 (misfit 0.0597)");

    rule.Start(1.0);
    rule.Record(1, 0.069);
    rule.Record(2, 0.0693);
    EXPECT_FALSE(rule.ShouldStop());
    EXPECT_TRUE(rule.LastIsNotBest());
    EXPECT_EQ(rule.StopText(false),
              "iteration 2 fitted worse (misfit 0.0693); the section holds iteration 1 (misfit 0.069)");

    // A Born run names the forward its misfits come from.
    rule.SetMisfitName("Born-forward misfit");
    EXPECT_EQ(rule.StopText(false),
              "iteration 2 fitted worse (Born-forward misfit 0.0693); the section holds "
              "iteration 1 (Born-forward misfit 0.069)");

    // Two misfits that three digits would write alike get the digits that tell them apart.
    const struct {
        double kept, worse;
        const char *text;
    } close[] = {
        {0.1617, 0.1623,
         "iteration 2 fitted worse (misfit 0.1623); the section holds iteration 1 (misfit 0.1617)"},
        {0.16200001, 0.16200004,
         "iteration 2 fitted worse (misfit 0.16200004); the section holds iteration 1 (misfit 0.16200001)"},
        {1.0, 1.0 + 0x1p-52,
         "iteration 2 fitted worse (misfit 1.0000000000000002); the section holds iteration 1 (misfit 1)"},
        {0.15, 0.1523,
         "iteration 2 fitted worse (misfit 0.152); the section holds iteration 1 (misfit 0.15)"},
    };
    for (const auto &c : close) {
        BestIterationRule r;
        r.Start(2.0);
        r.Record(1, c.kept);
        r.Record(2, c.worse);
        EXPECT_EQ(r.StopText(false), c.text);
    }
}

TEST(BestIterationRule, SaysWhenARunEndsAtItsLimitWithItsFitStillFalling)
{
    struct Case {
        const char *name;
        double start;
        std::vector<double> misfits; // every iteration the run asked for
        bool stillFalling;
    } const cases[] = {
        {"falling by more than 1 %", 1.0, {0.5, 0.3, 0.2}, true},
        {"one iteration below the start model", 1.0, {0.5}, true},
        {"falling after a step back", 1.0, {0.5, 0.9, 0.45}, true},
        {"converged: the last fell by less than 1 %", 1.0, {0.5, 0.2, 0.199}, false},
        {"last fitted worse", 1.0, {0.5, 0.2, 0.25}, false},
        {"start model fits best", 0.05, {0.2}, false},
    };
    for (const Case &c : cases) {
        BestIterationRule rule;
        rule.Start(c.start);
        for (std::size_t k = 0; k < c.misfits.size(); ++k)
            rule.Record(static_cast<int>(k) + 1, c.misfits[k]);
        EXPECT_EQ(rule.StillFalling(), c.stillFalling) << c.name;
    }
    BestIterationRule rule;
    rule.Start(1.0);
    rule.Record(1, 0.5);
    rule.Record(2, 0.161);
    EXPECT_EQ(rule.LimitText(), "stopped at its iteration limit while the misfit was still falling (0.5 at "
                                "iteration 1, 0.161 at iteration 2); more iterations may fit better");
}
