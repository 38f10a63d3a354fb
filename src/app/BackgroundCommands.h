#pragma once
// The background picture under the model section: loading pictures, section files and SEG-Y
// sections, placing and resizing them, the relief filter, saving and removing.
#include "app/LineCommands.h"
#include "linefiles/ProjectFile.h"

#include <QString>

class QWidget;

namespace qelt
{

class RectangleDialog;

class BackgroundCommands
{
  public:
    explicit BackgroundCommands(const LineCommandContext &context);

    // "Load background".
    void LoadBackgroundFromDialog();
    // "Load background" after the open dialog; true when a picture was placed.
    bool LoadBackgroundFile(const QString &fileName);
    // Places a stored background; false (nothing changed) when the picture is not found or
    // cannot be read. A stored path that no longer exists is looked for by its file name beside
    // CurrentFileName, then beside openedFile (the file just opened).
    bool LoadBackgroundImage(const QString &fileName, bool insertTopography, double x1, double z1, double x2,
                             double z2, const QString &openedFile = {});
    // "Remove background".
    void RemoveBackground();
    // "Change sizes": the rectangle dialog moves the picture while it is open.
    void ChangeSizes();
    void ApplyBackgroundRectangle();
    // "Save background".
    void SaveBackgroundFromDialog();
    bool SaveBackground(const QString &fileName);
    // "Apply relief filter".
    void RunReliefFilter();
    // The placement a project stores: the shown picture, or the one read with the project.
    BackgroundPlacement CurrentBackgroundPlacement() const;
    RectangleDialog *RectangleEditor();

  private:
    bool PlaceBackground(const QString &pictureFile, bool insertTopography, double x1, double z1, double x2,
                         double z2, QString *why);

    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    ModelSectionHost &host_;
    QWidget *parent_;
    RectangleDialog *rectangleWindow_ = nullptr;
};

} // namespace qelt
