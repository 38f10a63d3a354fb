#include "contour/PseudoSectionModel.h"
#include "platform/ColorInt.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace qelt;

namespace
{

// A grid section of the field f over [0, 100] x [0, 100], rendered into a w x h image.
PseudoSectionModel gridSection(double (*f)(double, double), int n = 21, int levels = 9)
{
    PseudoSectionModel m;
    m.LevelCount = levels;
    for (int i = 0; i < n; ++i) {
        m.GridX.push_back(100.0 * i / (n - 1));
        m.GridZ.push_back(100.0 * i / (n - 1));
    }
    m.GridValues.assign(std::size_t(n), arofdoubleM(std::size_t(n)));
    for (int j = 0; j < n; ++j)
        for (int k = 0; k < n; ++k)
            m.GridValues[std::size_t(j)][std::size_t(k)] =
                f(m.GridX[std::size_t(j)], m.GridZ[std::size_t(k)]);
    m.GridMode = true;
    m.BuildSection(true);
    m.UpdateLevels();
    m.RenderToMetafile();
    return m;
}

QImage renderImage(const PseudoSectionModel &m, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(double(w) / m.MetafileWidth, double(h) / m.MetafileHeight);
    p.drawPicture(0, 0, m.Metafile);
    return img;
}

double ramp(double x, double)
{
    return x;
}
double hill(double x, double z)
{
    return 100.0 * std::exp(-((x - 50) * (x - 50) + (z - 50) * (z - 50)) / 800.0);
}

} // namespace

TEST(Render, BandsFollowTheValuesAcrossTheSection)
{
    // Values equal x from 0 to 100, nine levels at 10 .. 90: each column strip between two
    // levels takes its band colour.
    PseudoSectionModel m = gridSection(ramp);
    ASSERT_EQ(m.Levels, (arofdoubleM{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    m.IsolinesVisible = false;
    m.RenderToMetafile();
    const QImage img = renderImage(m, 400, 200);
    for (int band = 0; band <= 9; ++band) {
        const int x = int((band * 10 + 5) * 4);
        for (int y : {20, 100, 180})
            EXPECT_EQ(colorToInt(img.pixelColor(x, y)), m.BandColors[std::size_t(band)]) << band << " " << y;
    }
}

TEST(Render, BandsOfATriangleAcrossSeveralLevels)
{
    // One triangle from value 0 to 100 crossed by all nine levels, the middle vertex at 55.
    PseudoSectionModel m;
    m.LevelCount = 9;
    m.VertexCount = 1;
    m.AddVertex(false, 0, 0, 0);
    m.AddVertex(false, 100, 0, 55);
    m.AddVertex(false, 50, 100, 100);
    m.AddVertex(false, 0, 100, 50); // two more corners: levels need three triangles
    m.AddVertex(false, 100, 100, 80);
    m.BuildSection(true);
    ASSERT_EQ(m.TriangleCount, 3);
    m.UseUserRange = true;
    m.UserMin = 0;
    m.UserMax = 100;
    m.BuildSection(false);
    m.UpdateLevels();
    ASSERT_EQ(m.Levels, (arofdoubleM{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    m.IsolinesVisible = false;
    m.RenderToMetafile();
    const QImage img = renderImage(m, 200, 200);
    // Inside the first triangle, points whose linear value lies mid-band get that band.
    int checked = 0;
    for (int py = 5; py < 200; py += 7)
        for (int px = 5; px < 200; px += 7) {
            const double x = px / 2.0, z = py / 2.0;
            // Barycentric value of the plane through the three corners.
            const double v = 0.55 * x + (100 - 0.55 * 50) / 100.0 * z;
            const double w2 = z / 100.0, w1 = (x - 50 * w2) / 100.0, w0 = 1 - w1 - w2;
            if (w0 < 0.05 || w1 < 0.05 || w2 < 0.05)
                continue;
            const double frac = std::fmod(v, 10.0);
            if (frac < 3 || frac > 7)
                continue; // too near a (smoothed) level curve
            const int band = int(v / 10);
            EXPECT_EQ(colorToInt(img.pixelColor(px, py)), m.BandColors[std::size_t(band)]) << px << "," << py;
            ++checked;
        }
    EXPECT_GT(checked, 50);
}

TEST(Render, IsolinesAreOpenAcrossAndClosedAroundAHill)
{
    PseudoSectionModel ramped = gridSection(ramp);
    const auto paths = ramped.TraceLevel(4); // x = 50: one line from top to bottom
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(paths[0].Closed);
    const double ends[2] = {paths[0].Points.front().y(), paths[0].Points.back().y()};
    EXPECT_DOUBLE_EQ(std::min(ends[0], ends[1]), 0.0);
    EXPECT_DOUBLE_EQ(std::max(ends[0], ends[1]), ramped.MetafileHeight);
    for (const QPointF &p : paths[0].Points)
        EXPECT_NEAR(p.x(), ramped.MetafileWidth / 2.0, 10.0); // nodes on the level were nudged

    PseudoSectionModel hilled = gridSection(hill);
    const int top = int(hilled.Levels.size()) - 1;
    const auto rings = hilled.TraceLevel(top);
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_TRUE(rings[0].Closed);
    const auto &pts = rings[0].Points;
    ASSERT_GE(pts.size(), 5u);
    EXPECT_EQ(pts[pts.size() - 1], pts[pts.size() - 2]) << "ends with its start point twice";
    EXPECT_EQ(pts[pts.size() - 2], pts[0]);
}

TEST(Render, LabelsAreFoundOnStraightIsolines)
{
    PseudoSectionModel m = gridSection(ramp, 11, 3); // vertical lines at x = 25, 50, 75
    m.LabelsVisible = true;
    m.RenderToMetafile();
    const QImage img = renderImage(m, 600, 300);
    const std::vector<tmet> labels = m.PlaceIsolineLabels(img);
    ASSERT_FALSE(labels.empty());
    for (const tmet &l : labels) {
        // A label sits on its line: the column of its level's line, drawn vertically.
        const int level = l.Text.toInt();
        EXPECT_TRUE(level == 25 || level == 50 || level == 75) << l.Text.toStdString();
        EXPECT_NEAR(l.Column, level * 6, 2);
        EXPECT_TRUE(l.Vertical);
        EXPECT_EQ(l.Color, m.LineColors[std::size_t(level / 25 - 1)]);
    }
    // Nothing fits into a picture below 10 pixels.
    EXPECT_TRUE(m.PlaceIsolineLabels(renderImage(m, 9, 300)).empty());
}

TEST(Render, RandomSectionsBuildAndRenderConsistently)
{
    // Clustered, duplicated and partly collinear points with every trimming mode: the picture
    // is made, every traced line stays inside the picture and kept triangles link only to kept ones.
    std::mt19937 rng(23);
    for (int round = 0; round < 40; ++round) {
        PseudoSectionModel m;
        m.TrimMode = int(rng() % 4) - 1;
        m.LevelCount = 1 + int(rng() % 20);
        m.LogScale = rng() % 2;
        m.VertexCount = 1;
        const int n = 3 + int(rng() % 150);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int i = 0; i < n; ++i) {
            double x = std::floor(u(rng) * 12) * 10, z = 1 + std::floor(u(rng) * 8);
            if (rng() % 3 == 0)
                z = 1 + x / 20; // on a line
            m.AddVertex(false, x, z, 1 + 100 * u(rng));
        }
        m.BuildSection(true);
        m.UpdateLevels();
        m.LabelsVisible = true;
        m.RenderToMetafile();
        for (int t = 1; t <= m.TriangleCount; ++t) {
            const ContourTriangle &tr = m.Triangles[std::size_t(t)];
            for (int k = 0; k < 3; ++k)
                if (tr.Neighbour[k] && !tr.Hidden) {
                    ASSERT_FALSE(m.Triangles[std::size_t(tr.Neighbour[k])].Hidden);
                }
        }
        for (int i = 0; i < int(m.Levels.size()); ++i)
            for (const IsolinePath &path : m.TraceLevel(i))
                for (const QPointF &p : path.Points) {
                    ASSERT_GE(p.x(), -1.0);
                    ASSERT_LE(p.x(), m.MetafileWidth + 1.0);
                    ASSERT_GE(p.y(), -1.0);
                    ASSERT_LE(p.y(), m.MetafileHeight + 1.0);
                }
        if (m.TriangleCount >= 3) {
            const QImage img = renderImage(m, 120, 80);
            EXPECT_NO_THROW(m.PlaceIsolineLabels(img));
        }
    }
}
