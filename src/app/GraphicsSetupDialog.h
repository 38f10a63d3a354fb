#pragma once
// "Graphics setup": edits the colouring and the series style of one curve set. Every change
// goes to the set and its curves at once; there is no cancel. Its questions go through the
// prompts set, else through its own.
#include "platform/Prompts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace qelt
{

class ColorComboBox;
class multigraph;

class GraphicsSetupDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit GraphicsSetupDialog(QWidget *parent = nullptr);

    // Creates the dialog on the set, shows it modally and frees it.
    static void ShowSetup(multigraph &set, QWidget *parent);
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }
    Prompts &Ask() const { return *prompts_; }

    multigraph *Multigraph = nullptr;

    void LoadFromMultigraph();
    void StoreToMultigraph();

    // Event handlers.
    void ColorModeChanged();
    void LineColorToggled();
    void FillColorToggled();
    void BorderColorToggled();
    void SteppedToggled();
    void ColorBoxChange();
    void StepCountChanged();
    void RestoreDefaults();
    void CloseSetup();
    void ShowSeriesOptions();

    // Controls (the names the rest of the program and the tests use).
    QComboBox *ColorModeCombo = nullptr;
    QCheckBox *LineColorCheck = nullptr, *FillColorCheck = nullptr, *BorderColorCheck = nullptr,
              *SteppedCheck = nullptr;
    ColorComboBox *abcColorComboBox[9] = {}; // 1 .. 8
    QSpinBox *StepCountSpin = nullptr;
    QGroupBox *PaletteBox = nullptr;
    QLabel *FirstColorLabel = nullptr;
    QLabel *PaletteLabels[3] = {}; // "1/3", "2/3", "Max"
    QLabel *BorderLabel = nullptr;
    QToolButton *OptionsButton = nullptr;
    QPushButton *DefaultButton = nullptr, *CloseButton = nullptr;

  private:
    void ApplyLive();
    void EnableByMode();
    // Tells the set's owner that its look changed.
    void Edited();
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
