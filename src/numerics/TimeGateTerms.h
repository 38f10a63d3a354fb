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
// Gauss-Legendre panels at most an eighth of a decade wide in ln s, so that no term is singular or
// cancels another: the decay of a loop's field is finite as s -> 0 at every receiver off the
// wire, where a rule over the ramp in tau would meet it at s = t - tau -> 0, and the difference
// (h(t - r) - h(t)) / r would cancel to nothing behind a short ramp. Below ShortestTransformTime
// (s0), which the transforms cannot resolve, an integrand is taken as its value there, except
// inside the ramp: there the integrals over [0, s0] come from the static field and the field and
// its decay at s0 (FloorIntegral), by the model, where the sums over the frequencies are known.
#include <cstddef>
#include <vector>

namespace em1d
{

// One transform of the frequency domain's Im(H) that a gate's value sums, before the flux
// factor (mu0 for B, -mu0 for -dB/dt):
//   Sine false: Factor * h(Time), from the cosine design divided by omega;
//   Sine true:  Factor * dh/dt(Time) = -Factor * d(Time), from the sine design.
// Group 0 is the gate's response to the switch-off (the ramp or the step), group 1 the
// pulse's switch-on: a value far below the sizes of its groups is below what the engines can
// resolve (TimeGateHasValue).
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
// negatives for -dB/dt). -dB/dt: mu0 int_0^s0 d, which is mu0 (H - h(s0)) whatever the decay does
// below s0. Taking s0 d(s0) instead where the two lay within 1e-5 H of each other (a decay
// thought constant) made gates inside a 1 us ramp 3 to 6 % off where the decay rises or falls
// below s0 (at the centre of a loop over a thin conductive layer): against the layered
// reference, H - h(s0) is the better of the two on every loop, ground and receiver tried, by ten
// times or more. B: mu0 int_0^s0 (h(s) - h(s0)) ds, within bounds from that integral and d(s0).
// fieldError and decayError: what the two sums are good to (the grid's top, TransformTopError
// times their terms' magnitudes over its last frequencies); they and B's bounds enter the gate's
// error bound (TimeGateHasValue).
FloorPiece FloorIntegral(double staticField, double fieldSum, double decaySum, bool bField,
                         double fieldError = 0.0, double decayError = 0.0);

// The terms of a gate at time t of B (bField) or -dB/dt data. A ramp is used only with a pulse.
GateTerms TimeGateTerms(double t, double pulse, double ramp, bool bField);

// Whether a gate has a value the engines stand behind, the one rule of every tool: the value
// (switchOff + switchOn, the sums of its groups) with its error bound, the transforms' error of
// each group's size plus the floor piece's uncertainty (0 where it has none), within
// TimeGateTolerance of itself. So a gate whose switch-off and switch-on cancel to below
// TimeGateGroupError / TimeGateTolerance of their sizes has none: 0.25 % inside the loop, 0.02 %
// outside it (a receiver where the loop's static field is reversed: outsideLoop).
// The bounds are the transforms' errors measured against the closed forms of half-spaces
// (TimeGateRule): loops of 5, 100 and 1000 m over 3 to 3000 ohm-m, receivers at the centre, a
// quarter of the size inside, just outside and two sizes out, gates from 1e-6 to 0.1 s behind
// pulses of 10 and 20 ms and ramps of 0 to 0.1 ms, dB/dt and B, behind the ramp and off the
// plateau of a loop (or a receiver's distance from the wire) large against the diffusion length.
// The worst errors were 1.27e-5 of the groups' sizes inside the loop and 1.16e-6 outside it, and
// each bound is about twice its error. They hold on cases they were not fitted on (other loop
// sizes, grounds, receivers, pulses, and layered grounds under central loops and far outside large
// loops), where receivers far outside a large loop over a conductor relax too slowly for the
// transforms and SlowRelaxationBound keeps out what they miss.
inline constexpr double TimeGateGroupError = 2.5e-5;
inline constexpr double TimeGateGroupErrorOutside = 2e-6;
inline constexpr double TimeGateTolerance = 0.01;
// How far each of a gate's switch-off and switch-on may still move with the gate having no value
// whatever they move by (they cancel by more than the group error allows at their nearest); 0 where
// they do not cancel.
double CancellingGroupsSlack(double switchOff, double switchOn, bool outsideLoop);
// transformFloor: what the transform's value may be off by however large it is, an error bound (a
// coincident loop's dB/dt, CoincidentTransformFloor times its terms' magnitudes; 0 for other
// receivers). slowRelaxation: the
// transforms' error on a slowly relaxing step response (SlowRelaxationBound, for a dB/dt gate
// outside the loop; 0 elsewhere). topMagnitude: the magnitudes of the gate's terms over the grid's
// last TransformTopFrequencies frequencies (see TransformTopError; 0 where unknown). magnitude: the
// magnitudes of all its terms (see TransformRoundingError; 0 where unknown).
bool TimeGateHasValue(double switchOff, double switchOn, double floorUncertainty, bool outsideLoop,
                      double transformFloor = 0.0, double slowRelaxation = 0.0, double topMagnitude = 0.0,
                      double magnitude = 0.0);
// The error bound of that value (absolute, in the units of the groups), which TimeGateHasValue
// holds against TimeGateTolerance of |value|: the group error times the groups' sizes, the floor
// piece's uncertainty, the slow relaxation's bound, the grid top's, the terms' rounding and the
// transform's floor. NaN for a NaN value.
double TimeGateErrorBound(double switchOff, double switchOn, double floorUncertainty, bool outsideLoop,
                          double transformFloor = 0.0, double slowRelaxation = 0.0, double topMagnitude = 0.0,
                          double magnitude = 0.0);

// A gate's transform sums terms far larger than its value where the value is late for the loop's
// size: Im(field) rises as omega over the frequencies below the loop's own, and what is left of the
// sum is 1e-10 to 1e-12 of the terms' magnitudes for a small loop over a thin layer on a resistive
// basement (a 0.5 m central loop over 30 ohm-m, 5 m, on 1e5 ohm-m at 1 s). The terms' own errors
// (the designs' weights and the kernels are good to some 1e-13) are then no longer small against
// it, and such a gate was written 31 % off. A gate's bound takes TransformRoundingError times the
// sum of its terms' magnitudes (ABCDMNOPrecords::TransformMagnitude). Measured over central loops
// of 0.5 to 50 m on five half-spaces and eleven layered grounds of 1 to 1e5 ohm-m, 25 gates from
// 1e-8 to 1 s, dB/dt and B: the 13 values written off by more than 1 % (dB/dt of 0.5 and 1 m loops
// over layered ground after 0.2 s) were off by at most 4.6e-13 of their terms' magnitudes, and
// the values good to 0.1 % by as little as 1e-16; the bound is about twice the largest, and gives
// 89 of the 3901 gates within 1 % no value, all after 2 ms. The designs' residual on the
// spectrum's linear part (the slope of Im(field) over omega times the sum of w_i omega_i, which a
// transform without error makes 0) also bounded those 13, at up to 0.9 of it, but it lies far
// above the error of gates whose spectrum is no longer linear where their weights are largest:
// it gave 491 of 4477 half-space gates within 1 % no value. Tested on other loops, grounds,
// waveforms and receivers (TimeGateRule.*).
inline constexpr double TransformRoundingError = 1e-12;

// The bound and its largest part, so that a tool can say why the engine cannot give a value to
// 1 %: the groups' error (the switch-off and the switch-on cancel), the floor piece's uncertainty
// (the field before 1e-8 s, inside the ramp), the slow relaxation's bound, the grid top's, the
// terms' rounding (a late value far below its terms), or a coincident value's transform floor.
// TimeGateErrorBound is its Value.
enum class GateBoundCause : unsigned char {
    Cancelling,
    EarlyField,
    SlowRelaxation,
    TransformTop,
    TransformFloor,
    TransformRounding
};
struct GateBound {
    double Value;
    GateBoundCause Cause;
};
GateBound TimeGateBound(double switchOff, double switchOn, double floorUncertainty, bool outsideLoop,
                        double transformFloor = 0.0, double slowRelaxation = 0.0, double topMagnitude = 0.0,
                        double magnitude = 0.0);

// The transforms' grid ends at TimeGridLast. A loop's spectrum rises up to about its own frequency
// rho / (mu0 a^2), beyond that top for small loops over resistive ground, and a large loop's early
// gates still take much of their value from the top: there the transforms miss what lies beyond
// it, and their error follows the size of the gate's terms over the grid's last frequencies, far
// above the value itself (a 1 m loop over 1e5 ohm-m: 8 times the value at 2e-8 s, 0.85 at 1e-7 s).
// A gate's bound takes TransformTopError times the magnitudes of its terms over the last
// TransformTopFrequencies frequencies. Fitted on half-spaces (central and coincident circles of 1,
// 2, 5, 10, 20, 50, 100, 300 and 1000 m over 1 to 1e5 ohm-m, 25 gates from 1e-8 to 1 s after a
// step-off, dB/dt and B): every gate off by more than 1 % there has a top of at least 4.6 times
// its value (a 1000 m central loop over 1 ohm-m at 1e-8 s; the next, 14.6), and values good to
// 0.1 % reach 3.6 (a 1 m central loop over 1e5 ohm-m at 1e-6 s), so the share is 1/400; 219 of
// the 6300 gates are lost within 1 %, all before 1.1e-6 s. Tested on other sizes, grounds and
// gates and on layered grounds (TimeGateRule.*FromTenNanosecondsToOneSecond).
inline constexpr std::size_t TransformTopFrequencies = 5;
inline constexpr double TransformTopError = 1.0 / 400;
// Gates after this time take no such bound: the top's terms there are the designs' small
// oscillations times a spectrum at its height, not a part of the value the grid misses (a 1 m
// central loop over 30 ohm-m, 10 m, on 1e4 ohm-m at 1 s: a top of 7.3 times the value, which is
// within 0.13 %). The latest gate off by more than 1 % lies at 4.6e-7 s.
inline constexpr double TransformTopReach = 1e-5;

// Far outside a large loop over a conductor a receiver's step response is a slow relaxation: it
// loses its static field over seconds, and its decay is nearly flat at every gate. The transforms'
// designs do not follow such a spectrum's 1/omega tail over many decades, and their error there is
// no share of the terms' sizes: it grows with the relaxation's time and falls with the gate's.
// A fit to that error, taken into the bound of a dB/dt gate at a receiver outside the loop:
//   SlowRelaxationError * mu0 |H| T^1.5 * sum over the gate's switch-off and switch-on times s of
//   (1e-6 s / s)^0.9                              (T and s in seconds),
// with mu0 H the static flux and T = |int h dt| / |H| the step response's mean time, from the
// lowest frequency of the grid (-Im / (omega Re) there; a relaxation's T is about 4.5 times its time
// constant at a receiver outside the loop, where h changes sign). First fitted on half-spaces (a
// share of 0.25, beside a share outside the loop of 3.5e-3 that kept most such gates out on its
// own); measured on today's transform against the layered reference at receivers 1.5, 2, 3, 5, 7
// and 10 loop sizes from the centre of a 1000 m circle over 1 and 10 ohm-m and over 100 ohm-m,
// 50 m, on 1 ohm-m; 1 ohm-m, 100 m, on 100 ohm-m; 10 ohm-m, 30 m, on 1000 ohm-m; 3 ohm-m, 200 m,
// on 30 ohm-m and 30 ohm-m, 100 m, on 3 ohm-m, 16 gates from 1e-6 to 0.1 s after a step-off and
// behind pulses of 10 and 20 ms (ramps 0 and 0.1 ms), with TimeGateGroupErrorOutside at 2e-6:
// every one of the 368 gates off by more than 1 % needs a share of at most 2.97 (a 1000 m circle
// over 1 ohm-m, 100 m, on 100 ohm-m, 7 km out, needs 0.98 beside the older share outside); at 4,
// 281 of the 1402 gates within 1 % have no value. It holds on loops, grounds, receivers and gates
// it was not fitted on (TimeGateRule.FarOutsideALargeLoopOverLayeredGround...). The B values
// there are all within 1 %: the bound is 0 for them.
inline constexpr double SlowRelaxationError = 4;
// switchOnTime 0: a step-off without a pulse.
double SlowRelaxationBound(double staticFlux, double meanTime, double gateTime, double switchOnTime);

// The coincident circle's transform has a floor: at late gates, where its flux is the central
// field times the loop's area, its value falls below the sum of the magnitudes of its terms over
// the frequencies (ABCDMNOPrecords::TransformMagnitude), and there it wanders (of the wrong sign at
// last over a resistive half-space). Measured over circles of 1 to 1000 m on half-spaces of 1 to
// 1e5 ohm-m, 25 gates from 1e-8 to 1 s: every dB/dt gate off by more than 1 % lies below 1.7e-5 of
// its terms' magnitudes (a 1 m loop over 1e5 ohm-m at 1 s; to 0.1 s, below 3.6e-6). Its B has no
// such floor (a 1 m loop over 1e5 ohm-m is off by factors at 1.5e5 of its terms' magnitudes, and
// values good to 0.1 % lie at 6e-6), and over layered ground dB/dt is off by 1.5 % at 1.3e-4 of
// the magnitudes (a 1 m loop over 1e4 ohm-m, 20 m, on 100 ohm-m at 0.01 s), so no share tells
// every late gate: there the field integrated over the loop's disc stands in (GateValueRule,
// wherever the loop's radius is below 1 % of the diffusion length in the most resistive layer).
// The floor is an error bound there, not a pass mark: a 0.53 m loop's dB/dt at 1.2 times its floor
// was 8385 times the true value, so a late dB/dt gate within a hundred times its floor where the
// disc cannot be given has no value. Measured over 400 random coincident loops of 0.3 to 1000 m
// over one to three layers of 1 to 1e5 ohm-m, 19 gates from 1e-6 to 1 s, step-off and pulses,
// against the layered reference: late gates are off by up to 3.4e-4 of their terms' magnitudes
// (37 of those at or above the floor by more than 1 %), and none of the 232 at a hundred times
// the floor or more is off by more than 5.3e-6 of them; the 3342 earlier gates are off by at most
// 5.4e-8 of them (CoincidentTransformEarlyError, about twice that, is their bound), so a floor
// there would only send good gates of ordinary lines to the disc (a coincident line of 100 m
// loops over 100 ohm-m, 30 m, on 10 ohm-m, 40 m, on 300 ohm-m took 2.7 times as long). No gate
// was found where that bound keeps a wrong value out: over 5.3 million random coincident dB/dt
// gates it refused 145 values, all good to 2.6e-4, and moved 35 091 others to the disc by less
// than 1e-3 (docs/engines.md).
inline constexpr double CoincidentTransformFloor = 3e-5;
inline constexpr double CoincidentTransformEarlyError = 1e-7;

} // namespace em1d
