#pragma once
// The polygon chart: shows the polygon model of the geological editor as filled shapes,
// node dots, polylines and the air mask above the model top, and keeps the backup taken before
// each edit and the undo ring of committed states. The mouse tools and the editor window
// drive it; it shows and edits a model kept by its owner (or its own, when given none).
#include "chart/Chart.h"
#include "geology/PolygonModel.h"
#include "geology/PolygonSeries.h"

#include <array>
#include <functional>

namespace qelt
{
class Prompts;
}

namespace geology
{

// The series text given to every new polyline (empty: none).
extern QString DefaultLineStyle;

// The mouse tools of the polygon chart: the polygon tools, then the polyline tools from 1001
// (the numbers of the editor's tool buttons).
enum class PolygonToolMode {
    None = -1,
    AddPolygon = 0,
    AddSubPolygon = 1,
    DividePolygon = 2,
    CoupleNodes = 3,
    DeleteNode = 4,
    MoveNode = 5,
    UncoupleNodes = 6,
    AddNode = 7,
    DeleteSubPolygon = 8,
    UncoupleSubPolygon = 9,
    MovePolygon = 10,
    MoveSubPolygon = 11,
    AddLine = 1001,
    DeleteLineNode = 1002,
    MoveLineNode = 1003,
    AddLineNode = 1004,
    DeleteLine = 1005,
    PolygonFromTwoLines = 1006,
    PolygonFromTwoLinesClipped = 1007,
    MoveLine = 1008,
};

class PolygonChart
{
  public:
    PolygonChart();
    explicit PolygonChart(PolygonModel &kept);
    ~PolygonChart();
    PolygonChart(const PolygonChart &) = delete;
    PolygonChart &operator=(const PolygonChart &) = delete;

    qelt::Chart &chart() { return chart_; }

  private:
    PolygonModel ownModel_; // the model when no one else keeps it

  public:
    PolygonModel &model; // box, relief, bodies, nodes, polylines

    // Events: after every committed edit; a part's colour chosen from its properties (read
    // ColorProps, set ColorResult); the part-properties dialog.
    std::function<void(PolygonChart &)> onchangemodel;
    std::function<void(PolygonChart &)> OnColorByProps;
    std::function<void(PolygonChart &, int shape, int body, int part)> OnEditPartProps;
    // Where SetModelSize asks "Cant normally insert polygons, change model size?" (without
    // prompts the box is taken as given).
    qelt::Prompts *Ask = nullptr;
    std::int32_t ColorResult = -1;
    PolyProps ColorProps;

    bool UseLabelModes = true;
    PolygonToolMode ToolMode = PolygonToolMode::None;
    bool OperationRunning = false;
    bool ModelReady = false;
    double PixelsPerUnitX = 1.0, PixelsPerUnitZ = 1.0;
    std::int32_t NodeColor = 0xFF0000, FixedNodeColor = 0, InteriorNodeColor = 0x8000,
                 FrameNodeColor = 0x808080;
    int UndoDepth = 25;
    int UndoCounter = -1;

    qelt::LineSeries *pickSeries = nullptr;
    qelt::LineSeries *rubberBand = nullptr;
    qelt::LineSeries *edgeSeries = nullptr;
    AirMaskSeries *airMask = nullptr;
    ShapeSeries *Shapes = nullptr;

    void InitModelBox(const arofcomplexM &relief, bool hasRelief, double left, double right, double top,
                      double bottom);
    bool SetBox(bool force, double left, double right, double top, double bottom);
    bool SetModelSize(bool force, double left, double right, double top, double bottom);
    void AxisStyleChanged();
    // Lays the chart out at the size (as a resize does) and updates the scales.
    void Resize(QSize size);
    void UpdateScales();
    // The chart width that gives both axes the same scale (the current width when within 3 px).
    int WidthForEqualScale(int currentWidth) const;

    void RebuildShapes();
    void AddPartShape(int body, int part);
    void RefreshPartShapes(const arofintM &bodies, const arofintM &parts, const arofintM &shapes);
    void ApplyPartStyle(int body, int part, int shape);
    void PartStyleFromShape(int body, int part, int shape);
    int ShapeOfPart(int body, int part) const;
    PartList ShapeIndicesOf(const PartList &entries) const;
    void MoveShapesToFront(arofintM &shapes);
    void RebuildLineSeries();

    void SaveBackup();
    void RestoreBackup();
    void PushUndo();
    bool Undo();
    bool Redo();
    int undoSlotCount() const { return int(undo_.size()); }
    const std::vector<int> undoStamps() const;
    void FireChangeModel();
    // Double click at a model point: the part's properties, then a commit.
    void ChartDblClick(complex point);

    // Description files through the chart: polylines keep their series.
    bool SavePolyModel(const QString &fileName, int keepLines, QString *why = nullptr);
    // The model's description with the line styles as drawn.
    QByteArray PolyModelBytes();
    bool LoadPolyModel(const QString &fileName, const std::function<double(double, double)> &askShift = {},
                       QString *error = nullptr);

    void render(QPainter &painter, const QRect &bounds);

  private:
    struct UndoSlot {
        AllSpolygon bodies;
        Tnodes nodes;
        lines polylines;
        std::array<double, 4> box{};
        int stamp = -1;
    };
    qelt::Chart chart_;
    AllSpolygon polygonsBackup_;
    Tnodes nodesBackup_;
    std::vector<UndoSlot> undo_;
    void freeLineSeries(lines &ls);
    void restoreSlot(const UndoSlot &slot);
    void publishAxes();
    void drawNodeDots(qelt::ChartCanvas &canvas);
};

} // namespace geology
