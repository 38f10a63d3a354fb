#pragma once
// Layered-earth engine: the profile and station records, the transmitter/receiver
// set-up records, the waveform record, the engine settings and the engine context
// that owns every list and cache the engine keeps between calls.
//
// The physics, as the code computes it:
// - Model: N horizontal layers, top first, the last a half-space; resistivity rho_j (ohm m),
//   thickness h_j (m); air above; mu = mu0 everywhere; quasi-static (no displacement current).
//   Source and receiver heights are metres above the surface.
// - Time convention e^{+i omega t} (that of Ward & Hohmann, below): the vertical wavenumber of
//   layer j is u_j = sqrt(lambda^2 + i omega mu0 / rho_j), principal root (Re u > 0), with
//   lambda the horizontal wavenumber (1/m) and omega the angular frequency (rad/s).
// - TE mode: the recursion from the half-space (Y = u_N) up to the surface,
//     Y_j = u_j (Y_{j+1} + u_j tanh(u_j h_j)) / (u_j + Y_{j+1} tanh(u_j h_j)),
//   gives Y0 = i omega mu0 times the surface admittance (1/m), and the reflection coefficient
//   of the ground seen from the air, r_TE = (lambda - Y0) / (lambda + Y0). TM mode (grounded
//   wires only): Z_N = rho_N u_N and Z_j = (Z_{j+1} + rho_j u_j t) / (1 + Z_{j+1} t / (rho_j u_j)),
//   t = tanh(u_j h_j), gives the surface impedance Z0 (ohm). tanh is formed from e^{-2uh},
//   which never overflows. Derivatives of Y0 and Z0 by every rho_j and h_j are analytic.
// - Fields: the source's spectrum times (direct part + r_TE part) is Hankel-transformed,
//   int_0^inf K(lambda) J_0 or J_1(lambda r) dlambda, by digital filters (weights over a fixed
//   logarithmic wavenumber grid, LayeredEarthFilters.h). A vertical magnetic dipole gives
//     Hz = 1/(4 pi) int_0^inf (e^{-lambda |z + h|} + r_TE e^{lambda (z - h)}) lambda^2 J_0(lambda r) dlambda
//   per unit moment (A/m per A m^2); wires and loops are integrated from horizontal electric
//   dipoles (Gauss-Legendre along each segment) per unit current (A). The direct (free-space)
//   part is added in closed form, int_0^inf e^{-lambda a} J_0(lambda r) dlambda = 1 / sqrt(r^2 + a^2).
//   Electric fields are in V/m, magnetic fields in A/m; loop receivers integrate over their area.
// - Time domain: the frequency response on a fixed grid of 100 angular frequencies
//   (1e-9 .. 1e9 rad/s) goes to the gates by cosine/sine filters of its imaginary part:
//   B_off(t) = -(2/pi) int_0^inf mu0 Im H(omega) / omega cos(omega t) domega after a current
//   step off, and the dB/dt receivers give -dB_off/dt = -(2/pi) int_0^inf mu0 Im H(omega) sin(omega t)
//   domega (positive for a decaying field), summed over the waveform's current steps.
// - Source: S. H. Ward and G. W. Hohmann, "Electromagnetic theory for geophysical
//   applications", in M. N. Nabighian (ed.), Electromagnetic Methods in Applied Geophysics,
//   vol. 1, Investigations in Geophysics no. 3, SEG, 1988: chapter 4 (layered earth: the TE/TM
//   potentials and the admittance/impedance recursions); the vertical magnetic dipole's
//   source term eq. 4.40, the horizontal magnetic dipole's eq. 4.106, the horizontal electric
//   dipole eqs. 4.134-4.152, the Fourier-to-Hankel identity eq. 2.10, and the direct-part
//   integral eq. 4.53.
//
// All state lives in one Engine object (no free globals), so two data sets or two
// tests never see each other's caches. An Engine is used from one thread at a time;
// only the layer recursion runs on worker threads.
#include "numerics/NumTypes.h"
#include "numerics/TimeGateTerms.h"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace em1d
{

inline constexpr double Pi = 3.14159265358979323846;
inline constexpr double mu0 = 4.0 * Pi * 1e-7;     // 1.2566370614359173e-06
inline constexpr double InvMu0 = 1.0 / mu0;        // 795774.7154594767
inline constexpr double eps0 = 1e-9 / (36.0 * Pi); // 8.841941282883074e-12

// Source types (multireceiver::SourceType).
enum : std::int32_t {
    SourceVMD = 0,  // vertical magnetic dipole at vertex 0
    SourceHED = 1,  // horizontal electric dipole: centre vertex 0, direction vertex 1
    SourceWire = 2, // grounded wire through the vertices
    SourceLoop = 3, // closed loop, first vertex repeated at the end
    SourceHMD = 4,  // horizontal magnetic dipole: centre vertex 0, axis vertex 1
};

// Receiver kinds (ABCDMNOPrecords::Kind).
enum : std::int32_t {
    ReceiverEPoint = 0, // horizontal electric field at a point along a direction
    ReceiverEWire = 1,  // electric field integrated along a wire
    ReceiverLoop = 2,   // vertical magnetic field integrated over a quadrilateral
    ReceiverHz = 3,     // vertical magnetic field at a point
    ReceiverHPoint = 4, // horizontal magnetic field at a point along a direction
};

// A set-up the engine cannot compute (too few vertices, a source/receiver pair
// without a field formula, an unknown type). Thrown instead of returning zeros.
class EngineError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

// One gate of a receiver: centre time, the pulse-time key, width (0 = point gate)
// and the index of its waveform.
struct GateRecord {
    double Time = 0.0;
    double GatePulseTime = 1.0;
    double Width = 0.0;
    std::int32_t Waveform = 0;
};

// One transmitter waveform.
struct timerecord {
    std::int32_t WaveformKind = 0; // 0 step, 1 trapezoid pulse, 2 user nodes
    double PulseLength = 0.0;      // s
    double OffTime = 0.0;          // pause between pulses, s
    std::int32_t PulseCount = 1;
    std::int32_t SamePolarity = 0; // non-zero: all pulses of one polarity
    double RampOn = 0.0;           // s
    double RampOff = 0.0;          // s
    arofcomplexM Steps;            // derived (time, current drop)
    arofcomplexM Nodes;            // (time, relative current), ascending time
};

// One receiver of a sounding, with its derived geometry and its accumulators.
struct ABCDMNOPrecords {
    std::vector<timerecord> Waveforms;
    arofdoubleM Channels;      // present gate times (s) or periods (s)
    arofdoubleM SetupChannels; // Channels as of the last time-domain set-up
    arofdoubleM PulseTimes;    // per channel: key into Gates (may be empty)
    arofintM GateWeightIndex;  // per channel: index into Engine::TimePulseList
    arofintM GateWaveform;     // per channel: index into Waveforms
    std::vector<GateRecord> Gates;
    bool TimeDerivative = true; // dB/dt (true) or B (false)
    std::int32_t Kind = ReceiverHz;
    arofcomplexM OwnSourceVertices; // replaces the station's source vertices when not empty
    arofcomplexM Vertices;          // local station coordinates (m)
    double Scale = 1.0;
    double GeometryFactor = 1.0; // 1, wire length (kind 1) or loop area (kind 2)

    // Derived geometry, per source segment s, in flat lists (a set-up refills them in place, so
    // a receiver set up again allocates nothing once its lists have grown).
    arofdoubleM SegmentLengths;    // [s]
    arofcomplexM Directions;       // [s] unit receiver direction in the segment frame
    arofcomplexM SegmentEnds;      // [2 s + end]
    arofcomplexM LocalPoints;      // [s * LocalPointCount + receiver vertex]
    arofcomplexM Offsets;          // [OffsetIndex(s, source point, rx point 1, rx point 2)]
    arofintM OffsetRadii;          // RadiusList index, shape of Offsets
    arofcomplexM StartOffsets;     // [s * ReceiverPoints + rx point]: to the segment's start
    arofcomplexM EndOffsets;       // the same to its end
    arofintM StartRadii, EndRadii; // shape of StartOffsets/EndOffsets
    std::int32_t SourcePoints = 1;
    std::int32_t ReceiverPoints = 1;
    std::int32_t OffsetRows = 1;      // receiver point rows: ReceiverPoints for a loop, 1 otherwise
    std::int32_t LocalPointCount = 0; // per segment
    std::size_t OffsetIndex(std::size_t s, std::size_t sourcePoint, std::size_t row, std::size_t point) const
    {
        return ((s * static_cast<std::size_t>(SourcePoints) + sourcePoint) *
                    static_cast<std::size_t>(OffsetRows) +
                row) *
                   static_cast<std::size_t>(ReceiverPoints) +
               point;
    }

    // Per-frequency values and accumulated responses.
    std::array<arofcomplexM, 3> FieldDeriv; // [0] by resistivity, [1] by thickness per layer
    double Normaliser = 0.0;                // time domain: Re(field) at the lowest grid frequency
    // Time domain: Im(field) there; -Im / (omega Re) is the step response's mean time, int h dt / H
    // (SlowRelaxationBound).
    double NormaliserIm = 0.0;
    arofcomplexM Response; // per channel
    // Time domain, per channel: the gate's response to the switch-off and to the pulse's switch-on
    // (the groups of TimeGateTerms), whose sum is Response; a value far below their sizes has none
    // (TimeGateHasValue, EngineSettings::MarkUnresolvedGates).
    std::array<arofdoubleM, 2> ResponseGroups;
    // Time domain, per channel: the sum of the magnitudes of the transform's terms, |Im(field)|
    // times |weight| over the frequencies. A value below TransformFloorShare of it lies in the
    // transform's floor (TimeGateTerms.h) and is not resolved.
    arofdoubleM TransformMagnitude;
    // Time domain, per channel: the same over the grid's last TransformTopFrequencies frequencies,
    // where a spectrum still rising at the grid's top shows (TransformTopError).
    arofdoubleM TransformTopMagnitude;
    // Time domain: the largest |Im(field)| / omega, after the flux factor, over the frequencies
    // computed. Im(field) rises as omega from the lowest frequency and, for a relaxing field, never
    // faster: it bounds the terms of the frequencies a pass leaves out (ForwardSounding).
    double SpectrumSlope = 0.0;
    // Time domain, per channel, with EngineSettings::GateBoundShares: the error bound of Response
    // over its magnitude (TimeGateErrorBound).
    arofdoubleM BoundShare;
    // With it, per channel: the largest part of that bound (TimeGateBound).
    std::vector<GateBoundCause> BoundCause;
    std::array<ararofcomplexM, 6> ResponseDeriv; // [0]/[1]: [layer][channel]
    std::array<arofdoubleM, 6> NormaliserDeriv;  // [0]/[1]: [layer]

    bool LoopFiltered = false;
    std::int32_t LoopFilterIndex = -1;
    // The loop's free-space H_z per ampere at a point receiver of a loop outline (see
    // multireceiver::SourceOutline), +inf for the coincident circle; the static field of a
    // transmitter current still flowing, which the gates inside a turn-off ramp see.
    double StaticField = 0.0;
    // Per channel: false where the engine cannot compute the gate (see TimeGateResolvable).
    arofboolM GateResolved;
    // Time domain, per channel: true where the value is the field over a coincident loop's disc
    // (GateValueRule).
    arofboolM DiscGates;
    // Gates of dB/dt inside a turn-off ramp (timepulserecord::FloorShare): the weights over the
    // frequencies of the field and of its decay at ShortestTransformTime (cosine over omega, sine;
    // empty where no gate needs them), their sums after the flux factor, and the sums' derivatives
    // [by resistivity, by thickness][field, decay][layer].
    std::array<arofdoubleM, 2> FloorWeights;
    std::array<double, 2> FloorSums{};
    // The magnitudes of the floor sums' terms over the grid's last TransformTopFrequencies
    // frequencies: what the grid's top may leave out of them (TransformTopError).
    std::array<double, 2> FloorTopMagnitude{};
    // Per channel: how far the floor piece may be off (FloorPiece::Uncertainty times the share).
    arofdoubleM FloorUncertainty;
    std::array<std::array<arofdoubleM, 2>, 2> FloorSumDerivs;
};
using ABCDMNOParray = std::vector<ABCDMNOPrecords>;

// The transmitter and receiver set-up of one sounding.
struct multireceiver {
    std::int32_t DataMode = 0;
    double DataModeFactor = 1.0;
    bool Prepared = false; // false forces the geometric set-up on the next call
    // Id of the engine whose caches the derived indices below point into; a station set up
    // by one engine and computed by another is set up again.
    std::uint64_t PreparedBy = 0;
    ABCDMNOParray Receivers;
    std::int32_t SourceType = SourceLoop;
    std::int32_t ReciprocityMode = 0; // -2 with a wire source: source and receivers swap roles
    arofcomplexM SourceVertices;      // local station coordinates (m)
    // A survey loop given by its outline: a circle of SourceCircleRadius about SourceCircleCentre,
    // or (radius 0) the convex polygon SourceVertices. Its point receivers and a coincident circle
    // take their loop filters from LoopWeights.h, exactly for every receiver point; SourceVertices
    // of a circle are its polygon for the other users.
    bool SourceOutline = false;
    double SourceCircleRadius = 0.0;
    complex SourceCircleCentre{};
    double SourceHeight = 0.0; // m, positive up
    double ReceiverHeight = 0.0;

    // Derived by the set-up, per entry of UsedRadii.
    arofboolM WantEx, WantEy, WantHx, WantHy, WantHz;
    arofintM UsedRadii; // distinct RadiusList indices, in order of first use
    arofboolM EndRadius, SegmentRadius;
    bool NeedsTM = false;
    bool AllLoopFiltered = false;
    bool AnyLoopFiltered = false;
};

// One sounding of the profile.
struct StationData {
    bool HasComputed = false;
    double Position = 0.0;
    double SurfaceDepth = 0.0;
    multireceiver Setup;
    std::array<arofdoubleM, 1> LayerValues;         // [0]: resistivity per layer, half-space last
    std::array<arofcomplexM, 1> LayerComplexValues; // not read by the engine
    arofdoubleM Thicknesses;                        // layers - 1
    arofdoubleM Depths;                             // layers; Depths[0] = 0
    std::array<ararofdoubleM, 2> Observed;          // [component][receiver][channel]
    std::array<ararofdoubleM, 2> Computed;
    std::array<ararofdoubleM, 2> RawComputed;
    std::array<ararofdoubleM, 2> Weights;
    // With EngineSettings::GateBoundShares, [receiver][channel]: the time-domain value's error
    // bound over its magnitude (TimeGateErrorBound; inf for a zero value, NoValue where none), and
    // the largest part of that bound (TimeGateBound; Cancelling where there is none).
    ararofdoubleM BoundShares;
    std::vector<std::vector<GateBoundCause>> BoundCauses;
};
using arStationData = std::vector<StationData>;

struct ProfileData {
    arofdoubleM Channels;   // gate times (s) or periods 2*pi/omega (s)
    arofdoubleM PulseTimes; // one per channel
    arStationData Stations;
};

// One weight set of the time transform: weights over the fixed frequency grid that
// turn Im(field) into one gate value. Keyed by response kind, gate time, gate width
// and step list.
struct timepulserecord {
    arofcomplexM Steps;
    bool TimeDerivative = true;
    double GateTime = 0.0;
    double GateWidth = 0.0;
    arofdoubleM Weights;
    // The gate's share of the static field of a current still flowing (inside a turn-off ramp):
    // the gate's value adds StaticFactor * mu0 * the receiver's StaticField.
    double StaticFactor = 0.0;
    // False where the gate needs the transform at a time below ShortestTransformTime; and whether
    // it needs a finite static field besides (TimeGateResolvable: inside a ramp, just behind it).
    bool Resolvable = true;
    bool NeedsFiniteStaticField = false;
    // dB/dt inside the ramp: the gate's value adds FloorShare * FloorIntegral of the receiver's
    // floor sums (see GateTerms::FloorShare).
    double FloorShare = 0.0;
    // The weights of the gate's groups (TimeGateTerms), whose sum is Weights; empty for a waveform
    // other than the data files'.
    std::array<arofdoubleM, 2> GroupWeights;
    // The earliest and latest times after a current step at which the gate takes the transform of
    // the field, and (0 without a floor piece) ShortestTransformTime over the gate's time, the least
    // share of its value the floor piece carries: the sounding's wavenumber window follows the
    // diffusion lengths at these times (SoundingWavenumberWindow).
    double EarliestTime = std::numeric_limits<double>::infinity();
    double LatestTime = 0.0;
    double FloorFraction = 0.0;
};

// A loop-optimised filter: the source-wire and receiver-area quadrature folded into
// one weight per wavenumber, plus the free-space value of the receiver's field.
struct loopoptfilt {
    std::int32_t SourceType = 0;
    std::int32_t Kind = 0;
    arofcomplexM SourceVertices;
    arofcomplexM Vertices;
    arofdoubleM Weights;    // per entry of Wavenumbers
    double HeightKey = 0.0; // SourceHeight - ReceiverHeight
    double Sum = 0.0;       // free-space value, added to kernel row 6
    // A loop outline's filter: the circle's radius and centre (0 for a polygon), and the
    // receiver's static field.
    bool Outline = false;
    double CircleRadius = 0.0;
    complex CircleCentre{};
    double StaticField = 0.0;
};

// Engine settings with their initial values.
struct EngineSettings {
    // The wavenumbers of a frequency-domain engine, from WavenumberFirst to WavenumberLast, 12 a
    // decade: the dipole pairs far from their source against the skin depth, whose kernels do not
    // decay beyond it on the ground, need that density and reach; 100 to 5000 gave errors of several
    // times the value there (see docs/engines.md).
    std::int32_t HankelAbscissaCount = 200;
    // The wavenumbers of a time-domain engine, from WavenumberFirst to TimeDomainWavenumberLast:
    // the early gates of a loop large against the gate's diffusion distance need some 16 a decade,
    // and the coincident circle's product row the decade beyond 5000 (see docs/engines.md).
    std::int32_t TimeDomainAbscissaCount = 267;
    std::int32_t SourceQuadraturePoints = 5;
    std::int32_t ReceiverQuadraturePoints = 5;
    double TimeDataFactor = 1.0;
    bool AbsTimeData = false;
    bool AbsPhaseData = false;
    bool DomainIsTime = true;
    std::int32_t PoolThreadCount = 0;
    // A time-domain value whose error bound exceeds 1 % of it (TimeGateHasValue: a pulse's
    // switch-off and switch-on of nearly equal responses cancel, a change of sign, a B value inside
    // the ramp that depends on the field before the transforms' shortest time, a receiver outside
    // the loop that relaxes too slowly for the transforms, an early gate whose terms at the grid's
    // top are large against it) is NoValue; a coincident loop's value in its transform's floor
    // takes the field over its disc instead, where that can be given. qelt-synth writes such a gate
    // as missing.
    bool MarkUnresolvedGates = false;
    // With MarkUnresolvedGates or GateBoundShares, a coincident loop's gate in its transform's
    // floor, or late for the loop's size, takes the field over its disc (GateValueRule), values and
    // derivatives alike; false leaves a gate in the floor the transform's (without a value with
    // MarkUnresolvedGates), as Born's own coincident transform, which has that floor, gives it (the
    // agreement tests judge Born by this).
    bool CoincidentDiscBelowFloor = true;
    // Time domain: ForwardStation gives each receiver's gates their error bound as a share of the
    // value's magnitude (StationData::BoundShares; the inversions widen a datum's error by it). A
    // coincident gate that takes its disc's value takes the disc's bound.
    bool GateBoundShares = false;
};

// The smallest frequency-domain datum 1 - H/H_p (data mode 7) the engine stands behind: it is
// formed in double precision from a ratio near 1, whose rounding and the sums' own leave it some
// ten units of 1e-16 uncertain; below 1e-13 that is more than 1 %. Reached only by coaxial pairs
// at induction numbers below about 1e-4 (|q| = x^3 / 15). With MarkUnresolvedGates such a datum
// has no value.
inline constexpr double DipoleDatumFloor = 1e-13;

// Fixed grids of the engine.
inline constexpr double WavenumberFirst = 1e-12;
inline constexpr double WavenumberLast = 5e4;
inline constexpr double TimeDomainWavenumberLast = WavenumberLast;
inline constexpr std::int32_t TimeGridCount = 200;
inline constexpr double TimeGridFirst = 1e-9; // rad/s
inline constexpr double TimeGridLast = 1e9;   // rad/s

// The number of wavenumbers of an engine with these settings, and the last of them.
inline std::int32_t WavenumberCount(const EngineSettings &settings)
{
    return settings.DomainIsTime ? settings.TimeDomainAbscissaCount : settings.HankelAbscissaCount;
}
inline double LastWavenumber(const EngineSettings &settings)
{
    return settings.DomainIsTime ? TimeDomainWavenumberLast : WavenumberLast;
}

// The shortest time the frequency-to-time transform resolves: its grid ends at TimeGridLast.
inline constexpr double ShortestTransformTime = 10.0 / TimeGridLast;

// Filter designers the set-up calls. Defaults are the program's own designs; tests
// may wrap them (for example to count designs).
//   Hankel: kind 0 (J0) or 1 (J1), n, count, first, last, radii, domain flag ->
//           grid (n wavenumbers) and one row of n weights per radius.
//   CosineSine: n, count, first, last, time, sine ->
//           grid (n angular frequencies) and n weights.
using HankelDesignFn = std::function<void(int kind, int n, int count, long double first, long double last,
                                          const arofdoubleM &radii, bool domainIsTime, arofdoubleM &grid,
                                          ararofdoubleM &weights)>;
using CosineSineDesignFn = std::function<void(int n, int count, long double first, long double last, double t,
                                              bool sine, arofdoubleM &grid, arofdoubleM &weights)>;
//   Loop: a loop outline's weights over the grid of n wavenumbers from first to last (LoopWeights.h):
//         a point receiver at point, or the coincident circle (coincident true) ->
//         weights and the receiver's static field.
struct LoopOutline;
using LoopDesignFn =
    std::function<void(int n, long double first, long double last, const LoopOutline &loop, complex point,
                       bool coincident, arofdoubleM &weights, double &staticField)>;

class WorkerPool; // the engine's worker pool, defined with the kernel
class Engine;

// The program's loop design (LoopDesignFn), through the process's store of designed weights: the
// engines' default, and the Born engine's host rows of the survey loops.
void DesignLoopWeights(int n, long double first, long double last, const LoopOutline &loop, complex point,
                       bool coincident, arofdoubleM &weights, double &staticField);

// A process-wide unique engine identity (see Engine::Id).
std::uint64_t NewEngineId();

// Everything the engine keeps between calls. The caches grow for the life of the object (the
// distance list starts afresh beyond a bound, see SetupGeometry); a fresh Engine starts with none
// of them.
class Engine
{
  public:
    Engine();

    EngineSettings Settings;
    ProfileData ActiveProfile;

    // Distances and their Hankel weights, shared by all stations.
    arofdoubleM RadiusList;
    arofdoubleM Wavenumbers; // filled by the first Hankel design
    ararofdoubleM J0Weights, J1Weights;

    // Time transform: the fixed angular-frequency grid (ascending, 100 points from
    // 1e-9 to 1e9 rad/s) over which time-domain soundings are evaluated, and the
    // weight sets over it. The time-domain frequency loop runs over TimeFrequencies,
    // never over FrequencyList.
    arofdoubleM TimeFrequencies;
    std::vector<timepulserecord> TimePulseList;
    // The weights over TimeFrequencies of the field (over omega) and of its decay at the shortest
    // transform time, for the floor piece of gates inside a ramp: the same for every receiver,
    // designed by the first one that needs them.
    std::array<arofdoubleM, 2> FloorWeights;

    // Loop-optimised filters.
    std::vector<loopoptfilt> LoopFilters;

    // Frequency-domain soundings: the angular frequencies of the current station.
    arofdoubleM FrequencyList;

    // Per-frequency state of the current station.
    arofcomplexM LayerWaveTerms; // [0] air, [j] layer j
    std::int32_t LayerCount = 0;
    arofcomplexM TopAdmittance, TopImpedance; // per wavenumber
    std::int32_t CurrentFrequencyIndex = 0;
    double CurrentOmega = 0.0;
    complex IOmegaMu0;        // (0, omega*mu0)
    complex DerivativeFactor; // (0, -omega*mu0/2)
    arofdoubleM CurrentLayerValues, CurrentThicknesses;
    // Per wavenumber, per layer derivatives of the recursion (TE/TM by resistivity/thickness).
    ararofcomplexM TEByResistivity, TEByThickness, TMByResistivity, TMByThickness;

    // Forward pass state.
    arofcomplexM PrimaryField, PrimaryField2; // free-space field of data mode 7
    arofdoubleM PresentChannelIndex;
    std::array<arofdoubleM, 2> ReceiverFactors;

    std::shared_ptr<WorkerPool> Pool;
    // Engines of the pool's slots while whole stations run in parallel (see EM1dLine.h).
    std::vector<std::shared_ptr<Engine>> SlotEngines;
    // Distinct for every constructed engine, and renewed when its distance list starts afresh:
    // the stations' set-ups record it.
    std::uint64_t Id = 0;

    HankelDesignFn DesignHankel;
    CosineSineDesignFn DesignCosineSine;
    LoopDesignFn DesignLoop;
};

// Gauss-Legendre rules on [0, 1] of orders 1 to 7 (seven-decimal tables).
// Any other order, or an index outside 0..n-1, is a RangeError.
double GaussLegendreNode(int n, int i);
double GaussLegendreWeight(int n, int i);

// Real parts of a complex list, in order.
arofdoubleM RealParts(const arofcomplexM &values);

// Index of the first entry equal to x within 1e-13 relative; appends x when none.
std::int32_t FindOrAddValue(arofdoubleM &list, double x);
// Index of the first entry equal to key; appends key when none.
std::int32_t FindOrAddInt(arofintM &list, std::int32_t key);
// Area of the triangle ABC (points as complex x + iy).
double TriangleArea(complex a, complex b, complex c);

// Station set-up: geometry (once, while Prepared is false), time-domain receiver
// set-up, loop filters; sizes TopAdmittance/TopImpedance to the wavenumber grid.
void PrepareStation(Engine &engine, multireceiver &setup);
void SetupGeometry(Engine &engine, multireceiver &setup);

// Loop-optimised filter of one receiver (loop or wire source with a vertical
// magnetic receiver); sets LoopFiltered and LoopFilterIndex.
void SetupLoopFilter(Engine &engine, multireceiver &setup, int receiverIndex);

// True when the receiver takes its loop filter from the source's outline (LoopWeights.h): a point
// receiver in the plane of a loop outline, or the coincident circle. Such a receiver has no
// segment offsets or distances.
bool UsesLoopOutline(const multireceiver &setup, const ABCDMNOPrecords &rx);

// The complex field of one receiver from one set of kernel sums ([7][...]: rows
// 0..5 per RadiusList index, row 6 per receiver) at angular frequency omega: E (V/m) or H
// (A/m) per unit source, times the receiver's GeometryFactor (wire length in m, loop area in m^2).
complex ReceiverField(const Engine &engine, const multireceiver &setup, int receiverIndex,
                      const ararofcomplexM &sums, double omega);

// Time-domain set-up of one receiver: waveform steps, gates, weight sets. Does
// nothing when the engine is not in the time domain.
void SetupTimeDomainReceiver(Engine &engine, multireceiver &setup, int receiverIndex);

// Whether the engine computes a gate at time t (s) of a trapezoid pulse (pulse length and
// turn-off ramp as a data file gives them), of B or dB/dt data, for a receiver whose static field
// is finite or not (a coincident loop's is not): false where the gate needs the frequency-to-time
// transform at a time below ShortestTransformTime, and inside the ramp where the static field is
// infinite. Such a gate's value is NoValue.
bool TimeGateResolvable(double t, double pulse, double ramp, bool bField, bool finiteStaticField);

// Stores one frequency's result for one receiver. Time domain: column is the index
// into TimeFrequencies and the frequency's contribution is added to every gate;
// frequency domain: column is the index of the period in the receiver's Channels.
// Time-domain loop and point magnetic receivers store flux density: B (T) or -dB/dt (T/s).
void StoreFrequencyResult(Engine &engine, bool withDerivatives, multireceiver &setup, int receiverIndex,
                          int column, double omega, const ararofcomplexM &kernelSums,
                          const arararofcomplexM &resistivityKernelSums,
                          const arararofcomplexM &thicknessKernelSums);
// After the last frequency: adds each gate's floor piece (timepulserecord::FloorShare) to its
// response, its group 0 and, with derivatives, its derivative rows.
void AddTimeFloorPieces(Engine &engine, bool withDerivatives, multireceiver &setup);

} // namespace em1d
