#pragma once
// Imported models and data overlays: points on the data chart, MOD2D and layered models in
// view-only windows that follow the main section.
#include "app/LineCommands.h"

#include <QString>

#include <functional>
#include <string>

class QMenu;

namespace qelt
{

class Series;
class ImportWindow;
class PseudoSection2d;

class ImportCommands
{
  public:
    // chart: the data chart that shows imported points; settingsPath: where the "Import"
    // series keeps its style; curvesShown: true while the chart shows curves (not the
    // pseudo-section).
    ImportCommands(const LineCommandContext &context, PseudoSection2d &chart, QString settingsPath,
                   std::function<bool()> curvesShown);

    // "Import model/data" and "Remove model/data".
    void AddMenuItems(QMenu *importExport);

    Series *ImportPoints = nullptr; // the "Import" series on the data chart
    void ImportFromDialog();
    // The import of a chosen file by its extension (".dat" points, "lay" layered, else MOD2D).
    void ImportModelData(const QString &fileName);
    bool Openimportfile(const QString &fileName);
    // One import window per parameter; the number of windows opened.
    int ImportMod2dModel(const QString &fileName);
    int ImportLayFile(const QString &fileName);
    void RemoveImportedData();

  private:
    ImportWindow *NewImportWindow(const QString &fileName, const std::string &parameter, double offset);

    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    PseudoSection2d &chart_;
    QWidget *parent_;
    QString settingsPath_;
    std::function<bool()> curvesShown_;
};

} // namespace qelt
