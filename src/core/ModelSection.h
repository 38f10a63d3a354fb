#pragma once
// The 2D model of a model section: a mesh of rectangular cells hung below a
// topography line, stacked value layers, masks and per-cell bounds. No drawing
// here: where the view must redraw or re-scale, the model sends a notification.
#include "numerics/NumTypes.h"

#include <array>
#include <functional>

namespace qelt
{

// The model section's own bounds for cell values, the half-space value and the colour range.
inline constexpr double ParameterMinLimit = 0.001;
inline constexpr double ParameterMaxLimit = 10000000.0;

// One object of a layered model (drawn as boundaries instead of cells).
struct layer {
    std::int32_t Tag = 0;                // carried along
    std::array<arofdoubleM, 6> Values;   // "rho", "eta", "mag", "grav", "vel", "vs" along the profile
    std::array<arofboolM, 6> ValueFlags; // one flag per value
    std::array<double, 12> Parameters{}; // carried along
    arofcomplexM Boundary;               // (x, depth) of the upper boundary points
    arofboolM PointFlags;                // one per boundary point
    double Extra = 0.0;                  // carried along
    complex ExtraPair;                   // carried along
};
using alayers = std::vector<layer>;

// A cell as (column, row).
struct CellPoint {
    std::int32_t column = 0;
    std::int32_t row = 0;
};

// What the model asks of its view instead of drawing.
enum class ModelNotice {
    RenderNeeded,             // the cells changed: render them into the cell picture
    RedrawNeeded,             // clear the cell picture and render everything anew
    ExtentChanged,            // the model extent (XMin..XMax, ZMin..ZMax) changed: reset axes and picture
    ReferenceElevationChanged // MaxTopography changed: depth axis offset is -MaxTopography
};

class ModelSection
{
  public:
    ModelSection() = default;
    virtual ~ModelSection() = default;

    // --- mesh ---
    arofdoubleM TopoX, TopoZ;
    double ZMin = 0.0, ZMax = 10.0;
    double XMax = 10.0, XMin = 0.0;
    double XExtent = 0.0, ZExtent = 0.0;
    std::int32_t LastColumn = -1, LastRow = -1;
    arofdoubleM XNodes;
    arofdoubleM ZNodes;
    arofdoubleM SurfaceDepths;
    double MaxSurfaceDepth = 0.0;
    double MaxTopography = 0.0; // reference elevation H of the draping (0 without topography)
    double DepthShift = 0.0;    // set by model imports; stored with the project
    bool FollowsTopo = false;
    double DrapeFactor = 0.0;

    // --- values and masks ---
    arararofdoubleM Values; // [layer][column][row]; layer 0 is the model
    ararofboolM SelectedCells;
    ararofboolM FixedCells;
    ararofcomplexM CellBounds; // re = lower, im = upper; (0, 0) when never set
    arofintM LayerOrder;       // newest layer first
    ararofdoubleM CellWeights; // never created here; empty means no weights
    double CursorValue = 1.0;
    std::int32_t ActiveLayer = 0;
    double HalfSpace = 1.0;
    double ColorMin = 0.0, ColorMax = 0.0;

    // --- layered model ---
    alayers Layers;
    bool LayeredMode = false;

    // --- state that the view and the mouse handlers share with the model ---
    std::uint8_t EditMode = 1;
    std::int32_t HoverColumn = -1, HoverRow = -1;
    double CursorX = 0.0;
    std::vector<CellPoint> SelectionPolygon;
    bool ViewOnly = false;
    std::uint8_t ScaleMode = 1; // 0 linear, 1 logarithmic, 2 LinLog
    double LinLogConstant = 0.0;

    // --- events (called only when assigned) ---
    std::function<void()> OnAfterChangingParameter;
    std::function<void()> OnChangingGrid;
    std::function<void(ModelNotice)> OnNotice;

    // --- building and querying ---
    void CreateModel(const arofdoubleM &xNodes, const arofdoubleM &zNodes, double halfSpace,
                     const arofcomplexM &topography);
    void SetTopography(const arofcomplexM &topography);
    arofdoubleM GetSurfaceDepths() const { return SurfaceDepths; }
    arofdoubleM GetZNodes() const { return ZNodes; }
    void DrapeTopography();
    double NodeDepth(std::int32_t i, std::int32_t j) const;
    double DepthAt(double x, double z) const;
    double UndrapeDepth(std::int32_t i, double d) const;
    // Even spacing (no nodes) needs count >= 2; Z nodes ending at depth 0 are refused.
    // Returns false when refused (nothing changes, no event).
    bool SetXNodes(std::int32_t count, const arofdoubleM &nodes);
    bool SetZNodes(std::int32_t count, const arofdoubleM &nodes);

    static void ClampToLimits(double &v);
    double GetCellValue(std::int32_t c, std::int32_t r) const;
    bool SetCellValue(std::int32_t c, std::int32_t r, double &v);
    void SetHalfspaceValue(double v);
    // Mode 0: HalfSpace / factor .. HalfSpace * factor (factor > 1); mode 1: min .. max.
    // Returns false when the range was refused and kept.
    bool SetColorRange(int mode, double min, double max, double factor);
    void AddValueLayer();
    void MergeValueLayers();
    static alayers CopyLayerArray(const alayers &source) { return source; }
    void UpdateLinLogConstant();
    void ClearSelection();

    // --- mesh structure edits ---
    void InsertXNode(double x, bool redraw);
    void InsertZNode(double d, bool redraw);
    void InsertZNodeAtDepth(double z, bool redraw);
    void RemoveXNode(std::int32_t k, bool redraw);
    void RemoveZNode(std::int32_t k, bool redraw);
    void ThinXMesh();
    void ThinZMesh();
    void ThickXMesh();
    void ThickZMesh();

    bool HasModel() const { return LastColumn >= 0 && LastRow >= 0 && !Values.empty(); }

  protected:
    // A view overrides this to turn notices into drawing; it calls the base to keep OnNotice.
    virtual void notify(ModelNotice n)
    {
        if (OnNotice)
            OnNotice(n);
    }
    void fireParameterChanged()
    {
        if (OnAfterChangingParameter)
            OnAfterChangingParameter();
    }
    void fireGridChanged()
    {
        if (OnChangingGrid)
            OnChangingGrid();
    }
    void resizeCellArrays();
    void takeTopography(const arofcomplexM &topography);
    double drape(double s, double z) const;
};

} // namespace qelt
