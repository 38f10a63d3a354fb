// The line document: what a new line starts from, and who hears of a change.
#include "app/LineDocument.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace qelt;

TEST(LineDocument, ResetGivesTheStateOfANewLine)
{
    LineDocument d;
    d.Edit(Unannounced, [](LineContents &c) {
        c.ProjectInfoTexts[2] = "Client";
        c.Buffers[1].Name = "kept";
        c.Buffers[1].NodesX = {0, 10};
        c.Boreholes.resize(2);
        c.Background = {QStringLiteral("/tmp/scan.png"), true};
        c.BackgroundShown = true;
        c.BoundaryMode = true;
        c.KeptSections.UserBoundaries = {{{0, 5}, {10, 6}}};
        c.KeptSections.Background.FileName = "/tmp/scan.png";
        c.KeptSections.Polygons.Bodies.resize(1);
        c.KeptSections.Elements.resize(3);
        c.KeptSections.LineTrace = {{0, 0}, {100, 0}};
        c.KeptSections.LineTraceStart = 0;
        c.KeptSections.LineTraceEnd = 20;
        c.KeptSections.FenceFiles = {"/tmp/other.t2d"};
        c.Line.ModelValues.assign(2, arofdoubleM(2, 50.0));
        c.Line.NodesX = {0, 10, 20};
        c.PlottedQuantity = 1;
    });

    d.Edit(Unannounced, [](LineContents &c) { c.ResetProject(); });
    EXPECT_EQ(d.ProjectInfoTexts(), arofstrM(ProjectInfoTextCount));
    ASSERT_EQ(d.Buffers().size(), size_t(ModelBufferCount));
    EXPECT_EQ(d.Buffers()[1].Name, "Model 2");
    EXPECT_FALSE(d.Buffers()[1].Filled());
    EXPECT_TRUE(d.Boreholes().empty());
    EXPECT_TRUE(d.Background().FileName.isEmpty());
    EXPECT_FALSE(d.BackgroundShown());
    EXPECT_FALSE(d.BoundaryMode());
    EXPECT_TRUE(d.KeptSections().UserBoundaries.empty());
    EXPECT_TRUE(d.KeptSections().Background.FileName.empty());
    EXPECT_TRUE(d.KeptSections().Polygons.Bodies.empty());
    EXPECT_TRUE(d.KeptSections().Elements.empty());
    EXPECT_TRUE(d.Line().ModelValues.empty());
    // The plan trace and the fence list were the previous line's.
    EXPECT_TRUE(d.KeptSections().LineTrace.empty());
    EXPECT_EQ(d.KeptSections().LineTraceStart, NoValue);
    EXPECT_EQ(d.KeptSections().LineTraceEnd, NoValue);
    EXPECT_TRUE(d.KeptSections().FenceFiles.empty());
    // The survey and its mesh and the quantity shown belong to the data file.
    EXPECT_EQ(d.Line().NodesX.size(), 3u);
    EXPECT_EQ(d.PlottedQuantity(), 1);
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
    EXPECT_EQ(d.GeoReference().UtmZone, DefaultUtmZone);
    std::vector<std::uint32_t> heard;
    d.Subscribe([&](std::uint32_t c) { heard.push_back(c); });
    d.SetUtmZone(-33);
    d.SetUtmZone(-33);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{GeoReferenceChanged}));
    d.Edit(Unannounced, [](LineContents &c) { c.ResetProject(); });
    EXPECT_EQ(d.GeoReference().UtmZone, -33);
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
    ASSERT_EQ(d.Elements().Elements.size(), 2u);
    EXPECT_EQ(d.Elements().Elements[1].LabelText, "fault");
    EXPECT_EQ(d.Elements().ActiveElement, 0);
    d.Edit(Unannounced, [](LineContents &c) {
        c.Polygons.Polygons.resize(1);
        c.Polygons.Nodes.resize(4);
    });
    d.PolygonsEdited();
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{GeologyChanged, GeologyChanged}));

    d.Edit(Unannounced, [](LineContents &c) { c.Polygons.Right = 750.0; });
    d.Edit(Unannounced, [](LineContents &c) { c.ResetProject(); });
    EXPECT_TRUE(d.Polygons().Polygons.empty());
    EXPECT_TRUE(d.Polygons().Nodes.empty());
    EXPECT_TRUE(d.Elements().Elements.empty());
    EXPECT_EQ(d.Elements().ActiveElement, -1);
    EXPECT_EQ(d.Polygons().Right, 750.0);

    d.SetElements({});
    EXPECT_EQ(d.Elements().ActiveElement, -1);
}

// Styles set for the panes are always announced; a pane's edit only when it changes the record.
// A new line keeps the styles in use.
TEST(LineDocument, StyleChangesAreAnnouncedAndOutliveANewLine)
{
    LineDocument d;
    std::vector<std::uint32_t> heard;
    d.Subscribe([&](std::uint32_t c) { heard.push_back(c); });
    auto s = d.Styles();
    s.AxisTexts[2] = "left";
    s.ColorMin = 2;
    d.SetStyles(s);
    d.SetStyles(s);
    d.StylesEdited(s);
    s.CurveStyleText = "wide";
    d.StylesEdited(s);
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{StylesChanged, StylesChanged, StylesChanged}));
    d.Edit(Unannounced, [](LineContents &c) { c.ResetProject(); });
    EXPECT_EQ(d.Styles(), s);
}

// Every way of changing the document announces its own bit, once, and only after the change is
// in: a listener reading the document during the notice sees the new state.
TEST(LineDocument, EachChangeAnnouncesItsBitAfterItIsMade)
{
    struct Case {
        const char *name;
        std::function<void(LineDocument &)> change;
        std::uint32_t bits;
        std::function<bool(const LineDocument &)> changed;
    };
    const Case cases[] = {
        {"Edit",
         [](LineDocument &d) { d.Edit(MeshChanged, [](LineContents &c) {
                                   c.Line.NodesX = {0, 5};
                               }); },
         MeshChanged, [](const LineDocument &d) { return d.Line().NodesX.size() == 2; }},
        {"SetInversionRunning", [](LineDocument &d) { d.SetInversionRunning(true); }, RunChanged,
         [](const LineDocument &d) { return d.InversionRunning(); }},
        {"SetUtmZone", [](LineDocument &d) { d.SetUtmZone(-20); }, GeoReferenceChanged,
         [](const LineDocument &d) { return d.GeoReference().UtmZone == -20; }},
        {"SetStyles",
         [](LineDocument &d) {
             auto s = d.Styles();
             s.CurveStyleText = "wide";
             d.SetStyles(s);
         },
         StylesChanged, [](const LineDocument &d) { return d.Styles().CurveStyleText == "wide"; }},
        {"StylesEdited",
         [](LineDocument &d) {
             auto s = d.Styles();
             s.ColorMax = 77;
             d.StylesEdited(s);
         },
         StylesChanged, [](const LineDocument &d) { return d.Styles().ColorMax == 77; }},
        {"StartBoundary", [](LineDocument &d) { d.StartBoundary(); }, BoundariesChanged,
         [](const LineDocument &d) { return d.UserBoundaries().size() == 1; }},
        {"SetBoundaries",
         [](LineDocument &d) {
             d.SetBoundaries({BoundaryRecord{{{0, 1}, {2, 3}}, {}}});
         },
         BoundariesChanged, [](const LineDocument &d) { return d.BoundaryNodes().at(0).size() == 2; }},
        {"SetElements", [](LineDocument &d) { d.SetElements(std::vector<geology::comments>(3)); },
         GeologyChanged, [](const LineDocument &d) { return d.Elements().Elements.size() == 3; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LineDocument d;
        std::vector<std::uint32_t> heard;
        bool sawNewState = false;
        d.Subscribe([&](std::uint32_t bits) {
            heard.push_back(bits);
            sawNewState = c.changed(d);
        });
        c.change(d);
        EXPECT_EQ(heard, std::vector<std::uint32_t>{c.bits});
        EXPECT_TRUE(sawNewState);
    }
}

// An edit that nobody shows is not announced, and one that fails part way announces nothing.
TEST(LineDocument, UnannouncedAndFailedEditsAreNotHeard)
{
    LineDocument d;
    int heard = 0;
    d.Subscribe([&](std::uint32_t) { ++heard; });
    d.Edit(Unannounced, [](LineContents &c) { c.FileInHand = QStringLiteral("/tmp/a.t2d"); });
    EXPECT_EQ(d.FileInHand(), QStringLiteral("/tmp/a.t2d"));
    EXPECT_THROW(d.Edit(ModelChanged,
                        [](LineContents &c) {
                            c.Line.ModelValues.clear();
                            throw std::runtime_error("cannot");
                        }),
                 std::runtime_error);
    EXPECT_EQ(heard, 0);
}
