#pragma once
// The line's print page, "Project information" and the buffered models' sections.
#include "app/LineCommands.h"

#include <QString>

class QMenu;

namespace qelt
{

class PseudoSection2d;
class SectionBufferViewer;
class TitleBlockDialog;
class ProjectInfoDialog;

class PrintCommands
{
  public:
    // chart: the data chart printed above the section; settingsPath: the print page's settings.
    PrintCommands(const LineCommandContext &context, PseudoSection2d &chart, QString settingsPath);
    ~PrintCommands();
    PrintCommands(const PrintCommands &) = delete;
    PrintCommands &operator=(const PrintCommands &) = delete;

    // "Print preview" and "Project information".
    void AddMenuItems(QMenu *file);

    TitleBlockDialog *InfoForm();
    ProjectInfoDialog *ProjectInfoForm();
    SectionBufferViewer *BufferViewer();
    void ShowPrintPreview();
    void ShowProjectInformation();
    // Buffer > "Open": the buffered models 1 to 4 side by side.
    void ShowBufferedModels();
    void ShowBufferSections();
    // The buffer viewer's "Print preview": four panes or the first three.
    void PrintBufferSections(SectionBufferViewer &viewer);

  private:
    // The title block's cells of the project fields from the line's project texts.
    void ShowProjectFields();
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    PseudoSection2d &chart_;
    QWidget *parent_;
    QString settingsPath_;
    TitleBlockDialog *titleBlock_ = nullptr;
    ProjectInfoDialog *prjinf_ = nullptr;
    SectionBufferViewer *bufferViewer_ = nullptr;
    int listener_ = 0;
};

} // namespace qelt
