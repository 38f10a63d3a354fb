#pragma once
// The automatic start mesh: horizontal step checks against the station gaps, the X nodes
// around the stations, the surface under them, the layer depths, and for the fixed-loop
// survey types the quadrature tables that the Born engine uses near and beyond the loop.
#include "core/LineData.h"

#include <optional>
#include <string>

namespace qelt
{

// Settings of the mesh constructor, kept between showings and stored in the project file.
struct MeshConstructorSettings {
    double StartResistivity = 100.0;
    double IncrementalFactor = 1.15;
    double FirstThickness = 1.0;
    double TargetDepth = 0.0;
    std::int32_t LayerCount = 15;
    std::int32_t ExtraCells = 3;
    std::int32_t StepIndex = 3;
    arofdoubleM XNodeArray;
    arofdoubleM ZNodeArray;
    arofdoubleM SurfaceElevations;

    // 0.125, 0.25, 0.5, 1, 2, 4, 8 for the indices 0..6; 0 for any other index.
    static double StepFactor(int index);
    double StepFactor() const { return StepFactor(StepIndex); }
};

// Limits of the mesh constructor's entries.
inline constexpr double MinFirstThickness = 1e-6;
inline constexpr double MaxFirstThickness = 10000.0;
inline constexpr double MinIncrementalFactor = 0.5;
inline constexpr double MaxIncrementalFactor = 10.0;
inline constexpr int MinLayerCount = 3;
inline constexpr int MaxLayerCount = 100;
inline constexpr int MinExtraCells = 0;
inline constexpr int MaxExtraCells = 20;
// The automatic mesh refuses a horizontal step that would give more columns than this.
inline constexpr int MaxMeshColumns = 2000;
// ... and a horizontal step below this (m): the smallest array size times the smallest factor.
inline constexpr double MinMeshStep = 1e-3;

// True when more than 20 % of the gaps between neighbouring soundings (gaps of at least
// 0.01) are shorter than step. fraction receives that share (0 with no gaps).
bool StepTooBig(const LineState &line, double step, double *fraction = nullptr);

// The step index proposed for the line: none with fewer than two soundings.
std::optional<int> DefaultMeshStepIndex(const LineState &line);

// Builds the X nodes X and the surface elevations S of the automatic mesh with extra cells
// beyond each end and the step factor × StationSpacing; for fixed-loop lines also the
// column quadrature kinds and tables. Returns false (X, S and the line unchanged, why set)
// when the line has no soundings, the step is below MinMeshStep or the mesh would have more
// than MaxMeshColumns columns.
bool BuildAutoMesh(LineState &line, int extra, arofdoubleM &X, arofdoubleM &S, double factor,
                   std::string *why = nullptr);

// Z nodes 0, h1, h1 + h1·f, ... over count layers (count + 1 nodes).
arofdoubleM BuildLayerDepths(double firstThickness, double factor, int count);

// Bottom of the last layer: h1·(1 + f + ... + f^(count−1)).
double MaximalDepth(double firstThickness, double factor, int count);

// After a data read: StationSpacing from the station gaps, ActiveChannels relinked, and the
// mesh constructor's default settings for the line.
void SetMeshDefaultsFromStations(LineState &line, MeshConstructorSettings &mesh);

// How deep the latest gates of a time-domain line see: the depth above which they draw half
// their sensitivity to the ground's resistivity. Over a half-space, a change of resistivity
// below a quarter of the diffusion depth sqrt(2 t rho / mu0) changes a late gate's dB/dt half as
// much as the same change of the whole ground (0.248 of it by the layered-earth engine, for loops
// small against it); below a third of it, its field B (0.335). Each sounding's latest gate with a
// value that takes part gives that depth at the value's late-time apparent resistivity: that of
// the half-space whose late-time response under the line's waveform (pulse and ramp) gives the
// value there, so that a pulse's switch-on does not read as a more resistive ground. The line's
// is the median sounding's.
struct GatesReach {
    double Depth = NoValue; // m; NoValue for a frequency-domain line or one without such a value
    double Time = NoValue;  // the gate, s (the lowest frequency, Hz, of a frequency-domain line)
    double ApparentResistivity = NoValue; // ohm-m
};
GatesReach LatestGatesReach(const LineState &line);

// How deep the lowest frequency of a frequency-domain line sees: the depth above which its datum
// draws half its sensitivity to the ground's resistivity, at the apparent resistivity of the
// half-space whose datum at that frequency is the median sounding's (the layered-earth engine's,
// at the line's spacing and height). It is a quarter of the skin depth sqrt(2 rho / (omega mu0)):
// where the spacing is a skin depth or more (over a half-space the engine puts half the
// sensitivity at 0.22-0.27 of it from induction numbers of 3 to 90), and for the coaxial pair at
// any induction number, whose datum has no term linear in the conductivity below them (its
// leading term, in (omega mu0 / rho)^(3/2), sees as deep as the surface impedance: 0.22 of the skin
// depth at an induction number of 0.06). The coplanar and the broadside pairs' leading term at
// low induction numbers sees no deeper than their spacing: their half-sensitivity depth d there
// is where the cumulative response from below, 1 / sqrt(4u^2 + 1) (coplanar) and sqrt(4u^2 + 1)
// - 2u (broadside) at u = (d + h) / r, falls to half its value at the ground (0.87 and 0.38 of
// the spacing on the ground); the smaller of the two depths is theirs. Time holds the
// frequency (Hz) for such a line; NoValue for a line without a datum at its lowest frequency.
GatesReach LowestFrequencyReach(const LineState &line);

// A mesh's bottom (m) as the mesh constructor's "Maximal depth" and ShallowMeshNote give it, so
// that one depth reads as one figure: three significant digits, whole metres from 100 m.
std::string MeshDepthText(double depth);

// What the mesh constructor and a run's outcome say when a mesh whose last layer ends at
// meshBottom (m) ends above the depth its line's latest gates (LatestGatesReach) or lowest
// frequency (LowestFrequencyReach) see: the section cannot show the ground they see below it.
// Empty when the mesh reaches that depth, or when the two depths read alike as the note shows them.
std::string ShallowMeshNote(const LineState &line, double meshBottom);

// Quadrature rules on [0, 1] and their use on intervals; exposed for the tests.
struct QuadratureRule {
    arofdoubleM nodes;
    arofdoubleM weights;
};
QuadratureRule LinearRule(int points, double a, double b);
// Logarithmic rule on magnitudes [p, q]; negated abscissas (weights unchanged) when left.
QuadratureRule LogarithmicRule(int points, double p, double q, bool left);

} // namespace qelt
