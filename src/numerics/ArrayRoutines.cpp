/*
 * Helpers over the numeric vector types: interleaved doubles to complex pairs and back, fills,
 * copies with one element inserted or removed, element-wise log and exp, a relative comparison,
 * and extremes. The extremes routines share an Extreme rule picked by max/min and mode; extremeOf
 * applies it to one array, and extremeOf2D combines the row results.
 */
#include "numerics/ExtendedMath.h"
#include "numerics/Numerics.h"
#include <algorithm>
#include <cmath>

arofcomplexM DoublesToComplexArray(const arofdoubleM &values)
{
    // An odd trailing double is dropped: 5 values give 2 complex numbers.
    arofcomplexM out(values.size() / 2);
    for (std::size_t k = 0; k < out.size(); k++)
        out[k] = {values[2 * k], values[2 * k + 1]};
    return out;
}

arofdoubleM ComplexToDoubles(const arofcomplexM &values)
{
    arofdoubleM out(values.size() * 2);
    for (std::size_t k = 0; k < values.size(); k++) {
        out[2 * k] = values[k].re;
        out[2 * k + 1] = values[k].im;
    }
    return out;
}

void FillDoubleArray(arofdoubleM &values, double value)
{
    std::fill(values.begin(), values.end(), value);
}
void FillIntArray(arofintM &values, std::int32_t value)
{
    std::fill(values.begin(), values.end(), value);
}
void FillBoolArray(arofboolM &values, bool value)
{
    std::fill(values.begin(), values.end(), value);
}
void FillComplexArray(arofcomplexM &values, complex value)
{
    std::fill(values.begin(), values.end(), value);
}

void FillDoubleArray2D(ararofdoubleM &table, double value)
{
    for (auto &row : table)
        FillDoubleArray(row, value);
}

void FillDoubleArray3D(arararofdoubleM &tables, double value)
{
    for (auto &table : tables)
        FillDoubleArray2D(table, value);
}

namespace
{

// Shared by the two inserts: shift up from index, then write value unless it is the marker.
template <typename T>
std::vector<T> insertAt(const std::vector<T> &values, std::size_t index, T value, T marker)
{
    // [a, b, c] with index 1 and x gives [a, x, b, c]; with the marker it gives [a, b, b, c]. An
    // index at or past the end appends, or leaves a trailing T(0) when given the marker.
    std::vector<T> out(values.size() + 1, T(0));
    std::copy(values.begin(), values.end(), out.begin());
    for (std::size_t i = values.size(); i > index; i--)
        out[i] = out[i - 1];
    if (value != marker)
        out[std::min(index, values.size())] = value;
    return out;
}

template <typename V> V deleteAt(const V &values, int index)
{
    if (values.empty())
        throw RangeError("delete from an empty array");
    if (index < 0)
        throw RangeError("delete at a negative index");
    // An index past the end removes the last element: with size 3 and index 7, element 2 is
    // removed.
    const std::size_t at = std::min(std::size_t(index), values.size() - 1);
    V out(values);
    out.erase(out.begin() + std::ptrdiff_t(at));
    return out;
}

} // namespace

arofdoubleM InsertDoubleAt(const arofdoubleM &values, int index, double value)
{
    // A negative index inserts at the front.
    return insertAt(values, std::size_t(std::max(index, 0)), value, NoValue);
}

arofintM InsertIntAt(const arofintM &values, int index, std::int32_t value)
{
    if (index < 0)
        throw RangeError("insert at a negative index");
    // A value equal to 123456 is never written.
    return insertAt(values, std::size_t(index), value, std::int32_t(123456));
}

arofdoubleM DeleteDoubleAt(const arofdoubleM &values, int index)
{
    return deleteAt(values, index);
}
arofboolM DeleteBoolAt(const arofboolM &values, int index)
{
    return deleteAt(values, index);
}

arofdoubleM LnArray(const arofdoubleM &values)
{
    arofdoubleM out(values.size());
    for (std::size_t i = 0; i < values.size(); i++)
        out[i] = double(ExtendedLog(values[i]));
    return out;
}

ararofdoubleM LnArray2D(const ararofdoubleM &table)
{
    ararofdoubleM out;
    out.reserve(table.size());
    for (const auto &row : table)
        out.push_back(LnArray(row));
    return out;
}

arofdoubleM ExpArray(const arofdoubleM &values)
{
    arofdoubleM out(values.size());
    for (std::size_t i = 0; i < values.size(); i++)
        out[i] = double(ExtendedExp(values[i]));
    return out;
}

bool ArraysNearlyEqual(const arofdoubleM &a, const arofdoubleM &b, double tolerance)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        // Differences are relative to the larger magnitude, with 1e-9 added so two zeros do not
        // divide by zero: 1.0 against 1.001 gives about 0.000999. Two empty arrays match.
        const long double x = a[i], y = b[i];
        const long double rel = std::fabs(x - y) / (std::max(std::fabs(x), std::fabs(y)) + 1e-9L);
        if (rel > tolerance)
            return false;
    }
    return true;
}

namespace
{

// The rules of one extremes routine: its sentinel, which values qualify, and when a qualifying
// value beats the running result (which may still be the sentinel).
struct Extreme {
    double sentinel;
    bool (*qualifies)(double);
    bool (*better)(double v, double current);
};

Extreme extremeRule(bool max, int mode)
{
    // These lambdas capture nothing, so they convert to the function pointers that Extreme holds.
    static const auto any = [](double) { return true; };
    static const auto positive = [](double v) { return v > 0.0; };
    static const auto negative = [](double v) { return v < 0.0; };
    switch (mode) {
    case 0:
        if (max)
            return {-1e20, any, [](double v, double c) { return v > c; }};
        return {1e20, any, [](double v, double c) { return v < c; }};
    case 1:
        if (max)
            return {-1e20, positive, [](double v, double c) { return v > c; }};
        // Both mode 1 rules start at -1e20; the min rule accepts anything while the result is
        // still negative, so the first positive replaces the sentinel.
        return {-1e20, positive, [](double v, double c) { return v < c || c < 0.0; }};
    // In mode 2 the max rule keeps the most negative value and the min rule the negative value
    // nearest zero.
    case 2:
        if (max)
            return {1e20, negative, [](double v, double c) { return v < c; }};
        return {1e20, negative, [](double v, double c) { return v > c || c > 0.0; }};
    default:
        // This throws even for an empty array.
        throw RangeError("extremes: mode must be 0, 1 or 2");
    }
}

// Returns whether anything qualified; the first element qualifying is taken as it stands.
bool extremeOf(const arofdoubleM &values, const Extreme &rule, double &result)
{
    double current = rule.sentinel;
    bool found = false;
    for (std::size_t i = 0; i < values.size(); i++) {
        const double v = values[i];
        if (v == NoValue || !rule.qualifies(v))
            continue;
        if (i == 0 || rule.better(v, current)) {
            current = v;
            found = true;
        }
    }
    // If nothing qualifies, the sentinel is returned: in mode 1, the max of [-3, -1] is -1e20.
    result = current;
    return found;
}

double extremeOf2D(const ararofdoubleM &table, const Extreme &rule)
{
    double current = rule.sentinel;
    bool found = false;
    for (const auto &row : table) {
        double r;
        if (!extremeOf(row, rule, r))
            continue; // a row that found nothing hides nothing
        // The first row that found a value is taken as it stands; later rows must beat it. An
        // empty table gives the sentinel.
        if (!found || rule.better(r, current))
            current = r;
        found = true;
    }
    return current;
}

} // namespace

double MaxOfArray(const arofdoubleM &values, int mode)
{
    double r;
    // The found flag is dropped, so the sentinel is the only sign that nothing qualified.
    extremeOf(values, extremeRule(true, mode), r);
    return r;
}

double MinOfArray(const arofdoubleM &values, int mode)
{
    double r;
    extremeOf(values, extremeRule(false, mode), r);
    return r;
}

double MaxOfArray2D(const ararofdoubleM &table, int mode)
{
    return extremeOf2D(table, extremeRule(true, mode));
}
double MinOfArray2D(const ararofdoubleM &table, int mode)
{
    return extremeOf2D(table, extremeRule(false, mode));
}
