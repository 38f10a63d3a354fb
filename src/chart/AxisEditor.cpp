/*
 * A modal editor for one chart axis. The constructor builds six tab pages of widgets, connects
 * their handlers, then loads the axis into them. Most handlers go through writeBack, which does
 * nothing while loading_ is set and otherwise applies the change and calls RefreshScale. The pen
 * buttons edit a copy and store it only when the pen dialog is confirmed. The limit and increment
 * buttons ask for a number through prompts_, write the scale, refresh it and reload the form.
 * EditChartAxis runs the form for one axis of a chart and copies the AxisBehind and DrawRuler
 * boxes back afterwards.
 */
#include "chart/AxisEditor.h"

#include "chart/Chart.h"
#include "chart/ChartDialogs.h"
#include "chart/FormatFloat.h"
#include "chart/HtmlText.h"
#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

namespace qelt
{

namespace
{

// The widget has no parent yet. The layout it is added to reparents it to the page, and the page
// then owns it.
QCheckBox *check(const QString &caption, const QString &hint = {})
{
    auto *c = new QCheckBox(caption);
    c->setToolTip(hint);
    return c;
}

QSpinBox *spin(int lo, int hi, const QString &hint = {})
{
    auto *s = new QSpinBox;
    s->setRange(lo, hi);
    s->setToolTip(hint);
    return s;
}

QPushButton *button(const QString &caption, const QString &hint = {})
{
    auto *b = new QPushButton(caption);
    b->setToolTip(hint);
    return b;
}

// Stored limits are shown as ds * (value + DisplayOffset), and entries are mapped back by the
// inverse. For example, with DisplayScale 1000 and DisplayOffset 0, a Minimum of 0.002 is shown as
// 2.
double displayScale(const AxisScale &s)
{
    return s.DisplayScale != 0 ? s.DisplayScale : 1.0; // a zero scale would lose every entry
}

} // namespace

// Gives the key used in the prompt captions. Bottom breaks out to the final return, so any value
// not matched above also yields "BottomAxis".
QString AxisKeyName(const Axis &axis)
{
    switch (axis.kind()) {
    case AxisKind::Left:
        return QStringLiteral("LeftAxis");
    case AxisKind::Right:
        return QStringLiteral("RightAxis");
    case AxisKind::Top:
        return QStringLiteral("TopAxis");
    case AxisKind::Bottom:
        break;
    }
    return QStringLiteral("BottomAxis");
}

// The order is required. Every Build step creates widgets that ConnectHandlers wires, and loading
// comes last so that handlers not guarded by loading_ run once on the loaded values. For example,
// ETitle's textChanged draws the first preview.
AxisEditorForm::AxisEditorForm(Axis &axis, QWidget *parent) : QDialog(parent), axis_(axis)
{
    setSizeGripEnabled(true);
    pages = new QTabWidget;
    auto *top = new QVBoxLayout(this);
    top->addWidget(pages);

    BuildScalesPage();
    BuildTitlePage();
    BuildLabelsPage();
    BuildTicksPage();
    BuildMinorPage();
    BuildPositionPage();
    ConnectHandlers();
    LoadFromAxis();
}

// "Scales": automatic and fixed limits, offsets, log base, rounding and the LinLog options.
void AxisEditorForm::BuildScalesPage()
{
    auto *scales = new QWidget;
    auto *g = new QGridLayout(scales);
    CBAuto =
        check(QStringLiteral("Auto"), QStringLiteral("Finding minimum and maximum of axis automatically. "));
    CBVisible = check(QStringLiteral("Visible"));
    CBLogarithmic =
        check(QStringLiteral("Logarithmic"), QStringLiteral("Switch axis to logarithmic or linear scale."));
    CBInverted = check(QStringLiteral("Inverted"), QStringLiteral("Invert axis direction."));
    LIncrement = new QLabel;
    BIncre =
        button(QStringLiteral("&Change..."), QStringLiteral("Set desired axis labels step. For linear scale "
                                                            "only.\r\nZero means automatic labels step."));
    LMin = new QLabel;
    LMax = new QLabel;
    CBAutoMin =
        check(QStringLiteral("Aut&o"), QStringLiteral("Check ON for finding axis minimum automatically."));
    CBAutoMax =
        check(QStringLiteral("A&uto"), QStringLiteral("Check ON for finding axis maximum automatically."));
    BMinChange = button(QStringLiteral("Cha&nge..."), QStringLiteral("Set axis minimum if Auto is OFF."));
    BMaxChange = button(QStringLiteral("C&hange..."), QStringLiteral("Set axis maximum if Auto is OFF."));
    LMinOff = new QLabel(QStringLiteral("Offset:"));
    LMaxOff = new QLabel(QStringLiteral("Offset:"));
    EMinOff = spin(-10000, 10000);
    EMaxOff = spin(-10000, 10000);
    LBase = new QLabel(QStringLiteral("Base"));
    ELogBase = new QLineEdit(QStringLiteral("10"));
    LogE = check(QStringLiteral("e"));
    CBRoundedLimits =
        check(QStringLiteral("Rounded limits"),
              QStringLiteral("Check ON this option for rounded minimum and maximum of axis.\r\nIn case of "
                             "logarighmic axis min/max rounded to logarithmic decades. \r\nRounded minimum "
                             "is always less or equal minimum.\r\nRounded maximum is always great or equal "
                             "maximum.\r\n"));
    // LinLogGroup is created here, so this call must come before it is placed in row 7.
    BuildLinLogGroup();
    g->addWidget(CBAuto, 0, 0);
    g->addWidget(CBVisible, 0, 1);
    g->addWidget(CBLogarithmic, 1, 0);
    g->addWidget(CBInverted, 1, 1);
    g->addWidget(LIncrement, 2, 0);
    g->addWidget(BIncre, 2, 1);
    g->addWidget(LMin, 3, 0);
    g->addWidget(CBAutoMin, 3, 1);
    g->addWidget(BMinChange, 3, 2);
    g->addWidget(LMinOff, 3, 3);
    g->addWidget(EMinOff, 3, 4);
    g->addWidget(LMax, 4, 0);
    g->addWidget(CBAutoMax, 4, 1);
    g->addWidget(BMaxChange, 4, 2);
    g->addWidget(LMaxOff, 4, 3);
    g->addWidget(EMaxOff, 4, 4);
    g->addWidget(LBase, 5, 0);
    g->addWidget(ELogBase, 5, 1);
    g->addWidget(LogE, 5, 2);
    g->addWidget(CBRoundedLimits, 6, 0, 1, 2);
    g->addWidget(LinLogGroup, 7, 0, 1, 5);
    pages->addTab(scales, QStringLiteral("Scales"));
}

void AxisEditorForm::BuildLinLogGroup()
{
    // Shown only while the Logarithmic box is checked (see updateLogControls).
    LinLogGroup = new QGroupBox(QStringLiteral("LinLog options"));
    auto *lg = new QGridLayout(LinLogGroup);
    EDecadesToZero =
        spin(1, 15,
             QStringLiteral("Number of logarithmic decades between axis maximum and zero.\r\nIn case of "
                            "min/max both positive or negative doesn't apply."));
    // This is only a start value; LoadFromAxis overwrites it with the scale's DecadesToZero while
    // the box's signals are blocked.
    EDecadesToZero->setValue(1);
    CBMinDecade = check(QStringLiteral("Min dec"));
    EMinDecade = new QLineEdit;
    EMinDecade->setToolTip(
        QStringLiteral("Minminal decade value(before zero). It will be used if checkbox is ON. "
                       "\r\nIn case of min/max both positive or negative doesn't apply."));
    lg->addWidget(new QLabel(QStringLiteral("Dec shift")), 0, 0);
    lg->addWidget(EDecadesToZero, 0, 1);
    lg->addWidget(CBMinDecade, 1, 0);
    lg->addWidget(EMinDecade, 1, 1);
}

// "Title": caption, angle, size and the HTML preview.
void AxisEditorForm::BuildTitlePage()
{
    auto *title = new QWidget;
    auto *tf = new QFormLayout(title);
    ETitle = new QLineEdit;
    ETitle->setToolTip(QStringLiteral("Title caption can be edited here. Support HTML commands."));
    ETitleAngle = spin(0, 359, QStringLiteral("Angle of caption, options can't be applied for some cases"));
    ETitleSize = spin(0, 1000, QStringLiteral("Size of caption, options can't be applied for some cases"));
    CBTitleVisible = check(QStringLiteral("&Visible"), QStringLiteral("Show or hide axis title"));
    LTitleAngle = new QLabel(QStringLiteral("&Angle:"));
    LTitleSize = new QLabel(QStringLiteral("Si&ze:"));
    TitlePreview = new QLabel;
    // ETitleChange renders the preview into an image of exactly this size, 300 by 40 pixels.
    TitlePreview->setFixedSize(300, 40);
    tf->addRow(QStringLiteral("&Title:"), ETitle);
    tf->addRow(LTitleAngle, ETitleAngle);
    tf->addRow(LTitleSize, ETitleSize);
    tf->addRow(CBTitleVisible);
    tf->addRow(TitlePreview);
    pages->addTab(title, QStringLiteral("Title"));
}

void AxisEditorForm::BuildLabelsPage()
{
    auto *labels = new QWidget;
    auto *lf = new QFormLayout(labels);
    CBLabels = check(QStringLiteral("V&isible"), QStringLiteral("Show or hide axis labels"));
    ELabelsSize = spin(0, 1000,
                       QStringLiteral("Offset of axis depends on labels size.\r\nIf zero offset calculate "
                                      "automatically."));
    ELabelsAngle = spin(0, 359, QStringLiteral("Angle of exis labels"));
    ELabelsSeparation =
        spin(0, 1000, QStringLiteral("Minimal spacing between labels. In percents of label size."));
    CBMultiLine = check(QStringLiteral("Multi-lin&e"));
    CBAlternate = check(QStringLiteral("&Alternate"));
    CBLabelOnAxis = check(QStringLiteral("Label On A&xis"));
    CBRoundFirst = check(QStringLiteral("Ro&und First"));
    lf->addRow(CBLabels);
    lf->addRow(QStringLiteral("Si&ze:"), ELabelsSize);
    lf->addRow(QStringLiteral("&Angle:"), ELabelsAngle);
    lf->addRow(QStringLiteral("&Min. Separation %:"), ELabelsSeparation);
    lf->addRow(CBMultiLine);
    lf->addRow(CBAlternate);
    lf->addRow(CBLabelOnAxis);
    lf->addRow(CBRoundFirst);
    pages->addTab(labels, QStringLiteral("Labels"));
}

void AxisEditorForm::BuildTicksPage()
{
    auto *ticks = new QWidget;
    auto *kf = new QFormLayout(ticks);
    BAxisPen = button(QStringLiteral("&Axis..."), QStringLiteral("Graphical settings of axis line"));
    BGrid = button(QStringLiteral("&Grid..."), QStringLiteral("Graphical settings of grid lines for axis"));
    BTicks = button(QStringLiteral("T&icks..."), QStringLiteral("Graphical settings for ticks on axis"));
    BInner =
        button(QStringLiteral("I&nner..."), QStringLiteral("Graphical settings for inner ticks on axis"));
    ETickLength = spin(0, 1000, QStringLiteral("Length of ticks in pixels"));
    EInnerLength = spin(0, 1000, QStringLiteral("Length of inner ticks in pixels"));
    CBCentered = check(QStringLiteral("C&entered"), QStringLiteral("Show ticks in labels only"));
    CBAxisBehind =
        check(QStringLiteral("Axis behind"), QStringLiteral("Draw axis and grid before or after image"));
    CBDrawRuler = check(QStringLiteral("Draw ruler"));
    kf->addRow(BAxisPen, BGrid);
    kf->addRow(BTicks, ETickLength);
    kf->addRow(BInner, EInnerLength);
    kf->addRow(CBCentered);
    kf->addRow(CBAxisBehind);
    kf->addRow(CBDrawRuler);
    pages->addTab(ticks, QStringLiteral("Ticks"));
}

void AxisEditorForm::BuildMinorPage()
{
    auto *minor = new QWidget;
    auto *mf = new QFormLayout(minor);
    BMinorTicks =
        button(QStringLiteral("&Ticks..."), QStringLiteral("Graphical settings for additional axis ticks"));
    BMinorGrid =
        button(QStringLiteral("&Grid..."), QStringLiteral("Graphical settings for additional axis grid."));
    EMinorLength = spin(0, 1000, QStringLiteral("Length of additional ticks in pixels"));
    EMinorCount = spin(0, 1000, QStringLiteral("Number of intermediate ticks"));
    mf->addRow(BMinorTicks, EMinorLength);
    mf->addRow(QStringLiteral("&Count:"), EMinorCount);
    mf->addRow(BMinorGrid);
    pages->addTab(minor, QStringLiteral("Minor"));
}

void AxisEditorForm::BuildPositionPage()
{
    auto *position = new QWidget;
    auto *pf = new QFormLayout(position);
    EPosition = spin(-1000, 1000, QStringLiteral("Axis offset in percent of box's size"));
    EStart = spin(-1000, 1000, QStringLiteral("Start axis position in percent of box side"));
    EEnd = spin(-1000, 1000, QStringLiteral("End axis position in percent of box side"));
    CBOtherSide = check(QStringLiteral("&Other side"), QStringLiteral("Move axis to other side of plot"));
    pf->addRow(QStringLiteral("&Position %:"), EPosition);
    pf->addRow(QStringLiteral("St&art %:"), EStart);
    pf->addRow(QStringLiteral("&End %:"), EEnd);
    pf->addRow(CBOtherSide);
    pages->addTab(position, QStringLiteral("Position"));
}

// User clicks only (clicked), so loading the pages does not write back.
void AxisEditorForm::ConnectHandlers()
{
    AxisScale &s = axis_.scale;
    connect(CBLogarithmic, &QCheckBox::clicked, this, [this] { CBLogarithmicClick(); });
    // textChanged also fires on programmatic setText, from LoadFromAxis and LogEClick.
    // ELogBaseChange checks loading_ itself, so only the LogEClick path applies the new base.
    connect(ELogBase, &QLineEdit::textChanged, this, [this] { ELogBaseChange(); });
    connect(LogE, &QCheckBox::clicked, this, [this] { LogEClick(); });
    connect(CBMinDecade, &QCheckBox::clicked, this, [this] { CBMinDecadeClick(); });
    // This one bypasses writeBack and is not guarded by loading_. LoadFromAxis blocks this box's
    // signals instead and calls the handler once itself.
    connect(EDecadesToZero, &QSpinBox::valueChanged, this, [this] { EDecadesToZeroChange(); });
    // textEdited fires only for user edits. The value is applied while the box has focus, or while
    // the dialog is not yet shown. The handler's bool result is discarded.
    connect(EMinDecade, &QLineEdit::textEdited, this, [this] {
        if (EMinDecade->hasFocus() || !isVisible())
            EMinDecadeChange();
    });
    connect(CBRoundedLimits, &QCheckBox::clicked, this, [this] { CBRoundedLimitsClick(); });
    connect(CBAxisBehind, &QCheckBox::clicked, this, [this] { CBAxisBehindClick(); });
    connect(CBDrawRuler, &QCheckBox::clicked, this, [this] { CBDrawRulerClick(); });
    connect(ETitle, &QLineEdit::textChanged, this, [this] { ETitleChange(); });
    connect(BIncre, &QPushButton::clicked, this, [this] { BIncreClick(); });
    connect(BMinChange, &QPushButton::clicked, this, [this] { EditAxisLimit(false); });
    connect(BMaxChange, &QPushButton::clicked, this, [this] { EditAxisLimit(true); });
    // toggled also fires for setChecked, including during LoadFromAxis and EditAxisLimit.
    // writeBack's loading_ check keeps a load from writing back. The s reference to axis_.scale is
    // captured by reference in each handler.
    connect(CBAuto, &QCheckBox::toggled, this, [this, &s](bool on) {
        writeBack([&] { s.Automatic = s.AutomaticMinimum = s.AutomaticMaximum = on; });
    });
    connect(CBAutoMin, &QCheckBox::toggled, this,
            [this, &s](bool on) { writeBack([&] { s.AutomaticMinimum = on; }); });
    connect(CBAutoMax, &QCheckBox::toggled, this,
            [this, &s](bool on) { writeBack([&] { s.AutomaticMaximum = on; }); });
    connect(EMinOff, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.MinimumOffset = v; }); });
    connect(EMaxOff, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.MaximumOffset = v; }); });
    connect(CBInverted, &QCheckBox::clicked, this,
            [this, &s](bool on) { writeBack([&] { s.Inverted = on; }); });
    connect(CBVisible, &QCheckBox::clicked, this,
            [this](bool on) { writeBack([&] { axis_.visible = on; }); });
    connect(ETitleAngle, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.titleAngle = v; }); });
    connect(ETitleSize, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.TitleSize = v; }); });
    connect(CBTitleVisible, &QCheckBox::clicked, this,
            [this](bool on) { writeBack([&] { axis_.titleVisible = on; }); });
    connect(CBLabels, &QCheckBox::clicked, this, [this](bool on) { writeBack([&] { axis_.labels = on; }); });
    connect(ELabelsSize, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.LabelsSize = v; }); });
    connect(ELabelsAngle, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.LabelsAngle = v; }); });
    connect(ELabelsSeparation, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.LabelsSeparation = v; }); });
    connect(ETickLength, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.TickLength = v; }); });
    connect(EInnerLength, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.TickInnerLength = v; }); });
    connect(EMinorLength, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.MinorTickLength = v; }); });
    connect(EMinorCount, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.MinorTickCount = v; }); });
    connect(EPosition, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.PositionPercent = v; }); });
    connect(EStart, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.StartPosition = v; }); });
    connect(EEnd, &QSpinBox::valueChanged, this,
            [this](int v) { writeBack([&] { axis_.EndPosition = v; }); });
    connect(CBOtherSide, &QCheckBox::clicked, this,
            [this](bool on) { writeBack([&] { axis_.OtherSide = on; }); });
    // The pen is edited on a copy. When flag is given, the pen's visible field is seeded from the
    // matching axis switch (grid, ticks and so on) and written back to it. The axis pen passes
    // nullptr, so its own visible field is kept. The dialog caption strips '&' and "..." from the
    // button text, so "&Grid..." becomes "Grid". A cancelled edit changes nothing; a confirmed one
    // only invalidates the chart and does not call RefreshScale.
    const auto penButton = [this](QPushButton *b, PenStyle &pen, bool *flag) {
        connect(b, &QPushButton::clicked, this, [this, b, &pen, flag] {
            PenStyle p = pen;
            if (flag)
                p.visible = *flag;
            if (!EditPen(Ask(), this, p, b->text().remove('&').remove(QStringLiteral("..."))))
                return;
            pen = p;
            if (flag)
                *flag = p.visible;
            axis_.chart().invalidate();
        });
    };
    penButton(BAxisPen, axis_.axisPen, nullptr);
    penButton(BGrid, axis_.gridPen, &axis_.grid);
    penButton(BTicks, axis_.ticksPen, &axis_.ticks);
    penButton(BInner, axis_.ticksInnerPen, &axis_.TicksInner);
    penButton(BMinorTicks, axis_.minorTicksPen, &axis_.minorTicks);
    penButton(BMinorGrid, axis_.minorGridPen, &axis_.minorGrid);
}

// Every guarded widget handler ends in a full RefreshScale, so each spin-box step re-runs the
// scale and the chart's callback.
void AxisEditorForm::writeBack(const std::function<void()> &change)
{
    if (loading_)
        return;
    change();
    axis_.RefreshScale();
}

void AxisEditorForm::LoadFromAxis()
{
    AxisScale &s = axis_.scale;
    const double ds = displayScale(s);
    // These labels emit no signals, so they are filled before loading_ is raised.
    LIncrement->setText(s.Increment == 0 ? QStringLiteral("auto")
                                         : formatFloat(axis_.AxisValuesFormat, s.Increment));
    // For example, Minimum 5, DisplayOffset 1 and DisplayScale 2 are shown as 2 * (5 + 1) = 12.
    LMin->setText(formatFloat(axis_.AxisValuesFormat, ds * (s.Minimum + s.DisplayOffset)));
    LMax->setText(formatFloat(axis_.AxisValuesFormat, ds * (s.Maximum + s.DisplayOffset)));
    loading_ = true;
    CBAuto->setChecked(s.Automatic);
    CBAutoMin->setChecked(s.AutomaticMinimum);
    CBAutoMax->setChecked(s.AutomaticMaximum);
    EMinOff->setValue(axis_.MinimumOffset);
    EMaxOff->setValue(axis_.MaximumOffset);
    CBLogarithmic->setChecked(s.Logarithmic);
    // The e box is checked only when the base equals std::numbers::e exactly.
    LogE->setChecked(s.LogarithmicBase == std::numbers::e);
    ELogBase->setText(formatGeneral(s.LogarithmicBase));
    EMinDecade->setText(formatGeneral(s.MinDecade));
    CBInverted->setChecked(s.Inverted);
    CBVisible->setChecked(axis_.visible);
    ETitle->setText(axis_.title);
    ETitleAngle->setValue(axis_.titleAngle);
    ETitleSize->setValue(axis_.TitleSize);
    CBTitleVisible->setChecked(axis_.titleVisible);
    CBLabels->setChecked(axis_.labels);
    ELabelsSize->setValue(axis_.LabelsSize);
    ELabelsAngle->setValue(axis_.LabelsAngle);
    ELabelsSeparation->setValue(axis_.LabelsSeparation);
    CBMultiLine->setChecked(axis_.LabelsMultiLine);
    CBAlternate->setChecked(s.LabelsAlternate);
    CBLabelOnAxis->setChecked(axis_.LabelsOnAxis);
    CBRoundFirst->setChecked(axis_.RoundFirstLabel);
    ETickLength->setValue(axis_.TickLength);
    EInnerLength->setValue(axis_.TickInnerLength);
    EMinorLength->setValue(axis_.MinorTickLength);
    EMinorCount->setValue(axis_.MinorTickCount);
    CBCentered->setChecked(axis_.GridCentered);
    CBAxisBehind->setChecked(axis_.chart().AxisBehind);
    CBDrawRuler->setChecked(axis_.DrawRuler);
    // The axis stores these positions as doubles while the spin boxes hold ints. std::lround
    // rounds halves away from zero, so 12.5 shows as 13.
    EPosition->setValue(int(std::lround(axis_.PositionPercent)));
    EStart->setValue(int(std::lround(axis_.StartPosition)));
    EEnd->setValue(int(std::lround(axis_.EndPosition)));
    CBOtherSide->setChecked(axis_.OtherSide);
    loading_ = false;
    // The LinLog boxes write their values back (and re-run the scale), as their handlers do.
    const QSignalBlocker block(EDecadesToZero);
    // setChecked does not emit clicked, so neither the MinDecade box nor the RoundedLimits box
    // fires its handler here. The three calls below apply all three LinLog values explicitly, and
    // the blocker keeps EDecadesToZero from also firing. As a result, every load runs
    // AdjustAxisLimits and recompute through CBRoundedLimitsClick.
    EDecadesToZero->setValue(s.DecadesToZero);
    CBMinDecade->setChecked(s.UseMinDecade);
    CBRoundedLimits->setChecked(s.RoundedLimits);
    CBMinDecadeClick();
    EDecadesToZeroChange();
    CBRoundedLimitsClick();
    updateLogControls();
}

// The base edit needs the Logarithmic box to be both checked and enabled. The e box is disabled
// once checked, because clicking it can only set the base to e, not clear it.
void AxisEditorForm::updateLogControls()
{
    LinLogGroup->setVisible(CBLogarithmic->isChecked());
    const bool baseOn = CBLogarithmic->isChecked() && CBLogarithmic->isEnabled();
    ELogBase->setEnabled(baseOn);
    LogE->setEnabled(baseOn && !LogE->isChecked());
}

// Tailors the form for editing one axis. It sets the window title from the axis kind, hides the
// controls this mode does not offer, and hides the ruler option on 3D charts. Angle and size are
// hidden for HTML titles.
void AxisEditorForm::prepareSingleAxis()
{
    Chart &c = axis_.chart();
    const AxisKind k = axis_.kind();
    setWindowTitle(k == AxisKind::Left    ? QStringLiteral("Left axis edit")
                   : k == AxisKind::Right ? QStringLiteral("Right axis edit")
                   : k == AxisKind::Top   ? QStringLiteral("Top axis edit")
                                          : QStringLiteral("Bottom axis edit"));
    CBAxisBehind->setChecked(c.AxisBehind);
    CBDrawRuler->setChecked(axis_.DrawRuler);
    CBDrawRuler->setVisible(!c.is3D());
    for (QWidget *w : std::initializer_list<QWidget *>{LMinOff, EMinOff, LMaxOff, EMaxOff, CBVisible, LBase,
                                                       ELogBase, LogE, CBAlternate, CBLabelOnAxis,
                                                       CBRoundFirst, CBMultiLine, CBCentered})
        w->hide();
    if (axis_.HtmlTitle)
        for (QWidget *w : std::initializer_list<QWidget *>{LTitleAngle, ETitleAngle, LTitleSize, ETitleSize})
            w->hide();
}

// LinLog and base settings only affect a logarithmic scale, so a linear axis skips the refresh.
// The stored values still change.
void AxisEditorForm::refreshIfLog()
{
    if (axis_.logarithmic())
        axis_.RefreshScale();
}

// setLogarithmic can throw AxisError; the header notes that it refuses date-time axes. On that
// path the flag is forced off in both the scale and the box, and the message is shown as a
// warning.
void AxisEditorForm::CBLogarithmicClick()
{
    try {
        axis_.setLogarithmic(CBLogarithmic->isChecked());
    } catch (const AxisError &e) {
        axis_.scale.Logarithmic = false;
        CBLogarithmic->setChecked(false);
        prompts_->Tell(MessageKind::Warning, windowTitle(), QString::fromUtf8(e.what()));
    }
    updateLogControls();
}

// Unparsable text keeps the current base. Bases 0 and 1 are ignored, because a logarithm in base 1
// has no finite value. For example, "2" stores base 2 and refreshes a log axis, while "1" leaves
// the stored base as it was even though the box still shows "1".
void AxisEditorForm::ELogBaseChange()
{
    if (loading_)
        return;
    AxisScale &s = axis_.scale;
    double v = TextToFloatChecked(ELogBase->text().toStdString(), false, 0, 0);
    if (v == NoValue)
        v = s.LogarithmicBase;
    if (v != 0 && v != 1) {
        s.LogarithmicBase = v;
        refreshIfLog();
    }
    LogE->setChecked(s.LogarithmicBase == std::numbers::e);
    LogE->setEnabled(!LogE->isChecked());
}

// Setting the text fires ELogBaseChange, which stores e as the base and refreshes a log axis.
void AxisEditorForm::LogEClick()
{
    ELogBase->setText(formatGeneral(std::numbers::e));
    LogE->setEnabled(false);
}

// The minimum decade and the decades-to-zero count are exclusive, so only the control in use is
// enabled. The scale flag is written before the refresh.
void AxisEditorForm::CBMinDecadeClick()
{
    const bool on = CBMinDecade->isChecked();
    EMinDecade->setEnabled(on);
    EDecadesToZero->setEnabled(!on);
    axis_.scale.UseMinDecade = on;
    refreshIfLog();
}

void AxisEditorForm::EDecadesToZeroChange()
{
    // Skips while the box shows no text, for example while the user has cleared it mid-edit.
    if (EDecadesToZero->text().isEmpty())
        return;
    axis_.scale.DecadesToZero = EDecadesToZero->value();
    refreshIfLog();
}

// A value is stored only if it is positive and below the larger magnitude of the two limits. For
// example, with Minimum -500 and Maximum 100 the bound is 500: 0.01 is accepted, 1000 is ignored.
// The function returns false only for unparsable text; an out-of-range number still returns true.
bool AxisEditorForm::EMinDecadeChange()
{
    const double v = TextToFloatChecked(EMinDecade->text().toStdString(), false, 0, 0);
    if (v == NoValue)
        return false;
    const AxisScale &s = axis_.scale;
    if (v > 0 && v < std::max(std::fabs(s.Maximum), std::fabs(s.Minimum))) {
        axis_.scale.MinDecade = v;
        refreshIfLog();
    }
    return true;
}

// Not guarded by loading_, so it also runs on every load. It adjusts the limits, recomputes the
// scale and repaints, but skips RefreshScale and with it the OnScaleChanged callback.
void AxisEditorForm::CBRoundedLimitsClick()
{
    axis_.scale.RoundedLimits = CBRoundedLimits->isChecked();
    axis_.AdjustAxisLimits();
    axis_.scale.recompute();
    axis_.chart().invalidate();
}

void AxisEditorForm::CBAxisBehindClick()
{
    axis_.chart().AxisBehind = CBAxisBehind->isChecked();
    axis_.chart().invalidate();
    // update() repaints the dialog itself; invalidate() covers the chart.
    update();
}

void AxisEditorForm::CBDrawRulerClick()
{
    axis_.DrawRuler = CBDrawRuler->isChecked();
    axis_.chart().invalidate();
}

// The title is stored and the chart invalidated before the preview is drawn. The preview uses the
// title font, anchored at the bottom at (10, 20) on a white image.
void AxisEditorForm::ETitleChange()
{
    axis_.title = ETitle->text();
    axis_.chart().invalidate();
    QImage img(TitlePreview->size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        ChartCanvas canvas(p, img.rect());
        canvas.font = axis_.titleFont;
        canvas.vAlign = ChartCanvas::VAlign::Bottom;
        try {
            DrawHtmlText(canvas, 10, 20, axis_.title, true, HtmlRenderer::Preview);
        } catch (const HtmlTextError &) {
            // A caption the renderer refuses shows no preview.
        }
    }
    TitlePreview->setPixmap(QPixmap::fromImage(img));
}

// Returns nullopt when the prompt is cancelled. Unparsable text returns the shown number, so the
// caller sees the old value as if it had been re-entered.
std::optional<double> AxisEditorForm::askNumber(const QString &caption, double shown)
{
    const std::optional<QString> text =
        prompts_->Text(QStringLiteral("Axis Maximum and Minimum"), caption, formatGeneral(shown));
    if (!text)
        return std::nullopt;
    const double v = TextToFloatChecked(text->toStdString(), false, 0, 0);
    return v == NoValue ? shown : v;
}

// The caption reads, for example, "Desired LeftAxis Increment". An increment of 0 means an
// automatic step. LoadFromAxis then refreshes the increment and limit labels from the recomputed
// scale.
void AxisEditorForm::BIncreClick()
{
    const auto v =
        askNumber(QStringLiteral("Desired %1 Increment").arg(AxisKeyName(axis_)), axis_.scale.Increment);
    if (!v)
        return;
    axis_.scale.Increment = *v;
    axis_.RefreshScale();
    LoadFromAxis();
}

// Asks repeatedly until the entry is valid or the prompt is cancelled. After an invalid entry,
// that entry becomes the value offered next. Unparsable text offers the current limit back, which
// passes the check if it is still valid, and so only switches the automatic range off.
void AxisEditorForm::EditAxisLimit(bool maximum)
{
    AxisScale &s = axis_.scale;
    const double ds = displayScale(s);
    const QString caption =
        (maximum ? QStringLiteral("Maximum ") : QStringLiteral("Minimum ")) + AxisKeyName(axis_);
    double shown = ds * (s.DisplayOffset + (maximum ? s.Maximum : s.Minimum));
    for (;;) {
        const auto entered = askNumber(caption, shown);
        if (!entered)
            return;
        // This inverts the display mapping. With DisplayScale 2 and DisplayOffset 1, an entry of
        // 12 stores 12 / 2 - 1 = 5.
        const double v = *entered / ds - s.DisplayOffset;
        // Limits must stay strictly ordered, so a maximum equal to the minimum is refused.
        const bool valid = maximum ? v > s.Minimum : v < s.Maximum;
        if (!valid) {
            shown = *entered;
            continue;
        }
        (maximum ? s.Maximum : s.Minimum) = v;
        (maximum ? CBAutoMax : CBAutoMin)->setChecked(false);
        s.Automatic = false;
        (maximum ? s.AutomaticMaximum : s.AutomaticMinimum) = false;
        axis_.RefreshScale();
        LoadFromAxis();
        return;
    }
}

void EditChartAxis(QWidget *parent, Chart &chart, Axis &axis, Prompts *prompts)
{
    // An axis belonging to another chart is ignored without showing the dialog.
    if (&axis.chart() != &chart)
        return;
    AxisEditorForm form(axis, parent);
    form.resize(400, 300);
    form.prepareSingleAxis();
    if (prompts)
        form.SetPrompts(*prompts);
    form.Ask().RunDialog(form);
    // The two boxes are copied back however the dialog was closed. Their click handlers have
    // already applied them live, so this also keeps the chart in line with the final state.
    chart.AxisBehind = form.CBAxisBehind->isChecked();
    axis.DrawRuler = form.CBDrawRuler->isChecked();
    chart.invalidate();
}

} // namespace qelt
