#include "modelsection/ModelSectionView.h"

#include "chart/PreviewForm.h"
#include "modelsection/SmoothImage.h"

#include <QMargins>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace qelt
{

namespace
{

// Drawing that runs inside a paint or resize event: a range error (an empty colour range, a
// pixel beyond 32 bits) stops that drawing instead of leaving the event loop.
template <class F> void Guarded(F &&f)
{
    try {
        f();
    } catch (const std::out_of_range &) {
    }
}

} // namespace

ModelSectionView::ModelSectionView(QWidget *parent) : ChartView(parent)
{
    Chart &c = chart();
    // The depth axis shows depths (or, under topography, elevations) with the opposite sign.
    Axis &depth = c.leftAxis();
    depth.scale.DisplayScale = -1;
    depth.scale.Inverted = true;
    depth.HtmlTitle = true;
    depth.grid = false;
    depth.LabelsSize = 1;
    depth.MinorTickCount = 1;
    depth.FixedLogFormat = true;
    depth.scale.DecadesToZero = 1;
    depth.axisPen.visible = false;
    Axis &distance = c.bottomAxis();
    distance.LabelsSize = 1;
    distance.MinorTickCount = 1;
    distance.grid = false;
    distance.FixedLogFormat = true;
    distance.scale.DecadesToZero = 1;
    distance.LabelsSeparation = 50;
    distance.axisPen.visible = false;

    auto hidden = [] {
        auto s = std::make_unique<PointSeries>();
        s->pointer.visible = false;
        s->lineVisible = false;
        s->showInLegend = false;
        s->order = ValueOrder::None;
        return s;
    };
    BackgroundSeries = c.addSeries(hidden());
    BackgroundTool = c.addTool(std::make_unique<PictureTool>(c));
    BackgroundTool->series = BackgroundSeries;
    BackgroundTool->active = false;
    ExtentSeries = c.addSeries(hidden());
    ExtentSeries->addXY(XMin, ZMin);
    ExtentSeries->addXY(XMax, ZMax);
    CellImageTool = c.addTool(std::make_unique<PictureTool>(c));
    CellImageTool->series = ExtentSeries;
    // The depth axis is inverted, which mirrors the bound rectangle; picture row 0 (ZMin) must
    // stay at the top.
    CellImageTool->flipVertical = true;
    CellImageTool->setImage(QImage(1, 1, QImage::Format_RGB32));
    // The chart drawn at another size (a print page) moves the picture's rectangle: the cells are
    // drawn again for it, where the chart now lies, not laid out again at the view's size.
    for (PictureTool *tool : {BackgroundTool, CellImageTool})
        tool->OnPictureRectChanged = [this](PictureTool &) { Guarded([this] { ResizeImageIfChanged(); }); };
    // On a page the cells are drawn as polygons. The smooth display is a picture by nature; cells
    // blended over a background keep their picture too, as polygons blended one by one would
    // show their shared edges.
    CellImageTool->OnDrawVectors = [this](PictureTool &, QPainter &p) {
        if (SmoothImage || PictureTransparency > 0)
            return false;
        Guarded([&] { PaintCells(p); });
        return true;
    };

    auto stations = std::make_unique<PointSeries>();
    stations->lineVisible = false;
    stations->showInLegend = false;
    stations->order = ValueOrder::None;
    stations->ColorEachPoint = true;
    stations->pointer.style = PointerShape::Rectangle;
    stations->pointer.HorizSize = 1;
    stations->pointer.VertSize = 3;
    stations->pointer.brush.color = 255;
    stations->pointer.pen.color = 8421504;
    StationSeries = c.addSeries(std::move(stations));

    c.marginUnits = MarginUnits::Pixels;
    c.panelColor = ColorWhite;
    c.backWallColor = ColorWhite;
    c.title.visible = true;
    c.title.font.name = QStringLiteral("arial");
    c.title.font.size = 8;
    c.legend.visible = false;
    c.allowZoom = false;
    c.panning = PanningMode::None;
    // A zoom deeper than the cells can show is refused.
    c.ZoomGuard = true;
    // A press the section did not take goes on to the chart's gestures (Shift + right click on
    // the axes and the title); an edit of the cells stops the zoom only while zooming is off.
    c.OnMouseDown = [this](Chart &chart, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        PressTaken taken = PressTaken::No;
        Guarded([&] { taken = SectionMouseDown(b, m, held_, p); });
        chart.cancelMouse = taken == PressTaken::Whole || (taken == PressTaken::Edit && !zoomAndScroll_);
    };
    c.OnMouseMove = [this](Chart &chart, Qt::MouseButton, Qt::KeyboardModifiers m, QPoint p) {
        Guarded([&] { SectionMouseMove(m, held_, p); });
        chart.cancelMouse = !zoomAndScroll_;
    };
    c.OnMouseUp = [this](Chart &chart, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        Guarded([&] { SectionMouseUp(b, m, held_, p); });
        chart.cancelMouse = !zoomAndScroll_;
    };
    buildPopups();
    c.OnAfterDraw = [this](Chart &chart, ChartCanvas &canvas) {
        Guarded([&] { SectionAfterDraw(canvas.painter(), chart.chartRect(), canvas.bounds()); });
    };
    c.RoomBesidePlot = [this](ChartCanvas &, const QRect &plot) {
        QMargins room;
        Guarded([&] { room = ColorBarRoom(plot); });
        return room;
    };
    syncChartSettings();
    resize(783, 324);
}

ModelSectionView::~ModelSectionView() = default;

void ModelSectionView::syncChartSettings()
{
    Chart &c = chart();
    const QMargins margins(MarginLeft, MarginTop, MarginRight, MarginBottom);
    if (QMargins(c.marginLeft, c.marginTop, c.marginRight, c.marginBottom) == margins)
        return;
    c.marginLeft = margins.left();
    c.marginTop = margins.top();
    c.marginRight = margins.right();
    c.marginBottom = margins.bottom();
    if (OnMarginsChanged)
        OnMarginsChanged(*this);
}

void ModelSectionView::notify(ModelNotice n)
{
    switch (n) {
    case ModelNotice::ExtentChanged:
        ExtentSeries->clear();
        ExtentSeries->addXY(XMin, ZMin);
        ExtentSeries->addXY(XMax, ZMax);
        chart().invalidate();
        ResizeImage();
        break;
    case ModelNotice::ReferenceElevationChanged:
        chart().leftAxis().scale.DisplayOffset = -MaxTopography;
        break;
    default:
        break;
    }
    SectionRenderer::notify(n);
}

QImage &ModelSectionView::cellPicture()
{
    return CellImageTool->imageRef();
}

void ModelSectionView::cellPictureChanged()
{
    CellImageTool->PictureTransparency = PictureTransparency;
    CellImageTool->pictureChanged();
}

void ModelSectionView::repaintChart()
{
    BackgroundActive = BackgroundTool->active && BackgroundTool->hasPicture();
    chart().invalidate();
}

double ModelSectionView::XValueToColumn(double x) const
{
    return CellImageTool->XValueToColumn(x);
}

double ModelSectionView::YValueToRow(double z) const
{
    return CellImageTool->YValueToRow(z);
}

double ModelSectionView::PixelToX(double chartX) const
{
    return CellImageTool->PixelToXValue(RoundToInt(chartX));
}

double ModelSectionView::PixelToZ(double chartY) const
{
    return CellImageTool->PixelToYValue(RoundToInt(chartY));
}

void ModelSectionView::layoutNow()
{
    syncChartSettings();
    QImage scratch(std::max(1, width()), std::max(1, height()), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    Chart &c = chart();
    ChartCanvas canvas(p, scratch.rect());
    c.layout(canvas, scratch.rect());
    CellImageTool->UpdatePictureRect();
}

void ModelSectionView::pictureSize(int &w, int &h)
{
    const PixelRect &r = CellImageTool->PictureRect;
    w = std::abs(r.right - r.left);
    h = std::abs(r.bottom - r.top);
}

void ModelSectionView::ResizeImage()
{
    layoutNow();
    fitPictureToRect();
}

void ModelSectionView::ResizeImageIfChanged()
{
    int w, h;
    pictureSize(w, h);
    if (cellPicture().width() == w && cellPicture().height() == h)
        return;
    fitPictureToRect();
}

void ModelSectionView::fitPictureToRect()
{
    int w, h;
    pictureSize(w, h);
    // A new picture size needs a new context before the next rendering.
    if (SmoothImage && smooth_ && smooth_->HasContext()) {
        smooth_->FreePaletteTexels();
        smooth_->CreateGLContext(w, h);
    }
    SectionRenderer::ResizeImage(w, h);
}

void ModelSectionView::resizeEvent(QResizeEvent *e)
{
    ChartView::resizeEvent(e);
    Guarded([this] { ResizeImage(); });
}

void ModelSectionView::paintEvent(QPaintEvent *e)
{
    syncChartSettings();
    ChartView::paintEvent(e);
}

QRect ModelSectionView::plotRect() const
{
    return const_cast<ModelSectionView *>(this)->chart().chartRect();
}

QRect ModelSectionView::cellImageRect() const
{
    const PixelRect &r = CellImageTool->PictureRect;
    return QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                 QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom)));
}

double ModelSectionView::shownDepth(double z) const
{
    const AxisScale &s = const_cast<ModelSectionView *>(this)->chart().leftAxis().scale;
    return s.DisplayScale * ((s.Logarithmic ? 0.0 : s.DisplayOffset) + z);
}

void ModelSectionView::mousePressEvent(QMouseEvent *e)
{
    held_ = e->buttons() | e->button();
    ChartView::mousePressEvent(e);
}

void ModelSectionView::mouseMoveEvent(QMouseEvent *e)
{
    held_ = e->buttons();
    ChartView::mouseMoveEvent(e);
}

void ModelSectionView::mouseReleaseEvent(QMouseEvent *e)
{
    held_ = e->buttons();
    ChartView::mouseReleaseEvent(e);
}

bool ModelSectionView::chartDragging() const
{
    return const_cast<ModelSectionView *>(this)->interaction().drag() != ChartInteraction::Drag::None;
}

void ModelSectionView::setZoomAndScroll(bool on)
{
    zoomAndScroll_ = on;
    chart().allowZoom = on;
    chart().panning = on ? PanningMode::Both : PanningMode::None;
}

void ModelSectionView::cursorChanged()
{
    switch (Cursor) {
    case SectionCursor::Cross:
        setCursor(Qt::CrossCursor);
        break;
    case SectionCursor::Hand:
        setCursor(Qt::PointingHandCursor);
        break;
    case SectionCursor::SizeAll:
        setCursor(Qt::SizeAllCursor);
        break;
    case SectionCursor::SplitHorizontal:
        setCursor(Qt::SplitHCursor);
        break;
    case SectionCursor::SplitVertical:
        setCursor(Qt::SplitVCursor);
        break;
    case SectionCursor::LeftRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case SectionCursor::UpDown:
        setCursor(Qt::SizeVerCursor);
        break;
    case SectionCursor::Default:
        unsetCursor();
        break;
    }
}

void ModelSectionView::ColorBarPickValue(int y)
{
    // Pick on a scratch canvas: the marker itself is drawn at the next paint.
    QImage scratch(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    QPainter p(&scratch);
    SectionRenderer::ColorBarPickValue(p, chart().chartRect(), y);
    p.end();
    update();
}

QImage ModelSectionView::RenderToImage()
{
    syncChartSettings();
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    chart().render(p, img.rect());
    return img;
}

void ModelSectionView::RenderTo(QPainter &painter, const QRect &bounds)
{
    syncChartSettings();
    chart().render(painter, bounds);
}

} // namespace qelt

namespace qelt
{

void ModelSectionView::printPreview()
{
    ShowChartPreview(window(), chart(), &Ask());
    update();
}

} // namespace qelt
