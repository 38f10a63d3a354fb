#pragma once
// A gate's value as a sum of step-off responses, for the data files' waveform: a pulse of length
// P switched on at once at r - P and switched off by a linear ramp from 0 to r (gate times count
// from the start of the ramp; P = 0 is a step-off at 0). Both engines form their time transforms
// from these terms, so that they compute one waveform.
//
// With h(s) the field s after a unit step-off of the transmitter current, d(s) = -dh/ds its decay
// and H the static field (the current still flowing), the ramp superposed as step-offs of dtau/r
// over [0, r] and m = min(t, r):
//   -dB/dt = (1/r) int_{t-m}^{t} d(s) ds - d(t - t_on),
//   B      = H (1 - m/r) + (1/r) int_{t-m}^{t} h(s) ds - h(t - t_on),
// and for r = 0 the step-off d(t) or h(t), less the switch-on. The integrals over the ramp go by
// Gauss-Legendre panels at most half a decade wide in ln s, so that no term is singular or
// cancels another: the decay of a loop's field is finite as s -> 0 at every receiver off the
// wire, where a rule over the ramp in tau would meet it at s = t - tau -> 0, and the difference
// (h(t - r) - h(t)) / r would cancel to nothing behind a short ramp. Below ShortestTransformTime
// (s0), which the transforms cannot resolve, an integrand is taken as its value there, except
// inside the ramp: there the integrals over [0, s0] come from the static field and the field and
// its decay at s0 (FloorIntegral), by the model, where the sums over the frequencies are known.
#include <vector>

namespace em1d
{

// One transform of the frequency domain's Im(H) that a gate's value sums, before the flux
// factor (mu0 for B, -mu0 for -dB/dt):
//   Sine false: Factor * h(Time), from the cosine design divided by omega;
//   Sine true:  Factor * dh/dt(Time) = -Factor * d(Time), from the sine design.
// Group 0 is the gate's response to the switch-off (the ramp or the step), group 1 the
// pulse's switch-on: a value far below the sizes of its groups is below what the engines can
// resolve (TimeGateCancellation).
struct TransformTerm {
    double Time;
    bool Sine;
    double Factor;
    int Group;
};

struct GateTerms {
    std::vector<TransformTerm> Terms;
    double StaticShare = 0.0; // the value adds StaticShare * mu0 * H (group 0)
    // Inside the ramp: the value adds FloorShare times FloorIntegral's piece (group 0).
    double FloorShare = 0.0;
    bool Resolvable = true; // false: the gate falls below ShortestTransformTime
};

// A gate's floor piece (GateTerms::FloorShare times it adds to the value, group 0) and its
// derivatives by the two sums it is formed from.
struct FloorPiece {
    double Value, ByFieldSum, ByDecaySum;
    double Uncertainty; // how far the value may be off, at most
};
// The part below ShortestTransformTime (s0) of a gate inside the ramp, from the static field H and
// the sums over the frequencies of the field and of its time derivative at s0 (the cosine design
// over omega and the sine design, after the flux factor: mu0 h(s0) and mu0 dh/dt(s0) for B, their
// negatives for -dB/dt). -dB/dt: mu0 int_0^s0 d, which is mu0 (H - h(s0)); where that falls within
// a few FloorNoise H of mu0 s0 d(s0), the decay is constant below s0 (a larger loop at early
// times) and s0 d(s0) is the one to trust, blended continuously into the other. B:
// mu0 int_0^s0 (h(s) - h(s0)) ds, within bounds from that integral and d(s0): a gate whose value
// those bounds leave uncertain by more than TimeGateFloorTolerance depends on the field below s0.
inline constexpr double FloorNoise = 1e-5; // the transform's h(s0) is good to about 5e-6 H
inline constexpr double TimeGateFloorTolerance = 0.005;
FloorPiece FloorIntegral(double staticField, double fieldSum, double decaySum, bool bField);

// The terms of a gate at time t of B (bField) or -dB/dt data. A ramp is used only with a pulse.
GateTerms TimeGateTerms(double t, double pulse, double ramp, bool bField);

// A gate whose value is below this share of its groups' sizes has none the engines can resolve: a
// transform of an early gate carries a relative error of up to some 0.3 %, which a difference of
// two such amplifies by the inverse of the share (LoopResponseTable.*).
inline constexpr double TimeGateCancellation = 0.35;

// The coincident circle's transform has a floor: at late gates, where its flux is the central
// field times the loop's area, its value falls below the sum of the magnitudes of its terms over
// the frequencies (ABCDMNOPrecords::TransformMagnitude) by 1e-5 and less, and there it wanders
// (of the wrong sign at last over a resistive half-space). Measured over circles of 1 to 1000 m on
// half-spaces of 1 to 1e5 ohm-m, 16 gates from 1e-6 to 0.1 s: every gate off by more than 1 %
// lies below 3.6e-6 of its terms' magnitudes, and none at or above this share is off by more
// than 0.6 %. A coincident gate below it has no value.
inline constexpr double CoincidentTransformFloor = 5e-6;

} // namespace em1d
