/*
 * Shows a pseudosection as a chart: the model builds the section's vertices, levels and colours,
 * and this view maps them onto the axes and shows the contour picture through a PictureTool
 * anchored to an invisible two-point range series. UpdatePicture is the main path: it fits the
 * range series to the data, moves the vertices into axis space, renders the metafile and, in
 * smooth mode, an OpenGL image with the isolines drawn over it. After each chart draw a colour bar
 * and isoline labels are added, with room for the bar reserved beside the plot. Mouse moves fill a
 * position and band read-out from a cached render of the chart, and a popup menu outside the plot
 * toggles display options and runs the setup, preview and save actions.
 */
#include "contour/PseudoSection2d.h"
#include "linefiles/TextFile.h"
#include "platform/ImageFile.h"

#include "chart/HtmlText.h"
#include "chart/PreviewForm.h"
#include "contour/ContourSmooth.h"
#include "contour/PseudoSetupDialog.h"
#include "modelsection/SmoothImage.h"
#include "numerics/Numerics.h"
#include "platform/BilingualStrings.h"
#include "platform/ColorInt.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace qelt
{

namespace
{

int nint(double v)
{
    return RoundToInt(v);
}

} // namespace

PseudoSection2d::PseudoSection2d(QWidget *parent) : ChartView(parent)
{
    // The model reports through this view, whose showMessage shows a warning through the view's
    // prompts.
    model_.Reporter = this;
    Chart &c = chart();
    c.legend.visible = false;
    c.panelColor = ColorWhite;
    c.backWallColor = ColorWhite;
    c.title.visible = true;
    c.title.text.clear();
    c.title.font = FontStyle{QStringLiteral("Arial"), 8, ColorBlack};
    for (Axis *a : {&c.leftAxis(), &c.bottomAxis()}) {
        a->scale.Automatic = true;
        a->MinorTickCount = 1;
        a->grid = false;
        a->axisPen.visible = false;
        a->labels = true;
    }
    // Both axes scale themselves to the data, so the two points of RangeSeries set the plot's
    // extent.
    c.leftAxis().scale.Inverted = true; // depth grows downwards
    c.rightAxis().axisPen.width = 0;

    auto makeSeries = [&](const QString &title) {
        auto s = std::make_unique<PointSeries>();
        s->title = title;
        s->showInLegend = false;
        s->order = ValueOrder::None;
        return c.addSeries(std::move(s));
    };
    // Holds the data's corner points only; it draws nothing but carries the picture tool and sizes
    // the axes.
    RangeSeries = makeSeries(QString());
    RangeSeries->pointer.visible = false;
    StationSeries = makeSeries(QStringLiteral("qsec2d_ps_st"));
    StationSeries->pointer.style = PointerShape::DownTriangle;
    StationSeries->pointer.HorizSize = StationSeries->pointer.VertSize = 3;
    GridPointSeries = makeSeries(QStringLiteral("qsec2d_ps_grid"));
    GridPointSeries->pointer.style = PointerShape::Circle;
    GridPointSeries->pointer.HorizSize = GridPointSeries->pointer.VertSize = 2;
    GridPointSeries->pointer.brush.style = BrushFill::Clear;
    MarkerSeries = makeSeries(QString());
    MarkerSeries->pointer.style = PointerShape::Circle;
    MarkerSeries->pointer.HorizSize = MarkerSeries->pointer.VertSize = 3;

    ImageTool = c.addTool(std::make_unique<PictureTool>(c));
    ImageTool->series = RangeSeries;
    ImageTool->active = true;
    // The picture's first row holds the smallest z; the tool puts the largest value first.
    ImageTool->flipVertical = true;

    // Any axis rescale, from zooming or from new data, rebuilds the picture for the new mapping.
    c.leftAxis().OnScaleChanged = [this](Axis &) { UpdatePicture(); };
    c.bottomAxis().OnScaleChanged = [this](Axis &) { UpdatePicture(); };
    c.OnAfterDraw = [this](Chart &, ChartCanvas &canvas) { SectionAfterDraw(canvas); };
    c.RoomBesidePlot = [this](ChartCanvas &canvas, const QRect &) { return ColorBarRoom(canvas); };
    c.OnMouseMove = [this](Chart &, Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) {
        SectionMouseMove(p.x(), p.y());
        // Cleared after the read-out so the chart's own mouse handling still runs.
        chart().cancelMouse = false; // the read-out does not handle the move
    };
    c.OnMouseDown = [this](Chart &, Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        chart().cancelMouse = false;
        SectionMouseDown(b, m, p);
    };
    // Any chart change drops the cached frame that the read-out samples colours from.
    connect(&c, &Chart::changed, this, [this] { frameValid_ = false; });

    PopupMenu = new QMenu(this);
    const int rows[9] = {1, 69, 2, 3, 4, 5, 6, 7, 8};
    // The index i passed to PopupMenuClick is the item's position, so the cases there and items_
    // follow this order; only the first four items carry a check mark.
    for (int i = 0; i < 9; ++i) {
        QAction *a = PopupMenu->addAction(bilingualText(rows[i]));
        a->setCheckable(i <= 3);
        connect(a, &QAction::triggered, this, [this, i] { PopupMenuClick(i); });
        items_.push_back(a);
    }
    // A resized picture rectangle may need a new OpenGL image of the new size.
    ImageTool->OnPictureRectChanged = [this](PictureTool &) { SectionResize(); };

    SetDefaults();
}

PseudoSection2d::~PseudoSection2d()
{
    ReleaseGLContext();
}

void PseudoSection2d::SetDefaults()
{
    model_.ColorBarVisible = true;
    model_.LogScale = false;
    model_.BandPalette.Colors = {16711680, 32768, 65535, 255};
    model_.BandPalette.Positions.clear();
    model_.BandPalette.NormalizePositions();
    model_.LinePalette.Colors = {16711680, 255};
    model_.LinePalette.Positions.clear();
    model_.LinePalette.NormalizePositions();
    model_.MarginLeft = 25;
    model_.MarginRight = 70;
    model_.MarginTop = 1;
    model_.MarginBottom = 20;
    model_.LevelCount = 15;
    ApplyViewSettings();
}

// Margins are taken in pixels and pushed to the chart together with the grid points' visibility;
// called after defaults and after settings text is applied.
void PseudoSection2d::ApplyViewSettings()
{
    Chart &c = chart();
    c.marginUnits = MarginUnits::Pixels;
    c.marginLeft = model_.MarginLeft;
    c.marginRight = model_.MarginRight;
    c.marginTop = model_.MarginTop;
    c.marginBottom = model_.MarginBottom;
    GridPointSeries->active = model_.GridPointsVisible;
    c.invalidate();
}

void PseudoSection2d::showMessage(const QString &text)
{
    Ask().Tell(MessageKind::Warning, QString(), text);
}

void PseudoSection2d::BuildSection(bool full)
{
    // Falls back to the widget's size when the plot has no area yet, as before the first layout.
    model_.PlotWidth = chart().chartRect().width();
    model_.PlotHeight = chart().chartRect().height();
    if (model_.PlotWidth * model_.PlotHeight < 1) {
        model_.PlotWidth = width();
        model_.PlotHeight = height();
    }
    model_.BuildSection(full);
    // Vertices are numbered from 1; entry 0 is not a vertex, so n is the count of real vertices.
    const int n = model_.VertexCount - 1;
    // A full rebuild, or a visible series with no points yet, refills the points from the
    // vertices.
    if (full || (GridPointSeries->active && GridPointSeries->count() == 0)) {
        GridPointSeries->clear();
        GridPointSeries->pointer.visible = true;
        for (int i = 1; i <= n; ++i) {
            const dVertex3d &v = model_.Vertices[std::size_t(i)];
            GridPointSeries->addXY(v.DataX, v.DataZ, v.Label);
        }
    } else if (GridPointSeries->active && GridPointSeries->count() > 0) {
        // Same points, new values: only the mark texts change.
        const int count = std::min(n, GridPointSeries->count());
        std::vector<std::pair<double, double>> xy;
        // The current positions are copied out before clearing so the points keep their places;
        // rows beyond the vertex count get an empty label.
        for (int i = 0; i < GridPointSeries->count(); ++i)
            xy.push_back({GridPointSeries->xValue(i), GridPointSeries->yValue(i)});
        GridPointSeries->clear();
        for (int i = 0; i < int(xy.size()); ++i)
            GridPointSeries->addXY(xy[std::size_t(i)].first, xy[std::size_t(i)].second,
                                   i < count ? model_.Vertices[std::size_t(i) + 1].Label : QString());
    }
}

// The coordinate the axis works in: a logarithmic axis gives log10, so 100 becomes 2, and a
// lin-log axis uses its own mapping with the axis constant.
double PseudoSection2d::AxisSpace(const Axis &axis, double value) const
{
    if (axis.scale.Logarithmic && axis.scale.LinLogActive)
        return ValueToLinLog(value, axis.scale.LinLogConstant);
    if (axis.scale.Logarithmic)
        return std::log10(value);
    return value;
}

void PseudoSection2d::UpdatePicture()
{
    PseudoSectionModel &m = model_;
    const int n = m.VertexCount - 1;
    // Needs at least two vertices for an extent, and does nothing while the picture tool is off.
    if (n < 2 || !ImageTool->active)
        return;
    double xmin = m.Vertices[1].DataX, xmax = xmin, zmin = m.Vertices[1].DataZ, zmax = zmin;
    for (int i = 2; i <= n; ++i) {
        const dVertex3d &v = m.Vertices[std::size_t(i)];
        xmin = std::min(xmin, v.DataX);
        xmax = std::max(xmax, v.DataX);
        zmin = std::min(zmin, v.DataZ);
        zmax = std::max(zmax, v.DataZ);
    }
    // The two points are moved in place when present, otherwise recreated, so the axes always see
    // exactly the data's corners.
    if (RangeSeries->count() == 2) {
        RangeSeries->setXY(0, xmin, zmin);
        RangeSeries->setXY(1, xmax, zmax);
    } else {
        RangeSeries->clear();
        RangeSeries->addXY(xmin, zmin);
        RangeSeries->addXY(xmax, zmax);
    }
    chart().invalidate();
    // The axis limits are brought up to date with the new extent before the picture is rendered
    // against them.
    chart().leftAxis().AdjustAxisLimits();
    chart().bottomAxis().AdjustAxisLimits();

    const Axis &left = chart().leftAxis(), &bottom = chart().bottomAxis();
    for (int i = 1; i <= n; ++i) {
        dVertex3d &v = m.Vertices[std::size_t(i)];
        v.X = AxisSpace(bottom, v.DataX);
        v.Z = AxisSpace(left, v.DataZ);
    }
    m.XMin = m.XMax = m.Vertices[1].X;
    m.ZTop = m.ZBottom = m.Vertices[1].Z;
    for (int i = 2; i <= n; ++i) {
        const dVertex3d &v = m.Vertices[std::size_t(i)];
        m.XMin = std::min(m.XMin, v.X);
        m.XMax = std::max(m.XMax, v.X);
        // ZTop is the smallest axis-space depth and ZBottom the largest.
        m.ZTop = std::min(m.ZTop, v.Z);
        m.ZBottom = std::max(m.ZBottom, v.Z);
    }
    m.XRange = m.XMax - m.XMin;
    m.ZRange = m.ZBottom - m.ZTop;
    // Metafile units per axis unit; XRange and ZRange are in axis space, so a logarithmic axis
    // gives log-space ranges.
    m.XScale = m.MetafileWidth / m.XRange * MetafileUnitScale;
    m.ZScale = m.MetafileHeight / m.ZRange * MetafileUnitScale;
    // Smooth mode set by a settings line: make the image, or draw bands where OpenGL is missing.
    if (m.SmoothMode && !HasGLContext() && !BuildSmoothImage())
        m.SmoothMode = false;
    // The metafile is rendered in both modes; in smooth mode it supplies the isolines drawn over
    // the image.
    m.RenderToMetafile();
    if (m.SmoothMode && HasGLContext()) {
        ImageTool->UpdatePictureRect();
        RenderSmoothImage();
    } else {
        ImageTool->setRecording(m.Metafile);
    }
    chart().invalidate();
}

bool PseudoSection2d::HasGLContext() const
{
    return smooth_ && smooth_->HasContext();
}

bool PseudoSection2d::BuildSmoothImage()
{
    // The OpenGL helper is created on first use and kept for later renders.
    if (!smooth_)
        smooth_ = std::make_unique<SmoothImageGL>();
    ImageTool->UpdatePictureRect();
    const PixelRect &r = ImageTool->PictureRect;
    // The context is made at the picture rectangle's size, at least one pixel each way, so it
    // matches the image the tool shows.
    smoothWidth_ = std::max(1, std::abs(r.right - r.left));
    smoothHeight_ = std::max(1, std::abs(r.bottom - r.top));
    if (!smooth_->CreateGLContext(smoothWidth_, smoothHeight_))
        return false;
    UploadPaletteTexture();
    RenderSmoothImage();
    return true;
}

void PseudoSection2d::UploadPaletteTexture()
{
    // The band table is stored in the model so the colour bar's smooth scale uses the same colours
    // as the image.
    model_.BandPalette.ColorTable = model_.BandPalette.BuildColorTable(1023);
    if (smooth_)
        smooth_->UploadPaletteTexture(model_.BandPalette.ColorTable);
}

void PseudoSection2d::RenderSmoothImage()
{
    if (!HasGLContext())
        return;
    const PixelRect &r = ImageTool->PictureRect;
    const int w = std::max(1, std::abs(r.right - r.left)), h = std::max(1, std::abs(r.bottom - r.top));
    // After RecreateSmoothImage freed the texels, the palette is uploaded again here before
    // rendering.
    if (!smooth_->HasTexels())
        UploadPaletteTexture();
    // A picture rectangle of another size than the context's: render at the new size.
    if (w != smoothWidth_ || h != smoothHeight_) {
        if (!smooth_->CreateGLContext(w, h))
            return;
        smooth_->UploadPaletteTexture(model_.BandPalette.ColorTable);
    }
    smoothWidth_ = w;
    smoothHeight_ = h;
    // The scene turns model coordinates into image columns and rows through the picture tool, so
    // the shading lines up with the axes.
    const SmoothScene scene = ContourSmoothScene(
        model_, [this](double x) { return ImageTool->XValueToColumn(x); },
        [this](double z) { return ImageTool->YValueToRow(z); });
    QImage image = smooth_->Render(scene, model_.BandPalette.ColorTable);
    if (image.isNull())
        return;
    // The rendered image is converted to RGB888 before the isolines are painted onto it.
    image = image.convertToFormat(QImage::Format_RGB888);
    // The isolines of the picture over the shading.
    const QRect b = model_.Metafile.boundingRect();
    if (!b.isEmpty()) {
        QPainter p(&image);
        // The metafile's bounding box is stretched to the image: a 2000 by 1000 box on a 400 by
        // 200 image scales by 0.2 each way.
        p.scale(double(w) / b.width(), double(h) / b.height());
        p.translate(-b.left(), -b.top());
        p.drawPicture(0, 0, model_.Metafile);
    }
    SmoothBitmap = image;
    ImageTool->setImage(SmoothBitmap);
}

void PseudoSection2d::RecreateSmoothImage()
{
    if (!smooth_)
        return;
    // Freed texels make the next RenderSmoothImage upload the palette again into the new context.
    smooth_->FreePaletteTexels();
    const PixelRect &r = ImageTool->PictureRect;
    smoothWidth_ = std::max(1, std::abs(r.right - r.left));
    smoothHeight_ = std::max(1, std::abs(r.bottom - r.top));
    if (!smooth_->CreateGLContext(smoothWidth_, smoothHeight_))
        return;
    RenderSmoothImage();
}

void PseudoSection2d::SectionResize()
{
    // Only a smooth picture with a live context and two or more vertices is rebuilt on resize, and
    // only when the size really changed.
    if (!model_.SmoothMode || !HasGLContext() || model_.VertexCount - 1 < 2)
        return;
    const PixelRect &r = ImageTool->PictureRect;
    const int w = std::max(1, std::abs(r.right - r.left)), h = std::max(1, std::abs(r.bottom - r.top));
    if (w != smoothWidth_ || h != smoothHeight_)
        RecreateSmoothImage();
}

void PseudoSection2d::ReleaseGLContext()
{
    if (smooth_) {
        smooth_->FreePaletteTexels();
        smooth_->ReleaseGLContext();
    }
    // Zero sizes make the next render recreate the context.
    smoothWidth_ = smoothHeight_ = 0;
}

void PseudoSection2d::SectionAfterDraw(ChartCanvas &canvas)
{
    if (model_.VertexCount - 1 < 2 || !ImageTool || !ImageTool->active)
        return;
    const QRect plot = chart().chartRect();
    if (ColorBarShown())
        DrawColorBar(canvas, plot.right() + ColorBarGap, plot.top(), ColorBarWidth, plot.height());
    if (model_.LabelsVisible && model_.IsolinesVisible && ImageTool->hasPicture()) {
        const PixelRect &r = ImageTool->PictureRect;
        const QRect picture = QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                                    QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom)));
        // The labels are mirrored when the rectangle's vertical direction disagrees with the
        // tool's flip.
        const bool mirrored = (r.top > r.bottom) != ImageTool->flipVertical;
        model_.DrawIsolineLabels(canvas.painter(), picture, plot, mirrored);
    }
}

bool PseudoSection2d::ColorBarShown() const
{
    // Nothing contoured: the levels left from earlier data would describe nothing shown.
    return model_.VertexCount - 1 >= 2 && ImageTool && ImageTool->active && model_.ColorBarVisible &&
           (model_.GridMode || model_.TriangleCount > 0) && !model_.LineColors.empty() &&
           !model_.BandColors.empty();
}

namespace
{

// The level's label on the colour bar.
QString ColorBarLevelLabel(const PseudoSectionModel &m, int level)
{
    return QString::fromStdString(FormatAgainstNeighbours(level, m.Levels, m.ValueFactor));
}

// Columns a plain text covers from its start, its glyphs' overhang included.
int ColorBarInkWidth(const ChartCanvas &canvas, const QString &text)
{
    const QFontMetrics fm(canvas.font.toQFont());
    // Glyphs can reach past the advance width, so the larger of the advance and the ink's right
    // edge is taken.
    return std::max(canvas.textWidth(text), fm.boundingRect(text).right() + 1);
}

FontStyle ColorBarTitleFont(const FontStyle &labels)
{
    FontStyle f = labels;
    f.size += 2;
    return f;
}

// The title's height: its line, and a subscript's foot below the line.
int ColorBarTitleHeight(ChartCanvas &canvas, const QString &title)
{
    // The plain text height is the minimum; a title the HTML measure cannot parse keeps it.
    int h = std::abs(canvas.textHeight(QStringLiteral("123")));
    try {
        h = std::max(h, MeasureHtmlText(canvas, title).height());
    } catch (const HtmlTextError &) {
    }
    return h;
}

// The title's left column: at the bar, or further left so that it ends inside the bounds.
int ColorBarTitleLeft(ChartCanvas &canvas, const QString &title, int barLeft)
{
    int width = 0;
    try {
        width = MeasureHtmlText(canvas, title).width();
    } catch (const HtmlTextError &) {
    }
    const QRect &b = canvas.bounds();
    // Example: bounds from 0, 500 wide, a 120 wide title and a bar at 420 give min(420, 378) =
    // 378, so the title ends two pixels inside the bounds.
    return std::max(b.left(), std::min(barLeft, b.left() + b.width() - width - 2));
}

} // namespace

QMargins PseudoSection2d::ColorBarRoom(ChartCanvas &canvas) const
{
    if (!ColorBarShown())
        return {};
    const PseudoSectionModel &m = model_;
    canvas.font = LabelFont;
    int widest = 0;
    // N is the level count, one less than the band colours; the widest label sets the room on the
    // right.
    const int N = int(m.BandColors.size()) - 1;
    for (int level = 0; level < std::min(N, int(m.Levels.size())); ++level)
        widest = std::max(widest, ColorBarInkWidth(canvas, ColorBarLevelLabel(m, level)));
    canvas.font = ColorBarTitleFont(LabelFont);
    // The room above matches DrawColorBar, which puts the title h2 + 3 pixels above the bar's top.
    const int above = ColorBarTitle.isEmpty() ? 0 : ColorBarTitleHeight(canvas, ColorBarTitle) + 3;
    return QMargins(0, above, ColorBarGap + ColorBarWidth + ColorBarLabelGap + widest, 0);
}

void PseudoSection2d::DrawColorBar(ChartCanvas &canvas, int left, int top, int width, int height)
{
    const PseudoSectionModel &m = model_;
    if (m.LineColors.empty() || m.BandColors.empty())
        return;
    QPainter &p = canvas.painter();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    canvas.font = LabelFont;
    canvas.font.color = ColorBlack;
    canvas.hAlign = ChartCanvas::HAlign::Left;
    canvas.vAlign = ChartCanvas::VAlign::Top;
    p.setFont(canvas.font.toQFont());
    const int h = std::abs(canvas.textHeight(QStringLiteral("123")));
    const int N = int(m.BandColors.size()) - 1;
    // The bar's height is split into N + 1 equal bands: height 160 with N = 3 gives bands 40
    // pixels high.
    const double s = double(height) / (N + 1);
    double lastBottom = -10;
    // Row i from the top shows band N - i, so the highest band is on top; the tick at the top edge
    // of row i is level N - i, the border between that band and the one above.
    for (int i = 0; i <= N; ++i) {
        const int y0 = nint(top + i * s), y1 = nint(top + (i + 1) * s);
        const arofintM &table = m.BandPalette.ColorTable;
        if (m.SmoothMode && HasGLContext() && !table.empty()) {
            // The continuous scale, highest colour at the top.
            const int H = int(table.size()) - 1;
            for (int y = y0; y < y1; ++y) {
                // Each pixel row picks a colour from the continuous table with the top of the bar
                // at index H and the bottom at 0; with H = 1023 and height 160, a row 80 pixels
                // down takes index about 512.
                const int k = nint(std::clamp(H - double(y - top) / height * H, 0.0, double(H)));
                p.setPen(QPen(colorFromInt(table[std::size_t(k)]), 0));
                p.drawLine(left, y, left + width, y);
            }
        } else {
            p.fillRect(QRect(left, y0, width, y1 - y0), colorFromInt(m.BandColors[std::size_t(N - i)]));
        }
        if (i >= 1 && std::size_t(N - i) < m.Levels.size()) {
            const int level = N - i;
            p.setPen(QPen(
                colorFromInt(std::size_t(level) < m.LineColors.size() ? m.LineColors[std::size_t(level)] : 0),
                0));
            p.drawLine(left + width, y0, left + width + 3, y0);
            const double yc = top + i * s;
            // A label that would overlap the label above it is skipped, so crowded levels keep
            // only every label that fits.
            if (yc - h / 2.0 >= lastBottom) {
                canvas.textOut(left + width + ColorBarLabelGap, nint(yc - h / 2.0),
                               ColorBarLevelLabel(m, level));
                lastBottom = yc + h / 2.0;
            }
        }
    }
    canvas.font = ColorBarTitleFont(LabelFont);
    const int h2 = ColorBarTitleHeight(canvas, ColorBarTitle);
    // A title longer than the room right of the plot stands above the plot's corner, whole, in the
    // room kept for it above the plot.
    if (!ColorBarTitle.isEmpty())
        HtmlTextOutSafe(canvas, ColorBarTitleLeft(canvas, ColorBarTitle, left), nint(top - h2 - 3.0),
                        ColorBarTitle);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 0));
    // The frame is drawn last so it lies over the bands' edges.
    p.drawRect(QRect(left, top, width, height));
    p.restore();
}

void PseudoSection2d::paintEvent(QPaintEvent *e)
{
    // Any repaint drops the cached frame, so the read-out samples what was last painted.
    frameValid_ = false;
    ChartView::paintEvent(e);
}

const QImage &PseudoSection2d::frame()
{
    // The cached render is rebuilt when stale or when the widget size changed; at least one pixel
    // each way, on white.
    if (!frameValid_ || frame_.size() != size()) {
        frame_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
        frame_.fill(Qt::white);
        QPainter p(&frame_);
        chart().render(p, rect());
        frameValid_ = true;
    }
    return frame_;
}

// Region 0 is the picture, 1 left of the plot, 2 right of it, 3 above, 4 below; a point in none of
// these keeps the previous region.
void PseudoSection2d::HitRegion(int x, int y)
{
    const PixelRect &pr = ImageTool->PictureRect;
    const int pl = std::min(pr.left, pr.right), prr = std::max(pr.left, pr.right);
    const int pt = std::min(pr.top, pr.bottom), pb = std::max(pr.top, pr.bottom);
    const QRect R = chart().chartRect();
    const int rl = R.left(), rr = R.left() + R.width(), rt = R.top(), rb = R.top() + R.height();
    if (pl < x && x <= prr && pt <= y && y <= pb)
        LastHitRegion = 0;
    else if (x < rl && rt <= y && y <= rb)
        LastHitRegion = 1;
    else if (rl <= x && x <= rr && y < rt)
        LastHitRegion = 3;
    else if (rl <= x && x <= rr && y > rb)
        LastHitRegion = 4;
    else if (x >= rr && rt <= y && y <= rb)
        LastHitRegion = 2;
}

void PseudoSection2d::SectionMouseMove(int x, int y)
{
    if (model_.VertexCount - 1 < 2)
        return;
    CursorX = ImageTool->PixelToXValue(x);
    CursorZ = ImageTool->PixelToYValue(y);
    HitRegion(x, y);
    const AxisScale &left = chart().leftAxis().scale;
    // A logarithmic axis is only scaled, a linear one is offset and then scaled, giving the depth
    // in display units.
    const double depth =
        left.Logarithmic ? CursorZ * left.DisplayScale : (CursorZ + left.DisplayOffset) * left.DisplayScale;
    PositionText =
        QString::fromStdString(FloatToTextAuto(0, 1, CursorX) + " " + FloatToTextAuto(0, 1, depth));
    if (OnReadout)
        OnReadout(*this);
    BandText.clear();
    const QImage &img = frame();
    // The band is found from the colour of the chart's render under the cursor, so it only works
    // where that colour equals a level colour exactly.
    if (x >= 0 && y >= 1 && x < img.width() && y < img.height()) {
        const std::int32_t c = colorToInt(img.pixelColor(x, y));
        const PseudoSectionModel &m = model_;
        auto level = [&](std::size_t i) {
            return QString::fromStdString(FloatToTextAuto(1, 1, i < m.Levels.size() ? m.Levels[i] : 0.0));
        };
        // Isoline colours are tried before band colours, so a colour used by both reads as a
        // level.
        const auto line = std::find(m.LineColors.begin(), m.LineColors.end(), c);
        if (line != m.LineColors.end()) {
            BandText = level(std::size_t(line - m.LineColors.begin()));
        } else {
            const auto band = std::find(m.BandColors.begin(), m.BandColors.end(), c);
            if (band != m.BandColors.end()) {
                const std::size_t i = std::size_t(band - m.BandColors.begin());
                const std::size_t N = m.BandColors.size() - 1;
                // Band 0 lies below level 0 and band N above level N - 1; with N = 3, band 2 reads
                // "level 1 - level 2".
                if (i == 0)
                    BandText = "<" + level(0);
                else if (i == N)
                    BandText = ">" + level(N - 1);
                else
                    BandText = level(i - 1) + " - " + level(i);
            }
        }
    }
}

void PseudoSection2d::SectionMouseDown(Qt::MouseButton, Qt::KeyboardModifiers mods, QPoint)
{
    // The position is taken from the cursor, not from the event's point.
    const QPoint p = mapFromGlobal(QCursor::pos());
    const QRect R = chart().chartRect();
    const bool outside =
        p.x() < R.left() || p.x() > R.left() + R.width() || p.y() < R.top() || p.y() > R.top() + R.height();
    // The menu needs five or more vertices, a press outside the plot and no Shift key.
    if (model_.VertexCount - 1 >= 5 && outside && !(mods & Qt::ShiftModifier))
        ShowPopup(QCursor::pos());
}

void PseudoSection2d::ShowPopup(QPoint globalPos)
{
    // No menu over the picture itself, nor while the picture tool is off.
    if (LastHitRegion == 0 || !ImageTool->active)
        return;
    // The check marks are synced from the current state each time, since settings text or the
    // setup dialog may have changed it.
    items_[0]->setChecked(model_.LogScale);
    items_[1]->setChecked(model_.SmoothMode);
    items_[2]->setChecked(GridPointSeries->active);
    items_[3]->setChecked(model_.ColorBarVisible);
    chart().cancelMouse = true; // the chart neither zooms nor pans on this click
    PopupMenu->popup(globalPos);
    chart().cancelMouse = true;
    // The preview item later shows this chart.
    PreviewChart = this;
}

void PseudoSection2d::PopupMenuClick(int index)
{
    PseudoSectionModel &m = model_;
    switch (index) {
    case 0: {
        const bool before = m.LogScale;
        // Switching to a logarithmic scale needs a positive range minimum and user minimum;
        // switching off always works, because the first term is then false.
        m.LogScale = !m.LogScale && m.RangeMin > 0.0 && m.UserMin > 0.0;
        if (m.LogScale != before) {
            m.UpdateLevels();
            UpdatePicture();
        }
        break;
    }
    case 1:
        m.SmoothMode = !m.SmoothMode;
        // Without OpenGL here the section stays in bands.
        if (m.SmoothMode && !HasGLContext() && !BuildSmoothImage())
            m.SmoothMode = false;
        UpdatePicture();
        break;
    case 2:
        GridPointSeries->active = !GridPointSeries->active;
        m.GridPointsVisible = GridPointSeries->active;
        chart().invalidate();
        break;
    case 3:
        m.ColorBarVisible = !m.ColorBarVisible;
        chart().invalidate();
        break;
    case 6:
        SavePicture();
        break;
    case 7:
        SaveXyzFile();
        break;
    case 4:
        RunSetupDialog();
        break;
    case 8:
        // The default settings line, when there is one, is applied like any other settings text.
        if (!DefaultSettings.empty())
            TextToSettings(DefaultSettings);
        break;
    case 5:
        ShowChartPreview(window(), PreviewChart ? PreviewChart->chart() : chart(), &Ask());
        update();
        break;
    default:
        break;
    }
    // Called after every item, including those that changed nothing.
    if (OnPopupAction)
        OnPopupAction(*this);
}

void PseudoSection2d::RunSetupDialog()
{
    PseudoSetupDialog &form = contourSetupDialog();
    form.SetPrompts(Ask());
    form.LoadFromSection(*this);
    Ask().RunDialog(form);
}

void PseudoSection2d::SavePicture()
{
    int filterIndex = 1;
    const QString filter = QStringLiteral("Bitmap files [*.bmp] (*.bmp);;PNG files [*.png] (*.png)");
    QString name = Ask().SaveFileName(QString(), QString(), filter, &filterIndex);
    if (name.isEmpty())
        return;
    const QFileInfo fi(name);
    // The extension follows the chosen filter, not the typed name: the second filter gives ".png",
    // any other ".bmp".
    name = fi.path() + "/" + fi.completeBaseName() + (filterIndex == 2 ? ".png" : ".bmp");
    QImage img(size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        chart().render(p, rect());
    }
    QString why;
    if (!ImageFile::Write(name, img, filterIndex == 2 ? "PNG" : "BMP", &why))
        showMessage(QStringLiteral("The file %1 was not saved: %2").arg(name, why));
}

void PseudoSection2d::SaveXyzFile()
{
    int filterIndex = 1;
    const QString filter = QStringLiteral("XYZ files [*.dat] (*.dat)");
    const QString chosen = Ask().SaveFileName(QString(), QString(), filter, &filterIndex);
    if (chosen.isEmpty())
        return;
    const QFileInfo fi(chosen);
    SaveXYZ(fi.path() + "/" + fi.completeBaseName() + ".dat");
}

bool PseudoSection2d::SaveXYZ(const QString &fileName)
{
    AxisDisplay bottom, left;
    const AxisScale &b = chart().bottomAxis().scale;
    const AxisScale &l = chart().leftAxis().scale;
    // The axes' display scale and offset, and the depth axis's inversion, are passed so the
    // written coordinates match the displayed ones.
    bottom.DisplayScale = b.DisplayScale;
    bottom.DisplayOffset = b.DisplayOffset;
    left.DisplayScale = l.DisplayScale;
    left.DisplayOffset = l.DisplayOffset;
    left.Inverted = l.Inverted;
    return model_.SaveXYZ(fileName, bottom, left);
}

std::string PseudoSection2d::SettingsToText()
{
    // The chart's current margins and grid point visibility are copied into the model first, so
    // the text holds what is on screen.
    model_.MarginLeft = chart().marginLeft;
    model_.MarginRight = chart().marginRight;
    model_.MarginTop = chart().marginTop;
    model_.MarginBottom = chart().marginBottom;
    model_.GridPointsVisible = GridPointSeries->active;
    return model_.SettingsToText();
}

bool PseudoSection2d::TextToSettings(std::string_view line)
{
    if (!model_.TextToSettings(line))
        return false;
    // The chart is updated only when the text was accepted.
    ApplyViewSettings();
    return true;
}

} // namespace qelt
