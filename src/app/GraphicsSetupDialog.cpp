/*
 * Builds the "Graphics setup" dialog for one curve set and keeps the controls and the set in step.
 * LoadFromMultigraph fills the controls from the set, and each handler then updates which controls
 * are enabled before ApplyLive writes every control back through StoreToMultigraph, rebuilds the
 * set and reports the edit. ApplyLive does nothing while the dialog is hidden, so loading before
 * the dialog is shown only sets the controls. Colour box 0 is never used: boxes 1 to 4 hold the
 * palette, 5 to 7 the line, fill and border colours, and 8 the constant colour.
 */
#include "app/GraphicsSetupDialog.h"

#include "app/ColorComboBox.h"
#include "app/CurveSet.h"
#include "chart/ChartDialogs.h"
#include "chart/StyleText.h"
#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace qelt
{

GraphicsSetupDialog::GraphicsSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Graphics setup"));
    setWindowFlag(Qt::Tool);
    setModal(true);
    resize(330, 275);

    auto *grid = new QGridLayout(this);
    for (int i = 1; i <= 8; ++i) {
        // Each of the eight colour boxes applies live, through ColorBoxChange, when its colour
        // changes.
        abcColorComboBox[i] = new ColorComboBox(this);
        abcColorComboBox[i]->setObjectName(QStringLiteral("abcColorComboBox%1").arg(i));
        connect(abcColorComboBox[i], &ColorComboBox::colorChanged, this, [this] { ColorBoxChange(); });
    }

    ColorModeCombo = new QComboBox(this);
    ColorModeCombo->addItems(
        {QStringLiteral("Interpolate"), QStringLiteral("Constant"), QStringLiteral("Random")});
    ColorModeCombo->setToolTip(QStringLiteral("Sets way how colors assigned to graphics"));
    grid->addWidget(new QLabel(QStringLiteral("  Style")), 0, 0);
    grid->addWidget(ColorModeCombo, 0, 1, 1, 2);

    // Each row adds a label, an "Apply" check box and colour box colorIndex to grid row r, and
    // returns the label so a caller can keep it.
    auto row = [&](int r, const QString &label, QCheckBox *&box, int colorIndex, const QString &hint) {
        auto *l = new QLabel(label);
        box = new QCheckBox(this);
        box->setToolTip(QStringLiteral("Apply"));
        abcColorComboBox[colorIndex]->setToolTip(hint);
        grid->addWidget(l, r, 0);
        grid->addWidget(box, r, 1);
        grid->addWidget(abcColorComboBox[colorIndex], r, 2);
        return l;
    };
    row(1, QStringLiteral("          Line"), LineColorCheck, 5, QStringLiteral("Lines color"));
    row(2, QStringLiteral("          Pointer"), FillColorCheck, 6, QStringLiteral("Pointers filling color"));
    BorderLabel = row(3, QStringLiteral("          Border"), BorderColorCheck, 7,
                      QStringLiteral("Color of pointer border"));
    // The border row is kept but not shown.
    for (QWidget *w : {static_cast<QWidget *>(BorderLabel), static_cast<QWidget *>(BorderColorCheck),
                       static_cast<QWidget *>(abcColorComboBox[7])})
        w->setVisible(false);

    // The spaces in the text line the label up over the step-count spin box in the column next to
    // it.
    SteppedCheck = new QCheckBox(
        QStringLiteral("          Stepped                                    Numb steps"), this);
    SteppedCheck->setToolTip(QStringLiteral("Interpolated or stepped mode"));
    StepCountSpin = new QSpinBox(this);
    // Between 2 and 20 palette steps can be set; 4 is the starting value until a set is loaded.
    StepCountSpin->setRange(2, 20);
    StepCountSpin->setValue(4);
    StepCountSpin->setToolTip(QStringLiteral("Number of steps in color palette"));
    grid->addWidget(SteppedCheck, 4, 0, 1, 2);
    grid->addWidget(StepCountSpin, 4, 2);

    PaletteBox = new QGroupBox(QStringLiteral(" Palette"), this);
    PaletteBox->setToolTip(QStringLiteral("Colors for  interpolate palette"));
    auto *pal = new QGridLayout(PaletteBox);
    FirstColorLabel = new QLabel(QStringLiteral("  Min color"));
    pal->addWidget(FirstColorLabel, 0, 0);
    // Boxes 1 and 8 share one cell. EnableByMode shows box 8 only in Constant mode and boxes 1 to
    // 4 in every other mode, so this cell shows either the minimum colour or the constant colour.
    pal->addWidget(abcColorComboBox[1], 0, 1);
    pal->addWidget(abcColorComboBox[8], 0, 1);
    const char *labels[3] = {"  1/3 color", "  2/3 color", "  Max color"};
    for (int i = 0; i < 3; ++i) {
        PaletteLabels[i] = new QLabel(QString::fromLatin1(labels[i]));
        pal->addWidget(PaletteLabels[i], i + 1, 0);
        pal->addWidget(abcColorComboBox[i + 2], i + 1, 1);
    }
    grid->addWidget(PaletteBox, 5, 0, 1, 3);

    OptionsButton = new QToolButton(this);
    OptionsButton->setText(QStringLiteral("Options"));
    OptionsButton->setToolTip(QStringLiteral("Addition graphic settings"));
    DefaultButton = new QPushButton(QStringLiteral("Default"), this);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    grid->addWidget(OptionsButton, 6, 0);
    grid->addWidget(DefaultButton, 6, 1);
    grid->addWidget(CloseButton, 6, 2);

    connect(ColorModeCombo, &QComboBox::currentIndexChanged, this, [this](int) { ColorModeChanged(); });
    connect(LineColorCheck, &QCheckBox::clicked, this, [this] { LineColorToggled(); });
    connect(FillColorCheck, &QCheckBox::clicked, this, [this] { FillColorToggled(); });
    connect(BorderColorCheck, &QCheckBox::clicked, this, [this] { BorderColorToggled(); });
    connect(SteppedCheck, &QCheckBox::clicked, this, [this] { SteppedToggled(); });
    connect(StepCountSpin, &QSpinBox::textChanged, this, [this] { StepCountChanged(); });
    connect(DefaultButton, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseSetup(); });
    connect(OptionsButton, &QToolButton::clicked, this, [this] { ShowSeriesOptions(); });
}

void GraphicsSetupDialog::ShowSetup(multigraph &set, QWidget *parent)
{
    // The dialog lives on the stack for this call. It is loaded while still hidden, so the enable
    // states are set without writing anything back. SetPrompts is not called here, so its own
    // prompts are used.
    GraphicsSetupDialog dialog(parent);
    dialog.Multigraph = &set;
    dialog.LoadFromMultigraph();
    dialog.Ask().RunDialog(dialog);
}

void GraphicsSetupDialog::LoadFromMultigraph()
{
    if (!Multigraph)
        return;
    const multigraph &m = *Multigraph;
    // Blocking the combo and the spin box keeps their change signals from reaching the handlers
    // while values are set; a check box's setChecked does not emit clicked.
    const QSignalBlocker b0(ColorModeCombo), b4(StepCountSpin);
    // A mode outside 0..2 is shown as Interpolate (0).
    ColorModeCombo->setCurrentIndex(m.ColorMode >= 0 && m.ColorMode <= 2 ? m.ColorMode : 0);
    LineColorCheck->setChecked(m.UniformLineColor);
    FillColorCheck->setChecked(m.UniformPointerFill);
    BorderColorCheck->setChecked(m.UniformPointerBorder);
    SteppedCheck->setChecked(!m.Continuous);
    StepCountSpin->setValue(m.StepCount);
    for (int i = 0; i < 4; ++i)
        abcColorComboBox[i + 1]->setColor(m.PaletteColors[std::size_t(i)]);
    abcColorComboBox[5]->setColor(m.LineColor);
    abcColorComboBox[6]->setColor(m.PointerFillColor);
    abcColorComboBox[7]->setColor(m.PointerBorderColor);
    abcColorComboBox[8]->setColor(m.ConstantColor);
    // The handlers run only while the dialog is hidden, where ApplyLive returns at once. When the
    // dialog is visible, RestoreDefaults sets the enable states itself.
    if (!isVisible()) {
        ColorModeChanged();
        LineColorToggled();
        FillColorToggled();
        BorderColorToggled();
    }
}

void GraphicsSetupDialog::StoreToMultigraph()
{
    if (!Multigraph)
        return;
    multigraph &m = *Multigraph;
    m.ColorMode = ColorModeCombo->currentIndex();
    m.UniformLineColor = LineColorCheck->isChecked();
    m.UniformPointerFill = FillColorCheck->isChecked();
    m.UniformPointerBorder = BorderColorCheck->isChecked();
    m.Continuous = !SteppedCheck->isChecked();
    m.StepCount = StepCountSpin->value();
    for (int i = 0; i < 4; ++i)
        m.PaletteColors[std::size_t(i)] = abcColorComboBox[i + 1]->color();
    m.LineColor = abcColorComboBox[5]->color();
    m.PointerFillColor = abcColorComboBox[6]->color();
    m.PointerBorderColor = abcColorComboBox[7]->color();
    m.ConstantColor = abcColorComboBox[8]->color();
}

void GraphicsSetupDialog::ApplyLive()
{
    // Changes made while the dialog is hidden, as during loading, are not written to the set.
    if (!isVisible() || !Multigraph)
        return;
    StoreToMultigraph();
    Multigraph->Rebuild();
    Edited();
}

void GraphicsSetupDialog::EnableByMode()
{
    // Mode 0 interpolates between palette colours 1 to 4 and allows stepping. Mode 1 shows only
    // box 8 and labels it as the single colour. Mode 2 disables the whole palette group.
    const int mode = ColorModeCombo->currentIndex();
    PaletteBox->setEnabled(mode != 2);
    for (int i = 1; i <= 4; ++i) {
        abcColorComboBox[i]->setVisible(mode != 1);
        abcColorComboBox[i]->setEnabled(mode == 0);
    }
    abcColorComboBox[8]->setVisible(mode == 1);
    for (QLabel *l : PaletteLabels)
        l->setVisible(mode != 1);
    FirstColorLabel->setText(mode == 1 ? QStringLiteral("  Color") : QStringLiteral("  Min color"));
    SteppedCheck->setEnabled(mode == 0);
    // The step count is editable only in Interpolate mode with Stepped checked.
    StepCountSpin->setEnabled(mode == 0 && SteppedCheck->isChecked());
}

void GraphicsSetupDialog::ColorModeChanged()
{
    EnableByMode();
    ApplyLive();
}

void GraphicsSetupDialog::LineColorToggled()
{
    abcColorComboBox[5]->setEnabled(LineColorCheck->isChecked());
    ApplyLive();
}

void GraphicsSetupDialog::FillColorToggled()
{
    abcColorComboBox[6]->setEnabled(FillColorCheck->isChecked());
    ApplyLive();
}

void GraphicsSetupDialog::BorderColorToggled()
{
    abcColorComboBox[7]->setEnabled(BorderColorCheck->isChecked());
    ApplyLive();
}

void GraphicsSetupDialog::SteppedToggled()
{
    // The step count stays disabled when the Stepped check box is itself disabled, as it is
    // outside Interpolate mode.
    StepCountSpin->setEnabled(SteppedCheck->isChecked() && SteppedCheck->isEnabled());
    ApplyLive();
}

void GraphicsSetupDialog::ColorBoxChange()
{
    ApplyLive();
}

void GraphicsSetupDialog::StepCountChanged()
{
    // Only a number in the box changes the steps.
    const double v = TextToFloatChecked(StepCountSpin->text().toStdString(), true, 0, 0);
    if (v == NoValue)
        return;
    ApplyLive();
}

void GraphicsSetupDialog::RestoreDefaults()
{
    if (!Multigraph)
        return;
    // The set is restored and rebuilt from its default settings and style text first; the controls
    // are then reloaded from it.
    Multigraph->TextToSettings(Multigraph->DefaultSettingsText);
    Multigraph->StyleText = Multigraph->DefaultStyleText;
    Multigraph->Rebuild();
    Edited();
    LoadFromMultigraph();
    // With this dialog's signals blocked, the enable states are set directly instead of through
    // the handlers, which would apply the set again.
    const QSignalBlocker block(this);
    EnableByMode();
    abcColorComboBox[5]->setEnabled(LineColorCheck->isChecked());
    abcColorComboBox[6]->setEnabled(FillColorCheck->isChecked());
    abcColorComboBox[7]->setEnabled(BorderColorCheck->isChecked());
}

void GraphicsSetupDialog::CloseSetup()
{
    if (Multigraph)
        Multigraph->Rebuild();
    accept();
}

void GraphicsSetupDialog::ShowSeriesOptions()
{
    // The options act on the set's first series only; without one, nothing happens.
    if (!Multigraph || Multigraph->Series.empty() || !Multigraph->Series.front())
        return;
    LineSeries &first = *Multigraph->Series.front();
    EditSingleSeries(Ask(), this, first);
    // A line pen left at ColorDefault means the series colour is the line colour.
    Multigraph->LineColor = first.LinePen.color == ColorDefault ? first.SeriesColor : first.LinePen.color;
    Multigraph->PointerFillColor = first.pointer.brush.color;
    Multigraph->PointerBorderColor = first.pointer.pen.color;
    abcColorComboBox[5]->setColor(Multigraph->LineColor);
    abcColorComboBox[6]->setColor(Multigraph->PointerFillColor);
    abcColorComboBox[7]->setColor(Multigraph->PointerBorderColor);
    // The edited first series becomes the set's style text before the set is rebuilt and the edit
    // is reported.
    Multigraph->StyleText = SeriesToText(&first);
    Multigraph->Rebuild();
    Edited();
}

void GraphicsSetupDialog::Edited()
{
    if (Multigraph && Multigraph->OnStyleEdited)
        Multigraph->OnStyleEdited(*Multigraph);
}

} // namespace qelt
