#pragma once
// The bound on what the wavenumbers above a sounding's own window top can add to its gates: the
// ground's relaxations and each gate's transform of a unit relaxation, from the least rate up.
#include "numerics/EM1d.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace em1d
{

struct KernelWorkspace;

// What the part above a sounding's own top adds to a gate is bounded by the ground's relaxations.
// Over any layered ground (quasi-static, the air above), Z = 1 / (lambda + Y0) is a diffusion's
// impedance: Z(s) = int dK(a) / (s + a) with dK >= 0 and every rate a at least lambda^2 rho_min /
// mu0 (the least Rayleigh quotient of the diffusion operator), and Z(0) = 1 / (2 lambda). So
// r_TE = 2 lambda Z - 1 has Im r_TE(omega) = -2 lambda int dK(a) omega / (omega^2 + a^2), and a
// gate's sum over its frequencies of w_c Im r_TE(omega_c) is an average over those rates of
// -H(a), H(a) = sum_c w_c a omega_c / (omega_c^2 + a^2) the gate's transform of a unit relaxation:
// within the greatest |H(a)| over a >= lambda^2 rho_min / mu0. A late gate's transform of a
// relaxation far faster than its time is its transform's error alone, a minute share of its terms.

// Whether two weight lists hold the same bits (a table's weights against the ones asked for: a
// byte comparison, some ten times quicker than one of doubles, and never equal where they differ).
inline bool SameBits(const arofdoubleM &a, const arofdoubleM &b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The least relaxation rate of a layered ground at wavenumber lambda, rho_min its least resistivity.
inline double LeastRelaxationRate(double lambda, double rhoMin)
{
    return lambda * lambda * rhoMin / mu0;
}
// H over every frequency but the lowest (the data modes' normaliser, where the sums are not
// added), at the many rates of a table: the frequencies' squares formed once (Of), then H at rate a.
class RelaxationResponses
{
  public:
    void Of(const arofdoubleM &omega, const arofdoubleM &weights);
    double At(const arofdoubleM &omega, const arofdoubleM &weights, double a) const
    {
        const double a2 = a * a;
        double h = 0.0;
        for (std::size_t c = 1; c < n_; ++c)
            h += weights[c] * (a * omega[c] / (squares_[c] + a2));
        return h;
    }

  private:
    arofdoubleM squares_;
    std::size_t n_ = 0;
};
// What the frequencies a sounding's trim left out (computed[c] false) add to H's greatest |H| over
// the rates from a up: each within |w_c| times the greatest a omega_c / (omega_c^2 + a^2) there, 1/2,
// and omega_c / a where a lies above omega_c. From takes the rates in rising order.
class RelaxationsLeftOut
{
  public:
    void Start(const arofdoubleM &omega, const arofdoubleM &weights, const std::vector<char> *computed);
    // The same lists where they now lie (a later sounding's trim of the same content), keeping how far
    // the rates went.
    void Rebind(const arofdoubleM &omega, const arofdoubleM &weights, const std::vector<char> *computed)
    {
        omega_ = &omega;
        weights_ = &weights;
        computed_ = computed;
    }
    double From(double a);

  private:
    const arofdoubleM *omega_ = nullptr, *weights_ = nullptr;
    const std::vector<char> *computed_ = nullptr;
    std::size_t below_ = 1, n_ = 0; // the frequencies under the last rate asked end at below_
    double above_ = 0.0, under_ = 0.0;
};
// The greatest |H(a)| over the rates from a up, from samples RelaxationSamplesPerDecade a decade,
// and above RelaxationTop times the top frequency the bound of H's expansion in omega / a. H between
// two neighbouring samples is not held within RelaxationSampleMargin times the larger: where H is a
// small residual of its terms it may pass near zero at both (after a step, a gate at 0.63 s reaches
// 18.6 times the larger, H there 1e-10 of its terms). The table bounds H only because each entry
// keeps the greatest over the samples of every higher rate, times the margin; that is measured, not
// proven (WavenumberWindow.RelaxationSupCoversTheResponseBetweenItsSamples holds it against H
// sampled 400 times a decade), and it fails where H is no more than the rounding of its own sum,
// 1e-16 of its terms (there H has exceeded the table by 1.4 times). Built from the top down as far
// as asked, once per weight set.
inline constexpr double RelaxationSamplesPerDecade = 40.0;
inline constexpr double RelaxationSampleMargin = 2.0;
inline constexpr double RelaxationTop = 1e6;
class RelaxationSup
{
  public:
    // The table of these weights at these frequencies (kept where it is one already).
    void Of(const arofdoubleM &omega, const arofdoubleM &weights);
    bool Known() const { return known_; }
    double From(double a);

  private:
    bool known_ = false;          // Of has been given weights
    arofdoubleM weights_, omega_; // what the samples are of
    RelaxationResponses response_;
    arofdoubleM rates_, sup_; // the samples' rates, falling, and sup_[m] over a >= rates_[m]
    double last_ = 0.0;       // |H| at the lowest sample
    double step_ = 0.0;       // between samples, in log a
    std::size_t hint_ = 0;    // the sample the last rate asked took
};
// What the part of wavenumber lambda (its row's weight aside) can add to a gate over a ground whose
// least resistivity is rhoMin: the greatest |H| from its least rate up, with what the trim left out
// (Here); and what any wavenumber from lambda up can add (FromHereUp: a frequency left out above the
// rate may reach twice its share further up). left takes the wavenumbers in rising order.
struct RelaxationBounds {
    double Here, FromHereUp;
};
inline RelaxationBounds RelaxationBound(RelaxationSup &sup, RelaxationsLeftOut &left, double lambda,
                                        double rhoMin)
{
    const double a = LeastRelaxationRate(lambda, rhoMin);
    const double greatest = sup.From(a), leftOut = left.From(a);
    return {greatest + leftOut, greatest + 2.0 * leftOut};
}

// One weight set's (or group's) sum of RelaxationBound over the wavenumbers above an own top, as far
// as the gates have asked it: the sum stops at the first wavenumber where it, with what every later
// one can add, is within a gate's allowance. The soundings that share the sum's context (the top,
// the least resistivity, the heights and the trim: KernelWorkspace::AboveTopContext) and the
// receiver's loop filter resume it where the last one stopped; a line's soundings mostly do.
struct AboveTopBoundSum {
    std::uint64_t Context = 0;
    std::int32_t Filter = -1;
    std::size_t Next = 0; // the wavenumbers summed
    double Bound = 0.0;   // their sum
    double Least = 0.0;   // the least of the bounds at which the sum could stop so far
    RelaxationsLeftOut Left;
};

// Whether gate k of a pass lies below WindowOwnTopShare of its terms' magnitudes: the gates that the
// part above the sounding's own top may move.
bool FarBelowItsTerms(const ABCDMNOPrecords &rx, std::size_t k);
// Whether the part of the wavenumbers above a sounding's own top (end) may move a gate that lies far
// below its terms (WindowOwnTopShare) by more than KernelWorkspace::AboveTopTolerance of its value. That part
// of a loop's row is the sum of f_j lambda_j r_TE / 2 (f_j its weights with the heights' factor), of which
// the time domain reads the imaginary part: each wavenumber moves a gate by at most |f_j| lambda_j / 2 times
// the greatest |H| of the gate's weights over the ground's rates at it, a >= LeastRelaxationRate
// (RelaxationBound). The gate takes that part at the frequencies the sounding computed; those its trim left
// out (computed) are H's over every frequency less their own terms (RelaxationsLeftOut).
bool AGateTheKernelsAboveMayMove(Engine &engine, const multireceiver &setup, const arofdoubleM &rho, int end,
                                 const std::vector<char> *computed, KernelWorkspace &ws);

} // namespace em1d
