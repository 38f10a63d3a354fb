#pragma once
// The scene of the smooth image, without OpenGL: node values averaged from the cells around
// each mesh node, one triangle fan per cell, or one strip of quadrilaterals per object of a
// layered model with its top line and value labels. Coordinates are picture pixels; the
// third number of a vertex is its place on the colour scale (texture coordinate).
#include "modelsection/SectionRenderer.h"

#include <array>
#include <string>
#include <vector>

namespace qelt
{

struct SmoothVertex {
    double column = 0, row = 0, tex = 0;
};

// A cell: its centre and the corners top-left, top-right, bottom-right, bottom-left.
struct SmoothFan {
    SmoothVertex centre;
    std::array<SmoothVertex, 4> corners;
};

struct SmoothQuad {
    std::array<SmoothVertex, 4> v; // top k, top k + 1, bottom k + 1, bottom k
};

struct SmoothLine {
    double x0, y0, x1, y1;
};

// A layer value written over the picture: anchored at (column, row) of its place, aligned
// left (0), centred (1) or right (2); the text is vertically centred on row.
struct SmoothLabel {
    std::string text;
    double column = 0, row = 0;
    int align = 0;
    bool flagged = false;
};

struct SmoothScene {
    std::vector<std::array<SmoothVertex, 3>> triangles; // drawn first
    std::vector<SmoothFan> fans;
    std::vector<SmoothQuad> quads;
    std::vector<SmoothLine> lines;
    std::vector<SmoothLabel> labels;
};

// One value per mesh node [x node][z node], averaged from layer 0 of the four cells around
// it (edge cells repeat): arithmetic mean, geometric mean in the logarithmic scale, the mean
// of the LinLog transforms in the LinLog scale.
ararofdoubleM SmoothNodeValues(const SectionRenderer &s);

// The scene of the section: cells, or the layered model when LayeredMode is on.
// depthAxisMaximum limits the label depths of the layered model.
SmoothScene BuildSmoothScene(const SectionRenderer &s, double depthAxisMaximum);

// Appends value unless it is NoValue or a listed value lies closer than tolerance.
void AddDistinctValue(arofdoubleM &list, double value, double tolerance);
void SortValues(arofdoubleM &list);

} // namespace qelt
