#pragma once
// What a group of the main window's commands works with: the line's document, the questions to
// the user and the model section pane with its host (never the window itself), and the steps
// they share.
#include "app/LineDocument.h"
#include "app/ModelSectionHost.h"
#include "platform/Prompts.h"

#include <QString>

#include <string>

class QWidget;

namespace qelt
{

class ModelSectionView;

struct LineCommandContext {
    LineDocument &Doc;
    Prompts &Ask;
    ModelSectionView &Section;
    // Builds the section again from the line's arrays.
    ModelSectionHost &Host;
    // The parent of the dialogs the commands make.
    QWidget *DialogParent = nullptr;
};

// True (after saying so) while an inversion runs: commands that would replace the line, the mesh
// or the model it reads call this first.
bool RefusedWhileInverting(const LineDocument &doc, Prompts &ask);
// The folder of the file in hand, where file dialogs start (empty when there is none).
QString DialogFolder(const LineDocument &doc);
// The section's model drawn again after its values changed.
void RedrawSectionModel(ModelSectionView &section);
// The display offset of the section's depth axis.
double DepthAxisOffset(ModelSectionView &section);

} // namespace qelt
