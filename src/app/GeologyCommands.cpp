/*
 * Connects the geological editor, the element toolbox and the borehole editor to the line document
 * and its model section, and carries the polygon model and the annotation elements between those
 * windows and the project file. The constructor builds the polygon chart first, because the editor
 * is created over it, and hooks each window's edit callback to the document's announcements.
 * Snapshot is the single route by which the section's extents, picture, axes and colouring reach
 * the editors. A starting body built over a model without bodies is kept as bytes, so
 * StorePolygons saves the model as still empty until that body is edited; Reset forgets it.
 */
#include "app/GeologyCommands.h"

#include "app/BoreholeCommands.h"
#include "app/FenceCommands.h"
#include "chart/StyleText.h"
#include "geology/BoreholeEditor.h"
#include "geology/ElementToolbox.h"
#include "geology/Elements.h"
#include "geology/GeologyDialogs.h"
#include "modelsection/ModelSectionView.h"
#include "numerics/Numerics.h"
#include "platform/WindowPlacement.h"

#include <QAction>

namespace qelt
{

GeologyCommands::GeologyCommands(const LineCommandContext &context, BoreholeCommands *boreholes,
                                 std::function<void()> outputSettings, QAction *geologicalEditor,
                                 QAction *elementsToolbox)
    : doc_(context.Doc), ask_(context.Ask), section_(context.Section), boreholes_(boreholes),
      parent_(context.DialogParent)
{
    // The chart works on the document's polygon model for editors and starts with no polygons and
    // no nodes; the editor below is built over this chart, so it must exist first.
    PolygonChart = std::make_unique<geology::PolygonChart>(doc_.PolygonsForEditors());
    PolygonChart->model.Polygons.clear();
    PolygonChart->model.Nodes.clear();
    // The windows' edits of the document's polygon model and elements are announced on it.
    PolygonChart->onchangemodel = [this](geology::PolygonChart &) { doc_.PolygonsEdited(); };
    Editor = new geology::GeologicalEditor(*PolygonChart, &ask_, parent_);
    // Both editors get the line's borehole geometry through the same helper, each passing itself
    // as the window it belongs to.
    Editor->LineGeometry = [this] { return LineBoreholeGeo(doc_, ask_, Editor, section_); };
    Editor->ShowOutputSettings = [outputSettings] {
        if (outputSettings)
            outputSettings();
    };
    // Elements points into the document's own list, so later calls that read Elements->Elements
    // see whatever the document currently holds.
    Elements = &doc_.ElementsForEditors();
    Toolbox = new geology::ElementToolbox(*Elements, &ask_, parent_);
    Toolbox->OnElementsChanged = [this] { doc_.ElementsEdited(); };
    BoreholeEditor = new geology::BoreholeEditor(&ask_, parent_);
    BoreholeEditor->LineGeometry = [this] { return LineBoreholeGeo(doc_, ask_, BoreholeEditor, section_); };
    // Both menu actions are enabled here and call the Show methods; the lambdas capture this, so
    // the actions must not fire after this object is gone.
    geologicalEditor->setEnabled(true);
    QObject::connect(geologicalEditor, &QAction::triggered, parent_, [this] { ShowGeologicalEditor(); });
    elementsToolbox->setEnabled(true);
    QObject::connect(elementsToolbox, &QAction::triggered, parent_, [this] { ShowElementsToolbox(); });
}

GeologyCommands::~GeologyCommands()
{
    // The windows go before the chart and the list they edit.
    delete BoreholeEditor;
    delete Toolbox;
    delete Editor;
}

// The snapshot copies plain values but keeps a pointer to the section in its two colour functions.
// Those functions therefore read the section's state at the time they are called and must not
// outlive it.
geology::SectionSnapshot GeologyCommands::Snapshot() const
{
    ModelSectionView &s = section_;
    geology::SectionSnapshot out;
    out.XMin = s.XMin;
    out.XMax = s.XMax;
    out.ZMin = s.ZMin;
    out.ZMax = s.ZMax;
    out.XNodes = s.XNodes;
    out.SurfaceDepths = s.SurfaceDepths;
    // The picture is passed only when the cell image tool has one, mirrored top to bottom when the
    // tool is set to flip it.
    if (s.CellImageTool && s.CellImageTool->hasPicture())
        out.picture = s.CellImageTool->flipVertical ? s.CellImageTool->image().mirrored(false, true)
                                                    : s.CellImageTool->image();
    out.transparency = s.Transparency;
    const AxisScale &l = s.chart().leftAxis().scale, &b = s.chart().bottomAxis().scale;
    out.leftDisplayScale = l.DisplayScale;
    out.leftDisplayOffset = l.DisplayOffset;
    out.bottomDisplayScale = b.DisplayScale;
    out.bottomDisplayOffset = b.DisplayOffset;
    const Axis &la = s.chart().leftAxis(), &ba = s.chart().bottomAxis();
    out.leftTitle = la.title;
    out.bottomTitle = ba.title;
    // The titles stand where they stand on the section (the elevation title over its labels).
    out.leftHtmlTitle = la.HtmlTitle;
    out.leftTitlePlacement = la.TitlePlacement;
    out.bottomHtmlTitle = ba.HtmlTitle;
    out.bottomTitlePlacement = ba.TitlePlacement;
    out.leftLogarithmic = l.Logarithmic;
    ModelSectionView *section = &s;
    // Without nodes, or with fewer depths than nodes, every x gets a surface depth of 0; otherwise
    // the depth is interpolated in the section's node table.
    out.colors.surfaceDepth = [section](double x) {
        return section->XNodes.empty() || section->SurfaceDepths.size() < section->XNodes.size()
                   ? 0.0
                   : InterpolateInTable(section->XNodes, section->SurfaceDepths, x);
    };
    out.colors.colorTable = s.Palette.ColorTable;
    out.colors.colorCount = s.ColorCount;
    out.colors.valueToColor = [section](double v) { return section->ValueToColor(v); };
    return out;
}

void GeologyCommands::ShowGeologicalEditor()
{
    // Without a model on the section there is nothing to edit, and the window is not opened.
    if (!section_.HasModel())
        return;
    PolygonChart->UseLabelModes = false;
    // The window is placed only when it is hidden, so reopening an open editor leaves it where it
    // is.
    if (!Editor->isVisible())
        PlaceToolWindow(*Editor, parent_);
    Editor->show();
    // A model without bodies is shown as a starting body over the section; looking at it
    // changes nothing the document holds.
    geology::PolygonModel &m = PolygonChart->model;
    // This must be worked out before PrepareFromModel, which may build the starting body.
    // Reopening over an unedited starting body still counts as a model without bodies, and the box
    // saved the first time is kept because Polygons is no longer empty.
    const bool withoutBodies = m.Polygons.empty() || StartingBodyUnedited();
    if (m.Polygons.empty())
        emptyModelBox_ = {m.Left, m.Right, m.Top, m.Bottom};
    Editor->PrepareFromModel(Snapshot());
    // The model's bytes are recorded after the starting body is built; StartingBodyUnedited
    // compares against them later.
    startingBodyAsBuilt_ = withoutBodies ? m.PolyModelBytes() : QByteArray();
    if (boreholes_) {
        Editor->EditorBoreholes = geology::CopyBoreholeList(doc_.Boreholes());
        Editor->DrawBoreholes();
    }
    Editor->raise();
    Editor->activateWindow();
    PolygonChart->UpdateScales();
    PolygonChart->RebuildShapes();
    PolygonChart->RebuildLineSeries();
    Editor->DrawBoreholes();
}

void GeologyCommands::EditBoreholeData()
{
    if (!boreholes_)
        return;
    // The main list goes into the editor in layer form and comes back in point form. It is taken
    // back whatever the modal run returns.
    BoreholeCommands &main = *boreholes_;
    geology::BoreholeEditor &editor = *BoreholeEditor;
    const geology::SectionSnapshot s = Snapshot();
    qelt::Chart &chart = editor.BoreholeChart->chart();
    chart.bottomAxis().SetRange(s.XMin, s.XMax);
    chart.leftAxis().scale.DisplayScale = s.leftDisplayScale;
    chart.leftAxis().scale.DisplayOffset = s.leftDisplayOffset;
    chart.leftAxis().title = s.leftTitle;
    chart.bottomAxis().title = s.bottomTitle;
    editor.Colors = s.colors;
    editor.Boreholes = geology::CopyBoreholeList(main.Boreholes);
    for (geology::carotagedata &b : editor.Boreholes)
        geology::ToLayerForm(b);
    // With no boreholes, Current is -1, so the layer grid is filled for no borehole.
    editor.Current = editor.Boreholes.empty() ? -1 : 0;
    editor.FillLayerGrid(editor.Current);
    editor.SetBackground(s.picture, s.XMin, s.ZMin, s.XMax, s.ZMax, false);
    editor.show();
    editor.RepaintBoreholes();
    editor.hide();
    ask_.RunDialog(editor);

    // Log curves and series are rebuilt from the returned list before BoreholesChanged is
    // announced, so listeners see the redrawn data.
    main.Boreholes = geology::CopyBoreholeList(editor.Boreholes);
    for (geology::carotagedata &b : main.Boreholes)
        geology::ToPointForm(b);
    geology::PrepareLogCurves(main.Boreholes);
    main.CreateBoreholeSeries();
    main.RedrawBoreholes();
    doc_.Changed(BoreholesChanged);
}

void GeologyCommands::ShowElementsToolbox()
{
    // The toolbox is attached to the section chart on every call. It is placed as a new tool
    // window only while there are no elements; otherwise the element series are created with -1.
    Toolbox->AttachElementToolbox(section_.chart());
    if (Elements->Elements.empty())
        PlaceToolWindow(*Toolbox, parent_);
    else
        Toolbox->CreateElementSeries(-1);
    Toolbox->show();
    Toolbox->raise();
}

// ---- Project sections -------------------------------------------------------------------------
PolygonModel ProjectPolygonModel(const geology::PolygonModel &m)
{
    PolygonModel out;
    // The box is always kept. A model without polygons is written as its box alone, and its nodes
    // and lines are dropped.
    out.Box = {m.Left, m.Right, m.Top, m.Bottom};
    if (m.Polygons.empty())
        return out;
    for (const geology::SPolygon &body : m.Polygons) {
        PolygonBody b;
        for (const geology::Polygon &part : body)
            b.Parts.push_back({part.ring, geology::PropsToText(part.aaa)});
        out.Bodies.push_back(std::move(b));
    }
    for (const geology::PolyNode &n : m.Nodes)
        out.Nodes.push_back({n.x, n.z, n.Fixed, n.nodeClass, n.kind, n.stored1, n.stored2});
    for (const geology::line &l : m.Lines) {
        PolygonLine pl{l.points, l.values, l.name, l.style};
        // A line with a chart series gets its style from that series as drawn; otherwise it keeps
        // its stored style.
        if (l.series)
            pl.StyleText = SeriesToText(l.series).toStdString();
        out.Lines.push_back(std::move(pl));
    }
    return out;
}

void GeologyCommands::StorePolygons(PolygonModel &out) const
{
    // While the starting body is unedited, the document still holds a model without bodies, so
    // only the box of that empty model is written.
    if (StartingBodyUnedited()) {
        out = {};
        out.Box = emptyModelBox_;
        return;
    }
    out = ProjectPolygonModel(PolygonChart->model);
}

bool GeologyCommands::StartingBodyUnedited() const
{
    // This is false whenever nothing was recorded, so a model that was opened over real bodies is
    // never blanked.
    return !startingBodyAsBuilt_.isEmpty() && PolygonChart->model.PolyModelBytes() == startingBodyAsBuilt_;
}

void GeologyCommands::RestorePolygons(const PolygonModel &in)
{
    geology::PolygonChart &c = *PolygonChart;
    ModelSectionView &s = section_;
    arofcomplexM relief;
    // The relief pairs each x node with its negated surface depth, up to the shorter of the two
    // lists.
    for (std::size_t i = 0; i < s.XNodes.size() && i < s.SurfaceDepths.size(); ++i)
        relief.push_back({s.XNodes[i], -s.SurfaceDepths[i]});
    geology::AllSpolygon bodies;
    geology::Tnodes nodes;
    try {
        for (const PolygonBody &b : in.Bodies) {
            geology::SPolygon body;
            for (const PolygonPart &p : b.Parts)
                body.push_back(
                    {p.NodeIndices, geology::TextToProps(p.Properties, geology::DefaultPolyProps)});
            bodies.push_back(std::move(body));
        }
    } catch (const geology::PolyFileError &) {
        // The project reader refuses a project with a property line the editor cannot read.
        bodies.clear();
    }
    // Node Index maps to nodeClass, and Extra1 and Extra2 map to the two stored values, matching
    // ProjectPolygonModel in reverse.
    for (const PolygonNode &n : in.Nodes) {
        geology::PolyNode p;
        p.x = n.X;
        p.z = n.Z;
        p.Fixed = n.Fixed;
        p.nodeClass = n.Index;
        p.kind = n.Kind;
        p.stored1 = n.Extra1;
        p.stored2 = n.Extra2;
        nodes.push_back(p);
    }
    // Every ring must name existing nodes.
    for (const geology::SPolygon &b : bodies)
        for (const geology::Polygon &p : b)
            for (std::int32_t i : p.ring)
                if (i < 0 || i >= std::int32_t(nodes.size()))
                    bodies.clear();
    // With no usable bodies, the nodes and lines that were read are dropped, and the model is
    // reset to empty apart from its box.
    if (bodies.empty()) {
        Reset();
        // The box as read, which a save writes back.
        c.model.Left = in.Box[0];
        c.model.Right = in.Box[1];
        c.model.Top = in.Box[2];
        c.model.Bottom = in.Box[3];
        return;
    }
    const auto &box = in.Box;
    // The relief shapes the box only when it has at least two points.
    c.InitModelBox(relief, relief.size() >= 2, box[0], box[1], box[2], box[3]);
    c.model.Polygons = std::move(bodies);
    c.model.Nodes = std::move(nodes);
    for (const PolygonLine &l : in.Lines) {
        geology::line ln;
        ln.points = l.Points;
        ln.values = l.Values;
        ln.name = l.Name;
        ln.style = l.StyleText;
        c.model.Lines.push_back(std::move(ln));
    }
    c.RebuildShapes();
    c.RebuildLineSeries();
    // The loaded model becomes the backup and the first undo step before the document is told it
    // changed.
    c.SaveBackup();
    c.PushUndo();
    doc_.PolygonsEdited();
}

void GeologyCommands::StoreElements(std::vector<AnnotationElement> &out) const
{
    // While the toolbox is attached, the current style is first saved into the list, so the stored
    // elements carry it.
    if (Toolbox->AttachedSection)
        Toolbox->SaveElementStyle(-1);
    out.clear();
    for (const geology::comments &e : Elements->Elements)
        out.push_back({e.ElementKind, e.StyleText, e.ElementPoints, e.LabelText});
}

void GeologyCommands::RestoreElements(const std::vector<AnnotationElement> &in)
{
    Toolbox->RemoveAllElements();
    std::vector<geology::comments> elements;
    for (const AnnotationElement &a : in) {
        geology::comments e;
        // Kinds outside 0..2 are pulled to the nearest end: 5 becomes 2 and -1 becomes 0.
        e.ElementKind = std::clamp(a.Kind, 0, 2);
        e.StyleText = a.StyleText;
        e.ElementPoints = a.Points;
        e.LabelText = a.Label;
        elements.push_back(std::move(e));
    }
    doc_.SetElements(std::move(elements));
    // Drawn on the model section at once, whether or not the toolbox is open.
    if (!Elements->Elements.empty()) {
        Toolbox->AttachElementToolbox(section_.chart());
        Toolbox->CreateElementSeries(-1);
    }
}

void GeologyCommands::Reset()
{
    geology::PolygonChart &c = *PolygonChart;
    // Clearing the record ends the starting-body case, so StorePolygons writes whatever the chart
    // holds from then on.
    startingBodyAsBuilt_.clear();
    Editor->Tools.ClearToolState();
    // The box stays as it was; only the relief, the polygons and the nodes go.
    c.InitModelBox({}, false, c.model.Left, c.model.Right, c.model.Top, c.model.Bottom);
    c.model.Polygons.clear();
    c.model.Nodes.clear();
    c.RebuildShapes();
    c.ModelReady = false;
    Toolbox->DetachElementToolbox();
    doc_.PolygonsEdited();
}

} // namespace qelt
