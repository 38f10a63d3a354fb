/*
 * Checks that colours pack into integers with red in the lowest byte and blue in the third, and
 * that ColorNone stands for an invalid QColor.
 */
#include "platform/ColorInt.h"
#include <gtest/gtest.h>

TEST(ColorInt, RoundTripAndByteOrder)
{
    const QColor c = qelt::colorFromInt(0x00332211);
    EXPECT_EQ(c.red(), 0x11);
    EXPECT_EQ(c.green(), 0x22);
    EXPECT_EQ(c.blue(), 0x33);
    EXPECT_EQ(qelt::colorToInt(c), 0x00332211);
    EXPECT_FALSE(qelt::colorFromInt(qelt::ColorNone).isValid());
    EXPECT_EQ(qelt::colorToInt(QColor()), qelt::ColorNone);
}
