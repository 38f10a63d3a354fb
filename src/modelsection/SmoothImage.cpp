/*
 * Renders a section's smooth picture offscreen with OpenGL 1.1 and returns it as an image.
 * CreateGLContext sets up a context, an offscreen surface and a framebuffer of the given size, and
 * must run before Render, which otherwise returns an empty image. UploadPaletteTexture turns the
 * colour table into a one-dimensional texture. Render uploads that texture when none exists, draws
 * the scene's triangles, fans and quads coloured by each vertex's texture coordinate, then draws
 * black lines and reads the framebuffer back. The texels_ buffer outlives the upload, and clearing
 * it with FreePaletteTexels makes the next Render upload the table again.
 */
#include "modelsection/SmoothImage.h"

#include "numerics/NumTypes.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_1_1>
#include <QOpenGLVersionFunctionsFactory>
#include <QSurfaceFormat>

namespace qelt
{

SmoothImageGL::SmoothImageGL() = default;

SmoothImageGL::~SmoothImageGL()
{
    FreePaletteTexels();
    ReleaseGLContext();
}

bool SmoothImageGL::CreateGLContext(int w, int h)
{
    // Any earlier context is released first, so a repeated call replaces it. Sizes are made
    // positive and at least 1, so -300 becomes 300 and 0 becomes 1.
    ReleaseGLContext();
    w = std::max(1, std::abs(w));
    h = std::max(1, std::abs(h));
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(32);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(format);
    // On any failure below, the new objects are freed with their unique_ptrs and the members stay
    // released, so Render returns an empty image.
    if (!context->create())
        return false;
    auto surface = std::make_unique<QOffscreenSurface>();
    surface->setFormat(context->format());
    surface->create();
    if (!surface->isValid() || !context->makeCurrent(surface.get()))
        return false;
    auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_1_1>(context.get());
    if (!gl) {
        context->doneCurrent();
        return false;
    }
    gl->initializeOpenGLFunctions();
    QOpenGLFramebufferObjectFormat fboFormat;
    fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    auto fbo = std::make_unique<QOpenGLFramebufferObject>(w, h, fboFormat);
    if (!fbo->isValid()) {
        context->doneCurrent();
        return false;
    }
    context_ = std::move(context);
    surface_ = std::move(surface);
    fbo_ = std::move(fbo);
    gl_ = gl;
    width_ = w;
    height_ = h;
    // A new context has no texture yet.
    texture_ = 0;
    return true;
}

void SmoothImageGL::ReleaseGLContext()
{
    if (context_) {
        // GL objects must be deleted while their context is current, so the texture and the
        // framebuffer go here, before doneCurrent.
        if (makeCurrent()) {
            gl_->glFinish();
            if (texture_)
                gl_->glDeleteTextures(1, &texture_);
            fbo_.reset();
        }
        context_->doneCurrent();
    }
    texture_ = 0;
    fbo_.reset();
    gl_ = nullptr;
    context_.reset();
    surface_.reset();
}

bool SmoothImageGL::makeCurrent()
{
    // Several views may render: each makes its own context current first.
    return context_ && surface_ && context_->makeCurrent(surface_.get());
}

void SmoothImageGL::UploadPaletteTexture(const arofintM &table)
{
    if (table.size() > 1025)
        throw RangeError("palette texture: more than 1025 colours");
    texels_.assign(table.size() * 4, 0);
    for (size_t i = 0; i < table.size(); ++i) {
        const std::int32_t c = table[i];
        // The low byte becomes red, the next green and the third blue, and alpha is always opaque.
        texels_[4 * i] = std::uint8_t(c & 0xFF);
        texels_[4 * i + 1] = std::uint8_t((c >> 8) & 0xFF);
        texels_[4 * i + 2] = std::uint8_t((c >> 16) & 0xFF);
        texels_[4 * i + 3] = 255;
    }
    // The texels are filled even without a context. An empty table keeps the previous texture.
    if (!makeCurrent() || table.empty())
        return;
    // The old texture is deleted so that a re-upload does not leave it behind.
    if (texture_)
        gl_->glDeleteTextures(1, &texture_);
    gl_->glGenTextures(1, &texture_);
    gl_->glBindTexture(GL_TEXTURE_1D, texture_);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl_->glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    // Nearest filtering samples only the base level: no mipmaps are needed.
    gl_->glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, GLsizei(table.size()), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texels_.data());
}

void SmoothImageGL::FreePaletteTexels()
{
    texels_.clear();
}

QImage SmoothImageGL::Render(const SmoothScene &scene, const arofintM &colorTable)
{
    if (!makeCurrent() || !fbo_)
        return {};
    if (texels_.empty() || !texture_)
        UploadPaletteTexture(colorTable);
    fbo_->bind();
    QOpenGLFunctions_1_1 &g = *gl_;
    g.glClearDepth(1.0);
    g.glViewport(0, 0, width_, height_);
    // The clear colour matches SectionTransparentRgb (blue 254), so pixels no shape covers come
    // out in that colour.
    g.glClearColor(1.0f, 1.0f, 254.0f / 255.0f, 1.0f);
    g.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    g.glMatrixMode(GL_PROJECTION);
    g.glLoadIdentity();
    // With top 0 and bottom height, y grows downward, so vertex columns and rows are image pixels.
    g.glOrtho(0, width_, height_, 0, -1, 1);
    g.glMatrixMode(GL_MODELVIEW);
    g.glLoadIdentity();
    g.glDisable(GL_LIGHTING);
    g.glDisable(GL_BLEND);
    g.glDisable(GL_DEPTH_TEST);
    g.glEnable(GL_TEXTURE_1D);
    // Modulating the texture with a white current colour leaves the palette colour unchanged.
    g.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    g.glBindTexture(GL_TEXTURE_1D, texture_);
    const GLfloat white[4] = {1, 1, 1, 1};
    g.glColor4fv(white);
    const auto put = [&g](const SmoothVertex &v) {
        g.glNormal3f(0, 0, -1);
        g.glTexCoord1f(GLfloat(v.tex));
        g.glVertex2f(GLfloat(v.column), GLfloat(v.row));
    };
    if (!scene.triangles.empty()) {
        g.glBegin(GL_TRIANGLES);
        for (const auto &t : scene.triangles)
            for (const SmoothVertex &v : t)
                put(v);
        g.glEnd();
    }
    for (const SmoothFan &f : scene.fans) {
        g.glBegin(GL_TRIANGLE_FAN);
        put(f.centre);
        for (const SmoothVertex &c : f.corners)
            put(c);
        // Repeating the first corner closes the fan all the way round.
        put(f.corners[0]);
        g.glEnd();
    }
    for (const SmoothQuad &q : scene.quads) {
        g.glBegin(GL_QUADS);
        for (const SmoothVertex &v : q.v)
            put(v);
        g.glEnd();
    }
    // Texturing is turned off so the lines come out plain black, and the white current colour is
    // restored after them.
    g.glDisable(GL_TEXTURE_1D);
    if (!scene.lines.empty()) {
        const GLfloat black[4] = {0, 0, 0, 1};
        g.glColor4fv(black);
        g.glBegin(GL_LINES);
        for (const SmoothLine &l : scene.lines) {
            g.glVertex2f(GLfloat(l.x0), GLfloat(l.y0));
            g.glVertex2f(GLfloat(l.x1), GLfloat(l.y1));
        }
        g.glEnd();
        g.glColor4fv(white);
    }
    // Render waits for the drawing to finish before reading back the bound framebuffer. The
    // conversion to RGB32 drops alpha.
    g.glFinish();
    QImage image = fbo_->toImage().convertToFormat(QImage::Format_RGB32);
    fbo_->release();
    return image;
}

} // namespace qelt
