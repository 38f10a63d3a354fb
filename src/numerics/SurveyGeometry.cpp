/*
 * Turns a survey type and its sizes into the positions of one station's source and receiver, and
 * builds a station around them. SurveyStationGeometry fills a StationGeometry.
 * ApplyStationGeometry copies it into a multireceiver setup. MakeSurveyStation calls
 * ApplyStationGeometry, then adds a layered model, a single waveform and data arrays.
 * ReceiverOnLoopWire reads the same geometry to test the receiver's position against the source
 * loop.
 */
#include "numerics/SurveyGeometry.h"
#include "numerics/LoopWeights.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace em1d
{

namespace
{

// A closed outline of five vertices whose last repeats the first, centred at the origin and
// running counter-clockwise from the lower-left corner.
arofcomplexM closedRectangle(double x, double y)
{
    return {{-x / 2, -y / 2}, {x / 2, -y / 2}, {x / 2, y / 2}, {-x / 2, y / 2}, {-x / 2, -y / 2}};
}

// The closed regular polygon with the area of a circle of diameter d, centred at the origin,
// counter-clockwise like the rectangles.
arofcomplexM closedCircle(double d)
{
    const int n = CircularLoopSides;
    const double step = 2 * Pi / n;
    // A regular n-gon of circumradius R has area (n/2) R^2 sin(step); equating this with pi d^2/4
    // gives this R. With four sides, step is pi/2 and r = d/2 · 1.2533.
    const double r = d / 2 * std::sqrt(step / PortableSin(step));
    arofcomplexM v(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i < n; ++i)
        v[static_cast<std::size_t>(i)] = {r * PortableCos(i * step), r * PortableSin(i * step)};
    // Closing the outline gives n + 1 vertices.
    v[static_cast<std::size_t>(n)] = v[0];
    return v;
}

} // namespace

StationGeometry SurveyStationGeometry(qelt::SurveyType surveyType, double arraySize, double sideY,
                                      double loopOffset, double position, double sensorHeight)
{
    using qelt::SurveyType;
    const qelt::SurveyTypeRow &row = qelt::Describe(surveyType);
    // The negated comparison also rejects NaN, which fails every comparison.
    if (!(arraySize > 0.0) || !std::isfinite(arraySize))
        throw EngineError("the array size must be a positive number");
    StationGeometry g;
    const double a = arraySize;
    switch (surveyType) {
    case SurveyType::VmdAlongLine:
    case SurveyType::VmdAcrossLine:
        g.SourceType = SourceVMD;
        // The dipole sits at the origin, with the receiver at a distance a along x.
        g.SourceVertices = {{0, 0}, {0, 0}};
        g.ReceiverKind = ReceiverHz;
        g.ReceiverVertices = {{a, 0}};
        break;
    case SurveyType::HmdAlongLine:
    case SurveyType::HmdAcrossLine: {
        // The second vertex of both source and receiver is this unit vector, chosen by the row's
        // AcrossLine flag.
        const complex axis = row.AcrossLine ? complex{1, 0} : complex{0, 1};
        g.SourceType = SourceHMD;
        g.SourceVertices = {{0, 0}, axis};
        g.ReceiverKind = ReceiverHPoint;
        g.ReceiverVertices = {{a, 0}, axis};
        break;
    }
    case SurveyType::CoincidentLoops:
        g.SourceVertices = closedCircle(a);
        // The radius is that of the equal-area circle, smaller than the polygon's circumradius.
        g.SourceCircleRadius = a / 2;
        g.ReceiverKind = ReceiverLoop;
        break;
    case SurveyType::CentralLoop:
        g.SourceVertices = closedCircle(a);
        g.SourceCircleRadius = a / 2;
        g.ReceiverVertices = {{0, 0}};
        break;
    case SurveyType::FixedRectangularLoop:
        // sideY is checked only here, since the other survey types ignore it.
        if (!(sideY > 0.0) || !std::isfinite(sideY))
            throw EngineError("the second side of the loop must be a positive number");
        g.SourceVertices = closedRectangle(a, sideY);
        // position and loopOffset place the receiver only for the two fixed-loop types.
        g.ReceiverVertices = {{position, loopOffset}};
        break;
    case SurveyType::FixedCircularLoop:
        g.SourceVertices = closedCircle(a);
        g.SourceCircleRadius = a / 2;
        g.ReceiverVertices = {{position, loopOffset}};
        break;
    }
    g.SourceOutline = qelt::IsTimeDomain(surveyType);
    g.SourceHeight = qelt::ArrayHeight(surveyType, sensorHeight);
    // The receiver always shares the source's height.
    g.ReceiverHeight = g.SourceHeight;
    return g;
}

bool ReceiverOnLoopWire(const StationGeometry &geometry)
{
    if (geometry.SourceType != SourceLoop || geometry.ReceiverKind != ReceiverHz ||
        geometry.ReceiverVertices.empty() || geometry.SourceVertices.size() < 2)
        return false;
    LoopOutline loop;
    loop.Radius = geometry.SourceCircleRadius;
    // A positive radius alone describes the loop. The vertices are used only when the radius is
    // zero, negative or NaN, as for the rectangle.
    if (!(loop.Radius > 0.0))
        loop.Vertices = geometry.SourceVertices;
    return PointOnLoopWire(loop, geometry.ReceiverVertices[0]);
}

void ApplyStationGeometry(multireceiver &setup, const StationGeometry &geometry)
{
    setup.SourceType = geometry.SourceType;
    setup.SourceVertices = geometry.SourceVertices;
    setup.SourceHeight = geometry.SourceHeight;
    setup.ReceiverHeight = geometry.ReceiverHeight;
    setup.SourceOutline = geometry.SourceOutline;
    setup.SourceCircleRadius = geometry.SourceCircleRadius;
    // The centre is reset to the origin, where closedCircle places every circle.
    setup.SourceCircleCentre = {};
    // Only one receiver is kept.
    setup.Receivers.resize(1);
    setup.Receivers[0].Kind = geometry.ReceiverKind;
    setup.Receivers[0].Vertices = geometry.ReceiverVertices;
    setup.Prepared = false;
}

StationData MakeSurveyStation(const StationGeometry &geometry, bool timeDomain, std::size_t channelCount,
                              const arofdoubleM &resistivities, const arofdoubleM &thicknesses,
                              const SurveyWaveform &waveform, double position)
{
    // For example, three resistivities need two thicknesses, the last layer being the half-space.
    if (resistivities.empty() || thicknesses.size() + 1 != resistivities.size())
        throw EngineError("a layered model needs one thickness per layer above the half-space");
    StationData st;
    st.Position = position;
    ApplyStationGeometry(st.Setup, geometry);
    st.Setup.DataMode = timeDomain ? 0 : 7;
    ABCDMNOPrecords &rx = st.Setup.Receivers[0];
    rx.TimeDerivative = !waveform.BField;
    rx.Scale = 1.0;
    timerecord w;
    // Without a positive pulse time the waveform kind is 0. The pulse length and the off time both
    // take the pulse time.
    w.WaveformKind = waveform.PulseTime > 0.0 ? 1 : 0;
    w.PulseLength = waveform.PulseTime;
    w.OffTime = waveform.PulseTime;
    w.PulseCount = 1;
    w.SamePolarity = 0;
    w.RampOff = waveform.RampTime;
    w.RampOn = 0.0;
    rx.Waveforms = {w};
    st.LayerValues[0] = resistivities;
    st.LayerComplexValues[0].assign(resistivities.size(), complex{});
    st.Thicknesses = thicknesses;
    st.Depths.assign(resistivities.size(), 0.0);
    // Depths are the tops of the layers. Thicknesses {10, 20} give depths {0, 10, 30}.
    for (std::size_t k = 1; k < resistivities.size(); ++k)
        st.Depths[k] = st.Depths[k - 1] + thicknesses[k - 1];
    // Both indices 0 and 1 get one row of channelCount values: observed data and weights of 1,
    // computed values of 0.
    for (int c = 0; c < 2; ++c) {
        st.Observed[c].assign(1, arofdoubleM(channelCount, 1.0));
        st.Weights[c].assign(1, arofdoubleM(channelCount, 1.0));
        st.Computed[c].assign(1, arofdoubleM(channelCount, 0.0));
    }
    return st;
}

} // namespace em1d
