#pragma once
// Where a new tool window or dialog opens: inside the screen's available area, beside its parent
// window or over it, never over the parent's menu bar or tool bars.
#include <QMargins>
#include <QRect>

#include <vector>

class QWidget;

namespace qelt
{

// Another open window of the program: its frame, and the strip at its top (title, menu and tool
// bars) a new window must leave free for it to be used.
struct OpenWindowFrame {
    QRect Frame;
    QRect Bars;
};

// The frame rectangle for a window whose frame would be frameSize: to the right of the parent's
// frame, else to its left, else over the parent below keepClear (its title, menu and tool bars, in
// global coordinates), at the top or the bottom of the room there; shrunk and moved to lie inside
// available. Of these places the first is taken that leaves every other open window's bars free
// and covers the least of those windows.
QRect PlaceWindowFrame(QSize frameSize, const QRect &parentFrame, const QRect &keepClear,
                       const QRect &available, const std::vector<OpenWindowFrame> &others = {});

// Places window (before or after it is shown) by PlaceWindowFrame on the parent's screen, the
// parent's menu bar and top tool bars kept clear and the program's other visible windows
// counted; on the primary screen's centre without a parent. The window is laid out first, so it
// opens at the size placed; one not framed yet is taken to get a frame like its parent's.
void PlaceToolWindow(QWidget &window, const QWidget *parent);

} // namespace qelt
