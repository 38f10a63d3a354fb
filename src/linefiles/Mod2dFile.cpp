/*
 * Writes and reads MOD2D text models of the section, and rewrites a file's geocoord line. Output
 * from Mod2dText is keyed lines, with each grid and each column of values on the line after its
 * key. Input goes through ReadLowerCaseLines and then ParseMod2dKeys, which gathers keys and
 * values into a Mod2dKeys without touching the section. ApplyMod2dKeys then scales lengths to the
 * program's unit and takes the resistivity parameter; it copies that parameter when the meshes
 * agree, and otherwise resamples it with InterpolateModelToMesh and blends log-linearly between
 * column centres. The section's layer changes only after every check has passed.
 */
#include "linefiles/Mod2dFile.h"
#include "linefiles/LineLimits.h"
#include "linefiles/TextFile.h"

#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qelt
{

namespace
{

bool Contains(const std::string &line, const char *key)
{
    return line.find(key) != std::string::npos;
}

// Every value is followed by one space, the last one too.
std::string NumberList(const arofdoubleM &values)
{
    std::string out;
    for (double v : values) {
        out += RealToText23(v);
        out += ' ';
    }
    return out;
}

arofcomplexM Pairs(const arofdoubleM &numbers)
{
    arofcomplexM out;
    // Numbers are taken two at a time as (x, y), and an odd last number is dropped: 5 numbers give
    // 2 points.
    for (size_t i = 0; i + 1 < numbers.size(); i += 2)
        out.push_back({numbers[i], numbers[i + 1]});
    return out;
}

// Index k (1-based) of a key line, or -1 when it is not a parameter of the file.
int ParameterIndex(const arofdoubleM &numbers, int count)
{
    // Non-finite leading numbers and those beyond 1e9 are refused first, so only magnitudes an int
    // can hold reach RoundToInt. With 3 parameters, "islog 2 : yes" gives 1.
    if (numbers.empty() || !std::isfinite(numbers[0]) || std::fabs(numbers[0]) > 1e9)
        return -1;
    const int k = RoundToInt(numbers[0]);
    return k >= 1 && k <= count ? k - 1 : -1;
}

bool PositiveFinite(double v)
{
    return UsableCellValue(v) && v != NoValue;
}

bool StrictlyAscending(const arofdoubleM &a)
{
    // Non-finite entries fail; an empty array or one with a single element passes.
    for (size_t i = 0; i < a.size(); ++i)
        if (!std::isfinite(a[i]) || (i > 0 && !(a[i] > a[i - 1])))
            return false;
    return true;
}

} // namespace

std::string Mod2dText(const ModelSection &section, double depthAxisOffset)
{
    std::string t;
    t += "software: QeltTEM2d\n";
    t += "units: m\n";
    t += "topoc: " + RealToText23(section.DrapeFactor) + "\n";
    // Each grid key stands alone on its line with its numbers on the next line, which is the
    // layout ParseMod2dKeys reads back.
    t += "x_grid: \n" + NumberList(section.XNodes) + "\n";
    t += "z_grid: \n" + NumberList(section.ZNodes) + "\n";
    t += "topo_grid: \n" + NumberList(section.SurfaceDepths) + "\n";
    t += "topo_shift: " + RealToText23(depthAxisOffset) + "\n";
    t += "paramnumb: 1\n";
    t += "paramname 1 : rho\n";
    t += "islog 1 : yes\n";
    t += "minmaxCS 1 : " + RealToText23(section.ColorMin) + " " + RealToText23(section.ColorMax) + "\n";
    t += "paramvalues 1 : \n";
    // One line per column of the first value layer.
    if (!section.Values.empty())
        for (const arofdoubleM &column : section.Values[0])
            t += NumberList(column) + "\n";
    return t;
}

QString WithExtension(const QString &fileName, const QString &ext)
{
    QString name = fileName;
    // QFileInfo's suffix is the text after the last dot of the file name, so "run.txt" becomes
    // "run.mod2d", and a name without a dot just gets ".mod2d" appended.
    const QString suffix = QFileInfo(fileName).suffix();
    if (!suffix.isEmpty())
        name.chop(suffix.size() + 1);
    return name + ext;
}

bool WriteMod2dFile(const QString &fileName, const ModelSection &section, double depthAxisOffset,
                    std::string *why)
{
    const std::string text = Mod2dText(section, depthAxisOffset);
    return TextFile::Write(WithExtension(fileName, QStringLiteral(".mod2d")), text, why);
}

bool ReadLowerCaseLines(const QString &fileName, std::vector<std::string> &lines, std::string *why)
{
    QString text, error;
    if (!TextFile::ReadText(fileName, text, &error)) {
        if (why)
            *why = error.toStdString();
        return false;
    }
    // Lower-casing lets every key match in lower case, such as "minmaxcs" and "paramvalues", and
    // gives ApplyMod2dKeys its parameter names and units in lower case.
    lines = TextFile::SplitLines(text.toLower().toStdString());
    return true;
}

bool ParseMod2dKeys(const std::vector<std::string> &lines, Mod2dKeys &keys, std::string *why)
{
    Mod2dKeys k;
    // Only the first line containing "units" is used, and its last non-empty token is the unit:
    // "units: km" gives "km".
    for (const std::string &line : lines)
        if (Contains(line, "units")) {
            const arofstrM tokens = TextToStrArray(line, 0);
            for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
                if (!it->empty()) {
                    k.Units = *it;
                    break;
                }
            break;
        }
    for (const std::string &line : lines)
        if (Contains(line, "paramnumb")) {
            const arofdoubleM numbers = TextToFloatArray(line, 0);
            // The count is the last number of the first paramnumb line; NaN fails the negated
            // comparison and is refused as well.
            if (numbers.empty() || !(std::fabs(numbers.back()) <= MaxMod2dParameters)) {
                if (why)
                    *why = "the number of parameters is missing or too large";
                return false;
            }
            k.ParamNumb = RoundToInt(numbers.back());
            break;
        }
    if (k.ParamNumb < 1) {
        if (why)
            *why = "the file has no parameters";
        return false;
    }
    const size_t n = size_t(k.ParamNumb);
    k.Names.assign(n, {});
    k.IsLog.assign(n, false);
    k.MinMax.assign(n, {});
    k.Values.assign(n, {});

    // islog, paramname and minmaxcs lines name their parameter by their first number. Lines naming
    // none of 1 .. ParamNumb are ignored, and a later line for the same parameter overrides an
    // earlier one.
    for (const std::string &line : lines) {
        const bool isLog = Contains(line, "islog"), name = Contains(line, "paramname"),
                   minmax = Contains(line, "minmaxcs");
        if (!isLog && !name && !minmax)
            continue;
        const arofdoubleM numbers = TextToFloatArray(line, 0);
        const int p = ParameterIndex(numbers, k.ParamNumb);
        if (p < 0)
            continue;
        if (isLog)
            k.IsLog[size_t(p)] = Contains(line, "yes");
        if (name) {
            const arofstrM tokens = TextToStrArray(line, 0);
            for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
                if (!it->empty()) {
                    k.Names[size_t(p)] = *it;
                    break;
                }
        }
        // minmaxcs needs the index and two more numbers: "minmaxcs 1 : 10 1000" gives (10, 1000).
        if (minmax && numbers.size() >= 3)
            k.MinMax[size_t(p)] = {numbers[1], numbers[2]};
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (Contains(line, "geocoord") || Contains(line, "gcoord")) {
            const arofdoubleM numbers = TextToFloatArray(line, 0);
            // A geocoord line with fewer than four numbers, which is fewer than two points, is
            // passed over.
            if (numbers.size() >= 4)
                k.GeoCoord = Pairs(numbers);
        }
        if (Contains(line, "topoc")) {
            const arofdoubleM numbers = TextToFloatArray(line, 0);
            if (!numbers.empty())
                k.TopoC = numbers[0];
        }
        if (Contains(line, "cutting"))
            k.Cutting = Pairs(TextToFloatArray(line, 0));
        if (Contains(line, "topo_shift")) {
            const arofdoubleM numbers = TextToFloatArray(line, 0);
            if (!numbers.empty())
                k.TopoShift = numbers[0];
        }
        arofdoubleM *grid = Contains(line, "x_grid")      ? &k.XGrid
                            : Contains(line, "z_grid")    ? &k.ZGrid
                            : Contains(line, "topo_grid") ? &k.TopoGrid
                                                          : nullptr;
        // A grid's numbers are on the next line, and advancing i there keeps that line from being
        // scanned again as a key line; a grid key on the last line is ignored.
        if (grid && i + 1 < lines.size())
            *grid = TextToFloatArray(lines[++i], 0);
    }

    // This pass runs after the grids are read because a parameter's value block is XGrid.size() −
    // 1 lines long, one line per column.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!Contains(lines[i], "paramvalues"))
            continue;
        const int p = ParameterIndex(TextToFloatArray(lines[i], 0), k.ParamNumb);
        if (p < 0)
            continue;
        ararofdoubleM columns;
        const size_t count = k.XGrid.empty() ? 0 : k.XGrid.size() - 1;
        for (size_t c = 0; c < count && i + 1 < lines.size(); ++c) {
            // A value that is no finite number is named with its line, not left out.
            for (const std::string &token : TextToStrArray(lines[++i], 0)) {
                const arofdoubleM value = TextToFloatArray(token, 0);
                // Each non-empty token must read as exactly one finite number. At this point i
                // already points at the value line, so i + 1 is its 1-based number.
                if (!token.empty() && (value.size() != 1 || !std::isfinite(value[0]))) {
                    if (why)
                        *why =
                            "line " + std::to_string(i + 1) + ": the value '" + token + "' is not a number";
                    return false;
                }
            }
            // The column keeps every number of its line; ApplyMod2dKeys checks the counts.
            columns.push_back(TextToFloatArray(lines[i], 0));
        }
        k.Values[size_t(p)] = std::move(columns);
    }
    // keys is replaced only on success, so a refusal leaves the caller's keys untouched.
    keys = std::move(k);
    return true;
}

bool ReadMod2dKeys(const QString &fileName, Mod2dKeys &keys, std::string *why)
{
    std::vector<std::string> lines;
    return ReadLowerCaseLines(fileName, lines, why) && ParseMod2dKeys(lines, keys, why);
}

bool WriteGeocoordLine(const QString &fileName, const arofcomplexM &polyline, std::string *why)
{
    QString text, error;
    if (!TextFile::ReadText(fileName, text, &error)) {
        if (why)
            *why = error.toStdString();
        return false;
    }
    // The new line is "geocoord" followed by the two coordinates of each point.
    const QString line = QString::fromStdString(std::accumulate(
        polyline.begin(), polyline.end(), std::string("geocoord"), [](std::string l, const complex &p) {
            return l + " " + FloatToTextAuto(2, 1, p.re) + " " + FloatToTextAuto(2, 1, p.im);
        }));

    // The file keeps its line endings; only the replaced line's text changes.
    const QString eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QStringList lines = TextFile::SplitLines(text);
    // The first line containing geocoord, in any case, is replaced; if there is none, the new line
    // goes on top.
    const auto old = std::find_if(lines.begin(), lines.end(), [](const QString &l) {
        return l.contains(QStringLiteral("geocoord"), Qt::CaseInsensitive);
    });
    if (old != lines.end())
        *old = line;
    else
        lines.prepend(line);
    QString out = lines.join(eol);
    // If the original ended with a line break, or the file was empty, one end-of-line is appended.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        out += eol;
    // A model whose geocoord line is already the one to write is left untouched.
    if (out == text)
        return true;
    if (TextFile::WriteText(fileName, out, &error))
        return true;
    if (why)
        *why = error.toStdString();
    return false;
}

bool ProgramWorksInKilometres()
{
    // The unit is decided by the executable's path: a path containing "qeltkm", in any case,
    // counts as a kilometre program.
    return QCoreApplication::applicationFilePath().toLower().contains(QLatin1String("qeltkm"));
}

double LengthUnitFactor(const std::string &unit, bool kilometreProgram)
{
    // Any unit text other than "km" or "m", an empty one included, is taken as the program's own
    // unit.
    if (!kilometreProgram && unit == "km")
        return 1000.0;
    if (kilometreProgram && unit == "m")
        return 0.001;
    return 1.0;
}

Mod2dReadResult ApplyMod2dKeys(Mod2dKeys k, ModelSection &section, bool kilometreProgram, std::string *why)
{
    auto refuse = [why](const std::string &reason) {
        if (why)
            *why = reason;
        return Mod2dReadResult::Refused;
    };
    // k is a copy, so the scaling here never reaches the caller's keys; TopoC and the values stay
    // unscaled.
    const double f = LengthUnitFactor(k.Units, kilometreProgram);
    if (f != 1.0) {
        for (arofdoubleM *a : {&k.XGrid, &k.ZGrid, &k.TopoGrid})
            for (double &v : *a)
                v *= f;
        k.TopoShift *= f;
        for (arofcomplexM *a : {&k.GeoCoord, &k.Cutting})
            for (complex &c : *a)
                c = {c.re * f, c.im * f};
    }

    int rho = -1;
    // When several parameter names contain "rho", the last one is used.
    for (int p = 0; p < k.ParamNumb; ++p)
        if (Contains(k.Names[size_t(p)], "rho"))
            rho = p;
    // A file without such a parameter is reported before any section check, so this result is told
    // apart from a refused file.
    if (rho < 0)
        return Mod2dReadResult::NoResistivity;

    if (!section.HasModel() || section.XNodes.size() < 2 || section.ZNodes.size() < 2)
        return refuse("there is no model to read into");
    if (k.XGrid.size() < 2 || !StrictlyAscending(k.XGrid) || k.ZGrid.size() < 2 ||
        !StrictlyAscending(k.ZGrid))
        return refuse("the file's mesh is missing or does not ascend");
    const ararofdoubleM &values = k.Values[size_t(rho)];
    const size_t fileRows = k.ZGrid.size() - 1;
    // Exactly one value line per file column is needed; more lines refuse the file as fewer do.
    if (values.size() != k.XGrid.size() - 1)
        return refuse("the file holds fewer value lines than columns");
    for (const arofdoubleM &column : values) {
        // Values beyond the file's row count are ignored; only the first fileRows values are
        // checked and used.
        if (column.size() < fileRows)
            return refuse("a column holds fewer values than rows");
        if (!std::all_of(column.begin(), column.begin() + long(fileRows), PositiveFinite))
            return refuse("a resistivity is not a number from " + CellRangeText());
    }

    const size_t columns = section.XNodes.size() - 1, rows = section.ZNodes.size() - 1;
    // When the meshes match within 1e-4 and the drape factor is equal, the file's values are taken
    // as they stand, trimmed to the section's rows.
    const bool sameMesh = ArraysNearlyEqual(k.XGrid, section.XNodes, 1e-4) &&
                          ArraysNearlyEqual(k.ZGrid, section.ZNodes, 1e-4) &&
                          ArraysNearlyEqual(k.TopoGrid, section.SurfaceDepths, 1e-4) &&
                          k.TopoC == section.DrapeFactor;
    if (sameMesh) {
        ararofdoubleM layer = values;
        for (arofdoubleM &column : layer)
            column.resize(rows);
        if (!UsableCells(layer))
            return refuse("a resistivity is not a number from " + CellRangeText());
        section.Values[0] = std::move(layer);
        return Mod2dReadResult::Loaded;
    }

    // Each file column onto the section's depth nodes, the deepest value holding downward.
    const arofdoubleM sourceNodes(k.ZGrid.begin(), k.ZGrid.end() - 1);
    ararofdoubleM resampled;
    arofdoubleM centres;
    for (size_t c = 0; c < values.size(); ++c) {
        const arofdoubleM column(values[c].begin(), values[c].begin() + long(fileRows));
        resampled.push_back(InterpolateModelToMesh(column, sourceNodes, section.ZNodes));
        centres.push_back((k.XGrid[c] + k.XGrid[c + 1]) / 2);
    }
    ararofdoubleM layer(columns, arofdoubleM(rows));
    for (size_t i = 0; i < columns; ++i) {
        const double x = (section.XNodes[i] + section.XNodes[i + 1]) / 2;
        int left = -1, right = -1;
        // Centres ascend with XGrid, so left is the nearest centre at or to the left of x and
        // right is the nearest at or to the right; outside the file's columns, the nearest column
        // holds.
        for (size_t c = 0; c < centres.size(); ++c) {
            if (centres[c] <= x)
                left = int(c);
            if (right < 0 && centres[c] >= x)
                right = int(c);
        }
        if (left < 0)
            left = right;
        if (right < 0)
            right = left;
        const arofdoubleM &a = resampled[size_t(left)], &b = resampled[size_t(right)];
        // Blending is in log resistivity: centres at 10 and 30 m with 100 and 400 ohm-m give 200
        // at x = 20.
        for (size_t r = 0; r < rows; ++r)
            layer[i][r] = PortableExp(InterpolateLinear(x, centres[size_t(left)], centres[size_t(right)],
                                                        PortableLog(a[r]), PortableLog(b[r])));
    }
    // Every cell that reaches the section is a positive number, or the file is refused whole.
    if (!UsableCells(layer))
        return refuse("a resistivity is out of range after resampling");
    section.Values[0] = std::move(layer);
    return Mod2dReadResult::Loaded;
}

Mod2dReadResult ReadMod2dFile(const QString &fileName, ModelSection &section, bool kilometreProgram,
                              std::string *why)
{
    Mod2dKeys keys;
    if (!ReadMod2dKeys(fileName, keys, why))
        return Mod2dReadResult::Refused;
    return ApplyMod2dKeys(std::move(keys), section, kilometreProgram, why);
}

int IndexOfValue(const arofdoubleM &values, double value)
{
    // The NoValue marker never matches, and the first node within 1e-5 is returned.
    if (value == NoValue)
        return -1;
    for (size_t i = 0; i < values.size(); ++i)
        if (std::fabs(values[i] - value) < 1e-5)
            return int(i);
    return -1;
}

arofdoubleM InterpolateModelToMesh(const arofdoubleM &values, const arofdoubleM &source,
                                   const arofdoubleM &destination)
{
    // values[k] holds from source[k] down to source[k + 1], and the last value has no bottom; the
    // insertion below relies on source ascending.
    if (values.empty() || values.size() != source.size() || destination.size() < 2)
        return {};
    // Destination nodes that are source nodes take the source's exact depth.
    arofdoubleM d = destination;
    for (double &node : d) {
        const int k = IndexOfValue(source, node);
        if (k >= 0)
            node = source[size_t(k)];
    }
    // The source refined by the destination nodes below its top.
    arofdoubleM s = source, v = values;
    for (double node : d) {
        if (IndexOfValue(source, node) >= 0 || !(node > source.front()))
            continue;
        size_t above = 0;
        while (above + 1 < s.size() && s[above + 1] < node)
            ++above;
        // A destination node inside a source layer splits that layer, and both halves keep its
        // value, so no interval of s straddles a destination node below the source top.
        s.insert(s.begin() + long(above + 1), node);
        v.insert(v.begin() + long(above + 1), v[above]);
    }
    // Example: values 100 and 10 at 0 and 20, with destination 0, 10, 30. s becomes 0, 10, 20, 30
    // with values 100, 100, 10, 10; the first interval gets 100, and the second gets (10·100 +
    // 10·10)/20 = 55.
    const size_t n = d.size() - 1;
    arofdoubleM sum(n, 0.0), thickness(n, 0.0);
    // Intervals outside the destination go to the deepest interval filled so far: below the
    // bottom that is the bottom interval; above the top there is none yet and they drop out.
    int deepest = -1;
    // Each refined interval adds its thickness-weighted value to the destination interval that
    // holds it.
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        size_t j = 0;
        while (j < n && !(d[j] <= s[i] && s[i + 1] <= d[j + 1]))
            ++j;
        if (j == n) {
            if (deepest < 0)
                continue;
            j = size_t(deepest);
        }
        sum[j] += (s[i + 1] - s[i]) * v[i];
        thickness[j] += s[i + 1] - s[i];
        deepest = std::max(deepest, int(j));
    }
    arofdoubleM out(n, NoValue);
    for (size_t j = 0; j < n; ++j)
        if (thickness[j] > 0.0)
            out[j] = sum[j] / thickness[j];
    // Intervals that no source layer reached: above the source the top value holds, below a
    // filled interval the one above it.
    double last = values.front();
    for (size_t j = 0; j < n; ++j) {
        if (out[j] == NoValue)
            out[j] = last;
        last = out[j];
    }
    return out;
}

} // namespace qelt
