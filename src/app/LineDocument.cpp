/*
 * Resets a line's project state, keeps the document's listeners and carries out the setters. Each
 * setter writes the contents and then calls Changed with its bit. Changed walks a copy of the
 * listener map, so a listener may subscribe or unsubscribe others during an announcement.
 */
#include "app/LineDocument.h"
#include "linefiles/InversionRun.h"

namespace qelt
{

LineContents::LineContents()
{
    // One empty string per slot, so every project text index exists from the start.
    ProjectInfoTexts.assign(ProjectInfoTextCount, std::string());
}

void LineContents::ResetProject()
{
    ProjectInfoTexts.assign(ProjectInfoTextCount, std::string());
    // The slots empty (what they held stays until overwritten) under their first names.
    ClearModelBuffers(Buffers);
    // Bounded by the count and by the vector's size: slot 0 becomes "Model 1", and a shorter
    // vector is named only as far as it reaches.
    for (int i = 0; i < ModelBufferCount && i < int(Buffers.size()); ++i)
        Buffers[size_t(i)].Name = "Model " + std::to_string(i + 1);
    Boreholes.clear();
    Background = {};
    BackgroundShown = false;
    BoundaryMode = false;
    UserBoundaries.clear();
    KeptSections.UserBoundaries.clear();
    Polygons.Polygons.clear();
    Polygons.Nodes.clear();
    Elements.Elements.clear();
    Elements.ActiveElement = -1;
    KeptSections.Background = {};
    KeptSections.Polygons.Bodies.clear();
    KeptSections.Polygons.Nodes.clear();
    KeptSections.Elements.clear();
    // The plan trace and the fence list belong to the line they were made for.
    KeptSections.LineTrace.clear();
    KeptSections.LineTraceStart = KeptSections.LineTraceEnd = NoValue;
    KeptSections.FenceFiles.clear();
    RecordedFileName.reset();
    Line.ModelValues.clear();
}

int LineDocument::Subscribe(Listener listener)
{
    // Ids start at 1 and only grow, so a stale id given to Unsubscribe erases nothing.
    const int id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void LineDocument::Unsubscribe(int id)
{
    listeners_.erase(id);
}

void LineDocument::Changed(std::uint32_t changes)
{
    // Unannounced has no bits, so no listener is called.
    if (changes == Unannounced)
        return;
    // A listener may subscribe or unsubscribe others while it is told.
    const std::map<int, Listener> now = listeners_;
    for (const auto &[id, listener] : now)
        if (listeners_.count(id))
            listener(changes);
}

void LineDocument::SetUtmZone(int zone)
{
    if (c_.GeoReference.UtmZone == zone)
        return;
    c_.GeoReference.UtmZone = zone;
    Changed(GeoReferenceChanged);
}

void LineDocument::SetStyles(ViewStyles styles)
{
    // Announces even when the styles are equal, unlike StylesEdited.
    c_.Styles = std::move(styles);
    Changed(StylesChanged);
}

void LineDocument::StylesEdited(ViewStyles styles)
{
    if (c_.Styles == styles)
        return;
    c_.Styles = std::move(styles);
    Changed(StylesChanged);
}

void LineDocument::StartBoundary()
{
    c_.UserBoundaries.emplace_back();
    Changed(BoundariesChanged);
}

void LineDocument::AddBoundaryPoint(double x, double z)
{
    // With no boundary started, the point is dropped without an announcement.
    if (c_.UserBoundaries.empty())
        return;
    c_.UserBoundaries.back().Points.push_back({x, z});
    Changed(BoundariesChanged);
}

void LineDocument::SetBoundaries(std::vector<BoundaryRecord> boundaries)
{
    c_.UserBoundaries = std::move(boundaries);
    Changed(BoundariesChanged);
}

void LineDocument::SetElements(std::vector<geology::comments> elements)
{
    c_.Elements.Elements = std::move(elements);
    // An empty list leaves no active element (-1).
    c_.Elements.ActiveElement = c_.Elements.Elements.empty() ? -1 : 0;
    Changed(GeologyChanged);
}

void LineDocument::PolygonsEdited()
{
    Changed(GeologyChanged);
}

void LineDocument::ElementsEdited()
{
    Changed(GeologyChanged);
}

void LineDocument::SetInversionRunning(bool running)
{
    c_.InversionRunning = running;
    // Announced even when the flag did not change.
    Changed(RunChanged);
}

BoundaryList LineDocument::BoundaryNodes() const
{
    BoundaryList out;
    out.reserve(c_.UserBoundaries.size());
    // One node list per boundary, in drawing order; the style text is left out.
    for (const BoundaryRecord &b : c_.UserBoundaries)
        out.push_back(b.Points);
    return out;
}

BoundaryList LineDocument::BornBoundaryNodes() const
{
    return BornRunBoundaries(c_.BoundaryMode, BoundaryNodes());
}

} // namespace qelt
