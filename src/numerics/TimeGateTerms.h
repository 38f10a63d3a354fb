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
// (h(t - r) - h(t)) / r would cancel to nothing behind a short ramp. Below ShortestTransformTime,
// which the transforms cannot resolve, the integrands are taken as their value there: the decay
// of a loop's field is constant at early times, and h tends to H.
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
    bool Resolvable = true;   // false: the gate falls below ShortestTransformTime
};

// The terms of a gate at time t of B (bField) or -dB/dt data. A ramp is used only with a pulse.
GateTerms TimeGateTerms(double t, double pulse, double ramp, bool bField);

// A gate whose value is below this share of its groups' sizes has none the engines can resolve: a
// transform of an early gate carries a relative error of up to some 0.3 %, which a difference of
// two such amplifies by the inverse of the share (LoopResponseTable.*).
inline constexpr double TimeGateCancellation = 0.35;

} // namespace em1d
