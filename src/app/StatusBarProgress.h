#pragma once
// The main window's status bar as the progress of long operations: a 0–100 gauge panel and a
// text panel; breathing processes pending events so that the stop click gets through.
#include "core/Progress.h"

#include <QLabel>
#include <QObject>
#include <QStringList>

class QProgressBar;
class QStatusBar;

namespace qelt
{

// A status-bar panel whose text is read at any width of the window: where one line is too short
// the words wrap onto more lines and the bar grows with them, up to MaxLines; a longer text shows
// its first lines, the last of them shortened, and the whole text in the tooltip. A text that
// ends in a file path keeps one line, the path shortened in its middle and the whole text in the
// tooltip. Its width comes from the bar's stretch factors, never from its text.
class StatusLabel final : public QLabel
{
  public:
    // The bar grows to no more lines than these: the panes above keep their room.
    static constexpr int MaxLines = 3;

    explicit StatusLabel(QWidget *parent = nullptr);
    // The text, on as many lines as it takes at the panel's width.
    void SetWrappedText(const QString &text);
    // lead, then path shortened in its middle (its file name kept) where the panel is too short.
    void SetPathText(const QString &lead, const QString &path);
    // The lines at the panel's width, not a label's preferred shape: the bar takes its height
    // from these.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Its height follows the width it was given, never one the bar's layout tries out.
    bool hasHeightForWidth() const override { return false; }

    // Whether the text has more lines than the panel shows.
    bool Shortened() const { return !lines_.isEmpty(); }

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

  private:
    void fitPath();
    // The panel's least height: every line of its text at its width, MaxLines at most.
    void fitHeight();
    QString lead_, path_, shown_;
    QStringList lines_; // the lines drawn when the text is shortened; empty otherwise
};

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
    StatusLabel *textPanel() const { return text_; }

  private:
    QProgressBar *gauge_;
    StatusLabel *text_;
    bool stop_ = false;
};

} // namespace qelt
