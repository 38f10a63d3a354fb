#include "fence3d/FenceDrawing.h"

#include "numerics/Numerics.h"

#include <QOpenGLFunctions_1_1>
#include <QPainter>

#include <cmath>

namespace qelt
{

namespace
{

void drawBoreholeLogs(FenceDrawState &s, const Plot3dFrame &f)
{
    if (!s.ShowBoreholes || !s.Boreholes || s.Boreholes->empty() || s.Scene->Lines.size() < 2)
        return;
    const FenceLine &main = s.Scene->Lines[1];
    if (main.PlanLine.size() < 2 || main.XNodes.size() < 2)
        return;
    const Axes3d &axes = f.chart->Axes;
    const geology::arcar &list = *s.Boreholes;
    const int hp = std::max(1, axes.LeftLength());
    // Column pictures are cached per borehole and rebuilt only when the borehole count or the left
    // axis' pixel length changes; a null image marks one still to make.
    bool rebuild = s.BoreholePictures.size() != list.size() || s.BoreholePictureHeight != hp;
    if (rebuild) {
        s.BoreholePictures.assign(list.size(), QImage());
        s.BoreholePictureHeight = hp;
    }
    QOpenGLFunctions_1_1 *gl = f.gl;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const geology::carotagedata &b = list[i];
        if (b.Points.size() < 2)
            continue;
        const complex range = BoreholeValueRange(list, int(i));
        const double x0 = main.XNodes.front(), xn = main.XNodes.back();
        // Example: nodes from 0 to 200 and Position 50 give 0.25 along the plan line. A zero node
        // range gives a non-finite value, and the log is then placed at the start.
        const double fr = (b.Position - x0) / (xn - x0);
        const complex P = PointAlongPolyline(main.PlanLine, std::isfinite(fr) ? fr : 0.0);
        // The log starts at the topography under it, or at 0 on a logarithmic axis or with too few
        // topography values, and reaches down by its depth span.
        const double z0 = axes.Left.Logarithmic || main.TopoAtNodes.size() < main.XNodes.size()
                              ? 0.0
                              : InterpolateInTable(main.XNodes, main.TopoAtNodes, b.Position);
        const double dFirst = b.Points.front().re, dLast = b.Points.back().re;
        const double D = std::abs(dLast - dFirst);
        const double z1 = z0 + D;
        // Kind 0 is drawn as a curve beside the borehole; every other kind is drawn as a textured
        // cylinder.
        if (b.Kind == 0) {
            const arofcomplexM &work = b.WorkPoints.empty() ? b.Points : b.WorkPoints;
            if (work.size() < 2)
                continue;
            // The width is a percent of the bottom axis range, doubled. Each value's place in the
            // borehole's range moves it across that width, or to the centre (0.5) when the range
            // is empty.
            const double w = (axes.Bottom.cmax() - axes.Bottom.cmin()) * b.WidthPercent / 100 * 2;
            const double wFirst = work.front().re, wLast = work.back().re;
            const std::int32_t c = b.CurveColor;
            gl->glDisable(GL_TEXTURE_1D);
            gl->glDisable(GL_LIGHTING);
            // Red is the low byte of the colour, then green, then blue.
            gl->glColor4f(float(c & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float((c >> 16) & 0xFF) / 255,
                          1);
            gl->glLineWidth(2);
            gl->glBegin(GL_LINE_STRIP);
            for (const complex &pt : work) {
                const double z = z0 + D * BoreholeDepthFraction(pt.re, wFirst, wLast);
                double u = (pt.im - range.re) / (range.im - range.re);
                if (!std::isfinite(u))
                    u = 0.5;
                const QVector3D v = axes.ToGL(P.re + (u - 0.5) * w, P.im, z);
                gl->glVertex3f(v.x(), v.y(), v.z());
            }
            gl->glEnd();
            gl->glLineWidth(1);
            gl->glEnable(GL_LIGHTING);
            continue;
        }
        QImage &picture = s.BoreholePictures[i];
        if (picture.isNull())
            picture = BoreholeColumnPicture(b, hp, range.re, range.im, s.Colours);
        // The radius is half the given percent of the bottom and depth axis lengths added
        // together, in canvas units.
        const double r = double(axes.BottomLength() + axes.DepthLength()) * b.WidthPercent / 100 / 2;
        const QVector3D top = axes.ToCanvas(P.re, P.im, z0), bottom = axes.ToCanvas(P.re, P.im, z1);
        f.BindTexture(picture);
        gl->glColor4f(1, 1, 1, 1);
        constexpr int segments = 15;
        const double step = 2 * M_PI / segments;
        // The cylinder is 15 flat quads around the vertical axis, built in canvas coordinates and
        // turned into GL coordinates corner by corner.
        for (int k = 0; k < segments; ++k) {
            const double a = k * step, a2 = a + step;
            const QVector3D c0(top.x() + float(r * std::cos(a)), top.y(), top.z() + float(r * std::sin(a)));
            const QVector3D c1(top.x() + float(r * std::cos(a2)), top.y(), top.z() + float(r * std::sin(a2)));
            const QVector3D c2(c1.x(), bottom.y(), c1.z()), c3(c0.x(), bottom.y(), c0.z());
            const QVector3D g[4] = {Axes3d::CanvasToGL(c0), Axes3d::CanvasToGL(c1), Axes3d::CanvasToGL(c2),
                                    Axes3d::CanvasToGL(c3)};
            // Outward: the radial direction at the segment's middle (canvas z is GL -z).
            const double am = a + step / 2;
            const std::array<double, 3> n{std::cos(am), 0.0, -std::sin(am)};
            const float L = (c0 - c1).length();
            const float R = L * segments / float(hp);
            gl->glBegin(GL_QUADS);
            gl->glNormal3f(float(n[0]), float(n[1]), float(n[2]));
            gl->glTexCoord2f(float(k) / 14 * R, 0);
            gl->glVertex3f(g[0].x(), g[0].y(), g[0].z());
            gl->glTexCoord2f(float(k + 1) / 14 * R, 0);
            gl->glVertex3f(g[1].x(), g[1].y(), g[1].z());
            gl->glTexCoord2f(float(k + 1) / 14 * R, 1);
            gl->glVertex3f(g[2].x(), g[2].y(), g[2].z());
            gl->glTexCoord2f(float(k) / 14 * R, 1);
            gl->glVertex3f(g[3].x(), g[3].y(), g[3].z());
            gl->glEnd();
        }
        f.ReleaseTexture();
    }
}

void drawGroundTexture(FenceDrawState &s, const Plot3dFrame &f)
{
    if (s.GroundTexture.isNull() || s.GroundCorners.size() < 4)
        return;
    const Axes3d &axes = f.chart->Axes;
    std::array<QVector3D, 4> c;
    for (std::size_t i = 0; i < 4; ++i)
        c[i] = axes.ToGL(s.GroundCorners[i].re, s.GroundCorners[i].im, axes.Left.cmax());
    f.TexturedQuad(s.GroundTexture, c);
}

} // namespace

void Draw3DScene(FenceDrawState &s, const Plot3dFrame &f)
{
    // Counters are reset first, so an early return reports zeros.
    s.LastPolygons = s.LastTriangles = s.LastBackFacing = 0;
    if (!s.Scene || s.Scene->Lines.size() < 2)
        return;
    QOpenGLFunctions_1_1 *gl = f.gl;
    const bool transparent = IsTransparentMode(s.OpacityCurve);
    s.LastTransparent = transparent;
    drawBoreholeLogs(s, f);
    drawGroundTexture(s, f);
    // The palette texture is built only when none is cached.
    if (s.PaletteTexture.isNull())
        s.BuildPaletteTexture();
    gl->glColor4f(1, 1, 1, 1);
    f.BindTexture(s.PaletteTexture);
    BuildPolygonLists(s.Scene->Lines, s.Scene->ActiveParameter, f.chart->Axes, s.Lists);
    aroffloat3dM &V = s.Lists.SceneVertices;
    // Window coordinates of every vertex, for the facing test.
    aroffloat3dM W(V.size());
    for (std::size_t i = 0; i < V.size(); ++i) {
        const QVector3D q = f.Project(QVector3D(float(V[i].X), float(V[i].Y), float(V[i].Z)));
        W[i] = {q.x(), q.y(), q.z(), V[i].W};
    }
    auto drawPolygon = [&](const ele &e) {
        // Facing is judged from the first three window-space vertices. A back-facing polygon gets
        // its normal flipped, so both sides are lit alike.
        const bool front = IsFrontFacing(W[e.Indices[0]], W[e.Indices[1]], W[e.Indices[2]]);
        if (!front)
            ++s.LastBackFacing;
        if (e.Indices.size() == 3) {
            ++s.LastTriangles;
            gl->glBegin(GL_TRIANGLES);
        } else
            gl->glBegin(GL_POLYGON);
        ++s.LastPolygons;
        const double sign = front ? 1.0 : -1.0;
        gl->glNormal3f(float(sign * e.Normal[0]), float(sign * e.Normal[1]), float(sign * e.Normal[2]));
        for (std::int32_t k : e.Indices) {
            const float3d &v = V[std::size_t(k)];
            if (transparent)
                gl->glColor4f(1, 1, 1, float(InterpolateInPairs(s.OpacityCurve, v.W) / 100));
            gl->glTexCoord1f(float(s.Colours.ValueToTexCoord(v.W)));
            gl->glVertex3f(float(v.X), float(v.Y), float(v.Z));
        }
        gl->glEnd();
    };
    if (transparent) {
        gl->glEnable(GL_BLEND);
        gl->glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Depth writes are off so that blended polygons behind an already drawn one are not
        // discarded.
        gl->glDepthMask(GL_FALSE);
        // Each centroid's W is replaced by its window depth, which is the sort key.
        for (float3d &c : s.Lists.PolygonCentroids)
            c.W = f.Project(QVector3D(float(c.X), float(c.Y), float(c.Z))).z();
        s.Lists.DrawOrder = SortByDepthKey(s.Lists.PolygonCentroids);
        // Farthest first: the largest window depth is drawn first.
        for (auto it = s.Lists.DrawOrder.rbegin(); it != s.Lists.DrawOrder.rend(); ++it)
            drawPolygon(s.Lists.ScenePolygons[std::size_t(*it)]);
    } else {
        for (const ele &e : s.Lists.ScenePolygons)
            drawPolygon(e);
    }
    f.ReleaseTexture();
    // Blending and depth writes are restored on both paths.
    gl->glDisable(GL_BLEND);
    gl->glDepthMask(GL_TRUE);
    gl->glColor4f(1, 1, 1, 1);
}

void DrawColorLegend(FenceDrawState &s, QPainter &p)
{
    if (!s.Scene || s.Scene->Lines.size() < 2 || s.Colours.ColorTable.empty())
        return;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    const int h = std::max(1, QFontMetrics(font).height());
    // The bar is n pixels high, LegendTop..LegendBottom inclusive, and drawn one text line lower.
    const int n = s.LegendBottom - s.LegendTop + 1;
    if (n < 2)
        return;
    const int L = s.LegendLeft, T = s.LegendTop;
    const int H = int(s.Colours.ColorTable.size()) - 1;
    for (int c = 0; c < n; ++c) {
        // Row 0 takes the last table entry and the bottom row the first. With 256 entries and n =
        // 101, row 50 gives 255 - nearbyint(127.5) = 127.
        const std::int32_t col =
            s.Colours.ColorTable[std::size_t(H - int(std::nearbyint(double(c) * H / (n - 1))))];
        p.setPen(QColor(col & 0xFF, (col >> 8) & 0xFF, (col >> 16) & 0xFF));
        p.drawLine(L, T + h + c, L + 15, T + h + c);
    }
    const complex lim = s.Colours.Limits();
    const bool logScale = s.Colours.LogScale();
    arofdoubleM ticks =
        LegendTickValues(n, h, lim.re, lim.im, logScale, s.Colours.Palette.Stepped, s.Colours.Palette.Steps);
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(L, T + h, 16, n);
    arofdoubleM rounded = ticks;
    RoundLegendValues(rounded, 0.05, logScale);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(Qt::white);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double fr = LegendFraction(ticks[i], lim.re, lim.im, logScale);
        // Fraction 0 maps to the bar's bottom row and 1 to its top; h is the offset of one text
        // line.
        const double y = (n - 1 + h) - fr * (n - 1);
        p.drawLine(L + 15, T + int(std::nearbyint(y)), L + 18, T + int(std::nearbyint(y)));
        const QString text = QString::fromStdString(FormatAgainstNeighbours(int(i), rounded, 1.0));
        p.drawText(QPointF(L + 20, T + std::nearbyint(y - h / 2.0) + h * 0.8), text);
    }
    // What the colours stand for, under the bar, clear of its lowest label.
    if (s.Colours.ActiveParameter == 0)
        p.drawText(QPointF(L, T + n + 2.6 * h), QStringLiteral("\u03c1, \u03a9\u00b7m"));
    p.setBackgroundMode(Qt::TransparentMode);
}

} // namespace qelt
