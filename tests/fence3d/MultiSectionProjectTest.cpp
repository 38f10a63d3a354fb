/*
 * Tests the fence's multi-section project file: its text, writing it and reading it back into a
 * list of fence rows. Each project is checked through a loader that takes the place of the model
 * reader, so the tests can see which rows got a model. Row 1 of every list is the current line,
 * and the reader keeps it. Added rows are replaced only when the whole project parses. A malformed
 * file leaves the rows, the view angles and the messages as they were.
 */
#include "fence3d/MultiSectionProject.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{

// A fatal assertion here ends only this helper, not the calling test, so a failed open just leaves
// the file unwritten.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable or missing file gives an empty array, which the loader below then refuses as
    // "no model here".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands in for the model reader: accepts files that start with "model" and gives them one
// point, so a test can see which files were loaded.
bool fakeLoader(const QString &fileName, FenceLine &line, std::string *why)
{
    // Only files whose bytes begin with "model" load, so a missing file and a wrong file both fail
    // here.
    if (!readFile(fileName).startsWith("model")) {
        *why = "no model here";
        return false;
    }
    line.Points = {Point3d{1, 2, 3, 0, 3, 42}};
    line.PlanLine = {{-1, -1}, {-2, -2}}; // the project's polyline must replace this
    return true;
}

FenceLine addedLine(const QString &file, arofcomplexM plan)
{
    FenceLine l;
    l.FileName = file;
    l.PlanLine = std::move(plan);
    l.Visible = true;
    return l;
}

// Two rows: row 0 left default, and row 1, the current line, running 1000 m east from the origin.
FenceLineList currentOnly()
{
    FenceLineList lines(2);
    lines[1].PlanLine = {{0, 0}, {1000, 0}};
    lines[1].Visible = true;
    return lines;
}

// Each test gets a fresh temporary folder, removed with the fixture, so project and model files
// never leak between tests.
class MultiSection : public ::testing::Test
{
  protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

} // namespace

TEST_F(MultiSection, FenceWithOnlyTheCurrentLine)
{
    const FenceLineList lines = currentOnly();
    // The text is two empty lines, the number passed second, the zoom, rotation and elevation, and
    // then the count of model entries minus one. With no added rows that count is -1, and nothing
    // follows it.
    EXPECT_EQ(MultiSectionProjectText(lines, 2, {150, 30, 20}), "\r\n\r\n2\r\n150 30 20\r\n-1\r\n");

    ASSERT_TRUE(WriteMultiSectionProject(path("a.prj"), lines, 2, {150, 30, 20}));
    FenceLineList read = currentOnly();
    read.push_back(FenceLine{}); // an added row that the project replaces
    FenceViewAngles angles;
    QStringList messages;
    // The current line itself is never written as an entry, so reading back leaves just the two
    // fixed rows.
    ASSERT_TRUE(ReadMultiSectionProject(path("a.prj"), read, angles, fakeLoader, messages));
    EXPECT_EQ(read.size(), 2u);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(angles.Zoom, 150);
    EXPECT_EQ(angles.Rotation, 30);
    EXPECT_EQ(angles.Elevation, 20);
}

TEST_F(MultiSection, RoundTripWithMissingModelsAndEmptyRows)
{
    QDir(dir.path()).mkdir("models");
    writeFile(path("models/one.mod2d"), "model one\r\n");
    writeFile(path("models/two.mod2d"), "model two\r\n");
    writeFile(path("models/bad.mod2d"), "not a model\r\n");

    FenceLineList lines = currentOnly();
    auto added = [&](const QString &file, arofcomplexM plan) {
        FenceLine l;
        l.FileName = file;
        l.PlanLine = std::move(plan);
        lines.push_back(l);
    };
    added(path("models/one.mod2d"), {{500000, 4000000.26}, {500100.5, 4000000}});
    added(path("models/bad.mod2d"), {{1, 2}, {3, 4}});
    lines.emplace_back();                                       // a row never given a model
    added(path("models/two.mod2d"), {{0.05, 0}, {1000, 0.09}}); // along the current line
    added(path("models/gone.mod2d"), {{5, 6}, {7, 8}});

    // The list holds five added rows. Three of them cannot be loaded: the wrong file, the row with
    // no file name, and the deleted file.
    const std::string text = MultiSectionProjectText(lines, 0, {100, 0, 0});
    // Plan coordinates are written with one decimal, so 4000000.26 comes out as 4000000.3.
    EXPECT_NE(text.find("\r\n500000 4000000.3 500100.5 4000000\r\n"), std::string::npos) << text;
    // Five model entries are written, so the count line holds 4.
    EXPECT_NE(text.find("\r\n4\r\n"), std::string::npos);
    ASSERT_TRUE(WriteMultiSectionProject(path("fence.prj"), lines, 0, {100, 0, 0}));

    FenceLineList read = currentOnly();
    FenceViewAngles angles;
    QStringList messages;
    ASSERT_TRUE(ReadMultiSectionProject(path("fence.prj"), read, angles, fakeLoader, messages));
    // Only the two loadable models are appended after the two fixed rows.
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[2].FileName, path("models/one.mod2d"));
    ASSERT_EQ(read[2].PlanLine.size(), 2u);
    EXPECT_DOUBLE_EQ(read[2].PlanLine[0].im, 4000000.3);
    EXPECT_DOUBLE_EQ(read[2].PlanLine[1].re, 500100.5);
    EXPECT_TRUE(read[2].Visible);
    EXPECT_EQ(read[2].Points.size(), 1u);
    EXPECT_EQ(read[3].FileName, path("models/two.mod2d"));
    EXPECT_FALSE(read[3].Visible); // both ends within 0.1 of the current line's ends
    // Each refused row adds one message naming only the file, without its folder. The row never
    // given a model gives an empty name after "File not found ".
    EXPECT_EQ(messages, QStringList({"bad.mod2d cannot be used: no model here", "File not found ",
                                     "File not found gone.mod2d"}));
}

TEST_F(MultiSection, LineEndsAtDistancePointOneStayVisible)
{
    writeFile(path("m.mod2d"), "model\r\n");
    // A hand-written project with one entry whose start lies exactly 0.1 from the current line's
    // start.
    writeFile(path("p.prj"),
              "\r\n\r\n0\r\n100 0 0\r\n0\r\n" + path("m.mod2d").toUtf8() + "\r\n0.1 0 1000 0\r\n");
    FenceLineList read = currentOnly();
    FenceViewAngles angles;
    QStringList messages;
    ASSERT_TRUE(ReadMultiSectionProject(path("p.prj"), read, angles, fakeLoader, messages));
    ASSERT_EQ(read.size(), 3u);
    // Ends 0.05 and 0.09 away hide a row, but 0.1 does not, so the hiding test is strictly closer
    // than 0.1.
    EXPECT_TRUE(read[2].Visible);
}

TEST_F(MultiSection, ProjectMovedWithItsModelsFindsThemBesideIt)
{
    QDir(dir.path()).mkpath("old");
    QDir(dir.path()).mkpath("new");
    writeFile(path("old/m.mod2d"), "model\r\n");
    FenceLineList lines = currentOnly();
    lines.push_back(addedLine(path("old/m.mod2d"), {{1, 2}, {3, 4}}));
    // The project records the model under the old folder. After both files move, the reader has to
    // find the model in the project's new folder.
    ASSERT_TRUE(WriteMultiSectionProject(path("old/p.prj"), lines, 0, {}));
    ASSERT_TRUE(QFile::rename(path("old/p.prj"), path("new/p.prj")));
    ASSERT_TRUE(QFile::rename(path("old/m.mod2d"), path("new/m.mod2d")));

    FenceLineList read = currentOnly();
    FenceViewAngles angles;
    QStringList messages;
    ASSERT_TRUE(ReadMultiSectionProject(path("new/p.prj"), read, angles, fakeLoader, messages));
    // The failure message joins any loader messages, so a missing model shows up in the output.
    ASSERT_EQ(read.size(), 3u) << messages.join("|").toStdString();
    EXPECT_EQ(read[2].FileName, path("new/m.mod2d"));
}

TEST_F(MultiSection, MalformedProjectsAreRefusedWithNothingChanged)
{
    writeFile(path("m.mod2d"), "model\r\n");
    const QByteArray model = path("m.mod2d").toUtf8();
    const struct {
        const char *what;
        QByteArray text;
    } cases[] = {
        {"empty", ""},
        {"too short", "\r\n\r\n0\r\n100 0 0\r\n"},
        {"view line not numeric", "\r\n\r\n0\r\nzoom\r\n0\r\n" + model + "\r\n1 2 3 4\r\n"},
        {"count not numeric", "\r\n\r\n0\r\n100 0 0\r\nmany\r\n" + model + "\r\n1 2 3 4\r\n"},
        {"count below -1", "\r\n\r\n0\r\n100 0 0\r\n-2\r\n"},
        {"count not whole", "\r\n\r\n0\r\n100 0 0\r\n0.5\r\n" + model + "\r\n1 2 3 4\r\n"},
        {"count beyond the file", "\r\n\r\n0\r\n100 0 0\r\n2000000000\r\n" + model + "\r\n1 2 3 4\r\n"},
        {"ends early", "\r\n\r\n0\r\n100 0 0\r\n1\r\n" + model + "\r\n1 2 3 4\r\n"},
        {"plan trace NaN", "\r\n\r\n0\r\n100 0 0\r\n0\r\n" + model + "\r\n1 2 nan 4\r\n"},
        {"plan trace 1e300", "\r\n\r\n0\r\n100 0 0\r\n0\r\n" + model + "\r\n1 2 3 1e300\r\n"},
        {"plan trace -1e300 in a second line",
         "\r\n\r\n0\r\n100 0 0\r\n1\r\n" + model + "\r\n1 2 3 4\r\n" + model + "\r\n-1e300 2 3 4\r\n"},
        {"plan trace infinite", "\r\n\r\n0\r\n100 0 0\r\n0\r\n" + model + "\r\n1 2 inf 4\r\n"},
    };
    // Each case starts from the same three rows and the angles 77, 8, 9, so any partial change
    // from a bad read would be caught.
    for (const auto &c : cases) {
        writeFile(path("bad.prj"), c.text);
        FenceLineList read = currentOnly();
        read.push_back(addedLine(path("m.mod2d"), {{1, 2}, {3, 4}}));
        FenceViewAngles angles{77, 8, 9};
        QStringList messages;
        std::string why;
        EXPECT_FALSE(ReadMultiSectionProject(path("bad.prj"), read, angles, fakeLoader, messages, &why))
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        // The bad project leaves the list's added row in place, which means rows are swapped only
        // after the whole file has parsed.
        EXPECT_EQ(read.size(), 3u) << c.what;
        EXPECT_EQ(angles.Zoom, 77) << c.what;
        EXPECT_TRUE(messages.isEmpty()) << c.what;
    }
    FenceLineList read = currentOnly();
    FenceViewAngles angles;
    QStringList messages;
    // A project file that does not exist is refused like a malformed one.
    EXPECT_FALSE(ReadMultiSectionProject(path("missing.prj"), read, angles, fakeLoader, messages));
}

TEST(FenceRows, AddAndRemoveKeepTheCurrentLine)
{
    FenceLineList lines(2);
    // Index 1 is the current line and cannot be removed.
    EXPECT_FALSE(RemoveLine(lines, 1));
    AddEmptyLine(lines);
    AddEmptyLine(lines);
    lines[3].FileName = "b";
    EXPECT_FALSE(lines[2].Visible);
    EXPECT_FALSE(RemoveLine(lines, 1));
    // After two additions there are four rows (0 to 3), so index 4 is out of range and refused.
    EXPECT_FALSE(RemoveLine(lines, 4));
    EXPECT_TRUE(RemoveLine(lines, 2));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].FileName, "b");
}

// Model names are UTF-8 whatever the user's locale; an older file in Latin-1 is still read.
TEST_F(MultiSection, ModelNamesAreUtf8OrLatin1)
{
    // A model name outside ASCII, stored in the project as UTF-8 bytes whatever the locale.
    const QString utf8Name = path(QString::fromUtf8("Profil \xC3\xA9t\xC3\xA9 \xCF\x81.mod2d"));
    writeFile(utf8Name, "model\r\n");
    FenceLineList lines = currentOnly();
    lines.push_back(addedLine(utf8Name, {{1, 2}, {3, 4}}));
    ASSERT_TRUE(WriteMultiSectionProject(path("u.prj"), lines, 0, {}));
    EXPECT_TRUE(readFile(path("u.prj")).contains(utf8Name.toUtf8()));

    const QString latinName = path(QString::fromLatin1("\xE9t\xE9.mod2d"));
    writeFile(latinName, "model\r\n");
    // A project whose model name is written as single Latin-1 bytes, which are not valid UTF-8;
    // the reader must still resolve it to the file on disk.
    writeFile(path("l.prj"), "\r\n\r\n0\r\n100 0 0\r\n0\r\n" + latinName.toLatin1() + "\r\n1 2 3 4\r\n");
    for (const char *name : {"u.prj", "l.prj"}) {
        FenceLineList read = currentOnly();
        FenceViewAngles angles;
        QStringList messages;
        ASSERT_TRUE(
            ReadMultiSectionProject(path(QString::fromLatin1(name)), read, angles, fakeLoader, messages))
            << name;
        ASSERT_EQ(read.size(), 3u) << name << ": " << messages.join("|").toStdString();
        EXPECT_EQ(read[2].FileName, name[0] == 'u' ? utf8Name : latinName) << name;
    }
}
