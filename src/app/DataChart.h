#pragma once
// What the data chart shows of the line: the plotted value of each datum and its error gate,
// the point style of excluded data, the texts of the axes and titles, the curves and the
// pseudo-section vertices, and the mouse actions on the curves (holding one curve, switching
// one datum off and on, sliding the visible channels with the wheel). No widgets here.
#include "app/CurveSet.h"
#include "core/LineData.h"

#include <QString>
#include <utility>

namespace qelt
{

class Chart;
class PseudoSectionModel;

inline constexpr double Mu0 = 4e-7 * 3.14159265358979323846;

// The component of the data that the chart shows and the mouse switches: always 0 in the time
// domain, the plotted quantity in the frequency domain.
int PlotComponent(const LineState &line, int quantity);

// Lower and upper gate of datum d with weight w (in the units of the plotted quantity: the
// datum x 1e6 for voltages, degrees for phases, the datum itself for amplitudes). Other
// quantities leave lo and hi as they are.
void ErrorGateLimits(bool timeDomain, int quantity, double d, double w, double &lo, double &hi);

struct PlottedPoint {
    double y = NoValue;
    double lower = NoValue;
    double upper = NoValue;
};

// The plotted value of datum `channel` of sounding `s` with its gate; false when the datum is
// missing or cannot be shown (a zero amplitude, a resistivity the formula does not give).
// calculated: the sounding's calculated datum instead (no gate: lower = upper = y).
bool PlottedValue(const LineState &line, int quantity, int s, int channel, PlottedPoint &out,
                  bool calculated = false);

// Whether the datum of a curve point is switched on; true when the point's indices do not fit
// the line (the point keeps its own style then).
bool DatumEnabled(const LineState &line, int quantity, const Series &curve, int index);
// Whether its weight is above 0 (both runs leave a datum of weight 0 out); true as above.
bool DatumWeighted(const LineState &line, int quantity, const Series &curve, int index);
// The point's pointer: a diagonal cross for a datum switched off or of weight 0.
PointerShape DataPointStyle(const LineState &line, int quantity, const LineSeries &curve, int index);

// Axis and title texts of a mode.
struct DataChartTexts {
    bool logarithmic = true;
    bool inverted = false;
    bool logScale = true; // of the contour section
    QString axisTitle;
    QString chartTitle;
    QString colorBarTitle;
};
// By the line's domain, its survey type (the coincident loop's values are not per m² of receiver
// area) and whether its time-domain values are the magnetic field instead of its time derivative.
DataChartTexts CurveTexts(const LineState &line, int quantity);
DataChartTexts SectionTexts(const LineState &line, int quantity);
// The chart title once calculated curves are shown beside the observed ones.
QString FitTitle(const QString &observedTitle);
// A channel as the legend names it: its gate time in s, ms or µs, or its frequency in Hz or
// kHz, three significant digits; empty for a channel the line does not have.
QString ChannelCaption(const LineState &line, int channel);

// Captions of the two quantity items of the "Data" menu.
std::pair<QString, QString> QuantityCaptions(const LineState &line);

// Puts the observed data (or the calculated data) on the curves (channels outside, soundings
// inside); a curve is listed in the legend only when it has points. The set must already hold
// one curve per channel.
void FillCurves(const LineState &line, int quantity, multigraph &curves, bool calculated = false);

// Adds one vertex per datum (soundings outside, channels inside) at (position, channel
// coordinate) with border flags at the ends of every sounding. Returns the vertex count added.
int FillSectionVertices(const LineState &line, int quantity, PseudoSectionModel &section);

// The mouse on the curves of the observed set and its calculated twin.
class CurveMouse
{
  public:
    CurveMouse(LineState &line, multigraph &observed, multigraph &calculated, const int &quantity)
        : line_(line), observed_(observed), calculated_(calculated), quantity_(quantity)
    {
    }

    bool SingleCurveHeld = false;
    // The first legend item shown (the position of the legend scroll bar).
    int LegendPosition = 0;

    bool twins() const { return observed_.Series.size() == calculated_.Series.size(); }
    // A click on point `index` of `clicked`: the left button holds that curve alone (limits of
    // the vertical axis frozen); the right button switches the datum off or on. Returns true
    // when a datum was switched.
    bool Click(const Series *clicked, int index, Qt::MouseButton button);
    // Mouse up: lets the held curve go and puts back the visibility from before.
    void Release(Qt::MouseButton button);
    // One wheel notch over the legend: slides the window of visible curves by one channel.
    void Wheel(bool down, int legendItems);

  private:
    void Save(int k, bool show);
    LineState &line_;
    multigraph &observed_;
    multigraph &calculated_;
    const int &quantity_;
};

// Shifts a visibility list by one place towards the end (down) or the start, when the curve at
// that end is hidden; v[0] (or the last) becomes hidden.
std::vector<bool> SlideVisibility(std::vector<bool> v, bool down);

} // namespace qelt
