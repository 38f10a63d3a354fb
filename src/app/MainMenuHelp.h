#pragma once
// The main menu's switch items stay open on a click (items whose data is 999), and a right
// click on a menu item shows its hint in the "Help info" window.
#include <QObject>

class QMainWindow;
class QPlainTextEdit;
class QWidget;

namespace qelt
{

class MenuTracker;

// Items of the main menu that toggle and keep the menu open carry this as their data.
inline constexpr int MenuSwitchTag = 999;

class MainMenuHelp : public QObject
{
    Q_OBJECT
  public:
    explicit MainMenuHelp(QMainWindow *window);
    MenuTracker *Tracker() const { return tracker_; }
    // The "Help info" window (made on first use).
    QWidget *HelpInfoWindow();
    QPlainTextEdit *HelpInfoText();
    // Puts a hint into the help window and shows the window when hidden.
    void ShowHint(const QString &hint);

  private:
    QMainWindow *window_;
    MenuTracker *tracker_;
    QWidget *help_ = nullptr;
    QPlainTextEdit *text_ = nullptr;
};

} // namespace qelt
