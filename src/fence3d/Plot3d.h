#pragma once
// The 3D chart: a box with walls, axes, ticks, labels and titles, seen through a perspective
// camera, drawn with fixed-function OpenGL (compatibility context) either in a widget or into
// a framebuffer object whose picture comes back as a QImage. The scene is drawn by a hook;
// labels, titles and whatever the after-paint hook draws go over the GL picture with QPainter.
#include "fence3d/FenceScene3d.h"

#include <QImage>
#include <QOpenGLWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

class QOpenGLFunctions_1_1;
class QOpenGLContext;
class QOffscreenSurface;
class QOpenGLFramebufferObject;

namespace qelt
{

// Light of the scene: global ambient and one directional light along the view direction.
inline constexpr float LightAmbient = 0.35f;
inline constexpr float LightDiffuse = 0.65f;

class Plot3dRenderer;

// A text of the chart's overlay, in widget pixels: a tick label or an axis title.
struct Plot3dText {
    QRectF Rect;
    QString Text;
    int Axis = 0; // 0 bottom (x), 1 depth (y), 2 left (z)
    bool Title = false;
};

// What the scene hook gets while a frame is drawn: the GL functions, the frame's matrices and
// viewport, and the chart's texture helpers.
struct Plot3dFrame {
    QOpenGLFunctions_1_1 *gl = nullptr;
    Plot3dRenderer *chart = nullptr;
    QMatrix4x4 mvp;
    int width = 0;
    int height = 0;
    QVector3D Project(const QVector3D &p) const { return ProjectToWindow(mvp, p, width, height); }
    // Binds a picture as texture (1 pixel high: 1D, else 2D), enabled with GL_MODULATE.
    void BindTexture(const QImage &picture) const;
    void ReleaseTexture() const;
    // A textured quadrilateral through four GL points.
    void TexturedQuad(const QImage &picture, const std::array<QVector3D, 4> &corners) const;
};

class Plot3dRenderer
{
  public:
    Plot3dRenderer();
    ~Plot3dRenderer();

    Axes3d Axes;
    Camera3d Camera;
    bool AxesBehind = true;
    bool AxesVisible = true;
    QColor BackWall{218, 190, 182};
    QColor Background = Qt::white;
    std::array<QString, 3> Titles{QStringLiteral("x, m"), QStringLiteral("y, m"), QStringLiteral("z, m")};
    // Left axis labels show DisplayScale * value (the vertical coordinate grows downward).
    double LeftDisplayScale = -1;

    std::function<void(const Plot3dFrame &)> SceneDrawHook;
    std::function<void(QPainter &, const QSize &)> AfterPaintHook;

    // The box in GL coordinates and its centre and radius.
    QVector3D BoxCentre() const;
    float BoxRadius() const;
    // The frame's matrix: the box with its ticks fitted into the viewport less the overlay's
    // margins. overlayScale is the size of an overlay pixel in viewport pixels (device pixels,
    // or a printed picture's labels drawn larger).
    QMatrix4x4 Mvp(int w, int h, double overlayScale = 1) const;
    // Room the labels and titles need outside the box on every side, from their fonts and texts.
    QMarginsF OverlayMargins() const;
    // Where the labels and titles go in a w x h overlay: each beyond its axis on the screen and
    // outside the box's outline, a title beyond its axis' labels. The axes keep to the box edges
    // facing the camera (see AxisEdgesFacingCamera).
    std::vector<Plot3dText> OverlayTexts(int w, int h) const;

    // Draws one frame with the current context (walls, axes, scene), then leaves the GL state
    // as it found it for QPainter.
    void RenderGL(QOpenGLFunctions_1_1 *gl, int w, int h, double overlayScale = 1);
    // Axis labels, titles and the after-paint hook.
    void PaintOverlay(QPainter &p, int w, int h);

    // Textures made for pictures, per context; cleared when a picture's content changes.
    void ClearTextureCache();
    unsigned TextureFor(const QImage &picture, bool oneD);

  private:
    void drawBox(QOpenGLFunctions_1_1 *gl, float wallDepth);
    void drawAxes(QOpenGLFunctions_1_1 *gl, float wallDepth);
    QOpenGLFunctions_1_1 *gl_ = nullptr;
    // (context, picture key) -> texture; contexts whose textures are stale are emptied when
    // they next draw.
    std::map<std::pair<const void *, qint64>, unsigned> textures_;
    std::set<const void *> staleContexts_;
    QMatrix4x4 lastMvp_;
    int lastW_ = 0, lastH_ = 0;
};

// A framebuffer-object path: a private compatibility context on an off-screen surface.
class Plot3dOffscreen
{
  public:
    Plot3dOffscreen();
    ~Plot3dOffscreen();
    // False (why set) when no OpenGL context can be made here.
    bool Create(QString *why = nullptr);
    bool IsValid() const { return context_ != nullptr; }
    // One frame of w x h pixels; a null picture when rendering is impossible. The labels and the
    // legend are drawn overlayScale times their screen size (a picture for a printed page).
    QImage Render(Plot3dRenderer &chart, int w, int h, double overlayScale = 1);

  private:
    std::unique_ptr<QOpenGLContext> context_;
    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLFramebufferObject> fbo_;
};

// The widget: depth 24, stencil 8, 4 samples (the platform falls back to none). Left-drag
// turns the chart (rotation and elevation); the other mouse actions go to the handlers.
class Plot3dWidget : public QOpenGLWidget
{
    Q_OBJECT
  public:
    explicit Plot3dWidget(QWidget *parent = nullptr);
    ~Plot3dWidget() override;

    Plot3dRenderer Renderer;
    // A frame of the chart at its current size through the framebuffer-object path.
    QImage RenderFrame(int w = 0, int h = 0, double overlayScale = 1);

    std::function<void(QMouseEvent *)> MouseDown, MouseMove, MouseUp;
    std::function<void(int steps)> Wheel;
    // Clears the texture caches of both paths.
    void ClearTextureCache();

  protected:
    void initializeGL() override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;

  private:
    Plot3dOffscreen offscreen_;
    QPoint rotateFrom_;
    bool rotating_ = false;
    bool glUsable_ = false;
};

} // namespace qelt
