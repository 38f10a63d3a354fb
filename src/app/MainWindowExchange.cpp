// The main window's model exchange commands of the Import/Export menu: MOD2D and MOD1D
// files, 1D model tables and the Geosoft export.
#include "app/MainWindow.h"

#include "app/Mod1dFile.h"
#include "app/Mod2dFile.h"
#include "app/ModelTableDialog.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/supermath2d.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>

namespace qelt
{

namespace
{

// The most models a MOD1D file is written with.
constexpr int MaxMod1dModels = 10000;

} // namespace

void TForm1::BuildExchangeMenu()
{
    QAction *mod2d = importExportMenu_->addAction(QStringLiteral("Load MOD2D model"), this,
                                                  [this] { LoadMOD2Dfile1Click(); });
    mod2d->setStatusTip(
        QStringLiteral("MOD2D formats are internals and using by qelt software  for exchanging "
                       "between |softwares and projects. Imported file will build in current model."));
    importExportMenu_
        ->addAction(QStringLiteral("Save MOD1D/2D file"), this, [this] { SaveMOD1Dfile1Click(); })
        ->setStatusTip(QStringLiteral("Save MOD1D/2D file"));
    importExportMenu_->addAction(QStringLiteral("Load 1D model "), this, [this] { N1DmodelQelt1D1Click(); })
        ->setStatusTip(QStringLiteral("Import MOD1D models or text model file(QeltTEM1D)"));
    importExportMenu_
        ->addAction(QStringLiteral("Export model to geosoft"), this, [this] { Exportmodeltogeosoft1Click(); })
        ->setStatusTip(QStringLiteral("Export currenr model to GEOSOFT format."));
}

double TForm1::DepthAxisOffset() const
{
    return section_->chart().leftAxis().scale.DisplayOffset;
}

void TForm1::ReportFileFailure(const QString &fileName, const std::string &why)
{
    ShowMessage(QStringLiteral("The file %1 could not be used.\n%2")
                    .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
}

void TForm1::RedrawSectionModel()
{
    section_->Redraw();
    section_->update();
}

void TForm1::LoadMOD2Dfile1Click()
{
    const QString name = QFileDialog::getOpenFileName(this, QString(), DialogFolder(),
                                                      QStringLiteral("MOD2D file (*.mdl *.mod2d)"));
    if (!name.isEmpty())
        OpenMod2dModel(name);
}

bool TForm1::OpenMod2dModel(const QString &fileName)
{
    if (!QFileInfo(fileName).suffix().toLower().contains(QLatin1String("mod2d")))
        return false;
    if (RefusedWhileInverting())
        return false;
    std::string why;
    switch (ReadMod2dFile(fileName, *section_, ProgramWorksInKilometres(), &why)) {
    case Mod2dReadResult::Loaded:
        RedrawSectionModel();
        return true;
    case Mod2dReadResult::NoResistivity:
        return false;
    case Mod2dReadResult::Refused:
        ReportFileFailure(fileName, why);
        return false;
    }
    return false;
}

void TForm1::SaveMOD1Dfile1Click()
{
    QString filter;
    const QString mod1d = QStringLiteral("MOD1D file (*.mod1d)"),
                  mod2d = QStringLiteral("MOD2D file (*.mod2d)");
    const QString name = QFileDialog::getSaveFileName(this, QString(), DialogFolder(),
                                                      mod1d + QStringLiteral(";;") + mod2d, &filter);
    if (name.isEmpty())
        return;
    if (filter == mod2d) {
        if (!section_->HasModel()) {
            ShowMessage(QStringLiteral("There is no model to save."));
            return;
        }
        std::string why;
        if (!WriteMod2dFile(name, *section_, DepthAxisOffset(), &why))
            ReportFileFailure(name, why);
        return;
    }
    const auto answer = QMessageBox::question(
        this, QString(), QStringLiteral("Would you like to save 1D models in sounding positions?"),
        QMessageBox::Yes | QMessageBox::No);
    int count = -static_cast<int>(Line.Soundings.size());
    if (answer != QMessageBox::Yes) {
        bool ok = false;
        QString text = QInputDialog::getText(this, QStringLiteral("Number of 1D models"), QString(),
                                             QLineEdit::Normal, QStringLiteral("5"), &ok);
        if (!ok)
            text = QStringLiteral("5");
        const double n = TextToFloatChecked(text.toStdString(), false, 0.0, 0.0);
        if (n == NoValue || !(n >= 0) || n > MaxMod1dModels) {
            ShowMessage(
                QStringLiteral("The number of 1D models must be a number from 0 to %1.").arg(MaxMod1dModels));
            return;
        }
        count = RoundToInt(n);
    }
    SaveMod1dModels(name, count);
}

bool TForm1::SaveMod1dModels(const QString &fileName, int count)
{
    const QString name = WithExtension(fileName, QStringLiteral(".mod1d"));
    // A file without models would be refused by every reader: nothing is written.
    const arofdoubleM positions =
        section_->HasModel() ? Mod1dPositions(*section_, Line, count) : arofdoubleM{};
    if (positions.empty()) {
        ShowMessage(section_->HasModel() ? QStringLiteral("There are no 1D models to save.")
                                         : QStringLiteral("There is no model to save."));
        return false;
    }
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const std::string text = Mod1dText(*section_, positions, KeptSections.LineTrace, program);
    std::string why;
    if (WriteMod1dFile(name, text, &why))
        return true;
    ReportFileFailure(name, why);
    return false;
}

void TForm1::N1DmodelQelt1D1Click()
{
    const QString name = QFileDialog::getOpenFileName(
        this, QString(), DialogFolder(), QStringLiteral("Qelt1d model table and MOD1D (*.mdl *.mod1d)"));
    if (name.isEmpty())
        return;
    if (!QFileInfo(name).suffix().toLower().contains(QLatin1String("mod1d"))) {
        LoadModelTable(name);
        return;
    }
    bool ok = false;
    QString text = QInputDialog::getText(this, QStringLiteral("Set models shift"), QString(),
                                         QLineEdit::Normal, QStringLiteral("0"), &ok);
    if (!ok)
        text = QStringLiteral("0");
    const double shift = TextToFloatChecked(text.toStdString(), false, 0.0, 0.0);
    if (shift == NoValue) {
        ShowMessage(QStringLiteral("The models shift is not a number."));
        return;
    }
    LoadMod1dModels(name, shift);
}

bool TForm1::LoadMod1dModels(const QString &fileName, double shift)
{
    if (RefusedWhileInverting())
        return false;
    std::vector<std::string> lines;
    std::string why;
    if (!ReadLowerCaseLines(fileName, lines, &why)) {
        ReportFileFailure(fileName, why);
        return false;
    }
    // A file with a resistivity the section cannot hold is refused whole; a file without a
    // usable model leaves the section as it is, without a message.
    why.clear();
    const std::vector<LayeredModel> models = ParseMod1dModels(lines, shift, &why);
    if (!why.empty()) {
        ReportFileFailure(fileName, why);
        return false;
    }
    if (!ApplyMod1dModels(models, *section_))
        return false;
    RedrawSectionModel();
    return true;
}

bool TForm1::LoadModelTable(const QString &fileName)
{
    if (RefusedWhileInverting())
        return false;
    std::vector<std::string> lines;
    std::string why;
    if (!ReadLowerCaseLines(fileName, lines, &why)) {
        ReportFileFailure(fileName, why);
        return false;
    }
    const ModelTable table = ParseModelTable(lines, &why);
    if (!why.empty())
        ReportFileFailure(fileName, why);
    if (table.Resistivities.size() < 2)
        return false;
    Timpmod1d::Cells cells = ModelTableCells(table);
    if (EditModelTable) {
        EditModelTable(cells);
    } else {
        if (!impmod1d_)
            impmod1d_ = new Timpmod1d(this);
        impmod1d_->SetCells(cells);
        impmod1d_->exec();
        cells = impmod1d_->GetCells();
    }
    if (!ApplyModelTable(ApplyModelTableCells(table, cells), *section_, &why)) {
        ReportFileFailure(fileName, why);
        return false;
    }
    RedrawSectionModel();
    return true;
}

void TForm1::Exportmodeltogeosoft1Click()
{
    QString name =
        QFileDialog::getSaveFileName(this, QString(), DialogFolder(), QStringLiteral("DAT files (*.dat)"));
    if (name.isEmpty())
        return;
    name = WithExtension(name, QStringLiteral(".dat"));
    bool ok = false;
    QString lineName = QInputDialog::getText(this, QStringLiteral("Line name"), QString(), QLineEdit::Normal,
                                             QFileInfo(name).completeBaseName(), &ok);
    if (!ok)
        lineName = QFileInfo(name).completeBaseName();
    ExportGeosoft(name, lineName);
}

bool TForm1::ExportGeosoft(const QString &fileName, const QString &lineName)
{
    std::string why;
    if (WriteTextFile(fileName, GeosoftText(*section_, lineName.toStdString(), DepthAxisOffset()), &why))
        return true;
    ReportFileFailure(fileName, why);
    return false;
}

} // namespace qelt
