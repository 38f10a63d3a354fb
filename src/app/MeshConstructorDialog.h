#pragma once
// The "Mesh constructor" dialog: vertical nodes from a first thickness and a factor,
// horizontal nodes from a step relative to the station spacing, the start resistivity, and a
// preview of the mesh hanging from the surface. "Apply" hands the nodes to the main window.
#include "linefiles/AutoMesh.h"

#include "platform/Prompts.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QPushButton;

namespace qelt
{

class ModelSectionHost;
class MeshPreview;

class MeshConstructorDialog : public QDialog
{
    Q_OBJECT
  public:
    MeshConstructorDialog(LineState &line, MeshConstructorSettings &settings, ModelSectionHost *host,
                          QWidget *parent = nullptr);

    // Settings into the controls.
    void ShowSettings();
    // Controls into the settings; false (settings unchanged, why set) when an entry is
    // unreadable or outside its limits.
    bool ReadSettings(QString *why = nullptr);
    // "Apply": refused with a message while an entry is unusable; otherwise builds the nodes,
    // hands them to the line, refreshes the model section and closes with the OK result.
    bool ApplyMesh();

    // How the dialog tells of warnings and refusals: its own message boxes unless set (the main
    // window gives its own).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    MeshConstructorSettings &Settings() const { return settings_; }
    QLineEdit *StartHeightEdit() const { return startHeight_; }
    QLineEdit *MaximalDepthEdit() const { return maxDepth_; }
    QLineEdit *FactorEdit() const { return factor_; }
    QLineEdit *ResistivityEdit() const { return resistivity_; }
    QSpinBox *LayersSpin() const { return layers_; }
    QSpinBox *ExtraCellsSpin() const { return extraCells_; }
    QComboBox *StepList() const { return step_; }
    QPushButton *ApplyButton() const { return apply_; }
    QTabWidget *Tabs() const { return tabs_; }
    // The note on a mesh that ends above what the line's latest gates see (hidden otherwise).
    QLabel *DepthNote() const { return depthNote_; }
    MeshPreview *Preview() const { return preview_; }

  protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
    void WarnIfStepTooBig();
    void VerticalEntryChanged();
    // The maximal depth and the note of the Z nodes that "Apply" builds from the entries as they
    // read (handed to nodes when given); false, nothing shown, while the start height or the
    // factor does not read within its limits.
    bool ShowBuiltDepth(arofdoubleM *nodes = nullptr);
    void ShowDepthNote(double bottom);
    // Rebuilds the node arrays from the usable controls (the preview and closing use this).
    void RebuildNodesFromControls();
    void BuildXNodes(std::string *why);

    LineState &line_;
    MeshConstructorSettings &settings_;
    ModelSectionHost *host_;
    bool showing_ = false;

    QTabWidget *tabs_;
    QLineEdit *startHeight_;
    QLineEdit *maxDepth_;
    QSpinBox *layers_;
    QLineEdit *factor_;
    QComboBox *step_;
    QSpinBox *extraCells_;
    QLineEdit *resistivity_;
    QLabel *depthNote_;
    QWidget *meshNodes_;
    QPushButton *apply_;
    MeshPreview *preview_;
};

} // namespace qelt
