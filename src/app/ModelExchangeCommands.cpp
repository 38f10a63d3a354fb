/*
 * Runs the Import/Export model commands on the line's model section: reading MOD2D files, writing
 * MOD1D or MOD2D files, reading MOD1D files or 1D model tables, and exporting Geosoft text. Each
 * "FromDialog" command asks for names and numbers through the prompts, then calls the matching
 * method that does the file work. Those methods can also be called directly with the answers.
 * Reads that change the section are refused while an inversion is running. After a successful
 * change they redraw the section and report the change to the document.
 */
#include "app/ModelExchangeCommands.h"

#include "app/FenceCommands.h"
#include "app/ModelTableDialog.h"
#include "linefiles/Mod1dFile.h"
#include "linefiles/Mod2dFile.h"
#include "linefiles/SectionRefresh.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace qelt
{

namespace
{

// The most models a MOD1D file is written with.
constexpr int MaxMod1dModels = 10000;

} // namespace

ModelExchangeCommands::ModelExchangeCommands(const LineCommandContext &context)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), parent_(context.DialogParent)
{
}

void ModelExchangeCommands::LoadMod2dFromDialog()
{
    const QString name =
        ask_.OpenFileName(QString(), DialogFolder(doc_), QStringLiteral("MOD2D file (*.mdl *.mod2d)"));
    if (!name.isEmpty())
        OpenMod2dModel(name);
}

bool ModelExchangeCommands::OpenMod2dModel(const QString &fileName)
{
    // The rule is a suffix containing "mod2d" in any letter case; other names return false without
    // a message.
    if (!QFileInfo(fileName).suffix().toLower().contains(QLatin1String("mod2d")))
        return false;
    if (RefusedWhileInverting(doc_, ask_))
        return false;
    std::string why;
    // A file that brings no resistivity returns false silently, while a refused file is reported
    // with the reader's reason.
    switch (ReadMod2dFile(fileName, section_, ProgramWorksInKilometres(), &why)) {
    case Mod2dReadResult::Loaded:
        // The file brings its own mesh with the model; the data calculated for the model before
        // no longer belong to it.
        RedrawSectionModel(section_);
        // Marking the mesh and model as changed in the same edit that drops the calculated data
        // keeps the document from pairing old responses with the new model.
        doc_.Edit(MeshChanged | ModelChanged, [](LineContents &c) { ForgetCalculatedData(c.Line); });
        return true;
    case Mod2dReadResult::NoResistivity:
        return false;
    case Mod2dReadResult::Refused:
        ReportFileFailure(ask_, fileName, why);
        return false;
    }
    return false;
}

void ModelExchangeCommands::SaveMod1dFromDialog()
{
    // Filter 1 is the MOD1D entry and 2 is the MOD2D entry, in the order of the filter string.
    int filter = 1;
    const QString name = ask_.SaveFileName(
        QString(), DialogFolder(doc_), QStringLiteral("MOD1D file (*.mod1d);;MOD2D file (*.mod2d)"), &filter);
    if (name.isEmpty())
        return;
    if (filter == 2) {
        if (!section_.HasModel()) {
            ask_.Tell(QStringLiteral("There is no model to save."));
            return;
        }
        std::string why;
        if (!WriteMod2dFile(name, section_, DepthAxisOffset(section_), &why))
            ReportSaveFailure(ask_, name, why);
        return;
    }
    // The negative count means "the first N soundings' positions", which applies when the user
    // answers yes. For example, 12 soundings give −12.
    int count = -static_cast<int>(doc_.Line().Soundings.size());
    if (!ask_.YesNo(QString(), QStringLiteral("Would you like to save 1D models in sounding positions?"))) {
        // A cancelled entry counts as the default of five models.
        const QString text = ask_.Text(QStringLiteral("Number of 1D models"), QString(), QStringLiteral("5"))
                                 .value_or(QStringLiteral("5"));
        const double n = TextToFloatChecked(text.toStdString(), false, 0.0, 0.0);
        // Unreadable, negative, NaN or over-limit entries are refused before rounding, so the
        // count ends up between 0 and MaxMod1dModels.
        if (n == NoValue || !(n >= 0) || n > MaxMod1dModels) {
            ask_.Tell(
                QStringLiteral("The number of 1D models must be a number from 0 to %1.").arg(MaxMod1dModels));
            return;
        }
        count = RoundToInt(n);
    }
    SaveMod1dModels(name, count);
}

bool ModelExchangeCommands::SaveMod1dModels(const QString &fileName, int count)
{
    // The ".mod1d" extension is given to the name whatever the user typed.
    const QString name = WithExtension(fileName, QStringLiteral(".mod1d"));
    // A file without models would be refused by every reader: nothing is written.
    const arofdoubleM positions =
        section_.HasModel() ? Mod1dPositions(section_, doc_.Line(), count) : arofdoubleM{};
    if (positions.empty()) {
        ask_.Tell(section_.HasModel() ? QStringLiteral("There are no 1D models to save.")
                                      : QStringLiteral("There is no model to save."));
        return false;
    }
    // The running program's file name is written into the MOD1D text.
    const std::string program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    const std::string text =
        Mod1dText(section_, positions, LineTraceOverMesh(doc_.KeptSections(), section_.XNodes), program);
    std::string why;
    if (WriteMod1dFile(name, text, &why))
        return true;
    ReportSaveFailure(ask_, name, why);
    return false;
}

void ModelExchangeCommands::Load1dModelFromDialog()
{
    const QString name = ask_.OpenFileName(QString(), DialogFolder(doc_),
                                           QStringLiteral("Qelt1d model table and MOD1D (*.mdl *.mod1d)"));
    if (name.isEmpty())
        return;
    if (!QFileInfo(name).suffix().toLower().contains(QLatin1String("mod1d"))) {
        LoadModelTable(name);
        return;
    }
    const QString text = ask_.Text(QStringLiteral("Set models shift"), QString(), QStringLiteral("0"))
                             .value_or(QStringLiteral("0"));
    const double shift = TextToFloatChecked(text.toStdString(), false, 0.0, 0.0);
    if (shift == NoValue) {
        ask_.Tell(QStringLiteral("The models shift is not a number."));
        return;
    }
    LoadMod1dModels(name, shift);
}

bool ModelExchangeCommands::ReadModelLines(const QString &fileName, std::vector<std::string> &lines)
{
    if (RefusedWhileInverting(doc_, ask_))
        return false;
    std::string why;
    if (!ReadLowerCaseLines(fileName, lines, &why)) {
        ReportFileFailure(ask_, fileName, why);
        return false;
    }
    return true;
}

bool ModelExchangeCommands::LoadMod1dModels(const QString &fileName, double shift)
{
    std::vector<std::string> lines;
    if (!ReadModelLines(fileName, lines))
        return false;
    // A file with a resistivity the section cannot hold is refused whole; a file without a
    // usable model, or models the section cannot take, leave the section as it is and say why.
    std::string why;
    // A non-empty reason from the parser refuses the file before its models are looked at, even if
    // some were read.
    const std::vector<LayeredModel> models = ParseMod1dModels(lines, shift, &why);
    if (!why.empty()) {
        ReportFileFailure(ask_, fileName, why);
        return false;
    }
    if (models.empty()) {
        ReportFileFailure(ask_, fileName, "it holds no usable 1D model");
        return false;
    }
    // The section is left unchanged when ApplyMod1dModels fails. The message tells apart a section
    // without a model from cells that would not be positive.
    if (!ApplyMod1dModels(models, section_)) {
        ReportFileFailure(ask_, fileName,
                          section_.HasModel()
                              ? "its 1D models give the section cells that are not positive numbers"
                              : "there is no model section to take its 1D models");
        return false;
    }
    RedrawSectionModel(section_);
    doc_.Changed(ModelChanged);
    return true;
}

bool ModelExchangeCommands::LoadModelTable(const QString &fileName)
{
    std::vector<std::string> lines;
    if (!ReadModelLines(fileName, lines))
        return false;
    std::string why;
    const ModelTable table = ParseModelTable(lines, &why);
    // A parse reason is shown but does not stop the load. A table with at least two resistivities
    // still goes to the dialog after the message.
    if (!why.empty())
        ReportFileFailure(ask_, fileName, why);
    if (table.Resistivities.size() < 2)
        return false;
    ModelTableDialog::Cells cells = ModelTableCells(table);
    // The dialog is made once, owned by the dialog parent, and reused, so later tables reopen the
    // same window.
    if (!impmod1d_)
        impmod1d_ = new ModelTableDialog(parent_);
    impmod1d_->SetCells(cells);
    ask_.RunDialog(*impmod1d_);
    // The cells are read back however the dialog was closed, and the user's edits are applied over
    // the parsed table.
    cells = impmod1d_->GetCells();
    if (!ApplyModelTable(ApplyModelTableCells(table, cells), section_, &why)) {
        ReportFileFailure(ask_, fileName, why);
        return false;
    }
    RedrawSectionModel(section_);
    doc_.Changed(ModelChanged);
    return true;
}

void ModelExchangeCommands::ExportGeosoftFromDialog()
{
    QString name = ask_.SaveFileName(QString(), DialogFolder(doc_), QStringLiteral("DAT files (*.dat)"));
    if (name.isEmpty())
        return;
    name = WithExtension(name, QStringLiteral(".dat"));
    const QString lineName =
        ask_.Text(QStringLiteral("Line name"), QString(), QFileInfo(name).completeBaseName())
            .value_or(QFileInfo(name).completeBaseName());
    ExportGeosoft(name, lineName);
}

bool ModelExchangeCommands::ExportGeosoft(const QString &fileName, const QString &lineName)
{
    std::string why;
    if (WriteTextFile(fileName, GeosoftText(section_, lineName.toStdString(), DepthAxisOffset(section_)),
                      &why))
        return true;
    ReportSaveFailure(ask_, fileName, why);
    return false;
}

} // namespace qelt
