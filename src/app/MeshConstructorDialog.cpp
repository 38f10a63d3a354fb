/*
 * Edits the settings that build a line's model mesh (first layer thickness, growth factor, layer
 * count, horizontal step, extra edge cells and start resistivity) and applies them to the line.
 * Entries are filled from MeshConstructorSettings on each show; edits to the vertical entries
 * recompute the bottom depth, a warning note for a shallow mesh, and settings_.ZNodeArray at once,
 * while opening the Preview tab and every close rebuild both node arrays for MeshPreview. Apply
 * validates the entries, writes them to settings_, builds X and Z nodes, replaces the line's
 * relief, nodes and model, then asks the host to show and refresh the section. The showing_ flag
 * keeps signals raised while ShowSettings fills the entries from running these reactions.
 */
#include "app/MeshConstructorDialog.h"

#include "app/MeshPreview.h"
#include "app/ModelSectionHost.h"
#include "linefiles/LineLimits.h"
#include "numerics/Numerics.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace qelt
{

namespace
{

QString DepthText(double depth)
{
    return QString::fromStdString(MeshDepthText(depth));
}

// An entry's text: "Apply" reads it back, so it holds the setting's value itself, not a rounding.
QString EntryText(int decimals, double v)
{
    return QString::fromStdString(FloatToTextExact(decimals, 1, v));
}

// The number in edit when it reads as one within [lo, hi]; NoValue otherwise.
double EntryInLimits(const QLineEdit *edit, double lo, double hi)
{
    return TextToFloatChecked(edit->text().toStdString(), true, lo, hi);
}

} // namespace

MeshConstructorDialog::MeshConstructorDialog(LineState &line, MeshConstructorSettings &settings,
                                             ModelSectionHost *host, QWidget *parent)
    : QDialog(parent), line_(line), settings_(settings), host_(host)
{
    setWindowTitle(QStringLiteral("Mesh constructor"));

    tabs_ = new QTabWidget(this);
    auto *settingsTab = new QWidget;
    meshNodes_ = new QGroupBox(QStringLiteral("Mesh nodes"));
    auto *meshNodes = meshNodes_;
    auto *vertical = new QGroupBox(QStringLiteral("Vertical nodes"));
    auto *horizontal = new QGroupBox(QStringLiteral("Horizontal nodes"));
    auto *resistivityBox = new QGroupBox(QStringLiteral(" Start resistivity, \u03A9\u00B7m"));

    startHeight_ = new QLineEdit;
    startHeight_->setToolTip(QStringLiteral("First models layer height."));
    maxDepth_ = new QLineEdit;
    // Read-only: it shows the bottom depth derived from the vertical entries below it.
    maxDepth_->setReadOnly(true);
    maxDepth_->setToolTip(QStringLiteral("Bottom depths of last layer."));
    layers_ = new QSpinBox;
    layers_->setRange(MinLayerCount, MaxLayerCount);
    layers_->setToolTip(QStringLiteral("Layers number in model."));
    factor_ = new QLineEdit;
    factor_->setToolTip(
        QStringLiteral("Thickness incremental factor is defined as the ratio of the thickness \n"
                       "of the lower layer to the thickness of the layer immediately above it."));
    auto *vForm = new QFormLayout(vertical);
    vForm->addRow(QStringLiteral("  Start height, m"), startHeight_);
    vForm->addRow(QStringLiteral(" Maximal depth, m"), maxDepth_);
    vForm->addRow(QStringLiteral(" Layers number"), layers_);
    vForm->addRow(QStringLiteral(" Incremental factor"), factor_);

    step_ = new QComboBox;
    // Index 3 ("1") is the fallback ShowSettings uses; StepFactor turns the chosen index into the
    // factor used for the mesh step.
    step_->addItems({"1/8", "1/4", "1/2", "1", "2", "4", "8"});
    step_->setToolTip(QStringLiteral("Sets number of cells between  stations and horizontal cell size."));
    extraCells_ = new QSpinBox;
    extraCells_->setRange(MinExtraCells, MaxExtraCells);
    extraCells_->setToolTip(QStringLiteral("Number if nodes from left and right edges of survey"));
    auto *hForm = new QFormLayout(horizontal);
    hForm->addRow(QStringLiteral(" Step "), step_);
    hForm->addRow(QStringLiteral(" Extended cells"), extraCells_);

    resistivity_ = new QLineEdit;
    resistivity_->setToolTip(QStringLiteral("Starting model resistivity."));
    auto *rForm = new QFormLayout(resistivityBox);
    rForm->addRow(resistivity_);

    auto *nodesLayout = new QHBoxLayout(meshNodes);
    nodesLayout->addWidget(vertical);
    nodesLayout->addWidget(horizontal);
    // Shown while the mesh ends above what the line's latest gates see.
    depthNote_ = new QLabel;
    depthNote_->setWordWrap(true);
    depthNote_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    depthNote_->setStyleSheet(QStringLiteral("color: #a00000"));
    depthNote_->hide();

    auto *settingsLayout = new QVBoxLayout(settingsTab);
    settingsLayout->addWidget(meshNodes);
    settingsLayout->addWidget(resistivityBox);
    settingsLayout->addWidget(depthNote_);
    settingsLayout->addStretch();
    tabs_->addTab(settingsTab, QStringLiteral("Settings"));
    preview_ = new MeshPreview;
    tabs_->addTab(preview_, QStringLiteral("Preview"));

    apply_ = new QPushButton(QStringLiteral("Apply"));
    apply_->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply_);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);

    connect(apply_, &QPushButton::clicked, this, [this] { ApplyMesh(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The combo and spin box signals also fire when ShowSettings sets their values, hence the
    // showing_ checks; textEdited fires only on user typing, so the line edits need none.
    connect(step_, &QComboBox::currentIndexChanged, this, [this] {
        if (!showing_)
            WarnIfStepTooBig();
    });
    connect(startHeight_, &QLineEdit::textEdited, this, [this] { VerticalEntryChanged(); });
    connect(factor_, &QLineEdit::textEdited, this, [this] { VerticalEntryChanged(); });
    connect(layers_, &QSpinBox::valueChanged, this, [this] {
        if (!showing_)
            VerticalEntryChanged();
    });
    // Opening the Preview tab rebuilds the node arrays from the current entries.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs_->widget(index) == preview_)
            RebuildNodesFromControls();
    });
    ShowSettings();
}

void MeshConstructorDialog::ShowSettings()
{
    // showing_ stays set while entries are filled, so signal handlers skip their warnings and
    // recomputation.
    showing_ = true;
    resistivity_->setText(EntryText(0, settings_.StartResistivity));
    startHeight_->setText(EntryText(0, settings_.FirstThickness));
    factor_->setText(EntryText(1, settings_.IncrementalFactor));
    layers_->setValue(settings_.LayerCount);
    // The depth and the note of the mesh "Apply" builds from these entries.
    if (!ShowBuiltDepth()) {
        maxDepth_->setText(
            DepthText(MaximalDepth(settings_.FirstThickness, settings_.IncrementalFactor, settings_.LayerCount)));
        ShowDepthNote(NoValue);
    }
    // A stored index outside the combo's items falls back to index 3.
    step_->setCurrentIndex(
        settings_.StepIndex >= 0 && settings_.StepIndex < step_->count() ? settings_.StepIndex : 3);
    extraCells_->setValue(settings_.ExtraCells);
    showing_ = false;
}

bool MeshConstructorDialog::ReadSettings(QString *why)
{
    const double h = EntryInLimits(startHeight_, MinFirstThickness, MaxFirstThickness);
    const double f = EntryInLimits(factor_, MinIncrementalFactor, MaxIncrementalFactor);
    const double r = TextToFloatChecked(resistivity_->text().toStdString(), false, 0.0, 0.0);
    // Checks run in the order height, factor, resistivity, and only the first failure is reported.
    QString reason;
    if (h == NoValue)
        reason = QStringLiteral("The start height must be a number from 0.000001 to 10000.");
    else if (f == NoValue)
        reason = QStringLiteral("The incremental factor must be a number from 0.5 to 10.");
    else if (r == NoValue || !UsableCellValue(r))
        reason = QStringLiteral("The start resistivity must be a number from %1 Ohm m.")
                     .arg(QString::fromStdString(CellRangeText()));
    if (!reason.isEmpty()) {
        if (why)
            *why = reason;
        return false;
    }
    // These fields are written only after every entry passed, so a rejected Apply leaves them
    // untouched.
    settings_.FirstThickness = h;
    settings_.IncrementalFactor = f;
    settings_.StartResistivity = r;
    settings_.LayerCount = layers_->value();
    settings_.ExtraCells = extraCells_->value();
    settings_.StepIndex = step_->currentIndex();
    return true;
}

void MeshConstructorDialog::BuildXNodes(std::string *why)
{
    // BuildAutoMesh writes settings_.XNodeArray and SurfaceElevations for the chosen step and
    // extra cells; on failure why keeps the reason, on success it is cleared, so callers test it
    // for emptiness.
    if (!BuildAutoMesh(line_, extraCells_->value(), settings_.XNodeArray, settings_.SurfaceElevations,
                       MeshConstructorSettings::StepFactor(step_->currentIndex()), why))
        return;
    if (why)
        why->clear();
}

bool MeshConstructorDialog::ApplyMesh()
{
    QString reason;
    if (!ReadSettings(&reason)) {
        prompts_->Tell(MessageKind::Warning, windowTitle(), reason);
        return false;
    }
    std::string why;
    // X nodes are built before Z nodes, so a failing horizontal build stops Apply with the
    // vertical settings already in settings_ but the line untouched.
    BuildXNodes(&why);
    if (!why.empty()) {
        prompts_->Tell(MessageKind::Warning, windowTitle(), QString::fromStdString(why));
        return false;
    }
    settings_.ZNodeArray =
        BuildLayerDepths(settings_.FirstThickness, settings_.IncrementalFactor, settings_.LayerCount);

    line_.ReliefValues.clear();
    // Relief pairs each X node with the surface elevation at the same index.
    for (size_t i = 0; i < settings_.XNodeArray.size(); ++i)
        line_.ReliefValues.push_back(complex{settings_.XNodeArray[i], settings_.SurfaceElevations[i]});
    line_.NodesX = settings_.XNodeArray;
    line_.NodesZ = settings_.ZNodeArray;
    // A new mesh gets a new model: no earlier model copy is read back into the section.
    line_.ModelValues.clear();
    // Without a host the line is still updated; only the section display is skipped.
    if (host_) {
        host_->ShowSectionPane();
        host_->RefreshModelSection(true);
    }
    accept();
    return true;
}

void MeshConstructorDialog::WarnIfStepTooBig()
{
    // The step tested is the chosen item's factor times the line's station spacing.
    const double step = MeshConstructorSettings::StepFactor(step_->currentIndex()) * line_.StationSpacing;
    if (StepTooBig(line_, step))
        prompts_->Tell(MessageKind::Warning, windowTitle(), QStringLiteral("Too big step"));
}

void MeshConstructorDialog::VerticalEntryChanged()
{
    arofdoubleM nodes;
    // settings_.ZNodeArray follows the vertical entries as they are typed, once both height and
    // factor parse.
    if (ShowBuiltDepth(&nodes))
        settings_.ZNodeArray = std::move(nodes);
}

bool MeshConstructorDialog::ShowBuiltDepth(arofdoubleM *nodes)
{
    const double h = EntryInLimits(startHeight_, MinFirstThickness, MaxFirstThickness);
    const double f = EntryInLimits(factor_, MinIncrementalFactor, MaxIncrementalFactor);
    // Either entry failing to parse leaves the shown depth and note as they were.
    if (h == NoValue || f == NoValue)
        return false;
    arofdoubleM z = BuildLayerDepths(h, f, layers_->value());
    // The last built depth is the mesh bottom, shown in the Maximal depth field and checked by the
    // depth note.
    maxDepth_->setText(DepthText(z.back()));
    ShowDepthNote(z.back());
    if (nodes)
        *nodes = std::move(z);
    return true;
}

void MeshConstructorDialog::ShowDepthNote(double bottom)
{
    // NoValue means no bottom is known, which gives an empty note that hides the label.
    const std::string note = bottom == NoValue ? std::string() : ShallowMeshNote(line_, bottom);
    depthNote_->setText(QString::fromStdString(note));
    // The dialog's least height holds the note's lines at the narrowest the fields leave it, so
    // that a long note makes the dialog taller instead of squeezing the fields above it.
    depthNote_->setMinimumHeight(
        note.empty() ? 0 : depthNote_->heightForWidth(meshNodes_->minimumSizeHint().width()));
    depthNote_->setVisible(!note.empty());
}

void MeshConstructorDialog::RebuildNodesFromControls()
{
    // X nodes need soundings; without them the X nodes already in settings_ stay, and a failed
    // build is not reported here.
    if (!line_.Soundings.empty())
        BuildXNodes(nullptr);
    const double h = EntryInLimits(startHeight_, MinFirstThickness, MaxFirstThickness);
    const double f = EntryInLimits(factor_, MinIncrementalFactor, MaxIncrementalFactor);
    // Z nodes are rebuilt only from parseable entries; otherwise the previous array is previewed.
    if (h != NoValue && f != NoValue)
        settings_.ZNodeArray = BuildLayerDepths(h, f, layers_->value());
    preview_->SetMesh(settings_.XNodeArray, settings_.SurfaceElevations, settings_.ZNodeArray);
    arofdoubleM stations;
    // Station markers are taken from each sounding's position.
    for (const rxtx &s : line_.Soundings)
        stations.push_back(s.Position);
    preview_->SetStations(stations);
}

void MeshConstructorDialog::showEvent(QShowEvent *event)
{
    // Entries are reloaded from settings_ on each opening, discarding edits that were not applied.
    ShowSettings();
    // The preview belongs to the line open now, whichever tab the dialog was left on.
    RebuildNodesFromControls();
    QDialog::showEvent(event);
}

void MeshConstructorDialog::done(int result)
{
    // This runs for Apply and Cancel alike, so the node arrays in settings_ follow the entries
    // even when the dialog is cancelled.
    RebuildNodesFromControls();
    QDialog::done(result);
}

} // namespace qelt
