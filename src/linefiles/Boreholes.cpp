/*
 * Reads and writes borehole lists in several forms. The binary .crt form stores every value as a
 * little-endian double, including counts and characters. Writer appends these doubles, and Reader
 * takes them back with bounds checks that throw BoreholeFileError. A .crt whose first double is
 * not kVersion is read as the older text list of data files. After a read, positions and depths
 * are scaled to the program's unit, may be replaced by the profile distances from the BoreholeGeo
 * callbacks, and PrepareLogCurves fills WorkPoints, Median and the value limits. Logs are read
 * through LogLines, which reads bounded chunks and refuses files or lines beyond the limits.
 * ImportTextLog takes depth and value pairs from them directly. LoadFileIntoGrid instead builds a
 * typed table that BuildCurves turns into curves, and ApplyLogCurves writes those curves into the
 * list.
 */
#include "linefiles/Boreholes.h"

#include "linefiles/TextDecode.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace geology
{

namespace
{
// The first double of a .crt file; ReadCarotageFile hands any file whose first double differs to
// ReadOldCarotageFile.
constexpr double kVersion = 153.0;

// ---- .crt encoding ----
struct Writer {
    // The encoded file, eight bytes per value, in write order.
    QByteArray out;
    // Copies the bit pattern and stores it little-endian, so a file reads back the same whatever
    // the host's byte order.
    void d(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        bits = qToLittleEndian(bits);
        out.append(reinterpret_cast<const char *>(&bits), 8);
    }
    void s(const std::string &text)
    {
        // One character code 0..255 per double: Latin-1 of the text.
        const QByteArray latin = QString::fromStdString(text).toLatin1();
        d(latin.size());
        for (char c : latin)
            d(static_cast<unsigned char>(c));
    }
    // A count followed by the values; Reader::da reads the same layout, and an empty array takes
    // one double.
    void da(const arofdoubleM &a)
    {
        d(double(a.size()));
        for (double v : a)
            d(v);
    }
    // Each int32 is stored as a double, which holds every int32 exactly, so Reader::i gets it back
    // unchanged.
    void ia(const arofintM &a)
    {
        d(double(a.size()));
        for (std::int32_t v : a)
            d(v);
    }
    // A count of pairs, then re and im interleaved; the reader therefore asks count(2) so that
    // each pair has two doubles left.
    void pa(const arofcomplexM &a)
    {
        d(double(a.size()));
        for (const complex &p : a) {
            d(p.re);
            d(p.im);
        }
    }
    void sa(const arofstrM &a)
    {
        d(double(a.size()));
        for (const std::string &t : a)
            s(t);
    }
};

// Walks `in` by byte offset `at`, and every read checks what remains first, so a cut-off file
// throws instead of reading past the end.
struct Reader {
    const QByteArray &in;
    qsizetype at = 0;
    // Whole doubles left; a tail of fewer than eight bytes counts as none (20 bytes left gives 2).
    qsizetype left() const { return (in.size() - at) / 8; }
    double d()
    {
        if (left() < 1)
            throw BoreholeFileError("the borehole file ends early");
        quint64 bits;
        std::memcpy(&bits, in.constData() + at, 8);
        at += 8;
        bits = qFromLittleEndian(bits);
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    }
    // Turns RoundToInt's RangeError into a file error, so a caller only has to catch
    // BoreholeFileError.
    std::int32_t i()
    {
        const double v = d();
        try {
            return RoundToInt(v);
        } catch (const RangeError &) {
            throw BoreholeFileError("an integer of the borehole file is out of range");
        }
    }
    // A count whose items need at least `perItem` doubles each.
    std::size_t count(int perItem)
    {
        const std::int32_t n = i();
        // Rejects a negative count, or one whose items could not fit in what remains, before
        // anything is allocated: n = 10 with perItem 2 and 15 doubles left needs 20, so it throws.
        if (n < 0 || qsizetype(n) * perItem > left())
            throw BoreholeFileError("a count exceeds what is left of the borehole file");
        return std::size_t(n);
    }
    std::string s()
    {
        const std::size_t n = count(1);
        QByteArray latin(qsizetype(n), '\0');
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t c = i();
            // Only the low byte is kept as the Latin-1 code.
            latin[qsizetype(k)] = char(c & 0xFF);
        }
        return QString::fromLatin1(latin).toStdString();
    }
    arofdoubleM da()
    {
        arofdoubleM a(count(1));
        for (double &v : a)
            v = d();
        return a;
    }
    arofintM ia()
    {
        arofintM a(count(1));
        for (std::int32_t &v : a)
            v = i();
        return a;
    }
    arofcomplexM pa()
    {
        arofcomplexM a(count(2));
        for (complex &p : a) {
            p.re = d();
            p.im = d();
        }
        return a;
    }
    arofstrM sa()
    {
        arofstrM a(count(1));
        for (std::string &t : a)
            t = s();
        return a;
    }
};

// Kinds 1 to 3 are the ones whose columns ReadCarotageFile rebuilds from LayerBottoms.
bool layered(int kind)
{
    return kind >= 1 && kind <= 3;
}

// Point form of a lithology column: depths 0, b0, b0, ..., b(n-1), values 0.
arofcomplexM pointsFromBottoms(const arofdoubleM &bottoms)
{
    // Each bottom adds a top and a bottom point, so bottoms {5, 12} give depths 0, 5, 5, 12.
    arofcomplexM pts;
    double top = 0.0;
    for (double b : bottoms) {
        pts.push_back({top, 0.0});
        pts.push_back({b, 0.0});
        top = b;
    }
    return pts;
}

// Turns a per-layer array into a per-point one by doubling each entry: {a, b} for two layers gives
// {a, a, b, b}. An array already of 2 × layers is left alone, and layers beyond a.size() get T().
template <typename T> void spreadPerPoint(std::vector<T> &a, std::size_t layers)
{
    if (a.size() == 2 * layers)
        return;
    std::vector<T> out(2 * layers);
    for (std::size_t k = 0; k < layers && k < a.size(); ++k)
        out[2 * k] = out[2 * k + 1] = a[k];
    a = std::move(out);
}

// Any read failure becomes a BoreholeFileError naming the file and the reason.
QByteArray readFile(const QString &fileName)
{
    QByteArray bytes;
    QString why;
    if (!qelt::TextFile::ReadBytes(fileName, bytes, &why))
        throw BoreholeFileError(QStringLiteral("cannot open %1: %2").arg(fileName, why).toStdString());
    return bytes;
}

// The lines of a text file, as UTF-8.
QList<QByteArray> textLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (const QString &l : qelt::TextFile::SplitLines(qelt::TextFile::Decode(bytes)))
        lines.append(l.toUtf8());
    return lines;
}
} // namespace

// Writes, in order: version, 100 reserved doubles, the unit marker, the count, then each
// borehole's fields. `list` is not const because an empty Title is replaced by the position's text
// before it is written.
void WriteCarotageFile(const QString &fileName, arcar &list, const BoreholeGeo &geo)
{
    Writer w;
    w.d(kVersion);
    // Reserved block; ReadCarotageFile skips the same 100 doubles, so the count must match on both
    // sides.
    for (int k = 0; k < 100; ++k)
        w.d(NoValue);
    // Unit marker (1000 when the program works in km, 1 in metres); the reader turns it into its
    // scale factor.
    w.d(geo.kmProgram ? 1000.0 : 1.0);
    w.d(double(list.size()));
    for (carotagedata &b : list) {
        if (b.Title.empty())
            b.Title = FloatToTextAuto(0, 1, b.Position);
        w.s(b.Title);
        w.d(b.Position);
        w.d(b.WidthPercent);
        w.d(b.Kind);
        w.d(b.Norming);
        w.d(b.DataIndex);
        w.d(b.LogValues ? 1 : 0);
        w.s(b.Name);
        w.d(b.ColumnLeft);
        w.d(b.ColumnRight);
        // Kind 2 stores points rebuilt from LayerBottoms with value 0, not its own Points.
        w.pa(b.Kind == 2 ? pointsFromBottoms(b.LayerBottoms) : b.Points);
        w.ia(b.LayerColors);
        w.ia(b.LayerPatterns);
        w.sa(b.LayerTexts);
        w.d(b.ValueMin);
        w.d(b.ValueMax);
        w.d(b.CurveColor);
        w.d(b.Median);
        w.da(b.LayerThicknesses);
        w.da(b.LayerBottoms);
        w.d(b.Spare);
        // 96 reserved doubles per borehole, skipped by the reader.
        for (int k = 0; k < 96; ++k)
            w.d(NoValue);
        double x = NoValue, y = NoValue;
        // Map coordinates come from the callback; without one, or when it fails, both are NoValue.
        if (!geo.positionToMap || !geo.positionToMap(b.Position, x, y))
            x = y = NoValue;
        w.d(x);
        w.d(y);
        // Angle, 0, Angle: the reader skips the first two of these and takes the third.
        w.d(b.Angle);
        w.d(0.0);
        w.d(b.Angle);
        // An empty trailing array that the reader reads and discards.
        w.da({});
    }
    QString why;
    if (!qelt::TextFile::WriteBytes(fileName, w.out, &why))
        throw BoreholeFileError(QStringLiteral("The file %1 was not saved: %2.")
                                    .arg(QDir::toNativeSeparators(fileName), why)
                                    .toStdString());
}

// Decodes the layout written by WriteCarotageFile, rescales lengths, may project map points onto
// the profile, and may rebuild layer columns. PrepareLogCurves then recomputes the stored Median
// and limits.
void ReadCarotageFile(const QString &fileName, arcar &list, const BoreholeGeo &geo)
{
    const QByteArray bytes = readFile(fileName);
    Reader r{bytes};
    // `r.d()` runs only when a double is present; an empty or foreign file goes to the old text
    // reader.
    if (r.left() < 1 || r.d() != kVersion) {
        ReadOldCarotageFile(fileName, list);
        return;
    }
    for (int k = 0; k < 100; ++k)
        r.d();
    const double u = r.d();
    const double own = geo.kmProgram ? 1000.0 : 1.0;
    // Scale to program units: a metre file (u = 1) read by a km program gives f = 0.001, so 2500
    // becomes 2.5. Any marker other than 1 and NoValue counts as km, and a km file in a metre
    // program gives f = 1000.
    const double f = u == NoValue ? 1.0 : (u == 1.0 ? 1.0 / own : 1000.0 / own);
    // A borehole with empty texts and arrays still takes 123 doubles.
    arcar out(r.count(123));
    arofcomplexM mapPoints;
    for (carotagedata &b : out) {
        b.Title = r.s();
        b.Position = r.d();
        b.WidthPercent = r.d();
        b.Kind = r.i();
        b.Norming = r.i();
        b.DataIndex = r.i();
        b.LogValues = r.d() != 0.0;
        b.Name = r.s();
        b.ColumnLeft = r.d();
        b.ColumnRight = r.d();
        b.Points = r.pa();
        b.LayerColors = r.ia();
        b.LayerPatterns = r.ia();
        b.LayerTexts = r.sa();
        b.ValueMin = r.d();
        b.ValueMax = r.d();
        b.CurveColor = r.i();
        b.Median = r.d();
        b.LayerThicknesses = r.da();
        b.LayerBottoms = r.da();
        b.Spare = r.d();
        for (int k = 0; k < 96; ++k)
            r.d();
        const double x = r.d(), y = r.d();
        // Map points are scaled by f now, so the projection below works in program units.
        mapPoints.push_back({x == NoValue ? x : x * f, y == NoValue ? y : y * f});
        r.d();
        r.d();
        const double angle = r.d();
        // A NoValue angle keeps the borehole's default Angle.
        if (angle != NoValue)
            b.Angle = angle;
        r.da();
    }
    const bool anyMapped = std::any_of(mapPoints.begin(), mapPoints.end(),
                                       [](const complex &p) { return p.re != NoValue && p.im != NoValue; });
    arofdoubleM distances;
    // Projection is used only if some borehole has both coordinates and the callback gives one
    // distance per borehole.
    if (anyMapped && geo.projectOntoProfile && geo.projectOntoProfile(mapPoints, distances) &&
        distances.size() == out.size())
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k].Position = distances[k] / f;
    for (carotagedata &b : out) {
        b.Position *= f;
        for (double &v : b.LayerBottoms)
            v *= f;
        for (double &v : b.LayerThicknesses)
            v *= f;
        for (complex &p : b.Points)
            p.re *= f;
    }
    // Decided from the first borehole alone and applied to all of them.
    const bool twoPerLayer = !out.empty() && out[0].Points.size() == 2 * out[0].LayerBottoms.size();
    // Unless layerForm is set, a layered borehole whose Points are empty, or two per layer, is
    // redrawn from LayerBottoms. resize keeps the values of existing points and only sets their
    // depths, and colours, patterns and texts are spread to one per point.
    if (!geo.layerForm)
        for (carotagedata &b : out) {
            if (!layered(b.Kind) || !(twoPerLayer || b.Points.empty()))
                continue;
            const std::size_t n = b.LayerBottoms.size();
            b.Points.resize(2 * n);
            spreadPerPoint(b.LayerColors, n);
            spreadPerPoint(b.LayerPatterns, n);
            spreadPerPoint(b.LayerTexts, n);
            double top = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                b.Points[2 * k].re = top;
                b.Points[2 * k + 1].re = b.LayerBottoms[k];
                top = b.LayerBottoms[k];
            }
        }
    // Replaces the ValueMin, ValueMax and Median just read with ones computed from the scaled
    // points.
    PrepareLogCurves(out);
    list = std::move(out);
}

// Old list form: three lines per borehole. They hold a data file path, a title, then numbers for
// position, width %, kind, norming, data index, curve colour and log flag. Each data file is then
// read line by line into points.
void ReadOldCarotageFile(const QString &fileName, arcar &list)
{
    const QList<QByteArray> lines = textLines(readFile(fileName));
    arcar out;
    for (qsizetype i = 0; i < lines.size();) {
        const QString path = QString::fromUtf8(lines[i]).trimmed();
        // A missing or empty path skips its three lines, so later groups stay aligned.
        if (!QFileInfo::exists(path) || path.isEmpty()) {
            i += 3;
            continue;
        }
        carotagedata b;
        b.Name = path.toStdString();
        b.Title = i + 1 < lines.size() ? lines[i + 1].toStdString() : std::string();
        const arofdoubleM v =
            i + 2 < lines.size() ? TextToFloatArray(lines[i + 2].toStdString(), 0) : arofdoubleM{};
        // Missing, non-finite or too-large numbers fall back to def, so RoundToInt is never given
        // a value beyond ±2e9.
        auto intAt = [&](std::size_t k, std::int32_t def) {
            return k < v.size() && std::isfinite(v[k]) && std::fabs(v[k]) < 2e9 ? RoundToInt(v[k]) : def;
        };
        if (v.size() > 0)
            b.Position = v[0];
        if (v.size() > 1)
            b.WidthPercent = v[1];
        b.Kind = intAt(2, 0);
        b.Norming = intAt(3, 0);
        b.DataIndex = intAt(4, 0);
        b.CurveColor = intAt(5, 0);
        b.LogValues = intAt(6, 0) != 0;
        out.push_back(std::move(b));
        i += 3;
    }
    for (carotagedata &b : out) {
        // Colour and pattern carry over from line to line until a line gives new ones; before the
        // first, they are -1.
        std::int32_t colour = -1, pattern = -1;
        // Each listed file is read again here; readFile throws if it can no longer be read.
        for (const QByteArray &l : textLines(readFile(QString::fromStdString(b.Name)))) {
            const std::string text = l.toStdString();
            const arofdoubleM v = TextToFloatArray(text, 0);
            if (v.size() < 2)
                continue;
            if (v.size() > 2 && std::fabs(v[2]) < 2e9)
                colour = RoundToInt(v[2]);
            if (v.size() > 3 && std::fabs(v[3]) < 2e9)
                pattern = RoundToInt(v[3]);
            b.Points.push_back({v[0], v[1]});
            b.LayerColors.push_back(colour);
            b.LayerPatterns.push_back(pattern);
            arofstrM tokens = TextToStrArray(text, 0);
            while (!tokens.empty() && tokens.back().empty())
                tokens.pop_back();
            std::string caption;
            // A last token that does not read as a number is the layer caption, with underscores
            // shown as spaces.
            if (!tokens.empty() && TextToFloatChecked(tokens.back(), false, 0, 0) == NoValue) {
                caption = tokens.back();
                std::replace(caption.begin(), caption.end(), '_', ' ');
            }
            b.LayerTexts.push_back(caption);
        }
    }
    PrepareLogCurves(out);
    list = std::move(out);
}

// The first fault found in the list as a message, or empty. The negated range tests also catch
// NaN, which fails every comparison.
std::string BoreholeListFault(const arcar &list)
{
    for (const carotagedata &b : list) {
        const std::string who = "Borehole \"" + (b.Title.empty() ? b.Name : b.Title) + "\": ";
        if (!std::isfinite(b.Position) || std::fabs(b.Position) > 1e9)
            return who + "its position " + FloatToTextAuto(0, 1, b.Position) + " is not usable.";
        if (!(b.WidthPercent >= 0 && b.WidthPercent <= 100))
            return who + "its column width " + FloatToTextAuto(0, 1, b.WidthPercent) + " % is not usable.";
        if (!std::isfinite(b.Angle) || std::fabs(b.Angle) > 360)
            return who + "its angle " + FloatToTextAuto(0, 1, b.Angle) + " is not usable.";
        for (const complex &p : b.Points)
            if (!(std::fabs(p.re) <= MaxBoreholeDepth))
                return who + "the depth " + FloatToTextAuto(0, 1, p.re) + " is not usable.";
    }
    return {};
}

// Two passes per borehole. The first copies Points to WorkPoints, takes ln of values when
// LogValues, and finds the median. The second subtracts the median for Norming 1 or 2 and finds
// the limits over finite values.
void PrepareLogCurves(arcar &list)
{
    for (carotagedata &b : list) {
        b.WorkPoints = b.Points;
        // With no finite value the limits stay 1e19 and -1e19, an inverted range.
        b.ValueMin = 1e19;
        b.ValueMax = -1e19;
        arofdoubleM values;
        for (complex &p : b.WorkPoints) {
            if (b.LogValues)
                p.im = PortableLog(p.im);
            values.push_back(p.im);
        }
        b.Median = MedianOfArray(values);
    }
    for (carotagedata &b : list) {
        if (b.Norming == 1 || b.Norming == 2)
            for (complex &p : b.WorkPoints)
                p.im -= b.Median;
        // ln of a value that is not positive gives no usable limit.
        for (const complex &p : b.WorkPoints)
            if (std::isfinite(p.im)) {
                b.ValueMin = std::min(b.ValueMin, p.im);
                b.ValueMax = std::max(b.ValueMax, p.im);
            }
    }
}

// A copy whose HintLayer is reset to -1 on every borehole.
arcar CopyBoreholeList(const arcar &source)
{
    arcar out = source;
    for (carotagedata &b : out)
        b.HintLayer = -1;
    return out;
}

// First index within 1e-5 of value; -1 for NoValue or no match. Values {1.0, 2.000001} with value
// 2 give 1.
int IndexOfValue(const arofdoubleM &values, double value)
{
    if (value == NoValue)
        return -1;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (std::fabs(values[i] - value) < 1e-5)
            return int(i);
    return -1;
}

// Reads a MOD1D model file, lowercased, as one borehole per sounding, for one chosen parameter. It
// returns false when no parameter line is present or the chosen name is not one of them. It
// returns true, possibly with an empty list, otherwise.
bool ReadMod1dBoreholes(const QString &fileName, arcar &list,
                        const std::function<QString(const QStringList &)> &choose, const BoreholeGeo &geo)
{
    QList<QByteArray> lines = textLines(readFile(fileName));
    for (QByteArray &l : lines)
        l = l.toLower();
    struct Par {
        const char *name;
        std::vector<const char *> keys;
    };
    const std::vector<Par> pars = {{"Vs", {"par_vs"}},
                                   {"Vp", {"par_vp"}},
                                   {"rho", {"par_ro", "par_rho"}},
                                   {"eta", {"par_eta", "par_etha"}},
                                   {"grav", {"par_grav"}},
                                   {"mag", {"par_mag"}}};
    // Lines holding "range" are bounds, not values, so they never count as a parameter line; keys
    // match anywhere in the line.
    auto isParLine = [](const QByteArray &l, const Par &p) {
        if (l.contains("range"))
            return false;
        return std::any_of(p.keys.begin(), p.keys.end(), [&](const char *k) { return l.contains(k); });
    };
    QStringList present;
    for (const Par &p : pars)
        if (std::any_of(lines.begin(), lines.end(), [&](const QByteArray &l) { return isParLine(l, p); }))
            present << p.name;
    if (present.isEmpty())
        return false;
    // `choose` is asked only when several parameters are present; otherwise the first present in
    // the pars order is used.
    QString chosenName = present.size() == 1 || !choose ? present[0] : choose(present);
    const auto chosen =
        std::find_if(pars.begin(), pars.end(), [&](const Par &p) { return chosenName == p.name; });
    if (chosen == pars.end())
        return false;
    // Resistivity becomes a log-valued kind 3 column; any other parameter becomes a linear kind 1.
    const bool rho = chosenName == "rho";
    arcar out;
    arofcomplexM mapPoints;
    double g = 1.0;
    qsizetype i = 0;
    // A "units" line naming km before "sounding_number" scales every length and coordinate by
    // 1000.
    for (; i < lines.size() && !lines[i].contains("sounding_number"); ++i)
        if (lines[i].contains("units") && lines[i].contains("km"))
            g = 1000.0;
    if (i < lines.size()) {
        // Soundings begin at "title" lines; without "sounding_number" none are read.
        while (i < lines.size() && !lines[i].contains("title"))
            ++i;
        while (i < lines.size()) {
            double p = NoValue;
            arofdoubleM v, t;
            qsizetype j = i + 1;
            // One sounding spans from its title to the next title or the end of the file.
            for (; j < lines.size() && !lines[j].contains("title"); ++j) {
                const QByteArray &l = lines[j];
                const arofdoubleM nums = TextToFloatArray(l.toStdString(), 0);
                if (l.contains("line_pos") && !nums.empty())
                    p = nums[0];
                else if (l.contains("_xyz") && nums.size() >= 2)
                    mapPoints.push_back({nums[0] * g, nums[1] * g});
                else if (isParLine(l, *chosen))
                    v = nums;
                else if (l.contains("par_thick") && !l.contains("range"))
                    t = nums;
            }
            i = j;
            // A sounding needs a position, values, and exactly one more value than thicknesses,
            // the last being the half-space.
            if (p == NoValue || v.empty() || v.size() != t.size() + 1)
                continue;
            carotagedata b;
            b.Position = p * g;
            b.WidthPercent = 1;
            b.Kind = rho ? 3 : 1;
            b.LogValues = rho;
            const std::size_t n = v.size();
            double top = 0.0;
            for (std::size_t k = 0; k < n; ++k) {
                // The half-space is drawn to 1.1 × its top: thicknesses {5, 10} put tops at 0, 5,
                // 15 and the last bottom at 16.5.
                const double bottom = k + 1 < n ? top + t[k] : 1.1 * top;
                b.Points.push_back({top * g, v[k]});
                b.Points.push_back({bottom * g, v[k]});
                top = bottom;
            }
            // Texts get one entry per point, colours and patterns one per layer.
            b.LayerTexts.assign(2 * n, std::string());
            b.LayerColors.assign(n, 0);
            b.LayerPatterns.assign(n, 0);
            out.push_back(std::move(b));
        }
    }
    arofdoubleM distances;
    // Map points are gathered from every block with an "_xyz" line, skipped soundings included, so
    // projection is used only when their count equals the boreholes'.
    if (!out.empty() && mapPoints.size() == out.size() && geo.projectOntoProfile &&
        geo.projectOntoProfile(mapPoints, distances) && distances.size() == out.size())
        for (std::size_t k = 0; k < out.size(); ++k)
            out[k].Position = distances[k];
    // Bottoms are taken from the odd points, and WorkPoints and limits are set here without a
    // median or norming.
    for (carotagedata &b : out) {
        b.LayerBottoms.clear();
        for (std::size_t k = 1; k < b.Points.size(); k += 2)
            b.LayerBottoms.push_back(b.Points[k].re);
        b.WorkPoints = b.Points;
        b.ValueMin = 1e19;
        b.ValueMax = -1e19;
        for (complex &w : b.WorkPoints) {
            if (b.LogValues)
                w.im = PortableLog(w.im);
            if (std::isfinite(w.im)) {
                b.ValueMin = std::min(b.ValueMin, w.im);
                b.ValueMax = std::max(b.ValueMax, w.im);
            }
        }
    }
    list = std::move(out);
    return true;
}

// ---- Log import ---------------------------------------------------------------------------
namespace
{
// MaxLogFileBytes shifted right by 20 gives whole MB.
QString tooLargeLog()
{
    return QStringLiteral("The file is larger than %1 MB.").arg(MaxLogFileBytes >> 20);
}

// The lines of a log, read from the file one at a time so that a reader stops at its bounds
// without reading the rest. A line ends at LF, CR LF or a lone CR; a line that is not UTF-8 is
// read as Latin-1. No more than MaxLogFileBytes are read: a file's size is looked at before
// anything is read, and a device or pipe, whose size says nothing, is cut off at the bound.
class LogLines
{
  public:
    // False (refusal set) when the file cannot be read or is larger than the bound.
    bool open(const QString &fileName)
    {
        file_.setFileName(fileName);
        if (!file_.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("The file cannot be read: %1.").arg(file_.errorString()));
        if (file_.size() > MaxLogFileBytes)
            return fail(tooLargeLog());
        return true;
    }

    // Bounds the values of a line (tokens between blanks and tabs; with numbersOnly, the tokens
    // that read as numbers): a line of more than `most` is refused when its value most + 1 is
    // read, before the rest of the line, however long, is read or split.
    void boundValues(std::size_t most, bool numbersOnly)
    {
        most_ = most;
        numbersOnly_ = numbersOnly;
    }

    // The next line as UTF-8; false at the end of the file, or when it cannot be read on or a
    // line goes beyond the bound of its values (refusal set).
    bool next(QByteArray &line)
    {
        // Scans the buffer byte by byte from scanned_, which persists across calls and readOn, so
        // bytes already tokenised are not scanned again.
        for (;;) {
            for (; scanned_ < buffer_.size(); ++scanned_) {
                const char c = buffer_[scanned_];
                // A blank or tab ends the current token, whose bound check may refuse the line.
                if (c == ' ' || c == '\t') {
                    if (tokenStart_ >= 0 && !endToken(scanned_))
                        return false;
                    continue;
                }
                if (c != '\n' && c != '\r') {
                    if (tokenStart_ < 0)
                        tokenStart_ = scanned_;
                    continue;
                }
                // A CR at the end of the bytes read so far may be the start of a CR LF.
                if (c == '\r' && scanned_ + 1 == buffer_.size() && !end_)
                    break;
                if (tokenStart_ >= 0 && !endToken(scanned_))
                    return false;
                line = decoded(scanned_);
                // CR LF counts as one line end; a lone CR or LF as one byte.
                scanned_ +=
                    c == '\r' && scanned_ + 1 < buffer_.size() && buffer_[scanned_ + 1] == '\n' ? 2 : 1;
                lineStart_ = scanned_;
                return true;
            }
            // At end of file, unterminated bytes form a last line; when nothing follows the last
            // line end, reading is over.
            if (end_) {
                if (lineStart_ == buffer_.size())
                    return false;
                if (tokenStart_ >= 0 && !endToken(buffer_.size()))
                    return false;
                line = decoded(buffer_.size());
                lineStart_ = scanned_ = buffer_.size();
                return true;
            }
            if (!readOn())
                return false;
        }
    }

    const QString &refusal() const { return refusal_; }

  private:
    // Stores the reason and returns false, so callers can return fail(...) directly.
    bool fail(const QString &why)
    {
        refusal_ = why;
        return false;
    }

    // The bytes of the line from from to end, without a byte-order mark at the file's start.
    QByteArrayView lineBytes(qsizetype from, qsizetype end) const
    {
        QByteArrayView bytes(buffer_.constData() + from, end - from);
        // The mark is dropped only on the file's first line at its start, whether a line or its
        // first token is being cut.
        if (first_ && from == lineStart_ && bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        return bytes;
    }

    // The line from its start to end, decoded; the count of its values starts again.
    QByteArray decoded(qsizetype end)
    {
        const QByteArrayView bytes = lineBytes(lineStart_, end);
        first_ = false;
        // lines_ counts lines given, so the line being read is lines_ + 1 in a refusal.
        ++lines_;
        tokens_ = values_ = 0;
        return qelt::isValidUtf8(bytes) ? bytes.toByteArray() : QString::fromLatin1(bytes).toUtf8();
    }

    // The token begun ends before end: false (refusal set) when it takes the line beyond the
    // bound. Numbers are told apart only on a line of more tokens than the bound, and then
    // once for the tokens before and once for each after.
    bool endToken(qsizetype end)
    {
        const QByteArrayView token = lineBytes(tokenStart_, end);
        tokenStart_ = -1;
        // Tokens within the bound are accepted without reading any numbers; with most 3, the first
        // three tokens return at once.
        if (most_ == 0 || token.isEmpty() || ++tokens_ <= most_)
            return true;
        const auto numbers = [](QByteArrayView bytes) {
            return TextToFloatArray(std::string_view(bytes.data(), std::size_t(bytes.size())), 0).size();
        };
        if (!numbersOnly_)
            values_ = tokens_;
        else
            values_ += tokens_ == most_ + 1 ? numbers(lineBytes(lineStart_, end)) : numbers(token);
        if (values_ <= most_)
            return true;
        return fail(QStringLiteral("Line %1 holds more than %2 values; a log may have at most %2 columns.")
                        .arg(lines_ + 1)
                        .arg(most_));
    }

    // The next step of the file after the bytes of the line begun; false when it cannot be read
    // or goes beyond the bound.
    bool readOn()
    {
        // Drops the lines already given, shifting every offset, so the buffer holds only the line
        // begun plus new bytes.
        buffer_.remove(0, lineStart_);
        scanned_ -= lineStart_;
        if (tokenStart_ >= 0)
            tokenStart_ -= lineStart_;
        lineStart_ = 0;
        char step[65536];
        // At most one byte past the bound is asked for, enough to tell that the file exceeds it
        // without reading further.
        const qint64 n = file_.read(step, std::min<qint64>(qint64(sizeof step), MaxLogFileBytes + 1 - read_));
        if (n < 0)
            return fail(QStringLiteral("The file cannot be read: %1.").arg(file_.errorString()));
        read_ += n;
        if (read_ > MaxLogFileBytes)
            return fail(tooLargeLog());
        // A read of zero bytes marks the end; the next scan then closes the last line.
        end_ = n == 0;
        buffer_.append(step, n);
        return true;
    }

    QFile file_;
    QByteArray buffer_;
    qsizetype lineStart_ = 0, scanned_ = 0;
    qsizetype tokenStart_ = -1; // the token being read, or -1
    // Total bytes read from the file, checked against MaxLogFileBytes.
    qint64 read_ = 0;
    qsizetype lines_ = 0;                 // the lines given so far
    std::size_t most_ = 0;                // the bound of a line's values; 0: none
    // tokens_ counts the line's tokens, values_ the ones counted against the bound.
    std::size_t tokens_ = 0, values_ = 0; // of the line being read
    bool numbersOnly_ = false;
    bool end_ = false, first_ = true;
    QString refusal_;
};
} // namespace

// A size-only check that does not open the file; empty when within the bound.
QString LogFileRefusal(const QString &fileName)
{
    return QFileInfo(fileName).size() > MaxLogFileBytes ? tooLargeLog() : QString();
}

namespace
{
// What a LAS header says of the NULL value (the first line naming "null" with a number, up to the
// "~A" line) and of wrapping (its first "WRAP" line before the line starting "~A"), taken line
// by line.
struct LasHeader {
    double nullValue = NoValue;
    bool wrapped = false;
    bool nullRead = false, wrapRead = false;

    void take(const QByteArray &raw)
    {
        // The first line mentioning "null" with a number gives the NULL value; reaching "~A" ends
        // the search with NoValue kept.
        if (!nullRead) {
            const QByteArray l = raw.toLower();
            if (l.contains("null")) {
                const arofdoubleM nums = TextToFloatArray(l.toStdString(), 0);
                if (!nums.empty()) {
                    nullValue = nums[0];
                    nullRead = true;
                }
            }
            if (l.contains("~a"))
                nullRead = true;
        }
        if (!wrapRead) {
            const QByteArray l = raw.trimmed().toUpper();
            if (l.startsWith("~A")) {
                wrapRead = true;
            } else if (l.startsWith("WRAP")) {
                const qsizetype dot = l.indexOf('.');
                const qsizetype colon = l.indexOf(':');
                // The value between the first '.' and the ':' decides: "WRAP.   YES : one line"
                // yields " YES " trimmed to "YES", so wrapped is true.
                wrapped = l.mid(dot + 1, colon > dot ? colon - dot - 1 : -1).trimmed().startsWith("YES");
                wrapRead = true;
            }
        }
    }
};
} // namespace

// Takes each line with at least two numbers as (first × depthFactor, second). Lines with a single
// number still count against the row and value limits.
bool ImportTextLog(const QString &fileName, carotagedata &borehole, double depthFactor, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    LogLines lines;
    if (!lines.open(fileName))
        return refuse(lines.refusal());
    // The bounds of the LAS import: a wide line (stopped at its first number beyond the bound),
    // too many rows or too many values. The reading stops at the first line beyond them.
    lines.boundValues(MaxLogColumns, true);
    arofcomplexM rows;
    std::size_t cells = 0, numeric = 0;
    QByteArray line;
    while (lines.next(line)) {
        const arofdoubleM nums = TextToFloatArray(line.toStdString(), 0);
        if (nums.empty())
            continue;
        cells += nums.size();
        // `numeric` counts lines holding numbers, so the row limit applies to those lines only.
        if (++numeric > MaxLogRows || cells > MaxLogCells)
            return refuse(QStringLiteral("The file holds more than %1 rows or %2 values.")
                              .arg(MaxLogRows)
                              .arg(MaxLogCells));
        if (nums.size() >= 2)
            rows.push_back({nums[0] * depthFactor, nums[1]});
    }
    // next returns false both at the end and on a refusal; only the refusal text tells them apart.
    if (!lines.refusal().isEmpty())
        return refuse(lines.refusal());
    // Fewer than four depth-value rows is no log.
    if (rows.size() < 4)
        return refuse(QStringLiteral("The file holds fewer than four lines with a depth and a value."));
    // Only these fields and Points change; WorkPoints and limits are left for the caller.
    borehole.Kind = 0;
    borehole.LogValues = false;
    borehole.Title = QFileInfo(fileName).completeBaseName().toStdString();
    borehole.CurveColor = 0;
    borehole.Norming = 0;
    borehole.DataIndex = 0;
    borehole.Points = std::move(rows);
    return true;
}

QString LogImportTable::cell(int column, int row) const
{
    // Out-of-range cells read as empty, so rows narrower than the widest need no padding.
    if (row < 0 || row >= int(rows.size()) || column < 0 || column >= int(rows[row].size()))
        return {};
    return rows[row][column];
}

void LogImportTable::setCell(int column, int row, const QString &text)
{
    if (row >= 0 && row < int(rows.size()) && column >= 0 && column < int(rows[row].size()))
        rows[row][column] = text;
}

// Builds the import table: row 0 holds the column types ("None" at first), row 1 the units, then
// one row per non-empty line. Each data row has its 1-based number in column 0, followed by its
// tokens.
LogImportTable LoadFileIntoGrid(const QString &fileName)
{
    LogImportTable t;
    // Placeholder returned as-is on refusal, on a wrapped file, or on a file without numbers.
    t.rows = {QStringList{"N", "", ""}, QStringList{"", "", ""}};
    LogLines lines;
    if (!lines.open(fileName)) {
        t.refusal = lines.refusal();
        return t;
    }
    // A line of more tokens than a log has columns stops the reading at its first token beyond.
    lines.boundValues(MaxLogColumns, false);
    LasHeader header;
    // A line holds a number when it does with its commas read as blanks.
    auto holdsNumber = [](std::string s) {
        if (!TextToFloatArray(s, 0).empty())
            return true;
        std::replace(s.begin(), s.end(), ',', ' ');
        return !TextToFloatArray(s, 0).empty();
    };
    // Data rows hold their own tokens only (no padding to the widest line), within bounds that
    // keep the table and its window small. The reading stops at the first line beyond them.
    std::vector<QStringList> fileRows;
    std::size_t widest = 0, cells = 0;
    bool numeric = false;
    QByteArray line;
    while (lines.next(line)) {
        // A wrapped file is not read on: its rows would be broken.
        header.take(line);
        if (header.wrapped) {
            t.wrapped = true;
            return t;
        }
        const std::string text = line.toStdString();
        numeric = numeric || holdsNumber(text);
        arofstrM tokens = TextToStrArray(text, 0);
        // Empty tokens are dropped so that blank runs do not add columns.
        tokens.erase(std::remove(tokens.begin(), tokens.end(), std::string()), tokens.end());
        if (tokens.empty())
            continue;
        cells += tokens.size();
        // The row limit is checked before the row is added, so MaxLogRows rows still fit.
        if (fileRows.size() >= MaxLogRows || cells > MaxLogCells) {
            t.refusal = QStringLiteral("The file holds more than %1 rows or %2 values.")
                            .arg(MaxLogRows)
                            .arg(MaxLogCells);
            return t;
        }
        widest = std::max(widest, tokens.size());
        QStringList row;
        row.reserve(qsizetype(tokens.size()) + 1);
        row << QString::number(fileRows.size() + 1);
        for (const std::string &token : tokens)
            row << QString::fromStdString(token);
        fileRows.push_back(std::move(row));
    }
    if (!lines.refusal().isEmpty()) {
        t.refusal = lines.refusal();
        return t;
    }
    // Set even when the file turns out to hold no number.
    t.nullValue = header.nullValue;
    // Without a number the file is no log: the table stays empty.
    if (!numeric)
        return t;
    // One column more than the widest line, for the row numbers in column 0.
    const int columns = int(widest) + 1;
    t.rows.assign(2, QStringList());
    for (QStringList &r : t.rows)
        for (int c = 0; c < columns; ++c)
            r << QString();
    t.rows[0][0] = "Type";
    t.rows[1][0] = "Units";
    for (int c = 1; c < columns; ++c)
        t.rows[0][c] = "None";
    t.rows.reserve(fileRows.size() + 2);
    for (QStringList &r : fileRows)
        t.rows.push_back(std::move(r));
    t.startRow = 2;
    // Data start after the first row whose first token holds "~a"; with none, at row 2.
    for (int row = 2; row < int(t.rows.size()); ++row)
        if (t.cell(1, row).toLower().contains("~a")) {
            t.startRow = row + 1;
            break;
        }
    t.endRow = int(t.rows.size()) - 1;
    return t;
}

// Picks the "Z" column for depth and "par1" to "par3" for curves, using the last column of each
// type. Without a Z column no curves are made. A unit of "log" marks a log-valued curve.
std::vector<LogCurve> BuildCurves(const LogImportTable &table, double nullValue)
{
    int zColumn = -1;
    QString zUnit;
    int parColumn[3] = {-1, -1, -1};
    QString parUnit[3];
    for (int c = 1; c < table.columns(); ++c) {
        const QString type = table.cell(c, 0);
        if (type == "Z") {
            zColumn = c;
            zUnit = table.cell(c, 1);
        }
        for (int k = 0; k < 3; ++k)
            if (type == QStringLiteral("par%1").arg(k + 1)) {
                parColumn[k] = c;
                parUnit[k] = table.cell(c, 1);
            }
    }
    std::vector<LogCurve> curves;
    std::vector<int> columns;
    if (zColumn < 0)
        return curves;
    for (int k = 0; k < 3; ++k)
        if (parColumn[k] >= 0) {
            LogCurve c;
            c.log = parUnit[k] == "log";
            // Curves are numbered in par order among those present: par1 and par3 give 0 and 1.
            c.number = int(curves.size());
            curves.push_back(c);
            columns.push_back(parColumn[k]);
        }
    // Depth units: km × 1000, ft × 0.3048; anything else counts as metres.
    const double zFactor = zUnit == "km" ? 1000.0 : zUnit == "ft" ? 0.3048 : 1.0;
    for (int row = std::max(table.startRow, 2); row <= table.endRow && row < int(table.rows.size()); ++row) {
        const double z = TextToFloatChecked(table.cell(zColumn, row).toStdString(), false, 0, 0);
        if (z == NoValue)
            continue;
        for (std::size_t k = 0; k < curves.size(); ++k) {
            const double v = TextToFloatChecked(table.cell(columns[k], row).toStdString(), false, 0, 0);
            // Skips values that are not numbers, -9999, or within 0.01 of the header's NULL value.
            if (v == NoValue || v == -9999.0 || std::fabs(v - nullValue) <= 0.01)
                continue;
            // Depths are taken as magnitudes, so -12 ft gives 12 × 0.3048.
            curves[k].points.push_back({std::fabs(z) * zFactor, v});
        }
    }
    return curves;
}

// The first curve replaces borehole `current`, and up to two more are appended as new boreholes at
// its position. It returns the indices written, or none for an invalid `current`.
std::vector<int> ApplyLogCurves(const std::vector<LogCurve> &curves, const QString &fileName, arcar &list,
                                int current)
{
    std::vector<int> used;
    if (current < 0 || current >= int(list.size()))
        return used;
    const QString base = QFileInfo(fileName).completeBaseName() + ".";
    static const std::int32_t colours[3] = {0x000000, 0xFF0000, 0x0000FF};
    for (std::size_t i = 0; i < curves.size() && i < 3; ++i) {
        int index = current;
        if (i > 0) {
            carotagedata b;
            // The first pass has already set the current Kind to 0, so appended boreholes get Kind
            // 0 too.
            b.Kind = list[current].Kind;
            b.Position = list[current].Position;
            list.push_back(b);
            index = int(list.size()) - 1;
        }
        // The reference is taken after push_back, so it stays valid even if the list reallocates.
        carotagedata &b = list[index];
        if (i == 0)
            b.Kind = 0;
        b.LogValues = curves[i].log;
        b.CurveColor = colours[i];
        b.Points = curves[i].points;
        b.WorkPoints = curves[i].points;
        // One zero colour per point.
        b.LayerColors.assign(b.Points.size(), 0);
        b.DataIndex = curves[i].number;
        b.Title = (base + QString::number(curves[i].number)).toStdString();
        used.push_back(index);
    }
    return used;
}

} // namespace geology
