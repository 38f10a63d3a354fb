#pragma once
// The pure scale of an axis: limits, linear / logarithmic / LinLog modes, pixel span,
// value <-> pixel mapping, automatic and rounded limits, label values and minor ticks.
// No painting here.
#include <functional>
#include <vector>

namespace qelt
{

// The next LinLog label value on a whole decade: step 0 rounds v to its decade, +1 / -1 give the
// neighbouring decades; values inside the linear zone (|v| < 6*C) collapse to 0.
double LinLogNiceValue(double v, double step, double C);

class AxisScale
{
  public:
    // Properties.
    double Minimum = 0;
    double Maximum = 0;
    bool Automatic = true;
    bool AutomaticMinimum = true;
    bool AutomaticMaximum = true;
    double Increment = 0;
    bool Logarithmic = false;
    double LogarithmicBase = 10; // kept as set; the scale computes with 10 when it is <= 1
    bool Inverted = false;
    bool horizontal = false;
    bool LabelsAlternate = false;

    double DisplayOffset = 0;
    double DisplayScale = 1.0;
    bool LinLogActive = false; // state: the LinLog transform is in force
    double LinLogConstant = 1.0;
    bool FreezeLimits = false;
    int DecadesToZero = 3;
    bool UseMinDecade = false;
    double MinDecade = 0.01;
    bool RoundedLimits = false;
    bool UseStoredLimits = false;
    double StoredMinimum = 0;
    double StoredMaximum = 0;

    // The series extent on this axis: wantMinimum selects the smallest minimum.
    using ExtentFn = std::function<double(bool wantMinimum)>;

    // Computes the current limits, switches LinLog, rounds the limits and chooses C.
    // zoomed: the chart is zoomed or scrolled (the limits are taken as they stand).
    void AdjustAxisLimits(const ExtentFn &extent, bool zoomed);

    // The pixel span: start is the left or top pixel, end the right or bottom one.
    void setSpan(int start, int end);
    int startPos() const { return start_; }
    int endPos() const { return end_; }
    // Current limits (after adjustLimits or setLimits).
    double cmin() const { return cmin_; }
    double cmax() const { return cmax_; }
    // Sets the current limits directly (and the properties), as zoom and panning do.
    void setLimits(double lo, double hi);
    // Sets only the current limits (the properties stay), as the equal-scale widening does.
    void setCurrentLimits(double lo, double hi);
    // Recomputes the transformed limits and the scale factor from the current limits and span.
    void recompute();

    bool isLinLog() const { return Logarithmic && LinLogActive; }
    double effectiveBase() const { return LogarithmicBase > 1 ? LogarithmicBase : 10.0; }
    double tmin() const { return tmin_; }
    double tmax() const { return tmax_; }
    double scaleFactor() const { return S_; }

    // The scale coordinate of a value (LinLog, natural log or the value itself).
    double transform(double v) const;
    double untransform(double t) const;

    // Value to pixel: exact, and rounded (checked, halves to even; throws RangeError).
    double ValueToPos(double v) const;
    int valueToPixel(double v) const;
    // Pixel to value; a pixel equal to the start or end pixel gives exactly the limit there.
    double PosToValue(double p) const;
    double PixelToValue(int p) const { return PosToValue(double(p)); }
    // Size in pixels of a value (for bar widths).
    int sizeOfValue(double v) const;

    // The automatic label increment for at most maxLabels labels (in displayed units on
    // linear axes).
    double calcIncrement(int maxLabels) const;
    // Label values in axis units, ascending. Linear axes step the displayed interval by incr.
    std::vector<double> labelValues(double incr) const;
    // Minor tick values between (and just outside) the given labels, ascending.
    std::vector<double> minorTicks(const std::vector<double> &labels, int MinorTickCount) const;

  private:
    double cmin_ = 0;
    double cmax_ = 0;
    int start_ = 0;
    int end_ = 0;
    double tmin_ = 0;
    double tmax_ = 0;
    double S_ = 0;
};

} // namespace qelt
