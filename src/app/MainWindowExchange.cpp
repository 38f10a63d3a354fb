// The main window's model exchange commands of the Import/Export menu: MOD2D and MOD1D
// files, 1D model tables and the Geosoft export.
#include "app/MainWindow.h"

#include "app/Mod1dFile.h"
#include "app/Mod2dFile.h"
#include "app/ModelTableDialog.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/supermath2d.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>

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
    Ask().Tell(QStringLiteral("The file %1 could not be used.\n%2")
                   .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
}

void TForm1::RedrawSectionModel()
{
    section_->Redraw();
    section_->update();
}

void TForm1::LoadMOD2Dfile1Click()
{
    const QString name =
        Ask().OpenFileName(QString(), DialogFolder(), QStringLiteral("MOD2D file (*.mdl *.mod2d)"));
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
    int filter = 1;
    const QString name = Ask().SaveFileName(
        QString(), DialogFolder(), QStringLiteral("MOD1D file (*.mod1d);;MOD2D file (*.mod2d)"), &filter);
    if (name.isEmpty())
        return;
    if (filter == 2) {
        if (!section_->HasModel()) {
            Ask().Tell(QStringLiteral("There is no model to save."));
            return;
        }
        std::string why;
        if (!WriteMod2dFile(name, *section_, DepthAxisOffset(), &why))
            ReportFileFailure(name, why);
        return;
    }
    int count = -static_cast<int>(doc_.Line.Soundings.size());
    if (!Ask().YesNo(QString(), QStringLiteral("Would you like to save 1D models in sounding positions?"))) {
        const QString text = Ask()
                                 .Text(QStringLiteral("Number of 1D models"), QString(), QStringLiteral("5"))
                                 .value_or(QStringLiteral("5"));
        const double n = TextToFloatChecked(text.toStdString(), false, 0.0, 0.0);
        if (n == NoValue || !(n >= 0) || n > MaxMod1dModels) {
            Ask().Tell(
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
        section_->HasModel() ? Mod1dPositions(*section_, doc_.Line, count) : arofdoubleM{};
    if (positions.empty()) {
        Ask().Tell(section_->HasModel() ? QStringLiteral("There are no 1D models to save.")
                                        : QStringLiteral("There is no model to save."));
        return false;
    }
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const std::string text = Mod1dText(*section_, positions, doc_.KeptSections.LineTrace, program);
    std::string why;
    if (WriteMod1dFile(name, text, &why))
        return true;
    ReportFileFailure(name, why);
    return false;
}

void TForm1::N1DmodelQelt1D1Click()
{
    const QString name = Ask().OpenFileName(QString(), DialogFolder(),
                                            QStringLiteral("Qelt1d model table and MOD1D (*.mdl *.mod1d)"));
    if (name.isEmpty())
        return;
    if (!QFileInfo(name).suffix().toLower().contains(QLatin1String("mod1d"))) {
        LoadModelTable(name);
        return;
    }
    const QString text = Ask()
                             .Text(QStringLiteral("Set models shift"), QString(), QStringLiteral("0"))
                             .value_or(QStringLiteral("0"));
    const double shift = TextToFloatChecked(text.toStdString(), false, 0.0, 0.0);
    if (shift == NoValue) {
        Ask().Tell(QStringLiteral("The models shift is not a number."));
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
    // A file without a usable model leaves the section as it is, without a message.
    if (!ApplyMod1dModels(ParseMod1dModels(lines, shift), *section_))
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
    const ModelTable table = ParseModelTable(lines);
    if (table.Resistivities.size() < 2)
        return false;
    Timpmod1d::Cells cells = ModelTableCells(table);
    if (!impmod1d_)
        impmod1d_ = new Timpmod1d(this);
    impmod1d_->SetCells(cells);
    Ask().RunDialog(*impmod1d_);
    cells = impmod1d_->GetCells();
    if (!ApplyModelTable(ApplyModelTableCells(table, cells), *section_, &why)) {
        ReportFileFailure(fileName, why);
        return false;
    }
    RedrawSectionModel();
    return true;
}

void TForm1::Exportmodeltogeosoft1Click()
{
    QString name = Ask().SaveFileName(QString(), DialogFolder(), QStringLiteral("DAT files (*.dat)"));
    if (name.isEmpty())
        return;
    name = WithExtension(name, QStringLiteral(".dat"));
    const QString lineName =
        Ask()
            .Text(QStringLiteral("Line name"), QString(), QFileInfo(name).completeBaseName())
            .value_or(QFileInfo(name).completeBaseName());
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
