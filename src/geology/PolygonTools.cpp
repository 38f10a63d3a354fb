/*
 * Routes mouse events on the polygon chart to one handler per tool mode, and the handlers edit the
 * model's nodes, polygon bodies and polylines. ChartMouseMove converts pixels to model coordinates
 * and stores them in MouseX/MouseZ; ChartMouseDown reuses those and calls ToolDispatch, which
 * looks the mode up in a static table and calls its member handler. Handlers keep the pick and the
 * path being drawn in shared members (PickNode, PickBody, DrawnPoints, Dragging,
 * chart.OperationRunning) and show them through the chart's pick, rubber-band and edge series. A
 * handler that returns true leads to commit(), which saves the backup, pushes undo and clears that
 * state. A refused operation, ResetTool and CancelOperation instead restore the geometry from the
 * backup.
 */
#include "geology/PolygonTools.h"

#include "chart/StyleText.h"
#include "geology/GeologyDialogs.h"
#include "numerics/Numerics.h"
#include "platform/Prompts.h"

#include <algorithm>
#include <cmath>

namespace geology
{

namespace
{
// Packs a node's x into the real part and its z into the imaginary part, the form every path and
// ring point in this file uses.
complex nodePos(const Tnodes &nodes, int i)
{
    return {nodes.at(std::size_t(i)).x, nodes.at(std::size_t(i)).z};
}
// Measured in screen pixels, so a tolerance compared against it covers more model distance when
// zoomed out.
double nodePixelDistance(complex p, const Tnodes &nodes, int i)
{
    return std::hypot(ToPixelX(p.re) - ToPixelX(nodes[std::size_t(i)].x),
                      ToPixelZ(p.im) - ToPixelZ(nodes[std::size_t(i)].z));
}
// Bubble sort, ascending by x. It swaps only when strictly greater, so points with equal x keep
// their order. Example: x values 3, 1, 2 become 1, 3, 2 after the first pass and 1, 2, 3 after the
// second.
void sortByX(arofcomplexM &q)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < q.size(); ++i)
            if (q[i].re > q[i + 1].re) {
                std::swap(q[i], q[i + 1]);
                swapped = true;
            }
    }
}
// The node a drawn path starts from: the edge's end near the click, or a new node on the edge
// when the click is within tolerance pixels of it; -1 when neither.
int pathStartNode(const EdgeHit &hit, int nearest, double tolerance, double kx, double kz, Tnodes &nodes,
                  AllSpolygon &bodies, complex p)
{
    // No edge was found at all.
    if (hit.a < 0)
        return -1;
    // The click is at an edge end, so the nearest node the edge search returned is used as it
    // stands.
    if (hit.nearEnd)
        return nearest;
    // AddNodeOnEdge appends the new node, which makes it the last index of nodes.
    if (hit.pixelDistance < tolerance && AddNodeOnEdge(hit.a, hit.b, hit.body, kx, kz, nodes, bodies, p))
        return int(nodes.size()) - 1;
    return -1;
}

} // namespace

// Keeps a reference to the chart, so the tools must not outlive it.
PolygonTools::PolygonTools(PolygonChart &c) : chart(c) {}

// All comparisons are strict, so a point exactly on the box border counts as outside. Example:
// with Left 0, x = 0 is refused. Top is the smaller z bound.
bool PolygonTools::insideBox(double x, double z) const
{
    const PolygonModel &md = chart.model;
    return x > md.Left && x < md.Right && z > md.Top && z < md.Bottom;
}

// When a equals b the series holds one point twice and shows it as a single marker.
void PolygonTools::setSegment(qelt::LineSeries *s, complex a, complex b)
{
    s->clear();
    s->addXY(a.re, a.im);
    s->addXY(b.re, b.im);
}

// The backup is saved first, so a later RestoreBackup returns to this committed geometry rather
// than to the state before it.
void PolygonTools::commit()
{
    chart.SaveBackup();
    chart.PushUndo();
    ClearToolState();
    chart.FireChangeModel();
}

// A refused operation: the geometry from the backup, no operation running.
void PolygonTools::rollBack()
{
    // Shapes are derived from the geometry, so they are rebuilt after the restore.
    chart.RestoreBackup();
    chart.RebuildShapes();
    ClearToolState();
}

// ---- Mouse events -----------------------------------------------------------------------------
void PolygonTools::ChartMouseMove(int px, int py)
{
    // Moves are ignored until the model is ready.
    if (!chart.ModelReady)
        return;
    PixelX = px;
    PixelY = py;
    const double x = FromPixelX(px), z = FromPixelZ(py);
    // The callback gets model coordinates before any tool sees the move.
    if (OnMouseMoveWorld)
        OnMouseMoveWorld(x, z);
    // ChartMouseDown works from these stored coordinates and not from its own pixel arguments.
    MouseX = x;
    MouseZ = z;
    // A move never finishes an operation.
    ToolDispatch(chart.ToolMode, ToolEvent::Move, x, z, false);
}

void PolygonTools::ChartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int, int)
{
    // A shift-click does nothing here, and neither does any click before the model is ready.
    if (mods.testFlag(Qt::ShiftModifier) || !chart.ModelReady)
        return;
    // The flag stays set until ChartMouseUp clears it.
    if (chart.OperationRunning)
        chart.chart().cancelMouse = true;
    const PolygonToolMode mode = chart.ToolMode;
    // A right click with no operation running opens the node dialog for a node within 5 pixels,
    // instead of running the tool.
    if (button == Qt::RightButton && !chart.OperationRunning) {
        double md, pd;
        const int n = NearestNode({MouseX, MouseZ}, m().Nodes, md, pd);
        // pd is compared against the same pixel tolerances the tools use.
        if (!m().Nodes.empty() && pd <= 5) {
            OpenNodeDialog(n);
            return;
        }
    }
    // Left clicks pass finish = false. They are committed only for rows flagged leftClickCommits.
    // ToolDispatch returns false for a mode with no row, so toolRow is not dereferenced as null.
    if (button == Qt::LeftButton) {
        // Delete node, Uncouple nodes and the polyline's Delete node act on either button; the
        // change is committed so that it is in the undo ring and the backup.
        if (ToolDispatch(mode, ToolEvent::ButtonDown, MouseX, MouseZ, false) &&
            toolRow(mode)->leftClickCommits)
            commit();
    } else if (button == Qt::RightButton) {
        // Right clicks pass finish = true, and any success is committed.
        if (ToolDispatch(mode, ToolEvent::ButtonDown, MouseX, MouseZ, true))
            commit();
    }
}

void PolygonTools::ChartMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    // Ends the cancel begun in ChartMouseDown.
    chart.chart().cancelMouse = false;
}

// ---- Node dialog ------------------------------------------------------------------------------
void PolygonTools::OpenNodeDialog(int node)
{
    // Needs a valid node index and a prompt object to run the dialog.
    if (node < 0 || node >= int(m().Nodes.size()) || !Ask)
        return;
    // A copy is kept, so the old coordinates can be restored when the input is unusable or
    // refused.
    const PolyNode old = m().Nodes[std::size_t(node)];
    // Marks the node as a single point while the dialog is open.
    setSegment(chart.pickSeries, {old.x, old.z}, {old.x, old.z});
    const qelt::AxisScale &left = chart.chart().leftAxis().scale;
    NodeFields f;
    f.x = QString::fromStdString(FloatToTextAuto(0, 1, old.x));
    f.z = QString::fromStdString(FloatToTextAuto(0, 1, (old.z + left.DisplayOffset) * left.DisplayScale));
    f.fixed = old.Fixed;
    const bool apply = RunNodeDialog(*Ask, DialogParent, f);
    // The mark is removed whether or not the dialog was accepted.
    chart.pickSeries->clear();
    if (!apply)
        return;
    // Discards any running operation from the backup before the edit is applied.
    ResetTool(chart.ToolMode);
    // Unusable text keeps the old coordinate.
    double x = TextToFloatChecked(f.x.toStdString(), false, 0, 0);
    double z = TextToFloatChecked(f.z.toStdString(), false, 0, 0);
    if (x == NoValue)
        x = old.x;
    // A zero scale could not be inverted, so z keeps its old value.
    if (z == NoValue || left.DisplayScale == 0.0)
        z = old.z;
    else
        z = z / left.DisplayScale - left.DisplayOffset;
    // A frame or relief node stays on its side of the box or on the relief.
    if (old.kind != 0 && !ConstrainFrameNode(node, m().ReliefLine, m().HasRelief, m().Nodes, m().Polygons, z,
                                             x, m().Left, m().Right, m().Top, m().Bottom)) {
        x = old.x;
        z = old.z;
    }
    PolyNode &n = m().Nodes[std::size_t(node)];
    n.x = x;
    n.z = z;
    n.Fixed = f.fixed;
    // Sets PickBody. When the node belongs to no body, the dialog stops here.
    FindBodyOfNode(node, m().Polygons, PickBody);
    if (PickBody < 0)
        return;
    // Selects and brings to the front the parts that hold the node, so refreshSelection redraws
    // them.
    selectParts({node}, PickBody);
    // A node of kind 6 has RethreadRelief run on it after the move.
    if (n.kind == 6)
        RethreadRelief(node, m().HasRelief, m().Polygons, m().Nodes);
    // On failure CommitNodeMove has already restored the backup, so nothing is committed.
    if (CommitNodeMove({node}, PickBody, 0)) {
        refreshSelection();
        commit();
    }
    chart.pickSeries->clear();
}

// ---- Selection and highlight ------------------------------------------------------------------
void PolygonTools::selectParts(const arofintM &nodeList, int body)
{
    // The shape ids, bodies and parts stay in parallel arrays. MoveShapesToFront makes the
    // selected shapes draw over the others.
    const PartList sel = chart.ShapeIndicesOf(PartsHoldingNodes(nodeList, body, m().Polygons, m().Nodes));
    SelShapes = sel.shapeIds;
    SelBodies = sel.bodies;
    SelParts = sel.parts;
    chart.MoveShapesToFront(SelShapes);
}

void PolygonTools::refreshSelection()
{
    // Redraws only the selected shapes from the current geometry.
    chart.RefreshPartShapes(SelBodies, SelParts, SelShapes);
}

// Pen color 255 marks the highlight. The old color goes back only when the index is still in range
// and still carries that mark, because shapes may have been rebuilt since.
void PolygonTools::clearHighlight()
{
    auto &shapes = chart.Shapes->shapes;
    if (HighlightedShape >= 0 && HighlightedShape < int(shapes.size()) &&
        shapes[std::size_t(HighlightedShape)].pen.color == 255)
        shapes[std::size_t(HighlightedShape)].pen.color = SavedPenColor;
    HighlightedShape = -1;
}

// Sets PickBody and PickPart, which pickedPartTool and dragPartTool later act on.
void PolygonTools::highlightPart(complex p)
{
    FindPartAtPoint(p, m().Polygons, m().Nodes, PickBody, PickPart);
    const int shape = PickBody >= 0 ? chart.ShapeOfPart(PickBody, PickPart) : -1;
    // Moving onto another part (or off every part) first undoes the old highlight.
    if (shape != HighlightedShape)
        clearHighlight();
    auto &shapes = chart.Shapes->shapes;
    // A shape already drawn with 255 is skipped, so the highlight color is never saved as its own
    // pen color.
    if (shape >= 0 && shape != HighlightedShape && shapes[std::size_t(shape)].pen.color != 255) {
        SavedPenColor = shapes[std::size_t(shape)].pen.color;
        shapes[std::size_t(shape)].pen.color = 255;
        HighlightedShape = shape;
    }
    // Repaints even when nothing changed.
    chart.chart().invalidate();
}

// Edge feedback for a tool. A near edge end shows its node as a point, and any other edge shows as
// a segment only within tolerance pixels. With body >= 0, edges of other bodies are hidden, but
// end nodes are still shown.
void PolygonTools::showEdgeOrNode(qelt::LineSeries *s, complex p, bool outer, int body, double tolerance)
{
    EdgeHit hit;
    const int n = outer ? NearestOuterEdge(p, m().Nodes, m().Polygons, hit)
                        : NearestEdge(p, m().Nodes, m().Polygons, hit);
    s->clear();
    if (hit.a < 0 || (body >= 0 && hit.body != body && !hit.nearEnd))
        return;
    if (hit.nearEnd) {
        const complex q = nodePos(m().Nodes, n);
        setSegment(s, q, q);
    } else if (hit.pixelDistance < tolerance) {
        setSegment(s, nodePos(m().Nodes, hit.a), nodePos(m().Nodes, hit.b));
    }
}

// Cursor was reset to Arrow by ToolDispatch. It becomes Hand over an outer edge's end node and
// Cross within 4 pixels of an outer edge.
void PolygonTools::cursorFeedback(complex p)
{
    EdgeHit hit;
    NearestOuterEdge(p, m().Nodes, m().Polygons, hit);
    if (hit.a >= 0 && hit.nearEnd)
        Cursor = CursorShape::Hand;
    else if (hit.a >= 0 && hit.pixelDistance < 4)
        Cursor = CursorShape::Cross;
}

// Replays the ring point by point through the drawing check, with the closing flag only on the
// last step. Example: for 4 points the prefixes of 1, 2 and 3 points are checked open and all 4
// closed.
bool PolygonTools::ringPassesDrawingChecks(const arofcomplexM &ring) const
{
    arofcomplexM q;
    for (std::size_t k = 0; k < ring.size(); ++k) {
        q.push_back(ring[k]);
        if (!CheckPolylineStep(q, chart.model.Polygons, chart.model.Nodes, k + 1 == ring.size()))
            return false;
    }
    return true;
}

// ---- Polylines ----------------------------------------------------------------------------
int PolygonTools::newLine(const arofcomplexM &points)
{
    // The chart takes ownership of the series through addSeries and returns a raw pointer, which
    // the line keeps.
    line l;
    l.points = points;
    auto owned = std::make_unique<qelt::LineSeries>();
    owned->order = qelt::ValueOrder::None;
    owned->showInLegend = false;
    owned->SeriesColor = 255;
    owned->LinePen.color = 255;
    owned->pointer.visible = true;
    owned->pointer.HorizSize = owned->pointer.VertSize = 2;
    qelt::LineSeries *s = chart.chart().addSeries(std::move(owned));
    // The default style text is applied over the settings above. l.style records the resulting
    // style.
    if (!DefaultLineStyle.isEmpty())
        qelt::TextToSeries(s, DefaultLineStyle);
    l.style = qelt::SeriesToText(s).toStdString();
    for (const complex &p : points)
        s->addXY(p.re, p.im);
    l.series = s;
    m().Lines.push_back(std::move(l));
    // Returns the index of the new polyline in m().Lines.
    return int(m().Lines.size()) - 1;
}

// The series is refilled in full from the points after each edit. Lines without a series are left
// alone.
void PolygonTools::refillLineSeries(int l)
{
    line &ln = m().Lines.at(std::size_t(l));
    if (!ln.series)
        return;
    ln.series->clear();
    for (const complex &p : ln.points)
        ln.series->addXY(p.re, p.im);
    chart.chart().invalidate();
}

// ---- Dispatch -------------------------------------------------------------------------------
const PolygonTools::ToolRow *PolygonTools::toolRow(PolygonToolMode mode)
{
    using M = PolygonToolMode;
    using T = PolygonTools;
    // Mode, member, edge cursor, left click commits.
    static const ToolRow rows[] = {
        {M::AddPolygon, &T::addPolygonTool, false, false},
        {M::AddSubPolygon, &T::addSubPolygonTool, true, false},
        {M::DividePolygon, &T::dividePolygonTool, true, false},
        {M::CoupleNodes, &T::coupleNodesTool, true, false},
        {M::DeleteNode, &T::deleteNodeTool, true, true},
        {M::MoveNode, &T::moveNodeTool, true, false},
        {M::UncoupleNodes, &T::uncoupleNodesTool, true, true},
        {M::AddNode, &T::addNodeTool, true, false},
        {M::DeleteSubPolygon, &T::deleteSubPolygonTool, true, false},
        {M::UncoupleSubPolygon, &T::uncoupleSubPolygonTool, true, false},
        {M::MovePolygon, &T::movePolygonTool, true, false},
        {M::MoveSubPolygon, &T::moveSubPolygonTool, true, false},
        {M::AddLine, &T::addLineTool, false, false},
        {M::DeleteLineNode, &T::deleteLineNodeTool, false, true},
        {M::MoveLineNode, &T::moveLineNodeTool, false, false},
        {M::AddLineNode, &T::addLineNodeTool, false, false},
        {M::DeleteLine, &T::deleteLineTool, false, false},
        {M::PolygonFromTwoLines, &T::polygonFromTwoLinesTool, false, false},
        {M::PolygonFromTwoLinesClipped, &T::polygonFromTwoLinesClippedTool, false, false},
        {M::MoveLine, &T::moveLineTool, false, false},
    };
    // Linear search through the rows. The table is static, so the returned pointer stays valid,
    // and a mode not listed gives nullptr.
    for (const ToolRow &r : rows)
        if (r.mode == mode)
            return &r;
    return nullptr;
}

// Runs the tool for one event and returns whether it changed the model.
bool PolygonTools::ToolDispatch(PolygonToolMode mode, ToolEvent event, double x, double z, bool finish)
{
    // Each event starts from the arrow cursor, which the handler or cursorFeedback may replace.
    Cursor = CursorShape::Arrow;
    // With no polygon bodies no tool runs, including the polyline tools.
    if (!chart.ModelReady || m().Polygons.empty())
        return false;
    const ToolRow *row = toolRow(mode);
    // Calls the row's member handler on this object.
    const bool result = row && (this->*row->handle)(event, {x, z}, finish);
    // Edge cursor feedback runs only for rows flagged for it.
    if (row && row->edgeCursor)
        cursorFeedback({x, z});
    // Repaints after every event, whatever the result.
    chart.chart().invalidate();
    return result;
}

// ---- Polygon tools ----------------------------------------------------------------------------
bool PolygonTools::addPolygonTool(ToolEvent event, complex p, bool finish)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    qelt::LineSeries *pick = chart.pickSeries, *band = chart.rubberBand;
    // The rubber band's middle point follows the cursor. The band is first corner, cursor, last
    // corner, which shows both edges the next corner would make.
    if (event == ToolEvent::Move) {
        if (band->count() >= 2)
            band->setXY(1, p.re, p.im);
        return false;
    }
    bool result = false;
    // A ring that cannot be closed keeps its path; the user hears why.
    const auto refuseClosing = [this] {
        if (Ask)
            Ask->Tell(QStringLiteral("The polygon was not closed: its outline would cross itself or run into "
                                     "another body. Choose another last corner."));
    };
    // Points outside the box are ignored.
    if (insideBox(p.re, p.im)) {
        DrawnPoints.push_back(p);
        // Each new corner must pass the open-path check, or it is dropped again.
        if (!CheckPolylineStep(DrawnPoints, bodies, nodes, false)) {
            DrawnPoints.pop_back();
            // Only a right click tells the user why its corner was refused.
            if (finish)
                refuseClosing();
            return false;
        }
        chart.OperationRunning = true;
        pick->addXY(p.re, p.im);
        // The first accepted corner fills all three band points, so the band has its three entries
        // from then on.
        if (band->count() == 0)
            for (int k = 0; k < 3; ++k)
                band->addXY(DrawnPoints[0].re, DrawnPoints[0].im);
    } else if (finish) {
        return false; // a right click outside the box does not close the ring
    }
    if (finish) {
        // The right click's corner was added above. The closing check then runs on the whole ring.
        if (CheckPolylineStep(DrawnPoints, bodies, nodes, true)) {
            result = AddPolygonFromPoints(DrawnPoints);
        } else {
            // The refused last corner is removed from both the path and the pick marks. The
            // operation stays running, so another last corner can be tried.
            if (!DrawnPoints.empty())
                DrawnPoints.pop_back();
            if (pick->count() > 0)
                pick->deletePoint(pick->count() - 1);
            result = false;
            refuseClosing();
        }
    } else {
        // A left-click corner counts as success, but its row does not commit on a left click.
        result = true;
    }
    if (band->count() >= 3 && !DrawnPoints.empty()) {
        band->setXY(0, DrawnPoints.front().re, DrawnPoints.front().im);
        band->setXY(2, DrawnPoints.back().re, DrawnPoints.back().im);
    }
    return result;
}

// The first node of a path drawn from an edge (outer: the bodies' outer edges) or its end
// node: PickNode, its body PickBody, an operation running; -1 when p is on neither.
int PolygonTools::startPath(complex p, bool outer, double tolerance, EdgeHit &hit)
{
    // On success it sets PickNode, PickBody and OperationRunning. A node added on an edge is
    // already in the geometry, so a later rollback removes it through the backup.
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    const int n = outer ? NearestOuterEdge(p, nodes, bodies, hit) : NearestEdge(p, nodes, bodies, hit);
    const int start =
        pathStartNode(hit, n, tolerance, chart.PixelsPerUnitX, chart.PixelsPerUnitZ, nodes, bodies, p);
    if (start >= 0) {
        PickNode = start;
        FindBodyOfNode(start, bodies, PickBody);
        chart.OperationRunning = true;
    }
    return start;
}

bool PolygonTools::addSubPolygonTool(ToolEvent event, complex p, bool finish)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    qelt::LineSeries *pick = chart.pickSeries, *band = chart.rubberBand;
    if (event == ToolEvent::Move) {
        // Once a start is picked, edge feedback is limited to the start body.
        showEdgeOrNode(chart.edgeSeries, p, true, PickNode >= 0 ? PickBody : -1, 3);
        if (band->count() >= 2)
            band->setXY(1, p.re, p.im);
        return false;
    }
    const double kx = chart.PixelsPerUnitX, kz = chart.PixelsPerUnitZ;
    bool result = false;
    // The first left click must land on an outer edge or its end within 5 pixels. A right click
    // before that does nothing.
    if (PickNode < 0) {
        if (finish)
            return false;
        EdgeHit hit;
        const int start = startPath(p, true, 5, hit);
        if (start >= 0) {
            // The path starts at the start node's position.
            DrawnPoints = {nodePos(nodes, start)};
            pick->addXY(DrawnPoints[0].re, DrawnPoints[0].im);
        }
    } else if (!finish) {
        // Further left clicks add corners inside the box that pass the open-path check.
        if (insideBox(p.re, p.im)) {
            DrawnPoints.push_back(p);
            if (CheckPolylineStep(DrawnPoints, bodies, nodes, false))
                pick->addXY(p.re, p.im);
            else
                DrawnPoints.pop_back();
        }
    } else {
        // The right click must end on an outer-edge node of the same body, or within 3 pixels of
        // an edge of that body.
        EdgeHit hit;
        const int n = NearestOuterEdge(p, nodes, bodies, hit);
        int body = -1;
        if (hit.a >= 0 && hit.nearEnd)
            FindBodyOfNode(n, bodies, body);
        if (hit.a >= 0 && hit.nearEnd && body == PickBody) {
            PickNode2 = n;
            DrawnPoints.push_back(nodePos(nodes, n));
            // Any failure rolls the whole operation back, including nodes added on edges.
            result = AddSubPolygonFromPath(PickNode, PickNode2, DrawnPoints, PickBody);
            if (!result) {
                rollBack();
                return false;
            }
        } else if (hit.a >= 0 && !hit.nearEnd && hit.body == PickBody && hit.pixelDistance < 3) {
            // When no node can be added, result stays false and the operation keeps running.
            if (AddNodeOnEdge(hit.a, hit.b, hit.body, kx, kz, nodes, bodies, p)) {
                PickNode2 = int(nodes.size()) - 1;
                DrawnPoints.push_back(nodePos(nodes, PickNode2));
                // The last step to the new node is checked before the sub-polygon is built.
                result = CheckPolylineStep(DrawnPoints, bodies, nodes, false) &&
                         AddSubPolygonFromPath(PickNode, PickNode2, DrawnPoints, PickBody);
                if (!result) {
                    rollBack();
                    return false;
                }
            }
        } else {
            // Another body or empty space leaves the operation running for another try.
            return false; // neither on a node nor on an edge of the start body
        }
        if (result && !DrawnPoints.empty())
            pick->addXY(DrawnPoints.back().re, DrawnPoints.back().im);
    }
    // After the start, the band holds two points: index 0 is the last path point, and index 1
    // follows the cursor.
    if (DrawnPoints.size() == 1 && band->count() == 0) {
        band->addXY(DrawnPoints[0].re, DrawnPoints[0].im);
        band->addXY(DrawnPoints[0].re, DrawnPoints[0].im);
    } else if (DrawnPoints.size() > 1 && band->count() > 0) {
        band->setXY(0, DrawnPoints.back().re, DrawnPoints.back().im);
    }
    return result;
}

bool PolygonTools::dividePolygonTool(ToolEvent event, complex p, bool finish)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    qelt::LineSeries *band = chart.rubberBand;
    if (event == ToolEvent::Move) {
        // The band's last point follows the cursor. Feedback covers edges of every body.
        if (PickNode >= 0 && band->count() > 0)
            band->setXY(band->count() - 1, p.re, p.im);
        showEdgeOrNode(chart.pickSeries, p, false, -1, 3);
        return false;
    }
    const double kx = chart.PixelsPerUnitX, kz = chart.PixelsPerUnitZ;
    bool result = false;
    if (PickNode < 0) {
        if (finish)
            return false;
        EdgeHit hit;
        // The start must be on any edge or its end within 3 pixels.
        const int start = startPath(p, false, 3, hit);
        if (start >= 0) {
            // Records the edge the path starts from. When a new node split the edge, the edge is
            // recorded as its first end plus the new node.
            StartEdgeA = hit.a;
            StartEdgeB = hit.b;
            if (!hit.nearEnd) { // the new node splits the edge: its ends are the picked ones
                StartEdgeA = hit.a;
                StartEdgeB = start;
            }
            const complex q = nodePos(nodes, start);
            band->addXY(q.re, q.im);
            band->addXY(q.re, q.im);
        }
    } else if (!finish) {
        // Intermediate clicks must lie in the start body.
        int body, part;
        FindPartAtPoint(p, bodies, nodes, body, part);
        // The first one fixes the part to divide, but only when that part's ring holds both
        // recorded edge nodes. Otherwise DivideBody stays -1, later clicks are refused, and a
        // right click with drawn points fails in DividePartAlongPath.
        if (DrawnPoints.empty()) {
            if (body != PickBody)
                return false;
            const arofintM &ring = bodies[std::size_t(body)][std::size_t(part)].ring;
            if (std::find(ring.begin(), ring.end(), StartEdgeA) != ring.end() &&
                std::find(ring.begin(), ring.end(), StartEdgeB) != ring.end()) {
                DivideBody = body;
                DividePartIndex = part;
            }
        } else if (body != DivideBody || part != DividePartIndex || body < 0) {
            return false;
        }
        DrawnPoints.push_back(p);
        // Pins the band's moving point at the click and appends a new moving point.
        if (band->count() > 0)
            band->setXY(band->count() - 1, p.re, p.im);
        band->addXY(p.re, p.im);
    } else {
        // The end must be a node of the start body, or within 3 pixels of one of its edges, in
        // which case a node is added there.
        EdgeHit hit;
        const int n = NearestEdge(p, nodes, bodies, hit);
        int end = -1, body = -1;
        if (hit.a >= 0 && hit.nearEnd) {
            FindBodyOfNode(n, bodies, body);
            if (body == PickBody)
                end = n;
        } else if (hit.a >= 0 && hit.body == PickBody && hit.pixelDistance < 3) {
            if (AddNodeOnEdge(hit.a, hit.b, hit.body, kx, kz, nodes, bodies, p))
                end = int(nodes.size()) - 1;
        }
        if (end >= 0) {
            PickNode2 = end;
            // Without intermediate points the part is cut by a straight chord between the two
            // nodes. Otherwise it is cut along the drawn path.
            result = DrawnPoints.empty()
                         ? DividePartByChord(PickNode, end, PickBody)
                         : DividePartAlongPath(DivideBody, DividePartIndex, PickNode, end, DrawnPoints);
        }
        // Rollback also removes nodes added on edges for this division.
        if (!result) {
            rollBack();
        }
    }
    return result;
}

bool PolygonTools::coupleNodesTool(ToolEvent event, complex p, bool finish)
{
    Tnodes &nodes = m().Nodes;
    qelt::LineSeries *pick = chart.pickSeries, *band = chart.rubberBand;
    if (event == ToolEvent::Move) {
        // After the first pick, feedback shows the nearest edge or node within 7 pixels, and the
        // band runs from the picked node to the cursor.
        if (PickNode >= 0) {
            showEdgeOrNode(pick, p, false, -1, 7);
            if (band->count() >= 2)
                band->setXY(1, p.re, p.im);
        } else if (!nodes.empty()) {
            double md, pd;
            const int n = NearestNode(p, nodes, md, pd);
            pick->clear();
            if (pd < 7)
                setSegment(pick, nodePos(nodes, n), p);
        }
        return false;
    }
    bool result = false;
    if (PickNode < 0) {
        if (finish || nodes.empty())
            return false;
        double md, pd;
        const int n = NearestNode(p, nodes, md, pd);
        const PolyNode &nd = nodes[std::size_t(n)];
        // The first node must not be Fixed, must be of kind 0 and must lie within 5 pixels.
        if (nd.Fixed || nd.kind != 0 || pd >= 5)
            return false;
        PickNode = n;
        chart.OperationRunning = true;
        band->addXY(nd.x, nd.z);
        band->addXY(nd.x, nd.z);
        pick->addXY(nd.x, nd.z);
    } else if (finish) {
        double md, pd;
        int n = NearestNode(p, nodes, md, pd);
        // When the nearest node is the picked one or is 3 or more pixels away, the other nodes are
        // scanned. Example: the cursor 2 px from PickNode and 2.5 px from node 9 couples with node
        // 9.
        if (n == PickNode || pd >= 3) {
            // The nearest other node decides; the first node itself never couples.
            n = -1;
            double best = 1e30;
            for (int i = 0; i < int(nodes.size()); ++i)
                if (i != PickNode && nodePixelDistance(p, nodes, i) < best) {
                    best = nodePixelDistance(p, nodes, i);
                    n = i;
                }
            // With no node within 3 pixels, n = -1 makes CoupleNodesAt look for an edge instead.
            if (best >= 3)
                n = -1;
        }
        PickNode2 = n;
        result = CoupleNodesAt(PickNode, PickNode2, p.re, p.im);
        // Rollback undoes any node added on an edge and the move of the first node.
        if (!result) {
            rollBack();
        }
    }
    return result;
}

// Picks the node within 7 pixels of p (PickNode, -1 when none) and shows the pick.
void PolygonTools::nodeUnderCursor(complex p)
{
    // OperationRunning follows the pick, so it goes false as soon as the cursor leaves every node.
    Tnodes &nodes = m().Nodes;
    qelt::LineSeries *pick = chart.pickSeries;
    double md, pd;
    const int n = nodes.empty() ? -1 : NearestNode(p, nodes, md, pd);
    pick->clear();
    if (n >= 0 && pd <= 7) {
        PickNode = n;
        chart.OperationRunning = true;
        setSegment(pick, nodePos(nodes, n), p);
    } else {
        PickNode = -1;
        chart.OperationRunning = false;
    }
}

// Delete node and Uncouple nodes: the operation on the picked node at a button press.
bool PolygonTools::pickedNodeTool(ToolEvent event, complex p,
                                  bool (PolygonTools::*operation)(int node, int body))
{
    // Moves only update the pick. Either button then acts on it, and finish is not consulted.
    if (event == ToolEvent::Move) {
        nodeUnderCursor(p);
        return false;
    }
    // Guards against a pick left over from before the node list shrank.
    if (PickNode < 0 || PickNode >= int(m().Nodes.size()))
        return false;
    int body = -1;
    // The node must belong to a body for the operation to run.
    FindBodyOfNode(PickNode, m().Polygons, body);
    if (body < 0)
        return false;
    const bool result = (this->*operation)(PickNode, body);
    // DeleteNodeAt restores the backup on failure, and the shapes are then rebuilt to match.
    if (!result)
        chart.RebuildShapes();
    return result;
}

bool PolygonTools::deleteNodeTool(ToolEvent event, complex p, bool)
{
    return pickedNodeTool(event, p, &PolygonTools::DeleteNodeAt);
}

bool PolygonTools::uncoupleNodesTool(ToolEvent event, complex p, bool)
{
    return pickedNodeTool(event, p, &PolygonTools::UncoupleNodeAt);
}

bool PolygonTools::moveNodeTool(ToolEvent event, complex p, bool finish)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    const bool down = event == ToolEvent::ButtonDown, move = event == ToolEvent::Move;
    bool result = false;
    // Four states. Hovering picks a node. A left click starts dragging it. Moves while dragging
    // place it. A right click ends the drag and validates the move.
    if (move && !Dragging) {
        nodeUnderCursor(p);
    } else if (down && !finish && !Dragging && PickNode >= 0) {
        const PolyNode &nd = nodes[std::size_t(PickNode)];
        // Fixed nodes cannot be dragged.
        if (nd.Fixed)
            return false;
        NodeConstrained = false;
        // A node of another kind than 0 must pass ConstrainFrameNode at the start. Every later
        // move is then constrained too. The adjusted x and z of this first check are not used.
        if (nd.kind != 0) {
            double x = p.re, z = p.im;
            if (!ConstrainFrameNode(PickNode, m().ReliefLine, m().HasRelief, nodes, bodies, z, x, m().Left,
                                    m().Right, m().Top, m().Bottom))
                return false;
            NodeConstrained = true;
        }
        chart.OperationRunning = true;
        Dragging = true;
        // The body and its parts holding the node are selected, so the drag redraws them.
        FindBodyOfNode(PickNode, bodies, PickBody);
        selectParts({PickNode}, PickBody);
    } else if (move && Dragging) {
        double x = p.re, z = p.im;
        if (NodeConstrained)
            ConstrainFrameNode(PickNode, m().ReliefLine, m().HasRelief, nodes, bodies, z, x, m().Left,
                               m().Right, m().Top, m().Bottom);
        // Writes the position straight into the model. Only the backup can undo it.
        nodes[std::size_t(PickNode)].x = x;
        nodes[std::size_t(PickNode)].z = z;
        refreshSelection();
        chart.pickSeries->clear();
    } else if (down && finish && Dragging) {
        // A node of kind 6 has RethreadRelief run on it before validation.
        if (nodes[std::size_t(PickNode)].kind == 6)
            RethreadRelief(PickNode, m().HasRelief, bodies, nodes);
        // On failure CommitNodeMove restores the backup. The operation stays running and the node
        // can be picked again.
        result = CommitNodeMove({PickNode}, PickBody, 0);
        refreshSelection();
        Dragging = false;
    }
    return result;
}

bool PolygonTools::addNodeTool(ToolEvent event, complex p, bool finish)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    qelt::LineSeries *pick = chart.pickSeries;
    if (event == ToolEvent::Move) {
        // Each move marks an operation as running.
        chart.OperationRunning = true;
        EdgeHit hit;
        NearestEdge(p, nodes, bodies, hit);
        pick->clear();
        // Picks an edge within 4 pixels, away from its ends, and stores its two nodes and body.
        if (hit.a >= 0 && hit.pixelDistance < 4 && !hit.nearEnd) {
            PickNode = hit.a;
            PickNode2 = hit.b;
            PickBody = hit.body;
            setSegment(pick, nodePos(nodes, hit.a), nodePos(nodes, hit.b));
        } else {
            PickNode = PickNode2 = PickBody = -1;
        }
        return false;
    }
    bool result = false;
    // A right click inserts a node on the picked edge.
    if (finish && PickNode >= 0 && PickBody >= 0)
        result = InsertNodeOnEdge(PickNode, PickNode2, PickBody, p);
    // Runs on every button press. When nothing was inserted, this recomputes the kind of whatever
    // node is already last.
    if (!nodes.empty())
        nodes.back().kind =
            NodeKindAt(int(nodes.size()) - 1, bodies, nodes, m().Left, m().Right, m().Top, m().Bottom);
    return result;
}

// Delete sub-polygon and Uncouple sub-polygon: a move highlights the part under the cursor, the
// right button applies the operation to it.
bool PolygonTools::pickedPartTool(ToolEvent event, complex p, bool finish,
                                  bool (PolygonTools::*operation)(int part, int body))
{
    // Moves highlight the part under the cursor and set PickBody and PickPart.
    if (event == ToolEvent::Move) {
        highlightPart(p);
        return false;
    }
    // Only a right click acts, and only on the part picked by the last move.
    return finish && PickBody >= 0 && PickPart >= 0 && (this->*operation)(PickPart, PickBody);
}

bool PolygonTools::deleteSubPolygonTool(ToolEvent event, complex p, bool finish)
{
    return pickedPartTool(event, p, finish, &PolygonTools::DeletePartAt);
}

bool PolygonTools::uncoupleSubPolygonTool(ToolEvent event, complex p, bool finish)
{
    return pickedPartTool(event, p, finish, &PolygonTools::UncouplePartAt);
}

// Move polygon (wholeBody) and Move sub-polygon: the left button takes the highlighted body or
// part, moves drag it, the right button commits the move.
bool PolygonTools::dragPartTool(ToolEvent event, complex p, bool finish, bool wholeBody)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    const bool down = event == ToolEvent::ButtonDown, move = event == ToolEvent::Move;
    bool result = false;
    if (move && !Dragging) {
        highlightPart(p);
    } else if (down && !finish && PickBody >= 0 && (wholeBody || !Dragging)) {
        bool all = false;
        // The all flag is kept only for whole bodies, where it chooses check mode 1 at commit.
        MovedNodes = wholeBody ? NodesOfBody(true, PickBody, bodies, nodes, all)
                               : NodesOfPart(true, PickBody, PickPart, bodies, nodes, all);
        if (wholeBody)
            BodyNodesFree = all;
        chart.OperationRunning = true;
        Dragging = true;
        selectParts(MovedNodes, PickBody);
        DragOrigin = p;
    } else if (move && Dragging) {
        // Each move shifts the nodes by the distance since the previous event. Example: origin
        // (10, 5) and cursor (12, 4) shift every node by (2, -1), and (12, 4) becomes the new
        // origin.
        for (std::int32_t n : MovedNodes) {
            nodes[std::size_t(n)].x += p.re - DragOrigin.re;
            nodes[std::size_t(n)].z += p.im - DragOrigin.im;
        }
        refreshSelection();
        DragOrigin = p;
    } else if (down && finish && Dragging) {
        // Check mode 1 is used only for a whole body whose all flag was set.
        result = CommitNodeMove(MovedNodes, PickBody, wholeBody && BodyNodesFree ? 1 : 0);
        // CommitNodeMove has restored the backup, and the refresh shows the restored shapes.
        if (!result)
            refreshSelection();
        // The operation ends whether or not the move was accepted.
        chart.OperationRunning = false;
        Dragging = false;
    }
    return result;
}

bool PolygonTools::movePolygonTool(ToolEvent event, complex p, bool finish)
{
    return dragPartTool(event, p, finish, true);
}

bool PolygonTools::moveSubPolygonTool(ToolEvent event, complex p, bool finish)
{
    return dragPartTool(event, p, finish, false);
}

// ---- Polyline tools ---------------------------------------------------------------------------
bool PolygonTools::addLineTool(ToolEvent event, complex p, bool finish)
{
    qelt::LineSeries *pick = chart.pickSeries, *band = chart.rubberBand;
    const bool down = event == ToolEvent::ButtonDown, move = event == ToolEvent::Move;
    bool result = false;
    // Each press inside the box, left or right, adds a point and restarts the band at it.
    if (down && insideBox(p.re, p.im)) {
        DrawnPoints.push_back(p);
        pick->addXY(p.re, p.im);
        chart.OperationRunning = true;
        setSegment(band, p, p);
    }
    // A right click with at least 2 points turns them into a polyline. Example: left at A, then
    // right at B, gives line A-B.
    if (down && finish && DrawnPoints.size() >= 2) {
        newLine(DrawnPoints);
        pick->clear();
        band->clear();
        DrawnPoints.clear();
        result = true;
    } else if (move && band->count() >= 2) {
        band->setXY(1, p.re, p.im);
    }
    return result;
}

// Picks the polyline point within 7 pixels of p (PickLine, -1 when none) and shows the pick.
void PolygonTools::linePointUnderCursor(complex p)
{
    qelt::LineSeries *pick = chart.pickSeries;
    double d;
    // Sets PickLine and PickLinePoint.
    NearestLinePoint(p, m().Lines, PickLine, PickLinePoint, d);
    pick->clear();
    // Counts as a pick only within 7 pixels. Otherwise PickLine goes back to -1.
    const bool near =
        PickLine >= 0 &&
        std::hypot(ToPixelX(p.re) - ToPixelX(m().Lines[PickLine].points[PickLinePoint].re),
                   ToPixelZ(p.im) - ToPixelZ(m().Lines[PickLine].points[PickLinePoint].im)) <= 7;
    if (near) {
        chart.OperationRunning = true;
        setSegment(pick, m().Lines[PickLine].points[PickLinePoint], p);
    } else {
        PickLine = -1;
        chart.OperationRunning = false;
    }
}

bool PolygonTools::deleteLineNodeTool(ToolEvent event, complex p, bool)
{
    if (event == ToolEvent::Move) {
        // Hovering picks a point. Either button deletes the picked point.
        if (!Dragging)
            linePointUnderCursor(p);
        return false;
    }
    if (PickLine < 0)
        return false;
    line &l = m().Lines[std::size_t(PickLine)];
    // A polyline keeps at least two points.
    if (l.points.size() < 3)
        return false;
    l.points.erase(l.points.begin() + PickLinePoint);
    refillLineSeries(PickLine);
    return true;
}

// Move node of a polyline, and Move line (wholeLine, which shifts the line in depth): the left
// button takes the picked point, moves drag it, the right button ends the drag.
bool PolygonTools::dragLineTool(ToolEvent event, complex p, bool finish, bool wholeLine)
{
    const bool down = event == ToolEvent::ButtonDown, move = event == ToolEvent::Move;
    bool result = false;
    if (move && !Dragging) {
        linePointUnderCursor(p);
    } else if (down && !finish && !Dragging && PickLine >= 0) {
        chart.OperationRunning = true;
        Dragging = true;
        lineBackup_ = m().Lines[std::size_t(PickLine)].points;
        lineBackupIndex_ = PickLine;
    } else if (move && Dragging && PickLine >= 0) {
        line &l = m().Lines[std::size_t(PickLine)];
        // A single point follows the cursor exactly.
        if (!wholeLine) {
            l.points[std::size_t(PickLinePoint)] = p;
        } else {
            // A whole line shifts only in depth, by the dragged point's z offset. Example: point z
            // 50 and cursor z 58 add 8 to every z, and x stays unchanged.
            const double dz = p.im - l.points[std::size_t(PickLinePoint)].im;
            for (complex &q : l.points)
                q.im += dz;
        }
        refillLineSeries(PickLine);
    } else if (down && finish && Dragging) {
        // A right click ends the drag. Clearing lineBackupIndex_ keeps later resets from undoing
        // it.
        PickLine = -1;
        chart.OperationRunning = false;
        Dragging = false;
        lineBackupIndex_ = -1;
        result = true;
    }
    return result;
}

bool PolygonTools::moveLineNodeTool(ToolEvent event, complex p, bool finish)
{
    return dragLineTool(event, p, finish, false);
}

bool PolygonTools::moveLineTool(ToolEvent event, complex p, bool finish)
{
    return dragLineTool(event, p, finish, true);
}

// The polyline segment nearest to p (l, seg; onSegment when within 4 pixels). A move shows it
// as the pick (PickLine, PickLinePoint); true for a button press, which the tool acts on.
bool PolygonTools::segmentUnderCursor(ToolEvent event, complex p, int &l, int &seg, bool &onSegment)
{
    // Finds the nearest segment. Its distance must be under 4 to count as on it.
    l = -1;
    seg = -1;
    double d = 1e30;
    NearestLineSegment(p, m().Lines, l, seg, d);
    onSegment = l >= 0 && d < 4;
    // A button press returns at once and leaves the pick from the last move untouched.
    if (event == ToolEvent::ButtonDown)
        return true;
    qelt::LineSeries *pick = chart.pickSeries;
    // Moves mark an operation as running even when no segment is near.
    chart.OperationRunning = true;
    pick->clear();
    if (onSegment) {
        PickLine = l;
        PickLinePoint = seg;
        setSegment(pick, m().Lines[l].points[seg], m().Lines[l].points[seg + 1]);
    } else {
        PickLine = -1;
    }
    return false;
}

bool PolygonTools::addLineNodeTool(ToolEvent event, complex p, bool finish)
{
    int l, seg;
    bool onSegment;
    // Acts only on a right click, and on the segment picked by the last move, not on l and seg.
    if (!segmentUnderCursor(event, p, l, seg, onSegment) || !finish || PickLine < 0)
        return false;
    line &ln = m().Lines[std::size_t(PickLine)];
    complex q = p;
    // q is passed to ProjectOntoEdge with the segment's ends and the pixel scales before it is
    // inserted.
    ProjectOntoEdge(q, chart.PixelsPerUnitX, chart.PixelsPerUnitZ, ln.points[PickLinePoint],
                    ln.points[PickLinePoint + 1]);
    // Inserted after the segment's first point, between its ends.
    ln.points.insert(ln.points.begin() + PickLinePoint + 1, q);
    refillLineSeries(PickLine);
    return true;
}

bool PolygonTools::deleteLineTool(ToolEvent event, complex p, bool finish)
{
    int l, seg;
    bool onSegment;
    if (!segmentUnderCursor(event, p, l, seg, onSegment) || !finish || PickLine < 0)
        return false;
    line &ln = m().Lines[std::size_t(PickLine)];
    // The line's series is removed from the chart before the line itself. Lines after it move down
    // one index.
    if (ln.series)
        chart.chart().removeSeries(ln.series);
    m().Lines.erase(m().Lines.begin() + PickLine);
    PickLine = -1;
    chart.pickSeries->clear();
    return true;
}

// A polygon from two polylines (clipped: to the x range both cover): the left button picks the
// first line, the right button the second.
bool PolygonTools::twoLinesTool(ToolEvent event, complex p, bool finish, bool clipped)
{
    int l, seg;
    bool onSegment;
    // Both presses must be within 4 of a segment. They use the segment found now, not the last
    // move's pick.
    if (!segmentUnderCursor(event, p, l, seg, onSegment) || !onSegment)
        return false;
    qelt::LineSeries *band = chart.rubberBand;
    bool result = false;
    // A left click makes this line the first one and draws its segment into the band.
    if (!finish) {
        FirstLine = l;
        FirstLinePoint = seg;
        band->addXY(m().Lines[l].points[seg].re, m().Lines[l].points[seg].im);
        band->addXY(m().Lines[l].points[seg + 1].re, m().Lines[l].points[seg + 1].im);
    } else if (FirstLine >= 0 && l != FirstLine) {
        result = clipped ? PolygonFromTwoLinesClipped(FirstLine, l) : PolygonFromTwoLines(FirstLine, l);
        band->clear();
        PickLine = FirstLine = -1;
    }
    return result;
}

bool PolygonTools::polygonFromTwoLinesTool(ToolEvent event, complex p, bool finish)
{
    return twoLinesTool(event, p, finish, false);
}

bool PolygonTools::polygonFromTwoLinesClippedTool(ToolEvent event, complex p, bool finish)
{
    return twoLinesTool(event, p, finish, true);
}

// ---- Tool change and end of an operation ------------------------------------------------------
void PolygonTools::ResetTool(PolygonToolMode)
{
    // Scales are updated first when they follow the axes.
    if (ScalesFromAxes)
        chart.UpdateScales();
    // Edits of an operation still running are dropped, and so is a dragged polyline.
    if (chart.OperationRunning) {
        chart.RestoreBackup();
        if (lineBackupIndex_ >= 0 && lineBackupIndex_ < int(m().Lines.size())) {
            m().Lines[std::size_t(lineBackupIndex_)].points = lineBackup_;
            refillLineSeries(lineBackupIndex_);
        }
        chart.RebuildShapes();
    }
    const std::int32_t saved = SavedPenColor;
    ClearToolState();
    // The backup is saved after the reset, so it holds the geometry the new tool starts from.
    chart.SaveBackup();
    // Every shape still carrying the highlight color gets the saved pen color, not only the one
    // clearHighlight tracks.
    for (auto &s : chart.Shapes->shapes)
        if (s.pen.color == 255)
            s.pen.color = saved;
}

void PolygonTools::ClearToolState()
{
    chart.OperationRunning = false;
    Dragging = false;
    lineBackupIndex_ = -1;
    SelShapes.clear();
    SelBodies.clear();
    SelParts.clear();
    chart.pickSeries->clear();
    chart.rubberBand->clear();
    chart.edgeSeries->clear();
    DrawnPoints.clear();
    // Every index-based pick returns to -1, the value all the tools treat as nothing picked.
    PickNode = PickNode2 = PickPart = PickBody = DivideBody = DividePartIndex = -1;
    PickLine = FirstLine = -1;
    StartEdgeA = StartEdgeB = -1;
    MovedNodes.clear();
    clearHighlight();
    chart.chart().invalidate();
}

// Resets less than ClearToolState. Selection, PickBody, the polyline picks and the highlight keep
// their values.
void PolygonTools::CancelOperation()
{
    // A drag has already moved geometry: it goes back to how it was before the drag.
    if (Dragging) {
        chart.RestoreBackup();
        if (lineBackupIndex_ >= 0 && lineBackupIndex_ < int(m().Lines.size())) {
            m().Lines[std::size_t(lineBackupIndex_)].points = lineBackup_;
            refillLineSeries(lineBackupIndex_);
        }
        chart.RebuildShapes();
    }
    chart.OperationRunning = false;
    Dragging = false;
    lineBackupIndex_ = -1;
    chart.pickSeries->clear();
    chart.rubberBand->clear();
    DrawnPoints.clear();
    PickNode = PickNode2 = -1;
    chart.chart().invalidate();
}

// ---- Tool operations ---------------------------------------------------------------------------
bool PolygonTools::AddPolygonFromPoints(const arofcomplexM &points)
{
    // The ring becomes a new body, and its shape is added for that body's last part.
    if (!AddPolygon(points, m().Polygons, m().Nodes))
        return false;
    chart.AddPartShape(int(m().Polygons.size()) - 1, int(m().Polygons.back().size()) - 1);
    chart.chart().invalidate();
    return true;
}

bool PolygonTools::AddSubPolygonFromPath(int start, int end, const arofcomplexM &points, int body)
{
    // Deep copies are taken before any attempt. putBack copies them again, so the saved state
    // stays intact for a second restore.
    const Tnodes nodesCopy = CopyNodes(m().Nodes);
    const AllSpolygon bodiesCopy = CopyBodies(m().Polygons);
    auto putBack = [&] {
        m().Nodes = CopyNodes(nodesCopy);
        m().Polygons = CopyBodies(bodiesCopy);
    };
    bool ok;
    // Body 0 is first tried with the flag false. The new part is shown with a cross brush and
    // color 0, and the user is asked to accept it. Without a prompt object it is accepted.
    if (body == 0) {
        ok = AddSubPolygonWithKinds(start, end, 0, false, m().Nodes, m().Polygons, points, m().Left,
                                    m().Right, m().Top, m().Bottom);
        if (ok) {
            chart.RebuildShapes();
            const int shape = chart.ShapeOfPart(0, int(m().Polygons[0].size()) - 1);
            if (shape >= 0) {
                chart.Shapes->shapes[std::size_t(shape)].brush.style = qelt::BrushFill::Cross;
                chart.Shapes->shapes[std::size_t(shape)].color = 0;
            }
            chart.chart().invalidate();
            if (Ask && !Ask->YesNo(QString(), QStringLiteral("Correct polygon geometry?")))
                ok = false;
        }
        // A failed or declined first try is undone and retried with the flag true.
        if (!ok) {
            putBack();
            ok = AddSubPolygonWithKinds(start, end, 0, true, m().Nodes, m().Polygons, points, m().Left,
                                        m().Right, m().Top, m().Bottom);
        }
    } else {
        // Other bodies try the path from start to end, and then reversed from end to start.
        ok = AddSubPolygon(start, end, body, false, m().Nodes, m().Polygons, points);
        if (!ok) {
            putBack();
            arofcomplexM reversed(points.rbegin(), points.rend());
            ok = AddSubPolygon(end, start, body, false, m().Nodes, m().Polygons, reversed);
            if (!ok)
                putBack();
        }
    }
    if (!ok)
        putBack();
    // Shapes are rebuilt on success and on failure alike.
    chart.RebuildShapes();
    return ok;
}

bool PolygonTools::DividePartAlongPath(int body, int part, int r, int s, const arofcomplexM &points)
{
    AllSpolygon &bodies = m().Polygons;
    Tnodes &nodes = m().Nodes;
    // The body and part indices must exist.
    if (body < 0 || part < 0 || body >= int(bodies.size()) || part >= int(bodies[body].size()))
        return false;
    // A copy, because the part's ring is replaced below.
    const arofintM ring = bodies[body][part].ring;
    // Returns the last position of a node in the ring, or -1.
    auto lastPos = [&](int v) {
        for (int i = int(ring.size()) - 1; i >= 0; --i)
            if (ring[i] == v)
                return i;
        return -1;
    };
    const int pr = lastPos(r), ps = lastPos(s);
    if (pr < 0 || ps < 0)
        return false;
    // The full cut runs from node r through the drawn points to node s.
    arofcomplexM path{nodePos(nodes, r)};
    path.insert(path.end(), points.begin(), points.end());
    path.push_back(nodePos(nodes, s));
    // The cut must not cross itself.
    if (!IsSimplePolyline(path))
        return false;
    const int n = int(ring.size());
    // The cut must not cross any ring edge, apart from edges touching r or s, which meet the cut
    // at its ends.
    for (int i = 0; i < n; ++i) {
        const int u = ring[i], v = ring[(i + 1) % n];
        if (u == r || u == s || v == r || v == s)
            continue;
        for (std::size_t k = 0; k + 1 < path.size(); ++k)
            if (SegmentsIntersect(path[k], path[k + 1], nodePos(nodes, u), nodePos(nodes, v)))
                return false;
    }
    // Each drawn point becomes a new node at the end of the node list.
    arofintM added;
    for (const complex &q : points) {
        PolyNode nd;
        nd.x = q.re;
        nd.z = q.im;
        nodes.push_back(nd);
        added.push_back(std::int32_t(nodes.size()) - 1);
    }
    // Walks the ring forward from a position, wrapping, and stops on reaching node to. The k > 0
    // test keeps it from stopping at its first node.
    auto walk = [&](int from, int to) {
        arofintM out;
        for (int k = 0; k < n; ++k) {
            const int v = ring[(from + k) % n];
            out.push_back(v);
            if (v == to && k > 0)
                break;
        }
        return out;
    };
    // Example: ring 1..6, r = 2, s = 5. ringA is 2,3,4,5 and then the new nodes from s back to r.
    // ringB is 5,6,1,2 and then the new nodes from r to s.
    arofintM ringA = walk(pr, s);
    ringA.insert(ringA.end(), added.rbegin(), added.rend());
    arofintM ringB = walk(ps, r);
    ringB.insert(ringB.end(), added.begin(), added.end());
    // The old part keeps ringA. A copy of the part with ringB is added as a new part of the same
    // body.
    bodies[body][part].ring = ringA;
    Polygon extra = CopyPart(bodies[body][part]);
    extra.ring = ringB;
    bodies[body].push_back(extra);
    RecomputeBodyClasses(body, bodies, nodes);
    // Only r and s get their kinds recomputed.
    nodes[std::size_t(r)].kind = NodeKindAt(r, bodies, nodes, m().Left, m().Right, m().Top, m().Bottom);
    nodes[std::size_t(s)].kind = NodeKindAt(s, bodies, nodes, m().Left, m().Right, m().Top, m().Bottom);
    chart.RebuildShapes();
    return true;
}

bool PolygonTools::DividePartByChord(int r, int s, int body)
{
    std::int32_t removed = -1;
    // On failure the backup is restored here, and the caller rolls back as well.
    if (!DividePart(r, s, body, m().Nodes, m().Polygons, removed)) {
        chart.RestoreBackup();
        return false;
    }
    m().Nodes[std::size_t(r)].kind =
        NodeKindAt(r, m().Polygons, m().Nodes, m().Left, m().Right, m().Top, m().Bottom);
    m().Nodes[std::size_t(s)].kind =
        NodeKindAt(s, m().Polygons, m().Nodes, m().Left, m().Right, m().Top, m().Bottom);
    chart.RebuildShapes();
    return true;
}

bool PolygonTools::CoupleNodesAt(int a, int b, double x, double z)
{
    Tnodes &nodes = m().Nodes;
    AllSpolygon &bodies = m().Polygons;
    // Without a partner node the point is clamped into the box (x = 104 with Right = 100 becomes
    // 100). A node is then added on an edge within 3 pixels, away from its ends and not touching
    // a.
    if (b < 0) {
        complex p{std::clamp(x, m().Left, m().Right), std::clamp(z, m().Top, m().Bottom)};
        EdgeHit hit;
        NearestEdge(p, nodes, bodies, hit);
        if (hit.a < 0 || hit.nearEnd || hit.pixelDistance >= 3 || hit.a == a || hit.b == a)
            return false;
        if (!AddNodeOnEdge(hit.a, hit.b, hit.body, chart.PixelsPerUnitX, chart.PixelsPerUnitZ, nodes, bodies,
                           p))
            return false;
        b = int(nodes.size()) - 1;
    }
    int bodyA = -1, bodyB = -1;
    FindBodyOfNode(a, bodies, bodyA);
    FindBodyOfNode(b, bodies, bodyB);
    if (bodyA < 0 || bodyB < 0)
        return false;
    // a is first moved onto b, and the move must validate before the nodes are coupled.
    const complex old = nodePos(nodes, a);
    nodes[std::size_t(a)].x = nodes[std::size_t(b)].x;
    nodes[std::size_t(a)].z = nodes[std::size_t(b)].z;
    if (ValidateMovedNodes({a}, bodyA, 0, bodies, nodes) && CoupleNodes(a, b, bodyA, nodes, bodies, bodyB)) {
        // b is lowered by one when a comes before it, so its kind is computed at that shifted
        // index.
        if (a < b)
            --b;
        nodes[std::size_t(b)].kind = NodeKindAt(b, bodies, nodes, m().Left, m().Right, m().Top, m().Bottom);
        chart.RebuildShapes();
        return true;
    }
    // On failure a goes back to its old place, if that index still exists.
    if (a < int(nodes.size())) {
        nodes[std::size_t(a)].x = old.re;
        nodes[std::size_t(a)].z = old.im;
    }
    return false;
}

bool PolygonTools::DeleteNodeAt(int node, int body)
{
    if (DeleteNode(node, body, m().Polygons, m().Nodes)) {
        chart.RebuildShapes();
        return true;
    }
    // DeleteNode may have changed the geometry before it failed, so the backup is restored.
    chart.RestoreBackup();
    return false;
}

bool PolygonTools::UncoupleNodeAt(int node, int body)
{
    const bool ok = UncoupleNode(node, body, m().Polygons, m().Nodes);
    if (ok)
        chart.RebuildShapes();
    return ok;
}

bool PolygonTools::CommitNodeMove(const arofintM &nodeList, int body, int checkMode)
{
    // A valid move keeps the geometry.
    if (ValidateMovedNodes(nodeList, body, checkMode, m().Polygons, m().Nodes))
        return true;
    // Otherwise the whole body is selected, the backup is restored and its shapes are redrawn from
    // it.
    const PartList all = chart.ShapeIndicesOf(PartsOfBody(body, m().Polygons));
    SelShapes = all.shapeIds;
    SelBodies = all.bodies;
    SelParts = all.parts;
    chart.RestoreBackup();
    refreshSelection();
    return false;
}

bool PolygonTools::InsertNodeOnEdge(int a, int b, int body, complex point)
{
    if (!AddNodeOnEdge(a, b, body, chart.PixelsPerUnitX, chart.PixelsPerUnitZ, m().Nodes, m().Polygons,
                       point))
        return false;
    // Only the shapes of the edited body are refreshed.
    const PartList all = chart.ShapeIndicesOf(PartsOfBody(body, m().Polygons));
    chart.RefreshPartShapes(all.bodies, all.parts, all.shapeIds);
    return true;
}

bool PolygonTools::DeletePartAt(int part, int body)
{
    if (DeletePart(part, body, m().Polygons, m().Nodes)) {
        // The highlight pointed at a shape of the removed part, so it is cleared before the
        // rebuild.
        clearHighlight();
        chart.RebuildShapes();
        return true;
    }
    chart.RestoreBackup();
    return false;
}

bool PolygonTools::UncouplePartAt(int part, int body)
{
    const bool ok = UncouplePart(part, body, m().Polygons, m().Nodes);
    if (ok) {
        // The highlight is cleared before the rebuild, as in DeletePartAt.
        clearHighlight();
        chart.RebuildShapes();
    }
    return ok;
}

bool PolygonTools::PolygonFromTwoLines(int first, int second)
{
    if (first < 0 || second < 0 || first == second || first >= int(m().Lines.size()) ||
        second >= int(m().Lines.size()))
        return false;
    // Copies sorted by x. The ring runs along the first line left to right and back along the
    // second right to left. Example: (0,10),(50,12),(100,11) and (0,40),(100,42) give
    // (0,10),(50,12),(100,11),(100,42),(0,40).
    arofcomplexM a = m().Lines[first].points, b = m().Lines[second].points;
    sortByX(a);
    sortByX(b);
    arofcomplexM ring = a;
    ring.insert(ring.end(), b.rbegin(), b.rend());
    // The ring must pass the checks a drawn ring passes.
    if (ring.size() < 3 || !ringPassesDrawingChecks(ring))
        return false;
    return AddPolygonFromPoints(ring);
}

bool PolygonTools::PolygonFromTwoLinesClipped(int first, int second)
{
    if (first < 0 || second < 0 || first == second || first >= int(m().Lines.size()) ||
        second >= int(m().Lines.size()))
        return false;
    arofcomplexM a = m().Lines[first].points, b = m().Lines[second].points;
    sortByX(a);
    sortByX(b);
    if (a.empty() || b.empty())
        return false;
    // Only the x range both lines cover is kept. Example: x from 0 to 100 and from 20 to 80 keeps
    // 20 to 80.
    const double hi = std::min(a.back().re, b.back().re);
    const double lo = std::max(a.front().re, b.front().re);
    // Lines whose x ranges do not overlap give no polygon.
    if (lo > hi)
        return false;
    // Points outside the range are dropped. No new points are placed at its bounds.
    auto clip = [&](arofcomplexM &q) {
        arofcomplexM out;
        for (const complex &c : q)
            if (c.re >= lo && c.re <= hi)
                out.push_back(c);
        q = out;
    };
    clip(a);
    clip(b);
    arofcomplexM ring = a;
    ring.insert(ring.end(), b.rbegin(), b.rend());
    if (ring.size() < 3 || !ringPassesDrawingChecks(ring))
        return false;
    return AddPolygonFromPoints(ring);
}

} // namespace geology
