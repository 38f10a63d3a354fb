/*
 * Builds the "Program setup" dialog over a shared InversionSettings object. The constructor lays
 * out one tab of combo and spin boxes and wires Apply, Cancel, the ratio box and the check box.
 * LoadSettings turns the settings into control texts. StoreSettings gathers what was typed into a
 * SetupTexts record for StoreSetupTexts, which returns an empty string or the reason for refusal.
 * Apply stores, then reloads the controls, and closes only on success. The check box bypasses that
 * path and writes AutoInitialSmoothing directly, and showEvent resyncs it and redraws the ratio
 * ellipse each time the dialog appears.
 */
#include "app/ProgramSetupDialog.h"

#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

namespace
{

// The ellipse of the smoothness ratio, drawn in its own rectangle.
class EllipseShape : public QWidget
{
  public:
    using QWidget::QWidget;

  protected:
    // The ellipse fills the whole widget, so its proportions come only from the fixed size
    // DrawRatioShape gives the widget; the -1 adjustment keeps the right and bottom outline inside
    // the widget.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }
};

// The items are presets only: an editable box accepts any typed text, which StoreSettings
// validates later, while a fixed box (the start model) is read by index.
QComboBox *comboWith(const QStringList &items, bool editable)
{
    auto *c = new QComboBox;
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

// The text shown in the editable boxes, formatted by the numerics' automatic float format and
// parsed back by StoreSettings.
QString autoText(double v)
{
    return QString::fromStdString(FloatToTextAuto(0, 1, v));
}

} // namespace

ProgramSetupDialog::ProgramSetupDialog(InversionSettings &settings, QWidget *parent)
    : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Program setup"));
    // The stay-on-top hint keeps the dialog above the main window while it is open.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    SmoothingCombo = comboWith({"0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "1"}, true);
    FindSmoothingCheck = new QCheckBox(QStringLiteral("Find at start"));
    FindSmoothingCheck->setToolTip(
        QStringLiteral("Turn this option ON, if you want to find initial smoothing factor"));
    RatioCombo = comboWith({"1", "0.5", "0.1", "2", "10"}, true);
    RatioShape = new EllipseShape;
    RatioShape->setFixedSize(20, 20);
    RatioShape->setToolTip(QStringLiteral("The smoothness ratio drawn as an ellipse's height to its width"));
    IterationsSpin = new QSpinBox;
    // The spin box clamps what is typed, so an iteration count outside 1 to 50 never reaches
    // StoreSettings.
    IterationsSpin->setRange(1, 50);
    MinResistivityCombo = comboWith({"0.0001", "0.001", "0.01", "0.1", "1"}, true);
    MaxResistivityCombo = comboWith({"100000", "10000", "1000", "100", "10"}, true);
    StartModelCombo = comboWith({"App.res", "1D inversion", "Current"}, false);
    HostModelsSpin = new QSpinBox;
    HostModelsSpin->setRange(1, 5);

    auto *general = new QWidget;
    auto *form = new QFormLayout(general);
    auto *smoothRow = new QHBoxLayout;
    smoothRow->addWidget(SmoothingCombo, 1);
    smoothRow->addWidget(FindSmoothingCheck);
    form->addRow(QStringLiteral(" Smoothing factor"), smoothRow);
    auto *ratioRow = new QHBoxLayout;
    ratioRow->addWidget(RatioCombo, 1);
    auto *shapeHolder = new QWidget; // the ellipse moves inside a fixed 24-pixel cell
    shapeHolder->setFixedSize(24, 24);
    // The ellipse is parented to the holder instead of being placed in a layout, so DrawRatioShape
    // can resize and move it without the row changing size.
    RatioShape->setParent(shapeHolder);
    ratioRow->addWidget(shapeHolder);
    form->addRow(QStringLiteral(" Smoothness ratio"), ratioRow);
    auto *stop = new QGroupBox(QStringLiteral("Stop criteria"));
    auto *stopForm = new QFormLayout(stop);
    stopForm->addRow(QStringLiteral("  Iterations number"), IterationsSpin);
    form->addRow(stop);
    auto *limits = new QGroupBox(QStringLiteral("Model limits"));
    auto *limitForm = new QFormLayout(limits);
    limitForm->addRow(QStringLiteral(" Min resistivity, \u03a9\u00b7m"), MinResistivityCombo);
    limitForm->addRow(QStringLiteral(" Max resistivity, \u03a9\u00b7m"), MaxResistivityCombo);
    form->addRow(limits);
    form->addRow(QStringLiteral(" Start model from"), StartModelCombo);
    form->addRow(QStringLiteral("  Host models number"), HostModelsSpin);

    auto *tabs = new QTabWidget;
    tabs->addTab(general, QStringLiteral("General"));
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    apply->setObjectName(QStringLiteral("ApplyButton"));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(tabs);
    top->addLayout(buttons);

    connect(apply, &QPushButton::clicked, this, [this] { Apply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Every edit of the ratio text redraws the preview; text that cannot be read leaves the
    // previous shape in place.
    connect(RatioCombo, &QComboBox::currentTextChanged, this, [this] { DrawRatioShape(); });
    // The box is the setting itself (the data reader ticks it, the Born run clears it), so it
    // follows the setting when shown and changes it at once, whatever button closes the dialog.
    connect(FindSmoothingCheck, &QCheckBox::toggled, this,
            [this](bool on) { settings_.AutoInitialSmoothing = on; });
}

void ProgramSetupDialog::LoadSettings()
{
    // The check box is left out here; showEvent sets it.
    IterationsSpin->setValue(settings_.IterationsNumber);
    MinResistivityCombo->setEditText(autoText(settings_.InversionParamMin));
    MaxResistivityCombo->setEditText(autoText(settings_.InversionParamMax));
    SmoothingCombo->setEditText(autoText(settings_.SmoothingValue));
    RatioCombo->setEditText(autoText(settings_.SmoothingRatio));
    // StartModelSourceNumber turns the stored source into the combo's index.
    StartModelCombo->setCurrentIndex(StartModelSourceNumber(settings_.StartModelSource));
    HostModelsSpin->setValue(settings_.HostModelsNumber);
}

QString ProgramSetupDialog::StoreSettings()
{
    SetupTexts t;
    t.Iterations = IterationsSpin->value();
    // currentText is whatever was typed, not necessarily one of the preset items; no parsing
    // happens in the dialog.
    t.MinText = MinResistivityCombo->currentText().toStdString();
    t.MaxText = MaxResistivityCombo->currentText().toStdString();
    t.SmoothingText = SmoothingCombo->currentText().toStdString();
    t.RatioText = RatioCombo->currentText().toStdString();
    t.StartModel = StartModelCombo->currentIndex();
    t.HostModels = HostModelsSpin->value();
    return QString::fromStdString(StoreSetupTexts(settings_, t));
}

void ProgramSetupDialog::Apply()
{
    // A refusal goes through prompts_ and returns before accept, so the typed texts stay in the
    // boxes for correction.
    if (const QString why = StoreSettings(); !why.isEmpty()) {
        prompts_->Tell(MessageKind::Warning, windowTitle(), why);
        return;
    }
    // The stored values are read back so that the boxes show them in autoText's form rather than
    // as they were typed.
    LoadSettings();
    accept();
}

void ProgramSetupDialog::DrawRatioShape()
{
    // Values that TextToFloatChecked rejects come back as NoValue and leave the last shape drawn.
    const double r =
        TextToFloatChecked(RatioCombo->currentText().toStdString(), true, RatioPreviewMin, RatioPreviewMax);
    if (r == NoValue)
        return;
    // The longer axis is always 20 pixels: r = 2 gives 10 x 20, r = 0.5 gives 20 x 10.
    const int w = r > 1 ? static_cast<int>(std::nearbyint(20.0 / r)) : 20;
    const int h = r > 1 ? 20 : static_cast<int>(std::nearbyint(20.0 * r));
    // The clamp keeps a tiny ratio visible: r = 0.01 gives a height of nearbyint(0.2) = 0, which
    // becomes 1.
    RatioShape->setFixedSize(std::max(w, 1), std::max(h, 1));
    // Centred on the holder, which sits at the ratio box's vertical centre.
    const QWidget *holder = RatioShape->parentWidget();
    // In the 24-pixel holder a 10 x 20 ellipse moves to (7, 2), so it stays centred however the
    // ratio changes its size.
    RatioShape->move((holder->width() - RatioShape->width()) / 2,
                     static_cast<int>(std::nearbyint(holder->height() / 2.0 - RatioShape->height() / 2.0)));
    RatioShape->update();
}

void ProgramSetupDialog::showEvent(QShowEvent *e)
{
    // The setting may have changed while the dialog was hidden; setChecked emits toggled only when
    // the state differs, and then writes back the same value.
    FindSmoothingCheck->setChecked(settings_.AutoInitialSmoothing);
    DrawRatioShape();
    QDialog::showEvent(e);
}

} // namespace qelt
