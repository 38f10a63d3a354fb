// Sorting, the median, linear interpolation in tables and the Akima spline.
#include "numerics/Numerics.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

// Repeats passes until one makes no swap, so an already sorted array costs one pass and the worst
// case is quadratic. Equal values are never swapped, so their order is kept. Any comparison with a
// NaN is false, so a NaN is never moved by its own comparisons.
void BubbleSortDoubles(arofdoubleM &values)
{
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (std::size_t i = 1; i < values.size(); i++)
            if (values[i - 1] > values[i]) {
                std::swap(values[i - 1], values[i]);
                swapped = true;
            }
    }
}

// NaN counts as missing like NoValue: it has no place in the order.
double MedianOfArray(const arofdoubleM &values)
{
    arofdoubleM kept;
    kept.reserve(values.size());
    for (double v : values)
        if (v != NoValue && !std::isnan(v))
            kept.push_back(v);
    const std::size_t n = kept.size();
    // An empty input gives 0, while an input whose values are all NoValue or NaN gives NoValue.
    if (n == 0)
        return values.empty() ? 0.0 : NoValue;
    if (n == 1)
        return kept[0];
    // Both this average and the even-count one below are formed in long double and rounded once.
    // For example, {1, NoValue, 3, 2} keeps {1, 3, 2}, sorts it to {1, 2, 3} and returns the
    // middle value, 2.
    if (n == 2)
        return double(((long double)kept[0] + kept[1]) / 2);
    // O(n log n): a borehole log of 10^5 values is a moment, not minutes.
    std::sort(kept.begin(), kept.end());
    if (n % 2 == 1)
        return kept[(n - 1) / 2];
    return double(((long double)kept[n / 2 - 1] + kept[n / 2]) / 2);
}

double InterpolateLinear(double x, double x0, double x1, double y0, double y1)
{
    // Equal ordinates return y0 as it is, even when x0 == x1 or x lies outside the pair.
    if (y0 == y1)
        return y0;
    const long double dx = (long double)x - x0, span = (long double)x1 - x0;
    // Exactly at x1, y1 comes back without rounding through q. There is no clamping, so x outside
    // [x0, x1] extrapolates along the line. For example, x=2 between (1,10) and (3,20) gives q=0.5
    // and 15.
    if (dx == span)
        return y1;
    if (span == 0.0L) // no line through the two points: the value of the side x lies on
        return x < x0 ? y0 : y1;
    const double q = double(dx / span);
    return double(y0 + ((long double)y1 - y0) * q);
}

double InterpolateInTable(const arofdoubleM &xs, const arofdoubleM &ys, double x)
{
    const std::size_t n = xs.size();
    if (ys.size() < n)
        throw RangeError("table interpolation: fewer ordinates than abscissas");
    if (n == 0)
        return 0.0;
    if (n == 1)
        return ys[0];
    std::size_t i = 0;
    // Assumes xs is ascending and stops at the first xs[i] >= x. A NaN x never stops, so it
    // reaches i == n and gets the last ordinate.
    while (i < n && !(x <= xs[i]))
        i++;
    // Outside the table the end ordinate is held; nothing is extrapolated.
    if (i == 0)
        return ys[0];
    if (i == n)
        return ys[n - 1];
    return InterpolateLinear(x, xs[i - 1], xs[i], ys[i - 1], ys[i]);
}

arofdoubleM ResampleTable(const arofdoubleM &newXs, const arofdoubleM &xs, const arofdoubleM &ys)
{
    const std::size_t n = xs.size();
    if (n == 0 || ys.size() < n)
        throw RangeError("resampling: empty table or fewer ordinates than abscissas");
    arofdoubleM out(newXs.size());
    // newXs must be ascending for this to be right: i only moves forward, so the whole resampling
    // takes O(n + m) steps instead of a scan for each abscissa.
    std::size_t i = 0; // carried from one abscissa to the next
    for (std::size_t k = 0; k < newXs.size(); k++) {
        const double x = newXs[k];
        while (i < n && x > xs[i])
            i++;
        if (i == 0)
            out[k] = ys[0];
        else if (i == n)
            out[k] = ys[n - 1];
        else
            out[k] = InterpolateLinear(x, xs[i - 1], xs[i], ys[i - 1], ys[i]);
    }
    return out;
}

double InterpolateInPairs(const arofcomplexM &pairs, double x)
{
    arofdoubleM xs(pairs.size()), ys(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); i++) {
        // Each pair's real part is the abscissa and its imaginary part the ordinate.
        xs[i] = pairs[i].re;
        ys[i] = pairs[i].im;
    }
    return InterpolateInTable(xs, ys, x);
}

long double AkimaEndSlope(long double xa, long double fa, long double xb, long double fb, long double xc,
                          long double fc, long double t)
{
    const long double p = xb - xa, q = xc - xa;
    // Fits the parabola fa + B(x-xa) + A(x-xa)^2 through the three points and returns its slope at
    // t. For (0,0), (1,1), (2,4): A = 1, B = 0, and the slope at t=2 is 4.
    const long double A = (fc - fa - (q / p) * (fb - fa)) / (q * q - p * q);
    const long double B = (fb - fa - A * p * p) / p;
    return 2 * A * (t - xa) + B;
}

void BuildAkimaSplineInto(const arofdoubleM &xs, const arofdoubleM &ys, int N, arofdoubleM &table)
{
    if (N < 5)
        throw std::invalid_argument("BuildAkimaSpline: N<5!");
    if (xs.size() < std::size_t(N) || ys.size() < std::size_t(N))
        throw RangeError("BuildAkimaSpline: fewer points than N");
    // Scratch of the calling thread, grown once: tables built over and over allocate nothing.
    thread_local arofdoubleM x, y;
    thread_local std::vector<long double> s, w, d;
    x.assign(xs.begin(), xs.begin() + N);
    y.assign(ys.begin(), ys.begin() + N);
    bool increasing = true, decreasing = true;
    for (int k = 1; k < N; k++) {
        increasing = increasing && x[k] > x[k - 1];
        decreasing = decreasing && x[k] < x[k - 1];
    }
    if (decreasing) {
        std::reverse(x.begin(), x.end());
        std::reverse(y.begin(), y.end());
    } else if (!increasing) { // sort by x, carrying y along (abscissas must be distinct)
        std::vector<int> order(N);
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&](int a, int b) { return x[a] < x[b]; });
        arofdoubleM sx(N), sy(N);
        for (int k = 0; k < N; k++) {
            sx[k] = x[order[k]];
            sy[k] = y[order[k]];
        }
        x.swap(sx);
        y.swap(sy);
    }
    s.assign(N - 1, 0.0L);
    w.assign(N - 1, 0.0L);
    d.assign(N, 0.0L);
    for (int k = 0; k < N - 1; k++)
        s[k] = ((long double)y[k + 1] - y[k]) / ((long double)x[k + 1] - x[k]);
    // w[k] is the change of slope at point k and weights the Akima average below. When both
    // neighbouring weights are zero, the interval lengths weight the average instead.
    for (int k = 1; k < N - 1; k++)
        w[k] = std::fabs(s[k] - s[k - 1]);
    for (int k = 2; k < N - 2; k++) {
        if (std::fabs(w[k - 1]) + std::fabs(w[k + 1]) != 0.0L)
            d[k] = (w[k + 1] * s[k - 1] + w[k - 1] * s[k]) / (w[k + 1] + w[k - 1]);
        else
            d[k] = (((long double)x[k + 1] - x[k]) * s[k - 1] + ((long double)x[k] - x[k - 1]) * s[k]) /
                   ((long double)x[k + 1] - x[k - 1]);
    }
    // Points 0, 1, N-2 and N-1 lack the two neighbours on each side that Akima's formula needs, so
    // their slopes come from the parabola through the three end points.
    for (int k : {0, 1})
        d[k] = AkimaEndSlope(x[0], y[0], x[1], y[1], x[2], y[2], x[k]);
    for (int k : {N - 2, N - 1})
        d[k] = AkimaEndSlope(x[N - 3], y[N - 3], x[N - 2], y[N - 2], x[N - 1], y[N - 1], x[k]);

    // Table layout: [0] holds the table size 5N-1, [1] holds 3, [2] holds N, then the N sorted
    // abscissas. For each of the N-1 intervals follow four cubic coefficients in t = x - x[k],
    // matching y and the slopes d at both ends of the interval.
    table.resize(std::size_t(5 * N - 1));
    table[0] = 5.0 * N - 1;
    table[1] = 3;
    table[2] = N;
    std::copy(x.begin(), x.end(), table.begin() + 3);
    for (int k = 0; k < N - 1; k++) {
        const long double h = (long double)x[k + 1] - x[k];
        const long double dy = (long double)y[k + 1] - y[k];
        double *c = &table[std::size_t(3 + N + 4 * k)];
        c[0] = y[k];
        c[1] = double(d[k]);
        c[2] = double((3 * dy - 2 * d[k] * h - d[k + 1] * h) / (h * h));
        c[3] = double((-2 * dy + d[k] * h + d[k + 1] * h) / (h * h * h));
    }
}

arofdoubleM BuildAkimaSpline(const arofdoubleM &xs, const arofdoubleM &ys, int N)
{
    arofdoubleM table;
    BuildAkimaSplineInto(xs, ys, N, table);
    return table;
}

double EvaluateAkimaSpline(const arofdoubleM &table, double x)
{
    if (table.size() < 3)
        throw RangeError("EvaluateAkimaSpline: not a spline table");
    const int N = RoundToInt(table[2]);
    if (N < 2 || table.size() < std::size_t(5 * N - 1))
        throw RangeError("EvaluateAkimaSpline: not a spline table");
    // Bisects the abscissa block table[3..N+2] for l with table[l] < x <= table[l+1]. An x below
    // the first abscissa stays in the first interval and one above the last goes to the last, both
    // extrapolated by that interval's cubic. With N=5 and x in the second interval, l=4 and the
    // coefficients start at 12.
    int l = 3, r = N + 2;
    while (l != r - 1) {
        const int m = (l + r) / 2;
        if (table[m] >= x)
            r = m;
        else
            l = m;
    }
    const long double t = (long double)x - table[l];
    const double *c = &table[std::size_t(3 + N + 4 * (l - 3))];
    // Horner's scheme in long double, rounded to double once.
    return double(c[0] + t * (c[1] + t * (c[2] + t * (long double)c[3])));
}
