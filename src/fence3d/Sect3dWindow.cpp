/*
 * Runs the 3D sections viewer, a dialog with three pages. The Lines page has a table of fence
 * lines and a plan map. The 3D View page is drawn by the chart widget through the scene and legend
 * hooks. The Options page sets the colour scale, axis scales and boreholes. Scene.Lines[0] is the
 * horizontal slice plane and the loaded lines start at index 1, so table row r shows line r + 1.
 * Most edits end in LinesChanged, which recomputes extents, colour limits, the slice, the table,
 * the plan map and the axes, in that order. The dialog also opens and saves projects, puts aerial
 * and slice pictures on the plan map, exports slices to Surfer and records video.
 */
#include "fence3d/Sect3dWindow.h"

#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "contour/PseudoSectionModel.h"
#include "core/Utm.h"
#include "fence3d/AerialMap.h"
#include "fence3d/FenceLineTable.h"
#include "fence3d/GeoDialogs.h"
#include "fence3d/OpacityEditor.h"
#include "fence3d/SurferSliceDialog.h"
#include "fence3d/VideoWindow.h"
#include "modelsection/PaletteEditorDialog.h"
#include "numerics/supermath2d.h"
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

Tsect3dfrm::Tsect3dfrm(Prompts *ask, QWidget *owner) : QDialog(owner)
{
    // Without an ask object, prompts_ keeps the value it was initialised with.
    if (ask)
        prompts_ = ask;
    setWindowTitle(QStringLiteral("3D sections viewer"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    resize(1100, 760);
    // Draw reads the scene through this pointer; both are members of this dialog.
    Draw.Scene = &Scene;
    Scene.Lines.resize(1);
    Scene.Lines[0].Visible = true;
    // Resistivity uses a logarithmic colour scale and chargeability a linear one; the colour
    // settings take four flags.
    Scene.ParamLogScale = {true, false};
    Draw.Colours.ParamLogScale = {true, false, false, false};
    // The palette texture is built now, so the first frame already has one.
    Draw.BuildPaletteTexture();
    // The Surfer slice dialog is created once and reused by SpeedButton13Click, so it keeps its
    // last settings.
    Srffrm = new Tsrffrm(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    PageControl = new QTabWidget(this);
    layout->addWidget(PageControl, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setSizeGripEnabled(false);
    layout->addWidget(StatusBar1);
    buildPages();
    buildToolBar(bar);

    // At 100 ms per tick and 4 degrees per tick (Timer2Timer), one full turn takes 90 ticks, or 9
    // seconds.
    Timer2.setInterval(100);
    connect(&Timer2, &QTimer::timeout, this, &Tsect3dfrm::Timer2Timer);
}

Tsect3dfrm::~Tsect3dfrm() = default;

void Tsect3dfrm::buildPages()
{
    // Lines: the table and the plan map.
    auto *lines = new QWidget;
    auto *ll = new QHBoxLayout(lines);
    // The single starting row is replaced when FillTable sets the row count to the number of lines
    // minus one.
    AdvStringGrid1 = new QTableWidget(1, 7, lines);
    AdvStringGrid1->setHorizontalHeaderLabels(LineTableHeader());
    AdvStringGrid1->verticalHeader()->hide();
    AdvStringGrid1->setMinimumWidth(430);
    AdvStringGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Column 6 holds the visibility check box.
    for (int c : {0, 6})
        AdvStringGrid1->setColumnWidth(c, 28);
    // cellChanged also fires while FillTable inserts items; fillingTable_ makes tableCellChanged
    // ignore those calls.
    connect(AdvStringGrid1, &QTableWidget::cellChanged, this, &Tsect3dfrm::tableCellChanged);
    // Moving the current cell redraws the plan map, so the selected line is highlighted.
    connect(AdvStringGrid1, &QTableWidget::currentCellChanged, this, [this] { PlotLinesMap(); });
    ll->addWidget(AdvStringGrid1, 2);
    Chart1 = new ChartView(lines);
    Chart &c = Chart1->chart();
    c.legend.visible = false;
    c.bottomAxis().title = QStringLiteral("X, m");
    c.leftAxis().title = QStringLiteral("Y, m");
    c.bottomAxis().EqualScaleMode = 1;
    c.leftAxis().EqualScaleMode = 1;
    // The anchor is an invisible series holding the picture's two corners. It is not excluded from
    // autoscaling, so the plan axes grow to take in the picture.
    SliceMapAnchor = c.addSeries(std::make_unique<PointSeries>());
    SliceMapAnchor->pointer.visible = false;
    SliceMapAnchor->order = ValueOrder::None;
    SliceMapAnchor->ExcludeFromAutoX = SliceMapAnchor->ExcludeFromAutoY = false;
    SliceMapTool = c.addTool(std::make_unique<PictureTool>(c));
    SliceMapTool->series = SliceMapAnchor;
    SliceMapTool->active = false;
    // The slice picture's row 0 is its south edge (see CopySliceToMap), so the tool flips it.
    SliceMapTool->flipVertical = true;
    ll->addWidget(Chart1, 3);
    PageControl->addTab(lines, QStringLiteral("Lines"));

    // 3D View.
    Chart3 = new Chart3dWidget;
    Chart3->Renderer.AxesBehind = true; // set at creation, so the first frame has its axes
    Chart3->Renderer.Camera.Zoom = 20;
    Chart3->Renderer.Camera.Rotation = Camera3d::StartRotation;
    Chart3->Renderer.Camera.Elevation = Camera3d::StartElevation;
    // The hooks capture this and run only while the widget, which belongs to this dialog's pages,
    // paints.
    Chart3->Renderer.SceneDrawHook = [this](const Chart3dFrame &f) { Draw3DScene(Draw, f); };
    Chart3->Renderer.AfterPaintHook = [this](QPainter &p, const QSize &) { DrawColorLegend(Draw, p); };
    Chart3->MouseDown = [this](QMouseEvent *e) { chartMouseDown(e); };
    Chart3->MouseMove = [this](QMouseEvent *e) { chartMouseMove(e); };
    Chart3->MouseUp = [this](QMouseEvent *e) { chartMouseUp(e); };
    // Each wheel step changes the zoom by 2 with no limit here; the 3D options dialog allows
    // -95..1000.
    Chart3->Wheel = [this](int steps) {
        Chart3->Renderer.Camera.Zoom += 2 * steps;
        Chart3->update();
    };
    PageControl->addTab(Chart3, QStringLiteral("3D View"));

    // Options.
    auto *options = new QWidget;
    auto *ol = new QVBoxLayout(options);
    auto *scaleBox = new QGroupBox(QStringLiteral("Color scale"), options);
    auto *sbl = new QHBoxLayout(scaleBox);
    auto *palette = new QToolButton(scaleBox);
    palette->setText(QStringLiteral("Palette"));
    connect(palette, &QToolButton::clicked, this, &Tsect3dfrm::ShowPaletteDialog);
    sbl->addWidget(palette);
    auto *param = new QComboBox(scaleBox);
    param->addItems({QStringLiteral("Resistivity"), QStringLiteral("Chargeability")});
    connect(param, &QComboBox::currentIndexChanged, this, &Tsect3dfrm::SetActiveParameter);
    sbl->addWidget(param);
    sbl->addStretch(1);
    ol->addWidget(scaleBox);
    auto *limits = new QGroupBox(QStringLiteral("Color scale limits"), options);
    auto *lf = new QFormLayout(limits);
    MSextmin = new QLineEdit(limits);
    MSextmax = new QLineEdit(limits);
    MSuseext = new QCheckBox(QStringLiteral("  Automatic"), limits);
    MSuseext->setChecked(true);
    MSextmin->setEnabled(false);
    MSextmax->setEnabled(false);
    lf->addRow(QStringLiteral("  Minimum"), MSextmin);
    lf->addRow(QStringLiteral("  Maximum"), MSextmax);
    lf->addRow(MSuseext);
    // Turning Automatic on recomputes the limits from the lines. Turning it off keeps the current
    // limits so they can be edited.
    connect(MSuseext, &QCheckBox::toggled, this, [this](bool on) {
        AutomaticLimits = on;
        MSextmin->setEnabled(!on);
        MSextmax->setEnabled(!on);
        if (on)
            UpdateColorScaleLimits();
        Chart3->update();
    });
    // Text that does not parse is ignored and the old limit stays. A valid value goes to the
    // active parameter's limits, re for the minimum and im for the maximum. Example: with
    // ActiveParameter 1, typing 5 under Maximum sets ColorLimits[1].im = 5.
    auto typedLimit = [this](QLineEdit *edit, bool minimum) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit, minimum] {
            const double v = TextToFloatChecked(edit->text().toStdString(), true, 0, 0);
            if (v == NoValue)
                return;
            complex &l = Draw.Colours.ColorLimits[std::size_t(Draw.Colours.ActiveParameter)];
            (minimum ? l.re : l.im) = v;
            Chart3->update();
        });
    };
    typedLimit(MSextmin, true);
    typedLimit(MSextmax, false);
    ol->addWidget(limits);
    auto *axes = new QGroupBox(QStringLiteral("Axis scales"), options);
    auto *af = new QFormLayout(axes);
    const char *names[3] = {"X", "Y", "Z"};
    // The sliders start at 50 of 0..100 and stay disabled until SetIndividualScales turns them on.
    // SetTrackBar turns a position into a scale through TrackBarFactor.
    for (int i = 0; i < 3; ++i) {
        TrackBar[i] = new QSlider(Qt::Horizontal, axes);
        TrackBar[i]->setRange(0, 100);
        TrackBar[i]->setValue(50);
        TrackBar[i]->setTickInterval(4);
        TrackBar[i]->setTickPosition(QSlider::TicksBelow);
        TrackBar[i]->setEnabled(false);
        connect(TrackBar[i], &QSlider::valueChanged, this, [this, i](int p) { SetTrackBar(i, p); });
        af->addRow(QString::fromLatin1(names[i]), TrackBar[i]);
    }
    ol->addWidget(axes);
    CheckBox5 = new QCheckBox(QStringLiteral("  Boreholes"), options);
    CheckBox5->setChecked(true);
    // Only the drawing flag changes here; the borehole data stays loaded.
    connect(CheckBox5, &QCheckBox::toggled, this, [this](bool on) {
        Draw.ShowBoreholes = on;
        Chart3->update();
    });
    ol->addWidget(CheckBox5);
    ol->addStretch(1);
    PageControl->addTab(options, QStringLiteral("Options"));
}

void Tsect3dfrm::buildToolBar(QToolBar *bar)
{
    // Adds a toolbar action connected to slot, with the given tooltip.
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
    // The Rotate label and the video item depend on the timer and on the current page, so they are
    // set just before the menu opens.
    QAction *options = button(QStringLiteral("3D options"), QStringLiteral("3D options"), [this] {
        Rotateplot1->setText(Timer2.isActive() ? QStringLiteral("Stop rotation")
                                               : QStringLiteral("Rotate plot"));
        Createvideo2->setEnabled(PageControl->currentWidget() == Chart3);
        PopupMenu1->popup(QCursor::pos());
    });
    (void)options;
    // The Map tooltip is computed from the settings at the time the toolbar is built.
    QAction *aerial = button(QStringLiteral("Map"), QString(), [this] { LoadAerialMap(); });
    aerial->setToolTip(AerialMapButtonHint(LoadAerialMapSettings()));
    // Multi sections and Print call optional hooks. showEvent enables these buttons only when the
    // hooks are set.
    SpeedButton14 = button(QStringLiteral("Multi sections"), QStringLiteral("Multi sections"), [this] {
        if (ShowMultiSections)
            ShowMultiSections();
    });
    SpeedButton14->setEnabled(false);
    SpeedButton2 = new QToolButton(bar);
    SpeedButton2->setText(QStringLiteral("Print"));
    SpeedButton2->setToolTip(QStringLiteral("Print preview"));
    SpeedButton2->setEnabled(false);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] {
        if (ShowPrintPreview)
            ShowPrintPreview();
    });
    bar->addWidget(SpeedButton2);
    button(QStringLiteral("Surfer"), QStringLiteral("Build XY slices in surfer"),
           [this] { SpeedButton13Click(); });
    bar->addSeparator();

    SpeedButton9 = new QToolButton(bar);
    SpeedButton9->setText(QStringLiteral("XY plane"));
    SpeedButton9->setToolTip(QStringLiteral("XY plane visibility"));
    SpeedButton9->setCheckable(true);
    SpeedButton9->setChecked(true);
    // BuildXYSlice reads this button's checked state itself, so the toggle only has to store it in
    // Plane and rebuild.
    connect(SpeedButton9, &QToolButton::toggled, this, [this](bool on) {
        Plane.Visible = on;
        BuildXYSlice();
        Chart3->update();
    });
    bar->addWidget(SpeedButton9);
    abcPicSpeedBtn1 = new QToolButton(bar);
    abcPicSpeedBtn1->setText(QStringLiteral("Depth"));
    abcPicSpeedBtn1->setToolTip(QStringLiteral("Select type of cutting XY plane construction.\r\nAbsolute "
                                               "depth(constant) or\r\nDepth from surface(>0)  "));
    // Switches between depth from the surface and absolute level; the label names the current
    // mode.
    connect(abcPicSpeedBtn1, &QToolButton::clicked, this, [this] {
        Plane.DepthMode = !Plane.DepthMode;
        abcPicSpeedBtn1->setText(Plane.DepthMode ? QStringLiteral("Depth") : QStringLiteral("Level"));
        BuildXYSlice();
        Chart3->update();
    });
    bar->addWidget(abcPicSpeedBtn1);
    Edit1 = new QLineEdit(QStringLiteral("0"), bar);
    Edit1->setToolTip(QStringLiteral("Sets depth of XY plane cutting "));
    Edit1->setMaximumWidth(80);
    // Text that does not parse leaves the slice at its last valid value.
    connect(Edit1, &QLineEdit::textEdited, this, [this] {
        if (TextToFloatChecked(Edit1->text().toStdString(), true, 0, 0) == NoValue)
            return;
        BuildXYSlice();
        Chart3->update();
    });
    bar->addWidget(Edit1);
    // The arrows multiply or divide the value by 1.2, so 10 becomes 12 and then 10 again. A value
    // of 0 stays 0.
    auto spin = [&](const QString &text, double factor) {
        auto *b = new QToolButton(bar);
        b->setText(text);
        connect(b, &QToolButton::clicked, this, [this, factor] {
            const double v = TextToFloatChecked(Edit1->text().toStdString(), true, 0, 0);
            if (v == NoValue)
                return;
            Edit1->setText(QString::fromStdString(FloatToTextAuto(0, 1, v * factor)));
            BuildXYSlice();
            Chart3->update();
        });
        bar->addWidget(b);
    };
    spin(QStringLiteral("\u25BC"), 1.2);
    spin(QStringLiteral("\u25B2"), 1 / 1.2);
    bar->addSeparator();
    SpeedButton10 = new QToolButton(bar);
    SpeedButton10->setText(QStringLiteral("X:Y:Z"));
    SpeedButton10->setToolTip(QStringLiteral("Set individual scales or  X:Y:Z=1:1:1"));
    SpeedButton10->setCheckable(true);
    connect(SpeedButton10, &QToolButton::toggled, this, &Tsect3dfrm::SetIndividualScales);
    bar->addWidget(SpeedButton10);
    Edit2 = new QLineEdit(QStringLiteral("1:1:1"), bar);
    Edit2->setToolTip(QStringLiteral("Sets user defined scales for X:Y:Z axes."));
    Edit2->setMaximumWidth(90);
    Edit2->setVisible(false);
    // SetScaleText applies the axis scales only when the text parses.
    connect(Edit2, &QLineEdit::textEdited, this, &Tsect3dfrm::SetScaleText);
    bar->addWidget(Edit2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->addAction(QStringLiteral("3D options"), this, &Tsect3dfrm::Show3DOptions);
    QMenu *axes = PopupMenu1->addMenu(QStringLiteral("Axes settings"));
    axes->addAction(QStringLiteral("X-Axis"), this, [this] { ShowAxisDialog(0); });
    axes->addAction(QStringLiteral("Y-Axis"), this, [this] { ShowAxisDialog(1); });
    axes->addAction(QStringLiteral("Z-Axis"), this, [this] { ShowAxisDialog(2); });
    PopupMenu1->addAction(QStringLiteral("Transparency"), this, &Tsect3dfrm::ShowOpacityEditor);
    Rotateplot1 = PopupMenu1->addAction(QStringLiteral("Rotate plot"), this, &Tsect3dfrm::Rotateplot1Click);
    Createvideo2 = PopupMenu1->addAction(QStringLiteral("Create video"), this, [this] { CreateVideo(); });
    Createvideo2->setEnabled(false);
    Copyslicetomap1 =
        PopupMenu1->addAction(QStringLiteral("Copy slice to map"), this, &Tsect3dfrm::CopySliceToMap);
    Removeslice1 = PopupMenu1->addAction(QStringLiteral("Remove slice"), this, &Tsect3dfrm::RemoveSlice);
    PopupMenu1->addAction(QStringLiteral("Hide aerial map"), this, &Tsect3dfrm::HideAerialMap);
}

// ---- Life cycle -----------------------------------------------------------------------------

void Tsect3dfrm::showEvent(QShowEvent *e)
{
    // The hooks may be set after construction, so these buttons are enabled on each show.
    SpeedButton14->setEnabled(bool(ShowMultiSections));
    SpeedButton2->setEnabled(bool(ShowPrintPreview));
    // Borehole pictures, the palette texture and the widget's texture cache are rebuilt, because
    // the data may have changed while the dialog was hidden.
    Draw.BoreholePictures.clear();
    Draw.Boreholes = Boreholes;
    Draw.BuildPaletteTexture();
    Chart3->ClearTextureCache();
    ApplyAxisScales();
    QDialog::showEvent(e);
}

void Tsect3dfrm::done(int r)
{
    // The recorder's wait runs inside this dialog's own: it is closed (a recording finishes as by
    // its stop button) so that the viewer's exec can return.
    if (videoWindow_)
        videoWindow_->close();
    // Rotation stops first. WriteGeocoords then receives every line, slice plane included.
    Timer2.stop();
    if (WriteGeocoords)
        WriteGeocoords(Scene.Lines);
    Draw.BoreholePictures.clear();
    QDialog::done(r);
}

void Tsect3dfrm::LinesChanged()
{
    // Extents come first, because ApplyAxisScales and the colour limits read the scene's ranges.
    ComputeExtents(Scene);
    UpdateColorScaleLimits();
    BuildXYSlice();
    FillTable();
    PlotLinesMap();
    ApplyAxisScales();
    Chart3->update();
}

void Tsect3dfrm::FillTable()
{
    // Guards tableCellChanged against the signals that setItem raises.
    fillingTable_ = true;
    const int rows = int(Scene.Lines.size());
    // The slice plane has no row; max keeps the count from going negative.
    AdvStringGrid1->setRowCount(std::max(0, rows - 1));
    for (int r = 1; r < rows; ++r)
        for (int c = 0; c < 7; ++c) {
            auto *item = new QTableWidgetItem;
            if (c == 6) {
                // Column 6 can be checked but not edited, columns 0 and 1 are read-only, and the
                // remaining columns can be edited.
                item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                item->setCheckState(Scene.Lines[std::size_t(r)].Visible ? Qt::Checked : Qt::Unchecked);
            } else {
                item->setText(LineTableCell(Scene, r, c, 0));
                if (c < 2)
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                const std::string &why = Scene.Lines[std::size_t(r)].Problem;
                // The file-name cell's tooltip tells why the line is not drawn.
                if (c == 1 && !why.empty())
                    item->setToolTip(QStringLiteral("Not drawn: ") + QString::fromStdString(why));
            }
            AdvStringGrid1->setItem(r - 1, c, item);
        }
    fillingTable_ = false;
}

void Tsect3dfrm::tableCellChanged(int tableRow, int column)
{
    if (fillingTable_)
        return;
    const int row = tableRow + 1;
    if (row < 1 || row >= int(Scene.Lines.size()))
        return;
    if (column == 6) {
        Scene.Lines[std::size_t(row)].Visible =
            AdvStringGrid1->item(tableRow, 6)->checkState() == Qt::Checked;
        PlotLinesMap();
        Chart3->update();
        return;
    }
    // A rejected value is overwritten when FillTable rewrites the table from the stored lines.
    if (ValidateCoordinateCell(Scene, row, column, AdvStringGrid1->item(tableRow, column)->text()))
        LinesChanged();
    else
        FillTable();
}

// ---- Axes and colour scale ------------------------------------------------------------------

void Tsect3dfrm::ApplyAxisScales()
{
    Axes3d &axes = Chart3->Renderer.Axes;
    axes.Left.Logarithmic = Scene.LogVertical;
    // Individual scales divide a common length of 1000 among the axes by the data spans and the
    // reciprocals of the X:Y:Z scales. Otherwise the box is fixed at 1000 x 1000 x 600.
    if (IndividualScales) {
        const AxisLengths l = ScaledAxisLengths(1000, Scene.MaxX - Scene.MinX, Scene.MaxY - Scene.MinY,
                                                Scene.MaxZ - Scene.MinZ, 1 / ScaleX, 1 / ScaleY, 1 / ScaleZ);
        axes.SetLengths(l.Bottom, l.Depth, l.Left);
    } else
        axes.SetLengths(1000, 1000, 600);
    axes.SetRanges(Scene.MinX, Scene.MaxX, Scene.MinY, Scene.MaxY, Scene.MinZ, Scene.MaxZ);
    // Borehole pictures are dropped, so they are rebuilt for the new axes.
    Draw.BoreholePictures.clear();
    Chart3->update();
}

void Tsect3dfrm::UpdateColorScaleLimits()
{
    // Qualified call to the free function of the same name; the member function adds the refresh
    // of the edits.
    qelt::UpdateColorScaleLimits(Draw.Colours, Scene.Lines, AutomaticLimits);
    refreshLimitEdits();
}

void Tsect3dfrm::refreshLimitEdits()
{
    const complex l = Draw.Colours.Limits();
    MSextmin->setText(QString::fromStdString(FloatToTextAuto(1, 1, l.re)));
    MSextmax->setText(QString::fromStdString(FloatToTextAuto(1, 1, l.im)));
}

void Tsect3dfrm::SetActiveParameter(int p)
{
    // Only two parameters exist: 0 is resistivity and 1 is chargeability.
    p = std::clamp(p, 0, 1);
    Scene.ActiveParameter = p;
    Draw.Colours.ActiveParameter = p;
    // Every line is rebuilt for the new parameter before the general refresh.
    RebuildAllLines(Scene);
    LinesChanged();
}

void Tsect3dfrm::SetIndividualScales(bool on)
{
    IndividualScales = on;
    for (QSlider *t : TrackBar)
        t->setEnabled(on);
    Edit2->setVisible(on);
    // Turning individual scales off recomputes the scene's extents before the axes are set.
    if (!on)
        ComputeExtents(Scene);
    ApplyAxisScales();
}

void Tsect3dfrm::SetTrackBar(int axis, int position)
{
    // Only the moved axis changes. Edit2 is rewritten from all three scales; setText does not emit
    // textEdited, so SetScaleText is not triggered.
    const double f = TrackBarFactor(position);
    (axis == 0 ? ScaleX : axis == 1 ? ScaleY : ScaleZ) = f;
    auto text = [](double v) { return QString::fromStdString(FloatToTextAuto(0, 1, v)); };
    Edit2->setText(text(ScaleX) + QStringLiteral(":") + text(ScaleY) + QStringLiteral(":") + text(ScaleZ));
    ApplyAxisScales();
}

void Tsect3dfrm::SetScaleText(const QString &text)
{
    if (ParseScaleText(text, ScaleX, ScaleY, ScaleZ))
        ApplyAxisScales();
}

// ---- Plan map and slice ---------------------------------------------------------------------

void Tsect3dfrm::PlotLinesMap()
{
    Chart &c = Chart1->chart();
    // The previous line series are removed, so each call rebuilds the map from scratch.
    for (LineSeries *s : mapSeries_)
        c.removeSeries(s);
    mapSeries_.clear();
    // With no selection, currentRow is -1 and current is 0, which the loop never reaches, so no
    // line is highlighted.
    const int current = AdvStringGrid1->currentRow() + 1;
    for (std::size_t i = 1; i < Scene.Lines.size(); ++i) {
        const FenceLine &line = Scene.Lines[i];
        if (line.PlanLine.empty())
            continue;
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
    Chart1->update();
}

bool Tsect3dfrm::BuildXYSlice(const QString &baseFileName)
{
    // When the depth text does not parse, only the slice's visibility is updated and Plane keeps
    // its old value.
    const double v = TextToFloatChecked(Edit1->text().toStdString(), true, 0, 0);
    SlicePlane plane = Plane;
    plane.Visible = SpeedButton9->isChecked();
    if (v == NoValue) {
        Scene.Lines[0].Visible = plane.Visible;
        return false;
    }
    plane.Value = v;
    Plane = plane;
    std::string why;
    // The status callback processes events except user input, so the status bar repaints during a
    // long build without letting user actions run in the middle of it.
    const bool made = qelt::BuildXYSlice(
        Scene, plane, 0, baseFileName,
        [this](const QString &status) {
            StatusBar1->showMessage(status);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        &why);
    // A warning is shown whenever a reason is returned, even if a slice was made.
    if (!why.empty())
        prompts_->Tell(MessageKind::Warning, windowTitle(), QString::fromStdString(why));
    return made;
}

void Tsect3dfrm::CopySliceToMap()
{
    // A hidden slice plane is not copied. The slice is rebuilt from the current depth before its
    // points are read.
    if (!Plane.Visible)
        return;
    BuildXYSlice();
    const FenceLine &slice = Scene.Lines[0];
    PseudoSectionModel section;
    section.VertexCount = 1;
    // Slice points are read from index 1 through SlicePointCount inclusive.
    for (std::size_t i = 1; i <= SlicePointCount(slice); ++i)
        section.AddVertex(false, slice.Points[i].X, slice.Points[i].Y, slice.Points[i].Value);
    const complex l = Draw.Colours.Limits();
    // The section's range is fixed to the colour limits, so the map picture matches the 3D view's
    // colours.
    section.RangeMax = section.UserMax = l.im;
    section.RangeMin = section.UserMin = l.re;
    section.UseUserRange = true;
    Draw.Colours.Palette.CopyTo(section.BandPalette);
    section.LogScale = Draw.Colours.LogScale();
    section.IsolinesVisible = false;
    // A stepped palette gets Steps - 1 levels; a continuous one gets 100.
    section.LevelCount = Draw.Colours.Palette.Stepped ? Draw.Colours.Palette.Steps - 1 : 100;
    section.Levels.clear();
    // The global flag is set only for the duration of BuildSection.
    NoTriangulationRescale = true;
    section.BuildSection(true);
    NoTriangulationRescale = false;
    // With fewer than two triangles there is no picture: both the chart tool and the KML map are
    // turned off.
    if (section.TriangleCount < 2) {
        SliceMapTool->active = false;
        Map.Active = false;
        Chart1->update();
        return;
    }
    section.UpdateLevels();
    section.RenderToMetafile();
    // The picture: rows from south (row 0) to north, black outside the slice.
    const double w = slice.Corners[2].X - slice.Corners[0].X, h = slice.Corners[2].Y - slice.Corners[0].Y;
    const int pw = 1024;
    // Example: a slice 2000 wide and 500 high gives 1024 x 256 pixels. A width of zero or less
    // gives a square picture; the height is kept within 16..4096.
    const int ph = std::clamp(int(std::nearbyint(pw * (w > 0 ? h / w : 1.0))), 16, 4096);
    QImage picture(pw, ph, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The metafile is scaled to fill the whole picture.
        p.scale(double(pw) / section.MetafileWidth, double(ph) / section.MetafileHeight);
        section.Metafile.play(&p);
    }
    // The exported picture is black where there is no slice (black is transparent in the KML).
    QImage exported(pw, ph, QImage::Format_RGB32);
    exported.fill(Qt::black);
    // Parts of the picture left transparent come out black here.
    QPainter(&exported).drawImage(0, 0, picture);
    Map.Active = true;
    Map.Picture = exported;
    // The corners are sorted, so CornerA is the lower-left and CornerB the upper-right corner
    // whatever order slice.Corners uses.
    Map.CornerA = {std::min(slice.Corners[0].X, slice.Corners[2].X),
                   std::min(slice.Corners[0].Y, slice.Corners[2].Y)};
    Map.CornerB = {std::max(slice.Corners[0].X, slice.Corners[2].X),
                   std::max(slice.Corners[0].Y, slice.Corners[2].Y)};
    SliceMapAnchor->clear();
    SliceMapAnchor->addXY(Map.CornerA.re, Map.CornerA.im);
    SliceMapAnchor->addXY(Map.CornerB.re, Map.CornerB.im);
    // The chart shows the transparent picture; Map keeps the copy on black.
    SliceMapTool->setImage(picture);
    SliceMapTool->active = true;
    Chart1->update();
}

void Tsect3dfrm::RemoveSlice()
{
    SliceMapTool->active = false;
    // With Map inactive, a KML save then reports that there is no slice map.
    Map.Active = false;
    Chart1->update();
}

// ---- Aerial map ---------------------------------------------------------------------------

void Tsect3dfrm::LoadAerialMap()
{
    const AerialMapSettings settings = LoadAerialMapSettings();
    if (!AerialMapKeyIsSet(*prompts_, this, settings))
        return;
    bool km = false;
    AskUtmZone(*prompts_, this, false, Zone, &km);
    ShowAerialMap(settings, km ? 1000.0 : 1.0);
}

void Tsect3dfrm::ShowAerialMap(const AerialMapSettings &settings, double factor)
{
    // The existing tool and anchor are passed in, so a repeated call reuses them; the possibly new
    // ones are stored back.
    ChartAerialMap map{MapTool, MapAnchor};
    const AerialMapResult r = ShowAerialMapOnChart(Chart1, map, Zone, factor, settings);
    MapTool = map.Tool;
    MapAnchor = map.Anchor;
    if (r.Picture.isNull()) {
        StatusBar1->showMessage(QStringLiteral("No aerial map: ") + r.Problem);
        return;
    }
    const double xL = map.XLeft, xR = map.XRight, yT = map.YTop, yB = map.YBottom;
    // The slice picture becomes partly transparent while an aerial picture is shown; HideAerialMap
    // sets it back to 0.
    SliceMapTool->PictureTransparency = 60;
    // The part inside the 3D scene's plan range lies on the floor of the box.
    const double left = std::max(xL, Scene.MinX), right = std::min(xR, Scene.MaxX);
    const double lower = std::max(std::min(yT, yB), Scene.MinY),
                 upper = std::min(std::max(yT, yB), Scene.MaxY);
    const int Wp = r.Picture.width(), Hp = r.Picture.height();
    const double sx = std::abs(xR - xL), sy = std::abs(yB - yT);
    if (right > left && upper > lower && sx > 0 && sy > 0) {
        // Example: a picture 1000 pixels wide covering x 0..2000, with a scene spanning 500..1500,
        // gives columns 250..750.
        const int px0 = int(std::nearbyint(Wp * (left - xL) / sx));
        const int px1 = int(std::nearbyint(Wp * (1 - (xR - right) / sx)));
        // Picture rows run from north (top) to south.
        const int py0 = int(std::nearbyint(Hp * (std::max(yT, yB) - upper) / sy));
        const int py1 = int(std::nearbyint(Hp * (1 - (lower - std::min(yT, yB)) / sy)));
        // A QRect built from two points includes both of them, hence the - 1 on the far edges.
        Draw.GroundTexture = r.Picture.copy(QRect(QPoint(px0, py0), QPoint(px1 - 1, py1 - 1)));
        // The ground corners run upper-left, upper-right, lower-right, lower-left.
        Draw.GroundCorners = {{left, upper}, {right, upper}, {right, lower}, {left, lower}};
    }
    StatusBar1->showMessage(
        r.PlaceName.isEmpty() ? r.Centre : r.PlaceName + QStringLiteral(" (") + r.Centre + QLatin1Char(')'));
    // The ground picture changed, so textures made from the old one are dropped.
    Chart3->ClearTextureCache();
    Chart1->update();
    Chart3->update();
}

void Tsect3dfrm::HideAerialMap()
{
    if (MapTool)
        MapTool->active = false;
    SliceMapTool->PictureTransparency = 0;
    Draw.GroundTexture = QImage();
    Chart1->update();
    Chart3->update();
}

// ---- Files ----------------------------------------------------------------------------------

bool Tsect3dfrm::OpenProject(const QString &fileName, QString *message)
{
    QStringList misses;
    std::string why;
    // Lines are read through Loader, and the names of files that cannot be found are collected in
    // misses.
    if (!ReadMultiSectionProject(fileName, Scene, Angles, Loader, misses, &why)) {
        if (message)
            *message = QStringLiteral("The project cannot be read: ") + QString::fromStdString(why);
        return false;
    }
    Camera3d &cam = Chart3->Renderer.Camera;
    cam.Zoom = Angles.Zoom;
    cam.Rotation = Angles.Rotation;
    // The elevation is normalised the same way as in the 3D options dialog.
    cam.Elevation = Camera3d::UprightElevation(Angles.Elevation);
    Draw.Colours.ActiveParameter = Scene.ActiveParameter;
    Draw.BuildPaletteTexture();
    // The project may switch the active parameter, so the palette texture and the cached textures
    // are rebuilt.
    Chart3->ClearTextureCache();
    LinesChanged();
    // Every missing file in one message.
    if (message && !misses.isEmpty())
        *message = misses.join(QLatin1Char('\n'));
    return true;
}

bool Tsect3dfrm::SaveOutput(FenceSaveType type, const QString &fileName, QString *message)
{
    const Camera3d &cam = Chart3->Renderer.Camera;
    // The camera angles are saved rounded to whole numbers.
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
    // A KML save without a slice map still succeeds, but the caller gets a message.
    if (type == FenceSaveType::Kml && !Map.Active && message)
        *message = QStringLiteral("No slice map: use \"Copy slice to map\" first.");
    return true;
}

void Tsect3dfrm::OpenProjectClick()
{
    const QString f = prompts_->OpenFileName(QStringLiteral("Open 3D multisection project"), {},
                                             QStringLiteral("3D projects (*.prj)"));
    QString message;
    // A failed open is shown as a warning. A successful open that has a list of missing files is
    // shown as information.
    if (!f.isEmpty() && !OpenProject(f, &message) && !message.isEmpty())
        prompts_->Tell(MessageKind::Warning, windowTitle(), message);
    else if (!message.isEmpty())
        prompts_->Tell(MessageKind::Information, windowTitle(), message);
}

void Tsect3dfrm::SaveProjectClick()
{
    int type = 1;
    const QString f = prompts_->SaveFileName(QStringLiteral("Save"), {}, FenceSaveFilter(), &type);
    if (f.isEmpty())
        return;
    QString message;
    // Types of 0 or less are treated as type 1.
    if (!SaveOutput(FenceSaveType(std::max(1, type)), f, &message))
        prompts_->Tell(MessageKind::Warning, windowTitle(), message);
    else if (!message.isEmpty()) // saved nothing: a KML map needs the slice map first
        prompts_->Tell(MessageKind::Information, windowTitle(), message);
}

void Tsect3dfrm::AddRow()
{
    const QString f =
        prompts_->OpenFileName(QStringLiteral("Add model"), {}, QStringLiteral("MOD2D models (*.mod2d)"));
    if (f.isEmpty())
        return;
    FenceLine line;
    std::string why;
    // Without a Loader, every attempt to add a model fails with this warning.
    if (!Loader || !Loader(f, line, &why)) {
        prompts_->Tell(MessageKind::Warning, windowTitle(),
                       QStringLiteral("Not a resistivity model: ") + f +
                           (why.empty() ? QString() : QStringLiteral("\n") + QString::fromStdString(why)));
        return;
    }
    line.FileName = f;
    Scene.Lines.push_back(std::move(line));
    const int i = int(Scene.Lines.size()) - 1;
    // The new line is prepared and its geometry built before the whole view is refreshed.
    PrepareLineData(Scene, i);
    BuildLineGeometry(Scene, i);
    LinesChanged();
}

void Tsect3dfrm::RemoveRowClick()
{
    if (!RemoveRow(AdvStringGrid1->currentRow()))
        prompts_->Tell(MessageKind::Information, windowTitle(),
                       QStringLiteral("Only an added line can be removed."));
}

bool Tsect3dfrm::RemoveRow(int tableRow)
{
    // Table rows are offset by one from line indices; RemoveLine decides which lines may go.
    if (!RemoveLine(Scene.Lines, tableRow + 1))
        return false;
    // The slice and the plan map follow the removal.
    LinesChanged();
    return true;
}

// ---- View controls --------------------------------------------------------------------------

void Tsect3dfrm::Timer2Timer()
{
    Camera3d &c = Chart3->Renderer.Camera;
    c.Rotation += 4;
    if (c.Rotation >= 360)
        c.Rotation = 0;
    Chart3->update();
}

void Tsect3dfrm::Rotateplot1Click()
{
    if (Timer2.isActive())
        Timer2.stop();
    else {
        Timer2.start();
        // Video can be made only while the 3D page is showing.
        Createvideo2->setEnabled(PageControl->currentWidget() == Chart3);
    }
}

void Tsect3dfrm::chartMouseDown(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // A press with any button strictly inside the legend rectangle starts a legend drag. Only a
    // right press records the start point, because moves and pans follow the right button.
    LegendDragging = Draw.LegendLeft < p.x() && p.x() < Draw.LegendRight && Draw.LegendTop < p.y() &&
                     p.y() < Draw.LegendBottom;
    if (e->button() == Qt::RightButton)
        LastMousePos = p;
}

void Tsect3dfrm::chartMouseMove(QMouseEvent *e)
{
    if (!Chart3->hasFocus())
        Chart3->setFocus();
    // Only moves with the right button held pan the view or move the legend.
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
        // The pan changes by the mouse movement in widget pixels.
        Chart3->Renderer.Camera.PanX += dx;
        Chart3->Renderer.Camera.PanY += dy;
    }
    LastMousePos = p;
    Chart3->update();
}

void Tsect3dfrm::chartMouseUp(QMouseEvent *)
{
    if (LegendDragging)
        Chart3->update();
    LegendDragging = false;
}

void Tsect3dfrm::ShowOpacityEditor()
{
    const complex l = Draw.Colours.Limits();
    const bool logScale = Draw.Colours.LogScale();
    // The opacity curve's x positions are reset from the current limits; only as many points as
    // both arrays hold are changed.
    const arofdoubleM x = OpacityPositions(l.re, l.im, logScale);
    for (std::size_t i = 0; i < x.size() && i < Draw.OpacityCurve.size(); ++i)
        Draw.OpacityCurve[i].re = x[i];
    Tgipstrans editor(this);
    editor.Chart1->Curve = &Draw.OpacityCurve;
    editor.Chart1->LogScale = logScale;
    editor.Chart1->Histogram = OpacityHistogram(Scene.Lines, Scene.ActiveParameter, l.re, l.im, logScale);
    editor.Chart1->ValueToColor = [this](double v) { return Draw.Colours.ValueToColor(v); };
    // The 3D view repaints on every change made in the editor.
    editor.Chart1->Changed = [this] { Chart3->update(); };
    prompts_->RunDialog(editor);
    Chart3->update();
}

void Tsect3dfrm::ShowPaletteDialog()
{
    Tgradfrmsetup dialog(Draw.Colours.Palette, this);
    const complex l = Draw.Colours.Limits();
    dialog.Editing.Histogram = PaletteHistogram(Scene.Lines, l.re, l.im, Draw.Colours.LogScale());
    dialog.LoadPalette();
    dialog.SetPrompts(*prompts_);
    prompts_->RunDialog(dialog);
    // Textures, the palette texture and borehole pictures are rebuilt whether the dialog was
    // accepted or not.
    Chart3->ClearTextureCache();
    Draw.BuildPaletteTexture();
    Draw.BoreholePictures.clear();
    Chart3->update();
}

void Tsect3dfrm::ShowAxisDialog(int axis)
{
    QDialog dialog(this);
    dialog.setWindowTitle(axis == 0   ? QStringLiteral("X-Axis")
                          : axis == 1 ? QStringLiteral("Y-Axis")
                                      : QStringLiteral("Z-Axis"));
    auto *form = new QFormLayout(&dialog);
    // lo and hi point into the scene's range for the chosen axis, so Ok writes the new values
    // directly.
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
    QCheckBox *log = nullptr;
    // Only the Z axis offers a logarithmic scale.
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
    // A change of scale rebuilds only lines with nonzero topography, and recomputes the extents
    // only if at least one line was rebuilt.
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

void Tsect3dfrm::Show3DOptions()
{
    Camera3d &c = Chart3->Renderer.Camera;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("3D options"));
    auto *form = new QFormLayout(&dialog);
    auto spin = [&](int lo, int hi, double v) {
        auto *s = new QSpinBox(&dialog);
        s->setRange(lo, hi);
        s->setValue(int(std::nearbyint(v)));
        return s;
    };
    // The elevation can be entered as 0..360; UprightElevation normalises it when applied.
    QSpinBox *perspective = spin(0, 100, c.Perspective), *rotation = spin(0, 360, c.Rotation),
             *elevation = spin(0, 360, c.Elevation), *zoom = spin(-95, 1000, c.Zoom);
    form->addRow(QStringLiteral("Perspective, %"), perspective);
    form->addRow(QStringLiteral("Rotation, degrees"), rotation);
    form->addRow(QStringLiteral("Elevation, degrees"), elevation);
    form->addRow(QStringLiteral("Zoom, %"), zoom);
    auto *axes = new QCheckBox(QStringLiteral("Axes"), &dialog);
    axes->setChecked(Chart3->Renderer.AxesVisible);
    form->addRow(axes);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (prompts_->RunDialog(dialog) != QDialog::Accepted)
        return;
    c.Perspective = perspective->value();
    c.Rotation = rotation->value();
    c.Elevation = Camera3d::UprightElevation(elevation->value());
    c.Zoom = zoom->value();
    Chart3->Renderer.AxesVisible = axes->isChecked();
    Chart3->update();
}

QImage Tsect3dfrm::RenderFrame(int w, int h, double overlayScale)
{
    return Chart3->RenderFrame(w, h, overlayScale);
}

int Tsect3dfrm::CreateVideo(const QString &fileName)
{
    const QString file = fileName.isEmpty() ? MovieFileName() : fileName;
    const QSize size(Chart3->width(), Chart3->height());
    auto *window = new RecordVideoWindow(
        [this, size] { return RenderFrame(size.width() / 2 * 2, size.height() / 2 * 2); }, size, &Timer2,
        file, this);
    window->SetPrompts(*prompts_);
    // Kept so that done() can close the recorder.
    videoWindow_ = window;
    const int result = RunVideoCapture(window, &Timer2);
    // A result of 1 means the video was written.
    if (result == 1)
        StatusBar1->showMessage(QStringLiteral("Video written to ") + file);
    return result;
}

void Tsect3dfrm::SpeedButton13Click()
{
    // The depth mode decides both the range offered and the dialog's title.
    const bool belowGround = Plane.DepthMode;
    Srffrm->Span = SliceDepthRange(Scene, belowGround);
    Srffrm->setWindowTitle(belowGround ? QStringLiteral("Depths from surface")
                                       : QStringLiteral("Absolute depths "));
    Srffrm->FillSliceDepths(Srffrm->SpinEdit3->value());
    // Cancelling, or choosing no depths, exports nothing.
    if (prompts_->RunDialog(*Srffrm) != QDialog::Accepted || Srffrm->SliceDepths.empty())
        return;
    const bool threeD = Srffrm->CheckBox1->isChecked();
    const QString message =
        ExportSlicesToSurfer(OrderSliceDepths(Srffrm->SliceDepths, belowGround, threeD), threeD,
                             Srffrm->SpinEdit1->value(), Srffrm->SpinEdit2->value());
    if (!message.isEmpty())
        prompts_->Tell(MessageKind::Information, windowTitle(), message);
}

QString Tsect3dfrm::ExportSlicesToSurfer(const arofdoubleM &depths, bool threeD, int columns, int rows)
{
    // Lines includes the slice plane, so two data lines need three entries.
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
    const bool wasVisible = SpeedButton9->isChecked();
    {
        // Signals are blocked, so checking the button neither rebuilds nor repaints. Each slice
        // build reads the checked state and so makes a visible slice.
        const QSignalBlocker block(SpeedButton9);
        SpeedButton9->setChecked(true);
    }
    SurferSliceRequest request;
    request.Folder = folder;
    request.Columns = columns;
    request.Rows = rows;
    request.Depths = depths;
    request.ThreeD = threeD;
    // Each depth is written into Edit1 before its slice is built; Edit1 keeps the last depth
    // afterwards.
    request.BuildSlice = [this](double depth, const QString &base) {
        Edit1->setText(QString::fromStdString(FloatToTextAuto(1, 1, depth)));
        return BuildXYSlice(base);
    };
    QString why;
    const bool written = WriteSurferSliceScript(Scene, SurferLevelsOf(Draw.Colours), request, &why);
    {
        const QSignalBlocker block(SpeedButton9);
        SpeedButton9->setChecked(wasVisible);
    }
    Plane.Visible = wasVisible;
    Scene.Lines[0].Visible = wasVisible;
    Chart3->update();
    if (!written)
        return why;
    const QString runner = RunnerPath ? RunnerPath() : QString();
    // A started runner returns an empty message, which SpeedButton13Click does not show.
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
