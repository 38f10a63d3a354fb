// Writes the pseudo-inverses of the engines' default filter grids as a C++ source file, so that
// the program starts with them instead of designing them by an SVD at run time. Built from the
// same objects as the numerics library (with an empty built-in list): the tables hold exactly
// the bits the run-time design gives.
#include "numerics/BornKernelFilters.h"
#include "numerics/DefaultFilterGrids.h"
#include "numerics/LayeredEarthFilters.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace
{

std::string hex(long double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%La", x);
    return buf;
}

std::string hex(double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", x);
    return buf;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: qelt-filter-tables OUTPUT.cpp\n";
        return 2;
    }
    DesignDefaultFilterGrids();
    const std::string temp = std::string(argv[1]) + ".tmp";
    std::ofstream out(temp, std::ios::trunc);
    out << "// Generated during the build by qelt-filter-tables: do not edit.\n"
           "#include \"numerics/FilterDesignCore.h\"\n\nnamespace\n{\n";
    std::string entries;
    int count = 0;
    const struct {
        int id;
        const filterdesign::PseudoInverseCache *cache;
    } caches[] = {{0, &HankelFourierCache()}, {1, &KernelFilterCache()}};
    for (const auto &c : caches)
        c.cache->forEach(
            [&](int tag, double threshold, int n, const arofdoubleM &grid, const araroffloatM &P) {
                const std::string name = std::to_string(count++);
                out << "const double Grid" << name << "[] = {";
                for (double g : grid)
                    out << hex(g) << ",";
                out << "};\n";
                // In split form where every value splits (the designs' fast form), else as is.
                const std::vector<double> split = filterdesign::SplitMatrix(P);
                if (!split.empty()) {
                    out << "const double Split" << name << "[] = {\n";
                    for (std::size_t i = 0; i < split.size(); ++i)
                        out << hex(split[i]) << (i % P.size() == P.size() - 1 ? ",\n" : ",");
                } else {
                    out << "const long double Values" << name << "[] = {\n";
                    for (const aroffloatM &row : P) {
                        for (long double v : row)
                            out << hex(v) << "L,";
                        out << "\n";
                    }
                }
                out << "};\n";
                entries += "    {" + std::to_string(c.id) + ", " + std::to_string(tag) + ", " +
                           hex(threshold) + ", " + std::to_string(n) + ", Grid" + name +
                           (!split.empty() ? ", Split" : ", nullptr, Values") + name +
                           (!split.empty() ? ", nullptr},\n" : "},\n");
            });
    out << "} // namespace\n\nconst filterdesign::BuiltInPseudoInverse filterdesign::BuiltInPseudoInverses[] "
           "= {\n"
        << entries << "};\nconst int filterdesign::BuiltInPseudoInverseCount = " << count << ";\n";
    out.close();
    if (!out || std::rename(temp.c_str(), argv[1]) != 0) {
        std::cerr << "qelt-filter-tables: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}
