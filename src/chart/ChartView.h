#pragma once
// A thin widget over a chart: paints it, and hands the mouse to the chart's interaction layer
// (gestures, popups, zoom rectangle, panning), giving it real menus, dialogs and the clipboard.
// Its questions to the user go through its prompts (its own dialogs unless the owner gives some).
#include "chart/Chart.h"
#include "chart/ChartInteraction.h"
#include "platform/Prompts.h"

#include <QWidget>
#include <memory>

namespace qelt
{

class ChartView : public QWidget
{
    Q_OBJECT
  public:
    explicit ChartView(QWidget *parent = nullptr);
    // A view over a chart made elsewhere (a chart without a parent becomes the view's child).
    explicit ChartView(Chart *chart, QWidget *parent = nullptr);
    ~ChartView() override;

    Chart &chart() { return *chart_; }
    ChartInteraction &interaction() { return *interaction_; }
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }
    Prompts &Ask() const { return *prompts_; }

    Qt::MouseButton zoomButton = Qt::LeftButton;
    Qt::MouseButton panButton = Qt::RightButton;
    // Smallest drag (pixels) that zooms.
    int minimumZoomDrag = 4;
    PenStyle zoomPen{ColorBlack, 1, PenLineStyle::Dot};

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    class Ui;
    void syncSettings();
    Chart *chart_;
    std::unique_ptr<Ui> ui_;
    std::unique_ptr<ChartInteraction> interaction_;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
