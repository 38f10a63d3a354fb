// Number text: the one parser and the formatters of numbers in every text format. The syntax is
// checked here by hand and the conversion done by from_chars/to_chars, so the C library's locale
// (which Qt sets from the environment) never changes what a text means.
#include "numerics/Numerics.h"
#include "numerics/PortableMath.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isSeparator(char c)
{
    return c == ' ' || c == '\t';
}

// Reads text of the number syntax: leading blanks, optional sign, digits with an optional
// "." and fraction, optional exponent; nothing may follow. A mantissa of a lone "." is 0.
// The value is converted in extended precision and rounded to double. A value too large for
// a double is unusable; one too small becomes 0 (or a subnormal).
bool parseNumber(std::string_view s, double &out)
{
    std::size_t p = 0;
    const std::size_t n = s.size();
    while (p < n && s[p] == ' ')
        p++;
    const std::size_t numberStart = p;
    bool negative = false;
    if (p < n && (s[p] == '+' || s[p] == '-')) {
        negative = s[p] == '-';
        p++;
    }
    // Decimal order of the first significant digit relative to the point, for range decisions.
    long long order = 0;
    bool significant = false;
    std::size_t intDigits = 0, fracDigits = 0;
    while (p < n && isDigit(s[p])) {
        if (significant)
            order++;
        else if (s[p] != '0') {
            significant = true;
            order = 1;
        }
        intDigits++;
        p++;
    }
    bool point = false;
    if (p < n && s[p] == '.') {
        point = true;
        p++;
        while (p < n && isDigit(s[p])) {
            if (!significant) {
                if (s[p] != '0')
                    significant = true;
                else
                    order--;
            }
            fracDigits++;
            p++;
        }
    }
    if (intDigits == 0 && fracDigits == 0 && !point)
        return false;
    long long exponent = 0;
    if (p < n && (s[p] == 'e' || s[p] == 'E')) {
        p++;
        bool expNegative = false;
        if (p < n && (s[p] == '+' || s[p] == '-')) {
            expNegative = s[p] == '-';
            p++;
        }
        if (p >= n || !isDigit(s[p]))
            return false;
        while (p < n && isDigit(s[p])) {
            if (exponent < 100000000)
                exponent = exponent * 10 + (s[p] - '0');
            p++;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (p != n)
        return false;
    if (intDigits == 0 && fracDigits == 0) { // "." and "-.": zero whatever the exponent
        out = negative ? -0.0 : 0.0;
        return true;
    }
    if (!significant) {
        out = negative ? -0.0 : 0.0;
        return true;
    }
    long double value = 0;
    const char *first = s.data() + numberStart;
    // from_chars takes no "+" sign: start after it.
    if (s[numberStart] == '+')
        first++;
    const auto [ptr, ec] = std::from_chars(first, s.data() + n, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (order + exponent > 0)
            return false;
        out = negative ? -0.0 : 0.0;
        return true;
    }
    if (ec != std::errc() || ptr != s.data() + n)
        return false;
    const double d = double(value);
    if (!std::isfinite(d))
        return false;
    out = d;
    return true;
}

// Text of a double in fixed-point notation with the given decimals ("." always).
std::string fixedText(double x, int decimals)
{
    std::string buf(std::size_t(decimals) + 340, '\0');
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed, decimals);
    buf.resize(std::size_t(res.ptr - buf.data()));
    return buf;
}

// The scan shared by the tokenizers: calls keep(token) for every token numbered >= skip.
template <typename Keep> void scanTokens(std::string_view text, int skip, Keep keep)
{
    const std::size_t len = text.size();
    if (len == 0)
        return;
    std::size_t p = 0; // 0-based: the scan stops when the position after a token is >= len - 1
    int number = 0;
    for (;;) {
        while (p < len && isSeparator(text[p]))
            p++;
        std::size_t end = p;
        while (end < len && !isSeparator(text[end]))
            end++;
        if (number >= skip)
            keep(text.substr(p, end - p));
        number++;
        if (end + 1 >= len)
            break;
        p = end;
    }
}

std::string withFirstCommaAsPoint(std::string_view token)
{
    std::string t(token);
    const auto comma = t.find(',');
    if (comma != std::string::npos)
        t[comma] = '.';
    return t;
}

} // namespace

double TextToFloatChecked(std::string_view text, bool inclusive, double min, double max)
{
    double v;
    if (!parseNumber(withFirstCommaAsPoint(text), v))
        return NoValue;
    if (min == max)
        return v;
    if (min != 0.0 && !(inclusive ? v >= min : v > min))
        return NoValue;
    if (max != 0.0 && !(inclusive ? v <= max : v < max))
        return NoValue;
    return v;
}

std::string FloatToTextAuto(int decimals, int mode, double x)
{
    if (x == NoValue)
        return "*";
    if (std::isnan(x))
        return "NaN";
    if (std::isinf(x))
        return x > 0 ? "Inf" : "-Inf";
    // Whole numbers print without a point; the test is only defined within the 64-bit range.
    if (std::fabs(x) < 9223372036854775808.0) {
        const long long i = std::llround(x);
        if (double(i) == x)
            return std::to_string(i);
    }
    int places = decimals < 0 ? 0 : decimals;
    if (mode == 1) {
        const double a = std::fabs(x);
        places += a >= 1.0 ? 1 : int(std::ceil(-PortableLog10(a)));
    }
    return fixedText(x, places);
}

std::string FloatToTextExact(int decimals, int mode, double x)
{
    std::string text = FloatToTextAuto(decimals, mode, x);
    if (!std::isfinite(x) || x == NoValue || TextToFloatChecked(text, false, 0.0, 0.0) == x)
        return text;
    // The shortest text that reads back as x (fixed notation unless an exponent is shorter).
    char buf[64];
    text.assign(buf, std::size_t(std::to_chars(buf, buf + sizeof buf, x).ptr - buf));
    return text;
}

std::string RealToText23(double x)
{
    std::string out;
    if (std::isnan(x) || std::isinf(x)) {
        const std::string word = std::isnan(x) ? "NaN" : (x > 0 ? "Inf" : "-Inf");
        return std::string(23 - word.size(), ' ') + word;
    }
    if (x == 0.0)
        x = 0.0; // no "-" for -0.0
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    const std::string_view sci(buf, std::size_t(res.ptr - buf)); // d.dddddddddddddde+XX
    const std::size_t e = sci.find('e');
    out.reserve(23);
    out += x < 0 ? '-' : ' ';
    out += sci.substr(0, e);
    out += 'E';
    out += sci[e + 1];
    const std::string_view digits = sci.substr(e + 2);
    out.append(4 - digits.size(), '0');
    out += digits;
    return out;
}

arofdoubleM TextToFloatArray(std::string_view text, int skip)
{
    arofdoubleM out;
    scanTokens(text, skip, [&](std::string_view token) {
        const std::string t = withFirstCommaAsPoint(token);
        double v;
        if (t != "." && parseNumber(t, v))
            out.push_back(v);
    });
    return out;
}

arofintM TextToIntArray(std::string_view text, int skip)
{
    arofintM out;
    scanTokens(text, skip, [&](std::string_view token) {
        double v;
        if (!parseNumber(withFirstCommaAsPoint(token), v))
            return;
        const double r = std::nearbyint(v);
        // A number outside the 32-bit range is unusable like any non-number.
        if (r >= -2147483648.0 && r <= 2147483647.0)
            out.push_back(std::int32_t(r));
    });
    return out;
}

arofstrM TextToStrArray(std::string_view text, int skip)
{
    arofstrM out;
    scanTokens(text, skip, [&](std::string_view token) { out.emplace_back(token); });
    return out;
}

FieldNumbers::FieldNumbers(std::string_view text, char separator)
{
    const auto add = [this](std::string_view field) {
        while (!field.empty() && isSeparator(field.front()))
            field.remove_prefix(1);
        while (!field.empty() && isSeparator(field.back()))
            field.remove_suffix(1);
        const bool one = !field.empty() && std::none_of(field.begin(), field.end(), isSeparator);
        const arofdoubleM v = one ? TextToFloatArray(field, 0) : arofdoubleM{};
        values_.push_back(v.size() == 1 ? std::optional<double>(v[0]) : std::nullopt);
    };
    if (separator == ' ') {
        scanTokens(text, 0, add);
        return;
    }
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        add(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
}

std::optional<double> FieldNumbers::real(std::size_t i) const
{
    return i < values_.size() ? values_[i] : std::nullopt;
}

std::optional<std::int32_t> FieldNumbers::integer(std::size_t i) const
{
    return integer(i, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

std::optional<std::int32_t> FieldNumbers::integer(std::size_t i, std::int32_t lo, std::int32_t hi) const
{
    const std::optional<double> v = real(i);
    if (!v)
        return std::nullopt;
    const double r = std::nearbyint(*v);
    if (!(r >= lo && r <= hi))
        return std::nullopt;
    return std::int32_t(r);
}

arofcomplexM TextToComplexArray(std::string_view text, int skip)
{
    return DoublesToComplexArray(TextToFloatArray(text, skip));
}

std::string IntArrayToText(const arofintM &values, std::string_view prefix)
{
    std::string out(prefix);
    for (std::size_t i = 0; i < values.size(); i++) {
        if (i > 0)
            out += ' ';
        out += std::to_string(values[i]);
    }
    return out;
}

std::string FloatArrayToText(const arofdoubleM &values, std::string_view prefix, int decimals, int mode)
{
    std::string out(prefix);
    for (std::size_t i = 0; i < values.size(); i++) {
        if (i > 0)
            out += ' ';
        out += FloatToTextAuto(decimals, mode, values[i]);
    }
    return out;
}

std::string ComplexArrayToText(const arofcomplexM &values, std::string_view prefix, int decimals, int mode)
{
    return FloatArrayToText(ComplexToDoubles(values), prefix, decimals, mode);
}

namespace
{

// Removes up to two trailing "0" characters from the end of text.
void dropTwoTrailingZeros(std::string &text)
{
    for (int k = 0; k < 2 && !text.empty() && text.back() == '0'; k++)
        text.pop_back();
}

// v with one digit before the point and `decimals` after, "^" for the exponent mark, no "+"
// and no leading zeros in the exponent: 1.2345^-5, 3^7.
std::string caretExponentText(double v, int decimals)
{
    std::string buf(std::size_t(decimals) + 40, '\0');
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, decimals);
    buf.resize(std::size_t(res.ptr - buf.data()));
    const std::size_t e = buf.find('e');
    if (e == std::string::npos) // NaN or infinity
        return buf;
    std::string out = buf.substr(0, e) + '^';
    if (buf[e + 1] == '-')
        out += '-';
    std::size_t p = e + 2;
    while (p + 1 < buf.size() && buf[p] == '0')
        p++;
    out += buf.substr(p);
    return out;
}

} // namespace

std::string FormatAgainstNeighbours(int index, const arofdoubleM &values, double scale)
{
    if (index < 0 || std::size_t(index) >= values.size())
        throw RangeError("FormatAgainstNeighbours: index outside the values");
    if (values[index] == 0.0)
        return "0";
    const double v = values[index] * scale;
    long long r = 0;
    const std::size_t n = values.size();
    if (n == 1) {
        const double L = PortableLog10(std::fabs(values[0]));
        if (L < 0)
            r = -(long long)std::floor(L);
        r = std::min(r, 5LL);
    } else {
        double gap;
        if (index == 0)
            gap = std::fabs(v - values[1] * scale);
        else if (std::size_t(index) == n - 1)
            gap = std::fabs(v - values[n - 2] * scale);
        else
            gap =
                std::min(std::fabs(v - values[index - 1] * scale), std::fabs(v - values[index + 1] * scale));
        if (gap > 0 && PortableLog10(gap) < 0)
            r = -(long long)std::floor(PortableLog10(gap));
    }
    const int decimals = int(r);
    std::string text = fixedText(v, decimals);
    if (text.size() > 7) {
        std::string exp = caretExponentText(v, decimals);
        if (exp.size() >= text.size()) {
            text = exp;
            if (text.find('.') != std::string::npos) {
                const std::size_t caret = text.find('^');
                std::string mantissa = text.substr(0, caret);
                dropTwoTrailingZeros(mantissa);
                text = mantissa + text.substr(caret);
            }
        }
    } else if (text.find('.') != std::string::npos) {
        dropTwoTrailingZeros(text);
    }
    return text;
}
