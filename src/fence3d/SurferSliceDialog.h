#pragma once
// The slice dialog of the fence's Surfer export: grid size, number of slices, their depths
// (editable) and the layout (3D stack or maps on one sheet).
#include "fence3d/SurferExport.h"

#include <QDialog>

class QCheckBox;
class QSpinBox;
class QPushButton;
class QTableWidget;

namespace qelt
{

class SurferSliceDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit SurferSliceDialog(QWidget *owner = nullptr);

    // Refills the table with n evenly spaced depths inside Span.
    void FillSliceDepths(int n);
    // Reads the table into SliceDepths (numbers inside Span only) and closes with OK.
    void AcceptDepths();

    SliceDepthSpan Span;
    arofdoubleM SliceDepths;

    QSpinBox *ColumnsSpin, *RowsSpin, *SliceCountSpin;
    QTableWidget *DepthTable;
    QCheckBox *ThreeDCheck;
    QPushButton *BuildButton;
};

} // namespace qelt
