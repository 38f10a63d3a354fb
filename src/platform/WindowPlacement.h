#pragma once
// Where a new tool window or dialog opens: inside the screen's available area, beside its parent
// window or over it, never over the parent's menu bar.
#include <QMargins>
#include <QRect>

class QWidget;

namespace qelt
{

// The frame rectangle for a window whose frame would be frameSize: to the right of the parent's
// frame, else to its left, else over the parent below keepClear (its menu bar, in global
// coordinates); shrunk and moved to lie inside available.
QRect PlaceWindowFrame(QSize frameSize, const QRect &parentFrame, const QRect &keepClear,
                       const QRect &available);

// Places window (before or after it is shown) by PlaceWindowFrame on the parent's screen, the
// parent's menu bar kept clear; on the primary screen's centre without a parent. The window is
// laid out first, so it opens at the size placed; one not framed yet is taken to get a frame
// like its parent's.
void PlaceToolWindow(QWidget &window, const QWidget *parent);

} // namespace qelt
