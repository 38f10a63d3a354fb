#pragma once
// The small dialogs of the geological windows: the pattern-and-colour dialog (shared by the
// geological editor, the borehole editor and the element toolbox), "Node", "Model setup",
// "Set minmax values" and "Body parameters".
#include "geology/PolygonTools.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QLineEdit;
class QComboBox;
class QCheckBox;
class QListWidget;

namespace qelt
{
class ColorButton;
class Prompts;
} // namespace qelt

namespace geology
{

// "Pattern Color Editor": the eight brush styles "Solid" .. "Diagonal Cross" followed by the
// first 35 pattern pictures (numbers 0 .. 42), and a colour. True when confirmed.
class PatternColorDialog : public QDialog
{
    Q_OBJECT
  public:
    PatternColorDialog(int pattern, std::int32_t color, bool withPictures, QWidget *parent = nullptr);
    int pattern() const;
    std::int32_t color() const;
    QListWidget *list = nullptr;
    qelt::ColorButton *colorButton = nullptr;
};
// The dialogs below run through ask on a parent window.
bool EditPatternColor(qelt::Prompts &ask, QWidget *parent, int &pattern, std::int32_t &color,
                      bool withPictures = true);

// "Node": X and Z position texts (objects "xPositionEdit", "zPositionEdit") and the "Fixed" box
// ("fixedCheck"); true when closed with "Apply".
bool RunNodeDialog(qelt::Prompts &ask, QWidget *parent, PolygonTools::NodeFields &fields);

// "Model setup": left, right, bottom texts; they are read back whatever way it was closed.
void RunModelSetupDialog(qelt::Prompts &ask, QWidget *parent, QString &left, QString &right, QString &bottom);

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
