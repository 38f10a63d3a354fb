#pragma once
// The number formats the axes use: "##0.###"-style fixed patterns (with optional "," grouping),
// scientific patterns such as 0"0"e-0, and the general 15-digit form (empty format).
#include <QString>

namespace qelt
{

// Formats v with a picture format. An empty format gives the general 15-digit form.
QString formatFloat(const QString &format, double v);

// The general 15-digit form: plain notation for 0 and magnitudes from 0.0001 below 1e15, else
// mantissa, "E" and the exponent without plus sign or leading zeros ("1E-5", "1.5E20").
QString formatGeneral(double v);
// The same with `digits` significant digits (plain below 10^digits).
QString formatGeneral(double v, int digits);

// The tolerant number reader of label and style texts (the numeric library's checked reader:
// leading blanks, the first comma taken as a decimal point). False when the text is unusable.
bool readNumberTolerant(const QString &text, double &value);

} // namespace qelt
