// Where a new tool window opens: beside its parent when the screen has room, else over the
// parent below its menu bar, always inside the available area and shrunk to fit it.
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
