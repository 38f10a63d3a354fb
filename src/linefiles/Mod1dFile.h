#pragma once
// 1D model exchange: MOD1D files of layered models taken from the section and read back along
// the profile, plain 1D model tables hung under every column, and the Geosoft column table.
#include "core/LineData.h"
#include "core/ModelSection.h"
#include "numerics/NumTypes.h"

#include <QString>

#include <array>
#include <string>
#include <vector>

namespace qelt
{

// A layered model at a position along the line.
struct LayeredModel {
    double Position = 0.0;
    arofdoubleM Resistivities; // top down
    arofdoubleM NodeDepths;    // top of every layer, from 0; the last layer has no bottom
};

// Positions of the models a MOD1D file gets: count −N the first N soundings' positions,
// count N evenly spaced inside the section's X nodes, 0 none.
arofdoubleM Mod1dPositions(const ModelSection &section, const LineState &line, int count);

// The section's model at x: per row the geometric mean of the columns weighted by
// max(cos(1.5π|centre − x| / L), 0)^4, L the length of the section. Thicknesses: the Z node
// differences.
void SectionModelAt(const ModelSection &section, double x, arofdoubleM &resistivities,
                    arofdoubleM &thicknesses);

// The plan point at the same fraction of the trace's length as x has of the X node range;
// (NoValue, NoValue) when the trace has fewer than two vertices.
complex ProfilePositionToMap(const arofcomplexM &trace, const arofdoubleM &xNodes, double x);

// The MOD1D text of the models at the positions; lineTrace: the line's plan trace spanning the
// section's mesh from end to end; program is the running program's file name.
std::string Mod1dText(const ModelSection &section, const arofdoubleM &positions,
                      const arofcomplexM &lineTrace, const std::string &program);
bool WriteMod1dFile(const QString &fileName, const std::string &text, std::string *why = nullptr);

// The usable models of a MOD1D file's lower-cased lines, shift added to every position before
// the unit factor. Blocks without a position, with counts that do not fit or with thicknesses
// that are not positive are dropped. A resistivity outside MinCellValue .. MaxCellValue (NaN,
// infinite, beyond the range of doubles, zero, negative, denormal, a word) refuses the whole file: no models,
// why naming the line and the value.
std::vector<LayeredModel> ParseMod1dModels(const std::vector<std::string> &lines, double shift,
                                           std::string *why = nullptr);

// Every section column from the models: each resampled onto the section's Z nodes, then per
// column centre log-linear between the neighbouring models. False (section unchanged) without
// models or without a section model.
bool ApplyMod1dModels(const std::vector<LayeredModel> &models, ModelSection &section);

// A 1D model table: resistivities and layer tops (from 0).
struct ModelTable {
    arofdoubleM Resistivities;
    arofdoubleM Tops;
    // Thickness of every layer but the last.
    arofdoubleM Thicknesses() const;
};
// The table's layer lines: the first line of two or more numbers sets how many a layer line
// holds (three when it holds four or more, else two); the first number is the resistivity, the
// last the top. Text after "/" is a comment. A layer whose resistivity is outside MinCellValue ..
// MaxCellValue, or whose top is written as a number but reads as none, refuses the
// whole table: an empty table, why naming the line and the value.
ModelTable ParseModelTable(const std::vector<std::string> &lines, std::string *why = nullptr);

// The table's grid texts: row 0 "N", "H", "rho"; row k the number, the thickness (empty for the
// last layer) and the resistivity.
std::vector<std::array<std::string, 3>> ModelTableCells(const ModelTable &table);
// Takes edited cells back: texts within [0.01, 10000] replace thicknesses and resistivities,
// others keep the values read; the tops are rebuilt from the thicknesses.
ModelTable ApplyModelTableCells(const ModelTable &table,
                                const std::vector<std::array<std::string, 3>> &cells);

// Hangs the table's model under the surface of every section column. False (why set, section
// unchanged) when the model is not usable (fewer than two layers, tops that do not ascend,
// resistivities that are not positive) or there is no section model.
bool ApplyModelTable(const ModelTable &table, ModelSection &section, std::string *why = nullptr);

// The Geosoft column table of the section: one row per X node with node elevations and node
// resistivities.
std::string GeosoftText(const ModelSection &section, const std::string &lineName, double depthAxisOffset);
bool WriteTextFile(const QString &fileName, const std::string &text, std::string *why = nullptr);

} // namespace qelt
