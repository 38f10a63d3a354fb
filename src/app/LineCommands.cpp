/*
 * Helpers that the window's command groups share: a refusal while an inversion runs, the folder
 * where file dialogs start, and redrawing the model section or reading its depth axis offset.
 */
#include "app/LineCommands.h"

#include "modelsection/ModelSectionView.h"

#include <QFileInfo>

namespace qelt
{

bool RefusedWhileInverting(const LineDocument &doc, Prompts &ask)
{
    if (!doc.InversionRunning())
        return false;
    ask.Tell(QStringLiteral("Not available while the inversion runs: stop it first."));
    return true;
}

QString DialogFolder(const LineDocument &doc)
{
    // Without a file in hand no folder is suggested; otherwise the folder holding that file.
    return doc.FileInHand().isEmpty() ? QString() : QFileInfo(doc.FileInHand()).absolutePath();
}

void RedrawSectionModel(ModelSectionView &section)
{
    section.Redraw();
    section.update();
}

double DepthAxisOffset(ModelSectionView &section)
{
    return section.chart().leftAxis().scale.DisplayOffset;
}

} // namespace qelt
