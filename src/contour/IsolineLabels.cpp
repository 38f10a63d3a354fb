// Isoline labels: places found by scanning an image of the section for stretches of each
// labelled isoline that are straight enough to carry a boxed text, and their drawing.
#include "contour/PseudoSectionModel.h"
#include "platform/ColorInt.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

namespace qelt
{

namespace
{

// Placing and drawing both take this font, so the boxes measured during the scan match the drawn
// text.
QFont labelFont()
{
    QFont f(QStringLiteral("Arial"), 6);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// A centre pixel where a label box fits. fit is 1 at base size and 2 or 3 after passing the
// doubled or quadrupled box. rejected stops later sweeps, but the candidate keeps its earlier fit.
struct Candidate {
    int row, col;
    int fit = 1;
    bool rejected = false;
    bool vertical = false;
    bool chosen = false;
};

// The pixel grid of the scan: per pixel the index of the label whose line colour it has, or -1.
class LabelGrid
{
  public:
    // Every cell starts at -1. set ignores coordinates outside the grid, so boxes may be stamped
    // at the edges. at has no bounds test, so callers check inside first.
    LabelGrid(int w, int h) : w_(w), h_(h), cells_(std::size_t(w) * std::size_t(h), -1) {}
    int width() const { return w_; }
    int height() const { return h_; }
    int at(int row, int col) const { return cells_[std::size_t(row) * std::size_t(w_) + std::size_t(col)]; }
    void set(int row, int col, int v)
    {
        if (row >= 0 && row < h_ && col >= 0 && col < w_)
            cells_[std::size_t(row) * std::size_t(w_) + std::size_t(col)] = v;
    }
    bool inside(int row, int col) const { return row >= 0 && row < h_ && col >= 0 && col < w_; }

  private:
    int w_, h_;
    std::vector<int> cells_;
};

// Along a column (or row) segment: the line must cross exactly once and no other label
// may be there.
bool crossesOnce(const LabelGrid &g, int c, bool alongRows, int fixed, int from, int to)
{
    // Exactly one pixel of this label must lie on the segment. A line running along it, crossing
    // twice, missing it, or any pixel of another label fails, as does leaving the grid.
    int own = 0;
    for (int i = from; i <= to; ++i) {
        const int row = alongRows ? i : fixed, col = alongRows ? fixed : i;
        if (!g.inside(row, col))
            return false;
        const int v = g.at(row, col);
        if (v == c)
            ++own;
        else if (v >= 0)
            return false;
    }
    return own == 1;
}

bool freeOfLines(const LabelGrid &g, bool alongRows, int fixed, int from, int to)
{
    for (int i = from; i <= to; ++i) {
        const int row = alongRows ? i : fixed, col = alongRows ? fixed : i;
        if (!g.inside(row, col) || g.at(row, col) >= 0)
            return false;
    }
    return true;
}

// The three tests of a label box of half sizes hw x hh centred on (row, col).
bool boxFits(const LabelGrid &g, int c, int row, int col, int hw, int hh, int q, bool vertical)
{
    // The two short side segments of half length q and the full side segments must each cross the
    // line once. This forces the single crossing on each side to lie within q of the centre. The
    // top and bottom edges must hold no line.
    if (!vertical) {
        return crossesOnce(g, c, true, col - hw, row - q, row + q) &&
               crossesOnce(g, c, true, col + hw, row - q, row + q) &&
               crossesOnce(g, c, true, col - hw, row - hh, row + hh) &&
               crossesOnce(g, c, true, col + hw, row - hh, row + hh) &&
               freeOfLines(g, false, row - hh, col - hw, col + hw) &&
               freeOfLines(g, false, row + hh, col - hw, col + hw);
    }
    // Turned box: the line runs through its top and bottom rows, its sides stay free.
    return crossesOnce(g, c, false, row - hh, col - q, col + q) &&
           crossesOnce(g, c, false, row + hh, col - q, col + q) &&
           crossesOnce(g, c, false, row - hh, col - hw, col + hw) &&
           crossesOnce(g, c, false, row + hh, col - hw, col + hw) &&
           freeOfLines(g, true, col - hw, row - hh, row + hh) &&
           freeOfLines(g, true, col + hw, row - hh, row + hh);
}

} // namespace

std::vector<tmet> PseudoSectionModel::PlaceIsolineLabels(const QImage &image) const
{
    std::vector<tmet> placements;
    const int W = image.width(), H = image.height();
    // An image of 9 pixels or fewer in either direction gets no labels.
    if (W <= 9 || H <= 9)
        return placements;
    const std::vector<LevelLabel> labels = LevelLabelTexts();
    if (labels.empty())
        return placements;

    // Each pixel takes the index of the first label with exactly its colour. Pixels matching no
    // label stay -1.
    LabelGrid grid(W, H);
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < H; ++row) {
        const QRgb *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(row));
        for (int col = 0; col < W; ++col) {
            const std::int32_t c = colorToInt(QColor(line[col]));
            for (std::size_t k = 0; k < labels.size(); ++k)
                if (labels[k].Color == c) {
                    grid.set(row, col, int(k));
                    break;
                }
        }
    }

    const QFontMetrics fm(labelFont());
    for (int c = 0; c < int(labels.size()); ++c) {
        // The box is 1.5 times the text's advance and line height. q0 is a sixth of the height, at
        // least 1. For example, text 20 wide and 10 high gives w 30, h 15, hw0 15, hh0 7 and q0 2.
        const int w = int(std::nearbyint(1.5 * fm.horizontalAdvance(labels[std::size_t(c)].Text)));
        const int h = int(std::nearbyint(1.5 * fm.height()));
        const int hw0 = w / 2, hh0 = h / 2, q0 = std::max(1, h / 6);

        std::vector<Candidate> cands;
        auto search = [&](bool vertical) {
            // A turned box takes its half width from the text height and vice versa.
            const int bw = vertical ? hh0 : hw0, bh = vertical ? hw0 : hh0;
            // Centres lie on the line itself and at least three half sizes from every edge.
            for (int row = 3 * bh; row <= H - 3 * bh; ++row)
                for (int col = 3 * bw; col <= W - 3 * bw; ++col)
                    if (grid.inside(row, col) && grid.at(row, col) == c &&
                        boxFits(grid, c, row, col, bw, bh, q0, vertical))
                        cands.push_back({row, col, 1, false, vertical, false});
            // Sweep 1 tests boxes at twice the base size and sweep 2 at four times. A candidate
            // whose enlarged box would leave the image is skipped, neither promoted nor rejected.
            // When nobody passes a sweep, the larger one is not tried.
            for (int sweep = 1; sweep <= 2; ++sweep) {
                const int f = 1 << sweep;
                bool anyPassed = false;
                for (Candidate &cd : cands) {
                    if (cd.rejected)
                        continue;
                    const int cw = (cd.vertical ? hh0 : hw0) * f, ch = (cd.vertical ? hw0 : hh0) * f;
                    if (cd.row - ch < 0 || cd.row + ch >= H || cd.col - cw < 0 || cd.col + cw >= W)
                        continue;
                    if (boxFits(grid, c, cd.row, cd.col, cw, ch, q0 * f, cd.vertical)) {
                        cd.fit = sweep + 1;
                        anyPassed = true;
                    } else {
                        cd.rejected = true;
                    }
                }
                if (!anyPassed)
                    break;
            }
        };
        search(false);
        // Turned boxes are searched only when the flat search gave three candidates or fewer. They
        // join the same list.
        if (cands.size() <= 3)
            search(true);
        if (cands.empty())
            continue;

        // n is the best fit reached. The first pick is the candidate of exactly that fit nearest
        // the image centre.
        int n = 0;
        for (const Candidate &cd : cands)
            n = std::max(n, cd.fit);
        std::vector<int> chosen;
        {
            int best = -1;
            double bestDist = 0.0;
            for (int i = 0; i < int(cands.size()); ++i) {
                if (cands[std::size_t(i)].fit != n)
                    continue;
                const double d =
                    std::hypot(cands[std::size_t(i)].row - H / 2.0, cands[std::size_t(i)].col - W / 2.0);
                if (best < 0 || d < bestDist) {
                    best = i;
                    bestDist = d;
                }
            }
            if (best >= 0) {
                chosen.push_back(best);
                cands[std::size_t(best)].chosen = true;
            }
        }
        // Each level gets at most four labels. A further pick must, against every chosen one, be
        // more than a fifth of the height apart and a tenth of the width across, or the reverse.
        // On a 500x400 image that means dr > 80 and dc > 50, or dc > 100 and dr > 40. The largest
        // distance sum wins. When nothing qualifies, n drops to the next lower fit, stopping below
        // 1.
        while (!chosen.empty() && chosen.size() < 4) {
            int best = -1;
            double bestSum = -1.0;
            for (int i = 0; i < int(cands.size()); ++i) {
                const Candidate &cd = cands[std::size_t(i)];
                if (cd.fit != n || cd.chosen)
                    continue;
                bool farEnough = true;
                double sum = 0.0;
                for (int k : chosen) {
                    const double dr = std::abs(cd.row - cands[std::size_t(k)].row);
                    const double dc = std::abs(cd.col - cands[std::size_t(k)].col);
                    if (!((dr > H / 5.0 && dc > W / 10.0) || (dc > W / 5.0 && dr > H / 10.0)))
                        farEnough = false;
                    sum += std::hypot(dr, dc);
                }
                if (farEnough && sum > bestSum) {
                    best = i;
                    bestSum = sum;
                }
            }
            if (best < 0) {
                if (n > 1) {
                    --n;
                    continue;
                }
                break;
            }
            chosen.push_back(best);
            cands[std::size_t(best)].chosen = true;
        }
        for (int k : chosen) {
            const Candidate &cd = cands[std::size_t(k)];
            placements.push_back(
                {cd.col, cd.row, labels[std::size_t(c)].Color, labels[std::size_t(c)].Text, cd.vertical});
            // Keep later labels clear of this box.
            const int bw = cd.vertical ? h / 2 : w / 2, bh = cd.vertical ? w / 2 : h / 2;
            for (int row = cd.row - bh; row <= cd.row + bh; ++row)
                for (int col = cd.col - bw; col <= cd.col + bw; ++col)
                    grid.set(row, col, c);
        }
    }
    return placements;
}

void PseudoSectionModel::DrawRotatedText(QPainter &p, const std::vector<tmet> &placements, int left, int top,
                                         int right, int bottom, bool mirrored)
{
    // The outer save and restore keep the caller's font, hints, pen and brush.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = labelFont();
    p.setFont(font);
    const QFontMetrics fm(font);
    for (const tmet &m : placements) {
        // Placements are relative to the scanned area. Mirrored ones are measured back from the
        // right and bottom edges.
        const int x = mirrored ? right - m.Column : left + m.Column;
        const int y = mirrored ? bottom - m.Row : top + m.Row;
        const double tw = fm.horizontalAdvance(m.Text), th = fm.height();
        // The box's half width is half the text plus one digit's advance, and its half height is
        // half the line height. The corner radii are half of these. Pen width 0 is Qt's cosmetic
        // one-pixel pen.
        double g = fm.horizontalAdvance(QStringLiteral("1")) + tw / 2.0, v = th / 2.0;
        p.save();
        p.translate(x, y);
        // Rotation follows the translation, so the box turns about the label's centre.
        if (m.Vertical)
            p.rotate(-90.0); // text reads upwards
        p.setPen(QPen(colorFromInt(m.Color), 0));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(-g, -v, 2 * g, 2 * v), g / 2.0, v / 2.0);
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawText(QRectF(-tw / 2.0 - 1, -th / 2.0, tw + 2, th), Qt::AlignCenter, m.Text);
        p.restore();
    }
    p.restore();
}

void PseudoSectionModel::DrawIsolineLabels(QPainter &canvas, const QRect &pictureRect, const QRect &plotRect,
                                           bool mirrored)
{
    // Placements are recomputed only when the picture's size or position differs from
    // LabelGeometry. Otherwise the cached LabelPlacements are drawn.
    const QRect visible = pictureRect.intersected(plotRect);
    const int geometry[4] = {pictureRect.width(), pictureRect.height(), pictureRect.left(),
                             pictureRect.top()};
    if (!std::equal(std::begin(geometry), std::end(geometry), std::begin(LabelGeometry))) {
        LabelPlacements.clear();
        const int W = visible.width() + 1, H = visible.height() + 1;
        if (W > 9 && H > 9 && !visible.isEmpty()) {
            QImage scan(W, H, QImage::Format_RGB32);
            scan.fill(Qt::white);
            {
                QPainter p(&scan);
                p.setRenderHint(QPainter::Antialiasing, false);
                // The picture's origin is shifted to where it sits relative to the visible corner.
                // When mirrored, it is flipped within the picture height. The Metafile is then
                // scaled from its recorded size to the picture size, so the flip works in pixels.
                p.translate(pictureRect.left() - visible.left(), pictureRect.top() - visible.top());
                if (mirrored) {
                    p.translate(0, pictureRect.height());
                    p.scale(1.0, -1.0);
                }
                p.scale(double(pictureRect.width()) / MetafileWidth,
                        double(pictureRect.height()) / MetafileHeight);
                p.drawPicture(0, 0, Metafile);
            }
            LabelPlacements = PlaceIsolineLabels(scan);
        }
        // The geometry is stored even when the area was too small to scan, so it is not retried on
        // each paint.
        std::copy(std::begin(geometry), std::end(geometry), std::begin(LabelGeometry));
    }
    // The scan already drew the picture mirrored, so the found positions are in screen orientation
    // and are drawn unmirrored.
    DrawRotatedText(canvas, LabelPlacements, visible.left(), visible.top(), visible.right(), visible.bottom(),
                    false);
}

} // namespace qelt
