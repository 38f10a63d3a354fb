#pragma once
// The "SegY export" window: writes the model section as a SEG-Y file.
#include "platform/Prompts.h"

#include <QDialog>

#include <cstdint>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace qelt
{

class ModelSection;

class SegyExportDialog : public QDialog
{
    Q_OBJECT
  public:
    // section: the model written; depthAxisOffset: the display offset of its depth axis.
    SegyExportDialog(const ModelSection &section, std::function<double()> depthAxisOffset,
                     QWidget *parent = nullptr);

    QLineEdit *DepthStepEdit = nullptr;      // "Depth step, meters"
    QCheckBox *LogarithmsCheck = nullptr;    // "Logarithms"
    QCheckBox *XyCoordinatesCheck = nullptr; // "XY coordinates"
    QPushButton *OkButton = nullptr;         // "Ok"

    // How the window asks the user: its own dialogs unless set (the main window gives its own).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    void SaveFromDialog();
    // Writes the file with the window's settings; false after a refusal (reported).
    bool WriteSegy(const QString &fileName);
    // Whole steps down to the mesh bottom at x, and the model value of sample s at x.
    std::int32_t SampleCount(double step, double x) const;
    double ModelValueAt(std::int32_t s, double step, double x) const;

  private:
    const ModelSection &section_;
    std::function<double()> offset_;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
