#include "fence3d/Plot3d.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <array>
#include <cmath>
#include <utility>

namespace qelt
{

namespace
{

QSurfaceFormat chartFormat(int samples)
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(24);
    f.setStencilBufferSize(8);
    f.setSamples(samples);
    return f;
}

QOpenGLFunctions_1_1 *functionsOf(QOpenGLContext *context)
{
    if (!context)
        return nullptr;
    auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context);
    if (gl)
        gl->initializeOpenGLFunctions();
    return gl;
}

void vertex(QOpenGLFunctions_1_1 *gl, const QVector3D &v)
{
    gl->glVertex3f(v.x(), v.y(), v.z());
}

QFont labelFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(11);
    return font;
}

QFont titleFont()
{
    QFont font = labelFont();
    font.setPixelSize(15);
    return font;
}

// The box a text is drawn in: its advance and line height, a pixel either side for smoothing.
QSizeF textSize(const QFontMetricsF &fm, const QString &text)
{
    return {fm.horizontalAdvance(text) + 2, fm.height()};
}

// Space between a tick and its label, and between the labels and the title.
double gapOf(const QFontMetricsF &label)
{
    return std::max(2.0, label.height() / 4);
}

// An axis of the box in GL coordinates: its line, the direction its ticks point out of the box,
// and its labels at their tick points.
struct AxisTexts {
    int Axis;
    QVector3D From, To, Outward;
    std::vector<std::pair<QVector3D, QString>> Ticks;
    QString Title;
};

BoxAxisEdges axisEdges(const Plot3dRenderer &r)
{
    const Axes3d &a = r.Axes;
    return AxisEdgesFacingCamera(
        r.Camera, r.BoxCentre(), r.BoxRadius(),
        QVector3D(float(a.BottomLength()), float(a.LeftLength()), float(a.DepthLength())));
}

std::array<AxisTexts, 3> axisTexts(const Plot3dRenderer &r)
{
    const Axes3d &a = r.Axes;
    const float B = float(a.BottomLength()), H = float(a.LeftLength()), D = float(a.DepthLength());
    const BoxAxisEdges e = axisEdges(r);
    const float bz = e.BottomAxisZ, dx = e.DepthAxisX, lx = e.LeftAxisX, lz = e.LeftAxisZ;
    auto number = [](double v) { return QString::number(v, 'g', 6); };
    std::array<AxisTexts, 3> out{{{0, {0, -H, bz}, {B, -H, bz}, e.BottomOutward, {}, r.Titles[0]},
                                  {1, {dx, -H, 0}, {dx, -H, -D}, e.DepthOutward, {}, r.Titles[1]},
                                  {2, {lx, 0, lz}, {lx, -H, lz}, e.LeftOutward, {}, r.Titles[2]}}};
    for (double v : a.Bottom.labelValues(a.Bottom.calcIncrement(8)))
        out[0].Ticks.push_back({{float(a.Bottom.ValueToPos(v)), -H, bz}, number(v)});
    for (double v : a.Depth.labelValues(a.Depth.calcIncrement(8)))
        out[1].Ticks.push_back({{dx, -H, -float(a.Depth.ValueToPos(v))}, number(v)});
    for (double v : a.Left.labelValues(a.Left.calcIncrement(8)))
        out[2].Ticks.push_back({{lx, -float(a.Left.ValueToPos(v)), lz}, number(v * r.LeftDisplayScale)});
    return out;
}

float tickLength(const Axes3d &a)
{
    return 0.02f * float(std::max(a.BottomLength(), a.DepthLength()));
}

// The screen factor that fits the box, its ticks and (scaled to the viewport's pixels) the
// overlay's margins into a w x h viewport.
float fitFactor(const Plot3dRenderer &r, int w, int h, double overlayScale)
{
    const float t = r.AxesVisible ? tickLength(r.Axes) : 0;
    const QVector3D size(float(r.Axes.BottomLength()) + 2 * t, float(r.Axes.LeftLength()),
                         float(r.Axes.DepthLength()) + 2 * t);
    return BoxFitFactor(r.Camera, r.BoxCentre(), r.BoxRadius(), size, w, h,
                        r.OverlayMargins() * std::max(1e-3, overlayScale));
}

} // namespace

// ---- Frame helpers --------------------------------------------------------------------------

void Plot3dFrame::BindTexture(const QImage &picture) const
{
    const bool oneD = picture.height() == 1;
    const unsigned id = chart->TextureFor(picture, oneD);
    const GLenum target = oneD ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    gl->glEnable(target);
    gl->glBindTexture(target, id);
    gl->glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void Plot3dFrame::ReleaseTexture() const
{
    gl->glBindTexture(GL_TEXTURE_1D, 0);
    gl->glBindTexture(GL_TEXTURE_2D, 0);
    gl->glDisable(GL_TEXTURE_1D);
    gl->glDisable(GL_TEXTURE_2D);
}

void Plot3dFrame::TexturedQuad(const QImage &picture, const std::array<QVector3D, 4> &c) const
{
    if (picture.isNull())
        return;
    gl->glDisable(GL_TEXTURE_1D);
    BindTexture(picture);
    gl->glColor4f(1, 1, 1, 1);
    const QVector3D n = QVector3D::normal(c[0], c[1], c[2]);
    gl->glBegin(GL_QUADS);
    gl->glNormal3f(n.x(), n.y(), n.z());
    const float tc[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        gl->glTexCoord2f(tc[i][0], tc[i][1]);
        vertex(gl, c[std::size_t(i)]);
    }
    gl->glEnd();
    ReleaseTexture();
}

// ---- Renderer -------------------------------------------------------------------------------

Plot3dRenderer::Plot3dRenderer() = default;
Plot3dRenderer::~Plot3dRenderer() = default;

QVector3D Plot3dRenderer::BoxCentre() const
{
    return {float(Axes.BottomLength()) / 2, -float(Axes.LeftLength()) / 2, -float(Axes.DepthLength()) / 2};
}

float Plot3dRenderer::BoxRadius() const
{
    const QVector3D half(float(Axes.BottomLength()), float(Axes.LeftLength()), float(Axes.DepthLength()));
    return std::max(1.0f, half.length() / 2);
}

QMatrix4x4 Plot3dRenderer::Mvp(int w, int h, double overlayScale) const
{
    w = std::max(1, w);
    h = std::max(1, h);
    return Camera.Projection(w, h, BoxRadius(), fitFactor(*this, w, h, overlayScale)) *
           Camera.ModelView(BoxCentre(), BoxRadius());
}

QMarginsF Plot3dRenderer::OverlayMargins() const
{
    if (!AxesVisible)
        return {};
    const QFontMetricsF label(labelFont()), title(titleFont());
    double lw = 0, tw = 0;
    for (const AxisTexts &a : axisTexts(*this)) {
        for (const auto &tick : a.Ticks)
            lw = std::max(lw, textSize(label, tick.second).width());
        tw = std::max(tw, textSize(title, a.Title).width());
    }
    const double lh = label.height(), th = title.height(), g = gapOf(label);
    // How far past the tick ends the labels and the titles reach, whatever an axis' direction d
    // on the screen: a w x h text centred a gap and its support (|dx| w / 2 + |dy| h / 2) beyond
    // a point reaches at most w + h / 4 past it across and h + w / 4 up or down; a title sits a
    // gap and its own support beyond its labels.
    const double x = 3 * g + lw + lh / 2 + tw + th / 4;
    const double y = 3 * g + lh + lw / 2 + th + tw / 4;
    return {x, y, x, y};
}

std::vector<Plot3dText> Plot3dRenderer::OverlayTexts(int w, int h) const
{
    std::vector<Plot3dText> out;
    if (!AxesVisible)
        return out;
    w = std::max(1, w);
    h = std::max(1, h);
    const QMatrix4x4 mvp = Mvp(w, h);
    const auto project = [&](const QVector3D &v) { return ProjectToWindow(mvp, v, w, h).toPointF(); };
    const auto dot = [](const QPointF &a, const QPointF &b) { return a.x() * b.x() + a.y() * b.y(); };
    const auto unit = [&](const QPointF &v) {
        const double n = std::sqrt(dot(v, v));
        return n > 1e-6 ? v / n : QPointF();
    };
    const QFontMetricsF label(labelFont()), title(titleFont());
    const double g = gapOf(label);
    const QPointF centre = project(BoxCentre());
    const float t = tickLength(Axes);
    // The box's outline on the screen (none when a corner is behind the camera).
    std::vector<QPointF> corners;
    const float B = float(Axes.BottomLength()), H = float(Axes.LeftLength()), D = float(Axes.DepthLength());
    bool inFront = true;
    for (const float x : {0.0f, B})
        for (const float y : {0.0f, -H})
            for (const float z : {0.0f, -D}) {
                corners.push_back(project({x, y, z}));
                inFront = inFront && (mvp * QVector4D(x, y, z, 1)).w() > 0;
            }
    if (!inFront)
        corners.clear();
    for (const AxisTexts &a : axisTexts(*this)) {
        const QPointF p0 = project(a.From), p1 = project(a.To);
        const QVector3D mid3 = (a.From + a.To) / 2;
        const QPointF mid = project(mid3), tick = project(mid3 + a.Outward * t) - mid;
        // Outward on the screen: across the axis, away from the box's middle (or, where the axis
        // passes through it, on the side its ticks point to).
        QPointF d;
        const QPointF along = unit(p1 - p0);
        if (!along.isNull()) {
            d = QPointF(-along.y(), along.x());
            double side = dot(d, mid - centre);
            if (std::abs(side) < 1)
                side = dot(d, tick);
            if (side < 0)
                d = -d;
        } else {
            d = unit(tick);
            if (d.isNull())
                d = unit(mid - centre);
            if (d.isNull())
                d = QPointF(0, 1);
        }
        const auto support = [&](const QSizeF &s) {
            return std::abs(d.x()) * s.width() / 2 + std::abs(d.y()) * s.height() / 2;
        };
        // A text a gap beyond its point, and beyond the box's outline where the axis' edge lies
        // inside it (an axis seen end on, or a floor edge seen from high above).
        const auto place = [&](const QPointF &from, double offset, const QSizeF &s) {
            offset = std::max(offset, OutlineClearance(corners, from, d, s.grownBy({g, g, g, g})));
            const QPointF c = from + d * offset;
            return QRectF(c.x() - s.width() / 2, c.y() - s.height() / 2, s.width(), s.height());
        };
        // The labels' farthest reach from the axis line along d: the title goes beyond it.
        double reach = 0;
        for (const auto &[at, text] : a.Ticks) {
            const QPointF q = project(at);
            const double tickAlong = std::max(0.0, dot(d, project(at + a.Outward * t) - q));
            const QSizeF s = textSize(label, text);
            const QRectF r = place(q, tickAlong + g + support(s), s);
            out.push_back({r, text, a.Axis, false});
            reach = std::max(reach, dot(d, r.center() - p0) + support(s));
        }
        const QSizeF s = textSize(title, a.Title);
        out.push_back({place(mid, reach - dot(d, mid - p0) + g + support(s), s), a.Title, a.Axis, true});
    }
    return out;
}

void Plot3dRenderer::ClearTextureCache()
{
    for (const auto &entry : textures_)
        staleContexts_.insert(entry.first.first);
}

unsigned Plot3dRenderer::TextureFor(const QImage &picture, bool oneD)
{
    const void *ctx = QOpenGLContext::currentContext();
    const auto key = std::make_pair(ctx, picture.cacheKey());
    auto it = textures_.find(key);
    if (it != textures_.end())
        return it->second;
    QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    GLuint id = 0;
    gl_->glGenTextures(1, &id);
    const GLenum target = oneD ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    gl_->glBindTexture(target, id);
    // The palette is sampled at its entries (no blending of neighbouring colours); pictures
    // are smoothed and repeat.
    const GLint filter = oneD ? GL_NEAREST : GL_LINEAR;
    gl_->glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    gl_->glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    gl_->glTexParameteri(target, GL_TEXTURE_WRAP_S, oneD ? GL_CLAMP : GL_REPEAT);
    gl_->glTexParameteri(target, GL_TEXTURE_WRAP_T, oneD ? GL_CLAMP : GL_REPEAT);
    if (oneD)
        gl_->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, rgba.width(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                          rgba.constBits());
    else
        gl_->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, rgba.width(), rgba.height(), 0, GL_RGBA,
                          GL_UNSIGNED_BYTE, rgba.constBits());
    textures_[key] = id;
    return id;
}

void Plot3dRenderer::drawBox(QOpenGLFunctions_1_1 *gl, float z)
{
    const float B = float(Axes.BottomLength()), H = float(Axes.LeftLength());
    // Back wall (the left, bottom and right walls are transparent), at depth z on the box's far
    // side. A line at the wall's end of the depth axis lies in the wall's plane: the wall's depths
    // are pushed back a little, or the two would tie pixel by pixel and the section show
    // speckled with the wall's colour.
    gl->glEnable(GL_POLYGON_OFFSET_FILL);
    gl->glPolygonOffset(1.0f, 2.0f);
    gl->glColor4f(BackWall.redF(), BackWall.greenF(), BackWall.blueF(), 1);
    gl->glNormal3f(0, 0, 1);
    gl->glBegin(GL_QUADS);
    gl->glVertex3f(0, -H, z);
    gl->glVertex3f(B, -H, z);
    gl->glVertex3f(B, 0, z);
    gl->glVertex3f(0, 0, z);
    gl->glEnd();
    gl->glPolygonOffset(0.0f, 0.0f);
    gl->glDisable(GL_POLYGON_OFFSET_FILL);
}

void Plot3dRenderer::drawAxes(QOpenGLFunctions_1_1 *gl, float z)
{
    const float B = float(Axes.BottomLength()), H = float(Axes.LeftLength()), D = float(Axes.DepthLength());
    const float t = tickLength(Axes);
    gl->glColor4f(0.25f, 0.25f, 0.25f, 1);
    gl->glBegin(GL_LINES);
    // Box edges of the floor, of the back wall (at depth z) and the vertical axis' edge.
    const std::array<AxisTexts, 3> axes = axisTexts(*this);
    const float edges[][6] = {{0, -H, 0, B, -H, 0},  {B, -H, 0, B, -H, -D}, {B, -H, -D, 0, -H, -D},
                              {0, -H, -D, 0, -H, 0}, {0, 0, z, 0, -H, z},   {B, 0, z, B, -H, z},
                              {0, 0, z, B, 0, z}};
    for (const auto &e : edges) {
        gl->glVertex3f(e[0], e[1], e[2]);
        gl->glVertex3f(e[3], e[4], e[5]);
    }
    vertex(gl, axes[2].From);
    vertex(gl, axes[2].To);
    // Each axis' ticks at its labels' points, pointing out of the box.
    for (const AxisTexts &a : axes)
        for (const auto &tick : a.Ticks) {
            vertex(gl, tick.first);
            vertex(gl, tick.first + a.Outward * t);
        }
    gl->glEnd();
}

void Plot3dRenderer::RenderGL(QOpenGLFunctions_1_1 *gl, int w, int h, double overlayScale)
{
    gl_ = gl;
    const void *ctx = QOpenGLContext::currentContext();
    if (staleContexts_.erase(ctx)) {
        for (auto it = textures_.begin(); it != textures_.end();) {
            if (it->first.first == ctx) {
                GLuint id = it->second;
                gl->glDeleteTextures(1, &id);
                it = textures_.erase(it);
            } else
                ++it;
        }
    }
    lastW_ = std::max(1, w);
    lastH_ = std::max(1, h);
    const QMatrix4x4 projection =
        Camera.Projection(lastW_, lastH_, BoxRadius(), fitFactor(*this, lastW_, lastH_, overlayScale));
    const QMatrix4x4 modelView = Camera.ModelView(BoxCentre(), BoxRadius());
    lastMvp_ = projection * modelView;
    gl->glViewport(0, 0, lastW_, lastH_);
    gl->glClearColor(Background.redF(), Background.greenF(), Background.blueF(), 1);
    gl->glClearDepth(1.0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadMatrixf(projection.constData());
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
    // The light shines along the view direction (fixed to the camera).
    const GLfloat ambient[4] = {LightAmbient, LightAmbient, LightAmbient, 1};
    const GLfloat diffuse[4] = {LightDiffuse, LightDiffuse, LightDiffuse, 1};
    const GLfloat none[4] = {0, 0, 0, 1};
    const GLfloat direction[4] = {0, 0, 1, 0};
    gl->glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    gl->glLightfv(GL_LIGHT0, GL_AMBIENT, none);
    gl->glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    gl->glLightfv(GL_LIGHT0, GL_SPECULAR, none);
    gl->glLightfv(GL_LIGHT0, GL_POSITION, direction);
    gl->glDisable(GL_LIGHT1);
    gl->glDisable(GL_LIGHT2);
    gl->glLoadMatrixf(modelView.constData());
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glDepthMask(GL_TRUE);
    gl->glDisable(GL_CULL_FACE);
    gl->glShadeModel(GL_SMOOTH);

    gl->glDisable(GL_LIGHTING);
    const float wall = BackWallDepth(Camera, BoxCentre(), BoxRadius(), float(Axes.DepthLength()));
    if (AxesVisible && AxesBehind) {
        drawBox(gl, wall);
        drawAxes(gl, wall);
    }
    gl->glEnable(GL_LIGHTING);
    gl->glEnable(GL_LIGHT0);
    gl->glEnable(GL_NORMALIZE);
    gl->glEnable(GL_COLOR_MATERIAL);
    gl->glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    gl->glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    if (SceneDrawHook) {
        Plot3dFrame frame;
        frame.gl = gl;
        frame.chart = this;
        frame.mvp = lastMvp_;
        frame.width = lastW_;
        frame.height = lastH_;
        SceneDrawHook(frame);
    }
    gl->glDisable(GL_LIGHTING);
    if (AxesVisible && !AxesBehind) {
        drawBox(gl, wall);
        drawAxes(gl, wall);
    }
    // Leave the state as QPainter expects it.
    gl->glDisable(GL_COLOR_MATERIAL);
    gl->glDisable(GL_NORMALIZE);
    gl->glDisable(GL_LIGHT0);
    gl->glDisable(GL_DEPTH_TEST);
    gl->glDisable(GL_BLEND);
    gl->glDisable(GL_TEXTURE_1D);
    gl->glDisable(GL_TEXTURE_2D);
    gl->glDepthMask(GL_TRUE);
    gl->glMatrixMode(GL_PROJECTION);
    gl->glLoadIdentity();
    gl->glMatrixMode(GL_MODELVIEW);
    gl->glLoadIdentity();
}

void Plot3dRenderer::PaintOverlay(QPainter &p, int w, int h)
{
    p.setPen(Qt::black);
    for (const Plot3dText &text : OverlayTexts(w, h)) {
        p.setFont(text.Title ? titleFont() : labelFont());
        p.drawText(text.Rect, Qt::AlignCenter | Qt::TextDontClip, text.Text);
    }
    if (AfterPaintHook)
        AfterPaintHook(p, QSize(w, h));
}

// ---- Off-screen path ------------------------------------------------------------------------

Plot3dOffscreen::Plot3dOffscreen() = default;

Plot3dOffscreen::~Plot3dOffscreen()
{
    if (context_ && surface_ && context_->makeCurrent(surface_.get())) {
        fbo_.reset();
        context_->doneCurrent();
    }
}

bool Plot3dOffscreen::Create(QString *why)
{
    if (context_)
        return true;
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(chartFormat(0));
    if (!context->create()) {
        if (why)
            *why = QStringLiteral("No OpenGL context can be created on this display.");
        return false;
    }
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get()) || !functionsOf(context.get())) {
        if (why)
            *why = QStringLiteral("The OpenGL context offers no compatibility profile.");
        return false;
    }
    context->doneCurrent();
    context_ = std::move(context);
    surface_ = std::move(surface);
    return true;
}

QImage Plot3dOffscreen::Render(Plot3dRenderer &chart, int w, int h, double overlayScale)
{
    w = std::max(1, w);
    h = std::max(1, h);
    if (!Create() || !context_->makeCurrent(surface_.get()))
        return {};
    QOpenGLFunctions_1_1 *gl = functionsOf(context_.get());
    if (!gl)
        return {};
    if (!fbo_ || fbo_->width() != w || fbo_->height() != h) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::CombinedDepthStencil);
        fbo_ = std::make_unique<QOpenGLFramebufferObject>(w, h, format);
        if (!fbo_->isValid()) {
            fbo_.reset();
            context_->doneCurrent();
            return {};
        }
    }
    fbo_->bind();
    chart.RenderGL(gl, w, h, std::max(1.0, overlayScale));
    gl->glFinish();
    // Rows from the top, as the window shows them.
    QImage image = fbo_->toImage(true).convertToFormat(QImage::Format_RGB32);
    fbo_->release();
    context_->doneCurrent();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The projection depends on the frame's proportions and on its labels' size against it only
    // (the frame was drawn with labels k times larger): the overlay laid out for the smaller frame
    // and scaled up lands on the same points.
    const double k = std::max(1.0, overlayScale);
    p.scale(k, k);
    chart.PaintOverlay(p, int(std::lround(w / k)), int(std::lround(h / k)));
    return image;
}

// ---- Widget ---------------------------------------------------------------------------------

Plot3dWidget::Plot3dWidget(QWidget *parent) : QOpenGLWidget(parent)
{
    setFormat(chartFormat(4));
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Use mouse dragging to rotate image. Mouse wheel to zoom on/off."));
}

Plot3dWidget::~Plot3dWidget()
{
    makeCurrent();
    Renderer.ClearTextureCache();
    doneCurrent();
}

void Plot3dWidget::initializeGL()
{
    glUsable_ = functionsOf(context()) != nullptr;
}

void Plot3dWidget::paintGL()
{
    QOpenGLFunctions_1_1 *gl = glUsable_ ? functionsOf(context()) : nullptr;
    const qreal ratio = devicePixelRatioF();
    if (gl)
        Renderer.RenderGL(gl, int(width() * ratio), int(height() * ratio), ratio);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!gl) {
        p.fillRect(rect(), Qt::white);
        p.drawText(rect(), Qt::AlignCenter,
                   QStringLiteral("OpenGL (compatibility profile) is not available."));
        return;
    }
    Renderer.PaintOverlay(p, width(), height());
}

QImage Plot3dWidget::RenderFrame(int w, int h, double overlayScale)
{
    return offscreen_.Render(Renderer, w > 0 ? w : width(), h > 0 ? h : height(), overlayScale);
}

void Plot3dWidget::ClearTextureCache()
{
    Renderer.ClearTextureCache();
}

void Plot3dWidget::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        rotating_ = true;
        rotateFrom_ = e->position().toPoint();
    }
    if (MouseDown)
        MouseDown(e);
}

void Plot3dWidget::mouseMoveEvent(QMouseEvent *e)
{
    if (rotating_ && (e->buttons() & Qt::LeftButton)) {
        const QPoint d = e->position().toPoint() - rotateFrom_;
        rotateFrom_ = e->position().toPoint();
        Camera3d &c = Renderer.Camera;
        c.Rotation = std::fmod(c.Rotation + d.x() * 0.5 + 720.0, 360.0);
        c.Elevation = Camera3d::UprightElevation(c.Elevation - d.y() * 0.5);
        update();
    }
    if (MouseMove)
        MouseMove(e);
}

void Plot3dWidget::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        rotating_ = false;
    if (MouseUp)
        MouseUp(e);
}

void Plot3dWidget::wheelEvent(QWheelEvent *e)
{
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0 && Wheel)
        Wheel(steps);
    e->accept();
}

} // namespace qelt
