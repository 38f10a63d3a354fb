/*
 * Tests the value dialogs through a fake prompt that fills a MultiFieldInputDialog's fields and
 * accepts or rejects it without showing it. InputValueDialog and InputMinMaxDialog return true
 * only when a confirmed text changes the value. They leave the value as it was on cancel, on text
 * that does not parse, on text out of bounds, and on unchanged text. The file also checks
 * MenuHintText's cleaning of status tips. It also checks MenuTracker, whose OnTrack callback can
 * keep a menu open after an item fires, and whose OnHint callback receives right-clicked items.
 */
#include "platform/ValueDialogs.h"
#include "common/FakePrompts.h"
#include "numerics/NumTypes.h"
#include "platform/MenuTracking.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// Prompts that type the given texts into the dialog's fields and confirm (or cancel) it.
struct TypeInto {
    FakePrompts ask;
    std::vector<QString> texts;
    bool confirm = true;
    std::vector<QString> shown; // what the fields showed before typing
    TypeInto(std::vector<QString> t, bool ok = true) : texts(std::move(t)), confirm(ok)
    {
        // onDialog takes the place of running the dialog. It records the fields' texts, types into
        // the first texts.size() fields, and returns Accepted or Rejected. Because it captures
        // this, a TypeInto must stay where it was built.
        ask.onDialog = [this](QDialog &dialog) {
            auto &d = dynamic_cast<MultiFieldInputDialog &>(dialog);
            shown = d.Texts();
            for (size_t i = 0; i < texts.size(); ++i)
                d.Edit(int(i))->setText(texts[i]);
            return int(confirm ? QDialog::Accepted : QDialog::Rejected);
        };
    }
};

} // namespace

TEST(ValueDialogs, OneDecimalFieldWithinBounds)
{
    struct Case {
        const char *typed;
        bool result;
        double value;
    } cases[] = {
        {"3", true, 3.0},    {"1", true, 1.0}, {"3.5", false, 2.0}, {"0.5", false, 2.0},
        {"abc", false, 2.0}, {"", false, 2.0}, {"2", false, 2.0},   {"2,5", true, 2.5},
    };
    for (const Case &c : cases) {
        double v = 2.0;
        TypeInto typing({QString::fromLatin1(c.typed)});
        EXPECT_EQ(InputValueDialog(typing.ask, "Factor", "1..3",
                                   "How fast smoothing factor will fall with iterations", InputKind::Decimal,
                                   1, &v, 1, 3),
                  c.result)
            << c.typed;
        EXPECT_EQ(v, c.value) << c.typed;
        // The field starts with the old value written as 2, not 2.0, though one decimal is
        // allowed.
        EXPECT_EQ(typing.shown.at(0), QStringLiteral("2")) << c.typed;
    }
}

TEST(ValueDialogs, CancelAndUntouchedRoundedTextKeepTheValue)
{
    double v = 1.2345;
    {
        TypeInto typing({"3"}, false);
        // Cancelling after typing 3 must leave v untouched.
        EXPECT_FALSE(InputValueDialog(typing.ask, "c", "l", "p", InputKind::Decimal, 1, &v, 0, 10));
    }
    EXPECT_EQ(v, 1.2345);
    // The field shows the value with one decimal; confirming it unchanged must not round it.
    {
        // Nothing typed, so the field keeps its one-decimal text. Accepting it returns false and
        // keeps 1.2345, not the rounded value.
        TypeInto typing({});
        EXPECT_FALSE(InputValueDialog(typing.ask, "c", "l", "p", InputKind::Decimal, 1, &v, 0, 10));
        EXPECT_NE(typing.shown.at(0), QStringLiteral("1.2345"));
    }
    EXPECT_EQ(v, 1.2345);
}

TEST(ValueDialogs, IntegerFieldRoundsAndTextFieldCompares)
{
    int n = 4;
    {
        TypeInto typing({"6.5"});
        // NoValue for both bounds means no range check, so 6.5 is accepted and rounded.
        EXPECT_TRUE(InputValueDialog(typing.ask, "c", "l", "p", InputKind::Integer, 0, &n, NoValue, NoValue));
    }
    EXPECT_EQ(n, 6); // halves to even
    {
        TypeInto typing({"12"});
        // 12 is above the upper bound 10, so the call is refused and n stays 6.
        EXPECT_FALSE(InputValueDialog(typing.ask, "c", "l", "p", InputKind::Integer, 0, &n, 1, 10));
    }
    EXPECT_EQ(n, 6);
    QString s = "abc";
    {
        TypeInto typing({"abc"});
        // For text, the same text returns false, and a different text, spaces included, is taken
        // whole.
        EXPECT_FALSE(InputValueDialog(typing.ask, "c", "l", "p", InputKind::Text, 0, &s, 0, 0));
    }
    {
        TypeInto typing({"x y"});
        EXPECT_TRUE(InputValueDialog(typing.ask, "c", "l", "p", InputKind::Text, 0, &s, 0, 0));
    }
    EXPECT_EQ(s, QStringLiteral("x y"));
}

TEST(ValueDialogs, MinMaxPairs)
{
    struct Case {
        const char *min, *max;
        bool allowEmpty;
        bool result;
        double outMin, outMax;
    } cases[] = {
        {"10", "5", false, false, 1, 100},         // min above max: refused, both restored
        {"2", "50", false, true, 2, 50},           // accepted
        {"2", "", false, true, 2, 100},            // empty max ignored
        {"", "", true, true, NoValue, NoValue},    // empty allowed
        {"2e8", "", true, true, NoValue, NoValue}, // out of bounds becomes empty when allowed
        {"1", "100", false, false, 1, 100},        // unchanged
    };
    for (const Case &c : cases) {
        // Each case starts from 1..100 with bounds 0.001..1e7. A refusal restores both ends, not
        // just the bad one.
        double mn = 1, mx = 100;
        TypeInto typing({QString::fromLatin1(c.min), QString::fromLatin1(c.max)});
        EXPECT_EQ(
            InputMinMaxDialog(typing.ask, "Range", InputKind::Decimal, 2, &mn, &mx, 0.001, 1e7, c.allowEmpty),
            c.result)
            << c.min << " " << c.max;
        EXPECT_EQ(mn, c.outMin) << c.min << " " << c.max;
        EXPECT_EQ(mx, c.outMax) << c.min << " " << c.max;
    }
    int a = 1, b = 9;
    TypeInto typing({"8", "3"});
    // An integer pair with no bounds: a min of 8 above a max of 3 is refused, and both values are
    // restored.
    EXPECT_FALSE(
        InputMinMaxDialog(typing.ask, "Range", InputKind::Integer, 0, &a, &b, NoValue, NoValue, false));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 9);
}

TEST(ValueDialogs, DialogShowsLabelsAndPrompts)
{
    double mn = 1, mx = 2;
    TypeInto typing({});
    MultiFieldInputDialog *seen = nullptr;
    QString caption;
    // Replaces TypeInto's handler to inspect the fields' labels and prompts. Rejecting makes the
    // call return false, and seen shows that the dialog was reached.
    typing.ask.onDialog = [&](QDialog &dialog) {
        auto &d = dynamic_cast<MultiFieldInputDialog &>(dialog);
        seen = &d;
        caption = d.windowTitle();
        EXPECT_EQ(d.Fields().at(0).label, QStringLiteral("min"));
        EXPECT_EQ(d.Fields().at(0).prompt, QStringLiteral("Set minimal value"));
        EXPECT_EQ(d.Fields().at(1).label, QStringLiteral("max"));
        EXPECT_EQ(d.Fields().at(1).prompt, QStringLiteral("Set maximal value"));
        return int(QDialog::Rejected);
    };
    EXPECT_FALSE(InputMinMaxDialog(typing.ask, "Color range", InputKind::Decimal, 2, &mn, &mx, 0, 0, false));
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(caption, QStringLiteral("Color range"));
}

TEST(MenuTracking, HintText)
{
    // A bar inside the tip is removed and the words around it close up.
    EXPECT_EQ(MenuHintText("Set of options influent to speed of |calculations, stability and convergence."),
              QStringLiteral("Set of options influent to speed of calculations, stability and convergence."));
    // A run of exclamation marks and runs of spaces around a bar each become one space.
    EXPECT_EQ(MenuHintText("a!!b  |c"), QStringLiteral("a b c"));
}

namespace
{

// Sends the event straight to the menu at the centre of the item. The button is held on press and
// double-click, and no button is held on release.
void sendMouse(QMenu &menu, QEvent::Type type, QAction *a, Qt::MouseButton button)
{
    const QPointF pos = menu.actionGeometry(a).center();
    QMouseEvent e(type, pos, menu.mapToGlobal(pos), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &e);
}

} // namespace

TEST(MenuTracking, SwitchItemsKeepTheMenuOpen)
{
    QMenu menu;
    QAction *phases = menu.addAction("Invert phases");
    phases->setCheckable(true);
    phases->setData(999);
    phases->setStatusTip("Invert |phases too");
    QAction *bounds = menu.addAction("Set boundaries");
    MenuTracker tracker;
    tracker.Tracking = true;
    // Items whose data is 999 clear mayClose, so the menu stays open after they fire, while other
    // items close it.
    tracker.OnTrack = [](QMenu *, QAction *item, bool &mayClose) { mayClose = item->data().toInt() != 999; };
    QString hint;
    tracker.OnHint = [&](QAction *a) { hint = MenuHintText(a->statusTip()); };
    tracker.Watch(&menu);
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(menu.isVisible());
    QSignalSpy boundsSpy(bounds, &QAction::triggered);

    // Press and release on the checkable item check it, but the menu stays visible.
    sendMouse(menu, QEvent::MouseButtonPress, phases, Qt::LeftButton);
    sendMouse(menu, QEvent::MouseButtonRelease, phases, Qt::LeftButton);
    EXPECT_TRUE(phases->isChecked());
    EXPECT_TRUE(menu.isVisible());
    menu.setActiveAction(phases);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return on the active item toggles it back to unchecked, and the menu still stays.
    QCoreApplication::sendEvent(&menu, &enter);
    EXPECT_FALSE(phases->isChecked());
    EXPECT_TRUE(menu.isVisible());
    // A double-click leaves the check state unchanged.
    sendMouse(menu, QEvent::MouseButtonDblClick, phases, Qt::LeftButton);
    EXPECT_FALSE(phases->isChecked());
    EXPECT_TRUE(menu.isVisible());

    // A right-button release passes the item to OnHint, whose cleaned status tip is recorded, and
    // the menu stays open.
    sendMouse(menu, QEvent::MouseButtonRelease, phases, Qt::RightButton);
    EXPECT_EQ(hint, QStringLiteral("Invert phases too"));
    EXPECT_TRUE(menu.isVisible());

    // An ordinary item fires once and closes the menu.
    sendMouse(menu, QEvent::MouseButtonPress, bounds, Qt::LeftButton);
    sendMouse(menu, QEvent::MouseButtonRelease, bounds, Qt::LeftButton);
    EXPECT_EQ(boundsSpy.count(), 1);
    EXPECT_FALSE(menu.isVisible());
}
