#pragma once
// The survey plot: a plan sketch of the transmitters and receivers of every sounding, drawn for
// the survey type of the first sounding, with the array sizes in fields.
#include "core/LineData.h"

#include <QDialog>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace qelt
{

class ChartView;
class LineSeries;

// Appends a closed circle of 2n + 3 points around (cx, cy) to list: (-r, 0), the upper half
// left to right, (r, 0), the lower half right to left, the first point again; then every point
// of the list is moved by (cx, cy).
void CirclePolygon(int n, double cx, double cy, arofcomplexM &list, double r);

// What the plot shows: the points of both series (with a flag per point: false ends a line
// piece) and the three fields.
struct SurveyPlotPoint {
    double x = 0, y = 0;
    bool drawn = true;
};
struct SurveyPlotContent {
    std::optional<SurveyType> Type; // nothing without soundings
    std::vector<SurveyPlotPoint> Tx, Rx;
    bool TxPointers = false, RxPointers = false;
    std::array<QString, 3> Labels; // empty: the field is hidden
    std::array<QString, 3> Values;
};
SurveyPlotContent BuildSurveyPlot(const LineState &line);

class SurveyPlot : public QDialog
{
    Q_OBJECT
  public:
    explicit SurveyPlot(QWidget *owner = nullptr);
    void PlotSurvey(const LineState &line);

    std::array<QLabel *, 3> Labels{};
    std::array<QLineEdit *, 3> Edits{};
    QComboBox *SurveyTypeCombo;
    ChartView *PlotView;
    LineSeries *TransmitterSeries;
    LineSeries *ReceiverSeries;
};

} // namespace qelt
