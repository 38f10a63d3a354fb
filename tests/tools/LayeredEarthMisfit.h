#pragma once
// The misfit of an inversion result measured by the layered-earth engine: the section is cut
// into the layered columns under the soundings, qelt-synth recomputes every sounding from its
// column, and the misfit against the line's data is taken there (independent of both engines).
#include "SynthTool.h"
#include "linefiles/DataFile.h"
#include "linefiles/InversionRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

// The depth where the column under x first drops below 31.6 ohm-m (the geometric mean of 1 and
// 1000 ohm-m: between a resistive host and a conductor), interpolated in log resistivity between
// row centres; NaN where it never does.
inline double ConductorTopUnder(const qelt::ModelSection &section, double x)
{
    const arofdoubleM &X = section.XNodes, &Z = section.ZNodes;
    std::size_t c = 0;
    while (c + 2 < X.size() && X[c + 1] <= x)
        ++c;
    const arofdoubleM &v = section.Values[0][c];
    const double level = std::log(std::sqrt(1000.0));
    for (std::size_t k = 1; k < v.size(); ++k)
        if (std::log(v[k]) < level) {
            const double z0 = (Z[k - 1] + Z[k]) / 2, z1 = (Z[k] + Z[k + 1]) / 2;
            const double t = (std::log(v[k - 1]) - level) / (std::log(v[k - 1]) - std::log(v[k]));
            return z0 + t * (z1 - z0);
        }
    return NAN;
}

inline std::vector<std::string> SynthWords(const std::string &text)
{
    std::istringstream in(text);
    std::vector<std::string> v;
    for (std::string w; in >> w;)
        v.push_back(w);
    return v;
}

// RMS over the data of ln(recomputed / observed) (amplitudes, time-domain values) and of the
// phase difference in radians, wrapped modulo pi. common: the qelt-synth arguments of the line
// but --model and --positions.
inline double LayeredEarthMisfit(const qelt::LineState &line, const qelt::ModelSection &section,
                                 const std::string &common)
{
    constexpr double Pi = 3.14159265358979323846;
    double sum = 0;
    int n = 0;
    for (const qelt::rxtx &s : line.Soundings) {
        char pos[32];
        std::snprintf(pos, sizeof pos, "%.10g", s.Position);
        const std::string column = qelt::LayeredColumnText(section, s.Position);
        std::ostringstream text;
        WriteSynthData(ParseSynthArguments(
                           SynthWords(common + " --model " + column + " --positions " + pos + ":1:" + pos)),
                       text);
        qelt::LineState one;
        std::string why;
        EXPECT_TRUE(qelt::ReadDataText(text.str(), one, &why)) << why;
        const qelt::rxtx &c = one.Soundings.at(0);
        for (int comp = 0; comp < (line.TimeDomain ? 1 : 2); ++comp)
            for (std::size_t j = 0; j < s.Observed[comp].size(); ++j) {
                const double o = s.Observed[comp][j], x = c.Observed[comp][j];
                const double r = comp == 0 ? std::log(x / o) : std::remainder(x - o, Pi);
                sum += r * r;
                ++n;
            }
    }
    return n > 0 ? std::sqrt(sum / n) : 0.0;
}
