#pragma once
// The mouse tools of the polygon chart: every mouse move and button press is routed by
// ToolDispatch to the member of the chart's ToolMode, which picks nodes, edges, parts or
// polylines by their on-screen distance, shows the pick and the path in the chart's outline
// series, and calls the topology operations. The right button finishes an operation; a
// finished one is committed into the undo ring, a refused one rolled back to the backup.
// Fed plain mouse events (pixels) or model points, so it runs without a window.
#include "geology/PolygonChart.h"

#include <QString>
#include <functional>

class QWidget;

namespace qelt
{
class Prompts;
}

namespace geology
{

class PolygonTools
{
  public:
    explicit PolygonTools(PolygonChart &chart);

    PolygonChart &chart;

    // Tool state.
    arofcomplexM DrawnPoints;
    int PickNode = -1, PickNode2 = -1, PickPart = -1, PickBody = -1;
    int DivideBody = -1, DividePartIndex = -1;
    int PickLine = -1, PickLinePoint = -1, FirstLine = -1, FirstLinePoint = -1;
    arofintM MovedNodes;
    complex DragOrigin;
    arofintM SelShapes, SelBodies, SelParts;
    bool BodyNodesFree = false;
    bool NodeConstrained = false;
    bool Dragging = false;
    std::int32_t SavedPenColor = 0;
    int HighlightedShape = -1;
    int StartEdgeA = -1, StartEdgeB = -1;
    double MouseX = 0.0, MouseZ = 0.0;
    int PixelX = 0, PixelY = 0;

    enum class CursorShape { Arrow, Hand, Cross };
    CursorShape Cursor = CursorShape::Arrow;

    // Whether ResetTool takes the pixel scales from the chart's axes (tests with a mapping of
    // their own switch it off).
    bool ScalesFromAxes = true;

    // The mouse position in model units.
    std::function<void(double x, double z)> OnMouseMoveWorld;
    // Where the tools ask "Correct polygon geometry?" and open the Node dialog, on DialogParent.
    // Without prompts the geometry is corrected and no Node dialog opens.
    qelt::Prompts *Ask = nullptr;
    QWidget *DialogParent = nullptr;
    // The Node dialog's fields: x and z texts in display units, the fixed flag.
    struct NodeFields {
        QString x, z;
        bool fixed = false;
    };

    // Mouse events in chart pixels.
    void ChartMouseMove(int px, int py);
    void ChartMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, int px, int py);
    void ChartMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers mods, int px, int py);
    // A button press or a mouse move at model point x, z under the tool; finish for the right
    // button. True when an operation is done.
    enum class ToolEvent { ButtonDown, Move };
    bool ToolDispatch(PolygonToolMode mode, ToolEvent event, double x, double z, bool finish);
    void ResetTool(PolygonToolMode mode);
    void ClearToolState();
    // Esc: ends the operation in progress; a drag puts the geometry from before it back.
    void CancelOperation();
    // The Node dialog on a node (as a right click near it with no operation running).
    void OpenNodeDialog(int node);

    // Tool operations.
    bool AddPolygonFromPoints(const arofcomplexM &points);
    bool AddSubPolygonFromPath(int start, int end, const arofcomplexM &points, int body);
    bool DividePartAlongPath(int body, int part, int r, int s, const arofcomplexM &points);
    bool DividePartByChord(int r, int s, int body);
    bool CoupleNodesAt(int a, int b, double x, double z);
    bool DeleteNodeAt(int node, int body);
    bool UncoupleNodeAt(int node, int body);
    bool CommitNodeMove(const arofintM &nodeList, int body, int checkMode);
    bool InsertNodeOnEdge(int a, int b, int body, complex point);
    bool DeletePartAt(int part, int body);
    bool UncouplePartAt(int part, int body);
    bool PolygonFromTwoLines(int first, int second);
    bool PolygonFromTwoLinesClipped(int first, int second);

  private:
    PolygonModel &m() { return chart.model; }
    void commit();
    void rollBack();
    void selectParts(const arofintM &nodeList, int body);
    void refreshSelection();
    void highlightPart(complex p);
    void clearHighlight();
    void setSegment(qelt::LineSeries *s, complex a, complex b);
    void showEdgeOrNode(qelt::LineSeries *s, complex p, bool outer, int body, double tolerance);
    bool insideBox(double x, double z) const;
    bool ringPassesDrawingChecks(const arofcomplexM &ring) const;
    void cursorFeedback(complex p);
    int newLine(const arofcomplexM &points);
    void refillLineSeries(int l);

    // One member per tool: what an event at p does under it (finish for the right button).
    using ToolHandler = bool (PolygonTools::*)(ToolEvent event, complex p, bool finish);
    struct ToolRow {
        PolygonToolMode mode;
        ToolHandler handle;
        // The cursor shows the outer edge or node under it.
        bool edgeCursor;
        // A left click's change is committed (the others commit on the right button).
        bool leftClickCommits;
    };
    static const ToolRow *toolRow(PolygonToolMode mode);
    bool addPolygonTool(ToolEvent event, complex p, bool finish);
    bool addSubPolygonTool(ToolEvent event, complex p, bool finish);
    bool dividePolygonTool(ToolEvent event, complex p, bool finish);
    bool coupleNodesTool(ToolEvent event, complex p, bool finish);
    bool deleteNodeTool(ToolEvent event, complex p, bool finish);
    bool moveNodeTool(ToolEvent event, complex p, bool finish);
    bool uncoupleNodesTool(ToolEvent event, complex p, bool finish);
    bool addNodeTool(ToolEvent event, complex p, bool finish);
    bool deleteSubPolygonTool(ToolEvent event, complex p, bool finish);
    bool uncoupleSubPolygonTool(ToolEvent event, complex p, bool finish);
    bool movePolygonTool(ToolEvent event, complex p, bool finish);
    bool moveSubPolygonTool(ToolEvent event, complex p, bool finish);
    bool addLineTool(ToolEvent event, complex p, bool finish);
    bool deleteLineNodeTool(ToolEvent event, complex p, bool finish);
    bool moveLineNodeTool(ToolEvent event, complex p, bool finish);
    bool addLineNodeTool(ToolEvent event, complex p, bool finish);
    bool deleteLineTool(ToolEvent event, complex p, bool finish);
    bool polygonFromTwoLinesTool(ToolEvent event, complex p, bool finish);
    bool polygonFromTwoLinesClippedTool(ToolEvent event, complex p, bool finish);
    bool moveLineTool(ToolEvent event, complex p, bool finish);
    // What several tools share.
    int startPath(complex p, bool outer, double tolerance, EdgeHit &hit);
    void nodeUnderCursor(complex p);
    bool pickedNodeTool(ToolEvent event, complex p, bool (PolygonTools::*operation)(int node, int body));
    bool pickedPartTool(ToolEvent event, complex p, bool finish,
                        bool (PolygonTools::*operation)(int part, int body));
    bool dragPartTool(ToolEvent event, complex p, bool finish, bool wholeBody);
    void linePointUnderCursor(complex p);
    bool dragLineTool(ToolEvent event, complex p, bool finish, bool wholeLine);
    bool segmentUnderCursor(ToolEvent event, complex p, int &l, int &seg, bool &onSegment);
    bool twoLinesTool(ToolEvent event, complex p, bool finish, bool clipped);
    // The polyline as it was when its drag started (restored when the drag is cancelled).
    arofcomplexM lineBackup_;
    int lineBackupIndex_ = -1;
};

} // namespace geology
