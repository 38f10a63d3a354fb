#pragma once
// The main window's status bar as the progress of long operations: a 0–100 gauge panel and a
// text panel; breathing processes pending events so that the stop click gets through.
#include "core/Progress.h"

#include <QObject>

class QLabel;
class QProgressBar;
class QStatusBar;

namespace qelt
{

class StatusBarProgress final : public QObject, public Progress
{
    Q_OBJECT
  public:
    // Adds the gauge and the text panel to bar.
    explicit StatusBarProgress(QStatusBar *bar);

    void SetGauge(int percent) override;
    void SetStatusText(const std::string &text) override;
    void Breathe() override;
    bool StopRequested() const override { return stop_; }

    // Set by the running command's second click; cleared when a new operation starts.
    void RequestStop() { stop_ = true; }
    void ClearStop() { stop_ = false; }

    QProgressBar *gauge() const { return gauge_; }
    QLabel *textPanel() const { return text_; }

  private:
    QProgressBar *gauge_;
    QLabel *text_;
    bool stop_ = false;
};

} // namespace qelt
