#pragma once
// The recorder behind the "Record video" window: a capture timer that adds a frame of the 3D
// chart every 67 ms while recording, a 120 s countdown that stops a forgotten recording, and
// the window result the viewer waits on.
#include "fence3d/AviWriter.h"
#include "platform/Prompts.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

namespace qelt
{

// The video folder: the setting "Fence3D/VideoFolder", by default the user's video folder.
QString VideoFolder();
// "Movie.avi" in the video folder.
QString MovieFileName();

// A chart size rounded down to even numbers, as the encoder needs.
inline int EvenFrameSize(int pixels)
{
    return pixels > 0 ? pixels / 2 * 2 : 0;
}

class VideoRecorder : public QObject
{
    Q_OBJECT
  public:
    using FrameSource = std::function<QImage()>;

    static constexpr int CaptureInterval = 67;
    static constexpr int CountdownSeconds = 120;

    // The frame size is the chart's size rounded down to even numbers; the capture timer runs
    // from here on (a tick adds a frame only while recording).
    VideoRecorder(const QString &fileName, int chartWidth, int chartHeight, FrameSource source,
                  QObject *parent = nullptr);
    ~VideoRecorder() override;

    // -1 while the window is open, 1 after recording stopped, 0 when closed otherwise.
    int WindowResult = -1;
    bool Recording = false;
    int Countdown = CountdownSeconds;

    int FrameWidth() const;
    int FrameHeight() const;
    const AviWriter &Writer() const { return writer; }
    QTimer &CaptureTimer() { return captureTimer; }
    QTimer &ShowTimer() { return showTimer; }

    // Called when the recorder wants its window closed.
    std::function<void()> CloseWindow;
    // Where a failure is told ("The video cannot be recorded: ..."); none without prompts.
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    // Starts recording when none runs; otherwise stops it, sets the result 1 and closes.
    void ButtonStartStop();
    // Switches recording: on starts the video (on failure the error is shown and recording
    // stays off), off finishes it.
    void StartRecording();
    // The capture timer's tick.
    void CaptureFrame();
    // The countdown timer's tick: at 0 or below recording stops as by the button.
    void ShowTimeTick();
    // The window was painted: the countdown starts again.
    void Painted();
    // The window is closing.
    void Closing();

  private:
    void showError(const std::string &why);
    Prompts *prompts_ = nullptr;
    AviWriter writer;
    FrameSource source;
    QTimer captureTimer;
    QTimer showTimer;
};

} // namespace qelt
