// Set-up of a Born run: soundings on the mesh grid, strike nodes, host weights, the
// parameter vector, the data vector with its weights and the LinLog constant.
#include "inversion/BornEngine.h"
#include "inversion/BornQuadrature.h"
#include "inversion/PhaseResiduals.h"
#include "numerics/ComplexMath.h"
#include "numerics/EM1d.h"
#include "numerics/LinLog.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace born
{
namespace
{

constexpr double Pi = 3.14159265358979323846;

double valueAt(const arofdoubleM &values, int c)
{
    return c >= 0 && c < static_cast<int>(values.size()) ? values[c] : NoValue;
}

void findColumns(BornEngine &e)
{
    const auto &x = e.Line.NodesX;
    for (auto &s : e.Line.Soundings)
        for (int j = 0; j + 1 < static_cast<int>(x.size()); ++j)
            if (x[j] <= s.ColumnX && s.ColumnX <= x[j + 1]) {
                s.Column = j;
                break;
            }
}

// Weights of the two host models on either side of x.
ColumnHostWeight hostWeightsAt(const arofdoubleM &H, double x)
{
    const int n = static_cast<int>(H.size()) - 1;
    ColumnHostWeight w;
    if (x < H[0]) {
        w.Left = 1, w.Right = 0, w.LeftIndex = 0, w.RightIndex = 0;
        return w;
    }
    if (x > H[n]) {
        w.Left = 1, w.Right = 0, w.LeftIndex = n, w.RightIndex = n;
        return w;
    }
    for (int j = 0; j < n; ++j)
        if (H[j] <= x && x <= H[j + 1]) {
            const double d = H[j] - H[j + 1];
            w.Left = 1.0 - std::fabs((x - H[j]) / d);
            w.Right = 1.0 - std::fabs((x - H[j + 1]) / d);
            w.LeftIndex = j;
            w.RightIndex = j + 1;
            break;
        }
    return w;
}

// Interpolates one component of one channel from the unsnapped positions onto the snapped ones.
void interpolateChannel(BornEngine &e, int component, int c, const arofdoubleM &p, const arofdoubleM &s)
{
    auto &soundings = e.Line.Soundings;
    arofdoubleM xs, ys;
    // A value the run cannot fit is left out as a missing one: its sounding gets none, and
    // it does not bend its neighbours' interpolants.
    const qelt::FittedScale scale = e.ObservedScale(component, c);
    auto usable = [&](double v) { return v != NoValue && qelt::FittableValue(v, scale); };
    for (size_t k = 0; k < soundings.size(); ++k) {
        const double v = e.ObservedTakingPart(soundings[k], component, c);
        if (!usable(v))
            continue;
        if (!xs.empty() && !(p[k] > xs.back()))
            continue;
        xs.push_back(p[k]);
        ys.push_back(v);
    }
    arofdoubleM spline;
    const bool akima = xs.size() >= 6;
    if (akima)
        spline = BuildAkimaSpline(xs, ys, static_cast<int>(xs.size()));
    for (size_t j = 0; j < soundings.size(); ++j) {
        double &out = soundings[j].BornData[component][c];
        if (!usable(e.ObservedTakingPart(soundings[j], component, c)))
            out = NoValue;
        else
            out = akima ? EvaluateAkimaSpline(spline, s[j]) : InterpolateInTable(xs, ys, s[j]);
    }
}

bool channelVisible(const BornEngine &e, int c)
{
    if (!e.Settings.InvertVisible || e.ChannelCurveShown.empty())
        return true;
    return c < static_cast<int>(e.ChannelCurveShown.size()) && e.ChannelCurveShown[c];
}

bool enabledAt(const arofboolM &flags, int c)
{
    return c >= static_cast<int>(flags.size()) || flags[c];
}

// Whether the run can fit an observed value (in Re/im mode the channel's amplitude too, from
// which both parts are made).
bool observedFittable(const BornEngine &e, const qelt::rxtx &s, int component, int c)
{
    const double v = valueAt(s.Observed[component], c);
    if (v != NoValue && !qelt::FittableValue(v, e.ObservedScale(component, c)))
        return false;
    const double a = valueAt(s.Observed[0], c);
    return !e.BornDataInReIm || a == NoValue || qelt::FittableValue(a, e.ObservedScale(0, c));
}

void numberComponent(BornEngine &e, int component, int &counter)
{
    const int channels = e.Line.ChannelCount();
    // The working values: amplitudes by their logarithm, real and imaginary parts as they are.
    auto scale = [&](int c) {
        return e.BornDataInReIm ? qelt::FittedScale::AnyNumber : e.ObservedScale(component, c);
    };
    for (auto &s : e.Line.Soundings) {
        if (!s.BornActive)
            continue;
        for (int c = 0; c < channels; ++c) {
            if (!enabledAt(s.Enabled[component], c) || !channelVisible(e, c))
                continue;
            const double v = valueAt(s.BornData[component], c);
            if (v != NoValue && qelt::FittableValue(v, scale(c))) {
                s.DataIndex[component][c] = ++counter;
                continue;
            }
            // Left out for its value (or, on a line of irregular stations, for what the
            // interpolation onto the mesh made of it), not for want of one.
            const double w = valueAt(s.Weights[component], c);
            if (valueAt(s.Observed[component], c) != NoValue && (w == NoValue || w > 0.0) &&
                (v != NoValue || !observedFittable(e, s, component, c)))
                ++e.LeftOutValues;
        }
    }
}

} // namespace

double BornEngine::ObservedTakingPart(const qelt::rxtx &s, int component, int channel) const
{
    const double v = valueAt(s.Observed[component], channel);
    if (v == NoValue || !enabledAt(s.Enabled[component], channel))
        return NoValue;
    // A gate the engines cannot compute under any model (em1d::TimeGateResolvable) takes no part.
    if (Line.TimeDomain && channel < static_cast<int>(Line.TimeGates.size()) &&
        !em1d::TimeGateResolvable(Line.TimeGates[channel], Line.PulseTime, Line.RampTime, Line.BFieldData,
                                  SurveyType() != SurveyType::CoincidentLoops))
        return NoValue;
    // A weight the file does not give is 1; one it gives is stored as its magnitude.
    const double w = valueAt(s.Weights[component], channel);
    return w == NoValue || w > 0.0 ? v : NoValue;
}

void PrepareBornSoundings(BornEngine &e, double step)
{
    auto &line = e.Line;
    auto &soundings = line.Soundings;
    if (soundings.empty())
        return;
    const SurveyType type = e.SurveyType();
    e.BornPositions.clear();
    for (const auto &s : soundings)
        e.BornPositions.push_back(s.Position);
    if (IsFixedLoop(type)) {
        for (auto &s : soundings) {
            s.BornActive = true;
            for (int comp = 0; comp < 2; ++comp) {
                s.BornData[comp].resize(s.Observed[comp].size());
                for (std::size_t c = 0; c < s.Observed[comp].size(); ++c)
                    s.BornData[comp][c] = e.ObservedTakingPart(s, comp, int(c));
            }
            e.BornDataInReIm = false;
            s.LoopRxX = s.Position;
            s.LoopRxY = line.FixedLoopOffset;
            s.TxX = s.RxX = s.ColumnX = s.Position;
        }
        e.HalfStrikeIntegration = false;
        findColumns(e);
        return;
    }

    const size_t n = soundings.size();
    arofdoubleM p(n), snapped(n);
    const double x0 = soundings[0].Position;
    for (size_t i = 0; i < n; ++i) {
        p[i] = soundings[i].Position;
        // A step that is not positive leaves the positions where they are.
        snapped[i] = step > 0.0 ? x0 + std::nearbyint((p[i] - x0) / step) * step : p[i];
    }
    for (auto &s : soundings)
        s.BornActive = true;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (std::fabs(snapped[i] - snapped[j]) < 0.1)
                soundings[j].BornActive = false;

    const int channels = line.ChannelCount();
    e.BornDataInReIm = false;
    for (auto &s : soundings) {
        s.BornData[0].assign(channels, NoValue);
        s.BornData[1].assign(channels, NoValue);
    }
    for (int c = 0; c < channels; ++c) {
        interpolateChannel(e, 0, c, p, snapped);
        if (!line.TimeDomain)
            interpolateChannel(e, 1, c, p, snapped);
    }

    // The engine works at the snapped point x: a dipole pair's midpoint is the snapped one, and
    // the kernels stand at the first sounding's ends, which the snap leaves where they are. The
    // soundings keep the ends where they were measured (around the measured position).
    const double a = line.ArraySize;
    for (size_t i = 0; i < n; ++i) {
        auto &s = soundings[i];
        const double x = snapped[i];
        if (!IsDipolePair(type)) {
            s.TxX = p[i], s.RxX = p[i], s.TxY = 0, s.RxY = 0;
        } else if (!Describe(type).AcrossLine) {
            s.TxX = p[i] - a / 2, s.RxX = p[i] + a / 2, s.TxY = 0, s.RxY = 0;
            e.BornPositions[i] = ((x - a / 2) + (x + a / 2)) / 2;
        } else {
            s.TxX = p[i], s.RxX = p[i], s.TxY = -a / 2, s.RxY = a / 2;
            e.BornPositions[i] = (x + x) / 2;
        }
        s.ColumnX = x;
    }
    e.HalfStrikeIntegration = true;
    findColumns(e);
}

void BuildStrikeNodes(BornEngine &e, double q)
{
    const SurveyType type = e.SurveyType();
    if (IsFixedLoop(type)) {
        BuildLoopStrikeNodes(e);
        return;
    }
    const auto &x = e.Line.NodesX;
    arofdoubleM widths;
    for (size_t i = 0; i + 1 < x.size(); ++i)
        widths.push_back(std::fabs(x[i + 1] - x[i]));
    double steps[10];
    if (type == SurveyType::CentralLoop && 10.0 * MedianOfArray(widths) < q) {
        steps[0] = 0.1 * q, steps[1] = 0.7 * q, steps[2] = 1.2 * q;
        for (int k = 3; k < 10; ++k)
            steps[k] = steps[k - 1] * 1.2;
    } else {
        steps[0] = q;
        for (int k = 1; k < 10; ++k)
            steps[k] = steps[k - 1] * 1.3;
    }
    double c[11];
    c[0] = 0.0;
    for (int k = 1; k <= 10; ++k)
        c[k] = c[k - 1] + steps[k - 1];
    e.StrikeNodes.clear();
    if (!e.HalfStrikeIntegration)
        for (int k = 10; k >= 1; --k)
            e.StrikeNodes.push_back(-c[k]);
    for (int k = 0; k <= 10; ++k)
        e.StrikeNodes.push_back(c[k]);
}

void BuildLoopStrikeNodes(BornEngine &e)
{
    const auto &line = e.Line;
    const double d = line.NodesZ.empty() ? 0.0 : line.NodesZ.back();
    const double p = 2.0 * line.ArraySize >= d ? line.ArraySize : d / 2.0;
    const double w = line.FixedLoopSideY;
    e.StrikeNodes.clear();
    for (double v :
         {-5 * p, -3 * p, -1.5 * p, -w / 2, 0.0, w / 2, 1.5 * p, 3 * p, 5 * p, line.FixedLoopOffset, 0.0})
        FindOrAppendValue(e.StrikeNodes, v, 0.001);
    SortAscending(e.StrikeNodes);
}

void AutoBornLinLogConstant(BornEngine &e)
{
    auto &settings = e.Settings;
    const auto &soundings = e.Line.Soundings;
    // Values that are not finite take no part: an infinite one made the search below endless.
    auto usable = [](double v) { return v != NoValue && std::isfinite(v); };
    if (e.Line.TimeDomain) {
        // The values that take part, gate by gate.
        std::vector<arofdoubleM> observed;
        for (const auto &s : soundings) {
            arofdoubleM &o = observed.emplace_back(s.Observed[0].size());
            for (std::size_t c = 0; c < o.size(); ++c)
                o[c] = e.ObservedTakingPart(s, 0, int(c));
        }
        // The magnitudes above floor; a line with none above 1e-8 (values of a few nanovolts or
        // less) takes every value other than 0, or the search would start at 2e29.
        double lo = 1e30, hi = -1e30;
        auto range = [&](double floor) {
            for (const arofdoubleM &o : observed)
                for (double v : o)
                    if (usable(v) && std::fabs(v) > floor) {
                        lo = std::min(lo, std::fabs(v));
                        hi = std::max(hi, std::fabs(v));
                    }
        };
        range(1e-8);
        if (hi < 0.0)
            range(0.0);
        auto variation = [&](double C) {
            double V = 0.0;
            for (const arofdoubleM &o : observed) {
                for (size_t k = 0; k + 1 < o.size(); ++k) {
                    const double a = o[k], b = o[k + 1];
                    if (!usable(a) || !usable(b) || (a >= 0) != (b >= 0))
                        continue;
                    V += std::fabs(ValueToLinLog(a, C) - ValueToLinLog(b, C));
                }
            }
            return V;
        };
        // C doubles from lo / 5 until past hi: fewer than 2100 passes between the least and the
        // greatest double, which the count bounds whatever the values. Without a variation to
        // measure (a line of one gate, or no two neighbouring gates that both hold a value) the
        // ratio below was 0 / 0 and C doubled past every datum, where the data are scored as
        // almost 0: it stays at lo / 5, every datum on the logarithmic part of the scale.
        double C = lo / 5.0;
        const double V0 = variation(C);
        for (int pass = 0; pass < 2100 && V0 > 0.0; ++pass) {
            if (pass > 0 && variation(C) / V0 < 0.95)
                break;
            if (!(C <= hi))
                break;
            C *= 2.0;
        }
        settings.BornLinLogConstant = C;
    }
    if (settings.LinLogBarrier != NoValue && settings.LinLogBarrier >= 0.0)
        settings.BornLinLogConstant = settings.LinLogBarrier / 1e6;
}

void ModelToParameterVector(const BornEngine &e, const ararofdoubleM &values, arofdoubleM &out)
{
    const int rows = e.RowCount();
    out.assign(std::max(e.ParameterCount, 0), 0.0);
    for (int i = 0; i < e.ColumnCount(); ++i)
        for (int j = 0; j < rows; ++j) {
            const int k = i * rows + j;
            if (k >= static_cast<int>(out.size()) || i >= static_cast<int>(values.size()) ||
                j >= static_cast<int>(values[i].size()))
                throw RangeError("parameter vector: model or count does not match the mesh");
            out[k] = ResistivityToParameter(e.Settings, e.BornTransform, values[i][j]);
        }
}

void ComputeHostWeights(BornEngine &e)
{
    const auto &H = e.HostPositions;
    if (H.size() <= 1)
        return;
    for (std::size_t i = 0; i < e.Line.Soundings.size(); ++i) {
        qelt::rxtx &s = e.Line.Soundings[i];
        const ColumnHostWeight w = hostWeightsAt(H, e.BornPosition(i));
        s.HostWeights[0] = {w.Left, w.Right};
        s.HostIndex = {w.LeftIndex, w.RightIndex};
    }
    const auto &x = e.Line.NodesX;
    e.ColumnHostWeights.resize(e.ColumnCount());
    for (int i = 0; i < e.ColumnCount(); ++i)
        e.ColumnHostWeights[i] = hostWeightsAt(H, (x[i] + x[i + 1]) / 2.0);
}

void ModelFromHostModels(BornEngine &e)
{
    const int columns = e.ColumnCount(), rows = e.RowCount();
    auto &m = e.Line.ModelValues;
    m.assign(columns, arofdoubleM(rows, 0.0));
    if (e.HostModels.empty())
        return;
    auto host = [&](int h, int j) {
        if (h < 0 || h >= static_cast<int>(e.HostModels.size()) ||
            j >= static_cast<int>(e.HostModels[h].size()))
            throw RangeError("model from host models: host index or row out of range");
        return e.HostModels[h][j];
    };
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            if (e.HostPositions.size() > 1) {
                if (i >= static_cast<int>(e.ColumnHostWeights.size()))
                    throw RangeError("model from host models: column weights missing");
                const ColumnHostWeight &w = e.ColumnHostWeights[i];
                m[i][j] = 1.0 / (w.Left / host(w.LeftIndex, j) + w.Right / host(w.RightIndex, j));
            } else {
                m[i][j] = host(0, j);
            }
        }
}

QuadrantSigns PhaseQuadrantSigns(double phase)
{
    if (phase == 0.0)
        return {1, 1};
    if (phase == -Pi / 2)
        return {1, -1};
    if (phase == Pi / 2)
        return {1, 1};
    if (phase < -Pi / 2)
        return {-1, -1};
    if (phase > Pi / 2)
        return {-1, 1};
    if (phase > 0.0)
        return {1, 1};
    return {1, -1};
}

double AmpPhaseToReIm(int kind, double phase, double amplitude)
{
    const QuadrantSigns s = PhaseQuadrantSigns(phase);
    const complex z = ComplexExp(MakeComplex(0.0, phase));
    if (kind == 0)
        return -s.Cos * std::fabs(z.re) * amplitude;
    return -s.Sin * std::fabs(z.im) * amplitude;
}

void BuildBornDataVector(BornEngine &e)
{
    auto &line = e.Line;
    const int channels = line.ChannelCount();
    if (!line.TimeDomain && e.Settings.ReImMode == qelt::ReImMode::RealImaginary && !e.BornDataInReIm) {
        e.BornDataInReIm = true;
        // The model's response is the reference for the sign; with absolute values compared,
        // or without a model, the sign does not matter or cannot be told.
        const bool reference = !e.Settings.AbsPhase && !line.ModelValues.empty();
        arofdoubleM residual, modelPhase;
        for (int k = 0; k < static_cast<int>(line.Soundings.size()); ++k) {
            qelt::rxtx &s = line.Soundings[k];
            residual.assign(channels, NoValue);
            modelPhase.assign(channels, NoValue);
            if (reference && s.BornActive) {
                RecomputeSoundingResponse(e, k);
                for (int c = 0; c < channels; ++c) {
                    const double re = valueAt(s.Calculated[0], c), im = valueAt(s.Calculated[1], c);
                    const double phi = valueAt(s.BornData[1], c);
                    if (re != NoValue && im != NoValue && phi != NoValue && (re != 0.0 || im != 0.0)) {
                        modelPhase[c] = PortableAtan2(im, re);
                        residual[c] = modelPhase[c] - phi;
                    }
                }
                // The datum's phase on the model's branch is the model's phase minus the residual.
                qelt::SoundingPhaseResiduals(residual.data(), residual.size(), Pi);
            }
            for (int c = 0; c < channels; ++c) {
                if (c >= static_cast<int>(s.BornData[0].size()) ||
                    c >= static_cast<int>(s.BornData[1].size()))
                    continue;
                const double A = s.BornData[0][c], phi = s.BornData[1][c];
                if (A == NoValue || phi == NoValue) {
                    s.BornData[0][c] = s.BornData[1][c] = NoValue;
                } else if (residual[c] != NoValue) {
                    const double full = phi + Pi * std::nearbyint((modelPhase[c] - residual[c] - phi) / Pi);
                    s.BornData[0][c] = A * PortableCos(full);
                    s.BornData[1][c] = A * PortableSin(full);
                } else {
                    s.BornData[0][c] = AmpPhaseToReIm(0, phi, A);
                    s.BornData[1][c] = AmpPhaseToReIm(1, phi, A);
                }
            }
        }
    }
    for (auto &s : line.Soundings) {
        s.DataIndex[0].assign(channels, -1);
        s.DataIndex[1].assign(channels, -1);
    }
    int counter = -1;
    e.LeftOutValues = 0;
    numberComponent(e, 0, counter);
    e.FirstComponentEnd = counter;
    if (!line.TimeDomain && e.Settings.InvertPhases)
        numberComponent(e, 1, counter);
    e.DataCount = counter + 1;
    e.DataWeights.assign(e.DataCount, 1.0);
    e.WidenedValues = 0;
    e.EngineLeftOutValues = 0;
    e.WidenedGates.clear();
    for (std::size_t i = 0; i < line.Soundings.size(); ++i) {
        const auto &s = line.Soundings[i];
        for (int comp = 0; comp < 2; ++comp)
            for (int c = 0; c < channels; ++c) {
                const int k = s.DataIndex[comp][c];
                if (k < 0)
                    continue;
                // A gate whose engine bound exceeds 1 % of it, on the ground its file gives, is
                // fitted with its error widened by that bound (WeighGatesByEngineBound).
                const double factor = line.TimeDomain ? e.GateWeightFactor(i, c) : 1.0;
                if (factor <= 0.0) {
                    ++e.EngineLeftOutValues;
                } else if (factor < 1.0) {
                    ++e.WidenedValues;
                    qelt::AddWidenedGate(e.WidenedGates, line.TimeGates[static_cast<std::size_t>(c)],
                                         e.GateWeightCauses.at(i).at(static_cast<std::size_t>(c)));
                }
                e.DataWeights[k] =
                    (c < static_cast<int>(s.Weights[comp].size()) ? std::fabs(s.Weights[comp][c]) : 1.0) * factor;
            }
    }
    e.InitialDataWeights = e.DataWeights;
}

double ReImDataLinLogConstant(const BornEngine &e)
{
    double sum = 0.0;
    int count = 0;
    for (const auto &snd : e.Line.Soundings)
        for (int comp = 0; comp < 2; ++comp)
            for (size_t c = 0; c < snd.DataIndex[comp].size(); ++c)
                if (snd.DataIndex[comp][c] >= 0 && snd.BornData[comp].at(c) != 0.0) {
                    sum += PortableLog(std::fabs(snd.BornData[comp][c]));
                    ++count;
                }
    return count > 0 ? 10.0 * PortableExp(sum / count) : 0.1;
}

void SignedDataGateConstants(BornEngine &e)
{
    e.GateLinLogConstants.clear();
    const double barrier = e.Settings.LinLogBarrier;
    if (!e.Line.TimeDomain || (barrier != NoValue && barrier > 0.0))
        return;
    arofdoubleM largest(e.Line.TimeGates.size(), 0.0);
    bool positive = false, negative = false;
    for (const qelt::rxtx &s : e.Line.Soundings)
        for (std::size_t g = 0; g < s.Observed[0].size() && g < largest.size(); ++g) {
            const double v = e.ObservedTakingPart(s, 0, int(g));
            if (v == NoValue || !std::isfinite(v))
                continue;
            positive = positive || v > 0.0;
            negative = negative || v < 0.0;
            largest[g] = std::max(largest[g], std::fabs(v));
        }
    if (!(positive && negative))
        return;
    // A gate without a datum is never transformed; 1 keeps its constant positive.
    for (double &c : largest)
        c = c > 0.0 ? GateConstantFraction * c : 1.0;
    e.GateLinLogConstants = std::move(largest);
}

void BuildBornGeometry(BornEngine &e, double step, double q)
{
    PrepareBornSoundings(e, step);
    BuildStrikeNodes(e, q);
    if (IsFixedLoop(e.SurveyType())) {
        BuildLoopReceiverFilters(e);
        BuildLoopKernelDistances(e);
        SetLoopQuadratureOrders(e);
    } else {
        BuildKernelDistances(e);
        SetCellQuadratureOrders(e);
    }
}

} // namespace born
