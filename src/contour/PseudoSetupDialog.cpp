/*
 * Runs the "Contour-section setup" dialog for one contour section. LoadFromSection binds the
 * dialog to a section and fills margins, level count, isoline, label, user range and fixed level
 * widgets; ApplyToSection writes them back and rebuilds the section's levels and picture. Every
 * handler returns at once while no section is bound. Limits appear multiplied by the model's
 * ValueFactor and are stored divided by it. EditLevelsClick hands the level table to the level
 * editor and copies the result straight into the model, so those changes survive Cancel.
 */
#include "contour/PseudoSetupDialog.h"

#include "contour/LevelEditor.h"
#include "contour/PseudoSection2d.h"
#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

// Converts a model-unit limit to display units: a factor of 1000 turns a stored 0.0025 into the
// text of 2.5.
QString rangeText(double v, double factor)
{
    // An automatic limit stays "*" whatever the display factor.
    return QString::fromStdString(FloatToTextAuto(0, 1, v == NoValue ? NoValue : v * factor));
}

// Converts typed display-unit text back to model units: with a factor of 1000, "2.5" becomes
// 0.0025.
double rangeValue(const QString &text, double factor)
{
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    // NoValue is returned as it is, so an automatic limit stays automatic.
    return v == NoValue ? NoValue : v / factor;
}

} // namespace

PseudoSetupDialog::PseudoSetupDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Contour-section setup"));
    resize(431, 401);
    // Creates a spin box with the given range and tooltip; the form layout it is added to below
    // makes it a child of the dialog.
    auto spin = [](int lo, int hi, const QString &hint) {
        auto *s = new QSpinBox;
        s->setRange(lo, hi);
        s->setToolTip(hint);
        return s;
    };
    const QString fit =
        QStringLiteral(" margin of image. Change it if some parts of of image doesn't fit in window.");
    auto *layout = new QVBoxLayout(this);
    auto *margins = new QGroupBox(QStringLiteral("Box margins (pixels)"));
    auto *mf = new QFormLayout(margins);
    // The margin boxes accept 0 to 100 pixels; a larger loaded margin is clamped, and Apply writes
    // the clamped value back.
    LeftMarginSpin = spin(0, 100, QStringLiteral("Left") + fit);
    TopMarginSpin = spin(0, 100, QStringLiteral("Top") + fit);
    RightMarginSpin = spin(0, 100, QStringLiteral("Right") + fit);
    BottomMarginSpin = spin(0, 100, QStringLiteral("Bottom") + fit);
    mf->addRow(QStringLiteral("  Left margin"), LeftMarginSpin);
    mf->addRow(QStringLiteral("  Top margin"), TopMarginSpin);
    mf->addRow(QStringLiteral("  Right margin"), RightMarginSpin);
    mf->addRow(QStringLiteral("  Bottom margin"), BottomMarginSpin);
    layout->addWidget(margins);

    auto *limits = new QGroupBox(QStringLiteral("User data limits"));
    auto *lf = new QFormLayout(limits);
    UserRangeCheck = new QCheckBox;
    UserRangeCheck->setToolTip(QStringLiteral("Check it ON if minimum and maximum will be user defined"));
    UserMinEdit = new QLineEdit;
    UserMinEdit->setToolTip(QStringLiteral("Sets minimal isoline value "));
    UserMaxEdit = new QLineEdit;
    UserMaxEdit->setToolTip(QStringLiteral("Sets maximal isoline value "));
    lf->addRow(UserRangeCheck);
    lf->addRow(QStringLiteral("  Minimum"), UserMinEdit);
    lf->addRow(QStringLiteral("  Maximum"), UserMaxEdit);
    layout->addWidget(limits);

    auto *scale = new QGroupBox(QStringLiteral("ColorScale "));
    auto *sf = new QFormLayout(scale);
    SettingsButton = new QPushButton(QStringLiteral("Settings"));
    SettingsButton->setToolTip(QStringLiteral("Colorscale settings"));
    FixedLevelsCheck = new QCheckBox(QStringLiteral("Fixed"));
    FixedLevelsCheck->setToolTip(QStringLiteral("Lock colorscale graphic settings"));
    // The level box accepts 2 to 100, so a section with more levels shows 100, and Apply stores
    // 100 in LevelCount.
    LevelCountSpin = spin(2, 100, QStringLiteral("Number of contours"));
    IsolinesCheck = new QCheckBox(QStringLiteral("  Isolines"));
    IsolinesCheck->setToolTip(
        QStringLiteral("This turns on or off the contour \nlines on a color contour image."));
    LabelsCheck = new QCheckBox(QStringLiteral("  Labels"));
    LabelsCheck->setToolTip(QStringLiteral("This turns on or off the labels\non  isolines."));
    auto *row = new QHBoxLayout;
    row->addWidget(SettingsButton);
    row->addWidget(FixedLevelsCheck);
    sf->addRow(row);
    sf->addRow(QStringLiteral("  Num levels"), LevelCountSpin);
    sf->addRow(IsolinesCheck);
    sf->addRow(LabelsCheck);
    layout->addWidget(scale);

    auto *buttons = new QHBoxLayout;
    FontButton = new QPushButton(QStringLiteral("Font"));
    FontButton->setToolTip(QStringLiteral("Colorscale font settings"));
    ApplyButton = new QPushButton(QStringLiteral("Apply"));
    CancelButton = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(FontButton);
    buttons->addStretch();
    buttons->addWidget(ApplyButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);

    // These fire only for user clicks; setChecked emits no clicked signal, so LoadFromSection and
    // EditLevelsClick call updateEnabled themselves.
    connect(UserRangeCheck, &QCheckBox::clicked, this, [this] { updateEnabled(); });
    connect(IsolinesCheck, &QCheckBox::clicked, this, [this] { updateEnabled(); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] { EditLevelsClick(); });
    connect(FontButton, &QPushButton::clicked, this, [this] { LabelFontClick(); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { ApplyClick(); });
    // Cancel just closes; nothing already written to the model is undone.
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Enables the limit fields only with the user range on, and the labels box only with isolines on;
// ApplyToSection still reads the disabled ones.
void PseudoSetupDialog::updateEnabled()
{
    UserMinEdit->setEnabled(UserRangeCheck->isChecked());
    UserMaxEdit->setEnabled(UserRangeCheck->isChecked());
    LabelsCheck->setEnabled(IsolinesCheck->isChecked());
}

// Stores the section's address, which all handlers below rely on.
void PseudoSetupDialog::LoadFromSection(PseudoSection2d &section)
{
    SetupSection = &section;
    const PseudoSectionModel &m = section.model();
    const Chart &c = section.chart();
    // Margins come from the section's chart; ApplyToSection puts them in the model's Margin fields
    // and then calls ApplyViewSettings.
    LeftMarginSpin->setValue(c.marginLeft);
    TopMarginSpin->setValue(c.marginTop);
    RightMarginSpin->setValue(c.marginRight);
    BottomMarginSpin->setValue(c.marginBottom);
    LevelCountSpin->setValue(m.LevelCount);
    IsolinesCheck->setChecked(m.IsolinesVisible);
    UserRangeCheck->setChecked(m.UseUserRange);
    FixedLevelsCheck->setChecked(m.LevelsFixed);
    LabelsCheck->setChecked(m.LabelsVisible);
    UserMinEdit->setText(rangeText(m.UserMin, m.ValueFactor));
    UserMaxEdit->setText(rangeText(m.UserMax, m.ValueFactor));
    // Required since the setChecked calls above emit no clicked signal.
    updateEnabled();
}

void PseudoSetupDialog::ApplyToSection()
{
    // A no-op until LoadFromSection has bound a section.
    if (!SetupSection)
        return;
    PseudoSection2d &s = *SetupSection;
    PseudoSectionModel &m = s.model();
    m.MarginLeft = LeftMarginSpin->value();
    m.MarginTop = TopMarginSpin->value();
    m.MarginRight = RightMarginSpin->value();
    m.MarginBottom = BottomMarginSpin->value();
    // Called once the margins are set, before the level and range fields are written.
    s.ApplyViewSettings();
    m.LevelCount = LevelCountSpin->value();
    m.IsolinesVisible = IsolinesCheck->isChecked();
    m.UseUserRange = UserRangeCheck->isChecked();
    // Both limits are stored even while the user range box is off, so they are kept for later use.
    m.UserMin = rangeValue(UserMinEdit->text(), m.ValueFactor);
    m.UserMax = rangeValue(UserMaxEdit->text(), m.ValueFactor);
    m.LevelsFixed = FixedLevelsCheck->isChecked();
    m.LabelsVisible = LabelsCheck->isChecked();
    // Order: rebuild the section, then its levels, then its picture.
    s.BuildSection(false);
    s.UpdateLevels();
    s.UpdatePicture();
}

// "Apply": writes the form, reloads it so it shows the stored values, then uploads the palette
// texture, recomputes levels and picture again and requests a repaint.
void PseudoSetupDialog::ApplyClick()
{
    if (!SetupSection)
        return;
    PseudoSection2d &s = *SetupSection;
    ApplyToSection();
    LoadFromSection(s);
    s.UploadPaletteTexture();
    s.UpdateLevels();
    s.UpdatePicture();
    s.update();
}

void PseudoSetupDialog::EditLevelsClick()
{
    if (!SetupSection)
        return;
    PseudoSection2d &s = *SetupSection;
    PseudoSectionModel &m = s.model();
    // If the spin box differs from the model's current number of levels, the levels are recomputed
    // with the new count before the editor sees them.
    if (LevelCountSpin->value() != int(m.Levels.size())) {
        m.LevelCount = LevelCountSpin->value();
        m.UpdateLevels();
    }
    // From here the model already uses the user range and fixed levels, whether or not Apply
    // follows.
    m.UseUserRange = true;
    FixedLevelsCheck->setChecked(true);
    m.LevelsFixed = true;

    // Takes UsedLevelEditor when set, else the program's window from levelEditorWindow().
    LevelEditor &editor = UsedLevelEditor ? *UsedLevelEditor : levelEditorWindow();
    LevelTable &t = editor.Table;
    t.EditValueFactor = m.ValueFactor;
    t.EditLevels = m.Levels;
    t.EditBandColors = m.BandColors;
    t.EditLineColors = m.LineColors;
    // When the flag count differs from the level count, for example after the recount above, every
    // level gets a fresh visible flag.
    if (m.LevelFlags.size() != m.Levels.size())
        m.LevelFlags.assign(m.Levels.size(), true);
    t.EditVisible = m.LevelFlags;
    t.EditLevelCount = m.LevelCount;
    t.EditLinePalette = m.LinePalette;
    t.EditBandPalette = m.BandPalette;
    t.LevelsChanged = false;
    t.HistogramValues.clear();
    // Fills the histogram from vertices 1 through VertexCount - 1; entry 0 is skipped and the loop
    // also stops at the end of Vertices.
    for (int i = 1; i < m.VertexCount && std::size_t(i) < m.Vertices.size(); ++i)
        t.HistogramValues.push_back(m.Vertices[std::size_t(i)].Value);
    t.HistogramLogScale = m.LogScale;
    editor.SetPrompts(*prompts_);
    editor.ShowLevels();
    prompts_->RunDialog(editor);

    // Only a changed, non-empty table updates the user limits: its first level becomes the minimum
    // and its last the maximum, in display units.
    if (t.LevelsChanged && !t.EditLevels.empty()) {
        UserRangeCheck->setChecked(true);
        UserMinEdit->setText(rangeText(t.EditLevels.front(), m.ValueFactor));
        UserMaxEdit->setText(rangeText(t.EditLevels.back(), m.ValueFactor));
        updateEnabled();
    }
    // All tables are copied back unconditionally, and LevelCount takes the table's size; no
    // rebuild or repaint happens until Apply.
    m.LinePalette = t.EditLinePalette;
    m.BandPalette = t.EditBandPalette;
    m.LevelCount = std::int32_t(t.EditLevels.size());
    // A count over 100 is clamped in the spin box, while LevelCount keeps the full number.
    LevelCountSpin->setValue(m.LevelCount);
    m.Levels = t.EditLevels;
    m.BandColors = t.EditBandColors;
    m.LineColors = t.EditLineColors;
    m.LevelFlags = t.EditVisible;
}

void PseudoSetupDialog::LabelFontClick()
{
    if (!SetupSection)
        return;
    FontStyle &f = SetupSection->LabelFont;
    // No value means the font dialog was cancelled, and the label font is left as it was.
    const std::optional<QFont> chosen = prompts_->Font(QString(), f.toQFont());
    if (!chosen)
        return;
    const QFont &font = *chosen;
    f.name = font.family();
    // pointSize() is -1 when the font is sized in pixels; then the previous size stays.
    if (font.pointSize() > 0)
        f.size = font.pointSize();
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    // Requests a repaint only; levels and picture are not rebuilt.
    SetupSection->update();
}

PseudoSetupDialog &contourSetupDialog()
{
    // Created at the first call with no parent and never deleted; every later call returns that
    // same dialog.
    static PseudoSetupDialog *form = new PseudoSetupDialog;
    return *form;
}

} // namespace qelt
