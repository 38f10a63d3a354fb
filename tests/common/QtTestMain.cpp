// Test main for suites that need a QApplication. Model suites run on the offscreen platform;
// view suites use the display, and wait for it when a loaded X server refuses a connection
// for a moment (the one thing retried: a failing test is never re-run).
#include <QApplication>
#include <gtest/gtest.h>

#ifndef QELT_TEST_OFFSCREEN
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <thread>
#endif

namespace
{

#ifndef QELT_TEST_OFFSCREEN
// True when the X display accepts a connection, trying for about ten seconds.
bool WaitForDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return true;
    for (int attempt = 1; attempt <= 12; ++attempt) {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        xcb_disconnect(c);
        if (ok)
            return true;
        std::fprintf(stderr, "test main: display refused (attempt %d), waiting\n", attempt);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 * attempt));
    }
    return false;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QELT_TEST_OFFSCREEN
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    if (!WaitForDisplay()) {
        std::fprintf(stderr, "test main: no display\n");
        return 1;
    }
#endif
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
