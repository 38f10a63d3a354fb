#include "linefiles/ProjectFile.h"
#include "linefiles/ElementKinds.h"
#include "linefiles/LineLimits.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QtEndian>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace qelt
{

namespace
{

// ---------------------------------------------------------------- writing

class Writer
{
  public:
    explicit Writer(QByteArray &out) : out_(out) {}

    void real(double v)
    {
        const quint64 le = qToLittleEndian(std::bit_cast<quint64>(v));
        out_.append(reinterpret_cast<const char *>(&le), sizeof le);
    }
    void integer(std::int64_t v) { real(static_cast<double>(v)); }
    void boolean(bool v) { real(v ? 1.0 : 0.0); }
    void pair(double a, double b)
    {
        real(a);
        real(b);
    }
    void text(const std::string &s)
    {
        integer(static_cast<std::int64_t>(s.size()));
        for (unsigned char c : s)
            real(c);
    }
    void doubles(const arofdoubleM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (double v : a)
            real(v);
    }
    void complexes(const arofcomplexM &a)
    {
        integer(static_cast<std::int64_t>(a.size()));
        for (const complex &c : a)
            pair(c.re, c.im);
    }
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
    explicit Reader(const QByteArray &bytes)
        : data_(bytes.constData()), count_(static_cast<size_t>(bytes.size()) / sizeof(double))
    {
        if (static_cast<size_t>(bytes.size()) % sizeof(double) != 0)
            fail("the file length is not a whole number of values");
    }

    bool ok() const { return ok_; }
    const std::string &why() const { return why_; }
    size_t left() const { return count_ - pos_; }
    bool atEnd() const { return pos_ == count_; }

    bool fail(const std::string &why)
    {
        if (ok_) {
            ok_ = false;
            why_ = why + " (value " + std::to_string(pos_) + ")";
        }
        return false;
    }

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
    double real()
    {
        double v = 0.0;
        real(v);
        return v;
    }
    // Integers are truncated toward zero; NaN, infinities and values outside 32 bits are refused.
    bool integer(std::int32_t &v)
    {
        double d = 0.0;
        if (!real(d))
            return false;
        if (!std::isfinite(d) || d <= -2147483649.0 || d >= 2147483648.0)
            return fail("an integer is out of range");
        v = static_cast<std::int32_t>(std::trunc(d));
        return true;
    }
    bool boolean(bool &v)
    {
        double d = 0.0;
        if (!real(d))
            return false;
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
        std::string bytes(n, '\0');
        for (size_t i = 0; i < n; ++i) {
            const double d = real();
            if (!(d >= 0.0 && d <= 255.0) || d != std::trunc(d))
                return fail("a text holds a value that is no character");
            bytes[i] = static_cast<char>(static_cast<unsigned char>(d));
        }
        s = TextFile::Decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toStdString();
        return true;
    }
    bool doubles(arofdoubleM &a)
    {
        size_t n;
        if (!count(n, 1))
            return false;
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

  private:
    const char *data_;
    size_t count_;
    size_t pos_ = 0;
    bool ok_ = true;
    std::string why_;
};

// ---------------------------------------------------------------- the two directions

// The writer's side of the field list: every field is written, every version gate is open.
class Out
{
  public:
    explicit Out(QByteArray &bytes) : w_(bytes) {}

    bool since(int) const { return true; }
    template <class T, class D> void since(int, const T &field, const D &) { (*this)(field); }
    template <class T, class D> void reset(const T &, const D &) {}
    // A value the format reserves: written as given, ignored on reading.
    void reserved(bool v) { w_.boolean(v); }
    void reserved(const arofdoubleM &v) { w_.doubles(v); }

    void operator()(double v) { w_.real(v); }
    void operator()(std::int32_t v) { w_.integer(v); }
    void operator()(SurveyType v) { w_.integer(SurveyTypeNumber(v)); }
    void operator()(StartModelSource v) { w_.integer(StartModelSourceNumber(v)); }
    void operator()(ReImMode v) { w_.integer(ReImModeNumber(v)); }
    void operator()(bool v) { w_.boolean(v); }
    void operator()(const std::string &v) { w_.text(v); }
    void operator()(const arofdoubleM &v) { w_.doubles(v); }
    void operator()(const arofcomplexM &v) { w_.complexes(v); }
    void operator()(const ararofdoubleM &v) { w_.matrix(v); }
    void operator()(const arofintM &v) { w_.integers(v); }
    void operator()(const arofboolM &v) { w_.booleans(v); }
    void operator()(const arofstrM &v) { w_.texts(v); }

    // A counted list; each item through each(item).
    template <class T, class F> void list(const std::vector<T> &items, size_t, F each)
    {
        w_.integer(static_cast<std::int64_t>(items.size()));
        for (const T &item : items)
            each(item);
    }
    // Exactly n items without a count; missing ones are written as default items.
    template <class T, class F> void fixed(const std::vector<T> &items, size_t n, F each)
    {
        const T empty{};
        for (size_t k = 0; k < n; ++k)
            each(k < items.size() ? items[k] : empty);
    }

  private:
    Writer w_;
};

// The reader's side: gates follow the file's version; a field the file does not hold keeps
// its value or takes the default the gate names.
class In
{
  public:
    In(Reader &r, double version) : r_(r), version_(version) {}

    bool since(int v) const { return version_ >= v; }
    template <class T, class D> void since(int v, T &field, const D &absent)
    {
        if (since(v))
            (*this)(field);
        else
            field = absent;
    }
    template <class T, class D> void reset(T &field, const D &value) { field = value; }
    void reserved(bool)
    {
        bool ignored = false;
        r_.boolean(ignored);
    }
    void reserved(const arofdoubleM &)
    {
        arofdoubleM ignored;
        r_.doubles(ignored);
    }

    void operator()(double &v) { r_.real(v); }
    void operator()(std::int32_t &v) { r_.integer(v); }
    void operator()(SurveyType &v)
    {
        std::int32_t n = 0;
        if (!r_.integer(n))
            return;
        if (const std::optional<SurveyType> t = SurveyTypeFromNumber(n))
            v = *t;
        else
            r_.fail("an unknown survey type " + std::to_string(n));
    }
    // The settings' modes keep the file's number here; CheckSettings puts a number that names no
    // mode back to the default, with a note.
    void operator()(StartModelSource &v) { v = static_cast<StartModelSource>(rawInteger()); }
    void operator()(ReImMode &v) { v = static_cast<ReImMode>(rawInteger()); }
    void operator()(bool &v) { r_.boolean(v); }
    void operator()(std::string &v) { r_.text(v); }
    void operator()(arofdoubleM &v) { r_.doubles(v); }
    void operator()(arofcomplexM &v) { r_.complexes(v); }
    void operator()(ararofdoubleM &v) { r_.matrix(v); }
    void operator()(arofintM &v) { r_.integers(v); }
    void operator()(arofboolM &v) { r_.booleans(v); }
    void operator()(arofstrM &v) { r_.texts(v); }

    // minValues: the fewest values one item takes, so that a count is checked against what
    // is left of the file before anything is allocated.
    template <class T, class F> void list(std::vector<T> &items, size_t minValues, F each)
    {
        size_t n = 0;
        if (!r_.count(n, minValues))
            return;
        items.assign(n, T{});
        for (T &item : items) {
            if (!r_.ok())
                return;
            each(item);
        }
    }
    template <class T, class F> void fixed(std::vector<T> &items, size_t n, F each)
    {
        items.assign(n, T{});
        for (T &item : items)
            each(item);
    }

  private:
    std::int32_t rawInteger()
    {
        std::int32_t n = 0;
        r_.integer(n);
        return n;
    }

    Reader &r_;
    double version_;
};

// ---------------------------------------------------------------- the field list

template <class A, class S> void SoundingFields(A &a, S &s)
{
    for (auto *v :
         {&s.TxX, &s.TxY, &s.RxX, &s.RxY, &s.Position, &s.ColumnX, &s.LoopRxX, &s.LoopRxY, &s.PosExtra})
        a(*v);
    a(s.BornActive);
    a(s.SurveyType);
    a(s.Column);
    a(s.Enabled[0]);
    a(s.Enabled[1]);
    a(s.Observed[0]);
    a(s.Observed[1]);
    a(s.Weights[0]);
    a(s.Weights[1]);
}

template <class A, class M> void PolygonFields(A &a, M &m)
{
    for (auto &v : m.Box)
        a(v);
    // A body takes at least its part count; a part at least three values.
    a.list(m.Bodies, 1, [&a](auto &body) {
        a.list(body.Parts, 3, [&a](auto &part) {
            a(part.NodeIndices);
            a(part.Properties);
            a.reserved(arofdoubleM{});
        });
    });
    a.list(m.Nodes, 8, [&a](auto &n) {
        a(n.X);
        a(n.Z);
        a(n.Fixed);
        a(n.Index);
        a(n.Kind);
        a(n.Extra1);
        a(n.Extra2);
        a.reserved(arofdoubleM{});
    });
    a.list(m.Lines, 4, [&a](auto &l) {
        a(l.Points);
        a(l.Values);
        a(l.Name);
        a(l.StyleText);
    });
}

template <class A, class B> void BoreholeFields(A &a, B &b)
{
    a(b.Name);
    a(b.Kind);
    a(b.LogValues);
    a(b.Position);
    a(b.ColumnLeft);
    a(b.ColumnRight);
    a(b.WidthPercent);
    a(b.Points);
    a(b.LayerPatterns);
    a(b.LayerColors);
    a(b.ValueMin);
    a(b.ValueMax);
    a(b.Title);
    a(b.Norming);
    a(b.DataIndex);
    a(b.CurveColor);
    a(b.Median);
    a(b.LayerTexts);
    a(b.LayerThicknesses);
    a(b.LayerBottoms);
    a(b.Angle);
}

// Every field of the file in file order, with the version that brought it. P is ProjectData
// (reading) or const ProjectData (writing).
template <class A, class P> void ProjectFields(A &a, P &p)
{
    auto &mesh = p.Mesh;
    auto &inv = p.Inversion;
    auto &line = p.Line;
    auto &kept = p.Kept;

    a(mesh.StartResistivity);
    a(mesh.IncrementalFactor);
    a(mesh.FirstThickness);
    a(mesh.TargetDepth);
    a(mesh.LayerCount);
    a(mesh.ExtraCells);
    a(mesh.XNodeArray);
    a(mesh.ZNodeArray);
    a(mesh.SurfaceElevations);
    a(kept.MeshExtra);
    a(mesh.StepIndex);
    a(p.PaletteText);
    a(p.SectionSettingsText);
    a(p.CurveSettingsText);
    a(p.CurveStyleText);
    for (auto &t : p.AxisTexts)
        a(t);
    a(inv.SmoothingValue);
    a(inv.ResolutionIndex);
    a(inv.SmoothingRatio);
    a(line.ModelValues);
    a(kept.CellWidth);
    a(line.ArraySize);
    a(line.StationSpacing);
    a(line.NodesX);
    a(line.NodesZ);
    a(kept.StrikeNodes);
    a.since(103, line.BFieldData, false);
    a(line.PulseTime);
    a.since(102, line.RampTime, 0.0);
    a(line.TimeGates);
    a(line.ActiveChannels);
    a(line.AngularFrequencies);
    a(kept.HalfStrikeIntegration);
    a(line.TimeDomain);
    a(inv.IterationsNumber);
    a(inv.ReImMode);
    a(inv.ReImLinLogConstant);
    a(inv.BornLinLogConstant);
    a(inv.LinLogBarrier);
    a(line.SensorHeight);
    a(inv.StartModelSource);
    a(inv.InversionParamMin);
    a(inv.InversionParamMax);
    a(inv.HostModelsNumber);
    a(p.PlottedQuantity);
    a(line.ReliefValues);
    // Before version 101 the damping switch and the fixed loop keep what they were.
    if (a.since(101)) {
        a(inv.DampingOptimization);
        a(line.FixedLoopSideY);
        a(line.FixedLoopOffset);
        a.reserved(false);
    }
    a(inv.InvertVisible);
    a(inv.InvertPhases);
    // A sounding takes at least 18 values.
    a.list(line.Soundings, 18, [&a](auto &s) { SoundingFields(a, s); });
    a(p.ColorMin);
    a(p.ColorMax);
    PolygonFields(a, kept.Polygons);
    a.fixed(p.Buffers, ModelBufferCount, [&a](auto &b) {
        a(b.Values);
        a(b.NodesX);
        a(b.SurfaceDepths);
        a(b.NodesZ);
        a(b.Name);
    });
    if (a.since(104)) {
        a(kept.LineTrace);
        a(kept.FenceFiles);
        a(p.UtmZone);
    } else {
        a.reset(kept.LineTrace, arofcomplexM{});
        a.reset(kept.FenceFiles, arofstrM{});
        a.reset(p.UtmZone, DefaultUtmZone);
    }
    a(p.MaxTopography);
    a(p.DepthShift);
    a(p.DepthAxisOffset);
    // A borehole takes at least 22 values.
    a.list(p.Boreholes, 22, [&a](auto &b) { BoreholeFields(a, b); });
    a(p.BoundaryMode);
    a.list(kept.UserBoundaries, 1, [&a](auto &b) { a(b); });
    a.fixed(p.ProjectInfoTexts, ProjectInfoTextCount, [&a](auto &t) { a(t); });
    if (a.since(105)) {
        a(line.CurrentFileName);
        a(kept.Background.Shown);
        a(kept.Background.FileName);
        a(kept.Background.Option);
        for (auto &c : kept.Background.Corners)
            a(c);
    } else {
        a.reset(kept.Background, BackgroundPlacement{});
    }
    if (a.since(106)) {
        a.list(kept.Elements, 4, [&a](auto &e) {
            a(e.Kind);
            a(e.StyleText);
            a(e.Points);
            a(e.Label);
        });
    } else {
        a.reset(kept.Elements, std::vector<AnnotationElement>{});
    }
    a.since(107, inv.LengthStep, false);
    // The engine of the inversion button: 0 Born, 1 pseudo-2D.
    a.since(108, inv.PseudoInversionEngine, false);
}

// ---------------------------------------------------------------- checks after reading

bool StrictlyAscending(const arofdoubleM &a, double limit)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!WithinMagnitude(a[i], limit) || (i > 0 && !(a[i] > a[i - 1])))
            return false;
    return true;
}

// A value as a reason shows it: huge and tiny magnitudes with an exponent, not hundreds of digits.
std::string Number(double v)
{
    const double a = std::fabs(v);
    if (std::isfinite(v) && v != NoValue && (a >= 1e15 || (a > 0.0 && a < 1e-6))) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
        return std::string(text, end);
    }
    return FloatToTextAuto(0, 1, v);
}

// A point of the section's plane: a position along the line and a depth or elevation.
bool SectionPoint(const complex &c)
{
    return WithinMagnitude(c.re, MaxLinePosition) && WithinMagnitude(c.im, MaxDepth);
}

std::string PointText(const complex &c)
{
    return "(" + Number(c.re) + ", " + Number(c.im) + ")";
}

// The drawings and view values a project carries beside the line: what the editors and dialogs
// can produce, nothing else (rings naming nodes that exist, points in the section's range,
// known element kinds, numbers where numbers are drawn). The reason names the value.
bool CheckDrawings(const ProjectData &p, std::string &why)
{
    auto refuse = [&why](std::string text) {
        why = std::move(text);
        return false;
    };
    if (!std::isfinite(p.ColorMin) || !std::isfinite(p.ColorMax) || p.ColorMin > p.ColorMax)
        return refuse("The colour range " + Number(p.ColorMin) + " .. " + Number(p.ColorMax) +
                      " is not a range of numbers.");
    if (!WithinMagnitude(p.DepthShift, MaxDepth) || !WithinMagnitude(p.DepthAxisOffset, MaxDepth) ||
        !WithinMagnitude(p.MaxTopography, MaxDepth))
        return refuse("The depth shift " + Number(p.DepthShift) + ", the depth axis offset " +
                      Number(p.DepthAxisOffset) + " or the topography height " + Number(p.MaxTopography) +
                      " is out of range.");
    const ProjectKept &k = p.Kept;
    const PolygonModel &m = k.Polygons;
    if (!SectionPoint({m.Box[0], m.Box[2]}) || !SectionPoint({m.Box[1], m.Box[3]}))
        return refuse("The polygon model's box " + PointText({m.Box[0], m.Box[2]}) + " .. " +
                      PointText({m.Box[1], m.Box[3]}) + " is out of range.");
    for (size_t i = 0; i < m.Nodes.size(); ++i)
        if (!SectionPoint({m.Nodes[i].X, m.Nodes[i].Z}))
            return refuse("The polygon node " + std::to_string(i + 1) + " " +
                          PointText({m.Nodes[i].X, m.Nodes[i].Z}) + " is out of range.");
    for (size_t b = 0; b < m.Bodies.size(); ++b)
        for (const PolygonPart &part : m.Bodies[b].Parts)
            for (std::int32_t n : part.NodeIndices)
                if (n < 0 || size_t(n) >= m.Nodes.size())
                    return refuse("The polygon " + std::to_string(b + 1) + " names the node " +
                                  std::to_string(n) + ", which the model does not hold (" +
                                  std::to_string(m.Nodes.size()) + " nodes).");
    for (const PolygonLine &l : m.Lines) {
        for (const complex &c : l.Points)
            if (!SectionPoint(c))
                return refuse("The polygon line \"" + l.Name + "\" has the point " + PointText(c) +
                              ", which is out of range.");
        for (double v : l.Values)
            if (!std::isfinite(v))
                return refuse("The polygon line \"" + l.Name + "\" holds a value that is not a number.");
    }
    for (size_t e = 0; e < k.Elements.size(); ++e) {
        const AnnotationElement &el = k.Elements[e];
        if (el.Kind < geology::ElementPoly || el.Kind > geology::ElementText)
            return refuse("The element " + std::to_string(e + 1) + " is of the unknown kind " +
                          std::to_string(el.Kind) + ".");
        for (const complex &c : el.Points)
            if (!SectionPoint(c))
                return refuse("The element " + std::to_string(e + 1) + " has the point " + PointText(c) +
                              ", which is out of range.");
    }
    for (size_t b = 0; b < k.UserBoundaries.size(); ++b)
        for (const complex &c : k.UserBoundaries[b])
            if (!SectionPoint(c))
                return refuse("The boundary " + std::to_string(b + 1) + " has the point " + PointText(c) +
                              ", which is out of range.");
    const auto &corners = k.Background.Corners;
    for (double c : corners)
        if (!std::isfinite(c) || std::fabs(c) > MaxLinePosition)
            return refuse("The background picture's corner " + Number(c) + " is out of range.");
    for (const complex &c : k.LineTrace)
        if (!WithinMagnitude(c.re, MaxPlanCoordinate) || !WithinMagnitude(c.im, MaxPlanCoordinate))
            return refuse("The line's plan trace has the point " + PointText(c) + ", which is out of range.");
    for (const geology::carotagedata &b : p.Boreholes) {
        if (!std::isfinite(b.WidthPercent) || !std::isfinite(b.Angle))
            return refuse("The borehole \"" + b.Title + "\" has the width " + Number(b.WidthPercent) +
                          " and the angle " + Number(b.Angle) + ": both must be numbers.");
        for (const complex &c : b.Points)
            if (!std::isfinite(c.re) || !std::isfinite(c.im))
                return refuse("The borehole \"" + b.Title + "\" holds a point that is not a number.");
    }
    return true;
}

// What the rest of the program uses without checking: a sounding's arrays hold one entry per
// channel in use (the reader refuses unknown survey types), the mesh nodes ascend, and positions, elevations,
// sizes, times and cells lie in their physical ranges. The reason names the value.
bool CheckLine(const ProjectData &p, std::string &why)
{
    const LineState &line = p.Line;
    auto refuse = [&why](std::string text) {
        why = std::move(text);
        return false;
    };
    const size_t channels = line.ActiveChannels.size();
    for (size_t k = 0; k < line.Soundings.size(); ++k) {
        const rxtx &s = line.Soundings[k];
        const std::string which = "Sounding " + std::to_string(k + 1);
        // A line is one survey, as its data file gives it.
        const SurveyType lineType = line.Soundings.front().SurveyType;
        if (s.SurveyType != lineType || IsTimeDomain(s.SurveyType) != line.TimeDomain)
            return refuse(which + ": the survey type " + std::to_string(SurveyTypeNumber(s.SurveyType)) +
                          " is not the line's (" + std::to_string(SurveyTypeNumber(lineType)) +
                          (line.TimeDomain ? ", time domain" : ", frequency domain") + ").");
        for (int c = 0; c < 2; ++c) {
            if (s.Enabled[c].size() != channels || s.Observed[c].size() != channels ||
                s.Weights[c].size() != channels)
                return refuse(which + ": its data do not fit the channel list.");
            // What a data file can give: numbers (the missing mark among them) and weights of 0 or more.
            for (size_t j = 0; j < channels; ++j) {
                if (!WithinMagnitude(s.Observed[c][j], MaxDatum))
                    return refuse(which + ": the observed value " + Number(s.Observed[c][j]) +
                                  " of channel " + std::to_string(j + 1) + " is not a usable number.");
                if (!(s.Weights[c][j] >= 0.0 && s.Weights[c][j] <= MaxDatum))
                    return refuse(which + ": the weight " + Number(s.Weights[c][j]) + " of channel " +
                                  std::to_string(j + 1) + " is not a usable number.");
            }
        }
        if (!WithinMagnitude(s.Position, MaxLinePosition))
            return refuse(which + ": the position " + Number(s.Position) + " is out of range.");
        if (!WithinMagnitude(s.PosExtra, MaxElevation))
            return refuse(which + ": the elevation " + Number(s.PosExtra) + " is out of range.");
    }
    if (!line.Soundings.empty()) {
        if (!(line.ArraySize >= MinArraySize && line.ArraySize <= MaxArraySize))
            return refuse("The array size " + Number(line.ArraySize) + " is out of range.");
        if (!WithinMagnitude(line.FixedLoopSideY, MaxArraySize) ||
            !WithinMagnitude(line.FixedLoopOffset, MaxArraySize))
            return refuse("The fixed loop's side or offset is out of range.");
        if (!WithinMagnitude(line.SensorHeight, MaxElevation))
            return refuse("The sensor height " + Number(line.SensorHeight) + " is out of range.");
        const arofdoubleM &list = line.TimeDomain ? line.TimeGates : line.AngularFrequencies;
        const double top = line.TimeDomain ? MaxTime : 2.0 * std::numbers::pi * MaxFrequencyHz;
        for (size_t k = 0; k < list.size(); ++k)
            if (!(list[k] > 0.0 && list[k] <= top) || (k > 0 && line.TimeDomain && !(list[k] > list[k - 1])))
                return refuse(std::string(line.TimeDomain ? "The gate time " : "The frequency ") +
                              Number(list[k]) + " is out of range or out of order.");
        if (line.TimeDomain && !(line.PulseTime >= 0.0 && line.PulseTime <= MaxTime && line.RampTime >= 0.0 &&
                                 line.RampTime <= MaxTime))
            return refuse("The pulse length " + Number(line.PulseTime) + " or ramp is out of range.");
    }
    for (const complex &r : line.ReliefValues)
        if (!WithinMagnitude(r.re, MaxLinePosition) || !WithinMagnitude(r.im, MaxElevation))
            return refuse("The relief point (" + Number(r.re) + ", " + Number(r.im) + ") is out of range.");
    if (!StrictlyAscending(line.NodesX, MaxLinePosition) || !StrictlyAscending(line.NodesZ, MaxDepth))
        return refuse("The mesh nodes do not ascend within their range.");
    if (!UsableCells(line.ModelValues))
        return refuse("The model holds a cell that is not a positive number.");
    for (const buffrec &b : p.Buffers)
        if (!UsableCells(b.Values))
            return refuse("The buffer \"" + b.Name + "\" holds a cell that is not a positive number.");
    for (const geology::carotagedata &b : p.Boreholes)
        if (!WithinMagnitude(b.Position, MaxLinePosition))
            return refuse("The borehole \"" + b.Title + "\" stands outside the line's range.");
    return CheckDrawings(p, why);
}

// Settings outside what their controls allow take their defaults; each such value is noted.
void CheckSettings(ProjectData &p, std::vector<std::string> &notes)
{
    const InversionSettings d;
    InversionSettings &s = p.Inversion;
    auto integer = [&notes](std::int32_t &v, std::int32_t lo, std::int32_t hi, std::int32_t def,
                            const char *what) {
        if (v >= lo && v <= hi)
            return;
        notes.push_back(std::string("The ") + what + " " + std::to_string(v) + " is outside " +
                        std::to_string(lo) + ".." + std::to_string(hi) + "; the default " +
                        std::to_string(def) + " is used.");
        v = def;
    };
    // A mode as the file numbers it, 0..hi; a number outside takes the default.
    auto mode = [&integer](auto &v, auto number, auto fromNumber, std::int32_t hi, auto def,
                           const char *what) {
        std::int32_t n = number(v);
        integer(n, 0, hi, number(def), what);
        v = *fromNumber(n);
    };
    auto real = [&notes](double &v, bool ok, double def, const char *what) {
        if (ok)
            return;
        notes.push_back(std::string("The ") + what + " " + Number(v) + " is out of range; the default " +
                        Number(def) + " is used.");
        v = def;
    };
    integer(s.IterationsNumber, 1, 50, d.IterationsNumber, "iterations number");
    integer(s.HostModelsNumber, 1, 5, d.HostModelsNumber, "host models number");
    mode(s.StartModelSource, StartModelSourceNumber, StartModelSourceFromNumber,
         StartModelSourceNumber(StartModelSource::CurrentModel), d.StartModelSource, "start model");
    integer(s.ResolutionIndex, 0, 4, d.ResolutionIndex, "resolution index");
    mode(s.ReImMode, ReImModeNumber, ReImModeFromNumber, ReImModeNumber(ReImMode::RealImaginary), d.ReImMode,
         "Re/im mode");
    integer(p.PlottedQuantity, 0, 1, 0, "plotted quantity");
    real(s.SmoothingValue, s.SmoothingValue >= 0.00001 && s.SmoothingValue <= 10.0, d.SmoothingValue,
         "smoothing factor");
    real(s.SmoothingRatio, SmoothingRatioUsable(s.SmoothingRatio), d.SmoothingRatio, "smoothness ratio");
    real(s.LinLogBarrier, std::isfinite(s.LinLogBarrier), d.LinLogBarrier, "LinLog barrier");
    // 0 is the plain logarithm, which every time-domain Born run with the default barrier sets.
    real(s.BornLinLogConstant, std::isfinite(s.BornLinLogConstant) && s.BornLinLogConstant >= 0.0,
         d.BornLinLogConstant, "Born LinLog constant");
    real(s.ReImLinLogConstant, std::isfinite(s.ReImLinLogConstant) && s.ReImLinLogConstant > 0.0,
         d.ReImLinLogConstant, "Re/im LinLog constant");
    // The limits are one pair, as the setup dialog takes them.
    if (!(s.InversionParamMin >= 0.001 && s.InversionParamMin <= 10000.0 && s.InversionParamMax >= 0.1 &&
          s.InversionParamMax <= 1000000.0 && s.InversionParamMax > s.InversionParamMin)) {
        notes.push_back("The model limits " + Number(s.InversionParamMin) + " .. " +
                        Number(s.InversionParamMax) + " are out of range; the defaults are used.");
        s.InversionParamMin = d.InversionParamMin;
        s.InversionParamMax = d.InversionParamMax;
    }
    const MeshConstructorSettings m;
    MeshConstructorSettings &mesh = p.Mesh;
    integer(mesh.LayerCount, MinLayerCount, MaxLayerCount, m.LayerCount, "mesh layer count");
    integer(mesh.ExtraCells, MinExtraCells, MaxExtraCells, m.ExtraCells, "mesh extra cells");
    integer(mesh.StepIndex, 0, 6, m.StepIndex, "mesh step index");
    real(mesh.IncrementalFactor,
         mesh.IncrementalFactor >= MinIncrementalFactor && mesh.IncrementalFactor <= MaxIncrementalFactor,
         m.IncrementalFactor, "mesh incremental factor");
    real(mesh.FirstThickness,
         mesh.FirstThickness >= MinFirstThickness && mesh.FirstThickness <= MaxFirstThickness,
         m.FirstThickness, "mesh first thickness");
    real(mesh.StartResistivity, UsableCellValue(mesh.StartResistivity), m.StartResistivity,
         "start resistivity");
    real(mesh.TargetDepth, WithinMagnitude(mesh.TargetDepth, MaxDepth), m.TargetDepth, "target depth");
    if (p.UtmZone < UtmZoneMin || p.UtmZone > UtmZoneMax || p.UtmZone == 0) {
        // Zone 0 is what files of older builds hold: no zone was ever chosen.
        if (p.UtmZone != 0)
            notes.push_back("The UTM zone " + std::to_string(p.UtmZone) + " is outside -60..60; zone " +
                            std::to_string(DefaultUtmZone) + " is used.");
        p.UtmZone = DefaultUtmZone;
    }
}

} // namespace

QByteArray WriteProjectBytes(const ProjectData &p)
{
    QByteArray bytes;
    Writer w(bytes);
    w.real(ProjectSignature);
    w.real(ProjectVersion);
    Out out(bytes);
    ProjectFields(out, p);
    return bytes;
}

bool IsProjectHeader(const QByteArray &bytes)
{
    // Only the first two values count: a project cut or extended at any byte still begins as
    // one, and its refusal must give the project reader's reason.
    const QByteArray head = bytes.left(qsizetype(2 * sizeof(double))); // the reader points into it
    Reader r(head);
    double signature = 0.0, version = 0.0;
    return r.real(signature) && signature == ProjectSignature && r.real(version) && version >= 100.0 &&
           version <= 1000.0;
}

bool ReadProjectBytes(const QByteArray &bytes, ProjectData &project, std::string *why,
                      std::vector<std::string> *notes)
{
    auto refuse = [why](const std::string &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!IsProjectHeader(bytes))
        return refuse("not a project file");
    Reader r(bytes);
    const double version = (r.real(), r.real());

    // Everything is read into a copy; the caller's project changes only when the whole file is good.
    ProjectData p = project;
    In in(r, version);
    ProjectFields(in, p);
    if (!r.ok())
        return refuse(r.why());
    // Values after the last section are a damaged file, unless a newer version wrote them.
    if (!r.atEnd() && version <= ProjectVersion)
        return refuse("the file holds " + std::to_string(r.left()) + " values after its last section");
    std::string reason;
    if (!CheckLine(p, reason))
        return refuse(reason);
    std::vector<std::string> settingNotes;
    CheckSettings(p, settingNotes);

    // Per-sounding fields the file does not hold start empty.
    for (rxtx &s : p.Line.Soundings) {
        s.DataIndex = {};
        s.Calculated = {};
        s.BornData = {};
        s.HostWeights = {};
        s.HostIndex = {};
    }
    project = std::move(p);
    if (notes)
        *notes = std::move(settingNotes);
    return true;
}

bool SaveProjectFile(const QString &fileName, const ProjectData &project, std::string *why)
{
    QString error;
    if (TextFile::WriteBytes(fileName, WriteProjectBytes(project), &error))
        return true;
    if (why)
        *why = error.toStdString();
    return false;
}

int LoadProjectFile(const QString &fileName, ProjectData &project, std::string *why,
                    std::vector<std::string> *notes)
{
    QByteArray bytes;
    QString error;
    if (!TextFile::ReadBytes(fileName, bytes, &error)) {
        if (why)
            *why = error.toStdString();
        return -1;
    }
    if (ReadProjectBytes(bytes, project, why, notes))
        return 0;
    return IsProjectHeader(bytes) ? -2 : -1;
}

} // namespace qelt
