#pragma once
// The project commands: the project file between the line's document and the disk, "Save file"
// with its choice of what to write, the unsaved-work question before the line is replaced, and
// the reset to a new line.
#include "app/LineCommands.h"
#include "linefiles/ProjectFile.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace qelt
{

// What the project commands need of the window's panes besides the document and the section.
class ProjectPanes
{
  public:
    virtual ~ProjectPanes() = default;
    // Before the document lets the line go: imported overlays and the elements' drawings leave
    // the section.
    virtual void ReleaseLine() = 0;
    // After: the previous line's background, station marks, boreholes, boundaries and
    // calculated curves go.
    virtual void ClearLineViews() = 0;
    // The mesh constructor shows the document's mesh settings.
    virtual void ShowMeshSettings() = 0;
    // The document's background, boundaries, polygons, elements and boreholes drawn; a relative
    // background name is looked for beside projectFile.
    virtual void ShowKeptDrawings(const QString &projectFile) = 0;
    // The background placement, polygons and elements as drawn now.
    virtual void StoreDrawings(ProjectKept &kept) const = 0;
    // The caption and the status bar after the project was saved under fileName.
    virtual void ProjectSaved(const QString &fileName) = 0;
    // The save dialog's other choices: 2 worksheet picture, 3 model picture, 4 grid file,
    // 5 section file.
    virtual void ExportByFilter(const QString &chosenName, int filterIndex) = 0;
};

class ProjectCommands
{
  public:
    ProjectCommands(const LineCommandContext &context, ProjectPanes &panes);

    // What a save writes now: the document, with the model as the section shows it.
    ProjectData CollectProject() const;
    // 0 after a project was read, -1 when the file is not one, -2 when it is a project that
    // cannot be used (why says why); the line is unchanged unless 0.
    int LoadProjectFile(const QString &fileName, std::string *why = nullptr);
    bool SaveProjectFile(const QString &fileName);
    // The save command after the dialog: extension ".t2d", the section's model into ModelValues.
    // True when the project was written.
    bool SaveProjectAs(const QString &chosenName);
    // "Save file": the dialog, then the project or one of the exports.
    void SaveFileClick();
    // The state of a new line, its views cleared.
    void ResetProject();

    // True when the line differs from what was last opened or saved (what a project stores) and
    // from the bytes of the project file last opened.
    bool HasUnsavedChanges() const;
    // The line as it stands counts as saved (after an open or a save).
    void MarkLineSaved();
    // Before Exit or opening another file: with unsaved changes, asks Save / Discard / Cancel;
    // true when the caller may go on (saved or discarded).
    bool MayReplaceLine();
    // The name the save dialog proposes.
    QString ProposedSaveName() const;

  private:
    QByteArray LineDigest() const;
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    ModelSectionHost &host_;
    ProjectPanes &panes_;
    QByteArray savedDigest_;
    QByteArray fileDigest_; // of the project file opened, none for a data file
};

} // namespace qelt
