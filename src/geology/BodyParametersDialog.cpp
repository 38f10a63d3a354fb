/*
 * Edits the stored properties of one polygon part of a PolygonChart: four physical parameters, the
 * label mode and text, and the colour, pen and brush of its shape, with checkboxes to copy
 * settings to other parts. Values are read from the part's PolyProps slots when the dialog is
 * built. They are written back only by Apply, which the Apply, Close and As default buttons all
 * call. A right click on a parameter edit opens the min/max dialog, whose bounds go to slots 20 to
 * 27 through ApplyMinMax. The color, pen and brush buttons change the chart shape directly and
 * redraw at once.
 */
#include "geology/BodyParametersDialog.h"

#include "chart/ChartDialogs.h"
#include "geology/BoreholeDrawing.h"
#include "geology/PatternColorDialog.h"
#include "numerics/Numerics.h"
#include "platform/ColorInt.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace geology
{

namespace
{
// A slot may hold a double, an int32 or a string. Anything but a number reads as NoValue, which
// callers show as "*".
double propNumber(const PropValue &v)
{
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<std::int32_t>(&v))
        return *i;
    return NoValue;
}
QString propString(const PropValue &v)
{
    if (const auto *s = std::get_if<std::string>(&v))
        return QString::fromStdString(*s);
    return {};
}
// Written into a min/max slot for an open bound; MinMaxSlotText shows it as "*", the same as
// NoValue.
constexpr double NotSet = -123456789.0;
} // namespace

void RunMinMaxDialog(qelt::Prompts &ask, QWidget *parent, QString &minimum, QString &maximum)
{
    QDialog d(parent);
    d.setWindowTitle(QStringLiteral("Set minmax values"));
    auto *form = new QFormLayout(&d);
    auto *e3 = new QLineEdit(minimum, &d), *e1 = new QLineEdit(maximum, &d);
    form->addRow(QStringLiteral("Minimal value"), e3);
    form->addRow(QStringLiteral("Maximal value"), e1);
    // The texts are read back however the dialog closes, so the caller's checks decide what is
    // kept.
    ask.RunDialog(d);
    minimum = e3->text();
    maximum = e1->text();
}

bool ApplyMinMax(PolyProps &props, int minSlot, int maxSlot, double value, double lo, double hi)
{
    // A bound that is not a number is open, so a minimum or maximum can be cleared.
    if (value == NoValue || (lo != NoValue && value < lo) || (hi != NoValue && value > hi))
        return false;
    // Example: value 50 with lo 10 and hi not a number writes 10 and -123456789. Value 5 with lo
    // 10 returns false and leaves both slots untouched.
    props[std::size_t(minSlot)] = lo == NoValue ? NotSet : lo;
    props[std::size_t(maxSlot)] = hi == NoValue ? NotSet : hi;
    return true;
}

QString MinMaxSlotText(const PropValue &slot, bool absolute)
{
    const double v = propNumber(slot);
    if (v == NoValue || v == NotSet)
        return QStringLiteral("*");
    // The caller passes absolute for parameters 0 and 1, so resistivity and polarizability bounds
    // appear without sign.
    return QString::fromStdString(FloatToTextAuto(1, 1, absolute ? std::fabs(v) : v));
}

BodyParametersDialog::BodyParametersDialog(PolygonChart &chart, qelt::Prompts &ask, int shape, int body,
                                           int part, QWidget *parent)
    : QDialog(parent), chart_(chart), ask_(ask), shape_(shape), body_(body), part_(part)
{
    setWindowTitle(QStringLiteral("Body parameters"));
    // at() throws on a body or part index out of range, so a bad index fails here before any
    // widget is built.
    const PolyProps &a = chart_.model.Polygons.at(body).at(part).aaa;
    auto *grid = new QGridLayout(this);
    auto number = [&](int slot) {
        const double v = propNumber(a[std::size_t(slot)]);
        return v == NoValue ? QStringLiteral("*") : QString::fromStdString(FloatToTextAuto(2, 1, v));
    };
    // Slot numbers are 12 resistivity, 13 polarizability, 10 density and 11 susceptibility; Apply
    // uses the same pairs.
    ResistivityEdit = new QLineEdit(number(12), this);
    PolarizabilityEdit = new QLineEdit(number(13), this);
    DensityEdit = new QLineEdit(number(10), this);
    SusceptibilityEdit = new QLineEdit(number(11), this);
    const char *labels[] = {"\u03c1, om m", "\u03b7, %", "\u03c3, g/sm\u00b3", "\u03c7, 10\u207b\u2075 SGS"};
    QLineEdit *edits[] = {ResistivityEdit, PolarizabilityEdit, DensityEdit, SusceptibilityEdit};
    for (int k = 0; k < 4; ++k) {
        auto *label = new QLabel(QString::fromUtf8(labels[k]), this);
        // Without label modes the parameter rows are hidden, not removed, so Apply and OpenMinMax
        // can still read the edits.
        label->setVisible(chart_.UseLabelModes);
        edits[k]->setVisible(chart_.UseLabelModes);
        // The dialog's eventFilter routes right-button presses on these edits to OpenMinMax.
        edits[k]->installEventFilter(this);
        grid->addWidget(label, k, 0);
        grid->addWidget(edits[k], k, 1);
    }
    LabelModeCombo = new QComboBox(this);
    LabelModeCombo->addItems({QStringLiteral("None"), QStringLiteral("Resistivity"),
                              QStringLiteral("ALL pars"), QStringLiteral("User text")});
    const double mode = propNumber(a[8]);
    // A stored mode outside 0..3 is clamped, so 5 shows "User text"; a missing mode shows "None".
    LabelModeCombo->setCurrentIndex(mode == NoValue ? 0 : std::clamp(int(mode), 0, 3));
    LabelModeCombo->setVisible(chart_.UseLabelModes);
    grid->addWidget(LabelModeCombo, 4, 1);
    // Apply stores a single space for an empty text, and the trim turns that back into an empty
    // edit.
    LabelTextEdit = new QLineEdit(propString(a[7]).trimmed(), this);
    grid->addWidget(new QLabel(QStringLiteral("Text"), this), 5, 0);
    grid->addWidget(LabelTextEdit, 5, 1);
    auto *color = new QPushButton(QStringLiteral("Color"), this);
    auto *pen = new QPushButton(QStringLiteral("Pen"), this);
    auto *brush = new QPushButton(QStringLiteral("Brush"), this);
    CopyColorCheck = new QCheckBox(this);
    CopyPenCheck = new QCheckBox(this);
    CopyBrushCheck = new QCheckBox(this);
    CopyGradientCheck = new QCheckBox(this); // gradient: copied with the others
    CopyLabelModeCheck = new QCheckBox(this);
    CopyGradientCheck->setVisible(false);
    CopyLabelModeCheck->setVisible(chart_.UseLabelModes);
    for (QCheckBox *c : {CopyColorCheck, CopyPenCheck, CopyBrushCheck, CopyGradientCheck, CopyLabelModeCheck})
        c->setToolTip(QStringLiteral("Copy to all polygons"));
    grid->addWidget(color, 6, 0);
    grid->addWidget(CopyColorCheck, 6, 1);
    grid->addWidget(pen, 7, 0);
    grid->addWidget(CopyPenCheck, 7, 1);
    grid->addWidget(brush, 8, 0);
    grid->addWidget(CopyBrushCheck, 8, 1);
    grid->addWidget(CopyLabelModeCheck, 4, 2);
    connect(color, &QPushButton::clicked, this, [this] { ColorClick(); });
    connect(pen, &QPushButton::clicked, this, [this] { PenClick(); });
    connect(brush, &QPushButton::clicked, this, [this] { BrushClick(); });
    auto *apply = new QPushButton(QStringLiteral("Apply"), this);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    auto *asDefault = new QPushButton(QStringLiteral("As default"), this);
    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    // Close applies first, so leaving through this button keeps the edits; the window's own close
    // button does not apply.
    connect(close, &QPushButton::clicked, this, [this] {
        Apply();
        accept();
    });
    connect(asDefault, &QPushButton::clicked, this, [this] { AsDefault(); });
    grid->addWidget(apply, 9, 0);
    grid->addWidget(close, 9, 1);
    grid->addWidget(asDefault, 9, 2);
}

bool BodyParametersDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        const QObject *edits[] = {ResistivityEdit, PolarizabilityEdit, DensityEdit, SusceptibilityEdit};
        for (int k = 0; k < 4; ++k)
            if (watched == edits[k]) {
                OpenMinMax(k);
                // Returning true consumes the press, so the line edit gets no right click of its
                // own.
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void BodyParametersDialog::OpenMinMax(int parameter)
{
    PolyProps &a = chart_.model.Polygons.at(body_).at(part_).aaa;
    // Each parameter owns two adjacent slots: 0 uses 20/21, 1 uses 22/23, 2 uses 24/25 and 3 uses
    // 26/27.
    const int minSlot = 20 + 2 * parameter, maxSlot = minSlot + 1;
    const bool absolute = parameter < 2;
    QString lo = MinMaxSlotText(a[std::size_t(minSlot)], absolute);
    QString hi = MinMaxSlotText(a[std::size_t(maxSlot)], absolute);
    RunMinMaxDialog(ask_, this, lo, hi);
    const QLineEdit *edits[] = {ResistivityEdit, PolarizabilityEdit, DensityEdit, SusceptibilityEdit};
    // The value checked against the new bounds comes from the edit, not from the stored slot, so
    // an unapplied entry counts. If the edit is not a number, nothing is written.
    const double v = TextToFloatChecked(edits[parameter]->text().toStdString(), false, 0, 0);
    ApplyMinMax(a, minSlot, maxSlot, v, TextToFloatChecked(lo.toStdString(), false, 0, 0),
                TextToFloatChecked(hi.toStdString(), false, 0, 0));
}

void BodyParametersDialog::ColorClick()
{
    if (shape_ < 0 || shape_ >= int(chart_.Shapes->shapes.size()))
        return;
    auto &s = chart_.Shapes->shapes[std::size_t(shape_)];
    // The chosen colour also goes to the brush so the fill follows; a cancelled choice leaves both
    // as they were.
    const std::optional<QColor> c = ask_.Color(QString(), qelt::colorFromInt(s.color));
    if (!c)
        return;
    s.color = qelt::colorToInt(*c);
    s.brush.color = s.color;
    chart_.chart().invalidate();
}

void BodyParametersDialog::PenClick()
{
    if (shape_ < 0 || shape_ >= int(chart_.Shapes->shapes.size()))
        return;
    qelt::EditPen(ask_, this, chart_.Shapes->shapes[std::size_t(shape_)].pen, QStringLiteral("Pen"));
    chart_.chart().invalidate();
}

void BodyParametersDialog::BrushClick()
{
    if (shape_ < 0 || shape_ >= int(chart_.Shapes->shapes.size()))
        return;
    auto &b = chart_.Shapes->shapes[std::size_t(shape_)].brush;
    int pattern = int(b.style);
    std::int32_t color = b.color;
    if (EditPatternColor(ask_, this, pattern, color, false)) {
        // Only the eight built-in fills 0..7 are stored; a larger pattern from the dialog becomes
        // 7.
        b.style = qelt::BrushFill(std::clamp(pattern, 0, 7));
        b.color = color;
    }
    chart_.chart().invalidate();
}

void BodyParametersDialog::Apply()
{
    // The shape index is looked up again before use. PartStyleFromShape then copies that shape's
    // colour, pen and brush into the part's slots, before the other fields are written over them.
    shape_ = chart_.ShapeOfPart(body_, part_);
    chart_.PartStyleFromShape(body_, part_, shape_);
    PolyProps &a = chart_.model.Polygons.at(body_).at(part_).aaa;
    const std::pair<QLineEdit *, int> numbers[] = {
        {ResistivityEdit, 12}, {PolarizabilityEdit, 13}, {DensityEdit, 10}, {SusceptibilityEdit, 11}};
    for (const auto &[edit, slot] : numbers) {
        const double v = TextToFloatChecked(edit->text().toStdString(), false, 0, 0);
        // A text that is not a number, such as "*", leaves the stored value unchanged.
        if (v != NoValue)
            a[std::size_t(slot)] = v;
    }
    // The mode is written only when label modes are in use, so a hidden combo never overwrites the
    // stored mode.
    if (chart_.UseLabelModes)
        a[8] = std::int32_t(LabelModeCombo->currentIndex());
    a[7] = LabelTextEdit->text().isEmpty() ? std::string(" ") : LabelTextEdit->text().toStdString();
    // Copied slots are 4 colour, 2 pen, 1 brush, 3 gradient and 8 label mode.
    const std::pair<QCheckBox *, int> copies[] = {{CopyColorCheck, 4},
                                                  {CopyPenCheck, 2},
                                                  {CopyBrushCheck, 1},
                                                  {CopyGradientCheck, 3},
                                                  {CopyLabelModeCheck, 8}};
    for (const auto &[box, slot] : copies) {
        if (!box->isChecked())
            continue;
        for (std::size_t b = 0; b < chart_.model.Polygons.size(); ++b)
            for (std::size_t p = 0; p < chart_.model.Polygons[b].size(); ++p)
                if (b != 0 || p != 0)
                    chart_.model.Polygons[b][p].aaa[std::size_t(slot)] = a[std::size_t(slot)];
    }
    // RebuildShapes regenerates the chart shapes from the changed props, so shape_ is looked up
    // once more afterwards. FireChangeModel then announces the change.
    chart_.RebuildShapes();
    shape_ = chart_.ShapeOfPart(body_, part_);
    chart_.FireChangeModel();
}

void BodyParametersDialog::AsDefault()
{
    Apply();
    // Apply runs first, so the default takes the props exactly as just written, including the
    // shape style copied in.
    DefaultPolyProps = chart_.model.Polygons.at(body_).at(part_).aaa;
}

} // namespace geology
