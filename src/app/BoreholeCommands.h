#pragma once
// The main window's boreholes: the list drawn on the model section and the commands of
// Options > Borehole ("Load borehole data", "Remove boreholes", "Set column width").
#include "app/LineCommands.h"
#include "geology/BoreholeDrawing.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace qelt
{

class ModelSectionView;

class BoreholeCommands
{
  public:
    // Adds the Borehole menu to the Options menu and redraws the list whenever the model
    // section asks for it.
    // The Borehole menu goes into options; its "Create/Edit borehole data" calls createOrEdit.
    BoreholeCommands(const LineCommandContext &context, QMenu *options, std::function<void()> createOrEdit);
    ~BoreholeCommands();

    // The line document's list (its drawing keeps the columns' layout in it); the commands
    // announce their changes of it.
    geology::arcar &Boreholes;

    // The main list on the model section for its current x range; nothing when empty.
    void RedrawBoreholes();
    // The section's colour callback, which also fires inside its paint: the list is redrawn
    // only when the colours, the scale or the axes changed since the last drawing, so that a
    // paint never asks for another paint.
    void ColoursChanged();
    void LoadBoreholeData();
    void RemoveBoreholes();
    void SetColumnWidth();
    // Frees and re-creates the drawing objects (after the list was replaced).
    void CreateBoreholeSeries();

    QMenu *Menu() const { return menu_; }

  private:
    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    QWidget *parent_;
    std::unique_ptr<geology::BoreholeDrawer> drawer_;
    QMenu *menu_ = nullptr;
    bool drawing_ = false;
    // What the last drawing of the list depended on.
    std::vector<double> drawnWith_;
    std::vector<double> drawingState() const;
};

} // namespace qelt
