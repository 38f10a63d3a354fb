/*
 * Keeps the layer columns of boreholes consistent while they are edited, with no widgets involved.
 * Each change to a thickness recomputes the bottoms as running sums, and each change to a bottom
 * recomputes the thicknesses as differences, so both arrays describe the same column. Typed and
 * pasted values arrive in the depth axis' shown units and are divided by the absolute display
 * scale before they are stored. ToLayerForm turns the two-points-per-layer point form into one
 * entry per layer for editing, and ToPointForm turns it back; both leave boreholes of kind 0
 * untouched. Sorting, pattern exchange, the palette file and the bitmap names work on whole lists.
 */
#include "geology/BoreholeLayers.h"

#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace geology
{

namespace
{
// A kind of 0 marks a borehole without layers; the form conversions and the pattern exchange skip
// it.
bool layered(const carotagedata &b)
{
    return b.Kind != 0;
}
// Kinds 1 and 3 are value columns, whose layers can be neither inserted nor deleted.
bool valueColumn(const carotagedata &b)
{
    return b.Kind == 1 || b.Kind == 3;
}
// A zero scale would divide by zero, so it counts as 1; a scale of -2 counts as 2.
double shownScale(double scale)
{
    return std::fabs(scale) > 0 ? std::fabs(scale) : 1.0;
}
// Each layer array has one entry per thickness.
void fitLayerArrays(carotagedata &b)
{
    // The colour and pattern arrays are padded with 0 and the texts with empty strings, or cut, so
    // the inserts and erases that follow reach the same index in every array.
    const std::size_t n = b.LayerThicknesses.size();
    b.LayerColors.resize(n, 0);
    b.LayerPatterns.resize(n, 0);
    b.LayerTexts.resize(n);
}
} // namespace

void ComputeBottoms(carotagedata &b)
{
    // Bottoms are running sums of the thicknesses: thicknesses 2, 3, 0 give bottoms 2, 5, 5.
    b.LayerBottoms.resize(b.LayerThicknesses.size());
    double sum = 0.0;
    for (std::size_t k = 0; k < b.LayerThicknesses.size(); ++k) {
        sum += b.LayerThicknesses[k];
        b.LayerBottoms[k] = sum;
    }
}

void ComputeThicknesses(carotagedata &b)
{
    // The inverse of ComputeBottoms, with the first layer starting at depth 0: bottoms 2, 5, 9
    // give thicknesses 2, 3, 4.
    b.LayerThicknesses.resize(b.LayerBottoms.size());
    for (std::size_t k = 0; k < b.LayerBottoms.size(); ++k)
        b.LayerThicknesses[k] = k == 0 ? b.LayerBottoms[0] : b.LayerBottoms[k] - b.LayerBottoms[k - 1];
}

bool EnterThickness(carotagedata &b, int layer, const QString &text, double scale)
{
    if (layer < 0 || layer >= int(b.LayerThicknesses.size()))
        return false;
    // TextToFloatChecked gives NoValue for text that is no number or lies outside
    // 0..LayerEntryLimit.
    const double v = TextToFloatChecked(text.trimmed().toStdString(), true, 0, LayerEntryLimit);
    // A negative thickness would make the bottoms decrease.
    if (v == NoValue || v < 0)
        return false;
    // Typing 10 with a scale of -2 stores 5; recomputing the bottoms then moves this layer's
    // bottom and every deeper one.
    b.LayerThicknesses[std::size_t(layer)] = v / shownScale(scale);
    ComputeBottoms(b);
    return true;
}

bool SetLayerBottom(carotagedata &b, int layer, double z)
{
    const int n = int(b.LayerBottoms.size());
    if (layer < 0 || layer >= n || z < 0)
        return false;
    // Bottoms stay strictly increasing: with bottoms 2, 5, 9, layer 1 accepts only a depth
    // strictly between 2 and 9. The first layer has no lower neighbour and the last no upper one.
    if (layer > 0 && z <= b.LayerBottoms[std::size_t(layer - 1)])
        return false;
    if (layer < n - 1 && z >= b.LayerBottoms[std::size_t(layer + 1)])
        return false;
    b.LayerBottoms[std::size_t(layer)] = z;
    ComputeThicknesses(b);
    return true;
}

bool EnterBottom(carotagedata &b, int layer, const QString &text, double scale)
{
    const double v = TextToFloatChecked(text.trimmed().toStdString(), true, 0, LayerEntryLimit);
    if (v == NoValue)
        return false;
    // The value is scaled before the neighbour test, so the limits are compared in stored units.
    return SetLayerBottom(b, layer, v / shownScale(scale));
}

QStringList PasteThicknesses(carotagedata &b, const QStringList &cells, double scale)
{
    QStringList shown;
    // One value per existing layer: surplus cells are ignored and missing ones read as empty text,
    // which stores 0. With three layers and cells "1", "x", the cells show "1", "0", "0".
    for (std::size_t k = 0; k < b.LayerThicknesses.size(); ++k) {
        const QString text = int(k) < cells.size() ? cells[int(k)].trimmed() : QString();
        const double v = TextToFloatChecked(text.toStdString(), true, 0, LayerEntryLimit);
        if (v == NoValue || v < 0) {
            b.LayerThicknesses[k] = 0.0;
            shown << QStringLiteral("0");
        } else {
            b.LayerThicknesses[k] = v / shownScale(scale);
            shown << text;
        }
    }
    ComputeBottoms(b);
    return shown;
}

bool InsertLayer(carotagedata &b, int k)
{
    // Layer k is copied to k+1 with zero thickness, so the copy's bottom equals k's and every
    // deeper bottom stays where it was.
    if (valueColumn(b) || k < 0 || k >= int(b.LayerThicknesses.size()))
        return false;
    fitLayerArrays(b);
    const auto at = std::size_t(k) + 1;
    b.LayerThicknesses.insert(b.LayerThicknesses.begin() + at, 0.0);
    b.LayerColors.insert(b.LayerColors.begin() + at, b.LayerColors[std::size_t(k)]);
    b.LayerPatterns.insert(b.LayerPatterns.begin() + at, b.LayerPatterns[std::size_t(k)]);
    b.LayerTexts.insert(b.LayerTexts.begin() + at, b.LayerTexts[std::size_t(k)]);
    ComputeBottoms(b);
    return true;
}

bool DeleteLayer(carotagedata &b, int k)
{
    // At least one layer always remains.
    if (valueColumn(b) || b.LayerThicknesses.size() < 2 || k < 0 || k >= int(b.LayerThicknesses.size()))
        return false;
    fitLayerArrays(b);
    const auto at = std::size_t(k);
    b.LayerThicknesses.erase(b.LayerThicknesses.begin() + at);
    b.LayerColors.erase(b.LayerColors.begin() + at);
    b.LayerPatterns.erase(b.LayerPatterns.begin() + at);
    b.LayerTexts.erase(b.LayerTexts.begin() + at);
    ComputeBottoms(b);
    return true;
}

carotagedata NewBorehole(double position, double defaultWidth)
{
    carotagedata b;
    // Kind 2 is layered but no value column, so layers can be inserted and deleted in it.
    b.Kind = 2;
    b.Position = position;
    b.Angle = 0;
    b.LayerThicknesses = {0.0};
    b.LayerBottoms = {0.0};
    b.LayerColors = {0};
    b.LayerPatterns = {0};
    b.LayerTexts = {std::string()};
    // A non-positive default width falls back to 2.
    b.WidthPercent = defaultWidth > 0 ? defaultWidth : 2.0;
    return b;
}

void ToLayerForm(carotagedata &b)
{
    if (!layered(b))
        return;
    // The point form holds a (top, bottom) pair per layer; layer j's bottom is the re part of its
    // second point.
    const std::size_t n = b.Points.size() / 2;
    // Copies are taken before the arrays are reset, because the point-form arrays hold two entries
    // per layer and are read at index 2*j.
    const arofintM colours = b.LayerColors, patterns = b.LayerPatterns;
    const arofstrM texts = b.LayerTexts;
    b.LayerBottoms.assign(n, 0.0);
    b.LayerColors.assign(n, 0);
    b.LayerPatterns.assign(n, 0);
    b.LayerTexts.assign(n, std::string());
    for (std::size_t j = 0; j < n; ++j) {
        b.LayerBottoms[j] = b.Points[2 * j + 1].re;
        // In kind 3 every layer gets the same fixed colour and pattern, whatever the arrays held.
        if (b.Kind == 3) {
            b.LayerColors[j] = 0xFF0000;
            b.LayerPatterns[j] = 1;
        } else {
            // Value columns from a MOD1D file may hold fewer entries: a missing one counts as 0.
            b.LayerColors[j] = 2 * j < colours.size() ? colours[2 * j] : 0;
            b.LayerPatterns[j] = 2 * j < patterns.size() ? patterns[2 * j] : 0;
        }
        // Texts that are already one per layer are kept as they are; otherwise they are read at
        // 2*j, and missing ones stay empty.
        if (texts.size() == n)
            b.LayerTexts[j] = texts[j];
        else if (2 * j < texts.size())
            b.LayerTexts[j] = texts[2 * j];
    }
    ComputeThicknesses(b);
}

void ToPointForm(carotagedata &b)
{
    if (!layered(b))
        return;
    const std::size_t n = b.LayerBottoms.size();
    // Layer j becomes points 2j (its top: the previous bottom, or 0 for the first) and 2j+1 (its
    // bottom): bottoms 2, 5 give 0, 2, 2, 5. Only the re parts are written.
    b.Points.resize(2 * n);
    for (std::size_t j = 0; j < n; ++j) {
        b.Points[2 * j].re = j == 0 ? 0.0 : b.LayerBottoms[j - 1];
        b.Points[2 * j + 1].re = b.LayerBottoms[j];
    }
    // Each per-layer array is first padded or cut to n, then each entry fills both points of its
    // layer: colours a, b become a, a, b, b.
    auto doubled = [n](auto &a, auto fill) {
        auto copy = a;
        copy.resize(n, fill);
        a.assign(2 * n, fill);
        for (std::size_t j = 0; j < n; ++j)
            a[2 * j] = a[2 * j + 1] = copy[j];
    };
    doubled(b.LayerColors, std::int32_t(0));
    doubled(b.LayerPatterns, std::int32_t(0));
    doubled(b.LayerTexts, std::string());
}

void SortByPosition(arcar &list)
{
    // Neighbours are swapped only when strictly out of order, and passes repeat until one swaps
    // nothing, so equal positions keep their order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i].Position > list[i + 1].Position) {
                std::swap(list[i], list[i + 1]);
                swapped = true;
            }
    }
}

void ExchangePatterns(arcar &list, int mode, int oldPattern, std::int32_t oldColor, int newPattern,
                      std::int32_t newColor)
{
    for (carotagedata &b : list) {
        if (!layered(b))
            continue;
        // Mode 0 needs pattern and colour to match and replaces both; mode 1 matches the pattern
        // and replaces it; mode 2 needs both to match and replaces the colour. The loop stops at
        // the shorter array.
        for (std::size_t k = 0; k < b.LayerPatterns.size() && k < b.LayerColors.size(); ++k) {
            const bool samePattern = b.LayerPatterns[k] == oldPattern;
            const bool both = samePattern && b.LayerColors[k] == oldColor;
            if (mode == 0 && both) {
                b.LayerPatterns[k] = newPattern;
                b.LayerColors[k] = newColor;
            } else if (mode == 1 && samePattern) {
                b.LayerPatterns[k] = newPattern;
            } else if (mode == 2 && both) {
                b.LayerColors[k] = newColor;
            }
        }
    }
}

PatternPalette DefaultPatternPalette()
{
    PatternPalette p;
    // All eleven entries start as pattern 0 with colour 0xFFFFFF.
    p.fill({0, 0xFFFFFF});
    return p;
}

QString PatternPaletteFileName(const QString &chosen)
{
    const QFileInfo info(chosen);
    // Only the part after the last dot is replaced: "a/b.c.dat" becomes "a/b.c.txt".
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".txt");
}

QString SavePatternPalette(const QString &fileName, const PatternPalette &palette, QString *why)
{
    const QString name = PatternPaletteFileName(fileName);
    QByteArray text;
    for (const auto &[pattern, colour] : palette)
        text += QByteArray::number(pattern) + ' ' + QByteArray::number(colour) + "\r\n";
    return qelt::TextFile::WriteBytes(name, text, why) ? name : QString();
}

bool LoadPatternPalette(const QString &fileName, PatternPalette &palette, QString *why)
{
    QStringList lines;
    if (!qelt::TextFile::ReadLines(fileName, lines, why))
        return false;
    // Entries are overwritten in file order, so a failure leaves the earlier entries changed;
    // lines past the eleventh are ignored.
    for (std::size_t k = 0; k < palette.size(); ++k) {
        if (int(k) >= lines.size()) {
            if (why)
                *why = QStringLiteral("The palette file holds fewer than 11 lines.");
            return false;
        }
        // Integers after the first two on a line are ignored.
        const arofintM v = TextToIntArray(lines[int(k)].trimmed().toStdString(), 0);
        if (v.size() < 2) {
            if (why)
                *why = QStringLiteral("Line %1 of the palette file holds no pattern and colour.").arg(k + 1);
            return false;
        }
        palette[k] = {v[0], v[1]};
    }
    return true;
}

QStringList ColumnBitmapFiles(const arcar &list, const QString &folder)
{
    QStringList out;
    QSet<QString> used;
    const QDir dir(folder);
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Only the file-name part of a name that may be a path; characters a file name cannot
        // hold become "_".
        QString stem =
            QFileInfo(QString::fromStdString(list[i].Name).replace(QLatin1Char('\\'), QLatin1Char('/')))
                .fileName();
        // A trailing ".bmp", in any case, is dropped so it is not doubled by the extension added
        // below.
        if (stem.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive))
            stem.chop(4);
        // A name that is empty, blank, "." or ".." gives way to the title.
        if (stem.trimmed().isEmpty() || stem == QStringLiteral(".") || stem == QStringLiteral(".."))
            stem = QString::fromStdString(list[i].Title);
        // The title goes through the same stripping of folder parts as the name.
        stem = QFileInfo(stem.replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
        for (QChar &c : stem)
            if (c == QLatin1Char(':') || c == QLatin1Char('*') || c == QLatin1Char('?') ||
                c == QLatin1Char('"') || c == QLatin1Char('<') || c == QLatin1Char('>') ||
                c == QLatin1Char('|') || c.unicode() < 32)
                c = QLatin1Char('_');
        // The index counts from 1, so the third borehole becomes "borehole3".
        if (stem.trimmed().isEmpty() || stem == QStringLiteral(".") || stem == QStringLiteral(".."))
            stem = QStringLiteral("borehole%1").arg(i + 1);
        QString name = stem;
        // Repeats are compared without case: names "A", "a", "A" give "A", "a_2" and "A_3".
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = stem + QStringLiteral("_%1").arg(n);
        used.insert(name.toLower());
        out << dir.filePath(name + QStringLiteral(".bmp"));
    }
    return out;
}

} // namespace geology
