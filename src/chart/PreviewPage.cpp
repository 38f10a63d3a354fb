/*
 * Keeps the page model behind the print preview: panels laid out by margins in whole percents of a
 * paper rectangle, drawn back to front with the front panel at index 0. Whoever draws sets paper
 * first, whether the screen view, the printer or the image in SavePreviewPage. draw() then stores
 * each panel's rectangle, which panelAt, hintAt, rightClick and PlacePicture read later. One
 * shared preview state carries the chosen picture from the menu to PlacePicture, and margins,
 * stretch flags and picture files go to and from a settings file by panel number.
 */
#include "chart/PreviewPage.h"
#include "linefiles/TextFile.h"
#include "platform/ImageFile.h"

#include "chart/Chart.h"
#include "chart/PictureFiles.h"
#include "numerics/NumTypes.h"
#include "platform/Settings.h"

#include <QFileInfo>
#include <QPainter>
#include <cmath>

namespace qelt
{

PreviewState &previewState()
{
    // Built on first use and shared by every form for the rest of the program's run.
    static PreviewState state;
    return state;
}

PreviewPanel &PreviewPage::addPanel(std::unique_ptr<PreviewPanel> p)
{
    // Panels are held through unique_ptr, so the returned reference stays valid when more panels
    // are added.
    panels.push_back(std::move(p));
    return *panels.back();
}

QRect PreviewPage::panelRect(const PreviewPanel &p) const
{
    // On a paper of (10,10,880,622), margins of 10 give L = 98, T = 72, R = 802 and B = 570.
    const double w = paper.width(), h = paper.height();
    const int L = paper.left() + int(std::lround(w * p.marginLeft / 100.0));
    const int T = paper.top() + int(std::lround(h * p.marginTop / 100.0));
    int R = paper.left() + paper.width() - int(std::lround(w * p.marginRight / 100.0));
    int B = paper.top() + paper.height() - int(std::lround(h * p.marginBottom / 100.0));
    // A picture slot that is not stretched takes its bitmap's pixel size from its top-left corner,
    // whatever the right and bottom margins say.
    if (p.PanelKind == PanelPicture && !p.PictureStretch && !p.PictureBitmap.isNull()) {
        R = L + p.PictureBitmap.width();
        B = T + p.PictureBitmap.height();
    }
    return QRect(L, T, R - L, B - T);
}

void PreviewPage::setPanelRect(PreviewPanel &p, const QRect &r) const
{
    // A floor of 1 keeps a zero-sized paper from dividing by zero.
    const double w = std::max(1, paper.width()), h = std::max(1, paper.height());
    const int R = r.left() + r.width(), B = r.top() + r.height();
    // This is the inverse of panelRect, rounded to whole percents, so each edge of a rectangle
    // read back may be off by up to half a percent of the paper.
    p.marginLeft = RoundToInt((r.left() - paper.left()) * 100.0 / w);
    p.marginTop = RoundToInt((r.top() - paper.top()) * 100.0 / h);
    p.marginRight = RoundToInt((paper.left() + paper.width() - R) * 100.0 / w);
    p.marginBottom = RoundToInt((paper.top() + paper.height() - B) * 100.0 / h);
}

void PreviewPage::draw(QPainter &painter)
{
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    // Index 0 is painted last and lies on top.
    for (auto it = panels.rbegin(); it != panels.rend(); ++it) {
        PreviewPanel &p = **it;
        const QRect r = panelRect(p);
        // Kept for hit testing and dragging until the next draw.
        p.PanelRect = r;
        // A table (ShowsPicture on a panel that is not a picture slot) refreshes its bitmap for
        // the new rectangle and draws it unscaled.
        if (p.ShowsPicture && p.PanelKind != PanelPicture) {
            if (p.OnPanelDraw)
                p.OnPanelDraw(p);
            if (!p.PictureBitmap.isNull())
                painter.drawImage(r.topLeft(), p.PictureBitmap);
        } else if (p.ShowsPicture || p.PanelKind == PanelPicture) {
            // A picture slot shows a frame and a label, which the bitmap covers once one is
            // loaded.
            painter.setPen(QPen(Qt::black, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(r);
            painter.drawText(r, Qt::AlignCenter, QStringLiteral("pic"));
            if (!p.PictureBitmap.isNull()) {
                if (p.PictureStretch)
                    painter.drawImage(r, p.PictureBitmap);
                else
                    painter.drawImage(r.topLeft(), p.PictureBitmap);
            }
        } else if (p.RenderImage && r.width() > 1 && r.height() > 1) {
            // The rendered image is cached and rendered again only when the panel's size changes;
            // panels 1 pixel or less across are skipped.
            if (p.RenderedImage.size() != r.size())
                p.RenderedImage = p.RenderImage(r.size());
            painter.drawImage(r.topLeft(), p.RenderedImage);
        } else if (p.chart && r.width() > 1 && r.height() > 1) {
            p.chart->render(painter, r);
        }
    }
    painter.restore();
}

int PreviewPage::panelAt(QPoint pt) const
{
    // The search starts at the front, so the topmost panel under the point wins; the rectangles
    // are those of the last draw.
    for (std::size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->PanelRect.contains(pt))
            return int(i);
    return -1;
}

QString PreviewPage::hintAt(QPoint pt) const
{
    const int i = panelAt(pt);
    if (i < 0)
        return {};
    switch (panels[std::size_t(i)]->PanelKind) {
    case PanelPicture:
        return HintPictureSlot;
    case PanelTable:
        return HintTablePanel;
    default:
        return HintOtherPanel;
    }
}

PreviewPanel *PreviewPage::bringToFront(int i)
{
    if (i < 0 || i >= int(panels.size()))
        return nullptr;
    // This is a swap, not a rotation: the old front panel takes index i and every other panel
    // keeps its place.
    std::swap(panels[0], panels[std::size_t(i)]);
    return panels[0].get();
}

bool PreviewPage::rightClick(QPoint pt)
{
    PreviewPanel *p = bringToFront(panelAt(pt));
    if (!p)
        return false;
    // A table with an edit handler is edited at once and opens no menu; only a picture slot asks
    // for the picture menu.
    if (p->PanelKind == PanelTable && p->OnPanelEdit) {
        p->OnPanelEdit(*p);
        return false;
    }
    return p->PanelKind == PanelPicture;
}

void PreviewPage::PlacePicture(PreviewState &state, const std::function<bool()> &keepRealSize)
{
    if (panels.empty() || state.PreviewPicture.isNull())
        return;
    PreviewPanel &p = *panels.front();
    if (!p.PictureBitmap.isNull())
        p.PictureBitmap.fill(Qt::white);
    const int kind = state.PreviewPictureKind;
    const double pw = state.PreviewPicture.width(), ph = state.PreviewPicture.height();
    // A panel not yet drawn has a null PanelRect and takes its rectangle from its margins.
    const QRect slot = p.PanelRect.isNull() ? panelRect(p) : p.PanelRect;
    const int L = slot.left(), T = slot.top();
    int R = slot.left() + slot.width(), B = slot.top() + slot.height();
    // The map is always fitted and the roses never are; a user logo is fitted unless the answer is
    // to keep its real size.
    const bool fit = kind == 9 || (kind == 0 && !(keepRealSize && keepRealSize()));
    if (!fit) {
        R = L + int(pw);
        B = T + int(ph);
        p.PictureStretch = false;
    } else {
        p.PictureStretch = true;
        const double sw = std::abs(L - R), sh = std::abs(B - T);
        // A fitted picture up to 120 percent of the slot in each direction keeps its pixel size. A
        // larger one keeps its proportions and fills the width, or the height when slot and
        // picture are both taller than wide. A 400x300 slot with an 800x400 picture gives 400x200;
        // a 300x400 slot with a 300x900 picture gives 133x400.
        if (pw <= 1.2 * sw && ph <= 1.2 * sh) {
            R = L + int(pw);
            B = T + int(ph);
        } else {
            const double o = sh > 0 ? sw / sh : 0, t = pw / ph;
            if (o < 1 && t < 1)
                R = L + RoundToInt(sh * t);
            else
                B = T + RoundToInt(sw / t);
        }
    }
    if (kind == 0 || kind == 9)
        p.PictureFile = state.PreviewPictureFile;
    // The rectangle is stored as margins and read back, so PanelRect follows the percent rounding.
    setPanelRect(p, QRect(L, T, R - L, B - T));
    p.PictureBitmap = state.PreviewPicture;
    p.PanelRect = panelRect(p);
}

void PreviewPage::SavePreviewPictures(SettingsFile &settings, const QString &stem) const
{
    for (const auto &p : panels) {
        // Each section is the stem plus the panel number, so panels with the same number share one
        // section.
        const QString section = stem + QString::number(p->PanelNumber);
        settings.WriteInteger(section, QStringLiteral("left"), p->marginLeft);
        settings.WriteInteger(section, QStringLiteral("right"), p->marginRight);
        settings.WriteInteger(section, QStringLiteral("top"), p->marginTop);
        settings.WriteInteger(section, QStringLiteral("bottom"), p->marginBottom);
        settings.WriteString(section, QStringLiteral("filename"), p->PictureFile);
        settings.WriteString(section, QStringLiteral("stre"),
                             p->PictureStretch ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

void PreviewPage::LoadPreviewPictures(const SettingsFile &settings, const QString &stem)
{
    for (const auto &p : panels) {
        const QString section = stem + QString::number(p->PanelNumber);
        p->marginLeft = settings.ReadInteger(section, QStringLiteral("left"), p->marginLeft);
        p->marginRight = settings.ReadInteger(section, QStringLiteral("right"), p->marginRight);
        p->marginTop = settings.ReadInteger(section, QStringLiteral("top"), p->marginTop);
        p->marginBottom = settings.ReadInteger(section, QStringLiteral("bottom"), p->marginBottom);
        p->PictureStretch = settings.ReadBool(section, QStringLiteral("stre"), p->PictureStretch);
        p->PictureFile = settings.ReadString(section, QStringLiteral("filename"));
        // When no file is named or the file is missing, the panel keeps the bitmap it had.
        if (p->PictureFile.isEmpty() || !QFileInfo::exists(p->PictureFile))
            continue;
        QImage img;
        // The loader is chosen as in the picture menu: PNG by suffix, BMP otherwise.
        const bool ok = QFileInfo(p->PictureFile).suffix().toLower().contains(QLatin1String("png"))
                            ? LoadPngToBitmap(img, p->PictureFile)
                            : img.load(p->PictureFile, "BMP");
        if (ok)
            p->PictureBitmap = img.convertToFormat(QImage::Format_RGB32);
    }
}

bool SavePreviewPage(PreviewPage &page, const QSize &paperSize, const QString &fileName, bool png, double dpi,
                     QString *why)
{
    QImage img(paperSize, QImage::Format_RGB32);
    img.fill(Qt::white);
    const QRect saved = page.paper;
    // panelRect now maps margins onto the image, and each PanelRect stays in image coordinates
    // until the next screen paint.
    page.paper = img.rect();
    {
        // The painter is closed at the end of this block, before the image is written.
        QPainter p(&img);
        page.draw(p);
    }
    page.paper = saved;
    // The resolution goes with the picture, so the file is written once, whole.
    SetPictureDpi(img, dpi);
    return WritePicture(fileName, img, png, why);
}

} // namespace qelt
