#pragma once
// "Body parameters" of one part of the polygon chart, with its "Set minmax values" dialog.
#include "geology/PolygonChart.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QComboBox;
class QCheckBox;

namespace qelt
{
class Prompts;
} // namespace qelt

namespace geology
{

// "Set minmax values": minimum and maximum texts, read back when the window closes.
void RunMinMaxDialog(qelt::Prompts &ask, QWidget *parent, QString &minimum, QString &maximum);

// Writes the min/max slots when lo <= v <= hi, a bound that is not a number being open.
// Slots hold -123456789 for a bound that is not set. Returns false (nothing written) otherwise.
bool ApplyMinMax(PolyProps &props, int minSlot, int maxSlot, double value, double lo, double hi);
// The text shown for a min/max slot: "*" when not set, else with one decimal (absolute value
// for resistivity and polarizability).
QString MinMaxSlotText(const PropValue &slot, bool absolute);

// "Body parameters" of one part of the polygon chart; its own dialogs run through ask.
class BodyParametersDialog : public QDialog
{
    Q_OBJECT
  public:
    BodyParametersDialog(PolygonChart &chart, qelt::Prompts &ask, int shape, int body, int part,
                         QWidget *parent = nullptr);
    QLineEdit *ResistivityEdit, *PolarizabilityEdit, *DensityEdit, *SusceptibilityEdit, *LabelTextEdit;
    QComboBox *LabelModeCombo;
    QCheckBox *CopyColorCheck, *CopyPenCheck, *CopyBrushCheck, *CopyGradientCheck, *CopyLabelModeCheck;
    void Apply();
    void AsDefault();
    void ColorClick();
    void PenClick();
    void BrushClick();
    // The right-button press on one of the four parameter edits (0..3).
    void OpenMinMax(int parameter);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    PolygonChart &chart_;
    qelt::Prompts &ask_;
    int shape_, body_, part_;
};

} // namespace geology
