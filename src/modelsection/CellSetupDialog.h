#pragma once
// The "Cell setup" dialog: value, fixed flag and bounds of a cell or of the selected cells.
#include "modelsection/SectionSetup.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qelt
{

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

} // namespace qelt
