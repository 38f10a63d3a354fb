#pragma once
// What the main model section asks of the main window: user boundaries drawn with the mouse
// while the window is in boundary mode, the value dialogs, and the cursor read-out in the
// status bar.
#include "app/LineCommands.h"
#include "modelsection/SectionHost.h"

#include <functional>
#include <vector>

namespace qelt
{

class LineSeries;
class PseudoSection2d;

class MainSectionHost : public SectionHost
{
  public:
    // dataChart: the data chart that lines up with the section after "Model setup" (may be null).
    MainSectionHost(const LineCommandContext &context, PseudoSection2d *dataChart);
    ~MainSectionHost() override;
    MainSectionHost(const MainSectionHost &) = delete;
    MainSectionHost &operator=(const MainSectionHost &) = delete;

    // The add-boundary toggle ("Add new boundary") of the boundary tools.
    bool AddBoundaryDown = false;
    // One line series per boundary of the document, on the main section's chart; redrawn from
    // the document whenever its boundaries change.
    const std::vector<LineSeries *> &BoundarySeries() const { return boundarySeries_; }
    // Draws the document's boundaries again, shown only in boundary mode.
    void RedrawBoundaries();
    // The rubber band from the last node to the cursor.
    LineSeries *BoundaryCursorSeries = nullptr;
    // Called after the add-boundary toggle changed (the tool window shows its state).
    std::function<void()> AddBoundaryToggled;

    bool DrawsBoundaries(const SectionEditor &section) const override;
    int BoundaryCount() const override;
    int LastBoundaryPointCount() const override;
    void LastBoundaryPoint(double &x, double &z) const override;
    void AddBoundaryPoint(double x, double z) override;
    void ShowBoundaryCursor(double x0, double z0, double x1, double z1) override;
    // In boundary mode toggles the add-boundary button: going down starts a new boundary,
    // coming up finishes the current one.
    void AddBoundaryButtonClick(SectionEditor &sender) override;
    // After "Model setup": the data chart takes the main section's left and right margins and
    // its depth-axis label size, so that both charts line up.
    void AlignDataChart(SectionEditor &sender) override;

    bool InputValue(const QString &caption, const QString &label, const QString &prompt, int decimals,
                    double &value, double minimum, double maximum) override;
    bool InputMinMax(const QString &caption, int decimals, double &minimum, double &maximum, double lower,
                     double upper) override;
    bool InputText(const QString &caption, const QString &prompt, QString &text) override;

  private:
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    PseudoSection2d *dataChart_;
    std::vector<LineSeries *> boundarySeries_;
    int listener_ = 0;
};

} // namespace qelt
