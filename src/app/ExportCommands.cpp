/*
 * Wires the line's export and background menu items to their actions and carries out the exports
 * chosen in the save dialog. Menu triggers call ShowPictureSettings, ShowSegyExport or the
 * background commands. SaveByFilter maps the dialog's filter index to the project save or to one
 * of the picture, grid and section writers. The picture-settings and SEG-Y dialogs are created on
 * first use and reused afterwards. Each writer reports its own failure through the prompts and
 * returns false, so the caller has nothing more to report.
 */
#include "app/ExportCommands.h"
#include "app/BackgroundCommands.h"

#include "app/ExportFiles.h"
#include "app/FenceCommands.h"
#include "app/PictureSettingsDialog.h"
#include "app/SegyExportDialog.h"
#include "chart/PictureFiles.h"
#include "contour/PseudoSection2d.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"

#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPainter>

namespace qelt
{

ExportCommands::ExportCommands(const LineCommandContext &context, PseudoSection2d &chart,
                               std::function<bool(const QString &)> saveProject)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), chart_(chart),
      parent_(context.DialogParent), saveProject_(std::move(saveProject))
{
}

// The settings item goes before the first existing action of extra; when the menu is empty,
// value(0) gives null and insertAction appends the item instead.
void ExportCommands::AddMenuItems(QMenu *extra, QMenu *importExport,
                                  std::function<BackgroundCommands &()> background)
{
    QAction *settings = new QAction(QStringLiteral("Bitmap output settings"), extra);
    QObject::connect(settings, &QAction::triggered, extra, [this] { ShowPictureSettings(); });
    extra->insertAction(extra->actions().value(0), settings);

    QAction *segy = importExport->addAction(QStringLiteral("Export model to SEG-Y"), importExport,
                                            [this] { ShowSegyExport(); });
    segy->setStatusTip(QStringLiteral("Export current model to SEG-Y format."));

    QMenu *bg = importExport->addMenu(QStringLiteral("Background"));
    bg->menuAction()->setStatusTip(QStringLiteral("Set of options for background image"));
    // background is called only when an item is triggered, so the commands object is looked up at
    // that moment rather than when the menu is built.
    bg->addAction(QStringLiteral("Load background"), bg,
                  [background] { background().LoadBackgroundFromDialog(); })
        ->setStatusTip(
            QStringLiteral("Loads image from next formats: bmp,png,sgy, sec. Format sec is using by "
                           "Qelt internaly(image + corners coordinates)."));
    bg->addAction(QStringLiteral("Remove background"), bg, [background] {
          background().RemoveBackground();
      })->setStatusTip(QStringLiteral("Removes background image from project"));
    bg->addAction(QStringLiteral("Change sizes"), bg, [background] { background().ChangeSizes(); })
        ->setStatusTip(
            QStringLiteral("This option allow to change size and position of background image run-time."));
    bg->addAction(QStringLiteral("Save background"), bg, [background] {
          background().SaveBackgroundFromDialog();
      })->setStatusTip(QStringLiteral("Saves background in file"));
    bg->addAction(QStringLiteral("Apply relief filter"), bg,
                  [background] { background().RunReliefFilter(); });
}

// Created on the first request and then kept, so the same dialog and its settings serve every
// later picture export and the settings command.
PictureSettingsDialog *ExportCommands::PictureSettings()
{
    if (!prntset_)
        prntset_ = new PictureSettingsDialog(parent_);
    return prntset_;
}

SegyExportDialog *ExportCommands::SegyExportWindow()
{
    if (!segyWindow_) {
        // The offset is passed as a callback, so each export reads the section's depth axis offset
        // at the time it runs rather than when the dialog was made.
        segyWindow_ = new SegyExportDialog(
            section_, [this] { return DepthAxisOffset(section_); }, parent_);
        segyWindow_->SetPrompts(ask_);
    }
    return segyWindow_;
}

void ExportCommands::ShowPictureSettings()
{
    ask_.RunDialog(*PictureSettings());
}

void ExportCommands::ShowSegyExport()
{
    if (!section_.HasModel()) {
        ask_.Tell(QStringLiteral("There is no model to export."));
        return;
    }
    ask_.RunDialog(*SegyExportWindow());
}

// Nothing is saved when the line has no soundings, and filter indices outside 1 to 5 do nothing.
void ExportCommands::SaveByFilter(const QString &chosenName, int filterIndex)
{
    if (doc_.Line().Soundings.empty())
        return;
    // The chosen name is kept when it contains "png" or "bmp" anywhere, in any case; otherwise the
    // ".bmp" extension is applied, so "section" becomes "section.bmp" and "out.PNG" stays as it
    // is.
    const auto pictureName = [&] {
        const QString lower = chosenName.toLower();
        return lower.contains(QLatin1String("png")) || lower.contains(QLatin1String("bmp"))
                   ? chosenName
                   : WithExtension(chosenName, QStringLiteral(".bmp"));
    };
    switch (filterIndex) {
    case 1:
        saveProject_(chosenName);
        break;
    case 2:
        ExportChartPicture(pictureName(), false);
        break;
    case 3:
        ExportChartPicture(pictureName(), true);
        break;
    case 4:
        ExportGridFile(WithExtension(chosenName, QStringLiteral(".dat")));
        break;
    case 5:
        ExportSectionFile(chosenName);
        break;
    default:
        break;
    }
}

bool ExportCommands::ExportChartPicture(const QString &fileName, bool modelOnly)
{
    // The picture is PNG when the lower-cased suffix contains "png"; anything else is written as
    // BMP.
    const bool png = QFileInfo(fileName).suffix().toLower().contains(QLatin1String("png"));
    QImage picture;
    if (modelOnly) {
        // The picture without the title and the cursor marker; both come back afterwards.
        const QString title = section_.chart().title.text;
        const bool marker = section_.ColorBarMarker;
        section_.chart().title.text = QStringLiteral(" ");
        section_.ColorBarMarker = false;
        std::string why;
        const bool ok = PictureSettings()->ScaledPicture(section_, picture, &why);
        // The marker and title are put back before the result is checked, so a failed render still
        // leaves the section as it was.
        section_.ColorBarMarker = marker;
        section_.chart().title.text = title;
        section_.update();
        if (!ok) {
            ReportSaveFailure(ask_, fileName, why);
            return false;
        }
    } else {
        // Pending events are handled before the chart is rendered into an image.
        QApplication::processEvents();
        const auto render = [](Chart &chart, QSize size) {
            // The image is at least 1×1, so a chart whose widget has zero size still renders into
            // a valid image.
            QImage img(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            chart.render(p, img.rect());
            return img;
        };
        const QImage top = render(chart_.chart(), chart_.size());
        // The section without the hover outline of its current cell.
        if (section_.HasModel() && section_.HoverColumn >= 0 && section_.HoverColumn <= section_.LastColumn &&
            section_.HoverRow >= 0 && section_.HoverRow <= section_.LastRow)
            section_.RedrawCell(section_.HoverColumn, section_.HoverRow);
        const QImage bottom = section_.RenderToImage();
        // The worksheet is as wide as the section; a wider data chart is cut on the right.
        picture = QImage(bottom.width(), top.height() + bottom.height(), QImage::Format_RGB32);
        picture.fill(Qt::white);
        QPainter p(&picture);
        p.drawImage(0, 0, top);
        p.drawImage(0, top.height(), bottom);
    }
    // Written once, whole, in its final form: a failed save leaves the old file as it was. The
    // model's BMP takes the extension ".bmp".
    const QString target = modelOnly && !png ? WithExtension(fileName, QStringLiteral(".bmp")) : fileName;
    QString reason;
    if (!WritePicture(target, picture, png, &reason)) {
        ReportSaveFailure(ask_, target, reason);
        return false;
    }
    return true;
}

bool ExportCommands::ExportGridFile(const QString &fileName)
{
    std::string why;
    // The grid gets a map trace built from the kept sections over the section's column nodes;
    // GridText adds map X and Y columns only when that trace has two or more points.
    if (WriteGridFile(fileName, section_, DepthAxisOffset(section_),
                      LineTraceOverMesh(doc_.KeptSections(), section_.XNodes), &why))
        return true;
    ReportSaveFailure(ask_, fileName, why);
    return false;
}

bool ExportCommands::ExportSectionFile(const QString &fileName)
{
    if (!section_.HasModel()) {
        ask_.Tell(QStringLiteral("There is no model to export."));
        return false;
    }
    // The picture is written once, in the form asked for.
    QImage cells = section_.CellImageTool->image();
    // The conversion changes only the local copy of the cell image, so the section's own picture
    // keeps its colours.
    if (ask_.YesNo(QString(), QStringLiteral("Would you like create grayscale image?")))
        ConvertToGrayscale(cells);
    std::string why;
    // Null for the picture name means the caller is not told where the BMP was written.
    if (!WriteSectionFile(fileName, section_, cells, nullptr, &why)) {
        ReportSaveFailure(ask_, fileName, why);
        return false;
    }
    return true;
}

} // namespace qelt
