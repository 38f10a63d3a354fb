#pragma once
// The one-line text form of chart element styles: pen ("&"), brush ("#"), gradient ("$"),
// font ("^"), shadow ("@"), and the axis and series texts ("~") that embed them. The project
// file, the settings file and the views keep element styles in this form.
#include "chart/ChartStyles.h"

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace qelt
{

class Axis;
class Series;
class SettingsFile;

// The float reader of style texts: the first "," is a decimal point; unusable text or a number
// outside the bounds gives NoValue (lower == upper: no range check; a bound of 0 is not checked).
double StrToFloatNV(const QString &text, bool inclusive, double lower, double upper);

// Tokens separated by runs of blanks and tabs, counted from 0, those from `first` on.
QStringList SplitToStrings(const QString &text, int first);
// The same scan with every token read as a number (its first "," as "."), rounded half to
// even; unusable tokens are counted but dropped.
std::vector<int> SplitToIntegers(const QString &text, int first);
// A copy of the text with every `separator` replaced by a blank.
QString ReplaceSeparator(const QString &text, QChar separator);

// Element writers.
QString PenToText(const PenStyle &pen);
QString BrushToText(const BrushStyle &brush);
QString GradientToText(const GradientStyle &gradient);
QString FontToText(const FontStyle &font);
QString ShadowToText(const ShadowStyle &shadow);

// Element readers: apply the text to the element (fields by position; missing fields and
// out-of-range enumerations leave the element's value) and return it. Without an element, a
// default one is filled and returned.
PenStyle &TextToPen(const QString &text, PenStyle &pen);
BrushStyle &TextToBrush(const QString &text, BrushStyle &brush);
GradientStyle &TextToGradient(const QString &text, GradientStyle &gradient);
FontStyle &TextToFont(const QString &text, FontStyle &font);
ShadowStyle &TextToShadow(const QString &text, ShadowStyle &shadow);
PenStyle TextToPen(const QString &text);
BrushStyle TextToBrush(const QString &text);
GradientStyle TextToGradient(const QString &text);
FontStyle TextToFont(const QString &text);
ShadowStyle TextToShadow(const QString &text);

// The axis text (56 fields: the axis, then its chart's AxisBehind and the axis' DrawRuler).
QString AxisToText(const Axis &axis);
// Applies an axis text; `orientation` decides whether Horizontal and OtherSide are applied.
// Visibility, stored limits and the title caption are never applied. A text of fewer than 32
// fields changes nothing. A field that does not read leaves the axis' value (see FieldNumbers).
void TextToAxis(Axis &axis, const QString &text, bool orientation);

// The series text; empty for no series.
QString SeriesToText(const Series *series);
// Applies a series text of the series' own kind. True when a series and a non-empty text were
// given, whether or not the text was then applied. A field that does not read leaves the series'
// value (see FieldNumbers).
bool TextToSeries(Series *series, const QString &text);

// DefaultStyleText := the element's own text.
void SaveDefaultStyle(Axis &axis);
void SaveDefaultStyle(Series &series);
class Chart;
// Left, right, top and bottom axes, in that order.
void SaveAxesDefaultStyle(Chart &chart);

// Series styles in the settings file: section stem + "_serie", key "ser_" + gallery name. A stored
// style with a bad integer field is ignored on loading (the series keeps its style).
void SaveSeriesStyle(SettingsFile &settings, const QString &stem, const Series *series);
void LoadSeriesStyle(const SettingsFile &settings, const QString &stem, Series *series);
void SaveSeriesStyle(const QString &stem, const Series *series);
void LoadSeriesStyle(const QString &stem, Series *series);

} // namespace qelt
