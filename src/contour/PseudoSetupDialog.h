#pragma once
// The "Contour-section setup" dialog: margins, number of levels, isolines and labels, user
// range and fixed levels of one contour section; "Settings" hands the level table to the
// "Edit levels" window and takes it back.
#include "platform/Prompts.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qelt
{

class PseudoSection2d;
class LevelEditor;

class PseudoSetupDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit PseudoSetupDialog(QWidget *parent = nullptr);

    PseudoSection2d *SetupSection = nullptr;

    void LoadFromSection(PseudoSection2d &section);
    void ApplyToSection();
    // "Apply": writes, reloads, rebuilds the palette texture, levels and picture.
    void ApplyClick();
    // "Settings": the level editor on the section's tables.
    void EditLevelsClick();
    // "Font": the label font.
    void LabelFontClick();

    // The level editor used by "Settings" (the program's one window unless replaced).
    LevelEditor *UsedLevelEditor = nullptr;
    // Where the level editor runs and the font is asked (the form's own dialogs unless given).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    QSpinBox *LeftMarginSpin = nullptr, *TopMarginSpin = nullptr, *RightMarginSpin = nullptr,
             *BottomMarginSpin = nullptr;
    QCheckBox *UserRangeCheck = nullptr;
    QLineEdit *UserMinEdit = nullptr, *UserMaxEdit = nullptr;
    QPushButton *SettingsButton = nullptr;
    QCheckBox *FixedLevelsCheck = nullptr;
    QSpinBox *LevelCountSpin = nullptr;
    QCheckBox *IsolinesCheck = nullptr;
    QCheckBox *LabelsCheck = nullptr;
    QPushButton *FontButton = nullptr, *ApplyButton = nullptr, *CancelButton = nullptr;

  private:
    void updateEnabled();
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

// The program's one setup dialog, made at the first "Setup".
PseudoSetupDialog &contourSetupDialog();

} // namespace qelt
