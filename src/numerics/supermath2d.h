#pragma once
// The numeric library: array types, missing values, number text, array and display routines,
// complex arithmetic, LinLog, sorting, interpolation, the Akima spline and the SVDs.
#include "numerics/ComplexMath.h"
#include "numerics/LinLog.h"
#include "numerics/NumTypes.h"
#include "numerics/Svd.h"
#include <string>
#include <string_view>

// ---- Number text -------------------------------------------------------------------------
// Number syntax: leading blanks (not tabs), an optional "+" or "-", digits with an optional "."
// and fraction, an optional exponent ("E"/"e", optional sign, digits); nothing else, not even a
// trailing blank. A lone "." (or a sign and ".") reads as 0. No hexadecimal, no "inf"/"nan".
// Independent of the C locale: "." is always the decimal point.
// A value beyond the double range is unusable; one below it becomes 0.

// Reads text of the number syntax into value; false (value untouched) when unusable.
bool TextToNumber(std::string_view text, double &value);

// The value of text (its first "," read as "."), or NoValue when unusable or out of range.
// min == max (both 0 included): no range check. Otherwise a bound of 0 is not checked, and
// the value must lie strictly inside the other bounds, or on them when inclusive is set.
double TextToFloatChecked(std::string_view text, bool inclusive, double min, double max);

// Display text of x: "*" for NoValue; "NaN", "Inf", "-Inf" for those; a whole number below
// 2^63 in magnitude as an integer without a point; otherwise fixed-point with decimals
// digits, plus in mode 1 one more when |x| >= 1, ceil(-log10|x|) more when |x| < 1. Exact
// decimal ties round half to even.
std::string FloatToTextAuto(int decimals, int mode, double x);

// The 23-character real of the text files: sign or blank, one digit, ".", 14 decimals, "E",
// exponent sign, four exponent digits (" 1.00000000000000E+0003"). -0.0 prints as 0; NaN and
// infinities print as "NaN", "Inf", "-Inf" right-aligned in 23 characters.
std::string RealToText23(double x);

// Tokenizers: blanks and tabs separate, a run counts as one. Every token gets a number from 0;
// tokens numbered >= skip are kept. A text ending in two or more separators has an empty last
// token; a text of separators only is one empty token.
// Numbers: the first "," of a token is read as "."; non-numbers are dropped.
arofdoubleM TextToFloatArray(std::string_view text, int skip); // a token "." is dropped
// Numbers rounded half to even; a token outside the 32-bit range is dropped like a non-number.
arofintM TextToIntArray(std::string_view text, int skip);
arofstrM TextToStrArray(std::string_view text, int skip);
// TextToFloatArray paired into (re, im); an odd last value is dropped.
arofcomplexM TextToComplexArray(std::string_view text, int skip);

// prefix, then the values separated by single blanks.
std::string IntArrayToText(const arofintM &values, std::string_view prefix);
std::string FloatArrayToText(const arofdoubleM &values, std::string_view prefix, int decimals, int mode);
// re, im, re, im ... through FloatArrayToText.
std::string ComplexArrayToText(const arofcomplexM &values, std::string_view prefix, int decimals, int mode);

// ---- Array routines ----------------------------------------------------------------------
// Pairs (values[2k], values[2k+1]); an odd last value is dropped.
arofcomplexM DoublesToComplexArray(const arofdoubleM &values);
// re0, im0, re1, im1 ...
arofdoubleM ComplexToDoubles(const arofcomplexM &values);

// The settings dialog and the news reader use these under their own module name.
namespace Supermath
{
using IntArray = arofintM;
using ::FloatToTextAuto;
using ::TextToFloatChecked;
using ::TextToIntArray;
} // namespace Supermath
