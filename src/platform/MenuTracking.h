#pragma once
// Menus that stay open after a click on a switch-like item, and hints shown on a right click
// over a menu item.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace qelt
{

// Watches menus (and the submenus they open): a click or Enter on an item asks OnTrack with
// mayClose = true; when the handler sets it false the item is triggered at once and the menu
// stays open. Double clicks on items do nothing. Right-button releases over an item call
// OnHint with that item.
class MenuTracker : public QObject
{
    Q_OBJECT
  public:
    explicit MenuTracker(QObject *parent = nullptr);

    bool Tracking = false;
    std::function<void(QMenu *menu, QAction *item, bool &mayClose)> OnTrack;
    std::function<void(QAction *item)> OnHint;

    // Watches a menu and every submenu under it, also those added later.
    void Watch(QMenu *menu);
    // Watches every menu of a menu bar.
    void Watch(QMenuBar *bar);
    // The item last highlighted in a watched menu (none after a menu closed).
    QAction *HintItem() const { return hintItem_; }

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // Decides for one item; true when the menu is to stay open.
    bool keepOpen(QMenu *menu, QAction *item);
    QPointer<QAction> hintItem_;
};

// A hint as shown in the help window: "|" and "!" become blanks and runs of blanks one blank
// (the first character stays as it is).
QString MenuHintText(const QString &hint);

} // namespace qelt
