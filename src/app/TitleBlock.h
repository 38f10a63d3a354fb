#pragma once
// The title block of the print pages: the "Information" window with its editable table (cells in
// the chart's HTML-subset text), the ".tbl" load and save buttons, and the rendering of the
// table into a page panel.
#include "app/TitleTable.h"

#include "platform/Prompts.h"

#include <QDialog>

#include <functional>

class QPainter;
class QTableWidget;
class QToolButton;

namespace qelt
{

class Chart;
struct PreviewPanel;
class PreviewForm;

class TitleBlockDialog : public QDialog
{
    Q_OBJECT
  public:
    explicit TitleBlockDialog(QWidget *parent = nullptr);

    QTableWidget *TableGrid = nullptr;
    QToolButton *LoadButton = nullptr, *SaveButton = nullptr;
    // The settings file that keeps the pages' placements.
    QString SettingsPath;
    // How the window asks the user (the "Information" window from a page, the table files'
    // dialogs, refusals): its own dialogs unless set (the main window gives its own).
    void SetPrompts(Prompts &prompts) { prompts_ = &prompts; }

    TitleTable Table() const;
    void SetTable(const TitleTable &table);
    void SetCell(int column, int row, const QString &text);
    QString Cell(int column, int row) const;

    // The table drawn into a picture of the rectangle's size; the grid is not changed.
    static void RenderTableToBitmap(const QTableWidget &grid, const QRect &rect, QImage &picture);
    // The table drawn in the rectangle on any painter (a PDF page gets its text and lines).
    static void PaintTable(const QTableWidget &grid, QPainter &painter, const QRect &rect);
    void RenderTablePanel(PreviewPanel &panel);
    void EditTitleBlock(PreviewPanel &panel);
    void LoadTableFromDialog();
    void SaveTableFromDialog();
    bool LoadTable(const QString &fileName);
    bool SaveTable(const QString &fileName);

    // The print pages: the main window's (data chart above the model section) and the section
    // buffer viewer's pages of three or four sections.
    void PreviewMainSections(QWidget *owner, Chart &dataChart, Chart &modelSection,
                             std::function<QImage(QSize)> renderSection = {},
                             std::function<void(QPainter &, const QRect &)> paintSection = {});
    void PreviewThreeSections(QWidget *owner, Chart &s1, Chart &s2, Chart &s3);
    void PreviewFourSections(QWidget *owner, Chart &s1, Chart &s2, Chart &s3, Chart &s4);
    // The 3D viewer's page: its view drawn at the panel's size above the title block.
    void PreviewFenceView(QWidget *owner, std::function<QImage(QSize)> renderView);

    struct PageChart {
        Chart *chart;
        int number, kind, left, top, right, bottom;
        std::function<QImage(QSize)> render = {};
        // Draws the panel on a page's painter in a rectangle of screen pixels (vector output).
        std::function<void(QPainter &, const QRect &)> paint = {};
    };
    // Composes a page on the form (charts, title block, picture slot) and shows it; the stored
    // placements of the layout are read before and written after (none when layout is empty).
    void ShowPage(QWidget *owner, const std::vector<PageChart> &charts, const QString &layout);
    // Composes the page without showing it.
    void BuildPage(PreviewForm &form, const std::vector<PageChart> &charts);

  private:
    QtPrompts ownPrompts_{this};
    Prompts *prompts_ = &ownPrompts_;
};

} // namespace qelt
