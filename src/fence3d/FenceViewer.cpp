/*
 * A dialog that owns the fence scene (entry 0 the slice, 1.. the loaded lines) and the drawing
 * state Draw, which points at that scene. It builds a lines page with a table and plan map, a 3D
 * view page and an options page, plus a toolbar and options menu. Most edits to lines go through
 * LinesChanged, which recomputes extents, colour limits, the slice, the table, the plan map and
 * the axis lengths, then repaints. The camera lives in the 3D widget's renderer and is copied to
 * and from Angles when a project is opened or saved. Optional hooks are checked before each call.
 */
#include "fence3d/FenceViewer.h"

#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "contour/PseudoSectionModel.h"
#include "core/Utm.h"
#include "fence3d/AerialMap.h"
#include "fence3d/ChartAerialMap.h"
#include "fence3d/FenceLineTable.h"
#include "fence3d/OpacityEditor.h"
#include "fence3d/SurferSliceDialog.h"
#include "fence3d/UtmZoneDialog.h"
#include "fence3d/VideoWindow.h"
#include "modelsection/PaletteEditorDialog.h"
#include "numerics/Numerics.h"
#include "platform/ColorInt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

FenceViewer::FenceViewer(Prompts *ask, QWidget *owner) : QDialog(owner)
{
    // A null ask leaves prompts_ as it was.
    if (ask)
        prompts_ = ask;
    setWindowTitle(QStringLiteral("3D sections viewer"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1100, 760);
    // Draw reads the lines through this pointer, so Draw and the dialog share one scene.
    Draw.Scene = &Scene;
    // Entry 0 is reserved for the slice; loaded lines start at 1.
    Scene.Lines.resize(1);
    Scene.Lines[0].Visible = true;
    Scene.ParamLogScale = {true, false};
    Draw.Colours.ParamLogScale = {true, false, false, false};
    // The palette texture exists before the first frame is painted.
    Draw.BuildPaletteTexture();
    SurferSlices = new SurferSliceDialog(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    Pages = new QTabWidget(this);
    layout->addWidget(Pages, 1);
    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    layout->addWidget(StatusBar);
    // The pages are built first; the toolbar's handlers use FenceView, Pages and LinesTable.
    buildPages();
    buildToolBar(bar);

    // A 100 ms step of 4 degrees gives a full turn in 90 steps, about 9 seconds.
    RotationTimer.setInterval(100);
    connect(&RotationTimer, &QTimer::timeout, this, &FenceViewer::RotateOneStep);
}

FenceViewer::~FenceViewer() = default;

void FenceViewer::buildPages()
{
    // Lines: the table and the plan map.
    auto *lines = new QWidget;
    auto *ll = new QHBoxLayout(lines);
    // Seven columns: column 0 and column 6 are narrow, and column 6 holds the visibility check
    // box; scene entry 0 has no row.
    LinesTable = new QTableWidget(1, 7, lines);
    LinesTable->setHorizontalHeaderLabels(LineTableHeader());
    LinesTable->verticalHeader()->hide();
    LinesTable->setMinimumWidth(430);
    LinesTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    for (int c : {0, 6})
        LinesTable->setColumnWidth(c, 28);
    connect(LinesTable, &QTableWidget::cellChanged, this, &FenceViewer::tableCellChanged);
    // The current row is drawn in another colour on the plan map, so changing rows redraws it.
    connect(LinesTable, &QTableWidget::currentCellChanged, this, [this] { PlotLinesMap(); });
    ll->addWidget(LinesTable, 2);
    PlanMap = new ChartView(lines);
    Chart &c = PlanMap->chart();
    c.legend.visible = false;
    c.bottomAxis().title = QStringLiteral("X, m");
    c.leftAxis().title = QStringLiteral("Y, m");
    c.bottomAxis().EqualScaleMode = 1;
    c.leftAxis().EqualScaleMode = 1;
    // An invisible series whose two points are the slice picture's corners; the picture tool is
    // placed by it, and it takes part in the automatic axis range so the picture stays in view.
    SliceMapAnchor = c.addSeries(std::make_unique<PointSeries>());
    SliceMapAnchor->pointer.visible = false;
    SliceMapAnchor->order = ValueOrder::None;
    SliceMapAnchor->ExcludeFromAutoX = SliceMapAnchor->ExcludeFromAutoY = false;
    SliceMapTool = c.addTool(std::make_unique<PictureTool>(c));
    SliceMapTool->series = SliceMapAnchor;
    SliceMapTool->active = false;
    // The slice picture's rows run from south to north, so it is flipped to fit the chart's upward
    // Y axis.
    SliceMapTool->flipVertical = true;
    ll->addWidget(PlanMap, 3);
    Pages->addTab(lines, QStringLiteral("Lines"));

    // 3D View.
    FenceView = new Plot3dWidget;
    FenceView->Renderer.AxesBehind = true; // set at creation, so the first frame has its axes
    FenceView->Renderer.Camera.Zoom = Camera3d::StartZoom;
    FenceView->Renderer.Camera.Rotation = Camera3d::StartRotation;
    FenceView->Renderer.Camera.Elevation = Camera3d::StartElevation;
    FenceView->Renderer.SceneDrawHook = [this](const Plot3dFrame &f) { Draw3DScene(Draw, f); };
    FenceView->Renderer.AfterPaintHook = [this](QPainter &p, const QSize &) { DrawColorLegend(Draw, p); };
    FenceView->MouseDown = [this](QMouseEvent *e) { chartMouseDown(e); };
    FenceView->MouseMove = [this](QMouseEvent *e) { chartMouseMove(e); };
    FenceView->MouseUp = [this](QMouseEvent *e) { chartMouseUp(e); };
    // Each wheel step changes the zoom by 2 percent, e.g. 3 steps take Zoom from 20 to 26, a scale
    // of 1.26.
    FenceView->Wheel = [this](int steps) {
        FenceView->Renderer.Camera.Zoom += 2 * steps;
        FenceView->update();
    };
    Pages->addTab(FenceView, QStringLiteral("3D View"));

    // Options.
    auto *options = new QWidget;
    auto *ol = new QVBoxLayout(options);
    auto *scaleBox = new QGroupBox(QStringLiteral("Color scale"), options);
    auto *sbl = new QHBoxLayout(scaleBox);
    auto *palette = new QToolButton(scaleBox);
    palette->setText(QStringLiteral("Palette"));
    connect(palette, &QToolButton::clicked, this, &FenceViewer::ShowPaletteDialog);
    sbl->addWidget(palette);
    auto *param = new QComboBox(scaleBox);
    param->addItems({QStringLiteral("Resistivity"), QStringLiteral("Chargeability")});
    connect(param, &QComboBox::currentIndexChanged, this, &FenceViewer::SetActiveParameter);
    sbl->addWidget(param);
    sbl->addStretch(1);
    ol->addWidget(scaleBox);
    auto *limits = new QGroupBox(QStringLiteral("Color scale limits"), options);
    auto *lf = new QFormLayout(limits);
    LimitMinEdit = new QLineEdit(limits);
    LimitMaxEdit = new QLineEdit(limits);
    AutomaticLimitsCheck = new QCheckBox(QStringLiteral("  Automatic"), limits);
    // Limits start automatic, so the typed-limit fields start disabled.
    AutomaticLimitsCheck->setChecked(true);
    LimitMinEdit->setEnabled(false);
    LimitMaxEdit->setEnabled(false);
    lf->addRow(QStringLiteral("  Minimum"), LimitMinEdit);
    lf->addRow(QStringLiteral("  Maximum"), LimitMaxEdit);
    lf->addRow(AutomaticLimitsCheck);
    connect(AutomaticLimitsCheck, &QCheckBox::toggled, this, [this](bool on) {
        AutomaticLimits = on;
        LimitMinEdit->setEnabled(!on);
        LimitMaxEdit->setEnabled(!on);
        // Switching automatic on recomputes the limits; switching it off keeps the current ones
        // for editing.
        if (on)
            UpdateColorScaleLimits();
        FenceView->update();
    });
    // A typed limit goes straight into the active parameter's pair without a recompute; text that
    // does not parse leaves the limit unchanged.
    auto typedLimit = [this](QLineEdit *edit, bool minimum) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit, minimum] {
            const double v = TextToFloatChecked(edit->text().toStdString(), true, 0, 0);
            if (v == NoValue)
                return;
            complex &l = Draw.Colours.ColorLimits[std::size_t(Draw.Colours.ActiveParameter)];
            (minimum ? l.re : l.im) = v;
            FenceView->update();
        });
    };
    typedLimit(LimitMinEdit, true);
    typedLimit(LimitMaxEdit, false);
    ol->addWidget(limits);
    auto *axes = new QGroupBox(QStringLiteral("Axis scales"), options);
    auto *af = new QFormLayout(axes);
    const char *names[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        // Each axis slider runs 0..100 and starts at 50; the sliders stay disabled until
        // individual scales are switched on.
        ScaleSliders[i] = new QSlider(Qt::Horizontal, axes);
        ScaleSliders[i]->setRange(0, 100);
        ScaleSliders[i]->setValue(50);
        ScaleSliders[i]->setTickInterval(4);
        ScaleSliders[i]->setTickPosition(QSlider::TicksBelow);
        ScaleSliders[i]->setEnabled(false);
        connect(ScaleSliders[i], &QSlider::valueChanged, this, [this, i](int p) { SetScaleSlider(i, p); });
        af->addRow(QString::fromLatin1(names[i]), ScaleSliders[i]);
    }
    ol->addWidget(axes);
    BoreholesCheck = new QCheckBox(QStringLiteral("  Boreholes"), options);
    BoreholesCheck->setChecked(true);
    connect(BoreholesCheck, &QCheckBox::toggled, this, [this](bool on) {
        Draw.ShowBoreholes = on;
        FenceView->update();
    });
    ol->addWidget(BoreholesCheck);
    ol->addStretch(1);
    Pages->addTab(options, QStringLiteral("Options"));
}

void FenceViewer::buildToolBar(QToolBar *bar)
{
    auto button = [&](const QString &text, const QString &hint, auto slot) {
        QAction *a = bar->addAction(text, this, slot);
        a->setToolTip(hint);
        return a;
    };
    button(QStringLiteral("Open"), QStringLiteral("Open 3D multisection project"),
           [this] { OpenProjectClick(); });
    button(QStringLiteral("Save"), QStringLiteral("Save 3D multisection project"),
           [this] { SaveProjectClick(); });
    button(QStringLiteral("+"), QStringLiteral("Add line"), [this] { AddRow(); });
    button(QStringLiteral("\u2212"), QStringLiteral("Remove line"), [this] { RemoveRowClick(); });
    bar->addSeparator();
    // The menu's rotate text and the video action are refreshed before each popup; a video can be
    // made only from the 3D view page.
    QAction *options = button(QStringLiteral("3D options"), QStringLiteral("3D options"), [this] {
        RotateAction->setText(RotationTimer.isActive() ? QStringLiteral("Stop rotation")
                                                       : QStringLiteral("Rotate plot"));
        CreateVideoAction->setEnabled(Pages->currentWidget() == FenceView);
        OptionsMenu->popup(QCursor::pos());
    });
    (void)options;
    QAction *aerial = button(QStringLiteral("Map"), QString(), [this] { LoadAerialMap(); });
    // The map button's hint is built from the stored aerial map settings.
    aerial->setToolTip(AerialMapButtonHint(LoadAerialMapSettings()));
    MultiSectionsAction = button(QStringLiteral("Multi sections"), QStringLiteral("Multi sections"), [this] {
        if (ShowMultiSections)
            ShowMultiSections();
    });
    MultiSectionsAction->setEnabled(false);
    PrintPreviewButton = new QToolButton(bar);
    PrintPreviewButton->setText(QStringLiteral("Print"));
    PrintPreviewButton->setToolTip(QStringLiteral("Print preview"));
    PrintPreviewButton->setEnabled(false);
    connect(PrintPreviewButton, &QToolButton::clicked, this, [this] {
        if (ShowPrintPreview)
            ShowPrintPreview();
    });
    bar->addWidget(PrintPreviewButton);
    button(QStringLiteral("Surfer"), QStringLiteral("Build XY slices in surfer"),
           [this] { ExportToSurferClick(); });
    bar->addSeparator();

    SlicePlaneButton = new QToolButton(bar);
    SlicePlaneButton->setText(QStringLiteral("XY plane"));
    SlicePlaneButton->setToolTip(QStringLiteral("XY plane visibility"));
    SlicePlaneButton->setCheckable(true);
    SlicePlaneButton->setChecked(true);
    // Turning the plane on or off rebuilds the slice, which also sets entry 0's visibility.
    connect(SlicePlaneButton, &QToolButton::toggled, this, [this](bool on) {
        Plane.Visible = on;
        BuildXYSlice();
        FenceView->update();
    });
    bar->addWidget(SlicePlaneButton);
    SliceModeButton = new QToolButton(bar);
    SliceModeButton->setText(QStringLiteral("Depth"));
    SliceModeButton->setToolTip(QStringLiteral("Select type of cutting XY plane construction.\r\nAbsolute "
                                               "depth(constant) or\r\nDepth from surface(>0)  "));
    // Each click flips between depth below the surface and constant level, and relabels the
    // button.
    connect(SliceModeButton, &QToolButton::clicked, this, [this] {
        Plane.DepthMode = !Plane.DepthMode;
        SliceModeButton->setText(Plane.DepthMode ? QStringLiteral("Depth") : QStringLiteral("Level"));
        BuildXYSlice();
        FenceView->update();
    });
    bar->addWidget(SliceModeButton);
    SliceValueEdit = new QLineEdit(QStringLiteral("0"), bar);
    SliceValueEdit->setToolTip(QStringLiteral("Sets depth of XY plane cutting "));
    SliceValueEdit->setMaximumWidth(80);
    // Text that does not parse as a number is ignored, so a half-typed value keeps the last slice.
    connect(SliceValueEdit, &QLineEdit::textEdited, this, [this] {
        if (TextToFloatChecked(SliceValueEdit->text().toStdString(), true, 0, 0) == NoValue)
            return;
        BuildXYSlice();
        FenceView->update();
    });
    bar->addWidget(SliceValueEdit);
    // The arrow buttons scale the slice value, e.g. 10 becomes 12 with the down arrow and 10 again
    // with the up arrow; a value of 0 stays 0.
    auto spin = [&](const QString &text, double factor) {
        auto *b = new QToolButton(bar);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, [this, factor] {
            const double v = TextToFloatChecked(SliceValueEdit->text().toStdString(), true, 0, 0);
            if (v == NoValue)
                return;
            SliceValueEdit->setText(QString::fromStdString(FloatToTextAuto(0, 1, v * factor)));
            BuildXYSlice();
            FenceView->update();
        });
        bar->addWidget(b);
    };
    spin(QStringLiteral("\u25BC"), 1.2);
    spin(QStringLiteral("\u25B2"), 1 / 1.2);
    bar->addSeparator();
    IndividualScalesButton = new QToolButton(bar);
    IndividualScalesButton->setText(QStringLiteral("X:Y:Z"));
    IndividualScalesButton->setToolTip(QStringLiteral("Set individual scales or  X:Y:Z=1:1:1"));
    IndividualScalesButton->setCheckable(true);
    connect(IndividualScalesButton, &QToolButton::toggled, this, &FenceViewer::SetIndividualScales);
    bar->addWidget(IndividualScalesButton);
    ScalesEdit = new QLineEdit(QStringLiteral("1:1:1"), bar);
    ScalesEdit->setToolTip(QStringLiteral("Sets user defined scales for X:Y:Z axes."));
    ScalesEdit->setMaximumWidth(90);
    // The "a:b:c" field is shown only while individual scales are on.
    ScalesEdit->setVisible(false);
    connect(ScalesEdit, &QLineEdit::textEdited, this, &FenceViewer::SetScaleText);
    bar->addWidget(ScalesEdit);

    OptionsMenu = new QMenu(this);
    OptionsMenu->addAction(QStringLiteral("3D options"), this, &FenceViewer::Show3DOptions);
    QMenu *axes = OptionsMenu->addMenu(QStringLiteral("Axes settings"));
    axes->addAction(QStringLiteral("X-Axis"), this, [this] { ShowAxisDialog(0); });
    axes->addAction(QStringLiteral("Y-Axis"), this, [this] { ShowAxisDialog(1); });
    axes->addAction(QStringLiteral("Z-Axis"), this, [this] { ShowAxisDialog(2); });
    OptionsMenu->addAction(QStringLiteral("Transparency"), this, &FenceViewer::ShowOpacityEditor);
    RotateAction = OptionsMenu->addAction(QStringLiteral("Rotate plot"), this, &FenceViewer::ToggleRotation);
    CreateVideoAction =
        OptionsMenu->addAction(QStringLiteral("Create video"), this, [this] { CreateVideo(); });
    CreateVideoAction->setEnabled(false);
    CopySliceToMapAction =
        OptionsMenu->addAction(QStringLiteral("Copy slice to map"), this, &FenceViewer::CopySliceToMap);
    RemoveSliceAction =
        OptionsMenu->addAction(QStringLiteral("Remove slice"), this, &FenceViewer::RemoveSlice);
    OptionsMenu->addAction(QStringLiteral("Hide aerial map"), this, &FenceViewer::HideAerialMap);
}

// ---- Life cycle -----------------------------------------------------------------------------

void FenceViewer::showEvent(QShowEvent *e)
{
    // The hooks may be set after construction, so these buttons are enabled on each show according
    // to whether a hook exists.
    MultiSectionsAction->setEnabled(bool(ShowMultiSections));
    PrintPreviewButton->setEnabled(bool(ShowPrintPreview));
    // Borehole pictures are dropped and the borehole list is copied in again, then the palette
    // texture is rebuilt and cached GL textures are discarded before the first paint.
    Draw.BoreholePictures.clear();
    Draw.Boreholes = Boreholes;
    Draw.BuildPaletteTexture();
    FenceView->ClearTextureCache();
    ApplyAxisScales();
    QDialog::showEvent(e);
}

void FenceViewer::done(int r)
{
    // The recorder's wait runs inside this dialog's own: it is closed (a recording finishes as by
    // its stop button) so that the viewer's exec can return.
    if (videoWindow_)
        videoWindow_->close();
    RotationTimer.stop();
    // On close, the hook receives the lines, if one is set.
    if (WriteGeocoords)
        WriteGeocoords(Scene.Lines);
    Draw.BoreholePictures.clear();
    QDialog::done(r);
}

void FenceViewer::LinesChanged()
{
    // Extents come first because ApplyAxisScales at the end reads the scene's minima and maxima.
    ComputeExtents(Scene);
    UpdateColorScaleLimits();
    BuildXYSlice();
    FillTable();
    PlotLinesMap();
    ApplyAxisScales();
    FenceView->update();
}

void FenceViewer::FillTable()
{
    // setItem emits cellChanged; this flag makes tableCellChanged ignore those signals while the
    // table is refilled.
    fillingTable_ = true;
    const int rows = int(Scene.Lines.size());
    // Scene row r is shown in table row r - 1; entry 0, the slice, gets no row.
    LinesTable->setRowCount(std::max(0, rows - 1));
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < 7; ++c) {
            auto *item = new QTableWidgetItem;
            if (c == 6) {
                item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setCheckState(Scene.Lines[std::size_t(r)].Visible ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setText(LineTableCell(Scene, r, c, 0));
                // The first two columns are read-only; the coordinate columns after them can be
                // edited.
                if (c < 2)
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                const std::string &why = Scene.Lines[std::size_t(r)].Problem;
                // A line that could not be drawn shows its reason as a tooltip on its name cell.
                if (c == 1 && !why.empty())
                    item->setToolTip(QStringLiteral("Not drawn: ") + QString::fromStdString(why));
            }
            LinesTable->setItem(r - 1, c, item);
        }
    fillingTable_ = false;
}

void FenceViewer::tableCellChanged(int tableRow, int column)
{
    if (fillingTable_)
        return;
    // Table rows are one lower than scene rows; entry 0, the slice, is never reached from here.
    const int row = tableRow + 1;
    if (row < 1 || row >= int(Scene.Lines.size()))
        return;
    // A visibility change only repaints the map and the view; no geometry or limits are rebuilt.
    if (column == 6) {
        Scene.Lines[std::size_t(row)].Visible = LinesTable->item(tableRow, 6)->checkState() == Qt::Checked;
        PlotLinesMap();
        FenceView->update();
        return;
    }
    // A valid coordinate edit triggers a full update; a rejected one refills the table, which
    // restores the old text.
    if (ValidateCoordinateCell(Scene, row, column, LinesTable->item(tableRow, column)->text()))
        LinesChanged();
    else
        FillTable();
}

// ---- Axes and colour scale ------------------------------------------------------------------

void FenceViewer::ApplyAxisScales()
{
    Axes3d &axes = FenceView->Renderer.Axes;
    axes.Left.Logarithmic = Scene.LogVertical;
    // With individual scales on, the bottom axis is 1000 pixels and the others follow the scale
    // factors; otherwise the lengths are fixed at 1000, 1000 and 600.
    if (IndividualScales) {
        const AxisLengths l = ScaledAxisLengths(1000, Scene.MaxX - Scene.MinX, Scene.MaxY - Scene.MinY,
                                                Scene.MaxZ - Scene.MinZ, 1 / ScaleX, 1 / ScaleY, 1 / ScaleZ);
        axes.SetLengths(l.Bottom, l.Depth, l.Left);
    } else
        axes.SetLengths(1000, 1000, 600);
    axes.SetRanges(Scene.MinX, Scene.MaxX, Scene.MinY, Scene.MaxY, Scene.MinZ, Scene.MaxZ);
    // Cached borehole pictures are discarded whenever the axes change.
    Draw.BoreholePictures.clear();
    FenceView->update();
}

void FenceViewer::UpdateColorScaleLimits()
{
    // The qualified name calls the free function, which this member of the same name hides.
    qelt::UpdateColorScaleLimits(Draw.Colours, Scene.Lines, AutomaticLimits);
    refreshLimitEdits();
}

void FenceViewer::refreshLimitEdits()
{
    const complex l = Draw.Colours.Limits();
    LimitMinEdit->setText(QString::fromStdString(FloatToTextAuto(1, 1, l.re)));
    LimitMaxEdit->setText(QString::fromStdString(FloatToTextAuto(1, 1, l.im)));
}

void FenceViewer::SetActiveParameter(int p)
{
    // Only two parameters exist, so the index is clamped to 0..1 and given to both the scene and
    // the colour scale before the lines are rebuilt.
    p = std::clamp(p, 0, 1);
    Scene.ActiveParameter = p;
    Draw.Colours.ActiveParameter = p;
    RebuildAllLines(Scene);
    LinesChanged();
}

void FenceViewer::SetIndividualScales(bool on)
{
    IndividualScales = on;
    for (QSlider *t : ScaleSliders)
        t->setEnabled(on);
    ScalesEdit->setVisible(on);
    // Leaving individual scales recomputes the scene extents from the lines.
    if (!on)
        ComputeExtents(Scene);
    ApplyAxisScales();
}

void FenceViewer::SetScaleSlider(int axis, int position)
{
    const double f = ScaleSliderFactor(position);
    (axis == 0 ? ScaleX : axis == 1 ? ScaleY : ScaleZ) = f;
    auto text = [](double v) { return QString::fromStdString(FloatToTextAuto(0, 1, v)); };
    // QLineEdit::setText does not emit textEdited, so rewriting "a:b:c" here does not feed back
    // into SetScaleText.
    ScalesEdit->setText(text(ScaleX) + QStringLiteral(":") + text(ScaleY) + QStringLiteral(":") +
                        text(ScaleZ));
    ApplyAxisScales();
}

void FenceViewer::SetScaleText(const QString &text)
{
    // The scales are reapplied only when the text holds a number.
    if (ParseScaleText(text, ScaleX, ScaleY, ScaleZ))
        ApplyAxisScales();
}

// ---- Plan map and slice ---------------------------------------------------------------------

void FenceViewer::PlotLinesMap()
{
    Chart &c = PlanMap->chart();
    // The previous line series are removed, so each call redraws the map from scratch.
    for (LineSeries *s : mapSeries_)
        c.removeSeries(s);
    mapSeries_.clear();
    const int current = LinesTable->currentRow() + 1;
    for (std::size_t i = 1; i < Scene.Lines.size(); ++i) {
        const FenceLine &line = Scene.Lines[i];
        if (line.PlanLine.empty())
            continue;
        // currentRow() is -1 with no selection, so current is 0 and no line is highlighted; the
        // selected line is drawn blue.
        const std::int32_t colour = int(i) == current ? 0x0000FF : ColorBlack;
        auto *s = c.addSeries(std::make_unique<LineSeries>());
        s->order = ValueOrder::None;
        s->SeriesColor = colour;
        s->LinePen = PenStyle{colour, 2};
        s->pointer.visible = true;
        s->pointer.style = PointerShape::Circle;
        s->pointer.HorizSize = s->pointer.VertSize = 4;
        s->pointer.brush = BrushStyle{ColorWhite, BrushFill::Solid};
        s->pointer.pen = PenStyle{colour, 2};
        for (const complex &p : line.PlanLine)
            s->addXY(p.re, p.im);
        mapSeries_.push_back(s);
    }
    PlanMap->update();
}

bool FenceViewer::BuildXYSlice(const QString &baseFileName)
{
    // The value is read from the edit each time. If it does not parse, only entry 0's visibility
    // follows the button and the old slice points stay.
    const double v = TextToFloatChecked(SliceValueEdit->text().toStdString(), true, 0, 0);
    SlicePlane plane = Plane;
    plane.Visible = SlicePlaneButton->isChecked();
    if (v == NoValue) {
        Scene.Lines[0].Visible = plane.Visible;
        return false;
    }
    plane.Value = v;
    Plane = plane;
    std::string why;
    // Parameter 0 lets every line with HighParameter >= 0 take part; a non-empty base name also
    // writes the slice files.
    const bool made = qelt::BuildXYSlice(
        Scene, plane, 0, baseFileName,
        [this](const QString &status) {
            StatusBar->showMessage(status);
            // Events are processed so the status text repaints during triangulation; user input is
            // held back, so no edit can re-enter the build.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &why);
    // why is set only when a slice file could not be written; the slice itself may still have been
    // made.
    if (!why.empty())
        prompts_->Tell(MessageKind::Warning, windowTitle(), QString::fromStdString(why));
    return made;
}

void FenceViewer::CopySliceToMap()
{
    if (!Plane.Visible)
        return;
    BuildXYSlice();
    const FenceLine &slice = Scene.Lines[0];
    PseudoSectionModel section;
    section.VertexCount = 1;
    // Slice points 1..n are fed to the section model; the placeholder point and the enclosing
    // triangle are left out.
    for (std::size_t i = 1; i <= SlicePointCount(slice); ++i)
        section.AddVertex(false, slice.Points[i].X, slice.Points[i].Y, slice.Points[i].Value);
    const complex l = Draw.Colours.Limits();
    section.RangeMax = section.UserMax = l.im;
    section.RangeMin = section.UserMin = l.re;
    section.UseUserRange = true;
    Draw.Colours.Palette.CopyTo(section.BandPalette);
    section.LogScale = Draw.Colours.LogScale();
    section.IsolinesVisible = false;
    // A stepped palette gives Steps - 1 levels; a smooth one gives 100.
    section.LevelCount = Draw.Colours.Palette.Stepped ? Draw.Colours.Palette.Steps - 1 : 100;
    section.Levels.clear();
    // The flag is set only around BuildSection, so the section is triangulated in plan coordinates
    // as they are, like the slice.
    NoTriangulationRescale = true;
    section.BuildSection(true);
    NoTriangulationRescale = false;
    // With fewer than 2 triangles the slice picture is removed from the plan map and from the
    // saved map.
    if (section.TriangleCount < 2) {
        SliceMapTool->active = false;
        Map.Active = false;
        PlanMap->update();
        return;
    }
    section.UpdateLevels();
    section.RenderToMetafile();
    // The picture: rows from south (row 0) to north, black outside the slice.
    const double w = slice.Corners[2].X - slice.Corners[0].X, h = slice.Corners[2].Y - slice.Corners[0].Y;
    const int pw = 1024;
    // The picture is 1024 pixels wide with a height that follows the slice's aspect, clamped to
    // 16..4096, e.g. 2000 m by 500 m gives 256; zero width gives 1024.
    const int ph = std::clamp(int(std::nearbyint(pw * (w > 0 ? h / w : 1.0))), 16, 4096);
    QImage picture(pw, ph, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.scale(double(pw) / section.MetafileWidth, double(ph) / section.MetafileHeight);
        section.Metafile.play(&p);
    }
    // The exported picture is black where there is no slice (black is transparent in the KML).
    QImage exported(pw, ph, QImage::Format_RGB32);
    exported.fill(Qt::black);
    // The plan map gets the transparent picture, while Map keeps a copy drawn over black.
    QPainter(&exported).drawImage(0, 0, picture);
    Map.Active = true;
    Map.Picture = exported;
    // The corners are ordered as minimum and maximum, so the anchor's two points span the slice
    // box.
    Map.CornerA = {std::min(slice.Corners[0].X, slice.Corners[2].X),
                   std::min(slice.Corners[0].Y, slice.Corners[2].Y)};
    Map.CornerB = {std::max(slice.Corners[0].X, slice.Corners[2].X),
                   std::max(slice.Corners[0].Y, slice.Corners[2].Y)};
    SliceMapAnchor->clear();
    SliceMapAnchor->addXY(Map.CornerA.re, Map.CornerA.im);
    SliceMapAnchor->addXY(Map.CornerB.re, Map.CornerB.im);
    SliceMapTool->setImage(picture);
    SliceMapTool->active = true;
    PlanMap->update();
}

void FenceViewer::RemoveSlice()
{
    SliceMapTool->active = false;
    Map.Active = false;
    PlanMap->update();
}

// ---- Aerial map ---------------------------------------------------------------------------

void FenceViewer::LoadAerialMap()
{
    const AerialMapSettings settings = LoadAerialMapSettings();
    if (!AerialMapKeyIsSet(*prompts_, this, settings))
        return;
    bool km = false;
    // A zone answer in kilometres makes the plan coordinates be taken times 1000.
    AskUtmZone(*prompts_, this, false, Zone, &km);
    ShowAerialMap(settings, km ? 1000.0 : 1.0);
}

void FenceViewer::ShowAerialMap(const AerialMapSettings &settings, double factor)
{
    // The tool and anchor are passed in and taken back, so later calls reuse the same chart
    // objects.
    ChartAerialMap map{MapTool, MapAnchor};
    const AerialMapResult r = ShowAerialMapOnChart(PlanMap, map, Zone, factor, settings);
    MapTool = map.Tool;
    MapAnchor = map.Anchor;
    if (r.Picture.isNull()) {
        StatusBar->showMessage(QStringLiteral("No aerial map: ") + r.Problem);
        return;
    }
    const double xL = map.XLeft, xR = map.XRight, yT = map.YTop, yB = map.YBottom;
    // Over an aerial map the slice picture is drawn with transparency 60.
    SliceMapTool->PictureTransparency = 60;
    // The part inside the 3D scene's plan range lies on the floor of the box.
    const double left = std::max(xL, Scene.MinX), right = std::min(xR, Scene.MaxX);
    const double lower = std::max(std::min(yT, yB), Scene.MinY),
                 upper = std::min(std::max(yT, yB), Scene.MaxY);
    const int Wp = r.Picture.width(), Hp = r.Picture.height();
    const double sx = std::abs(xR - xL), sy = std::abs(yB - yT);
    if (right > left && upper > lower && sx > 0 && sy > 0) {
        // Plan positions become pixel columns in proportion, e.g. a picture spanning 0..1000 m at
        // 500 pixels and a scene spanning 200..600 give columns 100 to 300.
        const int px0 = int(std::nearbyint(Wp * (left - xL) / sx));
        const int px1 = int(std::nearbyint(Wp * (1 - (xR - right) / sx)));
        // Picture rows run from north (top) to south.
        const int py0 = int(std::nearbyint(Hp * (std::max(yT, yB) - upper) / sy));
        const int py1 = int(std::nearbyint(Hp * (1 - (lower - std::min(yT, yB)) / sy)));
        // QRect's corner form is inclusive, so subtracting 1 makes the copy exactly px1 - px0 by
        // py1 - py0 pixels.
        Draw.GroundTexture = r.Picture.copy(QRect(QPoint(px0, py0), QPoint(px1 - 1, py1 - 1)));
        // Corners are in the order north-west, north-east, south-east, south-west, matching the
        // cropped picture.
        Draw.GroundCorners = {{left, upper}, {right, upper}, {right, lower}, {left, lower}};
    }
    StatusBar->showMessage(
        r.PlaceName.isEmpty() ? r.Centre : r.PlaceName + QStringLiteral(" (") + r.Centre + QLatin1Char(')'));
    FenceView->ClearTextureCache();
    PlanMap->update();
    FenceView->update();
}

void FenceViewer::HideAerialMap()
{
    if (MapTool)
        MapTool->active = false;
    SliceMapTool->PictureTransparency = 0;
    Draw.GroundTexture = QImage();
    PlanMap->update();
    FenceView->update();
}

// ---- Files ----------------------------------------------------------------------------------

bool FenceViewer::OpenProject(const QString &fileName, QString *message)
{
    QStringList misses;
    std::string why;
    if (!ReadMultiSectionProject(fileName, Scene, Angles, Loader, misses, &why)) {
        if (message)
            *message = QStringLiteral("The project cannot be read: ") + QString::fromStdString(why);
        return false;
    }
    // The saved view replaces the camera; the elevation is brought into the upright range.
    Camera3d &cam = FenceView->Renderer.Camera;
    cam.Zoom = Angles.Zoom;
    cam.Rotation = Angles.Rotation;
    cam.Elevation = Camera3d::UprightElevation(Angles.Elevation);
    Draw.Colours.ActiveParameter = Scene.ActiveParameter;
    Draw.BuildPaletteTexture();
    FenceView->ClearTextureCache();
    LinesChanged();
    // Every missing file in one message.
    if (message && !misses.isEmpty())
        *message = misses.join(QLatin1Char('\n'));
    return true;
}

bool FenceViewer::SaveOutput(FenceSaveType type, const QString &fileName, QString *message)
{
    const Camera3d &cam = FenceView->Renderer.Camera;
    // Angles holds whole numbers, so the camera is rounded when saved.
    Angles.Zoom = int(std::nearbyint(cam.Zoom));
    Angles.Rotation = int(std::nearbyint(cam.Rotation));
    Angles.Elevation = int(std::nearbyint(cam.Elevation));
    FenceSaveInput input;
    input.Lines = &Scene.Lines;
    input.ActiveParameter = Scene.ActiveParameter;
    input.Angles = Angles;
    input.Map = &Map;
    input.Zone = Zone;
    QString finalName;
    std::string why;
    if (!SaveFenceOutput(type, fileName, input, finalName, &why)) {
        if (message)
            *message = QStringLiteral("The file cannot be written: ") + QString::fromStdString(why);
        return false;
    }
    // Saving KML without a slice map still succeeds, but the message explains what was left out.
    if (type == FenceSaveType::Kml && !Map.Active && message)
        *message = QStringLiteral("No slice map: use \"Copy slice to map\" first.");
    return true;
}

void FenceViewer::OpenProjectClick()
{
    const QString f = prompts_->OpenFileName(QStringLiteral("Open 3D multisection project"), {},
                                             QStringLiteral("3D projects (*.prj)"));
    QString message;
    // A failed open with a message is shown as a warning; a successful one with missing files is
    // shown as information.
    if (!f.isEmpty() && !OpenProject(f, &message) && !message.isEmpty())
        prompts_->Tell(MessageKind::Warning, windowTitle(), message);
    else if (!message.isEmpty())
        prompts_->Tell(MessageKind::Information, windowTitle(), message);
}

void FenceViewer::SaveProjectClick()
{
    int type = 1;
    const QString f = prompts_->SaveFileName(QStringLiteral("Save"), {}, FenceSaveFilter(), &type);
    if (f.isEmpty())
        return;
    QString message;
    // The type chosen in the dialog is used, with a floor of 1.
    if (!SaveOutput(FenceSaveType(std::max(1, type)), f, &message))
        prompts_->Tell(MessageKind::Warning, windowTitle(), message);
    else if (!message.isEmpty()) // saved nothing: a KML map needs the slice map first
        prompts_->Tell(MessageKind::Information, windowTitle(), message);
}

void FenceViewer::AddRow()
{
    const QString f =
        prompts_->OpenFileName(QStringLiteral("Add model"), {}, QStringLiteral("MOD2D models (*.mod2d)"));
    if (f.isEmpty())
        return;
    FenceLine line;
    std::string why;
    // A missing loader hook is reported in the same way as a file it rejects.
    if (!Loader || !Loader(f, line, &why)) {
        prompts_->Tell(MessageKind::Warning, windowTitle(),
                       QStringLiteral("Not a resistivity model: ") + f +
                           (why.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(why)));
        return;
    }
    line.FileName = f;
    Scene.Lines.push_back(std::move(line));
    const int i = int(Scene.Lines.size()) - 1;
    // The new line's data and geometry are prepared before the full update, which needs its
    // extents and points.
    PrepareLineData(Scene, i);
    BuildLineGeometry(Scene, i);
    LinesChanged();
}

void FenceViewer::RemoveRowClick()
{
    if (!RemoveRow(LinesTable->currentRow()))
        prompts_->Tell(MessageKind::Information, windowTitle(),
                       QStringLiteral("Only an added line can be removed."));
}

bool FenceViewer::RemoveRow(int tableRow)
{
    // RemoveLine refuses some rows; with no selection the table row -1 maps to scene entry 0.
    if (!RemoveLine(Scene.Lines, tableRow + 1))
        return false;
    // The slice and the plan map follow the removal.
    LinesChanged();
    return true;
}

// ---- View controls --------------------------------------------------------------------------

void FenceViewer::RotateOneStep()
{
    Camera3d &c = FenceView->Renderer.Camera;
    c.Rotation += 4;
    // The rotation wraps at 360: 352 steps to 356, and 356 steps to 360, which becomes 0.
    if (c.Rotation >= 360)
        c.Rotation = 0;
    FenceView->update();
}

void FenceViewer::ToggleRotation()
{
    if (RotationTimer.isActive())
        RotationTimer.stop();
    else {
        RotationTimer.start();
        // A video can be made once the rotation is running, but only from the 3D view page.
        CreateVideoAction->setEnabled(Pages->currentWidget() == FenceView);
    }
}

void FenceViewer::chartMouseDown(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // The test uses strict bounds, and a press of any button sets or clears legend dragging; only
    // the right button records the start position.
    LegendDragging = Draw.LegendLeft < p.x() && p.x() < Draw.LegendRight && Draw.LegendTop < p.y() &&
                     p.y() < Draw.LegendBottom;
    if (e->button() == Qt::RightButton)
        LastMousePos = p;
}

void FenceViewer::chartMouseMove(QMouseEvent *e)
{
    if (!FenceView->hasFocus())
        FenceView->setFocus();
    // Only right-button drags move things: the legend if the press was inside it, otherwise the
    // camera's pan in pixels.
    if (!(e->buttons() & Qt::RightButton))
        return;
    const QPoint p = e->position().toPoint();
    const int dx = p.x() - LastMousePos.x(), dy = p.y() - LastMousePos.y();
    if (LegendDragging) {
        if (dx != 0 && dy != 0) {
            Draw.LegendLeft += dx;
            Draw.LegendRight += dx;
            Draw.LegendTop += dy;
            Draw.LegendBottom += dy;
        }
    } else {
        FenceView->Renderer.Camera.PanX += dx;
        FenceView->Renderer.Camera.PanY += dy;
    }
    LastMousePos = p;
    FenceView->update();
}

void FenceViewer::chartMouseUp(QMouseEvent *)
{
    if (LegendDragging)
        FenceView->update();
    LegendDragging = false;
}

void FenceViewer::ShowOpacityEditor()
{
    const complex l = Draw.Colours.Limits();
    const bool logScale = Draw.Colours.LogScale();
    const arofdoubleM x = OpacityPositions(l.re, l.im, logScale);
    // The curve's positions are spread again over the current limits; the opacities are kept.
    for (std::size_t i = 0; i < x.size() && i < Draw.OpacityCurve.size(); ++i)
        Draw.OpacityCurve[i].re = x[i];
    OpacityEditor editor(this);
    // The editor works on Draw's curve through a pointer and repaints the view on each change.
    editor.CurveView->Curve = &Draw.OpacityCurve;
    editor.CurveView->LogScale = logScale;
    editor.CurveView->Histogram = OpacityHistogram(Scene.Lines, Scene.ActiveParameter, l.re, l.im, logScale);
    editor.CurveView->ValueToColor = [this](double v) { return Draw.Colours.ValueToColor(v); };
    editor.CurveView->Changed = [this] { FenceView->update(); };
    prompts_->RunDialog(editor);
    FenceView->update();
}

void FenceViewer::ShowPaletteDialog()
{
    PaletteEditorDialog dialog(Draw.Colours.Palette, this);
    const complex l = Draw.Colours.Limits();
    // The histogram covers the current limits of the active parameter, on its log or linear scale.
    dialog.Editing.Histogram = PaletteHistogram(Scene.Lines, l.re, l.im, Draw.Colours.LogScale());
    dialog.LoadPalette();
    dialog.SetPrompts(*prompts_);
    prompts_->RunDialog(dialog);
    // The dialog edits the palette in place, so afterwards the texture, the GL texture cache and
    // the borehole pictures are all made again.
    FenceView->ClearTextureCache();
    Draw.BuildPaletteTexture();
    Draw.BoreholePictures.clear();
    FenceView->update();
}

void FenceViewer::ShowAxisDialog(int axis)
{
    QDialog dialog(this);
    dialog.setWindowTitle(axis == 0   ? QStringLiteral("X-Axis")
                          : axis == 1 ? QStringLiteral("Y-Axis")
                                      : QStringLiteral("Z-Axis"));
    auto *form = new QFormLayout(&dialog);
    // The spin boxes edit the scene's own extent fields for the chosen axis, through these
    // pointers.
    double *lo = axis == 0 ? &Scene.MinX : axis == 1 ? &Scene.MinY : &Scene.MinZ;
    double *hi = axis == 0 ? &Scene.MaxX : axis == 1 ? &Scene.MaxY : &Scene.MaxZ;
    auto spin = [&](double v) {
        auto *s = new QDoubleSpinBox(&dialog);
        s->setRange(-1e12, 1e12);
        s->setDecimals(2);
        s->setValue(v);
        return s;
    };
    QDoubleSpinBox *minimum = spin(*lo), *maximum = spin(*hi);
    form->addRow(QStringLiteral("Minimum"), minimum);
    form->addRow(QStringLiteral("Maximum"), maximum);
    // Only the vertical axis offers a log scale.
    QCheckBox *log = nullptr;
    if (axis == 2) {
        log = new QCheckBox(QStringLiteral("Logarithmic"), &dialog);
        log->setChecked(Scene.LogVertical);
        form->addRow(log);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (prompts_->RunDialog(dialog) != QDialog::Accepted)
        return;
    *lo = minimum->value();
    *hi = maximum->value();
    // When the vertical log setting changes, only lines with non-zero topography are rebuilt, and
    // the extents are recomputed only if any line was.
    if (log && log->isChecked() != Scene.LogVertical) {
        Scene.LogVertical = log->isChecked();
        bool rebuilt = false;
        for (int i = 1; i < int(Scene.Lines.size()); ++i) {
            const arofdoubleM &t = Scene.Lines[std::size_t(i)].TopoAtNodes;
            if (std::any_of(t.begin(), t.end(), [](double v) { return v != 0; })) {
                BuildLineGeometry(Scene, i);
                rebuilt = true;
            }
        }
        if (rebuilt)
            ComputeExtents(Scene);
    }
    ApplyAxisScales();
}

void FenceViewer::Show3DOptions()
{
    Camera3d &c = FenceView->Renderer.Camera;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("3D options"));
    auto *form = new QFormLayout(&dialog);
    auto spin = [&](int lo, int hi, double v) {
        auto *s = new QSpinBox(&dialog);
        s->setRange(lo, hi);
        s->setValue(int(std::nearbyint(v)));
        return s;
    };
    QSpinBox *perspective = spin(0, 100, c.Perspective), *rotation = spin(0, 360, c.Rotation),
             *elevation = spin(0, 360, c.Elevation), *zoom = spin(-95, 1000, c.Zoom);
    form->addRow(QStringLiteral("Perspective, %"), perspective);
    form->addRow(QStringLiteral("Rotation, degrees"), rotation);
    form->addRow(QStringLiteral("Elevation, degrees"), elevation);
    form->addRow(QStringLiteral("Zoom, %"), zoom);
    auto *axes = new QCheckBox(QStringLiteral("Axes"), &dialog);
    axes->setChecked(FenceView->Renderer.AxesVisible);
    form->addRow(axes);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (prompts_->RunDialog(dialog) != QDialog::Accepted)
        return;
    c.Perspective = perspective->value();
    c.Rotation = rotation->value();
    // The typed elevation is brought into the upright range, from level (360) to straight down
    // (270).
    c.Elevation = Camera3d::UprightElevation(elevation->value());
    c.Zoom = zoom->value();
    FenceView->Renderer.AxesVisible = axes->isChecked();
    FenceView->update();
}

QImage FenceViewer::RenderFrame(int w, int h, double overlayScale)
{
    return FenceView->RenderFrame(w, h, overlayScale);
}

int FenceViewer::CreateVideo(const QString &fileName)
{
    const QString file = fileName.isEmpty() ? MovieFileName() : fileName;
    const QSize size(FenceView->width(), FenceView->height());
    auto *window = new RecordVideoWindow(
        [this, size] { return RenderFrame(size.width() / 2 * 2, size.height() / 2 * 2); }, size,
        &RotationTimer, file, this);
    window->SetPrompts(*prompts_);
    // The window is kept so that done() can close it while a recording is running.
    videoWindow_ = window;
    const int result = RunVideoCapture(window, &RotationTimer);
    if (result == 1)
        StatusBar->showMessage(QStringLiteral("Video written to ") + file);
    return result;
}

void FenceViewer::ExportToSurferClick()
{
    const bool belowGround = Plane.DepthMode;
    // The depth span and title follow the current slice mode.
    SurferSlices->Span = SliceDepthRange(Scene, belowGround);
    SurferSlices->setWindowTitle(belowGround ? QStringLiteral("Depths from surface")
                                             : QStringLiteral("Absolute depths "));
    SurferSlices->FillSliceDepths(SurferSlices->SliceCountSpin->value());
    // A cancelled dialog or an empty depth list exports nothing.
    if (prompts_->RunDialog(*SurferSlices) != QDialog::Accepted || SurferSlices->SliceDepths.empty())
        return;
    const bool threeD = SurferSlices->ThreeDCheck->isChecked();
    const QString message =
        ExportSlicesToSurfer(OrderSliceDepths(SurferSlices->SliceDepths, belowGround, threeD), threeD,
                             SurferSlices->ColumnsSpin->value(), SurferSlices->RowsSpin->value());
    if (!message.isEmpty())
        prompts_->Tell(MessageKind::Information, windowTitle(), message);
}

QString FenceViewer::ExportSlicesToSurfer(const arofdoubleM &depths, bool threeD, int columns, int rows)
{
    // The export needs entry 0 (the slice) plus at least two lines.
    if (Scene.Lines.size() < 3)
        return QStringLiteral("The Surfer export needs two or more lines besides the slice plane.");
    QString folder = SurferFolder.isEmpty() ? ExchangeFolder() : SurferFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!SurferFolderUsable(folder))
        return QStringLiteral("The folder %1 holds a quote or a line break; a Surfer script cannot name it.")
            .arg(folder);
    QDir().mkpath(folder);
    // The slice plane is shown while the slices are made, then as it was.
    const bool wasVisible = SlicePlaneButton->isChecked();
    {
        const QSignalBlocker block(SlicePlaneButton);
        SlicePlaneButton->setChecked(true);
    }
    SurferSliceRequest request;
    request.Folder = folder;
    request.Columns = columns;
    request.Rows = rows;
    request.Depths = depths;
    request.ThreeD = threeD;
    // Each depth is written into the edit and then built with a base name, because BuildXYSlice
    // reads its value from that edit and writes the slice files.
    request.BuildSlice = [this](double depth, const QString &base) {
        SliceValueEdit->setText(QString::fromStdString(FloatToTextAuto(1, 1, depth)));
        return BuildXYSlice(base);
    };
    QString why;
    const bool written = WriteSurferSliceScript(Scene, SurferLevelsOf(Draw.Colours), request, &why);
    {
        const QSignalBlocker block(SlicePlaneButton);
        SlicePlaneButton->setChecked(wasVisible);
    }
    // The visibility is restored in the state, the button and entry 0, since the blocked button
    // sent no signal.
    Plane.Visible = wasVisible;
    Scene.Lines[0].Visible = wasVisible;
    FenceView->update();
    if (!written)
        return why;
    const QString runner = RunnerPath ? RunnerPath() : QString();
    // The script is started with a runner; without one, the written files' folder is reported, and
    // a runner that fails to start is reported with its path.
    switch (StartScriptRunner(runner, folder + QStringLiteral("tmp.bas"), StartProgram)) {
    case RunnerStart::Started:
        return {};
    case RunnerStart::NoRunner:
        return QStringLiteral("Surfer not found !\nThe slice, level and script files were written to %1\n"
                              "Set the script runner in the settings file ([common] \"spath\") to draw them "
                              "directly.")
            .arg(QDir::toNativeSeparators(folder));
    case RunnerStart::Failed:
        break;
    }
    return QStringLiteral("The script runner %1 could not be started; the files are in %2")
        .arg(runner, QDir::toNativeSeparators(folder));
}

} // namespace qelt
