#pragma once
// Editing a colour palette with the mouse, without widgets: the scale picture with its tick
// symbols and an optional histogram, adding, removing and dragging ticks, recolouring the
// selected tick from the 16 x 16 colour grid. The palette editor window shows these.
#include "modelsection/GradPalette.h"

#include <QImage>

#include <array>

namespace qelt
{

// The colours of the 16 x 16 grid, row-major, as colour integers.
const std::array<std::int32_t, 256> &PaletteGridColors();
// Index of a colour in the grid, -1 when absent.
int FindGridColor(std::int32_t color);

class PaletteEditing
{
  public:
    explicit PaletteEditing(GradPalette &palette) : Palette(palette) {}

    GradPalette &Palette;
    std::int32_t SelectedTick = 0;
    std::int32_t DraggedTick = -1;
    arofintM Histogram;
    // Last mouse position on the scale picture: percent of the scale and of the height, pixels.
    double MouseXPercent = 0, MouseYPercent = 0;
    int MouseX = 0, MouseY = 0;
    // The grid cell to show as current after a press picked a tick (-1 none).
    int GridIndex = -1;

    // Draws the scale into a picture of width x height pixels (white background).
    void DrawScale(QImage &picture) const;
    // Mouse on the scale picture (pixels); true when the scale must be redrawn.
    bool MouseMove(int x, int y, int width, int height);
    bool MouseDown(bool left, bool ctrl, int width);
    void MouseUp() { DraggedTick = -1; }
    // Delete key: removes the selected tick unless it is an end tick.
    bool DeleteSelected();
    // The grid colour for the selected tick.
    void SetSelectedColor(std::int32_t color);

    std::int32_t ColorAtPosition(double p) const;
    void SortTicks();
};

} // namespace qelt
