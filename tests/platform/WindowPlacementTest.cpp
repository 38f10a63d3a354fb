// Where a new tool window opens: beside its parent when the screen has room, else over the
// parent below its menu bar, always inside the available area and shrunk to fit it, leaving the
// program's other open windows their bars where there is a place that does.
#include "platform/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace qelt;

TEST(WindowPlacement, BesideOrOverTheParentInsideTheScreenAndClearOfItsMenu)
{
    const QRect screen(0, 0, 1280, 1024), shifted(1280, 30, 1920, 1050); // a second monitor, a top panel
    const struct {
        const char *what;
        QRect available, parent, menu;
        QSize size;
        QRect expected;
    } cases[] = {
        {"room on the right", screen, {0, 0, 600, 500}, {0, 30, 600, 22}, {394, 176}, {600, 0, 394, 176}},
        {"room on the left only",
         screen,
         {800, 100, 480, 500},
         {800, 130, 480, 22},
         {394, 176},
         {406, 100, 394, 176}},
        {"no room beside: over, under the menu",
         screen,
         {0, 0, 1280, 1000},
         {0, 30, 1280, 22},
         {900, 520},
         {24, 52, 900, 520}},
        {"too tall: shrunk to the screen under the menu",
         screen,
         {0, 0, 1280, 1024},
         {0, 30, 1280, 22},
         {900, 1200},
         {24, 52, 900, 972}},
        {"beside, moved up to stay on the screen",
         screen,
         {0, 700, 500, 300},
         {0, 730, 500, 22},
         {394, 500},
         {500, 524, 394, 500}},
        {"second monitor with a panel",
         shifted,
         {1280, 30, 1920, 1050},
         {1280, 60, 1920, 22},
         {900, 520},
         {1304, 82, 900, 520}},
    };
    for (const auto &c : cases) {
        const QRect placed = PlaceWindowFrame(c.size, c.parent, c.menu, c.available);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_TRUE(c.available.contains(placed)) << c.what;
        EXPECT_FALSE(placed.intersects(c.menu)) << c.what;
    }
}

// Another tool window already open (its frame and its title, menu and tool bars): the new one
// takes the first place that leaves those bars free and covers least of it.
TEST(WindowPlacement, OtherOpenWindowsKeepTheirBars)
{
    const QRect screen(0, 0, 1600, 1000);
    const QRect parent(250, 80, 1100, 720), menu(251, 101, 1098, 20);
    const OpenWindowFrame editorOver{{273, 126, 900, 560}, {273, 126, 900, 70}};
    const OpenWindowFrame editorRight{{600, 0, 900, 560}, {600, 0, 900, 70}};
    const OpenWindowFrame toolboxOver{{274, 126, 415, 200}, {274, 126, 415, 20}};
    const struct {
        const char *what;
        QRect parent, menu;
        std::vector<OpenWindowFrame> others;
        QSize size;
        QRect expected;
    } cases[] = {
        {"no room beside, the editor over the parent: the bottom", parent, menu, {editorOver}, {415, 200},
         {274, 800, 415, 200}},
        {"no room beside, the toolbox over the parent: the editor at the bottom", parent, menu, {toolboxOver},
         {900, 560}, {274, 440, 900, 560}},
        {"the editor beside: over the parent, at its top", {0, 0, 600, 500}, {0, 30, 600, 22}, {editorRight},
         {415, 200}, {24, 52, 415, 200}},
        {"nothing free of the others: the least covered", {0, 0, 1600, 1000}, {0, 30, 1600, 22},
         {{{0, 52, 1600, 948}, {0, 52, 1600, 900}}}, {415, 200}, {24, 52, 415, 200}},
    };
    for (const auto &c : cases) {
        const QRect placed = PlaceWindowFrame(c.size, c.parent, c.menu, screen, c.others);
        EXPECT_EQ(placed, c.expected) << c.what;
        EXPECT_FALSE(placed.intersects(c.menu)) << c.what;
    }
}
