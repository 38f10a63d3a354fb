// Test main for suites that need a QApplication. Model suites run on the offscreen platform;
// view suites use the display. An X server resets when its last client leaves and refuses
// connections while it does: the probe below keeps its connection until the application has
// its own, so the probe's own goodbye can never be that last one. (Waiting for a display that
// is not up yet is the one thing retried: a failing test is never re-run.)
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
// A connection to the X display, tried for about ten seconds; null when it never accepts one.
// The caller keeps it open until the application has connected.
xcb_connection_t *WaitForDisplay()
{
    for (int attempt = 1; attempt <= 12; ++attempt) {
        xcb_connection_t *c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c) == 0)
            return c;
        xcb_disconnect(c);
        std::fprintf(stderr, "test main: display refused (attempt %d), waiting\n", attempt);
        std::this_thread::sleep_for(std::chrono::milliseconds(150 * attempt));
    }
    return nullptr;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef QELT_TEST_OFFSCREEN
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    xcb_connection_t *probe = nullptr;
    if (platform.isEmpty() || platform.startsWith("xcb")) {
        probe = WaitForDisplay();
        if (probe == nullptr) {
            std::fprintf(stderr, "test main: no display\n");
            return 1;
        }
    }
#endif
    QApplication app(argc, argv);
#ifndef QELT_TEST_OFFSCREEN
    if (probe != nullptr)
        xcb_disconnect(probe);
#endif
    return RUN_ALL_TESTS();
}
