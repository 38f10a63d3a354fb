// The main window's project commands: the project file between the window's state and the
// file, the save command, and the five model buffers of the "Buffer" menu.
#include "app/MainWindow.h"

#include "app/BoundaryTools.h"
#include "app/MeshConstructorDialog.h"
#include "app/ProjectFile.h"
#include "modelsection/ModelSectionView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace qelt
{

ProjectData TForm1::CollectProject() const
{
    ProjectData p;
    p.Mesh = MeshSettings;
    p.PaletteText = section_->Palette.PaletteToText();
    p.SectionSettingsText = section_->SettingsToText();
    p.Inversion = Inversion;
    p.Line = Line;
    p.PlottedQuantity = PlottedQuantity;
    p.ColorMin = section_->ColorMin;
    p.ColorMax = section_->ColorMax;
    p.Buffers = Buffers;
    p.MaxTopography = section_->MaxTopography;
    p.DepthShift = section_->DepthShift;
    p.DepthAxisOffset = section_->chart().leftAxis().scale.DisplayOffset;
    p.BoundaryMode = BoundaryMode;
    p.ProjectInfoTexts = ProjectInfoTexts;
    p.Kept = KeptSections;
    p.Kept.Background = CurrentBackgroundPlacement();
    if (Boundaries)
        p.Kept.UserBoundaries = Boundaries->Boundaries();
    return p;
}

int TForm1::LoadProjectFile(const QString &fileName)
{
    // The file is read whole into a copy of the current state; the window changes only
    // when the file is a complete project.
    ProjectData p = CollectProject();
    if (qelt::LoadProjectFile(fileName, p) != 0)
        return -1;

    ResetProject();
    MeshSettings = p.Mesh;
    modConstr_->ShowSettings();
    // Texts a section cannot use leave its palette or view settings as they are.
    section_->Palette.TextToPalette(p.PaletteText);
    section_->RebuildColorTable();
    section_->TextToSettings(p.SectionSettingsText);
    Inversion = p.Inversion;
    Line = std::move(p.Line);
    PlottedQuantity = p.PlottedQuantity;

    RefreshModelSection(false);
    // A range the section cannot show (empty, reversed, not positive on a logarithmic scale)
    // leaves the one the new model got.
    section_->SetColorRange(1, p.ColorMin, p.ColorMax, 0);
    Buffers = std::move(p.Buffers);
    section_->MaxTopography = p.MaxTopography;
    section_->DepthShift = p.DepthShift;
    section_->chart().leftAxis().scale.DisplayOffset = p.DepthAxisOffset;
    BoundaryMode = p.BoundaryMode;
    ProjectInfoTexts = std::move(p.ProjectInfoTexts);
    KeptSections = std::move(p.Kept);
    if (const BackgroundPlacement &b = KeptSections.Background; b.Shown)
        BackgroundShown = LoadBackgroundImage(QString::fromStdString(b.FileName), b.Option, b.Corners[0],
                                              b.Corners[1], b.Corners[2], b.Corners[3], fileName);
    Boundaries->SetBoundaries(KeptSections.UserBoundaries);
    Boundaries->UpdateButtons();
    section_->Redraw();
    section_->update();
    return 0;
}

bool TForm1::SaveProjectFile(const QString &fileName)
{
    std::string why;
    if (qelt::SaveProjectFile(fileName, CollectProject(), &why))
        return true;
    ShowMessage(QStringLiteral("The file %1 was not saved.\n%2")
                    .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
    return false;
}

void TForm1::SaveProjectAs(const QString &chosenName)
{
    if (Line.Soundings.empty())
        return;
    QString name = chosenName;
    if (QFileInfo(name).suffix().compare(QStringLiteral("t2d"), Qt::CaseInsensitive) != 0)
        name = QFileInfo(name).path() + QLatin1Char('/') + QFileInfo(name).completeBaseName() +
               QStringLiteral(".t2d");
    // The file holds the model as it stands in the section.
    if (section_->HasModel())
        Line.ModelValues = section_->Values[0];
    SaveProjectFile(name);
}

void TForm1::SpeedButton2Click()
{
    if (Line.Soundings.empty())
        return;
    const QStringList filters = {
        QStringLiteral("Qelt project data [*.t2d] (*.t2d)"),
        QStringLiteral("Worksheet [*.bmp] (*.bmp *.png)"), QStringLiteral("Model [*.bmp] (*.bmp *.png)"),
        QStringLiteral("Grid file [*.dat] (*.dat)"), QStringLiteral("Section file [*.sec] (*.sec)")};
    QString chosen;
    const QString name =
        QFileDialog::getSaveFileName(this, QString(), QString(), filters.join(QStringLiteral(";;")), &chosen);
    if (!name.isEmpty())
        SaveByFilter(name, int(std::max<qsizetype>(0, filters.indexOf(chosen))) + 1);
}

// ---------------------------------------------------------------- model buffers

void TForm1::Buffer1Click()
{
    const QList<QAction *> items = bufferMenu_->actions();
    for (int k = 0; k < ModelBufferCount && k < items.size(); ++k) {
        QAction *item = items.at(k);
        item->setCheckable(true);
        item->setChecked(Buffers[size_t(k)].Filled());
        item->setText(QString::fromStdString(Buffers[size_t(k)].Name));
    }
}

void TForm1::ModelBufferClick(int k)
{
    if (k < 0 || k >= ModelBufferCount)
        return;
    if (!Buffers[size_t(k)].Filled()) {
        StoreModelInBuffer(k);
        return;
    }
    switch (AskBufferDirection ? AskBufferDirection() : AskBufferDirectionDialog()) {
    case BufferDirection::ToBuffer:
        StoreModelInBuffer(k);
        break;
    case BufferDirection::FromBuffer:
        RestoreModelFromBuffer(k);
        break;
    case BufferDirection::None:
        break;
    }
}

TForm1::BufferDirection TForm1::AskBufferDirectionDialog()
{
    QMessageBox box(QMessageBox::Question, QString(), QStringLiteral("Working with buffer"),
                    QMessageBox::NoButton, this);
    QPushButton *to = box.addButton(QStringLiteral("To buffer"), QMessageBox::AcceptRole);
    QPushButton *from = box.addButton(QStringLiteral("From buffer"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == to)
        return BufferDirection::ToBuffer;
    if (box.clickedButton() == from)
        return BufferDirection::FromBuffer;
    return BufferDirection::None;
}

void TForm1::StoreModelInBuffer(int k)
{
    buffrec &slot = Buffers[size_t(k)];
    if (section_->XNodes.empty())
        return;
    QString name = QString::fromStdString(slot.Name);
    if (AskBufferName) {
        name = AskBufferName(name);
    } else {
        bool ok = false;
        const QString answer =
            QInputDialog::getText(this, QString(), QString(), QLineEdit::Normal, name, &ok);
        if (ok)
            name = answer;
    }
    slot.Name = name.toStdString();
    qelt::StoreModelInBuffer(*section_, slot);
}

void TForm1::RestoreModelFromBuffer(int k)
{
    if (RefusedWhileInverting())
        return;
    if (!qelt::RestoreModelFromBuffer(Buffers[size_t(k)], Line))
        return;
    RefreshModelSection(false);
}

} // namespace qelt
