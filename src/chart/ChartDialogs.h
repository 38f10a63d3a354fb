#pragma once
// The chart's editor dialogs opened by the gestures: the one-axis dialog (AxisEditor.h), the
// one-series "Graphic editor", the title editor and the pen editor. Each writes into the element.
#include "chart/ChartStyles.h"
#include "platform/Prompts.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace qelt
{

class Chart;
class Axis;
class Series;
class LineSeries;
struct ChartTitle;

// The one-axis dialog, asking through prompts (its own dialogs when null); nothing happens when
// the axis does not belong to the chart.
void EditChartAxis(QWidget *parent, Chart &chart, Axis &axis, Prompts *prompts = nullptr);
// The "Graphic editor" of one series, run and asking through ask.
void EditSingleSeries(Prompts &ask, QWidget *parent, Series &series);
// The title editor, run and asking through ask.
void EditChartTitle(Prompts &ask, QWidget *parent, ChartTitle &title);
// A pen editor, run and asking through ask; true when accepted.
bool EditPen(Prompts &ask, QWidget *parent, PenStyle &pen, const QString &caption);

// The "Graphic editor": the format, point and marks settings of one series, written at once.
// Its colour and pen questions go through the prompts set, else through its own.
class SeriesEditorForm : public QDialog
{
    Q_OBJECT
  public:
    explicit SeriesEditorForm(Series &series, QWidget *parent = nullptr);
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }
    Prompts &Ask() const { return *prompts_; }

    // Format.
    QPushButton *BColor = nullptr, *BLinePen = nullptr;
    QCheckBox *CBLineVisible = nullptr;
    // Point.
    QCheckBox *CBPointVisible = nullptr;
    QComboBox *CBPointStyle = nullptr;
    QSpinBox *EPointWidth = nullptr, *EPointHeight = nullptr;
    QPushButton *BPointColor = nullptr;
    QCheckBox *CBErrorGates = nullptr;
    // Marks.
    QCheckBox *CBMarksVisible = nullptr, *CBMarksTransparent = nullptr;
    QSpinBox *EDrawEvery = nullptr;

  private:
    void changed();
    Series &series_;
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
