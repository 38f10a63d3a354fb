/*
 * Builds a two-tab dialog whose colour buttons and spin boxes mirror the section view's display
 * settings. LoadFromSection remembers the section and copies its values into the widgets;
 * StoreToSection writes them back. ApplyClick stores the values, rebuilds the colour table,
 * resizes the picture, asks the host to line up its data chart, and closes the dialog. The palette
 * and font editors run through prompts_, which is the dialog's own QtPrompts unless SetPrompts
 * supplies another. Without a loaded section, Palette does nothing and Apply only closes.
 */
#include "modelsection/ModelSetupDialog.h"

#include "modelsection/ModelSectionView.h"
#include "modelsection/PaletteEditorDialog.h"
#include "modelsection/SectionSetup.h"
#include "platform/ColorButton.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// The spin box is made without a parent; the form layout that receives it reparents it to the
// dialog's widgets.
QSpinBox *spin(int lo, int hi, const QString &hint)
{
    auto *s = new QSpinBox;
    s->setRange(lo, hi);
    s->setToolTip(hint);
    return s;
}

// Like spin: the button is made parentless, given a tooltip, and is owned once it is added to a
// form.
ColorButton *colorButton(const QString &hint)
{
    auto *b = new ColorButton;
    b->setToolTip(hint);
    return b;
}

} // namespace

ModelSetupDialog::ModelSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Model setup"));
    auto *outer = new QVBoxLayout(this);
    auto *tabs = new QTabWidget;

    auto *colors = new QWidget;
    auto *colorsLayout = new QVBoxLayout(colors);
    PaletteButton = new QPushButton(QStringLiteral("Palette"));
    PaletteButton->setToolTip(QStringLiteral("Colorscale settings"));
    connect(PaletteButton, &QPushButton::clicked, this, [this] { PaletteClick(); });
    colorsLayout->addWidget(PaletteButton);
    auto *other = new QGroupBox(QStringLiteral(" Other"));
    auto *otherForm = new QFormLayout(other);
    MeshColor = colorButton(QStringLiteral("Basic mesh color"));
    BorderColor = colorButton(QStringLiteral("Color of borders between contrast cells. "));
    SelectionColor = colorButton(QStringLiteral("Color of selection pattern."));
    // The extra "Inverted" choice carries the value 16777215. LoadFromSection and StoreToSection
    // translate that value to and from SelectionInverted.
    SelectionColor->AddExtraChoice(QStringLiteral("Inverted"), 16777215);
    FixedColor = colorButton(QStringLiteral("Color of fixed pattern (if cell locked)."));
    otherForm->addRow(QStringLiteral("  Mesh"), MeshColor);
    otherForm->addRow(QStringLiteral("  Body border"), BorderColor);
    otherForm->addRow(QStringLiteral("  Selection"), SelectionColor);
    otherForm->addRow(QStringLiteral("  Fixed"), FixedColor);
    colorsLayout->addWidget(other);
    tabs->addTab(colors, QStringLiteral("Colors"));

    auto *options = new QWidget;
    auto *optionsLayout = new QVBoxLayout(options);
    auto *margins = new QGroupBox(QStringLiteral("Box margins (pixels)"));
    auto *marginsForm = new QFormLayout(margins);
    // The top margin's hint uses fit.mid(1), which drops the leading space.
    const QString fit = QStringLiteral(" Change it if some parts of of image doesn't fit in window.");
    MarginLeft = spin(0, 100, QStringLiteral("Left margin of image.") + fit);
    MarginTop = spin(0, 100, QStringLiteral("Top margin of image.") + fit.mid(1));
    MarginRight = spin(0, 100, QStringLiteral("Right margin of image.") + fit);
    MarginBottom = spin(0, 100, QStringLiteral("Bottom margin of image.") + fit);
    marginsForm->addRow(QStringLiteral("  Left margin"), MarginLeft);
    marginsForm->addRow(QStringLiteral("  Top margin"), MarginTop);
    marginsForm->addRow(QStringLiteral("  Right margin"), MarginRight);
    marginsForm->addRow(QStringLiteral("  Bottom margin"), MarginBottom);
    optionsLayout->addWidget(margins);
    auto *thresholds = new QFormLayout;
    BorderContrast =
        spin(0, 200,
             QStringLiteral("If contrast between cells more than defined value, thick line will be drawn."));
    WandTolerance = spin(
        0, 200,
        QStringLiteral("For magic wand tool defines tolerance threshold of cells which goes to selection. "));
    // Transparency is limited to 0 to 80 percent.
    Transparency = spin(0, 80, QStringLiteral("Transparency of image in percents"));
    // Alteration has no row in the form and is hidden, yet it is still loaded and stored, so the
    // section's value passes through unchanged.
    Alteration = spin(0, 200, QString());
    Alteration->hide();
    thresholds->addRow(QStringLiteral("  Object difference, %"), BorderContrast);
    thresholds->addRow(QStringLiteral("  Selection admissibility, %"), WandTolerance);
    thresholds->addRow(QStringLiteral("  Transparency"), Transparency);
    optionsLayout->addLayout(thresholds);
    FontButton = new QPushButton(QStringLiteral("Font"));
    FontButton->setToolTip(QStringLiteral("Colorscale font settings"));
    connect(FontButton, &QPushButton::clicked, this, [this] {
        // A cancelled font prompt returns an empty optional and leaves LabelFont as it was. The
        // chosen font reaches the section only through StoreToSection.
        if (const std::optional<QFont> f = prompts_->Font(QString(), LabelFont))
            LabelFont = *f;
    });
    optionsLayout->addWidget(FontButton);
    tabs->addTab(options, QStringLiteral("Options"));
    outer->addWidget(tabs);

    auto *buttons = new QDialogButtonBox;
    // Apply has AcceptRole, so its click reaches ApplyClick, which calls accept() itself. Cancel
    // rejects without storing anything.
    ApplyButton = buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { ApplyClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void ModelSetupDialog::SetPrompts(Prompts &prompts)
{
    // Only a pointer is kept, so the given prompts must outlive every Palette, Font and
    // colour-button use.
    prompts_ = &prompts;
    for (ColorButton *b : {MeshColor, BorderColor, SelectionColor, FixedColor})
        b->SetPrompts(prompts);
}

void ModelSetupDialog::LoadFromSection(ModelSectionView &s)
{
    Section = &s;
    MeshColor->SetColor(s.MeshColor);
    BorderColor->SetColor(s.BorderColor);
    // An inverted selection is shown as the "Inverted" choice whatever SelectionColor holds.
    SelectionColor->SetColor(s.SelectionInverted ? 16777215 : s.SelectionColor);
    FixedColor->SetColor(s.FixedColor);
    MarginLeft->setValue(s.MarginLeft);
    MarginTop->setValue(s.MarginTop);
    MarginRight->setValue(s.MarginRight);
    MarginBottom->setValue(s.MarginBottom);
    BorderContrast->setValue(s.BorderContrast);
    WandTolerance->setValue(s.WandTolerance);
    Transparency->setValue(s.Transparency);
    Alteration->setValue(s.Alteration);
    LabelFont = s.LabelFont;
}

void ModelSetupDialog::StoreToSection()
{
    if (!Section)
        return;
    ModelSectionView &s = *Section;
    s.MeshColor = MeshColor->Color();
    s.BorderColor = BorderColor->Color();
    // SelectionInverted is derived from the button's value, and SelectionColor takes that value as
    // well, including 16777215.
    s.SelectionInverted = SelectionColor->Color() == 16777215;
    s.SelectionColor = SelectionColor->Color();
    s.FixedColor = FixedColor->Color();
    s.MarginLeft = MarginLeft->value();
    s.MarginTop = MarginTop->value();
    s.MarginRight = MarginRight->value();
    s.MarginBottom = MarginBottom->value();
    s.BorderContrast = BorderContrast->value();
    s.WandTolerance = WandTolerance->value();
    s.Transparency = Transparency->value();
    s.Alteration = Alteration->value();
    s.LabelFont = LabelFont;
}

// Storing must come first: ResizeImage lays the chart out through syncChartSettings, which reads
// the stored margins and may fire OnMarginsChanged.
void ModelSetupDialog::ApplyClick()
{
    StoreToSection();
    if (Section) {
        Section->RebuildColorTable();
        Section->ResizeImage();
        // Without a Host, the data chart is not lined up.
        if (Section->Host)
            Section->Host->AlignDataChart(*Section);
    }
    accept();
}

void ModelSetupDialog::PaletteClick()
{
    if (!Section)
        return;
    PaletteEditorDialog editor(Section->Palette, this);
    editor.ShowValueAxis(Section->ColorMin, Section->ColorMax, Section->ScaleMode == 1);
    // The 50 entries exceed the 11 that DrawScale needs before it draws the histogram line.
    editor.Editing.Histogram = SectionValueHistogram(*Section, 50);
    editor.LoadPalette();
    // The editor's own prompts go through the same prompts as this dialog.
    editor.SetPrompts(*prompts_);
    prompts_->RunDialog(editor);
    editor.Editing.Histogram.clear();
}

} // namespace qelt
