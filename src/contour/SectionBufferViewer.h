#pragma once
// The section buffer viewer: four contour sections side by side on one colour scale showing
// buffered models, the iterations of an inversion or the lines of the 3D viewer. A change of
// axes, levels or colours in one pane is copied to the others; a double click on the third
// pane shows the average of the models and their misfit.
#include "contour/SectionBufferModel.h"
#include "modelsection/GradPalette.h"

#include <QDialog>

#include <array>
#include <functional>

class QComboBox;
class QSplitter;
class QToolBar;
class QToolButton;

namespace qelt
{

class Prompts;
class PseudoSection2d;

// What the viewer takes from the main window's model section.
struct BufferSource {
    GradPalette Palette;
    arofdoubleM XNodes, ZNodes, SurfaceDepths;
    double DrapeFactor = 0.0;
    double LeftDisplayOffset = 0.0, LeftDisplayScale = 1.0;
};

// 0 buffered models, 2 the 3D viewer's lines, 3 the inversion's iterations.
inline int BufferViewMode = 0;
// The first iteration or line shown.
inline int BufferFirstItem = 0;
// Set while the third and fourth panes hold the average and the misfit.
inline bool BufferAveragePane = false;

class SectionBufferViewer : public QDialog
{
    Q_OBJECT
  public:
    explicit SectionBufferViewer(QWidget *parent = nullptr);

    PseudoSection2d *FirstPane = nullptr, *SecondPane = nullptr, *ThirdPane = nullptr, *FourthPane = nullptr;
    std::array<PseudoSection2d *, 4> Panes() const { return {FirstPane, SecondPane, ThirdPane, FourthPane}; }
    QSplitter *PanesSplitter = nullptr, *UpperSplitter = nullptr, *LowerSplitter = nullptr;
    QToolBar *PageToolBar = nullptr;
    QToolButton *PreviousButton = nullptr, *NextButton = nullptr, *PrintButton = nullptr;
    QWidget *QuantityPanel = nullptr;
    QComboBox *QuantityCombo = nullptr;

    // Inputs given by the hosts.
    BufferSource Main;
    const IterationList *Iterations = nullptr;
    const std::vector<BufferLine> *Lines = nullptr; // entry 0 unused
    int ActiveParameter = 0;
    // "Print preview" (PrintButton): the host's print page of the panes.
    std::function<void(SectionBufferViewer &)> PrintPreview;
    // The panes ask through prompts (each its own dialogs until given).
    void SetPrompts(Prompts &prompts);

    void ShowBufferedSections(int first, bool copyPalettes);
    void ShowLineSections(int first);
    void ShowAverageSection();
    void CopyPaneSettings(PseudoSection2d &source, PseudoSection2d &target, bool axesOnly);
    void PaneSettingsChanged(PseudoSection2d *pane);
    void PreviousPage();
    void NextPage();
    // What showing the window does: captions, toolbar, quantities and the first page.
    void PrepareShow();

  protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void emptyPane(PseudoSection2d &pane);
    void hideUnfilled(int filled);
    void pageChanged();
    bool copying_ = false;
    // The colour range of every iteration page and the quantity it was fitted for.
    double iterationMin_ = 1e30, iterationMax_ = -1e30;
    QString iterationRangeOf_;
};

} // namespace qelt
