#include "EM1dTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace em1dtest;

namespace
{

// Kernel sums holding only the free-space (static, quasi-static) closed forms of a
// source at height difference delta: what the wavenumber kernel gives in air.
ararofcomplexM freeSpaceSums(const Engine &e, const multireceiver &s)
{
    const double delta = s.SourceHeight - s.ReceiverHeight;
    const std::size_t n = std::max(e.RadiusList.size(), s.Receivers.size());
    ararofcomplexM sums(7, arofcomplexM(n));
    for (std::size_t m = 0; m < e.RadiusList.size(); ++m) {
        const double rho = e.RadiusList[m];
        const double R = std::sqrt(delta * delta + rho * rho);
        const double R3 = R * R * R, R5 = R3 * R * R;
        switch (s.SourceType) {
        case SourceVMD:
            sums[0][m] = {0.5 * rho / R3, 0};
            sums[1][m] = {1.5 * delta * rho / R5, 0};
            sums[2][m] = {0.5 * (2 * delta * delta - rho * rho) / R5, 0};
            break;
        case SourceHMD:
            sums[0][m] = {0.5 * rho / R3, 0};
            sums[1][m] = {0.5 * (2 * delta * delta - rho * rho) / R5, 0};
            sums[2][m] = {1.5 * delta * rho / R5, 0};
            break;
        default:
            sums[4][m] = {0.5 * (R - delta) / (R * rho), 0};
            sums[5][m] = {0.5 * delta / R3, 0};
            break;
        }
    }
    for (std::size_t r = 0; r < s.Receivers.size(); ++r)
        if (s.Receivers[r].LoopFiltered)
            sums[6][r] = {e.LoopFilters[static_cast<std::size_t>(s.Receivers[r].LoopFilterIndex)].Sum, 0};
    return sums;
}

// Smooth complex functions of the distance in every row: a stand-in kernel for
// checks that hold for any radial kernel (rotation, superposition, limits).
ararofcomplexM radialSums(const Engine &e)
{
    ararofcomplexM sums(7, arofcomplexM(e.RadiusList.size()));
    for (std::size_t m = 0; m < e.RadiusList.size(); ++m) {
        const double r = e.RadiusList[m];
        for (int row = 0; row < 6; ++row)
            sums[static_cast<std::size_t>(row)][m] = {(1.0 + row) / (r * r) + 1.0 / (50.0 + r),
                                                      (row - 2.5) / (r * r * r) + 0.01 * std::exp(-r / 80.0)};
    }
    return sums;
}

struct FieldFixture : ::testing::Test {
    Engine engine;
    DesignCounter counter;
    void SetUp() override { installFakeHankel(engine, counter); }

    complex staticField(multireceiver &s)
    {
        SetupGeometry(engine, s);
        return ReceiverField(engine, s, 0, freeSpaceSums(engine, s), 2 * Pi * 1000);
    }
    complex radialField(multireceiver &s, double omega = 2 * Pi * 100)
    {
        SetupGeometry(engine, s);
        return ReceiverField(engine, s, 0, radialSums(engine), omega);
    }
};

complex rotate(complex p, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.re * c - p.im * s, p.re * s + p.im * c};
}

arofcomplexM rotateAll(arofcomplexM v, double angle)
{
    for (complex &p : v)
        p = rotate(p, angle);
    return v;
}

} // namespace

TEST_F(FieldFixture, DipoleSourcesGiveTheStaticDipoleFields)
{
    const double a = 25.0;
    struct Case {
        const char *name;
        multireceiver setup;
        double hs, hr;
        double expected;
    };
    const double R = std::hypot(a, 10.0);
    Case cases[] = {
        {"vertical dipole, coplanar", station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{a, 0}})), 0,
         0, -1 / (4 * Pi * a * a * a)},
        {"vertical dipole, receiver 10 m lower",
         station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{0, a}})), 10, 0,
         (2 * 100 - a * a) / (4 * Pi * std::pow(R, 5))},
        {"vertical dipole, radial field 10 m lower",
         station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHPoint, {{a, 0}, {1, 0}})), 10, 0,
         3 * 10 * a / (4 * Pi * std::pow(R, 5))},
        {"vertical dipole, radial field coplanar",
         station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHPoint, {{a, 0}, {1, 0}})), 0, 0, 0.0},
        // Horizontal magnetic dipoles: type 3 coaxial (axes (1, 0)), type 2 broadside (axes (0, 1)).
        {"magnetic dipoles coaxial",
         station(SourceHMD, {{0, 0}, {1, 0}}, receiver(ReceiverHPoint, {{a, 0}, {1, 0}})), 0, 0,
         1 / (2 * Pi * a * a * a)},
        {"magnetic dipoles broadside",
         station(SourceHMD, {{0, 0}, {0, 1}}, receiver(ReceiverHPoint, {{a, 0}, {0, 1}})), 0, 0,
         -1 / (4 * Pi * a * a * a)},
        {"magnetic dipoles coaxial, rotated 30 degrees",
         station(SourceHMD, {{0, 0}, rotate({1, 0}, Pi / 6)},
                 receiver(ReceiverHPoint, {rotate({a, 0}, Pi / 6), rotate({1, 0}, Pi / 6)})),
         0, 0, 1 / (2 * Pi * a * a * a)},
        {"magnetic dipole across the line, crossed receiver",
         station(SourceHMD, {{0, 0}, {0, 1}}, receiver(ReceiverHPoint, {{a, 0}, {1, 0}})), 0, 0, 0.0},
        {"magnetic dipole, vertical field coplanar",
         station(SourceHMD, {{0, 0}, {1, 0}}, receiver(ReceiverHz, {{a, 0}})), 0, 0, 0.0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.setup.SourceHeight = c.hs;
        c.setup.ReceiverHeight = c.hr;
        const complex z = staticField(c.setup);
        EXPECT_NEAR(z.re, c.expected, 1e-12 * std::fabs(1 / (a * a * a)));
        EXPECT_EQ(z.im, 0.0);
    }
}

TEST_F(FieldFixture, LoopsGiveTheStaticLoopFields)
{
    // Centre of a square loop of side L: 2*sqrt(2)/(pi*L) per ampere; five points per side
    // carry an error of about 6e-4.
    const double L = 40.0;
    multireceiver central = station(SourceLoop, squareLoop(L), receiver(ReceiverHz, {{0, 0}}));
    const double centre = 2 * std::sqrt(2.0) / (Pi * L);
    EXPECT_NEAR(staticField(central).re / centre, 1.0, 1e-3);
    EXPECT_TRUE(central.Receivers[0].LoopFiltered);

    // A small loop far away is a vertical dipole of moment = area.
    const double D = 300.0, side = 2.0;
    multireceiver far = station(SourceLoop, squareLoop(side), receiver(ReceiverHz, {{D, 0}}));
    EXPECT_NEAR(staticField(far).re / (side * side * -1 / (4 * Pi * D * D * D)), 1.0, 1e-4);

    // A small receiving loop far from a vertical dipole measures area * Hz.
    multireceiver rxLoop =
        station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverLoop, squareCorners(side, D, 0)));
    EXPECT_NEAR(staticField(rxLoop).re / (side * side * -1 / (4 * Pi * D * D * D)), 1.0, 1e-4);

    // A horizontal magnetic dipole seen by a small receiving loop off its axis.
    multireceiver hmdLoop =
        station(SourceHMD, {{0, 0}, {1, 0}}, receiver(ReceiverLoop, squareCorners(side, D, 0)));
    hmdLoop.SourceHeight = 30.0;
    const double R = std::hypot(D, 30.0);
    EXPECT_NEAR(staticField(hmdLoop).re / (side * side * 3 * 30 * D / (4 * Pi * std::pow(R, 5))), 1.0, 1e-3);
}

TEST_F(FieldFixture, LoopFiltersAreSharedByGeometryAndHeight)
{
    multireceiver a = station(SourceLoop, squareLoop(40), receiver(ReceiverLoop, squareCorners(40)));
    multireceiver b = a;
    multireceiver raised = a;
    raised.SourceHeight = raised.ReceiverHeight = 30.0; // same difference: same filter
    multireceiver apart = a;
    apart.SourceHeight = 5.0;
    SetupGeometry(engine, a);
    SetupGeometry(engine, b);
    SetupGeometry(engine, raised);
    EXPECT_EQ(engine.LoopFilters.size(), 1u);
    SetupGeometry(engine, apart);
    EXPECT_EQ(engine.LoopFilters.size(), 2u);
    EXPECT_EQ(apart.Receivers[0].LoopFilterIndex, 1);
    EXPECT_EQ(engine.LoopFilters[1].HeightKey, 5.0);

    // With weights designed, the filter is the J1 quadrature: each distance's row times its
    // summed y/r weight (the fake design puts the distance itself in wavenumber slot 0).
    const loopoptfilt &f = engine.LoopFilters[0];
    ASSERT_EQ(f.Weights.size(), engine.Wavenumbers.size());
    EXPECT_NE(f.Weights[0], 0.0);
    EXPECT_EQ(f.Weights[1], 0.0);
}

TEST_F(FieldFixture, ReceiverOnTheWireAxisGetsNothingFromThatWire)
{
    multireceiver s = station(SourceWire, {{-10, 0}, {10, 0}}, receiver(ReceiverHz, {{30, 0}}));
    SetupGeometry(engine, s);
    ASSERT_TRUE(s.Receivers[0].LoopFiltered);
    const loopoptfilt &f = engine.LoopFilters[0];
    EXPECT_EQ(f.Sum, 0.0);
    for (double w : f.Weights)
        EXPECT_EQ(w, 0.0);
}

TEST_F(FieldFixture, UnsupportedPairsAreRefusedNotZero)
{
    // Records built by hand, past the set-up's own check.
    multireceiver s = station(SourceHED, {{0, 0}, {1, 0}}, receiver(ReceiverHz, {{10, 0}}));
    s.Receivers[0].Offsets = {{10, 0}};
    s.Receivers[0].OffsetRadii = {0};
    s.Receivers[0].SegmentLengths = {1};
    s.Receivers[0].Directions = {{1, 0}};
    engine.RadiusList = {10};
    EXPECT_THROW(ReceiverField(engine, s, 0, ararofcomplexM(7, arofcomplexM(1)), 1.0), EngineError);
    s.SourceType = SourceHMD;
    s.Receivers[0].Kind = ReceiverEPoint;
    EXPECT_THROW(ReceiverField(engine, s, 0, ararofcomplexM(7, arofcomplexM(1)), 1.0), EngineError);
}

TEST_F(FieldFixture, FieldsDoNotDependOnTheOrientationOfTheLayout)
{
    // Any radial kernel: turning source, receiver and receiver direction together changes nothing.
    struct Case {
        const char *name;
        std::int32_t sourceType;
        arofcomplexM source;
        std::int32_t kind;
        arofcomplexM rx;
        bool directional; // vertex 1 of the receiver is a direction
    };
    const Case cases[] = {
        {"wire to electric dipole",
         SourceWire,
         {{-20, 0}, {5, 10}},
         ReceiverEPoint,
         {{40, 25}, {0.6, 0.8}},
         true},
        {"wire to magnetic dipole",
         SourceWire,
         {{-20, 0}, {5, 10}},
         ReceiverHPoint,
         {{40, 25}, {0.6, 0.8}},
         true},
        {"wire to electric wire",
         SourceWire,
         {{-20, 0}, {5, 10}, {10, -5}},
         ReceiverEWire,
         {{40, 25}, {60, 30}},
         false},
        {"electric dipole to electric dipole",
         SourceHED,
         {{3, 4}, {0.8, -0.6}},
         ReceiverEPoint,
         {{40, 25}, {1, 0}},
         true},
        {"electric dipole to magnetic dipole",
         SourceHED,
         {{3, 4}, {0.8, -0.6}},
         ReceiverHPoint,
         {{40, 25}, {0, 1}},
         true},
        {"vertical dipole to electric dipole",
         SourceVMD,
         {{3, 4}, {0, 0}},
         ReceiverEPoint,
         {{40, 25}, {0.6, 0.8}},
         true},
        {"magnetic dipole to magnetic dipole",
         SourceHMD,
         {{3, 4}, {0.8, 0.6}},
         ReceiverHPoint,
         {{40, 25}, {0, 1}},
         true},
        {"magnetic dipole to loop",
         SourceHMD,
         {{3, 4}, {0.8, 0.6}},
         ReceiverLoop,
         squareCorners(6, 40, 25),
         false},
    };
    const double angle = 0.7;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        multireceiver base = station(c.sourceType, c.source, receiver(c.kind, c.rx));
        arofcomplexM src = c.sourceType == SourceVMD ? arofcomplexM{rotate(c.source[0], angle), c.source[1]}
                                                     : rotateAll(c.source, angle);
        if (c.sourceType == SourceHED || c.sourceType == SourceHMD)
            src = {rotate(c.source[0], angle), rotate(c.source[1], angle)};
        multireceiver turned = station(c.sourceType, src, receiver(c.kind, rotateAll(c.rx, angle)));
        const complex z0 = radialField(base), z1 = radialField(turned);
        const double scale = std::hypot(z0.re, z0.im);
        ASSERT_GT(scale, 0.0);
        EXPECT_NEAR(z1.re, z0.re, 1e-9 * scale);
        EXPECT_NEAR(z1.im, z0.im, 1e-9 * scale);
    }
}

TEST_F(FieldFixture, WireSegmentsSuperposeAndShortWiresApproachDipoles)
{
    // Splitting a straight wire at its middle changes only the quadrature, and the end
    // terms at the shared vertex cancel.
    for (std::int32_t kind : {ReceiverEPoint, ReceiverHPoint, ReceiverEWire}) {
        SCOPED_TRACE(kind);
        const arofcomplexM rx =
            kind == ReceiverEWire ? arofcomplexM{{60, 70}, {80, 75}} : arofcomplexM{{60, 70}, {0.6, 0.8}};
        multireceiver whole = station(SourceWire, {{-10, -5}, {10, 5}}, receiver(kind, rx));
        multireceiver halves = station(SourceWire, {{-10, -5}, {0, 0}, {10, 5}}, receiver(kind, rx));
        const complex a = radialField(whole), b = radialField(halves);
        const double scale = std::hypot(a.re, a.im);
        EXPECT_NEAR(b.re, a.re, 1e-6 * scale);
        EXPECT_NEAR(b.im, a.im, 1e-6 * scale);

        // An electric dipole is a wire of unit length with the same centre and direction.
        multireceiver dipole = station(SourceHED, {{0, 0}, {0.8, 0.6}}, receiver(kind, rx));
        multireceiver shortWire = station(SourceWire, {{-0.4, -0.3}, {0.4, 0.3}}, receiver(kind, rx));
        const complex d = radialField(dipole), w = radialField(shortWire);
        const double dscale = std::hypot(w.re, w.im);
        EXPECT_NEAR(d.re, w.re, 1e-4 * dscale);
        EXPECT_NEAR(d.im, w.im, 1e-4 * dscale);
    }
}

TEST_F(FieldFixture, ElectricFieldsScaleWithFrequencyWhereTheFormulasSayIOmegaMu0)
{
    // Vertical dipole to electric dipole: the field is i*omega*mu0 times a real kernel term.
    multireceiver s = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverEPoint, {{30, 0}, {0, 1}}));
    SetupGeometry(engine, s);
    const ararofcomplexM sums = freeSpaceSums(engine, s);
    const complex z1 = ReceiverField(engine, s, 0, sums, 100.0);
    const complex z2 = ReceiverField(engine, s, 0, sums, 300.0);
    // E_phi of a unit vertical dipole in free space: i*omega*mu0/(4*pi*rho^2) on this axis.
    EXPECT_NEAR(z1.im, 100.0 * mu0 / (4 * Pi * 900.0), 1e-15);
    EXPECT_NEAR(z2.im / z1.im, 3.0, 1e-12);
    EXPECT_EQ(z1.re, 0.0);
}

namespace
{

// Kernel sums of a reflected-only kernel S = 0.5*exp(-lambda*z) with the engine's own
// Hankel weights: rows 2 (vertical dipole, lambda^2*J0) and 6 (loop filters, lambda*f).
ararofcomplexM imageSums(const Engine &e, const multireceiver &s, double z)
{
    const std::size_t n = std::max(e.RadiusList.size(), s.Receivers.size());
    ararofcomplexM sums(7, arofcomplexM(n));
    for (std::size_t k = 0; k < e.Wavenumbers.size(); ++k) {
        const double l = e.Wavenumbers[k];
        const double S = 0.5 * std::exp(-l * z);
        for (std::size_t m = 0; m < e.RadiusList.size(); ++m)
            sums[2][m].re += S * l * l * e.J0Weights[m][k];
        for (std::size_t r = 0; r < s.Receivers.size(); ++r)
            if (s.Receivers[r].LoopFiltered)
                sums[6][r].re +=
                    S * l *
                    e.LoopFilters[static_cast<std::size_t>(s.Receivers[r].LoopFilterIndex)].Weights[k];
    }
    return sums;
}

} // namespace

TEST(ReceiverFieldWithDesignedFilters, ImageKernelGivesTheFieldAtTheImageDistance)
{
    // With the kernel 0.5*exp(-lambda*z) in place of the reflection, the sums are the static
    // field of the source moved a height z away; the free-space formulas give it directly.
    // Measured: 1.1e-4 for the dipole at 25 m, 7e-6 for the loop.
    Engine engine;
    const double z = 10.0;
    multireceiver first = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{25, 0}}));
    multireceiver loop = station(SourceLoop, squareLoop(40), receiver(ReceiverHz, {{0, 0}}));
    multireceiver second = station(SourceVMD, {{0, 0}, {0, 0}}, receiver(ReceiverHz, {{0, 18}}));
    for (multireceiver *s : {&first, &loop, &second})
        SetupGeometry(engine, *s); // later stations' distances are appended to the list
    ASSERT_EQ(engine.J0Weights.size(), engine.RadiusList.size());

    for (double rho : {25.0, 18.0}) {
        multireceiver &s = rho == 25.0 ? first : second;
        const double R = std::hypot(rho, z);
        const double expected = (2 * z * z - rho * rho) / (4 * Pi * std::pow(R, 5));
        EXPECT_NEAR(ReceiverField(engine, s, 0, imageSums(engine, s, z), 1.0).re / expected, 1.0, 1e-3)
            << rho;
    }

    // The loop filter's wavenumber weights reproduce its own free-space value at that height.
    multireceiver raised = station(SourceLoop, squareLoop(40), receiver(ReceiverHz, {{0, 0}}));
    raised.SourceHeight = z;
    SetupGeometry(engine, raised);
    const double atHeight =
        engine.LoopFilters[static_cast<std::size_t>(raised.Receivers[0].LoopFilterIndex)].Sum;
    EXPECT_NEAR(ReceiverField(engine, loop, 0, imageSums(engine, loop, z), 1.0).re / atHeight, 1.0, 1e-4);
}

namespace
{

// Biot-Savart: Hz at an in-plane point from a unit current around a closed polygon.
double biotSavartHz(const arofcomplexM &loop, complex p)
{
    double hz = 0.0;
    for (std::size_t i = 0; i + 1 < loop.size(); ++i) {
        const complex a = loop[i], b = loop[i + 1];
        const double len = std::hypot(b.re - a.re, b.im - a.im);
        const double c = (b.re - a.re) / len, s = (b.im - a.im) / len;
        const complex q{p.re - (a.re + b.re) / 2, p.im - (a.im + b.im) / 2};
        const double x = q.re * c + q.im * s, y = q.im * c - q.re * s; // y to the left of the side
        const double h = len / 2;
        hz += ((h - x) / std::hypot(h - x, y) + (h + x) / std::hypot(h + x, y)) / (4 * Pi * y);
    }
    return hz;
}

} // namespace

TEST_F(FieldFixture, LoopWithOffsetReceiversMatchesBiotSavart)
{
    const double L = 40.0;
    struct Case {
        const char *name;
        complex point;
        double tolerance; // five points per side; the error grows towards the wire
    };
    // Measured: 6.1e-4, -4.8e-3, 6.0e-5, -3.3e-6, -1e-7.
    const Case cases[] = {
        {"centre", {0, 0}, 1e-3},
        {"inside, off centre", {8, 5}, 6e-3},
        {"outside, along x", {50, 0}, 1e-4},
        {"outside, diagonal", {45, 35}, 1e-5},
        {"far", {400, 300}, 1e-6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        multireceiver s = station(SourceLoop, squareLoop(L), receiver(ReceiverHz, {c.point}));
        const double exact = biotSavartHz(squareLoop(L), c.point);
        EXPECT_NEAR(staticField(s).re / exact, 1.0, c.tolerance);
    }
}

TEST_F(FieldFixture, LoopAndDipoleAreReciprocal)
{
    // Hz at P from the loop equals the loop-area integral of the field of a vertical dipole at P.
    const double L = 40.0;
    for (complex p : {complex{60, 10}, complex{-45, 70}}) {
        SCOPED_TRACE(p.re);
        multireceiver loopSource = station(SourceLoop, squareLoop(L), receiver(ReceiverHz, {p}));
        multireceiver dipoleSource =
            station(SourceVMD, {p, {0, 0}}, receiver(ReceiverLoop, squareCorners(L)));
        const double a = staticField(loopSource).re, b = staticField(dipoleSource).re;
        EXPECT_NEAR(b / a, 1.0, 1e-5);
    }
}
