// The section view's smooth image: the OpenGL picture copied into the cell picture, with the
// layer labels of a layered model written over it.
#include "modelsection/ModelSectionView.h"
#include "modelsection/SmoothImage.h"

#include <QFontMetrics>
#include <QPainter>

namespace qelt
{

// Creates the OpenGL wrapper on first use and makes a context sized to the picture tool's
// rectangle. It then uploads the palette texture and renders. The result is false when the context
// cannot be made or the rendering fails.
bool ModelSectionView::BuildSmoothImage()
{
    if (!smooth_)
        smooth_ = std::make_unique<SmoothImageGL>();
    int w, h;
    pictureSize(w, h);
    if (!smooth_->CreateGLContext(w, h))
        return false;
    UploadPaletteTexture();
    return RenderSmoothImage();
}

// Unlike BuildSmoothImage, this frees the palette texels and makes a new context without uploading
// the palette texture again. It returns whatever RenderSmoothImage returns.
bool ModelSectionView::RecreateSmoothImage()
{
    if (!smooth_)
        smooth_ = std::make_unique<SmoothImageGL>();
    smooth_->FreePaletteTexels();
    int w, h;
    pictureSize(w, h);
    if (!smooth_->CreateGLContext(w, h))
        return false;
    return RenderSmoothImage();
}

void ModelSectionView::UploadPaletteTexture()
{
    // The palette texture can only go into a live context; without one this call does nothing.
    if (smooth_ && smooth_->HasContext())
        smooth_->UploadPaletteTexture(Palette.ColorTable);
}

void ModelSectionView::ReleaseGLContext()
{
    if (smooth_)
        smooth_->ReleaseGLContext();
}

bool ModelSectionView::RenderSmoothImage()
{
    if (!smooth_ || !smooth_->HasContext() || cellPicture().isNull())
        return false;
    // An automatic depth scale renders down to the model's ZMax; a fixed scale renders down to the
    // axis's own Maximum.
    const AxisScale &depth = chart().leftAxis().scale;
    const double axisMax = depth.Automatic ? ZMax : depth.Maximum;
    const SmoothScene scene = BuildSmoothScene(*this, axisMax);
    const QImage image = smooth_->Render(scene, Palette.ColorTable);
    if (image.isNull())
        return false;
    QImage &picture = cellPicture();
    QPainter p(&picture);
    // Source mode replaces the old cell picture's pixels, alpha included, instead of blending over
    // them. SourceOver is restored so the label boxes draw normally.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (LayeredMode && !Layers.empty()) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(8); // 6 points at 96 pixels per inch
        p.setFont(font);
        const QFontMetrics m(font);
        const int textHeight = m.height();
        for (const SmoothLabel &l : scene.labels) {
            const QString text = QString::fromStdString(l.text);
            const int tw = m.horizontalAdvance(text);
            // Align 0 puts the text's left edge at the column, 2 its right edge, and any other
            // value centres it. For a column of 100 and tw of 30, these give 100, 70 and 85.
            const double left = l.align == 0 ? l.column : l.align == 2 ? l.column - tw : l.column - tw / 2.0;
            // The box is centred on the label's row: row 50 with a text height of 10 gives a top
            // of 45.
            const QRect r(RoundToInt(left), RoundToInt(l.row - textHeight / 2.0), tw, textHeight);
            p.fillRect(r, l.flagged ? Qt::red : Qt::white);
            p.setPen(Qt::black);
            p.drawText(r, Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    p.end();
    HoverColumn = 0;
    HoverRow = 0;
    // Hands the picture tool the current transparency and marks the picture changed. repaintChart
    // then invalidates the chart so the new picture is drawn.
    cellPictureChanged();
    repaintChart();
    return true;
}

void ModelSectionView::renderSmoothImage()
{
    if (RenderSmoothImage())
        return;
    // Without an OpenGL context here the cells are painted flat, so the model still shows.
    SmoothImage = false;
    RenderModel();
    SmoothImage = true;
}

} // namespace qelt
