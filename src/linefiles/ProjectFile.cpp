#include "linefiles/ProjectFile.h"
#include "linefiles/ElementKinds.h"
#include "linefiles/LineLimits.h"
#include "linefiles/PropertyLine.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QtEndian>

#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

namespace qelt
{

namespace
{

// A value as a reason shows it: huge and tiny magnitudes with an exponent, not hundreds of digits.
std::string ValueText(double v)
{
    const double a = std::fabs(v);
    if (std::isfinite(v) && v != NoValue && (a >= 1e15 || (a > 0.0 && a < 1e-6))) {
        char text[32];
        const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6).ptr;
        return std::string(text, end);
    }
    return FloatToTextAuto(0, 1, v);
}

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

    // The field the next values belong to, as a failure names it ("The mesh layer count").
    void label(std::string field) { label_ = std::move(field); }

    bool fail(const std::string &why)
    {
        if (ok_) {
            ok_ = false;
            why_ = (label_.empty() ? why : label_ + ": " + why) + " (the file's value " +
                   std::to_string(pos_) + ")";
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
    // The writer puts whole numbers of 32 bits into integer fields and 0 or 1 into switches;
    // anything else (NaN, infinities, fractions, 2^31 and beyond) is refused, naming the value.
    bool integer(std::int32_t &v)
    {
        double d = 0.0;
        if (!real(d))
            return false;
        if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::trunc(d))
            return fail("the value " + ValueText(d) + " is not a whole number of 32 bits");
        v = static_cast<std::int32_t>(d);
        return true;
    }
    bool boolean(bool &v)
    {
        double d = 0.0;
        if (!real(d))
            return false;
        if (d != 0.0 && d != 1.0)
            return fail("the value " + ValueText(d) + " is not a switch (0 or 1)");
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

    // decode: UTF-8 or else Latin-1 to UTF-8; otherwise the bytes as the file holds them.
    bool text(std::string &s, bool decode = true)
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
        s = decode ? TextFile::Decode(QByteArrayView(bytes.data(), qsizetype(bytes.size()))).toStdString()
                   : std::move(bytes);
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
    std::string label_;
};

// ---------------------------------------------------------------- the two directions

// The writer's side of the field list: every field is written, every version gate is open.
class Out
{
  public:
    explicit Out(QByteArray &bytes) : w_(bytes) {}

    bool since(int) const { return true; }
    template <class T, class D> void since(int, const T &field, const D &, const char *) { (*this)(field); }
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
    // A field with the name a refusal gives it.
    template <class T> void operator()(const T &v, const char *) { (*this)(v); }
    // A polygon part's property line: its bytes as the editor made them.
    void propertyLine(const std::string &v, const char *) { w_.text(v); }

    // A counted list; each item through each(item).
    template <class T, class F> void list(const std::vector<T> &items, size_t, const char *, F each)
    {
        w_.integer(static_cast<std::int64_t>(items.size()));
        for (const T &item : items)
            each(item);
    }
    // Exactly n items without a count; missing ones are written as default items.
    template <class T, class F> void fixed(const std::vector<T> &items, size_t n, const char *, F each)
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
    template <class T, class D> void since(int v, T &field, const D &absent, const char *name)
    {
        if (since(v))
            (*this)(field, name);
        else
            field = absent;
    }
    template <class T, class D> void reset(T &field, const D &value) { field = value; }
    // The reserved switch is not kept (the writer puts 0 there): any number is ignored.
    void reserved(bool)
    {
        r_.label(item_.empty() ? "The reserved value" : item_ + ": the reserved value");
        r_.real();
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
    // A field with its name: a refusal while reading it names the field (and the item it is in).
    template <class T> void operator()(T &v, const char *name)
    {
        label(name);
        (*this)(v);
    }
    // A polygon part's property line, whose blank marks are no UTF-8: not decoded as a text.
    void propertyLine(std::string &v, const char *name)
    {
        label(name);
        if (r_.text(v, false))
            v = geology::PropertyLineFromBytes(v);
    }

    // minValues: the fewest values one item takes, so that a count is checked against what
    // is left of the file before anything is allocated. item names one item ("Sounding").
    template <class T, class F> void list(std::vector<T> &items, size_t minValues, const char *item, F each)
    {
        size_t n = 0;
        std::string what = std::string(item) + " count";
        what[0] = char(std::tolower(static_cast<unsigned char>(what[0])));
        r_.label(item_.empty() ? "The " + what : item_ + ": the " + what);
        if (!r_.count(n, minValues))
            return;
        items.assign(n, T{});
        eachItem(items, item, each);
    }
    template <class T, class F> void fixed(std::vector<T> &items, size_t n, const char *item, F each)
    {
        items.assign(n, T{});
        eachItem(items, item, each);
    }

  private:
    void label(const char *name)
    {
        r_.label(item_.empty() ? std::string("The ") + name : item_ + ": the " + name);
    }
    std::int32_t rawInteger()
    {
        std::int32_t n = 0;
        r_.integer(n);
        return n;
    }
    template <class T, class F> void eachItem(std::vector<T> &items, const char *item, F each)
    {
        const std::string outer = item_;
        for (size_t k = 0; k < items.size() && r_.ok(); ++k) {
            item_ = (outer.empty() ? std::string() : outer + ", ") + item + " " + std::to_string(k + 1);
            each(items[k]);
        }
        item_ = outer;
    }

    Reader &r_;
    double version_;
    std::string item_; // the list item being read ("Borehole 2"), empty outside lists
};

// ---------------------------------------------------------------- the field list

template <class A, class S> void SoundingFields(A &a, S &s)
{
    a(s.TxX, "transmitter x");
    a(s.TxY, "transmitter y");
    a(s.RxX, "receiver x");
    a(s.RxY, "receiver y");
    a(s.Position, "position");
    a(s.ColumnX, "column position");
    a(s.LoopRxX, "loop receiver x");
    a(s.LoopRxY, "loop receiver y");
    a(s.PosExtra, "elevation");
    a(s.BornActive, "Born switch");
    a(s.SurveyType, "survey type");
    a(s.Column, "column");
    a(s.Enabled[0], "channel switches");
    a(s.Enabled[1], "phase channel switches");
    a(s.Observed[0], "observed values");
    a(s.Observed[1], "observed phases");
    a(s.Weights[0], "weights");
    a(s.Weights[1], "phase weights");
}

template <class A, class M> void PolygonFields(A &a, M &m)
{
    for (auto &v : m.Box)
        a(v, "polygon model's box");
    // A body takes at least its part count; a part at least three values.
    a.list(m.Bodies, 1, "Polygon", [&a](auto &body) {
        a.list(body.Parts, 3, "Part", [&a](auto &part) {
            a(part.NodeIndices, "node ring");
            a.propertyLine(part.Properties, "properties");
            a.reserved(arofdoubleM{});
        });
    });
    a.list(m.Nodes, 8, "Polygon node", [&a](auto &n) {
        a(n.X, "x");
        a(n.Z, "z");
        a(n.Fixed, "fixed switch");
        a(n.Index, "class");
        a(n.Kind, "kind");
        a(n.Extra1, "first kept value");
        a(n.Extra2, "second kept value");
        a.reserved(arofdoubleM{});
    });
    a.list(m.Lines, 4, "Polygon line", [&a](auto &l) {
        a(l.Points, "points");
        a(l.Values, "values");
        a(l.Name, "name");
        a(l.StyleText, "style");
    });
}

template <class A, class B> void BoreholeFields(A &a, B &b)
{
    a(b.Name, "name");
    a(b.Kind, "kind");
    a(b.LogValues, "logarithm switch");
    a(b.Position, "position");
    a(b.ColumnLeft, "column's left value");
    a(b.ColumnRight, "column's right value");
    a(b.WidthPercent, "width");
    a(b.Points, "points");
    a(b.LayerPatterns, "layer patterns");
    a(b.LayerColors, "layer colours");
    a(b.ValueMin, "smallest value");
    a(b.ValueMax, "largest value");
    a(b.Title, "title");
    a(b.Norming, "norming");
    a(b.DataIndex, "data index");
    a(b.CurveColor, "curve colour");
    a(b.Median, "median");
    a(b.LayerTexts, "layer texts");
    a(b.LayerThicknesses, "layer thicknesses");
    a(b.LayerBottoms, "layer bottoms");
    a(b.Angle, "angle");
}

// Every field of the file in file order, with the version that brought it and the name a
// refusal gives it. P is ProjectData (reading) or const ProjectData (writing).
template <class A, class P> void ProjectFields(A &a, P &p)
{
    auto &mesh = p.Mesh;
    auto &inv = p.Inversion;
    auto &line = p.Line;
    auto &kept = p.Kept;

    a(mesh.StartResistivity, "start resistivity");
    a(mesh.IncrementalFactor, "mesh incremental factor");
    a(mesh.FirstThickness, "mesh first thickness");
    a(mesh.TargetDepth, "target depth");
    a(mesh.LayerCount, "mesh layer count");
    a(mesh.ExtraCells, "mesh extra cells");
    a(mesh.XNodeArray, "mesh constructor's x nodes");
    a(mesh.ZNodeArray, "mesh constructor's z nodes");
    a(mesh.SurfaceElevations, "mesh constructor's surface elevations");
    a(kept.MeshExtra, "mesh constructor's kept value");
    a(mesh.StepIndex, "mesh step index");
    a(p.PaletteText, "palette");
    a(p.SectionSettingsText, "section settings");
    a(p.CurveSettingsText, "curve settings");
    a(p.CurveStyleText, "curve style");
    for (auto &t : p.AxisTexts)
        a(t, "axis style");
    a(inv.SmoothingValue, "smoothing factor");
    a(inv.ResolutionIndex, "resolution index");
    a(inv.SmoothingRatio, "smoothness ratio");
    a(line.ModelValues, "model");
    a(kept.CellWidth, "cell width along strike");
    a(line.ArraySize, "array size");
    a(line.StationSpacing, "station spacing");
    a(line.NodesX, "mesh x nodes");
    a(line.NodesZ, "mesh z nodes");
    a(kept.StrikeNodes, "strike nodes");
    a.since(103, line.BFieldData, false, "B-field switch");
    a(line.PulseTime, "pulse length");
    a.since(102, line.RampTime, 0.0, "ramp");
    a(line.TimeGates, "gate times");
    a(line.ActiveChannels, "channels in use");
    a(line.AngularFrequencies, "frequencies");
    a(kept.HalfStrikeIntegration, "half-strike switch");
    a(line.TimeDomain, "time-domain switch");
    a(inv.IterationsNumber, "iterations number");
    a(inv.ReImMode, "Re/im mode");
    a(inv.ReImLinLogConstant, "Re/im LinLog constant");
    a(inv.BornLinLogConstant, "Born LinLog constant");
    a(inv.LinLogBarrier, "LinLog barrier");
    a(line.SensorHeight, "sensor height");
    a(inv.StartModelSource, "start model");
    a(inv.InversionParamMin, "lower model limit");
    a(inv.InversionParamMax, "upper model limit");
    a(inv.HostModelsNumber, "host models number");
    a(p.PlottedQuantity, "plotted quantity");
    a(line.ReliefValues, "relief");
    // Before version 101 the damping switch and the fixed loop keep what they were.
    if (a.since(101)) {
        a(inv.DampingOptimization, "damping search switch");
        a(line.FixedLoopSideY, "fixed loop's side");
        a(line.FixedLoopOffset, "fixed loop's offset");
        a.reserved(false);
    }
    a(inv.InvertVisible, "visible-data switch");
    a(inv.InvertPhases, "phase switch");
    // A sounding takes at least 18 values.
    a.list(line.Soundings, 18, "Sounding", [&a](auto &s) { SoundingFields(a, s); });
    a(p.ColorMin, "colour range's minimum");
    a(p.ColorMax, "colour range's maximum");
    PolygonFields(a, kept.Polygons);
    a.fixed(p.Buffers, ModelBufferCount, "Buffer", [&a](auto &b) {
        a(b.Values, "cells");
        a(b.NodesX, "x nodes");
        a(b.SurfaceDepths, "surface depths");
        a(b.NodesZ, "z nodes");
        a(b.Name, "name");
    });
    if (a.since(104)) {
        a(kept.LineTrace, "plan trace");
        a(kept.FenceFiles, "fence files");
        a(p.UtmZone, "UTM zone");
    } else {
        a.reset(kept.LineTrace, arofcomplexM{});
        a.reset(kept.FenceFiles, arofstrM{});
        a.reset(p.UtmZone, DefaultUtmZone);
    }
    a(p.MaxTopography, "topography height");
    a(p.DepthShift, "depth shift");
    a(p.DepthAxisOffset, "depth axis offset");
    // A borehole takes at least 22 values.
    a.list(p.Boreholes, 22, "Borehole", [&a](auto &b) { BoreholeFields(a, b); });
    a(p.BoundaryMode, "boundary mode switch");
    a.list(kept.UserBoundaries, 1, "Boundary", [&a](auto &b) { a(b, "points"); });
    a.fixed(p.ProjectInfoTexts, ProjectInfoTextCount, "Project text", [&a](auto &t) { a(t, "text"); });
    if (a.since(105)) {
        a(line.CurrentFileName, "current file name");
        a(kept.Background.Shown, "background switch");
        a(kept.Background.FileName, "background file name");
        a(kept.Background.Option, "background option");
        for (auto &c : kept.Background.Corners)
            a(c, "background picture's corner");
    } else {
        a.reset(kept.Background, BackgroundPlacement{});
    }
    if (a.since(106)) {
        a.list(kept.Elements, 4, "Element", [&a](auto &e) {
            a(e.Kind, "kind");
            a(e.StyleText, "style");
            a(e.Points, "points");
            a(e.Label, "label");
        });
    } else {
        a.reset(kept.Elements, std::vector<AnnotationElement>{});
    }
    a.since(107, inv.LengthStep, false, "length-step switch");
    // The engine of the inversion button: 0 Born, 1 pseudo-2D.
    a.since(108, inv.PseudoInversionEngine, false, "engine switch");
    // Before version 109 a plan trace spanned the mesh from end to end: the mesh stored with it.
    if (a.since(109)) {
        a(kept.LineTraceStart, "plan trace's first line position");
        a(kept.LineTraceEnd, "plan trace's last line position");
    } else {
        const bool spansMesh = kept.LineTrace.size() >= 2 && line.NodesX.size() >= 2;
        a.reset(kept.LineTraceStart, spansMesh ? line.NodesX.front() : NoValue);
        a.reset(kept.LineTraceEnd, spansMesh ? line.NodesX.back() : NoValue);
    }
    // The setup dialog's "Find at start"; before version 110 it keeps what it was.
    if (a.since(110))
        a(inv.AutoInitialSmoothing, "automatic initial smoothing switch");
}

// ---------------------------------------------------------------- checks after reading

bool StrictlyAscending(const arofdoubleM &a, double limit)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (!WithinMagnitude(a[i], limit) || (i > 0 && !(a[i] > a[i - 1])))
            return false;
    return true;
}

std::string Number(double v)
{
    return ValueText(v);
}

// A value with every figure it needs to be told from its neighbours (39.999, not 40.0).
std::string ExactText(double v)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// The last layer pattern the borehole drawing knows: 8 brush styles, then 49 pictures.
constexpr std::int32_t MaxLayerPattern = 56;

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
    for (size_t i = 0; i < m.Nodes.size(); ++i) {
        const PolygonNode &n = m.Nodes[i];
        const std::string which = "The polygon node " + std::to_string(i + 1);
        if (!SectionPoint({n.X, n.Z}))
            return refuse(which + " " + PointText({n.X, n.Z}) + " is out of range.");
        // Kind: free, the box's sides and corners, relief.
        if (n.Kind < 0 || n.Kind > 6)
            return refuse(which + " is of the unknown kind " + std::to_string(n.Kind) + ".");
        if (!std::isfinite(n.Extra1) || !std::isfinite(n.Extra2))
            return refuse(which + " keeps the values " + Number(n.Extra1) + " and " + Number(n.Extra2) +
                          ": both must be numbers.");
    }
    for (size_t b = 0; b < m.Bodies.size(); ++b)
        for (size_t i = 0; i < m.Bodies[b].Parts.size(); ++i) {
            const PolygonPart &part = m.Bodies[b].Parts[i];
            for (std::int32_t n : part.NodeIndices)
                if (n < 0 || size_t(n) >= m.Nodes.size())
                    return refuse("The polygon " + std::to_string(b + 1) + " names the node " +
                                  std::to_string(n) + ", which the model does not hold (" +
                                  std::to_string(m.Nodes.size()) + " nodes).");
            geology::PropertyLineTokens tokens;
            std::string fault;
            if (!geology::SplitPropertyLine(part.Properties, tokens, &fault))
                return refuse("The polygon " + std::to_string(b + 1) + "'s part " + std::to_string(i + 1) +
                              " has a property line that cannot be read: " + fault + ".");
        }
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
    const bool traceOnMesh = k.LineTraceStart == NoValue && k.LineTraceEnd == NoValue;
    if (!traceOnMesh &&
        !(WithinMagnitude(k.LineTraceStart, MaxLinePosition) &&
          WithinMagnitude(k.LineTraceEnd, MaxLinePosition) && k.LineTraceEnd > k.LineTraceStart))
        return refuse("The line's plan trace stands at the positions " + Number(k.LineTraceStart) + " .. " +
                      Number(k.LineTraceEnd) + ", which are not a range along the line.");
    // The boreholes as the borehole editor and the borehole list's check take them; their value
    // limits and medians are rebuilt on opening, whatever the file holds.
    for (const geology::carotagedata &b : p.Boreholes) {
        const std::string who = "The borehole \"" + b.Title + "\"";
        if (!(b.WidthPercent >= 0.0 && b.WidthPercent <= 100.0))
            return refuse(who + " has the column width " + Number(b.WidthPercent) +
                          " %, which is out of range.");
        if (!WithinMagnitude(b.Angle, 360.0))
            return refuse(who + " has the angle " + Number(b.Angle) + ", which is out of range.");
        for (const complex &c : b.Points)
            if (!WithinMagnitude(c.re, geology::MaxBoreholeDepth))
                return refuse(who + " has the depth " + Number(c.re) + ", which is out of range.");
        for (const complex &c : b.Points)
            if (!std::isfinite(c.im))
                return refuse(who + " holds a point that is not a number.");
        if (!WithinMagnitude(b.ColumnLeft, MaxCellValue) || !WithinMagnitude(b.ColumnRight, MaxCellValue))
            return refuse(who + " has the column values " + Number(b.ColumnLeft) + " .. " +
                          Number(b.ColumnRight) + ", which are out of range.");
        for (const arofdoubleM *layers : {&b.LayerThicknesses, &b.LayerBottoms})
            for (double d : *layers)
                if (!WithinMagnitude(d, geology::MaxBoreholeDepth))
                    return refuse(who + " has the layer depth " + Number(d) + ", which is out of range.");
    }
    if (const std::string fault = geology::BoreholeListFault(p.Boreholes); !fault.empty())
        return refuse(fault);
    return true;
}

// What the rest of the program uses without checking: a sounding's arrays hold one entry per
// channel in use (the reader refuses unknown survey types), the soundings and the mesh nodes ascend, and
// positions, elevations, sizes, times and cells lie in their physical ranges. The reason names the value.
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
        if (s.SurveyType != lineType)
            return refuse(which + ": the survey type " + std::to_string(SurveyTypeNumber(s.SurveyType)) +
                          " is not the line's (" + std::to_string(SurveyTypeNumber(lineType)) + ").");
        if (IsTimeDomain(s.SurveyType) != line.TimeDomain)
            return refuse(which + ": the survey type " + std::to_string(SurveyTypeNumber(s.SurveyType)) +
                          (line.TimeDomain
                               ? " is no time-domain survey, as the line is (its time-domain switch)."
                               : " is no frequency-domain survey, as the line is (its time-domain "
                                 "switch)."));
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
        // The line is held in the data reader's order: every curve and column runs along it.
        if (k > 0 && s.Position < line.Soundings[k - 1].Position)
            return refuse(which + ": the position " + ExactText(s.Position) + " m lies before sounding " +
                          std::to_string(k) + "'s position " + ExactText(line.Soundings[k - 1].Position) +
                          " m; a line's soundings ascend by position.");
        if (!WithinMagnitude(s.PosExtra, MaxElevation))
            return refuse(which + ": the elevation " + Number(s.PosExtra) + " is out of range.");
        // The array's ends and the column a Born run placed: around the position, within the line.
        const std::pair<double, const char *> geometry[] = {
            {s.TxX, "transmitter x"},      {s.TxY, "transmitter y"},       {s.RxX, "receiver x"},
            {s.RxY, "receiver y"},         {s.ColumnX, "column position"}, {s.LoopRxX, "loop receiver x"},
            {s.LoopRxY, "loop receiver y"}};
        for (const auto &[v, what] : geometry)
            if (!WithinMagnitude(v, MaxLinePosition + MaxArraySize))
                return refuse(which + ": the " + what + " " + Number(v) + " is out of range.");
        if (s.Column < 0)
            return refuse(which + ": the column " + std::to_string(s.Column) + " is out of range.");
    }
    if (!(line.StationSpacing >= 0.0 && line.StationSpacing <= MaxLinePosition))
        return refuse("The station spacing " + Number(line.StationSpacing) + " is out of range.");
    // The list of the other domain is kept unused; it still holds times or frequencies.
    for (double t : line.TimeGates)
        if (!(t > 0.0 && t <= MaxTime))
            return refuse("The gate time " + Number(t) + " is out of range.");
    for (double w : line.AngularFrequencies)
        if (!(w > 0.0 && w <= 2.0 * std::numbers::pi * MaxFrequencyHz))
            return refuse("The frequency " + Number(w) + " is out of range.");
    if (!line.Soundings.empty()) {
        if (!(line.ArraySize >= MinArraySize && line.ArraySize <= MaxArraySize))
            return refuse("The array size " + Number(line.ArraySize) + " is out of range.");
        if (!WithinMagnitude(line.FixedLoopSideY, MaxArraySize) ||
            !WithinMagnitude(line.FixedLoopOffset, MaxArraySize))
            return refuse("The fixed loop's side " + Number(line.FixedLoopSideY) + " or offset " +
                          Number(line.FixedLoopOffset) + " is out of range.");
        // A rectangular loop's second side, as the data file gives it (the other types ignore it).
        if (Describe(line.Soundings.front().SurveyType).SideY && line.FixedLoopSideY < MinArraySize)
            return refuse("The fixed loop's side " + Number(line.FixedLoopSideY) + " is below " +
                          Number(MinArraySize) + " m.");
        if (!UsableSensorHeight(line.SensorHeight))
            return refuse("The sensor height " + Number(line.SensorHeight) + " is out of range (0 to " +
                          Number(MaxElevation) + " m).");
        const arofdoubleM &list = line.TimeDomain ? line.TimeGates : line.AngularFrequencies;
        const double top = line.TimeDomain ? MaxTime : 2.0 * std::numbers::pi * MaxFrequencyHz;
        for (size_t k = 0; k < list.size(); ++k)
            if (!(list[k] > 0.0 && list[k] <= top) || (k > 0 && line.TimeDomain && !(list[k] > list[k - 1])))
                return refuse(std::string(line.TimeDomain ? "The gate time " : "The frequency ") +
                              Number(list[k]) + " is out of range or out of order.");
        if (line.TimeDomain && !(line.PulseTime >= 0.0 && line.PulseTime <= MaxTime))
            return refuse("The pulse length " + Number(line.PulseTime) + " is out of range.");
        if (line.TimeDomain && !UsableRampTime(line.RampTime, line.PulseTime))
            return refuse("The ramp " + TimeText(line.RampTime) + " s is out of range (" +
                          RampRangeText(line.PulseTime) + ").");
    }
    if (line.ActiveChannels != (line.TimeDomain ? line.TimeGates : line.AngularFrequencies))
        return refuse(std::string("The channels in use are not the line's ") +
                      (line.TimeDomain ? "gate times." : "frequencies."));
    // As the data reader: each frequency once.
    if (const double twice = line.TimeDomain ? 0.0 : RepeatedFrequency(line.AngularFrequencies); twice != 0.0)
        return refuse("The frequency " + Number(twice / (2.0 * std::numbers::pi)) +
                      " Hz is listed twice: each frequency may be listed once.");
    for (const complex &r : line.ReliefValues)
        if (!WithinMagnitude(r.re, MaxLinePosition) || !WithinMagnitude(r.im, MaxElevation))
            return refuse("The relief point (" + Number(r.re) + ", " + Number(r.im) + ") is out of range.");
    if (!StrictlyAscending(line.NodesX, MaxLinePosition) || !StrictlyAscending(line.NodesZ, MaxDepth))
        return refuse("The mesh nodes do not ascend within their range.");
    if (!UsableCells(line.ModelValues))
        return refuse("The model holds a cell that is not a number from " + CellRangeText() + " Ohm m.");
    // "Restore buffer" puts a buffer's mesh into the line: the same rules as the line's own.
    for (const buffrec &b : p.Buffers) {
        if (!UsableCells(b.Values))
            return refuse("The buffer \"" + b.Name + "\" holds a cell that is not a number from " +
                          CellRangeText() + " Ohm m.");
        if (!StrictlyAscending(b.NodesX, MaxLinePosition) || !StrictlyAscending(b.NodesZ, MaxDepth))
            return refuse("The buffer \"" + b.Name + "\": its mesh nodes do not ascend within their range.");
        for (double d : b.SurfaceDepths)
            if (!WithinMagnitude(d, MaxElevation))
                return refuse("The buffer \"" + b.Name + "\" has the surface depth " + Number(d) +
                              ", which is out of range.");
    }
    const MeshConstructorSettings &mesh = p.Mesh;
    const std::tuple<const arofdoubleM &, double, const char *> meshArrays[] = {
        {mesh.XNodeArray, MaxLinePosition, "x node"},
        {mesh.ZNodeArray, MaxDepth, "z node"},
        {mesh.SurfaceElevations, MaxElevation, "surface elevation"}};
    for (const auto &[values, limit, what] : meshArrays)
        for (double v : values)
            if (!WithinMagnitude(v, limit))
                return refuse(std::string("The mesh constructor's ") + what + " " + Number(v) +
                              " is out of range.");
    const ProjectKept &k = p.Kept;
    if (!std::isfinite(k.MeshExtra))
        return refuse("The mesh constructor's kept value " + Number(k.MeshExtra) + " is not a number.");
    if (!(k.CellWidth >= 0.0 && k.CellWidth <= 2.0 * MaxLinePosition))
        return refuse("The cell width along strike " + Number(k.CellWidth) + " is out of range.");
    for (double y : k.StrikeNodes)
        if (!WithinMagnitude(y, MaxLinePosition))
            return refuse("The strike node " + Number(y) + " is out of range.");
    for (const geology::carotagedata &b : p.Boreholes)
        if (!WithinMagnitude(b.Position, MaxLinePosition))
            return refuse("The borehole \"" + b.Title + "\" stands at the position " + Number(b.Position) +
                          ", outside the line's range.");
    return CheckDrawings(p, why);
}

// Values that earlier versions wrote and a newer range refuses: a sensor height below the ground,
// a ramp that is too short or longer than the pulse. The line opens with a value every run can
// use in their place (the array on the ground, no ramp), each noted. Values no version wrote stay
// for CheckLine to refuse.
void ReplaceEarlierValues(LineState &line, std::vector<std::string> &notes)
{
    if (line.Soundings.empty())
        return;
    if (line.SensorHeight < 0.0 && line.SensorHeight >= -MaxElevation) {
        notes.push_back("The sensor height " + Number(line.SensorHeight) +
                        " m is below the ground; 0 m is used.");
        line.SensorHeight = 0.0;
    }
    if (line.TimeDomain && line.PulseTime >= 0.0 && line.PulseTime <= MaxTime && line.RampTime >= 0.0 &&
        line.RampTime <= MaxTime && !UsableRampTime(line.RampTime, line.PulseTime)) {
        notes.push_back("The ramp " + TimeText(line.RampTime) + " s is out of range (" +
                        RampRangeText(line.PulseTime) + "); no ramp (0 s) is used.");
        line.RampTime = 0.0;
    }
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
    real(s.SmoothingValue, SmoothingValueUsable(s.SmoothingValue), d.SmoothingValue, "smoothing factor");
    real(s.SmoothingRatio, SmoothingRatioUsable(s.SmoothingRatio), d.SmoothingRatio, "smoothness ratio");
    // The barrier's range follows from the line's data.
    if (std::string note = LinLogBarrierNote(s, p.Line); !note.empty())
        notes.push_back(std::move(note));
    // 0 is the plain logarithm, which every time-domain Born run with the default barrier sets.
    real(s.BornLinLogConstant, std::isfinite(s.BornLinLogConstant) && s.BornLinLogConstant >= 0.0,
         d.BornLinLogConstant, "Born LinLog constant");
    real(s.ReImLinLogConstant, std::isfinite(s.ReImLinLogConstant) && s.ReImLinLogConstant > 0.0,
         d.ReImLinLogConstant, "Re/im LinLog constant");
    // The limits are one pair, as the setup dialog takes them.
    if (!ModelLimitsUsable(s.InversionParamMin, s.InversionParamMax)) {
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
    // A polygon file may bring any class; the editor's classes are boundary once, shared, interior.
    std::vector<PolygonNode> &nodes = p.Kept.Polygons.Nodes;
    for (size_t i = 0; i < nodes.size(); ++i)
        integer(nodes[i].Index, 0, 2, 0, ("polygon node " + std::to_string(i + 1) + "'s class").c_str());
    // A borehole file may bring any kind, norming or layer pattern; the borehole editor's are the
    // log curve, the value columns and the lithology column, three normings and its patterns.
    for (geology::carotagedata &b : p.Boreholes) {
        const std::string who = "borehole \"" + b.Title + "\"";
        integer(b.Kind, 0, 3, 0, (who + "'s kind").c_str());
        integer(b.Norming, 0, 2, 0, (who + "'s norming").c_str());
        for (std::int32_t &pattern : b.LayerPatterns)
            integer(pattern, 0, MaxLayerPattern, 0, (who + "'s layer pattern").c_str());
    }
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
    // A later version may hold fields this reader does not know, or give known ones another
    // meaning: reading what it knows would lose the rest at the next save.
    if (version > ProjectVersion)
        return refuse("The project is of version " + Number(version) +
                      ", from a later version of the program; this one reads projects up to version " +
                      std::to_string(ProjectVersion) + ".");

    // Everything is read into a copy; the caller's project changes only when the whole file is good.
    ProjectData p = project;
    In in(r, version);
    ProjectFields(in, p);
    if (!r.ok())
        return refuse(r.why());
    if (!r.atEnd())
        return refuse("the file holds " + std::to_string(r.left()) + " values after its last section");
    std::vector<std::string> settingNotes;
    ReplaceEarlierValues(p.Line, settingNotes);
    std::string reason;
    if (!CheckLine(p, reason))
        return refuse(reason);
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
