// Preparation of a pseudo-2D run: the 1D engine's profile from the soundings and the model
// section, the data and parameter vectors, and the automatic LinLog constant.
#include "inversion/Pseudo2DInversion.h"

#include "core/FiniteData.h"
#include "core/GateBounds.h"
#include "core/ModelSection.h"
#include "numerics/EM1dKernels.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"
#include "numerics/SurveyGeometry.h"

#include <algorithm>
#include <cmath>

namespace qelt
{

namespace
{

constexpr double TwoPi = 6.283185307179586;

double valueAt(const arofdoubleM &a, std::size_t j, double missing)
{
    return j < a.size() ? a[j] : missing;
}

bool sameGeometry(const em1d::multireceiver &s, const em1d::StationGeometry &g)
{
    return s.Receivers.size() == 1 && s.SourceType == g.SourceType && s.SourceHeight == g.SourceHeight &&
           s.ReceiverHeight == g.ReceiverHeight && s.Receivers[0].Kind == g.ReceiverKind &&
           s.SourceVertices == g.SourceVertices && s.Receivers[0].Vertices == g.ReceiverVertices &&
           s.SourceOutline == g.SourceOutline && s.SourceCircleRadius == g.SourceCircleRadius;
}

} // namespace

Pseudo2DInversion::Pseudo2DInversion() = default;

void Pseudo2DInversion::BuildProfileData(const Pseudo2DLine &line, const ModelSection &section,
                                         const InversionSettings &settings)
{
    em1d::ProfileData &profile = Engine.ActiveProfile;
    const std::size_t nt = line.ActiveChannels.size();
    profile.Channels = line.ActiveChannels;
    profile.PulseTimes.assign(nt, line.PulseTime);
    TimeDomain = line.TimeDomain;
    UserBoundaries = line.Boundaries;
    Engine.Settings.DomainIsTime = line.TimeDomain;
    // Every gate the engine computes is fitted, at the weight the file decides (FileWeights, below).
    // The bound shares give a coincident loop's gates in its transform's floor the field over its
    // disc, as qelt-synth computes them.
    Engine.Settings.MarkUnresolvedGates = false;
    Engine.Settings.GateBoundShares = line.TimeDomain;
    // The frequencies the gates carry (within about 1e-6 of the whole grid, values and
    // sensitivities alike).
    em1d::Workspace(Engine).TrimFrequencies = true;
    if (!TimeDomain)
        for (double &c : profile.Channels)
            c = TwoPi / c;

    const std::size_t n = line.Soundings.size();
    const bool keepSetup = profile.Stations.size() == n;
    profile.Stations.resize(n);

    const arofdoubleM &xn = section.XNodes;
    const arofdoubleM &zn = section.ZNodes;
    const std::size_t rows = zn.size() > 0 ? zn.size() - 1 : 0;
    const std::size_t columns = xn.size() > 0 ? xn.size() - 1 : 0;
    const SurveyType surveyType = n > 0 ? line.Soundings[0].SurveyType : SurveyType::VmdAlongLine;
    const bool useShown = settings.InvertVisible;
    // A gate the engine cannot compute (em1d::TimeGateResolvable) is left out as a missing value is.
    std::vector<char> computed(nt, 1);
    if (TimeDomain)
        for (std::size_t j = 0; j < nt; ++j)
            computed[j] =
                em1d::TimeGateResolvable(line.ActiveChannels[j], line.PulseTime, line.RampTime,
                                         line.BFieldData, surveyType != SurveyType::CoincidentLoops);

    for (std::size_t i = 0; i < n; ++i) {
        const Pseudo2DSounding &snd = line.Soundings[i];
        em1d::StationData &st = profile.Stations[i];
        st.Position = snd.Position;

        // Layer geometry: the rows of the section, shared by every station.
        st.Thicknesses.assign(rows > 0 ? rows - 1 : 0, 0.0);
        for (std::size_t k = 0; k + 1 < rows; ++k)
            st.Thicknesses[k] = std::fabs(zn[k + 1] - zn[k]);
        st.Depths.assign(rows, 0.0);
        for (std::size_t k = 1; k < rows; ++k)
            st.Depths[k] = st.Depths[k - 1] + st.Thicknesses[k - 1];
        st.LayerComplexValues[0].assign(rows, complex{});

        // Start model: the section column that contains the sounding (the first one, so a
        // sounding on a node belongs to the column on its left), else the half-space.
        std::size_t column = columns;
        for (std::size_t c = 0; c < columns; ++c)
            if (xn[c] <= snd.Position && snd.Position <= xn[c + 1]) {
                column = c;
                break;
            }
        st.LayerValues[0].assign(rows, section.HalfSpace);
        if (column < columns && !section.Values.empty() && column < section.Values[0].size())
            for (std::size_t k = 0; k < rows && k < section.Values[0][column].size(); ++k)
                st.LayerValues[0][k] = section.Values[0][column][k];
        st.SurfaceDepth = InterpolateInTable(xn, section.SurfaceDepths, snd.Position);

        // Transmitter and receiver. The engine keeps its geometric set-up only while the
        // station count and this station's geometry are unchanged.
        const em1d::StationGeometry g =
            em1d::SurveyStationGeometry(surveyType, line.ArraySize, line.FixedLoopSideY, line.FixedLoopOffset,
                                        snd.Position, line.SensorHeight);
        const bool keep = keepSetup && st.Setup.Prepared && sameGeometry(st.Setup, g);
        em1d::ApplyStationGeometry(st.Setup, g);
        st.Setup.Prepared = keep;
        st.Setup.DataMode = TimeDomain ? 0 : 7;
        em1d::ABCDMNOPrecords &rx = st.Setup.Receivers[0];
        rx.TimeDerivative = !line.BFieldData;
        rx.Scale = 1.0;
        rx.Waveforms.resize(1);
        if (TimeDomain) {
            em1d::timerecord &w = rx.Waveforms[0];
            w.WaveformKind = line.PulseTime > 0.0 ? 1 : 0;
            w.PulseLength = line.PulseTime;
            w.OffTime = line.PulseTime;
            w.PulseCount = 1;
            w.SamePolarity = 0;
            w.RampOff = line.RampTime;
        }

        // Observed data and weights [component][channel 0][gate]. Observed phases are stored
        // in radians while the engine computes degrees: they enter in degrees.
        for (int c = 0; c < 2; ++c) {
            st.Observed[c].assign(1, arofdoubleM(nt, NoValue));
            st.Weights[c].assign(1, arofdoubleM(nt, 0.0));
            st.Computed[c].assign(1, arofdoubleM(nt, 0.0));
            st.RawComputed[c].assign(1, arofdoubleM(nt, 0.0));
        }
        for (std::size_t j = 0; j < nt; ++j) {
            const double o0 = valueAt(snd.Observed[0], j, NoValue);
            const double w0 = valueAt(snd.Weights[0], j, 0.0);
            st.Observed[0][0][j] = o0;
            st.Weights[0][0][j] = w0;
            if (TimeDomain) {
                st.Observed[1][0][j] = o0 == NoValue ? NoValue : o0 * 1e6;
                st.Weights[1][0][j] = w0;
            } else {
                const double o1 = valueAt(snd.Observed[1], j, NoValue);
                st.Observed[1][0][j] = o1 == NoValue ? NoValue : o1 * (180.0 / 3.14159265358979323846);
                st.Weights[1][0][j] = valueAt(snd.Weights[1], j, 0.0);
            }
            auto enabledAt = [&snd, j](int c) {
                return j < snd.Enabled[c].size() ? static_cast<bool>(snd.Enabled[c][j]) : true;
            };
            // "Invert only visible graphs" leaves out the channels whose curves are hidden.
            const bool shown = j >= line.ShownCurves.size() || line.ShownCurves[j];
            // A switched-off amplitude (or time-domain value) takes its channel out; a switched-off
            // phase only itself, as the data chart shows it.
            for (int c = 0; c < 2; ++c)
                if (!enabledAt(0) || (useShown && !shown) || !computed[j] ||
                    (c == 1 && !TimeDomain && !enabledAt(1))) {
                    st.Observed[c][0][j] = NoValue;
                    st.Weights[c][0][j] = 0.0;
                }
        }
        st.HasComputed = false;
    }
    // The weights the engine's error bound gives the values the run fits, decided here from the
    // line alone (its values, geometry, waveform and gates), never from the section it starts from.
    FileWeights = {};
    if (TimeDomain) {
        BoundLine bounds = BoundLineOf(line, line.ActiveChannels);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < nt; ++j) {
                const em1d::StationData &st = profile.Stations[i];
                if (st.Observed[0][0][j] != NoValue && st.Weights[0][0][j] > 0.0) {
                    bounds.Soundings[i].Values[j] = st.Observed[0][0][j];
                    bounds.Soundings[i].Weights[j] = st.Weights[0][0][j];
                }
            }
        FileWeights = WeighValuesByTheirFile(bounds);
    }
    Pseudo2DDampingSearchOn = settings.DampingOptimization;
}

void Pseudo2DInversion::SetupPseudo2DInversion(const InversionSettings &settings)
{
    em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    Pseudo2DStationList.resize(stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i)
        Pseudo2DStationList[i] = static_cast<std::int32_t>(i);

    // Every station shares the first one's layering; one that differs takes its model.
    if (!Pseudo2DStationList.empty()) {
        const em1d::StationData &first = stations[Pseudo2DStationList[0]];
        for (std::size_t s = 1; s < Pseudo2DStationList.size(); ++s) {
            em1d::StationData &st = stations[Pseudo2DStationList[s]];
            bool same = st.Depths.size() == first.Depths.size();
            for (std::size_t j = 0; same && j < st.Depths.size(); ++j)
                same = st.Depths[j] - st.Depths[0] == first.Depths[j] - first.Depths[0];
            if (!same) {
                st.Thicknesses = first.Thicknesses;
                st.LayerValues = first.LayerValues;
                st.LayerComplexValues = first.LayerComplexValues;
            }
        }
    }

    SetupParameterTransform(Pseudo2DTransform, true, std::max(0.001, settings.InversionParamMin),
                            settings.InversionParamMax);

    if (TimeDomain) {
        Pseudo2DFirstComponent = Pseudo2DLastComponent = 1;
        const double barrier = settings.LinLogBarrier;
        if (barrier != NoValue && barrier > 0.0)
            Pseudo2DLinLogConstant = barrier; // on the data file's scale, as component 1 is
        else if (barrier == 0.0)
            Pseudo2DLinLogConstant = 0.0;
        else
            Pseudo2DLinLogConstant = AutoLinLogConstant(0.9);
        // Unless the user gave a constant: the logarithm drops the sign of data that change
        // sign, and one constant for the whole line treats the late gates (orders of magnitude
        // smaller) as zero. Such data get a constant per gate.
        Pseudo2DGateConstants.clear();
        if (!(barrier != NoValue && barrier > 0.0))
            Pseudo2DGateConstants = SignedDataGateConstants();
    } else {
        Pseudo2DFirstComponent = 0;
        Pseudo2DLastComponent = 1;
        Pseudo2DLinLogConstant = 0.0;
        Pseudo2DGateConstants.clear();
    }

    BuildDataRecords();
    BuildParameterRecords(settings);
    Pseudo2DColumnScale.clear(); // set again in the first iteration
    BuildSmoothingLinks(settings.SmoothingRatio, settings.SmoothnessNorm);
    CutLinksByBoundaries();
    sizeWork();
}

double AutoLinLogConstantOf(const arofdoubleM &values, const arofdoubleM &times, double threshold)
{
    const std::size_t n = values.size();
    if (n < 2)
        return 0.0;
    auto sign = [](double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
    const int s0 = sign(values[0]);
    bool change = false;
    for (double v : values)
        change = change || sign(v) != s0;
    if (!change)
        return 0.0;

    // Mean of the up to four largest distinct magnitudes.
    double previous = 1e30, sum = 0.0;
    int picks = 0;
    for (int pass = 0; pass < 4; ++pass) {
        double best = -1.0;
        for (double v : values) {
            const double a = std::fabs(v);
            if (a > 0.0 && a < previous && a > best)
                best = a;
        }
        if (best < 0.0)
            break;
        sum += best;
        ++picks;
        previous = best;
    }
    const double c0 = picks > 0
                          ? sum / picks
                          : std::max(std::fabs(MinOfArray(values, 0)), std::fabs(MaxOfArray(values, 0)));

    for (int i = 99; i >= 0; --i) {
        const double c = c0 / PortablePow(2.0, i);
        long double same = 0, changed = 0;
        int nSame = 0, nChanged = 0;
        for (std::size_t k = 0; k + 1 < n; ++k) {
            if (!(times[k] < times[k + 1]))
                continue;
            const double d = std::fabs(ValueToLinLog(values[k], c) - ValueToLinLog(values[k + 1], c));
            if (sign(values[k]) * sign(values[k + 1]) == 1) {
                same += d;
                ++nSame;
            } else {
                changed += d;
                ++nChanged;
            }
        }
        if (nSame == 0 || nChanged == 0)
            continue;
        const double ratio = static_cast<double>((same / nSame) / (changed / nChanged));
        if (std::fabs(ratio) > threshold)
            return c;
    }
    return c0; // no candidate qualifies
}

double Pseudo2DInversion::AutoLinLogConstant(double threshold) const
{
    const em1d::ProfileData &profile = Engine.ActiveProfile;
    arofdoubleM values, times;
    for (std::int32_t s : Pseudo2DStationList) {
        const em1d::StationData &st = profile.Stations[s];
        const arofdoubleM &obs = st.Observed[1][0];
        const arofdoubleM &w = st.Weights[1][0];
        for (std::size_t j = 0; j < obs.size(); ++j)
            if (obs[j] != NoValue && w[j] > 0.0) {
                values.push_back(obs[j]);
                times.push_back(profile.Channels[j]);
            }
    }
    return AutoLinLogConstantOf(values, times, threshold);
}

arofdoubleM Pseudo2DInversion::SignedDataGateConstants() const
{
    const em1d::ProfileData &profile = Engine.ActiveProfile;
    arofdoubleM largest(profile.Channels.size(), 0.0);
    bool positive = false, negative = false;
    for (std::int32_t s : Pseudo2DStationList) {
        const em1d::StationData &st = profile.Stations[s];
        const arofdoubleM &obs = st.Observed[1][0];
        const arofdoubleM &w = st.Weights[1][0];
        for (std::size_t j = 0; j < obs.size() && j < largest.size(); ++j) {
            const double v = obs[j];
            if (v == NoValue || !(w[j] > 0.0) || !std::isfinite(v))
                continue;
            positive = positive || v > 0.0;
            negative = negative || v < 0.0;
            largest[j] = std::max(largest[j], std::fabs(v));
        }
    }
    if (!(positive && negative))
        return {};
    // A gate without a used datum never meets ScaleDatum; 1 keeps the constant positive.
    for (double &c : largest)
        c = c > 0.0 ? GateConstantFraction * c : 1.0;
    return largest;
}

double Pseudo2DInversion::ScaleDatum(const DataPointRecord &d, double x) const
{
    if (static_cast<std::size_t>(d.TimeIndex) < Pseudo2DGateConstants.size())
        return SignedLogDatum(x, Pseudo2DGateConstants[static_cast<std::size_t>(d.TimeIndex)]);
    return Pseudo2DScaleDatum(TimeDomain, Pseudo2DLinLogConstant, d.Component, x);
}

double Pseudo2DInversion::ScaleDatumSlope(const DataPointRecord &d) const
{
    if (static_cast<std::size_t>(d.TimeIndex) < Pseudo2DGateConstants.size())
        return SignedLogDatumSlope(d.RawComputed,
                                   Pseudo2DGateConstants[static_cast<std::size_t>(d.TimeIndex)]);
    return Pseudo2DScaleDatumSlope(TimeDomain, Pseudo2DLinLogConstant, d.Component, d.RawComputed);
}

void Pseudo2DInversion::BuildDataRecords()
{
    Pseudo2DData.clear();
    LeftOutValues = 0;
    const em1d::ProfileData &profile = Engine.ActiveProfile;
    // Time-domain values (component 1 here) on the plain logarithm, amplitudes by theirs.
    const bool logTime = Pseudo2DLinLogConstant == 0.0 && Pseudo2DGateConstants.empty();
    auto scaleOf = [&](std::int32_t c) {
        if (TimeDomain)
            return logTime ? FittedScale::Logarithm : FittedScale::AnyNumber;
        return c == 0 ? FittedScale::Amplitude : FittedScale::AnyNumber;
    };
    for (std::int32_t s : Pseudo2DStationList) {
        const em1d::StationData &st = profile.Stations[s];
        for (std::int32_t c = Pseudo2DFirstComponent; c <= Pseudo2DLastComponent; ++c) {
            const arofdoubleM &obs = st.Observed[c][0];
            const arofdoubleM &w = st.Weights[c][0];
            for (std::size_t j = 0; j < obs.size(); ++j) {
                if (obs[j] == NoValue || !(w[j] > 0.0))
                    continue;
                // A value the scale cannot take (0 under the logarithm, an amplitude not above 0)
                // would turn every step into NaN, or be fitted by its magnitude: it is left out
                // like a missing one, and counted.
                if (!FittableValue(obs[j], scaleOf(c))) {
                    ++LeftOutValues;
                    continue;
                }
                DataPointRecord d;
                d.Weight = d.CurrentWeight = w[j];
                if (TimeDomain) {
                    d.BoundFactor = FileWeights.Factor(static_cast<std::size_t>(s), j);
                    d.BoundCause = FileWeights.Cause(static_cast<std::size_t>(s), j);
                }
                d.Component = c;
                d.Channel = 0;
                d.TimeIndex = static_cast<std::int32_t>(j);
                d.Station = s;
                d.Observed = ScaleDatum(d, obs[j]);
                if (!std::isfinite(d.Observed)) {
                    ++LeftOutValues;
                    continue;
                }
                Pseudo2DData.push_back(d);
            }
        }
    }
    Pseudo2DDataCount = static_cast<std::int32_t>(Pseudo2DData.size());
}

double Pseudo2DInversion::TransformParameterRecord(const ParameterRecord &, double x) const
{
    return TransformParameter(Pseudo2DTransform, x);
}

double Pseudo2DInversion::UntransformParameterRecord(const ParameterRecord &, double p) const
{
    return UntransformParameter(Pseudo2DTransform, p);
}

double Pseudo2DInversion::ParameterRecordSlope(const ParameterRecord &r) const
{
    return TransformParameterSlope(Pseudo2DTransform, r.Resistivity);
}

void Pseudo2DInversion::BuildParameterRecords(const InversionSettings &settings)
{
    Pseudo2DParams.clear();
    Pseudo2DKindParamCount = 0;
    const em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    Pseudo2DLayerCount =
        Pseudo2DStationList.empty()
            ? 0
            : static_cast<std::int32_t>(stations[Pseudo2DStationList[0]].LayerValues[0].size());
    const double lo = settings.InversionParamMin, hi = settings.InversionParamMax;
    for (std::int32_t s : Pseudo2DStationList) {
        const arofdoubleM &layers = stations[s].LayerValues[0];
        for (std::int32_t j = 0; j < Pseudo2DLayerCount; ++j) {
            ParameterRecord r;
            r.Kind = 0;
            r.Layer = j;
            r.Station = s;
            // A station with fewer layers repeats its last one.
            const double v = layers.empty() ? 1.0 : layers[std::min<std::size_t>(j, layers.size() - 1)];
            r.Value = TransformParameterRecord(r, v);
            r.Lower = lo;
            r.Upper = hi;
            if (!(lo == 0.0 && hi == 0.0)) {
                r.Lower = TransformParameterRecord(r, lo);
                r.Upper = TransformParameterRecord(r, hi);
                r.Value = std::max(r.Lower, std::min(r.Upper, r.Value));
            }
            r.Reference = r.Value;
            r.Resistivity = UntransformParameterRecord(r, r.Value);
            r.StepBase = r.Value;
            Pseudo2DParams.push_back(r);
        }
    }
    Pseudo2DKindParamCount = static_cast<std::int32_t>(Pseudo2DParams.size());
    Pseudo2DParamCount = Pseudo2DKindParamCount;
}

void Pseudo2DInversion::UpdateReferenceValues()
{
    medianScratch_.resize(Pseudo2DParams.size());
    for (std::size_t i = 0; i < Pseudo2DParams.size(); ++i)
        medianScratch_[i] = Pseudo2DParams[i].Value;
    const double median = MedianOfArray(medianScratch_);
    for (ParameterRecord &r : Pseudo2DParams)
        r.Reference = median;
}

void Pseudo2DInversion::WriteParametersToStations()
{
    em1d::arStationData &stations = Engine.ActiveProfile.Stations;
    for (ParameterRecord &r : Pseudo2DParams) {
        r.Resistivity = UntransformParameterRecord(r, r.Value);
        arofdoubleM &layers = stations[r.Station].LayerValues[0];
        if (static_cast<std::size_t>(r.Layer) < layers.size())
            layers[r.Layer] = r.Resistivity;
    }
}

} // namespace qelt
