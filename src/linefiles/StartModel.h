#pragma once
// The layered start model of "Set 1D model": statistics of the model section against depth,
// a table of layers with per-layer limits, and the result written into every column of the
// section. No widgets: the dialog (StartModelDialog) only translates user actions into these
// calls.
#include "numerics/NumTypes.h"

#include <string>
#include <utility>
#include <vector>

namespace qelt
{

class ModelSection;
struct InversionSettings;

// The table's columns.
enum StartModelColumn { ColLayer = 0, ColDepth = 1, ColThickness = 2, ColValue = 3, ColMin = 4, ColMax = 5 };

// A polyline of the model chart; a segment is drawn only between two shown points.
struct StartModelCurve {
    std::vector<std::pair<double, double>> Points; // (value, depth)
    std::vector<bool> Shown;
};

struct StartModel {
    double ValueFloor = 0.001;
    double ValueCeiling = 1000000.0;

    // Taken from the section when the dialog opens.
    arofdoubleM SectionDepthNodes;    // rows + 1 depths from 0 down
    ararofdoubleM SectionModelValues; // [column][row]

    // Statistics per row.
    arofdoubleM RowMean, RowMin, RowMax, RowLower, RowUpper;
    double SectionMean = 1.0;

    // The layered model: N top depths (the first 0), N - 1 thicknesses, N values and limits
    // (NoValue in both limits: the layer has none).
    int StartLayerCount = 1;
    arofdoubleM StartLayerDepths{0.0};
    arofdoubleM StartLayerThicknesses;
    arofdoubleM StartLayerValues{100.0};
    arofdoubleM StartLayerMin{NoValue};
    arofdoubleM StartLayerMax{NoValue};

    // The limits box and field.
    bool LimitsOn = true;
    std::string LimitsText = "0";

    // The result of "Apply".
    arofdoubleM CellRowValues;
    std::vector<std::pair<double, double>> CellRowLimits; // (0, 0): no limits
    double RangeMin = 1e30, RangeMax = -1e30;

    // Whether the section has cells to take statistics of.
    bool HasSection() const;
    // Copies the depth nodes and value layer 0 of the section.
    void TakeSection(const ModelSection &section);
    // Statistics, the limits field, and a one-layer model of the section's mean.
    void LoadStartModel();
    void DepthsToThicknesses();
    void ThicknessesToDepths();
    // The entry of the layer holding the depth (a depth on a boundary belongs to the lower one).
    double LayerValueAtDepth(const arofdoubleM &layers, double depth) const;
    bool LayerHasLimits(int layer) const { return StartLayerMin.at(std::size_t(layer)) != NoValue; }

    // The table's text of a column for a layer.
    std::string CellText(int column, int layer) const;
    bool CanEditCell(int column, int layer) const;
    // A typed cell: true and the model changed when accepted; false and nothing changed else.
    bool ValidateCell(int column, int layer, const std::string &text);
    // Inserts or removes one layer per step until the count is reached; current is the layer
    // of the table's current row.
    void ChangeLayerCount(int count, int current);
    // One layer per section row with the row's mean, and the deviation band (false) or the
    // row's minimum and maximum (true) as limits.
    void LoadSectionProfile(bool minMax);
    // The staircases of the values, minima and maxima.
    void ModelCurves(StartModelCurve &values, StartModelCurve &minima, StartModelCurve &maxima) const;
    // The extent the chart's axes must show: (smallest, largest) value.
    std::pair<double, double> ValueExtent() const;
    // "Apply": one value and limits per section row from the layered model.
    void ModelToCellRows();

    // Chart dragging: a new value for a layer on the value (0), minimum (1) or maximum (2) curve,
    // or a new depth for the top of a layer; false when outside the allowed bounds.
    bool DragValue(int curve, int layer, double value);
    bool DragBoundary(int layer, double depth, double depthAxisMaximum);

  private:
    bool limitsFactor(double &f) const;
    void insertLayer(int current);
    void removeLayer(int current);
};

// Writes the applied rows into every column of value layer 0 and widens the inversion's
// parameter limits by the rows' limits.
void ApplyStartModel(const StartModel &model, ModelSection &section, InversionSettings &settings);

} // namespace qelt
