// Station set-up of the layered-earth engine: source segment frames, receiver
// quadrature points, source-receiver offsets, distance deduplication, the Hankel
// weights of new distances and the per-distance component flags.
#include "numerics/EM1d.h"

#include "numerics/FilterDesignCore.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace em1d
{

namespace
{

complex sub(complex a, complex b)
{
    return {a.re - b.re, a.im - b.im};
}
complex add(complex a, complex b)
{
    return {a.re + b.re, a.im + b.im};
}
complex scale(complex a, double f)
{
    return {a.re * f, a.im * f};
}
double length(complex a)
{
    return std::hypot(a.re, a.im);
}

// Vertices a receiver kind needs.
std::size_t verticesNeeded(std::int32_t kind)
{
    switch (kind) {
    case ReceiverEPoint:
    case ReceiverEWire:
    case ReceiverHPoint:
        return 2;
    case ReceiverLoop:
        return 4;
    default:
        return 1;
    }
}

// The source and receiver vertices one receiver is set up with.
struct EffectiveVertices {
    const arofcomplexM *source;
    const arofcomplexM *receiver;
};

EffectiveVertices effectiveVertices(const multireceiver &setup, const ABCDMNOPrecords &rx)
{
    const bool swap = setup.SourceType == SourceWire && setup.ReciprocityMode == -2;
    EffectiveVertices v{swap ? &rx.Vertices : &setup.SourceVertices,
                        swap ? &setup.SourceVertices : &rx.Vertices};
    if (!rx.OwnSourceVertices.empty())
        v.source = &rx.OwnSourceVertices;
    return v;
}

// Refuses set-ups that have no segments, too few receiver vertices, or a
// source/receiver pair for which the engine has no field formula.
void validate(const multireceiver &setup)
{
    const std::int32_t st = setup.SourceType;
    if (st < SourceVMD || st > SourceHMD)
        throw EngineError("unknown source type " + std::to_string(st));
    for (std::size_t r = 0; r < setup.Receivers.size(); ++r) {
        const ABCDMNOPrecords &rx = setup.Receivers[r];
        const std::string which = "receiver " + std::to_string(r);
        if (rx.Kind < ReceiverEPoint || rx.Kind > ReceiverHPoint)
            throw EngineError(which + ": unknown receiver kind " + std::to_string(rx.Kind));
        const EffectiveVertices v = effectiveVertices(setup, rx);
        if (v.source->size() < 2)
            throw EngineError(which + ": the source needs at least two vertices");
        if (v.receiver->size() < verticesNeeded(rx.Kind) && !UsesLoopOutline(setup, rx))
            throw EngineError(which + ": receiver kind " + std::to_string(rx.Kind) + " needs " +
                              std::to_string(verticesNeeded(rx.Kind)) + " vertices");
        const bool verticalH = rx.Kind == ReceiverLoop || rx.Kind == ReceiverHz;
        if (st == SourceHED && verticalH)
            throw EngineError(
                which + ": a horizontal electric dipole with a vertical magnetic receiver is not supported");
        if (st == SourceHMD && (rx.Kind == ReceiverEPoint || rx.Kind == ReceiverEWire))
            throw EngineError(which +
                              ": a horizontal magnetic dipole with an electric receiver is not supported");
    }
}

// Frame of one source segment: origin, rotation and end points.
struct SegmentFrame {
    complex origin;
    double c = 1.0, sn = 0.0;
    bool rotate = false;
    complex toFrame(complex p) const
    {
        const complex q = sub(p, origin);
        if (!rotate)
            return q;
        return {q.re * c + q.im * sn, q.im * c - q.re * sn};
    }
};

template <class T> T &at(std::vector<T> &v, std::int64_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= v.size())
        throw RangeError("engine set-up: index " + std::to_string(i) + " outside 0.." +
                         std::to_string(v.size()));
    return v[static_cast<std::size_t>(i)];
}

// An engine's distance list beyond this many entries starts afresh (see SetupGeometry): some
// six stations of a fixed loop, 3 MB of Hankel weights; a central loop or a dipole line, whose
// stations share their distances, never reaches it.
constexpr std::size_t DistanceListLimit = 2048;

// The distance list's index for r. Within a station, distances equal within 1e-13 relative share
// the first one's entry (as FindOrAddValue merges them); across stations only equal values share
// one. So a station's distances, and its values, never depend on which stations the engine set
// up before it: the pool hands stations to whichever engine is free.
std::int32_t radiusIndex(Engine &engine, const multireceiver &setup, double r)
{
    for (const std::int32_t used : setup.UsedRadii) {
        const double x = engine.RadiusList[static_cast<std::size_t>(used)];
        const double scale = std::max({std::fabs(x), std::fabs(r), 1e-20});
        if (std::fabs(x - r) / scale * 100.0 < 1e-11) // FindOrAddValue's test
            return used;
    }
    const auto it = std::find(engine.RadiusList.begin(), engine.RadiusList.end(), r);
    if (it != engine.RadiusList.end())
        return static_cast<std::int32_t>(it - engine.RadiusList.begin());
    engine.RadiusList.push_back(r);
    return static_cast<std::int32_t>(engine.RadiusList.size() - 1);
}

void setupReceiver(Engine &engine, multireceiver &setup, ABCDMNOPrecords &rx, const arofcomplexM &src,
                   const arofcomplexM &rxv)
{
    const std::int32_t st = setup.SourceType;
    const std::int32_t kind = rx.Kind;
    const EngineSettings &cfg = engine.Settings;

    rx.GeometryFactor = 1.0;
    if (UsesLoopOutline(setup, rx)) {
        // The loop filter folds source and receiver from the outline: no segments, no distances.
        for (arofdoubleM *list : {&rx.SegmentLengths})
            list->clear();
        rx.Directions.clear();
        rx.SegmentEnds.clear();
        rx.LocalPoints.clear();
        rx.Offsets.clear();
        rx.OffsetRadii.clear();
        rx.StartOffsets.clear();
        rx.EndOffsets.clear();
        rx.StartRadii.clear();
        rx.EndRadii.clear();
        rx.SourcePoints = rx.ReceiverPoints = rx.OffsetRows = 1;
        rx.LocalPointCount = 0;
        return;
    }
    if (kind <= ReceiverLoop && (st == SourceHED || st == SourceWire || st == SourceLoop))
        setup.NeedsTM = true;
    rx.SourcePoints = (st == SourceWire || st == SourceLoop) ? cfg.SourceQuadraturePoints : 1;
    rx.ReceiverPoints = (kind == ReceiverEWire || kind == ReceiverLoop) ? cfg.ReceiverQuadraturePoints : 1;
    if (kind == ReceiverLoop)
        rx.GeometryFactor = TriangleArea(rxv[0], rxv[1], rxv[2]) + TriangleArea(rxv[2], rxv[3], rxv[0]);
    else if (kind == ReceiverEWire)
        rx.GeometryFactor = length(sub(rxv[1], rxv[0]));

    const std::size_t segments = src.size() - 1;
    const int nsp = rx.SourcePoints;
    const int nrp = rx.ReceiverPoints;
    const auto nspu = static_cast<std::size_t>(nsp), nrpu = static_cast<std::size_t>(nrp);
    const bool pointPair = kind == ReceiverEPoint || kind == ReceiverHPoint;
    rx.OffsetRows = kind == ReceiverLoop ? nrp : 1;
    rx.LocalPointCount = static_cast<std::int32_t>(pointPair ? 2 : rxv.size());
    const auto nlp = static_cast<std::size_t>(rx.LocalPointCount);
    const std::size_t perSegment = nspu * static_cast<std::size_t>(rx.OffsetRows) * nrpu;
    // assign keeps the lists' memory: a receiver set up again allocates nothing.
    rx.SegmentLengths.assign(segments, 0.0);
    rx.Directions.assign(segments, complex{});
    rx.SegmentEnds.assign(2 * segments, complex{});
    rx.LocalPoints.assign(segments * nlp, complex{});
    rx.Offsets.assign(segments * perSegment, complex{});
    rx.OffsetRadii.assign(segments * perSegment, 0);
    rx.StartOffsets.assign(segments * nrpu, complex{});
    rx.EndOffsets.assign(segments * nrpu, complex{});
    rx.StartRadii.assign(segments * nrpu, 0);
    rx.EndRadii.assign(segments * nrpu, 0);

    const bool endTerms = (st == SourceHED || st == SourceWire || st == SourceLoop) &&
                          (kind == ReceiverEPoint || kind == ReceiverEWire || kind == ReceiverHPoint);

    auto addRadius = [&](complex offset) {
        const std::int32_t index = radiusIndex(engine, setup, length(offset));
        FindOrAddInt(setup.UsedRadii, index);
        return index;
    };

    for (std::size_t s = 0; s < segments; ++s) {
        const complex v0 = src[s], v1 = src[s + 1];
        SegmentFrame frame;
        complex e0, e1;
        switch (st) {
        case SourceWire:
        case SourceLoop: {
            frame.origin = scale(add(v0, v1), 0.5);
            e0 = sub(v0, frame.origin);
            e1 = sub(v1, frame.origin);
            const double len = length(sub(e1, e0));
            rx.SegmentLengths[s] = len;
            // A repeated vertex gives a segment of length 0: it carries no weight.
            if (len > 0.0) {
                frame.c = (e1.re - e0.re) / len;
                frame.sn = (e1.im - e0.im) / len;
            }
            frame.rotate = true;
            break;
        }
        case SourceHED:
        case SourceHMD:
            frame.origin = v0;
            e0 = scale(v1, -0.5);
            e1 = scale(v1, 0.5);
            rx.SegmentLengths[s] = 1.0;
            frame.c = v1.re;
            frame.sn = v1.im;
            frame.rotate = true;
            break;
        default: // vertical magnetic dipole: the station frame moved to the dipole
            frame.origin = v0;
            rx.SegmentLengths[s] = 1.0;
            break;
        }
        if (frame.rotate) {
            const SegmentFrame rotOnly{{0.0, 0.0}, frame.c, frame.sn, true};
            e0 = rotOnly.toFrame(e0);
            e1 = rotOnly.toFrame(e1);
        }
        rx.SegmentEnds[2 * s] = e0;
        rx.SegmentEnds[2 * s + 1] = e1;

        complex *local = rx.LocalPoints.data() + s * nlp;
        if (pointPair) {
            local[0] = frame.toFrame(sub(rxv[0], scale(rxv[1], 0.5)));
            local[1] = frame.toFrame(add(rxv[0], scale(rxv[1], 0.5)));
        } else {
            for (std::size_t v = 0; v < nlp; ++v)
                local[v] = frame.toFrame(rxv[v]);
        }
        if (kind == ReceiverEPoint || kind == ReceiverHPoint || kind == ReceiverEWire) {
            const complex d = sub(local[1], local[0]);
            const double dl = length(d);
            rx.Directions[s] = dl > 0.0 ? scale(d, 1.0 / dl) : complex{};
        }

        if (kind != ReceiverLoop) {
            for (int j = 0; j < nsp; ++j) {
                const complex sp = add(e0, scale(sub(e1, e0), GaussLegendreNode(nsp, j)));
                for (int k = 0; k < nrp; ++k) {
                    const complex rp =
                        nlp == 1 ? local[0]
                                 : add(local[0], scale(sub(local[1], local[0]), GaussLegendreNode(nrp, k)));
                    const complex off = sub(rp, sp);
                    const std::size_t o =
                        rx.OffsetIndex(s, static_cast<std::size_t>(j), 0, static_cast<std::size_t>(k));
                    rx.Offsets[o] = off;
                    rx.OffsetRadii[o] = addRadius(off);
                    if (j == 0 && endTerms) {
                        const std::size_t e = s * nrpu + static_cast<std::size_t>(k);
                        rx.StartOffsets[e] = sub(rp, e0);
                        rx.StartRadii[e] = addRadius(sub(rp, e0));
                        rx.EndOffsets[e] = sub(rp, e1);
                        rx.EndRadii[e] = addRadius(sub(rp, e1));
                    }
                }
            }
        } else {
            // Receiving loop: a bilinear map of an nrp x nrp grid onto the quadrilateral.
            for (int j = 0; j < nsp; ++j) {
                const complex sp = add(e0, scale(sub(e1, e0), GaussLegendreNode(nsp, j)));
                for (int l = 0; l < nrp; ++l) {
                    const double tl = GaussLegendreNode(nrp, l);
                    const complex f = add(local[0], scale(sub(local[3], local[0]), tl));
                    const complex g = add(local[1], scale(sub(local[2], local[1]), tl));
                    for (int k = 0; k < nrp; ++k) {
                        const complex rp = add(f, scale(sub(g, f), GaussLegendreNode(nrp, k)));
                        const complex off = sub(rp, sp);
                        const std::size_t o =
                            rx.OffsetIndex(s, static_cast<std::size_t>(j), static_cast<std::size_t>(l),
                                           static_cast<std::size_t>(k));
                        rx.Offsets[o] = off;
                        rx.OffsetRadii[o] = addRadius(off);
                    }
                }
            }
        }
    }
}

void setComponentFlags(multireceiver &setup)
{
    std::int32_t maxIndex = -1;
    for (std::int32_t i : setup.UsedRadii)
        maxIndex = std::max(maxIndex, i);
    arofintM position(static_cast<std::size_t>(maxIndex + 1), -1);
    for (std::size_t p = 0; p < setup.UsedRadii.size(); ++p)
        position[static_cast<std::size_t>(setup.UsedRadii[p])] = static_cast<std::int32_t>(p);

    const std::size_t n = setup.UsedRadii.size();
    for (arofboolM *flags : {&setup.WantEx, &setup.WantEy, &setup.WantHx, &setup.WantHy, &setup.WantHz,
                             &setup.EndRadius, &setup.SegmentRadius})
        flags->assign(n, false);

    auto slot = [&](std::int32_t radiusIndex) -> std::size_t {
        const std::int32_t p = at(position, radiusIndex);
        if (p < 0)
            throw RangeError("engine set-up: distance index not used by the station");
        return static_cast<std::size_t>(p);
    };

    const std::int32_t st = setup.SourceType;
    for (ABCDMNOPrecords &rx : setup.Receivers) {
        const std::int32_t kind = rx.Kind;
        const std::size_t segments = rx.SegmentLengths.size();
        const std::size_t perSegment = segments == 0 ? 0 : rx.OffsetRadii.size() / segments;
        const std::size_t nrp = static_cast<std::size_t>(rx.ReceiverPoints);
        for (std::size_t s = 0; s < segments; ++s) {
            const complex d = kind == ReceiverLoop || kind == ReceiverHz ? complex{} : rx.Directions[s];
            for (std::size_t o = s * perSegment; o < (s + 1) * perSegment; ++o) {
                const std::size_t p = slot(rx.OffsetRadii[o]);
                setup.SegmentRadius[p] = true;
                if (kind == ReceiverEPoint || kind == ReceiverEWire) {
                    if (d.re != 0.0)
                        setup.WantEx[p] = true;
                    if (d.im != 0.0)
                        setup.WantEy[p] = true;
                } else if (kind == ReceiverHPoint) {
                    if (d.re != 0.0)
                        setup.WantHx[p] = true;
                    if (d.im != 0.0)
                        setup.WantHy[p] = true;
                } else {
                    setup.WantHz[p] = true;
                }
            }
            // End-point terms exist only where the offsets to the segment ends were formed.
            const bool endTerms = (st == SourceHED || st == SourceWire || st == SourceLoop) &&
                                  (kind == ReceiverEPoint || kind == ReceiverEWire || kind == ReceiverHPoint);
            if (!endTerms)
                continue;
            for (const arofintM *table : {&rx.StartRadii, &rx.EndRadii})
                for (std::size_t e = s * nrp; e < (s + 1) * nrp; ++e) {
                    const std::size_t p = slot((*table)[e]);
                    if (kind == ReceiverHPoint) {
                        if (d.re != 0.0)
                            setup.WantHx[p] = true;
                        if (d.im != 0.0)
                            setup.WantHy[p] = true;
                    } else {
                        if (d.re != 0.0)
                            setup.WantEx[p] = true;
                        if (d.im != 0.0)
                            setup.WantEy[p] = true;
                    }
                    setup.EndRadius[p] = true;
                }
        }
    }
}

// Designs J0 and J1 weights for the distances appended since oldCount.
void designNewRadii(Engine &engine, std::size_t oldCount)
{
    if (engine.RadiusList.size() <= oldCount)
        return;
    const arofdoubleM fresh(engine.RadiusList.begin() + static_cast<std::ptrdiff_t>(oldCount),
                            engine.RadiusList.end());
    const int n = WavenumberCount(engine.Settings);
    arofdoubleM grid0, grid1;
    ararofdoubleM w0, w1;
    const double last = LastWavenumber(engine.Settings);
    engine.DesignHankel(0, n, n, WavenumberFirst, last, fresh, engine.Settings.DomainIsTime, grid0, w0);
    engine.DesignHankel(1, n, n, WavenumberFirst, last, fresh, engine.Settings.DomainIsTime, grid1, w1);
    if (w0.size() != fresh.size() || w1.size() != fresh.size() || grid0.size() != static_cast<std::size_t>(n))
        throw EngineError("Hankel filter design returned the wrong number of weights");
    engine.Wavenumbers = grid0;
    engine.J0Weights.resize(oldCount);
    engine.J1Weights.resize(oldCount);
    engine.J0Weights.insert(engine.J0Weights.end(), w0.begin(), w0.end());
    engine.J1Weights.insert(engine.J1Weights.end(), w1.begin(), w1.end());
}

} // namespace

void SetupGeometry(Engine &engine, multireceiver &setup)
{
    validate(setup);

    // Stations of a fixed loop along a line add hundreds of distances each that no other station
    // shares, and the kernel sums are as wide as the list: beyond a bound the list starts afresh,
    // under a new identity, so that stations set up against the old one are set up again when
    // next used. No value changes: a station's distances and weights depend on itself alone.
    if (engine.RadiusList.size() > DistanceListLimit) {
        engine.RadiusList.clear();
        engine.J0Weights.clear();
        engine.J1Weights.clear();
        engine.Id = NewEngineId();
    }
    const std::size_t oldCount = engine.RadiusList.size();
    setup.UsedRadii.clear();
    setup.NeedsTM = false;
    try {
        for (ABCDMNOPrecords &rx : setup.Receivers) {
            // The vertex lists in the roles the receiver gives them; the set-up only reads them.
            const EffectiveVertices v = effectiveVertices(setup, rx);
            setupReceiver(engine, setup, rx, *v.source, *v.receiver);
        }
        setComponentFlags(setup);
        designNewRadii(engine, oldCount);
        // A station of loop outlines alone designs no distance: the grid is the engine's own.
        const int n = WavenumberCount(engine.Settings);
        if (engine.Wavenumbers.size() != static_cast<std::size_t>(n))
            engine.Wavenumbers = filterdesign::LogGrid(n, WavenumberFirst, LastWavenumber(engine.Settings));
    } catch (...) {
        // Distances without weights would break every later station: forget them.
        engine.RadiusList.resize(oldCount);
        engine.J0Weights.resize(std::min(engine.J0Weights.size(), oldCount));
        engine.J1Weights.resize(std::min(engine.J1Weights.size(), oldCount));
        setup.Prepared = false;
        throw;
    }

    for (std::size_t r = 0; r < setup.Receivers.size(); ++r)
        SetupLoopFilter(engine, setup, static_cast<int>(r));

    setup.AllLoopFiltered = true;
    setup.AnyLoopFiltered = false;
    for (const ABCDMNOPrecords &rx : setup.Receivers) {
        if (rx.LoopFiltered)
            setup.AnyLoopFiltered = true;
        else
            setup.AllLoopFiltered = false;
    }
}

void PrepareStation(Engine &engine, multireceiver &setup)
{
    // Indices into another engine's caches mean nothing here.
    if (setup.PreparedBy != engine.Id)
        setup.Prepared = false;
    const bool wasPrepared = setup.Prepared;
    if (!wasPrepared)
        SetupGeometry(engine, setup);
    for (std::size_t r = 0; r < setup.Receivers.size(); ++r) {
        const ABCDMNOPrecords &rx = setup.Receivers[r];
        // Compared by value, not only by count: other gate times with the same count
        // need other weight sets.
        if (!wasPrepared || rx.SetupChannels != rx.Channels)
            SetupTimeDomainReceiver(engine, setup, static_cast<int>(r));
    }
    setup.Prepared = true;
    setup.PreparedBy = engine.Id;
    if (engine.TopAdmittance.size() != engine.Wavenumbers.size()) {
        engine.TopAdmittance.resize(engine.Wavenumbers.size());
        engine.TopImpedance.resize(engine.Wavenumbers.size());
    }
}

} // namespace em1d
