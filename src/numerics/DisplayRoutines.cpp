/*
 * Derives the tick values along a plotting axis, a colour ramp blended between given colours, and
 * a font description packed into one text string.
 */
#include "numerics/ExtendedMath.h"
#include "numerics/Numerics.h"
#include <cmath>

arofdoubleM MakeSpacedValues(int axisLength, int count, int labelHeight, double first, double last,
                             bool logarithmic)
{
    arofdoubleM out;
    if (count <= 0 || axisLength == 0)
        return out;
    // Ticks are spread so that about two label heights of axis lie between them. For example, axis
    // 400, count 11 and label 40 give step 2, lastIndex 8 and offset 1, so j = 1, 3, 5, 7, 9 and t
    // = 2/11 to 10/11.
    const int step = std::max(
        1, RoundToInt(2.0 * std::fabs(double(labelHeight)) * double(count - 1) / double(axisLength)));
    const int lastIndex = step > count - 2 ? count - 1 : (count - 2) / step * step;
    const int offset = RoundToInt(std::fabs(double(count - 1 - lastIndex)) / 2.0);
    const long double lf = logarithmic ? ExtendedLog10(first) : 0.0L;
    const long double ll = logarithmic ? ExtendedLog10(last) : 0.0L;
    int j = offset;
    // Because this is a do-while, at least one value always comes out; count 1 gives t = 1, which
    // is last.
    do {
        const long double t = (long double)(j + 1) / count;
        out.push_back(logarithmic ? double(ExtendedPow10(lf + t * (ll - lf)))
                                  : double(first + t * ((long double)last - first)));
        j += step;
    } while (j <= count - 2);
    return out;
}

arofintM InterpolateColorTable(int steps, const arofintM &colors)
{
    if (steps < 0 || colors.empty())
        throw RangeError("colour table: no colours or a negative step count");
    const int h = int(colors.size()) - 1;
    // With at least steps+1 colours, the first steps+1 are returned as given, without masking to
    // 24 bits.
    if (h >= steps)
        return arofintM(colors.begin(), colors.begin() + steps + 1);
    // A single colour has nothing to spread: every entry is that colour.
    arofintM out(std::size_t(steps) + 1, colors[0] & 0xFFFFFF);
    const auto channel = [](std::int32_t c, int shift) { return double((c >> shift) & 0xFF); };
    // Segment i covers indices steps*i/h to steps*(i+1)/h, with each 8-bit channel blended
    // linearly; steps 4 from 0 to 200 gives 0, 50, 100, 150, 200.
    for (int i = 0; i < h; i++) {
        const int e = int(std::floor(double(steps) * i / h));
        const int l = int(std::floor(double(steps) * (i + 1) / h));
        const std::int32_t c0 = colors[i] & 0xFFFFFF, c1 = colors[i + 1] & 0xFFFFFF;
        for (int j = e; j <= l; j++) {
            std::int32_t c = 0;
            for (int shift : {0, 8, 16}) {
                const double a = channel(c0, shift), b = channel(c1, shift);
                c |= std::int32_t(std::nearbyint(a + (j - e) * (b - a) / (l - e))) << shift;
            }
            out[j] = c;
        }
    }
    return out;
}

std::string EncodeFontText(const FontDesc &font)
{
    std::string name = font.name;
    for (char &c : name)
        if (c == ' ')
            c = '*';
    // Seven integers each followed by '#', then four flag digits, then '#' and the name with its
    // spaces as '*'.
    std::string out;
    for (int field : {font.charset, int(font.color), font.height, font.size, font.pixelsPerInch, font.adapter,
                      font.pitch})
        out += std::to_string(field) + '#';
    out += font.bold ? '1' : '0';
    out += font.italic ? '1' : '0';
    out += font.underline ? '1' : '0';
    out += font.strikeOut ? '1' : '0';
    out += '#';
    out += name;
    return out;
}
