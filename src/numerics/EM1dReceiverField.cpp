// Receiver field assembly from the kernel's Hankel sums, and the loop-optimised
// filters that fold a loop or wire source and a vertical-magnetic receiver into one
// weight per wavenumber.
#include "numerics/EM1d.h"

#include "numerics/ComplexMath.h"
#include "numerics/LoopWeights.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace em1d
{

namespace
{

// Reads one kernel sum with both indices checked, throwing a RangeError that names the row and
// index rather than reading outside the table. Rows 0 to 5 are indexed by distance; row 6 is
// indexed by receiver and holds the folded loop-filtered value.
const complex &sumAt(const ararofcomplexM &sums, int row, std::int32_t index)
{
    if (row < 0 || static_cast<std::size_t>(row) >= sums.size() || index < 0 ||
        static_cast<std::size_t>(index) >= sums[static_cast<std::size_t>(row)].size())
        throw RangeError("receiver field: kernel sum [" + std::to_string(row) + "][" + std::to_string(index) +
                         "] outside the table");
    return sums[static_cast<std::size_t>(row)][static_cast<std::size_t>(index)];
}

// The shape of a receiver's flat offset lists, checked against their lengths (a record built by
// hand or cut short is refused rather than read past its end).
struct OffsetShape {
    // Negative counts in the record are clamped to zero here, so a bad count shows up as a length
    // mismatch instead of a huge size.
    std::size_t segments = 0, sourcePoints = 0, rows = 0, points = 0;
};

OffsetShape offsetShape(const ABCDMNOPrecords &rx)
{
    OffsetShape shape;
    shape.segments = rx.SegmentLengths.size();
    shape.sourcePoints = static_cast<std::size_t>(std::max(rx.SourcePoints, 0));
    shape.rows = static_cast<std::size_t>(std::max(rx.OffsetRows, 0));
    shape.points = static_cast<std::size_t>(std::max(rx.ReceiverPoints, 0));
    // The flat lists must hold exactly one entry per (segment, source point, row, point). For
    // example, 4 segments, 3 source points, 2 rows and 2 points need 48 offsets and 48 radius
    // indices, and at least 4 directions; a negative count gives n = 0, so any non-empty list is
    // refused.
    const std::size_t n = shape.segments * shape.sourcePoints * shape.rows * shape.points;
    if (rx.Offsets.size() != n || rx.OffsetRadii.size() != n || rx.Directions.size() < shape.segments)
        throw RangeError("receiver field: the receiver's offsets do not match its segments and points");
    return shape;
}

double radiusAt(const Engine &engine, std::int32_t index)
{
    // Checked lookup of a distance index into the engine's distance list; each offset and end
    // point carries such an index, not the distance itself.
    if (index < 0 || static_cast<std::size_t>(index) >= engine.RadiusList.size())
        throw RangeError("receiver field: distance index outside the distance list");
    return engine.RadiusList[static_cast<std::size_t>(index)];
}

} // namespace

// Builds the field by Gauss-Legendre quadrature: for each segment, row and receiver point it sums
// over source points into a, b and c, then folds b and c through the segment's direction into a.
// It then weights a by the row and point weights and scales each segment by GeometryFactor / (2
// pi).
complex ReceiverField(const Engine &engine, const multireceiver &setup, int receiverIndex,
                      const ararofcomplexM &sums, double omega)
{
    if (receiverIndex < 0 || static_cast<std::size_t>(receiverIndex) >= setup.Receivers.size())
        throw RangeError("receiver field: receiver index outside the receiver list");
    const ABCDMNOPrecords &rx = setup.Receivers[static_cast<std::size_t>(receiverIndex)];
    // Loop-filtered receivers already have their whole field in the kernel's row 6, so no
    // quadrature is done here.
    if (rx.LoopFiltered)
        return sumAt(sums, 6, receiverIndex);

    const std::int32_t st = setup.SourceType;
    const std::int32_t kind = rx.Kind;
    const bool electric = kind == ReceiverEPoint || kind == ReceiverEWire;
    const bool verticalH = kind == ReceiverLoop || kind == ReceiverHz;
    // The source type and receiver kind are fixed for the call, so exactly one branch of the inner
    // chain is taken for every offset.
    const bool lineSource = st == SourceHED || st == SourceWire || st == SourceLoop;
    // Pairs without a formula are refused by the set-up; refuse them here too rather
    // than return a field of zero.
    if ((lineSource && verticalH) || (st == SourceHMD && electric) || st < SourceVMD || st > SourceHMD)
        throw EngineError("receiver field: source type " + std::to_string(st) + " with receiver kind " +
                          std::to_string(kind) + " is not supported");

    // i omega mu0, the factor applied to the electric-receiver terms.
    const complex iwm = {0.0, omega * mu0};
    complex z{};
    const OffsetShape shape = offsetShape(rx);
    const std::size_t np = shape.rows, nq = shape.points;
    for (std::size_t i = 0; i < shape.segments; ++i) {
        const complex d = rx.Directions[i];
        complex zi{};
        for (std::size_t p = 0; p < np; ++p)
            for (std::size_t q = 0; q < nq; ++q) {
                // Reset for each (row, point): a ends as that point's value, while b and c gather
                // two field components before the direction is applied.
                complex a{}, b{}, c{};
                for (std::size_t k = 0; k < shape.sourcePoints; ++k) {
                    const std::size_t o = rx.OffsetIndex(i, k, p, q);
                    const complex off = rx.Offsets[o];
                    const double x = off.re, y = off.im;
                    const std::int32_t m = rx.OffsetRadii[o];
                    const double r = radiusAt(engine, m);
                    // Source-point weight times segment length. With 2 source points on a 10 m
                    // segment, each of the two points has weight 1, so w = 10.
                    const double w =
                        GaussLegendreWeight(rx.SourcePoints, static_cast<int>(k)) * rx.SegmentLengths[i];
                    const double r2 = r * r, r3 = r2 * r;
                    // Branches read the kernel rows at this offset's distance index m, mixing them
                    // with x, y and r as each source and receiver pair needs.
                    if (lineSource && electric) {
                        const complex t =
                            ComplexAdd(RealTimesComplex((r2 - 2 * y * y) / r3, sumAt(sums, 2, m)),
                                       RealTimesComplex(y * y / r2, sumAt(sums, 3, m)));
                        b = ComplexAdd(b, RealTimesComplex(w, ComplexMul(iwm, t)));
                    } else if (lineSource && kind == ReceiverHPoint) {
                        const complex t =
                            ComplexAdd(RealTimesComplex(y * y / r2, sumAt(sums, 5, m)),
                                       RealTimesComplex((1 - 2 * y * y / r2) / r, sumAt(sums, 4, m)));
                        b = ComplexAdd(b, RealTimesComplex(w, t));
                    } else if (st == SourceHMD && kind == ReceiverHPoint) {
                        const complex k0 = sumAt(sums, 0, m), k1 = sumAt(sums, 1, m);
                        b = ComplexAdd(
                            b, RealTimesComplex(w, ComplexAdd(RealTimesComplex(x * x / r2, k1),
                                                              RealTimesComplex(1 / r - 2 * x * x / r3, k0))));
                        c = ComplexAdd(c, RealTimesComplex(w, ComplexSub(RealTimesComplex(2 * x * y / r3, k0),
                                                                         RealTimesComplex(x * y / r2, k1))));
                    } else if (st == SourceHMD && verticalH) {
                        a = ComplexAdd(a, RealTimesComplex(w * x / r, sumAt(sums, 2, m)));
                    } else if (st == SourceVMD && electric) {
                        const complex k0 = ComplexMul(iwm, sumAt(sums, 0, m));
                        b = ComplexAdd(b, RealTimesComplex(w * (-y / r), k0));
                        c = ComplexAdd(c, RealTimesComplex(w * (x / r), k0));
                    } else if (st == SourceVMD && kind == ReceiverHPoint) {
                        const complex k1 = sumAt(sums, 1, m);
                        b = ComplexAdd(b, RealTimesComplex(w * x / r, k1));
                        c = ComplexAdd(c, RealTimesComplex(w * y / r, k1));
                    } else { // vertical magnetic dipole, vertical magnetic receiver
                        a = ComplexAdd(a, RealTimesComplex(w, sumAt(sums, 2, m)));
                    }
                }
                // Line sources with electric or horizontal-H receivers add end-point terms once
                // per segment and receiver point. The index is e = i * nq + q, so segment 2 with
                // nq = 3 and q = 1 reads entry 7; .at() throws if the start and end lists are
                // shorter.
                if (lineSource && (electric || kind == ReceiverHPoint)) {
                    const std::size_t e = i * nq + q;
                    const complex so = rx.StartOffsets.at(e), eo = rx.EndOffsets.at(e);
                    const std::int32_t ms = rx.StartRadii.at(e), me = rx.EndRadii.at(e);
                    const double rs = radiusAt(engine, ms), re = radiusAt(engine, me);
                    if (electric) {
                        const complex ex = ComplexSub(RealTimesComplex(-eo.re / re, sumAt(sums, 0, me)),
                                                      RealTimesComplex(-so.re / rs, sumAt(sums, 0, ms)));
                        const complex ey = ComplexSub(RealTimesComplex(-eo.im / re, sumAt(sums, 1, me)),
                                                      RealTimesComplex(-so.im / rs, sumAt(sums, 1, ms)));
                        // Electric receiver: the end terms are added to b along the direction's
                        // real part, while ey alone takes the imaginary part.
                        a = ComplexAdd(RealTimesComplex(d.re, ComplexAdd(b, ex)), RealTimesComplex(d.im, ey));
                    } else {
                        const complex e = ComplexSub(RealTimesComplex(so.im / rs, sumAt(sums, 4, ms)),
                                                     RealTimesComplex(eo.im / re, sumAt(sums, 4, me)));
                        // Horizontal-H receiver: the end-point difference goes along the
                        // direction's real part and the summed b along its imaginary part.
                        a = ComplexAdd(RealTimesComplex(d.re, e), RealTimesComplex(d.im, b));
                    }
                } else if (st == SourceVMD && !verticalH) {
                    // VMD with a horizontal or electric receiver projects the two components (b,
                    // c) onto the direction d. Pairs with a vertical receiver leave a as
                    // accumulated, without d.
                    a = ComplexAdd(RealTimesComplex(d.re, b), RealTimesComplex(d.im, c));
                } else if (st == SourceHMD && kind == ReceiverHPoint) {
                    a = ComplexSub(RealTimesComplex(d.im, c), RealTimesComplex(d.re, b));
                }
                // Product of the row weight and the point weight; with one row and one point this
                // is the one-point Gauss-Legendre weight squared.
                const double wpq = GaussLegendreWeight(static_cast<int>(np), static_cast<int>(p)) *
                                   GaussLegendreWeight(static_cast<int>(nq), static_cast<int>(q));
                zi = ComplexAdd(zi, RealTimesComplex(wpq, a));
            }
        z = ComplexAdd(z, RealTimesComplex(rx.GeometryFactor / (2 * Pi), zi));
    }
    return z;
}

// True only for a loop source given as an outline, with no per-receiver source vertices and the
// source and receiver at one height. An Hz receiver also needs a vertex, and a coincident loop
// receiver needs a circle radius above zero.
bool UsesLoopOutline(const multireceiver &setup, const ABCDMNOPrecords &rx)
{
    if (!setup.SourceOutline || setup.SourceType != SourceLoop || !rx.OwnSourceVertices.empty() ||
        setup.SourceHeight != setup.ReceiverHeight)
        return false;
    return (rx.Kind == ReceiverHz && !rx.Vertices.empty()) ||
           (rx.Kind == ReceiverLoop && setup.SourceCircleRadius > 0.0);
}

namespace
{

// The loop filter of a receiver of a loop outline: its weights and static field from the engine's
// loop design, kept in the engine's list for the stations that share them.
void setupOutlineFilter(Engine &engine, multireceiver &setup, ABCDMNOPrecords &rx)
{
    // A coincident loop receiver uses the origin and an empty vertex list; an Hz receiver uses its
    // first vertex, which UsesLoopOutline guarantees exists.
    rx.LoopFiltered = true;
    const bool coincident = rx.Kind == ReceiverLoop;
    const complex point = coincident ? complex{} : rx.Vertices[0];
    const double radius = setup.SourceCircleRadius;
    const complex centre = radius > 0.0 ? setup.SourceCircleCentre : complex{};
    // As called from SetupLoopFilter, the heights are equal, so this key is 0.
    const double heightKey = setup.SourceHeight - setup.ReceiverHeight;
    const arofcomplexM receiverVertices = coincident ? arofcomplexM{} : arofcomplexM{point};
    // An existing outline filter is reused on exact equality of every key. Source vertices are
    // compared only when there is no circle, matching what is stored below. A match copies the
    // index and static field without designing anything.
    for (std::size_t f = 0; f < engine.LoopFilters.size(); ++f) {
        const loopoptfilt &lf = engine.LoopFilters[f];
        if (lf.Outline && lf.HeightKey == heightKey && lf.Kind == rx.Kind && lf.CircleRadius == radius &&
            lf.CircleCentre == centre && lf.Vertices == receiverVertices &&
            (radius > 0.0 || lf.SourceVertices == setup.SourceVertices)) {
            rx.LoopFilterIndex = static_cast<std::int32_t>(f);
            rx.StaticField = lf.StaticField;
            return;
        }
    }
    loopoptfilt lf;
    lf.Outline = true;
    lf.SourceType = setup.SourceType;
    lf.Kind = rx.Kind;
    lf.HeightKey = heightKey;
    lf.CircleRadius = radius;
    lf.CircleCentre = centre;
    lf.Vertices = receiverVertices;
    LoopOutline outline;
    outline.Radius = radius;
    outline.Centre = centre;
    // The negated test also routes a NaN radius to the vertex outline.
    if (!(radius > 0.0)) {
        lf.SourceVertices = setup.SourceVertices;
        outline.Vertices = setup.SourceVertices;
    }
    // The design is done on the engine's wavenumber grid, so a grid of another size is refused
    // before its weights could be misaligned.
    const int n = WavenumberCount(engine.Settings);
    if (engine.Wavenumbers.size() != static_cast<std::size_t>(n))
        throw RangeError("loop filter: the engine's wavenumbers are not its grid");
    engine.DesignLoop(n, WavenumberFirst, LastWavenumber(engine.Settings), outline, point, coincident,
                      lf.Weights, lf.StaticField);
    if (lf.Weights.size() != static_cast<std::size_t>(n))
        throw EngineError("loop filter: the loop design returned the wrong number of weights");
    // The free-space value of a point receiver is its static field; a wire of no thickness has
    // none on itself, and the time domain reads imaginary parts only.
    lf.Sum = coincident ? 0.0 : lf.StaticField;
    rx.StaticField = lf.StaticField;
    engine.LoopFilters.push_back(std::move(lf));
    // After push_back the new filter is the last element, so its index is size - 1.
    rx.LoopFilterIndex = static_cast<std::int32_t>(engine.LoopFilters.size() - 1);
}

} // namespace

void SetupLoopFilter(Engine &engine, multireceiver &setup, int receiverIndex)
{
    if (receiverIndex < 0 || static_cast<std::size_t>(receiverIndex) >= setup.Receivers.size())
        throw RangeError("loop filter: receiver index outside the receiver list");
    ABCDMNOPrecords &rx = setup.Receivers[static_cast<std::size_t>(receiverIndex)];
    // Unknown but for loop-filtered point receivers: gates inside a ramp are not computed.
    rx.StaticField = NAN;
    if (UsesLoopOutline(setup, rx))
        return setupOutlineFilter(engine, setup, rx);
    // The receiver's own source vertices take the station's place; read, never swapped in.
    const arofcomplexM &source = rx.OwnSourceVertices.empty() ? setup.SourceVertices : rx.OwnSourceVertices;

    const std::int32_t st = setup.SourceType;
    // Only wire or loop sources with loop or Hz receivers are folded into one weight per
    // wavenumber; every other pair is left to ReceiverField's quadrature.
    if (!((st == SourceWire || st == SourceLoop) && (rx.Kind == ReceiverLoop || rx.Kind == ReceiverHz))) {
        rx.LoopFiltered = false;
        return;
    }
    rx.LoopFiltered = true;
    const double heightKey = setup.SourceHeight - setup.ReceiverHeight;
    // Non-outline filters are reused when height key, source type, kind, source vertices and
    // receiver vertices are all equal; the comparisons are exact.
    for (std::size_t f = 0; f < engine.LoopFilters.size(); ++f) {
        const loopoptfilt &lf = engine.LoopFilters[f];
        if (!lf.Outline && lf.HeightKey == heightKey && lf.SourceType == st && lf.Kind == rx.Kind &&
            (lf.SourceVertices == source) && (lf.Vertices == rx.Vertices)) {
            rx.LoopFilterIndex = static_cast<std::int32_t>(f);
            rx.StaticField = lf.StaticField;
            return;
        }
    }

    loopoptfilt lf;
    lf.SourceType = st;
    lf.Kind = rx.Kind;
    lf.SourceVertices = source;
    lf.Vertices = rx.Vertices;
    lf.HeightKey = heightKey;
    const std::size_t nk = engine.Wavenumbers.size();
    // Zeroed weights, one per wavenumber in the engine's list, that the distance pass below adds
    // into.
    lf.Weights.assign(nk, 0.0);
    // Squared height difference, used in the static term w * y / (h^2 + r^2)^(3/2) / 2.
    const double h2 = heightKey * heightKey;
    const double factor = rx.GeometryFactor / (2 * Pi);

    // Weights[s] = sum over segments and quadrature points of (y/r)*J1(m, s): gather the
    // per-distance coefficient first, then one pass per distance over the wavenumbers.
    arofdoubleM coefficient(engine.RadiusList.size(), 0.0);
    // Accumulates the static, free-space part; for Hz receivers it becomes the filter's static
    // field.
    double sum = 0.0;
    const OffsetShape shape = offsetShape(rx);
    const std::size_t np = shape.rows, nq = shape.points;
    for (std::size_t i = 0; i < shape.segments; ++i) {
        for (std::size_t p = 0; p < np; ++p)
            for (std::size_t q = 0; q < nq; ++q) {
                const double wpq = GaussLegendreWeight(static_cast<int>(np), static_cast<int>(p)) *
                                   GaussLegendreWeight(static_cast<int>(nq), static_cast<int>(q));
                for (std::size_t k = 0; k < shape.sourcePoints; ++k) {
                    const std::size_t o = rx.OffsetIndex(i, k, p, q);
                    const double y = rx.Offsets[o].im;
                    const std::int32_t m = rx.OffsetRadii[o];
                    const double r = radiusAt(engine, m);
                    const double w = wpq * GaussLegendreWeight(rx.SourcePoints, static_cast<int>(k)) *
                                     rx.SegmentLengths[i];
                    // Offsets with y = 0 add nothing to either sum, so they are skipped. For
                    // example, w = 1, y = 1, r = 2 at h = 0 gives q = 4 and adds 1 / (4 * 2) * 0.5
                    // = 0.0625 to sum.
                    if (y != 0.0) {
                        coefficient[static_cast<std::size_t>(m)] += w * y / r;
                        const double q = h2 + r * r;
                        sum += w * y / (q * std::sqrt(q)) * 0.5;
                    }
                }
            }
    }
    // Distances in the station's own order (not the engine's list order, which depends on the
    // stations set up before), so that the sums round alike on every engine.
    for (const std::int32_t used : setup.UsedRadii) {
        // Indices outside the coefficient list, or with nothing gathered, are skipped. A used
        // distance with a coefficient must have a J1 weight row of exactly nk entries, or the
        // set-up throws.
        const std::size_t m = static_cast<std::size_t>(used);
        if (m >= coefficient.size() || coefficient[m] == 0.0)
            continue;
        if (m >= engine.J1Weights.size() || engine.J1Weights[m].size() != nk)
            throw RangeError("loop filter: no J1 weights for a distance of the station");
        for (std::size_t s = 0; s < nk; ++s)
            lf.Weights[s] += coefficient[m] * engine.J1Weights[m][s] * factor;
    }
    // The same GeometryFactor / (2 pi) scale as ReceiverField applies to the static sum. Only Hz
    // receivers get a static field; loop receivers keep NaN.
    lf.Sum = sum * factor;
    lf.StaticField = rx.Kind == ReceiverHz ? lf.Sum : NAN;
    rx.StaticField = lf.StaticField;
    engine.LoopFilters.push_back(std::move(lf));
    // The new filter is appended, so its index is the list's last position.
    rx.LoopFilterIndex = static_cast<std::int32_t>(engine.LoopFilters.size() - 1);
}

} // namespace em1d
