#pragma once
// The "Cell setup" dialog (value, fixed flag and bounds of a cell or of the selected cells)
// and the "Model setup" dialog (the section's colours, margins, thresholds, transparency,
// label font and palette).
#include "modelsection/SectionSetup.h"
#include "platform/Prompts.h"

#include <QDialog>
#include <QFont>

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QPushButton;

namespace qelt
{

class ColorButton;
class ModelSectionView;

class CellSetupDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit CellSetupDialog(QWidget *parent = nullptr);

    ModelSectionView *Section = nullptr;
    std::int32_t Column = 0, Row = 0;

    void LoadFromSection();
    void ApplyToSection();
    CellSetupFields Fields() const;

    QLineEdit *ValueEdit = nullptr, *MinEdit = nullptr, *MaxEdit = nullptr;
    QCheckBox *FixedBox = nullptr;
    QCheckBox *ApplyValue = nullptr, *ApplyFixed = nullptr, *ApplyMin = nullptr, *ApplyMax = nullptr;
    QPushButton *ApplyButton = nullptr;

  private:
    void updateBoundEdits();
};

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
