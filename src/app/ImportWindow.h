#pragma once
// An import window: a view-only model section of an imported model beside the main one. It
// stays on top, frees itself when closed, outlines the main section's hovered cell, clips its
// cells to an outline, and on Ctrl + mouse-up takes the main section's scales.
#include "numerics/NumTypes.h"

#include <QPointer>
#include <QWidget>

#include <vector>

namespace qelt
{

class ModelSectionView;

class ImportWindow : public QWidget
{
    Q_OBJECT
  public:
    explicit ImportWindow(ModelSectionView *mainSection, QWidget *parent = nullptr);
    ~ImportWindow() override;

    ModelSectionView *SectionChart = nullptr;
    // (x, depth) in section coordinates; the cells are drawn only inside when it holds points.
    arofcomplexM ClipOutline;
    // The main section whose scales and hovered cell the window follows.
    QPointer<ModelSectionView> MainSection;

    // Every import window still open, the first created first.
    static std::vector<QPointer<ImportWindow>> &Windows();

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void ClipToOutline();
    void Unclip();
};

// The main section's hover handler: the hovered cell outlined in every visible import window.
void DrawImportFrames(double x1, double x2, double dTL, double dTR, double dBL, double dBR);
// Resizes the import section's window until both sections show the same metres per pixel (width
// within 20 steps, height within 40); a window closed meanwhile ends it.
void MatchSectionScale(ModelSectionView &main, ModelSectionView &imported);

} // namespace qelt
