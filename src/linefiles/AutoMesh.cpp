#include "linefiles/AutoMesh.h"

#include "core/ChannelText.h"
#include "core/FiniteData.h"
#include "numerics/EM1dForward.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"
#include "numerics/SurveyGeometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace qelt
{

namespace
{

// Gauss-Legendre rules on [0, 1], values as stored.
constexpr double Gauss5Nodes[5] = {0.04691, 0.2307653, 0.5, 0.7692347, 0.95309};
constexpr double Gauss5Weights[5] = {0.1184634, 0.2393143, 0.2844445, 0.2393143, 0.1184634};
constexpr double Gauss7Nodes[7] = {0.0254461, 0.1292344, 0.2970774, 0.5, 0.7029226, 0.8707656, 0.9745539};
constexpr double Gauss7Weights[7] = {0.0647425, 0.1398527, 0.190915, 0.2089796,
                                     0.190915,  0.1398527, 0.0647425};

const double *RuleNodes(int points)
{
    return points == 5 ? Gauss5Nodes : Gauss7Nodes;
}
const double *RuleWeights(int points)
{
    return points == 5 ? Gauss5Weights : Gauss7Weights;
}

void Append(QuadratureRule &to, const QuadratureRule &part)
{
    to.nodes.insert(to.nodes.end(), part.nodes.begin(), part.nodes.end());
    to.weights.insert(to.weights.end(), part.weights.begin(), part.weights.end());
}

// x > 0 rounded up to three significant digits: the value its short text ("0.86", "4.3") reads
// back as, never below x. A proposal made so shows whole in a field and builds what it shows.
double CeilToThreeDigits(double x)
{
    // x to the nearest three digits, "d.dde±n", then the mantissa as the whole number ddd.
    char buf[40];
    const char *end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 2).ptr;
    const std::string text(buf, std::size_t(end - buf));
    const std::size_t e = text.find('e');
    if (e != 4)
        return x;
    const int mantissa = (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
    const int exponent = std::stoi(text.substr(e + 1)) - 2;
    const auto read = [exponent](int m) {
        return TextToFloatChecked(std::to_string(m) + "e" + std::to_string(exponent), false, 0.0, 0.0);
    };
    const double nearest = read(mantissa);
    return nearest >= x ? nearest : read(mantissa + 1);
}

// Gaps of at least 0.01 between neighbouring soundings (the list is sorted by position).
arofdoubleM StationGaps(const LineState &line, double minimum, bool strictlyAbove)
{
    arofdoubleM gaps;
    for (size_t i = 0; i + 1 < line.Soundings.size(); ++i) {
        const double gap = std::fabs(line.Soundings[i].Position - line.Soundings[i + 1].Position);
        if (strictlyAbove ? gap > minimum : gap >= minimum)
            gaps.push_back(gap);
    }
    return gaps;
}

// Moves nodes that lie close to a loop edge onto it: every node but the last when its distance
// is below 0.15 × the width of the column to its right, the last one against the last column.
void SnapToEdge(arofdoubleM &X, double edge)
{
    const size_t n = X.size() - 1;
    for (size_t i = 0; i < n; ++i)
        if (X[i] != edge && std::fabs(X[i] - edge) < 0.15 * (X[i + 1] - X[i]))
            X[i] = edge;
    if (X[n] != edge && std::fabs(X[n] - edge) < 0.15 * (X[n] - X[n - 1]))
        X[n] = edge;
}

void SetKind(arofintM &kinds, long column, int kind)
{
    if (column >= 0 && column < static_cast<long>(kinds.size()))
        kinds[static_cast<size_t>(column)] = kind;
}

// Columns on both sides of every node exactly at edge get kind 6; true when there was one.
bool MarkNodesOnEdge(const arofdoubleM &X, arofintM &kinds, double edge)
{
    bool found = false;
    for (size_t i = 0; i < X.size(); ++i)
        if (X[i] == edge) {
            SetKind(kinds, static_cast<long>(i) - 1, 6);
            SetKind(kinds, static_cast<long>(i), 6);
            found = true;
        }
    return found;
}

// The first column that holds edge strictly inside; -1 when none does.
long ColumnHolding(const arofdoubleM &X, double edge)
{
    for (size_t v = 0; v + 1 < X.size(); ++v)
        if (X[v] < edge && edge < X[v + 1])
            return static_cast<long>(v);
    return -1;
}

void Store(const QuadratureRule &rule, arofdoubleM &nodes, arofdoubleM &weights)
{
    nodes = rule.nodes;
    weights = rule.weights;
}

void BuildFixedLoopQuadrature(LineState &line, arofdoubleM &X)
{
    const double A = line.ArraySize;
    const double L = -A / 2, R = A / 2;
    const size_t n = X.size() - 1; // last node index; n columns
    arofintM kinds(n, 5);
    kinds.front() = 7;
    kinds.back() = 7;

    SnapToEdge(X, L);
    if (L <= X[1]) {
        // The left edge lies before the mesh, on one of the first column's nodes or inside it.
        kinds[0] = -21;
        QuadratureRule rule = LinearRule(7, -3 * A / 2, -A / 2);
        Append(rule, LogarithmicRule(7, 3 * A / 2, 7 * A / 2, true));
        Append(rule, LinearRule(7, -A / 2, X[1]));
        Store(rule, line.QuadNodesM21, line.QuadWeightsM21);
        if (L == X[1])
            SetKind(kinds, 1, 6);
    } else {
        if (!MarkNodesOnEdge(X, kinds, L)) {
            const long v = ColumnHolding(X, L);
            if (v >= 0) {
                SetKind(kinds, v, -10);
                QuadratureRule rule = LinearRule(5, X[v], L);
                Append(rule, LinearRule(5, L, X[v + 1]));
                Store(rule, line.QuadNodesM10, line.QuadWeightsM10);
            }
        }
        if (!(X[0] <= -A)) {
            kinds[0] = -14;
            QuadratureRule rule = LinearRule(7, -3 * A / 2, X[1]);
            Append(rule, LogarithmicRule(7, 3 * A / 2, 7 * A / 2, true));
            Store(rule, line.QuadNodesM14, line.QuadWeightsM14);
        }
    }

    SnapToEdge(X, R);
    if (R >= X[n - 1]) {
        kinds[n - 1] = 21;
        QuadratureRule rule = LinearRule(7, A / 2, 3 * A / 2);
        Append(rule, LogarithmicRule(7, 3 * A / 2, 7 * A / 2, false));
        Append(rule, LinearRule(7, X[n - 1], A / 2));
        Store(rule, line.QuadNodesP21, line.QuadWeightsP21);
        if (R == X[n - 1])
            SetKind(kinds, static_cast<long>(n) - 2, 6);
    } else {
        if (!MarkNodesOnEdge(X, kinds, R)) {
            const long v = ColumnHolding(X, R);
            if (v >= 0) {
                SetKind(kinds, v, 10);
                QuadratureRule rule = LinearRule(5, X[v], R);
                Append(rule, LinearRule(5, R, X[v + 1]));
                Store(rule, line.QuadNodesP10, line.QuadWeightsP10);
            }
        }
        if (!(X[n] >= A)) {
            kinds[n - 1] = 14;
            QuadratureRule rule = LinearRule(7, X[n - 1], 3 * A / 2);
            Append(rule, LogarithmicRule(7, 3 * A / 2, 7 * A / 2, false));
            Store(rule, line.QuadNodesP14, line.QuadWeightsP14);
        }
    }

    if (kinds.front() == 7) {
        const double p = std::fabs(X[1]);
        Store(LogarithmicRule(7, p, p + 2 * A, true), line.QuadNodesM7, line.QuadWeightsM7);
    }
    if (kinds.back() == 7) {
        const double p = std::fabs(X[n - 1]);
        Store(LogarithmicRule(7, p, p + 2 * A, false), line.QuadNodesP7, line.QuadWeightsP7);
    }
    line.ColumnQuadratureKind = std::move(kinds);
}

// A depth or resistivity to three digits ("23.8", "137", "1370"), whatever the C locale.
std::string ThreeDigitsText(double v)
{
    char text[32];
    const char *end = v >= 100.0 ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 0).ptr
                                 : std::to_chars(text, text + sizeof text, v, std::chars_format::general, 3).ptr;
    return std::string(text, std::size_t(end - text));
}

// The value ThreeDigitsText shows.
double ShownValue(double v)
{
    const std::string text = ThreeDigitsText(v);
    double shown = v;
    std::from_chars(text.data(), text.data() + text.size(), shown);
    return shown;
}

} // namespace

GatesReach LatestGatesReach(const LineState &line)
{
    if (!line.TimeDomain)
        return {};
    constexpr double mu0 = 4e-7 * 3.14159265358979323846;
    const double moment = LoopMomentTerm(line);
    // A field B integrates dB/dt over the later times: it sees deeper.
    const double share = line.BFieldData ? 1.0 / 3.0 : 1.0 / 4.0;
    std::vector<GatesReach> reach;
    for (const rxtx &s : line.Soundings)
        for (std::size_t g = std::min(s.Observed[0].size(), line.TimeGates.size()); g-- > 0;) {
            if (!TakesPart(s, 0, g) || s.Observed[0][g] == 0.0)
                continue;
            const double t = line.TimeGates[g];
            // The late-time half-space whose gate under the waveform is the value.
            const double rho = WaveformApparentResistivity(!line.BFieldData, s.Observed[0][g], t,
                                                           line.PulseTime, line.RampTime, moment);
            if (rho == NoValue || !std::isfinite(rho) || !(rho > 0.0))
                break;
            reach.push_back({share * std::sqrt(2.0 * t * rho / mu0), t, rho});
            break;
        }
    if (reach.empty())
        return {};
    std::sort(reach.begin(), reach.end(),
              [](const GatesReach &a, const GatesReach &b) { return a.Depth < b.Depth; });
    return reach[reach.size() / 2];
}

namespace
{

// The layered-earth engine's datum 1 - H/Hp of a dipole pair over a half-space at one frequency.
struct HalfspaceDatum {
    em1d::Engine engine;
    em1d::StationGeometry geometry;
    double frequency;
    HalfspaceDatum(const LineState &line, double f)
        : geometry(em1d::SurveyStationGeometry(line.Soundings.front().SurveyType, line.ArraySize, 0, 0, 0,
                                               line.SensorHeight)),
          frequency(f)
    {
        engine.Settings.DomainIsTime = false;
        engine.ActiveProfile.Channels = {1.0 / f};
        engine.ActiveProfile.PulseTimes = {1.0};
    }
    // Amplitude and phase (radians) as the files hold them.
    std::pair<double, double> operator()(double rho)
    {
        em1d::StationData st = em1d::MakeSurveyStation(geometry, false, 1, {rho}, {}, {}, 0.0);
        em1d::ForwardStation(engine, st);
        return {st.Computed[0][0][0], st.Computed[1][0][0] * (em1d::Pi / 180.0)};
    }
};

// |a - b| / |b| of two data given as amplitude and phase, the phase's sign of q aside (the files'
// arctangent does not tell q from -q).
double datumMiss(std::pair<double, double> a, std::pair<double, double> b)
{
    const double ar = a.first * PortableCos(a.second), ai = a.first * PortableSin(a.second);
    const double br = b.first * PortableCos(b.second), bi = b.first * PortableSin(b.second);
    const double minus = std::hypot(ar - br, ai - bi), plus = std::hypot(ar + br, ai + bi);
    return std::min(minus, plus) / b.first;
}

// The half-sensitivity depth of the coplanar (broadside false) or broadside pair's leading term
// at low induction numbers, r apart and h high (see LowestFrequencyReach).
double lowInductionDepth(bool broadside, double r, double h)
{
    const double a = h / r;
    double u;
    if (broadside) {
        const double c = 0.5 * (std::sqrt(4 * a * a + 1) - 2 * a);
        u = (1 - c * c) / (4 * c);
    } else {
        u = 0.5 * std::sqrt(16 * a * a + 3);
    }
    return r * u - h;
}

} // namespace

GatesReach LowestFrequencyReach(const LineState &line)
{
    if (line.TimeDomain || line.Soundings.empty() || line.AngularFrequencies.empty() ||
        !(line.ArraySize > 0.0))
        return {};
    const SurveyType type = line.Soundings.front().SurveyType;
    if (!IsDipolePair(type))
        return {};
    std::size_t c = 0;
    for (std::size_t k = 1; k < line.AngularFrequencies.size(); ++k)
        if (line.AngularFrequencies[k] < line.AngularFrequencies[c])
            c = k;
    const double omega = line.AngularFrequencies[c];
    if (!(omega > 0.0))
        return {};
    // The soundings' data at that frequency; the median by amplitude.
    std::vector<std::pair<double, double>> data;
    for (const rxtx &s : line.Soundings)
        if (TakesPart(s, 0, c) && TakesPart(s, 1, c) && s.Observed[0][c] > 0.0 &&
            std::isfinite(s.Observed[1][c]))
            data.push_back({s.Observed[0][c], s.Observed[1][c]});
    if (data.empty())
        return {};
    std::sort(data.begin(), data.end());
    const std::pair<double, double> datum = data[data.size() / 2];
    // The half-space that gives it: the best rung of a ladder 1.25 apart from 0.01 to 1e6 ohm-m,
    // then golden sections of ln rho between its neighbours.
    constexpr double mu0 = 4e-7 * 3.14159265358979323846;
    HalfspaceDatum halfspace(line, omega / (2.0 * 3.14159265358979323846));
    auto miss = [&](double lnRho) { return datumMiss(halfspace(PortableExp(lnRho)), datum); };
    const double step = PortableLog(1.25), first = PortableLog(0.01);
    const int rungs = static_cast<int>((PortableLog(1e6) - first) / step) + 1;
    int best = 0;
    double bestMiss = miss(first);
    for (int i = 1; i < rungs; ++i) {
        const double m = miss(first + i * step);
        if (m < bestMiss) {
            bestMiss = m;
            best = i;
        }
    }
    double lo = first + (best - 1) * step, hi = first + (best + 1) * step;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo), m1 = miss(x1), m2 = miss(x2);
    for (int i = 0; i < 30; ++i) {
        if (m1 < m2) {
            hi = x2;
            x2 = x1;
            m2 = m1;
            x1 = hi - g * (hi - lo);
            m1 = miss(x1);
        } else {
            lo = x1;
            x1 = x2;
            m1 = m2;
            x2 = lo + g * (hi - lo);
            m2 = miss(x2);
        }
    }
    const double rho = PortableExp(0.5 * (lo + hi));
    // A layered ground's datum is met by no half-space exactly (amplitude and phase): the nearest
    // is its apparent resistivity; none within the datum's own size names no depth.
    if (!(std::min(m1, m2) < 1.0))
        return {};
    double depth = 0.25 * std::sqrt(2.0 * rho / (omega * mu0));
    if (type != SurveyType::HmdAcrossLine)
        depth = std::min(
            depth, lowInductionDepth(type == SurveyType::HmdAlongLine, line.ArraySize, line.SensorHeight));
    return {depth, omega / (2.0 * 3.14159265358979323846), rho};
}

std::string MeshDepthText(double depth)
{
    return ThreeDigitsText(depth);
}

std::string ShallowMeshNote(const LineState &line, double meshBottom)
{
    if (!line.TimeDomain) {
        const GatesReach r = LowestFrequencyReach(line);
        if (r.Depth == NoValue || !(ShownValue(meshBottom) < ShownValue(r.Depth)))
            return {};
        return "The mesh ends at " + MeshDepthText(meshBottom) +
               " m, but the lowest frequency sees deeper: at the line's apparent resistivity (" +
               ThreeDigitsText(r.ApparentResistivity) + " \u03a9\u00b7m) the datum at " +
               FrequencyText(r.Time) + " draws half its sensitivity from below " + ThreeDigitsText(r.Depth) +
               " m. The section cannot show that ground: deepen the mesh (more layers or a larger "
               "incremental factor) before trusting it.";
    }
    const GatesReach r = LatestGatesReach(line);
    if (r.Depth == NoValue || !(ShownValue(meshBottom) < ShownValue(r.Depth)))
        return {};
    return "The mesh ends at " + MeshDepthText(meshBottom) +
           " m, but the latest gates see deeper: at the line's late-time apparent resistivity (" +
           ThreeDigitsText(r.ApparentResistivity) + " \u03a9\u00b7m) the gate at " + GateTimeText(r.Time) +
           " draws half its sensitivity from below " + ThreeDigitsText(r.Depth) +
           " m. The section cannot show that ground: deepen the mesh (more layers or a larger "
           "incremental factor) before trusting it.";
}

double MeshConstructorSettings::StepFactor(int index)
{
    static constexpr double factors[7] = {0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0};
    return index >= 0 && index < 7 ? factors[index] : 0.0;
}

QuadratureRule LinearRule(int points, double a, double b)
{
    QuadratureRule rule;
    for (int i = 0; i < points; ++i) {
        rule.nodes.push_back(a + (b - a) * RuleNodes(points)[i]);
        rule.weights.push_back((b - a) * RuleWeights(points)[i]);
    }
    return rule;
}

QuadratureRule LogarithmicRule(int points, double p, double q, bool left)
{
    QuadratureRule rule;
    const double span = PortableLog(q / p);
    for (int i = 0; i < points; ++i) {
        const double e = p * PortablePow(q / p, RuleNodes(points)[i]);
        rule.nodes.push_back(left ? -e : e);
        rule.weights.push_back(span * RuleWeights(points)[i] * e);
    }
    return rule;
}

bool StepTooBig(const LineState &line, double step, double *fraction)
{
    if (fraction)
        *fraction = 0.0;
    if (line.Soundings.size() < 2)
        return false;
    const arofdoubleM gaps = StationGaps(line, 0.01, false);
    if (gaps.empty())
        return false;
    const auto shorter = std::count_if(gaps.begin(), gaps.end(), [step](double g) { return step > g; });
    const double f = static_cast<double>(shorter) / static_cast<double>(gaps.size());
    if (fraction)
        *fraction = f;
    return f > 0.2;
}

std::optional<int> DefaultMeshStepIndex(const LineState &line)
{
    if (line.Soundings.size() < 2)
        return std::nullopt;
    int k = 0;
    for (; k < 6; ++k)
        if (StepTooBig(line, line.StationSpacing * MeshConstructorSettings::StepFactor(k)))
            break;
    return std::max(k - 1, 0);
}

bool BuildAutoMesh(LineState &line, int extra, arofdoubleM &X, arofdoubleM &S, double factor,
                   std::string *why)
{
    auto refuse = [why](const char *text) {
        if (why)
            *why = text;
        return false;
    };
    if (line.Soundings.empty())
        return refuse("There are no soundings to build a mesh around.");
    const double d = factor * line.StationSpacing;
    if (!std::isfinite(d) || d <= 0.0)
        return refuse("The horizontal step is not a positive number.");
    if (d < MinMeshStep)
        return refuse(
            "The horizontal step is below 1 mm: the stations are too close or the array too small.");
    if (extra < 0)
        extra = 0;
    const double first = line.Soundings.front().Position;
    const double last = line.Soundings.back().Position;
    // Columns: extra on each side, plus those up to the first node beyond the last station.
    const double inner = std::floor((last - (first - d / 2)) / d) + 1.0;
    if (!std::isfinite(inner) || inner + 2.0 * extra > MaxMeshColumns) {
        if (why) {
            char columns[32];
            std::snprintf(columns, sizeof columns, "%.0f", inner + 2.0 * extra);
            *why = "The horizontal step of " + FloatToTextAuto(0, 1, d) + " m would give the mesh " +
                   columns + " columns, more than its limit of " + std::to_string(MaxMeshColumns) +
                   ": choose a coarser step in the mesh constructor.";
        }
        return false;
    }

    const double x0 = first - d / 2 - extra * d;
    arofdoubleM nodes;
    nodes.reserve(static_cast<size_t>(inner) + 2 * static_cast<size_t>(extra) + 2);
    for (int i = 0; i <= extra; ++i)
        nodes.push_back(x0 + i * d);
    // Bounded by the column count checked above, whatever the rounding of x0 + i * d.
    const int innerEnd = extra + 2 + static_cast<int>(inner);
    for (int i = extra + 1; nodes.back() <= last; ++i) {
        if (i > innerEnd)
            return refuse("The horizontal step is too small for the stations' positions.");
        nodes.push_back(x0 + i * d);
    }
    const size_t lastInner = nodes.size() - 1;
    for (int i = 1; i <= extra; ++i)
        nodes.push_back(nodes[lastInner] + i * d);

    line.MeshStep = d;
    if (IsFixedLoop(line.Soundings.front().SurveyType) && line.ArraySize > 0.0)
        BuildFixedLoopQuadrature(line, nodes);

    arofdoubleM positions, elevations;
    for (const rxtx &s : line.Soundings) {
        positions.push_back(s.Position);
        elevations.push_back(s.PosExtra);
    }
    S.assign(nodes.size(), 0.0);
    for (size_t i = 0; i < nodes.size(); ++i)
        S[i] = InterpolateInTable(positions, elevations, nodes[i]);
    X = std::move(nodes);
    return true;
}

arofdoubleM BuildLayerDepths(double firstThickness, double factor, int count)
{
    arofdoubleM z{0.0};
    double h = firstThickness;
    for (int i = 0; i < count; ++i) {
        z.push_back(z.back() + h);
        h *= factor;
    }
    return z;
}

double MaximalDepth(double firstThickness, double factor, int count)
{
    double sum = 0.0, term = 1.0;
    for (int i = 0; i < count; ++i) {
        sum += term;
        term *= factor;
    }
    return firstThickness * sum;
}

void SetMeshDefaultsFromStations(LineState &line, MeshConstructorSettings &mesh)
{
    const arofdoubleM gaps = StationGaps(line, 0.01, true);
    line.StationSpacing = gaps.size() < 3 ? line.ArraySize : MedianOfArray(gaps);
    line.RelinkActiveChannels();

    mesh.StartResistivity = 100.0;
    mesh.LayerCount = 15;
    mesh.IncrementalFactor = 1.15;
    // With fewer than two soundings no index is proposed: the step stays as it was.
    if (const std::optional<int> k = DefaultMeshStepIndex(line))
        mesh.StepIndex = std::max(0, *k - 1);

    if (!line.Soundings.empty()) {
        const SurveyType type = line.Soundings.front().SurveyType;
        if (IsDipolePair(type)) {
            mesh.TargetDepth = 1.5 * line.ArraySize;
            mesh.ExtraCells = 3;
        } else if (IsMovingLoop(type)) {
            mesh.TargetDepth = 3.5 * line.ArraySize / 2;
            mesh.ExtraCells = 3;
        } else if (IsFixedLoop(type)) {
            mesh.TargetDepth = 3.0 * line.ArraySize / 2;
            mesh.ExtraCells = 2;
        }
    }

    // First layer thickness: grow from ArraySize/100 until the layers pass the target depth, then
    // round up to three significant digits, so the proposal reads short and still gets there.
    // A non-positive start would never get there; the data reader refuses such lines.
    double h = line.ArraySize / 100;
    if (std::isfinite(h) && h > 0.0 && std::isfinite(mesh.TargetDepth)) {
        do {
            h *= 1.2;
        } while (MaximalDepth(h, mesh.IncrementalFactor, mesh.LayerCount) <= mesh.TargetDepth);
        mesh.FirstThickness = std::max(0.5, std::min(20.0, CeilToThreeDigits(h)));
    }
}

} // namespace qelt
