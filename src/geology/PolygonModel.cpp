/*
 * Reads and writes the polygon model's text description, and fits a read model into the current
 * box and relief. PropsToText and TextToProps turn a part's 40 property slots into one line and
 * back. PolyModelBytes writes the header, reserved values, box, relief, nodes, bodies (a property
 * line and a ring line per part), polylines and the end mark, and LoadPolyModel reads them back in
 * the same order through a LineReader that throws PolyFileError on short or inconsistent input.
 * Only once the whole description has been read does LoadPolyModel reset the model and hand the
 * nodes and bodies to MergePolygons. MergePolygons makes depths relative to the top, squeezes
 * outlying nodes into the box, threads outline nodes into the starting ring, and re-points each
 * read ring at the chart's nodes.
 */
#include "geology/PolygonModel.h"

#include "chart/StyleText.h"
#include "linefiles/PropertyLine.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace geology
{

namespace
{
constexpr char kHeader[] = "QeltPolyModelDescription2.0";
constexpr char kEnd[] = "EndPolyModelDescription2.0";
} // namespace

// Each slot is written by the type it holds: doubles through FloatToTextAuto, integers in decimal,
// strings as they are. Each token ends with a blank, so the line always has 40 blank-separated
// tokens.
std::string PropsToText(const PolyProps &props)
{
    std::string out;
    for (int k = 0; k < 40; ++k) {
        const PropValue &v = props[k];
        std::string token;
        if (const auto *d = std::get_if<double>(&v)) {
            token = FloatToTextAuto(2, 1, *d);
        } else if (const auto *i = std::get_if<std::int32_t>(&v)) {
            token = std::to_string(*i);
        } else if (const auto *s = std::get_if<std::string>(&v)) {
            token = *s;
            // Slot 7 is user text, so its blanks are replaced by PropertyLineBlankMark and the
            // line still splits into 40 tokens; TextToProps restores them with UnmarkBlanks.
            if (k == 7)
                std::replace(token.begin(), token.end(), ' ', PropertyLineBlankMark);
        } else {
            // An empty slot still needs a token: slot 7 gets a lone blank mark, slot 8 gets "0",
            // and any other slot gets "*", which TextToProps reads as "keep the default".
            token = k == 7   ? std::string(1, PropertyLineBlankMark)
                    : k == 8 ? std::string("0")
                             : std::string("*");
        }
        out += token;
        out += ' ';
    }
    return out;
}

PolyProps TextToProps(const std::string &text, const PolyProps &defaults)
{
    // Starts from the defaults and overrides only what the line supplies, so a "*" token or a
    // missing trailing token leaves the default value in place.
    PolyProps p = defaults;
    PropertyLineTokens line;
    std::string why;
    if (!SplitPropertyLine(text, line, &why))
        throw PolyFileError(why);
    const arofstrM &tokens = line.Tokens;
    // The integer slots come already parsed by SplitPropertyLine, which is also where a token that
    // is not an integer is rejected.
    for (size_t i = 0; i < PropertyLineIntegerSlots.size(); ++i)
        if (line.Integers[i])
            p[size_t(PropertyLineIntegerSlots[i])] = *line.Integers[i];
    for (int k = 10; k <= 14; ++k)
        if (tokens[k] != "*")
            p[k] = TextToFloatChecked(tokens[k], false, 0, 0);
    for (int k : {1, 2, 3})
        if (tokens[k] != "*")
            p[k] = tokens[k];
    if (tokens[7] != "*")
        p[7] = UnmarkBlanks(tokens[7]);
    // Slots from 20 on are read only as far as the line goes, so a line of 25 tokens sets slots 20
    // to 24 and leaves 25 to 39 at their defaults.
    for (int k = 20; k < std::min(int(tokens.size()), 40); ++k)
        p[k] = TextToFloatChecked(tokens[k], false, 0, 0);
    return p;
}

PolygonModel::PolygonModel()
{
    // Both sets of defaults start as the built-in properties; LoadPolyModel fills the slots a line
    // leaves unset from DefaultProps.
    DefaultProps = BuiltInPolyProps();
    DefaultPolyProps = DefaultProps;
}

QString PolygonModel::ProgramFileName()
{
    // Without a QCoreApplication the fixed name is returned, so the km check in LoadPolyModel then
    // tests that name.
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return QStringLiteral("qelttem2d");
}

arofcomplexM PolygonModel::SetRelief(const arofcomplexM &points)
{
    arofcomplexM r = points;
    // Each elevation becomes its depth below the highest point. For example, (0,10), (50,30),
    // (100,20) has a top of 30 and gives (0,20), (50,0), (100,10). With fewer than two points the
    // input is returned unchanged.
    if (r.size() >= 2) {
        double top = -1e300;
        for (const complex &p : r)
            top = std::max(top, p.im);
        for (complex &p : r)
            p.im = top - p.im;
    }
    return r;
}

void PolygonModel::InitModelBox(const arofcomplexM &relief, bool hasRelief, double left, double right,
                                double top, double bottom)
{
    // The relief is kept as given, because LoadPolyModel passes GivenRelief back in to rebuild the
    // same box.
    GivenRelief = relief;
    ReliefLine = SetRelief(relief);
    Left = left;
    Right = right;
    Top = top;
    Bottom = bottom;
    HasRelief = hasRelief;
    // Nodes and Polygons are replaced by the starting body of the new box, so any earlier bodies
    // are lost.
    BuildStartingBody(ReliefLine, HasRelief, Left, Right, Top, Bottom, Nodes, Polygons);
    Lines.clear();
}

double PolygonModel::TopAt(double x) const
{
    // The relief is used only when the flag is set and points exist; otherwise the flat box top is
    // used.
    return HasRelief && !ReliefLine.empty() ? InterpolateInPairs(ReliefLine, x) : Top;
}

// ---- Writer -------------------------------------------------------------------------------
bool PolygonModel::SavePolyModel(const QString &fileName, int keepLines, QString *why) const
{
    QByteArray out;
    if (keepLines != 0) {
        // The format fixes its bytes: kept lines are copied undecoded.
        QByteArray bytes;
        if (qelt::TextFile::ReadBytes(fileName, bytes)) {
            const std::vector<std::string> old = qelt::TextFile::SplitByteLines(bytes);
            // A keepLines value larger than the old file pads with empty lines. For example,
            // keepLines 3 over a one-line file gives that line, two empty lines, and then the
            // description. An unreadable or missing target keeps nothing.
            const size_t n = keepLines < 0 ? old.size() : size_t(keepLines);
            for (size_t i = 0; i < n; ++i)
                out += (i < old.size() ? QByteArray::fromStdString(old[i]) : QByteArray()) + "\r\n";
        }
    }
    out += PolyModelBytes();
    return qelt::TextFile::WriteBytes(fileName, out, why);
}

QByteArray PolygonModel::PolyModelBytes() const
{
    QByteArray out;
    auto put = [&](const std::string &s) {
        out += QByteArray::fromStdString(s);
        out += "\r\n";
    };
    // Lines end in CRLF. The header carries the program name and "units:m", which LoadPolyModel
    // reads to choose its scale factor.
    put(std::string(kHeader) + " " + ProgramFileName().toStdString() + " units:m");
    put(RealToText23(Reserved1) + " " + RealToText23(Reserved2));
    put(RealToText23(Left) + " " + RealToText23(Right) + " " + RealToText23(Top) + " " +
        RealToText23(Bottom));
    // The relief flag and points are written, but LoadPolyModel skips these two lines and keeps
    // the current relief.
    put(std::string(HasRelief ? "1" : "0") + " " + std::to_string(ReliefLine.size()));
    std::string relief;
    for (const complex &p : ReliefLine)
        relief += RealToText23(p.re) + " " + RealToText23(p.im) + " ";
    put(relief);
    put(std::to_string(Nodes.size()));
    for (const PolyNode &n : Nodes)
        put(RealToText23(n.x) + " " + RealToText23(n.z) + " " + (n.Fixed ? "1" : "0") + " " +
            std::to_string(n.nodeClass) + " " + std::to_string(n.kind));
    put(std::to_string(Polygons.size()));
    for (const SPolygon &b : Polygons) {
        // Each part takes exactly two lines, a property line and a ring of node indices, which is
        // why the reader checks body counts with count(2).
        put(std::to_string(b.size()));
        for (const Polygon &q : b) {
            put(PropsToText(q.aaa));
            std::string ring;
            for (std::int32_t i : q.ring)
                ring += std::to_string(i) + " ";
            put(ring);
        }
    }
    put(std::to_string(Lines.size()));
    for (const line &l : Lines) {
        put(ComplexArrayToText(l.points, "", 0, 1));
        put(FloatArrayToText(l.values, "", 0, 1));
        put(l.name);
        // A polyline with a live series writes that series' current style text; otherwise the
        // stored style text is written. Each polyline takes four lines in all.
        put(l.series ? qelt::SeriesToText(l.series).toStdString() : l.style);
    }
    put(kEnd);
    return out;
}

// ---- Reader -------------------------------------------------------------------------------
namespace
{
// A cursor over the split lines. Every read either succeeds or throws PolyFileError, so
// LoadPolyModel can parse the whole file with a single catch.
struct LineReader {
    std::vector<std::string> lines;
    std::size_t at = 0;
    std::size_t left() const { return lines.size() - at; }
    const std::string &next()
    {
        if (at >= lines.size())
            throw PolyFileError("the description ends early");
        return lines[at++];
    }
    std::int32_t count(std::size_t linesPerItem)
    {
        const arofintM v = TextToIntArray(next(), 0);
        if (v.empty() || v[0] < 0)
            throw PolyFileError("unusable count");
        // A count is checked against the lines still unread before anything is sized from it. For
        // example, 10 nodes at one line each with only 6 lines left throws at once.
        if (std::size_t(v[0]) * linesPerItem > left())
            throw PolyFileError("a count exceeds what is left of the file");
        return v[0];
    }
    arofdoubleM numbers(std::size_t atLeast)
    {
        arofdoubleM v = TextToFloatArray(next(), 0);
        if (v.size() < atLeast)
            throw PolyFileError("a number is missing");
        return v;
    }
};
} // namespace

bool PolygonModel::LoadPolyModel(const QString &fileName,
                                 const std::function<double(double, double)> &askShift, QString *error)
{
    QByteArray bytes;
    if (!qelt::TextFile::ReadBytes(fileName, bytes, error))
        return false;
    LineReader in;
    in.lines = qelt::TextFile::SplitByteLines(bytes);
    // Lines before the header, such as those kept by SavePolyModel, are skipped. A file without
    // the header returns false and leaves error untouched.
    while (in.at < in.lines.size() && in.lines[in.at].find(kHeader) == std::string::npos)
        ++in.at;
    if (in.at >= in.lines.size())
        return false;
    if (in.at + 1 >= in.lines.size()) {
        if (error)
            *error = QStringLiteral("line %1: the description ends early").arg(in.at + 1);
        return false;
    }
    try {
        std::string header = in.next();
        // The header is lowercased so the unit marks match in any case. A "units:km" file read by
        // a program not named as a km one gets factor 1000, so a left of 2 becomes 2000; the km
        // program reading "units:m" gets 0.001.
        std::transform(header.begin(), header.end(), header.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const bool kmProgram = ProgramFileName().toLower().contains(QStringLiteral("qeltkm"));
        double factor = 1.0;
        if (!kmProgram &&
            (header.find("units: km") != std::string::npos || header.find("units:km") != std::string::npos))
            factor = 1000.0;
        if (kmProgram &&
            (header.find("units:m") != std::string::npos || header.find("units: m") != std::string::npos))
            factor = 0.001;
        // The producer number is used only to choose the property swap applied to each part below.
        const int producer = header.find("eltfw2d") != std::string::npos   ? 2
                             : header.find("elthx2d") != std::string::npos ? 1
                                                                           : 0;
        const arofdoubleM reserved = in.numbers(1);
        const arofdoubleM box = in.numbers(4);
        // askShift sees the left and right already scaled. A NoValue or non-finite answer becomes
        // 0. The shift moves only the x of nodes and polyline points, never the box.
        double shift = askShift ? askShift(box[0] * factor, box[1] * factor) : 0.0;
        if (shift == NoValue || !std::isfinite(shift))
            shift = 0.0;
        in.next(); // relief flag and count: the chart keeps its own relief
        in.next();

        // Every node line needs five numbers. The flag, class and kind are rounded, and a kind
        // outside 0 to 6 stops the read.
        Tnodes nodes(in.count(1));
        for (PolyNode &n : nodes) {
            const arofdoubleM v = in.numbers(5);
            n.x = v[0] * factor + shift;
            n.z = v[1] * factor;
            n.Fixed = RoundToInt(v[2]) != 0;
            n.nodeClass = RoundToInt(v[3]);
            n.kind = RoundToInt(v[4]);
            if (n.kind < 0 || n.kind > 6)
                throw PolyFileError("unknown node kind");
        }
        AllSpolygon bodies(in.count(1));
        for (SPolygon &b : bodies) {
            b.resize(in.count(2));
            for (Polygon &q : b) {
                q.aaa = TextToProps(in.next(), DefaultProps);
                // Descriptions from producer 2 hold property slots 10 and 11 in the places of 12
                // and 13, so the two pairs are exchanged.
                if (producer == 2) {
                    std::swap(q.aaa[12], q.aaa[10]);
                    std::swap(q.aaa[13], q.aaa[11]);
                }
                // Every ring index must name a read node and a ring needs at least three of them,
                // so MergePolygons can index rn without further checks.
                q.ring = TextToIntArray(in.next(), 0);
                for (std::int32_t i : q.ring)
                    if (i < 0 || i >= int(nodes.size()))
                        throw PolyFileError("a ring names a node that does not exist");
                if (q.ring.size() < 3)
                    throw PolyFileError("a ring of fewer than three nodes");
            }
        }
        // The merge needs the starting ring with the four corners.
        if (nodes.size() < 4 || bodies.empty() || bodies[0].empty() ||
            !std::count(bodies[0][0].ring.begin(), bodies[0][0].ring.end(), 0) ||
            !std::count(bodies[0][0].ring.begin(), bodies[0][0].ring.end(), 3))
            throw PolyFileError("the description has no starting body");
        // Each polyline takes four lines: points scaled and shifted like the nodes, then values,
        // name and style text as read.
        lines readLines(in.count(4));
        for (line &l : readLines) {
            for (complex &p : TextToComplexArray(in.next(), 0))
                l.points.push_back({p.re * factor + shift, p.im * factor});
            l.values = TextToFloatArray(in.next(), 0);
            l.name = in.next();
            l.style = in.next();
        }
        // The end mark shows the description is whole, not cut short inside its last line.
        if (in.next().find(kEnd) == std::string::npos)
            throw PolyFileError("the end mark is missing");
        // Everything read: now replace the model.
        Reserved1 = reserved[0];
        // The second reserved value defaults to 0 when the line holds only one number.
        Reserved2 = reserved.size() > 1 ? reserved[1] : 0.0;
        // Rebuilds the starting body from the current box and relief and clears Lines, so the read
        // polylines can be moved in afterwards.
        InitModelBox(GivenRelief, HasRelief, Left, Right, Top, Bottom);
        MergePolygons(nodes, bodies);
        Lines = std::move(readLines);
        return true;
    } catch (const std::exception &e) {
        // in.at counts the file lines consumed, including those skipped before the header, so it
        // is the 1-based file line of the last line read.
        if (error)
            *error = QStringLiteral("line %1: %2").arg(in.at).arg(QString::fromStdString(e.what()));
        return false;
    }
}

// ---- Merge --------------------------------------------------------------------------------
namespace
{
bool onTopLine(int kind)
{
    // Kinds 1, 5 and 6 count as lying on the top line. The box corners' kinds are handled
    // separately by the threading code below.
    return kind == 6 || kind == 1 || kind == 5;
}
// Positions from the last entry holding node 0 up to the first later entry holding node 3.
arofintM topRun(const arofintM &r, bool withEnds)
{
    arofintM out;
    int last0 = -1;
    for (int i = 0; i < int(r.size()); ++i)
        if (r[i] == 0)
            last0 = i;
    if (last0 < 0)
        return out;
    if (withEnds)
        out.push_back(0);
    // The walk is cyclic from the last 0. For example, ring [3,0,7,8] with ends gives [0,7,8,3];
    // if no 3 follows, every other entry is taken.
    for (int k = 1; k < int(r.size()); ++k) {
        const int i = (last0 + k) % int(r.size());
        if (r[i] == 3) {
            if (withEnds)
                out.push_back(3);
            break;
        }
        out.push_back(r[i]);
    }
    return out;
}
} // namespace

void PolygonModel::MergePolygons(const Tnodes &readNodesIn, const AllSpolygon &readBodiesIn)
{
    // The merge works on copies. originalBodies keeps the rings before any top nodes are dropped,
    // so the threading step can still tell which parts touched the top.
    Tnodes rn = CopyNodes(readNodesIn);
    AllSpolygon rb = CopyBodies(readBodiesIn);
    const AllSpolygon originalBodies = rb;
    // The read top line: left corner, top nodes from left to right, right corner.
    arofcomplexM readTop;
    for (std::int32_t i : topRun(rb.at(0).at(0).ring, true))
        readTop.push_back({rn.at(i).x, rn.at(i).z});
    for (PolyNode &n : rn) {
        if (n.kind == 2 || n.kind == 3 || n.kind == 4)
            continue;
        // Depths become relative to the read top line; kind-6 nodes go to 0. Kinds 2, 3 and 4 keep
        // their absolute z throughout the merge.
        n.z = n.kind == 6 ? 0.0 : n.z - InterpolateInPairs(readTop, n.x);
    }
    // The x extent comes from kinds 0 and 3, and the deepest relative z from kinds 0, 1 and 5;
    // these decide which squeezes below are applied.
    double minX = 1e30, maxX = -1e30, maxZ = -1e30;
    for (const PolyNode &n : rn) {
        if (n.kind == 0 || n.kind == 3) {
            minX = std::min(minX, n.x);
            maxX = std::max(maxX, n.x);
        }
        if (n.kind == 0 || n.kind == 1 || n.kind == 5)
            maxZ = std::max(maxZ, n.z);
    }
    // From here on, Nodes and Polygons hold the current box's starting body, and rn holds the read
    // nodes.
    BuildStartingBody(ReliefLine, HasRelief, Left, Right, Top, Bottom, Nodes, Polygons);
    // Squeeze nodes beyond the box into a band inside its edge.
    if (minX < Left) {
        // Nodes left of Left+d are mapped linearly so that read corner 0 lands on Left and Left+d
        // stays fixed. With Left 0, Right 1000 (d 50) and x0 −100, a node at 20 moves to 40.
        const double d = std::fabs(Right - Left) / 20.0, x0 = rn[0].x;
        for (PolyNode &n : rn)
            if (n.x < Left + d)
                n.x = Left + d * (n.x - x0) / std::fabs(Left + d - x0);
    }
    if (maxX > Right) {
        // The mirror of the left squeeze, anchored on read corner 2's x.
        const double d = std::fabs(Right - Left) / 20.0, x1 = rn[2].x;
        for (PolyNode &n : rn)
            if (n.x > Right - d)
                n.x = Right - d * (x1 - n.x) / std::fabs(Right - d - x1);
    }
    if (maxZ > Bottom) {
        // Nodes whose absolute depth passes Bottom−d, with d a tenth of Bottom, are rescaled
        // within the band above Bottom using read corner 2's z, then turned back into depth below
        // the top.
        const double d = std::fabs(Bottom) / 10.0, z1 = rn[2].z;
        for (PolyNode &n : rn) {
            const double t = TopAt(n.x), a = n.z + t;
            if (a > Bottom - d)
                n.z = d * (a - (Bottom - d)) / std::fabs(Bottom - d - z1) + (Bottom - d) - t;
        }
    }
    arofintM &start = Polygons[0][0].ring;
    const arofintM currentTop = topRun(start, false); // before any node joins the outline
    for (PolyNode &n : Nodes) {
        if (!(n.kind == 2 || n.kind == 3 || n.kind == 4))
            n.z = n.kind == 6 ? 0.0 : n.z - TopAt(n.x);
        n.work1 = -1;
        n.work2 = 0;
    }
    for (PolyNode &n : rn)
        n.work2 = 0;
    // Parts that run along the top lose their inner top nodes; the new top is threaded in later.
    for (int b = 0; b < int(rb.size()); ++b)
        for (int p = 0; p < int(rb[b].size()); ++p) {
            // Body 0, part 0 is the starting ring, which the chart's own outline replaces, so it
            // is skipped here and in every later loop over read parts.
            if (b == 0 && p == 0)
                continue;
            arofintM &r = rb[b][p].ring;
            if (std::none_of(r.begin(), r.end(), [&](std::int32_t i) { return rn[i].kind == 6; }))
                continue;
            arofintM kept;
            const int n = int(r.size());
            for (int i = 0; i < n; ++i) {
                const int before = r[(i + n - 1) % n], after = r[(i + 1) % n];
                // A top node whose two neighbours both lie on the top line is dropped from the
                // ring and marked −999, so the later loops neither add nor match it.
                if (rn[r[i]].kind == 6 && onTopLine(rn[before].kind) && onTopLine(rn[after].kind)) {
                    rn[r[i]].work2 = -999;
                    continue;
                }
                kept.push_back(r[i]);
            }
            r = kept;
        }
    // The four read corners are moved onto the box, so exact position matching can find them among
    // the chart's nodes.
    for (int i = 0; i < 4 && i < int(rn.size()); ++i)
        MoveNodeOnBox(rn[i], Left, Right, Bottom);
    // Appends a copy of a read node and records its read index in work1, so ring matching can
    // prefer the node that came from that index.
    auto appendChart = [&](const PolyNode &src, int origin) {
        PolyNode n;
        n.x = src.x;
        n.z = src.z;
        n.kind = src.kind;
        n.nodeClass = src.nodeClass;
        n.Fixed = src.Fixed;
        n.work1 = origin;
        Nodes.push_back(n);
        return int(Nodes.size()) - 1;
    };
    // Side and bottom nodes join the outline where they lie on it.
    for (int i = 4; i < int(rn.size()); ++i) {
        PolyNode &n = rn[i];
        // Kinds 1 to 5 are all appended, but only kinds 1, 3 and 5 are inserted into the outline,
        // on the segment they lie exactly on.
        if (n.kind < 1 || n.kind > 5)
            continue;
        MoveNodeOnBox(n, Left, Right, Bottom);
        const int idx = appendChart(n, i);
        if (n.kind != 1 && n.kind != 3 && n.kind != 5)
            continue;
        // Only segments from index (size−1)/2 downwards are tested. Going downwards means an
        // insertion never shifts a segment still to be visited.
        for (int j = (int(start.size()) - 1) / 2; j >= 0; --j) {
            const PolyNode &u = Nodes[start[j]], &v = Nodes[start[j + 1]];
            const bool vertical =
                u.x == n.x && v.x == n.x && n.z >= std::min(u.z, v.z) && n.z <= std::max(u.z, v.z);
            const bool horizontal =
                u.z == n.z && v.z == n.z && n.x >= std::min(u.x, v.x) && n.x <= std::max(u.x, v.x);
            if (vertical || horizontal)
                start.insert(start.begin() + j + 1, idx);
        }
    }
    // Top nodes of the read parts that have no counterpart on the current top become new ones.
    for (int b = 0; b < int(rb.size()); ++b)
        for (int p = 0; p < int(rb[b].size()); ++p) {
            if (b == 0 && p == 0)
                continue;
            for (std::int32_t i : rb[b][p].ring) {
                const PolyNode &n = rn[i];
                if (n.kind != 6 || n.work2 == -999)
                    continue;
                double best = 1e300;
                for (const PolyNode &c : Nodes)
                    if (c.kind == 6)
                        best = std::min(best, std::fabs(c.x - n.x));
                // A read top node within 0.01 in x of an existing top node already has its
                // counterpart, so it is not added.
                if (best <= 0.01)
                    continue;
                PolyNode top = n;
                top.z = 0.0;
                const int idx = appendChart(top, -1);
                // The new top node goes at depth 0 into each tested segment that spans its x from
                // right to left with an end on the top line.
                for (int j = (int(start.size()) - 1) / 2; j >= 0; --j) {
                    const PolyNode &u = Nodes[start[j]], &v = Nodes[start[j + 1]];
                    // The corners count as ends of the top line, so a flat box takes top nodes too.
                    if (v.x < n.x && n.x < u.x && (onTopLine(u.kind) || onTopLine(v.kind)))
                        start.insert(start.begin() + j + 1, idx);
                }
            }
        }
    // Kind-0 nodes are appended without joining the outline; they are only reached through the
    // rings of the read parts.
    for (int i = 0; i < int(rn.size()); ++i)
        if (rn[i].kind == 0)
            appendChart(rn[i], i);
    // Rings of the read parts, re-pointed at the chart's nodes.
    Polygons.resize(rb.size());
    for (int b = 0; b < int(rb.size()); ++b) {
        Polygons[b].resize(rb[b].size());
        for (int p = 0; p < int(rb[b].size()); ++p) {
            if (b == 0 && p == 0)
                continue;
            arofintM ring;
            for (std::int32_t i : rb[b][p].ring) {
                const PolyNode &n = rn[i];
                if (n.work2 == -999)
                    continue;
                // An exact position match is required first. Among several exact matches, the one
                // whose work1 equals the read index wins; otherwise the last exact match is kept.
                int match = -1;
                for (int c = 0; c < int(Nodes.size()); ++c)
                    if (Nodes[c].x == n.x && Nodes[c].z == n.z && (match < 0 || Nodes[c].work1 == i))
                        match = c;
                // Without an exact match, the nearest node by summed x and z distance is used, so
                // every ring entry always gets a node.
                if (match < 0) {
                    double best = 1e300;
                    for (int c = 0; c < int(Nodes.size()); ++c) {
                        const double d = std::fabs(Nodes[c].x - n.x) + std::fabs(Nodes[c].z - n.z);
                        if (d < best) {
                            best = d;
                            match = c;
                        }
                    }
                }
                ring.push_back(match);
            }
            const arofintM &orig = originalBodies[b][p].ring;
            // The test uses the unmodified read nodes and rings, because top nodes may have been
            // dropped from the working copy.
            if (std::any_of(orig.begin(), orig.end(),
                            [&](std::int32_t i) { return readNodesIn[i].kind == 6; })) {
                arofintM threaded;
                const int n = int(ring.size());
                // Between two ring nodes on the top line, every starting top node strictly between
                // them in x is inserted, so the part shares the outline's top nodes.
                for (int i = 0; i < n; ++i) {
                    threaded.push_back(ring[i]);
                    const PolyNode &u = Nodes[ring[i]], &v = Nodes[ring[(i + 1) % n]];
                    if (!onTopLine(u.kind) || !onTopLine(v.kind))
                        continue;
                    arofintM between;
                    for (std::int32_t t : currentTop)
                        if (Nodes[t].x > std::min(u.x, v.x) && Nodes[t].x < std::max(u.x, v.x))
                            between.push_back(t);
                    // currentTop runs left to right; walk from u towards v.
                    if (u.x > v.x)
                        std::reverse(between.begin(), between.end());
                    for (std::int32_t t : between)
                        if (t != ring[i] && t != ring[(i + 1) % n])
                            threaded.push_back(t);
                }
                ring = threaded;
            }
            Polygons[b][p].ring = ring;
            Polygons[b][p].aaa = rb[b][p].aaa;
        }
    }
    // Relative depths are turned back into absolute z under the current top before the corners are
    // moved and each body's classes are recomputed.
    for (PolyNode &n : Nodes)
        if (!(n.kind == 2 || n.kind == 3 || n.kind == 4))
            n.z += TopAt(n.x);
    MoveBoxCorners(Nodes, Left, Right, Bottom);
    for (int b = 0; b < int(Polygons.size()); ++b)
        RecomputeBodyClasses(b, Polygons, Nodes);
}

} // namespace geology
