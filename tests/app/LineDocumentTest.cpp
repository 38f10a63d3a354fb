// The line document: what a new line starts from, and who hears of a change.
#include "app/LineDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace qelt;

TEST(LineDocument, ResetGivesTheStateOfANewLine)
{
    LineDocument d;
    d.ProjectInfoTexts[2] = "Client";
    d.Buffers[1].Name = "kept";
    d.Buffers[1].NodesX = {0, 10};
    d.Boreholes.resize(2);
    d.Background = {QStringLiteral("/tmp/scan.png"), true};
    d.BackgroundShown = true;
    d.BoundaryMode = true;
    d.KeptSections.UserBoundaries = {{{0, 5}, {10, 6}}};
    d.KeptSections.Background.FileName = "/tmp/scan.png";
    d.KeptSections.Polygons.Bodies.resize(1);
    d.KeptSections.Elements.resize(3);
    d.KeptSections.LineTrace = {{0, 0}, {100, 0}};
    d.KeptSections.FenceFiles = {"/tmp/other.t2d"};
    d.Line.ModelValues.assign(2, arofdoubleM(2, 50.0));
    d.Line.NodesX = {0, 10, 20};
    d.PlottedQuantity = 1;

    d.ResetProject();
    EXPECT_EQ(d.ProjectInfoTexts, arofstrM(ProjectInfoTextCount));
    ASSERT_EQ(d.Buffers.size(), size_t(ModelBufferCount));
    EXPECT_EQ(d.Buffers[1].Name, "Model 2");
    EXPECT_FALSE(d.Buffers[1].Filled());
    EXPECT_TRUE(d.Boreholes.empty());
    EXPECT_TRUE(d.Background.FileName.isEmpty());
    EXPECT_FALSE(d.BackgroundShown);
    EXPECT_FALSE(d.BoundaryMode);
    EXPECT_TRUE(d.KeptSections.UserBoundaries.empty());
    EXPECT_TRUE(d.KeptSections.Background.FileName.empty());
    EXPECT_TRUE(d.KeptSections.Polygons.Bodies.empty());
    EXPECT_TRUE(d.KeptSections.Elements.empty());
    EXPECT_TRUE(d.Line.ModelValues.empty());
    // The plan trace and the fence list were the previous line's.
    EXPECT_TRUE(d.KeptSections.LineTrace.empty());
    EXPECT_TRUE(d.KeptSections.FenceFiles.empty());
    // The survey and its mesh and the quantity shown belong to the data file.
    EXPECT_EQ(d.Line.NodesX.size(), 3u);
    EXPECT_EQ(d.PlottedQuantity, 1);
}

TEST(LineDocument, ListenersHearWhatChangedUntilTheyLeave)
{
    LineDocument d;
    std::vector<std::uint32_t> first, second;
    int secondId = 0;
    const int firstId = d.Subscribe([&](std::uint32_t c) {
        first.push_back(c);
        // A listener may send another away while it is told.
        if (c & BoreholesChanged)
            d.Unsubscribe(secondId);
    });
    secondId = d.Subscribe([&](std::uint32_t c) { second.push_back(c); });
    d.Changed(BuffersChanged);
    d.Changed(BoreholesChanged | ModelChanged);
    d.Changed(BackgroundChanged);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{BuffersChanged, BoreholesChanged | ModelChanged,
                                                 BackgroundChanged}));
    EXPECT_EQ(second, (std::vector<std::uint32_t>{BuffersChanged}));
    d.Unsubscribe(firstId);
    d.Changed(EverythingChanged);
    EXPECT_EQ(first.size(), 3u);
}

// The zone is announced only when it changes, and a new line keeps the zone in use.
TEST(LineDocument, ZoneChangesAreAnnouncedAndOutliveANewLine)
{
    LineDocument d;
    EXPECT_EQ(d.GeoReference.UtmZone, DefaultUtmZone);
    std::vector<std::uint32_t> heard;
    d.Subscribe([&](std::uint32_t c) { heard.push_back(c); });
    d.SetUtmZone(-33);
    d.SetUtmZone(-33);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{GeoReferenceChanged}));
    d.ResetProject();
    EXPECT_EQ(d.GeoReference.UtmZone, -33);
}

// The polygon model and the elements: replacing the elements and an edit of the polygons are
// announced; a new line has neither bodies, nodes nor elements, but keeps the model box.
TEST(LineDocument, GeologyChangesAreAnnouncedAndANewLineHasNone)
{
    LineDocument d;
    std::vector<std::uint32_t> heard;
    d.Subscribe([&](std::uint32_t c) { heard.push_back(c); });

    std::vector<geology::comments> elements(2);
    elements[1].LabelText = "fault";
    d.SetElements(elements);
    ASSERT_EQ(d.Elements.Elements.size(), 2u);
    EXPECT_EQ(d.Elements.Elements[1].LabelText, "fault");
    EXPECT_EQ(d.Elements.ActiveElement, 0);
    d.Polygons.Polygons.resize(1);
    d.Polygons.Nodes.resize(4);
    d.PolygonsEdited();
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{GeologyChanged, GeologyChanged}));

    d.Polygons.Right = 750.0;
    d.ResetProject();
    EXPECT_TRUE(d.Polygons.Polygons.empty());
    EXPECT_TRUE(d.Polygons.Nodes.empty());
    EXPECT_TRUE(d.Elements.Elements.empty());
    EXPECT_EQ(d.Elements.ActiveElement, -1);
    EXPECT_EQ(d.Polygons.Right, 750.0);

    d.SetElements({});
    EXPECT_EQ(d.Elements.ActiveElement, -1);
}

// Styles set for the panes are always announced; a pane's edit only when it changes the record.
// A new line keeps the styles in use.
TEST(LineDocument, StyleChangesAreAnnouncedAndOutliveANewLine)
{
    LineDocument d;
    std::vector<std::uint32_t> heard;
    d.Subscribe([&](std::uint32_t c) { heard.push_back(c); });
    auto s = d.Styles;
    s.AxisTexts[2] = "left";
    s.ColorMin = 2;
    d.SetStyles(s);
    d.SetStyles(s);
    d.StylesEdited(s);
    s.CurveStyleText = "wide";
    d.StylesEdited(s);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{StylesChanged, StylesChanged, StylesChanged}));
    d.ResetProject();
    EXPECT_EQ(d.Styles, s);
}
