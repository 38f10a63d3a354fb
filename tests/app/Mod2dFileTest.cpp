// MOD2D files: the written text, reading back on the same and on other meshes, units,
// parameter choice, broken files, and the column resampling.
#include "linefiles/Mod2dFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>

using namespace qelt;

namespace
{

// Cells start at 100, the value that BrokenFilesChangeNothing and the rho-less read compare
// against to show that a refused or skipped file changed nothing.
ModelSection Section(const arofdoubleM &x, const arofdoubleM &z, const arofcomplexM &relief = {})
{
    ModelSection s;
    s.CreateModel(x, z, 100.0, relief);
    return s;
}

// Distinct values per cell: 1.5 × (column + 1) × 10^row.
void FillDistinct(ModelSection &s)
{
    // Each cell gets its own value, so a read that shifts, transposes or drops a cell shows up.
    // For example, column 2, row 1 holds 1.5 × 3 × 10 = 45.
    for (size_t c = 0; c < s.Values[0].size(); ++c)
        for (size_t r = 0; r < s.Values[0][c].size(); ++r)
            s.Values[0][c][r] = 1.5 * double(c + 1) * std::pow(10.0, double(r));
}

// Each test gets a fresh temporary directory, which QTemporaryDir removes afterwards, so file
// names can repeat across tests.
struct Mod2d : ::testing::Test {
    QTemporaryDir dir;

    // The bytes are written unchanged, so the \r\n line ends in the geocoord test reach the file.
    // The path is returned even when open fails; the EXPECT only marks the test as failed.
    QString WriteText(const char *name, const std::string &text)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
        return path;
    }
};

} // namespace

TEST_F(Mod2d, WrittenTextFollowsTheFormat)
{
    ModelSection s = Section({0, 1000}, {0, 10, 30});
    s.Values[0][0] = {100, 1000};
    s.ColorMin = 1;
    s.ColorMax = 1000;
    // Two columns and z nodes 0, 10, 30 give one paramvalues line of two cells. minmaxCS comes
    // from ColorMin and ColorMax, and the -12.5 argument becomes topo_shift.
    const std::string text = Mod2dText(s, -12.5);
    const std::string expected = "software: QeltTEM2d\n"
                                 "units: m\n"
                                 "topoc:  0.00000000000000E+0000\n"
                                 "x_grid: \n"
                                 " 0.00000000000000E+0000  1.00000000000000E+0003 \n"
                                 "z_grid: \n"
                                 " 0.00000000000000E+0000  1.00000000000000E+0001  3.00000000000000E+0001 \n"
                                 "topo_grid: \n"
                                 " 0.00000000000000E+0000  0.00000000000000E+0000 \n"
                                 "topo_shift: -1.25000000000000E+0001\n"
                                 "paramnumb: 1\n"
                                 "paramname 1 : rho\n"
                                 "islog 1 : yes\n"
                                 "minmaxCS 1 :  1.00000000000000E+0000  1.00000000000000E+0003\n"
                                 "paramvalues 1 : \n"
                                 " 1.00000000000000E+0002  1.00000000000000E+0003 \n";
    EXPECT_EQ(text, expected);

    // Writing to model.dat produces model.mod2d. The keys read back carry the minimum and maximum
    // in MinMax re and im.
    ASSERT_TRUE(WriteMod2dFile(dir.filePath("model.dat"), s, -12.5));
    EXPECT_TRUE(QFile::exists(dir.filePath("model.mod2d"))) << "the extension becomes .mod2d";
    Mod2dKeys keys;
    ASSERT_TRUE(ReadMod2dKeys(dir.filePath("model.mod2d"), keys));
    EXPECT_EQ(keys.Units, "m");
    EXPECT_EQ(keys.ParamNumb, 1);
    EXPECT_EQ(keys.Names, (arofstrM{"rho"}));
    EXPECT_EQ(keys.IsLog, (arofboolM{true}));
    EXPECT_EQ(keys.MinMax[0].re, 1.0);
    EXPECT_EQ(keys.MinMax[0].im, 1000.0);
    EXPECT_EQ(keys.TopoShift, -12.5);
    EXPECT_EQ(keys.Values[0], (ararofdoubleM{{100, 1000}}));
}

TEST_F(Mod2d, SameMeshReadsBackExactly)
{
    // With topography, so that the surface depths take part in the mesh test.
    ModelSection s = Section({-20, 0, 15, 40}, {0, 4, 10, 22}, {{-20, 110}, {40, 100}});
    s.DrapeFactor = 0.5;
    FillDistinct(s);
    const ararofdoubleM written = s.Values[0];
    // Setting every cell to 1 after writing means only a read that restores all values can pass.
    // The check is exact equality, so a matching mesh with relief and DrapeFactor 0.5 must copy
    // the values without interpolating.
    ASSERT_TRUE(WriteMod2dFile(dir.filePath("m.mod2d"), s, 0));
    for (arofdoubleM &c : s.Values[0])
        std::fill(c.begin(), c.end(), 1.0);
    ASSERT_EQ(ReadMod2dFile(dir.filePath("m.mod2d"), s, false), Mod2dReadResult::Loaded);
    EXPECT_EQ(s.Values[0], written);
}

TEST_F(Mod2d, OtherDepthNodesKeepEveryColumn)
{
    ModelSection file = Section({0, 10, 20, 30}, {0, 10, 30});
    FillDistinct(file); // column c: 1.5(c+1) above 10 m, 15(c+1) below
    ASSERT_TRUE(WriteMod2dFile(dir.filePath("m.mod2d"), file, 0));

    // Rows 0-5 and 5-10 fall in the file layer 0-10 and take a. Rows 10-20 and 20-30 fall in 10-30
    // and take b. Row 30-50 lies below the file's last node, where the last value b holds.
    ModelSection s = Section({0, 10, 20, 30}, {0, 5, 10, 20, 30, 50});
    ASSERT_EQ(ReadMod2dFile(dir.filePath("m.mod2d"), s, false), Mod2dReadResult::Loaded);
    for (size_t c = 0; c < 3; ++c) {
        const double a = 1.5 * double(c + 1), b = 15 * double(c + 1);
        for (size_t r = 0; r < 5; ++r)
            EXPECT_NEAR(s.Values[0][c][r], r < 2 ? a : b, 1e-12) << c << "," << r;
    }
}

TEST_F(Mod2d, ColumnsBetweenAndBeyondTheFileColumns)
{
    ModelSection file = Section({0, 10, 20}, {0, 10});
    file.Values[0] = {{4}, {400}};
    ASSERT_TRUE(WriteMod2dFile(dir.filePath("m.mod2d"), file, 0));
    // Centres -15, -5, 10, 25, 35 against file centres 5 and 15.
    ModelSection s = Section({-20, -10, 0, 20, 30, 40}, {0, 10});
    // Centre 10 lies halfway between 5 (value 4) and 15 (value 400). Log-linear interpolation
    // gives sqrt(4 × 400) = 40. Centres outside 5 to 15 take the nearer end value.
    ASSERT_EQ(ReadMod2dFile(dir.filePath("m.mod2d"), s, false), Mod2dReadResult::Loaded);
    const ararofdoubleM expected = {{4}, {4}, {40}, {400}, {400}};
    for (size_t c = 0; c < 5; ++c)
        EXPECT_NEAR(s.Values[0][c][0], expected[c][0], 1e-9) << c;
}

TEST_F(Mod2d, KeysUnitsAndParameters)
{
    // Kilometres, two parameters in mixed case, rho second.
    const std::string km =
        "Software: other\nUNITS: km\nX_GRID:\n0 0,01 0.02\nZ_grid\n0 0.01 0.03\nTOPO_GRID\n0 0 0\n"
        "ParamNumb: 2\nparamname 1 : eta\nPARAMNAME 2 : Rho\nMinMaxCS 2 : 1 500\n"
        "paramvalues 1 :\n0.1 0.2\n0.3 0.4\nParamValues 2 :\n10 20\n30 40\n"
        "geocoord 500000 6000000 500100 6000100 7\n";
    Mod2dKeys keys;
    // Keys match in any case, with or without a colon, and the comma in 0,01 reads as a decimal
    // point. geocoord holds five numbers, so two plan points are formed from the first four.
    ASSERT_TRUE(ReadMod2dKeys(WriteText("km.mod2d", km), keys));
    EXPECT_EQ(keys.Units, "km");
    EXPECT_EQ(keys.XGrid, (arofdoubleM{0, 0.01, 0.02}));
    EXPECT_EQ(keys.Names, (arofstrM{"eta", "rho"}));
    EXPECT_EQ(keys.MinMax[1].im, 500.0);
    ASSERT_EQ(keys.GeoCoord.size(), 2u) << "an odd last number is dropped";

    ModelSection s = Section({0, 10, 20}, {0, 10, 30});
    // Resistivity is chosen by name, here parameter 2. The kilometre grid times 1000 gives 0, 10,
    // 20, the same mesh as s, so the values are copied directly.
    ASSERT_EQ(ApplyMod2dKeys(keys, s, false), Mod2dReadResult::Loaded);
    EXPECT_EQ(s.Values[0], (ararofdoubleM{{10, 20}, {30, 40}})) << "metres after scaling: same mesh";

    // The kilometre program reads a metre file divided by 1000.
    ModelSection k = Section({0, 0.01, 0.02}, {0, 0.01, 0.03});
    const std::string metres =
        "x_grid\n0 10 20\nz_grid\n0 10 30\ntopo_grid\n0 0 0\nparamname 1 : rho\nparamvalues 1\n1 2\n3 4\n";
    // The last argument true divides the file's metre grid 0, 10, 20 by 1000, which matches k's 0,
    // 0.01, 0.02, so the values come across unchanged.
    EXPECT_EQ(ReadMod2dFile(WriteText("m.mod2d", metres), k, true), Mod2dReadResult::Loaded);
    EXPECT_EQ(k.Values[0], (ararofdoubleM{{1, 2}, {3, 4}}));

    // No parameter named with "rho": nothing happens.
    ModelSection none = Section({0, 10, 20}, {0, 10, 30});
    const std::string eta = "x_grid\n0 10 20\nz_grid\n0 10 30\nparamname 1 : eta\nparamvalues 1\n1 2\n3 4\n";
    // A file with no resistivity parameter gives NoResistivity, which is distinct from Refused,
    // and the section keeps its starting 100.
    EXPECT_EQ(ReadMod2dFile(WriteText("eta.mod2d", eta), none, false), Mod2dReadResult::NoResistivity);
    EXPECT_EQ(none.Values[0][0][0], 100.0);
}

TEST_F(Mod2d, BrokenFilesChangeNothing)
{
    const std::string head = "x_grid\n0 10 20\nz_grid\n0 10 30\nparamname 1 : rho\n";
    const struct {
        const char *what;
        std::string text;
    } cases[] = {
        {"fewer value lines than columns", head + "paramvalues 1\n1 2\n"},
        {"a column with too few values", head + "paramvalues 1\n1 2\n3\n"},
        {"values without an x_grid", "z_grid\n0 10 30\nparamname 1 : rho\nparamvalues 1\n1 2\n3 4\n"},
        {"a resistivity of zero", head + "paramvalues 1\n1 2\n0 4\n"},
        {"an unusable value", head + "paramvalues 1\n1 2\n* 4\n"},
        {"descending x_grid",
         "x_grid\n0 20 10\nz_grid\n0 10 30\nparamname 1 : rho\nparamvalues 1\n1 2\n3 4\n"},
        {"huge parameter count", "paramnumb: 1e9\n" + head + "paramvalues 1\n1 2\n3 4\n"},
        {"no parameters", "paramnumb: 0\n" + head + "paramvalues 1\n1 2\n3 4\n"},
        {"a resistivity of 1.7e308", head + "paramvalues 1\n1 2\n1.7e308 4\n"},
        {"a resistivity of 1e300 on another mesh",
         "x_grid\n0 5 20\nz_grid\n0 7 30\nparamname 1 : rho\nparamvalues 1\n1e300 1e300\n3 4\n"},
    };
    // Each case gets a fresh section and overwrites the same file name. Each must be Refused, give
    // a reason in why, and leave all four cells at 100.
    for (const auto &c : cases) {
        ModelSection s = Section({0, 10, 20}, {0, 10, 30});
        std::string why;
        EXPECT_EQ(ReadMod2dFile(WriteText("bad.mod2d", c.text), s, false, &why), Mod2dReadResult::Refused)
            << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_EQ(s.Values[0], (ararofdoubleM{{100, 100}, {100, 100}})) << c.what;
    }
    ModelSection s = Section({0, 10, 20}, {0, 10, 30});
    // A file that does not exist is refused the same way.
    EXPECT_EQ(ReadMod2dFile(dir.filePath("missing.mod2d"), s, false), Mod2dReadResult::Refused);
}

// In the first case, cells 0-5 and 5-10 lie in the layer 0-10 with value 1, and cell 10-20 lies
// below the last node, so it takes 10. In the second, the single 30 m cell averages (10·1 + 10·10
// + 10·100) / 30 = 37. A node at 10.000001 counts as 10. Two values on one source node give an
// empty result.
TEST(InterpolateModelToMesh, ThicknessWeightedMeans)
{
    const struct {
        const char *what;
        arofdoubleM values, source, destination, expected;
    } cases[] = {
        {"cells inside layers", {1, 10}, {0, 10}, {0, 5, 10, 20}, {1, 1, 10}},
        {"a cell spanning layers",
         {1, 10, 100},
         {0, 10, 20},
         {0, 30},
         {(10 * 1 + 10 * 10 + 10 * 100) / 30.0}},
        {"near nodes count as the same", {1, 10}, {0, 10}, {0, 10.000001, 20}, {1, 10}},
        // Source 0, 10, 20, 40 (values 1, 10, 100, 1000): below 30 m everything merges into the
        // bottom cell; the last value holds below 40 m and has no thickness there.
        {"deep layers merge into the bottom cell",
         {1, 10, 100, 1000},
         {0, 10, 20, 40},
         {0, 10, 30},
         {1, (10 * 10 + 10 * 100 + 10 * 100) / 30.0}},
        {"cells above the column take its top value",
         {5, 50},
         {10, 20},
         {0, 5, 10, 30},
         {5, 5, 5 * 0.5 + 50 * 0.5}},
        {"a single value holds everywhere", {7}, {0}, {0, 1, 3}, {7, 7}},
        {"counts that do not fit", {1, 2}, {0}, {0, 1}, {}},
    };
    for (const auto &c : cases) {
        const arofdoubleM got = InterpolateModelToMesh(c.values, c.source, c.destination);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t j = 0; j < got.size(); ++j)
            EXPECT_NEAR(got[j], c.expected[j], 1e-9) << c.what << " [" << j << "]";
    }
}

TEST_F(Mod2d, GeocoordLineReplacedOrInserted)
{
    // The expected text shows whole coordinates printed without decimals and the others with three
    // decimals, as in 6000000.250.
    const arofcomplexM plan = {{500000, 6000000.25}, {500100.5, 6000100}};
    const QString with = WriteText("with.mod2d", "software: x\r\nGeoCoord 1 2 3 4\r\nunits: m\r\n");
    // An existing GeoCoord line is found regardless of case and replaced in place, written as
    // lowercase geocoord. The neighbouring lines and the \r\n line ends stay as they were.
    ASSERT_TRUE(WriteGeocoordLine(with, plan));
    QFile a(with);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll().toStdString(),
              "software: x\r\ngeocoord 500000 6000000.250 500100.500 6000100\r\nunits: m\r\n");

    const QString without = WriteText("without.mod2d", "units: m\n");
    // A file without a geocoord line gets one at its start, as startsWith checks, and
    // ReadMod2dKeys reads the two points back.
    ASSERT_TRUE(WriteGeocoordLine(without, plan));
    Mod2dKeys keys;
    ASSERT_TRUE(ReadMod2dKeys(without, keys));
    ASSERT_EQ(keys.GeoCoord.size(), 2u);
    EXPECT_EQ(keys.GeoCoord[1].re, 500100.5);
    QFile b(without);
    ASSERT_TRUE(b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(b.readAll().startsWith("geocoord 500000 "));
}
