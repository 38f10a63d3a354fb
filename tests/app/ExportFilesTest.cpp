// Files written from the model: the grid of node values, the section file, the grey conversion
// and the SEG-Y traces (byte layout, and read back with the program's own SEG-Y reader).
#include "app/ExportFiles.h"
#include "app/BackgroundFiles.h"
#include "core/ModelSection.h"
#include "numerics/Numerics.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <sstream>

using namespace qelt;

namespace
{

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

std::vector<std::string> Fields(const std::string &line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');)
        out.push_back(f);
    return out;
}

// 3 x 2 cells: X nodes 0, 10, 20, 30; Z nodes 0, 5, 15. Columns 0 and 2 hold 10, column 1 1000.
ModelSection GridModel()
{
    ModelSection s;
    s.CreateModel({0, 10, 20, 30}, {0, 5, 15}, 100.0, {});
    s.Values[0] = {{10, 10}, {1000, 1000}, {10, 10}};
    return s;
}

template <class T> T readLE(const std::vector<char> &b, size_t at)
{
    using U = std::conditional_t<sizeof(T) == 2, std::uint16_t, std::uint32_t>;
    U u = 0;
    for (size_t k = 0; k < sizeof u; ++k)
        u = U(u | (U(std::uint8_t(b[at + k])) << (8 * k)));
    T v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

} // namespace

TEST(GridFile, NodeValuesAndLayout)
{
    ModelSection s = GridModel();
    // Corner node: its one cell. Node (1, 1): 10, 10, 1000, 1000 around it gives 100.
    EXPECT_DOUBLE_EQ(GridNodeValue(s, 0, 0), 10.0);
    EXPECT_NEAR(GridNodeValue(s, 1, 1), 100.0, 1e-9);
    EXPECT_NEAR(GridNodeValue(s, 3, 2), 10.0, 1e-9);

    const auto lines = Lines(GridText(s, -50.0, {}));
    ASSERT_EQ(lines.size(), 13u); // header + 4 X nodes x 3 Z nodes
    EXPECT_EQ(lines[0], "#X\tZ\tlog_Rho\tRho");
    // X nodes outer, Z nodes inner: line 1 + 3 * 1 + 1 is node (1, 1); z = -depth - offset.
    EXPECT_EQ(Fields(lines[5]), (std::vector<std::string>{"10", "45", "2", "100"}));
    EXPECT_EQ(Fields(lines[1]), (std::vector<std::string>{"0", "50", "1", "10"}));
}

TEST(GridFile, PlanTraceAddsTwoColumns)
{
    ModelSection s = GridModel();
    // A trace 500 long; x = 10 is a third of the X range.
    const auto lines = Lines(GridText(s, 0.0, {{0, 0}, {300, 400}}));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "#X\tZ\tlog_Rho\tRho\tX,m\tY,m");
    const auto f = Fields(lines[4]);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[4], "100");
    EXPECT_EQ(f[5], "133.33");
    // A single point is no trace.
    EXPECT_EQ(Fields(Lines(GridText(s, 0.0, {{1, 2}}))[0]).size(), 4u);
}

TEST(SectionFile, SecondLineHoldsTheCornersIn23Characters)
{
    const auto lines = Lines(SectionFileText(QStringLiteral("/data/a.bmp"), 0, 0, 500, 120));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "/data/a.bmp");
    EXPECT_EQ(lines[1].size(), 95u);
    EXPECT_EQ(lines[1], " 0.00000000000000E+0000  0.00000000000000E+0000  5.00000000000000E+0002  "
                        "1.20000000000000E+0002");
}

TEST(SectionFile, WrittenFilesReadBackAsTheModelExtent)
{
    QTemporaryDir dir;
    ModelSection s = GridModel();
    QImage cells(30, 15, QImage::Format_RGB32);
    cells.fill(Qt::red);
    QString bmp;
    std::string why;
    ASSERT_TRUE(WriteSectionFile(dir.filePath(QStringLiteral("model.xyz")), s, cells, &bmp, &why)) << why;
    EXPECT_EQ(bmp, dir.filePath(QStringLiteral("model.bmp")));
    SectionFileCorners sec;
    ASSERT_TRUE(ReadSectionFile(dir.filePath(QStringLiteral("model.sec")), sec));
    EXPECT_EQ(sec.PicturePath, bmp);
    EXPECT_EQ((std::array<double, 4>{sec.X1, sec.Z1, sec.X2, sec.Z2}),
              (std::array<double, 4>{s.XMin, s.ZMin, s.XMax, s.ZMax}));
    EXPECT_EQ(QImage(bmp).size(), cells.size());
}

TEST(Grayscale, WeightsOfTheChannels)
{
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(0, 255, 0));
    img.setPixel(1, 0, qRgb(255, 255, 255));
    img.setPixel(2, 0, qRgb(10, 20, 250));
    ConvertToGrayscale(img);
    EXPECT_EQ(img.pixel(0, 0), qRgb(153, 153, 153));
    EXPECT_EQ(img.pixel(1, 0), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(2, 0), qRgb(40, 40, 40)); // 3 + 12 + 25
}

// X nodes 0, 10, 30; Z nodes 0, 10, 30; column 0 holds 10 over 100, column 1 1000 over 5.
struct Segy : ::testing::Test {
    ModelSection s;
    void SetUp() override
    {
        s.CreateModel({0, 10, 30}, {0, 10, 30}, 100.0, {});
        s.Values[0] = {{10, 100}, {1000, 5}};
    }
};

TEST_F(Segy, TracePositionsAreNodesEndsAndColumnCentres)
{
    EXPECT_EQ(SegyTracePositions(s.XNodes), (arofdoubleM{0, 5, 20, 30}));
}

TEST_F(Segy, HeadersAreByteExact)
{
    SegyExport opt;
    opt.Step = 5;
    std::vector<char> b;
    std::string why;
    ASSERT_TRUE(SegyBytes(s, opt, b, &why)) << why;
    const int ns = 7; // floor(30 / 5) + 1
    ASSERT_EQ(b.size(), 3600u + 4u * (240u + 4u * ns));
    for (size_t k = 0; k < 3200; ++k)
        ASSERT_EQ(b[k], 0) << k;
    EXPECT_EQ(readLE<std::int16_t>(b, 3212), 4);
    EXPECT_EQ(readLE<std::int32_t>(b, 3216), 5000);
    EXPECT_EQ(readLE<std::int16_t>(b, 3220), ns);
    EXPECT_EQ(readLE<std::int16_t>(b, 3224), 5);
    EXPECT_EQ(readLE<std::int16_t>(b, 3254), 0);
    const std::int32_t xs[] = {0, 5, 20, 30};
    for (size_t k = 0; k < 4; ++k) {
        const size_t at = 3600 + k * (240 + 4 * ns);
        EXPECT_EQ(readLE<std::int32_t>(b, at + 8), std::int32_t(k + 1));
        EXPECT_EQ(readLE<std::int16_t>(b, at + 68), 1);
        EXPECT_EQ(readLE<std::int16_t>(b, at + 70), 1);
        EXPECT_EQ(readLE<std::int32_t>(b, at + 80), xs[k]);
        EXPECT_EQ(readLE<std::int16_t>(b, at + 114), ns);
        EXPECT_EQ(readLE<std::int32_t>(b, at + 116), 5000);
        // Every other header byte is left zero.
        for (size_t off = 0; off < 240; ++off) {
            const bool written = (off >= 8 && off < 12) || (off >= 68 && off < 72) ||
                                 (off >= 80 && off < 84) || (off >= 114 && off < 120);
            if (!written) {
                EXPECT_EQ(b[at + off], 0) << k << ' ' << off;
            }
        }
    }
}

TEST_F(Segy, WriteThenReadGivesTheCellValues)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("m.sgy"));
    for (bool logs : {false, true}) {
        SegyExport opt;
        opt.Step = 5;
        opt.Logarithms = logs;
        std::string why;
        ASSERT_TRUE(WriteSegy(name, s, opt, &why)) << why;
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        SegyTraces t;
        ASSERT_TRUE(ParseSegyTraces(f.readAll(), t, &why)) << why;
        EXPECT_EQ(t.FormatCode, 5);
        EXPECT_FALSE(t.BigEndian);
        ASSERT_EQ(t.Traces.size(), 4u);
        ASSERT_EQ(t.SamplesPerTrace, 7);
        // Depths 0, 5, 10 lie in row 0 (a node depth belongs to the row above it).
        const std::vector<double> left{10, 10, 10, 100, 100, 100, 100}, right{1000, 1000, 1000, 5, 5, 5, 5};
        for (size_t k = 0; k < 4; ++k)
            for (size_t j = 0; j < 7; ++j) {
                const double v = (k < 2 ? left : right)[j];
                EXPECT_NEAR(t.Traces[k][j], logs ? std::log10(v) : v, 1e-5) << k << ' ' << j;
            }
    }
}

TEST_F(Segy, SamplesBelowTheDrapedBottomAreZero)
{
    // Topography from elevation 100 at x = 0 down to 90 at x = 30: the mesh bottom lies deeper
    // on the right, so the left traces end early.
    s.CreateModel({0, 10, 30}, {0, 10, 30}, 100.0, {{0, 100}, {30, 90}});
    s.Values[0] = {{10, 100}, {1000, 5}};
    SegyExport opt;
    opt.Step = 5;
    const std::int32_t left = SegySampleCount(s, opt, 0), right = SegySampleCount(s, opt, 30);
    ASSERT_GT(right, left);
    std::vector<char> b;
    ASSERT_TRUE(SegyBytes(s, opt, b));
    SegyTraces t;
    ASSERT_TRUE(ParseSegyTraces(QByteArray(b.data(), qsizetype(b.size())), t));
    ASSERT_EQ(t.SamplesPerTrace, right + 1);
    EXPECT_EQ(t.Traces[0][size_t(right)], 0.0);
    EXPECT_EQ(t.Traces[0][size_t(left)], 100.0);
    EXPECT_EQ(t.Traces[3][size_t(right)], 5.0);
    // Every sample is the value of the cell that holds it, whatever the step and depth offset.
    for (double offset : {0.0, -10.0, 12.5})
        for (double step : {5.0, 0.7, 2.5}) {
            opt.Step = step;
            opt.DepthAxisOffset = offset;
            ASSERT_TRUE(SegyBytes(s, opt, b));
            ASSERT_TRUE(ParseSegyTraces(QByteArray(b.data(), qsizetype(b.size())), t));
            const arofdoubleM pos = SegyTracePositions(s.XNodes);
            for (size_t k = 0; k < pos.size(); ++k)
                for (std::int32_t j = 0; j < t.SamplesPerTrace; ++j)
                    ASSERT_EQ(t.Traces[k][size_t(j)], float(SegyModelValueAt(s, opt, j, pos[k])))
                        << offset << ' ' << step << ' ' << k << ' ' << j;
        }
}

TEST_F(Segy, UnusableStepsAreRefused)
{
    for (double step : {0.0, -1.0, NoValue, 1e-6, std::nan("")}) {
        SegyExport opt;
        opt.Step = step;
        std::vector<char> b;
        std::string why;
        EXPECT_FALSE(SegyBytes(s, opt, b, &why)) << step;
        EXPECT_FALSE(why.empty());
    }
    // 30 m in 0.9 mm steps needs more samples than a header can count.
    SegyExport opt;
    opt.Step = 0.0009;
    std::vector<char> b;
    EXPECT_FALSE(SegyBytes(s, opt, b));
    opt.Step = 0.01; // 3001 samples
    EXPECT_TRUE(SegyBytes(s, opt, b));
}

TEST(ScaledPicture, PlotAreaAtTheChosenScale)
{
    // 1000 m at 50 m/cm and 100 DPI: 20 cm of 39.37 px; margins of 100 x 60 pixels are kept.
    const QSize s = ScaledPictureSize(1000, 200, 50, 20, 100, QSize(900, 400), QSize(800, 340));
    EXPECT_EQ(s, QSize(787 + 100, 394 + 60));
    EXPECT_FALSE(ScaledPictureSize(1000, 200, 0, 20, 100, QSize(900, 400), QSize(800, 340)).isValid());
}
