#pragma once
// What the dialogs that change the mesh or the model need of the main window.

namespace qelt
{

class ModelSectionHost
{
  public:
    virtual ~ModelSectionHost() = default;
    // Copies the model arrays of the line into the main model section and redraws it; with
    // keepMesh false (or no model values) a new model is built from the node arrays.
    virtual void RefreshModelSection(bool keepMesh) = 0;
    // Makes the pane that holds the model section visible.
    virtual void ShowSectionPane() = 0;
};

} // namespace qelt
