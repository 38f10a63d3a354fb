#pragma once
// The axis editor: pages "Scales", "Title", "Labels", "Ticks", "Minor" and "Position" with the
// LinLog options, rounded limits, ruler and axis-behind switches, the base-e shortcut, limits
// shown and entered as display values and an HTML preview of the title. Every change goes
// straight into the axis.
#include "platform/Prompts.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace qelt
{

class Axis;
class Chart;

// "LeftAxis", "RightAxis", "TopAxis" or "BottomAxis".
QString AxisKeyName(const Axis &axis);

class AxisEditorForm : public QDialog
{
    Q_OBJECT
  public:
    AxisEditorForm(Axis &axis, QWidget *parent = nullptr);

    Axis &axis() { return axis_; }

    // Where the increment and the limits are asked (the form's own dialogs unless given).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }
    Prompts &Ask() const { return *prompts_; }

    // Fills the "Scales" page (and the others) from the axis.
    void LoadFromAxis();
    // The limit dialog: shows the display value, stores the entered one back as an axis value;
    // asks again while the minimum would not lie below the maximum (or the reverse).
    void EditAxisLimit(bool maximum);
    // The one-axis dialog's set-up: caption, hidden platform controls.
    void prepareSingleAxis();

    // Handlers.
    void CBLogarithmicClick();
    void ELogBaseChange();
    void LogEClick();
    void CBMinDecadeClick();
    void EDecadesToZeroChange();
    // The minimal decade: false (and nothing changes) for unusable text.
    bool EMinDecadeChange();
    void CBRoundedLimitsClick();
    void CBAxisBehindClick();
    void CBDrawRulerClick();
    void ETitleChange();
    void BIncreClick();

    QTabWidget *pages;
    // Scales.
    QCheckBox *CBAuto, *CBLogarithmic, *CBInverted, *CBVisible;
    QLabel *LIncrement, *LMin, *LMax;
    QPushButton *BIncre, *BMinChange, *BMaxChange;
    QCheckBox *CBAutoMin, *CBAutoMax;
    QLabel *LMinOff, *LMaxOff;
    QSpinBox *EMinOff, *EMaxOff;
    QLabel *LBase;
    QLineEdit *ELogBase;
    QCheckBox *LogE;
    QGroupBox *LinLogGroup;
    QSpinBox *EDecadesToZero;
    QCheckBox *CBMinDecade;
    QLineEdit *EMinDecade;
    QCheckBox *CBRoundedLimits;
    // Title.
    QLineEdit *ETitle;
    QLabel *LTitleAngle, *LTitleSize;
    QSpinBox *ETitleAngle, *ETitleSize;
    QCheckBox *CBTitleVisible;
    QLabel *TitlePreview;
    // Labels.
    QCheckBox *CBLabels, *CBMultiLine, *CBAlternate, *CBLabelOnAxis, *CBRoundFirst;
    QSpinBox *ELabelsSize, *ELabelsAngle, *ELabelsSeparation;
    // Ticks and minor.
    QPushButton *BAxisPen, *BTicks, *BInner, *BGrid, *BMinorTicks, *BMinorGrid;
    QSpinBox *ETickLength, *EInnerLength, *EMinorLength, *EMinorCount;
    QCheckBox *CBCentered, *CBAxisBehind, *CBDrawRuler;
    // Position.
    QSpinBox *EPosition, *EStart, *EEnd;
    QCheckBox *CBOtherSide;

  private:
    // The dialog, a page (or group box) at a time, then the handlers.
    void BuildScalesPage();
    void BuildLinLogGroup();
    void BuildTitlePage();
    void BuildLabelsPage();
    void BuildTicksPage();
    void BuildMinorPage();
    void BuildPositionPage();
    void ConnectHandlers();
    void refreshIfLog();
    void updateLogControls();
    void writeBack(const std::function<void()> &change);
    // A number (caption, shown value); the shown value for text that is no number, nothing when
    // cancelled.
    std::optional<double> askNumber(const QString &caption, double shown);
    Axis &axis_;
    bool loading_ = false;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
