// Rendering of a contour section into its picture: filled bands bounded by smoothed level
// curves, and smoothed isolines. Picture units: MetafileWidth x MetafileHeight.
#include "contour/PseudoSectionModel.h"
#include "platform/ColorInt.h"

#include <QPainter>
#include <QPen>

#include <cmath>

namespace qelt
{

namespace
{

// The test is strict on both sides and works in either order: a level equal to an end, or an edge
// with equal ends, is never crossed.
bool encloses(double a, double b, double level)
{
    return (a < level && level < b) || (b < level && level < a);
}

QPen linePen(std::int32_t color)
{
    QPen pen(colorFromInt(color));
    pen.setCosmetic(true); // one pixel wide however the picture is stretched
    pen.setWidth(0);
    pen.setStyle(Qt::SolidLine);
    return pen;
}

// This is a quadratic Bezier written relative to the control point, which works because the
// weights (1-t)^2, 2t(1-t) and t^2 sum to 1: t = 0 gives from, and t = 1 gives to.
QPointF quadratic(const QPointF &from, const QPointF &control, const QPointF &to, double t)
{
    return control + (1.0 - t) * (1.0 - t) * (from - control) + t * t * (to - control);
}

} // namespace

// Picture coordinates are rounded to whole units; XMin maps to 0 here, and ZTop maps to 0 in
// ZToMeta.
double PseudoSectionModel::XToMeta(double x) const
{
    return std::nearbyint((x - XMin) * XScale);
}

double PseudoSectionModel::ZToMeta(double z) const
{
    return std::nearbyint((z - ZTop) * ZScale);
}

QPointF PseudoSectionModel::EdgeCrossing(int t, int edge, double level) const
{
    const ContourTriangle &tr = Triangles[std::size_t(t)];
    const int a = tr.Vertex[edge], b = tr.Vertex[(edge + 1) % 3];
    const dVertex3d &va = Vertices[std::size_t(a)], &vb = Vertices[std::size_t(b)];
    const double fa = ContourValue(a), fb = ContourValue(b);
    // Linear interpolation from the edge's first vertex to the next: end values 1 and 3 with level
    // 2 give the midpoint. Equal end values make f non-finite, and the first vertex is then used.
    double f = (level - fa) / (fb - fa);
    if (!std::isfinite(f))
        f = 0.0;
    const double x = va.X + (vb.X - va.X) * f;
    const double z = va.Z + (vb.Z - va.Z) * f;
    return QPointF(XToMeta(x), ZToMeta(z));
}

bool PseudoSectionModel::NeighbourCrossing(int t, int edge, double level, QPointF &out) const
{
    const ContourTriangle &tr = Triangles[std::size_t(t)];
    const int nb = tr.Neighbour[edge];
    // Triangles are numbered from 1, so neighbour 0 means a border edge. NeighbourEdge is the
    // shared edge's index inside the neighbour, and order lists that neighbour's other two edges;
    // the first one that encloses the level gives the crossing.
    if (nb == 0 || tr.NeighbourEdge[edge] > 2)
        return false;
    static const int order[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    const ContourTriangle &n = Triangles[std::size_t(nb)];
    for (int e : order[tr.NeighbourEdge[edge]]) {
        if (encloses(ContourValue(n.Vertex[e]), ContourValue(n.Vertex[(e + 1) % 3]), level)) {
            out = EdgeCrossing(nb, e, level);
            return true;
        }
    }
    return false;
}

// Produces 12 points of the level inside triangle t: two quadratic arcs with controls A and B (the
// crossings on e1 and e2), joined at M1, the midpoint of A and B. Each end is the t = 0.5 point of
// an arc whose outer end is the midpoint toward the crossing in the neighbour. On a border edge,
// the end is the crossing itself.
void PseudoSectionModel::SmoothLevelCurve(int t, int e1, int e2, double level, QPointF *out) const
{
    const QPointF A = EdgeCrossing(t, e1, level);
    const QPointF B = EdgeCrossing(t, e2, level);
    QPointF prev, next;
    const bool hasPrev = NeighbourCrossing(t, e1, level, prev);
    const bool hasNext = NeighbourCrossing(t, e2, level, next);
    const QPointF M0 = hasPrev ? (prev + A) / 2.0 : A;
    const QPointF M1 = (A + B) / 2.0;
    const QPointF M2 = hasNext ? (B + next) / 2.0 : B;
    for (int i = 0; i < 6; ++i) {
        out[i] = quadratic(M0, A, M1, 0.5 + 0.1 * i);
        out[6 + i] = quadratic(M1, B, M2, 0.1 * i);
    }
    if (!hasPrev)
        out[0] = A;
    if (!hasNext)
        out[11] = B;
}

// Splits triangle t into bands between consecutive levels and fills band k, which lies below level
// k, with BandColors[k], so N levels need N + 1 colours. A triangle that is wholly below, wholly
// above or flat gets a single colour.
void PseudoSectionModel::FillContourBands(QPainter &p, int t) const
{
    const int N = int(Levels.size());
    if (N == 0 || int(BandColors.size()) < N + 1)
        return;
    const ContourTriangle &tr = Triangles[std::size_t(t)];
    double v[3];
    QPointF P[3];
    for (int k = 0; k < 3; ++k) {
        v[k] = ContourValue(tr.Vertex[k]);
        const dVertex3d &vx = Vertices[std::size_t(tr.Vertex[k])];
        P[k] = QPointF(XToMeta(vx.X), ZToMeta(vx.Z));
    }
    auto fill = [&](const QPointF *pts, int count, int band) {
        const std::int32_t c = BandColors[std::size_t(band)];
        p.setPen(linePen(c));
        p.setBrush(colorFromInt(c));
        p.drawPolygon(pts, count);
    };
    const double lo = std::min({v[0], v[1], v[2]}), hi = std::max({v[0], v[1], v[2]});
    if (hi < Levels[0]) {
        fill(P, 3, 0);
        return;
    }
    if (lo > Levels[std::size_t(N - 1)]) {
        fill(P, 3, N);
        return;
    }
    if (v[0] == v[1] && v[1] == v[2]) {
        int i = 0;
        while (i < N && Levels[std::size_t(i)] < v[0])
            ++i;
        fill(P, 3, i);
        return;
    }
    // s is the lowest vertex, and i..j are the levels between the lowest and highest values, with
    // j never below 0.
    const int s = (v[0] <= v[1] && v[0] <= v[2]) ? 0 : ((v[1] <= v[0] && v[1] <= v[2]) ? 1 : 2);
    int i = 0;
    while (i < N && Levels[std::size_t(i)] < lo)
        ++i;
    int j = N - 1;
    while (j > 0 && Levels[std::size_t(j)] > hi)
        --j;

    // A band polygon holds at most 12 boundary points, the middle vertex and 12 curve points, 25
    // in all.
    QPointF boundary[25], polygon[27], curve[12];
    int boundaryCount = 1;
    boundary[0] = P[s];
    // Walking up from s, the edge opposite s stays uncrossed until a level passes the middle
    // vertex.
    int uncrossed = (s + 1) % 3;
    bool passed = false;
    int top = -1;
    for (int k = i; k <= j; ++k) {
        const double level = Levels[std::size_t(k)];
        // u is the first of edges 0 and 1 that does not enclose the level, or else 2; the curve
        // runs across the other two edges.
        int u = 0;
        while (u < 2 && encloses(v[u], v[(u + 1) % 3], level))
            ++u;
        bool passedHere = false;
        int m = -1;
        if (u != uncrossed) {
            // The level has passed the middle vertex: the edge from s to it is no longer crossed.
            const int a = u, b = (u + 1) % 3;
            m = a == s ? b : a;
            top = 3 - s - m;
            passed = passedHere = true;
            uncrossed = u;
        }
        SmoothLevelCurve(t, (u + 1) % 3, (u + 2) % 3, level, curve);
        int n = 0;
        for (int b = 0; b < boundaryCount; ++b)
            polygon[n++] = boundary[b];
        // The polygon goes from the previous boundary into this level's curve, appended in
        // reverse. At the level that passes the middle vertex, the curve is appended forward, and
        // that vertex goes before or after it depending on which neighbour of s it is. The curve
        // then becomes the next boundary.
        if (!passedHere) {
            for (int c = 11; c >= 0; --c)
                polygon[n++] = curve[c];
        } else if (m == (s + 1) % 3) {
            polygon[n++] = P[m];
            for (int c = 0; c < 12; ++c)
                polygon[n++] = curve[c];
        } else {
            for (int c = 0; c < 12; ++c)
                polygon[n++] = curve[c];
            polygon[n++] = P[m];
        }
        fill(polygon, n, k);
        boundaryCount = 12;
        for (int c = 0; c < 12; ++c)
            boundary[c] = curve[c];
    }
    int n = 0;
    for (int b = 0; b < boundaryCount; ++b)
        polygon[n++] = boundary[b];
    // The last band reaches up to the top vertex, or to both upper vertices if no level passed the
    // middle one.
    if (!passed) {
        polygon[n++] = P[(s + 1) % 3];
        polygon[n++] = P[(s + 2) % 3];
    } else {
        polygon[n++] = P[top];
    }
    fill(polygon, n, j + 1);
}

void PseudoSectionModel::FillAllBands(QPainter &p) const
{
    for (int t = 1; t <= TriangleCount; ++t)
        if (!Triangles[std::size_t(t)].Hidden)
            FillContourBands(p, t);
}

// Marks the entry edge, then leaves by the first of the other two edges that is unvisited and
// enclosing; a rejected first candidate is also marked. Returns -1 at a dead end with no point
// added, 0 when the exit is a border edge, and otherwise the neighbour, with nextEntry set to the
// shared edge's index there.
int PseudoSectionModel::TraceIsoline(int t, int entry, double level, std::vector<QPointF> &points,
                                     int &nextEntry)
{
    ContourTriangle &tr = Triangles[std::size_t(t)];
    tr.Visited[entry] = 1;
    static const int candidates[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    auto open = [&](int e) {
        return !tr.Visited[e] &&
               encloses(ContourValue(tr.Vertex[e]), ContourValue(tr.Vertex[(e + 1) % 3]), level);
    };
    int exit = candidates[entry][0];
    if (!open(exit)) {
        tr.Visited[exit] = 1;
        exit = candidates[entry][1];
        if (!open(exit))
            return -1; // dead end: no new point
    }
    points.push_back(EdgeCrossing(t, exit, level));
    tr.Visited[exit] = 1;
    if (tr.Neighbour[exit] == 0)
        return 0;
    nextEntry = tr.NeighbourEdge[exit];
    return tr.Neighbour[exit];
}

// The points are taken by value because the closed form overwrites one of them. Each interior
// point controls a quadratic between the midpoints of its two segments, sampled 11 times. Open
// lines keep their end points, and two points are drawn as a straight line.
void PseudoSectionModel::DrawIsolinePolyline(QPainter &p, std::vector<QPointF> pts, bool closed)
{
    const std::size_t n = pts.size();
    if (n < 2)
        return;
    std::vector<QPointF> out;
    auto mid = [&](std::size_t i) { return (pts[i] + pts[i + 1]) / 2.0; };
    auto curve = [&](std::size_t i) {
        for (int k = 0; k <= 10; ++k)
            out.push_back(quadratic(mid(i), pts[i + 1], mid(i + 1), 0.1 * k));
    };
    if (!closed) {
        if (n < 3) {
            p.drawLine(pts[0], pts[1]);
            return;
        }
        out.push_back(pts[0]);
        for (std::size_t i = 0; i + 3 <= n; ++i)
            curve(i);
        out.push_back(pts[n - 1]);
    } else {
        if (n < 3)
            return;
        // With the last point replaced by the second, the final arc ends at (pts[n-2] + pts[1]) /
        // 2. That is where the first arc starts whenever pts[n-2] repeats the start crossing.
        pts[n - 1] = pts[1];
        for (std::size_t i = 0; i + 3 <= n; ++i)
            curve(i);
    }
    p.drawPolyline(out.data(), int(out.size()));
}

std::vector<IsolinePath> PseudoSectionModel::TraceLevel(int i)
{
    std::vector<IsolinePath> paths;
    const double level = Levels[std::size_t(i)];
    for (int t = 1; t <= TriangleCount; ++t)
        for (auto &v : Triangles[std::size_t(t)].Visited)
            v = 0;
    // Pass 0 starts only at edges with Outer == 1 and gives open lines. Pass 1 starts at the
    // remaining unvisited edges, which leaves the closed loops. Hidden triangles never start a
    // line.
    for (int pass = 0; pass < 2; ++pass) {
        const bool outline = pass == 0; // open lines first, then closed ones
        for (int t = 1; t <= TriangleCount; ++t) {
            for (int e = 0; e < 3; ++e) {
                ContourTriangle &tr = Triangles[std::size_t(t)];
                if (tr.Hidden || (tr.Outer[e] == 1) != outline || tr.Visited[e] ||
                    !encloses(ContourValue(tr.Vertex[e]), ContourValue(tr.Vertex[(e + 1) % 3]), level))
                    continue;
                IsolinePath path;
                path.Closed = !outline;
                path.Points.push_back(EdgeCrossing(t, e, level));
                tr.Visited[e] = 1;
                int cur = t, entry = e;
                for (;;) {
                    int nextEntry = 0;
                    const int next = TraceIsoline(cur, entry, level, path.Points, nextEntry);
                    if (next < 0) {
                        path.Points.push_back(path.Points.back());
                        break;
                    }
                    if (next == 0)
                        break;
                    cur = next;
                    entry = nextEntry;
                }
                paths.push_back(std::move(path));
            }
        }
    }
    return paths;
}

void PseudoSectionModel::DrawIsolines(QPainter &p)
{
    const int N = int(Levels.size());
    // Flags are honoured only when there is one per level; a level without a line colour is drawn
    // in colour 0.
    const bool flagsMatch = int(LevelFlags.size()) == N;
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < N; ++i) {
        if (flagsMatch && !LevelFlags[std::size_t(i)])
            continue;
        p.setPen(linePen(std::size_t(i) < LineColors.size() ? LineColors[std::size_t(i)] : 0));
        for (const IsolinePath &path : TraceLevel(i))
            DrawIsolinePolyline(p, path.Points, path.Closed);
    }
}

void PseudoSectionModel::PaintSection(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!SmoothMode)
        FillAllBands(p);
    if (IsolinesVisible) {
        // With labels visible, LabelGeometry is reset to -1, and the line colours are moved off
        // the band colours and off each other before the lines are drawn.
        if (LabelsVisible) {
            for (int &g : LabelGeometry)
                g = -1;
            IsolineColors();
        }
        DrawIsolines(p);
    }
}

void PseudoSectionModel::RenderToMetafile()
{
    if (Levels.empty() || TriangleCount <= 2)
        return;
    // Needs levels and at least three triangles. The painter lives in its own scope, so it
    // finishes the picture before the bounding rectangle is set to MetafileWidth x MetafileHeight.
    Metafile = QPicture();
    {
        QPainter p(&Metafile);
        PaintSection(p);
    }
    Metafile.setBoundingRect(QRect(0, 0, MetafileWidth, MetafileHeight));
}

} // namespace qelt
