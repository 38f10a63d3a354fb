// The settings file: defaults when absent, round trips, case-insensitive names, other
// sections and keys kept, and the per-user location.
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace qelt;

// Reading never creates the file; the first write creates it along with its missing "sub" folder.
TEST(SettingsFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sub/qelttem2d.in");
    SettingsFile ini(path);
    EXPECT_EQ(ini.ReadInteger("common", "checkupd", 5), 5);
    EXPECT_EQ(ini.ReadString("common", "spath"), QString());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(ini.WriteInteger("common", "checkupd", 0));
    EXPECT_TRUE(QFile::exists(path));
    // A fresh instance reads back from disk, and section and key names match regardless of case.
    EXPECT_EQ(SettingsFile(path).ReadInteger("Common", "CHECKUPD", 5), 0);
}

TEST(SettingsFile, RoundTripKeepsOtherEntries)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("qelttem2d.in");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The file's names are mixed-case, one value holds '=', and another has a leading space
        // and '#' and ';' that the reads below expect to stay in the value.
        f.write("[FileOpen]\n1=/data/line 1.t2d\n\n[Common]\nServer=http://example.invalid/a?b=c\n"
                "ser_line= 1#2#3 ;x\n");
    }
    SettingsFile ini(path);
    EXPECT_EQ(ini.ReadString("common", "server"), "http://example.invalid/a?b=c") << "'=' inside a value";
    EXPECT_EQ(ini.ReadString("common", "ser_line"), "1#2#3 ;x");
    ASSERT_TRUE(ini.WriteString("common", "spath", "/opt/runner/bin/run"));
    ASSERT_TRUE(ini.WriteString("common", "server", "http://example.invalid/"));
    // The newline in this value comes back as a space on the next read.
    ASSERT_TRUE(ini.WriteString("news", "show", "two\nlines"));

    // A second instance re-reads the file, so these checks see what the writes stored, including
    // the untouched FileOpen section.
    SettingsFile again(path);
    EXPECT_EQ(again.ReadString("FileOpen", "1"), "/data/line 1.t2d");
    EXPECT_EQ(again.ReadString("common", "spath"), "/opt/runner/bin/run");
    EXPECT_EQ(again.ReadString("common", "server"), "http://example.invalid/");
    EXPECT_EQ(again.ReadString("news", "show"), "two lines") << "a value stays on one line";
    // "server" holds a URL, not a number, so the default 7 comes back.
    EXPECT_EQ(again.ReadInteger("common", "server", 7), 7) << "unreadable integer gives the default";
    EXPECT_TRUE(again.ReadBool("flags", "none", true));
    ASSERT_TRUE(again.EraseKey("common", "SPATH"));
    EXPECT_FALSE(again.HasKey("common", "spath"));
    EXPECT_TRUE(again.HasKey("COMMON", "server"));
}

TEST(SettingsFile, LivesInThePerUserConfigurationFolder)
{
    const QString path = SettingsFile::DefaultPath();
    EXPECT_TRUE(path.endsWith("/QeltTEM2D/qelttem2d.in")) << path.toStdString();
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    // The folder prefix is checked only when XDG_CONFIG_HOME is set; otherwise only the path's
    // ending is.
    if (!home.isEmpty()) {
        EXPECT_TRUE(path.startsWith(QString::fromLocal8Bit(home))) << path.toStdString();
    }
}
