#pragma once
// "Start model and constraints" (Options > Extra > "Set 1D model"): the section's statistics
// against depth, the table of layers and the chart of the layered model, whose values and
// boundaries can be dragged. The model itself is StartModel.
#include "app/LineCommands.h"
#include "linefiles/StartModel.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace qelt
{

class ChartView;
class LineSeries;
class ModelSection;
class PointSeries;
class Series;
struct InversionSettings;

class StartModelDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit StartModelDialog(QWidget *parent = nullptr);

    // Kept between openings (the layered model, the limits box, the drag state).
    StartModel Model;

    // Opening: the statistics of the section and a one-layer model, the table and the curves.
    void LoadFromSection(const ModelSection &section);
    // Every column of the table and the curves from the model.
    void FillAllColumns();
    void DrawModelCurves();
    // A typed cell (row = layer + 1): accepted edits change the model and refill; refused ones
    // put the previous text back.
    bool CellEdited(int row, int column, const QString &text);
    void LayerCountChanged(int count);
    // "Apply": the rows of the section from the model; the dialog is accepted.
    void ApplyToSection();
    void LoadBandProfile() { loadProfile(false); }
    void LoadMinMaxProfile() { loadProfile(true); }
    // Ctrl+V in the table: the clipboard's lines into the current column from the current row.
    void PasteIntoColumn(const QString &text);

    ChartView *ModelChart = nullptr;
    LineSeries *ValueCurve = nullptr, *MinCurve = nullptr, *MaxCurve = nullptr;
    PointSeries *ExtentSeries = nullptr;
    QTableWidget *LayerTable = nullptr;
    QSpinBox *LayerCountSpin = nullptr;
    QCheckBox *LimitsCheck = nullptr;
    QLineEdit *LimitsEdit = nullptr;
    QLabel *LimitsLabel = nullptr;
    QPushButton *ApplyButton = nullptr, *BandProfileButton = nullptr, *MinMaxProfileButton = nullptr;

    // Drag state: -1 nothing, 0 a value line, 1 a layer boundary.
    int DragKind = -1;
    int DragIndex = 0;
    Series *DragSeries = nullptr;

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void fillColumn(int column);
    void setRowCount();
    void loadProfile(bool minMax);
    void updateAxes();
    void chartMouseDown(QPoint p);
    void chartMouseMove(QPoint p);
    // 0 a vertical, 1 a horizontal curve segment within 3 pixels of p, -1 none.
    int nearestSegmentKind(QPoint p) const;
    bool filling_ = false;
};

// Options > Extra > "Set 1D model" on the line's section: the dialog (made once, kept with the
// dialogs' parent) run through the prompts and, after "Apply", the model in every column and the
// widened limits.
void OpenStartModelDialog(const LineCommandContext &context);

} // namespace qelt
