// Background pictures without windows: section files, the SEG-Y reader (byte orders, formats,
// reduction, picture size, refusals), the topography stretch and the relief filter.
#include "app/BackgroundFiles.h"
#include "app/ExportFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <functional>

using namespace qelt;

namespace
{

QString WriteFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

std::uint32_t DoubleToIbm(double v)
{
    if (v == 0.0)
        return 0;
    std::uint32_t sign = v < 0 ? 0x80000000u : 0;
    v = std::abs(v);
    int e = 0;
    while (v >= 1.0) {
        v /= 16.0;
        ++e;
    }
    while (v < 1.0 / 16.0) {
        v *= 16.0;
        --e;
    }
    return sign | (std::uint32_t(e + 64) << 24) | std::uint32_t(std::lround(v * 16777216.0));
}

// A SEG-Y file of T traces of S samples, value(t, s), in the given format and byte order.
QByteArray MakeSegy(int T, int S, int code, bool big, const std::function<double(int, int)> &value,
                    int headerSamples = -1)
{
    const int bytesPer = code == 3 ? 2 : 4;
    QByteArray b(3600 + qsizetype(T) * (240 + S * bytesPer), '\0');
    auto put = [&](qsizetype at, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k)
            b[at + (big ? n - 1 - k : k)] = char((v >> (8 * k)) & 0xFF);
    };
    put(3220, std::uint32_t(S), 2);
    put(3224, std::uint32_t(code), 2);
    for (int t = 0; t < T; ++t) {
        const qsizetype at = 3600 + qsizetype(t) * (240 + S * bytesPer);
        put(at + 114, std::uint32_t(headerSamples < 0 ? S : headerSamples), 2);
        for (int s = 0; s < S; ++s) {
            const double v = value(t, s);
            std::uint32_t w = 0;
            if (code == 1)
                w = DoubleToIbm(v);
            else if (code == 5) {
                const float f = float(v);
                std::memcpy(&w, &f, 4);
            } else if (code == 2)
                w = std::uint32_t(std::int32_t(v));
            else
                w = std::uint16_t(std::int16_t(v));
            put(at + 240 + qsizetype(s) * bytesPer, w, bytesPer);
        }
    }
    return b;
}

QImage Picture(const QByteArray &bytes, std::string *why = nullptr)
{
    SegyTraces t;
    if (!ParseSegyTraces(bytes, t, why))
        return {};
    return SegyGridToImage(ReduceSegyGrid(t.Traces));
}

double Wave(int t, int s)
{
    return std::round(100.0 * std::sin(0.3 * t) * std::cos(0.2 * s));
}

} // namespace

TEST(SectionFileReader, CornersUnitsAndMovedPictures)
{
    QTemporaryDir dir;
    SectionFileCorners sec;
    const QString km = WriteFile(dir, "km.sec", "pic.bmp\r\n0 0 2 0,5 km\r\nmore lines\n");
    ASSERT_TRUE(ReadSectionFile(km, sec));
    EXPECT_EQ(sec.PicturePath, QStringLiteral("pic.bmp"));
    EXPECT_EQ((std::array<double, 4>{sec.X1, sec.Z1, sec.X2, sec.Z2}),
              (std::array<double, 4>{0, 0, 2000, 500}));

    // A picture moved together with its section file is found beside it, whatever the
    // separators of the stored path.
    WriteFile(dir, "pic.bmp", "x");
    EXPECT_EQ(FindSectionPicture(QStringLiteral("C:\\old\\place\\pic.bmp"), km),
              dir.filePath(QStringLiteral("pic.bmp")));
    EXPECT_EQ(FindSectionPicture(QStringLiteral("/old/place/pic.bmp"), km),
              dir.filePath(QStringLiteral("pic.bmp")));
    EXPECT_TRUE(FindSectionPicture(QStringLiteral("/old/place/none.bmp"), km).isEmpty());

    for (const char *bad :
         {"pic.bmp\n1 2 3\n", "pic.bmp\n1 2 3 4 5\n", "pic.bmp\n", "\n1 2 3 4\n", "",
          "pic.bmp\nnan 0 100 50\n", "pic.bmp\n0 inf 100 50\n", "pic.bmp\n0 0 1e308 50 km\n"}) {
        SectionFileCorners untouched;
        QString why;
        EXPECT_FALSE(ReadSectionFile(WriteFile(dir, "bad.sec", bad), untouched, &why)) << bad;
        EXPECT_TRUE(why.startsWith(QStringLiteral("line "))) << bad << ": " << why.toStdString();
        EXPECT_TRUE(untouched.PicturePath.isEmpty()) << bad;
    }
    EXPECT_FALSE(ReadSectionFile(dir.filePath(QStringLiteral("missing.sec")), sec));
}

TEST(SegyReader, IbmWords)
{
    EXPECT_EQ(IbmToDouble(0xC276A000u), -118.625);
    EXPECT_EQ(IbmToDouble(0x41100000u), 1.0);
    EXPECT_EQ(IbmToDouble(0x00000000u), 0.0);
    EXPECT_EQ(IbmToDouble(0x80000000u), 0.0);
    for (double v : {0.15625, -3.0, 1234.5, 1e-3})
        EXPECT_NEAR(IbmToDouble(DoubleToIbm(v)), v, std::abs(v) * 1e-6);
}

TEST(SegyReader, ByteOrdersAndFormatsGiveTheSamePicture)
{
    const QImage reference = Picture(MakeSegy(20, 30, 5, false, Wave));
    ASSERT_FALSE(reference.isNull());
    for (int code : {1, 2, 3, 5})
        for (bool big : {false, true}) {
            SegyTraces t;
            ASSERT_TRUE(ParseSegyTraces(MakeSegy(20, 30, code, big, Wave), t));
            EXPECT_EQ(t.BigEndian, big);
            EXPECT_EQ(t.FormatCode, code);
            EXPECT_EQ(t.Traces[7][11], Wave(7, 11));
            EXPECT_EQ(SegyGridToImage(ReduceSegyGrid(t.Traces)), reference) << code << big;
        }
}

TEST(SegyReader, PictureSizes)
{
    const auto ramp = [](int t, int s) { return double(t + s); };
    // Large files are reduced to 200 traces and 400 samples, one pixel each.
    SegyTraces t;
    ASSERT_TRUE(ParseSegyTraces(MakeSegy(1000, 2000, 5, true, ramp), t));
    const auto reduced = ReduceSegyGrid(t.Traces);
    ASSERT_EQ(reduced.size(), 200u);
    ASSERT_EQ(reduced[0].size(), 400u);
    // Box means: trace 0 averages traces 0..4, sample 0 samples 0..4.
    EXPECT_DOUBLE_EQ(reduced[0][0], 4.0);
    EXPECT_EQ(SegyGridToImage(reduced).size(), QSize(200, 400));
    // Small files are interpolated with whole-pixel steps.
    EXPECT_EQ(Picture(MakeSegy(50, 100, 5, false, ramp)).size(), QSize(49 * 4 + 1, 99 * 2 + 1));
}

TEST(SegyReader, GreyStretchAndInterpolation)
{
    // Two traces of two samples: 0 and 100 on the left, 100 and 200 on the right.
    const QImage img = SegyGridToImage({{0, 100}, {100, 200}});
    ASSERT_EQ(img.size(), QSize(200, 200));
    EXPECT_EQ(qRed(img.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(img.pixel(199, 199)), 255);
    EXPECT_EQ(qRed(img.pixel(199, 0)), 128); // 100 on the 0..200 stretch
    EXPECT_EQ(qRed(img.pixel(100, 100)), 128);
    EXPECT_EQ(SegyGridToImage({{5, 5}, {5, 5}}).pixel(3, 3), qRgb(128, 128, 128)); // constant data
}

TEST(SegyReader, MalformedFilesAreRefused)
{
    const auto one = [](int, int) { return 1.0; };
    QByteArray cut = MakeSegy(10, 50, 5, false, one);
    cut.chop(100);                                           // the last trace loses 25 samples
    QByteArray liar = MakeSegy(3, 50, 5, false, one, 65000); // counts far beyond the file
    // A long first trace, then thousands of one-sample traces that would each be padded to it.
    QByteArray padded = MakeSegy(1, 30000, 5, false, one);
    padded += MakeSegy(2000, 1, 5, false, one).mid(3600);
    QByteArray code4 = MakeSegy(3, 50, 5, false, one);
    code4[3224] = 4;
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"headers only, cut", QByteArray(3599, '\0')},
        {"no traces", QByteArray(3600, '\0')},
        {"one trace", MakeSegy(1, 50, 5, false, one)},
        {"one sample per trace", MakeSegy(10, 1, 5, false, one)},
        {"unsupported format", code4},
        {"last trace cut", cut},
        {"sample counts beyond the file", liar},
        {"short traces padded beyond the file's size", padded},
    };
    for (const auto &c : cases) {
        SegyTraces t;
        std::string why;
        EXPECT_FALSE(ParseSegyTraces(c.bytes, t, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    QTemporaryDir dir;
    std::string why;
    EXPECT_TRUE(ReadSegyBackground(WriteFile(dir, "cut.sgy", cut), &why).isNull());
    EXPECT_TRUE(ReadSegyBackground(dir.filePath(QStringLiteral("none.sgy")), &why).isNull());
    EXPECT_FALSE(ReadSegyBackground(WriteFile(dir, "ok.sgy", MakeSegy(4, 5, 2, true, Wave)), &why).isNull());
}

TEST(TopographyInPicture, ColumnsHangFromTheSurface)
{
    QImage pic(10, 20, QImage::Format_RGB32);
    pic.fill(Qt::black);
    // Flat: unchanged.
    EXPECT_EQ(InsertTopographyIntoPicture(pic, 0, 100, 0, 50, {0, 100}, {0, 0}), pic);
    // Surface depth 0 at x = 0 falling to 10 at x = 100; rectangle 0..50 lowered by R = 10.
    const QImage out = InsertTopographyIntoPicture(pic, 0, 100, 0, 60, {0, 100}, {0, 10});
    ASSERT_EQ(out.size(), QSize(10, 24)); // 20 + 10 * 20 / 50
    EXPECT_EQ(out.pixel(0, 0), qRgb(0, 0, 0));
    // Column 5: x = 50, h = 5, shift round(20 * 5 / 50) = 2.
    EXPECT_EQ(out.pixel(5, 1), qRgb(255, 255, 255));
    EXPECT_EQ(out.pixel(5, 2), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(5, 21), qRgb(0, 0, 0));
    EXPECT_EQ(out.pixel(5, 22), qRgb(255, 255, 255));
    // No depth extent: a copy.
    EXPECT_EQ(InsertTopographyIntoPicture(pic, 0, 100, 10, 20, {0, 100}, {0, 10}), pic);
}

TEST(ReliefFilter, WhiteGreyAndFormats)
{
    QImage white(20, 20, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage w = white;
    ApplyReliefFilter(w);
    EXPECT_EQ(w, white);

    // Uniform grey with a white spot: grey 128 away from the white pixels, white stays.
    QImage grey(20, 20, QImage::Format_RGB888);
    grey.fill(QColor(90, 90, 90));
    grey.setPixel(15, 15, qRgb(255, 255, 255));
    ApplyReliefFilter(grey);
    EXPECT_EQ(grey.format(), QImage::Format_RGB888);
    EXPECT_EQ(grey.pixel(5, 5), qRgb(128, 128, 128));
    EXPECT_EQ(grey.pixel(0, 0), qRgb(128, 128, 128));
    EXPECT_EQ(grey.pixel(15, 15), qRgb(255, 255, 255));

    // A diagonal edge from dark to light gives a light relief line.
    QImage edge(20, 20, QImage::Format_ARGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            edge.setPixel(x, y, x + y < 20 ? qRgb(50, 50, 50) : qRgb(150, 150, 150));
    ApplyReliefFilter(edge);
    EXPECT_EQ(edge.format(), QImage::Format_RGB32);
    EXPECT_GT(qRed(edge.pixel(10, 10)), 128);
    EXPECT_EQ(qRed(edge.pixel(3, 3)), 128);

    // Too small, or a format the filter does not know: unchanged.
    QImage tiny(4, 4, QImage::Format_RGB32);
    tiny.fill(QColor(90, 90, 90));
    const QImage tinyBefore = tiny;
    ApplyReliefFilter(tiny);
    EXPECT_EQ(tiny, tinyBefore);
    QImage mono(20, 20, QImage::Format_Grayscale8);
    mono.fill(90);
    const QImage monoBefore = mono;
    ApplyReliefFilter(mono);
    EXPECT_EQ(mono, monoBefore);
}

TEST(SegyReader, OneOutlierSampleGivesAPictureNotAFailure)
{
    // Small values with one float sample near the top of the range: the 2 % stretch leaves the
    // outlier far outside 0..255.
    for (double outlier : {3e38, -3e38, 1e12}) {
        const QByteArray file = MakeSegy(
            20, 30, 5, false, [&](int t, int s) { return t == 7 && s == 11 ? outlier : 1e-3 * Wave(t, s); });
        QImage img;
        ASSERT_NO_THROW(img = Picture(file)) << outlier;
        ASSERT_FALSE(img.isNull());
        const int c = qRed(img.pixel(7 * 10, 11 * 6));
        EXPECT_EQ(c, outlier > 0 ? 255 : 0) << "the outlier is white or black";
    }
}

TEST(TopographyInsertion, ARectangleHardlyDeeperThanTheReliefKeepsThePicture)
{
    QImage picture(50, 40, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const arofdoubleM x = {0, 50, 100}, relief = {0, 20, 0};
    // bottom is already lowered by the relief: bottom - relief - top is the picture's depth.
    for (double depth : {1e-12, 1e-6, 0.5}) {
        QImage out;
        ASSERT_NO_THROW(out = InsertTopographyIntoPicture(picture, 0, 100, 0, 20 + depth, x, relief))
            << depth;
        EXPECT_EQ(out.size(), picture.size()) << depth;
    }
    const QImage out = InsertTopographyIntoPicture(picture, 0, 100, 0, 60, x, relief);
    EXPECT_EQ(out.height(), 40 + 20 * 40 / 40);
}
