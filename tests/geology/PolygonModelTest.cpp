// Property lines and polygon model description files.
#include "geology/PolygonModel.h"

#include "numerics/Numerics.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace geology;

namespace
{
// An open failure is a nonfatal expectation and yields an empty array.
QByteArray readAll(const QString &name)
{
    QFile f(name);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}
// ASSERT here returns only from this helper, so the calling test goes on with the file unwritten.
void writeAll(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Box 0..100 x 0..50, relief sloping from elevation 10 to 0, one polygon divided in two parts,
// a node shared with the relief line, and one polyline.
PolygonModel sampleModel()
{
    PolygonModel m;
    // Elevations 10, 5 and 0 become top depths 0, 5 and 10; the square becomes polygon 1.
    m.InitModelBox({{0, 10}, {50, 5}, {100, 0}}, true, 0, 100, 0, 50);
    EXPECT_TRUE(AddPolygon({{20, 20}, {40, 20}, {40, 40}, {20, 40}}, m.Polygons, m.Nodes));
    const int b = 1;
    // Finds a node by exact coordinates, giving -1 if none matches.
    auto at = [&](double x, double z) {
        for (int i = 0; i < int(m.Nodes.size()); ++i)
            if (m.Nodes[i].x == x && m.Nodes[i].z == z)
                return i;
        return -1;
    };
    // The new node (30, 20) is appended last on the square's top edge; its index is taken right
    // after.
    EXPECT_TRUE(AddNodeOnEdge(at(20, 20), at(40, 20), b, 1, 1, m.Nodes, m.Polygons, {30, 20}));
    const int t = int(m.Nodes.size()) - 1;
    EXPECT_TRUE(AddNodeOnEdge(at(40, 40), at(20, 40), b, 1, 1, m.Nodes, m.Polygons, {30, 40}));
    const int d = int(m.Nodes.size()) - 1;
    std::int32_t removed;
    // Splits polygon 1 along the vertical from (30, 20) to (30, 40) into two parts; removed is not
    // checked here.
    EXPECT_TRUE(DividePart(t, d, b, m.Nodes, m.Polygons, removed));
    m.Polygons[1][0].aaa[7] = std::string("sandy clay");
    m.Polygons[1][0].aaa[12] = 2.5;
    m.Nodes[t].Fixed = true;
    line l;
    l.points = {{10, 12}, {55, 30.5}};
    l.values = {1, 2.5};
    l.name = "fault A";
    l.style = "LineSeries~x";
    m.Lines.push_back(l);
    // These two fields are written on the line after the header, as the round-trip test shows.
    m.Reserved1 = 7;
    m.Reserved2 = -0.5;
    return m;
}

// Compares node coordinates within 1e-9 and everything else exactly; the properties of polygon 0
// are skipped, and the rest are compared through their text form, so values that print alike count
// as equal.
void expectSameModel(const PolygonModel &a, const PolygonModel &b)
{
    ASSERT_EQ(a.Nodes.size(), b.Nodes.size());
    for (std::size_t i = 0; i < a.Nodes.size(); ++i) {
        EXPECT_NEAR(a.Nodes[i].x, b.Nodes[i].x, 1e-9) << i;
        EXPECT_NEAR(a.Nodes[i].z, b.Nodes[i].z, 1e-9) << i;
        EXPECT_EQ(a.Nodes[i].kind, b.Nodes[i].kind) << i;
        EXPECT_EQ(a.Nodes[i].nodeClass, b.Nodes[i].nodeClass) << i;
        EXPECT_EQ(a.Nodes[i].Fixed, b.Nodes[i].Fixed) << i;
    }
    ASSERT_EQ(a.Polygons.size(), b.Polygons.size());
    for (std::size_t k = 0; k < a.Polygons.size(); ++k) {
        ASSERT_EQ(a.Polygons[k].size(), b.Polygons[k].size());
        for (std::size_t p = 0; p < a.Polygons[k].size(); ++p) {
            EXPECT_EQ(a.Polygons[k][p].ring, b.Polygons[k][p].ring) << k << "/" << p;
            if (k > 0) {
                EXPECT_EQ(PropsToText(a.Polygons[k][p].aaa), PropsToText(b.Polygons[k][p].aaa));
            }
        }
    }
    ASSERT_EQ(a.Lines.size(), b.Lines.size());
    for (std::size_t i = 0; i < a.Lines.size(); ++i) {
        ASSERT_EQ(a.Lines[i].points.size(), b.Lines[i].points.size());
        for (std::size_t k = 0; k < a.Lines[i].points.size(); ++k) {
            EXPECT_DOUBLE_EQ(a.Lines[i].points[k].re, b.Lines[i].points[k].re);
            EXPECT_DOUBLE_EQ(a.Lines[i].points[k].im, b.Lines[i].points[k].im);
        }
        EXPECT_EQ(a.Lines[i].values, b.Lines[i].values);
        EXPECT_EQ(a.Lines[i].name, b.Lines[i].name);
        EXPECT_EQ(a.Lines[i].style, b.Lines[i].style);
    }
}
} // namespace

TEST(PropertyLine, DefaultVectorText)
{
    const PolyProps p = BuiltInPolyProps();
    const std::string text = PropsToText(p);
    // Splits the property line into its tokens, 40 or more.
    const arofstrM t = TextToStrArray(text, 0);
    ASSERT_GE(t.size(), 40u);
    // Each value is followed by a space, the last one included.
    EXPECT_EQ(text.back(), ' ');
    EXPECT_EQ(t[0], "-1");
    EXPECT_EQ(t[4], "0");
    EXPECT_EQ(t[5], "*");
    // The text field holds the single byte 0xA6, the same byte the writer puts in place of spaces
    // (see the next test).
    EXPECT_EQ(t[7], std::string(1, char(166)));
    EXPECT_EQ(t[8], "3");
    EXPECT_EQ(t[10], "0");
    EXPECT_EQ(t[12], "100");
    EXPECT_EQ(t[13], "1");
    for (int k = 14; k <= 18; ++k)
        EXPECT_EQ(t[k], "*");
    EXPECT_EQ(t[19], "0");
    for (int k = 20; k < 40; ++k)
        EXPECT_EQ(t[k], "-123456789");
    // The style texts come back as they went out.
    const PolyProps back = TextToProps(text, PolyProps{});
    for (int k : {1, 2, 3})
        EXPECT_EQ(std::get<std::string>(back[k]), std::get<std::string>(p[k]));
}

TEST(PropertyLine, ValuesTextsAndErrors)
{
    PolyProps p = BuiltInPolyProps();
    p[7] = std::string("two words");
    p[12] = 2.5;
    p[10] = 100.0;
    p[21] = 3.25;
    const std::string text = PropsToText(p);
    EXPECT_NE(text.find(std::string("two") + char(166) + "words"), std::string::npos);
    const arofstrM t = TextToStrArray(text, 0);
    // Slot 12 prints with three decimals, while 100.0 in slot 10 prints as 100.
    EXPECT_EQ(t[12], "2.500");
    EXPECT_EQ(t[10], "100");
    const PolyProps back = TextToProps(text, BuiltInPolyProps());
    EXPECT_EQ(std::get<std::string>(back[7]), "two words");
    EXPECT_DOUBLE_EQ(std::get<double>(back[12]), 2.5);
    EXPECT_DOUBLE_EQ(std::get<double>(back[20]), -123456789.0); // integers come back as reals
    EXPECT_DOUBLE_EQ(std::get<double>(back[21]), 3.25);
    // Cyrillic text holds the byte 0xA6 inside its letters; it must survive.
    p[7] = std::string("\xD0\xA6\xD0\xB5 x");
    EXPECT_EQ(std::get<std::string>(TextToProps(PropsToText(p), PolyProps{})[7]), "\xD0\xA6\xD0\xB5 x");
    // "*" in the real tail reads as the missing value.
    std::string star = text;
    // The last -123456789 is slot 39, the end of the real tail.
    star.replace(star.rfind("-123456789"), 10, "*");
    EXPECT_DOUBLE_EQ(std::get<double>(TextToProps(star, PolyProps{})[39]), NoValue);
    // Fourteen tokens fall short of the full property line.
    EXPECT_THROW(TextToProps("1 2 3 4 5 6 7 8 9 10 11 12 13 14", PolyProps{}), PolyFileError);
    std::string bad = text;
    // The first token, "-1", becomes "x1", which is not a number.
    bad.replace(0, 2, "x1");
    EXPECT_THROW(TextToProps(bad, PolyProps{}), PolyFileError);
}

TEST(PolygonFile, RoundTripKeepsTopologyAndLeadingLines)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("model.sec");
    // Two lines already in the file, ahead of the description.
    writeAll(name, "picture.png\r\n0 0 1 1\r\n");
    const PolygonModel m = sampleModel();
    // With 3, the first three lines of the old file stay ahead of the description: the two written
    // above, then an empty third.
    ASSERT_TRUE(m.SavePolyModel(name, 3));
    const QList<QByteArray> lines = readAll(name).split('\n');
    EXPECT_EQ(lines[0], "picture.png\r");
    EXPECT_EQ(lines[2], "\r");
    EXPECT_TRUE(lines[3].startsWith("QeltPolyModelDescription2.0 "));
    EXPECT_TRUE(lines[3].endsWith(" units:m\r"));
    EXPECT_EQ(lines[4], " 7.00000000000000E+0000 -5.00000000000000E-0001\r");
    // The file ends with a line break, so its last split element is empty and the end marker is
    // the one before it.
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("EndPolyModelDescription2.0"));

    PolygonModel r;
    // The same relief as the saved model, so the nodes are read without moving.
    r.InitModelBox({{0, 10}, {50, 5}, {100, 0}}, true, 0, 100, 0, 50);
    double askedLeft = -1;
    ASSERT_TRUE(r.LoadPolyModel(name, [&](double l, double) {
        askedLeft = l;
        return 0.0;
    }));
    // The callback is asked with the left edge 0 of the saved box; its answer of 0 is used.
    EXPECT_EQ(askedLeft, 0);
    expectSameModel(m, r);
    EXPECT_EQ(r.Reserved1, 7);
    EXPECT_EQ(r.Reserved2, -0.5);
    EXPECT_EQ(std::get<std::string>(r.Polygons[1][0].aaa[7]), "sandy clay");
    // Saving the read model gives the same description.
    const QString again = dir.filePath("again.plg");
    ASSERT_TRUE(r.SavePolyModel(again, 0));
    // With a count of 0 no leading lines are kept, so the second file equals the first from its
    // header on.
    EXPECT_EQ(readAll(again), readAll(name).mid(readAll(name).indexOf("QeltPoly")));
}

TEST(PolygonFile, RefusesMalformedFilesWithNothingChanged)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.plg");
    ASSERT_TRUE(sampleModel().SavePolyModel(good, 0));
    const QByteArray bytes = readAll(good);
    const QList<QByteArray> lines = bytes.split('\n');
    auto withLine = [&](int index, const QByteArray &text) {
        QList<QByteArray> l = lines;
        l[index] = text;
        return l.join('\n');
    };
    const int nodeCountLine = 5;
    // Skips the node count line, each node line and four more lines to reach the first ring; the
    // line just above it holds a property line.
    const int firstRingLine = nodeCountLine + 1 + lines[nodeCountLine].trimmed().toInt() + 4;
    const struct {
        const char *what;
        QByteArray content;
    } cases[] = {
        {"no header", "just text\r\n1 2 3\r\n"},
        {"header on the last line", "x\r\nQeltPolyModelDescription2.0 a units:m"},
        {"ends early", bytes.left(bytes.size() / 2)},
        {"node count beyond the file", withLine(nodeCountLine, "100000\r")},
        {"ring names a missing node", withLine(firstRingLine, "0 1 999 \r")},
        {"bad property line", withLine(firstRingLine - 1, "a b c\r")},
        {"node kind out of range", withLine(nodeCountLine + 1, "0 0 0 0 9\r")},
    };
    // Each malformed file must be refused, and the model must stay equal to the copy taken before
    // the load.
    for (const auto &c : cases) {
        const QString name = dir.filePath("bad.plg");
        writeAll(name, c.content);
        PolygonModel m = sampleModel();
        const PolygonModel before = m;
        QString error;
        EXPECT_FALSE(m.LoadPolyModel(name, {}, &error)) << c.what;
        expectSameModel(before, m);
    }
}

TEST(PolygonFile, UnitsProducerAndRedraping)
{
    QTemporaryDir dir;
    PolygonModel small;
    small.InitModelBox({}, false, 0, 0.1, 0, 0.05);
    ASSERT_TRUE(
        AddPolygon({{0.02, 0.02}, {0.04, 0.02}, {0.04, 0.04}, {0.02, 0.04}}, small.Polygons, small.Nodes));
    small.Polygons[1][0].aaa[10] = 2.0; // density
    small.Polygons[1][0].aaa[12] = 300.0;
    const QString name = dir.filePath("km.plg");
    ASSERT_TRUE(small.SavePolyModel(name, 0));
    QByteArray bytes = readAll(name);
    // Marks the values as kilometres with producer tag eltfw2d; the reader scales lengths by 1000
    // and swaps slots 10 and 12.
    bytes.replace("units:m", "eltfw2d units: km");
    writeAll(name, bytes);

    PolygonModel m;
    m.InitModelBox({}, false, 0, 100, 0, 50);
    ASSERT_TRUE(m.LoadPolyModel(name));
    ASSERT_EQ(m.Polygons.size(), 2u);
    const PolyNode &n = m.Nodes[m.Polygons[1][0].ring[0]];
    EXPECT_NEAR(std::min(n.x, 40.0), 20.0, 1e-6);                        // scaled by 1000
    EXPECT_DOUBLE_EQ(std::get<double>(m.Polygons[1][0].aaa[10]), 300.0); // producer 2: exchanged
    EXPECT_DOUBLE_EQ(std::get<double>(m.Polygons[1][0].aaa[12]), 2.0);

    // A model with a flat top read into a chart with relief keeps its depths below the top.
    PolygonModel flat;
    // The saved box runs from -50, past the chart's left edge of 0.
    flat.InitModelBox({}, false, -50, 100, 0, 50); // wider than the chart's box
    ASSERT_TRUE(AddPolygon({{20, 20}, {40, 20}, {40, 30}, {20, 30}}, flat.Polygons, flat.Nodes));
    ASSERT_TRUE(AddPolygon({{-30, 10}, {-10, 10}, {-10, 20}}, flat.Polygons, flat.Nodes)); // left of the box
    const QString flatName = dir.filePath("flat.plg");
    ASSERT_TRUE(flat.SavePolyModel(flatName, 0));
    PolygonModel hilly;
    hilly.InitModelBox({{0, 10}, {100, 0}}, true, 0, 100, 0, 50); // depth of top: 0 at x=0, 10 at x=100
    ASSERT_TRUE(hilly.LoadPolyModel(flatName));
    // The square was at depths 20 and 30 under a flat top at 0, so each node must keep that depth
    // below the new top.
    for (std::int32_t i : hilly.Polygons[1][0].ring) {
        const PolyNode &p = hilly.Nodes[i];
        EXPECT_NEAR(p.z - hilly.TopAt(p.x), p.z < 25 + hilly.TopAt(p.x) ? 20.0 : 30.0, 1e-9);
    }
    // The triangle was left of the chart's box; its nodes must land within x = 0 to 5.
    for (std::int32_t i : hilly.Polygons[2][0].ring) {
        EXPECT_GE(hilly.Nodes[i].x, 0.0);
        EXPECT_LE(hilly.Nodes[i].x, 5.0);
    }
}

TEST(PolygonFile, PartsAlongTheReliefFollowANewTop)
{
    PolygonModel m;
    // Elevations 10, 8, 6 and 0 give top depths 0, 2, 4 and 10; four box corners plus two inner
    // relief nodes make six.
    m.InitModelBox({{0, 10}, {30, 8}, {70, 6}, {100, 0}}, true, 0, 100, 0, 50);
    ASSERT_EQ(m.Nodes.size(), 6u); // 4 (70, 4) and 5 (30, 2) are relief nodes
    // The path starts at relief node 5 (30, 2), dips to depth 20 and returns to relief node 4 (70,
    // 4).
    const arofcomplexM path{{30, 2}, {40, 20}, {60, 20}, {70, 4}};
    bool added = false;
    // Tries both directions on a copy, so a failed try leaves m untouched, and keeps the one whose
    // new part has just the four path nodes.
    for (bool flip : {false, true}) {
        PolygonModel c = m;
        if (AddSubPolygonWithKinds(5, 4, 0, flip, c.Nodes, c.Polygons, path, 0, 100, 0, 50) &&
            c.Polygons[0].back().ring.size() == 4) {
            m = c;
            added = true;
            break;
        }
    }
    ASSERT_TRUE(added);
    EXPECT_EQ(m.Nodes[4].nodeClass, 1);
    QTemporaryDir dir;
    const QString name = dir.filePath("relief.plg");
    ASSERT_TRUE(m.SavePolyModel(name, 0));
    PolygonModel same;
    same.InitModelBox({{0, 10}, {30, 8}, {70, 6}, {100, 0}}, true, 0, 100, 0, 50);
    ASSERT_TRUE(same.LoadPolyModel(name));
    expectSameModel(m, same);

    // On a new relief with a node at x = 50 between the part's top corners, the part's top edge
    // runs through it and its nodes keep their depth below the top.
    PolygonModel other;
    // Elevations 20, 15 and 20 give top depths 0, 5 and 0, with a relief node at x = 50.
    other.InitModelBox({{0, 20}, {50, 15}, {100, 20}}, true, 0, 100, 0, 50);
    ASSERT_TRUE(other.LoadPolyModel(name));
    const arofintM &ring = other.Polygons[0].back().ring;
    int onTop = 0;
    for (std::int32_t i : ring) {
        ASSERT_LT(i, int(other.Nodes.size()));
        const PolyNode &n = other.Nodes[i];
        // Nodes of kind 6 must lie on the new top; the others must keep their old depth below the
        // top.
        if (n.kind == 6) {
            ++onTop;
            EXPECT_NEAR(n.z, other.TopAt(n.x), 1e-9);
        } else {
            const double oldTop = m.TopAt(n.x);
            EXPECT_NEAR(n.z - other.TopAt(n.x), 20.0 - oldTop, 1e-9) << n.x;
        }
    }
    // The top edge runs through x = 30, 50 and 70, giving three nodes on the top.
    EXPECT_EQ(onTop, 3);
    EXPECT_FALSE(PartIsReversed(ring, other.Nodes));
}
