#pragma once
// The data chart above the model section: the observed and calculated curve sets, the redraw as
// curves or as a pseudo-section, the mouse on the chart and the "Data" menu. It redraws itself
// when the document announces new soundings (all data) or a new model (the calculated curves).
#include "app/LineDocument.h"
#include "platform/Prompts.h"

#include <QObject>
#include <QPoint>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace qelt
{

class CurveMouse;
class LineSeries;
class Series;
class PseudoSection2d;
class ModelSectionView;
class multigraph;

class DataChartPane : public QObject
{
  public:
    // chart: the pane's widget; section: the model section it lines up with; readout: the status
    // panel of the cursor position; dialogParent: the parent of "Graphics setting".
    DataChartPane(LineDocument &doc, Prompts &ask, PseudoSection2d &chart, ModelSectionView &section,
                  QLabel &readout, QWidget *dialogParent);
    ~DataChartPane() override;
    DataChartPane(const DataChartPane &) = delete;
    DataChartPane &operator=(const DataChartPane &) = delete;

    // Fills the "Data" menu: display mode, plotted quantity and "Graphics setting".
    void BuildDataMenu(QMenu *data);

    PseudoSection2d &View() const { return chart_; }
    multigraph &ObservedCurves() const { return *observed_; }
    multigraph &CalculatedCurves() const { return *calculated_; }
    CurveMouse &CurveClicks() const { return *clicks_; }
    // True in the curve view ("Graphics plot"), false in the pseudo-section view.
    bool CurvesShown() const;
    // Per channel, whether its observed curve is shown ("Invert only visible graphs").
    std::vector<bool> ShownCurves() const;

    QAction *CurvesItem = nullptr;
    QAction *PseudoSectionItem = nullptr;
    QAction *AmplitudeItem = nullptr;
    QAction *PhaseItem = nullptr;
    QAction *GraphicsSetupItem = nullptr;

    // Redraws the data chart from the data, the display mode and the plotted quantity.
    void PlotObservedData();
    // The soundings' calculated data as the twin curve set of the observed curves (curve view
    // only; no calculated data: no curves), and the chart redrawn.
    void PlotCalculatedData();
    void FillCalculatedCurves();
    void SeriesClicked(Series &series, int index, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void MouseReleased(Qt::MouseButton button);
    void MouseMoved(QPoint p);
    // A wheel notch over the data chart; true when it was over the legend (and handled).
    bool ScrollLegend(QPoint p, bool down);
    void UpdateDataMenu();
    void ShowAmplitude();
    void ShowPhase();
    void ShowCurves();
    void ShowPseudoSection();
    void ShowGraphicsSetup();
    // "Graphics setup" on a curve set (modal).
    void ShowCurveSetup(multigraph &set);

  private:
    void setUpChart();
    void setQuantity(int quantity);
    // Gives the chart the section's left, right and bottom margins; true when they were others.
    bool takeSectionMargins();
    LineDocument &doc_;
    Prompts &ask_;
    PseudoSection2d &chart_;
    ModelSectionView &section_;
    QLabel &readout_;
    QWidget *dialogParent_ = nullptr;
    std::unique_ptr<multigraph> observed_;
    std::unique_ptr<multigraph> calculated_;
    std::unique_ptr<CurveMouse> clicks_;
    // The legend's entry for the calculated curves (owned by the chart; null without them).
    LineSeries *calculatedKey_ = nullptr;
    int listener_ = 0;
    // Each chart's own room right of its plot when it was last laid out (-1: not yet).
    int dataRight_ = -1, sectionRight_ = -1;
};

} // namespace qelt
