#pragma once
// The number formats the axes use: "##0.###"-style fixed patterns (with optional "," grouping),
// scientific patterns such as 0"0"e-0, and the general 15-digit form (empty format).
#include <QString>

namespace qelt
{

// Formats v with a picture format. An empty format gives the general 15-digit form.
QString formatFloat(const QString &format, double v);

// The general 15-digit form: fixed notation for exponents -5..14, else "1.5E20" / "1E-7".
QString formatGeneral(double v);

// Tolerant number reader for label and style texts: blanks trimmed, the first comma taken as a
// decimal point. Returns false when the whole text is not a number.
bool readNumberTolerant(const QString &text, double &value);

} // namespace qelt
