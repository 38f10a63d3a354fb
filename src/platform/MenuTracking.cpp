/*
 * Installs itself as event filter on menus and their submenus, turning left-button releases and
 * Enter on plain enabled items into a question to OnTrack. When OnTrack clears mayClose, the item
 * is triggered here and the event swallowed, so the menu stays open. Right-button releases go to
 * OnHint, and the hovered action is remembered until the menu hides. A dynamic property on each
 * menu keeps repeated Watch calls from adding a second filter.
 */
#include "platform/MenuTracking.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

namespace qelt
{

MenuTracker::MenuTracker(QObject *parent) : QObject(parent) {}

void MenuTracker::Watch(QMenu *menu)
{
    // The property guards against duplicate filters and connections, and ends the recursion when a
    // submenu is reached twice.
    if (!menu || menu->property("qeltMenuTracked").toBool())
        return;
    menu->setProperty("qeltMenuTracked", true);
    menu->installEventFilter(this);
    connect(menu, &QMenu::hovered, this, [this](QAction *a) { hintItem_ = a; });
    connect(menu, &QMenu::aboutToHide, this, [this] { hintItem_ = nullptr; });
    // Submenus may be added after this call: look again whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *a : menu->actions())
            if (a->menu())
                Watch(a->menu());
    });
    for (QAction *a : menu->actions())
        if (a->menu())
            Watch(a->menu());
}

void MenuTracker::Watch(QMenuBar *bar)
{
    for (QAction *a : bar->actions())
        if (a->menu())
            Watch(a->menu());
}

bool MenuTracker::keepOpen(QMenu *menu, QAction *item)
{
    // Submenu openers, separators, disabled items, and every item while Tracking is off, keep the
    // platform's behaviour.
    if (!Tracking || !item || item->menu() || item->isSeparator() || !item->isEnabled())
        return false;
    bool mayClose = true;
    if (OnTrack)
        OnTrack(menu, item, mayClose);
    if (mayClose)
        return false;
    // Triggered here because the release is consumed; the repaint shows a changed check state.
    item->trigger();
    menu->update();
    return true;
}

bool MenuTracker::eventFilter(QObject *watched, QEvent *event)
{
    auto *menu = qobject_cast<QMenu *>(watched);
    if (!menu)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        QAction *item = menu->actionAt(e->position().toPoint());
        if (e->button() == Qt::RightButton) {
            if (item && OnHint)
                OnHint(item);
            // Swallowed over an item, so a right click neither triggers nor closes the menu.
            return item != nullptr;
        }
        if (e->button() == Qt::LeftButton)
            return keepOpen(menu, item);
        return false;
    }
    case QEvent::MouseButtonDblClick:
        return menu->actionAt(static_cast<QMouseEvent *>(event)->position().toPoint()) != nullptr;
    case QEvent::KeyPress: {
        auto *e = static_cast<QKeyEvent *>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            return keepOpen(menu, menu->activeAction());
        return false;
    }
    default:
        return false;
    }
}

QString MenuHintText(const QString &hint)
{
    QString t = hint;
    t.replace(QLatin1Char('|'), QLatin1Char(' ')).replace(QLatin1Char('!'), QLatin1Char(' '));
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        // A blank is skipped when the output already ends in one; index 0 is always copied.
        if (i > 0 && t[i] == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out.append(t[i]);
    }
    return out;
}

} // namespace qelt
