#pragma once
// A test's recording in the "Record video" window, ended by what was recorded, not by the clock
// alone: a busy machine captures fewer frames a second.
#include "fence3d/VideoWindow.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <memory>

namespace qelt
{

// Starts recording in window and stops it (its record button again) once it has recorded for at
// least milliseconds and written at least frames frames; stopped is then told the frames written.
inline void RecordAtLeast(RecordVideoWindow &window, int milliseconds, int frames,
                          const std::function<void(int)> &stopped = {})
{
    window.RecordButton->click();
    auto since = std::make_shared<QElapsedTimer>();
    since->start();
    auto *poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, since, milliseconds, frames, stopped] {
        const int written = window.Recorder.Writer().FramesWritten();
        if (since->elapsed() < milliseconds || written < frames)
            return;
        poll->stop();
        window.RecordButton->click();
        if (stopped)
            stopped(window.Recorder.Writer().FramesWritten());
    });
    poll->start(10);
}

} // namespace qelt
