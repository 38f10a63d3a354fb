#pragma once
// The shared-node polygon model of a vertical section: one node array, parts as rings of node
// indices, bodies as connected groups of parts, free polylines; the geometric predicates every
// edit relies on and the topology operations (add, divide, couple, delete, move checks).
// x grows to the right, z grows downward (box top < box bottom).
#include "numerics/NumTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace qelt
{
class Series;
}

namespace geology
{

struct PolyNode {
    double x = 0.0;
    double z = 0.0;
    bool Fixed = false;
    std::int32_t nodeClass = 0; // 0 boundary once, 1 boundary shared, 2 interior
    std::int32_t work1 = 0;     // merge: origin index of the node
    std::int32_t work2 = 0;     // merge: -999 marks a dropped node
    std::int32_t kind = 0;      // 0 free, 1 left, 2 left-bottom, 3 bottom, 4 right-bottom, 5 right, 6 relief
    double stored1 = 0.0;       // carried by the project file only
    double stored2 = 0.0;
};
using Tnodes = std::vector<PolyNode>;

// One property slot: empty, integer, real or text.
using PropValue = std::variant<std::monostate, std::int32_t, double, std::string>;
using PolyProps = std::array<PropValue, 40>;

struct Polygon {
    arofintM ring; // node indices; the closing edge runs from the last entry to the first
    PolyProps aaa;
};
using SPolygon = std::vector<Polygon>;     // the parts of one body
using AllSpolygon = std::vector<SPolygon>; // all bodies; body 0 part 0 is the starting ring

struct line {
    arofcomplexM points; // (x, z)
    arofdoubleM values;
    std::string name;
    std::string style;
    qelt::Series *series = nullptr; // runtime only: never copied nor stored
};
using lines = std::vector<line>;

// The property vector of new parts (filled by the polygon chart, or DefaultPolyPropsBuilt()).
extern PolyProps DefaultPolyProps;
// The built-in defaults: shape -1, grey solid brush, grey pen, invisible gradient, label mode 3,
// resistivity 100, polarizability 1, slots 20..39 not set.
PolyProps BuiltInPolyProps();

// ---- Screen mapping -----------------------------------------------------------------------
// The chart publishes its axis mappings whenever its scales change; until then the mapping is
// the identity (one pixel per model unit).
struct ScreenMapping {
    std::function<double(double)> toPixelX, toPixelZ, fromPixelX, fromPixelZ;
};
void SetScreenMapping(ScreenMapping mapping);
double ToPixelX(double x);
double ToPixelZ(double z);
double FromPixelX(double p);
double FromPixelZ(double p);

// ---- Predicates ---------------------------------------------------------------------------
bool SegmentsIntersect(complex a, complex b, complex c, complex d);
bool NodeSegmentsIntersect(int a, int b, int c, int d, const Tnodes &nodes);
bool PointInPolygon(complex p, const arofcomplexM &ring);
arofcomplexM RingPoints(const arofintM &ring, const Tnodes &nodes);
bool PointInPart(complex p, const arofintM &ring, const Tnodes &nodes);
bool RingIsReversed(const arofcomplexM &ring);
bool PartIsReversed(const arofintM &ring, const Tnodes &nodes);
void NormalizeRing(arofcomplexM &ring);

// Number of live entries of a ring: the front half of the starting ring, else the whole ring.
int LiveLength(const AllSpolygon &bodies, int body, int part);
// Calls f(u, v) for every live edge of the part (closing edge included).
void ForEachLiveEdge(const AllSpolygon &bodies, int body, int part, const std::function<void(int, int)> &f);

std::int32_t ComputeNodeClass(int node, int body, const AllSpolygon &bodies);
void RecomputeBodyClasses(int body, const AllSpolygon &bodies, Tnodes &nodes);
bool IsOuterEdge(int a, int b, const Tnodes &nodes);
std::int32_t NodeKindAt(int node, const AllSpolygon &bodies, const Tnodes &nodes, double left, double right,
                        double top, double bottom);
// New model: nodes and body 0 on the relief (or the box top). Returns N, the outline node count.
int BuildStartingBody(const arofcomplexM &relief, bool hasRelief, double left, double right, double top,
                      double bottom, Tnodes &nodes, AllSpolygon &bodies);

double SegmentPixelDistance(complex p, complex a, complex b);
int NearestNode(complex p, const Tnodes &nodes, double &modelDistance, double &pixelDistance);
void NearestLinePoint(complex p, const lines &ls, int &lineIndex, int &pointIndex, double &distance);
void NearestLineSegment(complex p, const lines &ls, int &lineIndex, int &segmentIndex, double &pixelDistance);

struct EdgeHit {
    int a = -1, b = -1, body = -1;
    double pixelDistance = 1e30;
    bool nearEnd = false;
};
int NearestEdge(complex p, const Tnodes &nodes, const AllSpolygon &bodies, EdgeHit &hit);
int NearestOuterEdge(complex p, const Tnodes &nodes, const AllSpolygon &bodies, EdgeHit &hit);
void ProjectOntoEdge(complex &p, double kx, double kz, complex a, complex b);

void FindPartAtPoint(complex p, const AllSpolygon &bodies, const Tnodes &nodes, int &body, int &part);
bool FindBodyOfNode(int node, const AllSpolygon &bodies, int &body);
bool PartsShareNode(int a, int b, int body, const AllSpolygon &bodies);
bool PointInOtherBodies(complex p, int excluded, const AllSpolygon &bodies, const Tnodes &nodes);
bool SegmentCrossesBodyOutline(complex s0, complex s1, int body, const Tnodes &nodes,
                               const AllSpolygon &bodies);
bool SegmentCrossesOtherBodies(complex s0, complex s1, int excluded, const Tnodes &nodes,
                               const AllSpolygon &bodies);
bool SegmentCrossesBodyEdges(int a, int b, int body, const Tnodes &nodes, const AllSpolygon &bodies);
bool SegmentCrossesPartEdges(int a, int b, int body, int part, const Tnodes &nodes,
                             const AllSpolygon &bodies);
bool BodiesOverlap(int a, int b, const AllSpolygon &bodies, const Tnodes &nodes);
bool PolygonOverlapsParts(const arofcomplexM &ring, const AllSpolygon &bodies, const Tnodes &nodes);
bool PolylineCrossesItself(complex p, const arofcomplexM &q);
bool IsSimplePolyline(const arofcomplexM &q);

void FreeNodeExtents(const Tnodes &nodes, double &minX, double &maxX, double &maxZ);
bool BoxFitsNodes(const Tnodes &nodes, double left, double right, double top, double bottom);
// Puts one node on the box side its kind names (1 left, 2 bottom-left, 3 bottom, 4 bottom-right, 5 right).
void MoveNodeOnBox(PolyNode &n, double left, double right, double bottom);
void MoveBoxCorners(Tnodes &nodes, double left, double right, double bottom);

arofintM NodesOfBody(bool movableOnly, int body, const AllSpolygon &bodies, const Tnodes &nodes,
                     bool &allMovable);
arofintM NodesOfPart(bool movableOnly, int body, int part, const AllSpolygon &bodies, const Tnodes &nodes,
                     bool &allMovable);
struct PartList {
    arofintM shapeIds, bodies, parts;
};
PartList PartsHoldingNodes(const arofintM &nodeList, int body, const AllSpolygon &bodies,
                           const Tnodes &nodes);
PartList PartsOfBody(int body, const AllSpolygon &bodies);
PartList PartEntry(int body, int part, const AllSpolygon &bodies);

double AngleBetween(complex u, complex v);
int IndexOrAppend(arofintM &list, std::int32_t value);
int NextInRing(int position, const arofintM &ring, std::int32_t &value);
int PrevInRing(int position, const arofintM &ring, std::int32_t &value);
bool IndexInList(std::int32_t value, const arofintM &list, int &position);

PolyNode CopyNodeFields(const PolyNode &node);
Tnodes CopyNodes(const Tnodes &nodes);
lines CopyLines(const lines &ls);
Polygon CopyPart(const Polygon &part);
SPolygon CopyBody(const SPolygon &body);
AllSpolygon CopyBodies(const AllSpolygon &bodies);

// Removes a node from the array and renumbers every larger index in all rings.
void RemoveNodeIndex(int node, Tnodes &nodes, AllSpolygon &bodies);

// ---- Topology operations (true when done, false when refused) ------------------------------
bool AddPolygon(arofcomplexM ring, AllSpolygon &bodies, Tnodes &nodes);
bool CheckPolylineStep(const arofcomplexM &q, const AllSpolygon &bodies, const Tnodes &nodes, bool closing);
bool AddSubPolygon(int a, int b, int body, bool flip, Tnodes &nodes, AllSpolygon &bodies, arofcomplexM q);
bool AddSubPolygonWithKinds(int a, int b, int body, bool flip, Tnodes &nodes, AllSpolygon &bodies,
                            const arofcomplexM &q, double left, double right, double top, double bottom);
bool DividePart(int a, int b, int body, Tnodes &nodes, AllSpolygon &bodies, std::int32_t &removedShape);
bool AddNodeOnEdge(int a, int b, int body, double kx, double kz, Tnodes &nodes, AllSpolygon &bodies,
                   complex point);
bool CoupleNodes(int a, int b, int bodyA, Tnodes &nodes, AllSpolygon &bodies, int bodyB);
bool UncoupleNode(int node, int body, AllSpolygon &bodies, Tnodes &nodes);
bool DeleteNode(int node, int body, AllSpolygon &bodies, Tnodes &nodes);
bool DeletePart(int part, int body, AllSpolygon &bodies, Tnodes &nodes);
bool UncouplePart(int part, int body, AllSpolygon &bodies, Tnodes &nodes);
bool ValidateMovedNodes(const arofintM &moved, int body, int mode, const AllSpolygon &bodies,
                        const Tnodes &nodes);
bool ConstrainFrameNode(int node, const arofcomplexM &relief, bool hasRelief, const Tnodes &nodes,
                        const AllSpolygon &bodies, double &z, double &x, double left, double right,
                        double top, double bottom);
void RethreadRelief(int node, bool hasRelief, AllSpolygon &bodies, const Tnodes &nodes);
void SplitBodyComponents(int body, AllSpolygon &bodies, Tnodes &nodes);
void CleanStartingRing(AllSpolygon &bodies, Tnodes &nodes);

} // namespace geology
