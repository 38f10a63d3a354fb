#pragma once
// Records of the contour section: vertices, triangles and label placements.
#include <QString>
#include <cstdint>
#include <vector>

// One point of a contour section.
struct dVertex3d {
    double X = 0.0;      // working x: host x until the picture is updated, then axis space
    double Z = 0.0;      // working z, likewise
    double Value = 0.0;  // value at the point
    bool Border = false; // border mark of the host; kept, not used by the contouring
    double DataX = 0.0;  // x given by the host
    double DataZ = 0.0;  // z given by the host
    QString Label;       // the value as text, mark text of the data point
};

// One triangle. Edge k runs from Vertex[k] to Vertex[(k + 1) % 3].
struct ContourTriangle {
    int Vertex[3] = {0, 0, 0};
    int Neighbour[3] = {0, 0, 0};                    // triangle across edge k, 0 = none
    std::uint8_t NeighbourEdge[3] = {255, 255, 255}; // shared edge in that neighbour, 255 = none
    int Outer[3] = {0, 0, 0};                        // 1 when edge k is on the outline
    std::uint8_t Visited[3] = {0, 0, 0};             // per-edge marks of the isoline tracer
    bool Hidden = false;                             // removed by the boundary trimming
};

// One isoline label to draw.
struct tmet {
    int Column = 0;
    int Row = 0;
    std::int32_t Color = 0;
    QString Text;
    bool Vertical = false;
};
