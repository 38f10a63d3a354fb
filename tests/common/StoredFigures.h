#pragma once

// Figures stored before a change, compared after it: one line per name, the values at full
// precision. QELT_STORE_RESULTS=1 writes the current values instead of comparing, and fails the
// comparison all the same, so that the variable can never turn a check green: scripts/store-figures
// stores every such file anew and then compares against it (a new caller goes into its list).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace stored_figures
{

inline bool Storing()
{
    const char *v = std::getenv("QELT_STORE_RESULTS");
    return v && std::string(v) == "1";
}

inline std::map<std::string, std::vector<double>> Read(const std::string &file)
{
    std::map<std::string, std::vector<double>> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string name;
        s >> name;
        double x;
        while (s >> x)
            out[name].push_back(x);
    }
    return out;
}

inline void Store(const std::string &file, const std::string &name, const std::vector<double> &values)
{
    auto all = Read(file);
    all[name] = values;
    std::ofstream out(file);
    out.precision(17);
    for (const auto &[n, v] : all) {
        out << n;
        for (double x : v)
            out << ' ' << x;
        out << '\n';
    }
}

// Every value within `tolerance` relative of the stored one (1e-9 unless a caller allows more);
// prints the largest relative difference. A value that is not finite fails at any tolerance. While
// storing, writes the values and fails.
inline void Compare(const std::string &file, const std::string &name, const std::vector<double> &values,
                    double tolerance = 1e-9)
{
    if (Storing()) {
        Store(file, name, values);
        ADD_FAILURE() << "QELT_STORE_RESULTS=1: stored the figures for " << name << " in " << file
                      << " and compared nothing; run again without it to compare";
        return;
    }
    const auto all = Read(file);
    const auto it = all.find(name);
    ASSERT_NE(it, all.end()) << "no stored figures for " << name;
    ASSERT_EQ(it->second.size(), values.size()) << name;
    int bad = 0;
    double worst = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double want = it->second[i];
        const bool finite = std::isfinite(values[i]);
        if (!finite)
            worst = std::numeric_limits<double>::infinity();
        else if (want != 0)
            worst = std::max(worst, std::fabs(values[i] / want - 1.0));
        // Written so that a NaN fails: every comparison with one is false.
        if (!(finite && std::fabs(values[i] - want) <= tolerance * std::fabs(want)) && bad++ < 5)
            ADD_FAILURE() << name << "[" << i << "] = " << values[i] << ", stored " << want;
    }
    EXPECT_EQ(bad, 0) << name;
    std::cout << name << ": largest relative difference from the stored figures " << worst << "\n";
}

} // namespace stored_figures
