#pragma once
// The wavenumber window of a time-domain loop sounding: the wavenumbers of the grid its gates need
// over its model's resistivities, the span of the gates that sets it, and what the window leaves
// below its begin.
#include "numerics/EM1d.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace em1d
{

// The wavenumbers [begin, end) of the grid that a time-domain sounding whose receivers are all
// loop-filtered needs, for a model of resistivities rho: from WindowLowFactor / L(t_last, rho_max)
// to WindowHighFactor / L(t_first, rho_min), L(t, rho) = sqrt(2 t rho / mu0) the diffusion length,
// t_first and t_last the earliest and latest times after a current step at which the sounding's
// gates take the transform (timepulserecord::EarliestTime, LatestTime), one grid point beyond
// either end. Below the window r_TE is taken as -1 (a real constant, which no gate sees); above
// it the kernels are left out. False (the whole grid) for any other sounding, a model without
// positive resistivities, or gates without transform times.
inline constexpr double WindowTarget = 1e-6;
inline constexpr double WindowLowFactor = 0.005;
inline constexpr double WindowReachFactor = 0.001;
inline constexpr double WindowHighFactor = 20.0;
inline constexpr double WindowLoopFactor = 15.0;
inline constexpr double WindowFloorFactor = 2.0;
// Loops of a smaller half-size (m) keep the grid's low end, as the coincident circle does.
inline constexpr double WindowSmallLoop = 1.25;
// A sounding whose earliest gate lies at WindowOwnTopFrom (s) or later, none inside a ramp, first
// ends its window at that gate's top (the rule's high end). What lies above that top sums over the
// frequencies to a transform that vanishes at every gate time but for the transform's own error, a
// small share of its terms: only a gate far below its terms can feel it (a 108 m coincident loop's
// B over three layers at 1 s moved by 6.4e-5 without it). So where some gate's value lies below
// WindowOwnTopShare of its terms' magnitudes, the sounding bounds what that part can add to the
// gate, and where the bound exceeds 1e-7 of the value it adds the part at every frequency it
// computed (ForwardSounding; no kernel is evaluated twice).
inline constexpr double WindowOwnTopFrom = 1e-6;
inline constexpr double WindowOwnTopShare = 1e-5;
// The gates' earliest and latest transform times and floor fraction (as timepulserecord holds them).
struct WindowSpan {
    double First = std::numeric_limits<double>::infinity();
    double Last = 0.0;
    double FloorFraction = 0.0;
};
// The layered-earth engine's window: the rule's low end, and the grid's top (its frequencies cut
// the kernels they evaluate at their own quasi-static cut, QuasiStaticTails in EM1dFrequencyCuts.h);
// with ownTop, the rule's top where the earliest gate lies at WindowOwnTopFrom or later, none
// needs the floor piece and the loop is not small against the diffusion length at its latest gate
// (loopShare, KernelWorkspace::OwnTopLoopShare), and *ownTop says whether it was taken.
// gates: the span of every channel the sounding has, present or not, so that a missing datum does
// not move the others' values; null: the span of the gates the receivers compute.
bool SoundingWavenumberWindow(const Engine &engine, const multireceiver &setup, const arofdoubleM &rho,
                              int &begin, int &end, const WindowSpan *gates = nullptr, bool *ownTop = nullptr,
                              double loopShare = 0.0);
// The span of every receiver's gates over channels (and their pulse-time keys) as the time-domain
// set-up forms them, without designing weights; false for a waveform other than the data files'.
bool GateSpanOfChannels(const multireceiver &setup, const arofdoubleM &channels, const arofdoubleM &pulseTimes,
                        WindowSpan &span);
// The weight set (its index in engine.TimePulseList) that the time-domain set-up gives receiver
// rx's channel, keyed by its pulse time where given; designed where the engine has none yet. -1
// for a gate whose waveform the receiver lacks.
std::int32_t ChannelWeightSet(Engine &engine, const ABCDMNOPrecords &rx, double channel,
                              const double *pulseTime);
// The same rule for any engine on the grid lambda: the gates' span, the model's least and largest
// resistivity, the loop's half-size and its largest distance from the receiver; wholeLowEnd keeps
// the grid's low end (the coincident circle, a loop of half-size below WindowSmallLoop). False
// where an input has no window (the whole grid then).
bool WavenumberWindowOf(const arofdoubleM &lambda, const WindowSpan &span, double rhoMin, double rhoMax,
                        double halfSize, double reach, bool wholeLowEnd, int &begin, int &end);
// The kernels of receiver r's loop filter below wavenumber index begin with r_TE = -1, as SumKernels
// forms row 6 (S lambda with S = r_TE / 2 e^(-lambda (hs + hr))): what a sounding adds for the
// wavenumbers below its window.
double WindowLowTail(const Engine &engine, const multireceiver &setup, std::size_t r, int begin);

} // namespace em1d
