#pragma once
// The "Model setup" dialog: the section's colours, margins, thresholds, transparency, label font
// and palette.
#include "platform/Prompts.h"

#include <QDialog>
#include <QFont>

class QSpinBox;
class QPushButton;

namespace qelt
{

class ColorButton;
class ModelSectionView;

class ModelSetupDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit ModelSetupDialog(QWidget *parent = nullptr);

    ModelSectionView *Section = nullptr;

    void LoadFromSection(ModelSectionView &section);
    void StoreToSection();
    // "Apply": stores, rebuilds the colour table, resizes the picture, lines up the data chart.
    void ApplyClick();
    // "Palette": the palette editor on the section's palette with a histogram of its values.
    void PaletteClick();
    // Where the palette editor runs and the font and colours are asked (the dialog's own unless
    // given).
    void SetPrompts(Prompts &prompts);

    ColorButton *MeshColor = nullptr, *BorderColor = nullptr, *SelectionColor = nullptr,
                *FixedColor = nullptr;
    QSpinBox *MarginLeft = nullptr, *MarginTop = nullptr, *MarginRight = nullptr, *MarginBottom = nullptr;
    QSpinBox *BorderContrast = nullptr, *WandTolerance = nullptr, *Transparency = nullptr,
             *Alteration = nullptr;
    QPushButton *PaletteButton = nullptr, *FontButton = nullptr, *ApplyButton = nullptr;
    QFont LabelFont;

  private:
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
