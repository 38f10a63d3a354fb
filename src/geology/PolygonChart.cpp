/*
 * Drives a chart that draws a PolygonModel cross-section: each body part except the starting body
 * becomes one shape in Shapes, linked by the shape id kept in the part's property slot 0, and each
 * polyline of the model gets its own line series. The box and the axes stay in step through SetBox
 * and AxisStyleChanged, and UpdateScales turns axis geometry into pixels per unit and publishes
 * the screen mapping. PushUndo records each edit as a full snapshot of bodies, nodes, lines and
 * box, and Undo and Redo move between snapshots by stamp. Node dots and equal scaling take effect
 * only once InitModelBox or LoadPolyModel has set ModelReady.
 */
#include "geology/PolygonChart.h"

#include "chart/StyleText.h"
#include "numerics/Numerics.h"
#include "platform/ColorInt.h"
#include "platform/Prompts.h"

#include <QImage>
#include <algorithm>
#include <cmath>

namespace geology
{

QString DefaultLineStyle;

namespace
{
// Number slots may hold a double or an int32; any other value, text included, yields def.
double propDouble(const PropValue &v, double def = 0.0)
{
    if (const auto *d = std::get_if<double>(&v))
        return *d;
    if (const auto *i = std::get_if<std::int32_t>(&v))
        return *i;
    return def;
}
std::int32_t propInt(const PropValue &v, std::int32_t def = 0)
{
    if (const auto *i = std::get_if<std::int32_t>(&v))
        return *i;
    // A double is used only if it is finite and within ±2e9, inside the int32 range, and is then
    // converted with RoundToInt; any other double yields def.
    if (const auto *d = std::get_if<double>(&v))
        return std::isfinite(*d) && std::fabs(*d) < 2e9 ? RoundToInt(*d) : def;
    return def;
}
QString propText(const PropValue &v)
{
    if (const auto *s = std::get_if<std::string>(&v))
        return QString::fromStdString(*s);
    return {};
}
// Marker series for the rubber band, pick and edge outlines: with ValueOrder::None, points stay in
// the order they were added, so an outline is drawn as given.
std::unique_ptr<qelt::LineSeries> outlineSeries(bool dotted, bool clearBrush)
{
    auto s = std::make_unique<qelt::LineSeries>();
    s->order = qelt::ValueOrder::None;
    s->showInLegend = false;
    s->pointer.visible = true;
    s->pointer.style = qelt::PointerShape::Circle;
    s->pointer.HorizSize = s->pointer.VertSize = 3;
    s->pointer.pen = {0x0000FF, 1};
    s->pointer.brush = {0x0000FF, clearBrush ? qelt::BrushFill::Clear : qelt::BrushFill::Solid};
    s->LinePen = {qelt::ColorWhite, 1, dotted ? qelt::PenLineStyle::Dot : qelt::PenLineStyle::Solid};
    // NotXor drawing undoes itself, so drawing the same line twice restores what was underneath.
    s->LinePen.mode = qelt::PenMode::NotXor;
    return s;
}
} // namespace

// Without an external model, the chart edits its own ownModel_.
PolygonChart::PolygonChart() : PolygonChart(ownModel_) {}

PolygonChart::PolygonChart(PolygonModel &kept) : model(kept)
{
    // model's constructor has filled DefaultPolyProps and DefaultProps.
    Shapes = chart_.addSeries(std::make_unique<ShapeSeries>());
    // The rubber band is dotted; the pick and edge outlines are solid, with hollow markers.
    rubberBand = chart_.addSeries(outlineSeries(true, false));
    pickSeries = chart_.addSeries(outlineSeries(false, true));
    edgeSeries = chart_.addSeries(outlineSeries(false, true));
    airMask = chart_.addSeries(std::make_unique<AirMaskSeries>());

    chart_.panning = qelt::PanningMode::None;
    chart_.allowZoom = false;
    chart_.legend.visible = false;
    chart_.marginUnits = qelt::MarginUnits::Pixels;
    chart_.marginLeft = 25;
    chart_.marginRight = 30;
    chart_.marginTop = 1;
    chart_.marginBottom = 10;
    chart_.panelColor = qelt::ColorWhite;
    chart_.title.text = QStringLiteral("Cross-section");
    chart_.title.visible = true;
    chart_.title.font = {QStringLiteral("DejaVu Sans"), 7, qelt::ColorBlack};
    for (qelt::Axis *a : {&chart_.bottomAxis(), &chart_.leftAxis(), &chart_.rightAxis()}) {
        a->grid = false;
        a->minorTicks = true;
        a->MinorTickCount = 4;
        a->TickLength = 3;
        a->TicksInner = false;
        a->title.clear();
        a->FixedLogFormat = true;
    }
    chart_.bottomAxis().SetRange(0, 1000);
    // On both vertical axes, depth grows downward.
    chart_.leftAxis().scale.Inverted = true;
    chart_.leftAxis().SetRange(0, 100);
    chart_.leftAxis().StartPosition = 10;
    chart_.leftAxis().LabelsSize = 0; // measured: the elevation title stands clear of the labels
    chart_.rightAxis().visible = true;
    chart_.rightAxis().scale.Inverted = true;
    chart_.rightAxis().StartPosition = 10;
    chart_.rightAxis().LabelsSize = 1;
    chart_.rightAxis().SetRange(0, 100);
    chart_.leftAxis().scale.DecadesToZero = 1;
    chart_.rightAxis().scale.DecadesToZero = 1;
    chart_.leftAxis().HtmlTitle = chart_.rightAxis().HtmlTitle = true;
    chart_.topAxis().minorGrid = false;
    chart_.topAxis().minorTicks = false;
    // Node dots are painted over the finished chart, and axis edits made in the chart reach the
    // model box through AxisStyleChanged.
    chart_.OnAfterDraw = [this](qelt::Chart &, qelt::ChartCanvas &canvas) { drawNodeDots(canvas); };
    chart_.OnAxisStyleChanged = [this](qelt::Axis &) { AxisStyleChanged(); };
}

PolygonChart::~PolygonChart()
{
    // The polylines' series belong to the chart and go with it; the axis mapping must not
    // outlive it.
    SetScreenMapping({});
}

void PolygonChart::publishAxes()
{
    // The mapping holds pointers to the live axis scales, so it is valid only while chart_ exists,
    // and it follows later range changes without being published again.
    const qelt::AxisScale *bx = &chart_.bottomAxis().scale, *lz = &chart_.leftAxis().scale;
    SetScreenMapping(
        {[bx](double x) { return bx->ValueToPos(x); }, [lz](double z) { return lz->ValueToPos(z); },
         [bx](double p) { return bx->PosToValue(p); }, [lz](double p) { return lz->PosToValue(p); }});
}

void PolygonChart::UpdateScales()
{
    // Pixels per model unit: an axis of 0..1000 across 500 pixels gives 0.5; a range of 1e-10 or
    // less, or a zero pixel span, gives 1, so callers never divide by zero.
    auto perUnit = [](const qelt::AxisScale &s) {
        const double range = std::fabs(s.cmax() - s.cmin());
        if (range <= 1e-10)
            return 1.0;
        const double q = std::fabs(double(s.endPos() - s.startPos())) / range;
        return q == 0.0 ? 1.0 : q;
    };
    PixelsPerUnitX = perUnit(chart_.bottomAxis().scale);
    PixelsPerUnitZ = perUnit(chart_.leftAxis().scale);
    publishAxes();
}

void PolygonChart::Resize(QSize size)
{
    // Rendering into a throwaway image of the new size makes the chart lay out its axes, whose
    // pixel positions UpdateScales then reads.
    QImage scratch(size, QImage::Format_RGB32);
    QPainter p(&scratch);
    chart_.render(p, QRect(QPoint(0, 0), size));
    UpdateScales();
}

void PolygonChart::render(QPainter &painter, const QRect &bounds)
{
    chart_.render(painter, bounds);
}

int PolygonChart::WidthForEqualScale(int currentWidth) const
{
    const qelt::AxisScale &bx = chart_.bottomAxis().scale, &lz = chart_.leftAxis().scale;
    const double plotHeight = std::fabs(double(lz.endPos() - lz.startPos()));
    const double plotWidth = std::fabs(double(bx.endPos() - bx.startPos()));
    const double zRange = std::fabs(lz.cmax() - lz.cmin());
    if (!ModelReady || zRange <= 0)
        return currentWidth;
    // The width that makes one x unit as long as one z unit: current 800, plot width 700, x range
    // 1000, plot height 300 and z range 100 give 800 - 700 + 1000 * 300 / 100 = 3100.
    const int width =
        RoundToInt(currentWidth - plotWidth + std::fabs(bx.cmax() - bx.cmin()) * plotHeight / zRange);
    // A change of 3 pixels or less keeps the current width, so repeated calls do not jitter.
    return std::abs(width - currentWidth) > 3 ? width : currentWidth;
}

void PolygonChart::freeLineSeries(lines &ls)
{
    // The lines stay in the model and only their series leave the chart; a null series is rebuilt
    // later by RebuildLineSeries.
    for (line &l : ls)
        if (l.series) {
            chart_.removeSeries(l.series);
            l.series = nullptr;
        }
}

void PolygonChart::InitModelBox(const arofcomplexM &relief, bool hasRelief, double left, double right,
                                double top, double bottom)
{
    // A new box starts a new history: backups, undo slots and the counter are reset, and once the
    // model is built one snapshot is pushed with stamp 0.
    polygonsBackup_.clear();
    nodesBackup_.clear();
    undo_.clear();
    UndoCounter = -1;
    freeLineSeries(model.Lines);
    airMask->clear();
    model.InitModelBox(relief, hasRelief, left, right, top, bottom);
    SetBox(true, left, right, top, bottom);
    ModelReady = true;
    Shapes->clearShapes();
    PushUndo();
    RebuildShapes();
    UpdateScales();
}

bool PolygonChart::SetBox(bool force, double left, double right, double top, double bottom)
{
    PolygonModel &m = model;
    // changed compares the requested box with the old one before any edge is refused, so it can be
    // true even when nothing moves; top counts here, but this method never assigns m.Top.
    const bool changed = left != m.Left || right != m.Right || top != m.Top || bottom != m.Bottom;
    double minX, maxX, maxZ;
    FreeNodeExtents(m.Nodes, minX, maxX, maxZ);
    // Unless forced, a box that does not fit the nodes is refused and nothing changes.
    if (!force && !BoxFitsNodes(m.Nodes, left, right, m.Top, bottom))
        return false;
    // Each edge moves only if it leaves every free node inside the box: a left of 50 with a free
    // node at x 40 keeps the old Left.
    if (left <= minX)
        m.Left = left;
    if (right >= maxX)
        m.Right = right;
    if (bottom >= maxZ)
        m.Bottom = bottom;
    chart_.bottomAxis().SetRange(m.Left, m.Right);
    chart_.leftAxis().SetRange(m.Top, m.Bottom);
    chart_.rightAxis().SetRange(m.Top, m.Bottom);
    // The corner nodes follow the box before the shapes are rebuilt from node positions.
    MoveBoxCorners(m.Nodes, m.Left, m.Right, m.Bottom);
    UpdateScales();
    RebuildShapes();
    return changed;
}

bool PolygonChart::SetModelSize(bool force, double left, double right, double top, double bottom)
{
    PolygonModel &m = model;
    if (!force && left == m.Left && right == m.Right && top == m.Top && bottom == m.Bottom)
        return false;
    // A model counts as present with at least two bodies, or one body of two or more parts; force
    // skips the question.
    const bool hasModel = (m.Polygons.size() >= 2 || (m.Polygons.size() == 1 && m.Polygons[0].size() >= 2)) &&
                          !force && !m.Nodes.empty();
    if (hasModel && !BoxFitsNodes(m.Nodes, left, right, top, bottom)) {
        // 0 Yes (grow the box around the model), 1 No (the box as given), 2 Cancel or closed
        // (the model and the box stay).
        const int answer =
            Ask ? Ask->Message(qelt::MessageKind::Question, QString(),
                               QStringLiteral("Cant normally insert polygons, change model size?"),
                               {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}, -1, 2)
                : 1;
        if (answer == 2)
            return false;
        // Nodes and bodies are copied before the box changes, because the starting body is rebuilt
        // from the relief and the copies are then merged back.
        const Tnodes nodes = CopyNodes(m.Nodes);
        const AllSpolygon bodies = CopyBodies(m.Polygons);
        if (answer == 0) {
            // Yes keeps the union of the two boxes: an old box of 0..1000 with bottom 100 and a
            // request of 200..800 with bottom 50 stays 0..1000 with bottom 100.
            m.Left = std::min(left, m.Left);
            m.Right = std::max(right, m.Right);
            m.Bottom = std::max(bottom, m.Bottom);
        } else {
            m.Left = left;
            m.Right = right;
            m.Bottom = bottom;
        }
        // The box changes under the model: rebuild the starting body and fit the rest in.
        m.HasRelief = !m.GivenRelief.empty();
        m.ReliefLine = PolygonModel::SetRelief(m.GivenRelief);
        m.MergePolygons(nodes, bodies);
    } else {
        m.Left = left;
        m.Right = right;
        m.Bottom = bottom;
    }
    SetBox(force, m.Left, m.Right, m.Top, m.Bottom);
    return true;
}

void PolygonChart::AxisStyleChanged()
{
    const qelt::AxisScale &bx = chart_.bottomAxis().scale, &lz = chart_.leftAxis().scale;
    // Axis edits push their range into the box unforced, so a range that cuts through nodes leaves
    // the box as it was.
    SetBox(false, bx.Minimum, bx.Maximum, lz.Minimum, lz.Maximum);
    UpdateScales();
}

// ---- Shapes -------------------------------------------------------------------------------
void PolygonChart::AddPartShape(int body, int part)
{
    // The points are the ring's node indices looked up in model.Nodes, in ring order.
    Polygon &q = model.Polygons.at(body).at(part);
    // A part keeps its shape's identifier (slot 0, which files hold) when the shapes are rebuilt.
    const int s = Shapes->addShape(propInt(q.aaa[0], -1));
    for (std::int32_t i : q.ring)
        Shapes->shapes[s].points.emplace_back(model.Nodes.at(i).x, model.Nodes.at(i).z);
    ApplyPartStyle(body, part, s);
    // The id the series gave is written back, so slot 0 names the shape now drawn; a missing or
    // non-integer slot 0 passes -1 to addShape.
    q.aaa[0] = std::int32_t(Shapes->shapes[s].id);
}

void PolygonChart::RebuildShapes()
{
    Shapes->clearShapes();
    for (int b = 0; b < int(model.Polygons.size()); ++b)
        for (int p = 0; p < int(model.Polygons[b].size()); ++p) {
            // The starting body, part 0 of body 0, gets no shape; its slot 0 is set to -1 so no
            // stale id points at a shape.
            if (b == 0 && p == 0) {
                model.Polygons[0][0].aaa[0] = std::int32_t(-1);
                continue;
            }
            AddPartShape(b, p);
        }
    airMask->clear();
    // Without relief, the air mask is a flat line at z 0 across the box.
    if (!model.HasRelief || model.Polygons.empty()) {
        airMask->addXY(model.Left, 0);
        airMask->addXY(model.Right, 0);
    } else {
        // The top line from right to left: node 3 forward to the next node 0.
        const arofintM &r = model.Polygons[0][0].ring;
        // A ring of 0, 1, 2, 3, 7, 8 gives mask points from nodes 3, 7, 8 and 0; if node 3 is not
        // in the ring, the mask stays empty.
        const auto it = std::find(r.begin(), r.end(), 3);
        if (it != r.end())
            for (std::size_t k = 0; k < r.size(); ++k) {
                const std::int32_t n = r[(std::size_t(it - r.begin()) + k) % r.size()];
                airMask->addXY(model.Nodes.at(n).x, model.Nodes.at(n).z);
                if (n == 0)
                    break;
            }
    }
    chart_.invalidate();
}

void PolygonChart::RefreshPartShapes(const arofintM &bodies, const arofintM &parts, const arofintM &shapes)
{
    // bodies, parts and shapes are parallel lists; the shortest one bounds the loop and invalid
    // shape indices are skipped, so shapes keep their order and ids while their points and style
    // are replaced.
    for (std::size_t k = 0; k < shapes.size() && k < bodies.size() && k < parts.size(); ++k) {
        const int s = shapes[k];
        if (s < 0 || s >= int(Shapes->shapes.size()))
            continue;
        Polygon &q = model.Polygons.at(bodies[k]).at(parts[k]);
        Shapes->shapes[s].points.clear();
        for (std::int32_t i : q.ring)
            Shapes->shapes[s].points.emplace_back(model.Nodes.at(i).x, model.Nodes.at(i).z);
        ApplyPartStyle(bodies[k], parts[k], s);
        q.aaa[0] = std::int32_t(Shapes->shapes[s].id);
    }
    chart_.invalidate();
}

void PolygonChart::ApplyPartStyle(int body, int part, int shape)
{
    Polygon &q = model.Polygons.at(body).at(part);
    ShapeSeries::Shape &s = Shapes->shapes.at(shape);
    // Slots read here: 4 colour; 1, 2 and 3 brush, pen and gradient as text; 7 label text; 8 label
    // mode; 12 label value.
    s.color = propInt(q.aaa[4]);
    qelt::TextToBrush(propText(q.aaa[1]), s.brush);
    qelt::TextToPen(propText(q.aaa[2]), s.pen);
    qelt::TextToGradient(propText(q.aaa[3]), s.gradient);
    if (OnColorByProps) {
        // The callback reads ColorProps and may set ColorResult; if -1 is left in place, no colour
        // was chosen.
        ColorResult = -1;
        ColorProps = q.aaa;
        OnColorByProps(*this);
        if (ColorResult != -1) {
            s.color = ColorResult;
            // The chosen colour fills the shape.
            s.brush.color = ColorResult;
            q.aaa[4] = ColorResult;
        }
    }
    if (!UseLabelModes) {
        s.label = propText(q.aaa[7]);
        return;
    }
    // Mode 0 shows a single space, modes 1 and 2 the number in slot 12, and mode 3 the text in
    // slot 7; any other mode, including a missing slot, keeps the label as it was.
    switch (propInt(q.aaa[8], -1)) {
    case 0:
        s.label = QStringLiteral(" ");
        break;
    case 1:
    case 2:
        s.label = QString::fromStdString(FloatToTextAuto(1, 1, propDouble(q.aaa[12])));
        break;
    case 3:
        s.label = propText(q.aaa[7]);
        break;
    default:
        break;
    }
}

void PolygonChart::PartStyleFromShape(int body, int part, int shape)
{
    if (shape < 0)
        return;
    Polygon &q = model.Polygons.at(body).at(part);
    const ShapeSeries::Shape &s = Shapes->shapes.at(shape);
    q.aaa[4] = s.color;
    q.aaa[1] = qelt::BrushToText(s.brush).toStdString();
    q.aaa[2] = qelt::PenToText(s.pen).toStdString();
    q.aaa[3] = qelt::GradientToText(s.gradient).toStdString();
    q.aaa[7] = s.label.toStdString();
    // These slots are set to "*" whenever the style is taken back from a shape.
    for (int k : {5, 6, 9, 14, 15, 16, 17, 18})
        q.aaa[k] = std::string("*");
}

int PolygonChart::ShapeOfPart(int body, int part) const
{
    const PropValue &v = model.Polygons.at(body).at(part).aaa[0];
    // The part is linked to its shape by id, not by a stored index, because MoveShapesToFront
    // swaps shapes and changes their indices.
    return Shapes->indexOfId(propInt(v, -1));
}

PartList PolygonChart::ShapeIndicesOf(const PartList &entries) const
{
    PartList out;
    // Entries whose id no longer matches a shape are dropped together with their body and part, so
    // the three lists stay aligned; bodies and parts must be at least as long as shapeIds.
    for (std::size_t k = 0; k < entries.shapeIds.size(); ++k) {
        const int s = Shapes->indexOfId(entries.shapeIds[k]);
        if (s < 0)
            continue;
        out.shapeIds.push_back(s);
        out.bodies.push_back(entries.bodies[k]);
        out.parts.push_back(entries.parts[k]);
    }
    return out;
}

void PolygonChart::MoveShapesToFront(arofintM &shapes)
{
    // The ids are taken first because every swap shifts indices.
    std::vector<int> ids;
    for (std::int32_t s : shapes)
        ids.push_back(Shapes->shapes.at(s).id);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        int at = Shapes->indexOfId(ids[i]);
        // Each shape is swapped down to position i: for shapes 5 and 2, shape 5 moves to index 0,
        // which pushes the old shape 2 to index 3, and that one then moves to index 1.
        while (at > int(i)) {
            Shapes->swapShapes(at, at - 1);
            --at;
        }
    }
    // The caller's list is rewritten to hold the new indices.
    for (std::size_t i = 0; i < shapes.size(); ++i)
        shapes[i] = Shapes->indexOfId(ids[i]);
}

void PolygonChart::RebuildLineSeries()
{
    for (line &l : model.Lines) {
        qelt::LineSeries *s = static_cast<qelt::LineSeries *>(l.series);
        if (s) {
            s->clear();
        } else {
            auto owned = std::make_unique<qelt::LineSeries>();
            owned->order = qelt::ValueOrder::None;
            owned->showInLegend = false;
            s = chart_.addSeries(std::move(owned));
            l.series = s;
        }
        // Colour 255 is the default, and the line's stored style replaces it when there is one.
        s->SeriesColor = 255;
        s->LinePen.color = 255;
        if (!l.style.empty())
            qelt::TextToSeries(s, QString::fromStdString(l.style));
        for (const complex &p : l.points)
            s->addXY(p.re, p.im);
    }
    chart_.invalidate();
}

// ---- Backup and undo ----------------------------------------------------------------------
void PolygonChart::SaveBackup()
{
    polygonsBackup_ = CopyBodies(model.Polygons);
    nodesBackup_ = CopyNodes(model.Nodes);
}

void PolygonChart::RestoreBackup()
{
    // An empty model keeps its state; the shapes are not rebuilt here, so the caller must rebuild
    // them.
    if (model.Nodes.empty())
        return;
    model.Polygons = CopyBodies(polygonsBackup_);
    model.Nodes = CopyNodes(nodesBackup_);
}

void PolygonChart::PushUndo()
{
    // After pushes stamped 0 to 3 and two undos the counter is 1; the next push gives 2 and marks
    // slots 2 and 3 with -1, so those states can no longer be redone.
    ++UndoCounter;
    if (undo_.empty())
        UndoCounter = 0;
    // States beyond the new one are gone (also the one an undo stepped back from).
    for (UndoSlot &s : undo_)
        if (s.stamp >= UndoCounter)
            s.stamp = -1;
    UndoSlot *slot;
    // Below UndoDepth a new slot is added; at the limit the slot with the lowest stamp is reused,
    // so discarded (-1) states go first and then the oldest.
    if (int(undo_.size()) < UndoDepth) {
        undo_.emplace_back();
        slot = &undo_.back();
    } else {
        int best = -1;
        for (int i = 0; i < int(undo_.size()); ++i)
            if (undo_[i].stamp < 1000000 && (best < 0 || undo_[i].stamp < undo_[best].stamp))
                best = i;
        slot = &undo_[std::max(best, 0)];
    }
    slot->stamp = UndoCounter;
    slot->bodies = CopyBodies(model.Polygons);
    slot->nodes = CopyNodes(model.Nodes);
    slot->polylines = CopyLines(model.Lines);
    slot->box = {model.Left, model.Right, model.Top, model.Bottom};
}

const std::vector<int> PolygonChart::undoStamps() const
{
    std::vector<int> out;
    for (const UndoSlot &s : undo_)
        out.push_back(s.stamp);
    return out;
}

void PolygonChart::restoreSlot(const UndoSlot &slot)
{
    model.Polygons = CopyBodies(slot.bodies);
    model.Nodes = CopyNodes(slot.nodes);
    model.Left = slot.box[0];
    model.Right = slot.box[1];
    model.Top = slot.box[2];
    model.Bottom = slot.box[3];
    // The current lines' series leave the chart before the slot's lines replace them, and
    // RebuildLineSeries then gives the restored lines series of their own.
    freeLineSeries(model.Lines);
    model.Lines = CopyLines(slot.polylines);
    RebuildShapes();
    RebuildLineSeries();
    OperationRunning = false;
}

bool PolygonChart::Undo()
{
    // Slots marked -1 never match, and live stamps are unique, so the first match is the
    // neighbouring state.
    for (const UndoSlot &s : undo_)
        if (s.stamp >= 0 && s.stamp == UndoCounter - 1) {
            restoreSlot(s);
            --UndoCounter;
            return true;
        }
    return false;
}

bool PolygonChart::Redo()
{
    for (const UndoSlot &s : undo_)
        if (s.stamp >= 0 && s.stamp == UndoCounter + 1) {
            restoreSlot(s);
            ++UndoCounter;
            return true;
        }
    return false;
}

void PolygonChart::FireChangeModel()
{
    if (onchangemodel)
        onchangemodel(*this);
}

void PolygonChart::ChartDblClick(complex point)
{
    int body, part;
    FindPartAtPoint(point, model.Polygons, model.Nodes, body, part);
    // A double-click outside every part edits the starting body.
    if (body < 0) {
        body = 0;
        part = 0;
    }
    const int shape = ShapeOfPart(body, part);
    if (OnEditPartProps)
        OnEditPartProps(*this, shape, body, part);
    // A snapshot and a change notice follow every double-click, whether or not the callback
    // changed anything.
    PushUndo();
    FireChangeModel();
    OperationRunning = false;
    SaveBackup();
    chart_.cancelMouse = true;
}

// ---- Files --------------------------------------------------------------------------------
namespace
{
// The lines' styles as drawn go into the model before it is written.
void takeLineStyles(PolygonModel &model)
{
    for (line &l : model.Lines)
        if (l.series)
            l.style = qelt::SeriesToText(l.series).toStdString();
}
} // namespace

bool PolygonChart::SavePolyModel(const QString &fileName, int keepLines, QString *why)
{
    // The styles are taken from the series first, so what is written is what is drawn.
    takeLineStyles(model);
    return model.SavePolyModel(fileName, keepLines, why);
}

QByteArray PolygonChart::PolyModelBytes()
{
    takeLineStyles(model);
    return model.PolyModelBytes();
}

bool PolygonChart::LoadPolyModel(const QString &fileName,
                                 const std::function<double(double, double)> &askShift, QString *error)
{
    // The old lines and their series are kept aside; their series are removed from the chart only
    // after a successful load.
    lines old = model.Lines;
    if (!model.LoadPolyModel(fileName, askShift, error))
        return false;
    freeLineSeries(old);
    RebuildLineSeries();
    SetBox(true, model.Left, model.Right, model.Top, model.Bottom);
    UpdateScales();
    ModelReady = true;
    polygonsBackup_.clear();
    nodesBackup_.clear();
    // A loaded model starts a fresh history with one snapshot.
    undo_.clear();
    UndoCounter = -1;
    PushUndo();
    return true;
}

// ---- Node dots ----------------------------------------------------------------------------
void PolygonChart::drawNodeDots(qelt::ChartCanvas &canvas)
{
    if (!ModelReady)
        return;
    QPainter &p = canvas.painter();
    const qelt::AxisScale &bx = chart_.bottomAxis().scale, &lz = chart_.leftAxis().scale;
    // Nodes 0 to 3 get no dot.
    for (int i = 4; i < int(model.Nodes.size()); ++i) {
        const PolyNode &n = model.Nodes[i];
        const double px = bx.ValueToPos(n.x), pz = lz.ValueToPos(n.z);
        // Positions that are not finite, or lie more than a million pixels away, are skipped,
        // which keeps the rounding to int in range.
        if (!std::isfinite(px) || !std::isfinite(pz) || std::fabs(px) > 1e6 || std::fabs(pz) > 1e6)
            continue;
        std::int32_t c;
        // Frame kinds 1 to 6 take precedence over Fixed, and Fixed takes precedence over interior
        // class 2.
        if (n.kind >= 1 && n.kind <= 6)
            c = FrameNodeColor;
        else if (n.Fixed)
            c = FixedNodeColor;
        else
            c = n.nodeClass == 2 ? InteriorNodeColor : NodeColor;
        // Each dot is a 3 by 3 square centred on the node.
        p.fillRect(QRect(int(std::lround(px)) - 1, int(std::lround(pz)) - 1, 3, 3), qelt::colorFromInt(c));
    }
}

} // namespace geology
