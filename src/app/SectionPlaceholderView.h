#pragma once
// Stand-in for the model section chart until the section view joins the main window: the
// section's cell picture and colour bar, the station marks, the title and the axis limits.
#include "app/SectionRefresh.h"

#include <QWidget>

namespace qelt
{

class SectionPlaceholderView : public QWidget
{
    Q_OBJECT
  public:
    explicit SectionPlaceholderView(MainSectionState &section, QWidget *parent = nullptr);

    // X:Z = 1:1: both axes show the same length per unit.
    bool EqualAxisScale = false;
    void Redraw();
    // The plot rectangle of the cells inside the widget.
    QRect PlotRect() const;

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    MainSectionState &section_;
};

} // namespace qelt
