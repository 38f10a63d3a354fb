/*
 * Turns background sources into QImages for the model section: SEG-Y bytes are parsed into traces,
 * box-averaged onto a small grid and stretched into a bilinearly interpolated grey picture, while
 * other helpers hang a picture under the surface relief or emboss it. ReadSegyBackground chains
 * TextFile::ReadBytes, ParseSegyTraces, ReduceSegyGrid and SegyGridToImage, and stops at the first
 * step that refuses. The functions share no state; each reports refusal through a null image, a
 * copy of its input or a false result with why set.
 */
#include "app/BackgroundFiles.h"

#include "linefiles/TextFile.h"
#include "numerics/PixelRound.h"
#include "numerics/Numerics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace qelt
{

// ---------------------------------------------------------------- SEG-Y

double IbmToDouble(std::uint32_t w)
{
    // The low 24 bits are the fraction and bits 24 to 30 a base-16 exponent biased by 64, so the
    // value is fraction * 16^exponent / 2^24. For 0x41100000 the exponent is 1 and the fraction
    // 2^20, so ldexp(2^20, 4 - 24) gives 1.0.
    const std::uint32_t fraction = w & 0x00FFFFFFu;
    // A zero fraction is 0.0 whatever the sign and exponent bits hold.
    if (fraction == 0)
        return 0.0;
    const int exponent = int((w >> 24) & 0x7F) - 64;
    const double v = std::ldexp(double(fraction), 4 * exponent - 24);
    return (w & 0x80000000u) ? -v : v;
}

bool ParseSegyTraces(const QByteArray &bytes, SegyTraces &out, std::string *why)
{
    const auto fail = [why](const std::string &text) {
        if (why)
            *why = text;
        return false;
    };
    const qint64 size = bytes.size();
    // 3600 bytes are the 3200-byte text header plus the 400-byte binary header that holds the
    // sample count (offset 3220) and the format code (offset 3224).
    if (size < 3600)
        return fail("The file is too short for the SEG-Y headers.");
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    bool big = false;
    const auto u16 = [&](qint64 at) -> std::uint32_t {
        return big ? (std::uint32_t(p[at]) << 8 | p[at + 1]) : (std::uint32_t(p[at + 1]) << 8 | p[at]);
    };
    const auto u32 = [&](qint64 at) -> std::uint32_t {
        return big ? (std::uint32_t(p[at]) << 24 | std::uint32_t(p[at + 1]) << 16 |
                      std::uint32_t(p[at + 2]) << 8 | p[at + 3])
                   : (std::uint32_t(p[at + 3]) << 24 | std::uint32_t(p[at + 2]) << 16 |
                      std::uint32_t(p[at + 1]) << 8 | p[at]);
    };
    // The format code tells the byte order: a small number read little-endian, else big-endian.
    std::uint32_t code = u16(3224);
    // A big-endian code 1 is stored as 00 01, which reads little-endian as 256. That is outside
    // 1..8, so the file is reread big-endian. A code still unknown after the switch is refused
    // below.
    if (code < 1 || code > 8) {
        big = true;
        code = u16(3224);
    }
    if (code != 1 && code != 2 && code != 3 && code != 5)
        return fail("The SEG-Y sample format " + std::to_string(code) +
                    " cannot be read (formats 1, 2, 3 and 5 can).");
    const std::uint32_t defaultCount = u16(3220);
    // Format 3 is a 16-bit integer; formats 1, 2 and 5 take four bytes per sample.
    const qint64 sampleBytes = code == 3 ? 2 : 4;
    SegyTraces r;
    r.FormatCode = std::int32_t(code);
    r.BigEndian = big;
    qint64 at = 3600;
    // Every trace whose header lies in the file is read (a short last trace too); a trace whose
    // samples run past the end refuses the file.
    while (at + 240 <= size && std::int32_t(r.Traces.size()) < SegyMaxHeldTraces) {
        // Offset 114 of the trace header is the trace's own sample count. 0 falls back to the
        // binary header's count.
        std::uint32_t count = u16(at + 114);
        if (count == 0)
            count = defaultCount;
        const qint64 start = at + 240;
        if (start + qint64(count) * sampleBytes > size)
            return fail("The file ends inside trace " + std::to_string(r.Traces.size() + 1) + ".");
        if (r.Traces.empty())
            r.SamplesPerTrace = std::int32_t(count);
        // Shorter traces are padded to the first one's length; a file may not make the reader
        // hold more values than it has bytes.
        if ((qint64(r.Traces.size()) + 1) * r.SamplesPerTrace > size)
            return fail("The traces of the file are much shorter than its first trace.");
        // Every trace is held as long as the first; shorter ones are padded with 0.
        std::vector<double> trace(size_t(r.SamplesPerTrace), 0.0);
        const std::uint32_t n = std::min<std::uint32_t>(count, std::uint32_t(r.SamplesPerTrace));
        for (std::uint32_t s = 0; s < n; ++s) {
            const qint64 q = start + qint64(s) * sampleBytes;
            double v = 0.0;
            switch (code) {
            case 1:
                v = IbmToDouble(u32(q));
                break;
            case 2:
                v = double(std::int32_t(u32(q)));
                break;
            case 3:
                v = double(std::int16_t(std::uint16_t(u16(q))));
                break;
            case 5: {
                const std::uint32_t w = u32(q);
                float f;
                // The word has already been assembled in the file's byte order, so copying its
                // bits gives the IEEE single value.
                std::memcpy(&f, &w, 4);
                v = double(f);
                break;
            }
            }
            // A sample that is no number cannot be stretched to a grey; it counts as 0.
            trace[s] = std::isfinite(v) ? v : 0.0;
        }
        r.Traces.push_back(std::move(trace));
        // The next header starts after this trace's own samples, not after the padded length.
        at = start + qint64(count) * sampleBytes;
    }
    // A first trace with count 0 and a zero default count leaves SamplesPerTrace at 0 and ends
    // here.
    if (r.Traces.size() < 2 || r.SamplesPerTrace < 2)
        return fail("A SEG-Y picture needs at least two traces of at least two samples.");
    out = std::move(r);
    return true;
}

std::vector<std::vector<double>> ReduceSegyGrid(const std::vector<std::vector<double>> &g)
{
    // S is taken from the first trace. ParseSegyTraces makes every trace that long.
    const size_t T = g.size(), S = g.empty() ? 0 : g.front().size();
    if (S <= 400 && T <= 200)
        return g;
    const size_t tt = std::min<size_t>(T, 200), ts = std::min<size_t>(S, 400);
    std::vector<std::vector<double>> sum(tt, std::vector<double>(ts, 0.0));
    std::vector<std::vector<int>> n(tt, std::vector<int>(ts, 0));
    for (size_t t = 0; t < T; ++t) {
        // Each dimension over its limit is binned by integer scaling. For T = 500, traces 0, 1 and
        // 2 map to bin 0 and trace 3 to bin 1, so bins hold two or three traces. A dimension
        // within its limit keeps one value per bin.
        const size_t ti = T > 200 ? t * 200 / T : t;
        for (size_t j = 0; j < S; ++j) {
            const size_t si = S > 400 ? j * 400 / S : j;
            sum[ti][si] += g[t][j];
            ++n[ti][si];
        }
    }
    // Each bin's sum becomes the mean of the values that fell into it.
    for (size_t t = 0; t < tt; ++t)
        for (size_t j = 0; j < ts; ++j)
            if (n[t][j] > 0)
                sum[t][j] /= n[t][j];
    return sum;
}

QImage SegyGridToImage(const std::vector<std::vector<double>> &g)
{
    const int T = int(g.size()), S = T > 0 ? int(g.front().size()) : 0;
    if (T < 2 || S < 2)
        return {};
    std::vector<double> all;
    all.reserve(size_t(T) * size_t(S));
    for (const auto &t : g)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    const size_t N = all.size();
    // The 2 % tails on each side are cut off for the stretch. For 200 x 400 values k is 1600, so
    // lo and hi are the 1601st smallest and largest values. For a 2 x 2 grid k is 0, giving the
    // plain minimum and maximum.
    const size_t k = size_t(RoundToInt(0.02 * double(N)));
    const double lo = all[k], hi = all[N - 1 - k];
    // Pixels per grid step make the picture about 200 pixels wide and high. T = 2 gives a = 199
    // and width 200, T = 50 gives a = 4 and width 197, and from T = 200 on a is 1.
    const int a = std::max(1, 199 / (T - 1)), b = std::max(1, 199 / (S - 1));
    QImage img((T - 1) * a + 1, (S - 1) * b + 1, QImage::Format_RGB32);
    const auto grey = [&](double v) {
        // Constant data has no stretch: the picture is a middle grey.
        if (!(hi > lo))
            return 128;
        // An outlier far beyond the 2 % stretch is black or white, never a failed rounding.
        return int(RoundToIntClamped(InterpolateLinear(v, lo, hi, 0.0, 255.0), 0, 255));
    };
    for (int t = 0; t + 1 < T; ++t)
        for (int j = 0; j + 1 < S; ++j) {
            // Each cell paints its near edge but not its far one, which the next cell paints. Only
            // the last cell in each direction includes its far edge, so the final node column and
            // row are written once.
            const int uEnd = t + 2 == T ? a : a - 1, vEnd = j + 2 == S ? b : b - 1;
            for (int u = 0; u <= uEnd; ++u)
                for (int v = 0; v <= vEnd; ++v) {
                    // fu and fv run from 0 at one node to 1 at the next; the grey is bilinear
                    // between the four surrounding values.
                    const double fv = double(v) / b, fu = double(u) / a;
                    const double left = g[size_t(t)][size_t(j)] * (1 - fv) + g[size_t(t)][size_t(j + 1)] * fv;
                    const double right =
                        g[size_t(t + 1)][size_t(j)] * (1 - fv) + g[size_t(t + 1)][size_t(j + 1)] * fv;
                    const int c = grey(left * (1 - fu) + right * fu);
                    // x is the trace index and y the sample, so time or depth grows downward.
                    img.setPixel(t * a + u, j * b + v, qRgb(c, c, c));
                }
        }
    return img;
}

QImage ReadSegyBackground(const QString &fileName, std::string *why)
{
    QByteArray bytes;
    QString error;
    // A read failure passes the reader's message on through why.
    if (!TextFile::ReadBytes(fileName, bytes, &error)) {
        if (why)
            *why = error.toStdString();
        return {};
    }
    SegyTraces traces;
    if (!ParseSegyTraces(bytes, traces, why))
        return {};
    return SegyGridToImage(ReduceSegyGrid(traces.Traces));
}

// ---------------------------------------------------------------- topography and relief

double ReliefRange(const arofdoubleM &d)
{
    if (d.empty())
        return 0.0;
    const auto [mn, mx] = std::minmax_element(d.begin(), d.end());
    return std::abs(*mx - *mn);
}

QImage InsertTopographyIntoPicture(const QImage &picture, double left, double right, double top,
                                   double bottom, const arofdoubleM &xNodes, const arofdoubleM &surfaceDepths)
{
    const double R = ReliefRange(surfaceDepths);
    // g is the rectangle's depth extent without the relief, so H / g is rows per depth unit. For
    // example, top 0, bottom 60 and relief 10 give g = 50, and a 100-row picture grows to 100 + 10
    // * 100 / 50 = 120 rows.
    const double g = std::abs(bottom - R - top);
    const int W = picture.width(), H = picture.height();
    if (!(g > 0.0) || W == 0 || H == 0)
        return picture.copy();
    // A rectangle hardly deeper than the relief would stretch the picture without bound: such a
    // picture keeps its shape (the topography is not inserted).
    const double height = H + R * H / g;
    // The tests are negated so that a NaN height is refused too.
    if (!(height <= double(MaxTopographyStretch) * H) || !(height <= MaxTopographyPictureHeight))
        return picture.copy();
    const QImage src = picture.convertToFormat(QImage::Format_RGB32);
    QImage out(W, RoundToInt(height), QImage::Format_RGB32);
    if (out.isNull())
        return picture.copy();
    // Rows above and below each shifted column stay white.
    out.fill(Qt::white);
    for (int i = 0; i < W; ++i) {
        // Column i samples the surface at left plus i / W of the rectangle's width.
        const double x = left + (double(i) / W) * std::abs(right - left);
        const double h = InterpolateInTable(xNodes, surfaceDepths, x);
        // The surface depth in rows becomes the column's downward shift. In the example above, a
        // depth of 5 shifts the column by 10 rows. The shift is clamped into the output, and rows
        // pushed past the bottom are dropped.
        const int s = RoundToIntClamped(H * h / g, 0, out.height() - 1);
        for (int r = 0; r < H && s + r < out.height(); ++r)
            out.setPixel(i, s + r, src.pixel(i, r));
    }
    return out;
}

void ApplyReliefFilter(QImage &picture)
{
    const QImage::Format fmt = picture.format();
    const bool rgb24 = fmt == QImage::Format_RGB888;
    const bool rgb32 = fmt == QImage::Format_RGB32 || fmt == QImage::Format_ARGB32 ||
                       fmt == QImage::Format_ARGB32_Premultiplied;
    const int W = picture.width(), H = picture.height();
    // Below 5 pixels the border step's clamp range [2, size - 3] would be empty.
    if ((!rgb24 && !rgb32) || W < 5 || H < 5)
        return;
    const QImage P = picture.convertToFormat(QImage::Format_RGB32);
    const auto px = [&](int x, int y) { return P.pixel(x, y); };
    const auto white = [](QRgb c) { return qRed(c) == 255 && qGreen(c) == 255 && qBlue(c) == 255; };
    const auto channel = [](QRgb c, int ch) { return ch == 0 ? qRed(c) : ch == 1 ? qGreen(c) : qBlue(c); };
    // 1. emboss
    std::vector<std::array<int, 3>> E(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            auto &e = E[size_t(y) * size_t(W) + size_t(x)];
            if (white(px(x, y))) {
                e = {255, 255, 255};
                continue;
            }
            for (int ch = 0; ch < 3; ++ch) {
                // Two diagonal steps toward the lower right minus two toward the upper left, with
                // coordinates held inside the picture. A flat area gives d = 0 and therefore grey
                // 128.
                int d = 0;
                for (int k = 1; k <= 2; ++k)
                    d += channel(px(std::min(x + k, W - 1), std::min(y + k, H - 1)), ch) -
                         channel(px(std::max(x - k, 0), std::max(y - k, 0)), ch);
                e[size_t(ch)] = RoundToInt(std::min(std::max(128.0 + d / 2.0, 0.0), 255.0));
            }
        }
    // 2. border: the two outer rows and columns repeat the nearest inner values
    std::vector<std::array<int, 3>> B(E.size());
    // Every pixel takes the emboss value of the nearest pixel at least two rows and columns from
    // the edge. There the diagonal differences were cut short by the clamped coordinates.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            B[size_t(y) * size_t(W) + size_t(x)] =
                E[size_t(std::clamp(y, 2, H - 3)) * size_t(W) + size_t(std::clamp(x, 2, W - 3))];
    // 3. smoothing over 3 x 3, cut at the edges
    QImage out(W, H, QImage::Format_RGB32);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Whiteness is tested on the source picture, so white areas stay white even though
            // their neighbours' averages include the 255 placed in E.
            if (white(px(x, y))) {
                out.setPixel(x, y, qRgb(255, 255, 255));
                continue;
            }
            std::array<int, 3> sum{};
            int n = 0;
            // The window is cut at the edges, so a corner averages 4 values, an edge pixel 6 and
            // an inner pixel 9.
            for (int yy = std::max(y - 1, 0); yy <= std::min(y + 1, H - 1); ++yy)
                for (int xx = std::max(x - 1, 0); xx <= std::min(x + 1, W - 1); ++xx) {
                    const auto &b = B[size_t(yy) * size_t(W) + size_t(xx)];
                    for (int ch = 0; ch < 3; ++ch)
                        sum[size_t(ch)] += b[size_t(ch)];
                    ++n;
                }
            out.setPixel(x, y,
                         qRgb(RoundToInt(double(sum[0]) / n), RoundToInt(double(sum[1]) / n),
                              RoundToInt(double(sum[2]) / n)));
        }
    picture = rgb24 ? out.convertToFormat(QImage::Format_RGB888) : out;
}

} // namespace qelt
