#pragma once
// The print preview: the page with its panels on a paper of the printer's proportions, panels
// moved and resized with the mouse, the picture menu for picture slots, printing, and saving
// the page as BMP or PNG.
#include "chart/PreviewPage.h"
#include "platform/Prompts.h"

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QMenu;
class QPrinter;
class QRadioButton;

namespace qelt
{

class Chart;

// The paper and its panels.
class PreviewPageView : public QWidget
{
    Q_OBJECT
  public:
    explicit PreviewPageView(PreviewPage &page, QWidget *parent = nullptr);

    QSizeF paperSize{297, 210}; // proportions of the printer's page
    bool viewMargins = true;
    bool proportional = true;
    PreviewPage &page() { return page_; }
    // Where the paper lies on the widget.
    QRect paperRect() const;

    // Edge flags of the current panel's margin handles under p (1 left, 2 top, 4 right, 8 bottom),
    // 16 inside it, 0 elsewhere.
    int handleAt(QPoint p) const;

  signals:
    // A right click on a picture slot: the picture menu opens at p.
    void pictureMenuRequested(QPoint globalPos);

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

  private:
    PreviewPage &page_;
    int drag_ = 0;
    QPoint from_;
    QRect start_;
};

class PreviewForm : public QDialog
{
    Q_OBJECT
  public:
    // Asks through ask (its own dialogs when none).
    explicit PreviewForm(Prompts *ask = nullptr, QWidget *parent = nullptr);
    ~PreviewForm() override;

    Prompts &Ask() const { return ask_; }

    PreviewPage page;
    PreviewPageView *view;
    QCheckBox *CBMetafile;
    QRadioButton *RBPortrait, *RBLandscape;
    QMenu *pictureMenu;

    // Saves the page (".bmp" or ".png" by the filter index, 0 or 1); false with the reason in
    // why when it was not written.
    bool savePage(const QString &fileName, int filterIndex, QString *why = nullptr);
    // Prints every panel on the printer's page.
    void printPage(QPrinter &printer);
    // Prints the page into a PDF file of the paper's size and orientation (".pdf" added when
    // missing); false with the reason in why when it was not written.
    bool savePdf(const QString &fileName, QString *why = nullptr);
    // A picture menu item: 0 user logo, 1..8 compass roses, 9 map.
    void pictureChosen(int kind);
    // "Save", "PDF", "Setup" and "Print": the file or printer asked, then the page written.
    void saveClicked();
    void pdfClicked();
    void setupClicked();
    void printClicked();

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void orient();
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<Prompts> ownPrompts_;
    Prompts &ask_;
};

// Shows a preview form modally through its prompts; while PreviewFormRunner is set (tests) it is
// called instead.
inline std::function<void(PreviewForm &)> PreviewFormRunner;
void RunPreviewForm(PreviewForm &form);

// Previews and prints one chart: the page holds only the chart, over the whole paper. The
// preview asks through ask (its own dialogs when none).
void ShowChartPreview(QWidget *owner, Chart &chart, Prompts *ask = nullptr);

} // namespace qelt
