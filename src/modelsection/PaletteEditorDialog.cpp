/*
 * Builds the palette window and routes its input into a PaletteEditing that edits the caller's
 * palette in place. The combo box, the Continuous box and the step spin box change the palette
 * directly. Mouse events on the scale picture reach ScaleMouseDown, ScaleMouseMove and
 * ScaleMouseUp through eventFilter, and grid clicks arrive through GridClick. Each change ends in
 * DrawScale, which renders the scale into ScalePicture, shows it in the label and repaints the
 * grid so its frame follows GridCurrent. On close, done copies the step controls back into the
 * palette.
 */
#include "modelsection/PaletteEditorDialog.h"

#include "chart/ChartView.h"
#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelt
{

namespace
{

constexpr int GridCell = 21;

// Unpacks a colour integer with red in the low byte, green in the next and blue in the third; the
// top byte is ignored, so 0x000000FF gives pure red.
QColor qcolor(std::int32_t c)
{
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// The 16 x 16 colour grid; the current cell has a frame.
class ColorGridWidget : public QWidget
{
  public:
    explicit ColorGridWidget(PaletteEditorDialog &owner) : owner_(owner)
    {
        // The extra pixel beyond 16 cells leaves room for the right and bottom edge lines that
        // drawRect puts one pixel outside each cell.
        setFixedSize(16 * GridCell + 1, 16 * GridCell + 1);
        setToolTip(QStringLiteral("Choose color from table for color ticks"));
    }

  protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &g = PaletteGridColors();
        for (int i = 0; i < 256; ++i) {
            const QRect r((i % 16) * GridCell, (i / 16) * GridCell, GridCell, GridCell);
            p.fillRect(r, qcolor(g[size_t(i)]));
            p.setPen(Qt::gray);
            p.drawRect(r);
        }
        // The frame is inset by one pixel and shrunk by two so the 2-pixel pen stays inside the
        // current cell.
        if (owner_.GridCurrent >= 0) {
            p.setPen(QPen(Qt::black, 2));
            p.drawRect((owner_.GridCurrent % 16) * GridCell + 1, (owner_.GridCurrent / 16) * GridCell + 1,
                       GridCell - 2, GridCell - 2);
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        const QPoint q = e->position().toPoint();
        // Integer division maps a pixel to a cell, so x = 45 gives column 2; the range check drops
        // the extra edge pixel, where 336 / 21 gives 16.
        const int col = q.x() / GridCell, row = q.y() / GridCell;
        if (col >= 0 && col < 16 && row >= 0 && row < 16)
            owner_.GridClick(row * 16 + col);
    }

  private:
    PaletteEditorDialog &owner_;
};

} // namespace

PaletteEditorDialog::PaletteEditorDialog(GradPalette &palette, QWidget *parent)
    : QDialog(parent, Qt::Tool), Editing(palette), ScalePicture(344, 49, QImage::Format_RGB32)
{
    setWindowTitle(QStringLiteral("Color palette"));
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);

    auto *top = new QHBoxLayout;
    PaletteList = new QComboBox;
    PaletteList->setToolTip(QStringLiteral("Set of predefined color palettes"));
    for (const char *name : PredefinedPaletteNames)
        PaletteList->addItem(QString::fromLatin1(name));
    PaletteList->setCurrentIndex(DefaultPaletteIndex);
    // activated fires only for a user's choice, so the setCurrentIndex call above does not replace
    // the palette.
    connect(PaletteList, &QComboBox::activated, this, [this](int index) {
        Editing.Palette.SetPredefinedPalette(index);
        DrawScale();
    });
    top->addWidget(PaletteList);
    Continuous = new QCheckBox(QStringLiteral("Continuous"));
    Continuous->setToolTip(QStringLiteral("Interpolated or stepped palette"));
    connect(Continuous, &QCheckBox::clicked, this, [this](bool on) {
        // An unchecked box means stepped bands; the step controls are then shown or hidden to
        // match.
        Editing.Palette.Stepped = !on;
        updateStepControls();
        DrawScale();
    });
    top->addWidget(Continuous);
    StepLabel = new QLabel(QStringLiteral("N step"));
    top->addWidget(StepLabel);
    StepCount = new QSpinBox;
    StepCount->setRange(4, MaxPaletteSteps);
    StepCount->setToolTip(QStringLiteral("Number of steps of stepped palette"));
    connect(StepCount, &QSpinBox::textChanged, this, [this](const QString &text) {
        // Unparsable text and values below 1 or above MaxPaletteSteps are ignored, keeping the
        // last Steps; otherwise the value is rounded and the scale redraws at once.
        const double v = TextToFloatChecked(text.toStdString(), true, 0, 0);
        if (v == NoValue || !(v >= 1) || v > MaxPaletteSteps)
            return;
        Editing.Palette.Steps = RoundToInt(v);
        DrawScale();
    });
    top->addWidget(StepCount);
    auto *open = new QToolButton;
    open->setText(QStringLiteral("Open"));
    connect(open, &QToolButton::clicked, this, [this] {
        // prompts_ is the window's own QtPrompts unless SetPrompts gave another; an empty path
        // leaves the palette untouched.
        const QString path =
            prompts_->OpenFileName(QString(), QString(), QStringLiteral("Color scale files (*.csf *.clr)"));
        if (!path.isEmpty())
            OpenFile(path);
    });
    top->addWidget(open);
    auto *save = new QToolButton;
    save->setText(QStringLiteral("Save"));
    connect(save, &QToolButton::clicked, this, [this] {
        const QString path =
            prompts_->SaveFileName(QString(), QString(), QStringLiteral("Color scale files (*.csf)"));
        if (!path.isEmpty())
            SaveFile(path);
    });
    top->addWidget(save);
    top->addStretch();
    outer->addLayout(top);

    ScaleLabel = new QLabel;
    ScaleLabel->setFixedSize(ScalePicture.size());
    ScaleLabel->setToolTip(QStringLiteral("Use ctrl+click on colorscale to add or remove color ticks."));
    // Mouse tracking makes moves arrive without a button held, and the event filter hands the
    // label's mouse events to the ScaleMouse methods.
    ScaleLabel->setMouseTracking(true);
    ScaleLabel->installEventFilter(this);
    outer->addWidget(ScaleLabel);

    // Only the bottom axis stays visible, with no margins above or below; the chart stays hidden
    // until ShowValueAxis sets its range.
    ValueChart = new ChartView;
    ValueChart->setFixedSize(ScalePicture.width(), 20);
    Chart &c = ValueChart->chart();
    c.leftAxis().visible = false;
    c.rightAxis().visible = false;
    c.topAxis().visible = false;
    c.legend.visible = false;
    c.title.visible = false;
    c.allowZoom = false;
    c.panning = PanningMode::None;
    c.marginLeft = 10;
    c.marginRight = 10;
    c.marginTop = 0;
    c.marginBottom = 0;
    ValueChart->hide();
    outer->addWidget(ValueChart);

    ColorGrid = new ColorGridWidget(*this);
    outer->addWidget(ColorGrid);
}

PaletteEditorDialog::~PaletteEditorDialog() = default;

void PaletteEditorDialog::updateStepControls()
{
    // When the palette allows no stepping, the Continuous box and both step controls are hidden;
    // otherwise the step controls show only while the box is unchecked.
    const bool allowed = Editing.Palette.SteppedAllowed;
    Continuous->setVisible(allowed);
    StepLabel->setVisible(allowed && !Continuous->isChecked());
    StepCount->setVisible(allowed && !Continuous->isChecked());
}

void PaletteEditorDialog::LoadPalette()
{
    Continuous->setChecked(!Editing.Palette.Stepped);
    {
        // Blocking signals keeps the textChanged handler from writing Steps back and redrawing
        // while the value is only being shown.
        const QSignalBlocker block(StepCount);
        StepCount->setValue(Editing.Palette.Steps);
    }
    updateStepControls();
    DrawScale();
}

void PaletteEditorDialog::DrawScale()
{
    Editing.DrawScale(ScalePicture);
    ScaleLabel->setPixmap(QPixmap::fromImage(ScalePicture));
    ColorGrid->update();
}

void PaletteEditorDialog::ShowValueAxis(double low, double high, bool logarithmic)
{
    Axis &a = ValueChart->chart().bottomAxis();
    a.scale.Logarithmic = logarithmic;
    a.scale.Automatic = false;
    a.scale.Minimum = low;
    a.scale.Maximum = high;
    ValueChart->show();
}

void PaletteEditorDialog::OpenFile(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    // Kept as the reason when the extension is neither csf nor clr; the suffix is lowered first,
    // so the match ignores case.
    QString why = QStringLiteral("it is neither a colour scale (.csf) nor a colour list (.clr)");
    bool read = false;
    if (ext == QLatin1String("csf"))
        read = Editing.Palette.LoadFromCsf(path, &why);
    else if (ext == QLatin1String("clr"))
        read = Editing.Palette.LoadFromClr(path, &why);
    if (!read) {
        // The palette stays as it was.
        prompts_->Tell(
            MessageKind::Warning, QString(),
            QStringLiteral("The file %1 was not opened: %2.").arg(QFileInfo(path).fileName(), why));
        return;
    }
    DrawScale();
}

bool PaletteEditorDialog::SaveFile(QString path)
{
    const QFileInfo info(path);
    // Any extension is replaced by .csf while dots inside the base name stay, so dir/a.b.clr is
    // written as dir/a.b.csf.
    path = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".csf");
    QString why;
    if (Editing.Palette.SaveToCsf(path, &why))
        return true;
    const QString text =
        QStringLiteral("The file %1 was not saved: %2.").arg(QDir::toNativeSeparators(path), why);
    prompts_->Tell(MessageKind::Warning, QString(), text);
    return false;
}

void PaletteEditorDialog::showEvent(QShowEvent *e)
{
    // Each showing normalizes the tick positions and selects the first tick before drawing.
    Editing.Palette.NormalizePositions();
    Editing.SelectedTick = 0;
    updateStepControls();
    DrawScale();
    QDialog::showEvent(e);
}

void PaletteEditorDialog::done(int r)
{
    // Closing by any route copies the Continuous box and the step count back into the palette.
    Editing.Palette.Stepped = !Continuous->isChecked();
    Editing.Palette.Steps = StepCount->value();
    QDialog::done(r);
}

void PaletteEditorDialog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Delete) {
        // The Delete key is consumed even when the selected tick could not be removed.
        if (Editing.DeleteSelected())
            DrawScale();
        return;
    }
    QDialog::keyPressEvent(e);
}

void PaletteEditorDialog::ScaleMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p)
{
    // The move comes first: PaletteEditing::MouseDown takes no position and works from the
    // position MouseMove stored.
    ScaleMouseMove(p);
    if (Editing.MouseDown(button == Qt::LeftButton, mods & Qt::ControlModifier, ScalePicture.width())) {
        // A press that picked a tick moves the grid frame to that tick's colour cell.
        if (Editing.GridIndex >= 0)
            GridCurrent = Editing.GridIndex;
        DrawScale();
    }
}

void PaletteEditorDialog::ScaleMouseMove(QPoint p)
{
    if (Editing.MouseMove(p.x(), p.y(), ScalePicture.width(), ScalePicture.height()))
        DrawScale();
}

void PaletteEditorDialog::ScaleMouseUp()
{
    Editing.MouseUp();
}

void PaletteEditorDialog::GridClick(int index)
{
    // The frame moves to the clicked cell before the selected tick takes that cell's colour.
    GridCurrent = index;
    Editing.SetSelectedColor(PaletteGridColors()[size_t(index)]);
    DrawScale();
}

bool PaletteEditorDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true for these events keeps the label from handling them itself; other events and
    // objects go on to QDialog.
    if (watched == ScaleLabel) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *e = static_cast<QMouseEvent *>(event);
            ScaleMouseDown(e->button(), e->modifiers(), e->position().toPoint());
            return true;
        }
        case QEvent::MouseMove:
            ScaleMouseMove(static_cast<QMouseEvent *>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            ScaleMouseUp();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qelt
