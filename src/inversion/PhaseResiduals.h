#pragma once
// Phase residuals of one sounding. Frequency-domain phases are arctangents of the quotient, so
// each is known only modulo a half turn. Wrapping every channel's difference on its own puts a
// model whose phases lie more than a quarter turn from the data on the wrong side: its fit then
// improves by turning the phases the short way round, through the arctangent's branch, towards
// the field of opposite sign. Coaxial dipoles over resistive-over-conductive ground start there
// from any half-space and end upside down. A sounding's phase difference is instead followed
// along its channels (it changes little from one frequency to the next) and only the whole
// curve is moved by a multiple of the half turn, the one that brings its mean nearest zero.
#include "numerics/NumTypes.h"

#include <cstddef>

namespace qelt
{

// differences[0..n): computed minus observed phase per channel in channel order; replaced in place
// by the residuals. NoValue and non-finite entries are missing channels and stay as they are.
// halfTurn: the period of the phases (pi for radians). A single channel's residual is its
// difference wrapped into (-halfTurn/2, halfTurn/2]. Allocates nothing.
void SoundingPhaseResiduals(double *differences, std::size_t n, double halfTurn);

} // namespace qelt
