#pragma once
// "Add borehole data": the borehole editor over a working copy of a borehole list in the layer
// form: the layer table (N, H, Z, C, caption), boreholes added, removed, stepped through and
// sorted, log imports, the pattern strip, the background picture, borehole files and the
// export of the column pictures.
#include "chart/ChartView.h"
#include "chart/PictureTool.h"
#include "geology/BoreholeDrawing.h"
#include "geology/BoreholeLayers.h"

#include <QDialog>
#include <functional>
#include <memory>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
class QVBoxLayout;

namespace qelt
{
class Prompts;
}

namespace geology
{

class LogColumnSettingsDialog;
class LogImportWindow;

class BoreholeEditor : public QDialog
{
    Q_OBJECT
  public:
    // Asks through ask, or through dialogs of its own on itself when given none.
    explicit BoreholeEditor(qelt::Prompts *ask = nullptr, QWidget *parent = nullptr);
    ~BoreholeEditor() override;

    arcar Boreholes; // the working list, layered boreholes in the layer form
    int Current = -1;
    static double DefaultColumnWidth;
    PatternPalette Palette = DefaultPatternPalette();
    SectionColors Colors; // the surface the columns hang from

    qelt::ChartView *BoreholeChart = nullptr;
    qelt::PointSeries *BackgroundSeries = nullptr;
    qelt::PictureTool *BackgroundTool = nullptr;
    QTableWidget *LayerTable = nullptr;
    QTableWidget *PatternStrip = nullptr;
    QLineEdit *PositionEdit = nullptr, *CaptionEdit = nullptr, *AngleEdit = nullptr;
    QToolButton *LithologyButton = nullptr, *LoggingButton = nullptr;
    QLabel *StatusLine = nullptr;
    LogColumnSettingsDialog *Settings = nullptr;
    LogImportWindow *LogImport = nullptr;

    double Scale() const; // |DisplayScale| of the depth axis (1 when 0)
    void FillLayerGrid(int index);
    void AddBorehole();
    void RemoveBorehole();
    void PreviousBorehole();
    void NextBorehole();
    void SortBoreholes();
    void AddLayer();
    void DeleteLayer();
    int SelectedLayer() const;
    // A typed cell (layer table row from 1, column 1 H, 2 Z, 4 caption); false when refused.
    bool CellEntered(int row, int column, const QString &text);
    // Ctrl+V in column H: one line per layer.
    void PasteThicknessText(const QString &text);
    void LithologyModeClick();
    void LoggingModeClick();
    // The log import of the current borehole from a file (LAS: through "Export text data").
    void ImportLog(const QString &fileName);
    // The pattern of a layer of the current borehole through the pattern dialog.
    void EditLayerPattern(int layer);
    void Exchange(int mode, int row);
    void SetBoreholeWidth(const QString &text);
    // The line's plan geometry for the borehole files (none: plan coordinates are neither
    // projected on reading nor written).
    std::function<BoreholeGeo()> LineGeometry;
    bool ReadIntoEditor(const QString &fileName);
    bool LoadSectionBackground(const QString &fileName);
    bool SaveCarotage(const QString &fileName);
    // The column pictures as bitmaps in a folder; the files written.
    QStringList ExportBitmaps(const QString &folder);
    // Background picture and depth axis from the model section.
    void SetBackground(const QImage &picture, double x1, double z1, double x2, double z2, bool flipped);
    // Depth range and drawing; RedrawEditor draws without touching the depth range.
    void RepaintBoreholes(bool fromButton = false);
    void RedrawEditor();
    int Mode = 0; // 0 lithology, 1 logging

  protected:
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    std::unique_ptr<qelt::Prompts> ownPrompts_;
    qelt::Prompts &ask_;
    std::unique_ptr<BoreholeDrawer> drawer_;
    arcar drawn_; // the list in the point form as last drawn
    int lastClickedRow_ = -1;
    int exchangePattern_ = 0;
    std::int32_t exchangeColor_ = 0;
    bool filling_ = false;
    // The window, a group of controls at a time.
    void buildUi();
    void BuildMenuBar(QVBoxLayout &layout);
    void BuildToolBar(QVBoxLayout &layout);
    void BuildSettingsMenu(QToolButton &settings);
    void BuildPatternStrip(QHBoxLayout &bar);
    void BuildBoreholeFields(QVBoxLayout &layout);
    void BuildTableAndChart(QVBoxLayout &layout);
    // "Open project" and "Save project": a carotage or section file; carotage or bitmaps.
    void OpenProjectFromDialog();
    void SaveProjectFromDialog();
    // A notice under no caption.
    void say(const QString &text);
    void setMode(int mode);
    void refreshStrip();
    void chartMouseDown(Qt::MouseButton button, QPoint p);
    void layerTableClicked(int row, int column, Qt::MouseButton button);
};

} // namespace geology
