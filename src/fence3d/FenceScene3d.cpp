/*
 * Provides the 3D fence viewer's drawing helpers. Axes3d maps data coordinates to a canvas box
 * through three axis scales, and Camera3d builds the projection and model-view matrices for that
 * box. Further functions fit the box into the window, choose the box edges that carry the axes,
 * and measure how far a label must move to clear an outline. Line points and cells become flat
 * vertex and polygon lists with normals and centroids, which SortByDepthKey can order by a depth
 * key. ColourScale3d turns a vertex's Value into a colour or texture coordinate, within limits set
 * by UpdateColorScaleLimits. The remaining helpers produce legend ticks, histograms for the
 * palette and opacity controls, and borehole column pictures.
 */
#include "fence3d/FenceScene3d.h"

#include "numerics/Numerics.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelt
{

namespace
{
bool finite(double v)
{
    return std::isfinite(v);
}
} // namespace

// ---- Axes -----------------------------------------------------------------------------------

Axes3d::Axes3d()
{
    // Left is the vertical axis. It is inverted to match the points, whose vertical coordinate
    // grows downward.
    Bottom.horizontal = true;
    Depth.horizontal = true;
    Left.horizontal = false;
    Left.Inverted = true;
    // Automatic limits are off on all three scales, so only SetRanges sets their limits.
    for (AxisScale *a : {&Bottom, &Depth, &Left}) {
        a->Automatic = false;
        a->AutomaticMinimum = false;
        a->AutomaticMaximum = false;
    }
    SetLengths(1000, 1000, 600);
    SetRanges(0, 1, 0, 1, 0, 1);
}

void Axes3d::SetRanges(double minX, double maxX, double minY, double maxY, double minZ, double maxZ)
{
    // A logarithmic vertical axis needs positive limits: the range is clipped to them.
    if (Left.Logarithmic) {
        // For example, maxZ -5 becomes 1, and then minZ 0 becomes 0.001.
        if (!(maxZ > 0))
            maxZ = 1;
        if (!(minZ > 0))
            minZ = maxZ / 1000;
    }
    auto set = [](AxisScale &a, double lo, double hi) {
        // The scene's unset extents (min 1e19, max -1e19, as when no line has points) fall in here
        // and become 0 to 1.
        if (!finite(lo) || !finite(hi) || lo > 1e18 || hi < -1e18)
            lo = 0, hi = 1;
        // An empty range is widened around its value: 200 to 200 becomes 100 to 300, and 0 to 0
        // becomes -1 to 1.
        if (lo == hi) {
            const double w = lo == 0 ? 1 : std::abs(lo) * 0.5;
            lo -= w;
            hi += w;
        }
        a.setLimits(lo, hi);
    };
    set(Bottom, minX, maxX);
    set(Depth, minY, maxY);
    set(Left, minZ, maxZ);
}

void Axes3d::SetLengths(int bottom, int depth, int left)
{
    // Each span is at least 1 pixel, so value-to-position mapping never divides by a zero span.
    Bottom.setSpan(0, std::max(1, bottom));
    Depth.setSpan(0, std::max(1, depth));
    Left.setSpan(0, std::max(1, left));
    Bottom.recompute();
    Depth.recompute();
    Left.recompute();
}

QVector3D Axes3d::ToCanvas(double x, double y, double z) const
{
    // Canvas x comes from the Bottom axis, canvas y from the vertical Left axis, and canvas z from
    // the Depth axis. The data's y therefore becomes the canvas depth.
    return {float(Bottom.ValueToPos(x)), float(Left.ValueToPos(z)), float(Depth.ValueToPos(y))};
}

QVector3D Axes3d::ToGL(double x, double y, double z) const
{
    return CanvasToGL(ToCanvas(x, y, z));
}

AxisLengths ScaledAxisLengths(int bottomLength, double rangeX, double rangeY, double rangeZ, double fx,
                              double fy, double fz)
{
    // The bottom axis keeps its length. The other two are scaled so each data unit, times its axis
    // factor, has the same on-screen length as on the bottom axis. For example, bottom 1000,
    // ranges 2000, 500 and 100 with all factors 1 give depth 250 and left 50. Results below 1 or
    // not finite keep bottomLength, and the rest are capped at 30000.
    AxisLengths r{bottomLength, bottomLength, bottomLength};
    const double base = std::max(std::abs(rangeX) * fx, 1e-30);
    const double depth = std::abs(rangeY) * fy * bottomLength / base;
    const double left = std::abs(rangeZ) * fz * bottomLength / base;
    if (finite(depth) && depth >= 1)
        r.Depth = int(std::nearbyint(std::min(30000.0, depth)));
    if (finite(left) && left >= 1)
        r.Left = int(std::nearbyint(std::min(30000.0, left)));
    return r;
}

// ---- Camera ---------------------------------------------------------------------------------

double Camera3d::ZoomScale() const
{
    // Zoom is in percent: 50 gives 1.5, and -100 or less is held at 0.05.
    return std::max(0.05, 1.0 + Zoom / 100.0);
}

QMatrix4x4 Camera3d::Projection(int w, int h, float radius, float fit) const
{
    QMatrix4x4 p;
    // Panning moves the picture on the screen by whole pixels.
    p.translate(2.0f * float(PanX) / float(std::max(1, w)), -2.0f * float(PanY) / float(std::max(1, h)), 0);
    p.scale(fit, fit, 1);
    const float aspect = float(std::max(1, w)) / float(std::max(1, h));
    const float r = std::max(radius, 1e-3f);
    // The orthographic box covers radius r on the window's narrower side. Aspect 2 gives ry = r
    // and rx = 2r; aspect 0.5 gives ry = 2r and rx = r. Near 0.1r and far 6r bracket the centre,
    // which ModelView places at 3r.
    if (Perspective <= 0) {
        const float ry = aspect >= 1 ? r : r / aspect;
        const float rx = ry * aspect;
        p.ortho(-rx, rx, -ry, ry, 0.1f * r, 6.0f * r);
    } else {
        // Perspective 1 to 100 gives a field of view of 0.9 to 90 degrees. The distance puts the
        // sphere of radius r just inside that cone: Perspective 100 gives 90 degrees and dist
        // about 1.414r.
        const float fov = float(std::clamp(Perspective, 1, 100)) * 0.9f;
        const float dist = r / std::sin(qDegreesToRadians(fov / 2));
        // For tall windows the vertical angle is widened, so the horizontal angle keeps the full
        // fov.
        const float fovY =
            aspect >= 1 ? fov
                        : qRadiansToDegrees(2 * std::atan(std::tan(qDegreesToRadians(fov / 2)) / aspect));
        p.perspective(fovY, aspect, std::max(dist - 3 * r, 0.01f * r), dist + 3 * r);
    }
    return p;
}

QMatrix4x4 Camera3d::ModelView(const QVector3D &centre, float radius) const
{
    const float r = std::max(radius, 1e-3f);
    // This is the same eye distance as in Projection, so the sphere stays inside its near and far
    // planes.
    float dist = 3 * r;
    if (Perspective > 0) {
        const float fov = float(std::clamp(Perspective, 1, 100)) * 0.9f;
        dist = r / std::sin(qDegreesToRadians(fov / 2));
    }
    QMatrix4x4 m;
    m.translate(0, 0, -dist);
    // Applied to a point in reverse order: the centre moves to the origin, then the zoom, then
    // rotation about y, then elevation about x, then the point is pushed back by dist.
    m.rotate(float(360.0 - Elevation), 1, 0, 0);
    m.rotate(float(Rotation - 360.0), 0, 1, 0);
    const float s = float(ZoomScale());
    m.scale(s, s, s);
    m.translate(-centre);
    return m;
}

double Camera3d::UprightElevation(double elevation)
{
    // The result always lies in [270, 360]. For example, -30 gives 330, which is kept; 100 gives
    // 360; 200 gives 270. Non-finite input gives StartElevation.
    if (!std::isfinite(elevation))
        return StartElevation;
    double e = std::fmod(elevation, 360.0);
    if (e <= 0)
        e += 360.0; // now in (0, 360]
    if (e >= 270.0)
        return e;
    return e < 180.0 ? 360.0 : 270.0;
}

float BoxFitFactor(const Camera3d &camera, const QVector3D &centre, float radius, const QVector3D &size, int w,
                   int h, const QMarginsF &margins)
{
    w = std::max(1, w);
    h = std::max(1, h);
    // A copy at rotation 360, the starting zoom and no pan, so the factor does not depend on how
    // the user has turned or moved the view.
    Camera3d c = camera;
    c.Rotation = 360;
    c.Zoom = Camera3d::StartZoom;
    c.PanX = c.PanY = 0;
    const QMatrix4x4 mvp = c.Projection(w, h, radius) * c.ModelView(centre, radius);
    // Room on each side of the centre in normalised device coordinates (y up).
    const auto room = [](double pixels, double half) { return std::max(0.05, 1.0 - pixels / half); };
    const double right = room(margins.right(), w / 2.0), left = room(margins.left(), w / 2.0);
    const double top = room(margins.top(), h / 2.0), bottom = room(margins.bottom(), h / 2.0);
    // Sampling a circle of half the horizontal diagonal, every degree, at the top and bottom
    // heights makes the factor hold however the box is turned about the vertical. 100 is the cap.
    const double rim = std::hypot(double(size.x()), double(size.z())) / 2;
    double fit = 100;
    for (int degree = 0; degree < 360; ++degree) {
        const double a = qDegreesToRadians(double(degree));
        for (const double y : {-0.5, 0.5}) {
            const QVector3D p = centre + QVector3D(float(rim * std::cos(a)), float(y * size.y()),
                                                   float(rim * std::sin(a)));
            const QVector4D q = mvp * QVector4D(p, 1);
            // Points at or behind the eye (w <= 0) have no screen position and are skipped.
            if (!(q.w() > 0))
                continue;
            const double x = q.x() / q.w(), yy = q.y() / q.w();
            if (x > 0)
                fit = std::min(fit, right / x);
            else if (x < 0)
                fit = std::min(fit, left / -x);
            if (yy > 0)
                fit = std::min(fit, top / yy);
            else if (yy < 0)
                fit = std::min(fit, bottom / -yy);
        }
    }
    return float(fit);
}

float BackWallDepth(const Camera3d &camera, const QVector3D &centre, float radius, float depth)
{
    // The camera in GL coordinates: the model-view's inverse carries the eye's origin there.
    bool invertible = false;
    // Returns 0, the z = 0 face, when the eye lies on the -z side of the centre; otherwise it
    // returns -depth. This is always the face away from the eye. A non-invertible view gives
    // -depth.
    const QMatrix4x4 eyeToWorld = camera.ModelView(centre, radius).inverted(&invertible);
    const QVector3D eye = eyeToWorld.map(QVector3D(0, 0, 0));
    return invertible && eye.z() < centre.z() ? 0.0f : -depth;
}

BoxAxisEdges AxisEdgesFacingCamera(const Camera3d &camera, const QVector3D &centre, float radius,
                                   const QVector3D &size)
{
    const QMatrix4x4 view = camera.ModelView(centre, radius);
    bool invertible = false;
    const QVector3D eye = view.inverted(&invertible).map(QVector3D(0, 0, 0));
    BoxAxisEdges e;
    if (!invertible)
        return e;
    // The box spans x from 0 to B and z from 0 to -D, centred on centre.y() vertically. A
    // non-invertible view returns default edges.
    const float B = size.x(), D = size.z(), floor = centre.y() - size.y() / 2;
    // The floor's edges on the camera's side of the box.
    const bool nearZ0 = eye.z() >= centre.z();
    e.BottomAxisZ = nearZ0 ? 0.0f : -D;
    e.BottomOutward = {0, 0, nearZ0 ? 1.0f : -1.0f};
    const bool nearXB = eye.x() >= centre.x();
    e.DepthAxisX = nearXB ? B : 0.0f;
    e.DepthOutward = {nearXB ? 1.0f : -1.0f, 0, 0};
    // The two meet at the floor's near corner; the vertical axis stands at the far end of the
    // one that shows longer on the screen, a corner of the box's outline, its ticks continuing
    // that edge. (Screen lengths up to a common scale: across the view over the distance along
    // it, or across the view alone without perspective.)
    const auto screen = [&](const QVector3D &p) {
        const QVector3D q = view.map(p);
        // Points at or behind the eye are held at a distance of 1e-3 radius, so the division stays
        // finite.
        const float over = camera.Perspective > 0 ? std::max(-q.z(), 1e-3f * radius) : 1.0f;
        return QPointF(q.x() / over, q.y() / over);
    };
    const auto length = [&](const QVector3D &a, const QVector3D &b) {
        const QPointF d = screen(b) - screen(a);
        return std::hypot(d.x(), d.y());
    };
    const double along = length({0, floor, e.BottomAxisZ}, {B, floor, e.BottomAxisZ});
    const double across = length({e.DepthAxisX, floor, 0}, {e.DepthAxisX, floor, -D});
    // The vertical axis goes at the other end of the longer-looking edge, away from the corner
    // shared by the two floor axes. For example, with nearXB the depth axis is at x = B, so the
    // vertical axis stands at x = 0 on the bottom edge.
    if (along >= across) {
        e.LeftAxisX = nearXB ? 0.0f : B;
        e.LeftAxisZ = e.BottomAxisZ;
        e.LeftOutward = {nearXB ? -1.0f : 1.0f, 0, 0};
    } else {
        e.LeftAxisX = e.DepthAxisX;
        e.LeftAxisZ = nearZ0 ? -D : 0.0f;
        e.LeftOutward = {0, 0, nearZ0 ? -1.0f : 1.0f};
    }
    return e;
}

namespace
{
double cross(const QPointF &a, const QPointF &b)
{
    // The z component of the 2D cross product: positive when b turns counter-clockwise from a.
    return a.x() * b.y() - a.y() * b.x();
}

// Andrew's monotone chain: the hull's corners in turn, each edge with the inside on its left
// (cross(edge, point - start) >= 0).
std::vector<QPointF> convexHull(std::vector<QPointF> p)
{
    // Exact duplicates are removed after the sort, since they would make zero-length edges. Fewer
    // than 3 distinct points are returned as they are, and callers treat that as no area.
    std::sort(p.begin(), p.end(), [](const QPointF &a, const QPointF &b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3)
        return p;
    // h holds the lower chain, then the upper chain. Popping on <= 0 also drops collinear points,
    // so only strict corners remain.
    std::vector<QPointF> h(2 * p.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 1] - h[k - 2], p[i] - h[k - 2]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // lower = k + 1 stops the upper chain from popping the lower chain's points. i starts at
    // size-2, because the last point already ends the lower chain.
    for (std::size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(h[k - 1] - h[k - 2], p[i] - h[k - 2]) <= 0)
            --k;
        h[k++] = p[i];
    }
    // The last point pushed repeats the first and is dropped.
    h.resize(k - 1);
    return h;
}
} // namespace

double OutlineClearance(const std::vector<QPointF> &points, const QPointF &from, const QPointF &d,
                        const QSizeF &size)
{
    // The rectangle overlaps the outline where its centre lies in the outline grown by the
    // rectangle (their Minkowski sum): the hull of the points moved to the rectangle's corners.
    std::vector<QPointF> grown;
    // Returns hi, the k at which the rectangle centred at from + k d leaves the grown outline. It
    // returns 0 on non-finite points or a degenerate hull, when the line misses the outline, or
    // when the exit is not ahead of from. Example: square corners (0,0), (2,0), (2,2), (0,2) with
    // size zero, from (1,1), d (1,0). The right edge gives hi 1, the left edge gives lo -1, and
    // the result is 1, which puts the centre at (2,1).
    for (const QPointF &p : points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            return 0;
        for (const double sx : {-0.5, 0.5})
            for (const double sy : {-0.5, 0.5})
                grown.push_back(p + QPointF(sx * size.width(), sy * size.height()));
    }
    const std::vector<QPointF> hull = convexHull(std::move(grown));
    if (hull.size() < 3)
        return 0;
    // The centre from + k d is inside while every edge has it on its left: k between lo and hi.
    double lo = -std::numeric_limits<double>::infinity(), hi = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const QPointF a = hull[i], e = hull[(i + 1) % hull.size()] - a;
        // c0 >= 0 when from is on an edge's inner side, and c1 is how much that changes per unit
        // of k. Solving c0 + k c1 >= 0 bounds k from below (c1 > 0) or from above (c1 < 0).
        const double c0 = cross(e, from - a), c1 = cross(e, d);
        if (std::abs(c1) < 1e-12) {
            // Moving along an edge's direction never changes the side. From outside that edge, the
            // line never enters.
            if (c0 < 0)
                return 0;
            continue;
        }
        if (c1 > 0)
            lo = std::max(lo, -c0 / c1);
        else
            hi = std::min(hi, -c0 / c1);
    }
    return lo < hi && hi > 0 ? hi : 0;
}

QVector3D ProjectToWindow(const QMatrix4x4 &mvp, const QVector3D &p, int w, int h)
{
    const QVector4D c = mvp * QVector4D(p, 1.0f);
    // A zero w maps the point to the window's centre instead of dividing by zero.
    const float iw = c.w() != 0 ? 1.0f / c.w() : 0.0f;
    const float nx = c.x() * iw, ny = c.y() * iw, nz = c.z() * iw;
    const float wx = float(w) * (nx + 1) / 2;
    const float wy = float(h) * (ny + 1) / 2;
    // Window y is flipped so 0 is the top row, and depth is mapped from -1..1 to 0..1.
    return {wx, float(h) - wy, (nz + 1) / 2};
}

// ---- Polygons -------------------------------------------------------------------------------

std::array<double, 3> PolygonNormal(const float3d &p0, const float3d &p1, const float3d &p2)
{
    // The unit cross product of p0 - p1 and p2 - p1. A degenerate or non-finite triangle gives (0,
    // 0, 1).
    const double ax = p0.X - p1.X, ay = p0.Y - p1.Y, az = p0.Z - p1.Z;
    const double bx = p2.X - p1.X, by = p2.Y - p1.Y, bz = p2.Z - p1.Z;
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (!(len > 0) || !finite(len))
        return {0, 0, 1};
    return {nx / len, ny / len, nz / len};
}

bool IsFrontFacing(const float3d &p0, const float3d &p1, const float3d &p2)
{
    // True when the X,Y projection of p0, p1, p2 turns counter-clockwise in a y-up frame.
    return (p1.X - p0.X) * (p2.Y - p0.Y) - (p2.X - p0.X) * (p1.Y - p0.Y) > 0;
}

arofintM BubbleSortByDepthKey(const aroffloat3dM &keys)
{
    // Ascending by W. Only strictly greater neighbours swap, so equal keys keep their list order.
    // A NaN key compares false and is never swapped.
    arofintM order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = std::int32_t(i);
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (keys[order[i]].W > keys[order[i + 1]].W) {
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
    }
    return order;
}

arofintM SortByDepthKey(const aroffloat3dM &keys)
{
    const std::size_t n = keys.size();
    if (n <= 100)
        return BubbleSortByDepthKey(keys);
    // Three-level block selection: level 1 the minimum of each block of s items, level 2 the
    // minimum of each block of s level-1 entries; a minimum moves only for a strictly smaller
    // key, so equal keys keep their list order.
    constexpr double empty = 1e30;
    // With n = 1000: s = 10, n1 = 100 level-1 blocks and n2 = 10 level-2 blocks. Each step scans
    // the n2 entries, then refills one level-1 block of s items and one level-2 block of s
    // entries.
    const std::size_t s = std::size_t(std::ceil(std::cbrt(double(n))));
    const std::size_t n1 = (n + s - 1) / s, n2 = (n1 + s - 1) / s;
    std::vector<char> taken(n, 0);
    std::vector<double> k1(n1, empty), k2(n2, empty);
    std::vector<std::size_t> i1(n1, 0), i2(n2, 0);
    // NaN keys, and keys above 1e30, count as 1e30 and come after all smaller keys.
    auto key = [&](std::size_t i) { return std::isnan(keys[i].W) ? empty : std::min(keys[i].W, empty); };
    auto fill1 = [&](std::size_t b) {
        k1[b] = empty;
        // i1[b] == n marks a level-1 block with nothing left, and i2[b] == n1 does the same for a
        // level-2 block. Neither takes part in the selection.
        i1[b] = n;
        for (std::size_t i = b * s; i < std::min(n, (b + 1) * s); ++i)
            if (!taken[i] && (i1[b] == n || key(i) < k1[b])) {
                k1[b] = key(i);
                i1[b] = i;
            }
    };
    auto fill2 = [&](std::size_t b) {
        k2[b] = empty;
        i2[b] = n1;
        for (std::size_t j = b * s; j < std::min(n1, (b + 1) * s); ++j)
            if (i1[j] != n && (i2[b] == n1 || k1[j] < k2[b])) {
                k2[b] = k1[j];
                i2[b] = j;
            }
    };
    for (std::size_t b = 0; b < n1; ++b)
        fill1(b);
    for (std::size_t b = 0; b < n2; ++b)
        fill2(b);
    arofintM order;
    order.reserve(n);
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t best = n2;
        for (std::size_t b = 0; b < n2; ++b)
            if (i2[b] != n1 && (best == n2 || k2[b] < k2[best]))
                best = b;
        const std::size_t j = i2[best];
        const std::size_t item = i1[j];
        order.push_back(std::int32_t(item));
        taken[item] = 1;
        // The item's level-1 block j lies in level-2 block best, since best == j / s. Only these
        // two need refilling.
        fill1(j);
        fill2(best);
    }
    return order;
}

void BuildPolygonLists(const FenceLineList &lines, int activeParameter, const Axes3d &axes, SceneLists &out)
{
    // All three lists are cleared and refilled. ScenePolygons and PolygonCentroids stay
    // index-parallel.
    out.SceneVertices.clear();
    out.ScenePolygons.clear();
    out.PolygonCentroids.clear();
    for (std::size_t j = 0; j < lines.size(); ++j) {
        const FenceLine &line = lines[j];
        // A line is skipped when hidden, when it has no grid for the active parameter, or when no
        // geometry was built (no corners).
        if (!line.Visible || line.HighParameter < activeParameter || line.Corners.empty())
            continue;
        // Cell indices are local to a line. Adding the line's first vertex index makes them index
        // SceneVertices.
        const std::size_t offset = out.SceneVertices.size();
        for (const Point3d &p : line.Points) {
            const QVector3D c = axes.ToCanvas(p.X, p.Y, p.Z);
            // Canvas y and z are negated here. Every point is added, including points of cells
            // that are skipped.
            out.SceneVertices.push_back({c.x(), -c.y(), -c.z(), p.Value});
        }
        for (std::size_t c = 0; c < line.Cells.size(); ++c) {
            if (j != 0 && c < line.CellVisible.size() && !line.CellVisible[c])
                continue;
            const arofintM &cell = line.Cells[c];
            if (cell.size() < 3)
                continue;
            ele e;
            e.Indices.reserve(cell.size());
            float3d centroid;
            bool usable = true;
            for (std::int32_t k : cell) {
                // A cell with any index outside the line's points is dropped whole, so no polygon
                // refers to another line's vertices.
                if (k < 0 || std::size_t(k) >= line.Points.size()) {
                    usable = false;
                    break;
                }
                const float3d &v = out.SceneVertices[offset + std::size_t(k)];
                e.Indices.push_back(std::int32_t(offset + std::size_t(k)));
                centroid.X += v.X;
                centroid.Y += v.Y;
                centroid.Z += v.Z;
            }
            if (!usable)
                continue;
            const double inv = 1.0 / double(e.Indices.size());
            centroid.X *= inv;
            centroid.Y *= inv;
            centroid.Z *= inv;
            const auto &v = out.SceneVertices;
            // The normal is taken from the first three vertices only.
            e.Normal = PolygonNormal(v[e.Indices[0]], v[e.Indices[1]], v[e.Indices[2]]);
            out.ScenePolygons.push_back(std::move(e));
            out.PolygonCentroids.push_back(centroid);
        }
    }
}

arofcomplexM DefaultOpacityCurve()
{
    // Every opacity point at 100 gives full opacity. IsTransparentMode is true as soon as any
    // point drops below 90.
    return arofcomplexM(OpacityPoints, complex{0, 100});
}

bool IsTransparentMode(const arofcomplexM &curve)
{
    return std::any_of(curve.begin(), curve.end(), [](const complex &c) { return c.im < 90; });
}

// ---- Colour scale ---------------------------------------------------------------------------

ColourScale3d::ColourScale3d()
{
    // BuildPaletteTexture rebuilds this table from Palette, so later palette edits reach
    // ValueToColor too.
    Palette.SetDefaultPalette();
    ColorTable = Palette.BuildColorTable(511);
}

bool ColourScale3d::LogScale() const
{
    return ActiveParameter >= 0 && std::size_t(ActiveParameter) < ParamLogScale.size() &&
           ParamLogScale[std::size_t(ActiveParameter)];
}

complex ColourScale3d::Limits() const
{
    if (ActiveParameter < 0 || std::size_t(ActiveParameter) >= ColorLimits.size())
        return {0, 1};
    return ColorLimits[std::size_t(ActiveParameter)];
}

double ColourScale3d::Fraction(double v) const
{
    // 0 at the lower limit and 1 at the upper limit, beyond them outside 0..1. Log limits 10 and
    // 1000 put 100 at 0.5. Non-positive values, or limits, on a log scale give 0. An infinite
    // result gives 1 or 0 by sign, and NaN gives 0, so equal limits give 1 above the limit and 0
    // otherwise.
    const complex l = Limits();
    double f;
    if (LogScale()) {
        if (!(l.re > 0) || !(l.im > 0) || !(v > 0))
            return 0;
        f = (std::log(v) - std::log(l.re)) / (std::log(l.im) - std::log(l.re));
    } else
        f = (v - l.re) / (l.im - l.re);
    return finite(f) ? f : (std::isinf(f) && !std::isnan(f) ? (f > 0 ? 1.0 : 0.0) : 0.0);
}

double ColourScale3d::ValueToTexCoord(double v) const
{
    // Values outside the limits land at 0.01 or 0.99 rather than at the texture's very ends.
    return std::clamp(Fraction(v), 0.01, 0.99);
}

std::int32_t ColourScale3d::ValueToColor(double v) const
{
    if (ColorTable.empty())
        return 0;
    const double H = double(ColorTable.size() - 1);
    // The fraction is rounded to the nearest table index, held between 0 and size-1. For a
    // 511-entry table, 0.5 gives index 255.
    const double i = std::nearbyint(std::min(H, std::max(0.0, H * Fraction(v))));
    return ColorTable[std::size_t(i)];
}

QImage ColourScale3d::BuildPaletteTexture()
{
    ColorTable = Palette.BuildColorTable(511);
    QImage texture(int(ColorTable.size()), 1, QImage::Format_RGB32);
    for (std::size_t i = 0; i < ColorTable.size(); ++i) {
        const std::int32_t c = ColorTable[i];
        // Table entries hold red in the low byte, green next and blue in bits 16 to 23.
        // BoreholeColumnPicture reads them the same way.
        texture.setPixel(int(i), 0, qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }
    return texture;
}

void UpdateColorScaleLimits(ColourScale3d &scale, const FenceLineList &lines, bool automatic)
{
    const std::size_t p = std::size_t(std::max(0, scale.ActiveParameter));
    if (p >= scale.ColorLimits.size())
        return;
    complex &l = scale.ColorLimits[p];
    // Limits are rescanned in automatic mode, or when the lower limit is still above 1e9, as after
    // a scan that found nothing. Lines from 1 on are scanned, so the slice plane is left out.
    // Non-finite and NoValue values are skipped.
    if (automatic || l.re > 1e9) {
        l = {1e10, -1e10};
        for (std::size_t i = 1; i < lines.size(); ++i)
            for (const Point3d &pt : lines[i].Points) {
                if (!finite(pt.Value) || pt.Value == NoValue)
                    continue;
                l.re = std::min(l.re, pt.Value);
                l.im = std::max(l.im, pt.Value);
            }
        if (l.re > l.im) // no points at all
            l = {scale.LogScale() ? 1.0 : 0.0, scale.LogScale() ? 1000.0 : 1.0};
    }
    // Nearly equal limits are widened: 50 gives 25 to 100 on a log scale and 25 to 75 linear, and
    // 0 gives -1 to 1.
    if (std::abs(l.re - l.im) < 1e-7) {
        const double v = l.re;
        if (scale.LogScale() && v > 0)
            l = {v / 2, v * 2};
        else if (v == 0)
            l = {-1, 1};
        else
            l = {v - std::abs(v) / 2, v + std::abs(v) / 2};
    }
}

// ---- Legend ---------------------------------------------------------------------------------

double LegendFraction(double v, double m, double M, bool logScale)
{
    // Same mapping as ColourScale3d::Fraction, but any non-finite result, including infinities,
    // becomes 0.
    double f;
    if (logScale) {
        if (!(m > 0) || !(M > 0) || !(v > 0))
            return 0;
        f = (std::log(v) - std::log(m)) / (std::log(M) - std::log(m));
    } else
        f = (v - m) / (M - m);
    return finite(f) ? f : 0.0;
}

arofdoubleM LegendTickValues(int n, int h, double m, double M, bool logScale, bool stepped, int steps)
{
    if (stepped)
        return MakeSpacedValues(n, steps, h, m, M, logScale);
    // The tick count is n / (2h), rounded and clamped to 2..15: n 300 and h 20 give 8. Ticks are
    // spaced evenly, geometrically when the log scale has positive limits, so 1 to 1000 with 4
    // ticks gives 1, 10, 100, 1000.
    const int k = std::clamp(int(std::nearbyint(double(n) / (2.0 * std::max(1, h)))), 2, 15);
    arofdoubleM v(std::size_t(k), m);
    const bool canLog = logScale && m > 0 && M > 0;
    for (int i = 0; i < k; ++i) {
        const double t = double(i) / double(k - 1);
        v[std::size_t(i)] =
            canLog ? std::exp(std::log(m) + t * (std::log(M) - std::log(m))) : m + t * (M - m);
    }
    return v;
}

void RoundLegendValues(arofdoubleM &V, double factor, bool logScale)
{
    const std::size_t n = V.size();
    if (n < 2)
        return;
    arofdoubleM R = V;
    auto lg = [&](double x) { return logScale && x > 0 ? std::log(x) : x; };
    for (std::size_t i = 0; i < n; ++i) {
        // The tolerance is factor times the gap to the next value, or to the previous one for the
        // last. Each value takes the coarsest power-of-ten rounding within that tolerance, or
        // stays as it is. Example: values 0, 3.33, 6.67, 10 with factor 0.2 give 0, 3, 7, 10.
        const double s = i + 1 < n ? std::abs(lg(V[i + 1]) - lg(V[i])) : std::abs(lg(V[i]) - lg(V[i - 1]));
        const double t = factor * s;
        for (int e = 10; e >= -10; --e) {
            const double q = std::pow(10.0, e);
            const double r = std::nearbyint(V[i] / q) * q;
            const double diff = logScale
                                    ? (r > 0 && V[i] > 0 ? std::abs(std::log(r) - std::log(V[i])) : INFINITY)
                                    : std::abs(r - V[i]);
            if (diff < t) {
                R[i] = r;
                break;
            }
        }
    }
    // An inner value between rounded neighbours of opposite sign becomes 0 when it is within 5% of
    // the smaller original gap. For example, -5, 0.1, 5 gives 0.1 / 5 = 0.02, so it becomes 0.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (R[i - 1] * R[i + 1] < 0) {
            const double m = std::min(std::abs(V[i] - V[i - 1]), std::abs(V[i + 1] - V[i]));
            if (m != 0 && std::abs(R[i]) / m < 0.05)
                R[i] = 0;
        }
    V = R;
}

// ---- Controls -------------------------------------------------------------------------------

double ScaleSliderFactor(int position)
{
    // Position 0 gives 0.1, 50 gives 1 and 100 gives 10.
    return std::pow(10.0, 2.0 * position / 100.0 - 1.0);
}

bool ParseScaleText(const QString &text, double &sx, double &sy, double &sz)
{
    QString t = text;
    // Colons are turned into spaces before the numbers are read. Only as many factors as numbers
    // read, up to three, are set, each at least 0.01. When nothing is read, all three stay
    // unchanged and the result is false.
    t.replace(QLatin1Char(':'), QLatin1Char(' '));
    const arofdoubleM v = TextToFloatArray(t.toStdString(), 0);
    if (v.empty())
        return false;
    double *f[3] = {&sx, &sy, &sz};
    for (std::size_t i = 0; i < std::min<std::size_t>(3, v.size()); ++i)
        *f[i] = std::max(0.01, v[i]);
    return true;
}

arofintM PaletteHistogram(const FenceLineList &lines, double lo, double hi, bool logScale)
{
    // Fifty bins over lo..hi, on log values when logScale. A zero, equal or non-finite range gives
    // all-zero bins. Lines from 1 on are counted.
    arofintM bins(50, 0);
    if (logScale) {
        if (!(lo > 0) || !(hi > 0))
            return bins;
        lo = std::log(lo);
        hi = std::log(hi);
    }
    if (!(hi != lo) || !finite(lo) || !finite(hi))
        return bins;
    for (std::size_t i = 1; i < lines.size(); ++i)
        for (const Point3d &p : lines[i].Points) {
            double v = p.Value;
            if (logScale) {
                if (!(v > 0))
                    continue;
                v = std::log(v);
            }
            // Values beyond the range are counted in the end bins. With lo 0 and hi 100, the value
            // 37.4 gives 18.7, so bin 19.
            const double b = std::nearbyint((v - lo) * 50 / (hi - lo));
            if (!finite(b))
                continue;
            ++bins[std::size_t(std::clamp(b, 0.0, 49.0))];
        }
    return bins;
}

arofintM OpacityHistogram(const FenceLineList &lines, int activeParameter, double lo, double hi,
                          bool logScale)
{
    arofintM bins(OpacityPoints, 0);
    if (logScale) {
        if (!(lo > 0) || !(hi > 0))
            return bins;
        lo = std::log(lo);
        hi = std::log(hi);
    }
    if (!(hi != lo) || !finite(lo) || !finite(hi))
        return bins;
    for (const FenceLine &line : lines) {
        if (line.HighParameter < activeParameter || line.Corners.empty())
            continue;
        for (const Point3d &p : line.Points) {
            double v = p.Value;
            if (logScale) {
                if (!(v > 0))
                    continue;
                v = std::log(v);
            }
            const double f = std::clamp((v - lo) / (hi - lo), 0.0, 1.0);
            if (!finite(f))
                continue;
            ++bins[std::size_t(std::nearbyint(f * 19))];
        }
    }
    return bins;
}

arofdoubleM OpacityPositions(double lo, double hi, bool logScale)
{
    arofdoubleM x(OpacityPoints);
    const bool canLog = logScale && lo > 0 && hi > 0;
    if (canLog) {
        lo = std::log(lo);
        hi = std::log(hi);
    }
    for (int i = 0; i < OpacityPoints; ++i) {
        // Positions are spaced evenly from lo to hi, geometrically when both limits are positive
        // on a log scale. With lo 1 and hi 100, the middle of an odd count lands at 10.
        const double t = lo + (hi - lo) * i / double(OpacityPoints - 1);
        x[std::size_t(i)] = canLog ? std::exp(t) : t;
    }
    return x;
}

void SpreadOpacity(arofcomplexM &curve, int k, double opacity, bool spread)
{
    if (k < 0 || std::size_t(k) >= curve.size())
        return;
    // Only k is set unless spread is true. With spread, the value also goes to every point between
    // k and the end of the curve on k's side. For example, with 20 points, k 12 sets 13 to 19, and
    // k 9 sets 0 to 8.
    opacity = std::clamp(opacity, 0.0, 100.0);
    curve[std::size_t(k)].im = opacity;
    if (!spread)
        return;
    const int n = int(curve.size());
    if (k > (n - 1) / 2)
        for (int i = k + 1; i < n; ++i)
            curve[std::size_t(i)].im = opacity;
    else
        for (int i = 0; i < k; ++i)
            curve[std::size_t(i)].im = opacity;
}

// ---- Boreholes ------------------------------------------------------------------------------

double BoreholeDepthFraction(double d, double first, double last)
{
    // 0 at the first depth and 1 at the last. Equal first and last depths give 0.
    const double f = (d - first) / (last - first);
    return finite(f) ? f : 0.0;
}

complex BoreholeValueRange(const geology::arcar &list, int i)
{
    const geology::carotagedata &b = list[std::size_t(i)];
    complex r{b.ValueMin, b.ValueMax};
    // Norming 0 or 1 widens the range to every entry with the same DataIndex and Kind, the entry
    // itself included. Other Norming values keep the entry's own range.
    if (b.Norming == 0 || b.Norming == 1)
        for (const geology::carotagedata &o : list)
            if (o.DataIndex == b.DataIndex && o.Kind == b.Kind) {
                r.re = std::min(r.re, o.ValueMin);
                r.im = std::max(r.im, o.ValueMax);
            }
    return r;
}

QImage BoreholeColumnPicture(const geology::carotagedata &b, int hp, double m, double M,
                             const ColourScale3d &scale)
{
    // A square hp by hp picture that stays white where no layer is painted. Points are read in
    // pairs, 2k the top and 2k+1 the bottom of layer k, with depths in re.
    hp = std::max(1, hp);
    QImage picture(hp, hp, QImage::Format_RGB32);
    picture.fill(Qt::white);
    if (b.Points.size() < 2)
        return picture;
    QPainter p(&picture);
    p.setPen(Qt::NoPen);
    const double first = b.Points.front().re, last = b.Points.back().re;
    auto qcolor = [](std::int32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    // The loop's own bound drops an unpaired last point: 5 points give 3 in the count, but only 2
    // layers are drawn.
    const std::size_t layers = (b.Points.size() - 1) / 2 + 1;
    for (std::size_t k = 0; k < layers && 2 * k + 1 < b.Points.size(); ++k) {
        const double dTop = b.Points[2 * k].re, dBottom = b.Points[2 * k + 1].re;
        if (dTop == dBottom)
            continue;
        QBrush brush(Qt::SolidPattern);
        // The value is WorkPoints[2k] when WorkPoints exist, with the index held at their last
        // entry; otherwise it is Points[2k].im.
        const std::size_t wk = std::min(2 * k, b.WorkPoints.empty() ? 0 : b.WorkPoints.size() - 1);
        double v = b.WorkPoints.empty() ? b.Points[2 * k].im : b.WorkPoints[wk].im;
        if (b.Kind == 2) {
            const std::int32_t c = 2 * k < b.LayerColors.size() ? b.LayerColors[2 * k] : 0x808080;
            const int pattern = 2 * k < b.LayerPatterns.size() ? b.LayerPatterns[2 * k] : 0;
            static const Qt::BrushStyle styles[8] = {Qt::SolidPattern, Qt::NoBrush,         Qt::HorPattern,
                                                     Qt::VerPattern,   Qt::FDiagPattern,    Qt::BDiagPattern,
                                                     Qt::CrossPattern, Qt::DiagCrossPattern};
            // Patterns 0 to 7 pick a brush style from the table, and any other pattern uses a
            // dense fill.
            brush = QBrush(qcolor(c), pattern >= 0 && pattern <= 7 ? styles[pattern] : Qt::Dense4Pattern);
        } else if (b.Kind == 3) {
            if (b.LogValues)
                v = std::exp(v);
            brush = QBrush(qcolor(scale.ValueToColor(v)));
        } else {
            // This indexes the colour table so that v = M gives 0 and v = m gives 250.
            // Out-of-range results are clamped, and a non-finite result uses index 0.
            const double e = std::nearbyint((M - v) * 250 / std::abs(M - m));
            const std::size_t i = finite(e) ? std::size_t(std::clamp(e, 0.0, 511.0)) : 0;
            brush = QBrush(qcolor(i < scale.ColorTable.size() ? scale.ColorTable[i] : 0));
        }
        const int r0 = int(std::nearbyint(hp * BoreholeDepthFraction(dTop, first, last)));
        const int r1 = int(std::nearbyint(hp * BoreholeDepthFraction(dBottom, first, last)));
        // A layer thinner than one row after rounding, or one whose bottom lies above its top, is
        // not painted.
        if (r1 > r0)
            p.fillRect(QRect(0, r0, hp, r1 - r0), brush);
    }
    return picture;
}

} // namespace qelt
