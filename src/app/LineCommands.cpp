#include "app/LineCommands.h"

#include "modelsection/ModelSectionView.h"

#include <QFileInfo>

namespace qelt
{

bool RefusedWhileInverting(const LineDocument &doc, Prompts &ask)
{
    if (!doc.InversionRunning)
        return false;
    ask.Tell(QStringLiteral("Not available while the inversion runs: stop it first."));
    return true;
}

void ReportFileFailure(Prompts &ask, const QString &fileName, const std::string &why)
{
    ask.Tell(QStringLiteral("The file %1 could not be used.\n%2")
                 .arg(QFileInfo(fileName).fileName(), QString::fromStdString(why)));
}

QString DialogFolder(const LineDocument &doc)
{
    return doc.FileInHand.isEmpty() ? QString() : QFileInfo(doc.FileInHand).absolutePath();
}

void RedrawSectionModel(TTModelSection2d &section)
{
    section.Redraw();
    section.update();
}

double DepthAxisOffset(TTModelSection2d &section)
{
    return section.chart().leftAxis().scale.DisplayOffset;
}

} // namespace qelt
