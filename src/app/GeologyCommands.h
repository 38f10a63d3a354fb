#pragma once
// The windows that edit the line's geological information ("Geological editor", "Elements
// toolbox") over the polygon model and the annotation elements the document keeps, with their
// project-file sections.
#include "app/LineCommands.h"
#include "geology/GeologicalEditor.h"
#include "linefiles/ProjectFile.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <memory>

class QAction;

namespace geology
{
class ElementToolbox;
class ElementList;
class BoreholeEditor;
} // namespace geology

namespace qelt
{

class BoreholeCommands;
class ModelSectionView;

// The project file's form of a polygon model; a line on the chart gives its style as drawn.
PolygonModel ProjectPolygonModel(const geology::PolygonModel &m);

class GeologyCommands
{
  public:
    // boreholes: the main list's commands ("Create/Edit borehole data"); outputSettings: the
    // picture settings the editor's "Output settings" opens.
    GeologyCommands(const LineCommandContext &context, BoreholeCommands *boreholes,
                    std::function<void()> outputSettings, QAction *geologicalEditor,
                    QAction *elementsToolbox);
    ~GeologyCommands();

    // The chart of the document's polygon model and the window that edits it.
    std::unique_ptr<geology::PolygonChart> PolygonChart;
    geology::GeologicalEditor *Editor = nullptr;
    // The document's annotation elements and their toolbox.
    geology::ElementList *Elements = nullptr;
    geology::ElementToolbox *Toolbox = nullptr;
    // "Add borehole data", the editor of the main window's boreholes.
    geology::BoreholeEditor *BoreholeEditor = nullptr;

    // Options > "Geological editor".
    void ShowGeologicalEditor();
    // Options > "Elements toolbox".
    void ShowElementsToolbox();
    // Options > Borehole > "Create/Edit borehole data": the main list in the borehole editor
    // (modal), taken back when it closes.
    void EditBoreholeData();
    // What the editor takes from the model section.
    geology::SectionSnapshot Snapshot() const;

    // Project sections: the polygon model and the elements, out and back in.
    void StorePolygons(PolygonModel &out) const;
    void RestorePolygons(const PolygonModel &in);
    void StoreElements(std::vector<AnnotationElement> &out) const;
    void RestoreElements(const std::vector<AnnotationElement> &in);
    // The project reset: no polygons, no elements, the toolbox detached and closed.
    void Reset();

  private:
    // True while the editor shows the starting body it built over a model without bodies and
    // nothing has been edited since: the document then still holds that model without bodies.
    bool StartingBodyUnedited() const;

    LineDocument &doc_;
    Prompts &ask_;
    ModelSectionView &section_;
    BoreholeCommands *boreholes_;
    QWidget *parent_;
    // The box of the model without bodies that the editor was opened over, and the description
    // of the starting body it built there (empty when the editor was opened over bodies).
    std::array<double, 4> emptyModelBox_{};
    QByteArray startingBodyAsBuilt_;
};

} // namespace qelt
