#pragma once
// The boundary tool window of the main window: the boundary mode switch, "Add new boundary",
// "Delete boundary", and saving and loading boundary files. The boundaries themselves are line
// series on the main model section, kept by the section's host (MainSectionHost).
#include "app/LineCommands.h"
#include "inversion/UserBoundaries.h"

#include <QObject>
#include <QString>

#include <functional>

class QToolButton;
class QWidget;

namespace qelt
{

class MainSectionHost;
class StatusBarProgress;
class LineSeries;

class BoundaryTools : public QObject
{
    Q_OBJECT
  public:
    // host: the main section's boundaries; progress: where a refused file is named (may be null).
    BoundaryTools(const LineCommandContext &context, MainSectionHost &host, StatusBarProgress *progress);

    // Inversion > "Set boundaries": the tool window at the main window's top left corner.
    void ShowToolWindow();
    // Mode switch: shows or hides the boundaries and enables the other commands.
    void ToggleBoundaryMode();
    // Add new boundary: starts a boundary, or finishes the one being drawn.
    void AddOrFinishBoundary();
    // Delete boundary: every boundary and the rubber band.
    void DeleteBoundaries();
    // Save boundaries to file / load boundaries from file.
    void SaveBoundariesToFile();
    void LoadBoundariesFromFile();
    // In boundary mode: every boundary series back on the main section, rubber band emptied.
    void AttachBoundarySeries();
    // Removes every boundary (also outside boundary mode: a new project or file).
    void DeleteAllBoundaries();
    // The button states from the window's mode and the host's add-boundary toggle.
    void UpdateButtons();

    // Replaces every boundary by new ones with the new-boundary look (a project being read);
    // they are shown only in boundary mode.
    void SetBoundaries(const BoundaryList &boundaries);

    QWidget *ToolWindow = nullptr;
    QToolButton *ModeButton = nullptr;
    QToolButton *AddButton = nullptr;
    QToolButton *DeleteButton = nullptr;
    QToolButton *SaveButton = nullptr;
    QToolButton *LoadButton = nullptr;

  private:
    LineSeries *boundaryLine();
    void repaint();
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    MainSectionHost &host_;
    StatusBarProgress *progress_;
    QWidget *owner_;
};

} // namespace qelt
