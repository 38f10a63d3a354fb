#pragma once
// The main window's panes as the project commands see them: releasing and clearing the line's
// views, showing and storing the kept drawings, the caption after a save, the other exports.
#include "app/ProjectCommands.h"

namespace qelt
{

class MainWindow;

class WindowProjectPanes final : public ProjectPanes
{
  public:
    explicit WindowProjectPanes(MainWindow &window) : w_(window) {}

    void ReleaseLine() override;
    void ClearLineViews() override;
    void ShowMeshSettings() override;
    void ShowKeptDrawings(const QString &projectFile) override;
    void StoreDrawings(ProjectKept &kept) const override;
    void ProjectSaved(const QString &fileName) override;
    void ExportByFilter(const QString &chosenName, int filterIndex) override;

  private:
    MainWindow &w_;
};

} // namespace qelt
