#pragma once
// A print page: chart panels, table panels drawn by their owner and picture slots, each placed
// by percent margins on the paper, drawn from the last to the first (the first on top); the
// placements and picture files of a page kept in the settings file; picture placement.
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace qelt
{

class Chart;
class SettingsFile;

enum PanelKinds { PanelChart = 0, PanelTable = 2, PanelPicture = 3, PanelFurtherChart = 6 };

struct PreviewPanel {
    Chart *chart = nullptr; // the chart drawn by an ordinary panel (not owned)
    int PanelNumber = 0;
    QString PictureFile;
    QImage PictureBitmap; // null when missing
    bool ShowsPicture = false;
    bool PictureStretch = false;
    QRect PanelRect;
    int PanelKind = PanelChart;
    // Percent of the paper's width or height, measured inward from its edges.
    int marginLeft = 10, marginTop = 10, marginRight = 10, marginBottom = 10;
    // A chart that draws itself only at its own layout size (the model section) gives its picture
    // for a size here; the page draws that picture in place of rendering the chart.
    std::function<QImage(QSize)> RenderImage;
    QImage RenderedImage;
    std::function<void(PreviewPanel &)> OnPanelDraw;
    // A panel that draws itself on any painter in a rectangle of screen pixels (a table, the model
    // section): on a PDF or printer page it is drawn so, scaled to its place, as vectors.
    std::function<void(QPainter &, const QRect &)> PaintPanel;
    std::function<void(PreviewPanel &)> OnPanelEdit;
};

// The preview's state for the whole run.
struct PreviewState {
    int PreviewPictureKind = -1; // -1 none, 0 user logo, 1..8 compass roses, 9 map
    QImage PreviewPicture;
    QString PreviewPictureFile;
    bool PrintAsMetafile = false;
    double PreviewSaveDpi = 300;
    bool PreviewLandscape = true;
    std::function<QImage(int width, int height)> PreviewMapProvider;
};
PreviewState &previewState();

inline const QString HintPictureSlot = QStringLiteral("Upload your logo here(right click)");
inline const QString HintTablePanel = QStringLiteral("Use right click for  table editing");
inline const QString HintOtherPanel = QStringLiteral("Use mouse to move or change size");

class PreviewPage
{
  public:
    std::vector<std::unique_ptr<PreviewPanel>> panels;
    QRect paper; // the paper on the drawing surface
    bool smooth = true;

    PreviewPanel &addPanel(std::unique_ptr<PreviewPanel> p);
    // The rectangle of a panel from its margins (a slot showing its own-size picture is cut to it).
    QRect panelRect(const PreviewPanel &p) const;
    // Sets a panel's margins from a rectangle on the paper.
    void setPanelRect(PreviewPanel &p, const QRect &r) const;
    // Draws every panel, the last first; updates PanelRect.
    void draw(QPainter &painter);
    // Index of the first panel whose PanelRect holds pt, or -1.
    int panelAt(QPoint pt) const;
    QString hintAt(QPoint pt) const;
    // The panel at index i changes place with the one at position 0; returns the front panel.
    PreviewPanel *bringToFront(int i);
    // A right click on the page: the panel under pt comes to the front; a table panel's edit
    // event runs; true when a picture slot was hit (the picture menu opens for it).
    bool rightClick(QPoint pt);

    // Puts the state's picture into the front panel. keepRealSize answers "Would you like to
    // keep real image dimensions?" for a user logo.
    void PlacePicture(PreviewState &state, const std::function<bool()> &keepRealSize);

    void SavePreviewPictures(SettingsFile &settings, const QString &stem) const;
    void LoadPreviewPictures(const SettingsFile &settings, const QString &stem);
};

// Draws the page on a white image of the paper's size and writes it once, with the resolution,
// as BMP or (png) 16-bit PNG. False (why set) leaves the old file.
bool SavePreviewPage(PreviewPage &page, const QSize &paperSize, const QString &fileName, bool png, double dpi,
                     QString *why = nullptr);

} // namespace qelt
