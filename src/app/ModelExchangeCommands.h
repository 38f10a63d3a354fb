#pragma once
// The model exchange commands of the Import/Export menu: MOD2D and MOD1D files, 1D model tables
// and the Geosoft export, on the line's model section.
#include "app/LineCommands.h"

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace qelt
{

class ModelTableDialog;

class ModelExchangeCommands
{
  public:
    explicit ModelExchangeCommands(const LineCommandContext &context);

    // "Load MOD2D model".
    void LoadMod2dFromDialog();
    // Reads a ".mod2d" file into the section's model; any other name does nothing.
    bool OpenMod2dModel(const QString &fileName);
    // "Save MOD1D/2D file".
    void SaveMod1dFromDialog();
    // count: -N the first N soundings' positions, N evenly spaced models, 0 the header only.
    bool SaveMod1dModels(const QString &fileName, int count);
    // "Load 1D model ": a MOD1D file (after its shift) or a model table.
    void Load1dModelFromDialog();
    bool LoadMod1dModels(const QString &fileName, double shift);
    // A model table through the "1D model" dialog.
    bool LoadModelTable(const QString &fileName);
    // "Export model to geosoft".
    void ExportGeosoftFromDialog();
    bool ExportGeosoft(const QString &fileName, const QString &lineName);

  private:
    // The file's lines in lower case; false, said, while a run is in hand or when unreadable.
    bool ReadModelLines(const QString &fileName, std::vector<std::string> &lines);
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    QWidget *parent_;
    ModelTableDialog *impmod1d_ = nullptr;
};

} // namespace qelt
