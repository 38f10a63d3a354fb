/*
 * Builds a setup dialog that edits a referenced InversionSettings object in place. A single
 * General tab holds combo boxes and spin boxes for smoothing, iteration count, resistivity limits,
 * start-model source and host model count, with Apply and Cancel below. LoadSettings copies the
 * settings into the widgets, and StoreSettings collects the widget texts into a SetupTexts record
 * for StoreSetupTexts to convert. Apply stores, reloads and accepts, while Cancel only rejects.
 * The smoothness ratio box reshapes a small ellipse whenever its text changes and each time the
 * dialog is shown.
 */
#include "app/SetupForm.h"

#include "numerics/supermath2d.h"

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
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        // The rectangle is one pixel smaller on the right and bottom, so the outline's last column
        // and row stay inside the 20-pixel widget.
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
    }
};

// The combo box is created without a parent and gets one when its layout is installed on a widget.
// In the editable boxes the list items are only suggestions, and any typed text is kept as the
// current text.
QComboBox *comboWith(const QStringList &items, bool editable)
{
    auto *c = new QComboBox;
    c->addItems(items);
    c->setEditable(editable);
    return c;
}

QString autoText(double v)
{
    // Every numeric text that LoadSettings puts into the boxes goes through FloatToTextAuto with
    // the arguments 0 and 1.
    return QString::fromStdString(FloatToTextAuto(0, 1, v));
}

} // namespace

// Only a reference is kept, so every read and write goes to the caller's settings, which must
// outlive the dialog. The widgets start empty until LoadSettings fills them.
TSetupForm::TSetupForm(InversionSettings &settings, QWidget *parent) : QDialog(parent), settings_(settings)
{
    setWindowTitle(QStringLiteral("Program setup"));
    // The dialog stays above other windows and has only a title and a close button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);

    ComboBox6 = comboWith({"0.005", "0.01", "0.02", "0.05", "0.1", "0.2", "1"}, true);
    CheckBox1 = new QCheckBox(QStringLiteral("Find at start"));
    CheckBox1->setToolTip(
        QStringLiteral("Turn this option ON, if you want to find initial smoothing factor"));
    ComboBox4 = comboWith({"1", "0.5", "0.1", "2", "10"}, true);
    Shape1 = new EllipseShape;
    Shape1->setFixedSize(20, 20);
    Shape1->setToolTip(QStringLiteral("The smoothness ratio drawn as an ellipse's height to its width"));
    SpinEdit3 = new QSpinBox;
    // A stored iteration count outside 1 to 50 is clamped by QSpinBox when LoadSettings sets it.
    SpinEdit3->setRange(1, 50);
    ComboBox1 = comboWith({"0.0001", "0.001", "0.01", "0.1", "1"}, true);
    ComboBox2 = comboWith({"100000", "10000", "1000", "100", "10"}, true);
    // This box is not editable because its index, not its text, is what LoadSettings sets through
    // StartModelSourceNumber and what StoreSettings hands on.
    ComboBox3 = comboWith({"App.res", "1D inversion", "Current"}, false);
    SpinEdit1 = new QSpinBox;
    SpinEdit1->setRange(1, 5);

    auto *general = new QWidget;
    auto *form = new QFormLayout(general);
    auto *smoothRow = new QHBoxLayout;
    smoothRow->addWidget(ComboBox6, 1);
    smoothRow->addWidget(CheckBox1);
    form->addRow(QStringLiteral(" Smoothing factor"), smoothRow);
    auto *ratioRow = new QHBoxLayout;
    ratioRow->addWidget(ComboBox4, 1);
    auto *shapeHolder = new QWidget; // the ellipse moves inside a fixed 24-pixel cell
    shapeHolder->setFixedSize(24, 24);
    // The ellipse is not placed in any layout, so ComboBox4Change sets its size and position by
    // hand inside the holder.
    Shape1->setParent(shapeHolder);
    ratioRow->addWidget(shapeHolder);
    form->addRow(QStringLiteral(" Smoothness ratio"), ratioRow);
    auto *stop = new QGroupBox(QStringLiteral("Stop criteria"));
    auto *stopForm = new QFormLayout(stop);
    stopForm->addRow(QStringLiteral("  Iterations number"), SpinEdit3);
    form->addRow(stop);
    auto *limits = new QGroupBox(QStringLiteral("Model limits"));
    auto *limitForm = new QFormLayout(limits);
    limitForm->addRow(QStringLiteral(" Min resistivity, \u03a9\u00b7m"), ComboBox1);
    limitForm->addRow(QStringLiteral(" Max resistivity, \u03a9\u00b7m"), ComboBox2);
    form->addRow(limits);
    form->addRow(QStringLiteral(" Start model from"), ComboBox3);
    form->addRow(QStringLiteral("  Host models number"), SpinEdit1);

    auto *tabs = new QTabWidget;
    tabs->addTab(general, QStringLiteral("General"));
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    apply->setObjectName(QStringLiteral("abcPicBtn1"));
    cancel->setObjectName(QStringLiteral("abcPicBtn2"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    auto *top = new QVBoxLayout(this);
    top->addWidget(tabs);
    top->addLayout(buttons);

    // Apply goes through abcPicBtn1Click, so the texts are stored before the dialog closes. Cancel
    // leaves the settings as they were, apart from the checkbox handled below.
    connect(apply, &QPushButton::clicked, this, [this] { abcPicBtn1Click(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Both typed and picked texts redraw the ellipse, and text that does not parse leaves the
    // ellipse unchanged.
    connect(ComboBox4, &QComboBox::currentTextChanged, this, [this] { ComboBox4Change(); });
    // The box is the setting itself (the data reader ticks it, the Born run clears it), so it
    // follows the setting when shown and changes it at once, whatever button closes the dialog.
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) { settings_.AutoInitialSmoothing = on; });
}

// The checkbox is not set here; showEvent sets it from the setting each time the dialog appears.
void TSetupForm::LoadSettings()
{
    SpinEdit3->setValue(settings_.IterationsNumber);
    ComboBox1->setEditText(autoText(settings_.InversionParamMin));
    ComboBox2->setEditText(autoText(settings_.InversionParamMax));
    ComboBox6->setEditText(autoText(settings_.SmoothingValue));
    ComboBox4->setEditText(autoText(settings_.SmoothingRatio));
    ComboBox3->setCurrentIndex(StartModelSourceNumber(settings_.StartModelSource));
    SpinEdit1->setValue(settings_.HostModelsNumber);
}

// The texts go on unparsed, so StoreSetupTexts alone decides how each one is converted or refused.
void TSetupForm::StoreSettings()
{
    SetupTexts t;
    t.Iterations = SpinEdit3->value();
    t.MinText = ComboBox1->currentText().toStdString();
    t.MaxText = ComboBox2->currentText().toStdString();
    t.SmoothingText = ComboBox6->currentText().toStdString();
    t.RatioText = ComboBox4->currentText().toStdString();
    t.StartModel = ComboBox3->currentIndex();
    t.HostModels = SpinEdit1->value();
    StoreSetupTexts(settings_, t);
}

// Reloading after storing puts the kept values back into the boxes, so the next opening shows what
// the settings now hold.
void TSetupForm::abcPicBtn1Click()
{
    StoreSettings();
    LoadSettings();
    accept();
}

void TSetupForm::ComboBox4Change()
{
    // Only ratios from 0.001 to 100 are accepted. Text outside that range or unreadable gives
    // NoValue, and the ellipse keeps its last shape.
    const double r = TextToFloatChecked(ComboBox4->currentText().toStdString(), true, 0.001, 100.0);
    if (r == NoValue)
        return;
    // The longer side is always 20 pixels. For example, r = 4 gives width round(20 / 4) = 5 and
    // height 20, r = 0.25 gives width 20 and height 5, and r = 1 gives a 20 by 20 circle.
    const int w = r > 1 ? static_cast<int>(std::nearbyint(20.0 / r)) : 20;
    const int h = r > 1 ? 20 : static_cast<int>(std::nearbyint(20.0 * r));
    // At r = 0.001 the height rounds to 0, so each side is held to at least one pixel.
    Shape1->setFixedSize(std::max(w, 1), std::max(h, 1));
    // Centred on the holder, which sits at the ratio box's vertical centre.
    const QWidget *holder = Shape1->parentWidget();
    // For example, a 20 by 6 ellipse in the 24 by 24 holder goes to x = (24 - 20) / 2 = 2 and y =
    // round(12 - 3) = 9.
    Shape1->move((holder->width() - Shape1->width()) / 2,
                 static_cast<int>(std::nearbyint(holder->height() / 2.0 - Shape1->height() / 2.0)));
    Shape1->update();
}

void TSetupForm::showEvent(QShowEvent *e)
{
    // This picks up any change made to the setting while the dialog was hidden. If the state
    // differs, the toggled handler writes the same value back.
    CheckBox1->setChecked(settings_.AutoInitialSmoothing);
    // The ellipse is redrawn for the current text even when no text change has arrived since the
    // dialog was last shown.
    ComboBox4Change();
    QDialog::showEvent(e);
}

} // namespace qelt
