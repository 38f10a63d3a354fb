#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QLayout>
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

// The window manager's frame around window, as far as Qt knows it (none before it is mapped).
QMargins FrameMargins(const QWidget &window)
{
    const QRect client = window.geometry(), frame = window.frameGeometry();
    return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
            frame.bottom() - client.bottom()};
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
    // Showing lays the window out and grows it to its layout's minimum: take that size now, so
    // the window opens at the size it was placed with.
    window.ensurePolished();
    if (QLayout *layout = window.layout())
        layout->activate();
    // The frame is known once the window manager has framed the window; before it is first
    // mapped, the parent's frame (the same window manager's) stands in for it.
    QMargins frame = FrameMargins(window);
    if (frame.isNull() && top)
        frame = FrameMargins(*top);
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
    // The client's rectangle, not move(): before the window is mapped Qt may take a move()'s
    // point for the client's corner (it does once showing resizes the window), which puts the
    // window manager's title bar above the placed frame.
    window.setGeometry(placed.marginsRemoved(frame));
}

} // namespace qelt
