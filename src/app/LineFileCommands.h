#pragma once
// The open commands of the File menu: the open dialog, a file from the command line or the
// recent files, the mesh constructor of a new line, "Edit file" and the X:Z=1:1 scale.
#include "app/LineCommands.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace qelt
{

class BoreholeCommands;
class DataChartPane;
class ProjectCommands;
class MeshConstructorDialog;

// "QeltTEM2D [" + the file's name + "]".
QString CaptionFor(const QString &fileName);

// What an opened file changes on the window around the panes.
struct LineFileShell {
    // The window's caption names the file.
    std::function<void(const QString &)> ShowCaption;
    // The menus that wait for a line open up.
    std::function<void()> EnableLineMenus;
    // The file goes to the recent files.
    std::function<void(const QString &)> AddRecentFile;
};

class LineFileCommands
{
  public:
    LineFileCommands(const LineCommandContext &context, ProjectCommands &project, MeshConstructorDialog &meshConstructor,
                     DataChartPane &dataChart, BoreholeCommands &boreholes, LineFileShell shell);

    // File > "Open file".
    void OpenFile();
    // The open dialog after unsaved work is saved or given up.
    void OpenFromDialog();
    // A data file named on the command line opens as if chosen in the open dialog.
    void OpenCommandLineFile(const QStringList &arguments);
    // A recent file, as File > "Open file": unsaved work first.
    void OpenRecentFile(const QString &fileName);
    // The steps after a confirmed choice: the file becomes the file in hand once it opened.
    void OpenChosenFile(const QString &fileName);
    // Project first, the text data file second; true when the file was opened as either.
    bool OpenFileFromDialog(const QString &fileName);
    // The file opened as a project: 0 when it was one, -1 when it is not one, -2 when it is a
    // project that cannot be used (why says why); the line is unchanged unless 0.
    int OpenProject(const QString &fileName, std::string *why);
    // The file opened as a text data file; false (why says why) leaves the line as it was.
    bool OpenDataFile(const QString &fileName, std::string *why);
    // Options > "Mesh constructor": an applied mesh starts a new model.
    void OpenMeshConstructor();
    // Options > Extra > "X:Z=1:1 scale".
    void SetEqualScale(bool on);
    // File > "Edit file": the data file with the desktop's program for it.
    void EditDataFile();

  private:
    // The menus that wait for a line open up and the data chart draws it at the panes' sizes.
    void DrawOpenedLine();
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    ModelSectionHost &host_;
    ProjectCommands &project_;
    MeshConstructorDialog &meshConstructor_;
    DataChartPane &dataChart_;
    BoreholeCommands &boreholes_;
    LineFileShell shell_;
};

} // namespace qelt
