/*
 * Reads a layered-model text file whose first line contains "qeltlay" into a LayModel.
 * ParseLayFile lowercases every line and takes the unit, boundary count, bottom depth and display
 * offset from the five header lines. For each boundary it then reads a line of positions, a line
 * of depths and named parameter lines, up to the next line containing "bound". Lengths are scaled
 * by LengthUnitFactor and every value is range-checked. The first problem stops parsing with a
 * message in why, and model is replaced only after the whole file has been read. ReadLayKeys reads
 * a file's lines and hands them to ParseLayFile.
 */
#include "linefiles/LayFile.h"

#include "linefiles/LineLimits.h"
#include "linefiles/Mod2dFile.h"
#include "numerics/Numerics.h"

#include <algorithm>
#include <cstdio>

namespace qelt
{

namespace
{
// why may be null. The false return lets callers write return fail(...) directly.
bool fail(std::string *why, const std::string &text)
{
    if (why)
        *why = text;
    return false;
}

// This is a plain substring test, so a key also matches inside a longer word.
bool has(const std::string &line, const char *key)
{
    return line.find(key) != std::string::npos;
}

arofdoubleM numbers(const std::string &line)
{
    arofdoubleM out;
    // Entries equal to NoValue are dropped, so the result can be shorter than the values written
    // on the line.
    for (double v : TextToFloatArray(line, 0))
        if (v != NoValue)
            out.push_back(v);
    return out;
}

std::string lineText(size_t index)
{
    return "Line " + std::to_string(index + 1) + ": ";
}

// Six significant digits: a value of 1e308 reads as such in a message.
std::string valueText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The first value of a boundary or parameter line outside its range; why names the line and
// the value.
bool allWithin(const arofdoubleM &values, double limit, size_t index, const char *what, std::string *why)
{
    for (double v : values)
        if (!WithinMagnitude(v, limit))
            return fail(why, lineText(index) + "the " + what + " " + valueText(v) +
                                 " is out of range (at most " + valueText(limit) + ").");
    return true;
}
} // namespace

bool ParseLayFile(const std::vector<std::string> &raw, LayModel &model, bool kilometreProgram,
                  std::string *why)
{
    std::vector<std::string> lines;
    for (std::string l : raw) {
        std::transform(l.begin(), l.end(), l.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        lines.push_back(l);
    }
    if (lines.empty() || !has(lines[0], "qeltlay"))
        return fail(why, "The file is not a layered model (its first line lacks \"qeltlay\").");
    if (lines.size() < 5)
        return fail(why, "The file ends before its header does.");
    const double f = LengthUnitFactor(has(lines[2], "km") ? "km" : "m", kilometreProgram);
    const arofdoubleM count = numbers(lines[3]);
    const arofdoubleM head = numbers(lines[4]);
    // Counts outside 1 to 100000 are refused. int() below then truncates, so 3.7 announces 3
    // boundaries.
    if (count.empty() || count[0] < 1 || count[0] > 100000)
        return fail(why, "Line 4 gives no number of boundaries.");
    if (head.size() < 4)
        return fail(why, "Line 5 holds fewer than four numbers.");
    if (!WithinMagnitude(head[2] * f, MaxDepth) || !WithinMagnitude(head[3] * f, MaxDepth))
        return fail(why, lineText(4) + "the bottom depth " + valueText(head[2]) + " or the display offset " +
                             valueText(head[3]) + " is out of range.");
    const int n = int(count[0]);
    // Keys are tried in this order. vel and vp share slot 4, and Names records which key filled a
    // slot.
    static const char *const keys[7] = {"rho", "eta", "mag", "grav", "vel", "vp", "vs"};
    static const int slotOf[7] = {0, 1, 2, 3, 4, 4, 5};
    LayModel m;
    m.BottomDepth = head[2] * f;
    m.DisplayOffset = head[3] * f;
    size_t at = 5;
    std::string last = lines[4];
    for (int b = 0; b < n; ++b) {
        if (!has(last, "bound"))
            ++at; // the boundary's own header line
        if (at + 2 > lines.size())
            return fail(why, "The file holds fewer boundaries than line 4 announces.");
        layer l;
        const arofdoubleM x = numbers(lines[at]), z = numbers(lines[at + 1]);
        // Depths beyond the number of positions are ignored.
        if (x.empty() || z.size() < x.size())
            return fail(why, "Boundary " + std::to_string(b + 1) + " has fewer depths than positions.");
        for (size_t i = 0; i < x.size(); ++i) {
            if (!WithinMagnitude(x[i] * f, MaxLinePosition))
                return fail(why, lineText(at) + "the position " + valueText(x[i]) + " is out of range.");
            if (!WithinMagnitude(z[i] * f, MaxDepth))
                return fail(why, lineText(at + 1) + "the depth " + valueText(z[i]) + " is out of range.");
        }
        at += 2;
        for (size_t i = 0; i < x.size(); ++i)
            l.Boundary.push_back({x[i] * f, z[i] * f});
        l.PointFlags.assign(x.size(), false);
        int next = 0;
        last.clear();
        while (at < lines.size()) {
            const std::string &line = lines[at++];
            if (has(line, "bound")) {
                last = line;
                break;
            }
            // The search starts at next, so parameter lines must follow the key order. A line that
            // matches no remaining key is skipped without error.
            for (int k = next; k < 7; ++k) {
                if (!has(line, keys[k]))
                    continue;
                arofdoubleM v = numbers(line);
                if (v.size() != x.size())
                    return fail(why, "A \"" + std::string(keys[k]) + "\" line of boundary " +
                                         std::to_string(b + 1) +
                                         " has another number of values than the boundary has points.");
                // at was already advanced, so at - 1 names the line just read.
                if (!allWithin(v, MaxCellValue, at - 1, keys[k], why))
                    return false;
                if (k == 0)
                    for (double r : v)
                        if (!(r >= MinCellValue))
                            return fail(why, lineText(at - 1) + "the resistivity " + valueText(r) +
                                                 " is not a positive number of at least " +
                                                 valueText(MinCellValue) + " Ohm m.");
                l.Values[size_t(slotOf[k])] = std::move(v);
                l.ValueFlags[size_t(slotOf[k])].assign(x.size(), false);
                m.Names[size_t(slotOf[k])] = keys[k];
                next = k + 1;
                break;
            }
        }
        m.Layers.push_back(std::move(l));
    }
    // On every earlier failure the caller's model is left untouched.
    model = std::move(m);
    return true;
}

bool ReadLayKeys(const QString &fileName, LayModel &model, std::string *why)
{
    std::vector<std::string> lines;
    if (!ReadLowerCaseLines(fileName, lines, why))
        return false;
    // The lines arrive lowercased; ParseLayFile lowercases them again regardless.
    return ParseLayFile(lines, model, ProgramWorksInKilometres(), why);
}

} // namespace qelt
