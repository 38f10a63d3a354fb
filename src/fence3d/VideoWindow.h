#pragma once
// The "Record video" tool window and the viewer's "Create video" command.
#include "fence3d/VideoRecorder.h"

#include <QWidget>

class QTimer;
class QToolButton;

namespace qelt
{

class RecordVideoWindow : public QWidget
{
    Q_OBJECT
  public:
    // Records chart (its rendering, grabbed each capture tick) into fileName; rotationTimer
    // (may be null) is the viewer's rotation, switched by the second button.
    RecordVideoWindow(QWidget *chart, QTimer *rotationTimer, const QString &fileName,
                      QWidget *owner = nullptr);
    // Records the frames that source renders (frameSize before rounding to even numbers).
    RecordVideoWindow(VideoRecorder::FrameSource source, QSize frameSize, QTimer *rotationTimer,
                      const QString &fileName, QWidget *owner = nullptr);

    VideoRecorder Recorder;
    // Where the recorder's failures are told (the window's own dialogs unless given).
    void SetPrompts(Prompts &prompts) { Recorder.SetPrompts(prompts); }
    QToolButton *RecordButton; // start/stop recording
    QToolButton *RotateButton; // start/stop rotation

  protected:
    void paintEvent(QPaintEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

  private:
    void setUp();
    QtPrompts ownPrompts_{this};
    QTimer *rotation;
};

// "Create video": shows the window, runs the rotation and processes events until the window
// is closed; returns the window result (1 recorded, 0 closed without recording).
int RunVideoCapture(QWidget *chart, QTimer *rotationTimer, const QString &fileName, QWidget *owner = nullptr);
int RunVideoCapture(RecordVideoWindow *window, QTimer *rotationTimer);

} // namespace qelt
