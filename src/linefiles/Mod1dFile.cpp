/*
 * Moves layered resistivity models between the section and 1D exchange texts. MOD1D output samples
 * the section's first value layer at chosen positions with SectionModelAt and places each sample
 * on the map through the line trace. MOD1D input goes through ParseMod1dModels to LayeredModel
 * blocks, which ApplyMod1dModels resamples onto the Z nodes with InterpolateModelToMesh and blends
 * log-linearly across columns. Plain 1D tables go from ParseModelTable through the grid cells of
 * ModelTableCells and ApplyModelTableCells to ApplyModelTable, which hangs them below every
 * column's surface. Each routine that writes into the section builds a full copy of the layer and
 * replaces Values[0] only when UsableCells accepts the copy.
 */
#include "linefiles/Mod1dFile.h"
#include "linefiles/LineLimits.h"
#include "numerics/ExtendedMath.h"

#include "linefiles/Mod2dFile.h"
#include "linefiles/ModelBuffers.h"
#include "linefiles/TextFile.h"
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

namespace qelt
{

namespace
{

bool Contains(const std::string &line, const char *key)
{
    return line.find(key) != std::string::npos;
}

// Besides the cell range, the NoValue marker is refused, so a value read as missing never becomes
// a layer.
bool PositiveFinite(double v)
{
    return UsableCellValue(v) && v != NoValue;
}

// A token written as a decimal number ("12", "-1.5e3", "0,25"), whatever its size.
bool WrittenAsNumber(const std::string &t)
{
    auto digit = [&t](size_t p) { return p < t.size() && t[p] >= '0' && t[p] <= '9'; };
    size_t p = 0, digits = 0;
    if (p < t.size() && (t[p] == '+' || t[p] == '-'))
        ++p;
    for (; digit(p); ++p)
        ++digits;
    if (p < t.size() && (t[p] == '.' || t[p] == ','))
        for (++p; digit(p); ++p)
            ++digits;
    // Digits before and after the separator both count, so ".5" and "5." pass while "-", "." and
    // "e3" fail here.
    if (digits == 0)
        return false;
    // An exponent must carry at least one digit after its optional sign: "1e" and "1e+" fail,
    // "1e+5" passes.
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E')) {
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-'))
            ++p;
        if (!digit(p))
            return false;
        while (digit(p))
            ++p;
    }
    // Any trailing character fails the token, so "12m" and "1.2.3" are not numbers.
    return p == t.size();
}

// A token meant as a number: a decimal number, or NaN or infinity as programs print them.
bool MeantAsNumber(const std::string &token)
{
    // The sign is dropped and the case folded only for the word forms, so "-INF", "+NaN" and
    // "nan(1)" count as meant numbers; WrittenAsNumber still sees the original token.
    std::string t = token.substr(!token.empty() && (token[0] == '+' || token[0] == '-') ? 1 : 0);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return WrittenAsNumber(token) || t == "nan" || t.starts_with("nan(") || t == "inf" || t == "infinity";
}

// The value of a token meant as a resistivity when it is one the section can hold.
bool UsableResistivityToken(const std::string &token)
{
    // Exactly one value must come out of the token, and it must lie in the cell range.
    const arofdoubleM v = TextToFloatArray(token, 0);
    return v.size() == 1 && PositiveFinite(v[0]);
}

std::string BadResistivity(size_t lineIndex, const std::string &token)
{
    // lineIndex is 0-based; the message gives the 1-based line number.
    return "Line " + std::to_string(lineIndex + 1) + ": the resistivity " + token + " is not a number from " +
           CellRangeText() + " ohm-m.";
}

// The blank-separated tokens of a line, empty ones left out.
std::vector<std::string> Tokens(const std::string &line)
{
    std::vector<std::string> out;
    for (std::string &t : TextToStrArray(line, 0))
        if (!t.empty())
            out.push_back(std::move(t));
    return out;
}

// The section's model must be there and fit its mesh.
bool SectionUsable(const ModelSection &s)
{
    // This is the shape every writer here relies on: one column per X interval and one value per Z
    // interval in each column, so a mesh of 5 X nodes and 4 Z nodes needs 4 columns of 3 values.
    if (!s.HasModel() || s.XNodes.size() < 2 || s.ZNodes.size() < 2 ||
        s.Values[0].size() + 1 != s.XNodes.size())
        return false;
    return std::all_of(s.Values[0].begin(), s.Values[0].end(),
                       [&s](const arofdoubleM &c) { return c.size() + 1 == s.ZNodes.size(); });
}

} // namespace

arofdoubleM Mod1dPositions(const ModelSection &section, const LineState &line, int count)
{
    arofdoubleM positions;
    // A negative count takes the first N sounding positions, or fewer when the line has fewer
    // soundings; widening to int64 before negating keeps the most negative int from overflowing.
    if (count < 0) {
        const size_t n = std::min(size_t(-std::int64_t(count)), line.Soundings.size());
        for (size_t k = 0; k < n; ++k)
            positions.push_back(line.Soundings[k].Position);
    } else if (count > 0 && !section.XNodes.empty()) {
        const double x0 = section.XNodes.front(), x1 = section.XNodes.back();
        // Positions are evenly spaced strictly inside the mesh: count 3 over X nodes 0 .. 400
        // gives 100, 200 and 300, and neither end.
        for (int n = 1; n <= count; ++n)
            positions.push_back(x0 + (x1 - x0) * n / (count + 1));
    }
    return positions;
}

void SectionModelAt(const ModelSection &section, double x, arofdoubleM &resistivities,
                    arofdoubleM &thicknesses)
{
    const arofdoubleM &X = section.XNodes, &Z = section.ZNodes;
    const ararofdoubleM &values = section.Values[0];
    const double length = X.back() - X.front();
    // A column whose centre lies more than a third of the section length from x gets weight 0,
    // because the cosine turns negative once 1.5π·d/L passes π/2 and is clipped. For L = 300 m, a
    // column 50 m away gets cos(π/4)^4 = 0.25, and one at x gets 1.
    arofdoubleM w(values.size(), 0.0);
    double total = 0.0;
    for (size_t c = 0; c < values.size(); ++c) {
        const double centre = (X[c] + X[c + 1]) / 2;
        const double q = std::max(PortableCos(1.5 * std::numbers::pi * std::fabs(centre - x) / length), 0.0);
        w[c] = q * q * q * q;
        total += w[c];
    }
    const size_t rows = Z.size() - 1;
    resistivities.assign(rows, 0.0);
    for (size_t r = 0; r < rows; ++r) {
        // The weighted mean of logs is summed in long double with the extended log and exp, which
        // gives a geometric mean: two equally weighted columns of 10 and 1000 ohm-m give 100.
        long double sum = 0.0L;
        for (size_t c = 0; c < values.size(); ++c)
            if (w[c] > 0.0)
                sum += (long double)(w[c] / total) * ExtendedLog(values[c][r]);
        resistivities[r] = double(ExtendedExp(sum));
    }
    // Thicknesses stop one row short, because the last row is the bottom layer and has no
    // thickness; this matches the MOD1D rule that par_rho has one entry more than par_thick.
    thicknesses.clear();
    for (size_t j = 0; j + 1 < rows; ++j)
        thicknesses.push_back(Z[j + 1] - Z[j]);
}

complex ProfilePositionToMap(const arofcomplexM &trace, const arofdoubleM &xNodes, double x)
{
    // An X range of zero length would divide by zero in the fraction, so it also yields the
    // NoValue pair.
    if (trace.size() < 2 || xNodes.size() < 2 || xNodes.back() == xNodes.front())
        return {NoValue, NoValue};
    // Arc length along the trace is matched to the fraction of the X range. Trace (0,0), (3,4),
    // (3,10) is 11 long, so x halfway wants 5.5; that passes the 5 of the first segment and gives
    // t = 0.5/6 on the second, at (3, 4.5).
    const double fraction = (x - xNodes.front()) / (xNodes.back() - xNodes.front());
    double total = 0.0;
    for (size_t i = 0; i + 1 < trace.size(); ++i)
        total += std::hypot(trace[i + 1].re - trace[i].re, trace[i + 1].im - trace[i].im);
    double wanted = fraction * total, walked = 0.0;
    for (size_t i = 0; i + 1 < trace.size(); ++i) {
        const double seg = std::hypot(trace[i + 1].re - trace[i].re, trace[i + 1].im - trace[i].im);
        // The last segment takes any remainder, and the first takes a negative wanted length, so
        // positions outside the X range extrapolate along the end segments with t above 1 or below
        // 0; a segment of zero length gives t = 0.
        if (walked + seg >= wanted || i + 2 == trace.size()) {
            const double t = seg > 0.0 ? (wanted - walked) / seg : 0.0;
            return {trace[i].re + t * (trace[i + 1].re - trace[i].re),
                    trace[i].im + t * (trace[i + 1].im - trace[i].im)};
        }
        walked += seg;
    }
    return trace.back();
}

std::string Mod1dText(const ModelSection &section, const arofdoubleM &positions,
                      const arofcomplexM &lineTrace, const std::string &program)
{
    std::string t;
    t += "format: qelt1d_models\n";
    t += "software: " + program + "\n";
    t += "units: m\n";
    // Without a usable model the file says so: no models.
    const size_t count = SectionUsable(section) ? positions.size() : 0;
    t += "sounding_number: " + std::to_string(count) + "\n";
    for (size_t k = 0; k < count; ++k) {
        // Every block opens with its "_title" line, which the reader uses as the block separator,
        // so no other key of a block may contain "title".
        const std::string n = "sounding_" + std::to_string(k + 1);
        const double x = positions[k];
        t += n + "_title: " + std::to_string(k + 1) + "\n";
        t += n + "_line_pos:  " + RealToText23(x) + "\n";
        const complex plan = ProfilePositionToMap(lineTrace, section.XNodes, x);
        // The XYZ line is written only when the trace gave a plan point; its third value is the
        // surface depth interpolated at x.
        if (plan.re != NoValue) {
            const double depth = InterpolateInTable(section.XNodes, section.SurfaceDepths, x);
            t += n + "_XYZ: " + RealToText23(plan.re) + " " + RealToText23(plan.im) + " " +
                 RealToText23(depth) + "\n";
        }
        arofdoubleM rho, thick;
        SectionModelAt(section, x, rho, thick);
        t += "numb_of_layers: " + std::to_string(rho.size()) + "\n";
        t += "pars_names: rho \n";
        t += "is_log_pars: true\n";
        t += FloatArrayToText(rho, "par_rho: ", 1, 1) + "\n";
        t += "par_thick: ";
        for (double h : thick)
            t += RealToText23(h);
        t += "\n";
    }
    return t;
}

bool WriteTextFile(const QString &fileName, const std::string &text, std::string *why)
{
    // Passes why on to TextFile::Write.
    return TextFile::Write(fileName, text, why);
}

bool WriteMod1dFile(const QString &fileName, const std::string &text, std::string *why)
{
    return WriteTextFile(fileName, text, why);
}

std::vector<LayeredModel> ParseMod1dModels(const std::vector<std::string> &lines, double shift,
                                           std::string *why)
{
    std::vector<LayeredModel> models;
    // A resistivity the section cannot hold refuses the whole file, naming its line.
    for (size_t n = 0; n < lines.size(); ++n) {
        // This first pass checks every par_rho line of the whole file before any block is read, so
        // one bad value refuses all models, even those of blocks that would otherwise have been
        // dropped. Lines containing "range" are skipped here, as they are in the block reader.
        if (!Contains(lines[n], "par_rho") || Contains(lines[n], "range"))
            continue;
        for (const std::string &token : Tokens(lines[n]))
            if (!Contains(token, "par_rho") && !UsableResistivityToken(token)) {
                if (why)
                    *why = BadResistivity(n, token);
                return models;
            }
    }
    double factor = 1.0;
    size_t i = 0;
    // Only a units line before sounding_number sets the factor; a "km" there makes every position
    // and thickness 1000 times larger.
    for (; i < lines.size(); ++i) {
        if (Contains(lines[i], "sounding_number"))
            break;
        if (Contains(lines[i], "units") && Contains(lines[i], "km"))
            factor = 1000.0;
    }
    // With no sounding_number line, or one on the last line, there are no blocks: the result is no
    // models and why is left untouched.
    if (i + 1 >= lines.size())
        return models;
    // Lines between sounding_number and the first title line are skipped.
    for (++i; i < lines.size() && !Contains(lines[i], "title"); ++i) {
    }
    while (i < lines.size()) {
        // One block: from its "title" line to the next one.
        bool hasPosition = false;
        double position = 0.0;
        arofdoubleM rho, thick;
        // Scanning stops at the next title line without consuming it, so the inner loop's ++i in
        // the next block starts on the line after that title.
        for (++i; i < lines.size() && !Contains(lines[i], "title"); ++i) {
            const std::string &line = lines[i];
            if (Contains(line, "range"))
                continue;
            if (Contains(line, "line_pos")) {
                const arofdoubleM numbers = TextToFloatArray(line, 0);
                if (!numbers.empty()) {
                    // Only the first number of a line_pos line counts as the position.
                    position = numbers[0];
                    hasPosition = true;
                }
            } else if (Contains(line, "par_rho")) {
                rho = TextToFloatArray(line, 0);
            } else if (Contains(line, "par_thick")) {
                thick = TextToFloatArray(line, 0);
            }
        }
        // A block that fails any check is dropped silently and the next block is read. For
        // example, a par_rho with 3 values needs a par_thick with exactly 2 values, each above 0
        // and at most MaxDepth.
        if (!hasPosition || rho.size() < 2 || rho.size() != thick.size() + 1 || !std::isfinite(position) ||
            !std::all_of(rho.begin(), rho.end(), PositiveFinite) ||
            !std::all_of(thick.begin(), thick.end(), [](double h) { return h > 0.0 && h <= MaxDepth; }))
            continue;
        LayeredModel m;
        // shift is added in the file's units before the factor: position 2.5 with shift 0.5 in a
        // km file gives 3000 m. Resistivities are kept as read.
        m.Position = (position + shift) * factor;
        m.Resistivities = rho;
        // Depths are cumulative tops from 0: thicknesses 10 and 20 in a km file give 0, 10000 and
        // 30000.
        m.NodeDepths.push_back(0.0);
        for (double h : thick)
            m.NodeDepths.push_back(m.NodeDepths.back() + h * factor);
        models.push_back(std::move(m));
    }
    return models;
}

bool ApplyMod1dModels(const std::vector<LayeredModel> &models, ModelSection &section)
{
    if (models.empty() || !SectionUsable(section))
        return false;
    ararofdoubleM resampled;
    for (const LayeredModel &m : models)
        resampled.push_back(InterpolateModelToMesh(m.Resistivities, m.NodeDepths, section.ZNodes));
    const size_t rows = section.ZNodes.size() - 1;
    ararofdoubleM layer = section.Values[0];
    for (size_t i = 0; i + 1 < section.XNodes.size(); ++i) {
        const double x = (section.XNodes[i] + section.XNodes[i + 1]) / 2;
        // a is the first model, in the given order, at or to the right of the column centre, and b
        // is the last one at or to the left of it; for models sorted by position these are the two
        // neighbours.
        int a = -1, b = -1;
        for (size_t k = 0; k < models.size(); ++k) {
            if (a < 0 && models[k].Position >= x)
                a = int(k);
            if (models[k].Position <= x)
                b = int(k);
        }
        // Beyond the outermost models only one side exists, and that model is used unchanged for
        // the column.
        if (a < 0)
            a = b;
        if (b < 0)
            b = a;
        const arofdoubleM &va = resampled[size_t(a)], &vb = resampled[size_t(b)];
        // Interpolation is linear in log resistivity: models of 100 and 1000 ohm-m at 0 and 100 m
        // give about 316 at x = 50.
        for (size_t r = 0; r < rows; ++r)
            layer[i][r] =
                PortableExp(InterpolateLinear(x, models[size_t(b)].Position, models[size_t(a)].Position,
                                              PortableLog(vb[r]), PortableLog(va[r])));
    }
    // Every cell that reaches the section is a positive number, or nothing changes.
    if (!UsableCells(layer))
        return false;
    section.Values[0] = std::move(layer);
    return true;
}

// n tops give n − 1 thicknesses; an empty table or one with a single layer gives none.
arofdoubleM ModelTable::Thicknesses() const
{
    arofdoubleM h;
    for (size_t k = 0; k + 1 < Tops.size(); ++k)
        h.push_back(Tops[k + 1] - Tops[k]);
    return h;
}

ModelTable ParseModelTable(const std::vector<std::string> &lines, std::string *why)
{
    ModelTable t;
    size_t needed = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        // Everything from the first "/" on is ignored; a line without a "/" is kept whole.
        const std::string line = lines[n].substr(0, lines[n].find('/'));
        // Values meant as numbers that read as none (NaN, infinity, beyond the range of
        // doubles) count: a layer line holding one refuses the whole table.
        std::vector<std::string> meant;
        // Word tokens are left out, so header words or units on a layer line do not change which
        // token is first or last.
        for (std::string &token : Tokens(line))
            if (MeantAsNumber(token))
                meant.push_back(std::move(token));
        // The first line with two or more numbers fixes the width: two or three numbers set 2, and
        // four or more set 3. Lines before it, and later lines with fewer numbers, are skipped; a
        // first line "100 0" sets 2, after which a lone "50" is ignored.
        if (needed == 0 && meant.size() >= 2)
            needed = meant.size() >= 4 ? 3 : 2;
        if (needed == 0 || meant.size() < needed)
            continue;
        // Only the resistivity is range-checked here; the top just has to read as one number, and
        // its order is checked by ApplyModelTable.
        if (!UsableResistivityToken(meant.front())) {
            if (why)
                *why = BadResistivity(n, meant.front());
            return {};
        }
        const arofdoubleM top = TextToFloatArray(meant.back(), 0);
        if (top.size() != 1) {
            if (why)
                *why = "Line " + std::to_string(n + 1) + ": the depth " + meant.back() + " is not a number.";
            return {};
        }
        t.Resistivities.push_back(TextToFloatArray(meant.front(), 0)[0]);
        t.Tops.push_back(top[0]);
    }
    // Tops are shifted so the first layer starts at 0: tops 5 and 15 become 0 and 10.
    if (!t.Tops.empty()) {
        const double first = t.Tops.front();
        for (double &top : t.Tops)
            top -= first;
    }
    return t;
}

std::vector<std::array<std::string, 3>> ModelTableCells(const ModelTable &table)
{
    std::vector<std::array<std::string, 3>> cells;
    cells.push_back({"N", "H", "rho"});
    const arofdoubleM h = table.Thicknesses();
    for (size_t k = 0; k < table.Resistivities.size(); ++k)
        cells.push_back({std::to_string(k + 1), k < h.size() ? FloatToTextAuto(1, 1, h[k]) : std::string(),
                         FloatToTextAuto(0, 1, table.Resistivities[k])});
    return cells;
}

ModelTable ApplyModelTableCells(const ModelTable &table, const std::vector<std::array<std::string, 3>> &cells)
{
    ModelTable t = table;
    arofdoubleM h = table.Thicknesses();
    // Row k + 1 of the cells belongs to layer k, because row 0 is the header; layers without a row
    // keep their values.
    for (size_t k = 0; k < t.Resistivities.size() && k + 1 < cells.size(); ++k) {
        // A text that does not read, or lies outside 0.01 .. 10000, comes back as NoValue and
        // leaves the old value.
        const double hk = TextToFloatChecked(cells[k + 1][1], true, 0.01, 10000.0);
        // The last layer has no thickness, so its H cell is ignored.
        if (k < h.size() && hk != NoValue)
            h[k] = hk;
        const double rk = TextToFloatChecked(cells[k + 1][2], true, 0.01, 10000.0);
        if (rk != NoValue)
            t.Resistivities[k] = rk;
    }
    // Tops are rebuilt from 0 by summing thicknesses: thicknesses 10 and 20, with the first edited
    // to 15, give tops 0, 15 and 35.
    t.Tops.assign(1, 0.0);
    for (double hk : h)
        t.Tops.push_back(t.Tops.back() + hk);
    return t;
}

bool ApplyModelTable(const ModelTable &table, ModelSection &section, std::string *why)
{
    auto refuse = [why](const char *reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (table.Resistivities.size() < 2 || table.Tops.size() != table.Resistivities.size())
        return refuse("the table holds fewer than two layers");
    if (!std::all_of(table.Resistivities.begin(), table.Resistivities.end(), PositiveFinite))
        return refuse("a resistivity of the table is not a positive number");
    // The negated comparison also refuses NaN, since a NaN on either side fails it.
    for (size_t k = 0; k + 1 < table.Tops.size(); ++k)
        if (!(table.Tops[k + 1] > table.Tops[k]) || !std::isfinite(table.Tops[k + 1]))
            return refuse("the layer tops of the table do not go down");
    if (!SectionUsable(section))
        return refuse("there is no model to read into");
    ararofdoubleM layer = section.Values[0];
    const int nz = int(section.ZNodes.size());
    for (size_t i = 0; i + 1 < section.XNodes.size(); ++i) {
        arofdoubleM depths(static_cast<size_t>(nz));
        for (int j = 0; j < nz; ++j)
            depths[size_t(j)] = (section.NodeDepth(int(i), j) + section.NodeDepth(int(i) + 1, j)) / 2;
        const double surface = depths.front();
        for (double &d : depths)
            d -= surface;
        // nz depths give nz − 1 values, one per row of the column.
        layer[i] = InterpolateModelToMesh(table.Resistivities, table.Tops, depths);
    }
    if (!UsableCells(layer))
        return refuse("a resistivity of the table is out of range");
    section.Values[0] = std::move(layer);
    return true;
}

std::string GeosoftText(const ModelSection &section, const std::string &lineName, double depthAxisOffset)
{
    // K is the number of Z nodes, so after the four fixed fields the header has K depth fields and
    // K resistivity fields.
    const size_t K = section.ZNodes.size();
    std::string t = "profile\tX\tY\tPicket\t";
    for (size_t j = 1; j <= K; ++j)
        t += "Z" + std::to_string(j) + "\t";
    for (size_t j = 1; j <= K; ++j)
        t += "Rho" + std::to_string(j) + "\t";
    t += "\n";
    // Without a usable model, only the header line is written.
    if (!SectionUsable(section))
        return t;
    const ararofdoubleM nodes = CellsToNodeGrid(section.Values[0], true);
    for (size_t i = 0; i < section.XNodes.size(); ++i) {
        // X and Y are written as 0, and the picket is the X node position.
        t += lineName + "\t0\t0\t" + RealToText23(section.XNodes[i]) + "\t";
        for (size_t j = 0; j < K; ++j)
            t += RealToText23(-(section.NodeDepth(int(i), int(j)) + depthAxisOffset)) + "\t";
        for (size_t j = 0; j < K; ++j)
            t += RealToText23(nodes[i][j]) + "\t";
        t += "\n";
    }
    return t;
}

} // namespace qelt
