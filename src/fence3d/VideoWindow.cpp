/*
 * Builds the "Record video" tool window around a VideoRecorder and runs it as one blocking step.
 * The record button drives the recorder's start/stop, and the rotate button toggles the viewer's
 * rotation timer. Paint events restart the recorder's countdown, and the close event tells the
 * recorder the window is closing. RunVideoCapture shows the window and starts rotation. It then
 * spins a local event loop until the recorder's WindowResult leaves -1, stops rotation, deletes
 * the window and returns that result.
 */
#include "fence3d/VideoWindow.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace qelt
{

// The frame source holds the chart through a QPointer, so a tick after the chart is destroyed
// yields an empty QImage and never touches the dead widget.
RecordVideoWindow::RecordVideoWindow(QWidget *chart, QTimer *rotationTimer, const QString &fileName,
                                     QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Recorder(fileName, chart ? chart->width() : 0, chart ? chart->height() : 0,
               [c = QPointer<QWidget>(chart)]() { return c ? c->grab().toImage() : QImage(); }),
      rotation(rotationTimer)
{
    setUp();
}

RecordVideoWindow::RecordVideoWindow(VideoRecorder::FrameSource source, QSize frameSize,
                                     QTimer *rotationTimer, const QString &fileName, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Recorder(fileName, frameSize.width(), frameSize.height(), std::move(source)), rotation(rotationTimer)
{
    setUp();
}

void RecordVideoWindow::setUp()
{
    setWindowTitle(QStringLiteral("Record video"));
    // Closing must not delete the window: RunVideoCapture still reads WindowResult after the loop
    // ends and deletes the window itself.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(100, 100);
    resize(124, 100);
    move(50, 50);
    RecordButton = new QToolButton(this);
    RecordButton->setGeometry(16, 16, 41, 41);
    RecordButton->setToolTip(QStringLiteral("Start/Stop recording"));
    RecordButton->setText(QStringLiteral("\u25CF")); // record
    RotateButton = new QToolButton(this);
    RotateButton->setGeometry(64, 16, 41, 41);
    RotateButton->setToolTip(QStringLiteral("Start/Stop rotation"));
    RotateButton->setText(QStringLiteral("\u21BB"));
    connect(RecordButton, &QToolButton::clicked, this, [this] {
        // The stop symbol is set first. If ButtonStartStop could not start (its error is shown)
        // and the window stays open, the check below puts the record symbol back. When it stopped
        // a recording, the result is 1 and the window closes, so the text no longer matters.
        RecordButton->setText(QStringLiteral("\u25A0")); // stop
        Recorder.ButtonStartStop();
        if (!Recorder.Recording && Recorder.WindowResult == -1)
            RecordButton->setText(QStringLiteral("\u25CF"));
    });
    connect(RotateButton, &QToolButton::clicked, this, [this] {
        if (rotation)
            rotation->isActive() ? rotation->stop() : rotation->start();
    });
    Recorder.CloseWindow = [this] { close(); };
    Recorder.SetPrompts(ownPrompts_);
}

void RecordVideoWindow::paintEvent(QPaintEvent *e)
{
    Recorder.Painted();
    QWidget::paintEvent(e);
}

void RecordVideoWindow::closeEvent(QCloseEvent *e)
{
    Recorder.Closing();
    e->accept();
}

int RunVideoCapture(QWidget *chart, QTimer *rotationTimer, const QString &fileName, QWidget *owner)
{
    return RunVideoCapture(new RecordVideoWindow(chart, rotationTimer, fileName, owner), rotationTimer);
}

int RunVideoCapture(RecordVideoWindow *window, QTimer *rotationTimer)
{
    window->show();
    if (rotationTimer)
        rotationTimer->start();
    QEventLoop loop;
    // WindowResult is a plain field with no signal, so a 20 ms timer checks it and quits the loop
    // once it is 0 or 1.
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (window->Recorder.WindowResult != -1)
            loop.quit();
    });
    poll.start();
    // When the result is already set, the loop is not entered at all.
    if (window->Recorder.WindowResult == -1)
        loop.exec();
    // Rotation is stopped before the window is deleted, however the window ended.
    if (rotationTimer)
        rotationTimer->stop();
    const int result = window->Recorder.WindowResult;
    delete window; // finishes the video and stops its timers
    return result;
}

} // namespace qelt
