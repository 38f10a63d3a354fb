/*
 * Turns doubles into axis label text. formatFloat parses a picture format into a Picture, which
 * holds the prefix, integer zeros, grouping, decimal zeros and optional digits, the exponent spec
 * and the suffix texts. From that it builds either fixed text through fixedDigits or a scientific
 * mantissa with a padded exponent. An empty format and non-finite values fall back to
 * formatGeneral, which uses std::to_chars so the decimal point is '.' and picks plain or E
 * notation from the rounded exponent. readNumberTolerant wraps the numeric library's checked
 * reader.
 */
#include "chart/FormatFloat.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "numerics/Numerics.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qelt
{

namespace
{

// Splits a picture format into its parts, dropping quoted literals into the given positions.
struct Picture {
    int intZeros = 0;      // '0' placeholders before the decimal point
    bool grouping = false; // ',' before the decimal point
    int decZeros = 0;      // '0' after the point
    int decHashes = 0;     // '#' after the point (optional digits)
    bool scientific = false;
    bool expPlus = false; // "e+": always a sign; "e-": only negative
    int expDigits = 1;
    QString mantissaSuffix; // quoted text after the mantissa digits
    QString prefix;
    QString suffix;
};

Picture parsePicture(const QString &f)
{
    Picture p;
    bool afterPoint = false;
    bool seenDigit = false;
    for (int i = 0; i < f.size(); ++i) {
        const QChar c = f[i];
        if (c == '"' || c == '\'') {
            // An unclosed quote takes the rest of the format as literal text (mid with -1) and
            // ends the scan.
            const int end = f.indexOf(c, i + 1);
            const QString lit = f.mid(i + 1, end < 0 ? -1 : end - i - 1);
            // Quoted text goes to the suffix once the exponent has been seen, to mantissaSuffix
            // after any placeholder or point, and otherwise to the prefix.
            if (p.scientific)
                p.suffix += lit;
            else if (seenDigit)
                p.mantissaSuffix += lit;
            else
                p.prefix += lit;
            i = end < 0 ? f.size() : end;
            continue;
        }
        // After the exponent, every unquoted character is suffix text as well.
        if (p.scientific) {
            p.suffix += c;
            continue;
        }
        // 'e' or 'E' starts the exponent only when '+' or '-' follows it. The zeros after the sign
        // count the exponent's minimum digits, at least one. For example, "0.00e+000" gives
        // expPlus true and expDigits 3.
        if ((c == 'e' || c == 'E') && i + 1 < f.size() && (f[i + 1] == '+' || f[i + 1] == '-')) {
            p.scientific = true;
            p.expPlus = f[i + 1] == '+';
            int j = i + 2;
            int n = 0;
            while (j < f.size() && f[j] == '0') {
                ++n;
                ++j;
            }
            p.expDigits = std::max(1, n);
            // j - 1 is used because the loop's ++i then lands on the first character after the
            // exponent zeros.
            i = j - 1;
            continue;
        }
        if (c == '.') {
            afterPoint = true;
            seenDigit = true;
        } else if (c == ',') {
            // A comma after the point is ignored.
            if (!afterPoint)
                p.grouping = true;
        } else if (c == '0') {
            seenDigit = true;
            if (afterPoint)
                ++p.decZeros;
            else
                ++p.intZeros;
        } else if (c == '#') {
            seenDigit = true;
            // A '#' before the point only marks that a digit has been seen and adds no minimum, so
            // "##0" and "0" both ask for one integer digit.
            if (afterPoint)
                ++p.decHashes;
        } else if (seenDigit) {
            p.mantissaSuffix += c;
        } else {
            p.prefix += c;
        }
    }
    return p;
}

QString groupThousands(const QString &digits)
{
    QString out;
    const int n = digits.size();
    for (int i = 0; i < n; ++i) {
        // A comma goes before each position whose remaining digit count is a multiple of three.
        // For "1234567", n is 7, so commas go in at i 1 and 4, giving "1,234,567".
        if (i > 0 && (n - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

// Fixed notation of |v| with up to maxDec decimals, at least minDec.
QString fixedDigits(double a, int minDec, int maxDec, int minInt, bool grouping)
{
    char buf[400];
    // The value is rounded to maxDec decimals first, then trailing zeros are trimmed down to
    // minDec. For a 2.5 with minDec 1 and maxDec 3, "2.500" becomes "2.5".
    std::snprintf(buf, sizeof buf, "%.*f", maxDec, a);
    QString s = QString::fromLatin1(buf);
    QString ip = s;
    QString fp;
    const int dot = s.indexOf('.');
    if (dot >= 0) {
        ip = s.left(dot);
        fp = s.mid(dot + 1);
    }
    while (fp.size() > minDec && fp.endsWith('0'))
        fp.chop(1);
    // With no integer zeros requested, a lone "0" is dropped when decimals remain, so 0.25 with
    // "#.##" reads ".25". With no decimals it stays, so zero still shows "0".
    if (ip == "0" && minInt == 0 && !fp.isEmpty())
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend('0');
    if (grouping)
        ip = groupThousands(ip);
    return fp.isEmpty() ? ip : ip + '.' + fp;
}

bool isZeroText(const QString &digits)
{
    // A text with no digit from 1 to 9 reads as zero. This lets -0.001 formatted as "0.0" (giving
    // "0.0") lose its minus sign.
    for (QChar c : digits)
        if (c >= '1' && c <= '9')
            return false;
    return true;
}

} // namespace

QString formatGeneral(double v)
{
    return formatGeneral(v, 15);
}

QString formatGeneral(double v, int digits)
{
    digits = std::clamp(digits, 1, 17);
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (v == 0)
        return QStringLiteral("0");
    // to_chars: "." whatever the C locale says (style texts must read back anywhere).
    char buf[400];
    // Scientific output with digits - 1 decimals rounds to the requested significant digits before
    // the exponent is read. So 99999.7 at 5 digits gives 1.0000e+05, exp is 5, and the E form
    // "1E5" is chosen.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const std::string sci(buf, r.ptr);
    const std::size_t e = sci.find('e');
    const int exp = std::atoi(sci.c_str() + e + 1);
    // Plain form is used for exponents from -4 to digits - 1. Writing digits - 1 - exp decimals
    // keeps the same significant digits: 0.00012345 at 15 digits has exp -4 and gets 18 decimals.
    if (exp >= -4 && exp < digits) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, std::max(0, digits - 1 - exp));
        QString s = QString::fromLatin1(buf, int(r.ptr - buf));
        // Zeros are trimmed only when there is a point, so an integer such as "100" keeps its
        // zeros.
        if (s.contains('.')) {
            while (s.endsWith('0'))
                s.chop(1);
            if (s.endsWith('.'))
                s.chop(1);
        }
        return s;
    }
    // The mantissa is the text before 'e'. QString::number writes the exponent with no plus sign
    // or padding.
    QString m = QString::fromLatin1(sci.c_str(), int(e));
    if (m.contains('.')) {
        while (m.endsWith('0'))
            m.chop(1);
        if (m.endsWith('.'))
            m.chop(1);
    }
    return m + 'E' + QString::number(exp);
}

QString formatFloat(const QString &format, double v)
{
    if (format.isEmpty() || !std::isfinite(v))
        return formatGeneral(v);
    const Picture p = parsePicture(format);
    // signbit also catches -0.0. The minus is added back only when the fixed text shows a nonzero
    // digit, or when the scientific value is nonzero.
    const bool neg = std::signbit(v);
    const double a = std::fabs(v);
    QString body;
    if (p.scientific) {
        const int maxDec = p.decZeros + p.decHashes;
        int exp = 0;
        double m = 0;
        if (a != 0) {
            char buf[64];
            // %e rounds the mantissa to maxDec decimals before the exponent is read. So 9.96 with
            // one decimal gives "1.0e+01", and the exponent is 1.
            std::snprintf(buf, sizeof buf, "%.*e", maxDec, a);
            exp = std::atoi(std::strchr(buf, 'e') + 1);
            *std::strchr(buf, 'e') = 0;
            m = std::atof(buf);
        }
        // The mantissa always has one integer digit, no grouping and a lowercase 'e'. The exponent
        // gets its sign and is then zero-padded: exponent 5 with "0.0e-00" gives "e05", and with
        // "e+" gives "e+05".
        body = fixedDigits(m, p.decZeros, maxDec, 1, false) + p.mantissaSuffix + 'e';
        if (exp < 0)
            body += '-';
        else if (p.expPlus)
            body += '+';
        body += QString::number(std::abs(exp)).rightJustified(p.expDigits, '0');
        if (neg && a != 0)
            body.prepend('-');
        return p.prefix + body + p.suffix;
    }
    // Example: "#,##0.0#" with 1234.5 gives intZeros 1, grouping on, decZeros 1 and decHashes 1.
    // "1234.50" is trimmed to "1234.5" and then grouped to "1,234.5".
    body = fixedDigits(a, p.decZeros, p.decZeros + p.decHashes, p.intZeros, p.grouping);
    if (neg && !isZeroText(body))
        body.prepend('-');
    return p.prefix + body + p.mantissaSuffix + p.suffix;
}

bool readNumberTolerant(const QString &text, double &value)
{
    const double v = TextToFloatChecked(text.toStdString(), false, 0, 0);
    // The checked reader returns NoValue for text it cannot use. In that case value is left
    // untouched.
    if (v == NoValue)
        return false;
    value = v;
    return true;
}

} // namespace qelt
