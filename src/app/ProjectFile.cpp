/*
 * Serialises a project to and from a flat byte image in which every value is one little-endian
 * 64-bit double, whether it is a real, an integer, a switch, a count or a single text byte. Writer
 * appends values, and Reader walks the same sequence, bounding every count by the values left
 * before allocating and keeping the first failure, after which every read does nothing.
 * WriteProjectBytes and ReadProjectBytes visit the fields in exactly the same order, and the
 * reader gives defaults to fields that older versions (below 101 to 107) do not hold.
 * ReadProjectBytes fills a copy, checks it with CheckLine and only then replaces the caller's
 * project, while SaveProjectFile and LoadProjectFile add the file I/O.
 */
#include "app/ProjectFile.h"
#include "platform/TextDecode.h"
#include "platform/TextFile.h"

#include <QtEndian>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace qelt
{

namespace
{

// ---------------------------------------------------------------- writing

class Writer
{
  public:
    // The Writer keeps a reference to the output array, which must outlive it.
    explicit Writer(QByteArray &out) : out_(out) {}

    // The double's bits are written in little-endian order, so the layout is the same on hosts of
    // either byte order; each value takes 8 bytes.
    void real(double v)
    {
        const quint64 le = qToLittleEndian(std::bit_cast<quint64>(v));
        out_.append(reinterpret_cast<const char *>(&le), sizeof le);
    }
    // Integers travel as doubles, which is exact up to 2^53; Reader::integer accepts only the
    // 32-bit range back.
    void integer(std::int64_t v) { real(static_cast<double>(v)); }
    void boolean(bool v) { real(v ? 1.0 : 0.0); }
    void pair(double a, double b)
    {
        real(a);
        real(b);
    }
    // A length, then one double per byte: a 5-byte UTF-8 text takes 6 values, or 48 bytes.
    void text(const std::string &s)
    {
        integer(static_cast<std::int64_t>(s.size()));
        for (unsigned char c : s)
            real(c);
    }
    // An empty array still takes one value, its zero count.
    void doubles(const arofdoubleM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (double v : a)
            real(v);
    }
    // The point count, then re and im for each point: 2n + 1 values in all.
    void complexes(const arofcomplexM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (const complex &c : a)
            pair(c.re, c.im);
    }
    // Each row carries its own length, so the rows of a matrix may differ in size.
    void matrix(const ararofdoubleM &m)
    {
        integer(static_cast<std::int64_t>(m.size()));
        for (const arofdoubleM &row : m)
            doubles(row);
    }
    void integers(const arofintM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (std::int32_t v : a)
            integer(v);
    }
    void booleans(const arofboolM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (bool v : a)
            boolean(v);
    }
    // Each text carries its own length prefix after the outer count.
    void texts(const arofstrM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (const std::string &s : a)
            text(s);
    }

  private:
    QByteArray &out_;
};

// ---------------------------------------------------------------- reading

// Reads values from the file image; every count is checked against what is left before
// anything is allocated. The first failure sticks: later reads do nothing.
class Reader
{
  public:
    // count_ is the number of whole values; a partial trailing value fails at once, so even the
    // first read of the signature returns false.
    explicit Reader(const QByteArray &bytes)
        : data_(bytes.constData()), count_(static_cast<size_t>(bytes.size()) / sizeof(double))
    {
        if (static_cast<size_t>(bytes.size()) % sizeof(double) != 0)
            fail("the file length is not a whole number of values");
    }

    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }
    // The values not yet read; count() divides this by the minimum size of an item to bound
    // allocations.
    size_t left() const { return count_ - pos_; }
    bool atEnd() const { return pos_ == count_; }

    // Only the first reason is kept, together with the index of the value being read, e.g. "the
    // file ends early (value 12)". Returning false lets callers write return r.fail(...).
    bool fail(const std::string &why)
    {
        if (ok_) {
            ok_ = false;
            why_ = why + " (value " + std::to_string(pos_) + ")";
        }
        return false;
    }

    // memcpy is used because the image offers no alignment guarantee for a 64-bit load.
    bool real(double &v)
    {
        if (!ok_)
            return false;
        if (pos_ >= count_)
            return fail("the file ends early");
        quint64 raw;
        std::memcpy(&raw, data_ + pos_ * sizeof(double), sizeof raw);
        v = std::bit_cast<double>(qFromLittleEndian(raw));
        ++pos_;
        return true;
    }
    // After a failure this returns 0.0; callers must rely on ok() rather than on the value.
    double real()
    {
        double v = 0.0;
        real(v);
        return v;
    }
    // Integers are truncated toward zero; NaN, infinities and values outside 32 bits are refused.
    bool integer(std::int32_t &v)
    {
        double d;
        if (!real(d))
            return false;
        // Both bounds are exclusive before truncation: -2147483648.9 truncates to INT_MIN,
        // 2147483647.9 to INT_MAX, and -3.7 to -3.
        if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0)
            return fail("an integer is out of range");
        v = static_cast<std::int32_t>(std::trunc(d));
        return true;
    }
    bool boolean(bool &v)
    {
        double d;
        if (!real(d))
            return false;
        // Any non-NaN value other than zero is true, including -1.0 and infinities.
        if (std::isnan(d))
            return fail("a switch is not a number");
        v = d != 0.0;
        return true;
    }
    bool pair(double &a, double &b) { return real(a) && real(b); }

    // A count of items that take at least perItem values each.
    bool count(size_t &n, size_t perItem)
    {
        std::int32_t c;
        if (!integer(c))
            return false;
        if (c < 0)
            return fail("a count is negative");
        // The bound is divided rather than multiplied, so a large count cannot overflow. With 10
        // values left and perItem 3, counts up to 3 pass and 4 fails; perItem 0 skips the bound.
        if (perItem > 0 && static_cast<size_t>(c) > left() / perItem)
            return fail("a count is larger than the rest of the file");
        n = static_cast<size_t>(c);
        return true;
    }

    bool text(std::string &s)
    {
        size_t n;
        if (!count(n, 1))
            return false;
        // n is at most the number of values left, so the buffer never exceeds the file's own size.
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) {
            const double d = real();
            // The negated test also refuses NaN; each character must be a whole number from 0 to
            // 255.
            if (!(d >= 0.0 && d <= 255.0) || d != std::trunc(d))
                return fail("a text holds a value that is no character");
            bytes[i] = static_cast<char>(static_cast<unsigned char>(d));
        }
        s = DecodeText(bytes);
        return true;
    }
    bool doubles(arofdoubleM &a)
    {
        size_t n;
        if (!count(n, 1))
            return false;
        // If a read fails partway, the remaining entries stay zero, but ok_ is false and the whole
        // read is discarded.
        a.resize(n);
        for (double &v : a)
            real(v);
        return ok_;
    }
    bool complexes(arofcomplexM &a)
    {
        size_t n;
        if (!count(n, 2))
            return false;
        a.resize(n);
        for (complex &c : a)
            pair(c.re, c.im);
        return ok_;
    }
    bool matrix(ararofdoubleM &m)
    {
        size_t r;
        // Each row takes at least one value, its own length, so the row count can be bounded by 1.
        if (!count(r, 1))
            return false;
        m.assign(r, {});
        for (arofdoubleM &row : m)
            if (!doubles(row))
                return false;
        return true;
    }
    bool integers(arofintM &a)
    {
        size_t n;
        if (!count(n, 1))
            return false;
        a.resize(n);
        for (std::int32_t &v : a)
            if (!integer(v))
                return false;
        return true;
    }
    bool booleans(arofboolM &a)
    {
        size_t n;
        if (!count(n, 1))
            return false;
        a.assign(n, false);
        for (size_t i = 0; i < n; ++i) {
            bool b = false;
            if (!boolean(b))
                return false;
            a[i] = b;
        }
        return true;
    }
    bool texts(arofstrM &a)
    {
        size_t n;
        if (!count(n, 1))
            return false;
        a.assign(n, {});
        for (std::string &s : a)
            if (!text(s))
                return false;
        return true;
    }

    // Texts are kept as UTF-8; 8-bit texts of older files that are not UTF-8 are Latin-1.
    static std::string DecodeText(const std::string &bytes)
    {
        // Text that is valid UTF-8, including plain ASCII, is kept byte for byte. Any other text
        // is taken as Latin-1 and converted, so a lone byte 0xE9 becomes the two-byte UTF-8 é.
        if (isValidUtf8(QByteArrayView(bytes.data(), qsizetype(bytes.size()))))
            return bytes;
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())).toStdString();
    }

  private:
    const char *data_;
    size_t count_;
    size_t pos_ = 0;
    bool ok_ = true;
    std::string why_;
};

// ---------------------------------------------------------------- sections

void WriteSounding(Writer &w, const rxtx &s)
{
    // Nine reals, one switch and two integers make 12 values, and the six arrays add at least one
    // count each: 18 in all, the minimum ReadProjectBytes assumes per sounding.
    for (double v : {s.TxX, s.TxY, s.RxX, s.RxY, s.Position, s.ColumnX, s.LoopRxX, s.LoopRxY, s.PosExtra})
        w.real(v);
    w.boolean(s.BornActive);
    w.integer(s.SurveyType);
    w.integer(s.Column);
    w.booleans(s.Enabled[0]);
    w.booleans(s.Enabled[1]);
    w.doubles(s.Observed[0]);
    w.doubles(s.Observed[1]);
    w.doubles(s.Weights[0]);
    w.doubles(s.Weights[1]);
}

bool ReadSounding(Reader &r, rxtx &s)
{
    // The individual reads are not checked, because a failure sticks; the result is taken once at
    // the end.
    for (double *v :
         {&s.TxX, &s.TxY, &s.RxX, &s.RxY, &s.Position, &s.ColumnX, &s.LoopRxX, &s.LoopRxY, &s.PosExtra})
        r.real(*v);
    r.boolean(s.BornActive);
    r.integer(s.SurveyType);
    r.integer(s.Column);
    r.booleans(s.Enabled[0]);
    r.booleans(s.Enabled[1]);
    r.doubles(s.Observed[0]);
    r.doubles(s.Observed[1]);
    r.doubles(s.Weights[0]);
    r.doubles(s.Weights[1]);
    return r.ok();
}

void WritePolygons(Writer &w, const PolygonModel &m)
{
    for (double v : m.Box)
        w.real(v);
    w.integer(static_cast<std::int64_t>(m.Bodies.size()));
    for (const PolygonBody &b : m.Bodies) {
        w.integer(static_cast<std::int64_t>(b.Parts.size()));
        for (const PolygonPart &p : b.Parts) {
            w.integers(p.NodeIndices);
            w.text(p.Properties);
            // The empty array keeps a slot in the layout that the reader reads into a discarded
            // local.
            w.doubles({}); // reserved
        }
    }
    w.integer(static_cast<std::int64_t>(m.Nodes.size()));
    for (const PolygonNode &n : m.Nodes) {
        w.pair(n.X, n.Z);
        w.boolean(n.Fixed);
        w.integer(n.Index);
        w.integer(n.Kind);
        w.pair(n.Extra1, n.Extra2);
        w.doubles({}); // reserved
    }
    w.integer(static_cast<std::int64_t>(m.Lines.size()));
    for (const PolygonLine &l : m.Lines) {
        w.complexes(l.Points);
        w.doubles(l.Values);
        w.text(l.Name);
        w.text(l.StyleText);
    }
}

bool ReadPolygons(Reader &r, PolygonModel &m)
{
    for (double &v : m.Box)
        r.real(v);
    arofdoubleM reserved;
    size_t n;
    // A body takes at least its part count; a part at least three values.
    if (!r.count(n, 1))
        return false;
    m.Bodies.assign(n, {});
    for (PolygonBody &b : m.Bodies) {
        size_t parts;
        // A part needs at least three values: its index count, its text length and its reserved
        // count.
        if (!r.count(parts, 3))
            return false;
        b.Parts.assign(parts, {});
        for (PolygonPart &p : b.Parts)
            if (!(r.integers(p.NodeIndices) && r.text(p.Properties) && r.doubles(reserved)))
                return false;
    }
    // A node needs 2 + 1 + 1 + 1 + 2 + 1 = 8 values, the last being the reserved array's count.
    if (!r.count(n, 8))
        return false;
    m.Nodes.assign(n, {});
    for (PolygonNode &p : m.Nodes) {
        r.pair(p.X, p.Z);
        r.boolean(p.Fixed);
        r.integer(p.Index);
        r.integer(p.Kind);
        r.pair(p.Extra1, p.Extra2);
        if (!r.doubles(reserved))
            return false;
    }
    // A line needs at least its four counts or lengths: points, values, name and style.
    if (!r.count(n, 4))
        return false;
    m.Lines.assign(n, {});
    for (PolygonLine &l : m.Lines)
        if (!(r.complexes(l.Points) && r.doubles(l.Values) && r.text(l.Name) && r.text(l.StyleText)))
            return false;
    return r.ok();
}

void WriteBorehole(Writer &w, const BoreholeRecord &b)
{
    // The field order must match ReadBorehole exactly; nothing in the image names the fields.
    w.text(b.Name);
    w.integer(b.Kind);
    w.boolean(b.LogScale);
    w.real(b.Position);
    w.pair(b.MovedX[0], b.MovedX[1]);
    w.real(b.Extra1);
    w.complexes(b.DepthPoints);
    w.integers(b.LayerPatterns);
    w.integers(b.LayerColors);
    w.pair(b.ValueRange[0], b.ValueRange[1]);
    w.text(b.Title);
    w.integer(b.NormingMode);
    w.integer(b.DataIndex);
    w.integer(b.Color);
    w.real(b.Median);
    w.texts(b.LayerTexts);
    w.doubles(b.Extra2);
    w.doubles(b.LayerBottoms);
    w.real(b.Angle);
}

bool ReadBorehole(Reader &r, BoreholeRecord &b)
{
    r.text(b.Name);
    r.integer(b.Kind);
    r.boolean(b.LogScale);
    r.real(b.Position);
    r.pair(b.MovedX[0], b.MovedX[1]);
    r.real(b.Extra1);
    r.complexes(b.DepthPoints);
    r.integers(b.LayerPatterns);
    r.integers(b.LayerColors);
    r.pair(b.ValueRange[0], b.ValueRange[1]);
    r.text(b.Title);
    r.integer(b.NormingMode);
    r.integer(b.DataIndex);
    r.integer(b.Color);
    r.real(b.Median);
    r.texts(b.LayerTexts);
    r.doubles(b.Extra2);
    r.doubles(b.LayerBottoms);
    r.real(b.Angle);
    return r.ok();
}

// Empty and one-element arrays pass. Equal neighbours fail, as in {0, 10, 10}, and so do NaN and
// infinities.
bool StrictlyAscending(const arofdoubleM &a)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!std::isfinite(a[i]) || (i > 0 && !(a[i] > a[i - 1])))
            return false;
    return true;
}

// What the rest of the program indexes without checking: a sounding's arrays hold one entry
// per channel in use, survey types are known, the mesh nodes ascend.
bool CheckLine(Reader &r, const LineState &line)
{
    // With 20 active channels, an Observed[1] of 19 entries on any sounding refuses the whole
    // file.
    const size_t channels = line.ActiveChannels.size();
    for (const rxtx &s : line.Soundings) {
        if (s.SurveyType < 0 || s.SurveyType >= SurveyTypeCount)
            return r.fail("a sounding has an unknown survey type");
        for (int c = 0; c < 2; ++c)
            if (s.Enabled[c].size() != channels || s.Observed[c].size() != channels ||
                s.Weights[c].size() != channels)
                return r.fail("a sounding's data do not fit the channel list");
    }
    // The node arrays read from the line (NodesX and NodesZ) are checked, not the mesh settings'
    // arrays.
    if (!StrictlyAscending(line.NodesX) || !StrictlyAscending(line.NodesZ))
        return r.fail("the mesh nodes do not ascend");
    return true;
}

} // namespace

QByteArray WriteProjectBytes(const ProjectData &p)
{
    QByteArray out;
    Writer w(out);
    const LineState &line = p.Line;
    const InversionSettings &inv = p.Inversion;

    // The signature and version come first, so the reader can refuse another kind of file before
    // reading anything else.
    w.real(ProjectSignature);
    w.real(ProjectVersion);
    w.real(p.Mesh.StartResistivity);
    w.real(p.Mesh.IncrementalFactor);
    w.real(p.Mesh.FirstThickness);
    w.real(p.Mesh.TargetDepth);
    w.integer(p.Mesh.LayerCount);
    w.integer(p.Mesh.ExtraCells);
    w.doubles(p.Mesh.XNodeArray);
    w.doubles(p.Mesh.ZNodeArray);
    w.doubles(p.Mesh.SurfaceElevations);
    w.real(p.Kept.MeshExtra);
    w.integer(p.Mesh.StepIndex);
    w.text(p.PaletteText);
    w.text(p.SectionSettingsText);
    w.text(p.Kept.CurveSettingsText);
    w.text(p.Kept.CurveStyleText);
    // The axis texts have no count in front of them; the reader loops over the same fixed-size
    // member.
    for (const std::string &t : p.Kept.AxisTexts)
        w.text(t);
    w.real(inv.SmoothingValue);
    w.integer(inv.ResolutionIndex);
    w.real(inv.SmoothingRatio);
    w.matrix(line.ModelValues);
    w.real(p.Kept.CellWidth);
    w.real(line.ArraySize);
    w.real(line.StationSpacing);
    w.doubles(line.NodesX);
    w.doubles(line.NodesZ);
    w.doubles(p.Kept.StrikeNodes);
    w.boolean(line.BFieldData);
    w.real(line.PulseTime);
    w.real(line.RampTime);
    w.doubles(line.TimeGates);
    w.doubles(line.ActiveChannels);
    w.doubles(line.AngularFrequencies);
    w.boolean(p.Kept.HalfStrikeIntegration);
    w.boolean(line.TimeDomain);
    w.integer(inv.IterationsNumber);
    w.integer(inv.ReImMode);
    w.real(inv.ReImLinLogConstant);
    w.real(inv.BornLinLogConstant);
    w.real(inv.LinLogBarrier);
    w.real(line.SensorHeight);
    w.integer(inv.StartModelSource);
    w.real(inv.InversionParamMin);
    w.real(inv.InversionParamMax);
    w.integer(inv.HostModelsNumber);
    w.integer(p.PlottedQuantity);
    w.complexes(line.ReliefValues);
    w.boolean(inv.DampingOptimization);
    w.real(line.FixedLoopSideY);
    w.real(line.FixedLoopOffset);
    // This slot has been read into a discarded local since version 101.
    w.boolean(false); // reserved
    w.boolean(inv.InvertVisible);
    w.boolean(inv.InvertPhases);
    w.integer(static_cast<std::int64_t>(line.Soundings.size()));
    for (const rxtx &s : line.Soundings)
        WriteSounding(w, s);
    w.pair(p.ColorMin, p.ColorMax);
    WritePolygons(w, p.Kept.Polygons);
    // Exactly ModelBufferCount buffers are written: missing ones as a default buffrec, any beyond
    // the count left out.
    for (int k = 0; k < ModelBufferCount; ++k) {
        const buffrec empty;
        const buffrec &b = size_t(k) < p.Buffers.size() ? p.Buffers[size_t(k)] : empty;
        w.matrix(b.Values);
        w.doubles(b.NodesX);
        w.doubles(b.SurfaceDepths);
        w.doubles(b.NodesZ);
        w.text(b.Name);
    }
    w.complexes(p.Kept.LineTrace);
    w.texts(p.Kept.FenceFiles);
    w.integer(p.Kept.UtmZone);
    w.real(p.MaxTopography);
    w.real(p.DepthShift);
    w.real(p.DepthAxisOffset);
    w.integer(static_cast<std::int64_t>(p.Kept.Boreholes.size()));
    for (const BoreholeRecord &b : p.Kept.Boreholes)
        WriteBorehole(w, b);
    w.boolean(p.BoundaryMode);
    w.integer(static_cast<std::int64_t>(p.Kept.UserBoundaries.size()));
    // The layout is a count followed by pairs, the same as complexes() writes.
    for (const arofcomplexM &b : p.Kept.UserBoundaries) {
        w.integer(static_cast<std::int64_t>(b.size()));
        for (const complex &c : b)
            w.pair(c.re, c.im);
    }
    // Exactly ProjectInfoTextCount texts are written: missing ones as empty, extra ones left out.
    for (int k = 0; k < ProjectInfoTextCount; ++k)
        w.text(size_t(k) < p.ProjectInfoTexts.size() ? p.ProjectInfoTexts[size_t(k)] : std::string());
    w.text(line.CurrentFileName);
    w.boolean(p.Kept.Background.Shown);
    w.text(p.Kept.Background.FileName);
    w.boolean(p.Kept.Background.Option);
    for (double v : p.Kept.Background.Corners)
        w.real(v);
    w.integer(static_cast<std::int64_t>(p.Kept.Elements.size()));
    for (const AnnotationElement &e : p.Kept.Elements) {
        w.integer(e.Kind);
        w.text(e.StyleText);
        w.complexes(e.Points);
        w.text(e.Label);
    }
    w.boolean(inv.LengthStep);
    return out;
}

bool ReadProjectBytes(const QByteArray &bytes, ProjectData &project, std::string *why)
{
    Reader r(bytes);
    // Once the reader has failed, its own reason, with the value position, replaces the one
    // passed, which is why refuse({}) can be used after reads or CheckLine.
    auto refuse = [&](const std::string &reason) {
        if (why)
            *why = r.ok() ? reason : r.why();
        return false;
    };
    double signature = 0.0, versionValue = 0.0;
    // The signature is compared as an exact double.
    if (!r.real(signature) || signature != ProjectSignature)
        return refuse("not a project file");
    // The version must be 100 to 1000. The gates below compare it with 101 to 107, so a
    // version-100 file holds none of the optional fields.
    if (!r.real(versionValue) || !(versionValue >= 100.0 && versionValue <= 1000.0))
        return refuse("not a project file");
    const double v = versionValue;

    // Everything is read into a copy; the caller's project changes only when the whole file is good.
    ProjectData p = project;
    LineState &line = p.Line;
    InversionSettings &inv = p.Inversion;

    r.real(p.Mesh.StartResistivity);
    r.real(p.Mesh.IncrementalFactor);
    r.real(p.Mesh.FirstThickness);
    r.real(p.Mesh.TargetDepth);
    r.integer(p.Mesh.LayerCount);
    r.integer(p.Mesh.ExtraCells);
    r.doubles(p.Mesh.XNodeArray);
    r.doubles(p.Mesh.ZNodeArray);
    r.doubles(p.Mesh.SurfaceElevations);
    r.real(p.Kept.MeshExtra);
    r.integer(p.Mesh.StepIndex);
    r.text(p.PaletteText);
    r.text(p.SectionSettingsText);
    r.text(p.Kept.CurveSettingsText);
    r.text(p.Kept.CurveStyleText);
    for (std::string &t : p.Kept.AxisTexts)
        r.text(t);
    r.real(inv.SmoothingValue);
    r.integer(inv.ResolutionIndex);
    r.real(inv.SmoothingRatio);
    r.matrix(line.ModelValues);
    r.real(p.Kept.CellWidth);
    r.real(line.ArraySize);
    r.real(line.StationSpacing);
    r.doubles(line.NodesX);
    r.doubles(line.NodesZ);
    r.doubles(p.Kept.StrikeNodes);
    // Each optional field gets its default before the gated read, so a version-102 file has
    // BFieldData false but keeps the RampTime it holds.
    line.BFieldData = false;
    if (v >= 103)
        r.boolean(line.BFieldData);
    r.real(line.PulseTime);
    line.RampTime = 0.0;
    if (v >= 102)
        r.real(line.RampTime);
    r.doubles(line.TimeGates);
    r.doubles(line.ActiveChannels);
    r.doubles(line.AngularFrequencies);
    r.boolean(p.Kept.HalfStrikeIntegration);
    r.boolean(line.TimeDomain);
    r.integer(inv.IterationsNumber);
    r.integer(inv.ReImMode);
    r.real(inv.ReImLinLogConstant);
    r.real(inv.BornLinLogConstant);
    r.real(inv.LinLogBarrier);
    r.real(line.SensorHeight);
    r.integer(inv.StartModelSource);
    r.real(inv.InversionParamMin);
    r.real(inv.InversionParamMax);
    r.integer(inv.HostModelsNumber);
    r.integer(p.PlottedQuantity);
    r.complexes(line.ReliefValues);
    // Below version 101 these four values are absent, and the damping and fixed-loop values keep
    // what the copy of the caller's project held.
    if (v >= 101) {
        bool reserved = false;
        r.boolean(inv.DampingOptimization);
        r.real(line.FixedLoopSideY);
        r.real(line.FixedLoopOffset);
        r.boolean(reserved);
    }
    r.boolean(inv.InvertVisible);
    r.boolean(inv.InvertPhases);

    size_t n = 0;
    // A sounding takes at least 18 values.
    if (r.count(n, 18)) {
        line.Soundings.assign(n, {});
        for (rxtx &s : line.Soundings)
            if (!ReadSounding(r, s))
                break;
    }
    r.pair(p.ColorMin, p.ColorMax);
    ReadPolygons(r, p.Kept.Polygons);

    // No buffer count is stored; one record is read for each entry DefaultModelBuffers returns.
    p.Buffers = DefaultModelBuffers();
    for (buffrec &b : p.Buffers) {
        r.matrix(b.Values);
        r.doubles(b.NodesX);
        r.doubles(b.SurfaceDepths);
        r.doubles(b.NodesZ);
        r.text(b.Name);
    }
    // Below version 104 the trace and fence lists are cleared, while UtmZone keeps the copy's
    // value.
    p.Kept.LineTrace.clear();
    p.Kept.FenceFiles.clear();
    if (v >= 104) {
        r.complexes(p.Kept.LineTrace);
        r.texts(p.Kept.FenceFiles);
        r.integer(p.Kept.UtmZone);
    }
    r.real(p.MaxTopography);
    r.real(p.DepthShift);
    r.real(p.DepthAxisOffset);

    // A borehole takes at least 22 values.
    if (r.count(n, 22)) {
        p.Kept.Boreholes.assign(n, {});
        for (BoreholeRecord &b : p.Kept.Boreholes)
            if (!ReadBorehole(r, b))
                break;
    }
    r.boolean(p.BoundaryMode);
    // Each boundary takes at least its point count; each point takes two values.
    if (r.count(n, 1)) {
        p.Kept.UserBoundaries.assign(n, {});
        for (arofcomplexM &b : p.Kept.UserBoundaries) {
            size_t points = 0;
            if (!r.count(points, 2))
                break;
            b.resize(points);
            for (complex &c : b)
                r.pair(c.re, c.im);
        }
    }
    p.ProjectInfoTexts.assign(ProjectInfoTextCount, {});
    for (std::string &t : p.ProjectInfoTexts)
        r.text(t);

    // The background is reset for files older than 105, but CurrentFileName keeps the copy's
    // value.
    p.Kept.Background = {};
    if (v >= 105) {
        r.text(line.CurrentFileName);
        r.boolean(p.Kept.Background.Shown);
        r.text(p.Kept.Background.FileName);
        r.boolean(p.Kept.Background.Option);
        for (double &c : p.Kept.Background.Corners)
            r.real(c);
    }
    p.Kept.Elements.clear();
    // The && stops the count from being read for older versions, so no value is taken from them.
    if (v >= 106 && r.count(n, 4)) {
        p.Kept.Elements.assign(n, {});
        for (AnnotationElement &e : p.Kept.Elements) {
            r.integer(e.Kind);
            r.text(e.StyleText);
            r.complexes(e.Points);
            r.text(e.Label);
        }
    }
    inv.LengthStep = false;
    if (v >= 107)
        r.boolean(inv.LengthStep);

    // One check after all reads: a failure anywhere refuses the file and leaves the caller's
    // project as it was.
    if (!r.ok())
        return refuse({});
    // CheckLine records its failure in the reader, so refuse picks up that reason.
    if (!CheckLine(r, line))
        return refuse({});

    // Per-sounding fields the file does not hold start empty.
    for (rxtx &s : line.Soundings) {
        s.DataIndex = {};
        s.Calculated = {};
        s.BornData = {};
        s.HostWeights = {};
        s.HostIndex = {};
    }
    // The only place the caller's project changes.
    project = std::move(p);
    return true;
}

bool SaveProjectFile(const QString &fileName, const ProjectData &project, std::string *why)
{
    QString error;
    // The error text from TextFile::WriteBytes becomes the reason given to the caller.
    if (TextFile::WriteBytes(fileName, WriteProjectBytes(project), &error))
        return true;
    if (why)
        *why = error.toStdString();
    return false;
}

// 0 when the project was read; -1 both when the file cannot be read and when its content is
// refused, with why taken from whichever step failed.
int LoadProjectFile(const QString &fileName, ProjectData &project, std::string *why)
{
    QByteArray bytes;
    QString error;
    if (!TextFile::ReadBytes(fileName, bytes, &error)) {
        if (why)
            *why = error.toStdString();
        return -1;
    }
    return ReadProjectBytes(bytes, project, why) ? 0 : -1;
}

} // namespace qelt
