#pragma once
// The keep-best rule of both inversion engines. The start model is iteration 0; a run ends with
// the model of its best iteration; and it stops before its last iteration only when the fit has
// stopped improving: Patience iterations in a row that do not beat the best misfit by more than
// Tolerance, the last of them not falling by more than Tolerance from the one before. One
// iteration that fits a little worse (noise) or a step back the next iteration recovers does not
// end a run.
#include "core/MisfitText.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace qelt
{

// The status text of a run that stopped early or ended on another iteration than its last:
// "Inversion stopped after iteration 3; ...", "Inversion ended: the fit stopped improving (...); ...".
inline std::string StoppedRunText(const std::string &stopReason)
{
    return (stopReason.rfind("stopped", 0) == 0 ? "Inversion " : "Inversion ended: ") + stopReason;
}

class BestIterationRule
{
  public:
    static constexpr double Tolerance = 0.01;
    static constexpr int Patience = 2;

    // The start model's misfit (not finite when unknown: every finite iteration beats it).
    void Start(double startMisfit)
    {
        best_ = last_ = previous_ = std::isfinite(startMisfit) ? startMisfit : Infinity;
        bestIteration_ = lastIteration_ = stalled_ = 0;
    }

    // Records iteration k's misfit; true when it is the best so far (the caller keeps its model).
    bool Record(int k, double misfit)
    {
        previous_ = last_;
        last_ = misfit;
        lastIteration_ = k;
        const bool finite = std::isfinite(misfit);
        stalled_ = finite && misfit < best_ * (1 - Tolerance) ? 0 : stalled_ + 1;
        if (finite && misfit < best_) {
            best_ = misfit;
            bestIteration_ = k;
            return true;
        }
        return false;
    }

    // Whether the run should end after the recorded iteration.
    bool ShouldStop() const
    {
        if (lastIteration_ > 0 && !std::isfinite(last_))
            return true;
        return stalled_ >= Patience && !(last_ < previous_ * (1 - Tolerance));
    }

    // What the texts call the misfit ("misfit" unless set), e.g. which forward measured it.
    void SetMisfitName(std::string name) { misfitName_ = std::move(name); }

    int BestIteration() const { return bestIteration_; }
    double BestMisfit() const { return best_; }
    int LastIteration() const { return lastIteration_; }
    double LastMisfit() const { return last_; }
    // Whether the model of the last recorded iteration is not the best one.
    bool LastIsNotBest() const { return lastIteration_ != bestIteration_; }

    // "the section holds iteration 4 (misfit 0.0692)" or "... the start model (misfit 0.21)".
    std::string KeptText() const
    {
        return "the section holds " +
               (bestIteration_ > 0 ? "iteration " + std::to_string(bestIteration_)
                                   : std::string("the start model")) +
               " (" + misfitName_ + " " + MisfitNumber(best_) + ")";
    }

    // Why a run stopped early, or why its section is not its last iteration.
    std::string StopText(bool early) const
    {
        std::string why;
        if (!std::isfinite(last_))
            why = "iteration " + std::to_string(lastIteration_) + " failed to fit (" + misfitName_ + " " +
                  MisfitNumber(last_) + ")";
        else if (early)
            why = "the fit stopped improving (iteration " + std::to_string(lastIteration_) + ": " +
                  misfitName_ + " " + MisfitNumber(last_) + ")";
        else
            why = "iteration " + std::to_string(lastIteration_) + " fitted worse (" + misfitName_ + " " +
                  MisfitNumber(last_) + ")";
        return why + "; " + KeptText();
    }

  private:
    static constexpr double Infinity = std::numeric_limits<double>::infinity();
    double best_ = Infinity, last_ = Infinity, previous_ = Infinity;
    int bestIteration_ = 0, lastIteration_ = 0, stalled_ = 0;
    std::string misfitName_ = "misfit";
};

} // namespace qelt
