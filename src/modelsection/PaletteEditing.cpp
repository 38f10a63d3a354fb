/*
 * Keeps a fixed 256-entry colour grid plus the editing state of a gradient palette's scale strip.
 * The state covers drawing the strip and turning mouse positions into tick selection, dragging,
 * insertion and deletion. Colours are ints with red in the low byte, green in the next and blue in
 * the third. The strip has 10-pixel margins at left and right, and the tick marks sit in rows 1 to
 * 10. MouseMove must run before MouseDown, which reads the position MouseMove stored. Every change
 * to the tick positions ends in SortTicks, which keeps positions ascending with their colours
 * paired.
 */
#include "modelsection/PaletteEditing.h"

#include "numerics/Numerics.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

std::int32_t rgb(int r, int g, int b)
{
    // For example, rgb(1, 2, 3) gives 1 + 2·256 + 3·65536 = 197121.
    return r | (g << 8) | (b << 16);
}

QColor qcolor(std::int32_t c)
{
    c = ResolveSystemColor(c);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Grid layout: entries 0–9 are fixed, 10–29 are a grey ramp, 30–245 are 18 hue groups of 12 (six
// deep shades, then six tints), and 246–255 are fixed.
std::array<std::int32_t, 256> buildGrid()
{
    std::array<std::int32_t, 256> g{};
    const int first[10][3] = {{255, 255, 255}, {0, 255, 255},  {255, 0, 255}, {0, 0, 255},
                              {255, 255, 0},   {0, 255, 0},    {255, 0, 0},   {128, 128, 128},
                              {160, 160, 164}, {255, 251, 240}};
    for (int i = 0; i < 10; ++i)
        g[size_t(i)] = rgb(first[i][0], first[i][1], first[i][2]);
    for (int i = 0; i < 20; ++i) {
        // The greys run from 14 at i = 0 up to 242 at i = 19, in steps of 12.
        const int v = 14 + 12 * i;
        g[size_t(10 + i)] = rgb(v, v, v);
    }
    // Hue groups: main channels (bit 0 R, 1 G, 2 B), secondary channel and its kind
    // (2 two-thirds, 1 one-third, 0 none).
    struct Group {
        int main, secondary, kind;
    };
    const Group groups[18] = {{3, 0, 0}, {2, 0, 2}, {2, 0, 1}, {2, 0, 0}, {2, 2, 1}, {2, 2, 2},
                              {6, 0, 0}, {4, 1, 2}, {4, 1, 1}, {4, 0, 0}, {4, 0, 1}, {4, 0, 2},
                              {5, 0, 0}, {1, 2, 2}, {1, 2, 1}, {1, 0, 0}, {1, 1, 1}, {1, 1, 2}};
    for (int h = 0; h < 18; ++h) {
        const Group &gr = groups[h];
        for (int tint = 0; tint < 2; ++tint)
            for (int k = 0; k < 6; ++k) {
                int ch[3];
                for (int c = 0; c < 3; ++c) {
                    const bool isMain = gr.main & (1 << c);
                    const bool isSecondary = gr.kind != 0 && gr.secondary == c;
                    // Deep shades ramp the main channels from 80 to 255, and the secondary channel
                    // from 50 to 170 or from 25 to 85. Tints keep the main channels at 255. For
                    // group {4, 1, 2} at k = 0, blue is 80, green is 50 and red is 0.
                    if (!tint)
                        ch[c] = isMain        ? 80 + 35 * k
                                : isSecondary ? (gr.kind == 2 ? 50 + 24 * k : 25 + 12 * k)
                                              : 0;
                    else
                        ch[c] = isMain        ? 255
                                : isSecondary ? (gr.kind == 2 ? 170 + 14 * k : 87 + 28 * k)
                                              : 37 + 35 * k;
                }
                // Group h fills indexes 30 + 12h to 41 + 12h; the last group ends at 245.
                g[size_t(30 + 12 * h + 6 * tint + k)] = rgb(ch[0], ch[1], ch[2]);
            }
    }
    const int last[10][3] = {{166, 202, 240}, {192, 220, 192}, {192, 192, 192}, {0, 128, 128}, {128, 0, 128},
                             {0, 0, 128},     {128, 128, 0},   {0, 128, 0},     {128, 0, 0},   {0, 0, 0}};
    for (int i = 0; i < 10; ++i)
        g[size_t(246 + i)] = rgb(last[i][0], last[i][1], last[i][2]);
    return g;
}

} // namespace

const std::array<std::int32_t, 256> &PaletteGridColors()
{
    // The grid is built once, on first call; static-local initialisation is thread-safe.
    static const std::array<std::int32_t, 256> grid = buildGrid();
    return grid;
}

// Linear search that returns the lowest matching index, or -1 for a colour outside the grid.
int FindGridColor(std::int32_t color)
{
    const auto &g = PaletteGridColors();
    for (int i = 0; i < 256; ++i)
        if (g[size_t(i)] == color)
            return i;
    return -1;
}

void PaletteEditing::DrawScale(QImage &picture) const
{
    const int W = picture.width(), H = picture.height();
    Palette.NormalizePositions();
    picture.fill(Qt::white);
    // A picture 20 pixels wide or narrower, or a palette with fewer than two colours, is left
    // plain white.
    if (W <= 20 || Palette.Colors.size() < 2)
        return;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    // One ramp entry per pixel column, from x = 10 to x = W − 11.
    const int n = W - 20;
    const bool stepped = Palette.Stepped && Palette.SteppedAllowed && Palette.Steps >= 1;
    const arofintM ramp =
        GradPalette::BuildColorRamp(stepped ? Palette.Steps : n, Palette.Colors, Palette.Positions);
    for (int i = 0; i < n; ++i) {
        std::int32_t c;
        if (stepped) {
            // Each step covers n/Steps columns. With n = 100 and Steps = 4 the band is 25: i = 10
            // gives −0.1, which becomes 0, and i = 99 gives 3.46, which becomes 3. The clamp keeps
            // the edge columns in range.
            const double band = double(n) / Palette.Steps;
            const int k = std::clamp(RoundToInt(i / band - 0.5), 0, Palette.Steps);
            c = ramp[size_t(k)];
        } else {
            c = ramp[size_t(i)];
        }
        p.setPen(qcolor(c));
        p.drawLine(10 + i, 10, 10 + i, H - 1);
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(10, 10, W - 21, H - 11);
    for (size_t t = 0; t < Palette.Colors.size(); ++t) {
        // A position is a percent of the strip: n = 200 and a position of 25 give x = 60.
        const int x = RoundToInt(n * Palette.Positions[t] / 100 + 10);
        p.setBrush(qcolor(12632256));
        // The selected tick is outlined in a different pen colour from the others.
        p.setPen(qcolor(std::int32_t(t) == SelectedTick ? 255 : 8421504));
        p.drawPolygon(QPolygon(
            {QPoint(x, 10), QPoint(x - 3, 7), QPoint(x - 4, 1), QPoint(x + 4, 1), QPoint(x + 3, 7)}));
    }
    // The lowest count sits on the base at H − 2, and the highest sits half the picture's height
    // above it. Each point lies at the centre of one of N equal slices: with n = 200 and N = 50, j
    // = 0 gives x = 12.
    if (Histogram.size() > 11) {
        const auto [lo, hi] = std::minmax_element(Histogram.begin(), Histogram.end());
        const double span = double(*hi) - double(*lo);
        const size_t N = Histogram.size();
        QPolygon line;
        for (size_t j = 0; j < N; ++j) {
            // Equal counts have no vertical scale: the line lies on the base.
            const double f = span > 0 ? (Histogram[j] - *lo) / span : 0.0;
            line << QPoint(RoundToInt(n * (j + 0.5) / double(N) + 10), RoundToInt(H - 2 - (H / 2.0) * f));
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(qcolor(12632256));
        p.drawPolyline(line);
    }
}

bool PaletteEditing::MouseMove(int x, int y, int width, int height)
{
    // x = 10 maps to 0 and x = width − 10 maps to 100.
    MouseXPercent = double(x - 10) / (width - 20) * 100;
    MouseYPercent = double(y) / height * 100;
    MouseX = x;
    MouseY = y;
    // A drag only moves a tick strictly inside 0 to 100. The result is true only when a tick
    // moved.
    if (DraggedTick >= 0 && size_t(DraggedTick) < Palette.Positions.size() && MouseXPercent > 0 &&
        MouseXPercent < 100) {
        Palette.Positions[size_t(DraggedTick)] = MouseXPercent;
        SortTicks();
        return true;
    }
    return false;
}

bool PaletteEditing::MouseDown(bool left, bool ctrl, int width)
{
    // Only presses in the tick rows (y of 9 or less) count.
    if (MouseY > 9)
        return false;
    Palette.NormalizePositions();
    const double xp = MouseXPercent;
    int near = -1;
    double best = 0;
    for (size_t t = 0; t < Palette.Positions.size(); ++t) {
        const double d = std::fabs(Palette.Positions[t] - xp);
        if (near < 0 || d < best) {
            near = int(t);
            best = d;
        }
    }
    // The nearest tick is ignored when it is 5 pixels or more away: with a width of 220, a gap of
    // 3% is 6 pixels.
    if (near >= 0 && best / 100 * (width - 20) >= 5)
        near = -1;
    const int last = int(Palette.Colors.size()) - 1;
    const bool inside = xp >= 0 && xp <= 100;
    int result = -1;
    // Ctrl on an empty spot inserts the colour already shown there. SelectedTick is set before
    // sorting so that it follows the new tick to its sorted place.
    if (ctrl && inside && near < 0) {
        Palette.Colors.push_back(ColorAtPosition(xp));
        Palette.Positions.push_back(xp);
        SelectedTick = int(Palette.Colors.size()) - 1;
        SortTicks();
        result = SelectedTick;
    } else if (ctrl && inside && near > 0 && near < last) {
        Palette.Colors.erase(Palette.Colors.begin() + near);
        Palette.Positions.erase(Palette.Positions.begin() + near);
        SelectedTick = near;
        SortTicks();
        result = near;
    } else if (left && !ctrl && inside && near > 0 && near < last) {
        DraggedTick = near;
        result = near;
    }
    if (result < 0)
        return false;
    SelectedTick = std::min(result, int(Palette.Colors.size()) - 1);
    // GridIndex becomes −1 when the selected colour is not in the grid.
    GridIndex = FindGridColor(Palette.Colors[size_t(SelectedTick)]);
    return true;
}

bool PaletteEditing::DeleteSelected()
{
    const int last = int(Palette.Colors.size()) - 1;
    // The end ticks are kept. After a deletion, the selection keeps its index, which now names the
    // following tick.
    if (SelectedTick <= 0 || SelectedTick >= last)
        return false;
    Palette.Colors.erase(Palette.Colors.begin() + SelectedTick);
    Palette.Positions.erase(Palette.Positions.begin() + SelectedTick);
    const int keep = SelectedTick;
    SortTicks();
    // SortTicks re-finds the selection by position, so the index is set back afterwards.
    SelectedTick = keep;
    return true;
}

void PaletteEditing::SetSelectedColor(std::int32_t color)
{
    if (SelectedTick >= 0 && size_t(SelectedTick) < Palette.Colors.size())
        Palette.Colors[size_t(SelectedTick)] = color;
}

std::int32_t PaletteEditing::ColorAtPosition(double p) const
{
    std::int32_t result = 0;
    const auto &pos = Palette.Positions;
    const auto &col = Palette.Colors;
    // Each channel is interpolated linearly between the bracketing ticks. With red 200 at 20 and
    // red 100 at 60, p = 30 gives t = 0.25 and red 175. The loop does not stop at the first match,
    // so a position equal to an inner tick takes the later segment. A position outside every
    // segment gives 0.
    for (size_t i = 0; i + 1 < pos.size() && i + 1 < col.size(); ++i) {
        if (!(pos[i] <= p && p <= pos[i + 1]))
            continue;
        // Two ticks at the same position give t = 0, which is the left colour.
        const double t = pos[i + 1] == pos[i] ? 0.0 : (p - pos[i]) / (pos[i + 1] - pos[i]);
        std::int32_t c = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const double a = (col[i] >> shift) & 0xFF, b = (col[i + 1] >> shift) & 0xFF;
            c |= std::clamp(RoundToInt(a + (b - a) * t), 0, 255) << shift;
        }
        result = c;
    }
    return result;
}

void PaletteEditing::SortTicks()
{
    auto &pos = Palette.Positions;
    auto &col = Palette.Colors;
    const bool hasSelected = SelectedTick >= 0 && size_t(SelectedTick) < pos.size();
    const bool hasDragged = DraggedTick >= 0 && size_t(DraggedTick) < pos.size();
    const double selectedAt = hasSelected ? pos[size_t(SelectedTick)] : 0;
    const double draggedAt = hasDragged ? pos[size_t(DraggedTick)] : 0;
    // The bubble sort swaps positions and colours together, so each colour stays with its tick.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (size_t i = 0; i + 1 < pos.size() && i + 1 < col.size(); ++i)
            if (pos[i] > pos[i + 1]) {
                std::swap(pos[i], pos[i + 1]);
                std::swap(col[i], col[i + 1]);
                swapped = true;
            }
    }
    // The indexes are re-found by value. With two ticks at an equal position, the index goes to
    // the first of them.
    const auto firstAt = [&](double v) {
        return std::int32_t(std::find(pos.begin(), pos.end(), v) - pos.begin());
    };
    if (hasSelected)
        SelectedTick = firstAt(selectedAt);
    if (hasDragged)
        DraggedTick = firstAt(draggedAt);
}

} // namespace qelt
