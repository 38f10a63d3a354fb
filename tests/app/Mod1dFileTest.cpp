// 1D model exchange: MOD1D files written from the section and read back along the profile,
// units and shift, dropped blocks, model tables and their edits, and the Geosoft table.
#include "linefiles/Mod1dFile.h"
#include "common/SyntheticLine.h"
#include "linefiles/Mod2dFile.h"

#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <sstream>

using namespace qelt;

namespace
{

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        for (char &c : line)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(line);
    }
    return out;
}

// Ten columns 10 m wide from 0 to 100, rows 0-10-30-60 m: the left four columns 10 Ω·m,
// the others 1000 Ω·m, the bottom row of every column 50 Ω·m.
ModelSection TwoBlocks()
{
    ModelSection s;
    s.CreateModel({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {0, 10, 30, 60}, 100.0, {});
    for (size_t c = 0; c < 10; ++c)
        s.Values[0][c] = c < 4 ? arofdoubleM{10, 10, 50} : arofdoubleM{1000, 1000, 50};
    return s;
}

} // namespace

TEST(Mod1dFile, ModelOfTheSectionWeighsColumnsWithinAThirdOfTheLine)
{
    const ModelSection s = TwoBlocks();
    arofdoubleM rho, thick;
    // At x = 5 only the columns up to 35 m take part (farther than 100/3 gives nothing).
    SectionModelAt(s, 5, rho, thick);
    ASSERT_EQ(rho.size(), 3u);
    EXPECT_NEAR(rho[0], 10, 1e-9);
    EXPECT_NEAR(rho[2], 50, 1e-9);
    EXPECT_EQ(thick, (arofdoubleM{10, 20}));
    // At 40 both blocks contribute: a value between the two.
    SectionModelAt(s, 40, rho, thick);
    EXPECT_GT(rho[0], 10);
    EXPECT_LT(rho[0], 1000);
}

TEST(Mod1dFile, HeaderOnlyWithoutModels)
{
    const ModelSection s = TwoBlocks();
    LineState line;
    EXPECT_TRUE(Mod1dPositions(s, line, -5).empty()) << "no soundings";
    EXPECT_EQ(Mod1dText(s, {}, {}, "qelttem2d"),
              "format: qelt1d_models\nsoftware: qelttem2d\nunits: m\nsounding_number: 0\n");
    EXPECT_EQ(Mod1dPositions(s, line, 3), (arofdoubleM{25, 50, 75}));
}

TEST(Mod1dFile, WrittenModelsReadBackAlongTheProfile)
{
    const ModelSection s = TwoBlocks();
    const LineState line = test::SyntheticLine{.Positions = {15, 85, 95}}.Make();
    const arofdoubleM positions = Mod1dPositions(s, line, -2);
    ASSERT_EQ(positions, (arofdoubleM{15, 85}));
    const std::string text = Mod1dText(s, positions, {{1000, 2000}, {1000, 2100}}, "qelttem2d");
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[4], "sounding_1_title: 1");
    EXPECT_EQ(lines[5], "sounding_1_line_pos:   1.50000000000000e+0001");
    // Plan point: 15 % of the 100 m trace northwards; surface depth 0.
    EXPECT_EQ(lines[6],
              "sounding_1_xyz:  1.00000000000000e+0003  2.01500000000000e+0003  0.00000000000000e+0000");
    EXPECT_EQ(lines[7], "numb_of_layers: 3");
    EXPECT_EQ(lines[11], "par_thick:  1.00000000000000e+0001 2.00000000000000e+0001");

    const std::vector<LayeredModel> models = ParseMod1dModels(lines, 0);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[1].Position, 85);
    EXPECT_EQ(models[1].NodeDepths, (arofdoubleM{0, 10, 30}));

    ModelSection back = TwoBlocks();
    ASSERT_TRUE(ApplyMod1dModels(models, back));
    const auto &v = back.Values[0];
    for (size_t r = 0; r < 3; ++r) {
        // Column 1 (centre 15) and column 8 (centre 85) take the written models as rounded.
        EXPECT_DOUBLE_EQ(v[1][r], models[0].Resistivities[r]) << r;
        EXPECT_DOUBLE_EQ(v[8][r], models[1].Resistivities[r]) << r;
        // Outside the written positions the outermost model holds.
        EXPECT_DOUBLE_EQ(v[0][r], models[0].Resistivities[r]) << r;
        EXPECT_DOUBLE_EQ(v[9][r], models[1].Resistivities[r]) << r;
        // Centre 45: log-linear, 30/70 of the way from 15 to 85.
        const double expected =
            std::exp(std::log(models[0].Resistivities[r]) +
                     (45.0 - 15) / 70 * std::log(models[1].Resistivities[r] / models[0].Resistivities[r]));
        EXPECT_NEAR(v[4][r], expected, 1e-9 * expected) << r;
    }
}

TEST(Mod1dFile, UnitsShiftAndDroppedBlocks)
{
    const std::string text =
        "units: km\nsounding_number: 4\n"
        "sounding_1_title: 1\nsounding_1_line_pos: 1\npar_rho: 10 100\npar_thick: 0,01\n"
        "sounding_2_title: 2\npar_rho: 10 100\npar_thick: 0.01\n"                // no position
        "sounding_3_title: 3\nline_pos: 2\npar_rho: 10 100 1\npar_thick: 0.01\n" // counts
        "sounding_4_title: 4\nline_pos: 3\npar_rho: 10 1\npar_thick: 0\n"        // zero thickness
        "sounding_5_title: 5\nline_pos: 4\npar_rho_range: 1 2 3\npar_rho: 5 50\npar_thick: 0.02\n";
    const std::vector<LayeredModel> models = ParseMod1dModels(Lines(text), 0.5);
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0].Position, 1500) << "the shift is added before the kilometres";
    EXPECT_EQ(models[0].NodeDepths, (arofdoubleM{0, 10}));
    EXPECT_EQ(models[1].Position, 4500);
    EXPECT_EQ(models[1].Resistivities, (arofdoubleM{5, 50})) << "range lines are skipped";

    EXPECT_TRUE(ParseMod1dModels(Lines("units: m\npar_rho: 1 2\n"), 0).empty()) << "no sounding_number";
    // Thicknesses no earth holds drop their block: the section sees none.
    EXPECT_TRUE(
        ParseMod1dModels(Lines("sounding_number: 1\nline_pos: 1\npar_rho: 10 100\npar_thick: 1e300\n"), 0)
            .empty());
    ModelSection s = TwoBlocks();
    EXPECT_FALSE(ApplyMod1dModels({}, s));
    EXPECT_EQ(s.Values[0][0][0], 10);
}

// A resistivity the section cannot hold refuses the whole file, naming the line and the value:
// no other model of the file reaches the section.
TEST(Mod1dFile, UnusableResistivityRefusesTheWholeFile)
{
    const std::string head = "sounding_number: 2\nsounding_1_title: 1\nline_pos: 1\npar_rho: 10 100\n"
                             "par_thick: 5\nsounding_2_title: 2\nline_pos: 9\npar_rho: 10 ";
    for (const std::string value :
         {"0", "-50.95", "4.9e-324", "1e-16", "1e16", "1.8e308", "1e999", "nan", "-inf", "infinity", "x"}) {
        std::string why;
        EXPECT_TRUE(ParseMod1dModels(Lines(head + value + " 20\npar_thick: 5 7\n"), 0, &why).empty())
            << value;
        EXPECT_EQ(why, "Line 8: the resistivity " + value + " is not a number from 1e-15 to 1e15 ohm-m.");
    }
    std::string why;
    const std::vector<LayeredModel> models =
        ParseMod1dModels(Lines(head + "1e15 1e-15\npar_thick: 5 7\n"), 0, &why);
    EXPECT_EQ(why, "");
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[1].Resistivities, (arofdoubleM{10, 1e15, 1e-15}));
}

// The same for a model table: a layer whose resistivity is not a number from 1e-15 to 1e15,
// or whose top is written as a number but is none, refuses the table.
TEST(Mod1dFile, UnusableModelTableValueRefusesTheWholeTable)
{
    const struct {
        const char *text, *why;
    } cases[] = {
        {"100 0\n-20 10 / conductor\n700 35\n",
         "Line 2: the resistivity -20 is not a number from 1e-15 to 1e15 ohm-m."},
        {"100 0\n0 10\n700 35\n", "Line 2: the resistivity 0 is not a number from 1e-15 to 1e15 ohm-m."},
        {"100 0\n4.9e-324 10\n700 35\n",
         "Line 2: the resistivity 4.9e-324 is not a number from 1e-15 to 1e15 ohm-m."},
        {"100 0\n1.8e308 10\n700 35\n",
         "Line 2: the resistivity 1.8e308 is not a number from 1e-15 to 1e15 ohm-m."},
        {"100 0\n20 10\nnan 35\n", "Line 3: the resistivity nan is not a number from 1e-15 to 1e15 ohm-m."},
        {"/ rho top\ninf 0\n20 10\n",
         "Line 2: the resistivity inf is not a number from 1e-15 to 1e15 ohm-m."},
        {"100 0\n20 1e999\n", "Line 2: the depth 1e999 is not a number."},
    };
    for (const auto &c : cases) {
        std::string why;
        const ModelTable t = ParseModelTable(Lines(c.text), &why);
        EXPECT_TRUE(t.Resistivities.empty()) << c.text;
        EXPECT_EQ(why, c.why) << c.text;
    }
    std::string why;
    EXPECT_EQ(ParseModelTable(Lines("rho top\n100 0\n20 x 10 / a word is no value\n"), &why).Tops,
              (arofdoubleM{0, 10}));
    EXPECT_EQ(why, "");
}

TEST(Mod1dFile, ModelTablesReadEditAndHangUnderTheSurface)
{
    // The first layer line has two numbers: two-number lines are layers; depths count from
    // the first top.
    const ModelTable t =
        ParseModelTable(Lines("/ resistivity and top\n100 5 / first\n\n20 15\n300 x 45\n7\n"));
    EXPECT_EQ(t.Resistivities, (arofdoubleM{100, 20, 300}));
    EXPECT_EQ(t.Tops, (arofdoubleM{0, 10, 40}));
    // A four-number first line asks three numbers of every layer line.
    const ModelTable four = ParseModelTable(Lines("1 2 3 4\n5 6\n7 8 9\n"));
    EXPECT_EQ(four.Resistivities, (arofdoubleM{1, 7}));

    auto cells = ModelTableCells(t);
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[0], (std::array<std::string, 3>{"N", "H", "rho"}));
    EXPECT_EQ(cells[1], (std::array<std::string, 3>{"1", "10", "100"}));
    EXPECT_EQ(cells[3][1], "") << "the last layer has no thickness";
    cells[1][1] = "5";     // accepted
    cells[2][2] = "20000"; // beyond 10000: the value read stays
    cells[3][2] = "abc";   // not a number: stays
    const ModelTable edited = ApplyModelTableCells(t, cells);
    EXPECT_EQ(edited.Tops, (arofdoubleM{0, 5, 35}));
    EXPECT_EQ(edited.Resistivities, (arofdoubleM{100, 20, 300}));

    ModelSection s = TwoBlocks();
    ASSERT_TRUE(ApplyModelTable(edited, s));
    for (size_t c = 0; c < 10; ++c)
        EXPECT_EQ(s.Values[0][c], InterpolateModelToMesh(edited.Resistivities, edited.Tops, s.ZNodes)) << c;

    ModelSection kept = TwoBlocks();
    std::string why;
    EXPECT_FALSE(ApplyModelTable(ParseModelTable(Lines("100 5\n")), kept, &why)) << "one layer";
    EXPECT_FALSE(ApplyModelTable(ParseModelTable(Lines("100 5\n10 2\n")), kept, &why)) << "tops going up";
    EXPECT_FALSE(ApplyModelTable(ModelTable{{100, 1.7e308}, {0, 10}}, kept, &why)) << "1.7e308";
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(kept.Values[0][0][0], 10);
}

TEST(Mod1dFile, GeosoftTableHasOneRowPerNode)
{
    ModelSection s;
    arofdoubleM z;
    for (int j = 0; j <= 10; ++j)
        z.push_back(j * 5.0);
    s.CreateModel({0, 10, 20}, z, 100.0, {});
    s.Values[0][0].assign(10, 10.0);
    s.Values[0][1].assign(10, 1000.0);
    const std::vector<std::string> lines = Lines(GeosoftText(s, "L7", -3));
    ASSERT_EQ(lines.size(), 4u);
    const arofstrM header = TextToStrArray(lines[0], 0);
    // Four fields, eleven "z" and eleven "rho".
    ASSERT_GE(header.size(), 4u + 11 + 11);
    EXPECT_EQ(lines[0].back(), '\t');
    EXPECT_EQ(header[4], "z1");
    EXPECT_EQ(header[14], "z11");
    EXPECT_EQ(header[15], "rho1");
    EXPECT_EQ(header[25], "rho11");
    const arofstrM row = TextToStrArray(lines[2], 0);
    EXPECT_EQ(row[0], "l7");
    EXPECT_EQ(TextToFloatChecked(row[3], false, 0, 0), 10.0);
    EXPECT_EQ(TextToFloatChecked(row[4], false, 0, 0), 3.0) << "elevation -(depth + offset)";
    EXPECT_NEAR(TextToFloatChecked(row[15], false, 0, 0), 100.0, 1e-9) << "geometric mean of 10 and 1000";
}
