#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <utility>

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

// The lowest global row of window's strip of bars: its title bar, and for a main window its menu
// bar and the tool bars along its top.
int BarsBottom(const QWidget &window)
{
    int bottom = window.geometry().top() - 1;
    if (const auto *main = qobject_cast<const QMainWindow *>(&window)) {
        if (const QWidget *m = main->menuWidget(); m && m->isVisible())
            bottom = std::max(bottom, m->mapToGlobal(QPoint(0, m->height() - 1)).y());
        for (const QToolBar *bar : main->findChildren<QToolBar *>(QString(), Qt::FindDirectChildrenOnly))
            if (bar->isVisible() && main->toolBarArea(bar) == Qt::TopToolBarArea)
                bottom = std::max(bottom, bar->mapToGlobal(QPoint(0, bar->height() - 1)).y());
    }
    return bottom;
}

} // namespace

QRect PlaceWindowFrame(QSize frameSize, const QRect &parentFrame, const QRect &keepClear,
                       const QRect &available, const std::vector<OpenWindowFrame> &others)
{
    const QSize size(std::min(frameSize.width(), available.width()),
                     std::min(frameSize.height(), available.height()));
    std::vector<QRect> places;
    // Beside the parent, top edges level, when the whole window fits there.
    const QRect right(QPoint(parentFrame.right() + 1, parentFrame.top()), size);
    if (right.right() <= available.right())
        places.push_back(MovedInside(right, available));
    const QRect left(QPoint(parentFrame.left() - size.width(), parentFrame.top()), size);
    if (left.left() >= available.left())
        places.push_back(MovedInside(left, available));
    // Over the parent, below its bars: that part of the screen is what the window may take,
    // at its top or its bottom.
    QRect area = available;
    if (!keepClear.isEmpty() && keepClear.bottom() + 1 > area.top())
        area.setTop(std::min(keepClear.bottom() + 1, available.bottom() - 100));
    const QSize over(std::min(size.width(), area.width()), std::min(size.height(), area.height()));
    places.push_back(MovedInside(
        QRect(QPoint(parentFrame.left() + 24, std::max(parentFrame.top(), area.top())), over), area));
    places.push_back(
        MovedInside(QRect(QPoint(parentFrame.left() + 24, area.bottom() + 1 - over.height()), over), area));
    // What a place costs the other windows: bars covered first, then the area covered.
    auto cost = [&](const QRect &r) {
        bool bars = false;
        long long covered = 0;
        for (const OpenWindowFrame &w : others) {
            bars = bars || r.intersects(w.Bars);
            const QRect common = r.intersected(w.Frame);
            covered += common.isEmpty() ? 0 : static_cast<long long>(common.width()) * common.height();
        }
        return std::pair(bars, covered);
    };
    const QRect *best = &places.front();
    auto bestCost = cost(*best);
    for (const QRect &r : places)
        if (const auto c = cost(r); c < bestCost)
            best = &r, bestCost = c;
    return *best;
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
        // The parent keeps its menu bar and tool bars, the run button among them.
        const QRect parentFrame = top->frameGeometry();
        const QRect parentBars(parentFrame.topLeft(), QPoint(parentFrame.right(), BarsBottom(*top)));
        // The program's other windows on the screen, to be left usable where there is room.
        std::vector<OpenWindowFrame> others;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w == &window || w == top || !w->isVisible() || w->isMinimized() ||
                !(w->windowType() == Qt::Window || w->windowType() == Qt::Dialog ||
                  w->windowType() == Qt::Tool))
                continue;
            const QRect frame = w->frameGeometry();
            others.push_back({frame, QRect(frame.topLeft(), QPoint(frame.right(), BarsBottom(*w)))});
        }
        placed = PlaceWindowFrame(frameSize, parentFrame, parentBars, available, others);
    }
    // The client's rectangle, not move(): before the window is mapped Qt may take a move()'s
    // point for the client's corner (it does once showing resizes the window), which puts the
    // window manager's title bar above the placed frame.
    window.setGeometry(placed.marginsRemoved(frame));
}

} // namespace qelt
