#pragma once
// The frequency trim of a time-domain sounding: the frequencies of the transform grid that its
// gates' weights carry, and those that a gate's value then still needs.
#include "numerics/EM1d.h"

#include <cstddef>
#include <vector>

namespace em1d
{

struct KernelWorkspace;

// The shares of a gate's largest weighted term below which the frequency trim leaves a frequency
// out: the inversions', which the loop table's values and sensitivities need (within about 1e-6 of
// the whole grid), and qelt-synth's, for values alone (within 2.5e-6 there; 1e-15 would cost a
// coincident-loop line 18 % more time).
inline constexpr double CarriedFrequencyShare = 1e-15;
inline constexpr double SynthFrequencyTrimShare = 1e-13;
// The trim's rule, which both engines take: marks (keep[i] = 1) the frequencies i of the grid
// omega whose term in a gate with transform weights w may reach share of the gate's largest.
// |Im(field)| rises as omega up to the loop's own frequency, and a relaxing field's no faster, so
// a term is at most |w_i| omega_i times a factor of the sounding's: above the gate's own
// frequencies the weights fall as omega^-2.2 only, and a small loop's spectrum still rises there
// (a 1 m loop over 1e5 ohm-m to 8e10 rad/s), so a trim that took the spectrum as flat there left
// out what a late gate's value needed. NaN weights keep their frequency.
void MarkCarriedFrequencies(const double *w, const double *omega, std::size_t n, double share, char *keep);
// Where the frequencies the trim leaves out may move some gate's value by more than this share of
// it (their terms bounded by the field's spectrum, ForwardSounding), the sounding adds the left-out
// frequencies of that gate's largest shares until the rest is within it.
inline constexpr double TrimTolerance = 1e-7;

// The frequencies of the time transform grid that carry some gate of the sounding
// (MarkCarriedFrequencies): a frequency is left out only where no gate of any receiver keeps it,
// nor the floor weights of gates inside a ramp (the field and its decay at the shortest time); the
// lowest frequency (the normaliser of the data modes) is always kept. With channels, the gates are
// every channel the sounding has, present or not; else the receivers'. What is left out is then
// measured against each gate's value (FrequenciesAGateNeeds).
void CarriedFrequencies(Engine &engine, const multireceiver &setup, double share, const arofdoubleM *channels,
                        const arofdoubleM *pulseTimes, std::vector<char> &keep);
// The frequencies a pass left out (keep false) that some gate needs: marks them in add and returns
// whether there are any. A frequency's term is Im(field) times the gate's weight, and |Im(field)|
// stays below SpectrumSlope times omega: it rises as omega from the lowest frequency (always
// computed) and a relaxing field's rises no faster. So the terms left out of a gate sum to at most
// SpectrumSlope times its share sum of |w_i| omega_i (with its floor piece's), and where that
// exceeds TrimTolerance of the gate's value (after its floor piece) the gate takes the left-out
// frequencies of largest share until what is left is within it. The trim's figure, a share of a
// gate's largest term, cannot say what a late gate over resistive ground needs, whose value is
// 1e-13 of its terms or less; this bound can, against the value itself. Each gate's value is then
// within TrimTolerance of the whole grid's, whatever other gates are asked; a sounding whose gates
// all pass computes nothing more (the benchmarks' lines), and one whose gate fails computes what
// that gate needs, not the rest of the grid.
bool FrequenciesAGateNeeds(const Engine &engine, const multireceiver &setup, const std::vector<char> &keep,
                           KernelWorkspace &ws, std::vector<char> &add);

} // namespace em1d
