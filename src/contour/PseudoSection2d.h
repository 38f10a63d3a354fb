#pragma once
// The contour section view: a chart that shows a PseudoSectionModel's picture over the
// data extent, a colour bar beside the plot, isoline labels, a mouse read-out and a
// nine-item popup menu. The model does the work; the view translates the user's actions.
#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "chart/Series.h"
#include "contour/PseudoSectionModel.h"

#include <QImage>
#include <QMargins>
#include <functional>

class QMenu;
class QAction;

namespace qelt
{

class SmoothImageGL;

class PseudoSection2d : public ChartView, public ContourReporter
{
    Q_OBJECT
  public:
    explicit PseudoSection2d(QWidget *parent = nullptr);
    ~PseudoSection2d() override;

    PseudoSectionModel &model() { return model_; }
    const PseudoSectionModel &model() const { return model_; }

    // Host protocol: give the input to model(), then BuildSection, UpdateLevels, UpdatePicture.
    void BuildSection(bool full);
    void UpdateLevels() { model_.UpdateLevels(); }
    void UpdatePicture();

    std::string SettingsToText();
    // Applies a settings line (margins and the data-point switch included); no redraw.
    bool TextToSettings(std::string_view line);
    bool SaveXYZ(const QString &fileName);
    void SetDefaults();

    void SectionMouseMove(int x, int y);
    void SectionMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers mods, QPoint p);
    void SectionAfterDraw(ChartCanvas &canvas);
    void DrawColorBar(ChartCanvas &canvas, int left, int top, int width, int height);
    // Whether the colour bar is drawn beside the plot, and the room its labels and title take
    // there: columns right of the plot's right edge, rows above its top (none without a bar).
    bool ColorBarShown() const;
    QMargins ColorBarRoom(ChartCanvas &canvas) const;
    // The colour bar's stripe, left of its labels: gap to the plot, width, gap to the labels.
    static constexpr int ColorBarGap = 10, ColorBarWidth = 15, ColorBarLabelGap = 6;
    // Runs popup command `index` (0 .. 8) as if the item had been chosen.
    void PopupMenuClick(int index);
    void ShowPopup(QPoint globalPos);
    // Margins and the data-point switch from the model onto the chart.
    void ApplyViewSettings();

    // The smooth image: an off-screen OpenGL rendering of the triangles with the band palette.
    // False when no OpenGL context can be made (the section then stays in bands).
    bool BuildSmoothImage();
    // Renders into SmoothBitmap at the picture rectangle's size.
    void RenderSmoothImage();
    void RecreateSmoothImage();
    // Rebuilds the 1024-colour table and the texture from BandPalette.
    void UploadPaletteTexture();
    void ReleaseGLContext();
    bool HasGLContext() const;
    // Smooth mode only: the picture at the picture rectangle's new size.
    void SectionResize();
    // The smooth image with the isolines over it, as given to the picture tool.
    QImage SmoothBitmap;

    // Fields of the view.
    double CursorX = 0.0, CursorZ = 0.0;
    std::uint8_t LastHitRegion = 0; // 0 picture, 1 left, 2 right, 3 top, 4 bottom margin
    QString PositionText, BandText;
    QString ColorBarTitle;
    FontStyle LabelFont{QStringLiteral("Small Fonts"), 7, ColorBlack};
    std::string DefaultSettings;
    PseudoSection2d *PreviewChart = nullptr;
    std::function<void(PseudoSection2d &)> OnReadout;
    std::function<void(PseudoSection2d &)> OnPopupAction;

    PictureTool *ImageTool = nullptr;
    PointSeries *RangeSeries = nullptr;
    PointSeries *StationSeries = nullptr;
    PointSeries *GridPointSeries = nullptr;
    PointSeries *MarkerSeries = nullptr;
    QMenu *PopupMenu = nullptr;

    // A message of the model ("Very large nodes number!") through the view's prompts.
    void showMessage(const QString &text) override;
    // The chart as last drawn, for the colour read-out under the mouse.
    const QImage &frame();

  protected:
    void paintEvent(QPaintEvent *e) override;

  private:
    void HitRegion(int x, int y);
    double AxisSpace(const Axis &axis, double value) const;
    void RunSetupDialog();
    void SavePicture();
    void SaveXyzFile();

    PseudoSectionModel model_;
    std::vector<QAction *> items_;
    QImage frame_;
    bool frameValid_ = false;
    std::unique_ptr<SmoothImageGL> smooth_;
    int smoothWidth_ = 0, smoothHeight_ = 0;
};

} // namespace qelt
