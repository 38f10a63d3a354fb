#pragma once
// How an inversion run ended, read from the misfits of its iterations, and whether its outcome
// text tells of a run that stopped at its iteration limit while its fit was still improving.
#include <algorithm>
#include <string>
#include <vector>

namespace qelt::test
{

// Whether a run's last iteration is its best and fell by more than 1 % from the one before
// (misfits: every iteration in order; at least two to tell).
inline bool EndsStillFalling(const std::vector<double> &misfits)
{
    const std::size_t n = misfits.size();
    return n >= 2 && misfits[n - 1] == *std::min_element(misfits.begin(), misfits.end()) &&
           misfits[n - 1] < 0.99 * misfits[n - 2];
}

// Whether an outcome text says that the run stopped at its iteration limit while the misfit was
// still falling.
inline bool SaysStoppedAtItsLimitStillFalling(const std::string &text)
{
    return text.find("iteration limit") != std::string::npos &&
           text.find("still falling") != std::string::npos;
}

} // namespace qelt::test
