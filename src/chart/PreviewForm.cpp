/*
 * Shows the print preview dialog: a toolbar over a view that draws the page's panels on a white
 * paper scaled to the proportions of the printer's page. The view turns presses and drags on the
 * front panel into margin changes through the page. It opens the picture menu when the page
 * reports a right click on a picture slot, and the form then places the chosen picture, prints, or
 * saves the page as BMP, PNG or PDF. Screen painting sets the page's paper rectangle and each
 * panel's rectangle, which hit testing, dragging, saving and picture placement read later, so a
 * paint must come before them. Printing and saving swap in their own paper rectangle and put the
 * screen one back afterwards; choices shared between forms live in the one preview state.
 */
#include "chart/PreviewForm.h"

#include "chart/Chart.h"
#include "chart/PictureFiles.h"
#include "core/FileWrite.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPicture>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

namespace
{
constexpr int Handle = 3; // pixels around an edge that grab it

// The file a page picture is written to: the chosen name with the extension of its format.
QString pageFileName(const QString &chosen, bool png)
{
    // completeBaseName drops only the last suffix, so "a.b.bmp" saved as PNG gives "a.b.png"; a
    // bare name has the path "." and comes back as "./name.png".
    const QFileInfo info(chosen);
    return info.path() + '/' + info.completeBaseName() +
           (png ? QStringLiteral(".png") : QStringLiteral(".bmp"));
}

QString pdfFileName(const QString &chosen)
{
    // Case is ignored: "Report.PDF" is kept as it is, while "report" becomes "report.pdf".
    return chosen.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? chosen
                                                                       : chosen + QStringLiteral(".pdf");
}
} // namespace

PreviewPageView::PreviewPageView(PreviewPage &page, QWidget *parent) : QWidget(parent), page_(page)
{
    // Tracking delivers moves with no button held, which the hover cursor and the tooltip in
    // mouseMoveEvent need.
    setMouseTracking(true);
    setMinimumSize(300, 220);
}

QRect PreviewPageView::paperRect() const
{
    // A 10-pixel border is kept, and the paper takes the largest size of paperSize's proportions
    // that fits, centred. For a 900x650 widget the area is 880x630, and A4 landscape (297x210)
    // gives k = min(2.96, 3.0), so the paper is 880x622. An empty area or paper size returns the
    // bordered area unchanged.
    const QRect area = rect().adjusted(10, 10, -10, -10);
    if (area.width() <= 0 || area.height() <= 0 || paperSize.isEmpty())
        return area;
    const double k = std::min(area.width() / paperSize.width(), area.height() / paperSize.height());
    const QSize s(int(paperSize.width() * k), int(paperSize.height() * k));
    return QRect(area.center() - QPoint(s.width() / 2, s.height() / 2), s);
}

int PreviewPageView::handleAt(QPoint p) const
{
    // Only the front panel (index 0) has handles, and its PanelRect is the one stored by the last
    // paint.
    if (page_.panels.empty())
        return 0;
    const QRect r = page_.panels.front()->PanelRect;
    if (!r.adjusted(-Handle, -Handle, Handle, Handle).contains(p))
        return 0;
    // Right and bottom edges are taken one past the last pixel, and the flags of two near edges
    // combine at a corner: with r = (100,100,200,150) the point (101,249) is near the left and
    // bottom edges and gives 1|8 = 9.
    int f = 0;
    if (std::abs(p.x() - r.left()) <= Handle)
        f |= 1;
    if (std::abs(p.y() - r.top()) <= Handle)
        f |= 2;
    if (std::abs(p.x() - (r.left() + r.width())) <= Handle)
        f |= 4;
    if (std::abs(p.y() - (r.top() + r.height())) <= Handle)
        f |= 8;
    // A point inside the grown rectangle but near no edge means a move (16).
    return f ? f : 16;
}

void PreviewPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    // The paper rectangle is recomputed on every paint, and draw() stores each panel's PanelRect
    // from it; hit testing, dragging and savePage rely on these values.
    page_.paper = paperRect();
    p.fillRect(page_.paper, Qt::white);
    page_.draw(p);
    if (viewMargins && !page_.panels.empty()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(page_.panels.front()->PanelRect);
    }
}

void PreviewPageView::mousePressEvent(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    const bool right = e->button() == Qt::RightButton;
    // A right click, or any other button pressed away from the front panel's handles, first picks
    // the panel under the point; a press on a handle keeps the front panel as it is.
    if (right || handleAt(pt) == 0) {
        if (right) {
            // rightClick brings the panel under the point to the front and returns true only for a
            // picture slot; the kind is then reset to -1 before the menu opens.
            if (page_.rightClick(pt)) {
                previewState().PreviewPictureKind = -1;
                update();
                emit pictureMenuRequested(mapToGlobal(pt));
                return;
            }
        } else {
            // panelAt gives -1 on empty paper, and bringToFront then changes nothing.
            page_.bringToFront(page_.panelAt(pt));
        }
        update();
    }
    // The front panel may be new here, but its PanelRect is from the last paint, so handleAt tests
    // the clicked panel: 16 or edge flags start a drag, 0 on empty paper starts none.
    if (e->button() == Qt::LeftButton && !page_.panels.empty()) {
        drag_ = handleAt(pt);
        from_ = pt;
        start_ = page_.panels.front()->PanelRect;
    }
}

void PreviewPageView::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pt = e->position().toPoint();
    // With no drag a move only sets the cursor from the handle under it: corners 3 and 12 get one
    // diagonal, 6 and 9 the other, then the left or right edge horizontal and the top or bottom
    // edge vertical.
    if (drag_ == 0) {
        if (e->buttons() & Qt::RightButton)
            return;
        const int h = handleAt(pt);
        const bool diag1 = h == 3 || h == 12, diag2 = h == 6 || h == 9;
        setCursor(h == 16    ? Qt::SizeAllCursor
                  : diag1    ? Qt::SizeFDiagCursor
                  : diag2    ? Qt::SizeBDiagCursor
                  : (h & 5)  ? Qt::SizeHorCursor
                  : (h & 10) ? Qt::SizeVerCursor
                             : Qt::ArrowCursor);
        const QString hint = page_.hintAt(pt);
        if (hint.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(e->globalPosition().toPoint(), hint, this);
        return;
    }
    if (page_.panels.empty())
        return;
    // Each move is measured from the press point against the rectangle at the press, so rounding
    // does not pile up over many moves.
    const QPoint d = pt - from_;
    QRect r = start_;
    if (drag_ == 16) {
        r.translate(d);
    } else {
        // Right and bottom are one past the last pixel, as in handleAt.
        int L = start_.left(), T = start_.top(), R = start_.left() + start_.width(),
            B = start_.top() + start_.height();
        if (drag_ & 1)
            L += d.x();
        if (drag_ & 2)
            T += d.y();
        if (drag_ & 4)
            R += d.x();
        if (drag_ & 8)
            B += d.y();
        // Ctrl on an edge keeps the panel's proportions.
        if ((e->modifiers() & Qt::ControlModifier) && start_.height() > 0 && start_.width() > 0) {
            // The ratio is taken at the press. Dragging a left or right edge, alone or at a
            // corner, sets the height from the new width; a top or bottom edge sets the width from
            // the height. A 200x100 panel whose right edge is dragged by 40 becomes 240x120.
            const double ratio = double(start_.width()) / start_.height();
            if (drag_ & 5)
                B = T + int((R - L) / ratio);
            else
                R = L + int((B - T) * ratio);
        }
        // A panel never gets smaller than 2 pixels a side, even when an edge is dragged past the
        // opposite one.
        r = QRect(L, T, std::max(2, R - L), std::max(2, B - T));
    }
    // The rectangle is stored as whole-percent margins of the paper, so the panel moves in steps
    // of one percent; the repaint rebuilds PanelRect from those margins.
    page_.setPanelRect(*page_.panels.front(), r);
    update();
}

void PreviewPageView::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        drag_ = 0; // releasing the right button ends no drag
}

// ownPrompts_ is made only when no prompts are given, and ask_ binds to whichever is used; ask_
// must stay declared after ownPrompts_ so that it binds to an object already built.
PreviewForm::PreviewForm(Prompts *ask, QWidget *parent)
    : QDialog(parent), ownPrompts_(ask ? nullptr : std::make_unique<QtPrompts>(this)),
      ask_(ask ? *ask : *ownPrompts_)
{
    setWindowTitle(QStringLiteral("Qelt Print Preview"));
    printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer_->setFullPage(true); // panel margins are measured from the paper's edges
    // The map provider is cleared whenever the dialog closes, so the MAP item stays hidden
    // afterwards until a provider is set again.
    connect(this, &QDialog::finished, this, [] { previewState().PreviewMapProvider = nullptr; });
    view = new PreviewPageView(page, this);
    auto *top = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *setup = new QPushButton(QStringLiteral("Setup"));
    auto *print = new QPushButton(QStringLiteral("Print"));
    RBPortrait = new QRadioButton(QStringLiteral("Portrait"));
    RBLandscape = new QRadioButton(QStringLiteral("Landscape"));
    // orient is not connected yet, so this only checks the button; the orient() call at the end
    // applies the orientation.
    RBLandscape->setChecked(true);
    auto *reset = new QPushButton(QStringLiteral("Reset Margins"));
    auto *viewMargins = new QCheckBox(QStringLiteral("View Margins"));
    viewMargins->setChecked(true);
    auto *proportional = new QCheckBox(QStringLiteral("Proportional"));
    proportional->setChecked(true);
    auto *smooth = new QCheckBox(QStringLiteral("Smooth"));
    smooth->setChecked(true);
    auto *save = new QPushButton(QStringLiteral("Save"));
    auto *pdf = new QPushButton(QStringLiteral("PDF"));
    pdf->setToolTip(QStringLiteral("Print the page to a PDF file"));
    CBMetafile = new QCheckBox(QStringLiteral("print as metafile"));
    CBMetafile->setChecked(previewState().PrintAsMetafile);
    for (QWidget *w :
         std::initializer_list<QWidget *>{setup, print, RBPortrait, RBLandscape, reset, viewMargins,
                                          proportional, smooth, save, pdf, CBMetafile})
        bar->addWidget(w);
    bar->addStretch();
    top->addLayout(bar);
    top->addWidget(view, 1);

    pictureMenu = new QMenu(this);
    pictureMenu->addAction(QStringLiteral("User logo"), this, [this] { pictureChosen(0); });
    QAction *map = pictureMenu->addAction(QStringLiteral("MAP"), this, [this] { pictureChosen(9); });
    // Menu items pass their kind to pictureChosen: 0 for the user logo, 9 for the map, and 1 to 8
    // for the roses in this order.
    static const char *const roses[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    for (int i = 0; i < 8; ++i)
        pictureMenu->addAction(QStringLiteral("compass %1").arg(QString::fromLatin1(roses[i])), this,
                               [this, i] { pictureChosen(i + 1); });
    // Whether MAP is shown is decided each time the menu opens, by whether a map provider is set
    // at that moment.
    connect(pictureMenu, &QMenu::aboutToShow, this,
            [map] { map->setVisible(bool(previewState().PreviewMapProvider)); });
    connect(view, &PreviewPageView::pictureMenuRequested, this, [this](QPoint g) { pictureMenu->popup(g); });

    // toggled fires on both check and uncheck of the landscape button, so orient runs on any
    // change of orientation.
    connect(RBLandscape, &QRadioButton::toggled, this, &PreviewForm::orient);
    connect(setup, &QPushButton::clicked, this, &PreviewForm::setupClicked);
    connect(print, &QPushButton::clicked, this, &PreviewForm::printClicked);
    connect(reset, &QPushButton::clicked, this, [this] {
        // Every margin of every panel becomes 10 percent of the paper.
        for (auto &p : page.panels)
            p->marginLeft = p->marginTop = p->marginRight = p->marginBottom = 10;
        view->update();
    });
    connect(viewMargins, &QCheckBox::toggled, this, [this](bool on) {
        view->viewMargins = on;
        view->update();
    });
    connect(proportional, &QCheckBox::toggled, this, [this](bool on) { view->proportional = on; });
    connect(smooth, &QCheckBox::toggled, this, [this](bool on) {
        page.smooth = on;
        view->update();
    });
    connect(CBMetafile, &QCheckBox::toggled, this, [](bool on) { previewState().PrintAsMetafile = on; });
    connect(save, &QPushButton::clicked, this, &PreviewForm::saveClicked);
    connect(pdf, &QPushButton::clicked, this, &PreviewForm::pdfClicked);
    resize(900, 650);
    // Applies the default landscape choice to the printer and to the view's paper size.
    orient();
}

PreviewForm::~PreviewForm() = default;

void PreviewForm::orient()
{
    const bool land = RBLandscape->isChecked();
    printer_->setPageOrientation(land ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The paper size is in millimetres, and only its proportions matter to paperRect; when the
    // printer gives no size, A4 is used in the chosen orientation.
    const QSizeF s = printer_->pageLayout().fullRect(QPageLayout::Millimeter).size();
    view->paperSize = s.isEmpty() ? (land ? QSizeF(297, 210) : QSizeF(210, 297)) : s;
    view->update();
}

void PreviewForm::setupClicked()
{
    QPageSetupDialog d(printer_.get(), this);
    if (ask_.RunDialog(d) == QDialog::Accepted) {
        // A checked radio button cannot be unchecked: check the other one.
        const bool land = printer_->pageLayout().orientation() == QPageLayout::Landscape;
        (land ? RBLandscape : RBPortrait)->setChecked(true);
        // setChecked runs orient only when the orientation changed; this call also picks up a new
        // paper size when the orientation stays the same.
        orient();
    }
}

void PreviewForm::printClicked()
{
    QPrintDialog d(printer_.get(), this);
    if (ask_.RunDialog(d) == QDialog::Accepted)
        printPage(*printer_);
}

void PreviewForm::saveClicked()
{
    // The filter counts from 1 in the order of the filter string, 1 for BMP and 2 for PNG;
    // savePage takes it counted from 0.
    int filter = 1;
    const QString name = ask_.SaveFileName(
        QString(), QString(), QStringLiteral("Bitmap files (*.bmp);;PNG files (*.png)"), &filter);
    if (name.isEmpty())
        return;
    QString why;
    if (!savePage(name, filter - 1, &why))
        ask_.Tell(MessageKind::Warning, windowTitle(), SaveFailureText(pageFileName(name, filter == 2), why));
}

void PreviewForm::pdfClicked()
{
    const QString name = ask_.SaveFileName(QString(), QString(), QStringLiteral("PDF files (*.pdf)"));
    QString why;
    // An empty name writes nothing and shows no message.
    if (!name.isEmpty() && !savePdf(name, &why))
        ask_.Tell(MessageKind::Warning, windowTitle(), SaveFailureText(pdfFileName(name), why));
}

bool PreviewForm::savePage(const QString &fileName, int filterIndex, QString *why)
{
    const bool png = filterIndex == 1;
    // repaint paints at once, so the paper rectangle and every table bitmap are current before the
    // page is drawn again into an image of the paper's on-screen pixel size.
    view->repaint();
    const QSize paper = view->paperRect().size();
    const bool ok =
        SavePreviewPage(page, paper, pageFileName(fileName, png), png, previewState().PreviewSaveDpi, why);
    // Drawing into the image left each PanelRect in image coordinates; the scheduled repaint puts
    // the screen ones back.
    view->update();
    return ok;
}

void PreviewForm::printPage(QPrinter &printer)
{
    QPainter p(&printer);
    const QRect saved = page.paper;
    // The paper becomes the printer's whole page in device pixels, so panelRect maps each panel's
    // percent margins onto it.
    page.paper = QRect(QPoint(0, 0), printer.pageLayout().fullRectPixels(printer.resolution()).size());
    if (!printer.fullPage()) // the painter starts at the printable area
        page.paper.translate(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    // Charts lay themselves out in screen pixels (fonts at 96 pixels per inch): each is drawn at
    // its screen size and scaled to its place, so lines and text reach the page as vectors.
    const double toScreen = 96.0 / printer.resolution();
    const auto screenSize = [toScreen](const QRect &r) {
        return QSize(std::max(2, int(std::lround(r.width() * toScreen))),
                     std::max(2, int(std::lround(r.height() * toScreen))));
    };
    // Panels are drawn back to front, as in draw(), so the front panel ends on top.
    for (auto it = page.panels.rbegin(); it != page.panels.rend(); ++it) {
        PreviewPanel &panel = **it;
        const QRect r = page.panelRect(panel);
        // The panel is recorded as a picture at screen size, where fonts given in points take
        // their screen size too, and played back as vectors; the playback scales by the
        // printer's resolution over the picture's, the rest of the way to the panel is ours.
        const auto atScreenSize = [&](const std::function<void(QPainter &, const QRect &)> &paint) {
            const QSize screen = screenSize(r);
            QPicture picture;
            {
                QPainter pp(&picture);
                pp.setClipRect(QRect(QPoint(0, 0), screen));
                paint(pp, QRect(QPoint(0, 0), screen));
            }
            // With a picture at 96 and a printer at 1200, playback is 12.5; a 9600-pixel panel
            // drawn at 768 gets 9600 / 768 / 12.5 = 1.0 from this scale, and playback supplies the
            // 12.5.
            const double playback = double(printer.logicalDpiX()) / std::max(1, picture.logicalDpiX());
            p.save();
            p.translate(r.topLeft());
            p.scale(double(r.width()) / screen.width() / playback,
                    double(r.height()) / screen.height() / playback);
            p.drawPicture(0, 0, picture);
            p.restore();
        };
        // Panels with a paint function of their own, other than picture slots, go to the page as
        // vectors.
        if (panel.PaintPanel && panel.PanelKind != PanelPicture) {
            atScreenSize(panel.PaintPanel);
        } else if (panel.ShowsPicture) {
            if (panel.PanelKind != PanelPicture && panel.OnPanelDraw) {
                // A table is drawn again for its place on the page, at twice screen resolution.
                const QRect keep = panel.PanelRect;
                // At 1200 dots per inch a 9600-pixel panel gets a 1536-pixel rectangle at the
                // origin; the panel's own rectangle is put back afterwards, so the screen layout
                // is unchanged.
                panel.PanelRect = QRect(0, 0, std::max(2, r.width() * 192 / printer.resolution()),
                                        std::max(2, r.height() * 192 / printer.resolution()));
                panel.OnPanelDraw(panel);
                panel.PanelRect = keep;
            }
            // The bitmap is stretched to the panel's place on the page, whatever its own size.
            if (!panel.PictureBitmap.isNull())
                p.drawImage(r, panel.PictureBitmap);
        } else if (panel.RenderImage) {
            // A picture (the 3D view) at the page's resolution, up to 300 pixels per inch.
            const double k = std::min(1.0, 300.0 / printer.resolution());
            // At 1200 dots per inch k is 0.25, so a 9600-pixel panel asks for a 2400-pixel image;
            // at 300 or less the image has the panel's device size.
            p.drawImage(r, panel.RenderImage(QSize(std::max(2, int(std::lround(r.width() * k))),
                                                   std::max(2, int(std::lround(r.height() * k))))));
        } else if (panel.chart) {
            atScreenSize(
                [&panel](QPainter &painter, const QRect &bounds) { panel.chart->render(painter, bounds); });
        }
    }
    // Restoring the paper returns hit testing and painting to the screen layout.
    page.paper = saved;
}

bool PreviewForm::savePdf(const QString &fileName, QString *why)
{
    // The printer writes into a folder of its own, where it reports no failure; the PDF is put
    // in place from there only when whole (its end mark written), in one piece, so that a failed
    // save leaves the old PDF and gives the system's reason.
    const QTemporaryDir scratch;
    const QString printed = scratch.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    // The layout is copied from the form's printer, and the radio buttons then decide the
    // orientation.
    printer.setPageLayout(printer_->pageLayout());
    printer.setPageOrientation(RBLandscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    // Table panels render for the paper's rectangle on screen; draw them once at that size.
    view->repaint();
    // The painter in printPage has ended when it returns, so the file is finished before it is
    // read.
    printPage(printer);
    QFile written(printed);
    const QByteArray pdf =
        scratch.isValid() && written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    if (!pdf.right(32).contains("%%EOF")) {
        if (why)
            *why = QStringLiteral("the printer did not finish the page in %1")
                       .arg(QDir::toNativeSeparators(QDir::tempPath()));
        return false;
    }
    std::string reason;
    // The name is converted to the file system's encoding for the byte-path writer.
    if (WriteWholeFile(QFile::encodeName(pdfFileName(fileName)).toStdString(),
                       std::string_view(pdf.constData(), std::size_t(pdf.size())), &reason))
        return true;
    if (why)
        *why = QString::fromStdString(reason);
    return false;
}

void PreviewForm::pictureChosen(int kind)
{
    PreviewState &st = previewState();
    QImage pic;
    if (kind == 0) {
        const QString name =
            ask_.OpenFileName(QString(), QString(), QStringLiteral("Pictures (*.bmp *.png)"));
        if (name.isEmpty())
            return;
        // A suffix containing "png" goes through the PNG loader and anything else is read as BMP;
        // a failed load changes nothing.
        const bool ok = QFileInfo(name).suffix().toLower().contains(QLatin1String("png"))
                            ? LoadPngToBitmap(pic, name)
                            : pic.load(name, "BMP");
        if (!ok)
            return;
        // Only a user logo records its file name in the state.
        st.PreviewPictureFile = name;
    } else if (kind == 9) {
        if (!st.PreviewMapProvider || page.panels.empty())
            return;
        const QRect r = page.panels.front()->PanelRect;
        // The map is requested at the front panel's size from the last paint.
        pic = st.PreviewMapProvider(r.width(), r.height());
        if (pic.isNull())
            return;
    } else {
        // Kinds 1 to 8 give roses 0 to 7, from N round to NW.
        pic = CompassRose(kind - 1);
    }
    st.PreviewPictureKind = kind;
    st.PreviewPicture = pic.convertToFormat(QImage::Format_RGB32);
    // The yes/no question is asked only for a user logo; PlacePicture never calls it for the map
    // or the roses.
    page.PlacePicture(st, [this] {
        return ask_.YesNo(windowTitle(), QStringLiteral("Would you like to keep real image dimensions?"));
    });
    view->update();
}

void PreviewForm::showEvent(QShowEvent *e)
{
    // Only landscape is ever set here, never portrait, and only when at least one printer is
    // installed.
    if (previewState().PreviewLandscape && !QPrinterInfo::availablePrinters().isEmpty())
        RBLandscape->setChecked(true);
    QDialog::showEvent(e);
}

void ShowChartPreview(QWidget *owner, Chart &chart, Prompts *ask)
{
    PreviewForm form(ask, owner);
    // Any panels the page starts with are dropped, so the chart is the only panel, and zero
    // margins make it fill the paper.
    form.page.panels.clear();
    auto panel = std::make_unique<PreviewPanel>();
    panel->chart = &chart;
    panel->marginLeft = panel->marginTop = panel->marginRight = panel->marginBottom = 0;
    form.page.addPanel(std::move(panel));
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    RunPreviewForm(form);
    // The provider is cleared here too, since with a runner the dialog may never emit finished.
    previewState().PreviewMapProvider = nullptr;
    chart.invalidate();
}

void RunPreviewForm(PreviewForm &form)
{
    if (PreviewFormRunner)
        PreviewFormRunner(form);
    else
        form.Ask().RunDialog(form);
}

} // namespace qelt
