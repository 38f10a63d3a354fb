#pragma once
// Command-line options of the project's tools: "--name value" pairs, each name at most once.
// Errors are thrown as std::invalid_argument with a one-line reason.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt
{

// The value of option args[i] (one of valued); i moves onto the value. Unknown and repeated
// names and a missing value are refused.
inline const std::string &TakeOptionValue(const std::vector<std::string> &args, std::size_t &i,
                                          const std::set<std::string> &valued, std::set<std::string> &seen)
{
    const std::string &a = args[i];
    if (!valued.count(a))
        throw std::invalid_argument("unknown argument \"" + a + "\"");
    if (!seen.insert(a).second)
        throw std::invalid_argument(a + " given twice");
    if (i + 1 >= args.size())
        throw std::invalid_argument(a + " needs a value");
    return args[++i];
}

} // namespace qelt
