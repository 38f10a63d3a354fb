#pragma once
// The keep-best rule of both inversion engines. The start model is iteration 0; a run ends with
// the model of its best iteration; and it stops before its last iteration only when the fit has
// stopped improving: Patience iterations in a row that do not beat the best misfit by more than
// Tolerance, the last of them not falling by more than Tolerance from the one before. One
// iteration that fits a little worse (noise) or a step back the next iteration recovers does not
// end a run.
#include "core/MisfitText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace qelt
{

// The status text of a run that stopped early, ended on another iteration than its last, or
// stopped at its iteration limit while still improving: "Inversion stopped after iteration 3;
// ...", "Inversion ended: the fit stopped improving (...); ...", "Inversion stopped at its
// iteration limit ...".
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
    // Whether the last recorded iteration is the best and fell by more than Tolerance from the
    // one before: a run that ends there ends with its fit still improving.
    bool StillFalling() const
    {
        return lastIteration_ > 0 && !LastIsNotBest() && std::isfinite(previous_) &&
               last_ < previous_ * (1 - Tolerance);
    }

    // "the section holds iteration 4 (misfit 0.0692)" or "... the start model (misfit 0.21)"; with
    // the digits that tell the kept misfit from beside, a misfit the same text names.
    std::string KeptText(double beside = std::numeric_limits<double>::quiet_NaN()) const
    {
        return "the section holds " +
               (bestIteration_ > 0 ? "iteration " + std::to_string(bestIteration_)
                                   : std::string("the start model")) +
               " (" + misfitName_ + " " + MisfitNumber(best_, beside) + ")";
    }

    // Why a run stopped early, or why its section is not its last iteration.
    std::string StopText(bool early) const
    {
        if (!std::isfinite(last_))
            return "iteration " + std::to_string(lastIteration_) + " failed to fit (" + misfitName_ + " " +
                   MisfitNumber(last_) + "); " + KeptText();
        if (early)
            return "the fit stopped improving (" + stalledIterations() + " did not lower the " + misfitName_ +
                   " by " + std::to_string(static_cast<int>(Tolerance * 100)) + " %); " + KeptText();
        // The two misfits with the digits that tell them apart.
        return "iteration " + std::to_string(lastIteration_) + " fitted worse (" + misfitName_ + " " +
               MisfitNumber(last_, best_) + "); " + KeptText(last_);
    }

    // A run that ran all its iterations with its fit still improving (StillFalling): that it
    // stopped at its limit, so that the user runs more. "stopped at its iteration limit while the
    // misfit was still falling (0.2 at iteration 4, 0.161 at iteration 5); more iterations may
    // fit better".
    std::string LimitText() const
    {
        const std::string before = lastIteration_ > 1 ? "at iteration " + std::to_string(lastIteration_ - 1)
                                                      : std::string("for the start model");
        return "stopped at its iteration limit while the " + misfitName_ + " was still falling (" +
               MisfitNumber(previous_, last_) + " " + before + ", " + MisfitNumber(last_, previous_) +
               " at iteration " + std::to_string(lastIteration_) + "); more iterations may fit better";
    }

  private:
    // The iterations in a row, up to the last, that did not beat the best misfit by Tolerance:
    // "iterations 3 and 4", "iterations 3 to 5".
    std::string stalledIterations() const
    {
        const int first = lastIteration_ - std::max(stalled_, 1) + 1;
        if (first == lastIteration_)
            return "iteration " + std::to_string(lastIteration_);
        return "iterations " + std::to_string(first) + (first + 1 == lastIteration_ ? " and " : " to ") +
               std::to_string(lastIteration_);
    }

    static constexpr double Infinity = std::numeric_limits<double>::infinity();
    double best_ = Infinity, last_ = Infinity, previous_ = Infinity;
    int bestIteration_ = 0, lastIteration_ = 0, stalled_ = 0;
    std::string misfitName_ = "misfit";
};

} // namespace qelt
