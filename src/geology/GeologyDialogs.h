#pragma once
// The small dialogs of the geological editor built on the spot: "Node" and "Model setup".
#include "geology/PolygonTools.h"

#include <QString>

class QWidget;

namespace qelt
{
class Prompts;
} // namespace qelt

namespace geology
{

// "Node": X and Z position texts (objects "xPositionEdit", "zPositionEdit") and the "Fixed" box
// ("fixedCheck"); true when closed with "Apply".
bool RunNodeDialog(qelt::Prompts &ask, QWidget *parent, PolygonTools::NodeFields &fields);

// "Model setup": left, right, bottom texts; they are read back whatever way it was closed.
void RunModelSetupDialog(qelt::Prompts &ask, QWidget *parent, QString &left, QString &right, QString &bottom);

} // namespace geology
