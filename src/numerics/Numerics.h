#pragma once
// The numeric library: array types, missing values, number text, array and display routines,
// complex arithmetic, LinLog, sorting, interpolation, the Akima spline and the SVDs.
#include "numerics/ComplexMath.h"
#include "numerics/LinLog.h"
#include "numerics/NumTypes.h"
#include "numerics/Svd.h"
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// ---- Number text -------------------------------------------------------------------------
// Number syntax: leading blanks (not tabs), an optional "+" or "-", digits with an optional "."
// and fraction, an optional exponent ("E"/"e", optional sign, digits); nothing else, not even a
// trailing blank. A lone "." (or a sign and ".") reads as 0. No hexadecimal, no "inf"/"nan".
// Independent of the C locale: "." is always the decimal point.
// A value beyond the double range is unusable; one below it becomes 0.

// The value of text (its first "," read as "."), or NoValue when unusable or out of range.
// min == max (both 0 included): no range check. Otherwise a bound of 0 is not checked, and
// the value must lie strictly inside the other bounds, or on them when inclusive is set.
double TextToFloatChecked(std::string_view text, bool inclusive, double min, double max);

// Display text of x: "*" for NoValue; "NaN", "Inf", "-Inf" for those; a whole number below
// 2^63 in magnitude as an integer without a point; otherwise fixed-point with decimals
// digits, plus in mode 1 one more when |x| >= 1, ceil(-log10|x|) more when |x| < 1. Exact
// decimal ties round half to even.
std::string FloatToTextAuto(int decimals, int mode, double x);

// FloatToTextAuto's text where it reads back as x (TextToFloatChecked); otherwise the shortest
// text that does: a field a user may read back shows the value it holds, not a rounded one.
std::string FloatToTextExact(int decimals, int mode, double x);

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

// The numbers of a one-line style or settings text by the place of each field: the fields are
// the blank-separated tokens (separator ' ') or the parts between separators. A field that does
// not read as one number (empty, no number, two numbers, out of range) is no value, and the
// fields after it keep their places: a reader leaves its receiver's value for such a field, as
// for a field the text does not hold.
class FieldNumbers
{
  public:
    explicit FieldNumbers(std::string_view text, char separator = ' ');
    std::size_t size() const { return values_.size(); }
    // The number of field i, as TextToFloatArray reads a token; none when missing or unread.
    std::optional<double> real(std::size_t i) const;
    // The nearest integer of field i, halves to even; none beyond the 32-bit range.
    std::optional<std::int32_t> integer(std::size_t i) const;
    // The integer of field i when it lies within lo .. hi (what its dialog allows).
    std::optional<std::int32_t> integer(std::size_t i, std::int32_t lo, std::int32_t hi) const;

  private:
    std::vector<std::optional<double>> values_;
};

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

// Independent deep copies of the same shape.
inline arofdoubleM CopyDoubleArray(const arofdoubleM &a)
{
    return a;
}
inline arofintM CopyIntArray(const arofintM &a)
{
    return a;
}
inline arofboolM CopyBoolArray(const arofboolM &a)
{
    return a;
}
inline arofcomplexM CopyComplexArray(const arofcomplexM &a)
{
    return a;
}
inline aroffloatM CopyFloatArray(const aroffloatM &a)
{
    return a;
}
inline ararofdoubleM CopyDoubleArray2D(const ararofdoubleM &a)
{
    return a;
}
inline ararofboolM CopyBoolArray2D(const ararofboolM &a)
{
    return a;
}
inline ararofcomplexM CopyComplexArray2D(const ararofcomplexM &a)
{
    return a;
}
inline araroffloatM CopyFloatArray2D(const araroffloatM &a)
{
    return a;
}

// Every element set to value, in place.
void FillDoubleArray(arofdoubleM &values, double value);
void FillIntArray(arofintM &values, std::int32_t value);
void FillBoolArray(arofboolM &values, bool value);
void FillComplexArray(arofcomplexM &values, complex value);
void FillDoubleArray2D(ararofdoubleM &table, double value);
void FillDoubleArray3D(arararofdoubleM &tables, double value);

// A copy one longer; elements from index on move up one place, then value is written at
// min(index, last position). A negative index counts as 0. With NoValue nothing is written:
// the element at index then occurs twice (at the end the new slot is 0).
arofdoubleM InsertDoubleAt(const arofdoubleM &values, int index, double value);
// The same for integers with 123456 as "no value"; a negative index is a RangeError.
arofintM InsertIntAt(const arofintM &values, int index, std::int32_t value);
// A copy without the element at index (beyond the end: the last). An empty source or a
// negative index is a RangeError.
arofdoubleM DeleteDoubleAt(const arofdoubleM &values, int index);
arofboolM DeleteBoolAt(const arofboolM &values, int index);

inline void SwapDoubles(double &a, double &b)
{
    std::swap(a, b);
}
inline void SwapInts(std::int32_t &a, std::int32_t &b)
{
    std::swap(a, b);
}
inline void SwapComplex(complex &a, complex &b)
{
    std::swap(a, b);
}

// Element-wise; no element is skipped (ln of 0 is -infinity, of a negative value NaN).
arofdoubleM LnArray(const arofdoubleM &values);
ararofdoubleM LnArray2D(const ararofdoubleM &table);
arofdoubleM ExpArray(const arofdoubleM &values);

// Same length and |a_i - b_i| / (max(|a_i|, |b_i|) + 1e-9) <= tolerance for every i.
bool ArraysNearlyEqual(const arofdoubleM &a, const arofdoubleM &b, double tolerance);

// Extremes skipping NoValue. Max: mode 0 largest (none: -1e20), 1 largest positive (-1e20),
// 2 most negative (+1e20). Min: mode 0 smallest (+1e20), 1 smallest positive (-1e20),
// 2 negative closest to 0 (+1e20). Another mode is a RangeError.
double MaxOfArray(const arofdoubleM &values, int mode);
double MinOfArray(const arofdoubleM &values, int mode);
double MaxOfArray2D(const ararofdoubleM &table, int mode);
double MinOfArray2D(const ararofdoubleM &table, int mode);

// ---- Display routines --------------------------------------------------------------------
// The values at which the labels of a colour bar are written; an axis length of 0 or a count
// of 0 gives none.
arofdoubleM MakeSpacedValues(int axisLength, int count, int labelHeight, double first, double last,
                             bool logarithmic);
// steps + 1 colours spread over the colour list (colour integers, red in the low byte).
arofintM InterpolateColorTable(int steps, const arofintM &colors);

// A font as the one-line text form needs it.
struct FontDesc {
    int charset = 1;
    std::int32_t color = 0;
    int height = 0; // pixels; negative for a character height
    int size = 0;   // points
    int pixelsPerInch = 96;
    int adapter = 0; // always 0 for fonts the program creates
    int pitch = 0;   // 0 default, 1 variable, 2 fixed
    bool bold = false, italic = false, underline = false, strikeOut = false;
    std::string name;
};
// "charset#color#height#size#ppi#adapter#pitch#BIUS#Face*Name" (blanks in the name as "*").
std::string EncodeFontText(const FontDesc &font);

// ---- Sorting, statistics and interpolation ------------------------------------------------
// Ascending, in place, by adjacent swaps until a pass swaps nothing.
void BubbleSortDoubles(arofdoubleM &values);
// Median of the values other than NoValue; an empty array gives 0, one of NoValue only NoValue.
double MedianOfArray(const arofdoubleM &values);

// The value at x on the line through (x0, y0), (x1, y1). With x0 = x1 (no line) the value is
// y0 for x < x0 and y1 otherwise.
double InterpolateLinear(double x, double x0, double x1, double y0, double y1);
// Linear in a table with ascending xs; end values are held outside. Empty xs gives 0;
// ys shorter than xs is a RangeError.
double InterpolateInTable(const arofdoubleM &xs, const arofdoubleM &ys, double x);
// InterpolateInTable at every new abscissa, with one search index carried along (xs not empty).
arofdoubleM ResampleTable(const arofdoubleM &newXs, const arofdoubleM &xs, const arofdoubleM &ys);
// The same over (x, y) pairs ascending in x; an empty array gives 0.
double InterpolateInPairs(const arofcomplexM &pairs, double x);

// Akima spline of the first N points as one flat table: [5N - 1, 3, N, x_0 .. x_{N-1},
// then a, b, c, e per interval]. The points may come in any order of distinct x. N < 5 throws
// std::invalid_argument "BuildAkimaSpline: N<5!".
arofdoubleM BuildAkimaSpline(const arofdoubleM &xs, const arofdoubleM &ys, int N);
// The same into table, reusing its storage.
void BuildAkimaSplineInto(const arofdoubleM &xs, const arofdoubleM &ys, int N, arofdoubleM &table);
// Derivative at t of the parabola through (xa, fa), (xb, fb), (xc, fc): the Akima splines' slopes
// at their ends.
long double AkimaEndSlope(long double xa, long double fa, long double xb, long double fb, long double xc,
                          long double fc, long double t);
// The end intervals' cubics continue beyond the first and last abscissas.
double EvaluateAkimaSpline(const arofdoubleM &table, double x);

// Label text of values[index] * scale with decimals chosen from the gap to its neighbours.
std::string FormatAgainstNeighbours(int index, const arofdoubleM &values, double scale);

// The settings dialog and the news reader use these under their own module name.
namespace Supermath
{
using IntArray = arofintM;
using ::FloatToTextAuto;
using ::TextToFloatChecked;
using ::TextToIntArray;
} // namespace Supermath
