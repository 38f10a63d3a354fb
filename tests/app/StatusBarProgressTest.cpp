// The status bar as progress: gauge clamped to 0..100, status text, breathing lets pending
// events through (where a stop click arrives), and the stop request.
#include "app/StatusBarProgress.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

using namespace qelt;

TEST(StatusBarProgress, GaugeTextBreathAndStop)
{
    QStatusBar bar;
    StatusBarProgress progress(&bar);
    Progress &p = progress;
    p.SetGauge(140);
    EXPECT_EQ(progress.gauge()->value(), 100);
    p.SetGauge(-3);
    EXPECT_EQ(progress.gauge()->value(), 0);
    p.SetStatusText("Iteration 2, RMS 3.5");
    EXPECT_EQ(progress.textPanel()->text(), "Iteration 2, RMS 3.5");

    // A click that arrives while a long operation runs is handled when it breathes.
    QTimer::singleShot(0, &progress, [&progress] { progress.RequestStop(); });
    EXPECT_FALSE(p.StopRequested());
    p.Breathe();
    EXPECT_TRUE(p.StopRequested());
    progress.ClearStop();
    EXPECT_FALSE(p.StopRequested());
}
