#pragma once
// Stand-in for the model section view until the section view joins the main window: the
// mesh cells draped under the surface, the station marks and the title.
#include "app/SectionRefresh.h"

#include <QWidget>

namespace qelt
{

class SectionPlaceholderView : public QWidget
{
    Q_OBJECT
  public:
    explicit SectionPlaceholderView(const MainSectionState &section, QWidget *parent = nullptr);

    // X:Z = 1:1: both axes show the same length per unit.
    bool EqualAxisScale = false;
    void Redraw() { update(); }

  protected:
    void paintEvent(QPaintEvent *event) override;

  private:
    const MainSectionState &section_;
};

} // namespace qelt
