#pragma once
// "Program setup": smoothing factor and ratio, iterations, resistivity limits, Born start model
// and host models. The dialog only edits texts; validation lives with the settings.
#include "core/InversionSettings.h"
#include "platform/Prompts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;
class QWidget;

namespace qelt
{

class ProgramSetupDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit ProgramSetupDialog(InversionSettings &settings, QWidget *parent = nullptr);

    // Controls from the settings (the check box is the engine's own: neither loaded nor stored).
    void LoadSettings();
    // Validated values into the settings, all or none: empty when stored, else why not (the
    // field, the text typed and the field's range).
    QString StoreSettings();
    // "Apply": store, show what was kept, close; a value that cannot be used is named in a warning
    // and the dialog stays open with what was typed.
    void Apply();
    // Where the warnings go (the dialog's own message boxes until set).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }
    // Preview ellipse of the ratio: r > 1 gives 20/r x 20 pixels, r <= 1 gives 20 x 20r.
    void DrawRatioShape();

    QComboBox *MinResistivityCombo = nullptr; // min resistivity
    QComboBox *MaxResistivityCombo = nullptr; // max resistivity
    QComboBox *StartModelCombo = nullptr;     // start model
    QComboBox *RatioCombo = nullptr;          // smoothness ratio
    QComboBox *SmoothingCombo = nullptr;      // smoothing factor
    QCheckBox *FindSmoothingCheck = nullptr;  // derive the initial smoothing factor
    QSpinBox *HostModelsSpin = nullptr;       // host models
    QSpinBox *IterationsSpin = nullptr;       // iterations
    QWidget *RatioShape = nullptr;            // preview ellipse

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    InversionSettings &settings_;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
