#include "fence3d/Plot3d.h"

#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <cmath>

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

QMatrix4x4 Plot3dRenderer::Mvp(int w, int h) const
{
    return Camera.Projection(w, h, BoxRadius()) * Camera.ModelView(BoxCentre(), BoxRadius());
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
    const float t = 0.02f * std::max(B, D); // tick length
    gl->glColor4f(0.25f, 0.25f, 0.25f, 1);
    gl->glBegin(GL_LINES);
    // Box edges of the floor and of the back wall (at depth z).
    const float edges[][6] = {{0, -H, 0, B, -H, 0},  {B, -H, 0, B, -H, -D}, {B, -H, -D, 0, -H, -D},
                              {0, -H, -D, 0, -H, 0}, {0, 0, 0, 0, -H, 0},   {0, 0, z, 0, -H, z},
                              {B, 0, z, B, -H, z},   {0, 0, z, B, 0, z}};
    for (const auto &e : edges) {
        gl->glVertex3f(e[0], e[1], e[2]);
        gl->glVertex3f(e[3], e[4], e[5]);
    }
    for (double v : Axes.Bottom.labelValues(Axes.Bottom.calcIncrement(8))) {
        const float x = float(Axes.Bottom.ValueToPos(v));
        gl->glVertex3f(x, -H, 0);
        gl->glVertex3f(x, -H, t);
    }
    for (double v : Axes.Depth.labelValues(Axes.Depth.calcIncrement(8))) {
        const float z = -float(Axes.Depth.ValueToPos(v));
        gl->glVertex3f(B, -H, z);
        gl->glVertex3f(B + t, -H, z);
    }
    for (double v : Axes.Left.labelValues(Axes.Left.calcIncrement(8))) {
        const float y = -float(Axes.Left.ValueToPos(v));
        gl->glVertex3f(0, y, 0);
        gl->glVertex3f(-t, y, 0);
    }
    gl->glEnd();
}

void Plot3dRenderer::RenderGL(QOpenGLFunctions_1_1 *gl, int w, int h)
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
    lastMvp_ = Mvp(lastW_, lastH_);
    gl->glViewport(0, 0, lastW_, lastH_);
    gl->glClearColor(Background.redF(), Background.greenF(), Background.blueF(), 1);
    gl->glClearDepth(1.0);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl->glMatrixMode(GL_PROJECTION);
    const QMatrix4x4 projection = Camera.Projection(lastW_, lastH_, BoxRadius());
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
    const QMatrix4x4 modelView = Camera.ModelView(BoxCentre(), BoxRadius());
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
    const QMatrix4x4 mvp = Mvp(std::max(1, w), std::max(1, h));
    auto project = [&](const QVector3D &v) {
        const QVector3D q = ProjectToWindow(mvp, v, std::max(1, w), std::max(1, h));
        return QPointF(q.x(), q.y());
    };
    if (AxesVisible) {
        const float B = float(Axes.BottomLength()), H = float(Axes.LeftLength()),
                    D = float(Axes.DepthLength());
        const float t = 0.05f * std::max(B, D);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setBold(true);
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(Qt::black);
        const QFontMetrics fm(font);
        auto label = [&](const QPointF &at, const QString &text) {
            const QRectF r(at.x() - 60, at.y() - fm.height() / 2.0, 120, fm.height());
            p.drawText(r, Qt::AlignCenter, text);
        };
        auto number = [](double v) { return QString::number(v, 'g', 6); };
        for (double v : Axes.Bottom.labelValues(Axes.Bottom.calcIncrement(8)))
            label(project({float(Axes.Bottom.ValueToPos(v)), -H, t}), number(v));
        for (double v : Axes.Depth.labelValues(Axes.Depth.calcIncrement(8)))
            label(project({B + t * 1.6f, -H, -float(Axes.Depth.ValueToPos(v))}), number(v));
        for (double v : Axes.Left.labelValues(Axes.Left.calcIncrement(8)))
            label(project({-t * 1.6f, -float(Axes.Left.ValueToPos(v)), 0}), number(v * LeftDisplayScale));
        font.setPixelSize(15);
        p.setFont(font);
        label(project({B / 2, -H, 2.6f * t}), Titles[0]);
        label(project({B + 3.2f * t, -H, -D / 2}), Titles[1]);
        label(project({-3.2f * t, -H / 2, 0}), Titles[2]);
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
    chart.RenderGL(gl, w, h);
    gl->glFinish();
    // Rows from the top, as the window shows them.
    QImage image = fbo_->toImage(true).convertToFormat(QImage::Format_RGB32);
    fbo_->release();
    context_->doneCurrent();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The projection depends on the frame's proportions only: the overlay laid out for the
    // smaller frame and scaled up lands on the same points.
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
        Renderer.RenderGL(gl, int(width() * ratio), int(height() * ratio));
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
