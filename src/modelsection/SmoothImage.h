#pragma once
// Off-screen OpenGL rendering of the smooth image: a context on an off-screen surface with a
// framebuffer of the picture's size, the palette as a one-dimensional texture (nearest
// filtering, so every pixel shows an exact palette colour), and the scene drawn with an
// orthographic projection in picture pixels, rows growing downwards.
#include "modelsection/SmoothImageGeometry.h"

#include <QImage>

#include <memory>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_1_1;

namespace qelt
{

class SmoothImageGL
{
  public:
    SmoothImageGL();
    ~SmoothImageGL();
    SmoothImageGL(const SmoothImageGL &) = delete;
    SmoothImageGL &operator=(const SmoothImageGL &) = delete;

    // Releases any old context, then makes a context and framebuffer of w x h pixels. False
    // when no OpenGL context can be made here (no display, no driver).
    bool CreateGLContext(int w, int h);
    void ReleaseGLContext();
    bool HasContext() const { return context_ != nullptr; }
    // The palette's colour table (up to 1025 entries, else a range error) as texels and the
    // 1-D texture made from them in the current context.
    void UploadPaletteTexture(const arofintM &colorTable);
    void FreePaletteTexels();
    bool HasTexels() const { return !texels_.empty(); }
    const std::vector<std::uint8_t> &PaletteTexels() const { return texels_; }
    // Draws the scene and returns the picture (clear colour RGB 255, 255, 254 where nothing
    // is drawn); a null image without a context. The texture is made first when missing.
    QImage Render(const SmoothScene &scene, const arofintM &colorTable);

  private:
    bool makeCurrent();
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
    QOpenGLFunctions_1_1 *gl_ = nullptr;
    std::vector<std::uint8_t> texels_;
    unsigned texture_ = 0;
    int width_ = 0, height_ = 0;
};

} // namespace qelt
