// The stored figures' comparison: figures moved by half fail it, figures that went NaN or infinite
// fail it at any tolerance, and storing (QELT_STORE_RESULTS=1) writes the figures but never passes
// it, whether the stored ones were right or wrong.
#include "common/StoredFigures.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The messages of the failures `compare` reports, kept from the running test.
template <class F> std::vector<std::string> failuresOf(F compare)
{
    testing::TestPartResultArray results;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        compare();
    }
    std::vector<std::string> out;
    for (int i = 0; i < results.size(); ++i)
        out.push_back(results.GetTestPartResult(i).message());
    return out;
}

// A folder of its own for one comparison's file, in the temporary folder (TMPDIR where set),
// removed with it.
struct ScratchFolder {
    ScratchFolder()
    {
        std::string name = (std::filesystem::temp_directory_path() / "stored-figures-XXXXXX").string();
        if (mkdtemp(name.data()))
            dir = name;
    }
    ~ScratchFolder()
    {
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

struct StoringVariable {
    explicit StoringVariable(const char *value)
    {
        if (const char *old = std::getenv("QELT_STORE_RESULTS"))
            saved = old;
        if (value)
            setenv("QELT_STORE_RESULTS", value, 1);
        else
            unsetenv("QELT_STORE_RESULTS");
    }
    ~StoringVariable()
    {
        if (saved.empty())
            unsetenv("QELT_STORE_RESULTS");
        else
            setenv("QELT_STORE_RESULTS", saved.c_str(), 1);
    }
    std::string saved;
};

} // namespace

TEST(StoredFigures, StoringNeverPassesAComparison)
{
    const std::vector<double> values = {1.25, -3e-7, 42.0};
    struct Case {
        double storedScale; // the stored figures are the values times this
        const char *variable;
        bool passes;
        const char *message; // in the first failure's message
    };
    const Case cases[] = {
        {1.0, nullptr, true, ""},
        {1.5, nullptr, false, "stored 1.875"},
        {1.0, "0", true, ""},
        {1.5, "0", false, "stored 1.875"},
        {1.0, "1", false, "QELT_STORE_RESULTS=1"},
        {1.5, "1", false, "QELT_STORE_RESULTS=1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "stored x" << c.storedScale << ", QELT_STORE_RESULTS="
                                        << (c.variable ? c.variable : "(unset)"));
        const ScratchFolder folder;
        ASSERT_FALSE(folder.dir.empty());
        const std::string file = (folder.dir / "figures.txt").string();
        {
            std::ofstream out(file);
            out.precision(17);
            out << "other 7\nline";
            for (double x : values)
                out << ' ' << x * c.storedScale;
            out << '\n';
        }
        const StoringVariable variable(c.variable);
        const std::vector<std::string> failures = failuresOf([&] { stored_figures::Compare(file, "line", values); });
        if (c.passes) {
            EXPECT_TRUE(failures.empty()) << failures.front();
            continue;
        }
        ASSERT_FALSE(failures.empty());
        EXPECT_NE(failures.front().find(c.message), std::string::npos) << failures.front();
        // Storing writes the values and keeps the file's other figures; comparing writes nothing.
        const auto stored = stored_figures::Read(file);
        EXPECT_EQ(stored.at("other"), std::vector<double>{7.0});
        if (c.variable && std::string(c.variable) == "1")
            EXPECT_EQ(stored.at("line"), values);
        else
            EXPECT_NE(stored.at("line"), values);
    }
}

TEST(StoredFigures, AFigureThatIsNotFiniteFailsAtAnyTolerance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<double> stored = {1.25, -3e-7, 0.0};
    const StoringVariable variable(nullptr);
    const ScratchFolder folder;
    ASSERT_FALSE(folder.dir.empty());
    const std::string file = (folder.dir / "figures.txt").string();
    {
        std::ofstream out(file);
        out.precision(17);
        out << "line";
        for (double x : stored)
            out << ' ' << x;
        out << '\n';
    }
    for (const std::size_t at : {0u, 1u, 2u})
        for (const double bad : {nan, -nan, inf, -inf})
            for (const double tolerance : {1e-9, 1.0, 1e300, inf}) {
                std::vector<double> values = stored;
                values[at] = bad;
                SCOPED_TRACE(testing::Message() << "figure " << at << " = " << bad << ", tolerance " << tolerance);
                const std::vector<std::string> failures =
                    failuresOf([&] { stored_figures::Compare(file, "line", values, tolerance); });
                ASSERT_FALSE(failures.empty());
                EXPECT_NE(failures.front().find("line[" + std::to_string(at) + "]"), std::string::npos)
                    << failures.front();
            }
    // The same figures pass, at the tightest tolerance too.
    EXPECT_TRUE(failuresOf([&] { stored_figures::Compare(file, "line", stored, 0.0); }).empty());
}
