// The borehole editor's layer arithmetic, the point and layer forms, pattern exchange and
// palette files, bitmap names, and LAS 2.0 imports from fixtures written to the standard.
#include "geology/BoreholeLayers.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace geology;

namespace
{
carotagedata Layers(std::vector<double> thicknesses)
{
    carotagedata b = NewBorehole(100, 0);
    b.LayerThicknesses = std::move(thicknesses);
    b.LayerColors.assign(b.LayerThicknesses.size(), 0);
    b.LayerPatterns.assign(b.LayerThicknesses.size(), 0);
    b.LayerTexts.assign(b.LayerThicknesses.size(), std::string());
    ComputeBottoms(b);
    return b;
}
QString Write(QTemporaryDir &dir, const char *name, const char *text)
{
    return WriteTestFile(dir.filePath(QString::fromLatin1(name)), text);
}
} // namespace

TEST(BoreholeLayers, CellEntriesAsATable)
{
    // Thicknesses 3, 5, 4: bottoms 3, 8, 12.
    struct Case {
        char column;
        int layer;
        const char *text;
        double scale;
        bool accepted;
        std::vector<double> thicknesses;
    };
    const Case cases[] = {
        {'Z', 1, "5", 1, true, {3, 2, 7}},      // Z = 5 between bottoms 3 and 12: 2 and 7
        {'Z', 2, "5", 1, false, {3, 5, 4}},     // not above the bottom before (8)
        {'Z', 1, "12", 1, false, {3, 5, 4}},    // not below the next bottom
        {'Z', 1, "3", 1, false, {3, 5, 4}},     // equal to the bottom before
        {'Z', 0, "-1", 1, false, {3, 5, 4}},    // negative
        {'Z', 0, "x", 1, false, {3, 5, 4}},     // no number
        {'H', 0, "-1", 1, false, {3, 5, 4}},    // negative thickness refused
        {'H', 2, "10001", 1, false, {3, 5, 4}}, // above 10000
        {'H', 2, "10000", 1, true, {3, 5, 10000}},
        {'H', 1, "0.5", 0.001, true, {3, 500, 4}},  // km shown for m: 0.5 stores 500
        {'Z', 1, "0,005", -0.001, true, {3, 2, 7}}, // comma, negative scale taken as its size
    };
    for (const Case &c : cases) {
        carotagedata b = Layers({3, 5, 4});
        const bool ok = c.column == 'H' ? EnterThickness(b, c.layer, c.text, c.scale)
                                        : EnterBottom(b, c.layer, c.text, c.scale);
        EXPECT_EQ(ok, c.accepted) << c.column << " " << c.text;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(b.LayerThicknesses[k], c.thicknesses[k]) << c.column << " " << c.text;
        // Bottoms always increase.
        for (std::size_t k = 1; k < 3; ++k)
            EXPECT_GE(b.LayerBottoms[k], b.LayerBottoms[k - 1]);
    }
    // A bottom moved inside a longer log: Z = 5 for the third layer (between bottoms 3 and 8)
    // makes it 2 thick and the fourth one takes the rest down to 14.
    carotagedata b = Layers({3, 5, 4, 6});
    b.LayerBottoms = {1, 3, 8, 14};
    ComputeThicknesses(b);
    ASSERT_TRUE(EnterBottom(b, 2, "5", 1));
    EXPECT_DOUBLE_EQ(b.LayerThicknesses[2], 2);
    EXPECT_DOUBLE_EQ(b.LayerThicknesses[3], 9);
    b.LayerBottoms = {1, 3, 8};
    ComputeThicknesses(b);
    ASSERT_TRUE(SetLayerBottom(b, 1, 5));
    EXPECT_DOUBLE_EQ(b.LayerThicknesses[1], 4);
    EXPECT_DOUBLE_EQ(b.LayerThicknesses[2], 3);
}

TEST(BoreholeLayers, PasteInsertAndDelete)
{
    carotagedata b = Layers({1, 1, 1, 1});
    const QStringList shown = PasteThicknesses(b, {"2", "-3", "abc", "20000"}, 1);
    EXPECT_EQ(shown, (QStringList{"2", "0", "0", "0"}));
    EXPECT_EQ(b.LayerBottoms, (arofdoubleM{2, 2, 2, 2}));

    // Adding a layer under layer 2 of three: the new layer 3 copies layer 2 with thickness 0.
    carotagedata c = Layers({1, 2, 3});
    c.LayerTexts = {"soil", "sand", "clay"};
    c.LayerPatterns = {0, 8, 9};
    c.LayerColors = {1, 2, 3};
    ASSERT_TRUE(InsertLayer(c, 1));
    EXPECT_EQ(c.LayerTexts, (arofstrM{"soil", "sand", "sand", "clay"}));
    EXPECT_EQ(c.LayerPatterns, (arofintM{0, 8, 8, 9}));
    EXPECT_EQ(c.LayerThicknesses, (arofdoubleM{1, 2, 0, 3}));
    EXPECT_EQ(c.LayerBottoms, (arofdoubleM{1, 3, 3, 6}));
    // Deleting layer 1 of three moves the others up, captions included.
    carotagedata d = Layers({1, 2, 3});
    d.LayerTexts = {"soil", "sand", "clay"};
    ASSERT_TRUE(DeleteLayer(d, 0));
    EXPECT_EQ(d.LayerTexts, (arofstrM{"sand", "clay"}));
    EXPECT_EQ(d.LayerBottoms, (arofdoubleM{2, 5}));
    ASSERT_TRUE(DeleteLayer(d, 1));
    EXPECT_FALSE(DeleteLayer(d, 0)); // one layer stays
    // Value columns take neither.
    carotagedata v = Layers({1, 2});
    v.Kind = 3;
    EXPECT_FALSE(InsertLayer(v, 0));
    EXPECT_FALSE(DeleteLayer(v, 0));
}

TEST(BoreholeLayers, PointAndLayerFormsAndSorting)
{
    carotagedata b;
    b.Kind = 2;
    b.Points = {{0, 0}, {2, 0}, {2, 0}, {5, 0}, {5, 0}, {9, 0}};
    b.LayerColors = {10, 10, 20, 20, 30, 30};
    b.LayerPatterns = {1, 1, 2, 2, 3, 3};
    b.LayerTexts = {"a", "b", "c"}; // one text per layer
    ToLayerForm(b);
    EXPECT_EQ(b.LayerBottoms, (arofdoubleM{2, 5, 9}));
    EXPECT_EQ(b.LayerThicknesses, (arofdoubleM{2, 3, 4}));
    EXPECT_EQ(b.LayerColors, (arofintM{10, 20, 30}));
    EXPECT_EQ(b.LayerTexts, (arofstrM{"a", "b", "c"}));
    ASSERT_TRUE(InsertLayer(b, 2));
    ASSERT_TRUE(EnterThickness(b, 3, "1", 1));
    ToPointForm(b);
    ASSERT_EQ(b.Points.size(), 8u);
    EXPECT_EQ(b.Points[6].re, 9);
    EXPECT_EQ(b.Points[7].re, 10);
    EXPECT_EQ(b.LayerColors, (arofintM{10, 10, 20, 20, 30, 30, 30, 30}));
    EXPECT_EQ(b.LayerTexts[7], "c");
    // A MOD1D value column keeps one colour per layer: missing entries count as 0; kind 3 is red.
    carotagedata m;
    m.Kind = 3;
    m.Points = {{0, 1}, {10, 1}, {10, 2}, {30, 2}};
    ToLayerForm(m);
    EXPECT_EQ(m.LayerColors, (arofintM{0xFF0000, 0xFF0000}));

    arcar list{NewBorehole(300, 0), NewBorehole(100, 0), NewBorehole(200, 0)};
    SortByPosition(list);
    EXPECT_EQ(list[0].Position, 100);
    EXPECT_EQ(list[2].Position, 300);
    EXPECT_EQ(list[0].WidthPercent, 2);
}

TEST(BoreholeLayers, ExchangeAndPaletteFiles)
{
    arcar list{Layers({1, 1, 1}), Layers({1})};
    list[0].LayerPatterns = {5, 5, 6};
    list[0].LayerColors = {1, 2, 1};
    list[1].LayerPatterns = {5};
    list[1].LayerColors = {1};
    arcar p = list;
    ExchangePatterns(p, 1, 5, 1, 9, 7); // pattern only, whatever the colour
    EXPECT_EQ(p[0].LayerPatterns, (arofintM{9, 9, 6}));
    EXPECT_EQ(p[0].LayerColors, (arofintM{1, 2, 1}));
    arcar c = list;
    ExchangePatterns(c, 2, 5, 1, 9, 7); // colour of layers with both
    EXPECT_EQ(c[0].LayerColors, (arofintM{7, 2, 1}));
    EXPECT_EQ(c[1].LayerColors, (arofintM{7}));
    EXPECT_EQ(c[0].LayerPatterns, (arofintM{5, 5, 6}));

    QTemporaryDir dir;
    PatternPalette palette = DefaultPatternPalette();
    palette[3] = {12, 0x00FF00};
    const QString saved = SavePatternPalette(dir.filePath("lith.crt"), palette);
    EXPECT_EQ(saved, dir.filePath("lith.txt"));
    PatternPalette back = DefaultPatternPalette();
    ASSERT_TRUE(LoadPatternPalette(saved, back));
    EXPECT_EQ(back, palette);
    QString why;
    PatternPalette part = DefaultPatternPalette();
    EXPECT_FALSE(LoadPatternPalette(Write(dir, "short.txt", "3 255\n4 x\n"), part, &why));
    EXPECT_EQ(part[0], (std::pair<int, std::int32_t>{3, 255})); // read before the bad line
    EXPECT_FALSE(why.isEmpty());
}

TEST(BoreholeLayers, BitmapNamesStayInTheFolder)
{
    arcar list(6);
    list[0].Name = "BH1";
    list[1].Name = "BH2";
    list[2].Name = "../../etc/evil";
    list[3].Name = "";
    list[3].Title = "well 7";
    list[4].Name = "BH1";
    list[5].Name = "C:\\data\\x:y";
    const QString folder = QStringLiteral("/tmp/out");
    const QStringList files = ColumnBitmapFiles(list, folder);
    EXPECT_EQ(files, (QStringList{"/tmp/out/BH1.bmp", "/tmp/out/BH2.bmp", "/tmp/out/evil.bmp",
                                  "/tmp/out/well 7.bmp", "/tmp/out/BH1_2.bmp", "/tmp/out/x_y.bmp"}));
    arcar unnamed(1);
    EXPECT_EQ(ColumnBitmapFiles(unnamed, folder), QStringList{"/tmp/out/borehole1.bmp"});
}

TEST(BoreholeLayers, LasImports)
{
    QTemporaryDir dir;
    // LAS 2.0: version, well and curve sections, then the data after "~A".
    const QString las = Write(dir, "well.las",
                              "~VERSION INFORMATION\n"
                              " VERS.                 2.0 :   CWLS LOG ASCII STANDARD -VERSION 2.0\n"
                              " WRAP.                  NO :   ONE LINE PER DEPTH STEP\n"
                              "~WELL INFORMATION\n"
                              " STRT.M              1.0000 :\n"
                              " STOP.M              4.0000 :\n"
                              " STEP.M              1.0000 :\n"
                              " NULL.              -999.25 :\n"
                              " WELL.          TEST WELL 1 :   WELL\n"
                              "~CURVE INFORMATION\n"
                              " DEPT.M                     :   1  DEPTH\n"
                              " RES .OHMM                  :   2  RESISTIVITY\n"
                              " GR  .GAPI                  :   3  GAMMA RAY\n"
                              "~A  DEPTH     RES      GR\n"
                              "1.0   10.5   -999.25\n"
                              "2.0   12.0   55.0\n"
                              "-3.0  -9999  60.0\n"
                              "4.0   15.0   65.0\n");
    EXPECT_DOUBLE_EQ(LoadFileIntoGrid(las).nullValue, -999.25);
    EXPECT_FALSE(LoadFileIntoGrid(las).wrapped);
    LogImportTable t = LoadFileIntoGrid(las);
    ASSERT_EQ(t.startRow, 16); // the row after "~A"
    EXPECT_EQ(t.cell(1, t.startRow), "1.0");
    t.setCell(1, 0, "Z");
    t.setCell(1, 1, "m");
    t.setCell(2, 0, "par1");
    t.setCell(2, 1, "log");
    t.setCell(3, 0, "par3");
    t.setCell(3, 1, "lin");
    const std::vector<LogCurve> curves = BuildCurves(t, t.nullValue);
    ASSERT_EQ(curves.size(), 2u);
    // Null and -9999 are skipped, negative depths taken as their size.
    EXPECT_EQ(curves[0].points, (arofcomplexM{{1, 10.5}, {2, 12}, {4, 15}}));
    EXPECT_EQ(curves[1].points, (arofcomplexM{{2, 55}, {3, 60}, {4, 65}}));
    EXPECT_TRUE(curves[0].log);

    // Two curves at the position of the current borehole: indexes 0 and 1, black and blue.
    arcar list{NewBorehole(250, 0)};
    const std::vector<int> used = ApplyLogCurves(curves, las, list, 0);
    ASSERT_EQ(used.size(), 2u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].Position, 250);
    EXPECT_EQ(list[0].Kind, 0);
    EXPECT_EQ(list[1].Kind, 0);
    EXPECT_EQ(list[0].DataIndex, 0);
    EXPECT_EQ(list[1].DataIndex, 1);
    EXPECT_EQ(list[0].CurveColor, 0x000000);
    EXPECT_EQ(list[1].CurveColor, 0xFF0000);
    EXPECT_EQ(list[0].Title, "well.0");
    EXPECT_EQ(list[1].Title, "well.1");
    // Without a "Z" column nothing is built.
    t.setCell(1, 0, "None");
    EXPECT_TRUE(BuildCurves(t, -999.25).empty());

    const QString wrapped = Write(
        dir, "wrapped.las", "~V\n VERS. 2.0 :\n WRAP. YES : MULTIPLE LINES PER DEPTH STEP\n~A\n1.0\n10 20\n");
    EXPECT_TRUE(LoadFileIntoGrid(wrapped).wrapped);
    // Lines ended by a lone CR (old Macintosh text) are lines too.
    const QString crWrapped = Write(dir, "cr.las", "~V\r VERS. 2.0 :\r WRAP. YES : ONE\r~A\r1.0\r");
    EXPECT_TRUE(LoadFileIntoGrid(crWrapped).wrapped);
}
