/*
 * Builds the picture-settings form and makes chart pictures from it. ScaledPicture either renders
 * the chart at its on-screen size or, with "Automatic" off, enlarges the chart's fonts and lays
 * the chart out to learn its plot area. It then asks ScaledPictureSize for a size from the axis
 * ranges, scales and resolution, renders at that size and shrinks the fonts back. changeFonts must
 * be called in pairs, +d then -d, because the model-section font is saved on the first call and
 * restored on the second. ExportScaledBitmap writes the result as a BMP.
 */
#include "app/PictureSettingsDialog.h"
#include "linefiles/TextFile.h"
#include "platform/ImageFile.h"

#include "app/ExportFiles.h"
#include "chart/Chart.h"
#include "chart/ChartView.h"
#include "chart/PictureFiles.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <cmath>

namespace qelt
{

namespace
{

// The largest picture side written; larger ones come from scales no one means.
constexpr int MaxPictureSide = 30000;

} // namespace

PictureSettingsDialog::PictureSettingsDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Picture settings"));
    auto *form = new QFormLayout(this);
    const QString cmHint = QStringLiteral("meters in cm of image");
    VerticalScaleEdit = new QLineEdit(QStringLiteral("20"));
    VerticalScaleEdit->setToolTip(cmHint);
    HorizontalScaleEdit = new QLineEdit(QStringLiteral("50"));
    HorizontalScaleEdit->setToolTip(cmHint);
    ResolutionEdit = new QLineEdit(QStringLiteral("100"));
    ResolutionEdit->setToolTip(QStringLiteral("image DPI"));
    FontIncreaseSpin = new QSpinBox;
    // The increase runs from 0 to 50 points; 0 leaves the fonts as they are.
    FontIncreaseSpin->setRange(0, 50);
    FontIncreaseSpin->setToolTip(QStringLiteral("Increase font size for imported image"));
    AutomaticSizeCheck = new QCheckBox(QStringLiteral("Automatic"));
    AutomaticSizeCheck->setChecked(true);
    AutomaticSizeCheck->setToolTip(QStringLiteral("Keep image sizes as is  if ON"));
    OkButton = new QPushButton(QStringLiteral("Ok"));
    OkButton->setToolTip(QStringLiteral("These settings applied to bmp format only"));
    form->addRow(QStringLiteral("Vertical scale           1:"), VerticalScaleEdit);
    form->addRow(QStringLiteral("Horizontal scale       1:"), HorizontalScaleEdit);
    form->addRow(QStringLiteral("Print resolution"), ResolutionEdit);
    form->addRow(QStringLiteral("Font size                  +"), FontIncreaseSpin);
    form->addRow(AutomaticSizeCheck);
    form->addRow(OkButton);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

void PictureSettingsDialog::changeFonts(ChartView &view, int d)
{
    Chart &c = view.chart();
    for (AxisKind k : {AxisKind::Left, AxisKind::Top, AxisKind::Bottom, AxisKind::Right}) {
        c.axis(k).LabelsFont.size += d;
        c.axis(k).titleFont.size += d;
    }
    c.title.font.size += d;
    c.legend.font.size += d;
    for (const auto &s : c.series())
        s->Marks.Font.size += d;
    // Pseudo-section views carry their own label font, which gets the same increase.
    if (auto *contour = dynamic_cast<PseudoSection2d *>(&view))
        contour->LabelFont.size += d;
    if (auto *section = dynamic_cast<ModelSectionView *>(&view)) {
        // The colour-bar font is kept and put back as it was after the picture.
        if (d > 0) {
            savedBarFont_ = section->LabelFont;
            QFont f = section->LabelFont;
            f.setPointSizeF(f.pointSizeF() + d);
            section->LabelFont = f;
        } else if (d < 0) {
            section->LabelFont = savedBarFont_;
        }
    }
}

bool PictureSettingsDialog::ScaledPicture(ChartView &view, QImage &picture, std::string *why)
{
    Chart &c = view.chart();
    // Each side is kept at 1 pixel or more, so a collapsed view still yields a valid image.
    const QSize screen(std::max(1, view.width()), std::max(1, view.height()));
    const auto render = [&](QSize size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        c.render(p, img.rect());
        return img;
    };
    if (AutomaticSizeCheck->isChecked()) {
        // With "Automatic" on, the fonts and the view are left alone.
        picture = render(screen);
        return true;
    }
    const int d = FontIncreaseSpin->value();
    changeFonts(view, d);
    view.update();
    // Events are processed so the view takes the enlarged fonts before it is measured.
    QApplication::processEvents();
    // The plot's current size: lay the chart out at its screen size.
    render(screen);
    // chartRect is read after the layout render, so it reflects the enlarged fonts at screen size.
    const QRect plot = c.chartRect();
    const auto number = [](QLineEdit *e) { return TextToFloatChecked(e->text().toStdString(), false, 0, 0); };
    const AxisScale &h = c.bottomAxis().scale, &v = c.leftAxis().scale;
    const QSize size =
        ScaledPictureSize(h.Maximum - h.Minimum, v.Maximum - v.Minimum, number(HorizontalScaleEdit),
                          number(VerticalScaleEdit), number(ResolutionEdit), screen, plot.size());
    bool ok = false;
    // A size outside 1 to MaxPictureSide on either side gives no picture and fails with a reason.
    if (size.width() >= 1 && size.height() >= 1 && size.width() <= MaxPictureSide &&
        size.height() <= MaxPictureSide) {
        QApplication::processEvents();
        if (auto *section = dynamic_cast<ModelSectionView *>(&view)) {
            // The cell picture and the colour bar are laid out for the view's size: the view
            // takes the picture's size while it is drawn.
            const QSize before = view.size();
            view.resize(size);
            picture = section->RenderToImage();
            // The view gets its former size back right after, so the window layout is unchanged.
            view.resize(before);
        } else {
            picture = render(size);
        }
        SetPictureDpi(picture, number(ResolutionEdit));
        // A null image counts as failure.
        ok = !picture.isNull();
        if (!ok && why)
            *why = "the picture of " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                   " pixels cannot be made";
    } else if (why) {
        *why = "The picture settings give no usable picture size.";
    }
    // This runs whether or not a picture was made, completing the pair with the changeFonts call
    // above.
    changeFonts(view, -d);
    // The section's cell picture is laid out again for the screen fonts.
    if (auto *section = dynamic_cast<ModelSectionView *>(&view))
        section->ResizeImage();
    view.update();
    return ok;
}

bool PictureSettingsDialog::ExportScaledBitmap(const QString &fileName, ChartView &view, std::string *why)
{
    QImage picture;
    if (!ScaledPicture(view, picture, why))
        return false;
    QString reason;
    // The file name always gets ".bmp"; on failure, the writer's own reason goes into why.
    if (WritePicture(WithExtension(fileName, QStringLiteral(".bmp")), picture, false, &reason))
        return true;
    if (why)
        *why = reason.toStdString();
    return false;
}

} // namespace qelt
