/*
 * Lets the user edit one contour section's margins, level count, isoline and label switches, user
 * value range and fixed levels, and opens further dialogs for the level table and the label font.
 * LoadFromSection binds the form to a section and fills the widgets from it. ApplyToSection writes
 * the widgets back and rebuilds the section. Each button handler returns at once until a section
 * is bound. Range limits are shown multiplied by the model's ValueFactor and stored divided by it,
 * and the "Settings" handler writes the edited level table into the model at once, so Cancel does
 * not take it back.
 */
#include "contour/PseudoSetup.h"

#include "contour/LevelEditor.h"
#include "contour/PseudoSection2d.h"
#include "numerics/supermath2d.h"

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

// Shows a stored limit in display units: with a factor of 1000, a stored 0.0025 is formatted from
// 2.5.
QString rangeText(double v, double factor)
{
    // An automatic limit stays "*" whatever the display factor.
    return QString::fromStdString(FloatToTextAuto(0, 1, v == NoValue ? NoValue : v * factor));
}

// The inverse of rangeText: typed text in display units becomes model units, so with a factor of
// 1000 the text "2.5" gives 0.0025.
double rangeValue(const QString &text, double factor)
{
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    // NoValue passes through undivided, so an automatic limit stays automatic.
    return v == NoValue ? NoValue : v / factor;
}

} // namespace

TPseudosetupForm::TPseudosetupForm(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Contour-section setup"));
    resize(431, 401);
    // Makes an unparented spin box with its range and tooltip; adding it to a form layout below
    // gives it its parent.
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
    // Margins take 0 to 100 pixels; a larger value loaded from a section is clamped by the spin
    // box, and Apply then writes back the clamped value.
    PSLeftval = spin(0, 100, QStringLiteral("Left") + fit);
    PStopval = spin(0, 100, QStringLiteral("Top") + fit);
    PSRightval = spin(0, 100, QStringLiteral("Right") + fit);
    PSBottomval = spin(0, 100, QStringLiteral("Bottom") + fit);
    mf->addRow(QStringLiteral("  Left margin"), PSLeftval);
    mf->addRow(QStringLiteral("  Top margin"), PStopval);
    mf->addRow(QStringLiteral("  Right margin"), PSRightval);
    mf->addRow(QStringLiteral("  Bottom margin"), PSBottomval);
    layout->addWidget(margins);

    auto *limits = new QGroupBox(QStringLiteral("User data limits"));
    auto *lf = new QFormLayout(limits);
    PSuseExternal = new QCheckBox;
    PSuseExternal->setToolTip(QStringLiteral("Check it ON if minimum and maximum will be user defined"));
    PSExtMin = new QLineEdit;
    PSExtMin->setToolTip(QStringLiteral("Sets minimal isoline value "));
    PSExtMax = new QLineEdit;
    PSExtMax->setToolTip(QStringLiteral("Sets maximal isoline value "));
    lf->addRow(PSuseExternal);
    lf->addRow(QStringLiteral("  Minimum"), PSExtMin);
    lf->addRow(QStringLiteral("  Maximum"), PSExtMax);
    layout->addWidget(limits);

    auto *scale = new QGroupBox(QStringLiteral("ColorScale "));
    auto *sf = new QFormLayout(scale);
    BitBtn1 = new QPushButton(QStringLiteral("Settings"));
    BitBtn1->setToolTip(QStringLiteral("Colorscale settings"));
    CheckBox1 = new QCheckBox(QStringLiteral("Fixed"));
    CheckBox1->setToolTip(QStringLiteral("Lock colorscale graphic settings"));
    // Levels take 2 to 100 here, so a section with more levels shows 100, and Apply sets
    // LevelCount to 100.
    PSLevNum = spin(2, 100, QStringLiteral("Number of contours"));
    PSLinesVisible = new QCheckBox(QStringLiteral("  Isolines"));
    PSLinesVisible->setToolTip(
        QStringLiteral("This turns on or off the contour \nlines on a color contour image."));
    CheckBox2 = new QCheckBox(QStringLiteral("  Labels"));
    CheckBox2->setToolTip(QStringLiteral("This turns on or off the labels\non  isolines."));
    auto *row = new QHBoxLayout;
    row->addWidget(BitBtn1);
    row->addWidget(CheckBox1);
    sf->addRow(row);
    sf->addRow(QStringLiteral("  Num levels"), PSLevNum);
    sf->addRow(PSLinesVisible);
    sf->addRow(CheckBox2);
    layout->addWidget(scale);

    auto *buttons = new QHBoxLayout;
    Button1 = new QPushButton(QStringLiteral("Font"));
    Button1->setToolTip(QStringLiteral("Colorscale font settings"));
    abcPicBtn3 = new QPushButton(QStringLiteral("Apply"));
    abcPicBtn4 = new QPushButton(QStringLiteral("Cancel"));
    buttons->addWidget(Button1);
    buttons->addStretch();
    buttons->addWidget(abcPicBtn3);
    buttons->addWidget(abcPicBtn4);
    layout->addLayout(buttons);

    // clicked is emitted only for user clicks, not for setChecked, so code that sets these boxes
    // must call updateEnabled itself.
    connect(PSuseExternal, &QCheckBox::clicked, this, [this] { updateEnabled(); });
    connect(PSLinesVisible, &QCheckBox::clicked, this, [this] { updateEnabled(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(abcPicBtn3, &QPushButton::clicked, this, [this] { abcPicBtn3Click(); });
    // Cancel only closes the form; model changes already made by "Settings" stay.
    connect(abcPicBtn4, &QPushButton::clicked, this, &QDialog::reject);
}

// The limits can be edited only while the user range is on, and the labels switch only while
// isolines are on; ApplyToSection still reads and stores disabled fields.
void TPseudosetupForm::updateEnabled()
{
    PSExtMin->setEnabled(PSuseExternal->isChecked());
    PSExtMax->setEnabled(PSuseExternal->isChecked());
    CheckBox2->setEnabled(PSLinesVisible->isChecked());
}

// Keeps only a pointer to section, which every later handler uses.
void TPseudosetupForm::LoadFromSection(TPseudoSection2d &section)
{
    SetupSection = &section;
    const PseudoSectionModel &m = section.model();
    const Chart &c = section.chart();
    // Margins are read from the section's chart, while ApplyToSection writes them to the model's
    // Margin fields and then calls ApplyViewSettings.
    PSLeftval->setValue(c.marginLeft);
    PStopval->setValue(c.marginTop);
    PSRightval->setValue(c.marginRight);
    PSBottomval->setValue(c.marginBottom);
    PSLevNum->setValue(m.LevelCount);
    PSLinesVisible->setChecked(m.IsolinesVisible);
    PSuseExternal->setChecked(m.UseUserRange);
    CheckBox1->setChecked(m.LevelsFixed);
    CheckBox2->setChecked(m.LabelsVisible);
    PSExtMin->setText(rangeText(m.UserMin, m.ValueFactor));
    PSExtMax->setText(rangeText(m.UserMax, m.ValueFactor));
    // Needed because the setChecked calls above do not emit clicked.
    updateEnabled();
}

void TPseudosetupForm::ApplyToSection()
{
    // Does nothing before LoadFromSection has bound a section.
    if (!SetupSection)
        return;
    TPseudoSection2d &s = *SetupSection;
    PseudoSectionModel &m = s.model();
    m.MarginLeft = PSLeftval->value();
    m.MarginTop = PStopval->value();
    m.MarginRight = PSRightval->value();
    m.MarginBottom = PSBottomval->value();
    // Runs right after the margins are written, before the level and range fields change.
    s.ApplyViewSettings();
    m.LevelCount = PSLevNum->value();
    m.IsolinesVisible = PSLinesVisible->isChecked();
    m.UseUserRange = PSuseExternal->isChecked();
    // The limits are read even when the user range box is off, so typed limits are kept for later
    // use.
    m.UserMin = rangeValue(PSExtMin->text(), m.ValueFactor);
    m.UserMax = rangeValue(PSExtMax->text(), m.ValueFactor);
    m.LevelsFixed = CheckBox1->isChecked();
    m.LabelsVisible = CheckBox2->isChecked();
    // The section is rebuilt first, then its levels, then its picture.
    s.BuildSection(false);
    s.UpdateLevels();
    s.UpdatePicture();
}

// "Apply": after writing, reloads the form so the widgets show what the model now holds, then
// uploads the palette texture, recomputes levels and picture once more and asks the section to
// repaint.
void TPseudosetupForm::abcPicBtn3Click()
{
    if (!SetupSection)
        return;
    TPseudoSection2d &s = *SetupSection;
    ApplyToSection();
    LoadFromSection(s);
    s.UploadPaletteTexture();
    s.UpdateLevels();
    s.UpdatePicture();
    s.update();
}

void TPseudosetupForm::BitBtn1Click()
{
    if (!SetupSection)
        return;
    TPseudoSection2d &s = *SetupSection;
    PseudoSectionModel &m = s.model();
    // When the spin box asks for another number of levels than the model holds, the levels are
    // recomputed first, so the editor opens with the requested count.
    if (PSLevNum->value() != int(m.Levels.size())) {
        m.LevelCount = PSLevNum->value();
        m.UpdateLevels();
    }
    // Opening the editor switches on the user range and fixed levels in the model right away, not
    // at Apply.
    m.UseUserRange = true;
    CheckBox1->setChecked(true);
    m.LevelsFixed = true;

    // Uses the LevelEditor member when it is set, otherwise the program's window from
    // levelEditorWindow().
    Tcontsetfrm &editor = LevelEditor ? *LevelEditor : levelEditorWindow();
    LevelTable &t = editor.Table;
    t.EditValueFactor = m.ValueFactor;
    t.EditLevels = m.Levels;
    t.EditBandColors = m.BandColors;
    t.EditLineColors = m.LineColors;
    // The flags are reset to one visible flag per level when their count no longer matches, for
    // example after the level count changed above.
    if (m.LevelFlags.size() != m.Levels.size())
        m.LevelFlags.assign(m.Levels.size(), true);
    t.EditVisible = m.LevelFlags;
    t.EditLevelCount = m.LevelCount;
    t.EditLinePalette = m.LinePalette;
    t.EditBandPalette = m.BandPalette;
    t.LevelsChanged = false;
    t.HistogramValues.clear();
    // The histogram gets the values of vertices 1 to VertexCount - 1, skipping entry 0 and bounded
    // by the size of Vertices.
    for (int i = 1; i < m.VertexCount && std::size_t(i) < m.Vertices.size(); ++i)
        t.HistogramValues.push_back(m.Vertices[std::size_t(i)].Value);
    t.HistogramLogScale = m.LogScale;
    editor.SetPrompts(*prompts_);
    editor.ShowLevels();
    prompts_->RunDialog(editor);

    // Only an edited, non-empty table moves the user limits: its first and last levels become the
    // minimum and maximum, shown through the factor.
    if (t.LevelsChanged && !t.EditLevels.empty()) {
        PSuseExternal->setChecked(true);
        PSExtMin->setText(rangeText(t.EditLevels.front(), m.ValueFactor));
        PSExtMax->setText(rangeText(t.EditLevels.back(), m.ValueFactor));
        updateEnabled();
    }
    // The tables are copied back even when nothing was edited, and LevelCount follows the table's
    // size; the section is neither rebuilt nor repainted until Apply.
    m.LinePalette = t.EditLinePalette;
    m.BandPalette = t.EditBandPalette;
    m.LevelCount = std::int32_t(t.EditLevels.size());
    // The spin box may clamp a count above 100, while LevelCount keeps the full count.
    PSLevNum->setValue(m.LevelCount);
    m.Levels = t.EditLevels;
    m.BandColors = t.EditBandColors;
    m.LineColors = t.EditLineColors;
    m.LevelFlags = t.EditVisible;
}

void TPseudosetupForm::Button1Click()
{
    if (!SetupSection)
        return;
    FontStyle &f = SetupSection->LabelFont;
    // An empty result means no font was chosen, and nothing changes.
    const std::optional<QFont> chosen = prompts_->Font(QString(), f.toQFont());
    if (!chosen)
        return;
    const QFont &font = *chosen;
    f.name = font.family();
    // pointSize() is -1 for a font sized in pixels, so the old size is kept.
    if (font.pointSize() > 0)
        f.size = font.pointSize();
    f.bold = font.bold();
    f.italic = font.italic();
    f.underline = font.underline();
    f.strikeOut = font.strikeOut();
    // Only asks the section to repaint; nothing is rebuilt.
    SetupSection->update();
}

TPseudosetupForm &pseudosetupForm()
{
    // The form is made on the first call, has no parent and is never freed; each later call
    // returns the same form.
    static TPseudosetupForm *form = new TPseudosetupForm;
    return *form;
}

} // namespace qelt
