#pragma once
// The line's print page, "Project information" and the buffered models' sections.
#include "app/LineCommands.h"

#include <QString>

class QMenu;

namespace qelt
{

class TPseudoSection2d;
class Tbufffrm;
class Tinfofrm;
class Tprjinf;

class PrintCommands
{
  public:
    // chart: the data chart printed above the section; settingsPath: the print page's settings.
    PrintCommands(const LineCommandContext &context, TPseudoSection2d &chart, QString settingsPath);

    // "Print preview" and "Project information".
    void AddMenuItems(QMenu *file);

    Tinfofrm *InfoForm();
    Tprjinf *ProjectInfoForm();
    Tbufffrm *BufferViewer();
    void ShowPrintPreview();
    void ShowProjectInformation();
    // Buffer > "Open": the buffered models 1 to 4 side by side.
    void ShowBufferedModels();
    void ShowBufferSections();
    // The buffer viewer's "Print preview": four panes or the first three.
    void PrintBufferSections(Tbufffrm &viewer);

  private:
    LineDocument &doc_;
    Prompts &ask_;
    TTModelSection2d &section_;
    TPseudoSection2d &chart_;
    QWidget *parent_;
    QString settingsPath_;
    Tinfofrm *titleBlock_ = nullptr;
    Tprjinf *prjinf_ = nullptr;
    Tbufffrm *bufferViewer_ = nullptr;
};

} // namespace qelt
