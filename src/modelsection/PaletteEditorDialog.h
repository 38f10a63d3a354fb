#pragma once
// The "Color palette" window: edits one palette in place with the mouse, a 16 x 16 colour
// grid, the predefined palettes, continuous or stepped bands and palette files.
#include "modelsection/PaletteEditing.h"
#include "platform/Prompts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QToolButton;

namespace qelt
{

class ChartView;

class PaletteEditorDialog : public QDialog
{
    Q_OBJECT
  public:
    // Edits palette (owned by the opener) in place.
    explicit PaletteEditorDialog(GradPalette &palette, QWidget *parent = nullptr);
    ~PaletteEditorDialog() override;

    PaletteEditing Editing;

    // Fills the controls from the palette and draws the scale.
    void LoadPalette();
    void DrawScale();
    // Shows the value axis under the scale over low..high.
    void ShowValueAxis(double low, double high, bool logarithmic);
    // Palette files: ".csf" or ".clr" by extension; saving always writes ".csf".
    void OpenFile(const QString &path);
    // False (after a message) when the file could not be written.
    bool SaveFile(QString path);
    // Where palette files are asked and failures shown (the window's own dialogs unless given).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    QComboBox *PaletteList = nullptr;
    QCheckBox *Continuous = nullptr;
    QLabel *StepLabel = nullptr;
    QSpinBox *StepCount = nullptr;
    QLabel *ScaleLabel = nullptr; // the scale picture
    QWidget *ColorGrid = nullptr; // 16 x 16 cells of 21 pixels
    ChartView *ValueChart = nullptr;
    QImage ScalePicture;
    int GridCurrent = -1;

    // The scale picture's mouse events (picture pixels).
    void ScaleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p);
    void ScaleMouseMove(QPoint p);
    void ScaleMouseUp();
    void GridClick(int index);

  protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void updateStepControls();
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
