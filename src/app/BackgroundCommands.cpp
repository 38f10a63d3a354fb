/*
 * Commands that place, move, save, filter and remove the picture shown behind the model section.
 * PlaceBackground reads the picture, stores its two corners in the section's BackgroundSeries and
 * gives the image to BackgroundTool. The load commands then record the file in the document
 * through doc_.Edit. Corners are typed into one RectangleDialog, made on first use and shared by
 * loading, ChangeSizes and ApplyBackgroundRectangle. Its depth fields show depths in the left
 * axis's display units and are converted back with DisplayScale and DisplayOffset. Most commands
 * act only when BackgroundSeries holds exactly two points.
 */
#include "app/BackgroundCommands.h"
#include "linefiles/TextFile.h"

#include "app/BackgroundFiles.h"
#include "app/ExportFiles.h"
#include "app/RectangleDialog.h"
#include "chart/PictureFiles.h"
#include "linefiles/Mod2dFile.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QWidget>

#include <cmath>

namespace qelt
{

namespace
{

QString NumberText(double v)
{
    return QString::fromStdString(FloatToTextAuto(0, 1, v));
}

double NumberOf(const QLineEdit *e)
{
    // Callers treat NoValue or a non-finite result as a field that cannot be used.
    return TextToFloatChecked(e->text().toStdString(), false, 0, 0);
}

// The four corners of the rectangle dialog, or an empty text naming the first field that is not
// a usable number.
QString RectangleFault(const RectangleDialog &r)
{
    const std::pair<const QLineEdit *, const char *> fields[] = {
        {r.LeftEdit, "Left"}, {r.TopEdit, "Top"}, {r.RightEdit, "Right"}, {r.BottomEdit, "Bottom"}};
    // The fields are checked in the order Left, Top, Right, Bottom, and only the first bad one is
    // named.
    for (const auto &[edit, name] : fields) {
        const double v = NumberOf(edit);
        if (v == NoValue || !std::isfinite(v))
            return QStringLiteral("\"%1\" is not a number: %2").arg(QLatin1String(name), edit->text());
    }
    return {};
}

} // namespace

BackgroundCommands::BackgroundCommands(const LineCommandContext &context)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), host_(context.Host),
      parent_(context.DialogParent)
{
}

RectangleDialog *BackgroundCommands::RectangleEditor()
{
    // The dialog is made once and reused, so its fields keep the last values between commands
    // until a command sets them again.
    if (!rectangleWindow_)
        rectangleWindow_ = new RectangleDialog(parent_);
    return rectangleWindow_;
}

bool BackgroundCommands::PlaceBackground(const QString &file, bool insertTopography, double x1, double z1,
                                         double x2, double z2, QString *why)
{
    // The picture is read first: a file that cannot be read changes nothing.
    const QString lower = file.toLower();
    const QString suffix = QFileInfo(file).suffix().toLower();
    QImage picture;
    // The test is on the whole lowered path, not only the suffix, so "a.sgy.bmp" is also read as
    // SEG-Y.
    if (lower.contains(QLatin1String(".sgy"))) {
        std::string reason;
        picture = ReadSegyBackground(file, &reason);
        if (picture.isNull()) {
            *why = QString::fromStdString(reason);
            return false;
        }
    } else if (suffix.contains(QLatin1String("png"))) {
        if (!LoadPngToBitmap(picture, file)) {
            *why = QStringLiteral("The PNG picture cannot be read.");
            return false;
        }
    } else if (suffix == QLatin1String("emf")) {
        *why = QStringLiteral("EMF pictures cannot be read by this program; save the picture as BMP or PNG.");
        return false;
    } else if (!picture.load(file)) {
        *why = QStringLiteral("The picture cannot be read.");
        return false;
    }
    // Topography is drawn into the picture with the section's current nodes and surface depths
    // before it is placed.
    if (insertTopography)
        picture =
            InsertTopographyIntoPicture(picture, x1, x2, z1, z2, section_.XNodes, section_.SurfaceDepths);

    PointSeries *corners = section_.BackgroundSeries;
    corners->clear();
    corners->addXY(x1, z1);
    corners->addXY(x2, z2);
    section_.BackgroundTool->series = corners;
    // The depth axis runs downwards, which mirrors the bound rectangle: picture row 0 belongs
    // at the first corner's depth, as with the cell picture.
    section_.BackgroundTool->flipVertical = true;
    section_.BackgroundTool->active = true;
    section_.BackgroundTool->setImage(picture);
    // A transparency of zero is raised to 50 so the model stays visible over the picture. A value
    // the user has already set is kept.
    if (section_.Transparency == 0)
        section_.Transparency = 50;
    return true;
}

bool BackgroundCommands::LoadBackgroundImage(const QString &fileName, bool insertTopography, double x1,
                                             double z1, double x2, double z2, const QString &openedFile)
{
    const QString current = QString::fromStdString(doc_.Line().CurrentFileName);
    // The picture is looked for beside the current line file and beside the opened file. Either
    // folder is passed as empty when its file name is empty.
    const QString found =
        FindPictureFile(fileName, {current.isEmpty() ? QString() : QFileInfo(current).absolutePath(),
                                   openedFile.isEmpty() ? QString() : QFileInfo(openedFile).absolutePath()});
    if (found.isEmpty())
        return false;
    // Inversion is checked only when topography would be inserted, and only after the picture has
    // been found.
    if (insertTopography && RefusedWhileInverting(doc_, ask_))
        return false;
    QString why;
    if (!PlaceBackground(found, insertTopography, x1, z1, x2, z2, &why)) {
        ask_.Tell(
            QStringLiteral("The background %1 was not loaded.\n%2").arg(QFileInfo(found).fileName(), why));
        return false;
    }
    // The document records the path that was found, not the name that was asked for.
    doc_.Edit(BackgroundChanged, [&](LineContents &c) { c.Background = {found, insertTopography}; });
    section_.ResizeImageIfChanged();
    section_.Redraw();
    section_.update();
    return true;
}

void BackgroundCommands::LoadBackgroundFromDialog()
{
    const QString name =
        ask_.OpenFileName(QString(), DialogFolder(doc_),
                          QStringLiteral("Section/BMP/sgy  file (*.sec *.bmp *.emf *.sgy *.png)"));
    if (!name.isEmpty())
        LoadBackgroundFile(name);
}

bool BackgroundCommands::LoadBackgroundFile(const QString &fileName)
{
    // Placing a background takes the section's model into the line and may insert topography.
    if (RefusedWhileInverting(doc_, ask_))
        return false;
    RectangleDialog *rect = RectangleEditor();
    const AxisScale &depthAxis = section_.chart().leftAxis().scale;
    // shown and depthOf are inverses. With DisplayScale 2 and DisplayOffset 10, depth 5 shows as 2
    // × (10 + 5) = 30, and 30 maps back to 30 / 2 − 10 = 5.
    const auto shown = [&](double depth) {
        return depthAxis.DisplayScale * (depthAxis.DisplayOffset + depth);
    };
    const auto depthOf = [&](double value) {
        return value / depthAxis.DisplayScale - depthAxis.DisplayOffset;
    };
    QString picture = fileName;
    if (QFileInfo(fileName).suffix().toLower() == QLatin1String("sec")) {
        // A section file whose picture is missing or whose corners are unusable is ignored.
        SectionFileCorners sec;
        if (!ReadSectionFile(fileName, sec))
            return false;
        // The picture comes from the section file. The fields are filled from the file's corners,
        // not from the axes.
        picture = FindSectionPicture(sec, fileName);
        if (picture.isEmpty())
            return false;
        // The mark check refuses a picture left by a different save than the section file it sits
        // beside.
        if (!SectionPictureBelongs(sec, picture)) {
            ask_.Tell(
                QStringLiteral("The background %1 was not loaded.\nIt is from another save of the section "
                               "file %2 (a save was interrupted).")
                    .arg(QFileInfo(picture).fileName(), QFileInfo(fileName).fileName()));
            return false;
        }
        rect->LeftEdit->setText(NumberText(sec.X1));
        rect->RightEdit->setText(NumberText(sec.X2));
        rect->TopEdit->setText(NumberText(shown(sec.Z1)));
        rect->BottomEdit->setText(NumberText(shown(sec.Z2)));
    } else {
        const Chart &c = section_.chart();
        // A plain picture starts with the chart's visible range as its rectangle.
        rect->LeftEdit->setText(NumberText(c.bottomAxis().scale.Minimum));
        rect->RightEdit->setText(NumberText(c.bottomAxis().scale.Maximum));
        rect->TopEdit->setText(NumberText(shown(c.leftAxis().scale.Minimum)));
        rect->BottomEdit->setText(NumberText(shown(c.leftAxis().scale.Maximum)));
    }
    // Clears the handler so that pressing Enter does not move the old background while a new one
    // is being placed.
    rect->EnterHandler = nullptr;
    ask_.RunDialog(*rect);
    // A bad field stops the load before the picture is read, so nothing changes.
    if (const QString fault = RectangleFault(*rect); !fault.isEmpty()) {
        ask_.Tell(QStringLiteral("The background %1 was not loaded.\n%2")
                      .arg(QFileInfo(picture).fileName(), fault));
        return false;
    }
    const double x1 = NumberOf(rect->LeftEdit), x2 = NumberOf(rect->RightEdit);
    const double z1 = depthOf(NumberOf(rect->TopEdit));
    double z2 = depthOf(NumberOf(rect->BottomEdit));
    const bool option = rect->TopographyCheck->isChecked();
    if (option)
        z2 += ReliefRange(section_.SurfaceDepths);

    QString why;
    if (!PlaceBackground(picture, option, x1, z1, x2, z2, &why)) {
        ask_.Tell(
            QStringLiteral("The background %1 was not loaded.\n%2").arg(QFileInfo(picture).fileName(), why));
        return false;
    }
    section_.ResizeImageIfChanged();
    section_.Redraw();
    // The refresh copies the line's model arrays into the section: they take the section's
    // current model first, so that edits and inversion results stay.
    doc_.Edit(BackgroundChanged, [&](LineContents &c) {
        if (section_.HasModel())
            c.Line.ModelValues = section_.Values[0];
        host_.RefreshModelSection(true);
        c.BackgroundShown = true;
        // The absolute path is stored, so the placement does not depend on the working folder.
        c.Background = {QFileInfo(picture).absoluteFilePath(), option};
    });
    return true;
}

void BackgroundCommands::RemoveBackground()
{
    section_.BackgroundTool->active = false;
    section_.Redraw();
    // The tool's series is pointed back at BackgroundSeries after the redraw. Its two points are
    // left as they are.
    section_.BackgroundTool->series = section_.BackgroundSeries;
    doc_.Edit(BackgroundChanged, [](LineContents &c) {
        c.BackgroundShown = false;
        c.Background = {};
        // The kept placement is cleared too, so CurrentBackgroundPlacement afterwards returns an
        // empty placement.
        c.KeptSections.Background = {};
    });
    // Both transparency settings are reset to zero before the final redraw.
    section_.PictureTransparency = 0;
    section_.CellImageTool->PictureTransparency = 0;
    section_.Redraw();
    section_.update();
}

void BackgroundCommands::ApplyBackgroundRectangle()
{
    // Returns without a message when the dialog was never made or no background is placed.
    if (!rectangleWindow_ || section_.BackgroundSeries->count() != 2)
        return;
    // A corner that is not a number leaves the picture where it is.
    if (const QString fault = RectangleFault(*rectangleWindow_); !fault.isEmpty()) {
        ask_.Tell(QStringLiteral("The background rectangle was not changed.\n%1").arg(fault));
        return;
    }
    const AxisScale &depthAxis = section_.chart().leftAxis().scale;
    const auto depthOf = [&](double value) {
        return value / depthAxis.DisplayScale - depthAxis.DisplayOffset;
    };
    PointSeries *corners = section_.BackgroundSeries;
    corners->clear();
    // The Top field gives the first corner's depth and Bottom the second's, matching how
    // ChangeSizes fills them.
    corners->addXY(NumberOf(rectangleWindow_->LeftEdit), depthOf(NumberOf(rectangleWindow_->TopEdit)));
    corners->addXY(NumberOf(rectangleWindow_->RightEdit), depthOf(NumberOf(rectangleWindow_->BottomEdit)));
    // Only the chart is invalidated. The document is not edited, so a moved rectangle is not
    // recorded there.
    section_.chart().invalidate();
    section_.update();
    if (parent_)
        parent_->update();
}

void BackgroundCommands::ChangeSizes()
{
    PointSeries *corners = section_.BackgroundSeries;
    if (corners->count() != 2)
        return;
    RectangleDialog *rect = RectangleEditor();
    const AxisScale &depthAxis = section_.chart().leftAxis().scale;
    const auto shown = [&](double depth) {
        return depthAxis.DisplayScale * (depthAxis.DisplayOffset + depth);
    };
    rect->LeftEdit->setText(NumberText(corners->xValue(0)));
    rect->TopEdit->setText(NumberText(shown(corners->yValue(0))));
    rect->RightEdit->setText(NumberText(corners->xValue(1)));
    rect->BottomEdit->setText(NumberText(shown(corners->yValue(1))));
    // While the dialog is open, Enter applies the fields at once. After it closes, the handler is
    // cleared and the fields are applied one last time, so the final values take effect even
    // without Enter.
    rect->EnterHandler = [this] { ApplyBackgroundRectangle(); };
    ask_.RunDialog(*rect);
    rect->EnterHandler = nullptr;
    ApplyBackgroundRectangle();
}

void BackgroundCommands::SaveBackgroundFromDialog()
{
    const QString name =
        ask_.SaveFileName(QString(), DialogFolder(doc_), QStringLiteral("SEC files (*.sec)"));
    if (!name.isEmpty())
        SaveBackground(name);
}

bool BackgroundCommands::SaveBackground(const QString &fileName)
{
    PointSeries *corners = section_.BackgroundSeries;
    if (corners->count() != 2 || !section_.BackgroundTool->hasPicture()) {
        ask_.Tell(QStringLiteral("No background picture is placed."));
        return false;
    }
    // The picture and its corners as a pair, as the section export writes them.
    std::string why;
    // The picture and its corners are written through the same pair writer the section export
    // uses.
    if (!WriteSectionPicturePair(fileName, section_.BackgroundTool->image(), corners->xValue(0),
                                 corners->yValue(0), corners->xValue(1), corners->yValue(1), nullptr, &why)) {
        // The failure is reported under the name with the ".sec" extension.
        ReportSaveFailure(ask_, WithExtension(fileName, QStringLiteral(".sec")), why);
        return false;
    }
    return true;
}

void BackgroundCommands::RunReliefFilter()
{
    if (!doc_.BackgroundShown() || !section_.BackgroundTool->hasPicture())
        return;
    QImage picture = section_.BackgroundTool->image();
    // The filtered image replaces the shown one. The document is not edited, and the picture file
    // is not changed.
    ApplyReliefFilter(picture);
    section_.BackgroundTool->setImage(picture);
    section_.update();
}

BackgroundPlacement BackgroundCommands::CurrentBackgroundPlacement() const
{
    const PointSeries *corners = section_.BackgroundSeries;
    // When no background is shown, or there are not exactly two corners, the placement kept in the
    // document is returned. Otherwise the live corners are combined with the file name and
    // topography option from the document.
    if (!doc_.BackgroundShown() || corners->count() != 2)
        return doc_.KeptSections().Background;
    BackgroundPlacement p;
    p.Shown = true;
    p.FileName = doc_.Background().FileName.toStdString();
    p.Option = doc_.Background().InsertTopography;
    p.Corners = {corners->xValue(0), corners->yValue(0), corners->xValue(1), corners->yValue(1)};
    return p;
}

} // namespace qelt
