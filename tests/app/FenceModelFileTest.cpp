/*
 * Loads two-dimensional models into fence lines and checks the multi-section project built on
 * them. A model's grid is read in kilometres and turned into metres, and a model is refused when
 * its first parameter is not resistivity. A project written from a line list is read back, either
 * appended to a list or into a scene, and refused or missing models become messages.
 * WriteGeocoordLines then writes each line's plan line into the head of its model file, where the
 * loader finds it again.
 */
#include "app/FenceModelFile.h"
#include "common/TestFiles.h"
#include "fence3d/MultiSectionProject.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace qelt;

namespace
{
QString writeText(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    return WriteTestFile(dir.filePath(QString::fromLatin1(name)), text);
}
} // namespace

TEST(FenceModelFile, ProjectLoadsModelsAndCloseWritesTheirPlanLines)
{
    QTemporaryDir dir;
    // Kilometre units with CRLF line ends: the x nodes 0, 0.5 and 1 come back as 0, 500 and 1000
    // m.
    const QByteArray model =
        "units: km\r\nx_grid\r\n0 0.5 1\r\nz_grid\r\n0 0.01 0.03\r\ntopo_grid\r\n0 0 0\r\n"
        "paramname 1 : rho\r\nparamvalues 1\r\n10 20\r\n30 40\r\n";
    const QString a = writeText(dir, "a.mod2d", model);
    // Its first parameter is eta, so the load below is refused and leaves the line for the next
    // load.
    const QString eta = writeText(dir, "eta.mod2d",
                                  "x_grid\n0 10 20\nz_grid\n0 10 30\nparamname 1 : eta\n"
                                  "paramvalues 1\n1 2\n3 4\n");
    FenceLine line;
    EXPECT_FALSE(LoadModelIntoLine(eta, line));
    ASSERT_TRUE(LoadModelIntoLine(a, line));
    EXPECT_EQ(line.XNodes, (arofdoubleM{0, 500, 1000})); // km read by the metre program
    EXPECT_EQ(line.ParamGrids.size(), 1u);

    // The list starts with two entries and the reader appends after them, so one listed model
    // gives three.
    FenceLineList lines(2);
    FenceLine added;
    added.FileName = a;
    added.PlanLine = {{500000, 4000000}, {501000, 4000000}};
    lines.push_back(added);
    ASSERT_TRUE(WriteMultiSectionProject(dir.filePath("f.prj"), lines, 0, {}));
    FenceLineList read(2);
    FenceViewAngles angles;
    QStringList messages;
    ASSERT_TRUE(ReadMultiSectionProject(dir.filePath("f.prj"), read, angles, LoadModelIntoLine, messages));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[2].XNodes.size(), 3u);
    EXPECT_TRUE(messages.isEmpty());

    // Listed models that exist but are refused say the reader's reason; only a model that is
    // not there is "not found".
    const QString cut = writeText(dir, "cut.mod2d", "paramnumb 1e12\nx_grid\n0 10 20\n");
    FenceLineList listed(2);
    for (const QString &file : {eta, cut, dir.filePath("gone.mod2d")}) {
        listed.push_back(added);
        listed.back().FileName = file;
    }
    ASSERT_TRUE(WriteMultiSectionProject(dir.filePath("g.prj"), listed, 0, {}));
    FenceLineList none(2);
    ASSERT_TRUE(ReadMultiSectionProject(dir.filePath("g.prj"), none, angles, LoadModelIntoLine, messages));
    EXPECT_EQ(none.size(), 2u);
    EXPECT_EQ(messages,
              QStringList({"eta.mod2d cannot be used: its first parameter is not the resistivity",
                           "cut.mod2d cannot be used: the number of parameters is missing or too large",
                           "File not found gone.mod2d"}));
    messages.clear();

    // Into a scene: the lines are built and the extents cover them.
    FenceScene scene;
    scene.Lines.resize(2);
    scene.ActiveParameter = 1;
    ASSERT_TRUE(ReadMultiSectionProject(dir.filePath("f.prj"), scene, angles, LoadModelIntoLine, messages));
    EXPECT_EQ(scene.ActiveParameter, 0);
    ASSERT_EQ(scene.Lines.size(), 3u);
    // Three x nodes by three z nodes give nine points.
    EXPECT_EQ(scene.Lines[2].Points.size(), 9u);
    EXPECT_DOUBLE_EQ(scene.MinX, 500000.0);
    EXPECT_DOUBLE_EQ(scene.MaxX, 501000.0);

    // Each plan line is written in its model's kilometres, so 500000 m is written as 500.
    WriteGeocoordLines(lines);
    QFile f(a);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Written in the file's kilometres, read back in the program's metres.
    EXPECT_TRUE(f.readAll().startsWith("geocoord 500 4000 501 4000\r\nunits: km\r\n"));
    FenceLine again;
    ASSERT_TRUE(LoadModelIntoLine(a, again));
    ASSERT_EQ(again.PlanLine.size(), 2u);
    EXPECT_DOUBLE_EQ(again.PlanLine[1].re, 501000.0);
    EXPECT_DOUBLE_EQ(again.PlanLine[1].im, 4000000.0);
}
