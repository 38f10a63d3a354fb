#pragma once
// The line's exports: worksheet and model pictures, the grid and section files of the save
// dialog, the picture settings and the SEG-Y export; and the menu items of the exports and of
// the background picture.
#include "app/LineCommands.h"

#include <QString>

#include <functional>

class QMenu;

namespace qelt
{

class BackgroundCommands;
class PseudoSection2d;
class PictureSettingsDialog;
class SegyExportDialog;

class ExportCommands
{
  public:
    // chart: the data chart above the section; saveProject: the save dialog's first choice.
    ExportCommands(const LineCommandContext &context, PseudoSection2d &chart,
                   std::function<bool(const QString &)> saveProject);

    // "Bitmap output settings" first in extra; "Export model to SEG-Y" and the "Background"
    // menu at the end of importExport (background: the commands those items call).
    void AddMenuItems(QMenu *extra, QMenu *importExport, std::function<BackgroundCommands &()> background);

    // The save dialog's choices: 1 project, 2 worksheet picture, 3 model picture, 4 grid file,
    // 5 section file.
    void SaveByFilter(const QString &chosenName, int filterIndex);
    bool ExportChartPicture(const QString &fileName, bool modelOnly);
    bool ExportGridFile(const QString &fileName);
    bool ExportSectionFile(const QString &fileName);
    void ShowPictureSettings();
    void ShowSegyExport();
    PictureSettingsDialog *PictureSettings();
    SegyExportDialog *SegyExportWindow();

  private:
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    PseudoSection2d &chart_;
    QWidget *parent_;
    std::function<bool(const QString &)> saveProject_;
    PictureSettingsDialog *prntset_ = nullptr;
    SegyExportDialog *segyWindow_ = nullptr;
};

} // namespace qelt
