/*
 * Runs the polygon editor window: a chart view that passes its mouse to the polygon tools, a tool
 * bar of mode buttons, and menus for files, background, model size and boreholes. The PolygonChart
 * and its tools are borrowed and outlive the window, so the window adds its own background series,
 * picture tool and borehole drawer to the chart and removes them in its destructor. A model enters
 * from a snapshot (PrepareFromModel) or a section file, and then showChart reveals the view and
 * enables the tools; most menu actions do nothing while the view is hidden. A section file holds a
 * picture path line, a corners line and an optional mark line, followed by the polygon
 * description.
 */
#include "geology/GeologicalEditor.h"

#include "chart/PreviewForm.h"
#include "chart/StyleText.h"
#include "geology/BodyParametersDialog.h"
#include "geology/GeologyDialogs.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"
#include "platform/ImageFile.h"
#include "platform/Prompts.h"
#include "platform/SectionFile.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

namespace geology
{

// ---- The chart widget -------------------------------------------------------------------------
PolygonChartView::PolygonChartView(PolygonChart &chart, PolygonTools &tools, QWidget *parent)
    : QWidget(parent), chart_(chart), tools_(tools)
{
    // Tracking sends moves without a pressed button to the tools too, so the status position and
    // the cursor follow the mouse.
    setMouseTracking(true);
    // Every change of the chart repaints the view; qOverload picks update's overload without
    // arguments.
    connect(&chart_.chart(), &qelt::Chart::changed, this, qOverload<>(&QWidget::update));
}

void PolygonChartView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    chart_.render(p, rect());
}

void PolygonChartView::applyCursor()
{
    // The tools set Cursor while they handle the mouse, and each mouse handler calls this
    // afterwards to show it.
    switch (tools_.Cursor) {
    case PolygonTools::CursorShape::Hand:
        setCursor(Qt::PointingHandCursor);
        break;
    case PolygonTools::CursorShape::Cross:
        setCursor(Qt::CrossCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void PolygonChartView::mousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    // The move runs before the press so the tools' current mouse position is the press point when
    // the press is handled.
    tools_.ChartMouseMove(p.x(), p.y());
    tools_.ChartMouseDown(e->button(), e->modifiers(), p.x(), p.y());
    applyCursor();
    update();
}

void PolygonChartView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // Only a left double-click on a loaded model with no operation running reaches the chart.
    if (e->button() != Qt::LeftButton || !chart_.ModelReady || chart_.OperationRunning)
        return;
    const QPoint p = e->position().toPoint();
    chart_.ChartDblClick({FromPixelX(p.x()), FromPixelZ(p.y())});
    // The double-click ends whatever the tool had begun, so its half-done state is dropped.
    tools_.ClearToolState();
    update();
}

void PolygonChartView::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    tools_.ChartMouseMove(p.x(), p.y());
    applyCursor();
}

void PolygonChartView::mouseReleaseEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    tools_.ChartMouseUp(e->button(), e->modifiers(), p.x(), p.y());
}

void PolygonChartView::resizeEvent(QResizeEvent *)
{
    // The chart layout follows the view size; OnResized then lets the window repaint the borehole
    // columns for the new layout.
    chart_.Resize(size());
    if (OnResized)
        OnResized();
}

// ---- The window -------------------------------------------------------------------------------
namespace
{
// One tool-bar entry: a mode, its caption and its hint. A null caption marks a separator.
struct ToolButtonInfo {
    PolygonToolMode mode;
    const char *caption;
    const char *hint;
};
// The save dialog reports the filter chosen through its type, and only type 2 saves a polygon
// file.
const QString kPolygonFilters = QStringLiteral("Section files [*.sec] (*.sec);;Polygon files[*.plg] (*.plg)");
// In their order on the bar; None separates.
const ToolButtonInfo kToolButtons[] = {
    {PolygonToolMode::AddPolygon, "Poly+", "Add polygon"},
    {PolygonToolMode::DeleteSubPolygon, "Sub-", "Delete sub-polygon"},
    {PolygonToolMode::AddSubPolygon, "Sub+", "Add sub-polygon to other"},
    {PolygonToolMode::UncoupleSubPolygon, "Sub/", "Uncouple sub-polygon from polygon"},
    {PolygonToolMode::DividePolygon, "Div", "Divide polygon"},
    {PolygonToolMode::MoveSubPolygon, "MvSub", "Move sub-polygon"},
    {PolygonToolMode::MovePolygon, "MvPoly", "Move polygon"},
    {PolygonToolMode::AddNode, "Node+", "Add node"},
    {PolygonToolMode::DeleteNode, "Node-", "Delete node"},
    {PolygonToolMode::CoupleNodes, "Cpl", "Couple nodes"},
    {PolygonToolMode::UncoupleNodes, "Uncpl", "Uncouple nodes"},
    {PolygonToolMode::MoveNode, "MvNode", "Move node"},
    {PolygonToolMode::None, nullptr, nullptr},
    {PolygonToolMode::AddLine, "Line+", "Add line"},
    {PolygonToolMode::MoveLineNode, "MvLN", "Move node"},
    {PolygonToolMode::DeleteLineNode, "LNode-", "Delete node"},
    {PolygonToolMode::AddLineNode, "LNode+", "Add node"},
    {PolygonToolMode::DeleteLine, "Line-", "Delete line"},
    {PolygonToolMode::PolygonFromTwoLines, "2L", "Create polygon from two lines"},
    {PolygonToolMode::PolygonFromTwoLinesClipped, "2L|", "Create polygon from two lines"},
    {PolygonToolMode::MoveLine, "MvLine", "Move line"},
};
} // namespace

// Borrows the chart and builds its tools on it. When ask is null the window makes its own Qt
// prompts on itself, and ask_ is bound to whichever of the two exists.
GeologicalEditor::GeologicalEditor(PolygonChart &chart, qelt::Prompts *ask, QWidget *parent)
    : QMainWindow(parent, Qt::Tool), PolyChart(chart), Tools(chart),
      ownPrompts_(ask ? nullptr : std::make_unique<qelt::QtPrompts>(this)), ask_(ask ? *ask : *ownPrompts_)
{
    setWindowTitle(QStringLiteral("Geological editor"));
    setObjectName(QStringLiteral("editboundfrm"));
    resize(900, 520);

    // The background series only carries the picture's two corner points. It is hidden, kept out
    // of autoscaling, the legend and mouse handling, and not reordered.
    auto series = std::make_unique<qelt::PointSeries>();
    series->pointer.visible = false;
    series->ExcludeFromAutoX = series->ExcludeFromAutoY = true;
    series->showInLegend = false;
    series->IgnoreMouse = true;
    series->order = qelt::ValueOrder::None;
    BackgroundSeries = PolyChart.chart().addSeries(std::move(series));
    // The picture tool is tied to that series and stays off until a picture is loaded.
    BackgroundTool = PolyChart.chart().addTool(std::make_unique<qelt::PictureTool>(PolyChart.chart()));
    BackgroundTool->series = BackgroundSeries;
    BackgroundTool->active = false;
    // Borehole columns are drawn by their own drawer on the same chart.
    drawer_ = std::make_unique<BoreholeDrawer>(PolyChart.chart());

    ChartView = new PolygonChartView(PolyChart, Tools);
    ChartView->setMinimumSize(400, 250);
    // Columns are painted for one layout, so a resize redraws them whenever any boreholes are
    // loaded.
    ChartView->OnResized = [this] {
        if (!EditorBoreholes.empty())
            DrawBoreholes();
    };
    scroll_ = new QScrollArea(this);
    scroll_->setWidget(ChartView);
    scroll_->setWidgetResizable(true);
    setCentralWidget(scroll_);
    // The view stays hidden until a model is shown; chartVisible reads this to turn the menu
    // actions into no-ops.
    ChartView->setVisible(false);

    PositionStatus = new QLabel(this);
    PositionStatus->setMinimumWidth(100);
    statusBar()->addWidget(PositionStatus);
    statusBar()->addWidget(new QLabel(this));

    // The tools report the mouse in world values, which the status bar shows in display units.
    Tools.OnMouseMoveWorld = [this](double x, double z) { updateStatus(x, z); };
    Tools.Ask = &ask_;
    Tools.DialogParent = this;
    // Editing a part's properties opens the body parameters dialog, run through the prompts.
    PolyChart.OnEditPartProps = [this](PolygonChart &c, int shape, int body, int part) {
        BodyParametersDialog d(c, ask_, shape, body, part, this);
        ask_.RunDialog(d);
    };
    PolyChart.Ask = &ask_;

    buildToolBar();
    buildMenus();
    // Escape cancels the running tool operation while this window is active.
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, this, [this] { Tools.CancelOperation(); });
}

GeologicalEditor::~GeologicalEditor()
{
    // The chart outlives the window: take the window's own objects off it.
    drawer_->Clear();
    // The drawer goes after its columns are cleared. The picture tool is removed before the series
    // it points at.
    drawer_.reset();
    PolyChart.chart().removeTool(BackgroundTool);
    PolyChart.chart().removeSeries(BackgroundSeries);
    // These callbacks capture this window, so they are cleared to keep the surviving chart from
    // calling into it.
    PolyChart.OnEditPartProps = {};
    PolyChart.Ask = nullptr;
}

void GeologicalEditor::buildToolBar()
{
    ToolsBar = addToolBar(QStringLiteral("Tools"));
    // The tool bar stays disabled until showChart, so no tool can act before a model is shown.
    ToolsBar->setEnabled(false);
    for (const ToolButtonInfo &b : kToolButtons) {
        if (!b.caption) {
            ToolsBar->addSeparator();
            continue;
        }
        auto *button = new QToolButton(ToolsBar);
        button->setText(QString::fromLatin1(b.caption));
        button->setToolTip(QString::fromLatin1(b.hint));
        button->setCheckable(true);
        // The two-line polygon tools still get buttons and map entries but stay hidden. On a tool
        // bar a widget's visibility follows its action, so the action is hidden as well.
        const bool shown = b.mode != PolygonToolMode::PolygonFromTwoLines &&
                           b.mode != PolygonToolMode::PolygonFromTwoLinesClipped;
        button->setVisible(shown);
        ToolsBar->addWidget(button)->setVisible(shown);
        // buttons_ maps each mode to its button; ToolButtonClicked unchecks the others through it.
        buttons_[b.mode] = button;
        const PolygonToolMode mode = b.mode;
        connect(button, &QToolButton::clicked, this,
                [this, mode](bool down) { ToolButtonClicked(mode, down); });
    }
    // Style takes the style of the model's last line for new lines.
    auto *style = new QToolButton(ToolsBar);
    style->setText(QStringLiteral("Style"));
    style->setToolTip(QStringLiteral("Style of new lines from the last line"));
    connect(style, &QToolButton::clicked, this, [this] { TakeLastLineStyle(); });
    ToolsBar->addWidget(style);
    ToolsBar->addSeparator();
    auto *undo = new QToolButton(ToolsBar);
    undo->setText(QStringLiteral("UnDo"));
    undo->setToolTip(QStringLiteral("UnDo"));
    undo->setObjectName(QStringLiteral("undoButton"));
    ToolsBar->addWidget(undo);
    // The UnDo button acts on the press of any button (left undo, other redo).
    class UndoFilter : public QObject
    {
      public:
        explicit UndoFilter(GeologicalEditor &w) : QObject(&w), w_(w) {}
        bool eventFilter(QObject *, QEvent *e) override
        {
            // The filter takes every press and consumes it, so the button never emits clicked and
            // a right press reaches UndoButtonPressed as well.
            if (e->type() == QEvent::MouseButtonPress) {
                w_.UndoButtonPressed(static_cast<QMouseEvent *>(e)->button());
                return true;
            }
            return false;
        }

      private:
        GeologicalEditor &w_;
    };
    // The filter is a child of the window and is freed with it.
    undo->installEventFilter(new UndoFilter(*this));
}

void GeologicalEditor::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
    file->addAction(QStringLiteral("Load polygons"), this, [this] {
        const QString name = ask_.OpenFileName(QString(), QString(), kPolygonFilters);
        // The kind follows the file's extension: a polygon file is a ".plg".
        if (!name.isEmpty())
            LoadPolygons(
                name,
                QFileInfo(name).suffix().compare(QStringLiteral("plg"), Qt::CaseInsensitive) == 0 ? 2 : 1);
    });
    // Saving needs a shown model. A section save goes through SaveFile, which always writes a
    // ".sec" file.
    file->addAction(QStringLiteral("Save polygons"), this, [this] {
        if (!chartVisible())
            return;
        int type = 1;
        const QString name = ask_.SaveFileName(QString(), QString(), kPolygonFilters, &type);
        if (!name.isEmpty())
            SavePolygons(name, type == 2 ? 2 : 1);
    });
    file->addAction(QStringLiteral("Show background"), this, [this] { ShowBackground(); });
    file->addAction(QStringLiteral("Remove background"), this, [this] { RemoveBackground(); });
    // The chart with its borehole columns on a print page; nothing while the chart is hidden.
    PrintPreviewAction = file->addAction(QStringLiteral("Print preview"), this, [this] {
        if (!chartVisible())
            return;
        DrawBoreholes();
        ShowChartPreview(this, PolyChart.chart(), &ask_);
    });
    file->addAction(QStringLiteral("Exit"), this, &QWidget::close);

    QMenu *options = menuBar()->addMenu(QStringLiteral("Options"));
    ScaledAction = options->addAction(QStringLiteral("Automatic scaling"));
    ScaledAction->setCheckable(true);
    ScaledAction->setChecked(true);
    // While the chart is hidden the click is reverted, so the check keeps its old state.
    connect(ScaledAction, &QAction::triggered, this, [this](bool on) {
        if (!chartVisible()) {
            ScaledAction->setChecked(!on);
            return;
        }
        scroll_->setWidgetResizable(on);
        // With resizing off, the view takes the width that gives equal scales at its current
        // height, and the scroll area scrolls it.
        if (!on)
            ChartView->resize(PolyChart.WidthForEqualScale(ChartView->width()), ChartView->height());
        PolyChart.UpdateScales();
        ChartView->update();
    });
    options->addAction(QStringLiteral("Set model size"), this, [this] {
        if (!chartVisible())
            return;
        // The current bounds go into the dialog as text; SetModelSize parses what comes back and
        // ignores it unless it is valid.
        QString l = QString::fromStdString(FloatToTextAuto(1, 0, PolyChart.model.Left));
        QString r = QString::fromStdString(FloatToTextAuto(1, 0, PolyChart.model.Right));
        QString b = QString::fromStdString(FloatToTextAuto(1, 0, PolyChart.model.Bottom));
        RunModelSetupDialog(ask_, this, l, r, b);
        SetModelSize(l, r, b);
    });
    options->addAction(QStringLiteral("Delete all poly"), this, [this] { DeleteAllPoly(); });
    options->addAction(QStringLiteral("Load borehole data"), this, [this] {
        const QString name = ask_.OpenFileName(QString(), QString(), QStringLiteral("Carotage (*.crt)"));
        if (!name.isEmpty())
            LoadBoreholeData(name);
    });
    options->addAction(QStringLiteral("Remove borehole data"), this, [this] { RemoveBoreholeData(); });
    // The main window's picture settings, shown modally.
    OutputSettingsAction = options->addAction(QStringLiteral("Output settings"), this, [this] {
        // The action does nothing unless the host has set the callback.
        if (ShowOutputSettings)
            ShowOutputSettings();
    });
}

bool GeologicalEditor::chartVisible() const
{
    return !ChartView->isHidden();
}

QToolButton *GeologicalEditor::ToolButton(PolygonToolMode mode) const
{
    const auto it = buttons_.find(mode);
    // Modes without a button, such as None, give null.
    return it == buttons_.end() ? nullptr : it->second;
}

void GeologicalEditor::updateStatus(double x, double z)
{
    // Display units are (value + offset) × scale; x = 100 with offset 0 and scale 0.001 shows 0.1.
    const qelt::AxisScale &bx = PolyChart.chart().bottomAxis().scale,
                          &lz = PolyChart.chart().leftAxis().scale;
    PositionStatus->setText(
        QString::fromStdString(FloatToTextAuto(1, 0, bx.DisplayScale * (bx.DisplayOffset + x)) + " " +
                               FloatToTextAuto(1, 0, lz.DisplayScale * (lz.DisplayOffset + z))));
}

void GeologicalEditor::showChart()
{
    // The view is made visible and sized before the layout is taken from it, and only then are the
    // scales updated and the view repainted.
    ChartView->setVisible(true);
    ToolsBar->setEnabled(true);
    PolyChart.Resize(ChartView->size());
    PolyChart.UpdateScales();
    ChartView->update();
}

// ---- Entry and section files ------------------------------------------------------------------
void GeologicalEditor::PrepareFromModel(const SectionSnapshot &s)
{
    PolygonChart &c = PolyChart;
    PolygonModel &m = c.model;
    colors_ = s.colors;
    // A model with no polygons, or one polygon holding a single entry, counts as the starting body
    // alone.
    const bool startingOnly = m.Polygons.empty() || (m.Polygons.size() == 1 && m.Polygons[0].size() == 1);
    double left = s.XMin, right = s.XMax, top = s.ZMin, bottom = s.ZMax;
    // Otherwise the box comes from the model's first three nodes: node 0's x as left, node 1's z
    // as bottom and node 2's x as right, while top stays the snapshot's.
    if (!startingOnly && m.Nodes.size() >= 3) {
        left = m.Nodes[0].x;
        bottom = m.Nodes[1].z;
        right = m.Nodes[2].x;
    }
    EditorRelief.clear();
    // Each relief point pairs an x node with its surface depth negated, and the shorter of the two
    // lists sets the count.
    for (std::size_t i = 0; i < s.XNodes.size() && i < s.SurfaceDepths.size(); ++i)
        EditorRelief.push_back({s.XNodes[i], -s.SurfaceDepths[i]});

    qelt::Axis &la = c.chart().leftAxis(), &ba = c.chart().bottomAxis();
    la.scale.DisplayScale = s.leftDisplayScale;
    la.scale.DisplayOffset = s.leftDisplayOffset;
    la.title = s.leftTitle;
    la.HtmlTitle = s.leftHtmlTitle;
    la.TitlePlacement = s.leftTitlePlacement;
    ba.scale.DisplayScale = s.bottomDisplayScale;
    ba.scale.DisplayOffset = s.bottomDisplayOffset;
    ba.title = s.bottomTitle;
    ba.HtmlTitle = s.bottomHtmlTitle;
    ba.TitlePlacement = s.bottomTitlePlacement;
    // The transparency is kept so that ShowBackground can restore it after RemoveBackground set it
    // to 0.
    transparency_ = s.transparency;
    c.Shapes->Transparency = s.transparency;
    m.ReliefLine = PolygonModel::SetRelief(EditorRelief);
    // A model that is the starting body alone follows the current mesh and topography.
    if (startingOnly && m.Lines.empty())
        c.InitModelBox(EditorRelief, EditorRelief.size() >= 2, left, right, top, bottom);
    else
        c.SetBox(true, left, right, top, bottom);

    // The picture's corners come from the snapshot's x and z extents.
    BackgroundSeries->clear();
    BackgroundSeries->addXY(s.XMin, s.ZMin);
    BackgroundSeries->addXY(s.XMax, s.ZMax);
    BackgroundTool->active = !s.picture.isNull();
    if (!s.picture.isNull())
        BackgroundTool->setImage(s.picture);
    // The tool restarts on the replaced model; the title is cleared here and set again only when a
    // section file is opened.
    Tools.ResetTool(c.ToolMode);
    c.chart().title.text.clear();
    showChart();
}

bool GeologicalEditor::LoadSectionFile(const QString &fileName)
{
    // A file that does not read is refused whole, with its reason; the editor stays as it was.
    const auto refuse = [&](const QString &reason) {
        ask_.Tell(QStringLiteral("The file %1 was not opened: %2.")
                      .arg(QDir::toNativeSeparators(fileName), reason));
        return false;
    };
    qelt::SectionFileCorners sec;
    QString why;
    // Each check before the polygon load leaves every part of the window unchanged when it
    // refuses.
    if (!qelt::ReadSectionFile(fileName, sec, &why))
        return refuse(why);
    // A picture found on disk wins over the path written in the file. When none is found, the
    // written path is still used for the metafile test and the messages.
    const QString found = qelt::FindSectionPicture(sec, fileName);
    const QString picture = found.isEmpty() ? sec.PicturePath : found;
    // Enhanced metafiles cannot be read here: the model loads without its background.
    const bool metafile =
        QFileInfo(picture).suffix().compare(QStringLiteral("emf"), Qt::CaseInsensitive) == 0;
    if (!metafile && found.isEmpty())
        return refuse(QStringLiteral("line 1: its picture %1 is missing").arg(sec.PicturePath));
    const QImage image = metafile ? QImage() : QImage(picture);
    if (!metafile && image.isNull())
        return refuse(QStringLiteral("line 1: its picture %1 cannot be read").arg(picture));
    if (!metafile && !qelt::SectionPictureBelongs(sec, picture))
        return refuse(QStringLiteral("line 3: its picture %1 is from another save of the section (a save was "
                                     "interrupted)")
                          .arg(picture));
    // The polygons, when the file holds them: a damaged description is no empty model.
    PolygonChart &c = PolyChart;
    // why stays empty when the file simply holds no polygons, while a non-empty why means a
    // damaged description.
    const bool polygons = c.LoadPolyModel(fileName, {}, &why);
    if (!polygons && !why.isEmpty())
        return refuse(why);
    if (!polygons) {
        // A background alone has its two lines; anything after them is a cut-off description.
        QByteArray bytes;
        // A file that cannot be read again gives no lines, so nothing is refused here.
        const std::vector<std::string> lines = qelt::TextFile::ReadBytes(fileName, bytes)
                                                   ? qelt::TextFile::SplitByteLines(bytes)
                                                   : std::vector<std::string>{};
        for (std::size_t i = 2; i < lines.size(); ++i)
            if (lines[i].find_first_not_of(" \t") != std::string::npos &&
                !(i == 2 && qelt::IsSectionMarkLine(lines[i])))
                return refuse(QStringLiteral("line %1: the polygon description is cut short").arg(i + 1));
    }

    // Only after all checks have passed does the window take the file's picture and corners.
    PictureFile = picture;
    SectionLeft = sec.X1;
    SectionTop = sec.Z1;
    SectionRight = sec.X2;
    SectionBottom = sec.Z2;
    // A loaded model gets its box from its own bounds and is rebuilt, and its state is pushed as
    // the first undo step.
    if (polygons) {
        c.ModelReady = true;
        c.SetBox(true, c.model.Left, c.model.Right, c.model.Top, c.model.Bottom);
        c.RebuildShapes();
        c.RebuildLineSeries();
        c.PushUndo();
    } else {
        // A background without polygons: a new model over the picture.
        c.InitModelBox({}, false, std::min(SectionLeft, SectionRight), std::max(SectionLeft, SectionRight),
                       std::min(SectionTop, SectionBottom), std::max(SectionTop, SectionBottom));
    }
    c.FireChangeModel();
    BackgroundSeries->clear();
    BackgroundSeries->addXY(SectionLeft, SectionTop);
    BackgroundSeries->addXY(SectionRight, SectionBottom);
    // A metafile leaves the image null, so the picture is cleared and the tool stays off.
    BackgroundTool->active = !image.isNull();
    if (!image.isNull())
        BackgroundTool->setImage(image);
    else
        BackgroundTool->clearPicture();
    Tools.ResetTool(c.ToolMode);
    showChart();
    // The metafile notice comes only after the model is shown.
    if (metafile)
        ask_.Tell(QStringLiteral("The background picture %1 is an enhanced metafile, which cannot be shown "
                                 "here: the polygons are loaded without it.")
                      .arg(QFileInfo(picture).fileName()));
    return true;
}

bool GeologicalEditor::OpenSectionFile(const QString &fileName)
{
    if (!LoadSectionFile(fileName))
        return false;
    setWindowTitle(QStringLiteral("Section editor ") + fileName);
    PolyChart.chart().title.text = QFileInfo(fileName).fileName();
    return true;
}

bool GeologicalEditor::SaveFile(const QString &chosen)
{
    const QFileInfo info(chosen);
    // Whatever extension was chosen, the section is saved as base.sec with its picture as
    // base.bmp; "/d/cut.plg" saves "/d/cut.sec" and "/d/cut.bmp".
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString fileName = base + QStringLiteral(".sec");
    const auto failed = [&](const QString &name, const QString &why) {
        ask_.Tell(QStringLiteral("The file %1 was not saved: %2.").arg(QDir::toNativeSeparators(name), why));
        return false;
    };
    // The background is kept as a bitmap beside the section file. The two are a pair, written
    // so that a failure or a kill at any moment leaves the old pair or the new one; the picture's
    // mark in line 3 tells a reader which picture is the section file's.
    QString picture = PictureFile, why;
    QByteArray bmp;
    quint32 mark = 0;
    if (BackgroundTool->hasPicture()) {
        QImage image = BackgroundTool->image();
        // A recorded picture is played onto a white bitmap of its size, 1×1 when the size is
        // empty, so that it can be encoded as BMP.
        if (BackgroundTool->isRecording()) {
            const QSize size = BackgroundTool->pictureSize();
            image = QImage(size.isEmpty() ? QSize(1, 1) : size, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            QPicture recording = BackgroundTool->recording();
            recording.play(&p);
        }
        picture = base + QStringLiteral(".bmp");
        bmp = qelt::ImageFile::Encode(image, "BMP", &why);
        // A failed encoding stops the save before any file is written.
        if (bmp.isEmpty())
            return failed(picture, why);
        mark = qelt::StampSectionPicture(bmp);
    }
    double corners[4] = {SectionLeft, SectionTop, SectionRight, SectionBottom};
    // When present, the background series' two points replace the stored corners, since they are
    // what the chart shows.
    if (BackgroundSeries->count() == 2) {
        corners[0] = BackgroundSeries->xValue(0);
        corners[1] = BackgroundSeries->yValue(0);
        corners[2] = BackgroundSeries->xValue(1);
        corners[3] = BackgroundSeries->yValue(1);
    }
    QByteArray text = picture.toUtf8() + "\r\n";
    for (int k = 0; k < 4; ++k)
        text += QByteArray::fromStdString(RealToText23(corners[k])) + (k < 3 ? " " : "\r\n");
    // Line 3 is the picture's mark, or empty; the polygon description follows.
    text += (mark != 0 ? qelt::SectionMarkLine(mark) : QByteArray()) + "\r\n";
    text += PolyChart.PolyModelBytes();
    QString failedName;
    // Without a bitmap only the text is written. With one, the pair is written together and the
    // function names the file that failed.
    if (bmp.isEmpty() ? !qelt::TextFile::WriteBytes(fileName, text, &why)
                      : !qelt::WriteSectionPair(picture, bmp, mark, fileName, text, &why, &failedName))
        return failed(failedName.isEmpty() ? fileName : failedName, why);
    // The picture name is kept only after a successful write.
    PictureFile = picture;
    return true;
}

bool GeologicalEditor::SavePolygons(const QString &fileName, int fileType)
{
    if (!chartVisible())
        return false;
    // Any type other than 2 saves a section file.
    if (fileType != 2)
        return SaveFile(fileName);
    const QFileInfo info(fileName);
    // The polygon file always gets the ".plg" extension, whatever name was chosen.
    const QString name =
        info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".plg");
    QString why;
    if (PolyChart.SavePolyModel(name, 0, &why))
        return true;
    ask_.Tell(QStringLiteral("The file %1 was not saved: %2.").arg(QDir::toNativeSeparators(name), why));
    return false;
}

bool GeologicalEditor::LoadPolygons(const QString &fileName, int fileType)
{
    // Type 1 opens a section file. Any other type loads the polygons alone and leaves the
    // background and title as they are.
    if (fileType == 1)
        return OpenSectionFile(fileName);
    QString why;
    if (!PolyChart.LoadPolyModel(fileName, {}, &why)) {
        const QString file = QDir::toNativeSeparators(fileName);
        ask_.Tell(why.isEmpty() ? QStringLiteral("The file %1 holds no polygon model.").arg(file)
                                : QStringLiteral("The file %1 was not opened: %2.").arg(file, why));
        return false;
    }
    PolyChart.RebuildShapes();
    PolyChart.RebuildShapes();
    PolyChart.RebuildLineSeries();
    PolyChart.PushUndo();
    PolyChart.FireChangeModel();
    Tools.ResetTool(PolyChart.ToolMode);
    return true;
}

// ---- Tools and options ------------------------------------------------------------------------
void GeologicalEditor::ToolButtonClicked(PolygonToolMode mode, bool down)
{
    // The buttons act as one group: the others are unchecked and the clicked one keeps the state
    // Qt gave it.
    for (auto &[m, b] : buttons_)
        if (m != mode)
            b->setChecked(false);
    if (QToolButton *b = ToolButton(mode))
        b->setChecked(down);
    // Checking a button selects its mode, and unchecking it returns the chart to no tool.
    if (down) {
        PolyChart.ToolMode = mode;
        Tools.ResetTool(mode);
    } else {
        PolyChart.ToolMode = PolygonToolMode::None;
        Tools.ResetTool(PolygonToolMode::None);
    }
    ChartView->update();
}

void GeologicalEditor::UndoButtonPressed(Qt::MouseButton button)
{
    // While an operation runs, UnDo abandons it instead of undoing. In every case the backup is
    // saved and the change is reported afterwards.
    if (PolyChart.OperationRunning) {
        Tools.ClearToolState();
    } else if (button == Qt::LeftButton) {
        PolyChart.Undo();
    } else {
        PolyChart.Redo();
    }
    PolyChart.SaveBackup();
    PolyChart.FireChangeModel();
    ChartView->update();
}

void GeologicalEditor::TakeLastLineStyle()
{
    // A style can only be taken from a last line that has a series.
    if (PolyChart.model.Lines.empty() || !PolyChart.model.Lines.back().series)
        return;
    DefaultLineStyle = qelt::SeriesToText(PolyChart.model.Lines.back().series);
}

void GeologicalEditor::SetModelSize(const QString &l, const QString &r, const QString &b)
{
    const double left = TextToFloatChecked(l.toStdString(), false, 0, 0);
    const double right = TextToFloatChecked(r.toStdString(), false, 0, 0);
    const double bottom = TextToFloatChecked(b.toStdString(), false, 0, 0);
    // The size is accepted only when left < right and bottom > 0, with top kept from the model; 0,
    // 1000, 500 is taken and 1000, 0, 500 is not. NoValue marks text that did not parse.
    if (left != NoValue && right != NoValue && left < right && bottom != NoValue && bottom > 0) {
        PolyChart.UpdateScales();
        PolyChart.SetModelSize(false, left, right, PolyChart.model.Top, bottom);
        PolyChart.PushUndo();
        PolyChart.FireChangeModel();
        Tools.ResetTool(PolyChart.ToolMode);
    }
    PolyChart.UpdateScales();
}

void GeologicalEditor::DeleteAllPoly()
{
    PolygonChart &c = PolyChart;
    // The box is rebuilt at its current bounds, with the relief when there is any, so every
    // polygon and line is removed.
    c.InitModelBox(EditorRelief, !EditorRelief.empty(), c.model.Left, c.model.Right, c.model.Top,
                   c.model.Bottom);
    c.RebuildShapes();
    c.RebuildLineSeries();
    Tools.ResetTool(c.ToolMode);
    c.FireChangeModel();
}

void GeologicalEditor::ShowBackground()
{
    // The saved transparency returns, and the picture tool is active only when it holds a picture.
    PolyChart.Shapes->Transparency = transparency_;
    BackgroundTool->active = BackgroundTool->hasPicture();
    PolyChart.chart().invalidate();
}

void GeologicalEditor::RemoveBackground()
{
    if (!chartVisible())
        return;
    // The shapes become opaque (transparency 0) and the picture is switched off, but it is kept
    // for ShowBackground.
    PolyChart.Shapes->Transparency = 0;
    BackgroundTool->active = false;
    PolyChart.chart().invalidate();
}

void GeologicalEditor::LoadBoreholeData(const QString &fileName)
{
    try {
        // A read failure arrives as an exception, whose message is shown before returning without
        // drawing. Without a LineGeometry callback a default geometry is used.
        ReadCarotageFile(fileName, EditorBoreholes, LineGeometry ? LineGeometry() : BoreholeGeo{});
    } catch (const std::exception &e) {
        ask_.Tell(QString::fromStdString(e.what()));
        return;
    }
    drawer_->CreateBoreholeSeries(EditorBoreholes);
    if (!EditorBoreholes.empty())
        DrawBoreholes();
}

void GeologicalEditor::RemoveBoreholeData()
{
    drawer_->Clear();
    EditorBoreholes.clear();
    PolyChart.chart().invalidate();
}

void GeologicalEditor::DrawBoreholes()
{
    // An empty list leaves no column of the list drawn before (another project's).
    if (EditorBoreholes.empty()) {
        if (!drawer_->objects.empty()) {
            drawer_->Clear();
            PolyChart.chart().invalidate();
        }
        return;
    }
    // The drawer's objects are rebuilt when their count no longer matches the boreholes.
    if (drawer_->objects.size() != EditorBoreholes.size())
        drawer_->CreateBoreholeSeries(EditorBoreholes);
    SectionColors colours = colors_;
    // A missing surface-depth function is taken as zero depth everywhere.
    if (!colours.surfaceDepth)
        colours.surfaceDepth = [](double) { return 0.0; };
    // The columns are painted for the chart's current layout.
    PolyChart.Resize(ChartView->size());
    const qelt::AxisScale &b = PolyChart.chart().bottomAxis().scale;
    // The columns are drawn across the bottom axis's current range.
    drawer_->DrawBoreholeColumns(EditorBoreholes, b.cmin(), b.cmax(), colours);
    ChartView->update();
}

} // namespace geology
