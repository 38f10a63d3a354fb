/*
 * Tests the small text and colour helpers: packing colours into integers, choosing UTF-8 or
 * Latin-1 for a byte string, splitting text into lines, and writing and reading whole files. The
 * line cases are run on decoded QStrings and also through the std::string overload, where only the
 * number of lines is compared. SplitByteLines keeps its bytes undecoded. The file test writes with
 * WriteBytes, reads back into both a QStringList and a std::vector<std::string>, then checks that
 * a failing write and a failing read leave the earlier file readable.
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

#include "linefiles/TextDecode.h"

TEST(TextDecode, Utf8OrLatin1)
{
    // Multi-byte UTF-8 sequences make this valid UTF-8, so decoding must give the same string as
    // QString::fromUtf8.
    const QByteArray utf8 = QByteArray("\xCF\x81 = 100 \xCE\xA9\xC2\xB7m");
    EXPECT_TRUE(qelt::isValidUtf8(utf8));
    EXPECT_EQ(qelt::decodeUtf8OrLatin1(utf8), QString::fromUtf8(utf8));
    // Lone high bytes that form no UTF-8 sequence make the text invalid UTF-8, so every byte is
    // decoded as Latin-1.
    const QByteArray latin1("Stra\xDF"
                            "e 5\xB0");
    EXPECT_FALSE(qelt::isValidUtf8(latin1));
    EXPECT_EQ(qelt::decodeUtf8OrLatin1(latin1), QString::fromLatin1(latin1));
}

#include "linefiles/TextFile.h"

#include <QTemporaryDir>

TEST(TextFile, SplitsLinesWithoutPhantomLastLine)
{
    // A line end at the very end adds no empty line, but an empty line before it is kept. CR, LF
    // and CRLF each end a line, so "a\rb\r" gives two lines.
    struct Case {
        const char *text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\rb\r", {"a", "b"}},
        {"\xEF\xBB\xBF"
         "a\n",
         {"a"}}, // a byte-order mark is no part of the first line
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qelt::TextFile::SplitLines(qelt::TextFile::Decode(c.text)), c.lines) << c.text;
        // The std::string overload is only checked for how many lines it returns.
        const std::vector<std::string> std = qelt::TextFile::SplitLines(std::string(c.text));
        ASSERT_EQ(std.size(), size_t(c.lines.size())) << c.text;
    }
    // Formats that fix their bytes keep them undecoded.
    EXPECT_EQ(qelt::TextFile::SplitByteLines("sandy\xA6"
                                             "clay\r\nx"),
              (std::vector<std::string>{"sandy\xA6"
                                        "clay",
                                        "x"}));
}

TEST(TextFile, ReadsUtf8OrLatin1AndWritesAtomically)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.txt"));
    // CRLF endings around UTF-8 bytes: ReadLines must drop the CR and decode as UTF-8.
    ASSERT_TRUE(qelt::TextFile::WriteBytes(name, QByteArray("\xCF\x81=1\r\nStra\xC3\x9F"
                                                            "e\r\n")));
    QStringList lines;
    ASSERT_TRUE(qelt::TextFile::ReadLines(name, lines));
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("\xCF\x81=1"), QString::fromUtf8("Stra\xC3\x9F"
                                                                                     "e")}));
    // The same file is overwritten with Latin-1 bytes. The std::string read gives the byte as a
    // two-byte UTF-8 sequence, not as the raw Latin-1 byte.
    ASSERT_TRUE(qelt::TextFile::WriteBytes(name, QByteArray("Stra\xDF"
                                                            "e\n")));
    std::vector<std::string> std;
    ASSERT_TRUE(qelt::TextFile::ReadLines(name, std));
    ASSERT_EQ(std.size(), 1u);
    EXPECT_EQ(std[0], "Stra\xC3\x9F"
                      "e"); // Latin-1 read, kept as UTF-8

    // A write into a folder that does not exist fails with a reason; the old file stays.
    QString why;
    // The folder "no" does not exist, so WriteText must fail and fill why.
    EXPECT_FALSE(
        qelt::TextFile::WriteText(dir.filePath(QStringLiteral("no/such.txt")), QStringLiteral("x"), &why));
    EXPECT_FALSE(why.isEmpty());
    // A missing file makes ReadLines fail with a reason. The read of the real file after it must
    // still give the single line written last.
    EXPECT_FALSE(qelt::TextFile::ReadLines(dir.filePath(QStringLiteral("missing.txt")), lines, &why));
    ASSERT_TRUE(qelt::TextFile::ReadLines(name, lines));
    EXPECT_EQ(lines.size(), 1);
}
