#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qelt
{

namespace
{

// r moved (not resized) to lie inside area as far as its size allows.
QRect MovedInside(QRect r, const QRect &area)
{
    r.moveLeft(std::clamp(r.left(), area.left(), std::max(area.left(), area.right() + 1 - r.width())));
    r.moveTop(std::clamp(r.top(), area.top(), std::max(area.top(), area.bottom() + 1 - r.height())));
    return r;
}

} // namespace

QRect PlaceWindowFrame(QSize frameSize, const QRect &parentFrame, const QRect &keepClear,
                       const QRect &available)
{
    const QSize size(std::min(frameSize.width(), available.width()),
                     std::min(frameSize.height(), available.height()));
    // Beside the parent, top edges level, when the whole window fits there.
    const QRect right(QPoint(parentFrame.right() + 1, parentFrame.top()), size);
    if (right.right() <= available.right())
        return MovedInside(right, available);
    const QRect left(QPoint(parentFrame.left() - size.width(), parentFrame.top()), size);
    if (left.left() >= available.left())
        return MovedInside(left, available);
    // Over the parent, below its menu bar: that part of the screen is what the window may take.
    QRect area = available;
    if (!keepClear.isEmpty() && keepClear.bottom() + 1 > area.top())
        area.setTop(std::min(keepClear.bottom() + 1, available.bottom() - 100));
    const QSize over(std::min(size.width(), area.width()), std::min(size.height(), area.height()));
    return MovedInside(QRect(QPoint(parentFrame.left() + 24, std::max(parentFrame.top(), area.top())), over),
                       area);
}

void PlaceToolWindow(QWidget &window, const QWidget *parent)
{
    const QWidget *top = parent ? parent->window() : nullptr;
    QScreen *screen = top && top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The frame's extra size is known once the window manager framed a shown window.
    const QMargins frame(window.geometry().left() - window.frameGeometry().left(),
                         window.geometry().top() - window.frameGeometry().top(),
                         window.frameGeometry().right() - window.geometry().right(),
                         window.frameGeometry().bottom() - window.geometry().bottom());
    const QSize frameSize = window.size().grownBy(frame);
    QRect placed;
    if (!top) {
        placed = QRect(QPoint(), QSize(std::min(frameSize.width(), available.width()),
                                       std::min(frameSize.height(), available.height())));
        placed.moveCenter(available.center());
    } else {
        QRect menu;
        if (const auto *main = qobject_cast<const QMainWindow *>(top); main && main->menuWidget())
            menu = QRect(main->menuWidget()->mapToGlobal(QPoint(0, 0)), main->menuWidget()->size());
        placed = PlaceWindowFrame(frameSize, top->frameGeometry(), menu, available);
    }
    const QRect client = placed.marginsRemoved(frame);
    window.resize(client.size());
    window.move(placed.topLeft()); // move() places the frame's top-left corner
}

} // namespace qelt
