#pragma once
// What the wavenumbers below a sounding's window can add to a gate. Below its begin the engine
// takes r_TE as -1, a real constant that no gate sees; what it leaves out is the imaginary part of
// r_TE + 1 there. Over any layered ground (quasi-static, air above) Z = 1 / (lambda + Y0) is a
// diffusion's impedance, Z(s) = int dK(a) / (s + a) with dK >= 0, every rate a at least
// lambda^2 rho_min / mu0, and Z(0) = 1 / (2 lambda): so mu = 2 lambda dK / a is a probability
// measure of the rates, and a gate's sum over its frequencies of w_c Im r_TE(omega_c) is
// -int H dmu, H(a) = sum_c w_c a omega_c / (omega_c^2 + a^2) the gate's transform of a unit
// relaxation. At a low wavenumber mu lies mostly at rates far below the gate's inverse time, where
// H is small: at a real s, 2 lambda Z(s) = int dmu(a) a / (s + a) >= mu([s, inf)) / 2, and Y0(s) is
// at least sqrt(lambda^2 + s mu0 / rho_max) (the admittance grows with every layer's
// conductivity), so mu's mass above s is at most U(s) = 4 lambda / (lambda + sqrt(lambda^2 +
// s mu0 / rho_max)). With P the greatest |H| over the rates up to a, non-decreasing,
// int |H| dmu <= P(a_min) + int U dP: the bound falls with lambda as lambda times the diffusion
// length at the gate's time, where the greatest |H| over all rates stays put.
#include "numerics/EM1d.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace em1d
{

struct KernelWorkspace;

// The greatest |H(a)| over the rates up to a, sampled RelaxationSamplesPerDecade a decade from
// 1e-6 times the lowest frequency but the normaliser (below: H's expansion in a / omega) to
// RelaxationTop times the top one (above: H's expansion in omega / a), each sample the greatest of
// the samples below it times RelaxationSampleMargin. Made once per weight set.
class RelaxationSupBelow
{
  public:
    void Of(const arofdoubleM &omega, const arofdoubleM &weights);
    bool Known() const { return known_; }
    // A bound on |sum_c w_c Im r_TE(lambda, omega_c)| over the frequencies a sounding computed
    // (computed[c], all where null) over any layered ground of resistivities within [rhoMin, rhoMax].
    double Bound(double lambda, double rhoMin, double rhoMax, const std::vector<char> *computed);

    // A cruder bound, without the table: each term of H on its own, |w_c| min(a / omega_c, 1 / 2)
    // weighed by mu as for the frequencies a trim leaves out, less the minimum: a0 sum |w_c| / omega_c
    // plus 8 lambda sqrt(rho_max / (2 mu0)) sum |w_c| / sqrt(omega_c). It takes no credit for the
    // terms' cancelling, but decides most soundings' gates at once.
    double CrudeBound(double lambda, double rhoMin, double rhoMax) const;
    // Its factors of a0 and of lambda sqrt(rho_max), the same for every weight set at one wavenumber
    // and ground (Valid false: no bound), and the bound from them.
    struct CrudeFactors {
        double Rate = 0.0, Root = 0.0;
        bool Valid = false;
    };
    static CrudeFactors CrudeFactorsAt(double lambda, double rhoMin, double rhoMax);
    double CrudeBound(const CrudeFactors &at) const;
    // Bound at the grid's wavenumber j, kept for the grounds and trims of later soundings alike (a
    // line's soundings mostly share them).
    double BoundAt(const arofdoubleM &lambda, std::size_t j, double rhoMin, double rhoMax,
                   const std::vector<char> *computed);

  private:
    arofdoubleM bounds_; // by wavenumber, NaN where not yet formed
    double boundsRhoMin_ = 0.0, boundsRhoMax_ = 0.0;
    std::vector<char> boundsComputed_; // the trim they were formed for (empty: none)
    bool known_ = false;               // Of has been given weights
    arofdoubleM weights_, omega_;
    // The samples, the same for every engine with these weights: made once per process.
    struct Samples {
        arofdoubleM rates, sup;    // rising rates, and sup[m] >= |H| over (0, rates[m]]
        double s1 = 0.0, s3 = 0.0; // |sum w_c / omega_c| and sum |w_c| / omega_c^3: H below the table
        double all = 0.0;          // >= |H| over every rate
    };
    std::shared_ptr<const Samples> samples_;
    double byOmega_ = 0.0, byRoot_ = 0.0; // sum |w_c| / omega_c and sum |w_c| / sqrt(omega_c)
    static Samples sample(const arofdoubleM &omega, const arofdoubleM &weights);
    void build(); // the samples, at the first bound that needs them
};

// A loop filter's row |f_j| lambda_j / 2 summed from the grid's start to each index up to upTo (the
// heights' factor aside), kept in the workspace for the engine's filter of that index.
const arofdoubleM &LowEndRowSums(const Engine &engine, std::int32_t filter, std::size_t upTo,
                                 KernelWorkspace &ws);

// The lowest wavenumber index a time-domain sounding's window must reach, at most begin: where the
// part below its begin (r_TE taken as -1) may move some gate a pass computed by more than
// KernelWorkspace::BelowBeginTolerance of its value, as far down as that part's bound needs,
// wavenumber by wavenumber: each moves a gate by at most |f_j| lambda_j / 2 (times the heights'
// factor) times RelaxationSupBelow's bound, which does not fall as lambda rises.
int LowestBeginTheGatesNeed(Engine &engine, const multireceiver &setup, const arofdoubleM &rho, int begin,
                            const std::vector<char> *computed, KernelWorkspace &ws);

} // namespace em1d
