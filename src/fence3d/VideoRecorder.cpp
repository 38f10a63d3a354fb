/*
 * Records frames pulled from source into writer. captureTimer runs from construction, but
 * CaptureFrame adds a frame only while Recording is true and the writer is open. showTimer ticks
 * once a second to drive the countdown that ends a recording. ButtonStartStop, a failed frame and
 * Closing all stop through StartRecording, which toggles Recording and either starts or finishes
 * the writer. The stop paths set WindowResult to 1, and Closing turns a remaining -1 into 0.
 */
#include "fence3d/VideoRecorder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace qelt
{

// Tries the stored setting first, then the Movies location, then the home folder, and creates the
// chosen folder on every call.
QString VideoFolder()
{
    QSettings settings;
    QString folder = settings.value(QStringLiteral("Fence3D/VideoFolder")).toString();
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
    }
    QDir().mkpath(folder);
    return folder;
}

QString MovieFileName()
{
    return QDir(VideoFolder()).filePath(QStringLiteral("Movie.avi"));
}

VideoRecorder::VideoRecorder(const QString &fileName, int chartWidth, int chartHeight,
                             FrameSource frameSource, QObject *parent)
    : QObject(parent), source(std::move(frameSource))
{
    writer.FileName = fileName;
    // Frame sizes pass through EvenFrameSize, not taken as given.
    writer.Width = EvenFrameSize(chartWidth);
    writer.Height = EvenFrameSize(chartHeight);
    captureTimer.setInterval(CaptureInterval);
    connect(&captureTimer, &QTimer::timeout, this, &VideoRecorder::CaptureFrame);
    captureTimer.start();
    showTimer.setInterval(1000);
    connect(&showTimer, &QTimer::timeout, this, &VideoRecorder::ShowTimeTick);
}

VideoRecorder::~VideoRecorder()
{
    captureTimer.stop();
    showTimer.stop();
    if (writer.IsOpen())
        writer.Finish();
}

int VideoRecorder::FrameWidth() const
{
    return writer.Width;
}

int VideoRecorder::FrameHeight() const
{
    return writer.Height;
}

void VideoRecorder::ButtonStartStop()
{
    // showTimer starts before the writer opens and is stopped again if StartRecording could not
    // start.
    if (!Recording) {
        showTimer.start();
        StartRecording();
        if (!Recording)
            showTimer.stop();
        return;
    }
    // A press while recording stops the countdown, finishes the file, sets WindowResult to 1 and
    // closes the window if a handler is set.
    showTimer.stop();
    StartRecording();
    WindowResult = 1;
    if (CloseWindow)
        CloseWindow();
}

void VideoRecorder::showError(const std::string &why)
{
    if (prompts_)
        prompts_->Tell(MessageKind::Warning, QStringLiteral("Record video"),
                       QStringLiteral("The video cannot be recorded: ") + QString::fromStdString(why));
}

void VideoRecorder::StartRecording()
{
    // The flag is toggled first, so both starting and stopping go through this one method.
    Recording = !Recording;
    if (!Recording) {
        std::string why;
        if (!writer.Finish(&why))
            showError(why);
        return;
    }
    // The countdown starts with the recording.
    Countdown = CountdownSeconds;
    // The frame time is the capture interval, so playback runs at the speed frames were taken.
    writer.FrameTime = captureTimer.interval();
    writer.Quality = 2000;
    std::string why;
    if (!writer.Start(&why)) {
        Recording = false;
        showError(why);
    }
}

void VideoRecorder::CaptureFrame()
{
    if (!Recording || !writer.IsOpen() || !source)
        return;
    std::string why;
    if (!writer.AddFrame(source(), &why)) {
        // A video that cannot take frames is ended as by the button.
        showTimer.stop();
        StartRecording();
        WindowResult = 1;
        showError(why);
        if (CloseWindow)
            CloseWindow();
    }
}

void VideoRecorder::ShowTimeTick()
{
    // The count is checked before it is decremented. With CountdownSeconds 3 the ticks see 3, 2, 1
    // and then 0, so recording stops on the fourth tick.
    if (Countdown <= 0 && Recording)
        ButtonStartStop();
    --Countdown;
}

void VideoRecorder::Painted()
{
    // Repaints of the window do not restart the countdown: it is set when recording starts.
}

void VideoRecorder::Closing()
{
    // Closing during a recording finishes the file first and marks WindowResult as 1.
    if (Recording) {
        showTimer.stop();
        StartRecording();
        WindowResult = 1;
    }
    if (WindowResult == -1)
        WindowResult = 0;
    captureTimer.stop();
}

} // namespace qelt
