/*
 * Writes the model section to export files and holds the arithmetic behind them. The grid writer
 * turns cell values into node values by a geometric mean and writes one text row per node. The
 * section writer saves the cell picture as a BMP next to a ".sec" text file that names it and the
 * model's corners. The SEG-Y writer builds a little-endian byte image: a 3600-byte header followed
 * by one trace per position. Each writer returns false, with a reason in why, when it cannot save.
 */
#include "app/ExportFiles.h"

#include "core/ModelSection.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"
#include "platform/ImageFile.h"
#include "platform/SectionFile.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace qelt
{

namespace
{

// Raw bytes go through TextFile::Write as a std::string built with an explicit length, so embedded
// zero bytes are kept.
bool saveBytes(const QString &fileName, const char *data, qint64 size, std::string *why)
{
    return TextFile::Write(fileName, std::string(data, size_t(size)), why);
}

// v is written low byte first at b[at]. A float is copied bit for bit into a 32-bit integer, so
// its bit pattern is written, not a converted value. b must hold sizeof(T) bytes from at onward.
template <class T> void putLE(std::vector<char> &b, std::size_t at, T v)
{
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>;
    static_assert(sizeof(T) == sizeof(U));
    U u;
    std::memcpy(&u, &v, sizeof u);
    for (std::size_t k = 0; k < sizeof u; ++k)
        b[at + k] = char((u >> (8 * k)) & 0xFF);
}

} // namespace

// ---------------------------------------------------------------- grid

double GridNodeValue(const ModelSection &s, std::int32_t i, std::int32_t j)
{
    // Node (i, j) touches cells i−1 and i in x and j−1 and j in z. Clamping makes edge and corner
    // nodes reuse the nearest cells, so at node (0, 0) all four terms are cell (0, 0) and the node
    // value equals that cell.
    const auto col = [&](std::int32_t c) { return std::clamp(c, 0, s.LastColumn); };
    const auto row = [&](std::int32_t r) { return std::clamp(r, 0, s.LastRow); };
    const auto &v = s.Values.at(0);
    const double sum = std::log10(v.at(size_t(col(i))).at(size_t(row(j)))) +
                       std::log10(v.at(size_t(col(i - 1))).at(size_t(row(j)))) +
                       std::log10(v.at(size_t(col(i - 1))).at(size_t(row(j - 1)))) +
                       std::log10(v.at(size_t(col(i))).at(size_t(row(j - 1))));
    // Averaging the logarithms gives the geometric mean: cells of 10, 100, 1000 and 10000 give
    // logs 1, 2, 3 and 4, a mean of 2.5, and a node value of about 316.
    return std::pow(10.0, sum / 4.0);
}

std::string GridText(const ModelSection &s, double depthAxisOffset, const arofcomplexM &trace)
{
    const bool plan = trace.size() >= 2;
    const auto num = [](double x) { return FloatToTextAuto(1, 1, x); };
    std::string t = "#X\tZ\tlog_Rho\tRho";
    if (plan)
        t += "\tX,m\tY,m";
    t += '\n';
    // One row per node, with columns outer and rows inner, so all depths of one column come before
    // the next column.
    for (std::int32_t i = 0; i < std::int32_t(s.XNodes.size()); ++i)
        for (std::int32_t j = 0; j < std::int32_t(s.ZNodes.size()); ++j) {
            const double v = GridNodeValue(s, i, j);
            const double z = -s.NodeDepth(i, j) - depthAxisOffset;
            t += num(s.XNodes[size_t(i)]) + '\t' + num(z) + '\t' + num(std::log10(v)) + '\t' + num(v);
            if (plan) {
                const complex p = ProfilePositionToMap(trace, s.XNodes, s.XNodes[size_t(i)]);
                t += '\t' + num(p.re) + '\t' + num(p.im);
            }
            t += '\n';
        }
    return t;
}

bool WriteGridFile(const QString &fileName, const ModelSection &s, double depthAxisOffset,
                   const arofcomplexM &trace, std::string *why)
{
    if (!s.HasModel()) {
        if (why)
            *why = "There is no model.";
        return false;
    }
    const std::string t = GridText(s, depthAxisOffset, trace);
    return saveBytes(fileName, t.data(), qint64(t.size()), why);
}

// ---------------------------------------------------------------- section file

std::string SectionFileText(const QString &pictureName, double x1, double z1, double x2, double z2)
{
    return pictureName.toStdString() + '\n' + RealToText23(x1) + ' ' + RealToText23(z1) + ' ' +
           RealToText23(x2) + ' ' + RealToText23(z2) + '\n';
}

bool WriteSectionPicturePair(const QString &fileName, const QImage &picture, double x1, double z1, double x2,
                             double z2, QString *bmpName, std::string *why)
{
    // The picture's path is made absolute, and that path, not the given name, is written into the
    // section file.
    const QString sec = WithExtension(fileName, QStringLiteral(".sec"));
    const QString bmp = QFileInfo(WithExtension(fileName, QStringLiteral(".bmp"))).absoluteFilePath();
    QString reason;
    QByteArray bytes = ImageFile::Encode(picture, "BMP", &reason);
    if (bytes.isEmpty()) {
        if (why)
            *why = "the picture " + bmp.toStdString() + " could not be made: " + reason.toStdString();
        return false;
    }
    // The picture carries a mark that line 3 of the section file names: a reader takes the two
    // as a pair only when they are of one save.
    const quint32 mark = StampSectionPicture(bytes);
    QByteArray text = QByteArray::fromStdString(SectionFileText(bmp, x1, z1, x2, z2));
    if (mark != 0)
        text += SectionMarkLine(mark) + '\n';
    QString failed;
    if (!WriteSectionPair(bmp, bytes, mark, sec, text, &reason, &failed)) {
        // The picture's path prefixes the reason only when the picture itself failed to write; a
        // failure of the text file shows the reason alone.
        if (why)
            *why = (failed == bmp ? "the picture " + bmp.toStdString() + " could not be written: "
                                  : std::string()) +
                   reason.toStdString();
        return false;
    }
    if (bmpName)
        *bmpName = bmp;
    return true;
}

bool WriteSectionFile(const QString &fileName, const ModelSection &s, const QImage &cellImage,
                      QString *bmpName, std::string *why)
{
    return WriteSectionPicturePair(fileName, cellImage, s.XMin, s.ZMin, s.XMax, s.ZMax, bmpName, why);
}

void ConvertToGrayscale(QImage &image)
{
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = line[x];
            // The weights 0.3, 0.6 and 0.1 sum to one, so white stays white; a pixel of (100, 200,
            // 50) becomes gray 155. Alpha is kept.
            const int g = RoundToInt(0.3 * qRed(c) + 0.6 * qGreen(c) + 0.1 * qBlue(c));
            line[x] = qRgba(g, g, g, qAlpha(c));
        }
    }
}

// ---------------------------------------------------------------- SEG-Y

arofdoubleM SegyTracePositions(const arofdoubleM &x)
{
    // n column nodes give n + 1 traces: the first node, each midpoint and the last node. Nodes 0,
    // 10 and 30 give positions 0, 5, 20 and 30.
    arofdoubleM p;
    if (x.empty())
        return p;
    p.push_back(x.front());
    for (size_t k = 1; k < x.size(); ++k)
        p.push_back((x[k - 1] + x[k]) / 2.0);
    p.push_back(x.back());
    return p;
}

std::int32_t SegySampleCount(const ModelSection &s, const SegyExport &opt, double x)
{
    // The count is the number of whole steps from the offset down to the bottom boundary at x. A
    // bottom at 50 m with step 0.1 and no offset gives 500, so that trace holds 501 samples.
    // Clamping keeps the rounding in int range, and a value above the limit still exceeds it, so
    // SegyBytes rejects it.
    const double n = std::floor((s.DepthAt(x, s.ZNodes.back()) - opt.DepthAxisOffset) / opt.Step);
    return RoundToInt(std::clamp(n, -1.0, double(SegyMaxSamples) + 1.0));
}

double SegyModelValueAt(const ModelSection &s, const SegyExport &opt, std::int32_t sample, double x)
{
    const arofdoubleM &xn = s.XNodes;
    // The first column whose node interval holds x is used, or column 0 when none does. Likewise
    // the first row band holding depth sample × step is used, and 0 is returned above or below
    // every band.
    size_t i = 0;
    for (size_t k = 0; k + 1 < xn.size(); ++k)
        if (xn[k] <= x && x <= xn[k + 1]) {
            i = k;
            break;
        }
    const double d = sample * opt.Step;
    const arofdoubleM &zn = s.ZNodes;
    for (size_t j = 0; j + 1 < zn.size(); ++j)
        if (s.DepthAt(x, zn[j]) - opt.DepthAxisOffset <= d &&
            d <= s.DepthAt(x, zn[j + 1]) - opt.DepthAxisOffset)
            return s.Values.at(0).at(i).at(j);
    return 0.0;
}

bool SegyBytes(const ModelSection &s, const SegyExport &opt, std::vector<char> &b, std::string *why)
{
    const auto fail = [why](const std::string &text) {
        if (why)
            *why = text;
        return false;
    };
    if (!s.HasModel())
        return fail("There is no model.");
    // A zero or negative step gives no traces; one below a millimetre has no sample interval.
    if (!std::isfinite(opt.Step) || opt.Step == NoValue || opt.Step < 0.0005 ||
        opt.Step * 1000.0 > 2147483647.0)
        return fail("The depth step must be a number from 0.001 m.");
    const arofdoubleM pos = SegyTracePositions(s.XNodes);
    if (std::int32_t(pos.size()) > SegyMaxTraces)
        return fail("The model has too many columns for a SEG-Y file.");
    std::int32_t largest = 0;
    for (double x : pos)
        largest = std::max(largest, SegySampleCount(s, opt, x));
    // Every trace gets the sample count of the deepest one. Samples past a shallower trace's
    // bottom fall in no band and stay zero.
    const std::int32_t ns = 1 + largest;
    if (ns > SegyMaxSamples)
        return fail("The depth step is too small: a trace would have more than " +
                    std::to_string(SegyMaxSamples) + " samples.");
    // The interval is the step times 1000, rounded into 32 bits, which is why steps whose product
    // passes that range were refused above.
    const std::int32_t interval = RoundToInt(opt.Step * 1000.0);
    const size_t traceBytes = 240 + 4 * size_t(ns);
    // For example, 10 traces of 501 samples take 3600 + 10 × (240 + 2004) = 26040 bytes, all zero
    // until the fields are set.
    b.assign(3600 + pos.size() * traceBytes, 0);
    putLE<std::int16_t>(b, 3224, 5);
    putLE<std::int16_t>(b, 3254, 0);
    putLE<std::int16_t>(b, 3212, std::int16_t(pos.size()));
    putLE<std::int16_t>(b, 3220, std::int16_t(ns));
    putLE<std::int32_t>(b, 3216, interval);
    for (size_t k = 0; k < pos.size(); ++k) {
        const size_t at = 3600 + k * traceBytes;
        putLE<std::int32_t>(b, at + 8, std::int32_t(k + 1));
        for (size_t off : {40, 44, 48, 60, 64, 72, 76, 84})
            putLE<std::int32_t>(b, at + off, 0);
        putLE<std::int16_t>(b, at + 68, 1);
        putLE<std::int16_t>(b, at + 70, 1);
        putLE<std::int32_t>(b, at + 80, RoundToInt(pos[k]));
        putLE<std::int16_t>(b, at + 108, 0);
        putLE<std::int16_t>(b, at + 114, std::int16_t(ns));
        putLE<std::int32_t>(b, at + 116, interval);
        // The trace's column and its draped row boundaries, found once; with boundaries that go
        // down the rows are walked along with the samples, which gives the same row as the
        // first-match search of SegyModelValueAt.
        const double x = pos[k];
        size_t column = 0;
        for (size_t c = 0; c + 1 < s.XNodes.size(); ++c)
            if (s.XNodes[c] <= x && x <= s.XNodes[c + 1]) {
                column = c;
                break;
            }
        arofdoubleM bounds(s.ZNodes.size());
        for (size_t j = 0; j < bounds.size(); ++j)
            bounds[j] = s.DepthAt(x, s.ZNodes[j]) - opt.DepthAxisOffset;
        // Sorted boundaries mean depth only increases down the column, which lets the row index
        // move only forward as the samples deepen.
        const bool downwards = std::is_sorted(bounds.begin(), bounds.end());
        const arofdoubleM &cells = s.Values.at(0).at(column);
        size_t row = 0;
        for (std::int32_t sm = 0; sm < ns; ++sm) {
            double v = 0.0;
            if (downwards) {
                const double d = sm * opt.Step;
                while (row + 1 < bounds.size() && d > bounds[row + 1])
                    ++row;
                if (row + 1 < bounds.size() && bounds[row] <= d && d <= bounds[row + 1])
                    v = cells.at(row);
            } else {
                v = SegyModelValueAt(s, opt, sm, x);
            }
            // Zero samples, including those outside the model, stay zero instead of taking a
            // logarithm.
            if (opt.Logarithms && v != 0.0)
                v = std::log10(v);
            putLE<float>(b, at + 240 + 4 * size_t(sm), float(v));
        }
    }
    return true;
}

bool WriteSegy(const QString &fileName, const ModelSection &s, const SegyExport &opt, std::string *why)
{
    std::vector<char> b;
    if (!SegyBytes(s, opt, b, why))
        return false;
    return saveBytes(fileName, b.data(), qint64(b.size()), why);
}

} // namespace qelt

namespace qelt
{

QSize ScaledPictureSize(double hSpan, double vSpan, double hScale, double vScale, double dpi, QSize view,
                        QSize plot)
{
    // dpi / 2.54 gives dots per centimetre; each span over its scale is taken in centimetres, and
    // the chart's margins (view minus plot) are added. A span of 1000 at scale 100 and 300 dpi
    // gives 10 × 118.1, about 1181 dots, plus margins.
    const double p = dpi / 2.54;
    const double w = std::abs(hSpan) / hScale * p + (view.width() - plot.width());
    const double h = std::abs(vSpan) / vScale * p + (view.height() - plot.height());
    // An empty size is returned when either dimension is not finite or exceeds 1e9 dots.
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9 || h > 1e9)
        return {};
    return {RoundToInt(w), RoundToInt(h)};
}

} // namespace qelt
