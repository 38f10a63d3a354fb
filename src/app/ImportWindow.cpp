/*
 * Keeps a list of open import windows and gives each one a section view that can clip its cell
 * picture to an outline and, on Ctrl + mouse-up, widen itself toward the main section's scale. The
 * constructor adds the window to the shared list and the destructor takes it out; DrawImportFrames
 * walks that list. ClipToOutline and Unclip run before and after each cell picture draw.
 */
#include "app/ImportWindow.h"

#include "chart/Chart.h"
#include "modelsection/ModelSectionView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace qelt
{

std::vector<QPointer<ImportWindow>> &ImportWindow::Windows()
{
    // A function-local static, so all windows share one list, built on first use.
    static std::vector<QPointer<ImportWindow>> windows;
    return windows;
}

ImportWindow::ImportWindow(ModelSectionView *mainSection, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), MainSection(mainSection)
{
    setObjectName(QStringLiteral("Impform"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SectionChart = new ModelSectionView;
    layout->addWidget(SectionChart);
    SectionChart->installEventFilter(this);
    // The clip is set just before the cell picture is drawn and dropped right after it, so only
    // the cells are cut to the outline.
    SectionChart->CellImageTool->OnPaintPicture = [this](PictureTool &) { ClipToOutline(); };
    SectionChart->CellImageTool->OnAfterPictureDraw = [this](PictureTool &) { Unclip(); };
    resize(600, 300);
    auto &list = Windows();
    // Entries whose window is already gone are dropped before the new one is added.
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    list.push_back(this);
}

ImportWindow::~ImportWindow()
{
    auto &list = Windows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool ImportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SectionChart && event->type() == QEvent::MouseButtonRelease &&
        (static_cast<QMouseEvent *>(event)->modifiers() & Qt::ControlModifier) && MainSection)
        MatchSectionScale(*MainSection, *SectionChart);
    // The event is never consumed, so the section still handles its own mouse release.
    return QWidget::eventFilter(watched, event);
}

void ImportWindow::ClipToOutline()
{
    QPainter *p = SectionChart->CellImageTool->CurrentPainter;
    // With no painter or an empty outline the cells are drawn unclipped.
    if (!p || ClipOutline.empty())
        return;
    const Chart &c = SectionChart->chart();
    QPolygonF poly;
    for (const complex &pt : ClipOutline)
        poly << QPointF(c.bottomAxis().scale.ValueToPos(pt.re), c.leftAxis().scale.ValueToPos(pt.im));
    QPainterPath path;
    path.addPolygon(poly);
    path.closeSubpath();
    // The picture may be drawn under a transformation: the outline is in device pixels.
    p->setClipPath(p->worldTransform().inverted().map(path), Qt::IntersectClip);
}

void ImportWindow::Unclip()
{
    if (QPainter *p = SectionChart->CellImageTool->CurrentPainter)
        p->setClipping(false);
}

void DrawImportFrames(double x1, double x2, double dTL, double dTR, double dBL, double dBR)
{
    for (const QPointer<ImportWindow> &w : ImportWindow::Windows())
        if (w && w->isVisible() && w->SectionChart->HasModel())
            w->SectionChart->DrawOverlayFrame(x1, x2, dTL, dTR, dBL, dBR);
}

namespace
{
// Units per pixel of an axis, 0 when it has no length or range.
double unitsPerPixel(const Chart &c, bool horizontal)
{
    const AxisScale &s = horizontal ? c.bottomAxis().scale : c.leftAxis().scale;
    const int pixels = horizontal ? c.chartRect().width() : c.chartRect().height();
    // For example, an axis from 0 to 600 over 300 pixels gives 2 units per pixel.
    return pixels > 0 ? std::fabs(s.cmax() - s.cmin()) / pixels : 0.0;
}
} // namespace

void MatchSectionScale(ModelSectionView &main, ModelSectionView &imported)
{
    // processEvents below may close and delete the imported window; the guard notices this.
    const QPointer<ModelSectionView> guard(&imported);
    for (const bool horizontal : {true, false}) {
        const Chart &m = main.chart();
        const AxisScale &ms = horizontal ? m.bottomAxis().scale : m.leftAxis().scale;
        // A logarithmic axis has no single units-per-pixel value, so it is not matched.
        if (ms.Logarithmic)
            continue;
        const double sM = unitsPerPixel(m, horizontal);
        if (sM == 0) {
            if (horizontal)
                return;
            continue;
        }
        const int rounds = horizontal ? 20 : 40;
        for (int k = 0; k < rounds && guard; ++k) {
            const Chart &c = imported.chart();
            if (unitsPerPixel(c, horizontal) == 0)
                break;
            const AxisScale &is = horizontal ? c.bottomAxis().scale : c.leftAxis().scale;
            const int length = horizontal ? c.chartRect().width() : c.chartRect().height();
            // The pixels needed at the main scale minus the current length: 1000 m at 2 m per
            // pixel needs 500 pixels, so a 300-pixel plot gives p = 200 and a growth of 190.
            const double p = std::fabs(is.cmax() - is.cmin()) / sM - length;
            // The window only ever grows; a plot already large enough ends this axis.
            if (p < 1)
                break;
            QWidget *w = imported.window();
            const int grow = RoundToInt(0.95 * p);
            if (horizontal)
                w->resize(w->width() + grow, w->height());
            else
                w->resize(w->width(), w->height() + grow);
            // Lets the resize and layout take effect, so the next round measures the new plot
            // size.
            QApplication::processEvents();
            if (guard)
                imported.repaint(); // the plot's new size
        }
    }
}

} // namespace qelt
