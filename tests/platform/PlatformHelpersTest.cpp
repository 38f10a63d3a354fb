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

#include "platform/TextDecode.h"

TEST(TextDecode, Utf8OrLatin1)
{
    const QByteArray utf8 = QByteArray("\xCF\x81 = 100 \xCE\xA9\xC2\xB7m");
    EXPECT_TRUE(qelt::isValidUtf8(utf8));
    EXPECT_EQ(qelt::decodeUtf8OrLatin1(utf8), QString::fromUtf8(utf8));
    const QByteArray latin1("Stra\xDF" "e 5\xB0");
    EXPECT_FALSE(qelt::isValidUtf8(latin1));
    EXPECT_EQ(qelt::decodeUtf8OrLatin1(latin1), QString::fromLatin1(latin1));
}
